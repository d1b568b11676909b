// The city view on the hand-made city: picking (a hill beats the ground
// behind it, points off the map), auto-zoom and zoom limits, the pan clamp,
// the refresh lock protocol with its internal pause, a cell off the map, the
// global, and the occupant pick in a rotated view.
// Thread-checked: a case here starts a thread (see tw_test in cmake/Tarnwick.cmake).
#include <algorithm>
#include <string>
#include <vector>

#include "ViewTestSupport.h"
#include "engine/ui/uiContainer.h"
#include "game/core/tarnwick_constants.h"
#include "game/land/tarnwick_gozonelayer.h"
#include "game/shell/tarnwick_cityprobe.h"
#include "game/shell/tarnwick_game.h"
#include "game/view/tarnwick_cityrendertarget.h"
#include "game/view/tarnwick_uicitylinkedcontainer.h"
#include "game/view/tarnwick_vocity.h"
#include "game/view/tarnwick_vooccupantmanager.h"
#include "game/view/tarnwick_voterrainlayer.h"
#include "gfx/sg/sgXform.h"
#include "street_sim/SSOccupantManager.h"
#include "support/StreetOccupantStandIns.h"

namespace {

using namespace viewtest;

// Records the view's events by name.
class Recorder : public Object {
public:
  void listen(EventHandler& h) {
    h.addListener<&Recorder::locked>(this);
    h.addListener<&Recorder::unlocked>(this);
    h.addListener<&Recorder::updated>(this);
    h.addListener<&Recorder::viewUpdated>(this);
    h.addListener<&Recorder::ready>(this);
  }
  e_evResult locked(const Event_voCity_Locked*) { return add("Locked"); }
  e_evResult unlocked(const Event_voCity_Unlocked*) { return add("Unlocked"); }
  e_evResult updated(const Event_voCity_Updated*) { return add("Updated"); }
  e_evResult viewUpdated(const Event_voCity_ViewUpdated* e) {
    last = *e;
    return add("ViewUpdated");
  }
  e_evResult ready(const Event_voCity_ReadyToRender*) { return add("ReadyToRender"); }
  e_evResult add(const char* name) {
    events.push_back(name);
    return EV_RESULT_NONE;
  }
  std::string take() {
    std::string s;
    for (const std::string& e : events) s += (s.empty() ? "" : " ") + e;
    events.clear();
    return s;
  }
  std::vector<std::string> events;
  Event_voCity_ViewUpdated last;
};

class CityViewTest : public ViewCityTest {
protected:
  void SetUp() override {
    ViewCityTest::SetUp();
    makeMap();
    terrain = new voTerrainLayer();
    terrain->m_map = map;
    view = new voCity();
    view->m_terrainLayer = terrain;
    static_cast<VisualObject*>(view)->VisualObject::setGameObject(city);
    ASSERT_EQ(view->getCity(), city);
    // The extents of the terrain for the camera clamp: a refresh without meshes.
    bool started = false;
    ASSERT_TRUE(terrain->refresh(Rectf{0, 0, 480, 320}, Recti{0, 0, 64, 64}, started, false));
    recorder.listen(view->getEventHandler());
  }
  void TearDown() override {
    view->m_terrainLayer = nullptr;
    static_cast<VisualObject*>(view)->VisualObject::setGameObject(nullptr);
    view->destroy();
    terrain->m_map = nullptr;
    terrain->destroy();
    Constants::_set_mCurrentZoom(1.0f);
    ViewCityTest::TearDown();
  }
  // The centre of a simulation cell's corners.
  Vec2f centreOf(int x, int z) {
    Vec3f p[4];
    map->getCellVerts(x, z, p[0], p[1], p[2], p[3]);
    return Vec2f{(p[0].x + p[1].x + p[2].x + p[3].x) / 4, (p[0].y + p[1].y + p[2].y + p[3].y) / 4};
  }
  void frame(float dt = 0.004f) {
    view->_update(dt);
    view->_updateWs();
  }

