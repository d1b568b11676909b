// The base of the zone developers: children of the zone layer, one per zone
// type, that the daily development pass hands each zoned cell to. The
// residential, commercial, industrial, port and landfill developers derive
// from it; the base develops nothing.
#pragma once

#include <cstdint>

#include "engine/game/GameObject.h"
#include "game/core/Tarnwick.h"

namespace Tarnwick {

class goCity;

// A cell (x, z) of the city grid.
struct sIGZPointXZUint32 {
  uint32_t x = 0;
  uint32_t z = 0;
};

// A developer's verdict on a cell: 0 nothing to record, 1 to 8 abandonment
// results, 9 to 18 undeveloped results; 19 and above are not recorded.
typedef int32_t tDevResult;

class goZoneDeveloper : public GameObject {
  HX_CLASS(goZoneDeveloper)
public:
  goZoneDeveloper() : m_city(nullptr) {}

  // Binds the developer to the city; true.
  virtual bool Init(goCity* city, bool newCity);
  virtual bool Shutdown() { return true; }
  // False stops the simulation from starting.
  virtual bool SimulationBegin() { return true; }
  // Decides one cell; the base records nothing (0).
  virtual tDevResult UpdateCell(const sIGZPointXZUint32& cell);

  goCity* GetCity() const { return m_city; }

protected:
  goCity* m_city;  // not owned
};

}  // namespace Tarnwick
