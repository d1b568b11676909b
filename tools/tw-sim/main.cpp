// tw-sim: creates a city of a given size without a screen from the game data
// file (or loads a saved one), runs it for a number of days at a speed with a fixed seed, prints
// the step and event trace on request, and saves the city at the end.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include <unistd.h>

#include "game/city/tarnwick_gocity.h"
#include "game/shell/tarnwick_headlesscity.h"
#include "platform/log/logClient.h"
#include "platform/log/logServer.h"
#include "../tool_help.h"
#include "tw_sim_args.h"

using namespace Tarnwick;

// The first arguments are matched against kCommands, and a matching command gets the rest and
// supplies the exit code. With no match the arguments are options of a plain run, which makes or
// loads one city, runs its days, saves it if asked and prints the date. The start folder is
// recorded ahead of both ways, since file names given by the user are resolved against it. The
// functions declared here share one signature so that the table can hold them.
int cmdTerrainEdit(int, char**);
int cmdTerrainGen(int, char**);
int cmdEconomy(int, char**);
int cmdGrids(int, char**);
int cmdScenario(int, char**);
int cmdNew(int, char**);
int cmdLoad(int, char**);
int cmdNet(int, char**);
int cmdGrow(int, char**);
int cmdPower(int, char**);
int cmdWater(int, char**);
int cmdNetCity(int, char**);
int cmdTraffic(int, char**);
int cmdTrip(int, char**);
int cmdPlan(int, char**);
int cmdSoak(int, char**);
int cmdCheckData(int, char**);
int cmdAdvise(int, char**);
int cmdScript(int, char**);
int cmdDisaster(int, char**);
int cmdStreets(int, char**);

namespace {

// The sub-commands: the word (or two) that names each and the function that
// runs it on the arguments from its last word on (argv[0] is that word).
struct SubCommand {
  const char* name;
  // Null for a one-word command; main takes the number of words from it.
  const char* second;
  // The result becomes the exit code, except when main asks for help.
  int (*run)(int, char**);
};
// The two terrain rows differ only in the second word. "terrain" alone matches neither and is
// reported as a bad argument of the plain run.
const SubCommand kCommands[] = {
    {"terrain", "edit", cmdTerrainEdit}, {"terrain", "gen", cmdTerrainGen}, {"economy", nullptr, cmdEconomy},
    {"grids", nullptr, cmdGrids},        {"scenario", nullptr, cmdScenario}, {"new", nullptr, cmdNew},
    {"load", nullptr, cmdLoad},          {"net", nullptr, cmdNet},           {"grow", nullptr, cmdGrow},
    {"power", nullptr, cmdPower},        {"water", nullptr, cmdWater},       {"netcity", nullptr, cmdNetCity},
    {"traffic", nullptr, cmdTraffic},    {"trip", nullptr, cmdTrip},         {"plan", nullptr, cmdPlan},
    {"soak", nullptr, cmdSoak},          {"check-data", nullptr, cmdCheckData}, {"advise", nullptr, cmdAdvise},
    {"script", nullptr, cmdScript},
    {"disaster", nullptr, cmdDisaster},
    {"streets", nullptr, cmdStreets},
};

// The command list in this text is written by hand, so a new row in kCommands has to be added here
// as well.
void usage(FILE* out) {
  std::fprintf(out,
               "usage: tw-sim [--size N] [--speed S] [--days D] [--seed X] [--trace]\n"
               "              [--load FILE] [--save FILE]\n"
               "  --size   city side in cells, 32 to 256 in steps of 32 (64)\n"
               "  --speed  0 snail .. 4 fastest (4)\n"
               "  --days   days to run (0)\n"
               "  --seed   random seed (1)\n"
               "  --trace  print the step and event trace\n"
               "  --load   start from a saved city instead of a new one\n"
               "  --save   write the city to FILE at the end\n"
               "       tw-sim COMMAND ... [--help]\n"
               "  commands: terrain edit, terrain gen, economy, grids, scenario, new, load, net, grow,\n"
               "  power, water, netcity, traffic, trip, plan, advise, soak, check-data, script, disaster, streets\n"
               "  (each gives its own usage)\n");
}

// The whole text must be a number: "12x" stops at the x and an empty text has no digits, so both
// fail. out may be overwritten even on failure.
bool number(const char* text, long lo, long hi, long& out) {
  if (!text) return false;
  char* end = nullptr;
  out = std::strtol(text, &end, 10);
  return end && end != text && !*end && out >= lo && out <= hi;
}

void printLine(void*, const char* line) { std::printf("%s\n", line); }

}  // namespace

