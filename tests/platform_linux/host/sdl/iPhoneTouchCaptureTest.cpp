// Touches from SDL's queue, in a window at scale 1 (runs under xvfb-run): the
// harness's hierarchy is the active input frame; every report is dispatched
// and the device's touch state shows the fingers it carried (a finger
// missing from a report would end there).
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <string>
#include <vector>

#include "platform/input/device/iPhoneInput.h"
#include "platform/input/inpDeviceState.h"
#include "platform/input/inpEventMgr.h"
#include "platform_linux/host/iPhoneHooks.h"
#include "platform_linux/host/sdl/iPhoneSDLView.h"
#include "platform_linux/host/sdl/iPhoneTouchCapture.h"
#include "support/TestEnv.h"
#include "support/UiHarness.h"

namespace {

struct Finger {
  int phase;
  int taps;
  float x, y;
};

class iPhoneTouchCaptureTest : public ::testing::Test {
protected:
  void SetUp() override {
    iPhoneSDLView::Options options;
    options.scale = 1;
    std::string error;
    if (!iPhoneSDLView::s_open(options, error)) GTEST_SKIP() << error;
    m_open = true;
    SDL_SetModState(KMOD_NONE);
  }
  void TearDown() override {
    if (m_open) iPhoneSDLView::s_close();
  }

  // Pushes the event into SDL's queue and hands what comes out to the
  // capture; the window system's own pointer events (the pointer entering
  // the window) are left out by their mouse id.
  void send(SDL_Event e) {
    const bool fromFinger = e.type == SDL_FINGERDOWN || e.type == SDL_FINGERUP || e.type == SDL_FINGERMOTION;
    if (!fromFinger) e.button.windowID = iPhoneSDLView::s_windowId();
    ASSERT_EQ(SDL_PushEvent(&e), 1);
    SDL_Event out;
    while (SDL_PollEvent(&out)) {
      const bool ours = out.type == SDL_FINGERDOWN || out.type == SDL_FINGERUP || out.type == SDL_FINGERMOTION ||
                        (out.type == SDL_MOUSEMOTION && out.motion.which == kMouse) ||
                        ((out.type == SDL_MOUSEBUTTONDOWN || out.type == SDL_MOUSEBUTTONUP) &&
                         out.button.which != 0) ||
                        (out.type == SDL_MOUSEWHEEL && out.wheel.which == kMouse);
      if (ours) iPhoneTouchCapture::s_handle(out);
    }
  }
  static constexpr Uint32 kMouse = 7;
  void mouse(Uint32 type, int x, int y, int clicks = 1) {
    SDL_Event e = {};
    e.type = type;
    if (type == SDL_MOUSEMOTION) {
      e.motion.x = x;
      e.motion.y = y;
      e.motion.state = SDL_BUTTON_LMASK;
      e.motion.which = kMouse;
    } else {
      e.button.which = kMouse;
      e.button.button = SDL_BUTTON_LEFT;
      e.button.clicks = static_cast<Uint8>(clicks);
      e.button.x = x;
      e.button.y = y;
    }
    send(e);
  }
  void finger(Uint32 type, SDL_FingerID id, float x, float y) {
    SDL_Event e = {};
    e.type = type;
    e.tfinger.touchId = 1;
    e.tfinger.fingerId = id;
    e.tfinger.x = x / 480.0f;
    e.tfinger.y = y / 320.0f;
    send(e);
  }
  // Dispatches the queued reports; the fingers the touch state then holds.
  std::vector<Finger> fingers(twui::Harness& h) {
    h.dispatchInput();
    std::vector<Finger> out;
    inpEventMgr* manager = iphone_getActiveInputManager();
    inpDeviceState* state = manager && g_iPhoneInst ? manager->getDeviceState(g_iPhoneInst->getIndex()) : nullptr;
    auto* screen = state ? static_cast<inpDeviceState::InputState_TouchScreen*>(
                               state->getInputState(iPhoneInput::INPUT_SCREEN))
                         : nullptr;
    if (screen)
      for (inpTouch* t : screen->touches)
        if (t->m_phase != INP_TOUCH_ENDED) out.push_back({t->m_phase, t->m_tapCount, t->m_location.x, t->m_location.y});
    return out;
  }

