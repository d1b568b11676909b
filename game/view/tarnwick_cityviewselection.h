// A selection of city cells: what the network and demolition tools hand to
// the layers (a drag of cells, read back in batches).
#pragma once

#include <cstdint>

#include "common/List.h"
#include "game/core/cTW3CityCoord.h"
#include "platform/memory/MemoryManager.h"

namespace Tarnwick {

class cSLCityViewSelection {
  HX_MEMORY_CATEGORY(MEM_MAIN)
public:
  // An empty selection.
  cSLCityViewSelection();

  // Empties the selection and rewinds the cursor.
  void Clear();
  // Adds a cell coordinate (x × 256, z × 256, altitude); false without memory.
  bool Append(const cTW3CityCoord& c);
  // Rewinds the cursor to the first cell.
  void Reset();
  // Copies the next at most max cells into buffer and sets count; answers
  // count (0 at the end, or for a null buffer or max 0).
  uint32_t Next(uint32_t max, cTW3CityCoord* buffer, uint32_t& count);

  // The bounding rectangle of the cells (empty: every field 0x7FFFFFFF).
  void Region(cTW3CityBounds& out) const;
  uint32_t Count() const { return m_count; }
  bool Contains(int32_t cellX, int32_t cellZ) const;

private:
  List<cTW3CityCoord, MEM_MAIN> m_cells;
  List<cTW3CityCoord, MEM_MAIN>::Node* m_cursor;
  bool m_atStart;
  uint32_t m_count;
  cTW3CityBounds m_region;
};

}  // namespace Tarnwick
