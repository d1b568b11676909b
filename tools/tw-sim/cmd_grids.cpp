// tw-sim grids: a new headless city runs a script of dated verbs (place
// buildings, mark radioactive or littered cells) for a number of days, one
// line a month with the grid layers' averages, the garbage figures and the
// mayor's rating, and draws one layer's grid as a PNG at the end.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "game/shell/tarnwick_headlesscity.h"
#include "game/sim/tarnwick_gridsrun.h"
#include "tw_sim_args.h"
#include "tw_sim_script.h"

using namespace Tarnwick;

int cmdGrids(int argc, char** argv) {
  long size = 64, days = 60, seed = 1;
  const char* scriptFile = nullptr;
  const char* dump = nullptr;
  const char* outFile = nullptr;
  const char* saveFile = nullptr;
  for (int i = 1; i < argc; ++i) {
    const char* v = i + 1 < argc ? argv[i + 1] : nullptr;
    bool ok = true;
    if (!twSimScriptOption(argc, argv, i, size, days, seed, scriptFile, ok)) {
      if (!std::strcmp(argv[i], "--dump")) ok = v != nullptr, dump = v, ++i;
      else if (!std::strcmp(argv[i], "--out")) ok = v != nullptr, outFile = v, ++i;
      else if (!std::strcmp(argv[i], "--save")) ok = v != nullptr, saveFile = v, ++i;
      else ok = false;
    }
    if (!ok) {
      std::fprintf(stderr,
                   "usage: tw-sim grids [--size N] [--days N] [--seed S] [--script FILE] [--dump LAYER --out FILE.png]"
                   " [--save FILE]\n"
                   "  script lines 'DAY VERB ARGS', run before that day (0 first):\n"
                   "  place CLASS X Z W D | radioactive X Z | litter X Z N |\n"
                   "  dispatch police|fire X Z | revoke police|fire X Z\n"
                   "  layers: %s\n",
                   GridsRun::LayerNames());
      return 2;
    }
  }
  if ((dump == nullptr) != (outFile == nullptr)) {
    std::fprintf(stderr, "tw-sim grids: --dump and --out go together\n");
    return 2;
  }
  std::string script;
  HeadlessCity sim;
  if (const int rc = twSimScriptCity("grids", scriptFile, size, seed, script, sim)) return rc;
  GridsRun run(sim);
  if (const int rc = twSimRunScript("grids", run, script, unsigned(days))) return rc;
  if (dump && !run.Dump(dump, twSimUserPath(outFile).c_str())) {
    std::fprintf(stderr, "tw-sim grids: %s\n", run.error().c_str());
    return 1;
  }
  if (saveFile && !sim.Save(twSimUserPath(saveFile).c_str())) {
    std::fprintf(stderr, "tw-sim grids: %s\n", sim.error());
    return 1;
  }
  return 0;
}
