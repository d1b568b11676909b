// tw-sim plan: the planned city of the soak laid on a new city, the steps of
// every year at once, and saved, so that it can be loaded, run and looked at.
#include <cstdio>
#include <cstring>
#include <string>

#include "game/shell/tarnwick_headlesscity.h"
#include "game/shell/tarnwick_soakrun.h"
#include "tw_sim_args.h"

using namespace Tarnwick;

int cmdPlan(int argc, char** argv) {
  long size = 128, seed = 1;
  const char* out = "plan.sav";
  for (int i = 1; i < argc; ++i) {
    const char* v = i + 1 < argc ? argv[i + 1] : nullptr;
    bool ok = true;
    if (!std::strcmp(argv[i], "--size")) ok = twSimNumber(v, 64, 256, size) && size % 32 == 0, ++i;
    else if (!std::strcmp(argv[i], "--seed")) ok = twSimNumber(v, 0, 0xFFFFFFFFL, seed), ++i;
    else if (!std::strcmp(argv[i], "--out")) ok = v != nullptr, out = v, ++i;
    else ok = false;
    if (!ok) {
      std::fprintf(stderr, "usage: tw-sim plan [--size N] [--seed S] [--out FILE]\n"
                           "  lays the soak's planned city on a new city (64 to 256 cells a side, a multiple\n"
                           "  of 32; 128) and saves it to FILE (plan.sav)\n");
      return 2;
    }
  }
  const std::string path = twSimUserPath(out);
  TwSimRuntime runtime;
  if (!runtime.ok) return 2;
  HeadlessCity sim;
  std::string why;
  SoakRun run(sim);
  bool ok = sim.Create(unsigned(size), kAfricanSwallow, unsigned(seed)) && run.Lay(why);
  for (int32_t year = 1; ok && year <= SoakRun::LastYearOf(int32_t(size)); ++year) ok = run.LayYear(year, why);
  if (!ok || !sim.Save(path.c_str())) {
    std::fprintf(stderr, "tw-sim plan: %s%s\n", sim.error(), why.c_str());
    return 1;
  }
  std::printf("the planned %ld city saved to %s\n", size, path.c_str());
  return 0;
}
