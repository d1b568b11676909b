// tw-sim load: reads a saved city through the saved-game path and, with
// --verify, saves it again, reads that back in its place and compares the
// loaded city's data with the reload's, value by value (less the changes a
// load makes on purpose). With --verify --against OTHER it loads OTHER as
// well and compares the two loaded cities instead: a regenerated save (a new
// unique id, so never the same bytes) must load as the same city.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "game/city/tarnwick_gocity.h"
#include "game/sim/tarnwick_gobudgetlayer.h"
#include "game/sim/tarnwick_golandvaluelayer.h"
#include "game/sim/tarnwick_goresidentiallayer.h"
#include "game/sim/tarnwick_govalvelayer.h"
#include "game/shell/tarnwick_citycompare.h"
#include "game/shell/tarnwick_headlesscity.h"
#include "platform/log/logClient.h"
#include "platform/log/logServer.h"

using namespace Tarnwick;

namespace {

void loadUsage() {
  std::fprintf(stderr, "usage: tw-sim load FILE [--verify [--against OTHER]]\n"
                    "  loads a saved city; --verify saves and reloads it and compares the two, or with\n"
                    "  --against compares it with the saved city OTHER, both loaded; prints the city's\n"
                    "  date, population, taxable densities, average land value and next month's taxes\n");
}

// What the city's property taxes come from: the population, the taxable
// densities of homes, shops and industry, the average land value (the taxes
// take 35 below it) and next month's tax of each, in whole dollars.
void printTaxBase(goCity* city) {
  const goValveLayer* valves = city->m_valveLayer;
  const goBudgetLayer* budget = city->GetBudgetLayer();
  const goResidentialLayer* homes = city->GetResidentialLayer();
  if (!valves || !budget || !city->m_landValueLayer || !homes) return;
  using B = goBudgetLayer;
  std::printf("population %u, taxable densities %u %u %u, average land value %u, next month's taxes %lld %lld %lld\n",
              homes->GetPopulation(), valves->mpTaxableResidentialDensity, valves->mpTaxableCommercialDensity,
              valves->mpTaxableIndustrialDensity, unsigned(city->m_landValueLayer->mAverageValue),
              (long long)budget->GetEstTaxIncomeNextMonth(B::kResidentialProp),
              (long long)budget->GetEstTaxIncomeNextMonth(B::kCommercialProp),
              (long long)budget->GetEstTaxIncomeNextMonth(B::kIndustrialProp));
}

// The loaded city's serialised data; false with the error printed.
bool loadedData(HeadlessCity& sim, const std::string& path, std::string& data) {
  if (!sim.Load(path.c_str(), kPaused)) {
    std::fprintf(stderr, "tw-sim load: %s\n", sim.error());
    return false;
  }
  if (sim.Snapshot(data)) return true;
  std::fprintf(stderr, "tw-sim load: '%s' gives no city data\n", path.c_str());
  return false;
}

}  // namespace

int cmdLoad(int argc, char** argv) {
  static logClient_stderr s_stderrLog;
  logServer::s_setLogLevel(logServer::LEVEL_WARNING);
  const char* file = nullptr;
  const char* against = nullptr;
  bool verify = false;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--verify")) verify = true;
    else if (!std::strcmp(argv[i], "--against") && i + 1 < argc) against = argv[++i];
    else if (!file && argv[i][0] != '-') file = argv[i];
    else {
      std::fprintf(stderr, "tw-sim load: bad argument '%s'\n", argv[i]);
      loadUsage();
      return 2;
    }
  }
  if (!file || (against && !verify)) {
    loadUsage();
    return 2;
  }
  std::error_code ec;
  const std::string path = std::filesystem::absolute(file, ec).string();
  const std::string again = path + ".verify";
  if (!HeadlessCity::InitRuntime()) {
    std::fprintf(stderr, "tw-sim: cannot start the file layer or find the data folder (set TARNWICK_DATA)\n");
    return 2;
  }
  HeadlessCity sim;
  if (!sim.Load(path.c_str(), kPaused)) {
    std::fprintf(stderr, "tw-sim load: %s\n", sim.error());
    return 1;
  }
  unsigned month = 0, day = 0, year = 0;
  sim.GetCity()->GetDate(month, day, year);
  std::printf("loaded %s, date %04u-%02u-%02u; header: population %d, date '%s'\n", path.c_str(), year, month, day,
              int(sim.headerPopulation()), sim.headerDate().c_str());
  printTaxBase(sim.GetCity());
  if (!verify) return 0;
  if (against) {
    std::string mine, theirs, error;
    std::vector<CityDifference> diffs;
    HeadlessCity other;
    if (!sim.Snapshot(mine) || !loadedData(other, std::filesystem::absolute(against, ec).string(), theirs)) return 1;
    if (!CompareCityData(mine, theirs, diffs, error)) {
      std::fprintf(stderr, "tw-sim load: verify: %s\n", error.c_str());
      return 1;
    }
    if (!diffs.empty()) {
      std::fprintf(stderr, "tw-sim load: verify: '%s' differs from '%s':\n%s", path.c_str(), against,
                   DescribeDifferences(diffs, false).c_str());
      return 1;
    }
    std::printf("verified: '%s' loads as the same city\n", against);
    return 0;
  }
  std::string report;
  const bool ok = CheckSaveAndReload(sim, again.c_str(), kPaused, report);
  std::filesystem::remove(again, ec);
  if (!ok) {
    std::fprintf(stderr, "tw-sim load: verify: %s", report.c_str());
    return 1;
  }
  std::printf("verified: a save and a load give the loaded city's data back\n");
  return 0;
}
