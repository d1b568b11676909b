// tw-sim grow: a new headless city runs a script of dated verbs (zone land,
// lay networks, place buildings, build plants) for a number of days; at the
// end of every development pass it prints the results per zone type and the
// zone buildings per class and state, and it can draw the occupancy as a
// picture. A land scenario script (trees, the airport, seaport and landfill
// zones, single vertices, more days) can run on the grown city after the
// script, and the city can be saved at the end.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "game/net/tarnwick_netcityrun.h"
#include "game/shell/tarnwick_headlesscity.h"
#include "game/shell/tarnwick_landscenario.h"
#include "game/zone/tarnwick_growrun.h"
#include "platform/log/logClient.h"
#include "tw_sim_args.h"
#include "tw_sim_script.h"

using namespace Tarnwick;

int cmdGrow(int argc, char** argv) {
  long size = 64, days = 60, seed = 1;
  const char* scriptFile = nullptr;
  const char* mapFile = nullptr;
  const char* landFile = nullptr;
  const char* saveFile = nullptr;
  for (int i = 1; i < argc; ++i) {
    const char* v = i + 1 < argc ? argv[i + 1] : nullptr;
    bool ok = true;
    if (!twSimScriptOption(argc, argv, i, size, days, seed, scriptFile, ok)) {
      if (!std::strcmp(argv[i], "--map")) ok = v != nullptr, mapFile = v, ++i;
      else if (!std::strcmp(argv[i], "--land")) ok = v != nullptr, landFile = v, ++i;
      else if (!std::strcmp(argv[i], "--save")) ok = v != nullptr, saveFile = v, ++i;
      else ok = false;
    }
    if (!ok) {
      std::fprintf(stderr,
                   "usage: tw-sim grow [--size N] [--days N] [--seed S] [--script FILE] [--map FILE.png]\n"
                   "                   [--land FILE] [--save FILE]\n"
                   "  script lines 'DAY VERB ARGS', run before that day (0 first):\n"
                   "  zone ResLow..IndHigh|none X0 Z0 X1 Z1 | lay NETWORK X0 Z0 X1 Z1 | place CLASS X Z W D |\n"
                   "  build DATAFILE X Z | sea ALT | terrain X0 Z0 X1 Z1 ALT | pond X Z\n"
                   "  --land runs a land scenario script (tw-sim scenario's verbs) on the city\n"
                   "  after the script's days; --save writes the city at the end\n");
      return 2;
    }
  }
  // The engine's warnings (a family that does not load, a refused site) to stderr.
  static logClient_stderr s_stderrLog;
  logServer::s_setLogLevel(logServer::LEVEL_WARNING);
  std::string script;
  HeadlessCity sim;
  if (const int rc = twSimScriptCity("grow", scriptFile, size, seed, script, sim)) return rc;
  GrowRun run(sim);
  if (const int rc = twSimRunScript("grow", run, script, unsigned(days))) return rc;
  if (landFile) {
    std::string land;
    if (!twSimReadFile(landFile, land)) {
      std::fprintf(stderr, "tw-sim grow: cannot read '%s'\n", landFile);
      return 2;
    }
    LandScenario scenario(sim);
    if (!scenario.Run(land)) {
      std::fprintf(stderr, "tw-sim grow: %s: %s\n", landFile, scenario.error().c_str());
      return 1;
    }
  }
  // What the zones are served with: the power and water layers' figures.
  const NetCityRun utilities(sim);
  std::fputs(("at the end\n" + run.PassLines() + "  " + utilities.PowerReport() + "  " + utilities.WaterReport()).c_str(),
             stdout);
  if (mapFile && !run.Map(twSimUserPath(mapFile).c_str())) {
    std::fprintf(stderr, "tw-sim grow: %s\n", run.error().c_str());
    return 1;
  }
  if (saveFile && !sim.Save(twSimUserPath(saveFile).c_str())) {
    std::fprintf(stderr, "tw-sim grow: %s\n", sim.error());
    return 1;
  }
  return 0;
}
