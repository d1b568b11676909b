// The scripted land scenario: each verb goes through the layer operations a
// tool or a developer would call, and the recording developer checks the
// development pass.
#include "game/shell/tarnwick_landscenario.h"

#include <cstdarg>
#include <cstdio>
#include <set>
#include <sstream>

#include "game/city/tarnwick_gocity.h"
#include "game/land/tarnwick_gobuildinglayer.h"
#include "game/land/tarnwick_godemolitionlayer.h"
#include "game/land/tarnwick_goflora.h"
#include "game/land/tarnwick_gofloralayer.h"
#include "game/land/tarnwick_goterrainlayer.h"
#include "game/land/tarnwick_gozonelayer.h"
#include "game/land/tarnwick_landservices.h"
#include "game/net/tarnwick_gotransitlayer.h"
#include "game/shell/tarnwick_headlesscity.h"
#include "game/sim/tarnwick_gobudgetlayer.h"

namespace Tarnwick {

// (no values: the records live for the run only)
HX_CLASS_IMPL_IN(goRecordingDeveloper, &Tarnwick::s_typeInfo, goZoneDeveloper) {}

// Notes the cell together with the zone layer's pass count at that moment and returns 0 without
// developing anything. CheckPasses later groups the visits by that number.
tDevResult goRecordingDeveloper::UpdateCell(const sIGZPointXZUint32& cell) {
  const goZoneLayer* zones = GetZoneLayer();
  visits.push_back(Visit{cell.x, cell.z, zones ? zones->GetPassCount() : 0});
  return 0;
}

// The order matters: money comes before the zoning that costs it, and the slope before the zoning
// it affects. Vertex (10, 12) touches cells with x 9 and 10, of which only those at x 10 lie in
// the block, hence the two lost cells. The tree at (12, 16) and the line at (13, 17) both stand
// within the house's cells 12 to 14 by 16 to 18, which the bulldozer then clears.
const char* const LandScenario::s_defaultScript =
    "# A 10x10 residential block with a raised edge vertex (its two cells in the block are de-zoned),\n"
    "# a tree kept by zoning, a power line laid afterwards, both cleared by a 3x3 building,\n"
    "# the building bulldozed, a road demolished, then 300 days of development passes.\n"
    "funds 100000\n"
    "sea 100\n"
    "slope 10 12 131\n"
    "put data/game/scenario/tree.gvf 12 16\n"
    "zone 1 10 10 19 19\n"
    "put data/game/occupants/network/power/power_straight.gvf 13 17\n"
    "place data/game/scenario/house_3x3.gvf 12 16\n"
    "bulldoze 12 16 14 18\n"
    "put data/game/occupants/network/roads/road_straight.gvf 30 30\n"
    "demolish 30 30 30 30\n"
    "run 300\n";

// Returns false so that callers can report and leave in one statement. The text is built in a
// local buffer before m_error is assigned, because Run passes m_error's own characters as an
// argument; writing straight into m_error would destroy them while they are read. Longer messages
// are cut at 511 characters.
bool LandScenario::_fail(const char* format, ...) {
  char buf[512];
  va_list ap;
  va_start(ap, format);
  vsnprintf(buf, sizeof buf, format, ap);
  va_end(ap);
  m_error = buf;
  return false;
}

goCity* LandScenario::_city() const { return m_sim.GetCity(); }

// Adds a recording developer to the zone layer under the name belonging to the zone, rebinds the
// developers and confirms that the zone now maps to it. It has to come before the days that
// CheckPasses is to judge.
bool LandScenario::AttachRecorder(uint8_t zone) {
  // Indexed by zone type: 1 is "ResLow", 14 is "Airport". A null entry is a type without a
  // developer, which is refused.
  static const char* const kNames[goZoneLayer::kZoneTypeCount] = {
      nullptr, "ResLow", "ResMed", "ResHigh", nullptr, "ComLow", "ComMed", "ComHigh", nullptr, "IndLow", "IndMed",
      "IndHigh", nullptr, nullptr, "Airport", "Seaport", nullptr, "Landfill"};
  goCity* city = _city();
  goZoneLayer* zones = city ? city->GetZoneLayer() : nullptr;
  if (!zones || zone >= goZoneLayer::kZoneTypeCount || !kNames[zone]) return _fail("no developer slot for zone %u", zone);
  goRecordingDeveloper* dev = new goRecordingDeveloper;
  // The zone number itself is not given to the developer, so the name must be in place before
  // BindDevelopers runs.
  dev->_setName(kNames[zone]);
  if (!zones->_addChild(dev, zones->getLastChild())) {
    // A refused developer has no parent to destroy it, so it is destroyed here. Once accepted it
    // belongs to the layer, and m_recorder merely points at it.
    dev->destroy();
    return _fail("the zone layer refused the developer");
  }
  zones->BindDevelopers(false);
  if (zones->GetZoneDeveloper(zone) != dev) return _fail("the developer is not mapped");
  m_recorder = dev;
  return true;
}

// Checks that each finished pass since the first recorded visit saw every cell of the zone exactly
// once. The pass count is handed back even when a pass fails the check.
bool LandScenario::CheckPasses(uint8_t zone, uint32_t& passes) {
  passes = 0;
  goCity* city = _city();
  goZoneLayer* zones = city ? city->GetZoneLayer() : nullptr;
  if (!zones || !m_recorder) return _fail("no recorder");
  passes = zones->GetPassCount();
  // The expected cells come from the map as it is now. Zoning or de-zoning between the first
  // recorded pass and this call would make correct older passes fail.
  std::set<uint32_t> zoned;
  for (uint32_t x = 0; x < zones->CellCountX(); ++x)
    for (uint32_t z = 0; z < zones->CellCountZ(); ++z) {
      uint8_t v = 0;
      zones->GetValue(x, z, v);
      // Packs a cell into one key: x 3, z 5 gives 0x30005. Keys stay distinct as long as z is
      // below 65536.
      if (v == zone) zoned.insert(x << 16 | z);
    }
  // Passes made before the recorder was attached are left out. Without any visit the check starts
  // at 0, so finished passes fail unless the zone has no cells.
  const uint32_t first = m_recorder->visits.empty() ? 0 : m_recorder->visits.front().pass;
  // Visits stamped with the current count are not judged, since that pass may still be under way.
  // With a first visit in pass 4 and a count of 7, passes 4, 5 and 6 are checked.
  for (uint32_t p = first; p < passes; ++p) {
    std::set<uint32_t> seen;
    for (const goRecordingDeveloper::Visit& v : m_recorder->visits) {
      if (v.pass != p) continue;
      const uint32_t key = v.x << 16 | v.z;
      if (!zoned.count(key)) return _fail("pass %u: cell (%u, %u) is not zoned", p, v.x, v.z);
      if (!seen.insert(key).second) return _fail("pass %u: cell (%u, %u) seen twice", p, v.x, v.z);
    }
    // The cells seen are by now known to be zoned and distinct, so equal sizes mean the two sets
    // are the same.
    if (seen.size() != zoned.size())
      return _fail("pass %u saw %zu of %zu zoned cells", p, seen.size(), zoned.size());
  }
  return true;
}

// Stops at the first line that fails, and what earlier lines did to the city stays. Blank and
// comment lines are counted too, so the reported number matches the script text.
bool LandScenario::Run(const std::string& script) {
  std::istringstream in(script);
  std::string line;
  for (int n = 1; std::getline(in, line); ++n)
    if (!Execute(line)) return _fail("line %d '%s': %s", n, line.c_str(), m_error.c_str());
  return true;
}

// Reads the verb, checks its arguments together with the layers it needs, acts, and leaves a
// one-line summary in m_report. A missing layer gives the same usage message as a bad argument.
// After a failure m_report still holds the summary of the last successful verb.
bool LandScenario::Execute(const std::string& line) {
  std::istringstream in(line);
  std::string verb;
  // Blank and comment lines succeed even without a city and leave the last report, cost and mask
  // alone.
  if (!(in >> verb) || verb[0] == '#') return true;
  goCity* city = _city();
  if (!city) return _fail("no city");
  goZoneLayer* zones = city->GetZoneLayer();
  goBudgetLayer* budget = city->GetBudgetLayer();
  goDemolitionLayer* demolition = city->GetDemolitionLayer();
  goOccupantManager* surface = city->GetOccupantManager(0);
  // Cleared for each verb, so one that has no cost or mask does not show those of the line before.
  m_lastCost = 0;
  m_lastMask = 0;
  char buf[256];
  // Both corners are cells inside the rectangle: 10 10 19 19 is ten by ten.
  auto rect = [&](uint32_t x0, uint32_t z0, uint32_t x1, uint32_t z1) {
    return cTW3CityBounds(cTW3CityCoord::FromCell(int32_t(x0), int32_t(z0)), cTW3CityCoord::FromCell(int32_t(x1), int32_t(z1)));
  };
  // A snapshot taken before the verb acts, whereas funds() reads the balance anew at each call;
  // the zone report prints both.
  const int64_t fundsBefore = budget ? budget->GetTotalFunds() : 0;
  auto funds = [&]() { return budget ? budget->GetTotalFunds() : 0; };

  if (verb == "funds") {
    long long amount = 0;
    if (!(in >> amount) || !budget) return _fail("usage: funds AMOUNT");
    budget->SetFunds(amount);
    snprintf(buf, sizeof buf, "funds %lld", amount);
  } else if (verb == "sea") {
    uint32_t level;
    goTerrainLayer* terrain = city->GetTerrainLayer();
    if (!(in >> level) || level > 255 || !terrain) return _fail("usage: sea LEVEL");
    terrain->SetGlobalSeaLevel(uint16_t(level));
    snprintf(buf, sizeof buf, "sea level %u", level);
  } else if (verb == "slope") {
    uint32_t vx, vz, h;
    goTerrainLayer* terrain = city->GetTerrainLayer();
    // The range is checked before the height is narrowed to 8 bits, where 256 would turn into 0.
    if (!(in >> vx >> vz >> h) || h > 255 || !terrain || !terrain->InVertexBounds(vx, vz))
      return _fail("usage: slope VX VZ HEIGHT (a vertex of the map)");
    terrain->SetVertexAltitude(vx, vz, uint8_t(h));
    snprintf(buf, sizeof buf, "vertex (%u, %u) at height %u", vx, vz, h);
  } else if (verb == "zone") {
    uint32_t type, x0, z0, x1, z1;
    if (!(in >> type >> x0 >> z0 >> x1 >> z1) || type >= goZoneLayer::kZoneTypeCount || !zones)
      return _fail("usage: zone TYPE X0 Z0 X1 Z1");
    uint32_t cost = 0;
    // The report gives the growth of the zone's count rather than the size of the rectangle, so
    // cells that were left out do not appear in it.
    const uint32_t before = zones->GetZoneCount(type);
    // Asking first lets a refusal be reported with its cost before anything is placed.
    if (!zones->CanZone(uint8_t(type), rect(x0, z0, x1, z1), cost)) return _fail("zoning refused (cost %u)", cost);
    if (!zones->PlaceZone(uint8_t(type), rect(x0, z0, x1, z1), cost)) return _fail("zoning failed");
    m_lastCost = cost;
    snprintf(buf, sizeof buf, "zoned %u cells of type %u, cost %u, funds %lld -> %lld",
             zones->GetZoneCount(type) - before, type, cost, (long long)fundsBefore, (long long)funds());
  } else if (verb == "put") {
    std::string file;
    uint32_t x, z;
    if (!(in >> file >> x >> z) || !surface) return _fail("usage: put FILE X Z");
    const HX_FILE_REF ref = File::registerFilename(file.c_str(), true);
    AssetRef data;
    // The asset reference is held until the instance has been created; d must not be used after
    // the release.
    const goOccupant::Data* d = land::AcquireData(ref, &goOccupant::Data::s_typeInfo, data);
    goOccupant* occ = d ? hxCast<goOccupant>(d->_createInstance()) : nullptr;
    data.release();
    if (!occ) return _fail("'%s' gives no occupant", file.c_str());
    // Flora belongs to the flora layer; any other occupant is put under the transit layer.
    goCityLayer* owner = hxIsA<goFlora>(occ) ? static_cast<goCityLayer*>(city->GetFloraLayer())
                                             : static_cast<goCityLayer*>(city->m_transitLayer);
    if (owner) owner->_addChild(occ, owner->getLastChild());
    occ->Init(city);
    occ->SetLocationInCellCoords(x, z);
    // Takes the altitude of the single vertex numbered like the cell. Position and altitude must
    // be set before InsertOccupant, which is given nothing but the occupant.
    occ->SetAlt(land::VertexAltitude(city, x, z));
    if (!surface->InsertOccupant(occ)) {
      occ->destroy();
      return _fail("cannot put '%s' at (%u, %u)", file.c_str(), x, z);
    }
    snprintf(buf, sizeof buf, "put %s at (%u, %u)", file.c_str(), x, z);
  } else if (verb == "place") {
    std::string file;
    uint32_t x, z;
    if (!(in >> file >> x >> z) || !zones) return _fail("usage: place FILE X Z");
    if (!zones->PlaceBuilding(File::registerFilename(file.c_str(), true), sIGZPointXZUint32{x, z},
                              goBuildingLayer::kOccupied, 0, true))
      return _fail("cannot grow '%s' at (%u, %u)", file.c_str(), x, z);
    m_lastMask = demolition ? demolition->GetLastRefreshMask() : 0;
    snprintf(buf, sizeof buf, "grew %s at (%u, %u), refresh mask 0x%x", file.c_str(), x, z, m_lastMask);
  } else if (verb == "bulldoze" || verb == "demolish") {
    uint32_t x0, z0, x1, z1;
    if (!(in >> x0 >> z0 >> x1 >> z1) || !demolition) return _fail("usage: %s X0 Z0 X1 Z1", verb.c_str());
    // bulldoze acts as the player and has to pass CanDemolishOccupants first; demolish acts with
    // the simulation's privilege and skips that question.
    const bool user = verb == "bulldoze";
    const auto privilege = user ? goDemolitionLayer::kPrivilegeUser : goDemolitionLayer::kPrivilegeSimulation;
    uint32_t cost = 0;
    cTW3CityBounds region, changed;
    if (user && !demolition->CanDemolishOccupants(surface, rect(x0, z0, x1, z1), nullptr, privilege, cost, region,
                                                  nullptr))
      return _fail("the bulldozer is refused (cost %u)", cost);
    if (!demolition->DemolishOccupants(surface, rect(x0, z0, x1, z1), nullptr, privilege, !user, cost, changed))
      return _fail("nothing to %s", verb.c_str());
    m_lastCost = cost;
    m_lastMask = demolition->GetLastRefreshMask();
    snprintf(buf, sizeof buf, "%s (%u, %u)-(%u, %u): cost %u, refresh mask 0x%x", verb.c_str(), x0, z0, x1, z1, cost,
             m_lastMask);
  } else if (verb == "run") {
    unsigned days = 0;
    if (!(in >> days)) return _fail("usage: run DAYS");
    if (!m_sim.RunDays(days)) return _fail("%s", m_sim.error());
    // The number of passes is the zone layer's running count, not just those of this verb.
    snprintf(buf, sizeof buf, "ran %u days, %u development passes", days, zones ? zones->GetPassCount() : 0);
  } else {
    return _fail("unknown verb '%s'", verb.c_str());
  }
  m_report = buf;
  return true;
}

}  // namespace Tarnwick