  voTerrainLayer* terrain = nullptr;
  voCity* view = nullptr;
  Recorder recorder;
};

TEST_F(CityViewTest, PicksTheFrontMostCellThatCoversThePoint) {
  struct Case {
    const char* what;
    Vec2f point;
    bool hit;
    int x, z;
  };
  const Case cases[] = {
      {"hill top", centreOf(12, 12), true, 12, 12},
      {"flat land", centreOf(30, 5), true, 30, 5},
      {"lake", centreOf(45, 45), true, 45, 45},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    cTW3CityCoord cell;
    EXPECT_EQ(view->traceLs(c.point, cell, true), c.hit);
    EXPECT_EQ(cell, cTW3CityCoord(c.x * 256, c.z * 256, 0));
  }
  // Above the map: false and a cell off the grid's near side.
  cTW3CityCoord cell;
  EXPECT_FALSE(view->traceLs(Vec2f{0.0f, -400.0f}, cell, true));
  EXPECT_TRUE(cell.x < 0 || cell.z < 0);
  // Below the map: false and a cell past the far side.
  EXPECT_FALSE(view->traceLs(Vec2f{0.0f, 2000.0f}, cell, true));
  EXPECT_GE(cell.x, 64 * 256);
  // The same cells in every rotation, as simulation cells.
  for (int q = 1; q < 4; ++q) {
    SCOPED_TRACE(testing::Message() << "rotation " << q);
    rotate(q);
    EXPECT_TRUE(view->traceLs(centreOf(12, 12), cell, true));
    EXPECT_EQ(cell, cTW3CityCoord(12 * 256, 12 * 256, 0));
    EXPECT_TRUE(view->traceLs(centreOf(30, 5), cell, true));
    EXPECT_EQ(cell, cTW3CityCoord(30 * 256, 5 * 256, 0));
  }
}

TEST_F(CityViewTest, AutoZoomStepsToTheNextLevelKeepingTheEarlierOnTies) {
  const float cases[][2] = {{1.0f, 2.0f}, {3.1f, 8.0f}, {3.0f, 4.0f}, {12.0f, 16.0f}, {16.0f, 1.0f}};
  for (const auto& c : cases) {
    view->_setZoomLevel(c[0]);
    view->autoZoomView(Vec2f{240.0f, 160.0f});
    EXPECT_EQ(view->getZoomLevel(), c[1]) << "from " << c[0];
  }
  recorder.take();
  view->_setZoomLevel(16.0f);
  view->zoomView(1.0f, Vec2f{0, 0}, false);
  EXPECT_EQ(recorder.take(), "");  // at the limit: nothing, not even an event
  view->_setZoomLevel(15.5f);
  view->zoomView(1.0f, Vec2f{0, 0}, false);
  EXPECT_EQ(recorder.take(), "Locked Updated ViewUpdated");
  EXPECT_EQ(recorder.last.zoom, 16.0f);
}

TEST_F(CityViewTest, PanStopsAtTheTerrainAndReportsWhatWasApplied) {
  frame();
  recorder.take();
  const Vec3f before = view->getPosition();
  view->panView(Vec2f{5.0f, 3.0f});
  EXPECT_EQ(recorder.last.vector.x, 5.0f);
  EXPECT_EQ(recorder.last.vector.y, 3.0f);
  EXPECT_EQ(recorder.last.zoom, 0.0f);
  view->panView(Vec2f{100000.0f, 0.0f});
  const float applied = recorder.last.vector.x;
  EXPECT_LT(applied, 100000.0f);
  // The edge is found to a fraction of a unit.
  EXPECT_NEAR(view->getPosition().x, before.x + 5.0f + applied, 0.05f);
  view->panView(Vec2f{10.0f, 0.0f});
  EXPECT_NEAR(recorder.last.vector.x, 0.0f, 0.05f);  // already at the edge
}

// The share of the 480 x 320 screen (sampled finely) under which the view
// picks a cell.
float landShown(voCity* view) {
  constexpr int kColumns = 48, kRows = 32;
  int land = 0;
  for (int j = 0; j < kRows; ++j)
    for (int i = 0; i < kColumns; ++i) {
      cTW3CityCoord cell;
      if (view->traceWs(Vec2f{480.0f * (i + 0.5f) / kColumns, 320.0f * (j + 0.5f) / kRows}, cell)) ++land;
    }
  return float(land) / float(kColumns * kRows);
}

// Pans far past each side and corner of the map, at zooms 1, 4 and 16, in a
// rotated view, on land at 140 and on land sunk to 20 (drawn 108 units below
// ground zero, where a centre kept on the ground-zero diamond showed only
// the void at zoom 4): at least half the screen shows land, or on the small
// map at zoom 1 half as much as the view centred on the map shows.
TEST_F(CityViewTest, PanNeverRestsOnTheVoid) {
  static const struct {
    const char* what;
    Vec2f pan;
  } kPans[] = {
      {"top", {0.0f, 100000.0f}},          {"bottom", {0.0f, -100000.0f}},
      {"left", {100000.0f, 0.0f}},         {"right", {-100000.0f, 0.0f}},
      {"up and left", {60000.0f, 100000.0f}}, {"down and right", {-60000.0f, -100000.0f}},
  };
  const uint32_t n = layer->VertexCountX() - 1;
  for (const uint8_t altitude : {140, 20}) {
    layer->SetVertexAltitude(0, 0, n, n, altitude);
    for (const int turn : {0, 1}) {
      rotate(turn);
      bool started = false;
      ASSERT_TRUE(terrain->refresh(Rectf{0, 0, 480, 320}, Recti{0, 0, 64, 64}, started, false));
      for (const float zoom : {1.0f, 4.0f, 16.0f}) {
        view->zoomToCell(zoom, Vec2i{32, 32});
        frame();
        const float centred = landShown(view);
        for (const auto& c : kPans) {
          SCOPED_TRACE(testing::Message() << c.what << " at zoom " << zoom << ", rotation " << turn << ", altitude "
                                          << int(altitude));
          view->panView(c.pan);
          frame();
          EXPECT_GE(landShown(view), centred >= 0.5f ? 0.5f : 0.5f * centred - 0.02f);
        }
      }
    }
  }
  rotate(0);
}

// A pan, a quiet frame, the window's unlock and quiet frames: the lock
// sequence, and the internal pause released 0.01 s after the last refresh.
TEST_F(CityViewTest, PanThenQuietFramesBalanceThePause) {
  frame();
  frame();
  while (view->getSettleTimer() != FLT_MAX) frame();
  const int pauses = city->GetInternalPauseCount();
  recorder.take();
  view->panView(Vec2f{3.0f, 0.0f});
  EXPECT_EQ(recorder.take(), "Locked Updated ViewUpdated");
  EXPECT_EQ(city->GetInternalPauseCount(), pauses + 1);
  EXPECT_TRUE(city->IsViewLocked());
  frame();  // the view's own update unlocks with keep
  frame();  // the deferred refresh ends and locks again
  EXPECT_EQ(recorder.take(), "ReadyToRender Unlocked Locked");
  view->lockDirtyView(false, false);  // the window's first frame without movement
  EXPECT_EQ(recorder.take(), "ReadyToRender");
  frame();
  frame();
  EXPECT_EQ(recorder.take(), "Unlocked");
  EXPECT_FALSE(city->IsViewLocked());
  EXPECT_EQ(city->GetInternalPauseCount(), pauses + 1);
  for (int i = 0; i < 5; ++i) frame(0.004f);
  EXPECT_EQ(city->GetInternalPauseCount(), pauses);
  // A second lock while locked raises nothing twice.
  view->lockDirtyView(true, true);
  view->lockDirtyView(true, true);
  EXPECT_EQ(recorder.take(), "Locked");
  EXPECT_EQ(city->GetInternalPauseCount(), pauses + 1);
  view->_clearVisual();
  EXPECT_EQ(city->GetInternalPauseCount(), pauses);
}

// The visible cells of a view rectangle anywhere on the map: every cell whose
// centre lies in the rectangle is inside the answer.
TEST_F(CityViewTest, VisibleCellsCoverPannedRectangles) {
  const Vec2f centres[] = {centreOf(30, 30), centreOf(5, 50), centreOf(55, 8), centreOf(60, 60)};
  for (const Vec2f& c : centres) {
    const Rectf rect{c.x - 60.0f, c.y - 30.0f, c.x + 60.0f, c.y + 30.0f};
    Recti cells;
    view->getCellRectFromCityViewRect(rect, cells, true);
    for (int x = 0; x < 64; ++x)
      for (int z = 0; z < 64; ++z) {
        const Vec2f p = centreOf(x, z);
        if (!rect.contains(p.x, p.y)) continue;
        EXPECT_TRUE(x >= cells.x0 && x < cells.x1 && z >= cells.y0 && z < cells.y1)
            << "cell " << x << "," << z << " outside " << cells.x0 << "," << cells.y0 << "-" << cells.x1 << ","
            << cells.y1;
      }
  }
}

TEST_F(CityViewTest, ZoomToACellOffTheMapCentresOnItsNearestCell) {
  view->zoomToCell(2.0f, Vec2i{63, 63});
  const Vec3f edge = view->getPosition();
  view->zoomToCell(2.0f, Vec2i{500, -40});
  const Vec3f clampedFar = view->getPosition();
  view->zoomToCell(2.0f, Vec2i{63, 0});
  EXPECT_EQ(clampedFar.x, view->getPosition().x);
  EXPECT_EQ(clampedFar.y, view->getPosition().y);
  EXPECT_NE(edge.x, clampedFar.x);
  EXPECT_TRUE(view->isCellInDrawGrid(63, 63));
  EXPECT_FALSE(view->isCellInDrawGrid(64, 0));
  EXPECT_FALSE(view->isCellInDrawGrid(cTW3CityCoord(-1, 0, 0)));
}

// A cell's screen point (what an input script taps) is where picking finds
// that cell again, zoomed, panned and turned; cells off the map have none.
TEST_F(CityViewTest, ACellsScreenPointPicksThatCell) {
  const int cells[][2] = {{12, 12}, {30, 5}, {45, 45}, {0, 63}, {63, 0}};
  for (int q = 0; q < 4; ++q) {
    rotate(q);
    view->zoomToCell(q % 2 ? 2.0f : 1.0f, Vec2i{32, 32});
    if (q == 3) view->panView(Vec2f{7.0f, -5.0f});
    frame();
    for (const auto& c : cells) {
      SCOPED_TRACE(testing::Message() << "rotation " << q << ", cell " << c[0] << "," << c[1]);
      Vec2f point;
      ASSERT_TRUE(CityCellPoint(view, c[0], c[1], point));
      cTW3CityCoord cell;
      EXPECT_TRUE(view->traceWs(point, cell));
      EXPECT_EQ(cell, cTW3CityCoord(c[0] * 256, c[1] * 256, 0));
    }
  }
  Vec2f point;
  EXPECT_FALSE(CityCellPoint(view, 64, 0, point));
  EXPECT_FALSE(CityCellPoint(view, 0, -1, point));
  EXPECT_FALSE(CityCellPoint(nullptr, 1, 1, point));
}

// The layer views below the camera follow every move: after a zoom and a
// pan, a child's world matrix is the view's own.
TEST_F(CityViewTest, LayerViewsBelowFollowTheCamera) {
  uiContainer* child = new uiContainer();
  ASSERT_TRUE(view->_addChild(child, nullptr));
  frame();
  view->zoomView(3.0f, Vec2f{240.0f, 160.0f}, false);
  view->panView(Vec2f{-20.0f, 12.0f});
  frame();
  const Mat4x4f& mine = view->getWsXform();
  const Mat4x4f& below = child->getWsXform();
  EXPECT_EQ(below.m[0], 4.0f);
  for (int i : {0, 5, 12, 13}) EXPECT_FLOAT_EQ(below.m[i], mine.m[i]) << "element " << i;
}

TEST(OverlayCodeTest, ScalesTruncateInSinglePrecision) {
  struct Case {
    const char* what;
    uint16_t code, expected;
  };
  const Case cases[] = {
      {"land value 255", voCity::scaledCode(255), 31},
      {"land value 8", voCity::scaledCode(8), 0},
      {"crime 0", voCity::scaledCode(255 - 0), 31},
      {"aura 129", voCity::auraCode(129), 31},
      {"aura 128", voCity::auraCode(128), 0},
      {"density 1", voCity::densityCode(1), 19},
      {"density 160", voCity::densityCode(160), 0},
      {"density 161", voCity::densityCode(161), 0},
      {"density 0", voCity::densityCode(0), 0xFFFF},
      {"garbage 1", voCity::pollutionCode(1, 30000), 0xFFFF},
      {"garbage 2", voCity::pollutionCode(2, 30000), 30},
      {"garbage 30000", voCity::pollutionCode(30000, 30000), 0},
      {"garbage above the maximum", voCity::pollutionCode(90000, 30000), 0},
      {"fire 24", voCity::fireHazardCode(24), 0xFFFF},
      {"fire 25", voCity::fireHazardCode(25), 27},
  };
  for (const Case& c : cases) EXPECT_EQ(c.code, c.expected) << c.what;
}

TEST_F(CityViewTest, OverlaysPaintTheirCodesAndCollectChangedCells) {
  giveFunds();
  uint32_t cost = 0;
  ASSERT_TRUE(city->m_zoneLayer->PlaceZone(1, cTW3CityBounds::FromCells(2, 2, 0, 3, 3), cost));
  view->setActiveOverlay(voCity::OVERLAY_ZONES);
  EXPECT_EQ(map->getTileDataColor(3, 3), 0x1A);
  EXPECT_EQ(map->getTileDataColor(30, 30), 0xFFFF);
  EXPECT_EQ(view->getActiveView(), voCity::VIEW_SURFACE);
  map->refreshDataColor(nullptr, 0);
  view->setActiveOverlay(voCity::OVERLAY_ZONES);  // the active one: nothing rebuilt
  EXPECT_FALSE(map->isDataColorDirty());
  // Areas arrive with inclusive maxima: the one cell (3, 4) is rebuilt.
  goCityLayer::geAreaUpdated area;
  area.left = area.right = 3;
  area.top = area.bottom = 4;
  city->m_zoneLayer->_dispatchEvent(&area);
  EXPECT_EQ(view->getOverlayDirtyRect(), (Recti{3, 4, 4, 5}));
  view->setActiveOverlay(voCity::OVERLAY_TRAFFIC);  // zoned, but no road
  EXPECT_EQ(map->getTileDataColor(3, 3), 0xFFFF);
  view->setActiveOverlay(voCity::OVERLAY_NONE);
  EXPECT_EQ(map->getTileDataColor(3, 3), 0xFFFF);
  EXPECT_EQ(city->m_zoneLayer->findListener<&voCity::_onZoneCellChange>(view), nullptr);
  EXPECT_EQ(city->m_zoneLayer->findListener<&voCity::_onOverlayLayerUpdated>(view), nullptr);
}

// Bound to the city, the view makes one occupant view per occupant manager
// as its children, and its terrain layer view when that sets up (here,
// without a device, its buffers cannot be made: then none is kept). A
// street occupant the city placed before (a ship resting at its berth when
// the city begins) gets its sprite then, as later ones do when they join.
TEST_F(ViewCityTest, BindingMakesTheLayerViewsAsChildren) {
  SSOccupantManager* streets = city->GetSSOccupantManager();
  ASSERT_NE(streets, nullptr);
  auto* early = new twtest::StreetOccupant();
  early->SetLocation(cTW3CityCoord::FromCell(4, 5, 0));
  ASSERT_TRUE(streets->InsertOccupant(early));
  voCity* bound = new voCity();
  ASSERT_TRUE(static_cast<voRoot*>(bound)->setGameObject(city));
  int occupantViews = 0;
  for (voOccupantManager* v = bound->findChild<voOccupantManager>(); v; v = bound->findChild<voOccupantManager>(v))
    ++occupantViews;
  EXPECT_EQ(occupantViews, 3);
  if (bound->getTerrainLayer()) {
    EXPECT_EQ(bound->getTerrainLayer()->getParent(), bound);
  }
  EXPECT_NE(early->GetViewSprite(), nullptr);
  auto* later = new twtest::StreetOccupant();
  later->SetLocation(cTW3CityCoord::FromCell(6, 5, 0));
  ASSERT_TRUE(streets->InsertOccupant(later));
  EXPECT_NE(later->GetViewSprite(), nullptr);
  for (twtest::StreetOccupant* v : {early, later}) {
    streets->RemoveOccupant(v);
    EXPECT_EQ(v->GetViewSprite(), nullptr);
    v->destroy();
  }
  static_cast<voRoot*>(bound)->setGameObject(nullptr);
  bound->destroy();
}

TEST(CityViewGlobalTest, TheGlobalDoesNotOutliveItsView) {
  voCity* a = new voCity();
  EXPECT_EQ(g_vocity, a);
  voCity* b = new voCity();
  EXPECT_EQ(g_vocity, b);
  a->destroy();
  EXPECT_EQ(g_vocity, b);  // not a's any more: left alone
  b->destroy();
  EXPECT_EQ(g_vocity, nullptr);
}


// The city view walks its city's game objects through the visual parts of
// the views it makes: the city view, the terrain view and the occupant views
// each answer theirs (without it no terrain or occupant view would be kept).
// The occupant views carry a push transform, so the city view's world
// transform reaches every sprite below them.
TEST(CityViewPartsTest, ViewsAnswerTheirVisualPartsAndOccupantsPushTheTransform) {
  voCity* view = new voCity();
  voTerrainLayer* terrain = new voTerrainLayer();
  voOccupantManager* occupants = new voOccupantManager();
  EXPECT_EQ(view->getGameVisual(), static_cast<VisualObject*>(view));
  EXPECT_EQ(terrain->getGameVisual(), static_cast<VisualObject*>(terrain));
  EXPECT_EQ(occupants->getGameVisual(), static_cast<VisualObject*>(occupants));
  sg::Base::Data* data = occupants->_allocSgData();
  EXPECT_NE(dynamic_cast<sg::PushXform::Data*>(data), nullptr);
  delete data;
  occupants->destroy();
  terrain->destroy();
  view->destroy();
}

}  // namespace
