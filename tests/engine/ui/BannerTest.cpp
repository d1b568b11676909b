// Banners and notifications: the countdown in whole seconds rounded up, the
// command at the end of it, a lock set through the state function
// SetBannerLock holding the command back, and a notification removed only
// once its hide effect has ended.
// Thread-checked: a case here starts a thread (see tw_test in cmake/Tarnwick.cmake).
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "../context/StepVars.h"
#include "engine/ui/uiBanner.h"
#include "engine/ui/uiNotification.h"
#include "engine/window/WindowState.h"
#include "platform/effect/EffectTestSupport.h"
#include "platform/file/File.h"
#include "platform/state/StateMachine.h"
#include "platform_linux/Platform.h"
#include "support/LogCapture.h"
#include "support/TestEnv.h"
#include "support/UiHarness.h"

namespace {

using Lines = std::vector<std::string>;

class Banners : public ::testing::Test {
protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(h.load(twtest::fixturesDir() + "/ui/gamewindows/banners.gvf", error)) << error;
    ASSERT_TRUE(h.frames(2));
    banner = h.find<uiBanner>("Banner");
    ASSERT_NE(banner, nullptr);
    ASSERT_TRUE(banner->isActive());
  }
  // Shows the banner again (without a "Show" effect it is idle at once) and
  // makes it active again, which the hide took away.
  void rearm(uiBanner* b) {
    b->setRender(false, false);
    b->setRender(true, true);
    ASSERT_TRUE(b->setActive(true));
  }
  twui::Harness h;
  uiBanner* banner = nullptr;
};

TEST_F(Banners, CountsWholeSecondsRoundedUpAndFiresOnce) {
  rearm(banner);
  EXPECT_EQ(banner->getSecondsRemaining(), 3) << "2.5 reads 3 at idle";
  struct Step {
    float seconds;  // the update's time step
    int remaining;
    bool fired;
  };
  // After 0.4, 0.6, 1.6 and 2.5 seconds.
  const Step kSteps[] = {{0.4f, 3, false}, {0.2f, 2, false}, {1.0f, 1, false}, {0.9f, 0, true}};
  for (const Step& s : kSteps) {
    SCOPED_TRACE(banner->getElapsed() + s.seconds);
    ASSERT_TRUE(banner->_update(s.seconds));
    EXPECT_EQ(banner->getSecondsRemaining(), s.remaining);
    EXPECT_EQ(h.recorder().lines, s.fired ? Lines{"state Record Next"} : Lines{});
  }
  EXPECT_LT(banner->getElapsed(), 0.0f) << "the countdown stops";
  ASSERT_TRUE(h.frames(10));
  EXPECT_EQ(h.recorder().lines.size(), 1u) << "once per show";
  rearm(banner);
  EXPECT_EQ(banner->getSecondsRemaining(), 3) << "the next idle re-arms it";
}

TEST_F(Banners, ZeroDelayFiresInTheFirstUpdateAfterIdle) {
  banner->setTransDelay(0.0f);
  rearm(banner);
  EXPECT_EQ(banner->getSecondsRemaining(), 0);
  ASSERT_TRUE(h.frames(1));
  EXPECT_EQ(h.recorder().lines, Lines{"state Record Next"});
}

TEST_F(Banners, NoCommandOrNotActiveNeverCounts) {
  rearm(banner);
  ASSERT_TRUE(banner->setActive(false));
  ASSERT_FALSE(banner->isActive());
  ASSERT_TRUE(banner->_update(5.0f));
  EXPECT_EQ(banner->getElapsed(), 0.0f) << "only the active window counts";
  EXPECT_EQ(banner->getSecondsRemaining(), 3);
  ASSERT_TRUE(banner->setActive(true));
  MemoryManager::Free(MEM_MAIN, banner->m_transCommand);
  banner->m_transCommand = nullptr;
  ASSERT_TRUE(banner->_update(5.0f));
  EXPECT_EQ(banner->getSecondsRemaining(), 3);
  EXPECT_TRUE(h.recorder().lines.empty());
}

