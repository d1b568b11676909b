// The simulators: the order in which the lists run, adding and removing
// agents while a list runs, refused agents, and the default agent behaviour
// of applying its class's manipulators; the layer base's life cycle.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include "game/city/tarnwick_gocity.h"
#include "game/city/tarnwick_gocitysimulator.h"

namespace {

using namespace Tarnwick;

std::vector<std::string>* g_log = nullptr;

// An agent with a name, an interval and an optional action run from Simulate.
class Agent : public Object, public ICityAgent {
public:
  Agent(const char* name, tExecutionInterval interval) : name(name), interval(interval) {}
  bool Simulate(tExecutionInterval k) override {
    if (g_log) g_log->push_back(name + std::to_string(k));
    if (action) action();
    return true;
  }
  tExecutionInterval MinimumExecutionInterval() const override { return interval; }
  bool IsAgentLocking() const override { return false; }
  void DoTicker(tExecutionInterval k) override {
    if (g_log) g_log->push_back(name + "t" + std::to_string(k));
    if (action) action();
  }

  std::string name;
  tExecutionInterval interval;
  std::function<void()> action;
};

class SimulatorTest : public ::testing::Test {
protected:
  void SetUp() override {
    static std::once_flag once;
    std::call_once(once, [] { Namespace::initialize(); });
    sim = new goCitySimulator;
    g_log = &log;
  }
  void TearDown() override {
    g_log = nullptr;
    sim->destroy();
  }
  goCitySimulator* sim = nullptr;
  std::vector<std::string> log;
};

TEST_F(SimulatorTest, YearStepRunsEveryListFromYearDownToDay) {
  Agent d("d", 0), w("w", 1), m("m", 2), y("y", 3), d2("e", 0);
  for (Agent* a : {&d, &w, &m, &y, &d2}) ASSERT_TRUE(sim->AddAgent(a));
  EXPECT_TRUE(sim->DoSimulation(3));
  EXPECT_EQ(log, (std::vector<std::string>{"y3", "m3", "w3", "d3", "e3"}));
  log.clear();
  sim->DoSimulation(0);
  EXPECT_EQ(log, (std::vector<std::string>{"d0", "e0"}));
  log.clear();
  sim->DoSimulation((tExecutionInterval)-1);
  EXPECT_TRUE(log.empty());
}

TEST_F(SimulatorTest, AgentsAddedWhileTheirListRunsWaitForTheNextPass) {
  Agent a("a", 0), late("late", 0), early("early", 0);
  Agent y("y", 3);
  bool added = false;
  a.action = [&] {
    if (!added) added = sim->AddAgent(&late);
  };
  // Added to the day list while the year list runs: appended at once and run in the same pass.
  y.action = [&] { sim->AddAgent(&early); };
  ASSERT_TRUE(sim->AddAgent(&y));
  ASSERT_TRUE(sim->AddAgent(&a));
  sim->DoSimulation(3);
  EXPECT_EQ(log, (std::vector<std::string>{"y3", "a3", "early3"}));
  EXPECT_EQ(sim->GetAgentCount(0), 3) << "late joined when the day list ended";
  y.action = nullptr;
  a.action = nullptr;
  log.clear();
  sim->DoSimulation(0);
  EXPECT_EQ(log, (std::vector<std::string>{"a0", "early0", "late0"}));
}

TEST_F(SimulatorTest, AgentsRemovedWhileTheirListRunsAreSkipped) {
  Agent a("a", 0), b("b", 0), c("c", 0);
  a.action = [&] { EXPECT_TRUE(sim->RemoveAgent(&b)); };
  for (Agent* x : {&a, &b, &c}) sim->AddAgent(x);
  sim->DoSimulation(0);
  EXPECT_EQ(log, (std::vector<std::string>{"a0", "c0"}));
  EXPECT_EQ(sim->GetAgentCount(0), 2);
  // A removal during a run of an agent that is not there is queued, then ignored.
  a.action = [&] { EXPECT_TRUE(sim->RemoveAgent(&b)); };
  sim->DoSimulation(0);
  EXPECT_EQ(sim->GetAgentCount(0), 2);
  // An agent may remove itself.
  c.action = [&] { sim->RemoveAgent(&c); };
  a.action = nullptr;
  log.clear();
  sim->DoSimulation(0);
  sim->DoSimulation(0);
  EXPECT_EQ(log, (std::vector<std::string>{"a0", "c0", "a0"}));
}

TEST_F(SimulatorTest, RefusalsAndRemovalOutsideARun) {
  Agent none("n", kExecutionInterval_None), a("a", 1);
  EXPECT_FALSE(sim->AddAgent(&none));
  EXPECT_FALSE(sim->RemoveAgent(&none));
  EXPECT_FALSE(sim->RemoveAgent(&a)) << "not registered";
  ASSERT_TRUE(sim->AddAgent(&a));
  ASSERT_TRUE(sim->AddAgent(&a));
  EXPECT_TRUE(sim->RemoveAgent(&a));
  EXPECT_EQ(sim->GetAgentCount(1), 1) << "only the first occurrence goes";
}

TEST_F(SimulatorTest, TickerRunsTheOneListAndToleratesRemoval) {
  Agent d("d", 0), w("w", 1), w2("x", 1);
  w.action = [&] { sim->RemoveAgent(&w); };
  for (Agent* a : {&d, &w, &w2}) sim->AddAgent(a);
  sim->DoTicker(1);
  EXPECT_EQ(log, (std::vector<std::string>{"wt1", "xt1"}));
  EXPECT_EQ(sim->GetAgentCount(1), 1);
  // An agent whose removal another one's ticker asked for is not ticked after it.
  Agent v("v", 1);
  sim->AddAgent(&v);
  w2.action = [&] { sim->RemoveAgent(&v); };
  log.clear();
  sim->DoTicker(1);
  EXPECT_EQ(log, (std::vector<std::string>{"xt1"}));
  EXPECT_EQ(sim->GetAgentCount(1), 1);
}

// Many agents joining, leaving and joining again (some more than once): each
// run visits exactly the agents of a plain list kept beside it, in its order,
// however the removals fall between the simulator's tidying of its list.
TEST_F(SimulatorTest, LongListsKeepTheOrderOfAPlainList) {
  std::vector<std::unique_ptr<Agent>> pool;
  for (int i = 0; i < 400; ++i) pool.push_back(std::make_unique<Agent>(std::to_string(i).c_str(), 1));
  std::vector<Agent*> model;
  std::mt19937 rng(7);
  for (int round = 0; round < 40; ++round) {
    for (int op = 0; op < 300; ++op) {
      Agent* a = pool[rng() % (round < 20 ? pool.size() : 80)].get();
      const auto first = std::find(model.begin(), model.end(), a);
      if (rng() % 3 == 0 || first == model.end()) {
        ASSERT_TRUE(sim->AddAgent(a));
        model.push_back(a);
      } else {
        ASSERT_TRUE(sim->RemoveAgent(a));
        model.erase(first);
      }
    }
    // Drain towards a short list now and then, so the long one shrinks a lot.
    if (round % 10 == 9)
      while (model.size() > 5) {
        ASSERT_TRUE(sim->RemoveAgent(model.front()));
        model.erase(model.begin());
      }
    SCOPED_TRACE(round);
    std::vector<std::string> expected;
    for (Agent* a : model) expected.push_back(a->name + "1");
    log.clear();
    sim->DoSimulation(1);
    ASSERT_EQ(log, expected);
    std::vector<ICityAgent*> listed;
    for (ICityAgent* a : sim->GetAgents(1)) listed.push_back(a);
    ASSERT_EQ(listed, std::vector<ICityAgent*>(model.begin(), model.end()));
    ASSERT_EQ(sim->GetAgentCount(1), (int)model.size());
  }
  for (Agent* a : model) ASSERT_TRUE(sim->RemoveAgent(a));
  EXPECT_EQ(sim->GetAgentCount(1), 0);
  EXPECT_FALSE(sim->GetAgents(1).begin() != sim->GetAgents(1).end());
}

// A run started from inside a run applies the removals queued so far when its
// list ends, under the outer walk: the outer walk reaches none of the removed
// agents, and the agents after it keep their turn.
TEST_F(SimulatorTest, RemovalsAppliedUnderAnOuterWalkAreNotReached) {
  std::vector<std::unique_ptr<Agent>> agents;
  for (int i = 0; i < 200; ++i) agents.push_back(std::make_unique<Agent>(std::to_string(i).c_str(), 0));
  for (auto& a : agents) sim->AddAgent(a.get());
  // The 150th removes the 150 before it and runs the day list once more.
  bool nested = false;
  agents[150]->action = [&] {
    if (nested) return;
    nested = true;
    for (int i = 0; i < 150; ++i) sim->RemoveAgent(agents[i].get());
    sim->DoSimulation(0);
  };
  sim->DoSimulation(0);
  std::vector<std::string> expected;
  for (int i = 0; i <= 150; ++i) expected.push_back(std::to_string(i) + "0");
  for (int pass = 0; pass < 2; ++pass)
    for (int i = pass ? 151 : 150; i < 200; ++i) expected.push_back(std::to_string(i) + "0");
  EXPECT_EQ(log, expected);
  EXPECT_EQ(sim->GetAgentCount(0), 50);
}

// A manipulator that records the occupant it was applied to.
class Recorder : public goCityLayer::Manipulator {
public:
  explicit Recorder(const char* n) : name(n) {}
  void Apply(Object* occupant) override {
    if (g_log) g_log->push_back(name + (occupant ? "+" : "-"));
  }
  bool IsLockingCity() const override { return false; }
  std::string name;
};

// A plain agent that relies on the default simulation.
class PlainAgent : public Object, public ICityAgent {
public:
  bool IsAgentLocking() const override { return true; }
  // What _InitAgent finds in the city's map for the owner's class.
  void bind(cAgentManipulators* record) {
    m_manipulators = record;
    m_owner = this;
  }
};

TEST_F(SimulatorTest, DefaultAgentAppliesItsClassManipulators) {
  PlainAgent p;
  EXPECT_EQ(p.MinimumExecutionInterval(), kExecutionInterval_None) << "no record";
  EXPECT_FALSE(sim->AddAgent(&p));
  Recorder monthly("m"), yearly("y");
  cAgentManipulators record;
  record.lists[2].append(&monthly);
  record.lists[3].append(&yearly);
  p.bind(&record);
  EXPECT_EQ(p.MinimumExecutionInterval(), 2u);
  ASSERT_TRUE(sim->AddAgent(&p));
  EXPECT_EQ(sim->GetAgentCount(2), 1);
  // Run from the month list, the agent is told the step: list k of its record applies.
  sim->DoSimulation(3);
  sim->DoSimulation(2);
  sim->DoSimulation(1);
  EXPECT_EQ(log, (std::vector<std::string>{"y+", "m+"}));
}

// A layer that counts its own initialisation and shut-down.
class CountingLayer : public goCityLayer {
public:
  bool _Init(bool) override {
    ++inits;
    return initOk;
  }
  bool _Shutdown() override {
    ++shutdowns;
    return shutdownOk;
  }
  int inits = 0, shutdowns = 0;
  bool initOk = true, shutdownOk = true;
};

TEST_F(SimulatorTest, LayerInitAndShutdownKeepTheFlagConsistent) {
  CountingLayer l;
  EXPECT_TRUE(l.Shutdown()) << "never initialised";
  EXPECT_EQ(l.shutdowns, 0);
  EXPECT_TRUE(l.Init(false));
  EXPECT_TRUE(l.Init(false));
  EXPECT_EQ(l.inits, 2);
  EXPECT_EQ(l.shutdowns, 1) << "re-initialising shuts down first";
  l.shutdownOk = false;
  EXPECT_FALSE(l.Shutdown());
  EXPECT_TRUE(l.IsInitialized()) << "a failed shut-down leaves the layer initialised";
  l.shutdownOk = true;
  l.initOk = false;
  EXPECT_FALSE(l.Init(false));
  EXPECT_FALSE(l.IsInitialized());
  EXPECT_FALSE(l._initialize()) << "a layer outside a city has no city";
  EXPECT_FALSE(l._updateGameObjectChildren());
}

}  // namespace
