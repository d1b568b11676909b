// The advisors on a developed 256 city founded from the shipped data (the
// soak plan run three years): the week step that runs every advisor's
// monthly pass and the petitioner manager, beside a plain function reading
// the figures their snapshots take. And the ticker strip: a frame with about
// ten lines on the strip and every queue full, beside a plain frame that
// moves ten lines of the same elements (button, text, underline) by the same
// scroll.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "engine/ui/uiButton.h"
#include "engine/ui/uiContainer.h"
#include "engine/ui/uiMultiValueText.h"
#include "engine/ui/uiSprite.h"
#include "game/advisor/tarnwick_goadvisor.h"
#include "game/advisor/tarnwick_gopetitionermanager.h"
#include "game/advisor/tarnwick_ticker.h"
#include "game/advisor/tarnwick_tickerstrip.h"
#include "game/city/tarnwick_gocity.h"
#include "game/land/tarnwick_gobuildinglayer.h"
#include "game/land/tarnwick_gozonelayer.h"
#include "game/net/tarnwick_goplumbinglayer.h"
#include "game/net/tarnwick_gopowerlayer.h"
#include "game/net/tarnwick_gotrafficlayer.h"
#include "game/net/tarnwick_gotransitlayer.h"
#include "game/net/tarnwick_netcityrun.h"
#include "game/shell/tarnwick_headlesscity.h"
#include "platform/effect/DeltaTime.h"
#include "game/shell/tarnwick_soakrun.h"
#include "game/sim/tarnwick_goauralayer.h"
#include "game/sim/tarnwick_gobudgetlayer.h"
#include "game/sim/tarnwick_golandvaluelayer.h"
#include "game/sim/tarnwick_gopollutionlayer.h"
#include "game/sim/tarnwick_goresidentiallayer.h"
#include "game/sim/tarnwick_govalve.h"
#include "game/sim/tarnwick_govalvelayer.h"

