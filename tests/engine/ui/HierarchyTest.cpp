// The hierarchy on the headless harness: the machine's frame and its faults,
// the window stack (auto-activation, removal, Fullscreen covering), touches
// mapped onto the logical rectangle and the cursor focus they move, command
// routing, the logical rectangle and "MinimumAspect".
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "UiTestSupport.h"
#include "engine/ui/uiHierarchy.h"
#include "engine/ui/uiWindow.h"
#include "gfx/gfxModule.h"
#include "platform/effect/DeltaTime.h"
#include "platform/input/inpDevice.h"
#include "platform/state/StateMachine.h"
#include "support/LogCapture.h"
#include "support/TestEnv.h"
#include "support/UiHarness.h"

namespace {

using twui::Harness;

// A window that counts its updates.
class CountingWindow : public uiWindow {
  HX_CLASS(CountingWindow)
public:
  bool update(const DeltaTime& dt) override {
    ++updates;
    return uiWindow::update(dt);
  }
  int updates = 0;
};

}  // namespace

HX_CLASS_IMPL(CountingWindow, uiWindow) {}

namespace {

std::string fixture(const char* name) { return twtest::fixturesDir() + "/ui/hierarchy/" + name; }

// Parses a script and replays every line through the harness's host entry;
// false (with a failure) when a line does not parse or is refused.
bool replayScript(Harness& h, const char* text) {
  std::vector<twui::ScriptLine> script;
  std::string error;
  if (!twui::parseScript(text, script, error)) {
    ADD_FAILURE() << error;
    return false;
  }
  bool ok = true;
  for (const twui::ScriptLine& line : script) ok = h.replay(line) && ok;
  return ok;
}

class HierarchyScene : public ::testing::Test {
protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(h.load(fixture("hierarchy.gvf"), error)) << error;
    root = h.hierarchy();
    ASSERT_NE(root->getStateMachine(), nullptr);
    // Enabled state and rectangles settle one level of the tree per frame.
    ASSERT_TRUE(h.frames(5));
    back = h.find<uiWindow>("Back");
    front = h.find<uiWindow>("Front");
    ASSERT_TRUE(back && front);
  }
  Harness h;
  uiHierarchy* root = nullptr;
  uiWindow* back = nullptr;
  uiWindow* front = nullptr;
};

TEST_F(HierarchyScene, TopmostWindowBecomesActiveAndTheViewSpansTheScreen) {
  EXPECT_EQ(root->getActiveWindow(), front);
  EXPECT_TRUE(front->isActive());
  EXPECT_FALSE(back->isActive());
  Rectf logical;
  root->getLogicalRect(logical);
  EXPECT_EQ(logical, (Rectf{0.0f, 0.0f, 480.0f, 320.0f}));
  // Windows stay at the front of the children, bottom to top.
  EXPECT_EQ(root->getChildren(), back);
}

TEST_F(HierarchyScene, TouchMovesCursorFocusOutermostFirstAndReleaseParksIt) {
  // Panel at 20,20; Outer at +10; Inner at +10: Inner spans 40..100 x 40..80.
  EXPECT_EQ(h.touch(INP_TOUCH_BEGAN, {50.0f, 50.0f}), 1);
  EXPECT_EQ(h.focusChain(), (std::vector<std::string>{"Back", "Back.Panel", "Back.Panel.Outer", "Back.Panel.Outer.Inner"}));
  uiElement* inner = h.find<uiElement>("Back.Panel.Outer.Inner");
  EXPECT_TRUE(inner->hasCursorFocus());
  EXPECT_TRUE(inner->hasState(uiElement::STATE_CURSOR_INSIDE));
  // Onto Outer beside Inner: only Inner leaves.
  EXPECT_EQ(h.touch(INP_TOUCH_MOVED, {50.0f, 105.0f}), 1);
  EXPECT_EQ(h.focusChain(), (std::vector<std::string>{"Back", "Back.Panel", "Back.Panel.Outer"}));
  EXPECT_FALSE(inner->hasCursorFocus());
  EXPECT_FALSE(inner->hasState(uiElement::STATE_CURSOR_INSIDE));
  // Moving to Quiet leaves Inner and Outer, keeps Back and Panel, enters Quiet.
  EXPECT_EQ(h.touch(INP_TOUCH_MOVED, {140.0f, 50.0f}), 1);
  EXPECT_FALSE(inner->hasCursorFocus());
  EXPECT_FALSE(h.find<uiElement>("Back.Panel.Outer")->hasCursorFocus());
  EXPECT_EQ(h.focusChain(), (std::vector<std::string>{"Back", "Back.Panel", "Back.Panel.Quiet"}));
  EXPECT_TRUE(h.find<uiElement>("Back.Panel")->hasCursorFocus());
  // Release parks the cursor; the next frame's trace clears the chain.
  EXPECT_EQ(h.touch(INP_TOUCH_ENDED, {140.0f, 50.0f}), 1);
  EXPECT_EQ(root->getCursorPosition().x, -FLT_MAX);
  ASSERT_TRUE(h.frames(1));
  root->_traceCursor(root->getCursorPosition());
  EXPECT_TRUE(h.focusChain().empty());
  EXPECT_FALSE(h.find<uiElement>("Back.Panel")->hasCursorFocus());
}

