// Buttons and triggers on the headless harness: touch, mouse and key
// sequences, the command sent once per update and only while supported,
// listeners that destroy the button, a button disabled while pressed, the
// auto button's countdown and lock, and the drag button's events.
// Thread-checked: a case here starts a thread (see tw_test in cmake/Tarnwick.cmake).
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "../context/StepVars.h"
#include "ScrollTestSupport.h"
#include "engine/ui/uiAutoButton.h"
#include "engine/ui/uiButton.h"
#include "engine/ui/uiCommandHandler.h"
#include "engine/ui/uiDragButton.h"
#include "engine/window/WindowState.h"
#include "platform/effect/EffectTestSupport.h"
#include "platform/file/File.h"
#include "platform/input/InputEvent.h"
#include "platform/input/inpDevice.h"
#include "platform/input/inpModule.h"
#include "platform_linux/Platform.h"
#include "support/LogCapture.h"

namespace {

// Records the button events with whether they carried a user, and destroys
// the source on the event class it is told to.
class ButtonLog : public Object {
  HX_CLASS(ButtonLog)
public:
  e_evResult onEvent(const ControlEvent* event) {
    const std::string name = event->getClass()->getScopedName();
    if (name == "ceHeldDown") {
      ++held;
      return EV_RESULT_NONE;
    }
    if (name == "ceDrag") {
      drags.push_back(static_cast<const ceDrag*>(event)->delta);
      return EV_RESULT_NONE;
    }
    lines.push_back(name + (event->user ? "" : " (no user)"));
    if (destroyOn == name && event->source) event->source->destroy();
    return EV_RESULT_NONE;
  }
  std::vector<std::string> lines;
  std::vector<Vec2f> drags;
  std::string destroyOn;
  int held = 0;
};

}  // namespace

HX_CLASS_IMPL(ButtonLog, Object) {}

namespace {
// A command handler that supports "Later" once it is opened.
class CommandGate : public uiCommandHandler {
  HX_CLASS(CommandGate)
public:
  bool _isCommandSupported(const char* name) override { return open && std::strcmp(name, "Later") == 0; }
  bool open = false;
};
}  // namespace

HX_CLASS_IMPL(CommandGate, uiCommandHandler) {}

namespace {

using Lines = std::vector<std::string>;

class ButtonScene : public twtest::WidgetScene {
protected:
  void SetUp() override {
    effects = new EffectsFactory;
    load("buttons.gvf");
    ok = h.find<uiButton>("Win.Ok");
    ASSERT_NE(ok, nullptr);
    ok->addListener<&ButtonLog::onEvent>(&log);
    // A looping effect, so that "Pressed" stays on until it is stopped.
    for (EffectTarget* target : {static_cast<EffectTarget*>(ok), static_cast<EffectTarget*>(cursor())}) {
      Effect* fx = new Effect;
      const float grey[4] = {0.5f, 0.5f, 0.5f, 1.0f};
      fxtest::keyframe(fxtest::anim(fx, "Color", true), 0.5f, 0.0f, 0.0f, grey, 4);
      fxtest::map(target, "Pressed", fx);
    }
  }
  void TearDown() override {
    h.hierarchy()->destroyAllEffects(true);
    effects->destroy();
  }
  uiElement* cursor() const { return h.find<uiElement>("Cursor"); }
  unsigned pressedShown() const { return ok->countEffects("Pressed", "Button", EffectTarget::COUNT_SKIP_STOPPED); }
  unsigned cursorPressed() const { return cursor()->countEffects("Pressed", nullptr, EffectTarget::COUNT_SKIP_STOPPED); }
  // What reached the machine.
  Lines commands() const {
    Lines out;
    for (const std::string& l : const_cast<twui::Harness&>(h).recorder().lines)
      if (l.rfind("state ", 0) == 0) out.push_back(l);
    return out;
  }
  // The window was made active before the hierarchy was placed: it binds its
  // input when it becomes active again.
  void activateInput() {
    uiWindow* win = h.find<uiWindow>("Win");
    win->setActive(false);
    win->setActive(true);
    ASSERT_TRUE(h.frames(1));
  }
  void script(std::initializer_list<const char*> steps) {
    for (const char* s : steps) input(s);
  }

