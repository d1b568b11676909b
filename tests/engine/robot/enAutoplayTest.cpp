// The autoplay robot working through the steps of the machine's current
// state: commands that wait until the window supports them, triggers that are
// skipped when hidden and wait while disabled, nodes matched by state name.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/reflect/Value.h"
#include "engine/EngineTestText.h"
#include "engine/robot/enAutoplay.h"
#include "engine/ui/uiTrigger.h"
#include "engine/ui/uiWindow.h"
#include "platform/gv/GvTestSupport.h"
#include "platform/gv/gvFileFactory.h"
#include "platform/state/State.h"
#include "platform/state/StateMachine.h"

namespace {
// A window that records the commands it receives and supports a chosen set.
class RobotTestWindow : public uiWindow {
  HX_CLASS(RobotTestWindow)
public:
  // Names are compared exactly, including case. A command missing from the list keeps the robot's
  // step waiting.
  bool isCommandSupported(const char* name) override {
    for (const std::string& s : supported)
      if (s == name) return true;
    return false;
  }
  // Both lists grow together, so users[i] is the user who sent received[i]. The name is copied
  // into a string and does not depend on the command living on.
  bool processCommand(const Command* command) override {
    received.push_back(command->getName());
    users.push_back(command->getUser());
    return true;
  }
  std::vector<std::string> supported;
  std::vector<std::string> received;
  std::vector<const User*> users;
};
}  // namespace

HX_CLASS_IMPL(RobotTestWindow, uiWindow) {}

namespace {
// An owned text, as text members hold them.
using enginetest::dup;

// Builds a small tree of context, hierarchy and window, with a state machine of two states on the
// hierarchy. The robot stays outside that tree and is handed the context on each frame. Every test
// starts with "Menu" running and the window active.
class Robot : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(Namespace::initialize());
    context = new objNamedTree;
    hierarchy = new uiHierarchy;
    ASSERT_TRUE(context->_addChild(hierarchy, nullptr));
    StateMachine* machine = new StateMachine;
    for (const char* name : {"Menu", "Play"}) {
      State* s = new State;
      s->_setName(name);
      ASSERT_TRUE(machine->_addChild(s, nullptr));
    }
    // Set before initialize(), and as an owned copy because it is a text member.
    machine->m_initialState = dup("Menu");
    ASSERT_TRUE(machine->initialize());
    ASSERT_TRUE(hierarchy->_setStateMachine(machine));
    window = new RobotTestWindow;
    ASSERT_TRUE(hierarchy->_addChild(window, nullptr));
    window->setActive(true);
    robot = new enAutoplay;
    // Commands from the robot should carry this user, which the first test checks.
    robot->setUser(fakeUser());
    runMachine();
  }
  void TearDown() override {
    // The robot was not added below the context, so it needs its own destroy.
    robot->destroy();
    context->destroy();
  }
  // A made-up address that serves only for comparing pointers. It must not be dereferenced.
  static User* fakeUser() { return reinterpret_cast<User*>(static_cast<uintptr_t>(0x1000)); }
  StateMachine* machine() { return hierarchy->getStateMachine(); }
  // Updates the machine until its current state (the named one when given) runs.
  void runMachine(const char* name = nullptr) {
    // The state is checked before each update, so one that already runs costs no update. The limit
    // of ten turns a stuck machine into a failure instead of an endless loop. After setState()
    // pass the name, or the old state could still satisfy the check.
    for (int i = 0; i < 10; ++i) {
      State* s = machine()->getCurrentState();
      if (s && s->getPhase() == State::PHASE_RUN && (!name || strcmp(s->getName(), name) == 0)) return;
      ASSERT_TRUE(machine()->update());
    }
    FAIL() << "the machine never reached a running state";
  }
  // Nodes are tried in the order they are added, so with two nodes for one state the first wins.
  enAutoplay::StateNode* addNode(const char* state) {
    enAutoplay::StateNode* node = new enAutoplay::StateNode;
    node->m_state = dup(state);
    EXPECT_TRUE(robot->_addChild(node, nullptr));
    return node;
  }
  // For a Command step the name is also the command sent to the window.
  template <class T>
  T* addStep(enAutoplay::StateNode* node, const char* name) {
    T* step = new T;
    step->_setName(name);
    EXPECT_TRUE(node->_addChild(step, nullptr));
    return step;
  }
  // The step's own name plays no part here. The control is found through m_control.
  enAutoplay::StateNode::Trigger* addTrigger(enAutoplay::StateNode* node, const char* control) {
    enAutoplay::StateNode::Trigger* t = addStep<enAutoplay::StateNode::Trigger>(node, "t");
    t->m_control = dup(control);
    return t;
  }
  // Also marks the command as supported by appending it, so assign window->supported before
  // calling this, or the assignment drops the entry.
  uiTrigger* addControl(const char* name, const char* command) {
    uiTrigger* t = new uiTrigger;
    t->_setName(name);
    t->setCommand(command);
    window->supported.push_back(command);
    EXPECT_TRUE(window->_addChild(t, nullptr));
    return t;
  }
  // One call works on one step at most, so the tests count frames rather than time.
  void frame() { robot->update(context, 1.0f / 30.0f); }

  objNamedTree* context = nullptr;
  uiHierarchy* hierarchy = nullptr;
  RobotTestWindow* window = nullptr;
  enAutoplay* robot = nullptr;
};

