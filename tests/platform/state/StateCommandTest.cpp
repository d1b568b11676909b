// Commands of states and machines (Inherited, HostOnly, disabled), the
// machine's own state-event functions and the listener look-up.
#include "StateFixture.h"

#include "platform/log/logServer.h"

namespace {
// A stand-in for the session class of the layer above (same registered name).
class TestSession : public Object {
  HX_CLASS(TestSession)
public:
  // Answered through testSessionIsHost. A test sets it to false to make the machine act as a
  // client.
  bool host = true;
};
}  // namespace

HX_CLASS_IMPL_EX(TestSession, "Session", nullptr, &Object::s_typeInfo, HX_NO_ALLOC, 0) {}

namespace {
// The cast is unchecked, so the pointer has to be a TestSession. In these tests that is the only
// class registered as "Session".
bool testSessionIsHost(const Object* s) { return static_cast<const TestSession*>(s)->host; }

// Gives each test a machine with the nested states A > B > C and a recording listener. Tests hang
// commands on these states, call start to make C current, then fire commands by name and compare
// the trace.
class StateCmd : public ::testing::Test {
protected:
  // The namespaces are initialised before the first object is made. The host function is static to
  // StateMachine, not part of this machine, which is why TearDown has to reset it.
  void SetUp() override {
    ASSERT_TRUE(Namespace::initialize());
    StateMachine::setSessionIsHostFunc(&testSessionIsHost);
    m = new StateMachine;
    m->_setName("Cmd");
    rec = new TestStateListener;
    m->addStateListener(rec);
    a = sm::addState(m, "A");
    b = sm::addState(a, "B");
    c = sm::addState(b, "C");
  }
  // The machine goes first, so the listener it still lists outlives it. Clearing the host function
  // keeps it from leaking into later tests.
  void TearDown() override {
    m->destroy();
    delete rec;
    StateMachine::setSessionIsHostFunc(nullptr);
  }
  // Leaves the machine settled in the state at path with an empty trace, so later checks see only
  // what the test itself caused. NAV_CLEAR lets the request replace pending nodes that have not
  // started. A failing ASSERT here leaves only this helper, not the calling test.
  void start(const char* path) {
    ASSERT_TRUE(m->initialize());
    ASSERT_TRUE(m->navigate(path, StateMachine::NAV_CLEAR, nullptr));
    ASSERT_TRUE(m->update());
    ASSERT_TRUE(m->update());
    rec->clear();
  }
  // The command lives on the stack for the length of the call. The result tells whether anything
  // answered it.
  bool fire(const char* name) {
    UserCommand cmd(name, nullptr);
    return m->processCommand(&cmd);
  }

