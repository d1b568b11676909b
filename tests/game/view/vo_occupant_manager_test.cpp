// The occupant view: filing per rotation, ghosting alphas, season tints, the
// redraw decision over a small city, rotation, cursor colours and the tool
// preview, status icons and their cursor, and vehicles filed among sprites.
#include "occupant_view_fixture.h"

#include <set>

#include "engine/scene/enParticleList2d.h"
#include "gfx/sg/sgGridSorter.h"
#include "game/shell/tarnwick_game.h"
#include "game/view/tarnwick_vocity.h"
#include "street_sim/SSOccupantManager.h"
#include "support/StreetOccupantStandIns.h"

using namespace Tarnwick;

namespace {

// One live particle just above the sprite: what makes an animated sprite's
// update count against the frame's two.
bool addSmoke(OccupantSprite* s) {
  auto* smoke = new enParticleList2d();
  if (!s->_addChild(smoke, nullptr) || !smoke->initParticleData(1)) return false;
  smoke->getAliveSet()->set(0);
  smoke->getRecords()[0].position = {s->getPosition().x, s->getPosition().y - 4.0f, 0.0f};
  smoke->getRecords()[0].size = 1.0f;
  return true;
}

TEST(OccupantViewRules, FilingCellAndAnchorPerRotation) {
  struct Case {
    int r;
    voOccupantManager::Filing f;
  };
  // Footprint (10, 20)-(11, 21) on a 64 by 64 city.
  const Case kCases[] = {
      {0, {11, 20, 12, 20}}, {1, {11, 21, 22, 52}}, {2, {10, 21, 54, 42}}, {3, {10, 20, 44, 10}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.r);
    const auto f = voOccupantManager::s_filing({10, 20, 11, 21}, c.r, 64, 64);
    EXPECT_EQ(f.column, c.f.column);
    EXPECT_EQ(f.row, c.f.row);
    EXPECT_EQ(f.vertexX, c.f.vertexX);
    EXPECT_EQ(f.vertexZ, c.f.vertexZ);
  }
}

TEST(OccupantViewRules, GhostAlphaAndSeasonTint) {
  EXPECT_FLOAT_EQ(voOccupantManager::s_ghostAlpha(1), 0.8f);
  EXPECT_NEAR(voOccupantManager::s_ghostAlpha(10), 0.563f, 0.001f);
  EXPECT_FLOAT_EQ(voOccupantManager::s_ghostAlpha(20), 0.3f);
  EXPECT_FLOAT_EQ(voOccupantManager::s_ghostAlpha(30), 0.3f);
  const RGBAf t = voOccupantManager::s_seasonTint(2, 3, 0.5f);
  EXPECT_FLOAT_EQ(t.r, 0.9f);
  EXPECT_FLOAT_EQ(t.g, 0.85f);
  EXPECT_FLOAT_EQ(t.b, 0.9f);
  EXPECT_FLOAT_EQ(t.a, 1.0f);
  const RGBAf none = voOccupantManager::s_seasonTint(1, 2, 0.0f);
  EXPECT_FLOAT_EQ(none.b, 0.8f);
  const RGBAf outside = voOccupantManager::s_seasonTint(9, -1, 0.0f);
  EXPECT_FLOAT_EQ(outside.g, 1.0f);
}

class OccupantViewTest : public OccupantViewFixture {};

TEST_F(OccupantViewTest, ChangesRedrawMergedAreasAndInvalidationsRedrawEverythingOnce) {
  EXPECT_EQ(sg::mCurrentRotation, sg::kRotation0);
  // About 200 occupants: set-up ends with one full redraw.
  for (unsigned z = 0; z < 40; z += 2)
    for (unsigned x = 0; x < 40; x += 4) place(x, z);
  ASSERT_EQ(placed.size(), 200u);
  EXPECT_TRUE(view->isDirty());
  refresh();
  EXPECT_EQ(recorder->full, 1);
  EXPECT_EQ(recorder->color, 1);  // the tint follows every full redraw
  EXPECT_EQ(view->getQueue().count(), 0);
  recorder->reset();

  // Inserts and a removal side by side: one partial redraw of merged areas.
  place(50, 50);
  place(51, 50);
  manager->RemoveOccupantAtCell(0, 0);
  EXPECT_TRUE(view->isModified());
  EXPECT_EQ(view->getQueue().count(), 3);
  refresh();
  EXPECT_EQ(recorder->partial, 1);
  EXPECT_EQ(recorder->full, 0);
  EXPECT_EQ(view->getQueue().inUse(), 0);
  recorder->reset();

  // Zoom, rotation and ghosting each give one full redraw and queue nothing.
  view->setZoomLevel(8);
  place(60, 60);
  EXPECT_EQ(view->getQueue().count(), 0);
  refresh();
  sg::mCurrentRotation = sg::kRotation1;
  view->setRotation(sg::kRotation0, sg::kRotation1);
  refresh();
  view->setGhosting(true);
  refresh();
  EXPECT_EQ(recorder->full, 3);
  EXPECT_EQ(recorder->partial, 0);
  recorder->reset();
  refresh();
  EXPECT_EQ(recorder->full + recorder->partial, 0);
}

TEST_F(OccupantViewTest, ALockedViewDropsPartialRedrawsAndHoldsFullOnesUntilItRenders) {
  place(5, 5);
  refresh();
  recorder->reset();
  Event_voCity_Locked locked;
  Event_voCity_Unlocked unlocked;
  view->_onCityLocked(&locked);
  place(6, 5);
  refresh(false);
  EXPECT_EQ(recorder->partial, 0);
  EXPECT_EQ(view->getQueue().inUse(), 0);
  view->setZoomLevel(4);
  refresh(false);
  EXPECT_EQ(recorder->full, 0);
  EXPECT_TRUE(view->isFullRedrawPending());
  refresh(false);
  EXPECT_EQ(recorder->full, 0);
  EXPECT_TRUE(refresh(true));
  EXPECT_EQ(recorder->full, 1);
  EXPECT_FALSE(view->isFullRedrawPending());
  // A skipped refresh keeps the pending full redraw.
  view->setZoomLevel(8);
  bool rendered = false;
  view->refresh(cityRect(), {0, 0, kCells, kCells}, rendered, true);
  EXPECT_TRUE(view->isFullRedrawPending());
  // A moved visible rectangle alone also asks for a full redraw.
  view->_onCityUnlocked(&unlocked);
  refresh();
  recorder->reset();
  view->refresh({-999, -1000, 1000, 1000}, {0, 0, kCells, kCells}, rendered, false);
  EXPECT_EQ(recorder->full, 1);
}

// A change off the picture leaves it as it is: no redraw at all (a redraw
// without grid commands would draw every sprite again over the picture);
// a change on it still patches it.
TEST_F(OccupantViewTest, ChangesOffThePictureAskNoRedraw) {
  place(5, 5);
  goBuilding* shown = place(6, 5);
  refresh();
  OccupantSprite* sprite = nullptr;
  ASSERT_TRUE(view->getOccupantSprite(shown, &sprite));
  const Rectf r = sprite->getViewRect();
  const Rectf picture{r.x0 - 2.0f, r.y0 - 2.0f, r.x1 + 2.0f, r.y1 + 2.0f};
  const auto frame = [&] {
    bool rendered = false;
    view->refresh(picture, {0, 0, kCells, kCells}, rendered, false);
    return rendered;
  };
  frame();  // the picture moved: a full redraw
  recorder->reset();

  place(60, 60);
  manager->RemoveOccupantAtCell(60, 60);
  place(62, 60);
  EXPECT_TRUE(view->isModified());
  EXPECT_FALSE(frame());
  EXPECT_EQ(recorder->full + recorder->partial, 0);
  EXPECT_EQ(view->getQueue().inUse(), 0);
  EXPECT_FALSE(view->isModified());

  manager->RemoveOccupantAtCell(6, 5);
  place(62, 62);
  EXPECT_TRUE(frame());
  EXPECT_EQ(recorder->partial, 1);
  EXPECT_EQ(recorder->full, 0);
  EXPECT_EQ(view->getQueue().inUse(), 0);
}

TEST_F(OccupantViewTest, OccupantsAreFiledAndPlacedForTheRotation) {
  goBuilding* b = place(10, 20, 2, 2);
  OccupantSprite* s = nullptr;
  ASSERT_TRUE(view->getOccupantSprite(b, &s));
  EXPECT_EQ(view->getGridSorter()->getGridChild(11, 20), s);
  // A second occupant on a taken sorter cell gets no sprite; the first stays.
  EXPECT_FALSE(view->_addOccupant(b));
  sg::mCurrentRotation = sg::kRotation1;
  view->setRotation(sg::kRotation0, sg::kRotation1);
  EXPECT_EQ(view->getGridSorter()->getGridChild(11, 21), s);
  EXPECT_EQ(view->getGridSorter()->getGridChild(11, 20), nullptr);
  Vec2f vertex;
  Game::getVertexCoordinate(22, 52, b->GetAlt(), vertex);
  EXPECT_FLOAT_EQ(s->getPosition().x, vertex.x);
  EXPECT_FLOAT_EQ(s->getPosition().y, vertex.y);
  EXPECT_EQ(s->getSubAnim(), 3u);  // base 0 with view rotation 3
  OccupantSprite* hit = nullptr;
  EXPECT_TRUE(view->hitTestOccupant(b, {vertex.x, vertex.y - 0.5f}, &hit));
  EXPECT_EQ(hit, s);
  std::string table;
  view->dumpOccupants(table);
  EXPECT_EQ(table.substr(0, 13), "cell  11  21 ") << table;
  manager->RemoveOccupantAtCell(10, 20);
  EXPECT_EQ(view->getGridSorter()->getGridChild(11, 21), nullptr);
}

TEST_F(OccupantViewTest, GhostingFadesBuildingsByHeightButNotGroundPieces) {
  goBuilding* low = place(1, 1);
  goBuilding* tall = place(3, 1, 1, 1, 10);
  goBuilding* tower = place(5, 1, 1, 1, 30);
  // A ground piece that is no building.
  auto* road = new goOccupant();
  ASSERT_TRUE(road->Init(dataFile(1, 1, 1, "road.gvf", "Tarnwick::goOccupant::Data"), nullptr));
  road->SetLocationInCellCoords(7, 1);
  ASSERT_TRUE(manager->InsertOccupant(road));
  EXPECT_TRUE(view->setGhosting(true));
  EXPECT_FALSE(view->setGhosting(true));
  struct Case {
    goOccupant* b;
    int alpha;
  };
  for (const Case& c : {Case{low, 204}, Case{tall, 143}, Case{tower, 76}, Case{road, 255}}) {
    OccupantSprite* s = nullptr;
    ASSERT_TRUE(view->getOccupantSprite(c.b, &s));
    EXPECT_EQ(s->getColorBytes().a, c.alpha);
  }
  // Clearing the cursor colour under ghosting: 0.5 for a building, opaque for a road piece.
  refresh();
  view->setOccupantCursorColor(low, 0xFFFF);
  view->setOccupantCursorColor(road, 0xFFFF);
  OccupantSprite* s = nullptr;
  view->getOccupantSprite(low, &s);
  EXPECT_EQ(s->getColorBytes().a, 127);
  EXPECT_EQ(view->getQueue().count(), 1);  // the road piece already had its colour
}

TEST_F(OccupantViewTest, StatusPassWalksTwentyFiveBuildingsAFrameFromAPersistentCursor) {
  std::vector<goBuilding*> b;
  for (unsigned i = 0; i < 60; ++i) b.push_back(place(i, 10));
  for (goBuilding* x : b) x->SetOccupancyStateFlag(0x100);  // littered
  auto iconCount = [&](size_t from, size_t to) {
    int n = 0;
    for (const auto& node : view->getStatusNodes()) {
      const auto at = size_t(std::find(b.begin(), b.end(), node.occupant) - b.begin());
      if (at >= from && at < to && node.icon) ++n;
    }
    return n;
  };
  view->_updateStatusIndicators();
  EXPECT_EQ(iconCount(0, 25), 25);
  EXPECT_EQ(iconCount(25, 60), 0);
  view->_updateStatusIndicators();
  EXPECT_EQ(iconCount(25, 50), 25);
  EXPECT_EQ(iconCount(50, 60), 0);
  // The third pass examines 51-60 then wraps to 1-15.
  for (size_t i = 0; i < 25; ++i) b[i]->SetOccupancyState(b[i]->GetOccupancyState() & ~0x100u);
  view->_updateStatusIndicators();
  EXPECT_EQ(iconCount(50, 60), 10);
  EXPECT_EQ(iconCount(0, 15), 0);
  EXPECT_EQ(iconCount(15, 25), 10);
  // An icon is the littered picture over its building, a child of its sprite.
  OccupantSprite* host = nullptr;
  view->getOccupantSprite(b[59], &host);
  const auto* icon = hxCast<DynamicSprite>(host->getChildren());
  ASSERT_NE(icon, nullptr);
  EXPECT_EQ(icon->getSubAnim(), 2);
  // Removing a building under the cursor moves the cursor on first.
  manager->RemoveOccupantAtCell(15, 10);
  view->_updateStatusIndicators();
  EXPECT_EQ(iconCount(15, 25), 0);
}

// Many buildings inserted at once (a disaster's ruins): a frame's budget get
// their sprites and status entries at once, the rest in the frames after,
// in insertion order, and once the last is built the picture is drawn whole
// (not a pass per sprite); one removed while it waits leaves nothing behind, and
// one taken out without an event (a shutdown) is passed over unread.
TEST_F(OccupantViewTest, InsertsPastAFramesBudgetWaitForTheNextFrames) {
  const int budget = voOccupantManager::kInsertsPerFrame;
  std::vector<goBuilding*> b;
  for (int i = 0; i < budget + 30; ++i) {
    auto* x = new goBuilding();
    ASSERT_TRUE(x->Init(dataFile(1, 1), nullptr)) << logText();
    x->SetLocationInCellCoords(unsigned(i % 60), unsigned(10 + i / 60));
    ASSERT_TRUE(manager->InsertOccupant(x)) << logText();
    b.push_back(x);
  }
  auto sprites = [&] {
    int n = 0;
    for (goBuilding* x : b) n += view->getOccupantSprite(x, nullptr);
    return n;
  };
  EXPECT_EQ(sprites(), budget);
  EXPECT_EQ(view->getWaitingCount(), 30);
  EXPECT_EQ(view->getStatusNodes().getCount(), budget);
  EXPECT_FALSE(view->getOccupantSprite(b[budget], nullptr));
  manager->RemoveOccupant(b[budget]);  // waiting: no sprite to take away
  manager->RemoveShutdownOccupantAtCell(unsigned((budget + 1) % 60), unsigned(10 + (budget + 1) / 60));
  EXPECT_EQ(view->getWaitingCount(), 29);
  // The frame of the inserts ends having built its budget; the next builds
  // the next budget, passing over the one gone.
  ASSERT_TRUE(view->_updateUI(DeltaTime(1.0f / 30.0f), false));
  EXPECT_EQ(sprites(), budget);
  refresh();
  recorder->reset();
  ASSERT_TRUE(view->_updateUI(DeltaTime(1.0f / 30.0f), false));
  EXPECT_EQ(sprites(), 2 * budget);
  EXPECT_EQ(view->getWaitingCount(), 29 - budget - 1);
  EXPECT_TRUE(view->isModified());
  refresh();  // their redraw waits for the last of them
  EXPECT_EQ(recorder->partial + recorder->full, 0);
  ASSERT_TRUE(view->_updateUI(DeltaTime(1.0f / 30.0f), false));
  EXPECT_EQ(view->getWaitingCount(), 0);
  refresh();  // then the picture is drawn whole
  EXPECT_EQ(recorder->full, 1);
  EXPECT_EQ(recorder->partial, 0);
  EXPECT_EQ(sprites(), budget + 28);
  EXPECT_FALSE(view->getOccupantSprite(b[budget], nullptr));
  EXPECT_FALSE(view->getOccupantSprite(b[budget + 1], nullptr));
  // Status entries follow the insertion order.
  std::vector<const goOccupant*> order;
  for (const auto& node : view->getStatusNodes()) order.push_back(node.occupant);
  ASSERT_EQ(order.size(), size_t(budget + 28));
  EXPECT_EQ(order[size_t(budget)], b[size_t(budget) + 2]);
  EXPECT_EQ(order.back(), b.back());
}

// Buildings and animated sprites removed between and during the view's
// passes: the first, the one under a cursor and the last go, a new one is
// appended after the old last, and every pass still reaches each remaining
// entry once.
TEST_F(OccupantViewTest, RemovalsUnderTheCursorsKeepThePassesWhole) {
  twtest::writeTextFile(dir, "smoke.gvf", twtest::visualText("bldg.spr", "", "Tarnwick::OccupantSpriteAnim"));
  std::vector<goBuilding*> b;
  for (unsigned i = 0; i < 30; ++i) b.push_back(place(i, 10));
  for (goBuilding* x : b) x->SetOccupancyStateFlag(0x100);
  view->_updateStatusIndicators();  // 0-24 examined, the cursor on 25
  for (unsigned x : {0u, 25u, 29u}) manager->RemoveOccupantAtCell(x, 10);
  ASSERT_EQ(view->getStatusNodes().getCount(), 27);
  goBuilding* added = place(40, 10);
  added->SetOccupancyStateFlag(0x100);
  std::vector<const goOccupant*> order;
  for (const auto& node : view->getStatusNodes()) order.push_back(node.occupant);
  ASSERT_EQ(order.size(), size_t(28));
  EXPECT_EQ(order.front(), b[1]);
  EXPECT_EQ(order[order.size() - 2], b[28]);
  EXPECT_EQ(order.back(), added);
  view->_updateStatusIndicators();  // 26-28, the new one, then 1-21
  int icons = 0;
  for (const auto& node : view->getStatusNodes()) icons += node.icon != nullptr;
  EXPECT_EQ(icons, 28);  // every remaining building carries its icon
  const auto* last = view->getStatusNodes().find(added);
  ASSERT_NE(last, nullptr);
  EXPECT_NE(last->value.icon, nullptr);

  // The animated sprites' cursor (two sprites with particles a frame): the
  // one it stands on goes between two frames.
  std::vector<OccupantSpriteAnim*> anim;
  for (unsigned i = 0; i < 4; ++i) {
    place(i * 2, 20, 1, 1, 1, "smoke.gvf");
    OccupantSprite* s = nullptr;
    ASSERT_TRUE(view->getOccupantSprite(placed.back(), &s));
    anim.push_back(static_cast<OccupantSpriteAnim*>(s));
    ASSERT_TRUE(addSmoke(s));
  }
  refresh();
  view->setZoomLevel(8);
  view->_updateOccupantSprAnimated(0.01f);  // the first two; the cursor on the third
  manager->RemoveOccupantAtCell(4, 20);
  EXPECT_EQ(view->getAnimatedSprites().getCount(), 3);
  EXPECT_FALSE(view->getAnimatedSprites().contains(anim[2]));
  view->_updateOccupantSprAnimated(0.01f);  // the fourth, then the first again
  EXPECT_EQ(anim[3]->getPending(), 0.0f);
  EXPECT_EQ(anim[0]->getPending(), 0.0f);
  EXPECT_FLOAT_EQ(anim[1]->getPending(), 0.01f);
}

// The frame's walk passes over still sprites: a building, with or without
// its status icon, has no work; a child with work (a particle list) or an
// animated sprite keeps it in the sorter's update list, and a sprite removed
// leaves the list.
TEST_F(OccupantViewTest, OnlySpritesWithWorkAreWalkedEachFrame) {
  twtest::writeTextFile(dir, "smoke.gvf", twtest::visualText("bldg.spr", "", "Tarnwick::OccupantSpriteAnim"));
  goBuilding* still = place(2, 2);
  goBuilding* smoky = place(4, 2);
  place(6, 2, 1, 1, 1, "smoke.gvf");
  still->SetOccupancyStateFlag(0x100);  // littered: an icon child
  view->_updateStatusIndicators();
  refresh();
  OccupantSprite *a = nullptr, *b = nullptr, *c = nullptr;
  ASSERT_TRUE(view->getOccupantSprite(still, &a) && view->getOccupantSprite(smoky, &b) &&
              view->getOccupantSprite(placed.back(), &c));
  ASSERT_NE(hxCast<DynamicSprite>(a->getChildren()), nullptr);
  EXPECT_FALSE(a->_hasFrameWork());
  EXPECT_FALSE(b->_hasFrameWork());
  // The sorter's frame visits the animated sprite alone; smoke added to a
  // still one brings it in at once.
  enGridSorter* sorter = view->getGridSorter();
  ASSERT_TRUE(sorter->hasUpdateList());
  for (int i = 0; i < 2; ++i) EXPECT_TRUE(sorter->update(DeltaTime(0.05f)));
  EXPECT_EQ(sorter->getUpdateListSize(), 1u);
  ASSERT_TRUE(addSmoke(b));
  EXPECT_TRUE(b->_hasFrameWork());
  EXPECT_TRUE(c->_hasFrameWork());
  EXPECT_EQ(sorter->getUpdateListSize(), 2u);
  manager->RemoveOccupantAtCell(4, 2);
  EXPECT_EQ(sorter->getUpdateListSize(), 1u);
  EXPECT_TRUE(sorter->update(DeltaTime(0.05f)));
  EXPECT_EQ(sorter->getUpdateListSize(), 1u);
}

TEST_F(OccupantViewTest, TenBuildingsAreEachExaminedOncePerFrame) {
  std::vector<goBuilding*> b;
  for (unsigned i = 0; i < 10; ++i) b.push_back(place(i * 2, 3));
  for (goBuilding* x : b) x->SetOccupancyStateFlag(0x100);
  view->_updateStatusIndicators();
  int icons = 0;
  for (const auto& node : view->getStatusNodes()) icons += node.icon != nullptr;
  EXPECT_EQ(icons, 10);
}

TEST_F(OccupantViewTest, ToolPreviewFollowsTheCursorAndGoesAway) {
  EXPECT_EQ(view->setToolPreview(nullptr), nullptr);
  place(1, 1);
  const goOccupant::Data* data = static_cast<const goOccupant::Data*>(placed[0]->getData());
  ASSERT_NE(data, nullptr);
  OccupantSprite* p = view->setToolPreview(data);
  ASSERT_NE(p, nullptr);
  refresh();
  view->moveToolPreview(cTW3CityCoord::FromCell(20, 20, 0));
  Vec2f vertex;
  Game::getVertexCoordinate(21, 20, 0, vertex);
  EXPECT_FLOAT_EQ(p->getPosition().x, vertex.x);
  EXPECT_EQ(view->getQueue().count(), 1);
  EXPECT_EQ(view->setToolPreview(nullptr), nullptr);
  EXPECT_TRUE(view->isDirty());
}

TEST_F(OccupantViewTest, VehiclesAreFiledInFreeCellsAndGiveWayToBuildings) {
  // The vehicle's sprite is in memory already.
  AssetPtr<gfxSprite> held;
  ASSERT_TRUE(gfxInterface::createSprite(gfxSprite::s_createInfo((dir + "/road.spr").c_str(), nullptr), &held));
  auto* car = new twtest::StreetOccupant();
  car->SetSprite(fileOf("road.spr"));
  car->SetLocation(cTW3CityCoord::FromCell(30, 30, 0));
  SSOccupantManager ss;
  ss.addListener<&voOccupantManager::_onSSOccupantInserted>(view);
  ss.addListener<&voOccupantManager::_onSSOccupantRemoved>(view);
  ss.InsertOccupant(car);
  DynamicSprite* d = car->GetViewSprite();
  ASSERT_NE(d, nullptr);
  EXPECT_TRUE(d->hasImage());
  EXPECT_EQ(view->getGridSorter()->getGridChild(30, 30), d);
  // A building on the vehicle's cell takes the cell; the vehicle goes below.
  place(30, 30);
  EXPECT_EQ(d->getParent(), static_cast<objNode*>(view->getBelowOccupants() ? static_cast<objNode*>(view->getBelowOccupants()) : view));
  ss.RemoveOccupant(car);
  EXPECT_EQ(car->GetViewSprite(), nullptr);
  car->destroy();
  ss.removeListeners(view);
  gfxInterface::releaseSprite(&held);
}

}  // namespace