  EffectsFactory* effects = nullptr;
  uiButton* ok = nullptr;
  ButtonLog log;
};

TEST_F(ButtonScene, TouchSelectsOnlyWhenLiftedOverTheButton) {
  struct Case {
    const char* what;
    std::vector<const char*> steps;
    Lines events;
    Lines commands;
  };
  const Case kCases[] = {
      {"tap", {"touch began 50 40", "touch ended 50 40"},
       {"cePressed", "ceReleased", "ceSelected"}, {"state Record Go"}},
      {"slide off and lift", {"touch began 50 40", "touch moved 300 300", "touch ended 300 300"},
       {"cePressed", "ceReleased"}, {}},
      {"slide off and back", {"touch began 50 40", "touch moved 300 300", "touch moved 60 45", "touch ended 60 45"},
       {"cePressed", "ceReleased", "ceSelected"}, {"state Record Go"}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    log.lines.clear();
    h.recorder().lines.clear();
    for (const char* s : c.steps) input(s);
    input("touch moved 400 300");  // nothing more happens once lifted
    EXPECT_EQ(log.lines, c.events);
    EXPECT_EQ(commands(), c.commands);
    EXPECT_FALSE(ok->isPressed());
    EXPECT_FALSE(ok->isCursorFocusLocked());
  }
}

TEST_F(ButtonScene, PressedShowsOnTheButtonAndTheCursorWhileTheFingerIsOverIt) {
  input("touch began 50 40");
  EXPECT_TRUE(ok->isPressed());
  EXPECT_EQ(pressedShown(), 1u);
  EXPECT_EQ(cursorPressed(), 1u);
  const int held = log.held;
  input("touch moved 300 300");
  EXPECT_TRUE(ok->isPressed());  // still pressed, shown unpressed
  EXPECT_EQ(pressedShown(), 0u);
  EXPECT_EQ(cursorPressed(), 0u);
  input("touch moved 400 300");
  EXPECT_EQ(log.held, held) << "ceHeldDown only while the finger is over it";
  input("touch moved 60 45");
  EXPECT_EQ(pressedShown(), 1u);
  EXPECT_EQ(cursorPressed(), 1u);
  input("touch moved 61 45");
  EXPECT_EQ(log.held, held + 2);
  input("touch ended 61 45");
  EXPECT_EQ(pressedShown(), 0u);
  EXPECT_EQ(cursorPressed(), 0u);
}

// A touch with tap count 0 and a began while pressed are not presses.
TEST_F(ButtonScene, TapCountZeroAndASecondBeganDoNothing) {
  input("touch moved 50 40");  // the finger over the button, nothing pressed
  inpTouch touch;
  touch.m_phase = INP_TOUCH_BEGAN;
  touch.m_primary = true;
  touch.m_tapCount = 0;
  LinkedList<inpTouch*, MEM_MAIN> touches;
  touches.append(&touch);
  ieTouchScreen event;
  event.touches = &touches;
  EXPECT_EQ(ok->_touchScreen(&event), EV_RESULT_HANDLED);
  EXPECT_FALSE(ok->isPressed());
  touch.m_tapCount = 1;
  EXPECT_EQ(ok->_touchScreen(&event), EV_RESULT_HANDLED);
  EXPECT_EQ(ok->_touchScreen(&event), EV_RESULT_HANDLED);
  EXPECT_EQ(log.lines, Lines{"cePressed (no user)"});
  event.handled = true;  // an earlier item took it
  touch.m_phase = INP_TOUCH_ENDED;
  EXPECT_EQ(ok->_touchScreen(&event), EV_RESULT_NONE);
  EXPECT_TRUE(ok->isPressed());
}

TEST_F(ButtonScene, ControlKeysSelectBeforeReleasing) {
  activateInput();
  // The first key makes the keyboard the active device, and a trigger gives
  // up the control focus when the device changes: that key is lost.
  ASSERT_TRUE(ok->select());
  script({"key Keyboard.Enter press", "key Keyboard.Enter release"});
  EXPECT_STREQ(h.hierarchy()->getActiveDevice()->getName(), "Keyboard");
  EXPECT_TRUE(log.lines.empty());
  ASSERT_TRUE(ok->select());
  ASSERT_TRUE(ok->hasControlFocus());
  input("key Keyboard.Enter press");
  EXPECT_EQ(log.lines, Lines{"cePressed"});
  EXPECT_TRUE(ok->isControlFocusLocked());
  input("key Keyboard.Enter release");
  EXPECT_EQ(log.lines, (Lines{"cePressed", "ceSelected", "ceReleased"}));
  EXPECT_EQ(commands(), Lines{"state Record Go"});
  EXPECT_GE(log.held, 1) << "held down while the control focus is locked";
}

// A listener of the release that destroys the button ends the press: no
// selection follows, on the touch path as on the cursor path.
TEST_F(ButtonScene, AReleaseListenerThatDestroysTheButtonEndsIt) {
  log.destroyOn = "ceReleased";
  ClassPtr<uiButton> alive(ok);
  input("touch began 50 40");
  input("touch ended 50 40");
  EXPECT_FALSE(alive.get());
  EXPECT_EQ(log.lines, (Lines{"cePressed", "ceReleased"}));
  EXPECT_TRUE(commands().empty());

  uiButton* plain = h.find<uiButton>("Win.Plain");
  ASSERT_NE(plain, nullptr);
  ClassPtr<uiButton> plainAlive(plain);
  plain->addListener<&ButtonLog::onEvent>(&log);
  log.lines.clear();
  ASSERT_EQ(h.touch(INP_TOUCH_MOVED, {180.0f, 40.0f}), 1);  // the cursor over it
  ASSERT_TRUE(plain->hasState(uiElement::STATE_CURSOR_INSIDE));
  ieButton press;
  press.action = INP_ACTION_PRESS;
  EXPECT_EQ(plain->_cursorSelect(&press), EV_RESULT_HANDLED);
  ieButton release;
  release.action = INP_ACTION_RELEASE;
  EXPECT_EQ(plain->_cursorSelect(&release), EV_RESULT_HANDLED);
  EXPECT_FALSE(plainAlive.get());
  EXPECT_EQ(log.lines, (Lines{"cePressed (no user)", "ceReleased (no user)"}));
}

// Disabling a pressed button releases it with no user and lets go of the
// focus lock: the later lift selects nothing.
TEST_F(ButtonScene, ButtonDisabledWhilePressedNeverSelects) {
  input("touch began 50 40");
  ok->setEnabled(false);
  EXPECT_FALSE(ok->isPressed());
  EXPECT_EQ(ok->getPressingUser(), nullptr);
  EXPECT_FALSE(ok->isCursorFocusLocked());
  EXPECT_EQ(pressedShown(), 0u);
  input("touch ended 50 40");
  EXPECT_EQ(log.lines, (Lines{"cePressed", "ceDisabled (no user)", "ceReleased (no user)"}));
  EXPECT_TRUE(commands().empty());
  EXPECT_FALSE(ok->trigger(nullptr));
  // Enabled again, the next tap works.
  ok->setEnabled(true);
  log.lines.clear();
  script({"touch began 50 40", "touch ended 50 40"});
  EXPECT_EQ(log.lines, (Lines{"cePressed", "ceReleased", "ceSelected"}));
}

// --- triggers ---------------------------------------------------------------------

TEST_F(ButtonScene, ACommandIsSentOncePerUpdateAndOnlyWhileSupported) {
  EXPECT_TRUE(ok->isEnabled());
  ok->trigger(nullptr);
  ok->trigger(nullptr);
  ASSERT_TRUE(h.frames(1));
  EXPECT_EQ(commands(), Lines{"state Record Go"});
  EXPECT_EQ(log.lines, (Lines{"ceSelected (no user)", "ceSelected (no user)"}));
  ok->trigger(nullptr);
  ASSERT_TRUE(h.frames(1));
  EXPECT_EQ(commands(), (Lines{"state Record Go", "state Record Go"}));

  // Set before it joins: disabled until the hierarchy knows the command;
  // an empty command stays disabled, an unset one is enabled.
  struct Case {
    const char* command;
    bool enabled;
  };
  const Case kCases[] = {{"Go", true}, {"Nobody", false}, {"", false}, {nullptr, true}};
  uiWindow* win = h.find<uiWindow>("Win");
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.command ? c.command : "(unset)");
    uiTrigger* t = new uiTrigger;
    t->setCommand("Go");
    t->setCommand(c.command);
    ASSERT_TRUE(win->_addChild(t, nullptr));
    ASSERT_TRUE(h.frames(2));
    EXPECT_EQ(t->isEnabled(), c.enabled);
    EXPECT_EQ(t->trigger(nullptr), false) << "no listener handles the selection";
    t->destroy();
  }
  // Support is looked up again when the hierarchy refreshes the commands.
  CommandGate* gate = new CommandGate;
  ASSERT_TRUE(win->_addChild(gate, nullptr));
  uiTrigger* later = new uiTrigger;
  later->setCommand("Later");
  ASSERT_TRUE(gate->_addChild(later, nullptr));
  ASSERT_TRUE(h.frames(2));
  EXPECT_FALSE(later->isEnabled());
  gate->open = true;
  ASSERT_TRUE(h.frames(2));
  EXPECT_FALSE(later->isEnabled()) << "not until the commands are refreshed";
  h.hierarchy()->refreshCommands();
  ASSERT_TRUE(h.frames(1));
  EXPECT_TRUE(later->isEnabled());
}

