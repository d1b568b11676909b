// tw-sim economy: a new headless city runs a script of dated verbs (place
// buildings, set taxes and funding, enact ordinances, issue bonds) for a
// number of months, one line a month with the valves, the population, the
// world population, unemployment and the budget.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "game/shell/tarnwick_headlesscity.h"
#include "game/sim/tarnwick_economyrun.h"
#include "tw_sim_args.h"
#include "tw_sim_script.h"

using namespace Tarnwick;

int cmdEconomy(int argc, char** argv) {
  long size = 64, months = 12, seed = 1;
  const char* scriptFile = nullptr;
  for (int i = 1; i < argc; ++i) {
    const char* v = i + 1 < argc ? argv[i + 1] : nullptr;
    bool ok = true;
    if (!std::strcmp(argv[i], "--size")) ok = twSimNumber(v, 32, 256, size) && size % 32 == 0, ++i;
    else if (!std::strcmp(argv[i], "--months")) ok = twSimNumber(v, 0, 12000, months), ++i;
    else if (!std::strcmp(argv[i], "--seed")) ok = twSimNumber(v, 0, 0xFFFFFFFFL, seed), ++i;
    else if (!std::strcmp(argv[i], "--script")) ok = v != nullptr, scriptFile = v, ++i;
    else ok = false;
    if (!ok) {
      std::fprintf(stderr, "usage: tw-sim economy [--size N] [--months N] [--seed S] [--script FILE]\n"
                           "  script lines 'MONTH VERB ARGS', run at the start of that month (0 first):\n"
                           "  place CLASS X Z W D | fill CLASS X0 Z0 X1 Z1 | the budget's verbs\n");
      return 2;
    }
  }
  std::string script;
  HeadlessCity sim;
  if (const int rc = twSimScriptCity("economy", scriptFile, size, seed, script, sim)) return rc;
  EconomyRun run(sim);
  return twSimRunScript("economy", run, script, unsigned(months));
}
