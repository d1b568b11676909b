// A message from the game's service in the game's own alert window: the host
// pushes it as a layer and returns at once, the screens go on running
// beneath it, and a button's press answers once and takes the layer away.
// Thread-checked: a case here starts a thread (see tw_test in cmake/Tarnwick.cmake).
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "App/MTXPlatform.h"
#include "engine/ui/uiButton.h"
#include "engine/ui/uiMultiValueText.h"
#include "game/shell/BundleDataSupport.h"
#include "game/window/tarnwick_gamewindow.h"
#include "game/window/tarnwick_messagewindow.h"
#include "platform/event/GlobalEventManager.h"
#include "platform/state/StateMachine.h"
#include "platform/style/StyleMapFactory.h"
#include "platform_linux/host/sdl/HalvexViewController.h"
#include "platform_linux/iPhonePaths.h"
#include "platform_linux/iPhoneUsageHooks.h"
#include "support/UiHarness.h"

using namespace Tarnwick;

namespace {

// Records the answers the window gives.
struct AnswerTarget : iPhoneUsageTarget {
  std::vector<int> answers;
  void logVantoEvent(int, int, const char*, int, const char*) override {}
  void disableVantoEvents(bool) override {}
  void showInAppMessage() override {}
  void showMoreGames() override {}
  void alertAnswered(int button) override { answers.push_back(button); }
};

// The shipped alert state under a menu screen, in the headless UI harness.
class MessageWindowTest : public shelltest::BundleDataTest {
protected:
  void SetUp() override {
    BundleDataTest::SetUp();
    GlobalEventManager::Initialize();
    styles = new StyleMapFactory;
    std::ifstream in(std::filesystem::path(iphone_sourceBundlePath()) / "data/ui/screens.gvf");
    std::stringstream all;
    all << in.rdbuf();
    const std::string screens = all.str();
    const size_t at = screens.find(std::string("WindowState ") + HalvexViewController::kAlertState);
    ASSERT_NE(at, std::string::npos);
    size_t end = screens.find('{', at);
    for (int depth = 0; end < screens.size(); ++end) {
      if (screens[end] == '{') ++depth;
      if (screens[end] == '}' && --depth == 0) break;
    }
    ASSERT_LT(end, screens.size());
    writeFile("screens.gvf", "uiHierarchy Root\n{\n\tStateMachine Screens { InitialState = \"Menu\"; State Menu { } " +
                                 screens.substr(at, end + 1 - at) + " }\n}\n");
    harness = new twui::Harness;
    std::string error;
    ASSERT_TRUE(harness->load("screens.gvf", error)) << error;
    ASSERT_TRUE(harness->frames(1));
    machine = harness->hierarchy()->getStateMachine();
    ASSERT_NE(machine, nullptr);
    iphone_setUsageTarget(&target);
  }
  void TearDown() override {
    iphone_setUsageTarget(nullptr);
    iphone_clearAlert();
    delete harness;
    if (styles) styles->destroy();
    GlobalEventManager::Shutdown();
    BundleDataTest::TearDown();
  }
  // Frames until the alert window is up (its layout loads on the loader's
  // thread), a minute at most.
  // The alert window on show, null when none is.
  MessageWindow* shownWindow() const {
    const objNode* root = harness->hierarchy();
    for (objNode* n = uiWindow::_nextOfClass(root, nullptr, &MessageWindow::s_typeInfo); n;
         n = uiWindow::_nextOfClass(root, n, &MessageWindow::s_typeInfo))
      if (static_cast<MessageWindow*>(n)->isRenderOn()) return static_cast<MessageWindow*>(n);
    return nullptr;
  }
  // Frames until the alert window is on show (its layout loads on the
  // loader's thread), a minute at most.
  MessageWindow* waitForWindow() {
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    MessageWindow* w = nullptr;
    while (!(w = shownWindow()) && std::chrono::steady_clock::now() < giveUp) {
      if (!harness->frames(1)) return nullptr;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return w && harness->frames(2) ? w : nullptr;
  }
  std::string text(const char* path) const {
    uiMultiValueText* t = GameWindow::find<uiMultiValueText>(window, path);
    if (!t) return "(missing)";
    std::string out;  // the texts here are ASCII
    for (const unsigned short* u = t->getText(); u && *u; ++u) out += static_cast<char>(*u);
    return out;
  }
  bool shown(const char* path) const {
    uiElement* e = GameWindow::find<uiElement>(window, path);
    return e && e->isRenderOn();
  }

  StyleMapFactory* styles = nullptr;
  twui::Harness* harness = nullptr;
  StateMachine* machine = nullptr;
  MessageWindow* window = nullptr;
  AnswerTarget target;
};

// Each answer: the host returns waiting at once (frames run with the alert
// up), the window shows the message's texts and the buttons it has, the
// press reaches the view controller once and the menu is the screen again.
TEST_F(MessageWindowTest, AnAlertIsALayerThatAnswersOnceAndGoes) {
  const struct {
    const char* but2;
    const char* tap;  // the button pressed
    const char* command;
    int answer;
  } cases[] = {{"YES", "...Button2", "Button2", 1}, {"YES", "...Button1", "Button1", 0}, {nullptr, "...Only", "Button1", 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tap);
    target.answers.clear();
    const int layers = machine->getLayerCount();
    ASSERT_EQ(HalvexViewController::showAlertOn(machine, "News", "A new city awaits", "No, Thanks", c.but2),
              mtx::kAlertWaiting);
    EXPECT_TRUE(iphone_isAlertShown());
    window = waitForWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(machine->getLayerCount(), layers + 1);
    EXPECT_EQ(text("...Header"), "News");
    EXPECT_EQ(text("...Body"), "A new city awaits");
    EXPECT_EQ(shown("...Only"), c.but2 == nullptr);
    EXPECT_EQ(shown("...Button1"), c.but2 != nullptr);
    EXPECT_EQ(shown("...Button2"), c.but2 != nullptr);
    EXPECT_EQ(text(c.but2 ? "...Button1.Label" : "...Only.Label"), "No, Thanks");
    if (c.but2) {
      EXPECT_EQ(text("...Button2.Label"), "YES");
    }
    // The screens keep running while it is up, answering nothing.
    ASSERT_TRUE(harness->frames(10));
    EXPECT_TRUE(target.answers.empty());

    ASSERT_TRUE(harness->sendCommand(GameWindow::find<uiButton>(window, c.tap), c.command));
    ASSERT_TRUE(harness->frames(3));
    EXPECT_EQ(target.answers, std::vector<int>{c.answer});
    EXPECT_FALSE(iphone_isAlertShown());
    EXPECT_EQ(machine->getLayerCount(), layers);
    // The window goes with its layer (after its closing effects).
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (shownWindow() && std::chrono::steady_clock::now() < giveUp) ASSERT_TRUE(harness->frames(1));
    EXPECT_EQ(shownWindow(), nullptr);
    // A late second press (the layer going) answers nothing more.
    iphone_answerAlert(c.answer);
    EXPECT_EQ(target.answers.size(), 1u);
  }
}

// The service's texts and the client's labels are UTF-8: each shows as its
// letters, and a byte that is not UTF-8 as a question mark, the rest kept.
TEST_F(MessageWindowTest, TextsAreReadAsUtf8) {
  ASSERT_EQ(HalvexViewController::showAlertOn(machine, "Gr\xC3\xBC\xC3\x9F" "e", "Caf\xE9 \xD0\x9F\xE2\x82\xAC",
                                              "Nein, danke", "J\xC3\xA0"),
            mtx::kAlertWaiting);
  window = waitForWindow();
  ASSERT_NE(window, nullptr);
  const struct {
    const char* path;
    std::u16string shown;
  } cases[] = {{"...Header", u"Gr\u00FC\u00DFe"},
               {"...Body", u"Caf? \u041F\u20AC"},
               {"...Button1.Label", u"Nein, danke"},
               {"...Button2.Label", u"J\u00E0"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    uiMultiValueText* t = GameWindow::find<uiMultiValueText>(window, c.path);
    ASSERT_NE(t, nullptr);
    std::u16string units;
    for (const unsigned short* u = t->getText(); u && *u; ++u) units += char16_t(*u);
    EXPECT_TRUE(units == c.shown);
  }
  ASSERT_TRUE(harness->sendCommand(GameWindow::find<uiButton>(window, "...Button1"), "Button1"));
  ASSERT_TRUE(harness->frames(3));
  EXPECT_FALSE(iphone_isAlertShown());
}

// Without the game's screens nothing is shown and nothing is marked up, so
// the client keeps the message for the next request.
TEST_F(MessageWindowTest, WithoutScreensTheAlertIsNotShown) {
  EXPECT_EQ(HalvexViewController::showAlertOn(nullptr, "News", "Text", "OK", nullptr), mtx::kAlertNotShown);
  EXPECT_FALSE(iphone_isAlertShown());
  EXPECT_EQ(HalvexViewController::showAlert(nullptr, "News", "Text", "OK", nullptr), mtx::kAlertNotShown);
}

}  // namespace
