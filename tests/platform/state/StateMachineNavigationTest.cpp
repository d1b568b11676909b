// Navigation of state machines built in code, checked through recorded call
// traces: chains, push/set/pop, layers, queued layers, forceState, retries.
#include "StateFixture.h"

#include "platform/log/logServer.h"

namespace {
// Each state made by st records all its functions, so a trace shows the complete order of calls
// and also proves which calls did not happen.
class StateNav : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(Namespace::initialize());
    m = new StateMachine;
    m->_setName("Test");
    rec = new TestStateListener;
    m->addStateListener(rec);
  }
  // The machine is destroyed while its listener still exists.
  void TearDown() override {
    m->destroy();
    delete rec;
  }
  State* st(objNode* parent, const char* name) {
    State* s = sm::addState(parent, name);
    sm::recordAll(s);
    return s;
  }
  // Runs the first update as well, so the initial state has been entered and its calls are in the
  // trace. Tests that are not interested in them call trace() once to drop them.
  void start(const char* initial) {
    m->m_initialState = strdupMain(initial);
    ASSERT_TRUE(m->initialize());
    ASSERT_TRUE(m->update());
  }
  // The field takes a writable heap string, so the literal is copied, with its terminator, into
  // MEM_MAIN memory.
  static char* strdupMain(const char* s) {
    size_t n = strlen(s) + 1;
    char* c = static_cast<char*>(MemoryManager::Alloc(MEM_MAIN, n));
    memcpy(c, s, n);
    return c;
  }
  // Reading empties the record, so each check covers only the calls since the previous one.
  std::string trace() {
    std::string t = rec->joined();
    rec->clear();
    return t;
  }

  StateMachine* m = nullptr;
  TestStateListener* rec = nullptr;
};

// A and B are only passed through: they get Init but neither FirstUpdate nor Update, which belong
// to the state where the chain ends.
TEST_F(StateNav, InitialChainEntersOutermostFirstWithoutResume) {
  State* a = st(m, "A");
  State* b = st(a, "B");
  st(b, "C");
  start("A.B.C");
  EXPECT_EQ(trace(), "Init A, Init B, Init C, FirstUpdate C, Update C");
  EXPECT_EQ(m->getCurrentState()->getName(), std::string("C"));
  EXPECT_TRUE(m->update());
  EXPECT_EQ(trace(), "Update C");  // FirstUpdate only once
}

TEST_F(StateNav, NavigateAcrossBranchesReturnsThenEnters) {
  State* a = st(m, "A");
  st(st(a, "B"), "C");
  st(st(a, "D"), "E");
  start("A.B.C");
  trace();
  // A is common to both paths and is left alone. Returning to B ends C, switching to D ends B, and
  // entering E completes the chain, hence three nodes and no "Resume A" in the trace.
  ASSERT_TRUE(m->navigate("A.D.E", 0, nullptr));
  // Chain: B (return), D (switch), E (enter).
  const StateNavNode* n = m->getCurrentLayer()->getFirstNavNode();
  ASSERT_NE(n, nullptr);
  EXPECT_EQ(n->kind, StateNavNode::KIND_RETURN);
  EXPECT_EQ(n->state->getName(), std::string("B"));
  n = n->next;
  EXPECT_EQ(n->kind, StateNavNode::KIND_SWITCH);
  n = n->next;
  EXPECT_EQ(n->kind, StateNavNode::KIND_ENTER);
  EXPECT_NE(n->flags & StateNavNode::FLAG_END, 0);
  EXPECT_TRUE(m->update());
  EXPECT_EQ(trace(), "Term C, Term B, Init D, Init E, FirstUpdate E, Update E");
  // Navigating to the end state builds nothing.
  EXPECT_TRUE(m->navigate("A.D.E", 0, nullptr));
  EXPECT_EQ(m->getCurrentLayer()->getFirstNavNode(), nullptr);
}

