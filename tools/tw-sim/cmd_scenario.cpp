// tw-sim scenario: runs a land scenario script (zone, place, bulldoze,
// demolish, run and their set-up verbs) on a new headless city, printing
// what each line did, then checks that the development pass handed every
// zoned cell to the recording developer exactly once a pass.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "game/shell/tarnwick_headlesscity.h"
#include "game/shell/tarnwick_landscenario.h"

using namespace Tarnwick;

int cmdScenario(int argc, char** argv) {
  long size = 64, seed = 1;
  const char* scriptFile = nullptr;
  for (int i = 1; i < argc; ++i) {
    const char* v = i + 1 < argc ? argv[i + 1] : nullptr;
    if (!std::strcmp(argv[i], "--size") && v) size = std::strtol(v, nullptr, 10), ++i;
    else if (!std::strcmp(argv[i], "--seed") && v) seed = std::strtol(v, nullptr, 10), ++i;
    else if (!std::strcmp(argv[i], "--script") && v) scriptFile = v, ++i;
    else {
      std::fprintf(stderr, "usage: tw-sim scenario [--size N] [--seed S] [--script FILE]\n"
                           "  runs FILE (or the built-in land scenario) on a new city; verbs:\n"
                           "  funds N | sea LEVEL | slope VX VZ H | zone TYPE X0 Z0 X1 Z1 | put FILE X Z |\n"
                           "  place FILE X Z | bulldoze X0 Z0 X1 Z1 | demolish X0 Z0 X1 Z1 | run DAYS\n");
      return 2;
    }
  }
  std::string script = LandScenario::s_defaultScript;
  if (scriptFile) {
    std::ifstream in(scriptFile);
    if (!in) {
      std::fprintf(stderr, "tw-sim scenario: cannot read '%s'\n", scriptFile);
      return 2;
    }
    std::stringstream ss;
    ss << in.rdbuf();
    script = ss.str();
  }
  if (!HeadlessCity::InitRuntime()) {
    std::fprintf(stderr, "tw-sim: cannot start the file layer or find the data folder (set TARNWICK_DATA)\n");
    return 2;
  }
  // Frees the runtime's factory once the city below is gone.
  struct RuntimeGuard {
    ~RuntimeGuard() { HeadlessCity::ShutdownRuntime(); }
  } runtime;
  HeadlessCity sim;
  if (size < 32 || size > 256 || !sim.Create(unsigned(size), kAfricanSwallow, unsigned(seed))) {
    std::fprintf(stderr, "tw-sim scenario: %s\n", sim.error());
    return 1;
  }
  LandScenario scenario(sim);
  if (!scenario.AttachRecorder(1)) {
    std::fprintf(stderr, "tw-sim scenario: %s\n", scenario.error().c_str());
    return 1;
  }
  std::istringstream lines(script);
  std::string line;
  for (int n = 1; std::getline(lines, line); ++n) {
    if (!scenario.Execute(line)) {
      std::fprintf(stderr, "tw-sim scenario: line %d '%s': %s\n", n, line.c_str(), scenario.error().c_str());
      return 1;
    }
    if (!line.empty() && line[0] != '#') std::printf("%s\n", scenario.report().c_str());
  }
  uint32_t passes = 0;
  if (!scenario.CheckPasses(1, passes)) {
    std::fprintf(stderr, "tw-sim scenario: %s\n", scenario.error().c_str());
    return 1;
  }
  std::printf("%u development passes, every zoned cell seen once a pass\n", passes);
  return 0;
}
