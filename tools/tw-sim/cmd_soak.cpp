// tw-sim soak: the whole city for years. A new city from the shipped data
// with the soak plan, run month by month (every layer), the player laying
// again what disasters destroy of the plan; with --check the invariants each
// month, with --goals the city's goals at each year's end from the second; a
// save every M months with --save-every (with --check each one loaded back and
// compared with the live city, the run going on from the reload, which must
// also run a day on as the live city does);
// at the end with --check a save whose reload must give the live city's
// data, and a second run with the same seed and the same saves whose city
// data must equal the first's.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "game/advisor/tarnwick_advicequeue.h"
#include "game/advisor/tarnwick_goadvisor.h"
#include "game/building/tarnwick_gozonebuilding.h"
#include "game/city/tarnwick_gocity.h"
#include "game/disaster/tarnwick_godisasterlayer.h"
#include "game/land/tarnwick_gozonelayer.h"
#include "game/net/tarnwick_goplumbinglayer.h"
#include "game/occupant/tarnwick_gooccupantmanager.h"
#include "game/net/tarnwick_gopowerlayer.h"
#include "game/sim/tarnwick_gopollutionlayer.h"
#include "game/shell/tarnwick_citycompare.h"
#include "game/shell/tarnwick_game.h"
#include "game/shell/tarnwick_headlesscity.h"
#include "game/shell/tarnwick_soakrun.h"
#include "game/sim/tarnwick_gobudgetlayer.h"
#include "game/sim/tarnwick_godepartmentbudget.h"
#include "game/sim/tarnwick_golandvaluelayer.h"
#include "game/sim/tarnwick_goresidentiallayer.h"
#include "game/sim/tarnwick_govalve.h"
#include "game/sim/tarnwick_govalvelayer.h"
#include "platform/event/GlobalEventManager.h"
#include "platform/file/File.h"
#include "snd_audx/sndHeadless.h"
#include "tw_sim_args.h"
#include "tw_sim_disaster.h"

using namespace Tarnwick;