TEST_F(StateNav, NavigateToOtherTopLevelBranchSwitchesAtTop) {
  st(st(m, "A"), "B");
  st(st(m, "X"), "Y");
  start("A.B");
  trace();
  // The paths share no state, so the chain goes up to A and switches there to its sibling X.
  ASSERT_TRUE(m->navigate("X.Y", 0, nullptr));
  const StateNavNode* n = m->getCurrentLayer()->getFirstNavNode();
  EXPECT_EQ(n->kind, StateNavNode::KIND_RETURN);  // A
  EXPECT_EQ(n->next->kind, StateNavNode::KIND_SWITCH);  // X
  EXPECT_EQ(n->next->next->kind, StateNavNode::KIND_ENTER);  // Y
  EXPECT_TRUE(m->update());
  EXPECT_EQ(trace(), "Term B, Term A, Init X, Init Y, FirstUpdate Y, Update Y");
}

TEST_F(StateNav, NavigateUpAndDownOneLevel) {
  State* a = st(m, "A");
  st(a, "B");
  start("A");
  trace();
  ASSERT_TRUE(m->navigate("A.B", 0, nullptr));
  EXPECT_EQ(m->getCurrentLayer()->getFirstNavNode()->kind, StateNavNode::KIND_ENTER);
  m->update();
  EXPECT_EQ(trace(), "Init B, FirstUpdate B, Update B");
  ASSERT_TRUE(m->navigate("A", 0, nullptr));
  EXPECT_EQ(m->getCurrentLayer()->getFirstNavNode()->kind, StateNavNode::KIND_RETURN);
  m->update();
  // A was never ended while B was open, so it is resumed, without a second Init or FirstUpdate.
  EXPECT_EQ(trace(), "Term B, Resume A, Update A");
}

TEST_F(StateNav, PushSetPopChainBuildsFromTheEndState) {
  State* a = st(m, "A");
  st(a, "B");
  st(a, "C");
  start("A");
  trace();
  // Each request starts where the chain built so far will end, not at the state that is current
  // now. B and C are therefore entered and left within one update, and neither gets an Update.
  ASSERT_TRUE(m->pushState("B", nullptr));
  ASSERT_TRUE(m->setState("C", nullptr));  // relative to B's parent
  ASSERT_TRUE(m->popState());              // back to A
  EXPECT_EQ(m->getCurrentLayer()->getNavNodeCount(), 3);
  EXPECT_FALSE(m->navigate("A.B", 0, nullptr));  // a non-navigation chain is pending
  EXPECT_TRUE(m->update());
  EXPECT_EQ(trace(), "Init B, Term B, Init C, Term C, Resume A, Update A");
}

TEST_F(StateNav, PushFailuresLeaveTheChainAlone) {
  State* a = st(m, "A");
  st(a, "B");
  start("A");
  // Both an empty and an unknown name are refused before a node is added, so the count stays at 0.
  EXPECT_FALSE(m->pushState("", nullptr));
  EXPECT_FALSE(m->pushState("Nope", nullptr));
  EXPECT_FALSE(m->setState("Nope", nullptr));
  EXPECT_EQ(m->getCurrentLayer()->getNavNodeCount(), 0);
  // The two kinds of chain exclude each other: while a navigation is pending, push and pop are
  // refused.
  ASSERT_TRUE(m->navigate("A.B", 0, nullptr));
  EXPECT_FALSE(m->pushState("B", nullptr));  // a navigation chain exists
  EXPECT_FALSE(m->popState());
}

