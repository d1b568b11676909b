// Game windows and dialogs: a game window's elements get the game's time (none
// while it is paused), a data window refuses commands while "ShowData" plays,
// the dialog's handles follow its layout, the right handle grows the dialog
// about its anchor, and the title shows "Title" or the name, never read as a
// format.
#include <gtest/gtest.h>

#include <string>

#include "engine/game/enGame.h"
#include "engine/ui/uiControlEvent.h"
#include "engine/ui/uiDialog.h"
#include "engine/ui/uiGameWindow.h"
#include "engine/ui/uiText.h"
#include "platform/effect/EffectTestSupport.h"
#include "support/TestEnv.h"
#include "support/UiHarness.h"

// An element that adds up the seconds its updates receive.
class GwClockElement : public uiFrame {
  HX_CLASS(GwClockElement)
public:
  bool _update(float seconds) override {
    total += seconds;
    return uiFrame::_update(seconds);
  }
  bool _keepUpdating() const override { return true; }
  float total = 0.0f;
};

HX_CLASS_IMPL(GwClockElement, uiFrame) {}

namespace {

class GameWindows : public ::testing::Test {
protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(h.load(twtest::fixturesDir() + "/ui/gamewindows/gamewindows.gvf", error)) << error;
    ASSERT_TRUE(h.frames(2));
    game = h.find<uiGameWindow>("Game");
    dialog = h.find<uiDialog>("Dialog");
    ASSERT_TRUE(game && dialog);
  }
  uiControl* handle(uiDialog::e_Handle which) const { return dialog->getHandle(which); }
  twui::Harness h;
  uiGameWindow* game = nullptr;
  uiDialog* dialog = nullptr;
};

TEST_F(GameWindows, ElementsRunOnTheGamesClock) {
  GwClockElement* clock = new GwClockElement;
  ASSERT_TRUE(game->_addChild(clock, nullptr));
  enGame* world = new enGame;
  struct Case {
    bool withGame;
    bool paused;
    float scale;
    float factor;  // of the frames' seconds
  };
  const Case kCases[] = {{false, false, 1.0f, 1.0f}, {true, false, 2.0f, 2.0f}, {true, true, 2.0f, 0.0f}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << "game " << c.withGame << " paused " << c.paused);
    if (c.withGame && !world->getParent()) {
      ASSERT_TRUE(h.context()->_addChild(world, nullptr));
    }
    world->setPaused(c.paused);
    world->setTimeScale(c.scale);
    EXPECT_EQ(game->_getGameTimeScale(), c.withGame ? (c.paused ? 0.0f : c.scale) : 1.0f);
    clock->total = 0.0f;
    ASSERT_TRUE(h.frames(3));
    EXPECT_FLOAT_EQ(clock->total, 3.0f * twui::kStep * c.factor);
  }
  world->destroy();
}

TEST_F(GameWindows, DataWindowRefusesCommandsWhileShowingData) {
  EffectsFactory* effects = new EffectsFactory;
  uiGameDataWindow* data = new uiGameDataWindow;
  data->_setName("Data");
  Effect* fx = new Effect;
  fxtest::keyframe(fxtest::anim(fx, "Color"), 0.2f, 0.0f, 0.0f, 1.0f);  // a fifth of a second
  fxtest::map(data, "ShowData", fx);
  ASSERT_TRUE(h.hierarchy()->_addChild(data, nullptr));
  data->setRender(false, false);
  data->setRender(true, true);  // no "Show": idle at once
  EXPECT_TRUE(data->isShowingData());
  EXPECT_FALSE(data->isCommandSupported("Close"));
  ASSERT_TRUE(h.frames(10));
  EXPECT_FALSE(data->isShowingData()) << "\"ShowData\" has finished";
  data->setRender(false, false);
  data->setRender(true, true);
  ASSERT_TRUE(data->isShowingData());
  data->selectControl(data);
  ASSERT_TRUE(h.frames(1));
  EXPECT_FALSE(data->isShowingData()) << "selecting the window cuts \"ShowData\" short";
  data->destroy();
  effects->destroy();
}