namespace {

struct Soak {
  long size, years, seed, saveEvery;
  bool check;
  std::string dir;
  std::string tutorial;  // a tutorial script the city runs under (absolute), or empty
  long frames;  // with --disasters: frames of 1/30 s
  int difficulty = DIFF_MEDIUM;  // with --paid
  bool monthly = false;          // a status line every month
  long tax = 0;                  // with --paid: the tax rate of homes, shops and industry (0: the plan's 7 %)
  bool goals = false;            // the planned city's goals each year from the second
};

// Loads the soak's tutorial script into the game when it has none (a new
// city, or one loaded from a save, which keeps no script).
bool underTutorial(const Soak& o, HeadlessCity& sim) {
  if (o.tutorial.empty() || !sim.GetGame() || sim.GetGame()->GetTutorialScript()) return true;
  if (sim.GetGame()->LoadTutorialScriptFile(File::registerFilename(o.tutorial.c_str(), true), true)) return true;
  std::fprintf(stderr, "tw-sim soak: the tutorial script '%s' does not load\n", o.tutorial.c_str());
  return false;
}

// The planned city's goals at a year's end once it has grown (from its
// second year): under 10 % of the zone buildings abandoned, and at least
// 95 % of the zoned cells watered, powered and within reach of a road.
bool meetsGoals(goCity* city, std::string& why) {
  const SoakRun::Figures f = SoakRun::Measure(city);
  why.clear();
  if (SoakRun::PerMille(f.abandoned, f.zoneBuildings) >= 100) why += " 10 % or more of the zone buildings abandoned;";
  const std::pair<uint32_t, const char*> served[] = {
      {f.watered, "watered"}, {f.powered, "powered"}, {f.nearRoad, "within reach of a road"}};
  for (const auto& [part, what] : served)
    if (SoakRun::PerMille(part, f.zonedCells) < 950) why += std::string(" under 95 % of the zoned cells ") + what + ";";
  return why.empty();
}

// The abandonment causes by development result (1 to 7; 0 any other).
const char* const kAbandonCauses[8] = {"other", "radiation", "land-value", "demand", "power", "water", "transport", "pollution"};
uint8_t abandonCause(uint8_t devResult) { return devResult >= 1 && devResult <= 7 ? devResult : 0; }

// The average land value of the zoned cells of each of the paid plan's
// bands of homes, shops and industry (rows 7k + 7 to 7k + 12), top band
// first, joined by '/'.
std::string bandLandValues(goCity* city) {
  std::string out;
  goZoneLayer* zones = city->GetZoneLayer();
  const uint32_t n = city->CellCountX();
  for (uint32_t k = 0; 7 * k + 12 < city->CellCountZ(); ++k) {
    uint64_t sum = 0, cells = 0;
    for (uint32_t z = 7 * k + 7; z <= 7 * k + 12; ++z)
      for (uint32_t x = 0; x < n; ++x) {
        uint8_t zone = 0;
        zones->GetValue(x, z, zone);
        if (zone < goZoneLayer::kLowDensityResidential || zone > goZoneLayer::kHighDensityIndustrial) continue;
        sum += city->m_landValueLayer->GetValue(x, z);
        ++cells;
      }
    if (!cells) break;
    out += (out.empty() ? "" : "/") + std::to_string(sum / cells);
  }
  return out.empty() ? "none" : out;
}

// The zoned cells whose last development left them abandoned, by cause.
std::string abandonedCauses(goCity* city) {
  uint32_t byCause[8] = {};
  for (uint32_t z = 0; z < city->CellCountZ(); ++z)
    for (uint32_t x = 0; x < city->CellCountX(); ++x) ++byCause[abandonCause(city->GetZoneLayer()->GetDevResult(x, z))];
  std::string causes;
  for (int c = 1; c < 8; ++c)
    if (byCause[c]) causes += (causes.empty() ? "" : ",") + std::string(kAbandonCauses[c]) + ":" + std::to_string(byCause[c]);
  return causes.empty() ? "none" : causes;
}

// The zone buildings abandoned, of all standing, on homes, shops and
// industry: the average land value under the abandoned ones and why each
// was abandoned (the development result at its corner).
std::string abandonedByZone(goCity* city) {
  goOccupantManager* surface = city->GetOccupantManager(0);
  goZoneLayer* zones = city->GetZoneLayer();
  if (!surface || !zones || !city->m_landValueLayer) return "";
  uint32_t standing[3] = {}, abandoned[3] = {}, byCause[3][8] = {};
  uint64_t value[3] = {};
  goOccupantIterator it;
  surface->GetOccupants(it, nullptr, nullptr);
  for (goOccupant* o = it.Current(); o; o = it.Next()) {
    if (!o->getClass()->isA(&goZoneBuilding::s_typeInfo)) continue;
    cTW3CityBounds b;
    o->GetBounds(b);
    const uint32_t x = uint32_t(b.min.CellX()), z = uint32_t(b.min.CellZ());
    uint8_t zone = 0;
    zones->GetValue(x, z, zone);
    if (zone < goZoneLayer::kLowDensityResidential || zone > goZoneLayer::kHighDensityIndustrial) continue;
    const int g = (zone - goZoneLayer::kLowDensityResidential) / 4;
    ++standing[g];
    if ((static_cast<goZoneBuilding*>(o)->GetOccupancyState() & 0xFF) != 2) continue;
    ++abandoned[g];
    value[g] += city->m_landValueLayer->GetValue(x, z);
    ++byCause[g][abandonCause(zones->GetDevResult(x, z))];
  }
  static const char* const kGroups[] = {"res", "com", "ind"};
  std::string text;
  for (int g = 0; g < 3; ++g) {
    text += std::string(g ? " " : "") + kGroups[g] + " " + std::to_string(abandoned[g]) + "/" + std::to_string(standing[g]) +
            " lv " + std::to_string(abandoned[g] ? value[g] / abandoned[g] : 0) + " (";
    for (int c = 0; c < 8; ++c)
      if (byCause[g][c]) text += std::string(kAbandonCauses[c]) + ":" + std::to_string(byCause[g][c]) + " ";
    text += ")";
  }
  return text;
}

// A month's line: the status, garbage left uncollected, supply/demand:valve
// of homes, shops, industry and recreation, the residential demand cap, the
// health rating, the abandoned buildings by zone and the abandoned cells by
// cause.
std::string monthlyLine(const SoakRun& run, goCity* c) {
  std::string valves;
  for (e_ValveId id : {kValveResidential, kValveCommercial, kValveIndustrial, kValveRecreation}) {
    goValve* v = nullptr;
    if (!c->m_valveLayer->GetValvePointer(id, &v) || !v) continue;
    valves += " " + std::to_string(v->GetTotalSupply()) + "/" + std::to_string(v->GetTotalDemand()) + ":" +
              std::to_string(v->QueryValveValue());
  }
  char text[192];
  std::snprintf(text, sizeof text, " cap %u health %d land-value %u abandoned ",
                c->GetResidentialLayer()->GetResidentialValve()->GetDemandCap(),
                c->GetResidentialLayer()->GetHealthSystemRating(), unsigned(c->m_landValueLayer->mAverageValue));
  return run.StatusLine() + " garbage-left " + std::to_string(c->m_pollutionLayer->mTotalGarbageUncollected) +
         " supply/demand:valve res com ind fun" + valves + text + abandonedByZone(c) + " cells " + abandonedCauses(c);
}

// One run: found, lay, the months; prints the yearly lines when `loud`; the
// city data at the end in `data`. False after printing why.
bool runSoak(const Soak& o, HeadlessCity& sim, bool loud, std::string& data) {
  if (!sim.Create(unsigned(o.size), kAfricanSwallow, unsigned(o.seed))) {
    std::fprintf(stderr, "tw-sim soak: %s\n", sim.error());
    return false;
  }
  if (!underTutorial(o, sim)) return false;
  SoakRun run(sim);
  std::string why;
  if (!run.Lay(why)) {
    std::fprintf(stderr, "tw-sim soak: %s\n", why.c_str());
    return false;
  }
  const long months = o.years * 12;
  for (long m = 1; m <= months; ++m) {
    // The steps of the plan for the year that begins (year 0 is laid above).
    if (m > 1 && (m - 1) % 12 == 0 && !run.LayYear(int32_t((m - 1) / 12), why)) {
      std::fprintf(stderr, "tw-sim soak: year %ld: %s\n", (m - 1) / 12, why.c_str());
      return false;
    }
    // The player lays again what disasters destroyed of the plan.
    if (!run.RunMonthsMending(1, int32_t((m - 1) / 12))) {
      std::fprintf(stderr, "tw-sim soak: month %ld: the city cannot advance: %s\n", m, sim.error());
      return false;
    }
    if (o.check && !run.Check(why)) {
      std::fprintf(stderr, "tw-sim soak: month %ld (%s):\n%s", m, run.StatusLine().c_str(), why.c_str());
      return false;
    }
    if (loud && m % 12 == 0) std::printf("year %ld %s\n", m / 12, run.StatusLine().c_str());
    else if (loud && o.monthly) std::printf("month %ld %s\n", m, monthlyLine(run, sim.GetCity()).c_str());
    if (o.goals && m % 12 == 0 && m > 12 && !meetsGoals(sim.GetCity(), why)) {
      std::fprintf(stderr, "tw-sim soak: year %ld (%s): %s\n", m / 12, run.StatusLine().c_str(), why.c_str());
      return false;
    }
    if ((loud || o.check) && o.saveEvery && m % o.saveEvery == 0) {
      // With --check each save is loaded back in place of the live city and
      // must give its data back, a second save run on a day must go on as
      // the live city does, and the run goes on from that reload (in both
      // runs, so that they stay comparable).
      const std::string path = o.dir + "/soak_" + std::to_string(m) + ".sav";
      if (o.check ? !CheckSaveAndReload(sim, path.c_str(), kAfricanSwallow, why) ||
                        !CheckRunOnAfterReload(sim, path.c_str(), kAfricanSwallow, 1, why)
                  : !sim.Save(path.c_str())) {
        std::fprintf(stderr, "tw-sim soak: month %ld (%s): %s\n", m, path.c_str(), o.check ? why.c_str() : sim.error());
        return false;
      }
      if (!underTutorial(o, sim)) return false;
    }
  }
  if (!sim.Snapshot(data)) {
    std::fprintf(stderr, "tw-sim soak: the city data cannot be written\n");
    return false;
  }
  return true;
}

// A save at the end loaded back in place of the live city: its data must be
// the live city's.
bool saveAndReload(const Soak& o, HeadlessCity& sim) {
  const std::string path = o.dir + "/soak_end.sav";
  std::string report;
  if (!CheckSaveAndReload(sim, path.c_str(), kAfricanSwallow, report)) {
    std::fprintf(stderr, "tw-sim soak: %s: %s", path.c_str(), report.c_str());
    return false;
  }
  std::printf("the reload of the last save gives the live city's data\n");
  return true;
}

// The disasters over and over on the soak plan's city: every 10 s the next
// of the ten kinds starts, from the menu and warned in turn; every 30 s the
// early warning sounds; every 5 s the player asks to go to the next disaster;
// every 100 s the city is saved and loaded back, disasters running; in the
// end the city is destroyed. Prints what started and ran, by kind.
bool runDisasterSoak(const Soak& o) {
  snd::HeadlessSound sound;
  HeadlessCity sim;
  if (!sim.Create(unsigned(o.size), kAfricanSwallow, unsigned(o.seed))) {
    std::fprintf(stderr, "tw-sim soak: %s\n", sim.error());
    return false;
  }
  SoakRun run(sim);
  std::string why;
  if (!run.Lay(why) || !run.RunMonths(3)) {
    std::fprintf(stderr, "tw-sim soak: %s%s\n", why.c_str(), sim.error());
    return false;
  }
  const DeltaTime step(1.0f / 30.0f);
  constexpr unsigned kKinds = sizeof kTwSimDisasters / sizeof kTwSimDisasters[0];
  unsigned started = 0, refused = 0, saves = 0, busiest = 0, next = 0, goTos = 0;
  unsigned startedByKind[kKinds] = {};
  for (long f = 1; f <= o.frames; ++f) {
    goDisasterLayer* layer = sim.GetCity()->GetDisasterLayer();
    if (f % 300 == 0) {
      const unsigned kind = next % kKinds;
      if (twSimStartDisaster(layer, kTwSimDisasters[kind].id, (next / kKinds) % 2 == 1)) {
        ++started;
        ++startedByKind[kind];
      } else {
        ++refused;
      }
      ++next;
    }
    if (f % 150 == 0) {
      evGotoNextDisaster go;
      GlobalEventManager::Dispatch(&go);
      ++goTos;
    }
    if (f % 900 == 0) {
      evEmergencyWarningSystem ews;
      layer->EmergencyWarningSystem(&ews);
    }
    sim.GetCity()->_updateHost(step);
    layer->_updateHost(step);
    sound->_execute(step.step);
    busiest = std::max(busiest, unsigned(layer->GetActiveCount() + layer->GetPendingCount()));
    if (f % 3000 == 0) {
      const std::string path = o.dir + "/soak_disasters_" + std::to_string(f) + ".sav";
      if (!sim.Save(path.c_str()) || !sim.Load(path.c_str(), kAfricanSwallow)) {
        std::fprintf(stderr, "tw-sim soak: frame %ld: %s\n", f, sim.error());
        return false;
      }
      ++saves;
    }
  }
  std::printf("disasters: %u started, %u refused, at most %u at once, %u saves loaded mid-run, %u go-to requests, "
              "%ld frames\n",
              started, refused, busiest, saves, goTos, o.frames);
  std::string kinds = "started by kind:";
  for (unsigned k = 0; k < kKinds; ++k)
    kinds += std::string(" ") + kTwSimDisasters[k].name + " " + std::to_string(startedByKind[k]);
  std::printf("%s\n", kinds.c_str());
  sim.Destroy();
  return true;
}

// A month of the paid city. A random disaster holds the calendar while it
// runs: its frames run as the game runs them until it is over, then the
// player mends what it broke (`mend`, the money it spent added to `mended`).
// Counts the disasters that struck.
bool runPaidMonth(HeadlessCity& sim, uint32_t& disasters, const std::function<int64_t()>& mend, int64_t& mended) {
  goCity* city = sim.GetCity();
  unsigned month = 0, day = 0, year = 0;
  city->GetDate(month, day, year);
  const unsigned target = month % 12 + 1;
  const DeltaTime step(1.0f / 30.0f);
  long frames = 0;
  bool running = city->AreDisastersRunning();
  while (month != target) {
    if (!city->AreDisastersRunning() && !sim.RunDays(1) && !city->AreDisastersRunning()) return false;
    if (city->AreDisastersRunning() && !running) ++disasters;
    if (running && !city->AreDisastersRunning()) mended += mend();
    running = city->AreDisastersRunning();
    if (running) {
      if (++frames > 3000000) {
        return false;
      }
      city->_updateHost(step);
      city->GetDisasterLayer()->_updateHost(step);
    }
    city->GetDate(month, day, year);
  }
  return true;
}

// The trace lines of disaster relief paid (the relief and the disasters'
// whole cost) and of each disaster striking (its day and type id).
void printReliefLine(void*, const char* line) {
  if (std::strstr(line, " relief ") || (std::strstr(line, " disaster ") && std::strstr(line, " change 1 ")))
    std::printf("%s\n", line);
}

// The paid plan: a player's city laid step by step at full price from the
// difficulty's funds, each month's steps as far as the funds go, then the
// month. A line for each disaster relief paid. One line a year: population,
// the year's income by category (taxes, other, relief) and expenses by
// department, the funds, the smallest and the whole net of the
// months (the funds' change without what the plan spent), the plan's
// progress and the step it waits for, the taxable densities, the average
// land value, the sum of cell values it comes from and the average of each
// band of zones, the disasters that struck, the budget advisor's advice, the
// water used of the pumps' capacity and the consumers left dry, the power
// produced and needed, the garbage landfilled of the garbage produced last
// month and what lay uncollected, the zoned cells abandoned by cause and the
// city's status (abandonment, utilities, landfill room); at the end the years
// the population did not grow, and the summary: each year's population,
// funds, net and abandoned share, and the goals of a city that pays its way.
// With --check it fails unless every month after
// the first year has a positive net, the funds never go below zero without a
// bond and a second power plant stands by the end of year 3; with --goals
// unless the summary's goals are met. The net of a
// month leaves out what the plan spent, mending after a disaster included.
bool runPaidSoak(const Soak& o) {
  HeadlessCity sim;
  sim.SetDifficulty(e_Difficulty(o.difficulty));
  sim.SetTrace(&printReliefLine, nullptr);
  if (!sim.Create(unsigned(o.size), kAfricanSwallow, unsigned(o.seed))) {
    std::fprintf(stderr, "tw-sim soak: %s\n", sim.error());
    return false;
  }
  SoakRun run(sim);
  std::string why;
  if (!run.PreparePaid(why)) {
    std::fprintf(stderr, "tw-sim soak: %s\n", why.c_str());
    return false;
  }
  goBudgetLayer* budget = sim.GetCity()->GetBudgetLayer();
  if (o.tax)
    for (auto c : {goBudgetLayer::kResidentialProp, goBudgetLayer::kCommercialProp, goBudgetLayer::kIndustrialProp})
      budget->SetTaxRate(c, uint8_t(o.tax));
  const std::vector<SoakRun::PlanStep> plan = SoakRun::PaidPlan(int32_t(o.size));
  SoakRun::PaidState state;
  uint32_t plants = 0, waitingMonths = 0, disasters = 0;
  long secondPlantMonth = 0;
  int64_t lowest = budget->GetTotalFunds();
  uint32_t population = 0;
  bool ok = true;
  std::string failures;
  std::vector<std::string> unmet;  // the growth goals, reported
  auto fail = [&](const std::string& text) {
    ok = false;
    failures += text + "\n";
  };
  int64_t smallestNet = INT64_MAX, yearNet = 0, lastNet = 0;
  // Each year's end: the funds, the year's net and the zone buildings
  // abandoned (per mille); the goals weigh them at the end.
  struct YearEnd {
    int64_t funds, net;
    uint32_t population, abandoned;
  };
  std::vector<YearEnd> yearEnds;
  std::string inDebt;  // the first month after the second year that ended in debt
  const long months = o.years * 12;
  for (long m = 1; m <= months; ++m) {
    run.LayPaid(state, lastNet);
    for (size_t i : state.laid)
      if (plan[i].file && std::strstr(plan[i].file, "power_plant") && ++plants == 2) secondPlantMonth = m;
    if (state.waiting) ++waitingMonths;
    const int64_t before = budget->GetTotalFunds();
    lowest = std::min(lowest, before);
    int64_t mended = 0;
    if (!runPaidMonth(sim, disasters, [&] { return run.LayPaid(state, 0, true); }, mended)) {
      std::fprintf(stderr, "tw-sim soak: month %ld: the city cannot advance: %s\n", m, sim.error());
      return false;
    }
    const int64_t net = budget->GetTotalFunds() + mended - before;
    // The plan weighs its services against the month's own net: a disaster
    // relief paid at the month's end comes once.
    unsigned opened = 0, dayOf = 0, yearOf = 0;  // the month just opened
    sim.GetCity()->GetDate(opened, dayOf, yearOf);
    lastNet = net - budget->mDisasterReliefIncome[(opened + 10) % 12];
    lowest = std::min(lowest, budget->GetTotalFunds());
    smallestNet = std::min(smallestNet, net);
    yearNet += net;
    if (m > 12 && net <= 0) fail("month " + std::to_string(m) + ": a net of " + std::to_string(net));
    if (m > 24 && budget->GetTotalFunds() < 0 && inDebt.empty())
      inDebt = "month " + std::to_string(m) + " ended in debt (" + std::to_string(budget->GetTotalFunds()) + ")";
    if (budget->GetTotalFunds() < 0 && !budget->GetBondCount())
      fail("month " + std::to_string(m) + ": funds " + std::to_string(budget->GetTotalFunds()) + " without a bond");
    if (o.saveEvery && m % o.saveEvery == 0) {
      const std::string path = o.dir + "/paid_" + std::to_string(m) + ".sav";
      if (!sim.Save(path.c_str())) {
        std::fprintf(stderr, "tw-sim soak: month %ld (%s): %s\n", m, path.c_str(), sim.error());
        return false;
      }
    }
    if (o.monthly && m % 12) std::printf("month %ld %s\n", m, monthlyLine(run, sim.GetCity()).c_str());
    if (m % 12) continue;
    const SoakRun::Figures f = SoakRun::Measure(sim.GetCity());
    if (f.population <= population) unmet.push_back("year " + std::to_string(m / 12) + ": the population did not grow");
    population = f.population;
    goCity* city = sim.GetCity();
    unsigned month = 0, day = 0, year = 0;
    city->GetDate(month, day, year);
    char date[16];
    std::snprintf(date, sizeof date, "%04u-%02u", year, month);
    // The budget advisor's advice queued now (message ids).
    std::string advice;
    if (const goAdvisor* adviser = city->getAdvisor(kAdvisor_Budget))
      if (const AdviceQueue* q = adviser->GetQueue(kAdvice))
        for (const Advice* r = q->First(); r; r = q->Next(r)) advice += (advice.empty() ? "" : ",") + std::to_string(r->messageID);
    if (advice.empty()) advice = "none";
    std::string waits = state.next < plan.size() ? SoakRun::Describe(plan[state.next]) : "nothing";
    for (size_t i : state.services) waits += ", " + SoakRun::Describe(plan[i]);
    // The water the pumps gave and used last month, the consumers left dry;
    // the power produced and needed.
    unsigned waterMonth = 0, consumers = 0, dry = 0;
    int64_t waterCapacity = 0, waterUsed = 0;
    city->m_plumbingLayer->GetWaterData(waterMonth, waterCapacity, waterUsed, consumers, dry);
    const std::string causes = abandonedCauses(city);
    using B = goBudgetLayer;
    // Other income: ordinances, fares and deals, then disaster relief apart.
    const int64_t relief = budget->GetYTDDisasterReliefIncome();
    const int64_t other = budget->GetYTDIncome() - budget->GetYTDTaxIncome(B::kResidentialProp) -
                          budget->GetYTDTaxIncome(B::kCommercialProp) - budget->GetYTDTaxIncome(B::kIndustrialProp) -
                          relief;
    std::printf("year %ld %s pop %u income res %lld com %lld ind %lld other %lld relief %lld expenses fire %lld police %lld "
                "education %lld health %lld road %lld rail %lld ordinances %lld bonds %lld funds %lld "
                "net %lld smallest-month %lld plan %zu/%zu waits %s (%u of 12 months) taxable %u %u %u land-value %u (last sweep's sum %d) by band %s "
                "disasters %u budget-advice %s water %lld/%lld (%u of %u consumers dry) power %u/%d "
                "garbage %lld/%lld left %u abandoned-cells %s status %s\n",
                m / 12, date, f.population, (long long)budget->GetYTDTaxIncome(B::kResidentialProp),
                (long long)budget->GetYTDTaxIncome(B::kCommercialProp), (long long)budget->GetYTDTaxIncome(B::kIndustrialProp),
                (long long)other, (long long)relief, (long long)budget->GetYTDDepartmentExpenses(kFireDeptBudgetID),
                (long long)budget->GetYTDDepartmentExpenses(kPoliceDeptBudgetID),
                (long long)budget->GetYTDDepartmentExpenses(kEducationDeptBudgetID),
                (long long)budget->GetYTDDepartmentExpenses(kHealthDeptBudgetID),
                (long long)budget->GetYTDDepartmentExpenses(kRoadDeptBudgetID),
                (long long)budget->GetYTDDepartmentExpenses(kRailDeptBudgetID), (long long)budget->GetYTDOrdinanceExpenses(),
                (long long)budget->GetYTDBondExpenses(), (long long)budget->GetTotalFunds(), (long long)yearNet,
                (long long)smallestNet, state.next, plan.size(),
                waits.c_str(), waitingMonths, city->m_valveLayer->mpTaxableResidentialDensity,
                city->m_valveLayer->mpTaxableCommercialDensity, city->m_valveLayer->mpTaxableIndustrialDensity,
                unsigned(city->m_landValueLayer->mAverageValue), city->m_landValueLayer->mTotalValueLastCycle,
                bandLandValues(city).c_str(), disasters, advice.c_str(), (long long)waterUsed,
                (long long)waterCapacity, dry, consumers, city->m_powerLayer->GetTotalPowerProduced(),
                city->m_powerLayer->GetTotalPowerNeededByTheCity(),
                (long long)city->m_pollutionLayer->GetTotalGarbageLandfilledLastMonth(),
                (long long)city->m_pollutionLayer->GetTotalGarbageProducedLastMonth(),
                city->m_pollutionLayer->mTotalGarbageUncollected, causes.c_str(), run.StatusLine().c_str());
    yearEnds.push_back({budget->GetTotalFunds(), yearNet, f.population, SoakRun::PerMille(f.abandoned, f.zoneBuildings)});
    smallestNet = INT64_MAX;
    yearNet = 0;
    waitingMonths = 0;
  }
  if (secondPlantMonth) std::printf("second power plant laid in month %ld\n", secondPlantMonth);
  else std::printf("no second power plant laid\n");
  std::printf("lowest funds %lld, %u steps could not be laid, %u buildings and networks mended after a loss, "
              "%u zone buildings' ruins cleared, %u zones rezoned denser, %zu landfills added, %u bonds to mend\n",
              (long long)lowest, state.skipped, state.replaced, state.cleared, state.rezoned, state.landfills,
              state.bonds);
  if (o.years >= 3 && (!secondPlantMonth || secondPlantMonth > 36)) fail("no second power plant by the end of year 3");
  for (const std::string& u : unmet) std::printf("goal not met: %s\n", u.c_str());
  // The summary: each year's funds and net, and the goals of a city that
  // pays its way: from the third year the funds at each year's end above the
  // year before, no month ending in debt after the second year, and under
  // 15 % of the zone buildings abandoned at every year's end.
  std::printf("year population funds net abandoned\n");
  std::vector<std::string> paidGoals;
  for (size_t y = 0; y < yearEnds.size(); ++y) {
    const YearEnd& e = yearEnds[y];
    std::printf("%4zu %10u %9lld %8lld %3u.%u%%\n", y + 1, e.population, (long long)e.funds, (long long)e.net,
                e.abandoned / 10, e.abandoned % 10);
    if (y >= 2 && e.funds <= yearEnds[y - 1].funds)
      paidGoals.push_back("year " + std::to_string(y + 1) + ": the funds did not grow");
    if (e.abandoned >= 150) paidGoals.push_back("year " + std::to_string(y + 1) + ": 15 % or more abandoned");
  }
  if (!inDebt.empty()) paidGoals.push_back(inDebt);
  for (const std::string& g : paidGoals) std::printf("paid goal not met: %s\n", g.c_str());
  if (paidGoals.empty()) std::printf("paid goals met\n");
  if (o.goals && !paidGoals.empty()) {
    std::fprintf(stderr, "tw-sim soak: the paid city does not meet its goals\n");
    return false;
  }
  if (o.check && !ok) {
    std::fprintf(stderr, "tw-sim soak: the paid city does not pay its way:\n%s", failures.c_str());
    return false;
  }
  return true;
}

}  // namespace

