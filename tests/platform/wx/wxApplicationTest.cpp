// The window application's frame order (input module, window manager,
// profile list, base update), its stop when no window is left, and the log
// dialog at the memory shut-down.
// Thread-checked: a case here starts a thread (see tw_test in cmake/Tarnwick.cmake).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/input/inpModule.h"
#include "platform/log/logServer.h"
#include "platform/wx/Application.h"
#include "platform/wx/TopLevel.h"
#include "platform/wx/WindowMgr.h"
#include "platform/wx/logClient_Dialog.h"

namespace {

// Shared by the modules and the application, so that their calls end up in one sequence. It
// outlives each test, so SetUp has to clear it.
std::vector<std::string> s_order;

class OrderedInput : public inpModule {
public:
  bool fail = false;
  bool _execute(float) override {
    s_order.push_back("input");
    // A false answer is how a module stops the frame.
    return !fail;
  }
};

class OrderedWindows : public wx::WindowMgr {
public:
  bool _execute(float seconds) override {
    s_order.push_back("windows");
    // Passes on to the real manager, whose answer depends on the windows it holds. The tests rely
    // on that to keep running or to stop.
    return wx::WindowMgr::_execute(seconds);
  }
};

class WindowApp : public wx::Application {
public:
  WindowApp() : wx::Application("WindowApp", 7, MEM_CATEGORY_COUNT) {}
  bool _saveSettings() override {
    s_order.push_back("settings");
    return wx::Application::_saveSettings();
  }
  // Replaces the base step without calling it. Its entry shows that the frame got past the window
  // manager.
  void _updateCursorVisibility() override { s_order.push_back("cursor"); }
};

class wxApplicationTest : public ::testing::Test {
protected:
  void SetUp() override {
    s_order.clear();
    m_app = new WindowApp();
    m_input = new OrderedInput();
    ASSERT_TRUE(m_app->_addDisposableChild(m_input, nullptr));
    ASSERT_TRUE(m_app->_addDisposableChild(new OrderedWindows(), nullptr));
    // The application is never told which child is which. These checks make sure that it
    // recognised the added children as its input module and window manager.
    ASSERT_EQ(m_app->getInputModule(), m_input);
    ASSERT_NE(m_app->getWindowMgr(), nullptr);
  }
  void TearDown() override {
    m_app->destroyChildren();
    m_app->destroy();
  }
  WindowApp* m_app = nullptr;
  OrderedInput* m_input = nullptr;
};

}  // namespace

TEST_F(wxApplicationTest, RunsItsModulesInOrderWhileAWindowIsLeft) {
  EXPECT_EQ(wx::Application::s_appInstance, 7);
  // A managed window is enough to keep the frame going, even though it is not realised.
  ASSERT_TRUE(m_app->getWindowMgr()->manage(new wx::Frame(), false));
  EXPECT_TRUE(m_app->_update());
  EXPECT_EQ(s_order, (std::vector<std::string>{"input", "windows", "cursor"}));
}

TEST_F(wxApplicationTest, NoWindowLeftSavesTheSettingsAndStops) {
  // The manager has no window and answers false, so the settings are saved and the cursor step is
  // skipped.
  EXPECT_FALSE(m_app->_update());
  EXPECT_EQ(s_order, (std::vector<std::string>{"input", "windows", "settings"}));
}

TEST_F(wxApplicationTest, AFailingInputModuleStopsTheFrameFirst) {
  // Neither the window manager nor the saving of the settings is reached after the input module
  // fails.
  m_input->fail = true;
  EXPECT_FALSE(m_app->_update());
  EXPECT_EQ(s_order, (std::vector<std::string>{"input"}));
}

TEST_F(wxApplicationTest, TheLogDialogClosesAtTheMemoryShutDown) {
  logClient_Dialog* dialog = new logClient_Dialog();
  ASSERT_TRUE(dialog->realize());
  m_app->setLogDialog(dialog);
  // The counts belong to the log server and not to this test, so errors logged earlier in the
  // process could still be in them.
  logServer::s_logResetCounts();  // no errors: the dialog need not stay open
  EXPECT_TRUE(m_app->shutdownMemory());
  // The shut-down ends the dialog and lets go of the pointer, so the test does not destroy the
  // dialog itself.
  EXPECT_EQ(m_app->getLogDialog(), nullptr);
}