TEST_F(ButtonScene, GetBindingMatchesTheDeviceName) {
  uiTrigger::Input* hotkey = new uiTrigger::Input;
  hotkey->_setName("Hotkey");
  for (const char* text : {"", " mouse .ButtonMiddle", "Keyboard.Ctrl+Mouse.ButtonLeft", ".Nothing", "Keyboard.Space"}) {
    auto* b = new uiTrigger::Binding;
    b->m_binding = ValueData::dupString(text, MEM_MAIN);
    ASSERT_TRUE(hotkey->_addChild(b, nullptr));
  }
  const inpDevice* mouse = g_inp->findDevice("Mouse");
  const inpDevice* keyboard = g_inp->findDevice("Keyboard");
  const inpDevice* pad = g_inp->findDevice("x360Controller");
  ASSERT_TRUE(mouse && keyboard && pad);
  EXPECT_EQ(ok->getBinding(mouse, false), nullptr) << "no input yet";
  ASSERT_TRUE(ok->_addChild(hotkey, nullptr));
  ASSERT_EQ(ok->getInput(), hotkey);
  struct Case {
    const inpDevice* device;
    bool withoutModifiers;
    const char* binding;
  };
  const Case kCases[] = {
      {mouse, false, " mouse .ButtonMiddle"},  // case and white space around the device
      {mouse, true, " mouse .ButtonMiddle"},
      {keyboard, false, "Keyboard.Space"},        // the modifier's device is not the binding's
      {keyboard, true, "Keyboard.Space"},
      {pad, false, nullptr},
      {nullptr, false, nullptr},
  };
  for (const Case& c : kCases) {
    const char* got = ok->getBinding(c.device, c.withoutModifiers);
    EXPECT_STREQ(got, c.binding) << (c.device ? c.device->getName() : "none") << " " << c.withoutModifiers;
  }
  // Read from a layout.
  uiButton* plain = h.find<uiButton>("Win.Plain");
  ASSERT_NE(plain, nullptr);
  EXPECT_STREQ(plain->getBinding(keyboard, true), "Keyboard.Home");
  EXPECT_TRUE(plain->hasTriggerFlag(uiTrigger::TRIGGER_INPUT_REGISTERED));
  // Without the middle button, the modified binding is the mouse's.
  hotkey->getChildren()->getNext()->destroy();
  EXPECT_STREQ(ok->getBinding(mouse, false), "Keyboard.Ctrl+Mouse.ButtonLeft");
  EXPECT_EQ(ok->getBinding(mouse, true), nullptr);
}