int cmdSoak(int argc, char** argv) {
  Soak o{64, 5, 1, 0, false, ".", "", 0};
  bool disasters = false, paid = false;
  for (int i = 1; i < argc; ++i) {
    const char* v = i + 1 < argc ? argv[i + 1] : nullptr;
    bool ok = true;
    if (!std::strcmp(argv[i], "--size")) ok = twSimNumber(v, 64, 256, o.size) && o.size % 32 == 0, ++i;
    else if (!std::strcmp(argv[i], "--years")) ok = twSimNumber(v, 0, 200, o.years), ++i;
    else if (!std::strcmp(argv[i], "--seed")) ok = twSimNumber(v, 0, 0xFFFFFFFFL, o.seed), ++i;
    else if (!std::strcmp(argv[i], "--save-every")) ok = twSimNumber(v, 1, 2400, o.saveEvery), ++i;
    else if (!std::strcmp(argv[i], "--dir")) ok = v != nullptr, o.dir = v ? v : "", ++i;
    else if (!std::strcmp(argv[i], "--check")) o.check = true;
    else if (!std::strcmp(argv[i], "--goals")) o.goals = true;
    else if (!std::strcmp(argv[i], "--tutorial")) ok = v != nullptr, o.tutorial = v ? v : "", ++i;
    else if (!std::strcmp(argv[i], "--disasters")) disasters = true;
    else if (!std::strcmp(argv[i], "--frames")) ok = twSimNumber(v, 1, 10000000, o.frames), ++i;
    else if (!std::strcmp(argv[i], "--paid")) paid = true;
    else if (!std::strcmp(argv[i], "--monthly")) o.monthly = true;
    else if (!std::strcmp(argv[i], "--tax")) ok = twSimNumber(v, 0, 20, o.tax), ++i;
    else if (!std::strcmp(argv[i], "--difficulty")) {
      static const char* const kNames[] = {"easy", "medium", "hard"};
      ok = false;
      for (int d = 0; d < 3; ++d)
        if (v && !std::strcmp(v, kNames[d])) ok = true, o.difficulty = d;
      ++i;
    }
    else ok = false;
    if (!ok) {
      std::fprintf(stderr, "usage: tw-sim soak [--size N] [--years Y] [--seed S] [--check] [--goals] [--save-every M]\n"
                           "                     [--dir FOLDER] [--tutorial SCRIPT] [--monthly]\n"
                           "       tw-sim soak --disasters [--size N] [--seed S] [--frames F] [--dir FOLDER]\n"
                           "  a new city (64 to 256 cells a side, a multiple of 32) with roads, every zone type,\n"
                           "  plants, water and services, run Y years (5), what disasters destroy laid again;\n"
                           "  --check tests the invariants each month, a save at the end must reload to the\n"
                           "  live city's data and a second run with the same seed must give equal city data;\n"
                           "  --goals tests the city's goals each year from the second (under 10 %% of the\n"
                           "  zone buildings abandoned, 95 %% of the zoned cells watered, powered and within\n"
                           "  reach of a road);\n"
                           "  --save-every saves every M months into FOLDER (.), with --check each save\n"
                           "  reloaded and compared\n"
                           "  with the live city, and a day run on from it compared with the live city's day;\n"
                           "  --tutorial runs the city under a tutorial script (its ticker posts dropped);\n"
                           "  --monthly adds a line for every month between the yearly lines (as with --paid);\n"
                           "  --disasters runs the ten disasters, early warnings and go-to requests over and\n"
                           "  over for F frames of 1/30 s (20000), saving and loading mid-disaster every 3000\n"
                           "       tw-sim soak --paid [--size N] [--years Y] [--seed S] [--difficulty easy|medium|hard]\n"
                           "                     [--tax PERCENT] [--check] [--goals] [--save-every M] [--dir FOLDER]\n"
                           "                     [--monthly]\n"
                           "  a player's plan laid step by step at full price from the difficulty's funds\n"
                           "  (medium): wind plants, pumps, roads, pipes and zones band by band, each band's\n"
                           "  police, school and parks; then more landfill as it fills and zones rezoned denser\n"
                           "  where demand asks; one line a year (its land value by band among the figures)\n"
                           "  and the years the population did not grow; --tax sets the\n"
                           "  three tax rates (7); --check fails unless every month after the first year has a\n"
                           "  positive net, the funds never go below zero without a bond and a second plant\n"
                           "  stands by year 3; a table of each year's population, funds, net and share of\n"
                           "  the zone buildings abandoned closes the run, with the goals of a city that\n"
                           "  pays its way (from year 3 the funds at each year's end above the year before,\n"
                           "  no month in debt after year 2, under 15 %% abandoned at every year's end),\n"
                           "  which --goals makes the run fail unless met;\n"
                           "  --save-every saves the city every M months into FOLDER\n"
                           "  (paid_M.sav); --monthly adds a line for every month between the yearly lines:\n"
                           "  the status, garbage left uncollected, supply/demand:valve of homes, shops,\n"
                           "  industry and recreation, the residential demand cap, the health rating, the\n"
                           "  average land value, the abandoned zone buildings of homes, shops and industry\n"
                           "  (of all standing, the land value under them and why each was abandoned) and\n"
                           "  the zoned cells whose last development abandoned a building, by cause\n");
      return 2;
    }
  }
  std::error_code ec;
  std::filesystem::create_directories(o.dir, ec);
  o.dir = std::filesystem::absolute(o.dir, ec).string();
  if (!o.tutorial.empty()) o.tutorial = std::filesystem::absolute(o.tutorial, ec).string();
  TwSimRuntime runtime;
  if (!runtime.ok) return 2;
  if (paid) {
    if (!runPaidSoak(o)) return 1;
    std::printf("soak ended cleanly\n");
    return 0;
  }
  if (disasters) {
    if (!o.frames) o.frames = 20000;
    if (!runDisasterSoak(o)) return 1;
    std::printf("soak ended cleanly\n");
    return 0;
  }
  std::string first;
  {
    HeadlessCity sim;
    if (!runSoak(o, sim, true, first)) return 1;
    if (o.check && !saveAndReload(o, sim)) return 1;
  }
  if (o.check) {
    std::string second;
    HeadlessCity again;
    if (!runSoak(o, again, false, second)) return 1;
    // Equal data, group by group and value by value (the files' name tables
    // may list the names in another order).
    std::vector<CityDifference> diffs;
    std::string error;
    if (first != second && (!CompareCityData(first, second, diffs, error) || !diffs.empty())) {
      std::fprintf(stderr,
                   "tw-sim soak: two runs with seed %ld differ (%zu and %zu bytes, first at %zu)%s\n%s",
                   o.seed, first.size(), second.size(), twSimFirstDifference(first, second), error.c_str(),
                   DescribeDifferences(diffs, false).c_str());
      return 1;
    }
    std::printf("two runs with seed %ld give equal city data (%zu bytes)\n", o.seed, first.size());
  }
  std::printf("soak ended cleanly\n");
  return 0;
}
