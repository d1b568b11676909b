// tw-sim check-data: founds a city from the game data (every member and
// developer initialised) and lists what the data asks for that the game does
// not have: building families a rule refused, effect-table classes that are
// not registered, building kinds lacking a number of their row (price,
// pollution, land value, aura, water use, acres), valve data naming an unknown
// class or valve, zone types
// whose developer slot is empty, occupant pictures that do not load or do not
// fit their occupant, palette rows the view reads that are missing, and the
// screens' faults: missing files and strings, unresolved state functions,
// unreachable or trapped states, layouts of the wrong class or missing the
// elements their window class needs; sounds the data names that are
// missing, do not open as their table row gives, or are silent or clipped;
// a fire pace outside its ranges; string-table texts asking for values the
// game does not fill, and advice that only repeats its heading.
// Other notices are printed as notes. Exit 0 when nothing is listed, 1
// otherwise.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "game/building/tarnwick_buildingkinds.h"
#include "game/city/tarnwick_gocity.h"
#include "game/land/tarnwick_gobuildinglayer.h"
#include "game/land/tarnwick_gozonelayer.h"
#include "game/shell/tarnwick_headlesscity.h"
#include "game/sim/tarnwick_gofirelayer.h"
#include "game/sim/tarnwick_gopolicelayer.h"
#include "game/sim/tarnwick_govalve.h"
#include "game/sim/tarnwick_govalvelayer.h"
#include "platform/log/logClient.h"
#include "platform/log/logServer.h"
#include "tw_sim_args.h"
#include "tw_sim_checks.h"

using namespace Tarnwick;

namespace {

// Every warning and error flushed while it lives, one line each, colour
// escapes gone.
class CheckLog : public logClient {
public:
  CheckLog() : m_oldLevel(logServer::s_getLogLevel()) {
    logServer::s_setLogLevel(logServer::LEVEL_WARNING);
    _reg();
  }
  ~CheckLog() override {
    _unreg();
    logServer::s_setLogLevel(m_oldLevel);
  }
  void _flush() override {
    if (!m_line.empty()) lines.push_back(m_line);
    m_line.clear();
  }
  void _log(int, const char* text) override {
    for (const char* c = text; *c; ++c)
      if (*c != '\n' && *c != '\f') m_line += *c;
  }
  std::vector<std::string> lines;

private:
  std::string m_line;
  int m_oldLevel;
};

bool has(const std::string& line, const char* what) { return line.find(what) != std::string::npos; }

// The reader's warning of an array in a data file with fewer numbers than
// its field takes (the rest take their defaults, so that a saved city from
// before a field grew loads): the shipped data gives every number.
bool shortArray(const std::string& line) { return has(line, "has fewer elements than requested"); }

const struct {
  uint8_t zone;
  const char* name;
} kSlots[] = {{goZoneLayer::kLowDensityResidential, "ResLow"}, {goZoneLayer::kMedDensityResidential, "ResMed"},
              {goZoneLayer::kHighDensityResidential, "ResHigh"}, {goZoneLayer::kLowDensityCommercial, "ComLow"},
              {goZoneLayer::kMedDensityCommercial, "ComMed"},   {goZoneLayer::kHighDensityCommercial, "ComHigh"},
              {goZoneLayer::kLowDensityIndustrial, "IndLow"},   {goZoneLayer::kMedDensityIndustrial, "IndMed"},
              {goZoneLayer::kHighDensityIndustrial, "IndHigh"}, {goZoneLayer::kAirport, "Airport"},
              {goZoneLayer::kSeaport, "Seaport"},               {goZoneLayer::kLandfill, "Landfill"}};

}  // namespace