// The trigger's input becomes an item of its window: its key fires it.
TEST_F(ButtonScene, TriggerInputFiresTheTriggerFromItsKey) {
  uiTrigger::Input* hotkey = new uiTrigger::Input;
  hotkey->_setName("Hotkey");
  auto* b = new uiTrigger::Binding;
  b->m_binding = ValueData::dupString("Keyboard.Space", MEM_MAIN);
  ASSERT_TRUE(hotkey->_addChild(b, nullptr));
  ASSERT_TRUE(ok->_addChild(hotkey, nullptr));
  EXPECT_TRUE(ok->hasTriggerFlag(uiTrigger::TRIGGER_INPUT_REGISTERED));
  activateInput();
  input("key Keyboard.Space press");
  input("key Keyboard.Space release");
  EXPECT_EQ(log.lines, Lines{"ceSelected"});
  EXPECT_EQ(commands(), Lines{"state Record Go"});
  // Removed with the input: the key does nothing more.
  hotkey->destroy();
  EXPECT_FALSE(ok->hasTriggerFlag(uiTrigger::TRIGGER_INPUT_REGISTERED));
  input("key Keyboard.Space press");
  input("key Keyboard.Space release");
  EXPECT_EQ(log.lines, Lines{"ceSelected"});
}

// --- auto buttons -----------------------------------------------------------------

