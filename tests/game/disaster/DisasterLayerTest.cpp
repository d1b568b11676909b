// The disaster layer on a started city: changes reported inside the
// instance tick, the once-a-second throttle, relief, early warnings,
// radiation, the managers as monthly agents, shutdown and the simulators.
#include "tests/game/city/CityTestSupport.h"

#include <cmath>
#include <functional>

#include "game/advisor/tarnwick_goadvisor.h"
#include "game/disaster/tarnwick_godisasterlayer.h"
#include "game/disaster/tarnwick_goexplosionsimulator.h"
#include "game/occupant/tarnwick_godynamicoccupant.h"
#include "game/sim/tarnwick_gobudgetlayer.h"
#include "game/sim/tarnwick_gopollutionlayer.h"

namespace citytest {

namespace {

// An instance that counts its ticks and may report a change from its Tick.
class StubInstance : public goDisasterInstance {
public:
  StubInstance(goDisasterManager* m, int* destroyed) : manager(m), destroyedCount(destroyed) {}
  ~StubInstance() override {
    if (destroyedCount) ++*destroyedCount;
  }
  bool GetDirectlyAffectedCells(sIGZRectUint32&) override { return false; }
  bool GetLocation(uint32_t&, uint32_t&) override { return false; }
  goOccupant* AfflictedOccupant() override { return nullptr; }
  goDisasterManager* Manager() override { return manager; }
  bool Tick() override {
    ++ticks;
    if (onTick) onTick(this);
    return true;
  }
  e_DisasterType GetDisasterID() override { return kGZDISASTERID_Fire; }
  int PanicEffect(uint32_t) override { return 0; }
  int PanicRadius() override { return 0; }
  bool IsActive() override { return true; }
  int NumberOfOccupantsDamaged() override { return 0; }
  int Cost() override { return cost; }

  goDisasterManager* manager;
  int* destroyedCount;
  int ticks = 0;
  int cost = 0;
  std::function<void(StubInstance*)> onTick;
};

// A manager whose StopInstance reports the stop, or (like a quake) does not.
class StubManager : public goIdleDisasterManager {
public:
  explicit StubManager(bool reports) : reports(reports) {}
  e_DisasterType GetDisasterId() const override { return kGZDISASTERID_Fire; }
  void StopInstance(goDisasterInstance* inst) override {
    if (reports) m_layer->DisasterInstanceChange(inst, 4);
  }
  bool Tick() override {
    ++ticks;
    return true;
  }
  bool reports;
  int ticks = 0;
};

class DisasterLayerTest : public CityTest {
protected:
  void SetUp() override {
    CityTest::SetUp();
    start();
    layer = city->GetDisasterLayer();
    ASSERT_NE(layer, nullptr);
    manager._SetOwner(layer, city);
  }
  StubInstance* make(int cost = 0) {
    StubInstance* i = new StubInstance(&manager, &destroyed);
    i->cost = cost;
    return i;
  }
  // Created and active at once, as a fire is.
  StubInstance* activate(int cost = 0) {
    StubInstance* i = make(cost);
    layer->DisasterInstanceChange(i, 0);
    layer->DisasterInstanceChange(i, 1);
    return i;
  }
  void tick(float seconds) { layer->_updateHost(DeltaTime(seconds)); }
  int64_t relief() const {
    int64_t sum = 0;
    for (int64_t v : city->GetBudgetLayer()->mDisasterReliefIncome) sum += v;
    return sum;
  }

