// The set-up and the run shared by the tw-sim commands that run a script of
// dated verbs on a new headless city (economy, grids).
#pragma once

#include <cstdio>
#include <string>

#include "game/shell/tarnwick_game.h"
#include "game/shell/tarnwick_headlesscity.h"
#include "math/Math.h"
#include "math/RandomState.h"
#include "tw_sim_args.h"

// The options of every script command: "--size N" (32 to 256, a multiple of
// 32), "--days N", "--seed S", "--script FILE". True when argv[i] is one of
// them, with i moved onto its value; ok false when the value is bad.
inline bool twSimScriptOption(int argc, char** argv, int& i, long& size, long& days, long& seed,
                              const char*& scriptFile, bool& ok) {
  const char* v = i + 1 < argc ? argv[i + 1] : nullptr;
  const std::string name = argv[i];
  if (name == "--size") ok = twSimNumber(v, 32, 256, size) && size % 32 == 0;
  else if (name == "--days") ok = twSimNumber(v, 0, 1000000, days);
  else if (name == "--seed") ok = twSimNumber(v, 0, 0xFFFFFFFFL, seed);
  else if (name == "--script") ok = v != nullptr, scriptFile = v;
  else return false;
  ++i;
  return true;
}

// Reads the script file (none: an empty script), starts the runtime and makes
// a new city of size cells and seed, or (loadFile) loads that saved city and
// seeds the random states with seed. 0 when the city stands; otherwise the
// exit code, with the error printed as "tw-sim COMMAND: ...".
inline int twSimScriptCity(const char* command, const char* scriptFile, long size, long seed, std::string& script,
                           Tarnwick::HeadlessCity& sim, const char* loadFile = nullptr) {
  if (scriptFile && !twSimReadFile(scriptFile, script)) {
    std::fprintf(stderr, "tw-sim %s: cannot read '%s'\n", command, scriptFile);
    return 2;
  }
  if (!Tarnwick::HeadlessCity::InitRuntime()) {
    std::fprintf(stderr, "tw-sim: cannot start the file layer or find the data folder (set TARNWICK_DATA)\n");
    return 2;
  }
  const bool made = loadFile ? sim.Load(twSimUserPath(loadFile).c_str(), Tarnwick::kAfricanSwallow)
                             : sim.Create(unsigned(size), Tarnwick::kAfricanSwallow, unsigned(seed));
  if (!made) {
    std::fprintf(stderr, "tw-sim %s: %s\n", command, sim.error());
    return 1;
  }
  if (loadFile) {
    mt_srand(unsigned(seed), Math::mtState);
    mt_srand(unsigned(seed), sim.GetGame()->getRandomState());
  }
  return 0;
}

// Loads the script into run and runs it for count steps, printing its lines
// to stdout. 0 when it ran through; otherwise the exit code (2 for a bad
// script, 1 for a failed run), with the error printed.
template <class Run>
inline int twSimRunScript(const char* command, Run& run, const std::string& script, unsigned count) {
  if (!run.Load(script)) {
    std::fprintf(stderr, "tw-sim %s: %s\n", command, run.error().c_str());
    return 2;
  }
  std::string out;
  const bool ok = run.Run(count, out);
  std::fputs(out.c_str(), stdout);
  if (!ok) {
    std::fprintf(stderr, "tw-sim %s: %s\n", command, run.error().c_str());
    return 1;
  }
  return 0;
}
