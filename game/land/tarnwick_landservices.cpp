// The land layers' calls into the terrain and transit layers: each forwards
// when the layer offers the operation and answers for a missing target
// otherwise (see the header).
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

// One template per operation: the branch that calls the layer is compiled
// only when the layer declares the operation.
template <class T>
uint8_t dirtOf(T* t, uint32_t x, uint32_t z) {
  if constexpr (requires(T* p, uint32_t a, uint8_t& o) { p->GetVertexAltitudeDirt(a, a, o); }) {
    uint8_t out = 0;
    t->GetVertexAltitudeDirt(x, z, out);
    return out;
  } else {
    (void)t, (void)x, (void)z;
    return 0;
  }
}

template <class T>
uint8_t vertexOf(T* t, uint32_t x, uint32_t z) {
  if constexpr (requires(T* p, uint32_t a, uint8_t& o) { p->GetVertexAltitude(a, a, o); }) {
    uint8_t out = 0;
    t->GetVertexAltitude(x, z, out);
    return out;
  } else {
    return dirtOf(t, x, z);
  }
}

template <class T>
bool waterOf(T* t, uint32_t x, uint32_t z) {
  if constexpr (requires(T* p, uint32_t a) { bool(p->IsWater(a, a)); }) {
    return t->IsWater(x, z);
  } else {
    (void)t, (void)x, (void)z;
    return false;
  }
}

template <class T>
bool changedOf(T* t, uint32_t x, uint32_t z) {
  if constexpr (requires(T* p, uint32_t a) { bool(p->ChangedByLastOperation(a, a)); }) {
    return t->ChangedByLastOperation(x, z);
  } else {
    (void)t, (void)x, (void)z;
    return false;
  }
}

template <class T>
bool sendingOf(T* t) {
  if constexpr (requires(T* p) { bool(p->IsSendingCityChanges()); }) {
    return t->IsSendingCityChanges();
  } else {
    (void)t;
    return true;
  }
}

template <class T>
void setSending(T* t, bool on) {
  if constexpr (requires(T* p, bool b) { p->SetSendingCityChanges(b); }) {
    t->SetSendingCityChanges(on);
  } else {
    (void)t, (void)on;
  }
}

template <class T>
bool setupZone(T* t, const cTW3CityBounds& b, uint32_t& cost, bool noCharge, bool smooth) {
  if constexpr (requires(T* p, const cTW3CityBounds& r, uint32_t& c, bool f) { bool(p->SetupZone(r, c, f, f)); }) {
    return t->SetupZone(b, cost, noCharge, smooth);
  } else {
    (void)t, (void)b, (void)noCharge, (void)smooth;
    cost = 0;
    return true;
  }
}

template <class T>
bool optimalLevel(T* t, const cTW3CityBounds& b, uint8_t& level, cTW3CityBounds& region, uint32_t& cost) {
  if constexpr (requires(T* p, const cTW3CityBounds& r, uint8_t& l, cTW3CityBounds& o, uint32_t& c) {
                  bool(p->GetOptimalLevel(r, l, o, c));
                }) {
    return t->GetOptimalLevel(b, level, region, cost);
  } else {
    // Flat land: the level of the first corner, nothing to change.
    level = dirtOf(t, uint32_t(std::max(b.min.x, 0) >> 8), uint32_t(std::max(b.min.z, 0) >> 8));
    region = cTW3CityBounds(cTW3CityCoord(b.min.x, b.min.z, 0), cTW3CityCoord(b.max.x, b.max.z, 0));
    cost = 0;
    return true;
  }
}

template <class T>
bool levelTerrain(T* t, const cTW3CityBounds& b, uint8_t level, cTW3CityBounds& region, uint32_t& cost,
                  bool noCharge) {
  if constexpr (requires(T* p, const cTW3CityBounds& r, uint8_t l, cTW3CityBounds& o, uint32_t& c, bool f) {
                  bool(p->LevelTerrain(r, l, o, c, f));
                }) {
    return t->LevelTerrain(b, level, region, cost, noCharge);
  } else {
    (void)t, (void)level, (void)noCharge;
    region = cTW3CityBounds(cTW3CityCoord(b.min.x, b.min.z, 0), cTW3CityCoord(b.max.x, b.max.z, 0));
    cost = 0;
    return true;
  }
}

template <class T>
void blockCell(T* t, uint32_t x, uint32_t z, bool blocked) {
  if constexpr (requires(T* p, uint32_t a, bool f) { p->BlockCell(a, a, f); }) {
    t->BlockCell(x, z, blocked);
  } else {
    (void)t, (void)x, (void)z, (void)blocked;
  }
}

template <class T>
void recomputeSeaport(T* t) {
  if constexpr (requires(T* p) { p->RecomputeSeaportMap(); }) t->RecomputeSeaportMap();
  else (void)t;
}

template <class T>
int32_t supplyOf(T* t, int32_t valve, const Class* cls) {
  if constexpr (requires(T* p, const Class* c) { int32_t(p->GetAgentSupplyEffect(typename T::e_ValveId(0), c)); }) {
    return t ? int32_t(t->GetAgentSupplyEffect(typename T::e_ValveId(valve), cls)) : 0;
  } else {
    (void)t, (void)valve, (void)cls;
    return 0;
  }
}

template <class T>
uint32_t maxAirOf() {
  if constexpr (requires { uint32_t(T::kMaxAirPolluteForUI); }) return uint32_t(T::kMaxAirPolluteForUI);
  else return 11000;
}