namespace {

class OccupantViewVehicleTest : public OccupantViewFixture {
protected:
  void SetUp() override {
    OccupantViewFixture::SetUp();
    ASSERT_TRUE(gfxInterface::createSprite(gfxSprite::s_createInfo((dir + "/road.spr").c_str(), nullptr), &held));
    ss.addListener<&voOccupantManager::_onSSOccupantInserted>(view);
    ss.addListener<&voOccupantManager::_onSSOccupantMoved>(view);
    ss.addListener<&voOccupantManager::_onSSOccupantRemoved>(view);
  }
  void TearDown() override {
    for (SSStrtSimOccupant* v : vehicles) {
      ss.RemoveOccupant(v);
      v->destroy();
    }
    ss.removeListeners(view);
    gfxInterface::releaseSprite(&held);
    OccupantViewFixture::TearDown();
  }
  goOccupant* road(unsigned x, unsigned z) {
    auto* r = new goOccupant();
    EXPECT_TRUE(r->Init(dataFile(1, 1, 1, "road.gvf", "Tarnwick::goOccupant::Data"), nullptr));
    r->SetLocationInCellCoords(x, z);
    EXPECT_TRUE(manager->InsertOccupant(r));
    return r;
  }
  SSStrtSimOccupant* vehicle(int x, int z) {
    auto* v = new twtest::StreetOccupant();
    v->SetSprite(fileOf("road.spr"));
    v->SetLocation({x, z, 0});
    vehicles.push_back(v);
    ss.InsertOccupant(v);
    return v;
  }
  AssetPtr<gfxSprite> held;
  SSOccupantManager ss;
  std::vector<SSStrtSimOccupant*> vehicles;
};

TEST_F(OccupantViewVehicleTest, VehiclesStandOnTheGroundPieceInFrontExceptOnColumnOrRowZero) {
  struct Case {
    int x, z;               // the vehicle's coordinate (1/256 cell)
    unsigned roadX, roadZ;  // a ground piece
    bool onRoad;
  };
  const Case kCases[] = {
      {5 * 256 + 250, 8 * 256 + 128, 6, 8, true},   // near the edge to (6, 8)
      {5 * 256 + 128, 8 * 256 + 250, 5, 9, true},   // near the edge to (5, 9)
      {5 * 256 + 20, 8 * 256 + 128, 6, 8, false},   // far from it
      {0 * 256 + 250, 5 * 256 + 128, 1, 5, true},   // (0, 5) may stand on (1, 5)
      {0 * 256 + 128, 5 * 256 + 250, 0, 6, false},  // but never on (0, 6)
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::to_string(c.roadX) + ", " + std::to_string(c.roadZ));
    goOccupant* r = road(c.roadX, c.roadZ);
    OccupantSprite* ground = nullptr;
    ASSERT_TRUE(view->getOccupantSprite(r, &ground));
    ASSERT_TRUE(ground->isGround());
    SSStrtSimOccupant* v = vehicle(c.x, c.z);
    DynamicSprite* d = v->GetViewSprite();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->getParent() == ground, c.onRoad);
    // A move within the same cell keeps the host.
    objNode* parent = d->getParent();
    ss.MoveOccupant(v, {c.x - 2, c.z, 0});
    EXPECT_EQ(d->getParent(), parent);
    ss.RemoveOccupant(v);
    EXPECT_EQ(v->GetViewSprite(), nullptr);
    manager->RemoveOccupantAtCell(c.roadX, c.roadZ);
  }
}

