// tw-sim disaster: a new headless city built from a script (or a saved city,
// --load, the script run on it), then one disaster started from the menu (or
// with its warnings and the player's early warning, --warn), run in fixed
// steps of 1/30 s, for a number of seconds or (--until-over) until no
// disaster runs. It prints by frame the instances' changes 0 to 4 (a new one
// with its cell), the ticker lines, sounds and volumes, shakes (summed per
// second), vibrations, each occupant removed or ruined (cell, state, cost),
// what a disaster puts down (a crater, a lot, a burnt tree: its look and
// cell), the cells unzoned, and the relief paid. With --map it draws the
// damage at the end, a pixel a cell.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "game/building/tarnwick_gobuilding.h"
#include "game/disaster/tarnwick_gofiredisaster.h"
#include "game/city/tarnwick_gocity.h"
#include "game/land/tarnwick_gobuildinglayer.h"
#include "game/land/tarnwick_goflora.h"
#include "game/land/tarnwick_gofloralayer.h"
#include "game/land/tarnwick_goterrainlayer.h"
#include "game/land/tarnwick_gozonelayer.h"
#include "game/land/tarnwick_landservices.h"
#include "game/occupant/tarnwick_gooccupantmanager.h"
#include "game/shell/tarnwick_headlesscity.h"
#include "game/sim/tarnwick_gobudgetlayer.h"
#include "game/sim/tarnwick_scriptrun.h"
#include "platform/event/GlobalEventManager.h"
#include "platform/strings/StrTable.h"
#include "snd_audx/sndHeadless.h"
#include "tw_sim_args.h"
#include "tw_sim_disaster.h"
#include "tw_sim_script.h"

using namespace Tarnwick;

namespace {

const char* typeName(e_DisasterType id) {
  for (const auto& t : kTwSimDisasters)
    if (t.id == id) return t.name;
  return "other";
}

// Collects what the city and its layers report, each line tagged with the frame.
class DisasterLog : public Object {
public:
  // A new instance also gives its cell.
  e_evResult changed(const goDisasterLayer::geDisasterChanged* e) {
    std::string line = "change " + std::to_string(e->change) + " " + typeName(e->inst->GetDisasterID()) + " cost " +
                       std::to_string(e->inst->Cost());
    uint32_t x = 0, z = 0;
    if (e->change == 0 && e->inst->GetLocation(x, z)) line += " at " + std::to_string(x) + "," + std::to_string(z);
    add(line);
    return EV_RESULT_HANDLED;
  }
  e_evResult shake(const goCity::geShakeCity* e) {
    shakeSum = shakeSum + e->offset;
    ++shakes;
    return EV_RESULT_HANDLED;
  }
  e_evResult removed(const goOccupantManager::geRemoved* e) {
    mark(e->occupant);
    occupant("removed", e->occupant);
    return EV_RESULT_HANDLED;
  }
  // A building in another state than occupied is a ruin; anything else the
  // disaster puts down (a crater, a lot, a burnt tree) is named by its look.
  e_evResult inserted(const goOccupantManager::geInserted* e) {
    mark(e->occupant);
    const goBuilding* b = hxCast<goBuilding>(e->occupant);
    if (b && b->GetOccupancyState() != 1) {
      occupant("ruin", e->occupant);
      return EV_RESULT_HANDLED;
    }
    const HX_FILE_REF visual = e->occupant->GetVisualFile(goOccupant::kOccLayerSurface);
    const std::string look = File::valid(visual) ? std::filesystem::path(File::getFilename(visual)).stem().string() : "-";
    uint32_t x = 0, z = 0;
    e->occupant->GetLocationInCellCoords(x, z);
    add(std::string("placed ") + e->occupant->getClass()->getName() + " " + look + " at " + std::to_string(x) + "," +
        std::to_string(z));
    return EV_RESULT_HANDLED;
  }
  void occupant(const char* what, goOccupant* o) {
    uint32_t x = 0, z = 0;
    o->GetLocationInCellCoords(x, z);
    const goBuilding* b = hxCast<goBuilding>(o);
    char text[160];
    std::snprintf(text, sizeof text, "%s %s at %u,%u state %u cost %d", what, o->getClass()->getName(), x, z,
                  b ? b->GetOccupancyState() : 0u, layer ? layer->GetDemolitionCost(o) : 0);
    add(text);
  }
  static void trace(void* self, const char* line) {
    // Only the disasters' own lines: sounds, volumes, ticker, vibration, strikes.
    static const char* const keep[] = {" sound ", " volume ", " ticker ", " vibrate", " quake ", " tornado ",
                                       " meteor ", " relief ", " lightning ", " toxic "};
    for (const char* k : keep)
      if (std::strstr(line, k)) {
        const char* rest = std::strchr(line + 4, ' ');  // drop "day N"
        static_cast<DisasterLog*>(self)->add(rest ? rest + 1 : line);
        return;
      }
  }
  // The cells of an occupant the disaster removed or put down.
  void mark(const goOccupant* o) {
    if (!marking) return;
    sIGZRectUint32 r;
    o->GetBoundingRectInCellCoords(r);
    for (uint32_t x = r.x0; x <= r.x1 && x < side; ++x)
      for (uint32_t z = r.z0; z <= r.z1 && z < side; ++z) touched[size_t(x) * side + z] = 1;
  }
  bool wasTouched(uint32_t x, uint32_t z) const { return touched[size_t(x) * side + z] != 0; }
  void add(const std::string& line) { out += "frame " + std::to_string(frame) + " " + line + "\n"; }
  void flushShakes() {
    if (!shakes) return;
    add("shake " + std::to_string(shakes) + " frames, sum " + std::to_string(shakeSum.x) + "," +
        std::to_string(shakeSum.y));
    shakes = 0;
  }