TEST_F(StateNav, ClearDropsUnstartedNodesAndKeepsStartedOnes) {
  State* a = st(m, "A");
  State* b = st(a, "B");
  b->getChildren();
  st(a, "C");
  start("A");
  ASSERT_TRUE(m->pushState("B", nullptr));  // handed on at once: started
  ASSERT_TRUE(m->setState("C", nullptr));   // not started
  EXPECT_FALSE(m->navigate("A", 0, nullptr));
  // The node for C is dropped, but the one for B has been started and must be carried out. The way
  // to A is therefore built from B, and the kept node becomes part of the navigation chain.
  ASSERT_TRUE(m->navigate("A", StateMachine::NAV_CLEAR, nullptr));
  const StateNavNode* first = m->getCurrentLayer()->getFirstNavNode();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->state, b);
  EXPECT_NE(first->flags & StateNavNode::FLAG_NAVIGATION, 0);
  trace();
  m->update();
  // B starts (its node was already handed on), then returns to A.
  EXPECT_EQ(trace(), "Init B, Term B, Resume A, Update A");
}

TEST_F(StateNav, PopStateInTopLevelEndsTheMachine) {
  st(m, "A");
  start("A");
  // A has no parent to return to, so its layer ends, and it was the only one. From then on update
  // returns false, commands are refused and the machine still reports that it is ready.
  ASSERT_TRUE(m->popState());
  EXPECT_FALSE(m->update());
  EXPECT_EQ(m->getCurrentLayer(), nullptr);
  EXPECT_TRUE(m->isReady());
  EXPECT_FALSE(m->update());
  EXPECT_FALSE(m->processCommand(nullptr));
  EXPECT_FALSE(m->isCommandSupported("X"));
}

TEST_F(StateNav, LayerPushAndPopReturnsACommand) {
  State* a = st(m, "A");
  st(m, "Dialog");
  State::Command* done = sm::command(a, "Done2");
  sm::rec(done, "A got Done2");
  start("A");
  trace();
  ASSERT_TRUE(m->pushStateLayer("Dialog", nullptr));
  EXPECT_EQ(m->getLayerCount(), 2);
  EXPECT_EQ(m->getCurrentState()->getName(), std::string("Dialog"));  // current at once
  m->update();
  EXPECT_EQ(trace(), "Init Dialog, FirstUpdate Dialog, Update Dialog");
  // Navigation goes to the layer below at once, although Dialog is removed only by the next
  // update. The named command is handed to A after Dialog has ended and before A updates.
  ASSERT_TRUE(m->popStateLayer("Done2", nullptr));
  EXPECT_EQ(m->getNavLayer(), m->getBaseLayer());
  EXPECT_TRUE(m->update());
  EXPECT_EQ(trace(), "Term Dialog, A got Done2, Update A");
  EXPECT_EQ(m->getLayerCount(), 1);
}

TEST_F(StateNav, LayerWithUnknownStateIsDroppedNextUpdate) {
  st(m, "A");
  start("A");
  trace();
  // The call fails but still leaves an empty layer behind, so the count is 2 until the next
  // update. Navigation ignores that layer and stays with the base layer.
  EXPECT_FALSE(m->pushStateLayer("Nope", nullptr));
  EXPECT_EQ(m->getNavLayer(), m->getBaseLayer());
  EXPECT_EQ(m->getLayerCount(), 2);
  EXPECT_TRUE(m->update());
  EXPECT_EQ(m->getLayerCount(), 1);
  EXPECT_EQ(trace(), "Update A");
}

TEST_F(StateNav, QueuedLayerWaitsForTheBaseLayerAlone) {
  st(m, "A");
  st(m, "D1");
  st(m, "D2");
  start("A");
  ASSERT_TRUE(m->pushStateLayer("D1", nullptr));
  // D1 is still open above the base layer, so D2 has to wait.
  ASSERT_TRUE(m->queueStateLayer("D2", nullptr));
  EXPECT_EQ(m->getQueuedLayerCount(), 1);
  m->update();
  EXPECT_EQ(m->getCurrentState()->getName(), std::string("D1"));
  ASSERT_TRUE(m->popStateLayer(nullptr, nullptr));
  trace();
  // The queue is not served in the update that removes D1. It takes a further update that starts
  // with the base layer alone.
  m->update();  // D1 ends, A resumes its layer
  EXPECT_EQ(m->getLayerCount(), 1);
  m->update();  // only the base layer: the queued one is pushed
  EXPECT_EQ(m->getQueuedLayerCount(), 0);
  EXPECT_EQ(m->getLayerCount(), 2);
  EXPECT_EQ(m->getCurrentState()->getName(), std::string("D2"));
  // With only the base layer, queueing pushes at once.
  ASSERT_TRUE(m->popStateLayer(nullptr, nullptr));
  m->update();
  ASSERT_TRUE(m->queueStateLayer("D1", nullptr));
  EXPECT_EQ(m->getLayerCount(), 2);
}