TEST_F(ButtonScene, AutoButtonCountsDownFromEachShowingAndFiresOnce) {
  EXPECT_EQ(uiAutoButton::s_wholeSecondsUp(2.1f), 3);
  EXPECT_EQ(uiAutoButton::s_wholeSecondsUp(2.0f), 2);
  EXPECT_EQ(uiAutoButton::s_wholeSecondsUp(-0.5f), 0);
  EXPECT_EQ(uiAutoButton::s_wholeSecondsUp(-1.5f), -1);
  uiAutoButton* timed = h.find<uiAutoButton>("Win.Timed");
  ASSERT_NE(timed, nullptr);
  {
    twtest::LogCapture log;
    for (float bad : {-1.0f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()})
      EXPECT_FALSE(timed->setDelay(bad));
    EXPECT_EQ(timed->m_delay, 2.5f);
    EXPECT_TRUE(log.contains("refused delay")) << log.text();
  }
  timed->setRender(false, false);
  timed->setRender(true, true);
  ASSERT_TRUE(h.frames(1));
  h.recorder().lines.clear();
  const float start = timed->getElapsed();
  ASSERT_GE(start, 0.0f);
  ASSERT_LT(start, 0.1f);
  EXPECT_EQ(timed->getSecondsRemaining(), 3);
  int frames = 1;
  while (timed->getElapsed() - start < 0.6f - 1e-4f && frames < 100) {
    ASSERT_TRUE(h.frames(1));
    ++frames;
  }
  EXPECT_EQ(timed->getSecondsRemaining(), 2);
  while (commands().empty() && frames < 200) {
    ASSERT_TRUE(h.frames(1));
    ++frames;
  }
  EXPECT_EQ(commands(), Lines{"state Record Auto"});
  EXPECT_EQ(timed->getSecondsRemaining(), 0);
  EXPECT_EQ(timed->getElapsed(), -1.0f);
  EXPECT_NEAR(start + (frames - 1) * twui::kStep, 2.5f, twui::kStep + 1e-4f);
  ASSERT_TRUE(h.frames(60));
  EXPECT_EQ(commands(), Lines{"state Record Auto"}) << "once per showing";
}

