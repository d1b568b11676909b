// tw-sim grids: a new headless city runs a script of dated verbs (place
// buildings, mark radioactive or littered cells) for a number of days, one
// line a month with the grid layers' averages, the garbage figures and the
// mayor's rating, and draws one layer's grid as a PNG at the end.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "game/shell/tarnwick_headlesscity.h"
#include "game/sim/tarnwick_gridsrun.h"
#include "platform/serial/IInstanceObject.h"
#include "tw_sim_args.h"

using namespace Tarnwick;

int cmdGrids(int argc, char** argv) {
  long size = 64, days = 60, seed = 1;
  const char* scriptFile = nullptr;
  const char* dump = nullptr;
  const char* outFile = nullptr;
  const char* saveFile = nullptr;
  for (int i = 1; i < argc; ++i) {
    const char* v = i + 1 < argc ? argv[i + 1] : nullptr;
    bool ok = true;
    if (!std::strcmp(argv[i], "--size")) ok = twSimNumber(v, 32, 256, size) && size % 32 == 0, ++i;
    else if (!std::strcmp(argv[i], "--days")) ok = twSimNumber(v, 0, 1000000, days), ++i;
    else if (!std::strcmp(argv[i], "--seed")) ok = twSimNumber(v, 0, 0xFFFFFFFFL, seed), ++i;
    else if (!std::strcmp(argv[i], "--script")) ok = v != nullptr, scriptFile = v, ++i;
    else if (!std::strcmp(argv[i], "--dump")) ok = v != nullptr, dump = v, ++i;
    else if (!std::strcmp(argv[i], "--out")) ok = v != nullptr, outFile = v, ++i;
    else if (!std::strcmp(argv[i], "--save")) ok = v != nullptr, saveFile = v, ++i;
    else ok = false;
    if (!ok) {
      std::fprintf(stderr,
                   "usage: tw-sim grids [--size N] [--days N] [--seed S] [--script FILE] [--dump LAYER --out FILE.png]"
                   " [--save FILE]\n"
                   "  script lines 'DAY VERB ARGS', run before that day (0 first):\n"
                   "  place CLASS X Z W D | radioactive X Z | litter X Z N\n"
                   "  layers: %s\n",
                   GridsRun::LayerNames());
      return 2;
    }
  }
  if ((dump == nullptr) != (outFile == nullptr)) {
    std::fprintf(stderr, "tw-sim grids: --dump and --out go together\n");
    return 2;
  }
  std::string script;
  if (scriptFile && !twSimReadFile(scriptFile, script)) {
    std::fprintf(stderr, "tw-sim grids: cannot read '%s'\n", scriptFile);
    return 2;
  }
  if (!HeadlessCity::InitRuntime()) {
    std::fprintf(stderr, "tw-sim: cannot start the file layer or find the data folder (set TARNWICK_DATA)\n");
    return 2;
  }
  static AssetFactory s_instances("InstanceObjects", 31);
  if (!IInstanceObject::GetFactory()) IInstanceObject::SetFactory(&s_instances);
  HeadlessCity sim;
  if (!sim.Create(unsigned(size), kAfricanSwallow, unsigned(seed))) {
    std::fprintf(stderr, "tw-sim grids: %s\n", sim.error());
    return 1;
  }
  GridsRun run(sim);
  if (!run.Load(script)) {
    std::fprintf(stderr, "tw-sim grids: %s\n", run.error().c_str());
    return 2;
  }
  std::string out;
  const bool ok = run.Run(unsigned(days), out);
  std::fputs(out.c_str(), stdout);
  if (!ok) {
    std::fprintf(stderr, "tw-sim grids: %s\n", run.error().c_str());
    return 1;
  }
  if (dump && !run.Dump(dump, outFile)) {
    std::fprintf(stderr, "tw-sim grids: %s\n", run.error().c_str());
    return 1;
  }
  if (saveFile && !sim.Save(saveFile)) {
    std::fprintf(stderr, "tw-sim grids: %s\n", sim.error());
    return 1;
  }
  return 0;
}