  StateMachine* m = nullptr;
  TestStateListener* rec = nullptr;
  State *a = nullptr, *b = nullptr, *c = nullptr;
};

// With C current, a command is looked for in C, then in its parents, then in the machine. Parents
// offer only their inherited commands, so "Go" passes over both B and A and ends at the machine,
// while "Inh" is answered by A.
TEST_F(StateCmd, InheritedCommandsReachChildrenOthersDoNot) {
  sm::rec(sm::command(a, "Go"), "A.Go");
  sm::rec(sm::command(b, "Go"), "B.Go");  // not inherited: skipped for C
  sm::rec(sm::command(a, "Inh", true), "A.Inh");
  sm::rec(sm::machineCommand(m, "Go"), "M.Go");
  start("A.B.C");
  EXPECT_TRUE(fire("Inh"));
  EXPECT_TRUE(fire("Go"));
  EXPECT_FALSE(fire("Nothing"));
  EXPECT_EQ(rec->joined(), "A.Inh, M.Go");
  EXPECT_TRUE(m->isCommandSupported("Inh"));
  EXPECT_TRUE(m->isCommandSupported("Go"));
  EXPECT_FALSE(m->isCommandSupported("Nothing"));
  // From B's own point of view its command runs.
  rec->clear();
  UserCommand go("Go", nullptr);
  // B is both the receiver and the last argument, so its command counts as its own and needs no
  // inherited flag.
  EXPECT_TRUE(b->_processCommand(&go, nullptr, b));
  EXPECT_EQ(rec->joined(), "B.Go");
}

TEST_F(StateCmd, HostOnlyCommandsAreSkippedOnClients) {
  // The host-only command is added before the plain one of the same name, so it wins whenever it
  // is allowed to run. The plain one shows where the search goes when it is skipped.
  sm::rec(sm::command(c, "Save", false, true), "host save");
  sm::rec(sm::command(c, "Save"), "any save");
  sm::rec(sm::machineCommand(m, "Quit", true), "host quit");
  sm::rec(sm::machineCommand(m, "Quit"), "any quit");
  start("A.B.C");
  // No session listener: host-only commands run.
  EXPECT_TRUE(fire("Save"));
  EXPECT_TRUE(fire("Quit"));
  EXPECT_EQ(rec->joined(), "host save, host quit");
  TestSession session;
  // As a client, the host-only candidate is passed over and the search goes on to the next command
  // of that name in the same owner. A disabled candidate behaves differently: it ends the search
  // in its state.
  session.host = false;
  m->addStateListener(&session);
  rec->clear();
  EXPECT_TRUE(fire("Save"));
  EXPECT_TRUE(fire("Quit"));
  EXPECT_EQ(rec->joined(), "any save, any quit");
  m->removeStateListener(&session);
}

TEST_F(StateCmd, DisabledCommandPassesToTheParent) {
  State::Command* mine = sm::command(c, "Back");
  sm::rec(mine, "C.Back");
  sm::rec(sm::command(c, "Back"), "C.Back2");  // a later one is not tried
  sm::rec(sm::command(b, "Back", true), "B.Back");
  start("A.B.C");
  // Counts the refresh events that tell listeners the set of available commands has changed. As a
  // local struct it has no registered class of its own, so it answers with Object's.
  struct Counter : public Object {
    int n = 0;
    e_evResult on(const evRefreshCommands*) {
      ++n;
      return EV_RESULT_NONE;
    }
    const Class* getClass() const override { return &Object::s_typeInfo; }
  } counter;
  m->addListener<&Counter::on>(&counter);
  // Switches off the first "Back" of C only. The second one stays enabled but is still not
  // reached, so the inherited command of B runs.
  m->setCommandEnabled("Back", false);
  EXPECT_EQ(counter.n, 1);
  m->setCommandEnabled("Back", false);  // no change, no refresh
  // No command has this name, so nothing changes and the count stays at 1.
  m->setCommandEnabled("Nope", true);
  EXPECT_EQ(counter.n, 1);
  EXPECT_TRUE(fire("Back"));
  EXPECT_EQ(rec->joined(), "B.Back");
  // A disabled candidate ends the support search in this state; the parent answers.
  EXPECT_TRUE(m->isCommandSupported("Back"));
  m->removeListener<&Counter::on>(&counter);
}

// Does not use start, because the second update there would hide that a single update is enough
// for C to announce its commands.
TEST_F(StateCmd, CommandsAreNotSupportedBeforeTheFirstUpdateOrWhileNavigating) {
  sm::rec(sm::command(c, "Own"), "own");
  sm::rec(sm::command(a, "Inh", true), "inh");
  ASSERT_TRUE(m->initialize());
  ASSERT_TRUE(m->navigate("A.B.C", 0, nullptr));
  m->update();
  // C ran its first update: commands are announced.
  EXPECT_TRUE(m->isCommandSupported("Own"));
  ASSERT_TRUE(m->navigate("A", 0, nullptr));
  // No update has run since navigate, so C is still the current state. The pending chain alone
  // makes both its own and the inherited command unsupported.
  EXPECT_FALSE(m->isCommandSupported("Own"));
  EXPECT_FALSE(m->isCommandSupported("Inh"));  // parents are not asked either
}

TEST_F(StateCmd, MissingListenerSkipsCommandStepsButFailsStateFunctions) {
  State::Command* cmd = sm::command(c, "Mixed");
  // Only a TestStateListener is listed. It is the base class of TestStateListener2, so it cannot
  // serve this step.
  sm::step(cmd, "TestStateListener2::rec2", {{"tag", "never"}});
  sm::rec(cmd, "ran");
  start("A.B.C");
  EXPECT_TRUE(fire("Mixed"));
  EXPECT_EQ(rec->joined(), "ran");
  // Being supported is stricter than being able to run: one step without a listener is enough for
  // a no, although firing the command just succeeded.
  EXPECT_FALSE(m->isCommandSupported("Mixed"));
  // In a state function the same missing listener is a failure, and it reaches the caller as a
  // false update.
  sm::step(sm::func(c, "Update"), "TestStateListener2::rec2", {{"tag", "never"}});
  EXPECT_FALSE(m->update());
}

// TestStateListener2 derives from TestStateListener, so it also qualifies for steps of the base
// class. The one added last is chosen, and the earlier listener gets no call.
TEST_F(StateCmd, LaterListenerOfTheSameClassHidesTheEarlier) {
  sm::rec(sm::func(c, "Update"), "u");
  start("A.B.C");
  TestStateListener2 second;
  m->addStateListener(&second);
  m->addStateListener(&second);  // listed once
  // The machine counts as a listener of its own, so the three are the machine, rec and second.
  EXPECT_EQ(m->getStateListenerCount(), 3);
  m->update();
  EXPECT_EQ(second.joined(), "u");
  EXPECT_EQ(rec->joined(), "");
  EXPECT_EQ(m->_getStateListener(&StateMachine::s_typeInfo), m);
}

// The deleted listener was added after rec and would have been preferred to it. Once it is gone
// the look-up has to reach rec again, past a plain Object that does not match the class.
TEST_F(StateCmd, DestroyedListenerDoesNotHideTheOthers) {
  sm::rec(sm::func(c, "Update"), "u");
  start("A.B.C");
  TestStateListener2* gone = new TestStateListener2;
  m->addStateListener(gone);
  Object* other = new Object;
  m->addStateListener(other);
  delete gone;  // never removed by hand
  // The machine, rec and other remain. Deleting other later brings the count to 2.
  EXPECT_EQ(m->getStateListenerCount(), 3);
  EXPECT_TRUE(m->update());
  EXPECT_EQ(rec->joined(), "u");
  EXPECT_EQ(m->_getStateListener(&StateMachine::s_typeInfo), m);
  delete other;
  EXPECT_EQ(m->getStateListenerCount(), 2);
}

// The machine's own functions, driven from data of a command.
TEST_F(StateCmd, EventFunctionsDriveTheMachine) {
  State* d = sm::addState(a, "D");
  sm::recordAll(d);
  State::Command* go = sm::command(c, "GoD");
  sm::step(go, "StateMachine::navigate", {{"state", "A.D"}});
  State::Command* fire2 = sm::command(c, "Fire");
  sm::step(fire2, "StateMachine::fireCommand", {{"Command", "GoD"}});
  // A command that nobody answers does not fail the fireCommand step, so the next step still
  // records "after" and the whole command succeeds.
  sm::step(fire2, "StateMachine::fireCommand", {{"Command", "NobodyAnswers"}});
  sm::rec(fire2, "after");
  start("A.B.C");
  EXPECT_TRUE(fire("Fire"));
  // navigate only builds the chain. D is entered by the next update, so none of its functions is
  // in the trace yet.
  EXPECT_EQ(rec->joined(), "after");
  rec->clear();
  m->update();
  EXPECT_EQ(rec->joined(), "Init D, FirstUpdate D, Update D");
}

// Nav and Nav2 differ only in the type of "clear", so their different results come from the type
// check alone. An integer "state" counts as missing too, which makes NoState fail.
TEST_F(StateCmd, ParametersMustHaveTheExpectedKind) {
  sm::addState(a, "D");
  sm::addState(c, "E");
  State::Command* nav = sm::command(c, "Nav");
  State::Function::Step* s = sm::step(nav, "StateMachine::navigate", {{"state", "A.D"}});
  s->_addChild(sm::intVar("clear", 1), nullptr);
  State::Command* nav2 = sm::command(c, "Nav2");
  State::Function::Step* s2 = sm::step(nav2, "StateMachine::navigate", {{"state", "A.D"}});
  s2->_addChild(sm::boolVar("clear", true), nullptr);
  State::Command* noState = sm::command(c, "NoState");
  State::Function::Step* s3 = sm::step(noState, "StateMachine::navigate");
  s3->_addChild(sm::intVar("state", 3), nullptr);
  start("A.B.C");
  EXPECT_FALSE(fire("NoState"));
  // Navigation is refused while such a chain is pending unless it is told to clear it, so the
  // outcome shows whether "clear" was accepted.
  ASSERT_TRUE(m->pushState("E", nullptr));  // a non-navigation chain is pending
  EXPECT_FALSE(fire("Nav"));                // an integer "clear" is not given
  EXPECT_TRUE(fire("Nav2"));
}

// A.B is ready, so the Command_Ready name is the one that is fired. It runs inside the step, which
// puts "yes" ahead of "after". If nobody answers that name the step fails and the remaining steps
// are dropped, so "after2" is missing from the trace.
TEST_F(StateCmd, IsReadyFiresItsOutcomeAndFailsWhenUnanswered) {
  State::Command* test = sm::command(c, "Test");
  sm::step(test, "StateMachine::isReady", {{"state", "A.B"}, {"Command_Ready", "Yes"}, {"Command_NotReady", "No"}});
  sm::rec(test, "after");
  State::Command* test2 = sm::command(c, "Test2");
  sm::step(test2, "StateMachine::isReady", {{"state", "A.B"}, {"Command_Ready", "Unanswered"}});
  sm::rec(test2, "after2");
  State::Command* test3 = sm::command(c, "Test3");
  sm::step(test3, "StateMachine::isReady", {{"state", "A.B"}, {"Command_NotReady", "No"}});
  sm::rec(test3, "after3");
  sm::rec(sm::command(c, "Yes"), "yes");
  start("A.B.C");
  EXPECT_TRUE(fire("Test"));
  EXPECT_FALSE(fire("Test2"));
  EXPECT_TRUE(fire("Test3"));  // the chosen outcome is not given: nothing fired
  EXPECT_EQ(rec->joined(), "yes, after, after3");
}

TEST_F(StateCmd, GlobalsSupplyMissingParameters) {
  State* d = sm::addState(a, "D");
  sm::recordAll(d);
  State::Command* set = sm::command(c, "Set");
  State::Function::Step* g = sm::step(set, "StateMachine::setGlobals");
  g->_addChild(sm::stringVar("state", "A.D"), nullptr);
  State::Command* go = sm::command(c, "Go");
  sm::step(go, "StateMachine::navigate");  // no "state" of its own
  start("A.B.C");
  // Neither the step nor the globals hold a "state" yet, so the navigation fails.
  EXPECT_FALSE(fire("Go"));
  EXPECT_TRUE(fire("Set"));
  // Global names are found without regard to case: the variable was stored as "state".
  ASSERT_NE(m->getGlobal("STATE"), nullptr);
  EXPECT_TRUE(fire("Go"));
  m->update();
  EXPECT_EQ(m->getCurrentState(), d);
}

// With Instant set the step fails and the layer stays. Without it the command succeeds at once,
// but the layer ends only in the next update, which returns false because no layer is left.
TEST_F(StateCmd, TerminateStateInstantFailsAndKeepsLayers) {
  State::Command* t = sm::command(c, "End");
  State::Function::Step* s = sm::step(t, "StateMachine::terminateState");
  s->_addChild(sm::boolVar("Instant", true), nullptr);
  State::Command* t2 = sm::command(c, "End2");
  sm::step(t2, "StateMachine::terminateState");
  start("A.B.C");
  EXPECT_FALSE(fire("End"));
  EXPECT_EQ(m->getLayerCount(), 1);
  EXPECT_TRUE(fire("End2"));
  EXPECT_FALSE(m->update());
  EXPECT_EQ(m->getLayerCount(), 0);
}
}  // namespace

namespace {
// Once the index exists, each change to the children has to show in it: adding, renaming,
// reordering and destroying a command. A stale entry would answer an old name or run the wrong one
// of two equal names.
TEST_F(StateCmd, CommandLookUpFollowsChildChanges) {
  start("A.B.C");
  EXPECT_FALSE(fire("Late"));  // builds the look-up index
  State::Command* late = sm::command(c, "Late");
  sm::rec(late, "late");
  EXPECT_TRUE(fire("LATE"));
  late->_setName("Renamed");
  EXPECT_FALSE(fire("Late"));
  EXPECT_TRUE(fire("renamed"));
  State::Command* first = sm::command(c, "Dup");
  sm::rec(first, "dup1");
  sm::rec(sm::command(c, "Dup"), "dup2");
  // The order of the children decides between equal names, so after the move the other "Dup"
  // answers and "dup2" is recorded.
  c->_moveChild(first, nullptr);  // now the last of the two
  EXPECT_TRUE(fire("Dup"));
  late->destroy();
  EXPECT_FALSE(fire("Renamed"));
  EXPECT_EQ(rec->joined(), "late, late, dup2");
}
}  // namespace
