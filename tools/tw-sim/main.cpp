// tw-sim: creates a city of a given size without a screen from the game data
// file (or loads a saved one), runs it for a number of days at a speed with a fixed seed, prints
// the step and event trace on request, and saves the city at the end.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "game/city/tarnwick_gocity.h"
#include "game/shell/tarnwick_headlesscity.h"
#include "platform/log/logClient.h"
#include "platform/log/logServer.h"
#include "tw_sim_args.h"

using namespace Tarnwick;

namespace {

void usage() {
  std::fprintf(stderr,
               "usage: tw-sim [--size N] [--speed S] [--days D] [--seed X] [--trace]\n"
               "              [--load FILE] [--save FILE]\n"
               "  --size   city side in cells, 32 to 256 in steps of 32 (64)\n"
               "  --speed  0 snail .. 4 fastest (4)\n"
               "  --days   days to run (0)\n"
               "  --seed   random seed (1)\n"
               "  --trace  print the step and event trace\n"
               "  --load   start from a saved city instead of a new one\n"
               "  --save   write the city to FILE at the end\n");
}

bool number(const char* text, long lo, long hi, long& out) {
  if (!text) return false;
  char* end = nullptr;
  out = std::strtol(text, &end, 10);
  return end && end != text && !*end && out >= lo && out <= hi;
}

void printLine(void*, const char* line) { std::printf("%s\n", line); }

// A file named on the command line, made absolute: the run works in the
// bundle root, not where it was started.
std::string absolute(const char* path) {
  std::error_code ec;
  const std::filesystem::path p = std::filesystem::absolute(path, ec);
  return ec ? std::string(path) : p.string();
}

}  // namespace

int main(int argc, char** argv) {
  std::error_code ec;
  twSimStartFolder() = std::filesystem::current_path(ec);
  if (argc > 2 && !std::strcmp(argv[1], "terrain") && !std::strcmp(argv[2], "edit")) { int cmdTerrainEdit(int, char**); return cmdTerrainEdit(argc - 2, argv + 2); }
  if (argc > 1 && !std::strcmp(argv[1], "economy")) { int cmdEconomy(int, char**); return cmdEconomy(argc - 1, argv + 1); }
  if (argc > 1 && !std::strcmp(argv[1], "grids")) { int cmdGrids(int, char**); return cmdGrids(argc - 1, argv + 1); }
  if (argc > 1 && !std::strcmp(argv[1], "scenario")) { int cmdScenario(int, char**); return cmdScenario(argc - 1, argv + 1); }
  if (argc > 2 && !std::strcmp(argv[1], "terrain") && !std::strcmp(argv[2], "gen")) { int cmdTerrainGen(int, char**); return cmdTerrainGen(argc - 2, argv + 2); }
  if (argc > 1 && !std::strcmp(argv[1], "new")) { int cmdNew(int, char**); return cmdNew(argc - 1, argv + 1); }
  if (argc > 1 && !std::strcmp(argv[1], "load")) { int cmdLoad(int, char**); return cmdLoad(argc - 1, argv + 1); }
  if (argc > 1 && !std::strcmp(argv[1], "net")) { int cmdNet(int, char**); return cmdNet(argc - 1, argv + 1); }
  if (argc > 1 && !std::strcmp(argv[1], "grow")) { int cmdGrow(int, char**); return cmdGrow(argc - 1, argv + 1); }
  if (argc > 1 && !std::strcmp(argv[1], "power")) { int cmdPower(int, char**); return cmdPower(argc - 1, argv + 1); }
  if (argc > 1 && !std::strcmp(argv[1], "water")) { int cmdWater(int, char**); return cmdWater(argc - 1, argv + 1); }
  if (argc > 1 && !std::strcmp(argv[1], "netcity")) { int cmdNetCity(int, char**); return cmdNetCity(argc - 1, argv + 1); }
  if (argc > 1 && !std::strcmp(argv[1], "traffic")) { int cmdTraffic(int, char**); return cmdTraffic(argc - 1, argv + 1); }
  if (argc > 1 && !std::strcmp(argv[1], "plan")) { int cmdPlan(int, char**); return cmdPlan(argc - 1, argv + 1); }
  if (argc > 1 && !std::strcmp(argv[1], "soak")) { int cmdSoak(int, char**); return cmdSoak(argc - 1, argv + 1); }
  if (argc > 1 && !std::strcmp(argv[1], "check-data")) { int cmdCheckData(int, char**); return cmdCheckData(argc - 1, argv + 1); }
  if (argc > 1 && !std::strcmp(argv[1], "trip")) { int cmdTrip(int, char**); return cmdTrip(argc - 1, argv + 1); }
  static logClient_stderr s_stderrLog;
  logServer::s_setLogLevel(logServer::LEVEL_WARNING);
  long size = 64, speed = 4, days = 0, seed = 1;
  bool trace = false;
  const char* load = nullptr;
  const char* save = nullptr;
  for (int i = 1; i < argc; ++i) {
    const char* a = argv[i];
    const char* v = i + 1 < argc ? argv[i + 1] : nullptr;
    bool ok = true;
    if (!std::strcmp(a, "--size")) ok = number(v, 32, 256, size), ++i;
    else if (!std::strcmp(a, "--speed")) ok = number(v, 0, 4, speed), ++i;
    else if (!std::strcmp(a, "--days")) ok = number(v, 0, 100000000L, days), ++i;
    else if (!std::strcmp(a, "--seed")) ok = number(v, 0, 0xFFFFFFFFL, seed), ++i;
    else if (!std::strcmp(a, "--load")) ok = v != nullptr, load = v, ++i;
    else if (!std::strcmp(a, "--save")) ok = v != nullptr, save = v, ++i;
    else if (!std::strcmp(a, "--trace")) trace = true;
    else ok = false;
    if (!ok) {
      std::fprintf(stderr, "tw-sim: bad argument '%s'\n", a);
      usage();
      return 2;
    }
  }
  const std::string loadPath = load ? absolute(load) : std::string();
  const std::string savePath = save ? absolute(save) : std::string();
  if (!HeadlessCity::InitRuntime()) {
    std::fprintf(stderr, "tw-sim: cannot start the file layer or find the data folder (set TARNWICK_DATA)\n");
    return 2;
  }
  HeadlessCity sim;
  if (trace) sim.SetTrace(&printLine, nullptr);
  const bool made = load ? sim.Load(loadPath.c_str(), (tGameSpeed)speed)
                         : sim.Create((unsigned)size, (tGameSpeed)speed, (unsigned)seed);
  if (!made || !sim.RunDays((unsigned)days) || (save && !sim.Save(savePath.c_str()))) {
    std::fprintf(stderr, "tw-sim: %s\n", sim.error());
    return 1;
  }
  unsigned month = 0, day = 0, year = 0;
  sim.GetCity()->GetDate(month, day, year);
  std::printf("date %04u-%02u-%02u\n", year, month, day);
  return 0;
}