// The lock reaches the auto button through the state function of a window
// state; clearing it after the delay fires the button at the next update.
TEST_F(ButtonScene, LockedAutoButtonFiresAfterTheUnlock) {
  WindowState* state = new WindowState();
  const std::string file = twtest::fixturesDir() + "/ui/widgets/autobutton_window.gvf";
  state->setWindowFile(File::registerFilename(file.c_str(), true));
  state->_setup();
  for (int i = 0; i < 500 && !state->ready(); ++i) Platform::msSleep(2);
  uiWindow* window = state->getWindow();
  ASSERT_NE(window, nullptr);
  ASSERT_TRUE(h.hierarchy()->_addChild(window, nullptr));
  uiAutoButton* timed = window->find<uiAutoButton>("Later");
  ASSERT_NE(timed, nullptr);

  State::Function::Step* step = new State::Function::Step;
  StateEvent ev;
  ev.state = state;
  ev.step = step;
  struct Case {
    const char* what;
    std::vector<objVariable*> vars;
    e_evResult result;
  };
  Case kCases[] = {
      {"no variables", {}, EV_RESULT_NONE},
      {"no such button", {steptest::boolVar("Lock", true), steptest::stringVar("AutoButton", "Nowhere")}, EV_RESULT_NONE},
      {"empty name", {steptest::boolVar("Lock", true), steptest::stringVar("AutoButton", "")}, EV_RESULT_NONE},
      {"not an auto button", {steptest::boolVar("Lock", true), steptest::stringVar("AutoButton", "Plain")}, EV_RESULT_NONE},
      {"locked", {steptest::boolVar("Lock", true), steptest::stringVar("AutoButton", "Later")}, EV_RESULT_HANDLED},
  };
  for (Case& c : kCases) {
    SCOPED_TRACE(c.what);
    step->destroyChildren();
    for (objVariable* v : c.vars) ASSERT_TRUE(step->_addChild(v, nullptr));
    EXPECT_EQ(h.context()->sef_SetAutoButtonLock(&ev), c.result);
  }
  EXPECT_TRUE(timed->isLocked());
  timed->setRender(false, false);
  timed->setRender(true, true);
  h.recorder().lines.clear();
  ASSERT_TRUE(h.frames(30));  // a second, twice the delay
  EXPECT_TRUE(commands().empty());
  EXPECT_LE(timed->getSecondsRemaining(), 0);
  EXPECT_FALSE(timed->hasState(uiElement::STATE_ON_UPDATE_LIST)) << "past its delay, it leaves the update list";

  step->destroyChildren();
  ASSERT_TRUE(step->_addChild(steptest::boolVar("Lock", false), nullptr));
  ASSERT_TRUE(step->_addChild(steptest::stringVar("AutoButton", "Later"), nullptr));
  EXPECT_EQ(h.context()->sef_SetAutoButtonLock(&ev), EV_RESULT_HANDLED);
  EXPECT_FALSE(timed->isLocked());
  ASSERT_TRUE(h.frames(1));
  EXPECT_EQ(commands(), Lines{"state Record Auto"}) << "the first update after the unlock";
  step->destroy();
  window->destroy();
  state->destroy();
}

// --- drag buttons -----------------------------------------------------------------

TEST_F(ButtonScene, DragButtonReportsItsDragAroundThePress) {
  uiDragButton* handle = h.find<uiDragButton>("Win.Handle");
  ASSERT_NE(handle, nullptr);
  handle->addListener<&ButtonLog::onEvent>(&log);
  // Down and up without moving.
  script({"touch began 50 130", "touch moved 50 130", "touch ended 50 130"});
  EXPECT_EQ(log.lines, (Lines{"cePressed", "ceDragStart", "ceReleased", "ceDragStop", "ceSelected"}));
  EXPECT_FALSE(handle->isDragging());
  EXPECT_EQ(handle->getGrabPoint(), (Vec2f{30.0f, 30.0f}));
}

// With "TrackDragStartPos", a drag left of the grab point and back reports
// no movement to the right until the finger is past the grab point again;
// a move to the same point reports nothing.
TEST_F(ButtonScene, DragDeltaWaitsForTheGrabPoint) {
  uiDragButton* handle = h.find<uiDragButton>("Win.Handle");
  ASSERT_NE(handle, nullptr);
  handle->addListener<&ButtonLog::onEvent>(&log);
  input("touch began 50 130");
  ASSERT_TRUE(handle->isDragging());
  // The button does not move: the grab point stays at 50, 130.
  // Right of it, a move left stands no more than one right left of it.
  for (int x : {40, 45, 50, 55, 55, 52, 45}) input("touch moved " + std::to_string(x) + " 130");
  EXPECT_EQ(log.drags, (std::vector<Vec2f>{{-10.0f, 0.0f}, {0.0f, 0.0f}, {0.0f, 0.0f}, {5.0f, 0.0f}, {0.0f, 0.0f}, {-7.0f, 0.0f}}));
  input("touch ended 45 130");
  EXPECT_EQ(log.lines, (Lines{"cePressed", "ceDragStart", "ceReleased", "ceDragStop", "ceSelected"}));
}

}  // namespace
