// The calls the land layers (zoning, building placement, demolition) make
// into the terrain and transit layers and the occupant data, in one place.
// Each call forwards to the layer; without a terrain layer the answer is the
// one for a missing target: flat dry land at height 0, nothing changed by the
// last terrain operation, zoning that needs no grading, and levelling that
// fails. Collapse and network refresh go to the transit layer itself.
#pragma once

#include <cstdint>

#include "game/city/tarnwick_gocity.h"
#include "game/core/cTW3CityCoord.h"
#include "game/land/tarnwick_goterrainlayer.h"
#include "game/net/tarnwick_gotransitlayer.h"
#include "game/occupant/tarnwick_gooccupant.h"
#include "platform/asset/Asset.h"

namespace Tarnwick {

class goOccupantManager;

namespace land {

// Geometry flags of the occupant kinds (goOccupant::GetGeomFlag).
enum : uint32_t {
  kGeomBuilding = 0x100,
  kGeomFlora = 0x400,
  kGeomNetwork = 0x800,
  kGeomRoad = 0x8000,
  kGeomHighway = 0x10000,
  kGeomRail = 0x20000,
  kGeomSubway = 0x40000,
  kGeomPower = 0x400000,
  kGeomWater = 0x800000,
};

inline bool IsFlora(const goOccupant* o) { return o && (o->GetGeomFlag() & kGeomFlora); }
inline bool IsNetwork(const goOccupant* o) { return o && (o->GetGeomFlag() & kGeomNetwork); }
inline bool IsPowerLine(const goOccupant* o) {
  return o && (o->GetGeomFlag() & (kGeomPower | kGeomNetwork)) == (kGeomPower | kGeomNetwork);
}
// Flora or a power line that the user may remove: what zoning and building
// placement clear from a site.
inline bool IsClearable(const goOccupant* o) { return o && o->CanUserRemove() && (IsFlora(o) || IsPowerLine(o)); }

// The networks to re-solve after a network piece with these geometry flags left.
uint32_t RefreshMaskOf(uint32_t geomFlags);

// --- terrain ---------------------------------------------------------------
// Heights of vertex (x, z): the dirt, and the higher of dirt and water.
uint8_t DirtAltitude(const goCity* city, uint32_t x, uint32_t z);
uint8_t VertexAltitude(const goCity* city, uint32_t x, uint32_t z);
// Whether the four corners of cell (x, z) have the same dirt height / vertex height.
bool IsFlatCell(const goCity* city, uint32_t x, uint32_t z);
bool IsLevelCell(const goCity* city, uint32_t x, uint32_t z);
bool IsWater(const goCity* city, uint32_t x, uint32_t z);
bool ChangedByLastOperation(const goCity* city, uint32_t x, uint32_t z);
// The terrain layer's change-event sending flag (true without one).
bool IsTerrainSending(const goCity* city);
void SetTerrainSending(goCity* city, bool on);
bool SetupZone(goCity* city, const cTW3CityBounds& bounds, uint32_t& cost, bool noCharge, bool smooth);
bool GetOptimalLevel(goCity* city, const cTW3CityBounds& bounds, uint8_t& level, cTW3CityBounds& region,
                     uint32_t& cost);
bool LevelTerrain(goCity* city, const cTW3CityBounds& bounds, uint8_t level, cTW3CityBounds& region, uint32_t& cost,
                  bool noCharge);
void BlockCell(goCity* city, uint32_t x, uint32_t z, bool blocked);
void RecomputeSeaportMap(goCity* city);

// --- transit -----------------------------------------------------------------
// Brings down what a removed piece supported; `changed` gets the rectangle
// touched (left empty when nothing was).
void CollapseSupport(goCity* city, goOccupantManager* manager, const cTW3CityCoord& at, HX_FILE_REF tile,
                     uint32_t rotation, cTW3CityBounds& changed, bool user);
void RefreshNetwork(goCity* city, const cTW3CityBounds& bounds, uint32_t mask);

// --- rectangles ----------------------------------------------------------------
// An empty rectangle has its first coordinate at INT_MAX.
cTW3CityBounds EmptyBounds();
bool IsEmptyBounds(const cTW3CityBounds& b);
// Widens `into` to cover `b` (altitudes become INT_MAX); an empty `into` copies.
void UniteBounds(cTW3CityBounds& into, const cTW3CityBounds& b);
// Corners in order (minimum first) and altitudes INT_MAX.
cTW3CityBounds NormalizedBounds(const cTW3CityBounds& b);
// The cell rectangle of bounds, corners in order, clipped to a map of
// cellsX by cellsZ cells; false when nothing of it lies on the map.
bool ClipToCells(const cTW3CityBounds& b, uint32_t cellsX, uint32_t cellsZ, uint32_t& x0, uint32_t& z0,
                 uint32_t& x1, uint32_t& z1);

// --- occupant data ---------------------------------------------------------
// The occupant data of a file as `dataClass` (or a kind of it) through the
// instance-object factory; the reference keeps it until released. Null (and
// an empty reference) when it cannot be had.
const goOccupant::Data* AcquireData(HX_FILE_REF file, const Class* dataClass, AssetRef& ref);

}  // namespace land
}  // namespace Tarnwick

namespace Tarnwick {
namespace land {

// --- simulation layers (0 without the layer) ----------------------------------
int32_t SupplyEffect(const goCity* city, int32_t valveId, const Class* cls);
uint8_t LandValue(const goCity* city, uint32_t x, uint32_t z);
uint8_t Crime(const goCity* city, uint32_t x, uint32_t z);
uint32_t AirPollution(const goCity* city, uint32_t x, uint32_t z);
uint32_t WaterPollution(const goCity* city, uint32_t x, uint32_t z);
uint32_t MaxAirPollutionForUI();
uint32_t MaxWaterPollutionForUI();
bool IsPowered(const goCity* city, uint32_t x, uint32_t z);

}  // namespace land
}  // namespace Tarnwick
