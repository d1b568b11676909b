// Window states: the window loads on a "Loader" thread, is shown when the
// state starts, disabled under a pushed layer, hidden and removed when the
// state ends; a failing window file is retried with back-off and logged once.
// Thread-checked: a case here starts a thread (see tw_test in cmake/Tarnwick.cmake).
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "platform/reflect/Value.h"
#include "engine/EngineTestText.h"
#include "engine/game/enSession.h"
#include "engine/ui/uiHierarchy.h"
#include "engine/ui/uiTrigger.h"
#include "engine/window/WindowState.h"
#include "platform/user/User.h"
#include "platform/gv/GvTestSupport.h"
#include "platform/gv/gvFileFactory.h"
#include "platform/state/StateMachine.h"
#include "platform_linux/Thread.h"

namespace {
// Stands in for a screen's window: records the thread that built it.
class TestWindow : public uiWindow {
  HX_CLASS(TestWindow)
public:
  // The name is taken in the constructor, so it tells which thread built the window and not which
  // one uses it later. The counter lets a test prove that a window was really freed, not just
  // taken out of the tree.
  TestWindow() : builtOn(Thread::getName()) { ++s_alive; }
  ~TestWindow() override { --s_alive; }
  std::string builtOn;
  float m_alpha = 1.0f;
  static int s_alive;
};
int TestWindow::s_alive = 0;

// Counts the window's ceHidden events.
class HiddenCount : public Object {
  HX_CLASS(HiddenCount)
public:
  e_evResult onHidden(const ceHidden*) {
    ++count;
    return EV_RESULT_NONE;
  }
  int count = 0;
};
}  // namespace

HX_CLASS_IMPL(TestWindow, uiWindow) {
  // Registered so that the "Hide" effect in LeavingWaitsForTheWindowsHidden can animate the member
  // by its name.
  REG_VALUE("Alpha", m_alpha, 1.0f);
}
HX_CLASS_IMPL(HiddenCount, Object) {}

