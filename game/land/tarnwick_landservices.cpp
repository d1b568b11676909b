// The land layers' calls into the terrain and transit layers: each forwards
// to the layer and answers for a missing layer (see the header).
#include "game/land/tarnwick_landservices.h"

#include <algorithm>
#include <climits>

#include "game/net/tarnwick_gopowerlayer.h"
#include "game/occupant/tarnwick_gooccupantmanager.h"
#include "game/sim/tarnwick_gocrimelayer.h"
#include "game/sim/tarnwick_golandvaluelayer.h"
#include "game/sim/tarnwick_gopollutionlayer.h"
#include "game/sim/tarnwick_govalvelayer.h"

namespace Tarnwick {
namespace land {

namespace {

// Answers the land code's questions about a city and passes on its terrain and transit changes,
// with a fixed result wherever the city or the needed layer is null. Terrain calls resolve their
// layer through one helper, while the simulation and transit calls test the city's own layer
// pointer. The rectangle functions share one convention, INT_MAX in the minimum x for "empty".
// CollapseSupport starts from that empty value, and RefreshNetwork and ClipToCells turn it away.
// ClipToCells then converts world coordinates to cell indexes, and AcquireData loads occupant data
// and checks its type.
goTerrainLayer* terrain(const goCity* city) { return city ? city->GetTerrainLayer() : nullptr; }

}  // namespace

int32_t SupplyEffect(const goCity* city, int32_t valveId, const Class* cls) {
  return city && city->m_valveLayer ? city->m_valveLayer->GetAgentSupplyEffect(e_ValveId(valveId), cls) : 0;
}
uint8_t LandValue(const goCity* city, uint32_t x, uint32_t z) {
  return city && city->m_landValueLayer ? city->m_landValueLayer->GetValue(x, z) : 0;
}
uint8_t Crime(const goCity* city, uint32_t x, uint32_t z) {
  // The layer answers through a reference, so the value starts at 0 and that is what the caller
  // gets when no layer fills it in.
  uint8_t value = 0;
  if (city && city->m_crimeLayer) city->m_crimeLayer->GetValue(x, z, value);
  return value;
}
uint32_t AirPollution(const goCity* city, uint32_t x, uint32_t z) {
  uint32_t value = 0;
  if (city && city->m_pollutionLayer) city->m_pollutionLayer->GetAirValue(x, z, value);
  return value;
}
uint32_t WaterPollution(const goCity* city, uint32_t x, uint32_t z) {
  uint32_t value = 0;
  if (city && city->m_pollutionLayer) city->m_pollutionLayer->GetWaterValue(x, z, value);
  return value;
}
uint32_t MaxAirPollutionForUI() { return goPollutionLayer::kMaxAirPolluteForUI; }
uint32_t MaxWaterPollutionForUI() { return goPollutionLayer::kMaxWaterPolluteForUI; }
bool IsPowered(const goCity* city, uint32_t x, uint32_t z) {
  bool powered = false;
  if (city && city->m_powerLayer) city->m_powerLayer->GetValue(x, z, powered);
  return powered;
}

// Packs the scattered geometry flags into six low bits. Road with rail, 0x8000 | 0x20000, gives 1
// | 4 = 5. Other flags, such as kGeomNetwork alone, give 0, and RefreshNetwork does nothing for a
// zero mask.
uint32_t RefreshMaskOf(uint32_t geom) {
  uint32_t mask = 0;
  if (geom & kGeomRoad) mask |= 1;
  if (geom & kGeomHighway) mask |= 2;
  if (geom & kGeomRail) mask |= 4;
  if (geom & kGeomWater) mask |= 8;
  if (geom & kGeomSubway) mask |= 0x10;
  if (geom & kGeomPower) mask |= 0x20;
  return mask;
}

uint8_t DirtAltitude(const goCity* city, uint32_t x, uint32_t z) {
  uint8_t out = 0;
  if (goTerrainLayer* t = terrain(city)) t->GetVertexAltitudeDirt(x, z, out);
  return out;
}

uint8_t VertexAltitude(const goCity* city, uint32_t x, uint32_t z) {
  uint8_t out = 0;
  if (goTerrainLayer* t = terrain(city)) t->GetVertexAltitude(x, z, out);
  return out;
}

bool IsFlatCell(const goCity* city, uint32_t x, uint32_t z) {
  // Cell (x, z) lies between vertices x to x + 1 and z to z + 1, so one corner is compared with
  // the other three. Without a terrain layer all four read 0 and the cell counts as flat.
  const uint8_t a = DirtAltitude(city, x, z);
  return DirtAltitude(city, x + 1, z) == a && DirtAltitude(city, x + 1, z + 1) == a &&
         DirtAltitude(city, x, z + 1) == a;
}

bool IsLevelCell(const goCity* city, uint32_t x, uint32_t z) {
  const uint8_t a = VertexAltitude(city, x, z);
  return VertexAltitude(city, x + 1, z) == a && VertexAltitude(city, x + 1, z + 1) == a &&
         VertexAltitude(city, x, z + 1) == a;
}

bool IsWater(const goCity* city, uint32_t x, uint32_t z) {
  goTerrainLayer* t = terrain(city);
  return t && t->IsWater(x, z);
}

bool ChangedByLastOperation(const goCity* city, uint32_t x, uint32_t z) {
  goTerrainLayer* t = terrain(city);
  return t && t->ChangedByLastOperation(x, z);
}

bool IsTerrainSending(const goCity* city) {
  goTerrainLayer* t = terrain(city);
  return !t || t->IsSendingCityChanges();
}

void SetTerrainSending(goCity* city, bool on) {
  if (goTerrainLayer* t = terrain(city)) t->SetSendingCityChanges(on);
}

bool SetupZone(goCity* city, const cTW3CityBounds& b, uint32_t& cost, bool noCharge, bool smooth) {
  goTerrainLayer* t = terrain(city);
  cost = 0;
  // A missing layer counts as success at cost 0, so zoning can go ahead; GetOptimalLevel and
  // LevelTerrain return false in the same case.
  return !t || t->SetupZone(b, cost, noCharge, smooth);
}

bool GetOptimalLevel(goCity* city, const cTW3CityBounds& b, uint8_t& level, cTW3CityBounds& region, uint32_t& cost) {
  goTerrainLayer* t = terrain(city);
  // The outputs are set before the layer is tried, so a false answer for a missing layer still
  // leaves level 0, cost 0 and the requested rectangle as the region.
  level = 0;
  cost = 0;
  region = b;
  return t && t->GetOptimalLevel(b, level, region, cost);
}

bool LevelTerrain(goCity* city, const cTW3CityBounds& b, uint8_t level, cTW3CityBounds& region, uint32_t& cost,
                  bool noCharge) {
  goTerrainLayer* t = terrain(city);
  cost = 0;
  region = b;
  return t && t->LevelTerrain(b, level, region, cost, noCharge);
}

void BlockCell(goCity* city, uint32_t x, uint32_t z, bool blocked) {
  if (goTerrainLayer* t = terrain(city)) t->BlockCell(x, z, blocked);
}

void RecomputeSeaportMap(goCity* city) {
  if (goTerrainLayer* t = terrain(city)) t->RecomputeSeaportMap();
}

void CollapseSupport(goCity* city, goOccupantManager* manager, const cTW3CityCoord& at, HX_FILE_REF tile,
                     uint32_t rotation, cTW3CityBounds& changed, bool user) {
  // Set before the layer test, so without a transit layer the caller still gets a rectangle that
  // UniteBounds and RefreshNetwork recognise as empty.
  changed = EmptyBounds();
  if (goTransitLayer* t = city ? city->m_transitLayer : nullptr)
    t->CollapseSupport(manager, at, tile, uint8_t(rotation), changed, user);
}

void RefreshNetwork(goCity* city, const cTW3CityBounds& b, uint32_t mask) {
  // An empty rectangle holds INT_MAX coordinates, which are a marker and not a place, so it must
  // not reach the layer.
  if (IsEmptyBounds(b) || !mask) return;
  if (goTransitLayer* t = city ? city->m_transitLayer : nullptr) t->RefreshNetwork(b, mask);
}

cTW3CityBounds EmptyBounds() {
  return cTW3CityBounds(cTW3CityCoord(INT_MAX, INT_MAX, INT_MAX), cTW3CityCoord(INT_MAX, INT_MAX, INT_MAX));
}

bool IsEmptyBounds(const cTW3CityBounds& b) { return b.min.x == INT_MAX; }

void UniteBounds(cTW3CityBounds& into, const cTW3CityBounds& b) {
  if (IsEmptyBounds(b)) return;
  // An empty target has to be replaced, not merged: std::max against its INT_MAX corner would
  // leave the maximum stuck at INT_MAX. The copy keeps the altitudes of b.
  if (IsEmptyBounds(into)) {
    into = b;
    return;
  }
  // Both rectangles need their corners in order here. Joining x 256..512 with x 0..300 gives
  // 0..512.
  into.min.x = std::min(into.min.x, b.min.x);
  into.min.z = std::min(into.min.z, b.min.z);
  into.max.x = std::max(into.max.x, b.max.x);
  into.max.z = std::max(into.max.z, b.max.z);
  into.min.altitude = into.max.altitude = INT_MAX;
}

cTW3CityBounds NormalizedBounds(const cTW3CityBounds& b) {
  return cTW3CityBounds(cTW3CityCoord(std::min(b.min.x, b.max.x), std::min(b.min.z, b.max.z), INT_MAX),
                        cTW3CityCoord(std::max(b.min.x, b.max.x), std::max(b.min.z, b.max.z), INT_MAX));
}

bool ClipToCells(const cTW3CityBounds& b, uint32_t cellsX, uint32_t cellsZ, uint32_t& x0, uint32_t& z0, uint32_t& x1,
                 uint32_t& z1) {
  // Emptiness is tested before the corners are sorted, because sorting could move the INT_MAX
  // marker out of the minimum x.
  if (cellsX == 0 || cellsZ == 0 || IsEmptyBounds(b)) return false;
  const cTW3CityBounds n = NormalizedBounds(b);
  // A cell is 256 units wide. The shift rounds down, so -1 becomes cell -1 and stays off the map,
  // where a division would give cell 0. The cell holding the maximum corner is included.
  const int32_t lx = n.min.x >> 8, lz = n.min.z >> 8, hx = n.max.x >> 8, hz = n.max.z >> 8;
  // This has to come before the clamping, which would otherwise pull a rectangle wholly off the
  // map onto a border cell. The four outputs are left unwritten on false.
  if (hx < 0 || hz < 0 || lx >= int32_t(cellsX) || lz >= int32_t(cellsZ)) return false;
  x0 = uint32_t(std::max(lx, 0));
  z0 = uint32_t(std::max(lz, 0));
  // With 64 cells, x from 100 to 20000 covers cells 0 to 78 and is clipped to 0..63, both ends
  // inclusive.
  x1 = uint32_t(std::min(hx, int32_t(cellsX) - 1));
  z1 = uint32_t(std::min(hz, int32_t(cellsZ) - 1));
  return true;
}

const goOccupant::Data* AcquireData(HX_FILE_REF file, const Class* dataClass, AssetRef& ref) {
  // Dropping the old asset first means the early returns below cannot leave the caller holding
  // data from a previous file.
  ref.release();
  AssetFactory* factory = IInstanceObject::GetFactory();
  if (!factory || !File::valid(file)) return nullptr;
  IInstanceObject::Data::Info* info = new IInstanceObject::Data::Info;
  if (!info) return nullptr;
  info->m_file = file;
  info->m_dataClass = dataClass;
  if (!factory->create(info, &ref)) return nullptr;
  Asset* a = ref.getAsset();
  IInstanceObject::Data* d = a ? static_cast<IInstanceObject::Data*>(a) : nullptr;
  // The check is against goOccupant::Data, the type the final cast relies on; dataClass itself
  // only goes to the factory. An asset of another type is released, so a null result does not keep
  // it held.
  if (!hxIsA<goOccupant::Data>(d)) {
    ref.release();
    return nullptr;
  }
  return static_cast<const goOccupant::Data*>(d);
}

}  // namespace land
}  // namespace Tarnwick
