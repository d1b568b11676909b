// The input frame: its event manager from the input module, context bindings,
// the default device, the host's active input, the cursor and touch word.
#include <gtest/gtest.h>

#include <string>

#include "platform/input/inpContext.h"
#include "platform/input/inpDevice.h"
#include "platform/input/inpEventMgr.h"
#include "platform/input/inpModule.h"
#include "platform/wx/InputFrame.h"
#include "platform_linux/Platform.h"
#include "platform_linux/host/iPhoneHooks.h"

namespace {

// An input module set up the way the window application sets it up.
class InputFrameTest : public ::testing::Test {
protected:
  // A fatal assertion in SetUp skips the test body, but TearDown still runs, so m_module is
  // assigned before anything is asserted.
  void SetUp() override {
    m_module = new inpModule();
    ASSERT_TRUE(m_module->_initialize());
  }
  // The touch flag and the cursor table are globals that outlive the module, so both are put back
  // here. Otherwise a test that touches or adds a cursor would change what the next one sees.
  void TearDown() override {
    m_module->_terminate();
    m_module->destroy();
    g_iPhoneHasTouches = 0;
    Platform::ClearCursors();
  }
  inpModule* m_module = nullptr;
};

}  // namespace

// Without setupInput the frame has no event manager, and every input call must answer failure
// instead of using the null pointer. The touch word stays at -1 because update, which writes 0 or
// 1 to it, has not run yet.
TEST_F(InputFrameTest, WithoutAnEventManagerBindingFails) {
  wx::InputFrame* frame = new wx::InputFrame();  // no window application: no input
  EXPECT_EQ(frame->getEventManager(), nullptr);
  EXPECT_FALSE(frame->bindContext(&wx::InputFrame::input, frame, nullptr, 0, false));
  EXPECT_FALSE(frame->unbindContext(&wx::InputFrame::input, frame, nullptr));
  EXPECT_EQ(frame->getActiveDevice(), nullptr);
  EXPECT_FALSE(frame->updateInput(0.033f));
  EXPECT_EQ(frame->getTouchWord(), -1);
  frame->destroy();
}

TEST_F(InputFrameTest, TakesAnEventManagerAndTheDefaultDevice) {
  wx::InputFrame* frame = new wx::InputFrame();
  ASSERT_TRUE(frame->setupInput(m_module));
  ASSERT_NE(frame->getEventManager(), nullptr);
  // setupInput has already bound the frame's own input context, so the count is 1 before the test
  // binds anything.
  EXPECT_EQ(frame->getEventManager()->getBoundCount(), 1u);  // its own context
  const inpDevice* device = frame->getActiveDevice();
  ASSERT_NE(device, nullptr);
  EXPECT_STREQ(device->getName(), "iPhone");

  EXPECT_FALSE(frame->bindContext(nullptr, frame, nullptr, 0, false));
  EXPECT_EQ(frame->getEventManager()->getBoundCount(), 1u);
  // This removes the binding that setupInput made, so the second unbind finds nothing and answers
  // false. Binding again then succeeds.
  EXPECT_TRUE(frame->unbindContext(&wx::InputFrame::input, frame, nullptr));
  EXPECT_FALSE(frame->unbindContext(&wx::InputFrame::input, frame, nullptr));
  EXPECT_TRUE(frame->bindContext(&wx::InputFrame::input, frame, nullptr, 0, false));
  EXPECT_TRUE(frame->updateInput(0.033f));
  frame->destroy();
}

TEST_F(InputFrameTest, ActivationMakesItTheHostsInputUntilItGoes) {
  wx::InputFrame* frame = new wx::InputFrame();
  frame->setupInput(m_module);
  ASSERT_TRUE(frame->realize());  // realisation activates
  EXPECT_EQ(iphone_getActiveInputFrame(), frame);
  EXPECT_EQ(iphone_getActiveInputManager(), frame->getEventManager());
  // Destroying the frame must clear both host pointers, or the host would go on using a deleted
  // frame and its event manager.
  frame->destroy();
  EXPECT_EQ(iphone_getActiveInputFrame(), nullptr);
  EXPECT_EQ(iphone_getActiveInputManager(), nullptr);
}

TEST_F(InputFrameTest, CursorNameIsCutAndSelectedOnlyWhileTouched) {
  wx::InputFrame* frame = new wx::InputFrame();
  // Of the 600 characters the first 511 are kept and 89 are dropped. A null name is stored as the
  // empty string.
  frame->setCursor(std::string(600, 'c').c_str());
  EXPECT_EQ(std::string(frame->getCursor()), std::string(511, 'c'));
  frame->setCursor(nullptr);
  EXPECT_STREQ(frame->getCursor(), "");

  ASSERT_TRUE(Platform::AddCursor("hand", 7));
  frame->setCursor("hand");
  // setCursor has only stored the name. The selection happens in update, which writes the touch
  // state to the touch word and picks the cursor when that state is set.
  g_iPhoneHasTouches = 0;
  EXPECT_TRUE(frame->update());
  EXPECT_EQ(frame->getTouchWord(), 0);
  EXPECT_EQ(Platform::GetCurrentCursor(), nullptr);  // untouched: left alone
  g_iPhoneHasTouches = 1;
  EXPECT_TRUE(frame->update());
  EXPECT_EQ(frame->getTouchWord(), 1);
  ASSERT_NE(Platform::GetCurrentCursor(), nullptr);
  EXPECT_STREQ(Platform::GetCurrentCursor(), "hand");
  frame->destroy();
}

TEST_F(InputFrameTest, ToggleFullscreenAlwaysAnswersHandled) {
  wx::InputFrame* frame = new wx::InputFrame();
  // A new frame is not fullscreen capable, so the event is answered as handled while the frame
  // stays windowed. After setFullscreenCapable(true) just the answer is checked, not the resulting
  // state.
  EXPECT_EQ(frame->toggleFullscreen(nullptr), EV_RESULT_HANDLED);
  EXPECT_FALSE(frame->isFullscreen());
  frame->setFullscreenCapable(true);
  EXPECT_EQ(frame->toggleFullscreen(nullptr), EV_RESULT_HANDLED);
  EXPECT_NE(wx::InputFrame::s_typeInfo.findEventFunction("toggleFullscreen"), nullptr);
  frame->setShowCursor(false);
  EXPECT_TRUE(frame->isMouseHidden());
  frame->destroy();
}