// On a city of 256 cells the last column and row are cells like the others:
// a moving sprite there is filed in the grid sorter, and taken out of it when
// it moves on (a tornado or a saucer at the map's east edge).
class OccupantViewEdgeTest : public OccupantViewVehicleTest {
protected:
  void SetUp() override {
    m_cells = 256;
    OccupantViewVehicleTest::SetUp();
  }
};

TEST_F(OccupantViewEdgeTest, SpritesOnTheLastColumnAndRowAreFiledThere) {
  struct Case {
    int x, z;  // cells
  };
  const Case kCases[] = {{255, 93}, {93, 255}, {255, 255}};
  enGridSorter* grid = view->getGridSorter();
  ASSERT_EQ(grid->getGridWidth(), 256);
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::to_string(c.x) + ", " + std::to_string(c.z));
    SSStrtSimOccupant* v = vehicle(c.x * 256 + 128, c.z * 256 + 128);
    DynamicSprite* d = v->GetViewSprite();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(grid->getGridChild(c.x, c.z), d);
    ss.MoveOccupant(v, {(c.x - 1) * 256 + 128, (c.z - 1) * 256 + 128, 0});
    EXPECT_EQ(grid->getGridChild(c.x, c.z), nullptr);
    EXPECT_EQ(grid->getGridChild(c.x - 1, c.z - 1), d);
    ss.MoveOccupant(v, {c.x * 256 + 128, c.z * 256 + 128, 0});
    EXPECT_EQ(grid->getGridChild(c.x - 1, c.z - 1), nullptr);
    EXPECT_EQ(grid->getGridChild(c.x, c.z), d);
    ss.RemoveOccupant(v);
    EXPECT_EQ(grid->getGridChild(c.x, c.z), nullptr);
  }
}