template <class T>
uint32_t maxWaterOf() {
  if constexpr (requires { uint32_t(T::kMaxWaterPolluteForUI); }) return uint32_t(T::kMaxWaterPolluteForUI);
  else return 11000;
}

goTerrainLayer* terrain(const goCity* city) { return city ? city->GetTerrainLayer() : nullptr; }

}  // namespace

int32_t SupplyEffect(const goCity* city, int32_t valveId, const Class* cls) {
  return city ? supplyOf(city->m_valveLayer, valveId, cls) : 0;
}
uint8_t LandValue(const goCity* city, uint32_t x, uint32_t z) {
  return city && city->m_landValueLayer ? city->m_landValueLayer->GetValue(x, z) : 0;
}
uint8_t Crime(const goCity* city, uint32_t x, uint32_t z) {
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
uint32_t MaxAirPollutionForUI() { return maxAirOf<goPollutionLayer>(); }
uint32_t MaxWaterPollutionForUI() { return maxWaterOf<goPollutionLayer>(); }
bool IsPowered(const goCity* city, uint32_t x, uint32_t z) {
  bool powered = false;
  if (city && city->m_powerLayer) city->m_powerLayer->GetValue(x, z, powered);
  return powered;
}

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
  goTerrainLayer* t = terrain(city);
  return t ? dirtOf(t, x, z) : 0;
}

uint8_t VertexAltitude(const goCity* city, uint32_t x, uint32_t z) {
  goTerrainLayer* t = terrain(city);
  return t ? vertexOf(t, x, z) : 0;
}

bool IsFlatCell(const goCity* city, uint32_t x, uint32_t z) {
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
  return t && waterOf(t, x, z);
}

bool ChangedByLastOperation(const goCity* city, uint32_t x, uint32_t z) {
  goTerrainLayer* t = terrain(city);
  return t && changedOf(t, x, z);
}

bool IsTerrainSending(const goCity* city) {
  goTerrainLayer* t = terrain(city);
  return !t || sendingOf(t);
}

void SetTerrainSending(goCity* city, bool on) {
  if (goTerrainLayer* t = terrain(city)) setSending(t, on);
}

bool SetupZone(goCity* city, const cTW3CityBounds& b, uint32_t& cost, bool noCharge, bool smooth) {
  goTerrainLayer* t = terrain(city);
  cost = 0;
  return !t || setupZone(t, b, cost, noCharge, smooth);
}

bool GetOptimalLevel(goCity* city, const cTW3CityBounds& b, uint8_t& level, cTW3CityBounds& region, uint32_t& cost) {
  goTerrainLayer* t = terrain(city);
  level = 0;
  cost = 0;
  region = b;
  return t && optimalLevel(t, b, level, region, cost);
}

bool LevelTerrain(goCity* city, const cTW3CityBounds& b, uint8_t level, cTW3CityBounds& region, uint32_t& cost,
                  bool noCharge) {
  goTerrainLayer* t = terrain(city);
  cost = 0;
  region = b;
  return t && levelTerrain(t, b, level, region, cost, noCharge);
}

void BlockCell(goCity* city, uint32_t x, uint32_t z, bool blocked) {
  if (goTerrainLayer* t = terrain(city)) blockCell(t, x, z, blocked);
}

void RecomputeSeaportMap(goCity* city) {
  if (goTerrainLayer* t = terrain(city)) recomputeSeaport(t);
}

void CollapseSupport(goCity* city, goOccupantManager* manager, const cTW3CityCoord& at, HX_FILE_REF tile,
                     uint32_t rotation, cTW3CityBounds& changed, bool user) {
  changed = EmptyBounds();
  if (goTransitLayer* t = city ? city->m_transitLayer : nullptr)
    t->CollapseSupport(manager, at, tile, uint8_t(rotation), changed, user);
}

void RefreshNetwork(goCity* city, const cTW3CityBounds& b, uint32_t mask) {
  if (IsEmptyBounds(b) || !mask) return;
  if (goTransitLayer* t = city ? city->m_transitLayer : nullptr) t->RefreshNetwork(b, mask);
}

cTW3CityBounds EmptyBounds() {
  return cTW3CityBounds(cTW3CityCoord(INT_MAX, INT_MAX, INT_MAX), cTW3CityCoord(INT_MAX, INT_MAX, INT_MAX));
}

bool IsEmptyBounds(const cTW3CityBounds& b) { return b.min.x == INT_MAX; }

void UniteBounds(cTW3CityBounds& into, const cTW3CityBounds& b) {
  if (IsEmptyBounds(b)) return;
  if (IsEmptyBounds(into)) {
    into = b;
    return;
  }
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
  if (cellsX == 0 || cellsZ == 0 || IsEmptyBounds(b)) return false;
  const cTW3CityBounds n = NormalizedBounds(b);
  const int32_t lx = n.min.x >> 8, lz = n.min.z >> 8, hx = n.max.x >> 8, hz = n.max.z >> 8;
  if (hx < 0 || hz < 0 || lx >= int32_t(cellsX) || lz >= int32_t(cellsZ)) return false;
  x0 = uint32_t(std::max(lx, 0));
  z0 = uint32_t(std::max(lz, 0));
  x1 = uint32_t(std::min(hx, int32_t(cellsX) - 1));
  z1 = uint32_t(std::min(hz, int32_t(cellsZ) - 1));
  return true;
}

const goOccupant::Data* AcquireData(HX_FILE_REF file, const Class* dataClass, AssetRef& ref) {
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
  if (!hxIsA<goOccupant::Data>(d)) {
    ref.release();
    return nullptr;
  }
  return static_cast<const goOccupant::Data*>(d);
}

}  // namespace land
}  // namespace Tarnwick
