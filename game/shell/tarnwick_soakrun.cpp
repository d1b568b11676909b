// The soak: the plan, the months and the invariants.
#include "game/shell/tarnwick_soakrun.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "game/building/tarnwick_gofirestation.h"
#include "game/building/tarnwick_gohqbuilding.h"
#include "game/building/tarnwick_goeqbuilding.h"
#include "game/building/tarnwick_gopolicestation.h"
#include "game/building/tarnwick_gozonebuilding.h"
#include "game/land/tarnwick_gobuildinglayer.h"
#include "game/land/tarnwick_godemolitionlayer.h"
#include "game/city/tarnwick_gocity.h"
#include "game/land/tarnwick_goterrainlayer.h"
#include "game/land/tarnwick_gozonelayer.h"
#include "game/net/tarnwick_gotransitlayer.h"
#include "game/net/tarnwick_goplumbinglayer.h"
#include "game/net/tarnwick_gopowerlayer.h"
#include "game/net/tarnwick_netcityrun.h"
#include "game/net/tarnwick_netrun.h"
#include "game/occupant/tarnwick_gooccupantmanager.h"
#include "game/shell/tarnwick_headlesscity.h"
#include "game/sim/tarnwick_gobudgetlayer.h"
#include "game/sim/tarnwick_gopollutionlayer.h"
#include "game/sim/tarnwick_goresidentiallayer.h"
#include "game/sim/tarnwick_govalve.h"
#include "game/sim/tarnwick_govalvelayer.h"
#include "game/zone/tarnwick_gozonedeveloper.h"

