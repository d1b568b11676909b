// A selection of city cells with a read cursor.
#include "game/view/tarnwick_cityviewselection.h"

#include "game/land/tarnwick_landservices.h"

namespace Tarnwick {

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

void cSLCityViewSelection::Region(cTW3CityBounds& out) const { out = m_region; }

bool cSLCityViewSelection::Contains(int32_t cellX, int32_t cellZ) const {
  for (const cTW3CityCoord& c : m_cells)
    if (c.x >> 8 == cellX && c.z >> 8 == cellZ) return true;
  return false;
}

}  // namespace Tarnwick