// Keys through the host entry on a window that became active while the
// layout loaded, before the hierarchy was under the context: its bindings
// are made once it is, with no activation again.
class KeyboardNavigation : public ::testing::Test {
protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(h.load(fixture("keys.gvf"), error)) << error;
    keys = h.find<uiWindow>("Keys");
    ASSERT_TRUE(keys);
    ASSERT_TRUE(h.frames(2));
  }
  // Presses and releases a key (with Shift held around it when asked) in
  // the next frame; the window's focused control afterwards.
  std::string press(const char* key, bool shift) {
    const std::string f = std::to_string(h.getFrame() + 1) + " key Keyboard.";
    std::string script = f + key + " press\n" + f + key + " release\n";
    if (shift) script = f + "Shift press\n" + script + f + "Shift release\n";
    EXPECT_TRUE(replayScript(h, script.c_str()));
    EXPECT_TRUE(h.frames(1));
    return h.pathOf(keys->getFocusedControl());
  }
  Harness h;
  uiWindow* keys = nullptr;
};

TEST_F(KeyboardNavigation, TabAndShiftTabMoveTheControlFocusBothWays) {
  ASSERT_EQ(h.hierarchy()->getActiveWindow(), keys);
  ASSERT_TRUE(keys->isInputActive());
  ASSERT_EQ(keys->getFocusedControl(), keys);
  const struct {
    const char* key;
    bool shift;
    const char* focus;
  } steps[] = {
      {"Tab", false, "Keys.A"},  // the keyboard becomes the active device: the first control
      {"Tab", false, "Keys.B"},      {"Tab", false, "Keys.B.Inner"}, {"Tab", false, "Keys.C"},
      {"Tab", false, "Keys.A"},       // wraps to the first
      {"Tab", true, "Keys.C"},        // and back round to the last
      {"Tab", true, "Keys.B.Inner"},
      {"Tab", true, "Keys.B"},        // out to the control enclosing the current one
      {"Tab", true, "Keys.A"},
      {"Tab", false, "Keys.B"},       // Shift released: forwards again
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(testing::Message() << (s.shift ? "Shift+" : "") << s.key << " to " << s.focus);
    EXPECT_EQ(press(s.key, s.shift), s.focus);
  }
}

// Axes and the wheel reach their devices' states; an input no device has is
// refused.
TEST_F(KeyboardNavigation, ScriptLinesNamingUnknownInputsAreRefused) {
  EXPECT_TRUE(replayScript(h, "3 axes Mouse.Axes 10 10\n3 wheel -1\n3 axes x360Controller.LeftStick 0 0\n"));
  ASSERT_TRUE(h.frames(1));
  for (const char* bad : {"4 key Keyboard.Nothing press\n", "4 key Nothing.Tab press\n", "4 key Tab press\n"})
    EXPECT_FALSE(replayScript(h, bad)) << bad;
}

TEST_F(HierarchyScene, LockedCursorFocusHoldsUnlessIgnoreFocusLocking) {
  uiElement* inner = h.find<uiElement>("Back.Panel.Outer.Inner");
  ASSERT_EQ(h.touch(INP_TOUCH_BEGAN, {50.0f, 50.0f}), 1);
  inner->_setLockCursorFocus(true);
  h.touch(INP_TOUCH_MOVED, {350.0f, 230.0f});  // over Far
  EXPECT_TRUE(inner->hasCursorFocus()) << "a locked element keeps the focus";
  EXPECT_EQ(h.focusChain().back(), "Back.Panel.Outer.Inner");
  EXPECT_FALSE(h.find<uiElement>("Back.Far")->hasCursorFocus());

  inner->setIgnoreFocusLocking(true);
  h.touch(INP_TOUCH_MOVED, {350.0f, 230.0f});
  EXPECT_FALSE(inner->hasCursorFocus());
  EXPECT_EQ(h.focusChain().back(), "Back.Far");
}