  bool m_open = false;
};

TEST_F(iPhoneTouchCaptureTest, NothingIsSentBeforeAnInputFrameIsActive) {
  iphone_setActiveInput(nullptr, nullptr);
  g_iPhoneHasTouches = 0;
  mouse(SDL_MOUSEBUTTONDOWN, 100, 100);
  EXPECT_EQ(g_iPhoneHasTouches, 0);
  EXPECT_EQ(iPhoneTouchCapture::s_fingersDown(), 0);
}

TEST_F(iPhoneTouchCaptureTest, MouseGesturesGiveReportsWithEveryFinger) {
  twui::Harness h;
  std::string error;
  ASSERT_TRUE(h.load(twtest::fixturesDir() + "/ui/hierarchy/hierarchy.gvf", error)) << error;
  inpEventMgr* manager = iphone_getActiveInputManager();
  ASSERT_NE(manager, nullptr);

  // A click: one finger, SDL's click count as its taps; the flag follows it.
  mouse(SDL_MOUSEBUTTONDOWN, 60, 55);
  EXPECT_EQ(g_iPhoneHasTouches, 1);
  std::vector<Finger> f = fingers(h);
  ASSERT_EQ(f.size(), 1u);
  EXPECT_EQ(f[0].phase, INP_TOUCH_BEGAN);
  mouse(SDL_MOUSEBUTTONUP, 60, 55);
  EXPECT_EQ(g_iPhoneHasTouches, 0);
  EXPECT_TRUE(fingers(h).empty());

  // A double click: the second press counts two taps.
  mouse(SDL_MOUSEBUTTONDOWN, 60, 55, 2);
  f = fingers(h);
  ASSERT_EQ(f.size(), 1u);
  EXPECT_EQ(f[0].taps, 2);
  mouse(SDL_MOUSEBUTTONUP, 60, 55, 2);

  // A drag that leaves the picture: clamped to its edge, and its end arrives.
  mouse(SDL_MOUSEBUTTONDOWN, 470, 10);
  mouse(SDL_MOUSEMOTION, 700, -40);
  f = fingers(h);
  ASSERT_EQ(f.size(), 1u);
  EXPECT_EQ(f[0].phase, INP_TOUCH_MOVED);
  EXPECT_GT(f[0].x, 479.9f);
  EXPECT_LT(f[0].x, 480.0f);
  EXPECT_EQ(f[0].y, 0.0f);
  mouse(SDL_MOUSEBUTTONUP, 700, -40);
  EXPECT_EQ(g_iPhoneHasTouches, 0);
  EXPECT_EQ(iPhoneTouchCapture::s_fingersDown(), 0);

  // A press outside the picture is no touch.
  mouse(SDL_MOUSEBUTTONDOWN, -5, 10);
  EXPECT_EQ(iPhoneTouchCapture::s_fingersDown(), 0);
  mouse(SDL_MOUSEBUTTONUP, -5, 10);

  // Ctrl-drag: two fingers mirrored about the press point.
  SDL_SetModState(KMOD_LCTRL);
  mouse(SDL_MOUSEBUTTONDOWN, 200, 100);
  f = fingers(h);
  ASSERT_EQ(f.size(), 2u);
  EXPECT_EQ(f[0].x + f[1].x, 400.0f);
  mouse(SDL_MOUSEMOTION, 230, 120);
  f = fingers(h);
  ASSERT_EQ(f.size(), 2u);
  EXPECT_EQ(f[0].phase, INP_TOUCH_MOVED);
  EXPECT_EQ(f[1].phase, INP_TOUCH_MOVED);
  EXPECT_FLOAT_EQ(f[0].x + f[1].x, 400.0f);
  EXPECT_FLOAT_EQ(f[0].y + f[1].y, 200.0f);
  EXPECT_LT(f[1].x - f[0].x, 2 * iPhoneTouchCapture::kPinchSpan);  // they came closer
  mouse(SDL_MOUSEBUTTONUP, 230, 120);
  EXPECT_EQ(g_iPhoneHasTouches, 0);
  EXPECT_TRUE(fingers(h).empty());

  // Ctrl+Shift-drag: three fingers moving together.
  SDL_SetModState(static_cast<SDL_Keymod>(KMOD_LCTRL | KMOD_LSHIFT));
  mouse(SDL_MOUSEBUTTONDOWN, 100, 200);
  mouse(SDL_MOUSEMOTION, 110, 190);
  f = fingers(h);
  ASSERT_EQ(f.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_FLOAT_EQ(f[i].x, 110.0f + iPhoneTouchCapture::kTrioSpacing * static_cast<float>(i));
    EXPECT_FLOAT_EQ(f[i].y, 190.0f);
  }
  mouse(SDL_MOUSEBUTTONUP, 110, 190);
  SDL_SetModState(KMOD_NONE);
  EXPECT_TRUE(fingers(h).empty());

  // A wheel notch: a short pinch (began, moved, ended) about the pointer.
  const unsigned queued = manager->getQueuedCount();
  SDL_Event wheel = {};
  wheel.type = SDL_MOUSEWHEEL;
  wheel.wheel.which = kMouse;
  wheel.wheel.y = 1;
  wheel.wheel.mouseX = 240;
  wheel.wheel.mouseY = 160;
  send(wheel);
  EXPECT_EQ(manager->getQueuedCount(), queued + 3);
  EXPECT_EQ(g_iPhoneHasTouches, 0);
  EXPECT_TRUE(fingers(h).empty());
}

TEST_F(iPhoneTouchCaptureTest, FingersKeepTheFlagUntilTheLastLifts) {
  twui::Harness h;
  std::string error;
  ASSERT_TRUE(h.load(twtest::fixturesDir() + "/ui/hierarchy/hierarchy.gvf", error)) << error;
  finger(SDL_FINGERDOWN, 7, 100, 100);
  finger(SDL_FINGERDOWN, 9, 300, 100);
  std::vector<Finger> f = fingers(h);
  ASSERT_EQ(f.size(), 2u);
  finger(SDL_FINGERMOTION, 9, 310, 110);
  f = fingers(h);
  ASSERT_EQ(f.size(), 2u);  // the still finger came along as stationary
  finger(SDL_FINGERUP, 7, 100, 100);
  EXPECT_EQ(g_iPhoneHasTouches, 1);
  f = fingers(h);
  ASSERT_EQ(f.size(), 1u);
  EXPECT_FLOAT_EQ(f[0].x, 310.0f);
  finger(SDL_FINGERUP, 9, 310, 110);
  EXPECT_EQ(g_iPhoneHasTouches, 0);
  EXPECT_TRUE(fingers(h).empty());

  // A quick second tap near the first counts two taps; mouse events made
  // from fingers are ignored.
  finger(SDL_FINGERDOWN, 11, 312, 112);
  f = fingers(h);
  ASSERT_EQ(f.size(), 1u);
  EXPECT_EQ(f[0].taps, 2);
  finger(SDL_FINGERUP, 11, 312, 112);
  SDL_Event fake = {};
  fake.type = SDL_MOUSEBUTTONDOWN;
  fake.button.which = SDL_TOUCH_MOUSEID;
  fake.button.button = SDL_BUTTON_LEFT;
  fake.button.x = 50;
  fake.button.y = 50;
  send(fake);
  EXPECT_EQ(iPhoneTouchCapture::s_fingersDown(), 0);

  // At most ten fingers: the eleventh is ignored.
  for (int i = 0; i < 11; ++i) finger(SDL_FINGERDOWN, 100 + i, 20.0f + 40.0f * i, 200);
  EXPECT_EQ(iPhoneTouchCapture::s_fingersDown(), iPhoneTouchCapture::kMaxFingers);
  for (int i = 0; i < 11; ++i) finger(SDL_FINGERUP, 100 + i, 20.0f + 40.0f * i, 200);
  EXPECT_EQ(iPhoneTouchCapture::s_fingersDown(), 0);
  EXPECT_EQ(g_iPhoneHasTouches, 0);
}

}  // namespace
