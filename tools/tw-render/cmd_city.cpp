// tw-render city: a city drawn through the city view in a fixture city
// window (the city container with the terrain, colour, data and occupant
// render targets, the linked city container, the view), from a saved city, a
// new city founded through the game's new-city states on generated land, or
// the built-in hill-and-lake fixture with its
// occupants on generated sprites; the camera turned, zoomed and panned, the
// frames run until the view is idle, the screen written as an image.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/ui/uiHierarchy.h"
#include "game/building/tarnwick_gobuilding.h"
#include "game/city/tarnwick_gocity.h"
#include "game/core/tarnwick_constants.h"
#include "game/disaster/tarnwick_godisasterlayer.h"
#include "game/land/tarnwick_gobuildinglayer.h"
#include "game/land/tarnwick_goterrainlayer.h"
#include "game/occupant/tarnwick_gooccupantmanager.h"
#include "game/shell/tarnwick_headlesscity.h"
#include "game/view/tarnwick_cityrendertarget.h"
#include "game/view/tarnwick_vocity.h"
#include "game/view/tarnwick_uicitylinkedcontainer.h"
#include "game/view/tarnwick_vooccupantmanager.h"
#include "game/view/tarnwick_voterrainlayer.h"
#include "gfx/gfxInterface.h"
#include "gfx/gfxModule.h"
#include "gfx/sg/sgGridSorter.h"
#include "platform/file/File.h"
#include "support/OccupantSpriteFiles.h"
#include "support/UiHarness.h"
#include "support/city/twCityFixture.h"
#include "support/city/twCityWindow.h"
#include "support/gfx/gfxTestPattern.h"
#include "twRender.h"

using namespace Tarnwick;