TEST_F(GameWindows, HandlesFollowTheLayout) {
  struct Case {
    const char* what;
    bool posXRel;
    float anchorX;
    bool enable;
    bool right, bottom, topLeft;
  };
  const Case kCases[] = {
      {"absolute position: every edge moves", false, 0.5f, true, true, true, true},
      {"relative position at 0.5: no horizontal edge", true, 0.5f, true, false, true, false},
      {"relative position at 1: the left edges", true, 1.0f, true, false, true, true},
      {"resizing off", false, 0.5f, false, false, false, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    dialog->setAnchorPoint({c.anchorX, 0.0f});
    dialog->setFlag(uiElement::LAYOUT_POS_X_REL, c.posXRel);
    dialog->setEnableResize(c.enable);
    ASSERT_TRUE(h.frames(1));
    EXPECT_EQ(handle(uiDialog::HANDLE_RIGHT)->isEnabled(), c.right);
    EXPECT_EQ(handle(uiDialog::HANDLE_BOTTOM)->isEnabled(), c.bottom);
    EXPECT_EQ(handle(uiDialog::HANDLE_TOP_LEFT)->isEnabled(), c.topLeft);
    EXPECT_EQ(handle(uiDialog::HANDLE_LEFT), nullptr) << "a missing handle is skipped";
  }
}

// Absolute position, anchored at the middle of its width: the right handle
// grows the dialog by dx and moves it by half of that, so the left edge stays.
TEST_F(GameWindows, RightHandleKeepsTheLeftEdge) {
  ceDrag drag;
  drag.source = handle(uiDialog::HANDLE_RIGHT);
  drag.delta = {10.0f, 4.0f};
  EXPECT_EQ(drag.source->_dispatchEvent(&drag), EV_RESULT_HANDLED);
  EXPECT_FLOAT_EQ(dialog->getWidth(), 210.0f);
  EXPECT_FLOAT_EQ(dialog->getHeight(), 100.0f);
  EXPECT_FLOAT_EQ(dialog->getPosition().x, 105.0f);
  EXPECT_FLOAT_EQ(dialog->getPosition().y, 50.0f);
  EXPECT_FLOAT_EQ(dialog->getPosition().x - 0.5f * dialog->getWidth(), 100.0f - 0.5f * 200.0f);
  // The top-left corner: both low edges, the anchor's share of x stays.
  drag.source = handle(uiDialog::HANDLE_TOP_LEFT);
  drag.delta = {-20.0f, -10.0f};
  EXPECT_EQ(drag.source->_dispatchEvent(&drag), EV_RESULT_HANDLED);
  EXPECT_FLOAT_EQ(dialog->getWidth(), 230.0f);
  EXPECT_FLOAT_EQ(dialog->getHeight(), 110.0f);
  EXPECT_FLOAT_EQ(dialog->getPosition().x, 95.0f);
  EXPECT_FLOAT_EQ(dialog->getPosition().y, 40.0f);
  // The title bar moves the dialog, but not along a relative axis.
  dialog->setFlag(uiElement::LAYOUT_POS_Y_REL, true);
  drag.source = dialog->getTitleBar();
  drag.delta = {5.0f, 5.0f};
  EXPECT_EQ(drag.source->_dispatchEvent(&drag), EV_RESULT_HANDLED);
  EXPECT_FLOAT_EQ(dialog->getPosition().x, 100.0f);
  EXPECT_FLOAT_EQ(dialog->getPosition().y, 40.0f);
}

TEST_F(GameWindows, TitleShowsTheTitleOrTheNameAsItStands) {
  uiText* caption = dialog->getTitleText();
  ASSERT_NE(caption, nullptr);
  auto shown = [&] {
    std::string s;
    for (const unsigned short* p = caption->getDisplayText(); p && *p; ++p) s += (char)*p;
    return s;
  };
  EXPECT_EQ(shown(), "Dialog");
  dialog->_setName("Odd%s%n%d");
  EXPECT_TRUE(dialog->setTitle(nullptr)) << "both empty: no change";
  dialog->_updateTitle();
  EXPECT_EQ(shown(), "Odd%s%n%d") << "the name is printed as it stands";
  const unsigned short title[] = {'O', 'p', 't', 'i', 'o', 'n', 's', 0};
  EXPECT_TRUE(dialog->setTitle(title));
  ASSERT_TRUE(h.frames(2));
  EXPECT_EQ(shown(), "Options");
  EXPECT_TRUE(dialog->setOpen(false));
  EXPECT_FALSE(dialog->isRenderOn());
  EXPECT_TRUE(dialog->setOpen(true));
  EXPECT_TRUE(dialog->isRenderOn());
  // Without a title bar there is no title; the dialog keeps looking.
  dialog->getTitleBar()->destroy();
  EXPECT_EQ(dialog->getTitleBar(), nullptr);
  ASSERT_TRUE(h.frames(2));
  EXPECT_EQ(dialog->getTitleText(), nullptr);
  EXPECT_TRUE(dialog->_keepUpdating());
}

}  // namespace
