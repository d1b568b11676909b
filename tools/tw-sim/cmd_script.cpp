// tw-sim script: runs a tutorial or scenario script on a city without a
// screen for a number of days and prints the step trace, the conditions
// asked each day with their answers, the objective lines and the verdict.
// The steps that need a finger get a scripted stand-in (Continue pressed,
// the asked speed set, a zone step's area zoned); --moves adds a player's
// dated moves (tw-sim grow's verbs), each before its day of the run.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "game/shell/tarnwick_headlesscity.h"
#include "game/shell/tarnwick_headlessscript.h"
#include "game/zone/tarnwick_growrun.h"
#include "platform/log/logClient.h"
#include "platform/log/logServer.h"
#include "tw_sim_args.h"

using namespace Tarnwick;

namespace {

// Loads a script onto a new or saved city, runs it for a number of days and prints its trace and
// verdict. Without moves the whole span is a single HeadlessScript::Run call. With moves, GrowRun
// and HeadlessScript take turns on the same city, moves first and then one day, until the days are
// used up or the script ends. Failures after the runtime has started set rc instead of returning,
// so that control always reaches ShutdownRuntime.
void usage(FILE* out) {
  std::fprintf(out,
               "usage: tw-sim script FILE [--days N] [--size N] [--seed S] [--load SAVE] [--save SAVE]\n"
               "                      [--moves FILE]\n"
               "  runs the tutorial or scenario script FILE on a new city (or SAVE) for N days (365),\n"
               "  printing steps, conditions, objectives and the verdict; --save writes the city at the end;\n"
               "  --moves plays lines 'DAY VERB ARGS' (tw-sim grow's verbs) before day DAY of the run (0 first)\n");
}

// The trace callback for SetTrace. The unnamed first parameter is the context pointer, which is
// not needed here and is given as nullptr.
void printLine(void*, const char* line) { std::printf("%s\n", line); }

// The whole text must be a decimal number from lo to hi: "12x", an empty word and a missing value
// all fail. out may already be overwritten when this returns false, so it must not be used then.
bool number(const char* text, long lo, long hi, long& out) {
  if (!text) return false;
  char* end = nullptr;
  out = std::strtol(text, &end, 10);
  return end && end != text && !*end && out >= lo && out <= hi;
}

// The error_code form makes a failure give an empty path instead of throwing.
std::string absolute(const char* path) {
  std::error_code ec;
  return std::filesystem::absolute(path, ec).string();
}

}  // namespace

int cmdScript(int argc, char** argv) {
  static logClient_stderr s_stderrLog;
  logServer::s_setLogLevel(logServer::LEVEL_WARNING);
  const char* file = nullptr;
  const char* load = nullptr;
  const char* save = nullptr;
  const char* movesFile = nullptr;
  long days = 365, size = 64, seed = 1;
  for (int i = 1; i < argc; ++i) {
    const char* v = i + 1 < argc ? argv[i + 1] : nullptr;
    bool ok = true;
    // Help that was asked for goes to stdout with exit code 0, and no script file is needed; the
    // usage shown for mistakes goes to stderr with 2.
    if (!std::strcmp(argv[i], "--help")) {
      usage(stdout);
      return 0;
    } else if (!std::strcmp(argv[i], "--days")) ok = number(v, 0, 100000, days), ++i;
    else if (!std::strcmp(argv[i], "--size")) ok = number(v, 32, 256, size), ++i;
    else if (!std::strcmp(argv[i], "--seed")) ok = number(v, 0, 0x7FFFFFFF, seed), ++i;
    else if (!std::strcmp(argv[i], "--load") && v) load = v, ++i;
    else if (!std::strcmp(argv[i], "--save") && v) save = v, ++i;
    else if (!std::strcmp(argv[i], "--moves") && v) movesFile = v, ++i;
    else if (!file && argv[i][0] != '-') file = argv[i];
    else ok = false;
    if (!ok) {
      std::fprintf(stderr, "tw-sim script: bad argument '%s'\n", argv[i]);
      usage(stderr);
      return 2;
    }
  }
  if (!file) {
    usage(stderr);
    return 2;
  }
  const std::string scriptPath = absolute(file);
  std::string movesText;
  // Read before the runtime starts, so an unreadable file ends the command before a city is made.
  // The moves are parsed later, once there is a city for GrowRun.
  if (movesFile && !twSimReadFile(movesFile, movesText)) {
    std::fprintf(stderr, "tw-sim script: cannot read '%s'\n", movesFile);
    return 2;
  }
  if (!HeadlessCity::InitRuntime()) {
    std::fprintf(stderr, "tw-sim: cannot start the file layer or find the data folder (set TARNWICK_DATA)\n");
    return 2;
  }
  // The block below sets the lifetimes: sim, run and moves are destroyed at its closing brace,
  // before ShutdownRuntime is called. A return from inside it would skip that call.
  int rc = 0;
  {
    HeadlessCity sim;
    // --size and --seed count only for a new city; a loaded one ignores them.
    const bool made = load ? sim.Load(absolute(load).c_str(), kLlama) : sim.CreateThroughStates(unsigned(size), kLlama, unsigned(seed));
    if (!made) {
      std::fprintf(stderr, "tw-sim script: %s\n", sim.error());
      rc = 1;
    } else {
      HeadlessScript run(sim);
      GrowRun moves(sim);
      // Set before Load and Run, so that lines from either are printed.
      run.SetTrace(printLine, nullptr);
      // The second argument is true for a new city and false for one loaded from a save.
      if (!run.Load(scriptPath.c_str(), load == nullptr)) {
        std::fprintf(stderr, "tw-sim script: %s\n", run.error());
        rc = 1;
      } else if (movesFile && !moves.Load(movesText)) {
        std::fprintf(stderr, "tw-sim script: %s: %s\n", movesFile, moves.error().c_str());
        rc = 2;
      } else {
        unsigned passed = 0;
        // Run returns the days that really passed, which can be fewer than asked if the script
        // ends early.
        if (!movesFile) passed = run.Run(unsigned(days));
        // Day by day, each day's moves first.
        while (movesFile && passed < unsigned(days) && run.IsRunning()) {
          // passed is the number of days already run, so the first call plays the moves of day 0
          // before any day has gone by.
          if (!moves.RunMoves(passed)) {
            std::fprintf(stderr, "tw-sim script: %s: %s\n", movesFile, moves.error().c_str());
            rc = 1;
            break;
          }
          // Without this break a day that does not pass would leave passed unchanged, and the loop
          // would play the same moves again without end.
          if (run.Run(1) == 0) break;
          ++passed;
        }
        std::printf("%u days; script %s; verdict %s\n", passed, run.IsRunning() ? "running" : "ended",
                    run.verdict() == HeadlessScript::kWin    ? "win"
                    : run.verdict() == HeadlessScript::kLose ? "lose"
                                                             : "none");
        // Reached after a failed move as well: the loop is left by break, so the verdict is
        // printed and the city saved as it stands, while rc stays 1.
        if (save && !sim.Save(absolute(save).c_str())) {
          std::fprintf(stderr, "tw-sim script: %s\n", sim.error());
          rc = 1;
        }
      }
    }
  }
  HeadlessCity::ShutdownRuntime();
  return rc;
}