namespace {

const int kMaxCityFrames = 10000;
// The colour code --cursor gives a cell (a tool's cursor where it may build).
const uint16_t kCursorCode = 35;

// One of the sides a new city may have.
bool isCitySize(int side) {
  for (int32_t s : Constants::fCitySize)
    if (s == side) return true;
  return false;
}

bool cityUsage() {
  std::fprintf(twRenderUsageStream(),
               "usage: tw-render city [SAVE | --new SIZE] [--seed S] [--size N] [--occupants N]\n"
               "                      [--rotate 0-3] [--season 0-3] [--view surface|plumbing] [--ghost]\n"
               "                      [--overlay NAME] [--low-memory] [--zoom Z] [--pan X,Y] [--turn]\n"
               "                      [--centre X,Z] [--wait N] [--remove X,Z] [--add X,Z] [--raze X,Z]\n"
               "                      [--ruin X,Z] [--cursor X,Z] [--tool] [--cached | --redraw] [--frames N]\n"
               "                      [--dump-occupants] ... --out FILE\n"
               "  draws a city through the city view at 480 x 320: the saved city SAVE, a new\n"
               "  city of SIZE cells (32, 64, 96, 128, 192 or 256) founded as the game founds one,\n"
               "  on land generated from seed S, or by default the hill-and-lake\n"
               "  fixture of N cells (64; 32 to 256 in steps of 32) with N occupants (200) on\n"
               "  generated sprites; turned right 0-3 times, in the season, the plumbing view,\n"
               "  ghosted, with the overlay NAME (an e_Overlay name such as OVERLAY_LAND_VALUE),\n"
               "  the low-memory terrain; --zoom and --pan move the camera in the order given\n"
               "  (zoom 1 to 16, pan in screen units), --turn turns the view right, --centre\n"
               "  centres it on cell (X, Z), each move settled before the next but one\n"
               "  followed by --wait, which runs N frames (1 to 20) and no more; --remove\n"
               "  demolishes the building on cell (X, Z), --add builds a one-cell building\n"
               "  there, --raze demolishes at once every building on a cell below (X, Z)\n"
               "  and says how many, --ruin leaves each of those a ruin at once as a\n"
               "  disaster does (the ruins' sprites built a budget of them a frame); --cursor\n"
               "  colours cell (X, Z) as a tool's cursor does, --tool chooses a tool as the\n"
               "  city window does (the ground's colours refreshed for it); a move made while\n"
               "  the occupant picture is drawn in bands is said (\"move M in band B of N\");\n"
               "  the moves after --cached are one gesture, shown by the cached pictures\n"
               "  before they redraw; --redraw draws every layer whole again after the moves;\n"
               "  runs until the view is idle plus N frames (1), writes the screen to FILE\n"
               "  (png); --dump-occupants prints the shown occupant view's table; ARGS --and\n"
               "  ARGS ... draws several cities one after another in one start, each as if\n"
               "  alone\n");
  return false;
}

struct Move {
  enum Kind { kPan, kZoom, kTurn, kCentre, kWait, kRemove, kAdd, kRaze, kRuin, kCursor, kTool } kind;
  float x, y;  // the pan, the zoom level or the frames in x, or the cell
};

struct CityOptions : twRenderArgs {
  const char* save = nullptr;
  int newSize = 0;
  unsigned seed = 1;
  int size = 64;
  int occupants = 200;
  int rotate = 0;
  int season = -1;
  voCity::e_View view = voCity::VIEW_SURFACE;
  voCity::e_Overlay overlay = voCity::OVERLAY_NONE;
  bool ghost = false;
  bool lowMemory = false;
  size_t cachedFrom = SIZE_MAX;  // the first move shown by the cached pictures
  bool dump = false;
  bool redraw = false;  // every layer redrawn whole after the moves
  std::vector<Move> moves;
};

bool parsePan(const char* text, Move& m) {
  const char* comma = std::strchr(text, ',');
  if (!comma) return false;
  const std::string x(text, comma);
  m.kind = Move::kPan;
  return twRenderParseFloat(x.c_str(), -10000.0f, 10000.0f, m.x) && twRenderParseFloat(comma + 1, -10000.0f, 10000.0f, m.y);
}

bool parseCity(int argc, char** argv, CityOptions& o) {
  o.file = "";  // the city's source is optional
  for (int i = 0; i < argc; ++i) {
    const char* a = argv[i];
    const char* v = i + 1 < argc ? argv[i + 1] : nullptr;
    bool ok = true;
    int n = 0;
    if (!std::strcmp(a, "--out") && v) o.out = v, ++i;
    else if (!std::strcmp(a, "--frames") && v) ok = twRenderParseInt(v, 1, kMaxCityFrames, o.frames), ++i;
    else if (!std::strcmp(a, "--new") && v) ok = twRenderParseInt(v, 32, 256, o.newSize) && isCitySize(o.newSize), ++i;
    else if (!std::strcmp(a, "--size") && v) ok = twRenderParseInt(v, 32, 256, o.size) && o.size % 32 == 0, ++i;
    else if (!std::strcmp(a, "--seed") && v) ok = twRenderParseInt(v, 0, 0x7FFFFFFF, n), o.seed = unsigned(n), ++i;
    else if (!std::strcmp(a, "--occupants") && v) ok = twRenderParseInt(v, 0, 100000, o.occupants), ++i;
    else if (!std::strcmp(a, "--rotate") && v) ok = twRenderParseInt(v, 0, 3, o.rotate), ++i;
    else if (!std::strcmp(a, "--season") && v) ok = twRenderParseInt(v, 0, 3, o.season), ++i;
    else if (!std::strcmp(a, "--view") && v) {
      ok = !std::strcmp(v, "surface") || !std::strcmp(v, "plumbing");
      o.view = !std::strcmp(v, "plumbing") ? voCity::VIEW_PLUMBING : voCity::VIEW_SURFACE;
      ++i;
    } else if (!std::strcmp(a, "--overlay") && v) {
      int overlay = 0;
      ok = voCity::s_cvt_e_Overlay_.find(v, &overlay);
      o.overlay = voCity::e_Overlay(overlay);
      if (!ok) std::fprintf(stderr, "tw-render: unknown overlay '%s'\n", v);
      ++i;
    } else if (!std::strcmp(a, "--zoom") && v) {
      Move m{Move::kZoom, 0.0f, 0.0f};
      ok = twRenderParseFloat(v, Constants::fMinZoomLevel, Constants::fMaxZoomLevel, m.x);
      o.moves.push_back(m);
      ++i;
    } else if (!std::strcmp(a, "--pan") && v) {
      Move m{};
      ok = parsePan(v, m);
      o.moves.push_back(m);
      ++i;
    } else if (!std::strcmp(a, "--centre") && v) {
      Move m{};
      ok = parsePan(v, m);
      m.kind = Move::kCentre;
      o.moves.push_back(m);
      ++i;
    } else if ((!std::strcmp(a, "--remove") || !std::strcmp(a, "--add") || !std::strcmp(a, "--raze") ||
                !std::strcmp(a, "--ruin") || !std::strcmp(a, "--cursor")) &&
               v) {
      Move m{};
      ok = parsePan(v, m) && m.x >= 0.0f && m.y >= 0.0f && m.x == std::floor(m.x) && m.y == std::floor(m.y);
      m.kind = !std::strcmp(a, "--remove")   ? Move::kRemove
               : !std::strcmp(a, "--add")    ? Move::kAdd
               : !std::strcmp(a, "--raze")   ? Move::kRaze
               : !std::strcmp(a, "--cursor") ? Move::kCursor
                                             : Move::kRuin;
      o.moves.push_back(m);
      ++i;
    } else if (!std::strcmp(a, "--wait") && v) {
      Move m{Move::kWait, 0.0f, 0.0f};
      ok = twRenderParseInt(v, 1, 20, n) && !o.moves.empty() && o.moves.back().kind != Move::kWait;
      m.x = float(n);
      o.moves.push_back(m);
      ++i;
    } else if (!std::strcmp(a, "--turn")) {
      o.moves.push_back(Move{Move::kTurn, 0.0f, 0.0f});
    } else if (!std::strcmp(a, "--tool")) {
      o.moves.push_back(Move{Move::kTool, 0.0f, 0.0f});
    } else if (!std::strcmp(a, "--ghost")) o.ghost = true;
    else if (!std::strcmp(a, "--low-memory")) o.lowMemory = true;
    else if (!std::strcmp(a, "--cached")) o.cachedFrom = o.moves.size();
    else if (!std::strcmp(a, "--dump-occupants")) o.dump = true;
    else if (!std::strcmp(a, "--redraw")) o.redraw = true;
    else if (a[0] != '-' && !o.save) o.save = a;
    else ok = false;
    if (!ok) return cityUsage();
  }
  if (!o.out || !*o.out || (o.save && o.newSize) || (o.cachedFrom != SIZE_MAX && o.cachedFrom >= o.moves.size()) ||
      (o.redraw && o.cachedFrom != SIZE_MAX))
    return cityUsage();
  for (size_t i = o.cachedFrom; i < o.moves.size(); ++i)
    if (o.moves[i].kind == Move::kWait) return cityUsage();
  return true;
}

// The city's date moved into the middle of the season (0..3), colours following.
bool setSeason(goCity* city, int season) {
  unsigned month = 0, day = 0, year = 0;
  city->GetDate(month, day, year);
  for (unsigned m : {1u, 4u, 7u, 10u}) {
    city->SetSimDate(cRZDate(m, 30u, year).DayNumber());
    city->_updateSeason(true);
    if (city->GetSeason() == season) return true;
  }
  std::fprintf(stderr, "tw-render: the city has no season %d (seasons off?)\n", season);
  return false;
}

// Demolishes the building on the move's cell, every building below it
// (--raze), or builds a one-cell building of two storeys there; false, said,
// where there is none or the cell is taken.
bool changeBuilding(goCity* city, twcity::FixtureFiles& files, const Move& m) {
  const auto x = uint32_t(m.x), z = uint32_t(m.y);
  if (m.kind == Move::kAdd) return twcity::addBuilding(city, files, int(x), int(z), 1, 2);
  if (m.kind == Move::kRaze || m.kind == Move::kRuin) {
    // Every building standing on a cell below (x, z), between two frames.
    std::vector<goBuilding*> found;
    for (uint32_t cx = 0; cx < std::min(x, city->CellCountX()); ++cx)
      for (uint32_t cz = 0; cz < std::min(z, city->CellCountZ()); ++cz) {
        goOccupant* occ = nullptr;
        city->GetOccupantManager(0)->GetOccupantAtCell(cx, cz, &occ);
        goBuilding* b = hxCast<goBuilding>(occ);
        if (b && std::find(found.begin(), found.end(), b) == found.end()) found.push_back(b);
      }
    // A ruin replaces its building through the disaster layer: the
    // building's removal, then the ruin's insertion on its ground.
    goDisasterLayer* disasters = city->GetDisasterLayer();
    for (goBuilding* b : found) {
      uint32_t cost = 0;
      const bool done = m.kind == Move::kRaze ? city->GetBuildingLayer()->RemoveBuilding(b)
                                              : disasters && disasters->DestroyOccupant(b, 8, cost);
      if (!done) {
        std::fprintf(stderr, "tw-render: a building below %u,%u is not %s\n", x, z,
                     m.kind == Move::kRaze ? "demolished" : "ruined");
        return false;
      }
    }
    std::printf("%s %zu buildings\n", m.kind == Move::kRaze ? "razed" : "ruined", found.size());
    return true;
  }
  goOccupant* occ = nullptr;
  city->GetOccupantManager(0)->GetOccupantAtCell(x, z, &occ);
  goBuilding* b = hxCast<goBuilding>(occ);
  if (!b || !city->GetBuildingLayer()->RemoveBuilding(b)) {
    std::fprintf(stderr, "tw-render: no building to demolish on %u,%u\n", x, z);
    return false;
  }
  return true;
}

int runCity(gfxModule* module, gfxInterface* gfx, const CityOptions& o, const std::string& save, const std::string& out,
        img::Data& screen) {
  twcity::Scratch scratch("tw-render-city");
  if (scratch.dir().empty()) {
    std::fprintf(stderr, "tw-render: no scratch folder\n");
    return 1;
  }
  HeadlessCity sim;
  bool made = false;
  if (o.save) made = sim.Load(save.c_str(), kPaused);
  else if (o.newSize) made = sim.CreateThroughStates(unsigned(o.newSize), kPaused, o.seed);
  else made = sim.Create(unsigned(o.size), kPaused, o.seed);
  if (!made) {
    std::fprintf(stderr, "tw-render: %s\n", sim.error());
    return 1;
  }
  goCity* city = sim.GetCity();
  twcity::FixtureFiles files(scratch.dir());
  if (!o.save && !o.newSize) {
    twcity::shapeHillAndLake(city->GetTerrainLayer());
    const int placed = twcity::placeOccupants(city, files, o.occupants, o.seed);
    if (placed < 0) return 1;
  }
  if (o.season >= 0 && !setSeason(city, o.season)) return 1;

  twcity::CityWindow window("tw-render");
  int result = window.open(module, gfx, scratch.dir(), files.statusSprite()) ? 0 : 1;
  voCity* view = window.view();
  if (result == 0) {
    for (int i = 0; i < o.rotate; ++i) view->RotateRight();
    view->setActiveView(o.view, o.ghost);
    if (o.overlay != voCity::OVERLAY_NONE) view->setActiveOverlay(o.overlay);
    if (!window.settle()) result = 1;
  }
  OccupantRenderTarget* occupants = window.occupantTarget();
  for (size_t i = 0; result == 0 && i < o.moves.size(); ++i) {
    const Move& m = o.moves[i];
    int bands = 0;
    const int band = occupants ? occupants->dueBand(bands) : -1;
    if (band >= 0 && m.kind != Move::kWait) std::printf("move %zu in band %d of %d\n", i + 1, band + 1, bands);
    switch (m.kind) {
      case Move::kZoom: view->zoomView(m.x - view->getZoomLevel(), Vec2f{240.0f, 160.0f}, false); break;
      case Move::kPan: view->panView(Vec2f{m.x, m.y}); break;
      case Move::kTurn: view->RotateRight(); break;
      case Move::kCentre: view->zoomToCell(view->getZoomLevel(), Vec2i{int(m.x), int(m.y)}); break;
      case Move::kCursor:
        if (voTerrainLayer* ground = view->getTerrainLayer()) ground->setTileCursorColor(int(m.x), int(m.y), kCursorCode);
        break;
      case Move::kTool:
        // What the city window does for a chosen tool that keeps the view.
        if (voTerrainLayer* ground = view->getTerrainLayer()) ground->refreshForTool(false);
        view->setActiveView(view->getActiveView(), o.ghost);
        break;
      case Move::kWait:
        for (int f = 0; result == 0 && f < int(m.x); ++f)
          if (!window.frame()) result = 1;
        break;
      case Move::kRemove:
      case Move::kAdd:
      case Move::kRaze:
      case Move::kRuin:
        if (!changeBuilding(city, files, m)) result = 1;
        // The ruins past the frame's budget wait for their sprites.
        if (result == 0 && m.kind == Move::kRuin && view->getActiveOccupantView())
          std::printf("%d ruins wait\n", view->getActiveOccupantView()->getWaitingCount());
        break;
    }
    // The moves after --cached follow each other as in one gesture; the
    // shot is the frame after the last, whose pictures are the cached ones
    // moved and scaled (the refresh that redraws them comes a frame later).
    // A move followed by --wait runs its frames, and the next comes after them.
    if (result != 0) break;
    if (i >= o.cachedFrom) {
      if (i + 1 == o.moves.size() && !window.frame()) result = 1;
    } else if (m.kind == Move::kWait || (i + 1 < o.moves.size() && o.moves[i + 1].kind == Move::kWait)) {
      continue;
    } else if (!window.settle()) {
      result = 1;
    }
  }
  if (result == 0 && o.redraw) {
    for (voOccupantManager* v = view->findChild<voOccupantManager>(); v; v = view->findChild<voOccupantManager>(v))
      v->_markDirty();
    view->refreshEverything();
    if (!window.settle()) result = 1;
  }
  for (int i = 1; result == 0 && o.cachedFrom == SIZE_MAX && i < o.frames; ++i)
    if (!window.frame()) result = 1;
  if (result == 0 && !gfxReadPrimaryTarget(gfx->getRenderer(), screen)) result = 1;
  if (result == 0 && o.dump) {
    std::string table;
    if (voOccupantManager* occ = view->getActiveOccupantView()) occ->dumpOccupants(table);
    std::fputs(table.c_str(), stdout);
  }
  (void)out;
  window.close();
  return result;
}

}  // namespace

