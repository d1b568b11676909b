// The windows over a 128 city run for a month: a scenario waiting on 50
// value conditions (ten figures, five thresholds each), all asked on every
// day of a year, beside reading the same 50 figures straight from their
// layers and comparing them (goal: under twice the anchor); and the graph
// window filling its 16 charts from the city's histories beside a plain loop
// copying the same ring values into floats.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/ui/uiContainer.h"
#include "game/building/tarnwick_gobuilding.h"
#include "game/city/tarnwick_gocity.h"
#include "game/core/tarnwick_gographinfo.h"
#include "game/land/tarnwick_gobuildinglayer.h"
#include "game/net/tarnwick_goplumbinglayer.h"
#include "game/net/tarnwick_gopowerlayer.h"
#include "game/shell/tarnwick_game.h"
#include "game/shell/tarnwick_headlesscity.h"
#include "game/sim/tarnwick_goauralayer.h"
#include "game/sim/tarnwick_gobudgetlayer.h"
#include "game/sim/tarnwick_goresidentiallayer.h"
#include "game/tools/tarnwick_tutorialconditions.h"
#include "game/tools/tarnwick_tutorialscript.h"
#include "game/tools/tarnwick_tutorialsteps.h"
#include "game/window/tarnwick_graphwindow.h"
#include "game/window/tarnwick_uilinechart.h"
#include "platform/file/File.h"

