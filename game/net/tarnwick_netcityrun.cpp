// The network city scenario: laying, running, reports and layer blocks.
#include "game/net/tarnwick_netcityrun.h"

#include <cstdio>
#include <set>
#include <vector>

#include "game/building/tarnwick_gopowerplant.h"
#include "game/city/tarnwick_gocity.h"
#include "game/core/tarnwick_bit1.h"
#include "game/land/tarnwick_gobuildinglayer.h"
#include "game/land/tarnwick_goterrainlayer.h"
#include "game/land/tarnwick_gozonelayer.h"
#include "game/net/tarnwick_goplumbinglayer.h"
#include "game/net/tarnwick_goportlayer.h"
#include "game/net/tarnwick_gopowerlayer.h"
#include "game/net/tarnwick_gotrafficlayer.h"
#include "game/net/tarnwick_gotransitlayer.h"
#include "game/net/tarnwick_netrun.h"
#include "game/sim/tarnwick_gopollutionlayer.h"
#include "game/shell/tarnwick_headlesscity.h"
#include "game/sim/tarnwick_gobudgetlayer.h"
#include "platform/file/File.h"
#include "platform/memory/MemoryManager.h"
#include "platform/profile/ProfileIO.h"

namespace Tarnwick {

namespace {

// Altitudes are bytes. Lay digs the ponds to kSea - 10, so a pond vertex sits at 10, which is 10
// under the sea level and 20 under the land.
constexpr uint8_t kLand = 30;  // flat land, the sea 10 below
constexpr uint8_t kSea = 20;

// One building to place: x and z are cell coordinates, and plumbing decides which of the building
// layer's two placing calls PlaceData uses.
struct Placed {
  const char* file;
  int32_t x, z;
  bool plumbing;
};

// Power plants, pumps (each beside a pond) and a tower.
const Placed kBuildings[] = {
    {"data/game/buildings/power/coal_power_plant.gvf", 8, 8, false},
    {"data/game/buildings/power/wind_power_plant.gvf", 112, 8, false},
    {"data/game/buildings/power/gas_power_plant.gvf", 8, 104, false},
    {"data/game/buildings/water/water_pump.gvf", 20, 60, true},
    {"data/game/buildings/water/water_pump.gvf", 104, 60, true},
    {"data/game/buildings/water/water_tower.gvf", 60, 110, true},
};
// Single vertices lowered under the sea: a fresh pond beside each pump.
const int32_t kPonds[][2] = {{22, 60}, {106, 60}};

// A straight run between two cells. The ends may come in either order, as in the power line that
// goes from x 110 back to x 70.
struct Drag {
  goTransitLayer::e_NetworkType type;
  int32_t x0, z0, x1, z1;
};
// Each run keeps x or z constant, and no coordinate passes 123, which fits the 128-cell minimum
// that Lay checks.
const Drag kDrags[] = {
    {goTransitLayer::kRoad, 4, 30, 123, 30},   {goTransitLayer::kRoad, 64, 4, 64, 123},
    {goTransitLayer::kRoad, 4, 96, 123, 96},   {goTransitLayer::kRail, 10, 120, 118, 120},
    {goTransitLayer::kPowr, 12, 10, 12, 40},   {goTransitLayer::kPowr, 110, 10, 70, 10},
    {goTransitLayer::kPowr, 12, 104, 30, 104}, {goTransitLayer::kPowr, 72, 10, 72, 36},
    {goTransitLayer::kPipe, 20, 61, 104, 61},  {goTransitLayer::kPipe, 60, 61, 60, 109},
    {goTransitLayer::kPipe, 30, 32, 30, 60},   {goTransitLayer::kPipe, 84, 32, 84, 60},
};

// A rectangle given by two corners, with the zone value handed unchanged to the zone layer.
struct ZoneBlock {
  uint32_t x0, z0, x1, z1;
  uint8_t zone;
};
// The blocks do not overlap and stay clear of the road lines at z 30, x 64 and z 96. Keep that
// when moving a road or a block.
const ZoneBlock kZones[] = {
    {16, 34, 56, 56, 1},  {70, 34, 100, 56, 5},  {70, 66, 110, 90, 9},
    {16, 66, 56, 90, 2},  {20, 100, 56, 116, 3}, {70, 100, 110, 116, 6},
};

// Writes a binary PPM, which has three bytes per pixel, so rgb must hold side * side * 3 bytes for
// the header to match the data.
bool writePpm(const char* path, uint32_t side, const std::vector<uint8_t>& rgb) {
  FILE* f = std::fopen(path, "wb");
  if (!f) return false;
  bool ok = std::fprintf(f, "P6\n%u %u\n255\n", side, side) > 0;
  ok = ok && std::fwrite(rgb.data(), 1, rgb.size(), f) == rgb.size();
  // fclose stands first so that the file is closed even after a failed write. Its own result
  // counts too, because buffered bytes may only reach the disk here.
  return std::fclose(f) == 0 && ok;
}

}  // namespace

goCity* NetCityRun::_city() const { return m_sim.GetCity(); }

// Builds the scenario in a fixed order: funds, flat land, buildings, networks, ponds, zones. It
// stops at the first failure with the reason in why, and what was laid before that stays in the
// city.
bool NetCityRun::Lay(std::string& why) {
  goCity* city = _city();
  goTerrainLayer* terrain = city ? city->GetTerrainLayer() : nullptr;
  goBuildingLayer* buildings = city ? city->GetBuildingLayer() : nullptr;
  goZoneLayer* zones = city ? city->GetZoneLayer() : nullptr;
  // The comma operator stores the message and then yields false as the return value.
  if (!terrain || !buildings || !zones || !city->GetBudgetLayer()) return why = "no city with its layers", false;
  const uint32_t side = city->CellCountX();
  if (side < 128) return why = "the scenario needs a city of 128 cells a side or more", false;
  city->GetBudgetLayer()->SetFunds(100000000);
  terrain->SetGlobalSeaLevel(kSea);
  terrain->SetVertexAltitude(0, 0, side, side, kLand);
  for (const Placed& b : kBuildings)
    if (!PlaceData(city, b.file, b.x, b.z, b.plumbing, why)) return false;
  for (const Drag& d : kDrags)
    if (!LayDrag(city, d.type, d.x0, d.z0, d.x1, d.z1, why)) return false;
  // The ponds last: placing and laying level the land around them.
  for (const auto& p : kPonds) DigPond(city, p[0], p[1], kSea - 10);
  for (const ZoneBlock& z : kZones)
    if (!zones->SetValue(z.x0, z.z0, z.x1, z.z1, z.zone)) return why = "could not zone a block", false;
  return true;
}

// Places one building from its data file. The changed bounds and the cost are required outputs of
// the placing calls but are dropped here, and why is written only on failure.
bool NetCityRun::PlaceData(goCity* city, const char* file, int32_t x, int32_t z, bool plumbing, std::string& why) {
  goBuildingLayer* buildings = city ? city->GetBuildingLayer() : nullptr;
  const HX_FILE_REF ref = File::registerFilename(file, true);
  cTW3CityBounds changed;
  uint32_t cost = 0;
  const cTW3CityCoord at = cTW3CityCoord::FromCell(x, z);
  // A missing building layer short-circuits to false, so a null city ends in the same error
  // message as a refused placement.
  const bool ok = buildings && (plumbing ? buildings->PlacePlumbingBuilding(at, ref, changed, cost, true)
                                         : buildings->PlaceBuilding(at, ref, changed, cost, true));
  if (!ok) why = std::string("could not place ") + file;
  return ok;
}

// Expands the two end points into a cell list and lays it as one network run.
bool NetCityRun::LayDrag(goCity* city, int type, int32_t x0, int32_t z0, int32_t x1, int32_t z1, std::string& why) {
  std::vector<cTW3CityCoord> cells;
  NetRun::DragCells(x0, z0, x1, z1, nullptr, cells);
  NetRun net(city);
  NetRun::LayResult r;
  // Success needs both the return value and r.ok. The city test comes first, so Lay is not called
  // for a null city.
  if (city && net.Lay(goTransitLayer::e_NetworkType(type), cells, false, r) && r.ok) return true;
  char text[96];
  std::snprintf(text, sizeof text, "could not lay %s from %d,%d to %d,%d", NetRun::TypeName(type), x0, z0, x1, z1);
  why = text;
  return false;
}

// Lowers a single vertex and marks the cells around it as not salt water. A vertex is shared by
// four cells: for 22,60 these are x 21 and 22 with z 59 and 60. Coordinates below 1 are ignored,
// since x - 1 or z - 1 would leave the map.
void NetCityRun::DigPond(goCity* city, int32_t x, int32_t z, uint8_t altitude) {
  goTerrainLayer* terrain = city ? city->GetTerrainLayer() : nullptr;
  if (!terrain || x < 1 || z < 1) return;
  terrain->SetVertexAltitude(uint32_t(x), uint32_t(z), altitude);
  if (city->m_pollutionLayer)
    for (int dx = -1; dx <= 0; ++dx)
      for (int dz = -1; dz <= 0; ++dz) city->m_pollutionLayer->SetIsSaltWater(x + dx, z + dz, false);
}

bool NetCityRun::RunMonths(unsigned months) { return RunMonthsOf(m_sim, months); }

// Advances day by day until the calendar month changes, once per requested month. A start in
// mid-month therefore makes the first step shorter than a full month. Zero months succeeds without
// running, and a failed day ends the run with the earlier days already simulated.
bool NetCityRun::RunMonthsOf(HeadlessCity& sim, unsigned months) {
  goCity* city = sim.GetCity();
  if (!city) return false;
  for (unsigned i = 0; i < months; ++i) {
    unsigned month = 0, day = 0, year = 0;
    city->GetDate(month, day, year);
    // Months count from 1 to 12: 11 gives 12, and 12 gives 12 % 12 + 1 = 1, so December wraps to
    // January.
    const unsigned target = (month % 12) + 1;
    do {
      if (!sim.RunDays(1)) return false;
      city->GetDate(month, day, year);
    } while (month != target);
  }
  return true;
}

// Formats the power layer's current counters as one line, without advancing the simulation. A
// missing layer still yields a line, so callers can append the result as it is.
std::string NetCityRun::PowerReport() const {
  goCity* city = _city();
  const goPowerLayer* p = city ? city->m_powerLayer : nullptr;
  if (!p) return "power: no layer\n";
  char text[256];
  std::snprintf(text, sizeof text,
                "power: capacity %u used %u spare %u%% plants %u aging %u consumers %d powered %d unpowered %d "
                "need %d\n",
                p->mTotalCapacity, p->mTotalPowerUsed, p->GetSpareCapacityPercent(), p->GetPowerPlantCount(),
                p->mNumAgingPlants, p->GetNumberOfConsumers(), p->GetNumberOfPoweredConsumers(),
                p->GetNumberOfUnpoweredConsumers(), p->GetTotalPowerNeededByTheCity());
  return text;
}

std::string NetCityRun::WaterReport() const {
  goCity* city = _city();
  const goPlumbingLayer* w = city ? city->m_plumbingLayer : nullptr;
  if (!w) return "water: no layer\n";
  std::set<uint16_t> groups;
  uint32_t sources = 0;
  for (const goPlumbingLayer::Pump* p : w->GetPumps()) {
    ++sources;
    // The set counts distinct groups that hold a source with capacity. Sources in groups 3, 3 and
    // 7, the last with zero capacity, report 3 sources but 1 group.
    if (p->Capacity) groups.insert(p->group);
  }
  unsigned spare = 0, buildings = 0, dry = 0;
  int64_t capacity = 0, used = 0;
  // Fills the five totals by reference. Spare comes first and the not-watered count last, unlike
  // the order in the printed line.
  w->GetWaterData(spare, capacity, used, buildings, dry);
  char text[256];
  std::snprintf(text, sizeof text,
                "water: sources %u groups %zu capacity %lld used %lld spare %u%% buildings %u not-watered %u "
                "aging %u\n",
                sources, groups.size(), (long long)capacity, (long long)used, spare, buildings, dry,
                w->mNumPumpsAging);
  return text;
}

// Draws one pixel per cell, with x running across and z down the rows.
bool NetCityRun::WritePowerPpm(const char* path) const {
  goCity* city = _city();
  const goPowerLayer* p = city ? city->m_powerLayer : nullptr;
  if (!p || !path) return false;
  const uint32_t side = city->CellCountX();
  std::vector<uint8_t> rgb(size_t(side) * side * 3, 0);
  for (uint32_t z = 0; z < side; ++z)
    for (uint32_t x = 0; x < side; ++x) {
      bool on = false;
      p->GetValue(x, z, on);
      // Rows are stored one after another: with side 128, cell x 2, z 1 starts at byte (128 + 2) *
      // 3 = 390.
      uint8_t* px = &rgb[(size_t(z) * side + x) * 3];
      // Power is tested before conduction, so a live conductor shows yellow and grey means a
      // conductor without power. Other cells stay black.
      if (on) px[0] = 255, px[1] = 220, px[2] = 0;
      else if (p->IsConductor(x, z)) px[0] = px[1] = px[2] = 96;
    }
  return writePpm(path, side, rgb);
}

bool NetCityRun::WriteWaterPpm(const char* path) const {
  goCity* city = _city();
  const goPlumbingLayer* w = city ? city->m_plumbingLayer : nullptr;
  if (!w || !path) return false;
  const uint32_t side = city->CellCountX();
  std::vector<uint8_t> rgb(size_t(side) * side * 3, 0);
  for (uint32_t z = 0; z < side; ++z)
    for (uint32_t x = 0; x < side; ++x) {
      uint8_t* px = &rgb[(size_t(z) * side + x) * 3];
      const bool wet = w->IsWatered(x, z);
      // The order sets the priority: conductors are white whether watered or not, then consumers
      // without water are red, then remaining watered cells are blue.
      if (w->IsConductor(x, z)) px[0] = px[1] = px[2] = 255;
      else if (w->IsConsumer(x, z) && !wet) px[0] = 220;
      else if (wet) px[0] = 40, px[1] = 90, px[2] = 230;
    }
  return writePpm(path, side, rgb);
}

// Joins the serialised bytes of the network layers into out, which is cleared first. On a failure
// out keeps the blocks already added, so use it only when the result is true.
bool NetCityRun::LayerBlocks(goCity* city, std::string& out) {
  out.clear();
  if (!city) return false;
  // The array order is the byte order of the result. Blocks carry no added separator or length and
  // a null layer is skipped, so reordering changes the output.
  objSerial* layers[] = {city->m_powerLayer, city->m_plumbingLayer, city->m_trafficLayer, city->m_portLayer,
                         city->m_transitLayer};
  for (objSerial* layer : layers) {
    if (!layer) continue;
    unsigned char* bytes = nullptr;
    unsigned long size = 0;
    if (!ProfileIO::serialiseObject(layer, &bytes, &size, MEM_TEMP)) return false;
    out.append(reinterpret_cast<const char*>(bytes), size);
    // The buffer was requested from MEM_TEMP and goes back to the same pool, once append has
    // copied it.
    MemoryManager::Free(MEM_TEMP, bytes);
  }
  return true;
}

}  // namespace Tarnwick