TEST_F(StateNav, NavigateWithBaseLayerFlagWaitsUnderAnotherLayer) {
  State* a = st(m, "A");
  st(a, "B");
  st(m, "Dialog");
  start("A");
  ASSERT_TRUE(m->pushStateLayer("Dialog", nullptr));
  m->update();
  trace();
  // The flag puts the node into the base layer although Dialog is on top. The node waits there,
  // and the update that ends Dialog also enters B.
  ASSERT_TRUE(m->navigate("A.B", StateMachine::NAV_BASE_LAYER, nullptr));
  EXPECT_EQ(m->getBaseLayer()->getNavNodeCount(), 1);
  m->update();
  EXPECT_EQ(trace(), "Update Dialog");
  ASSERT_TRUE(m->popStateLayer(nullptr, nullptr));
  m->update();
  EXPECT_EQ(trace(), "Term Dialog, Init B, FirstUpdate B, Update B");
}

TEST_F(StateNav, ForceStateRunsNoInitOrTerm) {
  State* a = st(m, "A");
  st(a, "B");
  State* c = st(a, "C");
  start("A.B");
  trace();
  // Takes effect at once, without an update. C begins in the synchronisation phase, past its Init,
  // and B is left without Term.
  ASSERT_TRUE(m->forceState("A.C"));
  EXPECT_EQ(m->getCurrentState(), c);
  EXPECT_EQ(c->getPhase(), State::PHASE_SYNC);
  EXPECT_EQ(a->getPhase(), State::PHASE_RUN);
  m->update();
  std::string t = trace();
  EXPECT_EQ(t.find("Init"), std::string::npos) << t;
  EXPECT_EQ(t.find("Term"), std::string::npos) << t;
  EXPECT_EQ(t.find("FirstUpdate"), std::string::npos) << t;
  // "Update C" is also part of "FirstUpdate C", so this check means something only because the
  // line before rules out FirstUpdate.
  EXPECT_NE(t.find("Update C"), std::string::npos) << t;
  EXPECT_FALSE(m->forceState("Nope"));
  EXPECT_FALSE(m->forceState(""));
}

TEST_F(StateNav, FailingStepRetriesFromTheFirstStepNextFrame) {
  // Built with addState rather than st, so the trace holds only the steps added here.
  State* a = sm::addState(m, "A");
  State::Function* init = sm::func(a, "Init");
  sm::rec(init, "i1");
  sm::step(init, "TestStateListener::flaky", {{"tag", "i2"}});
  sm::rec(sm::func(a, "Update"), "u");
  rec->failuresLeft = 1;
  m->m_initialState = strdupMain("A");
  ASSERT_TRUE(m->initialize());
  // A failing step stops its function and keeps the state in its start phase. The next update runs
  // the function again from the top, so "i1" is recorded twice: steps ahead of one that may fail
  // have to stand being repeated.
  EXPECT_FALSE(m->update());
  EXPECT_EQ(a->getPhase(), State::PHASE_START);
  EXPECT_TRUE(m->update());
  EXPECT_EQ(trace(), "i1, i2!, i1, i2!, u");
}