int main(int argc, char** argv) {
  std::error_code ec;
  // With the error code current_path gives an empty path on failure instead of throwing, and
  // twSimUserPath then leaves relative names as they are.
  twSimStartFolder() = std::filesystem::current_path(ec);
  for (const SubCommand& c : kCommands) {
    const int words = c.second ? 2 : 1;
    // The count is tested first so that the words compared exist; argv[0] is the program and is
    // not counted in words.
    if (argc <= words || std::strcmp(argv[1], c.name) || (c.second && std::strcmp(argv[2], c.second))) continue;
    // For "tw-sim terrain edit --size 64" this points at "edit" and count is 3.
    char** args = argv + words;
    const int count = argc - words;
    if (!twToolAsksForHelp(count, args)) return c.run(count, args);
    // Every command answers an argument it does not take with its usage on
    // standard error and exit code 2: asked for help, it gives that usage on
    // standard output, and the answer is 0.
    std::fflush(stderr);
    // Standard error is not restored, as the process ends after this one command.
    dup2(STDOUT_FILENO, STDERR_FILENO);
    char help[] = "--help";
    // The user's other arguments are left out, so the command sees only its name and --help.
    char* helpArgs[] = {args[0], help, nullptr};
    const int rc = c.run(2, helpArgs);
    return rc == 2 || rc == 0 ? 0 : 1;
  }
  if (twToolAsksForHelp(argc, argv)) {
    usage(stdout);
    return 0;
  }
  static logClient_stderr s_stderrLog;
  logServer::s_setLogLevel(logServer::LEVEL_WARNING);
  long size = 64, speed = 4, days = 0, seed = 1;
  bool trace = false;
  const char* load = nullptr;
  const char* save = nullptr;
  for (int i = 1; i < argc; ++i) {
    const char* a = argv[i];
    // Null when the option comes last, which makes every option that needs a value fail.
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
      // a was taken before i moved on, so the message names the option even when its value is at
      // fault.
      std::fprintf(stderr, "tw-sim: bad argument '%s'\n", a);
      usage(stderr);
      return 2;
    }
  }
  // Kept in named strings because their c_str() pointers are used further down; load and save
  // still tell whether the option was given.
  const std::string loadPath = load ? twSimUserPath(load) : std::string();
  const std::string savePath = save ? twSimUserPath(save) : std::string();
  if (!HeadlessCity::InitRuntime()) {
    std::fprintf(stderr, "tw-sim: cannot start the file layer or find the data folder (set TARNWICK_DATA)\n");
    return 2;
  }
  HeadlessCity sim;
  if (trace) sim.SetTrace(&printLine, nullptr);
  // A loaded city takes only the speed; --size and --seed have no effect on it.
  const bool made = load ? sim.Load(loadPath.c_str(), (tGameSpeed)speed)
                         : sim.Create((unsigned)size, (tGameSpeed)speed, (unsigned)seed);
  // Each step runs only if the one before succeeded, so a failed run never reaches the save.
  if (!made || !sim.RunDays((unsigned)days) || (save && !sim.Save(savePath.c_str()))) {
    std::fprintf(stderr, "tw-sim: %s\n", sim.error());
    return 1;
  }
  unsigned month = 0, day = 0, year = 0;
  // The month comes first in this call, while the line printed starts with the year, as in
  // 2003-04-07.
  sim.GetCity()->GetDate(month, day, year);
  std::printf("date %04u-%02u-%02u\n", year, month, day);
  return 0;
}