TEST_F(HierarchyScene, IgnoredTouches) {
  struct Case {
    const char* what;
    int phase, taps;
    bool primary;
  };
  const Case cases[] = {{"tap count 0", INP_TOUCH_BEGAN, 0, true},
                        {"no primary touch", INP_TOUCH_BEGAN, 1, false},
                        {"stationary", INP_TOUCH_STATIONARY, 1, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(h.touch(c.phase, {50.0f, 50.0f}, c.taps, c.primary), 0);
    EXPECT_TRUE(h.focusChain().empty());
  }
  // A touch outside the viewport is mapped but hits nothing.
  EXPECT_EQ(h.touch(INP_TOUCH_BEGAN, {-40.0f, 500.0f}), 1);
  EXPECT_TRUE(h.focusChain().empty());
}

TEST_F(HierarchyScene, EdgeTouchesLandOnTheLogicalEdges) {
  // A logical rectangle of 240 x 160 over the 480 x 320 viewport.
  root->setWidth(240.0f);
  root->setHeight(160.0f);
  ASSERT_TRUE(h.frames(1));
  Rectf logical;
  root->getLogicalRect(logical);
  ASSERT_EQ(logical, (Rectf{0.0f, 0.0f, 240.0f, 160.0f}));
  const struct {
    Vec2f device, logical;
  } cases[] = {{{0.0f, 0.0f}, {0.0f, 0.0f}}, {{480.0f, 320.0f}, {240.0f, 160.0f}}, {{0.0f, 320.0f}, {0.0f, 160.0f}},
               {{240.0f, 80.0f}, {120.0f, 40.0f}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.device.x << "," << c.device.y);
    h.touch(INP_TOUCH_BEGAN, c.device);
    EXPECT_EQ(root->getCursorPosition(), c.logical);
    Vec2f back;
    ASSERT_TRUE(root->transformWsPoint(back, c.logical));
    EXPECT_EQ(back, c.device);
  }
}

TEST_F(HierarchyScene, ZeroSizedViewportMapsNothing) {
  root->getOrthoView()->setViewport({0.0f, 0.0f, 0.0f, 0.0f});
  Vec2f out = {7.0f, 7.0f};
  EXPECT_FALSE(root->transformDvPoint(out, {10.0f, 10.0f}));
  EXPECT_FALSE(root->transformWsPoint(out, {10.0f, 10.0f}));
  EXPECT_EQ(h.touch(INP_TOUCH_BEGAN, {10.0f, 10.0f}), 0);
  EXPECT_EQ(h.cursorMove({10.0f, 10.0f}), 0);
  for (float v : {root->getCursorPosition().x, root->getCursorPosition().y}) EXPECT_FALSE(std::isnan(v));
}

TEST_F(HierarchyScene, MinimumAspectNarrowsAWideLogicalRectangle) {
  struct Case {
    float minimum, scaleX;
    Rectf expected;
  };
  // The 480 x 320 viewport has the aspect 1.5.
  const Case cases[] = {
      {0.0f, 1.0f, {0.0f, 0.0f, 480.0f, 320.0f}},      // as wide as the screen: kept
      {0.0f, 1.5f, {120.0f, 0.0f, 600.0f, 320.0f}},    // 720 wide: narrowed to 480, centred
      {2.0f, 1.5f, {40.0f, 0.0f, 680.0f, 320.0f}},     // raised to 2: 640 wide
      {-3.0f, 1.5f, {120.0f, 0.0f, 600.0f, 320.0f}},   // negative counts as 0
      {NAN, 1.5f, {120.0f, 0.0f, 600.0f, 320.0f}},     // so does NaN
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "minimum " << c.minimum << " scale " << c.scaleX);
    EXPECT_TRUE(root->setMinimumAspect(c.minimum));
    EXPECT_TRUE(std::isfinite(root->getMinimumAspect()));
    root->setScale({c.scaleX, 1.0f, 1.0f});
    ASSERT_TRUE(h.frames(1));
    Rectf logical;
    root->getLogicalRect(logical);
    EXPECT_EQ(logical, c.expected);
  }
}

TEST_F(HierarchyScene, CommandsReachFocusedControlsBeforeTheMachine) {
  // Front's Button takes "Ping" itself once focused; "Go" goes on to the machine.
  uiControl* button = h.find<uiControl>("Front.Button");
  ASSERT_TRUE(button->select());
  ASSERT_EQ(front->getFocusedControl(), button);
  EXPECT_TRUE(h.sendCommand(button, "Ping"));
  EXPECT_TRUE(h.sendCommand(button, "Go"));
  EXPECT_EQ(h.recorder().lines,
            (std::vector<std::string>{"command Ping", "control Ping Button", "command Go", "state Record Go"}));
  EXPECT_TRUE(root->_isCommandSupported("Ping"));
  EXPECT_TRUE(root->_isCommandSupported("Go"));
  EXPECT_FALSE(root->_isCommandSupported("Nothing"));
}