  std::string out;
  unsigned frame = 0;
  int shakes = 0;
  Vec2i shakeSum{0, 0};
  goDisasterLayer* layer = nullptr;
  uint32_t side = 0;
  std::vector<uint8_t> touched;  // x-major, a byte a cell
  bool marking = true;           // off while the script builds
};

// The damage map's colours: what the disaster did in strong ones, what it
// left alone muted.
enum DamageLook : uint8_t {
  kLookLand, kLookWater, kLookTree, kLookRoad, kLookBuilding,
  kLookCleared, kLookDestroyed, kLookBurnt, kLookBurning, kLookAbandoned, kLookCrater, kLookLot,
  kLookDeadTree, kLookThinned, kLookRoadDamaged, kLookCount
};
constexpr uint8_t kDamageColours[kLookCount][3] = {
    {84, 92, 70},    // land
    {44, 62, 92},    // water
    {46, 74, 46},    // tree
    {98, 98, 102},   // road and other network pieces
    {132, 126, 116}, // building
    {236, 214, 150}, // cleared: something stood here and is gone
    {225, 30, 30},   // destroyed building (rubble)
    {20, 18, 18},    // burnt building
    {255, 200, 0},   // still burning
    {190, 70, 220},  // abandoned
    {255, 255, 255}, // crater
    {200, 150, 120}, // lot put down by the disaster
    {92, 56, 30},    // burnt or dead tree
    {130, 190, 80},  // tree thinned out
    {255, 110, 20},  // road damaged in place
};

DamageLook damageLook(goCity* city, const DisasterLog& log, const goOccupant::Data* crater,
                      const goFireDisasterManager* fire, uint32_t x, uint32_t z) {
  goOccupant* o = nullptr;
  if (!city->m_surface->GetOccupantAtCell(x, z, &o) || !o) {
    if (log.wasTouched(x, z)) return kLookCleared;
    return land::IsWater(city, x, z) ? kLookWater : kLookLand;
  }
  if (fire && fire->IsBurning(o)) return kLookBurning;
  const goBuilding* b = hxCast<goBuilding>(o);
  const goFlora* tree = hxCast<goFlora>(o);
  if (!log.wasTouched(x, z)) return land::IsNetwork(o) ? kLookRoad : tree ? kLookTree : kLookBuilding;
  if (b) {
    switch (b->GetOccupancyState() & 0xFF) {
      case 8: return kLookDestroyed;
      case 16: return kLookBurnt;
      case 2: return kLookAbandoned;
      default: return crater && o->GetAttribData() == crater ? kLookCrater : kLookLot;
    }
  }
  if (tree) return tree->GetFloraDensity() == goFlora::kBurnt ? kLookDeadTree : kLookThinned;
  return land::IsNetwork(o) ? kLookRoadDamaged : kLookLot;
}

// Writes the damage map of the city as it stands, a pixel a cell, x across
// and z down.
bool writeDamageMap(goCity* city, const DisasterLog& log, const char* path, std::string& error) {
  goDisasterLayer* layer = city->GetDisasterLayer();
  const auto* fire = hxCast<goFireDisasterManager>(layer->GetDisasterManager(kGZDISASTERID_Fire));
  const auto* meteor = hxCast<goMeteorDisasterManager>(layer->GetDisasterManager(kGZDISASTERID_Meteor));
  AssetRef ref;
  const goOccupant::Data* crater =
      meteor ? land::AcquireData(meteor->mCraterFile, &goBuilding::Data::s_typeInfo, ref) : nullptr;
  const uint32_t side = log.side;
  std::vector<uint8_t> rgb(size_t(side) * side * 3);
  for (uint32_t z = 0; z < side; ++z)
    for (uint32_t x = 0; x < side; ++x)
      std::memcpy(&rgb[(size_t(z) * side + x) * 3], kDamageColours[damageLook(city, log, crater, fire, x, z)], 3);
  if (crater) ref.release();
  return WriteScriptPicture(rgb, side, path, error);
}

// "SECOND VERB ARGS": land ALTITUDE SEA | build FILE X Z | trees TYPE DENSITY X0 Z0 X1 Z1 | zone X0 Z0 X1 Z1 VALUE | disaster TYPE | warning
bool runVerb(goCity* city, const std::string& verb, std::istringstream& a, std::string& error) {
  goDisasterLayer* layer = city->GetDisasterLayer();
  if (verb == "land") {
    unsigned altitude = 0, sea = 0;
    goTerrainLayer* terrain = city->GetTerrainLayer();
    if (!(a >> altitude >> sea) || altitude > 255 || sea > 255 || !terrain) return error = "land ALTITUDE SEA", false;
    terrain->SetGlobalSeaLevel(uint16_t(sea));
    terrain->SetVertexAltitude(0, 0, city->CellCountX(), city->CellCountZ(), uint8_t(altitude));
  } else if (verb == "build") {
    std::string file;
    unsigned x = 0, z = 0;
    if (!(a >> file >> x >> z) || !city->m_buildingLayer) return error = "build FILE X Z", false;
    cTW3CityBounds changed;
    uint32_t cost = 0;
    if (!city->m_buildingLayer->PlaceBuilding(cTW3CityCoord::FromCell(int32_t(x), int32_t(z)),
                                              File::registerFilename(file.c_str(), true), changed, cost, true))
      std::printf("build %s at %u,%u: refused\n", file.c_str(), x, z);
  } else if (verb == "trees") {
    int type = 0, density = 0;
    unsigned x0, z0, x1, z1;
    goFloraLayer* flora = city->GetFloraLayer();
    if (!(a >> type >> density >> x0 >> z0 >> x1 >> z1) || !flora)
      return error = "trees TYPE DENSITY X0 Z0 X1 Z1", false;
    for (unsigned x = x0; x <= x1; ++x)
      for (unsigned z = z0; z <= z1; ++z) {
        goFlora* tree = nullptr;
        if (city->m_surface->DoesOccupantExistAtLocation(x, z) || !flora->CreateOccupant(type, density, tree) || !tree)
          continue;
        uint8_t altitude = 0;
        city->GetTerrainLayer()->GetVertexAltitude(x, z, altitude);
        tree->SetLocation(cTW3CityCoord(int32_t(x << 8), int32_t(z << 8), int32_t(altitude) << 8));
        if (!city->m_surface->InsertOccupant(tree)) tree->destroy();
      }
  } else if (verb == "zone") {
    unsigned x0, z0, x1, z1, v;
    if (!(a >> x0 >> z0 >> x1 >> z1 >> v) || !city->GetZoneLayer()) return error = "zone X0 Z0 X1 Z1 VALUE", false;
    const uint8_t value = uint8_t(v);
    city->GetZoneLayer()->SetValue(x0, z0, x1, z1, value);
  } else if (verb == "disaster") {
    std::string type;
    a >> type;
    for (const auto& t : kTwSimDisasters)
      if (type == t.name) return layer->AttemptDisasterStart(t.id), true;
    return error = "disaster fire|earthquake|tornado|meteor|blizzard|heatwave|plague|storm|toxic|ufo", false;
  } else if (verb == "warning") {
    evEmergencyWarningSystem ews;
    layer->EmergencyWarningSystem(&ews);
  } else {
    return error = "unknown verb '" + verb + "'", false;
  }
  return true;
}

}  // namespace

