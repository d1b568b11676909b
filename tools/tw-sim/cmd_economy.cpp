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
#include "platform/serial/IInstanceObject.h"
#include "tw_sim_args.h"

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
  if (scriptFile) {
    if (!twSimReadFile(scriptFile, script)) {
      std::fprintf(stderr, "tw-sim economy: cannot read '%s'\n", scriptFile);
      return 2;
    }
  }
  if (!HeadlessCity::InitRuntime()) {
    std::fprintf(stderr, "tw-sim: cannot start the file layer or find the data folder (set TARNWICK_DATA)\n");
    return 2;
  }
  static AssetFactory s_instances("InstanceObjects", 31);
  if (!IInstanceObject::GetFactory()) IInstanceObject::SetFactory(&s_instances);
  HeadlessCity sim;
  if (!sim.Create(unsigned(size), kAfricanSwallow, unsigned(seed))) {
    std::fprintf(stderr, "tw-sim economy: %s\n", sim.error());
    return 1;
  }
  EconomyRun run(sim);
  if (!run.Load(script)) {
    std::fprintf(stderr, "tw-sim economy: %s\n", run.error().c_str());
    return 2;
  }
  std::string out;
  const bool ok = run.Run(unsigned(months), out);
  std::fputs(out.c_str(), stdout);
  if (!ok) {
    std::fprintf(stderr, "tw-sim economy: %s\n", run.error().c_str());
    return 1;
  }
  return 0;
}
