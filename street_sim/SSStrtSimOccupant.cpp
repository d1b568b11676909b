// The street-simulation occupant's base behaviour.
#include "street_sim/SSStrtSimOccupant.h"

#include "game/view/tarnwick_visualoccupant.h"

// Class flag 2: never saved.
HX_CLASS_IMPL_EX(SSStrtSimOccupant, "SSStrtSimOccupant", nullptr, &objNode::s_typeInfo, HX_NO_ALLOC, 2) {}

// The early return keeps a repeated clear from shutting the occupant down again. With flags 3,
// clearing 1 leaves 2; clearing 2 then reaches 0 and calls Shutdown.
void SSStrtSimOccupant::ClearIsInCityFlag(unsigned int flags) {
  if (m_inCityFlags == 0) return;
  m_inCityFlags = uint8_t(m_inCityFlags & ~flags);
  if (m_inCityFlags == 0) Shutdown();
}

// Both corners are inclusive, hence the - 1: with the default size of 1, max equals min.
void SSStrtSimOccupant::GetBounds(cTW3CityBounds& out) const {
  out.min = cTW3CityCoord(m_x, m_z, m_y);
  out.max = cTW3CityCoord(m_x + SizeInAnimCellsX() - 1, m_z + SizeInAnimCellsZ() - 1, m_y + SizeInAnimCellsY() - 1);
}

// A cell spans 256 micro units, so 600 lies in cell 2.
void SSStrtSimOccupant::GetLocationInCellCoords(unsigned int& x, unsigned int& z) const {
  x = unsigned(m_x >> 8);
  z = unsigned(m_z >> 8);
}

void SSStrtSimOccupant::GetLocationInAnimCellCoords(unsigned int& x, unsigned int& z) const {
  x = unsigned(m_x);
  z = unsigned(m_z);
}

// Lands on the cell's low corner and leaves the altitude alone.
void SSStrtSimOccupant::SetLocationInCellCoords(unsigned int cx, unsigned int cz) {
  m_x = int32_t(cx * 256u);
  m_z = int32_t(cz * 256u);
}

void SSStrtSimOccupant::SetLocationInAnimCoords(unsigned int x, unsigned int z) {
  m_x = int32_t(x);
  m_z = int32_t(z);
}

// The downcast is unchecked, so m_visual must hold nothing but a DynamicSprite.
Tarnwick::DynamicSprite* SSStrtSimOccupant::GetViewSprite() const {
  return static_cast<Tarnwick::DynamicSprite*>(static_cast<enScene*>(m_visual.get()));
}

void SSStrtSimOccupant::SetViewSprite(Tarnwick::DynamicSprite* sprite) { m_visual = static_cast<enScene*>(sprite); }