TEST_F(OccupantViewVehicleTest, AnimatedOccupantSpritesWaitForZoomEight) {
  twtest::writeTextFile(dir, "smoke.gvf", twtest::visualText("bldg.spr", "", "Tarnwick::OccupantSpriteAnim"));
  for (unsigned i = 0; i < 10; ++i) place(i * 2, 2, 1, 1, 1, "smoke.gvf");
  ASSERT_EQ(view->getAnimatedSprites().getCount(), 10);
  refresh();
  for (OccupantSpriteAnim* s : view->getAnimatedSprites()) s->accumulateDelta(DeltaTime(0.3f));
  view->setZoomLevel(4);
  view->_updateOccupantSprAnimated(0.5f);
  for (OccupantSpriteAnim* s : view->getAnimatedSprites()) EXPECT_FLOAT_EQ(s->getPending(), 0.3f);
  // At zoom 8, sprites without particles are updated but not counted: one
  // frame reaches all ten.
  view->setZoomLevel(8);
  view->_updateOccupantSprAnimated(0.5f);
  for (OccupantSpriteAnim* s : view->getAnimatedSprites()) EXPECT_EQ(s->getPending(), 0.0f);
}

// Sprites whose particles show are counted, two a frame, from a cursor
// that goes on where it stopped: ten of them have all advanced after five
// frames, and not before.
TEST_F(OccupantViewVehicleTest, TenAnimatedSpritesWithParticlesAllAdvanceInFiveFrames) {
  twtest::writeTextFile(dir, "smoke.gvf", twtest::visualText("bldg.spr", "", "Tarnwick::OccupantSpriteAnim"));
  for (unsigned i = 0; i < 10; ++i) place(i * 2, 2, 1, 1, 1, "smoke.gvf");
  ASSERT_EQ(view->getAnimatedSprites().getCount(), 10);
  for (OccupantSpriteAnim* s : view->getAnimatedSprites()) {
    ASSERT_TRUE(addSmoke(s));
  }
  refresh();
  view->setZoomLevel(8);
  // Every frame each sprite banks the frame's time and the two under the
  // cursor spend theirs.
  std::set<const OccupantSpriteAnim*> advanced;
  for (int frame = 1; frame <= 5; ++frame) {
    view->_updateOccupantSprAnimated(0.01f);
    for (OccupantSpriteAnim* s : view->getAnimatedSprites())
      if (s->getPending() == 0.0f) advanced.insert(s);
    EXPECT_EQ(advanced.size(), size_t(2 * frame)) << "after frame " << frame;
  }
}

}  // namespace