TEST_F(HierarchyScene, CommandNotTakenByTheControlGoesToTheMachine) {
  ASSERT_TRUE(back->setActive(true));
  uiControl* quiet = h.find<uiControl>("Back.Panel.Quiet");
  ASSERT_TRUE(quiet->select());
  h.recorder().lines.clear();
  EXPECT_TRUE(h.sendCommand(quiet, "Ping"));
  EXPECT_EQ(h.recorder().lines, (std::vector<std::string>{"command Ping", "state Record MachinePing"}));
}

TEST_F(HierarchyScene, ActivatingAWindowDeactivatesItsSiblingAndRaisesIt) {
  ASSERT_TRUE(back->setActive(true));
  EXPECT_EQ(root->getActiveWindow(), back);
  EXPECT_FALSE(front->isActive());
  EXPECT_FALSE(front->isInputActive());
  EXPECT_TRUE(back->isInputActive());
  // Raised: Back is now the last window, above Front.
  EXPECT_EQ(root->getChildren(), front);
  EXPECT_EQ(front->getNext(), back);
  EXPECT_TRUE(root->setActiveWindow(back)) << "the active window again is a no-op";
  EXPECT_TRUE(root->setActiveWindow(nullptr));
  EXPECT_EQ(root->getActiveWindow(), nullptr);
  EXPECT_FALSE(back->isActive());
  ASSERT_TRUE(h.frames(1));
  EXPECT_EQ(root->getActiveWindow(), back) << "the topmost window is made active again";
}

TEST_F(HierarchyScene, RemovingEveryWindowKeepsTheLast) {
  ClassPtr<uiWindow> f(front), b(back);
  front->remove();
  back->remove();
  ASSERT_TRUE(h.frames(1));
  int windows = 0;
  for (objNode* n = root->getChildren(); n; n = n->getNext()) windows += hxNodeIsA(n, &uiWindow::s_typeInfo);
  EXPECT_EQ(windows, 1) << "one window always stays";
  EXPECT_EQ(b.get(), nullptr);
  ASSERT_NE(f.get(), nullptr);
  EXPECT_EQ(root->getActiveWindow(), f.get());
}

TEST_F(HierarchyScene, RemovingTheActiveWindowActivatesTheTopmostLeft) {
  ClassPtr<uiWindow> b(back);
  ASSERT_TRUE(back->setActive(true));
  back->remove();
  ASSERT_TRUE(h.frames(1));
  EXPECT_EQ(b.get(), nullptr);
  EXPECT_EQ(root->getActiveWindow(), front);
  EXPECT_TRUE(front->isActive());
  EXPECT_TRUE(front->isInputActive());
}

TEST_F(HierarchyScene, FullscreenCoversTheWindowsBelowUntilItHides) {
  front->setFullscreen(true);
  ASSERT_TRUE(h.frames(1));
  EXPECT_TRUE(back->isCovered());
  EXPECT_FALSE(back->getRender());
  EXPECT_FALSE(front->isCovered());
  front->setRender(false, false);
  ASSERT_TRUE(h.frames(1));
  EXPECT_FALSE(back->isCovered()) << "uncovered in the same frame";
  EXPECT_TRUE(back->getRender());
}

// A settled element moved between frames is placed in the next frame's
// post-update; its children's world matrices follow in that same frame.
TEST_F(HierarchyScene, ChildrenOfAMovedElementFollowInTheSameFrame) {
  uiElement* panel = h.find<uiElement>("Back.Panel");
  uiElement* outer = h.find<uiElement>("Back.Panel.Outer");
  uiElement* quiet = h.find<uiElement>("Back.Panel.Quiet");
  ASSERT_TRUE(panel && outer && quiet);
  ASSERT_TRUE(h.frames(3));
  ASSERT_TRUE(panel->setPosition({50.0f, 30.0f, 0.0f}));
  ASSERT_TRUE(h.frames(1));
  EXPECT_EQ(uitest::wsOrigin(panel), "50 30");
  EXPECT_EQ(uitest::wsOrigin(outer), "60 40");
  EXPECT_EQ(uitest::wsOrigin(quiet), "160 50");
}

// --- faults built soundly -----------------------------------------------------