  goDisasterLayer* layer = nullptr;
  StubManager manager{true};
  int destroyed = 0;
};

TEST_F(DisasterLayerTest, ChangesInsideTheTickWaitForTheWalkAndTheStepIsThrottled) {
  StubInstance* first = activate();
  StubInstance* second = activate();
  EXPECT_TRUE(layer->AreDisastersRunning());
  // The first ticked reports its end; it stays listed and alive while the
  // other one ticks, and goes when the queue is processed.
  bool seenAlive = false;
  StubInstance* walkedFirst = nullptr;
  auto stopFirstTicked = [&](StubInstance* self) {
    if (!walkedFirst) {
      walkedFirst = self;
      layer->DisasterInstanceChange(self, 4);
    } else {
      seenAlive = destroyed == 0 && layer->GetActiveCount() == 2;
    }
  };
  first->onTick = second->onTick = stopFirstTicked;
  tick(0.6f);
  EXPECT_EQ(first->ticks + second->ticks, 0);
  tick(0.9f);  // 1.5 s in all: each ticks once, the excess is dropped
  EXPECT_TRUE(seenAlive);
  EXPECT_EQ(destroyed, 1);
  EXPECT_EQ(layer->GetActiveCount(), 1);
  StubInstance* left = walkedFirst == first ? second : first;
  EXPECT_EQ(left->ticks, 1);
  left->onTick = nullptr;
  tick(1.5f);  // a 1.5 s step ticks once
  EXPECT_EQ(left->ticks, 2);
  tick(0.6f);
  EXPECT_EQ(left->ticks, 2) << "the half second left over was dropped";
  layer->DisasterInstanceChange(left, 4);
  EXPECT_EQ(destroyed, 2);
  EXPECT_FALSE(layer->AreDisastersRunning());
}

TEST_F(DisasterLayerTest, ReliefIsAShareOfTheCostAboveTheThreshold) {
  const struct {
    int cost;
    bool warned;
    int64_t relief;
  } cases[] = {{501, true, 175},
               {500, true, 0},
               {1000, false, 250},
               {200000000, true, 70000000}};  // the product needs more than 32 bits
  for (const auto& c : cases) {
    const int64_t before = relief();
    StubInstance* i = activate(c.cost);
    if (c.warned) layer->BeginEmergencyMode(0);
    EXPECT_EQ(layer->mbEmergencyWarningEffectivelyUsed, c.warned);
    layer->DisasterInstanceChange(i, 4);
    EXPECT_EQ(relief() - before, c.relief) << c.cost;
    EXPECT_EQ(layer->mTotalDisasterCost, 0u);
    EXPECT_FALSE(layer->IsEmergencyMode()) << "the last disaster's end ends emergency mode";
    EXPECT_FALSE(layer->mbEmergencyWarningEffectivelyUsed);
  }
}

TEST_F(DisasterLayerTest, FalseWarningsTwiceInARowStartEmergencyModeNotThrice) {
  std::vector<std::pair<uint32_t, bool>> begins;
  struct Listener : Object {
    std::vector<std::pair<uint32_t, bool>>* out;
    e_evResult on(const goDisasterLayer::geEmergencyBegin* e) {
      out->push_back({e->mbDisasterPresent, e->mbEmergencyModeOn});
      return EV_RESULT_HANDLED;
    }
  } listener;
  listener.out = &begins;
  layer->addListener<&Listener::on>(&listener);
  auto endByDays = [&] {
    for (int d = 0; d < 9; ++d) {
      EXPECT_TRUE(layer->IsEmergencyMode()) << d;
      layer->Simulate(kExecutionInterval_Day);
    }
    EXPECT_FALSE(layer->IsEmergencyMode());
  };
  trace.clear();
  evEmergencyWarningSystem ews;
  layer->EmergencyWarningSystem(&ews);
  layer->BeginEmergencyMode(0);  // while on: nothing, not even counted
  endByDays();
  layer->BeginEmergencyMode(0);
  endByDays();
  layer->BeginEmergencyMode(0);  // third false warning
  EXPECT_FALSE(layer->IsEmergencyMode());
  EXPECT_EQ(layer->mNumFalseWarnings, 3u);
  StubInstance* real = activate();
  layer->BeginEmergencyMode(0);  // refused after three false ones, but resets the count
  EXPECT_FALSE(layer->IsEmergencyMode());
  EXPECT_EQ(layer->mNumFalseWarnings, 0u);
  layer->BeginEmergencyMode(0);
  EXPECT_TRUE(layer->IsEmergencyMode());
  layer->DisasterInstanceChange(real, 4);
  EXPECT_FALSE(layer->IsEmergencyMode()) << "ends with the disaster, before day 9";
  const std::vector<std::pair<uint32_t, bool>> expected = {{0, true}, {0, true}, {0, false}, {1, false}, {1, true}};
  EXPECT_EQ(begins, expected);
  EXPECT_EQ(grep("sound kRaroUiEarlyWarningSiren").size(), 3u);
  layer->removeListeners(&listener);
}

TEST_F(DisasterLayerTest, RadiationDiscIsClippedAtTheCorner) {
  goPollutionLayer* pollution = city->m_pollutionLayer;
  ASSERT_NE(pollution, nullptr);
  layer->CreateRadiation(2, 2);
  int within10 = 0, marked10 = 0, outer = 0, markedOuter = 0, beyond = 0;
  for (uint32_t z = 0; z < 64; ++z)
    for (uint32_t x = 0; x < 64; ++x) {
      const float dx = float(int(x) - 2), dz = float(int(z) - 2);
      const uint32_t d = uint32_t(std::sqrt(dx * dx + dz * dz));
      const bool on = pollution->IsRadioactive(x, z);
      if (d <= 10) {
        ++within10;
        marked10 += on;
      } else if (d <= 20) {
        ++outer;
        markedOuter += on;
      } else if (d > 24) {  // the pollution map may be coarser than cells
        beyond += on;
      }
    }
  EXPECT_EQ(marked10, within10);
  EXPECT_EQ(beyond, 0);
  EXPECT_GT(markedOuter, outer * 7 / 10);
}

TEST_F(DisasterLayerTest, SurroundRectClipsToTheMap) {
  sIGZRectUint32 dst;
  layer->ComputeSurroundRect(sIGZRectUint32(0, 1, 63, 62), dst, 2);
  EXPECT_EQ(dst.x0, 0u);
  EXPECT_EQ(dst.z0, 0u);
  EXPECT_EQ(dst.x1, 63u);
  EXPECT_EQ(dst.z1, 63u);
  layer->ComputeSurroundRect(sIGZRectUint32(5, 6, 7, 8), dst, 2);
  EXPECT_EQ(dst.x0, 3u);
  EXPECT_EQ(dst.z0, 4u);
  EXPECT_EQ(dst.x1, 9u);
  EXPECT_EQ(dst.z1, 10u);
}

TEST_F(DisasterLayerTest, ManagersAreMonthlyAgentsTickingOnceOnFirstJanuary) {
  goCitySimulator* sim = city->GetLayerSim();
  const int withManagers = sim->GetAgentCount(kExecutionInterval_Month);
  layer->EnableDisasters(false);
  EXPECT_EQ(withManagers - sim->GetAgentCount(kExecutionInterval_Month), 10);
  layer->EnableDisasters(true);
  EXPECT_EQ(sim->GetAgentCount(kExecutionInterval_Month), withManagers);
  // On 1 January the year step reaches the agent, then the month step.
  manager.Simulate(kExecutionInterval_Year);
  manager.Simulate(kExecutionInterval_Month);
  EXPECT_EQ(manager.ticks, 1);
  for (e_DisasterType t : {kGZDISASTERID_Fire, kGZDISASTERID_UFO, kGZDISASTERID_ToxicCloud, kGZDISASTERID_Meteor})
    ASSERT_NE(layer->GetDisasterManager(t), nullptr) << std::hex << t;
  EXPECT_EQ(layer->GetDisasterManager(kGZDISASTERID_Riot), nullptr);
  EXPECT_FALSE(layer->AttemptDisasterStart(kGZDISASTERID_Riot));
}

TEST_F(DisasterLayerTest, ShutdownReleasesEveryListedInstanceOnce) {
  StubManager silent(false);  // stops without reporting, as a quake does
  silent._SetOwner(layer, city);
  StubInstance* quiet = new StubInstance(&silent, &destroyed);
  layer->DisasterInstanceChange(quiet, 0);
  layer->DisasterInstanceChange(quiet, 1);
  activate();
  StubInstance* pending = make();
  layer->DisasterInstanceChange(pending, 0);
  ASSERT_TRUE(layer->Shutdown());
  // The public-safety advisor keeps a reference to each disaster it saw
  // start until the disaster ends or the advisor shuts down.
  EXPECT_EQ(destroyed, 2);
  ASSERT_TRUE(city->getAdvisor(kAdvisor_PublicSafety)->_Shutdown());
  EXPECT_EQ(destroyed, 3);
  EXPECT_EQ(layer->GetActiveCount() + layer->GetPendingCount(), 0);
}

// Frames drive the explosion through the layer's walk.
TEST_F(DisasterLayerTest, ExplosionAdvancesOneFramePerTickAndRemovesItself) {
  goExplosionSimulator* e = new goExplosionSimulator;
  ASSERT_TRUE(e->Init(10 * 256, 12 * 256, 0, 0, 0, false));
  ASSERT_TRUE(layer->HasDisasterSimulator(e));
  tick(0.5f);  // one step of 0.5 s reaches frame 1 only
  EXPECT_EQ(e->GetFrame(), 1);
  EXPECT_EQ(e->GetVisual()->GetAnimInfo()[2], 1);
  const struct {
    uint32_t us;
    int frame;
  } steps[] = {{0, 2}, {0, 3}, {0, 4}, {0, 4}, {1600000, 5}, {0, 6}, {0, 7}, {0, 8}, {0, 9}, {0, 9}, {300000, 10},
               {0, 10}};  // exactly 2.4 s with frame 10 shown does not end it
  for (const auto& s : steps) {
    e->Tick(s.us);
    ASSERT_EQ(e->GetFrame(), s.frame) << s.us;
  }
  ASSERT_TRUE(layer->HasDisasterSimulator(e));
  e->Tick(1);  // the next positive step ends it: unregistered and destroyed
  EXPECT_FALSE(layer->HasDisasterSimulator(e));
}

// A simulator that destroys another one during its own tick.
class Destroyer : public goDisasterSimulator {
public:
  bool Tick(uint32_t) override {
    if (victim) {
      g_city->GetDisasterLayer()->RemoveDisasterSimulator(victim);
      delete victim;
      victim = nullptr;
    }
    ++ticks;
    return false;
  }
  goDisasterSimulator* victim = nullptr;
  int ticks = 0;
};

TEST_F(DisasterLayerTest, SimulatorDestroyedByAnotherMidWalkIsNotTicked) {
  Destroyer a, *b = new Destroyer;
  a.victim = b;
  layer->AddDisasterSimulator(&a);
  layer->AddDisasterSimulator(b);
  tick(0.1f);
  EXPECT_EQ(a.ticks, 1);
  EXPECT_FALSE(layer->HasDisasterSimulator(b));
  layer->RemoveDisasterSimulator(&a);
}

}  // namespace
}  // namespace citytest
