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

  // Moves the cursor n cells on (past the end it stays at the end).
  void Skip(uint32_t n);
  // A copy in memory category 0 with the same cells and cursor; the caller
  // owns it.
  cSLCityViewSelection* Clone() const;
  // Every cell of another selection, read from its start in batches of 32
  // (its cursor is left at its end).
  void Append(cSLCityViewSelection& other);
  // Every cell of an inclusive rectangle (1/256 units), column by column,
  // z ascending, at altitude 0. Nothing when a maximum is below its minimum;
  // cells below 0 on either axis are left out.
  void Append(const cTW3CityBounds& bounds);
  // Keeps the first of each repeated cell (x and z compared as stored), in
  // order; the cursor keeps its position.
  void Unique();

  // The bounding rectangle of the cells (empty: every field 0x7FFFFFFF).
  void Region(cTW3CityBounds& out) const;
  uint32_t Count() const { return m_count; }
  bool Contains(int32_t cellX, int32_t cellZ) const;

private:
  // The position of the next cell Next delivers.
  uint32_t _cursorIndex() const;

  List<cTW3CityCoord, MEM_MAIN> m_cells;
  List<cTW3CityCoord, MEM_MAIN>::Node* m_cursor;
  bool m_atStart;
  uint32_t m_count;
  cTW3CityBounds m_region;
};

}  // namespace Tarnwick