TEST_F(Banners, BadDelaysAreRefused) {
  for (float bad : {-1.0f, std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN()}) {
    SCOPED_TRACE(bad);
    twtest::LogCapture log;
    EXPECT_TRUE(banner->setTransDelay(bad));
    EXPECT_EQ(banner->m_transDelay, 2.5f);
    EXPECT_TRUE(log.contains("refused delay")) << log.text();
  }
}

// The lock reaches the banner through the state function of a window state
// whose window is the banner.
TEST_F(Banners, LockedBannerKeepsCountingAndFiresAfterTheUnlock) {
  WindowState* state = new WindowState();
  const std::string file = twtest::fixturesDir() + "/ui/gamewindows/banner_window.gvf";
  state->setWindowFile(File::registerFilename(file.c_str(), true));
  state->_setup();
  for (int i = 0; i < 500 && !state->ready(); ++i) Platform::msSleep(2);
  uiBanner* locked = hxCast<uiBanner>(state->getWindow());
  ASSERT_NE(locked, nullptr);
  ASSERT_TRUE(h.hierarchy()->_addChild(locked, nullptr));
  ASSERT_TRUE(locked->setActive(true));

  State::Function::Step* step = new State::Function::Step;
  StateEvent ev;
  ev.state = state;
  ev.step = step;
  EXPECT_EQ(h.context()->sef_SetBannerLock(&ev), EV_RESULT_NONE) << "no \"Lock\"";
  ASSERT_TRUE(step->_addChild(steptest::boolVar("Lock", true), nullptr));
  EXPECT_EQ(h.context()->sef_SetBannerLock(&ev), EV_RESULT_HANDLED);
  EXPECT_TRUE(locked->isLocked());

  rearm(locked);
  // One second of delay in half-second steps: 0 through the first second
  // past it, then -1, -2.
  const int kRemaining[] = {1, 0, 0, -1, -1, -2, -2};
  for (int expected : kRemaining) {
    SCOPED_TRACE(locked->getElapsed() + 0.5f);
    ASSERT_TRUE(locked->_update(0.5f));
    EXPECT_EQ(locked->getSecondsRemaining(), expected);
  }
  EXPECT_TRUE(h.recorder().lines.empty());
  step->destroy();
  step = new State::Function::Step;
  ev.step = step;
  ASSERT_TRUE(step->_addChild(steptest::boolVar("Lock", false), nullptr));
  EXPECT_EQ(h.context()->sef_SetBannerLock(&ev), EV_RESULT_HANDLED);
  ASSERT_TRUE(locked->_update(0.0f));
  EXPECT_EQ(h.recorder().lines, Lines{"state Record Next"}) << "the first update after the unlock";
  EXPECT_EQ(locked->getSecondsRemaining(), 0);
  step->destroy();
  state->destroy();
}

// A notification counts whether active or not, hides with its effect and is
// removed only once that effect has ended.
TEST_F(Banners, NotificationIsRemovedAfterItsHideEffect) {
  EffectsFactory* effects = new EffectsFactory;
  uiNotification* note = new uiNotification;
  note->_setName("Note");
  note->setTransDelay(0.1f);
  ASSERT_TRUE(h.hierarchy()->_addChild(note, h.hierarchy()->getChildren()));  // below the banner
  Effect* fx = new Effect;
  const float clear[4] = {1.0f, 1.0f, 1.0f, 0.0f};
  fxtest::keyframe(fxtest::anim(fx, "Color"), 0.5f, 0.0f, 0.0f, clear, 4);  // half a second
  fxtest::map(note, "Hide", fx);
  note->setRender(false, false);
  note->setRender(true, true);
  ASSERT_FALSE(note->isActive());
  ClassPtr<uiNotification> alive(note);
  ASSERT_TRUE(h.frames(4));  // 0.13 s: the countdown is over, the hide runs
  ASSERT_TRUE(alive.get());
  EXPECT_TRUE(note->isHideEffectPlaying());
  EXPECT_EQ(note->getSecondsRemaining(), 0);
  EXPECT_FALSE(note->isRemoved());
  ASSERT_TRUE(h.frames(10));  // 0.33 s into the hide
  ASSERT_TRUE(alive.get()) << "still hiding";
  ASSERT_TRUE(h.frames(10));
  EXPECT_FALSE(alive.get()) << "removed once the hide has ended";
  effects->destroy();
}

}  // namespace
