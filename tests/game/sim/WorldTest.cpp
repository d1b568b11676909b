// The world layer and the workforce valve: the split with its remainder,
// jobs into residential demand, phases, world population and unemployment.
#include "game/sim/FixtureCity.h"
#include "game/sim/tarnwick_goresidentiallayer.h"
#include "game/sim/tarnwick_govalvelayer.h"
#include "game/sim/tarnwick_goworldlayer.h"

using namespace simtest;

TEST(World, WorldPopulationOfACity) {
  EXPECT_EQ(goWorldLayer::WorldPopulationFor(1000), 1501637u);
  EXPECT_EQ(goWorldLayer::WorldPopulationFor(4000000), UINT32_MAX);  // saturates, never wraps
}

class WorldTest : public FixtureCity {
protected:
  goValve* valve(e_ValveId id) {
    goValve* v = nullptr;
    city->m_valveLayer->GetValvePointer(id, &v);
    return v;
  }
  void phase(uint32_t thousands, uint32_t com, uint32_t ind) {
    build();
    auto* p = new goWorldLayer::PhaseEffect;
    p->MinPopThousands = thousands;
    p->Commercial = com;
    p->Industrial = ind;
    ASSERT_TRUE(city->m_worldLayer->_addChild(p, nullptr));
  }
};

TEST_F(WorldTest, SplitRemainderAndJobs) {
  startCity();
  goWorkforceValve* wf = city->m_worldLayer->GetWorkforceValve();
  ASSERT_NE(wf, nullptr);
  wf->SetRatios(1, 1);
  // The remainder goes to commercial, which has had less; a supply below 0
  // or wider than a signed 16-bit part is taken into 0..32767 first.
  struct Case { int32_t supply, com, ind; };
  for (const Case& c : {Case{7, 4, 3}, Case{-7, 0, 0}, Case{32767, 16384, 16383}, Case{70000, 16384, 16383}}) {
    SCOPED_TRACE(c.supply);
    wf->CommercialAmmount = wf->IndustrialAmmount = 0;
    const int32_t com0 = valve(kValveCommercial)->GetCurrentDemand();
    const int32_t ind0 = valve(kValveIndustrial)->GetCurrentDemand();
    wf->AddToSupplyValue(c.supply);
    EXPECT_EQ(valve(kValveCommercial)->GetCurrentDemand() - com0, c.com);
    EXPECT_EQ(valve(kValveIndustrial)->GetCurrentDemand() - ind0, c.ind);
  }
  const int32_t res0 = valve(kValveResidential)->GetCurrentDemand();
  wf->AddToDemandValue(10);
  EXPECT_EQ(valve(kValveResidential)->GetCurrentDemand() - res0, 20);
}

TEST_F(WorldTest, PhasesInterpolateAndEdges) {
  phase(0, 20, 80);
  phase(50, 40, 90);
  startCity();
  goWorkforceValve* wf = city->m_worldLayer->GetWorkforceValve();
  goValve* res = valve(kValveResidential);
  struct Case { int32_t supply; uint32_t com, ind; };
  const Case cases[] = {{25000, 30, 85}, {50000, 40, 90}, {90000, 40, 90}, {0, 20, 80}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.supply);
    res->TotalCitySupply = c.supply;
    city->m_worldLayer->SetCurrentPhase();
    EXPECT_EQ(wf->CommercialRatio, c.com);
    EXPECT_EQ(wf->IndustrialRatio, c.ind);
  }
}

TEST_F(WorldTest, FallingPhaseMovesTowardTheUpperRowAndBelowFirstUsesIt) {
  phase(10, 60, 40);
  phase(20, 20, 40);
  startCity();
  goWorkforceValve* wf = city->m_worldLayer->GetWorkforceValve();
  goValve* res = valve(kValveResidential);
  res->TotalCitySupply = 15000;
  city->m_worldLayer->SetCurrentPhase();
  EXPECT_EQ(wf->CommercialRatio, 40u);
  res->TotalCitySupply = 500;
  city->m_worldLayer->SetCurrentPhase();
  EXPECT_EQ(wf->CommercialRatio, 60u);
}

TEST_F(WorldTest, UnemploymentFromWorkersAndJobs) {
  startCity();
  goResidentialLayer* r = city->GetResidentialLayer();
  goValve* res = valve(kValveResidential);
  goWorkforceValve* wf = city->m_worldLayer->GetWorkforceValve();
  const float pct = r->GetWorkforcePopPct();
  struct Case { int32_t jobs; uint32_t unemployment; };
  // Residential supply chosen so that the workers are 1000.
  const int32_t R = int32_t(1000.5f / pct) + 0;
  for (const Case& c : {Case{600, 20}, Case{0, 100}, Case{5000, 0}}) {
    SCOPED_TRACE(c.jobs);
    res->TotalCitySupply = R;
    wf->TotalCityDemand = c.jobs;
    ASSERT_EQ(int32_t(pct * float(R)), 1000);
    city->m_worldLayer->EndOfMonth();
    EXPECT_EQ(city->m_worldLayer->GetUnemployment(), c.unemployment);
  }
}

// A city of 1.4 million has a nation of 2.1 billion: turned back from above
// twice a billion the nation would fall below 0, so it stays the city's own
// W(p) instead of swinging through the wrapped 32-bit range.
TEST_F(WorldTest, NationalPopulationTurnsBackWithoutWrapping) {
  startCity();
  goValve* res = valve(kValveResidential);
  goWorldLayer* world = city->m_worldLayer;
  res->TotalCitySupply = 350000;
  const uint32_t p = city->GetResidentialLayer()->GetPopulation();
  ASSERT_EQ(p, 1400000u);
  world->mWorldPopulation = goWorldLayer::WorldPopulationFor(p);
  for (int m = 0; m < 6; ++m) {
    world->EndOfMonth();
    EXPECT_EQ(world->GetWorldPopulation(), goWorldLayer::WorldPopulationFor(p)) << "month " << m;
  }
  // Just past a billion the nation turns back just below it.
  res->TotalCitySupply = 1000;
  world->mWorldPopulation = 1000000000u;
  world->EndOfMonth();
  EXPECT_LE(world->GetWorldPopulation(), 1000000000u);
  EXPECT_GT(world->GetWorldPopulation(), 999900000u);
}