namespace {

using namespace Tarnwick;

constexpr int kSide = 128;
constexpr int kDays = 365;
constexpr int kThresholds = 5;

// The ten figures: command, type, and the same figure read directly.
struct Figure {
  // Command and type are written into the scenario's text, while read gives the anchor its value,
  // so all three must name the same figure. A null type leaves the Type entry out of the text.
  const char* command;
  const char* type;
  int64_t (*read)(const goCity* c);
};

// A row's position sets its thresholds and the names of its conditions. The count follows from the
// table, so a new row adds five conditions to both sides.
const Figure kFigures[] = {
    {"FUNDS", nullptr, [](const goCity* c) -> int64_t { return c->GetBudgetLayer()->GetTotalFunds(); }},
    {"POPULATION", nullptr, [](const goCity* c) -> int64_t { return c->GetResidentialLayer()->GetPopulation(); }},
    {"RESIDENTIAL", "WORKER_LIFE_EXP",
     [](const goCity* c) -> int64_t { return c->GetResidentialLayer()->GetWorkforceLE(); }},
    {"RESIDENTIAL", "WORKER_EQ_LEVEL",
     [](const goCity* c) -> int64_t { return c->GetResidentialLayer()->GetWorkforceEQ(); }},
    {"RESIDENTIAL", "HOSPITAL_RATING",
     [](const goCity* c) -> int64_t { return c->GetResidentialLayer()->GetHealthSystemRating(); }},
    {"RESIDENTIAL", "SCHOOL_CAPACITY",
     [](const goCity* c) -> int64_t { return c->GetResidentialLayer()->GetSchoolSystemCapacity(); }},
    {"AURA", "MAYOR_RATING", [](const goCity* c) -> int64_t { return c->m_auraLayer->mAverageAura; }},
    {"POWER", "TOTAL_POWER_USED", [](const goCity* c) -> int64_t { return c->m_powerLayer->mTotalPowerUsed; }},
    {"POWER", "NUM_POWERED",
     [](const goCity* c) -> int64_t { return c->m_powerLayer->GetNumberOfPoweredConsumers(); }},
    {"PLUMBING", "TOTAL_WATER_USED",
     [](const goCity* c) -> int64_t {
       // GetWaterData fills all five values at once; only the water used is returned.
       unsigned percent = 0, buildings = 0, dry = 0;
       int64_t produced = 0, used = 0;
       c->m_plumbingLayer->GetWaterData(percent, produced, used, buildings, dry);
       return used;
     }},
};
constexpr int kFigureCount = int(sizeof kFigures / sizeof kFigures[0]);

// Used both for the scenario's text and for the anchor's comparison, so the two test against the
// same numbers. Figure 2 with k 3 gives 200 + 3000 = 3200.
int64_t threshold(int figure, int k) { return int64_t(figure) * 100 + int64_t(k) * 1000; }

struct WindowsFixture {
  WindowsFixture() {
    // The steps run in order and stop at the first that fails. An early return leaves ready false,
    // and the benchmarks then skip themselves with an error.
    if (!HeadlessCity::InitRuntime() || !sim.Create(kSide, kAfricanSwallow, 1) || !sim.RunDays(30)) {
      std::fprintf(stderr, "bench_windows: %s\n", sim.error());
      return;
    }
    city = sim.GetCity();
    // The scenario: one wait on the 50 conditions.
    std::string text = "Tarnwick::TutorialScript Bench { Scenario = true; Tarnwick::TutorialScript::WaitForStep Wait {\n";
    for (int f = 0; f < kFigureCount; ++f)
      for (int k = 0; k < kThresholds; ++k) {
        char line[200];
        // Figure 2 with k 1 becomes condition V2_1 with Command "RESIDENTIAL", Type
        // "WORKER_LIFE_EXP", Cond "GE" and Value 1200. Figure 0 has no type, so its line goes from
        // Command straight to Cond.
        std::snprintf(line, sizeof line,
                      " Tarnwick::TutorialScript::TestValue V%d_%d { Command = \"%s\";%s%s%s Cond = \"GE\"; Value = %lld; }\n",
                      f, k, kFigures[f].command, kFigures[f].type ? " Type = \"" : "",
                      kFigures[f].type ? kFigures[f].type : "", kFigures[f].type ? "\";" : "",
                      (long long)threshold(f, k));
        text += line;
      }
    text += "} }\n";
    const std::string path = (std::filesystem::temp_directory_path() / "bench_windows_scenario.gvf").string();
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before the game loads it.
    std::ofstream(path) << text;
    if (!sim.GetGame()->LoadTutorialScriptFile(File::registerFilename(path.c_str(), true), true)) {
      std::fprintf(stderr, "bench_windows: the scenario does not load\n");
      return;
    }
    TutorialScript* script = sim.GetGame()->GetTutorialScript();
    script->initializeBase(script);
    // Walks the step's conditions by asking the parent for the next TestValue after c, until there
    // is none.
    for (auto* c = script->find<TutorialScript::WaitForStep>("...Wait")->findChild<TutorialScript::TestValue>(); c;
         c = c->getParent()->findChild<TutorialScript::TestValue>(c))
      conditions.push_back(c);
    // The graph window's sixteen charts, outside any window.
    root = new uiContainer;
    graph = new GraphWindow;
    root->_addChild(graph, nullptr);
    for (int j = 0; j < GraphWindow::kGraphs; ++j) {
      uiLineChart* chart = new uiLineChart;
      chart->setWidth(110.0f);
      chart->setHeight(50.0f);
      graph->_addChild(chart, nullptr);
      charts.push_back(chart);
      // Charts and histories are filled in step, so index j means the same graph in both. A
      // history may be null, which the anchor allows for.
      history.push_back(GraphWindow::History(j));
    }
    // Set last, and only if all 50 conditions were found; with fewer, the scenario would do less
    // work than the anchor it is compared with.
    ready = conditions.size() == size_t(kFigureCount * kThresholds);
  }
  // Also runs after a failed set-up, when root may still be null. The windows go before the city,
  // and the runtime goes last.
  ~WindowsFixture() {
    if (root) root->destroy();
    sim.Destroy();
    HeadlessCity::ShutdownRuntime();
  }
  HeadlessCity sim;
  goCity* city = nullptr;
  std::vector<TutorialScript::TestValue*> conditions;
  uiContainer* root = nullptr;
  GraphWindow* graph = nullptr;
  std::vector<uiLineChart*> charts;
  std::vector<goGraphInfo*> history;
  bool ready = false;
};

WindowsFixture& fixture() {
  // Built on the first call, which each benchmark makes before its timed loop, and destroyed at
  // program exit.
  static WindowsFixture f;
  return f;
}

// One iteration: a year of days, each asking all 50 conditions once.
void BM_ScenarioYear_Ours(benchmark::State& state) {
  WindowsFixture& f = fixture();
  if (!f.ready) {
    state.SkipWithError("no scenario");
    return;
  }
  // The date moves on through all iterations, 365 days each, without repeating within a run. The
  // starting day is remembered so that it can be put back for the next benchmark.
  const uint32_t start = f.city->GetSimDate().DayNumber();
  uint32_t day = start;
  int held = 0;
  for (auto _ : state) {
    for (int d = 0; d < kDays; ++d) {
      f.city->SetSimDate(++day);
      for (TutorialScript::TestValue* c : f.conditions) held += c->CheckCondition();
    }
  }
  f.city->SetSimDate(start);
  benchmark::DoNotOptimize(held);
  // One item is one condition asked, 365 * 50 = 18,250 per iteration. The anchor counts the same
  // way, so the item rates compare directly.
  state.SetItemsProcessed(state.iterations() * kDays * int64_t(f.conditions.size()));
}

// The anchor: the same 50 figures read straight from their layers and
// compared, every day of the year.
void BM_ScenarioYear_DirectAnchor(benchmark::State& state) {
  WindowsFixture& f = fixture();
  if (!f.ready) {
    state.SkipWithError("no scenario");
    return;
  }
  const uint32_t start = f.city->GetSimDate().DayNumber();
  uint32_t day = start;
  int held = 0;
  for (auto _ : state) {
    for (int d = 0; d < kDays; ++d) {
      // The date is set here too, so its cost falls on both sides of the comparison.
      f.city->SetSimDate(++day);
      // Each figure is read again for every threshold, making 50 reads a day and not ten, to match
      // conditions that are asked one by one. The >= stands for the scenario's "GE".
      for (int fig = 0; fig < kFigureCount; ++fig)
        for (int k = 0; k < kThresholds; ++k) held += kFigures[fig].read(f.city) >= threshold(fig, k);
    }
  }
  f.city->SetSimDate(start);
  benchmark::DoNotOptimize(held);
  state.SetItemsProcessed(state.iterations() * kDays * kFigureCount * kThresholds);
}

void BM_GraphSixteenSeries_Ours(benchmark::State& state) {
  WindowsFixture& f = fixture();
  if (!f.ready) {
    state.SkipWithError("no city");
    return;
  }
  for (auto _ : state)
    for (int j = 0; j < GraphWindow::kGraphs; ++j) f.graph->_refreshLineChart_Generic(j, f.history[j], f.charts[j]);
  // One item is one chart filled, in the anchor as well.
  state.SetItemsProcessed(state.iterations() * GraphWindow::kGraphs);
}

// The anchor: each history's decade ring copied oldest first into floats.
void BM_GraphSixteenSeries_RingLoopAnchor(benchmark::State& state) {
  WindowsFixture& f = fixture();
  if (!f.ready) {
    state.SkipWithError("no city");
    return;
  }
  // Declared outside the loop and overwritten in full by each iteration, so no clearing is needed.
  float samples[GraphWindow::kGraphs][goGraphInfo::kDecadeCount];
  for (auto _ : state) {
    for (int j = 0; j < GraphWindow::kGraphs; ++j) {
      // A graph without a history still fills its row, with zeros.
      const deque_uint32* ring = f.history[j] ? f.history[j]->GetDecadeRing() : nullptr;
      // The index into the ring runs backwards: sample 0 takes entry kDecadeCount - 1, the oldest,
      // and the last sample takes entry 0, the newest.
      for (uint32_t i = 0; i < goGraphInfo::kDecadeCount; ++i)
        samples[j][i] = ring ? float(ring->Get(goGraphInfo::kDecadeCount - 1 - i)) : 0.0f;
    }
    benchmark::DoNotOptimize(samples);
  }
  state.SetItemsProcessed(state.iterations() * GraphWindow::kGraphs);
}

// All four report in microseconds, so each benchmark can be read against its anchor without
// converting.
BENCHMARK(BM_ScenarioYear_Ours)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ScenarioYear_DirectAnchor)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GraphSixteenSeries_Ours)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GraphSixteenSeries_RingLoopAnchor)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