TEST_F(StateNav, RepeatedFailureLogsAreRateLimited) {
  State* a = sm::addState(m, "A");
  sm::step(sm::func(a, "Update"), "TestStateListener::flaky", {{"tag", "f"}});
  m->m_initialState = strdupMain("A");
  ASSERT_TRUE(m->initialize());
  // More than the 64 updates below, so that each of them fails. Logging at doubling counts gives 7
  // errors, within the limit of 8.
  rec->failuresLeft = 100;
  // The log level is shared by the whole process, so it is saved here and put back before the
  // checks.
  const int level = logServer::s_getLogLevel();
  logServer::s_setLogLevel(logServer::LEVEL_ERROR);
  logServer::s_logResetCounts();
  for (int i = 0; i < 64; ++i) EXPECT_FALSE(m->update());
  const int errors = logServer::s_logCount(logServer::LOG_ERROR);
  logServer::s_setLogLevel(level);
  EXPECT_GE(errors, 1);
  EXPECT_LE(errors, 8);  // 1, 2, 4, 8, 16, 32, 64
}

TEST_F(StateNav, InitialStateFallsBackToFirstStateChild) {
  st(m, "First");
  st(m, "Second");
  // No state has this name, so the first state child is used instead.
  m->m_initialState = strdupMain("Missing");
  ASSERT_TRUE(m->initialize());
  m->update();
  EXPECT_EQ(m->getCurrentState()->getName(), std::string("First"));
  StateMachine* empty = new StateMachine;
  // Without any state there is nothing to fall back on, so initialize fails, yet update still
  // counts as a success.
  EXPECT_FALSE(empty->initialize());
  EXPECT_TRUE(empty->update());  // no children: nothing to do
  empty->destroy();
}

TEST_F(StateNav, StateChangeEventsFollowTheCurrentState) {
  struct Watcher : public Object {
    std::vector<std::string> seen;
    e_evResult on(const StateMachine::evStateChange* ev) {
      // The event carries no state once the last one has ended; "-" stands for that.
      seen.push_back(ev->state ? ev->state->getName() : "-");
      return EV_RESULT_NONE;
    }
    const Class* getClass() const override { return &Object::s_typeInfo; }
  };
  Watcher w;
  m->addListener<&Watcher::on>(&w);
  State* a = st(m, "A");
  st(a, "B");
  start("A.B");
  // Popping the only layer unwinds it state by state: B gives way to A, then A to none. Together
  // with the way in this makes A, B, A, "-".
  ASSERT_TRUE(m->popStateLayer(nullptr, nullptr));
  m->update();
  EXPECT_EQ(w.seen, (std::vector<std::string>{"A", "B", "A", "-"}));
}
}  // namespace

namespace {
// A state whose synchronisation fails a given number of times.
class FlakySyncState : public State {
  HX_CLASS(FlakySyncState)
public:
  int failures = 0;
  int calls = 0;
  // With failures = 1 the first call returns false and the second true. calls counts both, so a
  // test can see that there was exactly one retry.
  bool _sync() override {
    ++calls;
    if (failures > 0) {
      --failures;
      return false;
    }
    return true;
  }
};
}  // namespace

HX_CLASS_IMPL(FlakySyncState, State) {}

namespace {
TEST_F(StateNav, FailedSynchronisationIsRetriedBeforeTheStateRuns) {
  FlakySyncState* s = new FlakySyncState;
  sm::addState(m, "S", s);
  sm::recordAll(s);
  s->failures = 1;
  m->m_initialState = strdupMain("S");
  ASSERT_TRUE(m->initialize());
  // Unlike a failing Init step, a failed synchronisation does not repeat Init: the second update
  // tries _sync again and then goes straight on to FirstUpdate.
  EXPECT_FALSE(m->update());  // Init runs, then the synchronisation fails
  EXPECT_EQ(trace(), "Init S");
  EXPECT_TRUE(m->update());
  EXPECT_EQ(s->calls, 2);
  EXPECT_EQ(trace(), "FirstUpdate S, Update S");
}
}  // namespace