int cmdCheckData(int argc, char**) {
  if (argc > 1) {
    std::fprintf(stderr, "usage: tw-sim check-data\n"
                         "  founds a city from the game data and lists refused families, unregistered\n"
                         "  table classes, building kinds lacking a number of their row, unknown\n"
                         "  classes or valves in the valve data and empty\n"
                         "  developer slots, occupant pictures that do not load or do not fit their\n"
                         "  occupant, palette rows the city view reads that are missing, and the\n"
                         "  screens' missing files, strings, state functions, elements and ways out,\n"
                         "  and traffic blocks (with their paths) that do not load, by file and line,\n"
                         "  and sounds that are missing, differ from their table row, or are silent\n"
                         "  or clipped, a fire pace outside its ranges, and advisor texts asking for\n"
                         "  values the game does not fill or only repeating their headings, and arrays\n"
                         "  in data files with fewer numbers than their fields take\n");
    return 2;
  }
  TwSimRuntime runtime;
  if (!runtime.ok) return 2;
  int found = 0;
  {
    HeadlessCity sim;
    std::vector<std::string> logged;
    bool made = false;
    {
      CheckLog log;
      made = sim.Create(64, kAfricanSwallow, 1);
      logged = log.lines;
    }
    if (!made) {
      std::fprintf(stderr, "tw-sim check-data: the game data does not found a city: %s\n", sim.error());
      return 1;
    }
    goCity* city = sim.GetCity();
    auto report = [&found](const char* kind, const std::string& what) {
      std::printf("%s: %s\n", kind, what.c_str());
      ++found;
    };
    // What the rules, tables and valve layer reported while the city was founded.
    for (const std::string& line : logged) {
      if (shortArray(line)) report("short array", line);
      else if (has(line, "amily")) report("refused family", line);
      else if (has(line, "is not registered")) report("unregistered table class", line);
      else if (has(line, "Valve") || has(line, "valve")) report("valve data", line);
      else if (has(line, "fire pace")) report("fire pace", line);
      else if (has(line, "rror")) report("error", line);
      else std::printf("note: %s\n", line.c_str());  // timings and notices, not the data's fault
    }
    // The valve data itself: every class entry resolved, every effect's valve made.
    if (goValveLayer* valves = city->m_valveLayer) {
      for (objNode* c = valves->getChildren(); c; c = c->getNext()) {
        const goValveLayer::ClassValveData* data = hxCast<goValveLayer::ClassValveData>(c);
        if (!data) continue;
        if (!data->m_class) report("valve data", std::string("'") + data->getName() + "' names an unknown class");
        for (objNode* e = data->getChildren(); e; e = e->getNext()) {
          const goValveLayer::ValveEffect* effect = hxCast<goValveLayer::ValveEffect>(e);
          goValve* valve = nullptr;
          if (effect && (effect->ValveId == kValveUnknown || !valves->GetValvePointer(effect->ValveId, &valve) || !valve))
            report("valve data", std::string("'") + data->getName() + "' names unknown valve " +
                                     std::to_string(int32_t(effect->ValveId)));
        }
      }
    }
    // Every zone type the player can zone has its developer.
    if (goZoneLayer* zones = city->GetZoneLayer())
      for (const auto& s : kSlots)
        if (!zones->GetZoneDeveloper(s.zone)) report("empty developer slot", s.name);
    // Every default look (ruins, fire damage, abandoned, building work) has a
    // picture: without one the building draws as if nothing had happened.
    if (const goBuildingLayer* buildings = city->GetBuildingLayer()) {
      const DefaultBuildingMap* looks = buildings->GetDefaultBuildingMap();
      if (!looks) report("default look", "the building layer has no default building map");
      for (auto* d = looks ? looks->findChild<goBuildingLayer::DefaultData>() : nullptr; d;
           d = looks->findChild<goBuildingLayer::DefaultData>(d)) {
        const auto* b = d->findChild<goBuildingLayer::BuildingData>();
        const goOccupant::Data* data = b ? b->getData() : nullptr;
        if (!data || !File::valid(data->m_visual))
          report("default look", std::string("'") + d->getName() + "' has no picture (no \"Visual\")");
      }
    }
    // A crew the police or the fire department dispatches marks its cell
    // with the department's marker: a sprite with a frame to draw.
    for (objNode* c = city->getChildren(); c; c = c->getNext()) {
      const cCoverageLayer* layer = hxCast<goPoliceLayer>(c);
      if (!layer) layer = hxCast<goFireLayer>(c);
      if (!layer) continue;
      std::vector<std::vector<size_t>> frames;
      std::string why;
      if (!File::valid(layer->m_pylonSprite)) why = "names no file";
      else if (readSpriteSubAnims(layer->m_pylonSprite, frames, why) && (frames.empty() || frames[0].empty() || !frames[0][0]))
        why = "has no frame to draw";
      if (!why.empty())
        report("dispatch marker", std::string(c->getClass()->getScopedName()) + "'s \"PylonSprite\" " +
                                      (File::valid(layer->m_pylonSprite) ? File::getFilename(layer->m_pylonSprite) : "") +
                                      " " + why);
    }
    // Every file the checks below read, for its short arrays.
    CheckLog arrays;
    checkOccupantVisuals("data/game", report);
    checkBuildingKinds(BuildingKinds::kSetsFolder, report);
    checkPaletteRows("data/game/tarnwick_game.gvf", report);
    checkEdgeSprite("data/game/tarnwick_game.gvf", report);
    checkAdvisorData(report);
    checkAdvisorTexts("data/tw3strings", report);
    checkScreens("data", report);
    checkSounds("data", "tools/sound", report);
    {
      CheckLog log;
      checkStreetBlocks("data/game/occupants/network", report);
      checkStreetVehicles("data/game", report);
      for (const std::string& line : log.lines)
        if (!shortArray(line)) report("street data", line);
    }
    for (const std::string& line : arrays.lines)
      if (shortArray(line)) report("short array", line);
  }
  if (!found) std::printf("check-data: nothing to report\n");
  return found ? 1 : 0;
}
