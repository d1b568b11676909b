// tw-sim script: runs a tutorial or scenario script on a city without a
// screen for a number of days and prints the step trace, the conditions
// asked each day with their answers, the objective lines and the verdict.
// The steps that need a finger get a scripted stand-in (Continue pressed,
// the asked speed set, a zone step's area zoned).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "game/shell/tarnwick_headlesscity.h"
#include "game/shell/tarnwick_headlessscript.h"
#include "platform/log/logClient.h"
#include "platform/log/logServer.h"

using namespace Tarnwick;

namespace {

void usage(FILE* out) {
  std::fprintf(out,
               "usage: tw-sim script FILE [--days N] [--size N] [--seed S] [--load SAVE] [--save SAVE]\n"
               "  runs the tutorial or scenario script FILE on a new city (or SAVE) for N days (365),\n"
               "  printing steps, conditions, objectives and the verdict; --save writes the city at the end\n");
}

void printLine(void*, const char* line) { std::printf("%s\n", line); }

bool number(const char* text, long lo, long hi, long& out) {
  if (!text) return false;
  char* end = nullptr;
  out = std::strtol(text, &end, 10);
  return end && end != text && !*end && out >= lo && out <= hi;
}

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
  long days = 365, size = 64, seed = 1;
  for (int i = 1; i < argc; ++i) {
    const char* v = i + 1 < argc ? argv[i + 1] : nullptr;
    bool ok = true;
    if (!std::strcmp(argv[i], "--help")) {
      usage(stdout);
      return 0;
    } else if (!std::strcmp(argv[i], "--days")) ok = number(v, 0, 100000, days), ++i;
    else if (!std::strcmp(argv[i], "--size")) ok = number(v, 32, 256, size), ++i;
    else if (!std::strcmp(argv[i], "--seed")) ok = number(v, 0, 0x7FFFFFFF, seed), ++i;
    else if (!std::strcmp(argv[i], "--load") && v) load = v, ++i;
    else if (!std::strcmp(argv[i], "--save") && v) save = v, ++i;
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
  if (!HeadlessCity::InitRuntime()) {
    std::fprintf(stderr, "tw-sim: cannot start the file layer or find the data folder (set TARNWICK_DATA)\n");
    return 2;
  }
  int rc = 0;
  {
    HeadlessCity sim;
    const bool made = load ? sim.Load(absolute(load).c_str(), kLlama) : sim.CreateThroughStates(unsigned(size), kLlama, unsigned(seed));
    if (!made) {
      std::fprintf(stderr, "tw-sim script: %s\n", sim.error());
      rc = 1;
    } else {
      HeadlessScript run(sim);
      run.SetTrace(printLine, nullptr);
      if (!run.Load(scriptPath.c_str(), load == nullptr)) {
        std::fprintf(stderr, "tw-sim script: %s\n", run.error());
        rc = 1;
      } else {
        const unsigned passed = run.Run(unsigned(days));
        std::printf("%u days; script %s; verdict %s\n", passed, run.IsRunning() ? "running" : "ended",
                    run.verdict() == HeadlessScript::kWin    ? "win"
                    : run.verdict() == HeadlessScript::kLose ? "lose"
                                                             : "none");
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