int cmdDisaster(int argc, char** argv) {
  long size = 64, seed = 1, days = 0, seconds = 120;
  const char* scriptFile = nullptr;
  const char* mapFile = nullptr;
  const char* loadFile = nullptr;
  const char* type = argc > 1 ? argv[1] : "";
  bool warn = false, untilOver = false, ok = argc > 1;
  e_DisasterType id = kGZDISASTERID_None;
  for (const auto& t : kTwSimDisasters)
    if (!std::strcmp(type, t.name)) id = t.id;
  ok = ok && id != kGZDISASTERID_None;
  for (int i = 2; ok && i < argc; ++i) {
    if (!std::strcmp(argv[i], "--warn")) warn = true;
    else if (!std::strcmp(argv[i], "--seconds")) ok = twSimNumber(i + 1 < argc ? argv[i + 1] : nullptr, 1, 36000, seconds), ++i;
    else if (!std::strcmp(argv[i], "--map")) ok = i + 1 < argc, mapFile = ok ? argv[i + 1] : nullptr, ++i;
    else if (!std::strcmp(argv[i], "--load")) ok = i + 1 < argc, loadFile = ok ? argv[i + 1] : nullptr, ++i;
    else if (!std::strcmp(argv[i], "--until-over")) untilOver = true;
    else if (!twSimScriptOption(argc, argv, i, size, days, seed, scriptFile, ok)) ok = false;
  }
  if (!ok) {
    std::fprintf(stderr, "usage: tw-sim disaster fire|earthquake|tornado|meteor|blizzard|heatwave|plague|storm|toxic|ufo\n"
                         "                       [--warn] [--size N] [--seed S] [--script FILE] [--seconds T]\n"
                         "                       [--map FILE.png] [--load CITY.sav] [--until-over]\n"
                         "  script lines 'SECOND VERB ARGS': land ALTITUDE SEA | build FILE X Z | zone X0 Z0 X1 Z1 VALUE |\n"
                         "  trees TYPE DENSITY X0 Z0 X1 Z1 | disaster TYPE | warning\n"
                         "  --map draws the damage at the end, a pixel a cell: destroyed red, burnt black, burning\n"
                         "  yellow, abandoned purple, crater white, lots tan, cleared sand, damaged roads orange,\n"
                         "  burnt or dead trees brown, thinned trees light green; untouched land, water, trees,\n"
                         "  roads and buildings muted\n"
                         "  --load runs on a saved city (its side; the seed seeds the random state)\n"
                         "  --until-over ends the run after the first frame with no disaster left,\n"
                         "  logged 'over', within the seconds given\n");
    return 2;
  }
  StrTable texts;  // the city loads its texts here; ticker lines are posted only for texts it holds
  StrTable* previous = g_strTable;
  g_strTable = &texts;
  struct Restore {
    StrTable* table;
    ~Restore() { g_strTable = table; }
  } restore{previous};
  // The program-wide events (a saucer's beamed cell) need their emitter, as in the game.
  const bool ownEvents = GlobalEventManager::get() == nullptr;
  if (ownEvents) GlobalEventManager::Initialize();
  struct EndEvents {
    bool own;
    ~EndEvents() {
      if (own) GlobalEventManager::Shutdown();
    }
  } endEvents{ownEvents};
  snd::HeadlessSound sound;  // plays on the non-real-time no-sound output
  std::string script, error;
  HeadlessCity sim;
  if (const int rc = twSimScriptCity("disaster", scriptFile, size, seed, script, sim, loadFile)) return rc;
  if (loadFile) size = long(sim.GetCity()->CellCountX());
  goCity* city = sim.GetCity();
  goDisasterLayer* layer = city->GetDisasterLayer();
  DisasterLog log;
  log.layer = layer;
  log.side = uint32_t(size);
  log.touched.assign(size_t(size) * size_t(size), 0);
  city->SetTrace(&DisasterLog::trace, &log);
  layer->addListener<&DisasterLog::changed>(&log);
  city->addListener<&DisasterLog::shake>(&log);
  struct Verb {
    long second;
    std::string verb, args;
  };
  std::vector<Verb> verbs;
  std::istringstream lines(script);
  std::string text;
  for (int n = 1; std::getline(lines, text); ++n) {
    if (text.empty() || text[0] == '#') continue;
    std::istringstream words(text);
    Verb v;
    if (!(words >> v.second >> v.verb)) {
      std::fprintf(stderr, "tw-sim disaster: line %d: expected 'SECOND VERB ARGS'\n", n);
      return 2;
    }
    std::getline(words, v.args);
    verbs.push_back(v);
  }
  auto runSecond = [&](long s) {
    for (const Verb& v : verbs) {
      if (v.second != s) continue;
      std::istringstream a(v.args);
      if (!runVerb(city, v.verb, a, error)) return false;
    }
    return true;
  };
  if (!runSecond(0)) {
    std::fprintf(stderr, "tw-sim disaster: %s\n", error.c_str());
    return 2;
  }
  std::vector<uint8_t> zones(size_t(size * size), 0);
  for (long x = 0; x < size; ++x)
    for (long z = 0; z < size; ++z) city->GetZoneLayer()->GetValue(uint32_t(x), uint32_t(z), zones[size_t(x * size + z)]);
  unsigned covered = 0;
  for (long x = 0; x < size; ++x)
    for (long z = 0; z < size; ++z) covered += city->m_surface->DoesOccupantExistAtLocation(uint32_t(x), uint32_t(z));
  log.add("city: " + std::to_string(covered) + " cells covered");
  city->m_surface->addListener<&DisasterLog::removed>(&log);
  city->m_surface->addListener<&DisasterLog::inserted>(&log);
  const bool started = twSimStartDisaster(layer, id, warn);
  log.add(std::string("start ") + type + (warn ? " warned" : " from the menu") + (started ? "" : ": refused"));
  if (warn) {
    std::istringstream none;
    runVerb(city, "warning", none, error);
  }
  const DeltaTime step(1.0f / 30.0f);
  bool over = false;
  for (long s = 0; s < seconds && !over; ++s) {
    log.marking = false;
    if (s > 0 && !runSecond(s)) {
      std::fprintf(stderr, "tw-sim disaster: %s\n", error.c_str());
      return 2;
    }
    log.marking = true;
    for (int f = 0; f < 30; ++f) {
      ++log.frame;
      city->_updateHost(step);
      layer->_updateHost(step);
      sound->_execute(step.step);
      if (untilOver && layer->GetActiveCount() + layer->GetPendingCount() == 0) {
        log.add("over");
        over = true;
        break;
      }
    }
    log.flushShakes();
  }
  for (long x = 0; x < size; ++x)
    for (long z = 0; z < size; ++z) {
      uint8_t v = 0;
      city->GetZoneLayer()->GetValue(uint32_t(x), uint32_t(z), v);
      if (v == 0 && zones[size_t(x * size + z)] != 0) log.add("unzoned " + std::to_string(x) + "," + std::to_string(z));
    }
  log.add("end: active " + std::to_string(layer->GetActiveCount()) + " pending " +
          std::to_string(layer->GetPendingCount()) + " emergency " +
          (layer->IsEmergencyMode() ? "on" : "off"));
  city->m_surface->removeListeners(&log);
  layer->removeListeners(&log);
  city->removeListeners(&log);
  city->SetTrace(nullptr, nullptr);
  std::fputs(log.out.c_str(), stdout);
  if (mapFile && !writeDamageMap(city, log, twSimUserPath(mapFile).c_str(), error)) {
    std::fprintf(stderr, "tw-sim disaster: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
