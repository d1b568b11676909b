// The growth run: script verbs, the days, the pass lines and the occupancy map.
#include "game/zone/tarnwick_growrun.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <algorithm>
#include <sstream>

#include "game/building/tarnwick_gobuilding.h"
#include "game/building/tarnwick_gowaterbuilding.h"
#include "game/building/tarnwick_gozonebuilding.h"
#include "game/city/tarnwick_gocity.h"
#include "game/land/tarnwick_gobuildinglayer.h"
#include "game/land/tarnwick_goterrainlayer.h"
#include "game/land/tarnwick_gozonelayer.h"
#include "game/land/tarnwick_landservices.h"
#include "game/net/tarnwick_netrun.h"
#include "game/occupant/tarnwick_gooccupantmanager.h"
#include "game/shell/tarnwick_headlesscity.h"
#include "game/sim/tarnwick_gopollutionlayer.h"
#include "game/sim/tarnwick_govalve.h"
#include "game/sim/tarnwick_govalvelayer.h"
#include "game/zone/tarnwick_gocomzonedeveloper.h"
#include "game/zone/tarnwick_goindzonedeveloper.h"
#include "game/zone/tarnwick_goreszonedeveloper.h"

namespace Tarnwick {

namespace {

// Plays a script of city edits against a simulated city and reports what grew. Load checks each
// line before anything runs, and the execution code relies on that by reading the arguments again
// without testing them. Run carries out the lines due on a day, advances the city by that day and
// adds a report when the zone layer's pass count has changed. The report and the picture are both
// read from the live city, and failures leave their text in m_error. This table links script names
// to zone values and fixes the order of the report lines.
const struct {
  const char* name;
  uint8_t zone;
} kZones[] = {{"ResLow", 1}, {"ResMed", 2}, {"ResHigh", 3}, {"ComLow", 5},  {"ComMed", 6},
              {"ComHigh", 7}, {"IndLow", 9}, {"IndMed", 10}, {"IndHigh", 11}};

}  // namespace

bool GrowRun::ZoneOf(const std::string& name, uint8_t& zone) {
  // An unknown name also leaves 0, the value of "none", so only the return value tells the two
  // apart.
  zone = 0;
  if (name == "none") return true;
  for (const auto& z : kZones)
    if (name == z.name) return zone = z.zone, true;
  return false;
}

const char* GrowRun::ZoneName(uint8_t zone) {
  for (const auto& z : kZones)
    if (z.zone == zone) return z.name;
  return "?";
}

goCity* GrowRun::_city() const { return m_sim.GetCity(); }

bool GrowRun::_fail(const char* format, ...) {
  // Formats the message into m_error and always returns false, so a caller can report and leave in
  // one statement.
  va_list args;
  va_start(args, format);
  ScriptFailV(m_error, format, args);
  va_end(args);
  return false;
}

bool GrowRun::Load(const std::string& script) {
  if (!ReadScriptLines(script, "DAY", m_lines, m_error)) return false;
  // The verbs and their arguments are checked before anything runs.
  for (const ScriptLine& l : m_lines) {
    std::istringstream in(l.text);
    std::string verb, what;
    long a[4] = {};
    in >> verb >> what;
    // True only if all four numbers could be read. The land verbs have no name argument, so `what`
    // swallows their first number; that is why they are parsed afresh further down.
    const bool four = bool(in >> a[0] >> a[1] >> a[2] >> a[3]);
    uint8_t zone = 0;
    goTransitLayer::e_NetworkType net{};
    if (verb == "zone" && (!four || !ZoneOf(what, zone)))
      return _fail("line %d: 'zone TYPE X0 Z0 X1 Z1' with TYPE ResLow .. IndHigh or none", l.number);
    if (verb == "lay" && (!four || !NetRun::ParseType(what.c_str(), net)))
      return _fail("line %d: 'lay NETWORK X0 Z0 X1 Z1'", l.number);
    if (verb == "place" && !four) return _fail("line %d: 'place CLASS X Z W D'", l.number);
    // A build line carries just two numbers, so it fails the four-number read and is parsed again
    // here.
    if (verb == "build") {
      std::istringstream at(l.text);
      if (!(at >> verb >> what >> a[0] >> a[1])) return _fail("line %d: 'build FILE X Z'", l.number);
    }
    // The land: numbers only, read again from the verb on.
    std::istringstream numbers(l.text);
    numbers >> verb;
    long n[5] = {};
    // How many numbers the land verbs take. 0 means another verb, which skips the loop below and
    // also lets the later checks tell land verbs from the rest.
    const int want = verb == "sea" ? 1 : verb == "pond" ? 2 : verb == "terrain" ? 5 : 0;
    for (int i = 0; i < want; ++i)
      if (!(numbers >> n[i]) || n[i] < 0 || n[i] > 255)
        return _fail("line %d: 'sea ALT', 'pond X Z' or 'terrain X0 Z0 X1 Z1 ALT' with numbers 0-255", l.number);
    if (verb != "zone" && verb != "lay" && verb != "place" && verb != "build" && !want)
      return _fail("line %d: unknown verb '%s'", l.number, verb.c_str());
    // Land verbs have had their range check already, and for them `a` holds shifted arguments.
    if (want) continue;
    // This is only a coarse limit, as the map's real size isn't consulted here; execution checks
    // the bounds against the city. It also rules out negatives, which lets execution read the
    // numbers as unsigned.
    for (long v : a)
      if (v < 0 || v > 255) return _fail("line %d: %ld is off every map", l.number, v);
  }
  return true;
}

bool GrowRun::_land(const ScriptLine& line) {
  goCity* city = _city();
  goZoneLayer* zones = city ? city->GetZoneLayer() : nullptr;
  goTerrainLayer* terrain = city ? city->GetTerrainLayer() : nullptr;
  if (!zones || !terrain) return _fail("no city");
  std::string verb;
  std::istringstream numbers(line.text);
  uint32_t n[5] = {};
  numbers >> verb >> n[0] >> n[1] >> n[2] >> n[3] >> n[4];
  if (verb == "sea") {
    terrain->SetGlobalSeaLevel(uint16_t(n[0]));
    return true;
  }
  const uint32_t side = zones->CellCountX();  // vertices run 0 .. side
  if (verb == "terrain") {
    // The corners may come in either order: "terrain 10 4 2 8 50" sets the vertices x 2 to 10, z 4
    // to 8 to altitude 50.
    const uint32_t x0 = std::min(n[0], n[2]), x1 = std::max(n[0], n[2]);
    const uint32_t z0 = std::min(n[1], n[3]), z1 = std::max(n[1], n[3]);
    // Testing the larger corner is enough, since the smaller one can't exceed it. A coordinate
    // equal to `side` is valid because there is one more vertex than cells along each edge.
    if (x1 > side || z1 > side || !terrain->SetVertexAltitude(x0, z0, x1, z1, uint8_t(n[4])))
      return _fail("line %d: the vertices leave the map", line.number);
    return true;
  }
  // A pond: one vertex 10 under the sea, its four cells fresh water.
  const uint8_t sea = terrain->GetGlobalSeaLevel();
  // The altitude is stored in a byte, so a sea level below 10 is refused: 25 gives 15, but 5 would
  // wrap round to 251.
  if (n[0] > side || n[1] > side || sea < 10 || !terrain->SetVertexAltitude(n[0], n[1], uint8_t(sea - 10)))
    return _fail("line %d: no pond at vertex (%u, %u) under a sea level of %u", line.number, n[0], n[1], sea);
  // A vertex touches the cells on both sides of it: vertex (5, 7) marks cells (4, 6), (4, 7), (5,
  // 6) and (5, 7). The >= 1 tests skip cells left of or above the map, where the unsigned
  // subtraction would wrap.
  if (city->m_pollutionLayer)
    for (uint32_t dx = 0; dx < 2; ++dx)
      for (uint32_t dz = 0; dz < 2; ++dz)
        if (n[0] + dx >= 1 && n[1] + dz >= 1)
          city->m_pollutionLayer->SetIsSaltWater(n[0] + dx - 1, n[1] + dz - 1, false);
  return true;
}

bool GrowRun::_execute(const ScriptLine& line) {
  goCity* city = _city();
  goZoneLayer* zones = city ? city->GetZoneLayer() : nullptr;
  if (!zones) return _fail("no city");
  std::istringstream in(line.text);
  std::string verb, what;
  uint32_t a[4] = {};
  in >> verb >> what >> a[0] >> a[1] >> a[2] >> a[3];
  if (verb == "place") return PlaceScriptBuilding(city, m_dataDir, "tw-grow-", what, a[0], a[1], a[2], a[3], m_error);
  if (verb == "sea" || verb == "terrain" || verb == "pond") return _land(line);
  if (verb == "build") {
    // A building of the game data (a power plant, a pump), placed as the
    // player places it but without cost; pumps and towers as plumbing.
    goBuildingLayer* buildings = city->GetBuildingLayer();
    const HX_FILE_REF file = File::registerFilename(what.c_str(), true);
    AssetRef ref;
    // The data is acquired only to learn whether the file holds building data and whether it is of
    // the plumbing kind. Both answers are taken before the release, after which `data` must not be
    // used; the building layer gets the file reference instead.
    const goOccupant::Data* data = land::AcquireData(file, &goOccupant::Data::s_typeInfo, ref);
    const bool found = data != nullptr, plumbing = found && hxIsA<goPlumbingBuilding::Data>(data);
    ref.release();
    if (!buildings || !found) return _fail("line %d: no building data in '%s'", line.number, what.c_str());
    const cTW3CityCoord at = cTW3CityCoord::FromCell(int32_t(a[0]), int32_t(a[1]));
    cTW3CityBounds changed;
    uint32_t cost = 0;
    // Plumbing buildings go through their own placement call; the other arguments are the same for
    // both.
    const bool ok = plumbing ? buildings->PlacePlumbingBuilding(at, file, changed, cost, true)
                             : buildings->PlaceBuilding(at, file, changed, cost, true);
    if (!ok) return _fail("line %d: cannot build '%s' at (%u, %u)", line.number, what.c_str(), a[0], a[1]);
    return true;
  }
  // The sorted corners serve the bounds test and the zoning. Laying a network uses the unsorted
  // numbers further down, so the drag keeps its starting point.
  const uint32_t x0 = std::min(a[0], a[2]), x1 = std::max(a[0], a[2]);
  const uint32_t z0 = std::min(a[1], a[3]), z1 = std::max(a[1], a[3]);
  if (!zones->InBounds(x0, z0, x1, z1)) return _fail("line %d: the rectangle leaves the map", line.number);
  if (verb == "zone") {
    uint8_t zone = 0;
    // The result needs no test because Load has already accepted the name.
    ZoneOf(what, zone);
    if (!zones->SetValue(x0, z0, x1, z1, zone)) return _fail("line %d: the zone layer refused", line.number);
    return true;
  }
  // Every other verb has returned by now, so this is a "lay" line, whose network name Load has
  // parsed once before.
  goTransitLayer::e_NetworkType type{};
  NetRun::ParseType(what.c_str(), type);
  std::vector<cTW3CityCoord> cells;
  NetRun::DragCells(int32_t(a[0]), int32_t(a[1]), int32_t(a[2]), int32_t(a[3]), nullptr, cells);
  NetRun net(city);
  cTW3CityBounds changed;
  net.Edit(type, cells, changed);
  return true;
}

bool GrowRun::Run(unsigned days, std::string& out) {
  goCity* city = _city();
  goZoneLayer* zones = city ? city->GetZoneLayer() : nullptr;
  if (!zones) return _fail("no city");
  for (unsigned d = 0; d < days; ++d) {
    // The day's edits come before the simulation step, so the city already contains them when that
    // day runs. Days count from 0 in each call, so a second Run carries out the script from its
    // first day again.
    if (!RunMoves(d)) return false;
    // The count is taken before the step, so a report is added only if that day changed it; other
    // days add nothing to `out`.
    const uint32_t passes = zones->GetPassCount();
    if (!m_sim.RunDays(1)) return _fail("the city cannot advance");
    if (zones->GetPassCount() != passes) out += PassReport(city);
  }
  return true;
}

bool GrowRun::RunMoves(unsigned day) {
  // Lines due on the same day run in script order, and the first failure stops the rest.
  for (const ScriptLine& l : m_lines)
    if (l.when == day && !_execute(l)) return false;
  return true;
}

uint32_t GrowRun::ResultOf(goCity* city, uint8_t zone, int32_t result) {
  return city && city->GetZoneLayer() ? city->GetZoneLayer()->GetDevelopmentFailureCount(zone, result) : 0;
}

void GrowRun::CensusOf(goCity* city, tCensus& out) {
  // Clearing first means a city without a surface manager yields an empty census, not the previous
  // one.
  out.clear();
  goOccupantManager* surface = city ? city->GetOccupantManager(0) : nullptr;
  if (!surface) return;
  goOccupantIterator it;
  surface->GetOccupants(it, nullptr, nullptr);
  for (goOccupant* o = it.Current(); o; o = it.Next()) {
    if (!o->getClass()->isA(&goZoneBuilding::s_typeInfo)) continue;
    // The low byte is the state; the flags above it, such as the protected bit 0x200, would
    // otherwise split one state into several entries.
    const unsigned state = static_cast<goBuilding*>(o)->GetOccupancyState() & 0xFF;
    ++out[o->getClass()->getScopedName()][state];
  }
}

std::string GrowRun::PassLines() const { return PassLinesOf(_city()); }

std::string GrowRun::PassReport(goCity* city) {
  goZoneLayer* zones = city ? city->GetZoneLayer() : nullptr;
  if (!zones) return std::string();
  unsigned month = 0, day = 0, year = 0;
  // GetDate fills month, day, year, while the heading prints year, month, day.
  city->GetDate(month, day, year);
  char head[64];
  std::snprintf(head, sizeof head, "pass %u %04u-%02u-%02u\n", zones->GetPassCount(), year, month, day);
  return head + PassLinesOf(city);
}

std::string GrowRun::PassLinesOf(goCity* city) {
  std::string out;
  char buf[64];
  for (const auto& z : kZones) {
    std::string line;
    // Covers the results the zone layer records, 1 to 18. Zero counts are left out, so "ResLow
    // 10:5 14:12" means five for radiation, twelve for missing power and nothing else.
    for (int32_t r = 1; r <= 18; ++r) {
      if (const uint32_t n = ResultOf(city, z.zone, r)) {
        std::snprintf(buf, sizeof buf, " %d:%u", r, n);
        line += buf;
      }
    }
    // A zone without results still gets its line, marked with a dash, so each report has the same
    // nine zone lines.
    out += std::string("  ") + z.name + (line.empty() ? std::string(" -") : line) + "\n";
  }
  // The demand the developers read.
  if (goValveLayer* valves = city ? city->m_valveLayer : nullptr) {
    out += "  demand";
    const struct {
      const char* name;
      e_ValveId id;
    } kValves[] = {{"res", kValveResidential}, {"com", kValveCommercial}, {"ind", kValveIndustrial}};
    for (const auto& v : kValves) {
      goValve* valve = nullptr;
      // A valve that can't be found is left out and the others are still printed.
      if (!valves->GetValvePointer(v.id, &valve) || !valve) continue;
      std::snprintf(buf, sizeof buf, " %s %d of %d", v.name, valve->QueryValveValue(), valve->GetValveMax());
      out += buf;
    }
    out += "\n";
  }
  tCensus census;
  CensusOf(city, census);
  out += "  buildings";
  if (census.empty()) out += " -";
  for (const auto& c : census) {
    out += " " + c.first;
    for (const auto& s : c.second) {
      // States 1, 2 and 4 have words of their own; the remaining ones are all printed as "other:",
      // so that label can appear more than once for a class.
      std::snprintf(buf, sizeof buf, " %s%u", s.first == 1 ? "occupied:" : s.first == 2 ? "abandoned:" :
                                              s.first == 4 ? "building:" : "other:", s.second);
      out += buf;
    }
    out += ";";
  }
  out += "\n";
  return out;
}

bool GrowRun::Pixels(std::vector<uint8_t>& rgb, uint32_t& side) const {
  goCity* city = _city();
  goZoneLayer* zones = city ? city->GetZoneLayer() : nullptr;
  goOccupantManager* surface = city ? city->GetOccupantManager(0) : nullptr;
  if (!zones || !surface) return false;
  side = zones->CellCountX();
  // Three bytes per cell, row by row in z, starting out black.
  rgb.assign(size_t(side) * side * 3, 0);
  for (uint32_t z = 0; z < side; ++z) {
    for (uint32_t x = 0; x < side; ++x) {
      uint8_t c[3] = {0, 0, 0};
      uint8_t zone = 0;
      zones->GetValue(x, z, zone);
      // Zoned land is dark grey. An occupant that is neither a road nor a zone building leaves
      // this colour showing.
      if (zone) c[0] = c[1] = c[2] = 40;
      goOccupant* o = nullptr;
      if (surface->GetOccupantAtCell(x, z, &o) && o) {
        const Class* cls = o->getClass();
        if (o->GetGeomFlag() & land::kGeomRoad) {
          c[0] = c[1] = c[2] = 128;
        } else if (cls->isA(&goZoneBuilding::s_typeInfo)) {
          const unsigned state = static_cast<goBuilding*>(o)->GetOccupancyState() & 0xFF;
          const uint8_t* k;
          static const uint8_t home[3] = {60, 200, 60}, shop[3] = {70, 110, 230}, works[3] = {230, 210, 50},
                               farm[3] = {150, 110, 50}, abandoned[3] = {200, 40, 40};
          // The industrial colour is the fallback: it goes to each zone building that is neither
          // residential, commercial nor agricultural.
          k = cls->isA(&Residential::s_typeInfo) ? home : cls->isA(&Commercial::s_typeInfo) ? shop
              : cls->isA(&IndAgriculture::s_typeInfo) ? farm : works;
          // Abandonment replaces the class colour, so the kind of building can't be read from the
          // picture any more.
          if (state == 2) k = abandoned;
          // Buildings under construction get half brightness: the house colour 60, 200, 60 becomes
          // 30, 100, 30.
          for (int i = 0; i < 3; ++i) c[i] = state == 4 ? uint8_t(k[i] / 2) : k[i];
        }
      }
      // The offset follows the row layout: with a side of 64, cell x 3, z 2 starts at byte (2 * 64
      // + 3) * 3 = 393.
      std::memcpy(&rgb[(size_t(z) * side + x) * 3], c, 3);
    }
  }
  return true;
}

bool GrowRun::Map(const char* path) {
  std::vector<uint8_t> rgb;
  uint32_t side = 0;
  // Pixels sets no message of its own, so the reason is recorded here; a failed write reports
  // through m_error.
  if (!Pixels(rgb, side)) return _fail("no city");
  return WriteScriptPicture(rgb, side, path, m_error);
}

}  // namespace Tarnwick