namespace Tarnwick {

namespace {

constexpr uint8_t kLand = 30;  // flat land, the sea 10 below
constexpr uint8_t kSea = 20;
constexpr uint32_t kRoom = 32767;  // a landfill cell's room
constexpr uint8_t kTaxRate = 7;    // percent, on homes, shops and industry alike
constexpr int32_t kIncineratorYear = 3;  // the landfill of a grown city fills in its sixth year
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

// Flat land, the sea below the shore band (7 cells under the last road row).
void shapeLand(goTerrainLayer* terrain, int32_t n) {
  terrain->SetGlobalSeaLevel(kSea);
  terrain->SetVertexAltitude(0, 0, uint32_t(n), uint32_t(n), kLand);
  terrain->SetVertexAltitude(0, uint32_t(6 + 7 * ((n - 21) / 7) + 7), uint32_t(n), uint32_t(n), kSea - 10);
}

// A building a disaster left behind: rubble or a burnt shell.
bool IsRuin(const goBuilding* b) {
  return b->GetOccupancyStateFlag(goBuildingLayer::kDestroyed | goBuildingLayer::kFireDamaged);
}

// Lays a step of a plan at the price the tools charge when `funds` cover it:
// 1 laid, 0 waits for money (its price in `cost`), -1 cannot be laid.
int layStepOn(goCity* city, const SoakRun::PlanStep& s, int64_t funds, uint32_t& cost) {
  using PlanStep = SoakRun::PlanStep;
  goBuildingLayer* buildings = city->GetBuildingLayer();
  goZoneLayer* zones = city->GetZoneLayer();
  cost = 0;
  bool can = false;
  cTW3CityBounds changed;
  switch (s.kind) {
    case PlanStep::kBuilding:
    case PlanStep::kPlumbingBuilding: {
      const HX_FILE_REF ref = File::registerFilename(s.file, true);
      const auto type = s.kind == PlanStep::kPlumbingBuilding ? goBuildingLayer::kPlumbing : goBuildingLayer::kSurface;
      const cTW3CityCoord at = cTW3CityCoord::FromCell(s.x0, s.z0);
      can = buildings->CheckPlaceBuilding(at, ref, changed, cost, false, type, false);
      if (can && funds >= int64_t(cost)) can = buildings->CheckPlaceBuilding(at, ref, changed, cost, false, type, true);
      break;
    }
    case PlanStep::kNetwork: {
      std::vector<cTW3CityCoord> cells;
      NetRun::DragCells(s.x0, s.z0, s.x1, s.z1, nullptr, cells);
      NetRun net(city);
      NetRun::LayResult r;
      can = net.Lay(goTransitLayer::e_NetworkType(s.value), cells, true, r);
      cost = r.cost;
      // A drag whose every piece stands is free and lays nothing new.
      if (can && cost && funds >= int64_t(cost)) can = net.Lay(goTransitLayer::e_NetworkType(s.value), cells, false, r);
      break;
    }
    case PlanStep::kZone: {
      const cTW3CityBounds area = cTW3CityBounds::FromCells(s.x0, s.z0, 0, s.x1 - s.x0 + 1, s.z1 - s.z0 + 1);
      // A zone the funds do not cover is refused with its price.
      can = zones->CanZone(uint8_t(s.value), area, cost) || (cost && funds < int64_t(cost));
      if (can && funds >= int64_t(cost)) can = zones->PlaceZone(uint8_t(s.value), area, cost, false);
      break;
    }
    case PlanStep::kPond: NetCityRun::DigPond(city, s.x0, s.z0, kSea - 10); return 1;
  }
  if (!can) return -1;
  return funds >= int64_t(cost) ? 1 : 0;
}

// The occupant on a plan building's cell (its first), or null.
goOccupant* siteOn(goCity* city, const SoakRun::PlanStep& s) {
  goOccupantManager* surface = city->GetOccupantManager(0);
  goOccupant* site = nullptr;
  if (!surface || !surface->GetOccupantAtCell(uint32_t(s.x0), uint32_t(s.z0), &site)) site = nullptr;
  return site;
}

// What stands on the site of a plan building that is lost, and its clearing
// price.
struct Remains {
  goOccupant* site = nullptr;
  cTW3CityBounds bounds, region;
  uint32_t clearing = 0;
};

// Whether the plan building of `s` stands no more: its site holds nothing, a
// ruin (struck by lightning, burnt, worn out) or another occupant than a
// building of `kind` (any building when null). Its remains in `r`.
bool lostOn(goCity* city, const SoakRun::PlanStep& s, const Class* kind, Remains& r) {
  goOccupant* site = siteOn(city, s);
  const goBuilding* b = site ? hxCast<goBuilding>(site) : nullptr;
  if (b && (!kind || b->getClass() == kind) && !IsRuin(b)) return false;
  r = Remains{};
  r.site = site;
  goOccupantManager* surface = city->GetOccupantManager(0);
  if (goDemolitionLayer* demolition = city->GetDemolitionLayer(); site && demolition) {
    site->GetBounds(r.bounds);
    demolition->CanDemolishOccupants(surface, r.bounds, nullptr, 0, r.clearing, r.region, nullptr);
  }
  return true;
}

void clearRemains(goCity* city, Remains& r) {
  if (goDemolitionLayer* demolition = city->GetDemolitionLayer(); r.site && demolition)
    demolition->DemolishOccupants(city->GetOccupantManager(0), r.bounds, nullptr, 0, false, r.clearing, r.region);
}

// A zone building abandoned (its occupancy state 2).
bool isAbandoned(const goZoneBuilding* b) { return (b->GetOccupancyState() & 0xFF) == 2; }

// The corner cell of an occupant.
std::pair<int32_t, int32_t> cornerOf(const goOccupant* o) {
  cTW3CityBounds b;
  o->GetBounds(b);
  return {b.min.x, b.min.z};
}

// A zone building whose last visit abandoned it for lack of demand (the
// development result at its corner).
bool abandonedForDemand(goCity* city, const goZoneBuilding* b) {
  const std::pair<int32_t, int32_t> corner = cornerOf(b);
  return isAbandoned(b) && city->GetZoneLayer()->GetDevResult(uint32_t(corner.first >> cTW3CityCoord::kShift),
                                                               uint32_t(corner.second >> cTW3CityCoord::kShift)) ==
                               goZoneDeveloper::kDevResult_AbandonedNoDemand;
}

// Clears the ruins of zone buildings (the rubble a disaster left, the burnt
// shells a fire or a storm left: the developers build over neither), with
// `abandonedBefore` the zone buildings abandoned now whose corners it does
// not hold, and with `forDemand` those abandoned for lack of demand, at the
// demolition price while the funds less `keep` cover each; false at the
// first they do not, its price in `waiting`. Counts them in `cleared`.
bool clearZoneRuins(goCity* city, int64_t keep, uint32_t& cleared, uint32_t& waiting,
                    const std::vector<std::pair<int32_t, int32_t>>* abandonedBefore = nullptr,
                    bool forDemand = false) {
  goOccupantManager* surface = city->GetOccupantManager(0);
  goDemolitionLayer* demolition = city->GetDemolitionLayer();
  goBudgetLayer* budget = city->GetBudgetLayer();
  if (!surface || !demolition || !budget) return true;
  std::vector<goOccupant*> rubble;
  goOccupantIterator it;
  surface->GetOccupants(it, nullptr, nullptr);
  for (goOccupant* o = it.Current(); o; o = it.Next())
    if (o->getClass()->isA(&goZoneBuilding::s_typeInfo)) {
      const goZoneBuilding* b = static_cast<goZoneBuilding*>(o);
      if (IsRuin(b) || (forDemand && abandonedForDemand(city, b)) ||
          (abandonedBefore && isAbandoned(b) &&
           !std::binary_search(abandonedBefore->begin(), abandonedBefore->end(), cornerOf(o))))
        rubble.push_back(o);
    }
  for (goOccupant* o : rubble) {
    cTW3CityBounds remains, region;
    uint32_t clearing = 0;
    o->GetBounds(remains);
    if (!demolition->CanDemolishOccupants(surface, remains, nullptr, 0, clearing, region, nullptr)) continue;
    if (budget->GetTotalFunds() - keep < int64_t(clearing)) {
      waiting = clearing;
      return false;
    }
    demolition->DemolishOccupants(surface, remains, nullptr, 0, false, clearing, region);
    ++cleared;
  }
  return true;
}

}  // namespace

std::vector<SoakRun::PlanStep> SoakRun::Plan(int32_t n) {
  using Z = goZoneLayer;
  using T = goTransitLayer;
  std::vector<PlanStep> plan;
  auto place = [&](const char* file, int32_t x, int32_t z, bool plumbing = false) {
    plan.push_back({plumbing ? PlanStep::kPlumbingBuilding : PlanStep::kBuilding, file, 0, x, z, x, z});
  };
  auto lay = [&](int32_t type, int32_t x0, int32_t z0, int32_t x1, int32_t z1) {
    plan.push_back({PlanStep::kNetwork, nullptr, type, x0, z0, x1, z1});
  };
  std::vector<PlanStep> zoning;  // laid last, after the ponds
  auto zone = [&](int32_t type, int32_t x0, int32_t z0, int32_t x1, int32_t z1) {
    zoning.push_back({PlanStep::kZone, nullptr, type, x0, z0, x1, z1});
  };
  // Road rows at 6 + 7k down to the last one with a sea of 8 cells or more
  // below its shore band; road columns at x = 1, every 16 and n - 2.
  const int32_t last = 6 + 7 * ((n - 21) / 7), bands = (last - 6) / 7, segments = n / 16;
  const int32_t industry = bands - (bands + 4) / 8 - 1;  // the first industrial band: 2, 3 and 5 of them on 64, 128, 256
  auto row = [](int32_t k) { return 6 + 7 * k; };
  auto segX0 = [](int32_t j) { return std::max(16 * j + 1, 2); };
  auto segX1 = [n](int32_t j) { return std::min(16 * j + 15, n - 3); };

  // The top band: in every 16 columns a pond with six pumps (above, below
  // and on each side of it, joined by pipes to the pipe under row 5) and, in
  // every fourth, a gas plant, in the others a second pond with its pumps;
  // the power line along row 5.
  std::vector<int32_t> ponds;  // the columns of the ponds' vertices
  for (int32_t j = 0; j < segments; ++j) {
    ponds.push_back(16 * j + 5);
    if (j % 4 == 0) place("data/game/buildings/power/gas_power_plant.gvf", 16 * j + 9, 1);
    else ponds.push_back(16 * j + 12);
  }
  for (int32_t x : ponds) {
    static const int32_t kPumps[][2] = {{-1, 4}, {0, 4}, {-2, 3}, {1, 3}, {-1, 1}, {0, 1}};
    for (const auto& pump : kPumps) place("data/game/buildings/water/water_pump.gvf", x + pump[0], pump[1], true);
  }
  // The services of each 64 by 64 quarter in its middle band, next to the
  // road: police, fire, a big park, small parks and a water tower; in every
  // fourth quarter a school, a hospital and a college as well.
  struct Service {
    int32_t j, k;
  };
  std::vector<Service> services;
  for (int32_t qz = 0; qz < n / 64; ++qz)
    for (int32_t qx = 0; qx < n / 64; ++qx) {
      const Service s{4 * qx + 1, std::min((64 * qz + 22) / 7, bands - 1)};
      services.push_back(s);
      const int32_t x = segX0(s.j), z = row(s.k) + 1;
      const size_t first = plan.size();
      place("data/game/buildings/police/police_station.gvf", x, z);
      place("data/game/buildings/fire/fire_station.gvf", x + 2, z);
      if (qx % 2 == 0 && qz % 2 == 0) {
        place("data/game/buildings/education/school.gvf", x + 4, z);
        place("data/game/buildings/health/hospital.gvf", x + 6, z);
        place("data/game/buildings/education/college.gvf", x + 9, z);
      } else {
        place("data/game/buildings/parks/big_park.gvf", x + 4, z);
        // Garbage beyond what the landfill takes, burnt before it fills.
        place("data/game/buildings/waste/incinerator.gvf", x + 8, z);
      }
      place("data/game/buildings/parks/small_park.gvf", x + 12, z);
      place("data/game/buildings/parks/small_park.gvf", x + 12, z + 1);
      place("data/game/buildings/water/water_tower.gvf", x + 13, z, true);
      // A quarter's services come as the city reaches it: a year later for
      // each step away from the first quarter.
      for (size_t i = first; i < plan.size(); ++i)
        plan[i].year = std::strstr(plan[i].file, "incinerator") ? std::max(kIncineratorYear, (qx + qz) / 2) : (qx + qz) / 2;
    }

  lay(T::kPowr, 1, 5, n - 2, 5);
  lay(T::kPipe, 1, 5, n - 2, 5);
  for (int32_t x : ponds)
    for (int32_t side : {x - 2, x + 1}) {
      lay(T::kPipe, side, 1, side, 2);
      lay(T::kPipe, side, 4, side, 5);
    }
  for (int32_t k = 0; k <= bands; ++k) {
    lay(T::kRoad, 1, row(k), n - 2, row(k));
    lay(T::kPipe, 1, row(k), n - 2, row(k));
  }
  lay(T::kRoad, 1, 6, 1, last);
  lay(T::kRoad, n - 2, 6, n - 2, last);
  for (int32_t j = 1; j < segments; ++j) {
    lay(T::kRoad, 16 * j, 6, 16 * j, last);
    lay(T::kPipe, 16 * j, 6, 16 * j, last);
  }
  // The ponds after the pumps and pipes: placing and laying level the land.
  for (int32_t x : ponds) plan.push_back({PlanStep::kPond, nullptr, 0, x, 3, x, 3});

  // The zones, band by band and segment by segment.
  for (int32_t k = 0; k < bands; ++k)
    for (int32_t j = 0; j < segments; ++j) {
      int32_t z0 = row(k) + 1;
      const int32_t z1 = row(k) + 6, x0 = segX0(j), x1 = segX1(j);
      for (const Service& s : services)
        if (s.j == j && s.k == k) z0 += 3;  // below the service buildings
      int32_t type;
      // On the largest maps two industrial bands among the homes, a third
      // and two thirds down, keep every home's trip to work within reach.
      const bool inner = n >= 256 && (k == industry / 3 || k == 2 * industry / 3);
      if (inner) {
        type = Z::kLowDensityIndustrial + (j + k) % 3;
      } else if (k >= industry) {
        if (k == bands - 1 && 4 * j < segments) type = Z::kLandfill;
        else if (k == bands - 1 && j >= segments - 3) type = Z::kAirport;
        else type = Z::kLowDensityIndustrial + (j + k) % 3;
      } else {
        const bool middle = 4 * std::abs(2 * j + 1 - segments) <= segments && 3 * std::abs(2 * k + 1 - industry) <= industry;
        const int32_t density = middle ? 2 : (j + k) % 3 == 0 ? 1 : 0;
        type = ((j + 3 * k) % 6 == 0 ? Z::kLowDensityCommercial : Z::kLowDensityResidential) + density;
      }
      zone(type, x0, z0, x1, z1);
    }
  // The shore band: homes on the west quarter (their four rows within reach
  // of the road, a beach below), the seaport on the rest, on its flat rows
  // (the last row of cells slopes down to the sea).
  for (int32_t j = 0; j < segments; ++j)
    if (4 * j >= segments) zone(Z::kSeaport, segX0(j), last + 1, segX1(j), last + 5);
    else zone(Z::kLowDensityResidential, segX0(j), last + 1, segX1(j), last + 4);
  plan.insert(plan.end(), zoning.begin(), zoning.end());
  return plan;
}

bool SoakRun::LayOn(goCity* city, std::string& why) { return LayYearOn(city, 0, why); }

bool SoakRun::LayYearOn(goCity* city, int32_t year, std::string& why) {
  goTerrainLayer* terrain = city ? city->GetTerrainLayer() : nullptr;
  goZoneLayer* zones = city ? city->GetZoneLayer() : nullptr;
  goBudgetLayer* budget = city ? city->GetBudgetLayer() : nullptr;
  if (!terrain || !zones || !budget || !city->GetBuildingLayer()) return why = "no city with its layers", false;
  const int32_t n = int32_t(city->CellCountX());
  if (n < 64 || n % 32 || int32_t(city->CellCountZ()) != n)
    return why = "the plan needs a square city of 64 cells a side or more, a multiple of 32", false;
  // The plan is laid at no cost: the city keeps its funds.
  const int64_t funds = budget->GetTotalFunds();
  budget->SetFunds(int64_t(1) << 40);
  if (year == 0) shapeLand(terrain, n);
  for (const PlanStep& s : Plan(n)) {
    if (s.year != year) continue;
    bool ok = true;
    switch (s.kind) {
      case PlanStep::kBuilding:
      case PlanStep::kPlumbingBuilding:
        ok = NetCityRun::PlaceData(city, s.file, s.x0, s.z0, s.kind == PlanStep::kPlumbingBuilding, why);
        break;
      case PlanStep::kNetwork: ok = NetCityRun::LayDrag(city, s.value, s.x0, s.z0, s.x1, s.z1, why); break;
      case PlanStep::kPond: NetCityRun::DigPond(city, s.x0, s.z0, kSea - 10); break;
      case PlanStep::kZone:
        ok = zones->SetValue(uint32_t(s.x0), uint32_t(s.z0), uint32_t(s.x1), uint32_t(s.z1), uint8_t(s.value));
        if (!ok) why = "could not zone a block";
        break;
    }
    if (!ok) return budget->SetFunds(funds), false;
  }
  budget->SetFunds(funds);
  if (year == 0)
    for (auto c : {goBudgetLayer::kResidentialProp, goBudgetLayer::kCommercialProp, goBudgetLayer::kIndustrialProp})
      budget->SetTaxRate(c, kTaxRate);
  return true;
}

uint32_t SoakRun::MendOn(goCity* city, int32_t year, const std::vector<std::pair<int32_t, int32_t>>* abandonedBefore) {
  goBudgetLayer* budget = city ? city->GetBudgetLayer() : nullptr;
  if (!budget || !city->GetBuildingLayer() || !city->GetZoneLayer()) return 0;
  const int32_t n = int32_t(city->CellCountX());
  if (n < 64 || n % 32 || int32_t(city->CellCountZ()) != n) return 0;
  const int64_t funds = budget->GetTotalFunds();
  constexpr int64_t kFree = int64_t(1) << 40;
  budget->SetFunds(kFree);
  const std::vector<PlanStep> plan = Plan(n);
  uint32_t mended = 0;
  for (const PlanStep& s : plan) {
    if (s.year > year || s.kind == PlanStep::kZone || s.kind == PlanStep::kPond) continue;
    uint32_t cost = 0;
    if (s.kind == PlanStep::kNetwork) {
      if (layStepOn(city, s, kFree, cost) > 0 && cost) ++mended;
      continue;
    }
    Remains remains;
    if (!lostOn(city, s, nullptr, remains)) continue;
    clearRemains(city, remains);
    if (layStepOn(city, s, kFree, cost) > 0) ++mended;
  }
  // Pumps and pipes laid again level the land.
  if (mended)
    for (const PlanStep& s : plan)
      if (s.kind == PlanStep::kPond) NetCityRun::DigPond(city, s.x0, s.z0, kSea - 10);
  uint32_t waiting = 0;
  clearZoneRuins(city, 0, mended, waiting, abandonedBefore, true);
  budget->SetFunds(funds);
  return mended;
}

uint32_t SoakRun::Mend(int32_t year) { return MendOn(m_sim.GetCity(), year); }

std::vector<std::pair<int32_t, int32_t>> SoakRun::AbandonedOf(goCity* city) {
  std::vector<std::pair<int32_t, int32_t>> corners;
  goOccupantManager* surface = city ? city->GetOccupantManager(0) : nullptr;
  if (!surface) return corners;
  goOccupantIterator it;
  surface->GetOccupants(it, nullptr, nullptr);
  for (goOccupant* o = it.Current(); o; o = it.Next())
    if (o->getClass()->isA(&goZoneBuilding::s_typeInfo) && isAbandoned(static_cast<goZoneBuilding*>(o)))
      corners.push_back(cornerOf(o));
  std::sort(corners.begin(), corners.end());
  return corners;
}

int32_t SoakRun::LastYearOf(int32_t n) {
  int32_t last = 0;
  for (const PlanStep& s : Plan(n)) last = std::max(last, s.year);
  return last;
}

bool SoakRun::Lay(std::string& why) { return LayOn(m_sim.GetCity(), why); }

bool SoakRun::LayYear(int32_t year, std::string& why) { return LayYearOn(m_sim.GetCity(), year, why); }

bool SoakRun::RunMonths(unsigned months) { return NetCityRun::RunMonthsOf(m_sim, months); }

bool SoakRun::RunMonthsMending(unsigned months, int32_t year) {
  goCity* city = m_sim.GetCity();
  if (!city) return false;
  for (unsigned i = 0; i < months; ++i) {
    unsigned month = 0, day = 0, calendarYear = 0;
    city->GetDate(month, day, calendarYear);
    const unsigned target = month % 12 + 1;
    bool running = city->AreDisastersRunning();
    do {
      // The zone buildings abandoned before a disaster: those it abandons
      // are cleared when it ends, so that the zones build again.
      if (!running) m_abandonedBefore = AbandonedOf(city);
      if (!m_sim.RunDays(1)) return false;
      if (running && !city->AreDisastersRunning()) MendOn(city, year, &m_abandonedBefore);
      running = city->AreDisastersRunning();
      city->GetDate(month, day, calendarYear);
    } while (month != target);
    if (!running) Mend(year);
  }
  return true;
}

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

SoakRun::Figures SoakRun::Measure(goCity* city) {
  Figures f;
  f.population = PopulationOf(city);
  f.funds = FundsOf(city);
  goOccupantManager* surface = city ? city->GetOccupantManager(0) : nullptr;
  goZoneLayer* zones = city ? city->GetZoneLayer() : nullptr;
  if (!surface || !zones || !city->m_powerLayer || !city->m_plumbingLayer) return f;
  goOccupantIterator it;
  surface->GetOccupants(it, nullptr, nullptr);
  for (goOccupant* o = it.Current(); o; o = it.Next())
    if (o->getClass()->isA(&goZoneBuilding::s_typeInfo)) {
      ++f.zoneBuildings;
      if ((static_cast<goZoneBuilding*>(o)->GetOccupancyState() & 0xFF) == 2) ++f.abandoned;
    }
  using Z = goZoneLayer;
  for (uint32_t z = 0; z < city->CellCountZ(); ++z)
    for (uint32_t x = 0; x < city->CellCountX(); ++x) {
      uint8_t zone = 0;
      zones->GetValue(x, z, zone);
      uint32_t reach;  // the developers' transport distance
      if (zone >= Z::kLowDensityResidential && zone <= Z::kHighDensityResidential) reach = 3;
      else if (zone >= Z::kLowDensityCommercial && zone <= Z::kHighDensityCommercial) reach = 2;
      else if (zone >= Z::kLowDensityIndustrial && zone <= Z::kHighDensityIndustrial) reach = 4;
      else if (zone == Z::kAirport || zone == Z::kSeaport) reach = 6;
      else continue;
      ++f.zonedCells;
      bool powered = false;
      city->m_powerLayer->GetValue(x, z, powered);
      f.powered += powered;
      f.watered += city->m_plumbingLayer->IsWatered(x, z);
      f.nearRoad += zones->IsNearTransport(sIGZPointXZUint32{x, z}, reach);
    }
  return f;
}

std::string SoakRun::StatusLine() const {
  goCity* city = m_sim.GetCity();
  unsigned month = 0, day = 0, year = 0;
  if (city) city->GetDate(month, day, year);
  const goGarbageValve* g = city && city->m_pollutionLayer ? city->m_pollutionLayer->GetGarbageValve() : nullptr;
  const Figures f = Measure(city);
  auto share = [](uint32_t part, uint32_t whole) { return PerMille(part, whole) / 10.0; };
  char text[256];
  std::snprintf(text, sizeof text,
                "%04u-%02u pop %u funds %lld zone-buildings %u abandoned %.1f%% watered %.1f%% powered %.1f%% "
                "road %.1f%% landfill-room %d",
                year, month, f.population, (long long)f.funds, f.zoneBuildings, share(f.abandoned, f.zoneBuildings),
                share(f.watered, f.zonedCells), share(f.powered, f.zonedCells), share(f.nearRoad, f.zonedCells),
                g ? g->GetCurrentDemand() : 0);
  return text;
}

// ---------------------------------------------------------------------------
// The paid plan

namespace {

// The paid plan's ponds: one in every 16 columns, its vertex at (16j + 5, 3).
int32_t paidPond(int32_t j) { return 16 * j + 5; }
constexpr int32_t kLandfillWidth = 5;  // the paid plan's landfill: 5 by 6 cells
// What the paid plan keeps in hand for the months before the taxes come in.
constexpr int64_t kPaidReserve = 500;
// What the paid city keeps in hand once its plan is laid, for mending after
// a disaster, before it rezones denser.
constexpr int64_t kDenserReserve = 4000;
// The months of the paid city's first two years, after which the player
// saves half of each month's positive net.
constexpr uint32_t kSaveFromMonth = 24;
constexpr int64_t kBondStep = 5000;  // bonds are issued in whole steps of this
constexpr int32_t kMendBonds = 3;    // bonds outstanding at most, for mending
// Landfill room below which the paid city zones more landfill: about three
// months of a grown 64 city's garbage.
constexpr int32_t kLandfillLow = 80000;
constexpr uint32_t kLandfillMonths = 12;  // months between two landfill rectangles

// The bond that lends `need`, in whole steps, and its monthly payment.
int64_t bondFor(int64_t need) { return (need + kBondStep - 1) / kBondStep * kBondStep; }
int64_t bondPayment(int64_t need) { return bondFor(need) * goBudgetLayer::kMonthlyPaymentPer1K / 1000; }
// What the month's net keeps over the upkeep of the services laid: the
// payment of one bond to mend a plant after a disaster.
const int64_t kServiceMargin = bondPayment(1);

// A plant, pump or water tower: without it the city earns next to nothing.
bool isUtility(const SoakRun::PlanStep& s) {
  return s.file && (std::strstr(s.file, "power_plant") || std::strstr(s.file, "/water/"));
}

}  // namespace

std::vector<SoakRun::PlanStep> SoakRun::PaidPlan(int32_t n) {
  using Z = goZoneLayer;
  using T = goTransitLayer;
  std::vector<PlanStep> plan;
  auto place = [&](const char* file, int32_t x, int32_t z, bool plumbing = false, uint32_t upkeep = 0) {
    plan.push_back({plumbing ? PlanStep::kPlumbingBuilding : PlanStep::kBuilding, file, 0, x, z, x, z, 0, upkeep});
  };
  auto lay = [&](int32_t type, int32_t x0, int32_t z0, int32_t x1, int32_t z1) {
    plan.push_back({PlanStep::kNetwork, nullptr, type, x0, z0, x1, z1});
  };
  auto zone = [&](int32_t type, int32_t x0, int32_t z0, int32_t x1, int32_t z1) {
    plan.push_back({PlanStep::kZone, nullptr, type, x0, z0, x1, z1});
  };
  const int32_t last = 6 + 7 * ((n - 21) / 7), bands = (last - 6) / 7, segments = n / 16;
  auto row = [](int32_t k) { return 6 + 7 * k; };
  auto segX0 = [](int32_t j) { return std::max(16 * j + 1, 2); };
  auto segX1 = [n](int32_t j) { return std::min(16 * j + 15, n - 3); };
  auto column = [n, segments](int32_t j) { return j == 0 ? 1 : j == segments ? n - 2 : 16 * j; };
  // The service site of each 64 by 64 quarter: the top rows of one segment
  // of a band, kept free of zones.
  auto serviceBand = [bands](int32_t qz) { return std::min(1 + 64 * qz / 7, bands - 1); };
  auto isQuarterSite = [&](int32_t j, int32_t k) {
    for (int32_t qz = 0; qz < n / 64; ++qz)
      for (int32_t qx = 0; qx < n / 64; ++qx)
        if (j == 4 * qx + 1 && k == serviceBand(qz)) return true;
    return false;
  };
  // Every band from the third has a site of its own in its second segment,
  // for the police and the parks its homes need nearby (unless a quarter's
  // services stand there).
  auto isServiceSite = [&](int32_t j, int32_t k) { return isQuarterSite(j, k) || (j == 1 && k >= 2); };
  // A band's networks of one type: the road row below it (and above it for
  // the first) and the columns down to it, segment by segment.
  auto rows = [&](int32_t type, int32_t k) {
    for (int32_t j = 0; j < segments; ++j) {
      const int32_t x0 = column(j), x1 = column(j + 1);
      if (k == 0) lay(type, x0, row(0), x1, row(0));
      lay(type, x0, row(k + 1), x1, row(k + 1));
      lay(type, x0, row(k), x0, row(k + 1));
      if (j == segments - 1) lay(type, x1, row(k), x1, row(k + 1));
    }
  };
  // A band's zones: homes with shops among them and every fourth segment
  // industry; low density in the first two bands, medium in the others. The
  // first band's last segment ends in the landfill, zoned later.
  auto zones = [&](int32_t k) {
    const int32_t density = k < 2 ? 0 : 1;
    for (int32_t j = 0; j < segments; ++j) {
      const int32_t z0 = row(k) + 1 + (isServiceSite(j, k) ? 3 : 0), z1 = row(k) + 6;
      const int32_t kind = (j + k) % 4;
      const int32_t type = kind == 3   ? Z::kLowDensityIndustrial + density
                           : kind == 1 ? Z::kLowDensityCommercial + density
                                       : Z::kLowDensityResidential + density;
      zone(type, segX0(j), z0, k == 0 && j == segments - 1 ? segX1(j) - kLandfillWidth : segX1(j), z1);
    }
  };
  auto band = [&](int32_t k) {
    rows(T::kRoad, k);
    rows(T::kPipe, k);
    zones(k);
  };
  // Two wind plants in the top band of segment j, right of its pond: they
  // power the homes without the smoke that would take their land value, and
  // the city keeps its power when a storm takes one of a site's.
  auto plant = [&](int32_t j) {
    for (int32_t x : {16 * j + 9, 16 * j + 11}) place("data/game/buildings/power/wind_power_plant.gvf", x, 1);
  };
  // The six pumps around the pond of segment j, joined by pipes to the pipe
  // under row 5.
  auto pumps = [&](int32_t j) {
    static const int32_t kPumps[][2] = {{-1, 4}, {0, 4}, {-2, 3}, {1, 3}, {-1, 1}, {0, 1}};
    const int32_t x = paidPond(j);
    for (const auto& pump : kPumps) place("data/game/buildings/water/water_pump.gvf", x + pump[0], pump[1], true);
    for (int32_t side : {x - 2, x + 1}) {
      lay(T::kPipe, side, 1, side, 2);
      lay(T::kPipe, side, 4, side, 5);
    }
    // Placing the pumps and laying their pipes level the land: the pond is
    // dug again after them.
    plan.push_back({PlanStep::kPond, nullptr, 0, x, 3, x, 3});
  };
  // A quarter's services beside the road above its site.
  auto services = [&](int32_t qx, int32_t qz) {
    const int32_t x = segX0(4 * qx + 1), z = row(serviceBand(qz)) + 1;
    place("data/game/buildings/parks/small_park.gvf", x + 12, z);
    place("data/game/buildings/parks/small_park.gvf", x + 12, z + 1);
    place("data/game/buildings/water/water_tower.gvf", x + 13, z, true);
    place("data/game/buildings/fire/fire_station.gvf", x + 2, z, false, goFireStation::kOptimalMonthlyUpkeep);
    place("data/game/buildings/police/police_station.gvf", x, z, false, goPoliceStation::kOptimalMonthlyUpkeep);
    place("data/game/buildings/education/school.gvf", x + 4, z, false, goSchool::kOptimalMonthlyUpkeep);
    place("data/game/buildings/health/hospital.gvf", x + 6, z, false, goHospital::kOptimalMonthlyUpkeep);
  };

  // A band's own services on its site: a police station, a school and two
  // small parks.
  auto bandServices = [&](int32_t k) {
    if (isQuarterSite(1, k)) return;
    const int32_t x = segX0(1), z = row(k) + 1;
    place("data/game/buildings/parks/small_park.gvf", x + 12, z);
    place("data/game/buildings/parks/small_park.gvf", x + 12, z + 1);
    place("data/game/buildings/police/police_station.gvf", x, z, false, goPoliceStation::kOptimalMonthlyUpkeep);
    place("data/game/buildings/education/school.gvf", x + 4, z, false, goSchool::kOptimalMonthlyUpkeep);
  };

  // First the roads, the zones and the power; the landfill and the water
  // as the money comes.
  rows(T::kRoad, 0);
  zones(0);
  plant(0);
  lay(T::kPowr, 1, 5, n - 2, 5);
  zone(Z::kLandfill, segX1(segments - 1) - kLandfillWidth + 1, row(0) + 1, segX1(segments - 1), row(0) + 6);
  rows(T::kPipe, 0);
  lay(T::kPipe, 1, 5, n - 2, 5);
  pumps(0);
  band(1);
  services(0, 0);
  band(2);
  bandServices(2);
  plant(1);
  pumps(1);
  for (int32_t k = 3; k < bands; ++k) {
    band(k);
    // A quarter's services once its first band is open.
    for (int32_t qz = 0; qz < n / 64; ++qz)
      for (int32_t qx = 0; qx < n / 64; ++qx)
        if ((qx || qz) && k == std::max(serviceBand(qz), 3)) services(qx, qz);
    bandServices(k);
    if (k % 3 == 0 && k / 3 + 1 < segments) {
      plant(k / 3 + 1);
      pumps(k / 3 + 1);
    }
  }
  // Last, an incinerator in the far corner of the top band: it burns the
  // garbage once the landfills have no room left, which would otherwise lie
  // on the cells and take their land value.
  place("data/game/buildings/waste/incinerator.gvf", n - 7, 1);
  return plan;
}

bool SoakRun::PreparePaid(std::string& why) {
  goCity* city = m_sim.GetCity();
  goTerrainLayer* terrain = city ? city->GetTerrainLayer() : nullptr;
  goBudgetLayer* budget = city ? city->GetBudgetLayer() : nullptr;
  if (!terrain || !budget || !city->GetBuildingLayer() || !city->GetZoneLayer()) return why = "no city with its layers", false;
  const int32_t n = int32_t(city->CellCountX());
  if (n < 64 || n % 32 || int32_t(city->CellCountZ()) != n)
    return why = "the plan needs a square city of 64 cells a side or more, a multiple of 32", false;
  shapeLand(terrain, n);
  for (int32_t j = 0; j < n / 16; ++j) NetCityRun::DigPond(city, paidPond(j), 3, kSea - 10);
  for (auto c : {goBudgetLayer::kResidentialProp, goBudgetLayer::kCommercialProp, goBudgetLayer::kIndustrialProp})
    budget->SetTaxRate(c, kTaxRate);
  return true;
}

int64_t SoakRun::LayPaid(PaidState& state, int64_t net, bool mendOnly) {
  state.waiting = 0;
  state.laid.clear();
  goCity* city = m_sim.GetCity();
  goBudgetLayer* budget = city ? city->GetBudgetLayer() : nullptr;
  goBuildingLayer* buildings = city ? city->GetBuildingLayer() : nullptr;
  goZoneLayer* zones = city ? city->GetZoneLayer() : nullptr;
  if (!budget || !buildings || !zones) return 0;
  const std::vector<PlanStep> plan = PaidPlan(int32_t(city->CellCountX()));
  const int64_t before = budget->GetTotalFunds();
  // The price of the dearest plant or pump laid: once one stands, new steps
  // keep it back, so that a struck plant is laid again from the funds and
  // not from a bond whose payments the city carries for ten years.
  uint32_t dearest = 0;
  for (const PaidState::Utility& u : state.utilities)
    if (isUtility(plan[u.step]) && u.price > dearest) dearest = u.price;
  int64_t reserve = kPaidReserve;
  auto layStep = [&](const PlanStep& s, uint32_t& cost) {
    return layStepOn(city, s, budget->GetTotalFunds() - reserve, cost);
  };
  // The utilities laid that stand no more: a building's remains cleared and
  // the building laid again, a network's missing pieces laid again; until the
  // funds cover it nothing else is laid.
  // Pumps and pipes laid again level the land: once anything is mended the
  // ponds of the plan's pumps are dug again. Returns the money spent.
  const uint32_t mendedBefore = state.replaced;
  auto mended = [&] {
    if (state.replaced != mendedBefore)
      for (const PaidState::Utility& u : state.utilities)
        if (plan[u.step].file && std::strstr(plan[u.step].file, "water_pump"))
          NetCityRun::DigPond(city, paidPond(plan[u.step].x0 / 16), 3, kSea - 10);
    return before - budget->GetTotalFunds();
  };
  Remains remains;
  auto stands = [&](const PaidState::Utility& u) { return !lostOn(city, plan[u.step], u.kind, remains); };
  auto isPlant = [&](const PlanStep& s) { return s.file && std::strstr(s.file, "power_plant"); };
  // A city with no plant left earns nothing: it borrows for one whatever its net.
  bool powered = false;
  for (const PaidState::Utility& u : state.utilities) powered = powered || (isPlant(plan[u.step]) && stands(u));
  for (const PaidState::Utility& u : state.utilities) {
    const PlanStep& s = plan[u.step];
    uint32_t cost = 0;
    if (s.kind == PlanStep::kNetwork) {
      if (layStep(s, cost) == 0) {
        state.waiting = cost;
        return mended();
      }
      if (cost) ++state.replaced;
      continue;
    }
    if (stands(u)) continue;
    const int64_t price = int64_t(remains.clearing) + int64_t(u.price);
    // A city without its plant or pumps earns too little to save for them:
    // the player borrows the price in whole bonds.
    // Only while the month's net before the loss carries the bond's payment
    // and a second one (a bond the city cannot repay sinks it for the bond's
    // ten years), or for a plant when none is left.
    if (budget->GetTotalFunds() - kPaidReserve < price && isUtility(s) && budget->GetBondCount() < kMendBonds &&
        (state.net >= bondPayment(price + kPaidReserve - budget->GetTotalFunds()) + kServiceMargin ||
         (isPlant(s) && !powered))) {
      if (budget->IssueBond(uint32_t(bondFor(price + kPaidReserve - budget->GetTotalFunds())))) ++state.bonds;
    }
    if (budget->GetTotalFunds() - kPaidReserve < price) {
      state.waiting = uint32_t(price);
      return mended();
    }
    clearRemains(city, remains);
    if (layStep(s, cost) > 0) {
      powered = powered || isPlant(s);
      ++state.replaced;
      state.laid.push_back(u.step);
    }
  }
  // The ruins of zone buildings, the rubble a disaster left and the burnt
  // shells a fire or a storm left, cleared at the demolition price: the
  // developers never build over either, so the zones build again only once
  // they are gone. The player keeps back the price of the dearest plant or
  // pump laid, so that clearing never leaves the city unable to lay it again,
  // and the savings.
  if (!clearZoneRuins(city, kPaidReserve + int64_t(dearest) + state.saved, state.cleared, state.waiting))
    return mended();
  if (mendOnly) return mended();
  mended();
  state.net = net;
  ++state.month;
  // From the third year the player puts half of each month's positive net
  // aside and never spends the savings on new steps: what mending takes out
  // of them the months' nets put back before the plan goes on.
  if (state.month > kSaveFromMonth && net > 0) state.saved += net / 2;
  reserve = kPaidReserve + int64_t(dearest) + state.saved;
  // The buildings, pipes and power lines laid, to be mended when lost.
  auto remember = [&](size_t i, uint32_t cost) {
    const PlanStep& s = plan[i];
    if (s.kind == PlanStep::kNetwork && (s.value == goTransitLayer::kPipe || s.value == goTransitLayer::kPowr))
      state.utilities.push_back({i, cost});
    if (s.file)
      if (goOccupant* site = siteOn(city, s)) state.utilities.push_back({i, cost, site->getClass()});
  };
  // A landfill whose room runs low comes before the plan's next steps: its
  // rectangle is zoned first, and while the funds do not cover it nothing
  // else is laid.
  const size_t landfills = state.landfills;
  if (ExtendLandfill(state) && state.landfills == landfills) return before - budget->GetTotalFunds();
  // Zone buildings abandoned for lack of demand are bulldozed at the
  // demolition price out of what the funds hold over the savings, so that
  // their zones build again once demand returns; until the funds cover
  // them nothing new is laid.
  if (!clearZoneRuins(city, reserve, state.cleared, state.waiting, nullptr, true))
    return before - budget->GetTotalFunds();
  // The services waiting aside first, in the plan's order.
  std::vector<size_t> services;
  auto service = [&](size_t i) {
    const PlanStep& s = plan[i];
    uint32_t cost = 0;
    const int laid = net >= int64_t(s.upkeep) + kServiceMargin ? layStep(s, cost) : 0;
    if (laid > 0) net -= s.upkeep, state.laid.push_back(i), remember(i, cost);
    else if (laid == 0) services.push_back(i);
    else ++state.skipped;
  };
  for (size_t i : std::vector<size_t>(state.services)) service(i);
  state.services.clear();
  for (; state.next < plan.size(); ++state.next) {
    const PlanStep& s = plan[state.next];
    if (s.upkeep) {
      service(state.next);
      continue;
    }
    uint32_t cost = 0;
    const int laid = layStep(s, cost);
    if (laid < 0) ++state.skipped;
    if (laid > 0) state.laid.push_back(state.next);
    if (laid > 0) remember(state.next, cost);
    if (laid == 0) {
      state.waiting = cost;
      break;
    }
  }
  state.services = services;
  if (!state.waiting && !services.empty()) state.waiting = 1;
  if (state.next == plan.size() && services.empty() && state.landfills == landfills) Densify(state);
  return before - budget->GetTotalFunds();
}

std::vector<SoakRun::PlanStep> SoakRun::DenserZones(int32_t n) {
  using Z = goZoneLayer;
  std::vector<PlanStep> zones;
  for (const PlanStep& s : PaidPlan(n))
    if (s.kind == PlanStep::kZone && s.value >= Z::kLowDensityResidential && s.value <= Z::kHighDensityIndustrial)
      zones.push_back(s);
  std::vector<PlanStep> denser;
  for (int32_t density = 1; density <= 2; ++density)
    for (PlanStep s : zones)
      if ((s.value - 1) % 4 < density) {
        s.value = (s.value - 1) / 4 * 4 + 1 + density;
        denser.push_back(s);
      }
  return denser;
}

std::vector<SoakRun::PlanStep> SoakRun::LandfillExtensions(int32_t n) {
  // The segment between the last two road columns.
  const int32_t last = n / 16 - 1, x0 = 16 * last + 1, x1 = std::min(16 * last + 15, n - 3);
  std::vector<PlanStep> more;
  for (int32_t k = 0; k < 2; ++k) {
    const int32_t z0 = 6 + 7 * k + 1;
    for (int32_t right = k ? x1 : x1 - kLandfillWidth; right >= x0;) {
      const int32_t left = std::max(x0, right - kLandfillWidth + 1);
      more.push_back({PlanStep::kZone, nullptr, goZoneLayer::kLandfill, left, z0, right, z0 + 5});
      right = left - 1;
    }
  }
  return more;
}

bool SoakRun::ExtendLandfill(PaidState& state) {
  goCity* city = m_sim.GetCity();
  const goGarbageValve* garbage = city->m_pollutionLayer ? city->m_pollutionLayer->GetGarbageValve() : nullptr;
  const std::vector<PlanStep> more = LandfillExtensions(int32_t(city->CellCountX()));
  // One more rectangle at a time: a new landfill fills its cells as the
  // garbage comes, so the room reads low until it has grown.
  if (!garbage || garbage->GetCurrentDemand() >= kLandfillLow || state.landfills >= more.size() ||
      state.month < state.landfillMonth + kLandfillMonths)
    return false;
  const PlanStep& s = more[state.landfills];
  // Never before the plan has zoned the cells the rectangle takes over.
  const std::vector<PlanStep> plan = PaidPlan(int32_t(city->CellCountX()));
  for (size_t i = state.next; i < plan.size(); ++i)
    if (plan[i].kind == PlanStep::kZone && plan[i].x0 <= s.x1 && s.x0 <= plan[i].x1 && plan[i].z0 <= s.z1 &&
        s.z0 <= plan[i].z1)
      return false;
  const cTW3CityBounds area = cTW3CityBounds::FromCells(s.x0, s.z0, 0, s.x1 - s.x0 + 1, s.z1 - s.z0 + 1);
  uint32_t cost = 0;
  if (!city->GetZoneLayer()->CanZone(uint8_t(s.value), area, cost) && !cost) {
    ++state.landfills;  // a site that cannot be zoned is passed over
    return false;
  }
  if (city->GetBudgetLayer()->GetTotalFunds() - kPaidReserve < int64_t(cost)) return true;
  if (city->GetZoneLayer()->PlaceZone(uint8_t(s.value), area, cost, false)) ++state.landfills, state.landfillMonth = state.month;
  return true;
}

bool SoakRun::Densify(PaidState& state) {
  goCity* city = m_sim.GetCity();
  goBudgetLayer* budget = city->GetBudgetLayer();
  goZoneLayer* zones = city->GetZoneLayer();
  const std::vector<PlanStep> denser = DenserZones(int32_t(city->CellCountX()));
  static const e_ValveId kCategoryValves[] = {kValveResidential, kValveCommercial, kValveIndustrial};
  for (; state.denser < denser.size(); ++state.denser) {
    const PlanStep& s = denser[state.denser];
    goValve* valve = nullptr;
    // Only where the city's demand asks for more of the zone's kind.
    if (!city->m_valveLayer->GetValvePointer(kCategoryValves[(s.value - 1) / 4], &valve) || !valve ||
        valve->QueryValveValue() <= 0)
      continue;
    const cTW3CityBounds area = cTW3CityBounds::FromCells(s.x0, s.z0, 0, s.x1 - s.x0 + 1, s.z1 - s.z0 + 1);
    uint32_t cost = 0;
    if (!zones->CanZone(uint8_t(s.value), area, cost) && !cost) continue;
    if (budget->GetTotalFunds() - kDenserReserve - state.saved < int64_t(cost)) return false;
    if (zones->PlaceZone(uint8_t(s.value), area, cost, false)) {
      ++state.denser;
      ++state.rezoned;
      return true;
    }
  }
  return false;
}

std::string SoakRun::Describe(const PlanStep& s) {
  char text[96];
  switch (s.kind) {
    case PlanStep::kBuilding:
    case PlanStep::kPlumbingBuilding: {
      const char* base = std::strrchr(s.file, '/');
      std::string name(base ? base + 1 : s.file);
      if (name.size() > 4) name.resize(name.size() - 4);
      std::snprintf(text, sizeof text, "%s %d,%d", name.c_str(), s.x0, s.z0);
      break;
    }
    case PlanStep::kNetwork:
      std::snprintf(text, sizeof text, "%s %d,%d-%d,%d", NetRun::TypeName(s.value), s.x0, s.z0, s.x1, s.z1);
      break;
    case PlanStep::kZone: std::snprintf(text, sizeof text, "zone %d %d,%d-%d,%d", s.value, s.x0, s.z0, s.x1, s.z1); break;
    case PlanStep::kPond: std::snprintf(text, sizeof text, "pond %d,%d", s.x0, s.z0); break;
  }
  return text;
}

}  // namespace Tarnwick