TEST_F(Robot, CommandsRunInOrderAndRepeatWhileTheStateRuns) {
  enAutoplay::StateNode* menu = addNode("menu");  // case ignored
  addStep<enAutoplay::StateNode::Command>(menu, "A");
  addStep<enAutoplay::StateNode::Step>(menu, "pause");
  addStep<enAutoplay::StateNode::Command>(menu, "B");
  window->supported = {"A", "B"};
  // Three steps take a frame each, so six frames make two rounds: A, pause, B, A, pause, B. The
  // plain Step uses its frame without sending anything.
  for (int i = 0; i < 6; ++i) frame();
  EXPECT_EQ(window->received, (std::vector<std::string>{"A", "B", "A", "B"}));
  ASSERT_FALSE(window->users.empty());
  EXPECT_EQ(window->users[0], fakeUser());
}

TEST_F(Robot, UnsupportedCommandWaitsUntilSupported) {
  addStep<enAutoplay::StateNode::Command>(addNode("Menu"), "Start");
  // However many frames pass, the step is neither skipped nor sent while unsupported.
  for (int i = 0; i < 5; ++i) frame();
  EXPECT_TRUE(window->received.empty());
  window->supported = {"Start"};
  frame();
  EXPECT_EQ(window->received, (std::vector<std::string>{"Start"}));
}

TEST_F(Robot, NoNodeNoActiveWindowOrEnteringStateDoNothing) {
  enAutoplay::StateNode* node = addNode("Play");
  addStep<enAutoplay::StateNode::Command>(node, "Go");
  window->supported = {"Go"};
  frame();  // "Menu" runs: no node for it
  EXPECT_TRUE(window->received.empty());

  ASSERT_TRUE(machine()->setState("Play", nullptr));
  runMachine("Play");
  State* play = machine()->getCurrentState();
  for (int phase : {State::PHASE_START, State::PHASE_SYNC, State::PHASE_END}) {  // not running
    // The phase is forced by hand and the machine is not updated in between, so the state stays in
    // it for the frame.
    play->setPhase(phase);
    frame();
    EXPECT_TRUE(window->received.empty());
  }
  play->setPhase(State::PHASE_RUN);
  window->setActive(false);
  frame();  // no active window: the step waits
  EXPECT_TRUE(window->received.empty());
  // The step has become current but was not used up, so the first frame with an active window
  // sends it.
  EXPECT_NE(node->getCurrentStep(), nullptr);
  window->setActive(true);
  frame();
  EXPECT_EQ(window->received, (std::vector<std::string>{"Go"}));
}

TEST_F(Robot, OnlyTheFirstNodeOfAStateRuns) {
  addStep<enAutoplay::StateNode::Command>(addNode("Menu"), "First");
  addStep<enAutoplay::StateNode::Command>(addNode("MENU"), "Second");
  window->supported = {"First", "Second"};
  frame();
  // The single-step list starts over, so a second frame sends "First" again instead of moving on
  // to the other node.
  frame();
  EXPECT_EQ(window->received, (std::vector<std::string>{"First", "First"}));
}

TEST_F(Robot, TriggersSkipHiddenOrMissingControlsAndWaitForDisabledOnes) {
  struct Case {
    const char* what;
    bool exists, rendered, input, enabled;
    int framesUntilNext;  // frames the trigger step takes before the marker command runs
  };
  const Case kCases[] = {
      {"fires", true, true, true, true, 1},
      {"missing control", false, true, true, true, 1},
      {"hidden control", true, false, true, true, 1},
      {"control taking no input", true, true, false, true, 1},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    // Clears the previous row's node, which would otherwise be matched first. The window's
    // children go too, so an old "Ok" cannot stand in for the missing control.
    robot->destroyChildren();
    window->received.clear();
    window->destroyChildren();
    enAutoplay::StateNode* node = addNode("Menu");
    addTrigger(node, "Ok");
    addStep<enAutoplay::StateNode::Command>(node, "Marker");
    // Comes before addControl(), which appends "Pressed" to this list.
    window->supported = {"Marker"};
    if (c.exists) {
      uiTrigger* t = addControl("Ok", "Pressed");
      t->setRender(c.rendered, false);
      t->setInputFlag(c.input);
      t->setEnabled(c.enabled);
    }
    // The first frame goes to the trigger, whether it fires or is skipped, and the second to the
    // marker. The "fires" row gives Pressed, Marker and the others only Marker.
    frame();
    frame();
    std::vector<std::string> expected;
    if (c.exists && c.rendered && c.input) expected.push_back("Pressed");
    expected.push_back("Marker");
    EXPECT_EQ(window->received, expected);
  }
}

