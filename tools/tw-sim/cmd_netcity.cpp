// tw-sim netcity: the network city scenario on a new headless city (plants,
// lines, pumps, a tower, pipes, roads, rail and zones) run for a number of
// years; then a save, a load and a second save whose network layer blocks
// must equal those of the first byte for byte, and the loaded city runs on.
// Also the shared body of "power" and "water", which report one layer after
// N months and write its map as a PPM image.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "game/city/tarnwick_gocity.h"
#include "game/net/tarnwick_netcityrun.h"
#include "game/shell/tarnwick_headlesscity.h"
#include "tw_sim_args.h"

using namespace Tarnwick;

namespace {

// Two commands share this start: it creates the city, then has NetCityRun lay the scenario, and
// prints the reason if either fails. cmdNetLayerReport then runs month by month, printing one
// layer's report each time and writing the map last. cmdNetCity runs year by year, then takes the
// network layers' data from memory before a save and after the load, and compares the two strings.
// One HeadlessCity and one NetCityRun serve throughout, so the reports after the load are about
// the loaded city.
bool startScenario(HeadlessCity& sim, long size, long seed, NetCityRun& run) {
  if (!sim.Create(unsigned(size), kAfricanSwallow, unsigned(seed))) {
    std::fprintf(stderr, "tw-sim: %s\n", sim.error());
    return false;
  }
  std::string why;
  if (!run.Lay(why)) {
    std::fprintf(stderr, "tw-sim: %s\n", why.c_str());
    return false;
  }
  return true;
}

}  // namespace

// kind "power" or "water".
int cmdNetLayerReport(const char* kind, int argc, char** argv) {
  TwSimCityArgs args;
  for (int i = 1; i < argc; ++i) {
    bool ok = true;
    // A false return means the word is no known option, while ok turns false for a known option
    // with a bad value. Both end in the usage text.
    if (!twSimCityOption(argc, argv, i, args, ok)) ok = false;
    if (!ok) {
      std::fprintf(stderr, "usage: tw-sim %s [--size N] [--months N] [--seed S] [--ppm FILE]\n"
                           "  lays the network scenario on a new city (128 to 256 cells a side), runs N months\n"
                           "  and reports the %s layer; --ppm writes its map as an image\n", kind, kind);
      return 2;
    }
  }
  const long size = args.size, months = args.months, seed = args.seed;
  const char* ppm = args.ppm;
  // Declared before sim so that it is destroyed after the city.
  TwSimRuntime runtime;
  if (!runtime.ok) return 2;
  HeadlessCity sim;
  NetCityRun run(sim);
  if (!startScenario(sim, size, seed, run)) return 1;
  // Months are run singly to get a report after each.
  for (long m = 1; m <= months; ++m) {
    if (!run.RunMonths(1)) {
      std::fprintf(stderr, "tw-sim: %s\n", sim.error());
      return 1;
    }
    std::printf("month %ld %s", m, (!std::strcmp(kind, "power") ? run.PowerReport() : run.WaterReport()).c_str());
  }
  const std::string ppmPath = twSimUserPath(ppm);
  // ppm is tested first, so no image is written without --ppm. Any kind other than "power" is
  // treated as water, here and in the report above.
  if (ppm && !(!std::strcmp(kind, "power") ? run.WritePowerPpm(ppmPath.c_str()) : run.WriteWaterPpm(ppmPath.c_str()))) {
    std::fprintf(stderr, "tw-sim: '%s' could not be written\n", ppm);
    return 1;
  }
  return 0;
}

int cmdNetCity(int argc, char** argv) {
  long years = 5;
  TwSimCityArgs args;
  std::string work = twSimUserPath(".");
  for (int i = 1; i < argc; ++i) {
    const char* v = i + 1 < argc ? argv[i + 1] : nullptr;
    bool ok = true;
    // The empty body is deliberate: the shared parser has already handled the option and set ok,
    // and the branches below are for this command's own options.
    if (twSimCityOption(argc, argv, i, args, ok, false, false)) {
    } else if (!std::strcmp(argv[i], "--years")) ok = twSimNumber(v, 0, 100, years), ++i;
    else if (!std::strcmp(argv[i], "--dir")) ok = v != nullptr, work = twSimUserPath(v), ++i;
    else ok = false;
    if (!ok) {
      std::fprintf(stderr, "usage: tw-sim netcity [--size N] [--years N] [--seed S] [--dir FOLDER]\n"
                           "  the network scenario for N years (5), then save, load, save again (the network\n"
                           "  layer blocks must match) and a month more on the loaded city\n");
      return 2;
    }
  }
  const long size = args.size, seed = args.seed;
  std::error_code ec;
  // Done before the city starts, so both saves have their folder. A folder that already exists is
  // no error.
  std::filesystem::create_directories(work, ec);
  TwSimRuntime runtime;
  if (!runtime.ok) return 2;
  HeadlessCity sim;
  NetCityRun run(sim);
  if (!startScenario(sim, size, seed, run)) return 1;
  // With --years 0 the loop is skipped and the city is saved just as laid.
  for (long y = 1; y <= years; ++y) {
    if (!run.RunMonths(12)) {
      std::fprintf(stderr, "tw-sim: %s\n", sim.error());
      return 1;
    }
    std::printf("year %ld\n%s%s", y, run.PowerReport().c_str(), run.WaterReport().c_str());
  }
  const std::string first = work + "/netcity_1.sav", second = work + "/netcity_2.sav";
  std::string before, after;
  // The order matters. The blocks are taken from the running city before the save, and again after
  // the load has put the saved city in its place; GetCity is called anew for that reason. The
  // first failure skips the remaining steps.
  if (!NetCityRun::LayerBlocks(sim.GetCity(), before) || !sim.Save(first.c_str()) ||
      !sim.Load(first.c_str(), kAfricanSwallow) || !NetCityRun::LayerBlocks(sim.GetCity(), after) ||
      !sim.Save(second.c_str())) {
    std::fprintf(stderr, "tw-sim: save and load failed: %s\n", sim.error());
    return 1;
  }
  if (before != after) {
    // Finds the first differing byte for the message. If one string is the start of the other, the
    // scan ends at the shorter length: 100 and 120 bytes with the first 100 equal give 100.
    size_t at = 0;
    while (at < before.size() && at < after.size() && before[at] == after[at]) ++at;
    std::fprintf(stderr, "tw-sim: the network layer blocks differ after the load (%zu and %zu bytes, first at %zu)\n",
                 before.size(), after.size(), at);
    return 1;
  }
  std::printf("layer blocks equal after save and load (%zu bytes)\n", before.size());
  // Equal data does not show that the loaded city still simulates, so it is run for one more
  // month.
  if (!run.RunMonths(1)) {
    std::fprintf(stderr, "tw-sim: the loaded city did not run on: %s\n", sim.error());
    return 1;
  }
  std::printf("loaded city ran on\n%s%s", run.PowerReport().c_str(), run.WaterReport().c_str());
  return 0;
}