int twRenderCity(int argc, char** argv) {
  CityOptions o;
  if (!parseCity(argc, argv, o)) return 2;
  // The low-memory answer holds for this run only: a run joined after it
  // sees the environment it was started with.
  const char* before = std::getenv("TARNWICK_LOW_MEMORY");
  const std::string kept = before ? before : "";
  if (o.lowMemory) setenv("TARNWICK_LOW_MEMORY", "1", 1);
  // The runtime moves to the bundle root: the files named here stay where
  // they were named.
  std::error_code ec;
  const std::string out = std::filesystem::absolute(o.out, ec).string();
  const std::string save = o.save ? std::filesystem::absolute(o.save, ec).string() : std::string();
  const int result = twRenderToFile("city", out.c_str(), [&](gfxModule* module, gfxInterface* gfx, img::Data& screen) {
    if (!HeadlessCity::InitRuntime()) {
      std::fprintf(stderr, "tw-render: the game runtime does not start\n");
      return 1;
    }
    const int drawn = runCity(module, gfx, o, save, out, screen);
    HeadlessCity::ShutdownRuntime();
    return drawn;
  });
  if (o.lowMemory) {
    if (before) setenv("TARNWICK_LOW_MEMORY", kept.c_str(), 1);
    else unsetenv("TARNWICK_LOW_MEMORY");
  }
  return result;
}