TEST_F(Robot, DisabledTriggerWaitsUntilEnabled) {
  enAutoplay::StateNode* node = addNode("Menu");
  addTrigger(node, "Ok");
  uiTrigger* control = addControl("Ok", "Pressed");
  // addControl() already made the command supported, so the disabled control is the only thing
  // holding the step back.
  control->setEnabled(false);
  for (int i = 0; i < 4; ++i) frame();
  EXPECT_TRUE(window->received.empty());
  control->setEnabled(true);
  frame();
  EXPECT_EQ(window->received, (std::vector<std::string>{"Pressed"}));
}

TEST_F(Robot, NodeResumesWhereItWasWhenTheStateComesBack) {
  enAutoplay::StateNode* menu = addNode("Menu");
  addStep<enAutoplay::StateNode::Command>(menu, "A");
  enAutoplay::StateNode::Step* b = addStep<enAutoplay::StateNode::Command>(menu, "B");
  window->supported = {"A"};
  frame();  // A done; B waits (unsupported)
  frame();
  EXPECT_EQ(menu->getCurrentStep(), b);
  ASSERT_TRUE(machine()->setState("Play", nullptr));
  runMachine("Play");
  // No node exists for "Play", so this frame must leave the place kept in the "Menu" node alone.
  frame();
  ASSERT_TRUE(machine()->setState("Menu", nullptr));
  runMachine("Menu");
  EXPECT_EQ(menu->getCurrentStep(), b);
  window->supported = {"A", "B"};
  // Sends B and not A again, which shows that the list was resumed rather than restarted.
  frame();
  EXPECT_EQ(window->received, (std::vector<std::string>{"A", "B"}));
}

TEST_F(Robot, DestroyedCurrentStepRestartsTheList) {
  enAutoplay::StateNode* menu = addNode("Menu");
  addStep<enAutoplay::StateNode::Command>(menu, "A");
  enAutoplay::StateNode::Step* b = addStep<enAutoplay::StateNode::Command>(menu, "B");
  window->supported = {"A"};
  // Sends A and moves on to B, which then waits as unsupported.
  frame();
  EXPECT_EQ(menu->getCurrentStep(), b);
  b->destroy();
  // The node lets go of a destroyed step at once instead of keeping a dangling pointer. With no
  // current step, the next frame begins at A again.
  EXPECT_EQ(menu->getCurrentStep(), nullptr);
  frame();
  EXPECT_EQ(window->received, (std::vector<std::string>{"A", "A"}));
}

// Loading is tested without a window or state machine, so this fixture only needs the file support
// of GvTest.
class RobotData : public gvtest::GvTest {};

TEST_F(RobotData, RobotLoadsFromData) {
  gvFileFactory factory;
  writeFile("robot.gvf",
            "enAutoplay Bot\n{\n"
            "  enAutoplay::StateNode\n  {\n    State = \"Menu\";\n"
            "    enAutoplay::StateNode::Command Start { }\n"
            "    enAutoplay::StateNode::Trigger Press { Control = \"Panel.Ok\"; }\n"
            "  }\n}\n");
  objSerial* loaded = objSerial::_load(File::registerFilename("robot.gvf", true), &enAutoplay::s_typeInfo);
  ASSERT_NE(loaded, nullptr);
  enAutoplay* bot = static_cast<enAutoplay*>(loaded);
  // The file says "Menu", so finding it as "MENU" shows that loaded nodes are matched without
  // regard to case too.
  enAutoplay::StateNode* node = bot->findNode("MENU");
  ASSERT_NE(node, nullptr);
  // Asking for the base type Step also finds the derived Command and Trigger. Passing the first
  // result to the next call continues the search after it, so the steps come back in file order.
  objNode* first = node->_find(&enAutoplay::StateNode::Step::s_typeInfo);
  ASSERT_NE(first, nullptr);
  EXPECT_TRUE(hxNodeIsA(first, &enAutoplay::StateNode::Command::s_typeInfo));
  EXPECT_STREQ(first->getName(), "Start");
  objNode* second = node->_find(&enAutoplay::StateNode::Step::s_typeInfo, first);
  ASSERT_NE(second, nullptr);
  EXPECT_STREQ(static_cast<enAutoplay::StateNode::Trigger*>(second)->m_control, "Panel.Ok");
  bot->destroy();
}
}  // namespace