TEST(HierarchyMachine, WithoutAMachineTheFrameIsSkippedAndLoggedOnce) {
  Harness h;
  std::string error;
  uiHierarchy* root = new uiHierarchy;
  CountingWindow* w = new CountingWindow;
  ASSERT_TRUE(root->_addChild(w, nullptr));
  ASSERT_TRUE(h.adopt(root, error)) << error;
  twtest::LogCapture log;
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(h.frames(1)) << "the context must not fail its frame";
  EXPECT_EQ(w->updates, 0) << "nothing was updated";
  size_t count = 0;
  for (size_t at = log.text().find("no state machine"); at != std::string::npos; at = log.text().find("no state machine", at + 1)) ++count;
  EXPECT_EQ(count, 1u) << log.text();
}

TEST(HierarchyMachine, ASecondMachineReplacesTheFirst) {
  uiHierarchy* root = new uiHierarchy;
  auto machine = [] {
    StateMachine* m = new StateMachine;
    State* s = new State;
    s->_setName("Only");
    EXPECT_TRUE(m->_addChild(s, nullptr));
    EXPECT_TRUE(m->initialize());
    return m;
  };
  StateMachine* first = machine();
  ClassPtr<StateMachine> old(first);
  ASSERT_TRUE(root->_setStateMachine(first));
  StateMachine* second = machine();
  ASSERT_TRUE(root->_setStateMachine(second));
  EXPECT_EQ(root->getStateMachine(), second);
  EXPECT_EQ(old.get(), nullptr) << "the old machine is destroyed";
  int machines = 0;
  for (objNode* n = root->getChildren(); n; n = n->getNext()) machines += hxNodeIsA(n, &StateMachine::s_typeInfo);
  EXPECT_EQ(machines, 1);
  root->destroy();
}

TEST(HierarchyMachine, AFileOfTheWrongClassLeavesTheHierarchyWithoutAMachine) {
  Harness h;  // the file layer
  uiHierarchy* root = new uiHierarchy;
  twtest::LogCapture log;
  EXPECT_FALSE(root->setStateMachine(File::registerFilename(fixture("hierarchy.gvf").c_str(), true)));
  EXPECT_EQ(root->getStateMachine(), nullptr);
  EXPECT_FALSE(root->setStateMachine(File::registerFilename(fixture("missing.gvf").c_str(), true)));
  EXPECT_EQ(root->getStateMachine(), nullptr);
  root->destroy();
}

// A scripted touch goes through the host entry: queued, then dispatched at
// the start of the next frame to the hierarchy's "inp_cursor" binding, which
// the hierarchy makes once realized (on a device-less graphics module here).
class HierarchyHostInput : public ::testing::Test {
protected:
  void SetUp() override {
    graphics = new gfxModule();
    ASSERT_TRUE(graphics->_initialize());
    h = std::make_unique<Harness>();
    std::string error;
    ASSERT_TRUE(h->load(fixture("hierarchy.gvf"), error)) << error;
    ASSERT_TRUE(h->hierarchy()->isRealized());
    ASSERT_TRUE(h->frames(5));
  }
  void TearDown() override {
    h.reset();
    graphics->_terminate();
    graphics->destroy();
  }
  gfxModule* graphics = nullptr;
  std::unique_ptr<Harness> h;
};

TEST_F(HierarchyHostInput, ScriptedTouchesMoveTheCursorFocusAtTheNextFrame) {
  ASSERT_TRUE(replayScript(*h, "6 touch began 50 50\n"));
  EXPECT_TRUE(h->focusChain().empty());  // not before the frame's input
  ASSERT_TRUE(h->frames(1));
  EXPECT_EQ(h->focusChain(), (std::vector<std::string>{"Back", "Back.Panel", "Back.Panel.Outer", "Back.Panel.Outer.Inner"}));
  ASSERT_TRUE(replayScript(*h, "7 touch moved 140 50\n"));
  ASSERT_TRUE(h->frames(1));
  EXPECT_EQ(h->focusChain(), (std::vector<std::string>{"Back", "Back.Panel", "Back.Panel.Quiet"}));
  ASSERT_TRUE(replayScript(*h, "8 touch ended 140 50 taps 2\n"));
  ASSERT_TRUE(h->frames(1));
  EXPECT_EQ(h->hierarchy()->getCursorPosition().x, -FLT_MAX);
  // A tap count of 0 is no touch: nothing is queued, the cursor stays parked.
  ASSERT_TRUE(replayScript(*h, "9 touch began 50 50 taps 0\n"));
  ASSERT_TRUE(h->frames(1));
  EXPECT_EQ(h->hierarchy()->getCursorPosition().x, -FLT_MAX);
}

}  // namespace