namespace {
// An owned text, as text members hold them.
using enginetest::dup;

template <class T>
T* addState(objNode* parent, const char* name) {
  T* s = new T;
  s->_setName(name);
  EXPECT_TRUE(parent->_addChild(s, nullptr));
  return s;
}

class WindowStates : public gvtest::GvTest {
protected:
  void SetUp() override {
    GvTest::SetUp();
    factory = new gvFileFactory;
    // The trigger and its command are both called "Ok"; ClientHidesHostOnlyTriggers adds a state
    // command of that name to control it.
    writeFile("win.gvf",
              "TestWindow Main\n{\n"
              "  uiTrigger Ok\n  {\n    Command = \"Ok\";\n  }\n}\n");
    // A valid file whose top node is not a window, so loading it as a window's file fails on each
    // attempt.
    writeFile("broken.gvf", "uiElement NotAWindow\n{\n}\n");
    hierarchy = new uiHierarchy;
    machine = new StateMachine;
    machine->_setName("UI");
    winState = addState<WindowState>(machine, "Menu");
    winState->m_windowFile = File::registerFilename("win.gvf", true);
    addState<State>(machine, "Other");
    // The states "Menu" and "Other" and the name of the initial one are in place before
    // initialize(), so the machine can find where to start.
    machine->m_initialState = dup("Menu");
    ASSERT_TRUE(machine->initialize());
    // From here the hierarchy drives the machine: the tests update only the hierarchy, and
    // TearDown() destroys only the hierarchy.
    ASSERT_TRUE(hierarchy->_setStateMachine(machine));
  }
  void TearDown() override {
    // The scale is static and one test raises it to 1000, so it is put back for the tests that run
    // after it.
    WindowState::s_retryTimeScale = 1.0f;
    hierarchy->destroy();
    delete factory;
    GvTest::TearDown();
  }
  // The time step is zero: states advance and loaded windows are collected, but effect time stands
  // still. A test that needs an effect to end must update the hierarchy with a real step.
  void frame() { ASSERT_TRUE(hierarchy->update(DeltaTime(0.0f))); }
  // Frames until the predicate holds (loads run on another thread).
  template <class Pred>
  bool frameUntil(Pred pred) {
    // Waits 1 ms or more after each frame to give the loader thread time, so about two seconds at
    // the least before it gives up. The predicate is tested before each frame, so no further frame
    // runs once it holds, and once more at the end to count the last frame.
    for (int i = 0; i < 2000; ++i) {
      if (pred()) return true;
      frame();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return pred();
  }
  int windowCount() const { return hierarchy->getChildCount(&uiWindow::s_typeInfo, false); }
  // "-" stands for no current state, so a comparison with a state's name simply fails and needs no
  // null check.
  std::string current() const { return machine->getCurrentState() ? machine->getCurrentState()->getName() : "-"; }

  gvFileFactory* factory = nullptr;
  uiHierarchy* hierarchy = nullptr;
  StateMachine* machine = nullptr;
  WindowState* winState = nullptr;
};

TEST_F(WindowStates, LoadsOnLoaderThreadShowsHidesAndRemoves) {
  ASSERT_TRUE(frameUntil([&] { return winState->getPhase() == State::PHASE_RUN; }));
  TestWindow* window = static_cast<TestWindow*>(winState->getWindow());
  ASSERT_NE(window, nullptr);
  ASSERT_TRUE(hxNodeIsA(window, &TestWindow::s_typeInfo));
  EXPECT_EQ(window->builtOn, "Loader");
  EXPECT_EQ(window->getParent(), hierarchy);
  EXPECT_TRUE(window->isRendered());
  EXPECT_TRUE(window->getWindowFlags() & uiWindow::WINDOW_HELD);
  // The checks below need one more frame after the state has reached its run phase.
  frame();
  EXPECT_TRUE(window->areCommandsEnabled());
  EXPECT_TRUE(window->isEnabled());
  EXPECT_EQ(windowCount(), 1);

  ASSERT_TRUE(machine->setState("Other", nullptr));
  ASSERT_TRUE(frameUntil([&] { return current() == "Other"; }));
  // The state has let go of its window, though the window itself still hangs in the hierarchy, as
  // the count below shows. The local pointer therefore stays usable for isRemoved().
  EXPECT_EQ(winState->getWindow(), nullptr);
  frame();  // the only window of a hierarchy is kept, flagged, until another comes
  EXPECT_EQ(windowCount(), 1);
  EXPECT_TRUE(window->isRemoved());

  // Entered again, the state loads a fresh window; the removed one goes.
  ASSERT_TRUE(machine->setState("Menu", nullptr));
  ASSERT_TRUE(frameUntil([&] { return current() == "Menu" && winState->getPhase() == State::PHASE_RUN; }));
  frame();
  EXPECT_NE(winState->getWindow(), nullptr);
  EXPECT_EQ(windowCount(), 1);
  // One window alive means that the first one was destroyed and not merely detached.
  EXPECT_EQ(TestWindow::s_alive, 1);
}

// The user the navigation brings stays the state's (its functions act for
// that player) and becomes the window's.
TEST_F(WindowStates, NavigationUserReachesTheStateAndItsWindow) {
  ASSERT_TRUE(frameUntil([&] { return winState->getPhase() == State::PHASE_RUN; }));
  User user(0);
  // Leaves "Menu" first, so that the navigation below enters it anew and loads a new window for
  // the user it brings.
  ASSERT_TRUE(machine->setState("Other", nullptr));
  ASSERT_TRUE(frameUntil([&] { return current() == "Other"; }));
  ASSERT_TRUE(machine->navigate("Menu", 0, &user));
  ASSERT_TRUE(frameUntil([&] { return current() == "Menu" && winState->getPhase() == State::PHASE_RUN; }));
  EXPECT_EQ(winState->getUser(), &user);
  ASSERT_NE(winState->getWindow(), nullptr);
  EXPECT_EQ(winState->getWindow()->_getUser(), &user);
}

TEST_F(WindowStates, LayerOnTopDisablesTheWindow) {
  State* popup = addState<State>(machine, "Popup");
  (void)popup;
  ASSERT_TRUE(frameUntil([&] { return winState->getPhase() == State::PHASE_RUN; }));
  frame();
  uiWindow* window = winState->getWindow();
  ASSERT_NE(window, nullptr);
  // Set so that the push has a lock to release; without it the isCursorFocusLocked() check below
  // would prove nothing.
  window->_setLockCursorFocus(true);
  ASSERT_TRUE(machine->pushStateLayer("Popup", nullptr));
  ASSERT_TRUE(frameUntil([&] { return current() == "Popup"; }));
  EXPECT_FALSE(window->areCommandsEnabled());
  EXPECT_FALSE(window->isEnabled());
  EXPECT_FALSE(window->isCursorFocusLocked());
  ASSERT_TRUE(machine->popStateLayer(nullptr, nullptr));
  ASSERT_TRUE(frameUntil([&] { return current() == "Menu"; }));
  frame();
  EXPECT_TRUE(window->areCommandsEnabled());
  EXPECT_TRUE(window->isEnabled());
}

TEST_F(WindowStates, StateDeepInAChainStartsLoadingWhenTheChainIsBuilt) {
  State* other = static_cast<State*>(machine->findState("Other"));
  ASSERT_NE(other, nullptr);
  // A child of "Other", so its path is "Other.Deep" and entering it passes through "Other".
  WindowState* deep = addState<WindowState>(other, "Deep");
  deep->m_windowFile = File::registerFilename("win.gvf", true);
  ASSERT_TRUE(frameUntil([&] { return winState->getPhase() == State::PHASE_RUN; }));
  // Adding the state to the tree starts no load; only the navigation does.
  EXPECT_FALSE(deep->getLoader().isBusy());
  ASSERT_TRUE(machine->navigate("Other.Deep", 0, nullptr));
  // Either answer proves the early start: the load may still be running, or may already have
  // delivered its window.
  EXPECT_TRUE(deep->getLoader().isBusy() || deep->getWindow());  // started before any frame ran
  ASSERT_TRUE(frameUntil([&] { return current() == "Deep" && deep->getPhase() == State::PHASE_RUN; }));
  EXPECT_NE(deep->getWindow(), nullptr);
  EXPECT_EQ(windowCount(), 1);  // the menu's window has gone
}

TEST_F(WindowStates, InstantSwitchSkipsTheHideAndRemovesAtOnce) {
  ASSERT_TRUE(frameUntil([&] { return winState->getPhase() == State::PHASE_RUN; }));
  ASSERT_TRUE(machine->navigate("Other", StateMachine::NAV_INSTANT, nullptr));
  ASSERT_TRUE(frameUntil([&] { return current() == "Other"; }));
  frame();
  EXPECT_EQ(windowCount(), 1);  // the last window stays, flagged for removal
  // Searched for in the hierarchy, since a state that has been left no longer holds its window.
  uiWindow* left = hierarchy->findChild<uiWindow>();
  ASSERT_NE(left, nullptr);
  EXPECT_TRUE(left->isRemoved());
}

TEST_F(WindowStates, LeavingWaitsForTheWindowsHidden) {
  // Takes "Alpha" to 0 over 0.5 s. Mapped as "Hide" in the window file, it keeps the window on
  // screen for that long after the state is told to leave.
  const char* fade =
      "Effect Fade\n{\n  eiValueAnim\n  {\n    Value = \"Alpha\";\n"
      "    eiKeyframe { DurationIn = [0.5, 0.5]; eiKeyframe::TargetValue { Value = 0.0; } }\n  }\n}\n";
  writeFile("hide.gvf", fade);
  writeFile("fading.gvf", "TestWindow Main\n{\n  EffectMap Hide { File = ~hide.gvf; }\n}\n");
  // Replaces the file chosen in SetUp(), before the first frame runs.
  winState->m_windowFile = File::registerFilename("fading.gvf", true);
  ASSERT_TRUE(frameUntil([&] { return winState->getPhase() == State::PHASE_RUN; }));
  uiWindow* window = winState->getWindow();
  ASSERT_NE(window, nullptr);
  EXPECT_NE(window->findListener<&WindowState::_onWindowHidden>(winState), nullptr);
  HiddenCount hidden;
  window->addListener<&HiddenCount::onHidden>(&hidden);

  ASSERT_TRUE(machine->navigate("Other", 0, nullptr));
  // Until the window sends its ceHidden, the state stays where it is.
  for (int i = 0; i < 20 && current() != "Other"; ++i) {
    // A real time step, since frame() passes zero and the "Hide" effect would then not end. Twenty
    // steps of 0.125 s allow 2.5 s for an effect of 0.5 s.
    ASSERT_TRUE(hierarchy->update(DeltaTime(0.125f)));
    // The state is checked only while the event is outstanding, because in the frame that sends it
    // the machine may already move on.
    if (hidden.count == 0) {
      EXPECT_EQ(current(), "Menu") << "frame " << i;
      EXPECT_TRUE(window->isRendered()) << "frame " << i;
    }
  }
  EXPECT_EQ(current(), "Other");
  EXPECT_EQ(hidden.count, 1);
}

TEST_F(WindowStates, FailingFileRetriesWithBackoffAndLogsOnce) {
  gvtest::LogCapture log;
  WindowState* state = new WindowState;  // outside the machine: only ready() drives it
  state->m_windowFile = File::registerFilename("broken.gvf", true);
  // Hides the fixture's member of the same name, so the rest of this test speaks of the failing
  // state and not of "Menu".
  WindowState* winState = state;
  // The first attempt fails; while its back-off runs nothing new starts.
  for (int i = 0; i < 2000 && winState->getLoader().getFailures() == 0; ++i) {
    EXPECT_FALSE(winState->ready());
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_EQ(winState->getLoader().getFailures(), 1);
  // Fifty polls without a pause take next to no time, so the back-off is still running and the
  // failure count must stay at one.
  for (int i = 0; i < 50; ++i) EXPECT_FALSE(winState->ready());
  EXPECT_FALSE(winState->getLoader().isBusy());
  EXPECT_EQ(winState->getLoader().getFailures(), 1);

  // Let the back-off pass quickly: the remaining attempts, then it gives up.
  WindowState::s_retryTimeScale = 1000.0f;
  for (int i = 0; i < 4000 && !winState->hasGivenUp(); ++i) {
    // The result is ignored, as it turns true in the course of this loop, once the state has given
    // up.
    winState->ready();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_TRUE(winState->hasGivenUp());
  EXPECT_EQ(winState->getLoader().getFailures(), objLoader<uiWindow>::kMaxAttempts);
  // After giving up, ready() answers true although there is no window, so whoever polls it does
  // not wait forever.
  EXPECT_TRUE(winState->ready());
  EXPECT_EQ(winState->getWindow(), nullptr);
  const std::string& text = log.text();
  size_t first = text.find("failed to load");
  ASSERT_NE(first, std::string::npos);
  // The search goes on one character past the first match, so a second message from a later
  // attempt would be found.
  EXPECT_EQ(text.find("failed to load", first + 1), std::string::npos);
  // No machine owns this state, so the test destroys it.
  state->destroy();
}

TEST_F(WindowStates, NoWindowFileIsReadyButNeverStarts) {
  gvtest::LogCapture log;
  // -1 means no window file. There is nothing to wait for, so ready() is true at once, but the
  // start logs a message and the state does not reach its run phase.
  winState->m_windowFile = -1;
  EXPECT_TRUE(winState->ready());
  frame();
  frame();
  EXPECT_TRUE(log.contains("WindowState::_init(): Window"));
  EXPECT_NE(winState->getPhase(), State::PHASE_RUN);
  EXPECT_EQ(windowCount(), 0);
}

// A missing session, or an object that is not a Session, counts as host; only a Session whose
// isHost() is false makes a client. The type check comes before the cast and guards it.
bool sessionIsHost(const Object* session) {
  return !session || !hxNodeIsA(session, &Session::s_typeInfo) || static_cast<const Session*>(session)->isHost();
}

TEST_F(WindowStates, ClientHidesHostOnlyTriggers) {
  StateMachine::setSessionIsHostFunc(&sessionIsHost);
  State::Command* ok = new State::Command;
  ok->_setName("Ok");
  ok->m_hostOnly = true;
  ASSERT_TRUE(winState->_addChild(ok, nullptr));
  ASSERT_TRUE(ok->_addChild(new State::Function::Step, nullptr));  // only commands with steps count
  enSession* session = new enSession;
  session->setHost(false);
  machine->addStateListener(session);
  ASSERT_TRUE(frameUntil([&] { return winState->getPhase() == State::PHASE_RUN; }));
  uiTrigger* trigger = winState->getWindow()->find<uiTrigger>("Ok");
  ASSERT_NE(trigger, nullptr);
  EXPECT_FALSE(trigger->isRendered());
  // The command's name is matched without case: "ok", "OK" and "Ok" reach the same trigger. Asking
  // for it to be visible has no effect while the session is a client's.
  winState->_setCommandVisible("ok", true, false);  // a client never shows it
  EXPECT_FALSE(trigger->isRendered());

  session->setHost(true);
  // The trigger is asked for again after the session has become a host. For a host the visible
  // flag decides, as this call and the next show.
  winState->_setCommandVisible("OK", true, false);
  EXPECT_TRUE(trigger->isRendered());
  winState->_setCommandVisible("Ok", false, false);
  EXPECT_FALSE(trigger->isRendered());
  session->destroy();
}

TEST_F(WindowStates, WindowFileLoadsFromMachineData) {
  writeFile("ui.gvf", "StateMachine UI\n{\n  InitialState = \"Menu\";\n  WindowState Menu\n  {\n    Window = ~win.gvf;\n  }\n}\n");
  objSerial* loaded = objSerial::_load(File::registerFilename("ui.gvf", true), &StateMachine::s_typeInfo);
  ASSERT_NE(loaded, nullptr);
  WindowState* menu = static_cast<StateMachine*>(loaded)->find<WindowState>("Menu");
  ASSERT_NE(menu, nullptr);
  // Registering the same name again gives the same number, so the reference in the file and this
  // call can be compared directly.
  EXPECT_EQ(menu->m_windowFile, File::registerFilename("win.gvf", true));
  // The loaded machine belongs to no hierarchy, so the test destroys it, and its states with it.
  loaded->destroy();
  EXPECT_EQ(WindowState().m_windowFile, -1);
}

TEST_F(WindowStates, DestroyedWhileLoadingJoinsAndFrees) {
  // Called directly and with no frame after it, so the load starts but its window is not collected
  // by the state.
  winState->_setup();
  EXPECT_TRUE(winState->getLoader().isBusy());
  winState->destroy();  // joins the loader thread, frees the uncollected window
  EXPECT_EQ(TestWindow::s_alive, 0);
}
}  // namespace
