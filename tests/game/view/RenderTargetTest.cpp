// City render targets and containers: the city container announces the
// picture at the fourth of four ready reports and again at a fifth; a target
// without a linked city container still draws (logged once); the cached
// picture moved with pans and zooms lands where a redraw would draw it.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/ui/uiWindow.h"
#include "game/view/tarnwick_cityrendertarget.h"
#include "game/view/tarnwick_uicitylinkedcontainer.h"
#include "game/view/tarnwick_uiocclinkedcontainer.h"
#include "game/view/tarnwick_vocity.h"
#include "support/LogCapture.h"

namespace {

using namespace Tarnwick;

class Counter : public Object {
public:
  e_evResult ready(const Event_Ready_RenderTarget*) {
    ++count;
    return EV_RESULT_NONE;
  }
  int count = 0;
};

TEST(CityContainerTest, AnnouncesWhenEveryTargetIsReadyAndAgainAfterARedraw) {
  uiCityContainer* container = new uiCityContainer();
  CityRenderTargetChild* targets[4] = {new TerrainRenderTarget(), new ColorRenderTarget(), new DataRenderTarget(),
                                       new OccupantRenderTarget()};
  for (CityRenderTargetChild* t : targets) {
    ASSERT_TRUE(container->_addChild(t, nullptr));
    container->addChildRenderTarget(t);
    container->addChildRenderTarget(t);  // once only
  }
  Counter counter;
  container->getEventHandler().addListener<&Counter::ready>(&counter);
  for (int i = 0; i < 3; ++i) targets[i]->_readyRenderTarget();
  EXPECT_EQ(counter.count, 0);
  targets[3]->_readyRenderTarget();
  EXPECT_EQ(counter.count, 1);
  Event_Update_TerrainRenderTarget update;
  static_cast<TerrainRenderTarget*>(targets[0])->onUpdateTerrainRenderTarget(&update);
  EXPECT_FALSE(targets[0]->isReady());
  targets[0]->_readyRenderTarget();  // the fifth report
  EXPECT_EQ(counter.count, 2);
  container->destroy();
}

// In a window, the render targets find the linked city container and the
// view wherever they sit below it.
TEST(CityRenderTargetTest, FindsTheLinkedContainerAndTheViewInItsWindow) {
  uiWindow* window = new uiWindow();
  uiCityLinkedContainer* linked = new uiCityLinkedContainer();
  uiCityContainer* container = new uiCityContainer();
  voCity* view = new voCity();
  TerrainRenderTarget* target = new TerrainRenderTarget();
  ASSERT_TRUE(window->_addChild(linked, nullptr));
  ASSERT_TRUE(window->_addChild(container, linked));
  ASSERT_TRUE(container->_addChild(view, nullptr));
  ASSERT_TRUE(container->_addChild(target, view));
  EXPECT_EQ(target->getLinkedContainer(), linked);
  EXPECT_EQ(target->getCityView(), view);
  window->destroy();
}

TEST(CityRenderTargetTest, DrawsWithoutALinkedContainerAndSaysSoOnce) {
  TerrainRenderTarget* target = new TerrainRenderTarget();
  std::string text;
  {
    twtest::LogCapture log;
    EXPECT_EQ(target->getLinkedContainer(), nullptr);
    EXPECT_TRUE(target->_isCityReady());
    EXPECT_TRUE(target->_isCityReady());
    text = log.text();
  }
  const size_t first = text.find("No linked city container");
  EXPECT_NE(first, std::string::npos) << text;
  EXPECT_EQ(text.find("No linked city container", first + 1), std::string::npos) << text;
  target->destroy();
}

// A camera of position P and zoom Z shows local point L at P + Z L. The
// picture drawn at (P0, Z0) and then moved by the follow events must put L
// where the camera now shows it.
TEST(CityRenderTargetTest, MovedPictureMatchesARedrawAfterPansAndZooms) {
  for (bool colour : {false, true}) {
    SCOPED_TRACE(colour ? "colour target" : "terrain target");
    CityRenderTargetChild* target = colour ? static_cast<CityRenderTargetChild*>(new ColorRenderTarget())
                                           : static_cast<CityRenderTargetChild*>(new TerrainRenderTarget());
    if (colour) {
      Event_Update_ColorRenderTarget e;
      static_cast<ColorRenderTarget*>(target)->onUpdateColorRenderTarget(&e);
    } else {
      Event_Update_TerrainRenderTarget e;
      static_cast<TerrainRenderTarget*>(target)->onUpdateTerrainRenderTarget(&e);
    }
    const float s0 = target->getScale().x;
    float px = 0.0f, py = 0.0f, zoom = 1.0f;  // the camera at the redraw
    const Vec2f centre{240.0f, 160.0f};
    auto pan = [&](float dx, float dy) {
      px += dx;
      py += dy;
      Event_voCity_ViewUpdated e;
      e.vector = Vec2f{dx, dy};
      e.zoom = 0.0f;
      target->onCityViewUpdated(&e);
    };
    auto zoomTo = [&](float z) {
      px = centre.x - z / zoom * (centre.x - px);
      py = centre.y - z / zoom * (centre.y - py);
      zoom = z;
      Event_voCity_ViewUpdated e;
      e.vector = centre;
      e.zoom = z;
      target->onCityViewUpdated(&e);
    };
    pan(10.0f, -4.0f);
    EXPECT_EQ(target->getScale().x, s0);
    zoomTo(2.0f);
    pan(-33.0f, 12.5f);
    zoomTo(4.0f);
    zoomTo(3.0f);
    pan(7.0f, 7.0f);
    for (const Vec2f L : {Vec2f{0, 0}, Vec2f{100, -40}, Vec2f{-250, 130}}) {
      // Drawn at camera (0, 0, 1): texture point L·s0⁻¹·s0 = L.
      const float shownX = target->getScale().x / s0 * L.x + target->getPanOffset().x + target->getPivotOffset().x;
      const float shownY = target->getScale().y / s0 * L.y + target->getPanOffset().y + target->getPivotOffset().y;
      EXPECT_NEAR(shownX, px + zoom * L.x, 1e-3f);
      EXPECT_NEAR(shownY, py + zoom * L.y, 1e-3f);
    }
    target->destroy();
  }
}

TEST(OccLinkedContainerTest, ActivationShowsAndDeactivationHidesOnlyWhenNeeded) {
  uiOccLinkedContainer c;
  c.setRender(false, false);
  Event_OccLink_Deactivate off;
  Event_OccLink_Activate on;
  c._onLinkDeactivated(&off);
  EXPECT_FALSE(c.getRender());
  c._onLinkActivated(&on);
  EXPECT_TRUE(c.getRender());
  c._onLinkActivated(&on);
  EXPECT_TRUE(c.getRender());
  c._onLinkDeactivated(&off);
  EXPECT_FALSE(c.getRender());
}

}  // namespace