namespace {

using namespace Tarnwick;

struct DevelopedCity {
  DevelopedCity() {
    std::string why;
    if (!HeadlessCity::InitRuntime() || !sim.Create(256, kAfricanSwallow, 1) || !SoakRun::LayOn(sim.GetCity(), why)) {
      std::fprintf(stderr, "bench_advisors: %s%s\n", sim.error(), why.c_str());
      return;
    }
    NetCityRun::RunMonthsOf(sim, 36);
    city = sim.GetCity();
  }
  HeadlessCity sim;
  goCity* city = nullptr;
};

DevelopedCity& fixture() {
  static DevelopedCity f;
  return f;
}

// The classes the advisors count, and the zone types they read.
const char* const kCounted[] = {
    "Tarnwick::Residential",     "Tarnwick::Commercial",         "Tarnwick::Industrial",
    "Tarnwick::Seaport",         "Tarnwick::Airport",            "Tarnwick::IndAgriculture",
    "Tarnwick::IndCleanLowD",    "Tarnwick::IndCleanMedD",       "Tarnwick::IndCleanHighD",
    "Tarnwick::ComMedDLowMedLV", "Tarnwick::ComMedDMedHighLV",   "Tarnwick::ComHighDLowMedLV",
    "Tarnwick::ComHighDMedHighLV", "Tarnwick::goPark",           "Tarnwick::goHospital",
    "Tarnwick::goSchool",        "Tarnwick::goCollege",          "Tarnwick::goStadium",
    "Tarnwick::goZoo",           "Tarnwick::goMarina",           "Tarnwick::goRecyclingCenterBuilding",
    "Tarnwick::goWaterTreatmentBuilding", "Tarnwick::goPowerPlant", "Tarnwick::goWaterBuilding",
    "Tarnwick::goPoliceStation", "Tarnwick::goFireStation",      "Tarnwick::goBusStop",
    "Tarnwick::goRailStation"};

// The figures the seven snapshots take, read straight from the layers.
int64_t readFigures(goCity* c) {
  int64_t sum = 0;
  if (goResidentialLayer* r = c->m_residentialLayer)
    sum += r->GetPopulation() + r->GetWorkforceEQ() + r->GetWorkforceLE() + r->GetHealthSystemCapacity() +
           r->GetSchoolSystemCapacity() + r->GetCollegeSystemCapacity();
  if (goBudgetLayer* b = c->m_budgetLayer) sum += b->GetTotalFunds() + b->mResPropRate + b->mComPropRate;
  if (goPollutionLayer* p = c->m_pollutionLayer)
    sum += p->mAverageAir + p->mAverageWater + p->GetAvailableLandfillCapacity() +
           p->GetTotalGarbageProducedLastMonth();
  if (goLandValueLayer* l = c->m_landValueLayer) sum += l->mAverageValue;
  if (goAuraLayer* a = c->m_auraLayer) sum += a->mAverageAura;
  if (goTransitLayer* t = c->m_transitLayer)
    sum += t->RoadCount() + t->RailCount() + t->PowerCount() + int64_t(1000.0f * t->GetTransitDamage());
  if (goTrafficLayer* t = c->m_trafficLayer)
    sum += int64_t(t->mPercentTripsFailed) + t->mAverageMassTransitDensity + t->mAverageRoadHighwayTrafficDensity;
  if (goPowerLayer* p = c->m_powerLayer)
    sum += p->mTotalCapacity + p->mTotalPowerUsed + p->GetTotalPowerNeededByTheCity() +
           p->GetNumberOfUnpoweredConsumers() + p->GetNumberOfPoweredConsumers();
  if (goPlumbingLayer* p = c->m_plumbingLayer) {
    unsigned month = 0, buildings = 0, dry = 0;
    int64_t capacity = 0, usage = 0;
    p->GetWaterData(month, capacity, usage, buildings, dry);
    sum += capacity + usage + buildings + dry;
  }
  if (goValveLayer* v = c->m_valveLayer) {
    for (e_ValveId id : {kValveResidential, kValveCommercial, kValveIndustrial}) {
      goValve* valve = nullptr;
      if (v->GetValvePointer(id, &valve) && valve) sum += valve->QueryValveValue() + valve->GetDemandCap();
    }
  }
  if (goBuildingLayer* b = c->m_buildingLayer) {
    for (const char* name : kCounted)
      if (const Class* cls = Class::getClass(name)) sum += b->CheckOccupantTracking(cls);
  }
  if (goZoneLayer* z = c->m_zoneLayer) {
    for (uint32_t t = 1; t < 18; ++t)
      sum += z->GetZoneCount(t) + z->GetUndevelopedTileCount(t) +
             z->GetDevelopmentFailureCount(uint8_t(t), (tDevResult)16);
  }
  return sum;
}

void BM_AdvisorWeek_Ours(benchmark::State& state) {
  goCity* city = fixture().city;
  if (!city) return state.SkipWithError("no city");
  for (auto _ : state) {
    for (uint32_t id = kAdvisor_Budget; id <= kAdvisor_Utilities; ++id) {
      if (goAdvisor* a = city->getAdvisor((e_AdvisorId)id)) {
        a->Simulate(kExecutionInterval_Month);
        a->Simulate(kExecutionInterval_Week);
      }
    }
    if (city->m_petitionerManager) city->m_petitionerManager->Simulate(kExecutionInterval_Week);
  }
}
BENCHMARK(BM_AdvisorWeek_Ours)->Unit(benchmark::kMicrosecond);

void BM_AdvisorWeek_Anchor(benchmark::State& state) {
  goCity* city = fixture().city;
  if (!city) return state.SkipWithError("no city");
  for (auto _ : state) benchmark::DoNotOptimize(readFigures(city));
}
BENCHMARK(BM_AdvisorWeek_Anchor)->Unit(benchmark::kMicrosecond);

// The strip with every queue full and about ten lines showing. Without fonts
// a line's text has no size, and a line without a size leaves no room for
// the next: each new line is given a width at once, as its text would give
// it. Lines start a tenth of the strip apart, so only narrow lines fill the
// strip with ten: 4 of its 480 units wide, they keep nine or ten on it.
struct FullTicker {
  static constexpr float kLineWidth = 4.0f;
  FullTicker() {
    Ticker::Initialize();
    int perType[Ticker::kQueueCount] = {};
    for (auto* n = Ticker::GetInfoMap().getFirst(); n; n = n->next) {
      const int type = n->value.mType;
      if (type < Ticker::kQueueCount && perType[type] < Ticker::kQueueLimit) {
        Ticker::AddMessage(n->key.mKey, n->key.mId, nullptr, true);
        ++perType[type];
      }
    }
    strip = new TickerStrip;
    strip->setWidth(480.0f);
    strip->setHeight(20.0f);
    for (int i = 0; i < 2000 && Ticker::GetActiveMessages().getCount() < 10; ++i) frame();
  }
  ~FullTicker() {
    strip->destroy();
    Ticker::Shutdown();
  }
  // One frame, then the width of the line it started, if any.
  void frame() {
    strip->_updateUI(DeltaTime(1.0f / 30.0f), true);
    const auto* newest = Ticker::GetActiveMessages().getLast();
    uiButton* b = newest ? newest->value.mButton.get() : nullptr;
    if (!b || b->getWidth() > 0.0f) return;
    b->setWidth(kLineWidth);
    if (uiMultiValueText* text = newest->value.mText.get()) text->setWidth(kLineWidth), text->setHeight(20.0f);
  }
  TickerStrip* strip = nullptr;
};

void BM_TickerFrame_Ours(benchmark::State& state) {
  FullTicker t;
  int64_t lines = 0;
  for (auto _ : state) {
    t.frame();
    lines += Ticker::GetActiveMessages().getCount();
  }
  state.counters["lines"] = double(lines) / double(state.iterations());
}
BENCHMARK(BM_TickerFrame_Ours)->Unit(benchmark::kMicrosecond);

void BM_TickerFrame_Anchor(benchmark::State& state) {
  uiFrame* frame = new uiFrame;
  frame->setWidth(480.0f);
  frame->setHeight(20.0f);
  // The same elements as the strip's lines: a button holding its text and
  // its underline, as wide as the bench's lines.
  uiButton* buttons[10];
  for (int i = 0; i < 10; ++i) {
    buttons[i] = new uiButton;
    buttons[i]->setPosition(Vec3f{float(i) * 0.1f, 1.0f, 0.0f});
    frame->_addChild(buttons[i], nullptr);
    uiMultiValueText* text = new uiMultiValueText;
    buttons[i]->_addChild(text, nullptr);
    text->setWidth(FullTicker::kLineWidth);
    text->setHeight(20.0f);
    uiSprite* underline = new uiSprite;
    buttons[i]->_addChild(underline, nullptr);
    underline->setFlag(uiElement::LAYOUT_WIDTH_REL | uiElement::LAYOUT_POS_Y_REL | uiElement::LAYOUT_ANCHOR_Y_REL, true);
    underline->setWidth(1.0f);
    underline->setHeight(1.0f);
    underline->setPosition(Vec3f{0.0f, 1.0f, 0.0f});
    buttons[i]->setWidth(FullTicker::kLineWidth);
  }
  for (auto _ : state) {
    for (uiButton* b : buttons) {
      const Vec3f p = b->getPosition();
      b->setPosition(Vec3f{p.x < -0.1f ? 1.0f : p.x - 0.14f / 30.0f, p.y, p.z});
    }
    frame->_updateUI(DeltaTime(1.0f / 30.0f), true);
  }
  frame->destroy();
}
BENCHMARK(BM_TickerFrame_Anchor)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
