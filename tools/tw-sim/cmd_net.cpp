// tw-sim net: lays, shows, damages and demolishes network pieces on a new (or
// loaded) city without a screen, step after step, and prints what each did.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "game/city/tarnwick_gocity.h"
#include "game/land/tarnwick_goterrainlayer.h"
#include "game/net/tarnwick_netrun.h"
#include "game/shell/tarnwick_headlesscity.h"
#include "game/sim/tarnwick_gobudgetlayer.h"
#include "platform/log/logClient.h"
#include "platform/log/logServer.h"
#include "tw_sim_args.h"

using namespace Tarnwick;

namespace {

// Reads leading options in pairs, splits the other words at "+" into steps and refuses an empty
// step before the runtime starts. The city is then created or loaded, given its funds and flat
// land if asked, and wrapped in one NetRun that takes the steps in order, so each works on what
// the earlier ones left. runStep parses a step's words and prints the outcome, while NetRun does
// the work. A step with bad arguments ends the program with 2 before anything is saved; one that
// NetRun turns down is just printed, and the next step follows.
void netUsage() {
  std::fprintf(stderr,
               "usage: tw-sim net [--size N] [--seed S] [--funds F] [--land H] [--load FILE] [--save FILE]\n"
               "                  STEP [+ STEP ...]\n"
               "  steps:\n"
               "    lay TYPE X0,Z0 X1,Z1 [--via X,Z] [--preview]   drag along x, then z\n"
               "        TYPE: road rail power highway pipe subway tunnel ramp\n"
               "    edit TYPE X0,Z0 X1,Z1  tile the drag's cells only (no price, terrain or bridges)\n"
               "    show [X0,Z0 X1,Z1]     shape/rotation of every piece per level (whole map)\n"
               "    damage LEVEL           road damage share to aim at, 0..1\n"
               "    demolish X,Z           bulldoze the network piece at the cell\n"
               "  --size  city side in cells, 32 to 256 in steps of 32 (64)\n"
               "  --seed  random seed (1)\n"
               "  --funds set the city's funds before the first step\n"
               "  --land  make the whole map flat land of this height (the sea 10 below) first, 0..255\n");
}

// Two values print as "none": the kEmpty marker in min.x, and bounds still as constructed, which
// is how runStep hands them to NetRun. Coordinates hold 256 units a cell, so the shift by 8 gives
// the cell: 1300 prints as 5.
void printBounds(const char* label, const cTW3CityBounds& b) {
  if (b.min.x == goTransitLayer::kEmpty || (b == cTW3CityBounds()))
    std::printf(" %s none", label);
  else
    std::printf(" %s %d,%d-%d,%d", label, int(b.min.x >> 8), int(b.min.z >> 8), int(b.max.x >> 8), int(b.max.z >> 8));
}

// The whole text must be a number, so "0.5x" and an empty word are refused. out keeps its old
// value on failure.
bool parseLevel(const char* text, float& out) {
  if (!text) return false;
  char* end = nullptr;
  const double v = std::strtod(text, &end);
  // isfinite is needed for "nan", which strtod accepts and which would pass both range tests, as
  // comparisons with NaN are false.
  if (!end || end == text || *end || !std::isfinite(v) || v < 0.0 || v > 1.0) return false;
  out = float(v);
  return true;
}

// One step: its words; false (with a message) for bad arguments.
bool runStep(NetRun& run, const std::vector<const char*>& w) {
  // w[0] exists because cmdNet has refused empty steps before it calls this.
  const char* verb = w[0];
  if (!std::strcmp(verb, "edit")) {
    goTransitLayer::e_NetworkType type = goTransitLayer::kNone;
    int32_t a[2], b[2];
    // The word count is tested first, so that w[1] to w[3] are read only when they exist.
    if (w.size() != 4 || !NetRun::ParseType(w[1], type) || !NetRun::ParseCell(w[2], a[0], a[1]) ||
        !NetRun::ParseCell(w[3], b[0], b[1])) {
      std::fprintf(stderr, "tw-sim net edit: expected TYPE X0,Z0 X1,Z1\n");
      return false;
    }
    std::vector<cTW3CityCoord> cells;
    NetRun::DragCells(a[0], a[1], b[0], b[1], nullptr, cells);
    cTW3CityBounds changed;
    run.Edit(type, cells, changed);
    std::printf("edit %s:", NetRun::TypeName(type));
    printBounds("changed", changed);
    std::printf("\n");
    return true;
  }
  if (!std::strcmp(verb, "lay")) {
    goTransitLayer::e_NetworkType type = goTransitLayer::kNone;
    int32_t a[2], b[2], via[2];
    bool hasVia = false, preview = false;
    if (w.size() < 4 || !NetRun::ParseType(w[1], type) || !NetRun::ParseCell(w[2], a[0], a[1]) ||
        !NetRun::ParseCell(w[3], b[0], b[1])) {
      std::fprintf(stderr, "tw-sim net lay: expected TYPE X0,Z0 X1,Z1\n");
      return false;
    }
    // Extra words may come in either order. --via also takes the word after it; if that is missing
    // or no cell, the test fails and --via itself is reported as the bad argument. via stays unset
    // until hasVia is true, so it must not be read before.
    for (size_t i = 4; i < w.size(); ++i) {
      if (!std::strcmp(w[i], "--preview")) preview = true;
      else if (!std::strcmp(w[i], "--via") && i + 1 < w.size() && NetRun::ParseCell(w[i + 1], via[0], via[1]))
        hasVia = true, ++i;
      else {
        std::fprintf(stderr, "tw-sim net lay: bad argument '%s'\n", w[i]);
        return false;
      }
    }
    std::vector<cTW3CityCoord> cells;
    NetRun::DragCells(a[0], a[1], b[0], b[1], hasVia ? via : nullptr, cells);
    NetRun::LayResult r;
    run.Lay(type, cells, preview, r);
    // A refused lay is a result and not an error: the step still returns true and the exit code is
    // unaffected. r.funded separates a lack of money from other refusals.
    std::printf("lay %s %s: %s cost %u", NetRun::TypeName(type), preview ? "preview" : "build",
                r.ok ? "ok" : (r.funded ? "refused" : "refused (funds)"), r.cost);
    printBounds("changed", r.changed);
    std::printf(" good %u bad %u\n", r.good, r.bad);
    return true;
  }
  if (!std::strcmp(verb, "show")) {
    // The default corners span 256 cells a side, the largest city --size allows.
    int32_t a[2] = {0, 0}, b[2] = {255, 255};
    if (w.size() != 1 && (w.size() != 3 || !NetRun::ParseCell(w[1], a[0], a[1]) || !NetRun::ParseCell(w[2], b[0], b[1]))) {
      std::fprintf(stderr, "tw-sim net show: expected [X0,Z0 X1,Z1]\n");
      return false;
    }
    std::fputs(run.Show(a[0], a[1], b[0], b[1]).c_str(), stdout);
    return true;
  }
  if (!std::strcmp(verb, "damage")) {
    float level = 0.0f;
    if (w.size() != 2 || !parseLevel(w[1], level)) {
      std::fprintf(stderr, "tw-sim net damage: expected a LEVEL from 0 to 1\n");
      return false;
    }
    // The share has to be read before Damage, which changes it; the line below prints both values.
    const float before = run.Layer() ? run.Layer()->GetTransitDamage() : 0.0f;
    const float after = run.Damage(level);
    std::printf("damage %.3f: share %.3f -> %.3f of %u roads\n", double(level), double(before), double(after),
                run.Layer() ? run.Layer()->RoadCount() : 0u);
    return true;
  }
  if (!std::strcmp(verb, "demolish")) {
    int32_t x = 0, z = 0;
    if (w.size() != 2 || !NetRun::ParseCell(w[1], x, z)) {
      std::fprintf(stderr, "tw-sim net demolish: expected X,Z\n");
      return false;
    }
    cTW3CityBounds changed;
    // Finding nothing to remove is printed, but the step still counts as done.
    const bool ok = run.Demolish(x, z, changed);
    std::printf("demolish %d,%d: %s", int(x), int(z), ok ? "removed" : "nothing to remove");
    printBounds("changed", changed);
    std::printf("\n");
    return true;
  }
  std::fprintf(stderr, "tw-sim net: unknown step '%s'\n", verb);
  return false;
}

}  // namespace

