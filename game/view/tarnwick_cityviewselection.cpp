// A selection of city cells with a read cursor.
#include "game/view/tarnwick_cityviewselection.h"

#include "game/land/tarnwick_landservices.h"

#include <unordered_set>
#include <vector>

namespace Tarnwick {

// Keeps cells in a list in the order they were added and reads them back through one cursor, while
// a count and a bounding region follow the additions. A null cursor has two meanings: with
// m_atStart set, reading has not begun and Next or Skip will fetch the first cell; without it, the
// end was reached. Cells appended after that are delivered only once Reset is called.
cSLCityViewSelection::cSLCityViewSelection()
    : m_cursor(nullptr), m_atStart(true), m_count(0), m_region(land::EmptyBounds()) {}

void cSLCityViewSelection::Clear() {
  m_cells.clear();
  m_cursor = nullptr;
  m_atStart = true;
  m_count = 0;
  m_region = land::EmptyBounds();
}

bool cSLCityViewSelection::Append(const cTW3CityCoord& c) {
  // Count and region change only after the list has taken the cell, so a failed append leaves them
  // matching it.
  if (!m_cells.append(c)) return false;
  ++m_count;
  land::UniteBounds(m_region, cTW3CityBounds(c, c));
  return true;
}

void cSLCityViewSelection::Reset() {
  m_cursor = nullptr;
  m_atStart = true;
}

uint32_t cSLCityViewSelection::Next(uint32_t max, cTW3CityCoord* buffer, uint32_t& count) {
  count = 0;
  if (!buffer || max == 0) return 0;
  if (m_atStart) {
    m_cursor = m_cells.getFirst();
    m_atStart = false;
  }
  while (m_cursor && count < max) {
    buffer[count++] = m_cursor->value;
    m_cursor = m_cursor->next;
  }
  return count;
}

void cSLCityViewSelection::Skip(uint32_t n) {
  if (m_atStart) {
    m_cursor = m_cells.getFirst();
    m_atStart = false;
  }
  for (; n && m_cursor; --n) m_cursor = m_cursor->next;
}

uint32_t cSLCityViewSelection::_cursorIndex() const {
  if (m_atStart) return 0;
  uint32_t index = 0;
  // At the end m_cursor is null, so the walk counts the whole list, and Clone's Skip also stops at
  // the end.
  for (const List<cTW3CityCoord, MEM_MAIN>::Node* n = m_cells.getFirst(); n && n != m_cursor; n = n->next) ++index;
  return index;
}

cSLCityViewSelection* cSLCityViewSelection::Clone() const {
  cSLCityViewSelection* copy = new cSLCityViewSelection();
  for (const cTW3CityCoord& c : m_cells) copy->Append(c);
  if (!m_atStart) copy->Skip(_cursorIndex());
  return copy;
}

void cSLCityViewSelection::Append(cSLCityViewSelection& other) {
  other.Reset();
  cTW3CityCoord batch[32];
  uint32_t got = 0;
  while (other.Next(32, batch, got), got)
    for (uint32_t i = 0; i < got; ++i) Append(batch[i]);
}

void cSLCityViewSelection::Append(const cTW3CityBounds& b) {
  if (b.max.x < b.min.x || b.max.z < b.min.z || b.max.altitude < b.min.altitude) return;
  // Shifting by 8 turns units into cell indices: x from 300 to 800 gives cells 1 to 3, appended as
  // 256, 512 and 768.
  const int32_t x1 = b.max.x >> 8, z1 = b.max.z >> 8;
  const int32_t x0 = (b.min.x >> 8) < 0 ? 0 : b.min.x >> 8, z0 = (b.min.z >> 8) < 0 ? 0 : b.min.z >> 8;
  for (int32_t x = x0; x <= x1; ++x)
    for (int32_t z = z0; z <= z1; ++z) Append(cTW3CityCoord(x * 256, z * 256, 0));
}

void cSLCityViewSelection::Unique() {
  const bool atStart = m_atStart;
  const uint32_t cursor = _cursorIndex();
  std::vector<cTW3CityCoord> kept;
  std::unordered_set<uint64_t> seen;
  // z passes through uint32_t first, so a negative z cannot sign-extend over the x half of the
  // key.
  for (const cTW3CityCoord& c : m_cells)
    if (seen.insert((uint64_t)(uint32_t)c.x << 32 | (uint32_t)c.z).second) kept.push_back(c);
  m_cells.clear();
  for (const cTW3CityCoord& c : kept) m_cells.append(c);
  m_count = (uint32_t)kept.size();
  Reset();
  // The cursor is restored by index, because clearing the list dropped the node it pointed to.
  if (!atStart) Skip(cursor);
}

void cSLCityViewSelection::Region(cTW3CityBounds& out) const { out = m_region; }

bool cSLCityViewSelection::Contains(int32_t cellX, int32_t cellZ) const {
  for (const cTW3CityCoord& c : m_cells)
    if (c.x >> 8 == cellX && c.z >> 8 == cellZ) return true;
  return false;
}

}  // namespace Tarnwick
