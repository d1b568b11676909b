// The soak: the plan, the months and the invariants.
#include "game/shell/tarnwick_soakrun.h"

#include <cmath>
#include <cstdio>

#include "game/building/tarnwick_gozonebuilding.h"
#include "game/city/tarnwick_gocity.h"
#include "game/land/tarnwick_goterrainlayer.h"
#include "game/land/tarnwick_gozonelayer.h"
#include "game/net/tarnwick_gotransitlayer.h"
#include "game/net/tarnwick_netcityrun.h"
#include "game/occupant/tarnwick_gooccupantmanager.h"
#include "game/shell/tarnwick_headlesscity.h"
#include "game/sim/tarnwick_gobudgetlayer.h"
#include "game/sim/tarnwick_gopollutionlayer.h"
#include "game/sim/tarnwick_goresidentiallayer.h"
#include "game/sim/tarnwick_govalve.h"
#include "game/sim/tarnwick_govalvelayer.h"

namespace Tarnwick {

namespace {

constexpr uint8_t kLand = 30;  // flat land, the sea 10 below
constexpr uint8_t kSea = 20;
constexpr uint32_t kRoom = 32767;  // a landfill cell's room
// Population and funds far beyond any city: a value past these has wrapped.
constexpr uint32_t kPopulationLimit = 0x7FFFFFFFu;
constexpr int64_t kFundsLimit = int64_t(1) << 53;

const e_ValveId kValves[] = {kValveResidential, kValveRecreation,   kValveCommercial, kValveComConnection,
                             kValveWorkforce,   kValveIndustrial,   kValveIndConnection,
                             e_ValveId(int32_t(goGarbageValve::kValveId))};

void fail(std::string& why, const char* format, long long a, long long b = 0, long long c = 0) {
  char text[160];
  std::snprintf(text, sizeof text, format, a, b, c);
  why += text;
  why += "\n";
}

}  // namespace

// The plan on a side of n cells, q = n / 4: roads at z = q, n / 2, 3q and x =
// n / 2; the sea below the last four vertex rows with the seaport on its
// shore; plants, services and the tower in the top band; homes left and shops
// right of the middle road; industry, the landfill and the airport below the
// middle; a pump by its pond, pipes under the blocks and power lines along
// the left edge and between the bands.
bool SoakRun::LayOn(goCity* city, std::string& why) {
  goTerrainLayer* terrain = city ? city->GetTerrainLayer() : nullptr;
  goZoneLayer* zones = city ? city->GetZoneLayer() : nullptr;
  if (!terrain || !zones || !city->GetBuildingLayer()) return why = "no city with its layers", false;
  const int32_t n = int32_t(city->CellCountX()), q = n / 4, h = n / 2;
  if (n < 64 || int32_t(city->CellCountZ()) != n) return why = "the soak needs a square city of 64 cells a side or more", false;
  terrain->SetGlobalSeaLevel(kSea);
  terrain->SetVertexAltitude(0, 0, uint32_t(n), uint32_t(n), kLand);
  terrain->SetVertexAltitude(0, uint32_t(n - 4), uint32_t(n), uint32_t(n), kSea - 10);

  const struct {
    const char* file;
    int32_t x, z;
    bool plumbing;
  } buildings[] = {
      {"data/game/buildings/power/coal_power_plant.gvf", 3, 3, false},
      {"data/game/buildings/power/wind_power_plant.gvf", 10, 3, false},
      {"data/game/buildings/police/police_station.gvf", h + 3, 3, false},
      {"data/game/buildings/fire/fire_station.gvf", h + 8, 3, false},
      {"data/game/buildings/water/water_tower.gvf", 3 * q, 4, true},
      {"data/game/buildings/water/water_pump.gvf", 4, 3 * q + 3, true},
  };
  for (const auto& b : buildings)
    if (!NetCityRun::PlaceData(city, b.file, b.x, b.z, b.plumbing, why)) return false;

  const struct {
    goTransitLayer::e_NetworkType type;
    int32_t x0, z0, x1, z1;
  } drags[] = {
      {goTransitLayer::kRoad, 1, q, n - 2, q},          {goTransitLayer::kRoad, 1, h, n - 2, h},
      {goTransitLayer::kRoad, 1, 3 * q, n - 2, 3 * q},  {goTransitLayer::kRoad, h, 1, h, n - 7},
      {goTransitLayer::kPowr, 1, 7, 1, n - 7},          {goTransitLayer::kPowr, 2, 7, 3, 7},
      {goTransitLayer::kPowr, 2, q - 1, n - 2, q - 1},  {goTransitLayer::kPowr, h + 2, h + 7, n - 3, h + 7},
      {goTransitLayer::kPipe, 4, 3 * q + 4, n - 3, 3 * q + 4}, {goTransitLayer::kPipe, q, 5, q, 3 * q + 3},
      {goTransitLayer::kPipe, 3 * q, 5, 3 * q, 3 * q + 3},
  };
  for (const auto& d : drags)
    if (!NetCityRun::LayDrag(city, d.type, d.x0, d.z0, d.x1, d.z1, why)) return false;
  // The pond last: placing and laying level the land around it.
  NetCityRun::DigPond(city, 6, 3 * q + 3, kSea - 10);

  using Z = goZoneLayer;
  const int32_t b = (q - 1) / 3;  // the rows of one density band
  const struct {
    int32_t x0, z0, x1, z1;
    uint8_t zone;
  } blocks[] = {
      {2, q + 1, h - 1, q + b, Z::kLowDensityResidential},
      {2, q + b + 1, h - 1, q + 2 * b, Z::kMedDensityResidential},
      {2, q + 2 * b + 1, h - 1, h - 1, Z::kHighDensityResidential},
      {h + 1, q + 1, n - 3, q + b, Z::kLowDensityCommercial},
      {h + 1, q + b + 1, n - 3, q + 2 * b, Z::kMedDensityCommercial},
      {h + 1, q + 2 * b + 1, n - 3, h - 1, Z::kHighDensityCommercial},
      {3, h + 1, h - 1, h + b, Z::kLowDensityIndustrial},
      {3, h + b + 1, h - 1, h + 2 * b, Z::kMedDensityIndustrial},
      {3, h + 2 * b + 1, h - 1, 3 * q - 1, Z::kHighDensityIndustrial},
      {h + 1, h + 1, n - 3, h + 6, Z::kLandfill},
      {h + 1, h + 8, n - 3, 3 * q - 1, Z::kAirport},
      {h + 2, n - 9, n - 3, n - 6, Z::kSeaport},
      {8, 3 * q + 1, h - 1, n - 9, Z::kLowDensityResidential},
  };
  for (const auto& z : blocks)
    if (!zones->SetValue(uint32_t(z.x0), uint32_t(z.z0), uint32_t(z.x1), uint32_t(z.z1), z.zone))
      return why = "could not zone a block", false;
  return true;
}

bool SoakRun::Lay(std::string& why) { return LayOn(m_sim.GetCity(), why); }

bool SoakRun::RunMonths(unsigned months) { return NetCityRun::RunMonthsOf(m_sim, months); }

uint32_t SoakRun::PopulationOf(goCity* city) {
  goResidentialLayer* r = city ? city->GetResidentialLayer() : nullptr;
  return r ? r->GetPopulation() : 0;
}

int64_t SoakRun::FundsOf(goCity* city) {
  goBudgetLayer* b = city ? city->GetBudgetLayer() : nullptr;
  return b ? b->GetTotalFunds() : 0;
}

uint32_t SoakRun::ZoneBuildingsOf(goCity* city) {
  goOccupantManager* surface = city ? city->GetOccupantManager(0) : nullptr;
  if (!surface) return 0;
  uint32_t count = 0;
  goOccupantIterator it;
  surface->GetOccupants(it, nullptr, nullptr);
  for (goOccupant* o = it.Current(); o; o = it.Next())
    if (o->getClass()->isA(&goZoneBuilding::s_typeInfo)) ++count;
  return count;
}

bool SoakRun::Check(std::string& why) { return CheckCity(m_sim.GetCity(), why); }

bool SoakRun::CheckCity(goCity* city, std::string& why) {
  const size_t before = why.size();
  goZoneLayer* zones = city ? city->GetZoneLayer() : nullptr;
  goBudgetLayer* budget = city ? city->GetBudgetLayer() : nullptr;
  if (!zones || !budget || !city->m_valveLayer || !city->m_pollutionLayer) return why += "no city with its layers\n", false;
  const uint32_t n = city->CellCountX(), cells = n * city->CellCountZ();

  const uint32_t population = PopulationOf(city);
  if (population > kPopulationLimit) fail(why, "population %lld has wrapped", population);
  const int64_t funds[] = {budget->GetTotalFunds(), budget->GetSecondFunds()};
  for (int64_t f : funds)
    if (f > kFundsLimit || f < -kFundsLimit) fail(why, "funds %lld out of range", (long long)f);

  for (e_ValveId id : kValves) {
    goValve* v = nullptr;
    if (!city->m_valveLayer->GetValvePointer(id, &v) || !v) continue;
    const int32_t value = v->QueryValveValue();
    if (v->GetValveMin() > v->GetValveMax() || v->CurrentValue < v->GetValveMin() ||
        v->CurrentValue > v->GetValveMax() || value < v->GetValveMin() || value > v->GetValveMax())
      fail(why, "valve %lld at %lld outside its bounds", id, v->CurrentValue);
    if (!std::isfinite(v->EconModifier) || !std::isfinite(v->TaxModifier))
      fail(why, "valve %lld has a modifier that is not finite", id);
  }

  // Every cell holds a zone type the layer knows, and the counts add up.
  uint64_t counted = 0;
  for (uint32_t t = 0; t < uint32_t(goZoneLayer::kZoneTypeCount); ++t) counted += zones->GetZoneCount(t);
  if (counted != cells) fail(why, "zone counts add up to %lld of %lld cells", (long long)counted, cells);
  uint32_t landfillCells = 0;
  goPollutionLayer* pollution = city->m_pollutionLayer;
  for (uint32_t z = 0; z < n; ++z)
    for (uint32_t x = 0; x < n; ++x) {
      uint8_t zone = 0;
      zones->GetValue(x, z, zone);
      if (zone >= goZoneLayer::kZoneTypeCount) fail(why, "zone %lld at (%lld, %lld)", zone, x, z);
      if (zone == goZoneLayer::kLandfill) ++landfillCells;
      uint32_t air = 0, water = 0, garbage = 0;
      pollution->GetAirValue(x, z, air);
      pollution->GetWaterValue(x, z, water);
      pollution->GetGarbageValue(x, z, garbage);
      if (air > kRoom || water > kRoom || garbage > kRoom) fail(why, "pollution out of range at (%lld, %lld)", x, z);
    }

  // The garbage ledger: the room offered is the active landfill cells' room,
  // never below nothing nor above what the landfill cells can hold; the
  // garbage handed over and not yet dumped is never negative.
  if (const goGarbageValve* g = pollution->GetGarbageValve()) {
    const int64_t room = g->GetCurrentDemand(), waiting = g->GetCurrentSupply();
    if (room < 0 || room > int64_t(kRoom) * landfillCells)
      fail(why, "garbage room %lld outside 0 .. %lld", room, int64_t(kRoom) * landfillCells);
    if (waiting < 0 || g->GetTotalSupply() < 0 || g->GetTotalDemand() < 0)
      fail(why, "garbage ledger negative (waiting %lld, total supply %lld, total demand %lld)", waiting,
           g->GetTotalSupply(), g->GetTotalDemand());
  }
  return why.size() == before;
}

std::string SoakRun::StatusLine() const {
  goCity* city = m_sim.GetCity();
  unsigned month = 0, day = 0, year = 0;
  if (city) city->GetDate(month, day, year);
  const goGarbageValve* g = city && city->m_pollutionLayer ? city->m_pollutionLayer->GetGarbageValve() : nullptr;
  char text[160];
  std::snprintf(text, sizeof text, "%04u-%02u pop %u funds %lld zone-buildings %u landfill-room %d", year, month,
                PopulationOf(city), (long long)FundsOf(city), ZoneBuildingsOf(city), g ? g->GetCurrentDemand() : 0);
  return text;
}

}  // namespace Tarnwick