int cmdNet(int argc, char** argv) {
  static logClient_stderr s_stderrLog;
  logServer::s_setLogLevel(logServer::LEVEL_WARNING);
  long size = 64, seed = 1, funds = -1, land = -1;
  std::string load, save;
  int i = 1;
  // Stops at the first word without a leading "--", which is the first step's verb. Options inside
  // a step, such as --preview, therefore never reach this loop. With "--size 64 lay ...", i goes
  // from 1 to 3 and stays at "lay".
  for (; i < argc && !std::strncmp(argv[i], "--", 2); i += 2) {
    const char* a = argv[i];
    const char* v = i + 1 < argc ? argv[i + 1] : nullptr;
    // --load and --save need only some value, so they test this result; the numeric options
    // replace it with their own check.
    bool ok = v != nullptr;
    // Range and step are both tested: 96 passes, while 100 leaves a remainder of 4 and is refused.
    if (!std::strcmp(a, "--size")) ok = twSimNumber(v, 32, 256, size) && size % 32 == 0;
    else if (!std::strcmp(a, "--seed")) ok = twSimNumber(v, 0, 0xFFFFFFFFL, seed);
    else if (!std::strcmp(a, "--funds")) ok = twSimNumber(v, 0, 0x7FFFFFFFL, funds);
    else if (!std::strcmp(a, "--land")) ok = twSimNumber(v, 0, 255, land);
    else if (!std::strcmp(a, "--load")) { if (ok) load = twSimUserPath(v); }
    else if (!std::strcmp(a, "--save")) { if (ok) save = twSimUserPath(v); }
    else ok = false;
    if (!ok) {
      std::fprintf(stderr, "tw-sim net: bad argument '%s'\n", a);
      netUsage();
      return 2;
    }
  }
  // The steps, split at "+".
  std::vector<std::vector<const char*>> steps(1);
  // The list starts with one empty step and each "+" opens another. A leading, trailing or doubled
  // "+" leaves a step empty, as does giving no steps at all, and the check below catches all of
  // these.
  for (; i < argc; ++i) {
    if (!std::strcmp(argv[i], "+")) steps.emplace_back();
    else steps.back().push_back(argv[i]);
  }
  for (const auto& s : steps)
    if (s.empty()) {
      netUsage();
      return 2;
    }
  if (!HeadlessCity::InitRuntime()) {
    std::fprintf(stderr, "tw-sim: cannot start the file layer or find the data folder (set TARNWICK_DATA)\n");
    return 2;
  }
  // Frees the runtime's factory once the city below is gone.
  struct RuntimeGuard {
    // Locals are destroyed in reverse order, so this must stay declared above sim. It also covers
    // each early return below.
    ~RuntimeGuard() { HeadlessCity::ShutdownRuntime(); }
  } runtime;
  HeadlessCity sim;
  // A loaded city brings its own size and seed, so --size and --seed have no effect together with
  // --load.
  const bool started = load.empty() ? sim.Create((unsigned)size, kPaused, (unsigned)seed)
                                    : sim.Load(load.c_str(), kPaused);
  if (!started) {
    std::fprintf(stderr, "tw-sim net: %s\n", sim.error());
    return 1;
  }
  goCity* city = sim.GetCity();
  // -1 means the option was not given, so --funds 0 does set the funds to zero. This comes after
  // the load and so replaces the saved city's funds.
  if (funds >= 0 && city->GetBudgetLayer()) city->GetBudgetLayer()->SetFunds(funds);
  goTerrainLayer* terrain = city->GetTerrainLayer();
  if (land >= 0 && terrain && terrain->IsReady()) {
    // Land at 50 puts the sea at 40. Land of 10 or less puts it at 0, as a negative difference
    // would wrap in uint16_t: 8 - 10 would become 65534.
    terrain->SetGlobalSeaLevel(uint16_t(land > 10 ? land - 10 : 0));
    terrain->SetVertexAltitude(0, 0, terrain->VertexCountX() - 1, terrain->VertexCountZ() - 1, (uint8_t)land);
  }
  NetRun run(city);
  if (!run.Layer()) {
    std::fprintf(stderr, "tw-sim net: the city has no transit layer\n");
    return 1;
  }
  // Arguments are checked only when a step's turn comes, so steps before a bad one have already
  // run and printed.
  for (const auto& s : steps)
    if (!runStep(run, s)) {
      netUsage();
      return 2;
    }
  if (!save.empty() && !sim.Save(save.c_str())) {
    std::fprintf(stderr, "tw-sim net: cannot save '%s': %s\n", save.c_str(), sim.error());
    return 1;
  }
  return 0;
}
