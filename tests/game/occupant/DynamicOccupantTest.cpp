// Moving sprites: which changes reach the city view through the Surface
// manager's dynamic events, and what those events carry.
#include "OccupantTestSupport.h"
#include "game/occupant/tarnwick_godynamicoccupant.h"

using namespace occtest;

namespace {

// Stands in for the city view: records the events and attaches a sprite on insert.
class ViewProbe : public Object {
public:
  e_evResult onInsert(const goOccupantManager::geInsertDynamic* e) {
    log += 'I';
    source = e->spriteSource;
    x = e->x;
    z = e->z;
    anim2 = e->anim[2];
    alpha = e->alpha;
    // The probe's own address serves as a non-null mark that a sprite is attached; it is stored
    // but not read through here. onRemove must set it back to null, or the source would keep a
    // pointer to a view that has let go of it.
    e->spriteSource->m_sprite = reinterpret_cast<DynamicSprite*>(this);
    return EV_RESULT_HANDLED;
  }
  e_evResult onMove(const goOccupantManager::geMoveDynamic* e) {
    log += 'M';
    // Copies x alone, so after a move z, anim2 and alpha still hold what an earlier event left in
    // them.
    x = e->x;
    return EV_RESULT_HANDLED;
  }
  e_evResult onAnim(const goOccupantManager::geUpdateDynamicAnim*) { log += 'A'; return EV_RESULT_HANDLED; }
  e_evResult onAlpha(const goOccupantManager::geUpdateDynamicAlpha* e) {
    log += 'F';
    alpha = e->alpha;
    return EV_RESULT_HANDLED;
  }
  e_evResult onRemove(const goOccupantManager::geRemoveDynamic* e) {
    log += 'R';
    e->spriteSource->m_sprite = nullptr;
    return EV_RESULT_HANDLED;
  }
  // One letter per event in order of arrival. Tests compare the whole string, so an extra, missing
  // or misplaced event fails them.
  std::string log;
  IDynamicSpriteSource* source = nullptr;
  int32_t x = 0, z = 0, anim2 = 0;
  float alpha = 0;
};

class DynamicOccupantTest : public OccupantTest {
protected:
  // The tests hand no manager to the sprites they create, so the hand-built city is published in
  // g_city before any sprite exists.
  void SetUp() override {
    OccupantTest::SetUp();
    m_city = new goCity;
    m_surface = new goOccupantManager;
    ASSERT_TRUE(m_city->_addChild(m_surface, nullptr));
    m_city->m_surface = m_surface;
    g_city = m_city;
    m_surface->addListener<&ViewProbe::onInsert>(&m_view);
    m_surface->addListener<&ViewProbe::onMove>(&m_view);
    m_surface->addListener<&ViewProbe::onAnim>(&m_view);
    m_surface->addListener<&ViewProbe::onAlpha>(&m_view);
    m_surface->addListener<&ViewProbe::onRemove>(&m_view);
  }
  // The listeners come off while m_surface is still alive, and g_city is cleared before the city
  // is destroyed so that nothing finds a dying city through it.
  void TearDown() override {
    m_surface->removeListeners(&m_view);
    g_city = nullptr;
    m_city->destroy();
    OccupantTest::TearDown();
  }
  goCity* m_city = nullptr;
  goOccupantManager* m_surface = nullptr;
  ViewProbe m_view;
};

TEST_F(DynamicOccupantTest, HiddenObjectPostsNothingUntilAddVisual) {
  writeFile("fire.spr", "x");
  goDynamicOccupant* d = new goDynamicOccupant;
  d->SetLocation(cTW3CityCoord(300, 400, 5));
  d->SetAlpha(1.0f);           // unchanged: nothing
  d->SetAnimInfo(-1, -1, -1);  // unchanged: nothing
  d->AddVisual();              // no sprite file: nothing, stays hidden
  EXPECT_EQ(m_view.log, "");
  EXPECT_FALSE(d->IsShown());

  d->SetSprite(File::registerFilename("fire.spr", true));
  d->SetAnimInfo(2, 3, 4);
  // With a sprite file set, one insert event carries everything set while hidden: the place (300,
  // 400), the third animation value 4 and the alpha 1.0. No separate move or animation event
  // follows.
  d->AddVisual();
  EXPECT_EQ(m_view.log, "I");
  EXPECT_TRUE(d->IsShown());
  EXPECT_EQ(m_view.source, static_cast<IDynamicSpriteSource*>(d));
  EXPECT_EQ(m_view.x, 300);
  EXPECT_EQ(m_view.z, 400);
  EXPECT_EQ(m_view.anim2, 4);
  EXPECT_EQ(m_view.alpha, 1.0f);

  d->SetLocation(cTW3CityCoord(300, 400, 5));  // positions are always forwarded
  d->SetAnimInfo(2, 3, 4);                     // unchanged
  d->SetAlpha(0.5f);
  d->SetAlpha(0.5f);
  EXPECT_EQ(m_view.log, "IMF");
  EXPECT_EQ(m_view.alpha, 0.5f);
  d->RemoveVisual();
  // The second call finds the object already hidden, so the log gains a single R.
  d->RemoveVisual();
  EXPECT_EQ(m_view.log, "IMFR");
  delete d;  // hidden: nothing more
  EXPECT_EQ(m_view.log, "IMFR");

  goDynamicOccupant* shown = new goDynamicOccupant;
  shown->SetSprite(File::registerFilename("fire.spr", true));
  shown->AddVisual();
  delete shown;
  EXPECT_EQ(m_view.log, "IMFRIR");
}

TEST(DynamicOccupantDefaults, FreshObjectAndFreshEvents) {
  goDynamicOccupant d;
  EXPECT_EQ(d.GetLocation(), cTW3CityCoord(0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF));
  EXPECT_EQ(d.GetAnimInfo()[0], -1);
  EXPECT_EQ(d.GetAlpha(), 1.0f);
  EXPECT_EQ(d.GetSprite(), -1);
  goOccupantManager::geInsertDynamic ins;
  EXPECT_EQ(ins.x, 0x7FFFFFFF);
  EXPECT_EQ(ins.anim[0], 0);
  // The two events start out differently: an insert has 0 in its first animation value, an update
  // has -1 there but 0 in its third.
  goOccupantManager::geUpdateDynamicAnim anim;
  EXPECT_EQ(anim.anim[0], -1);
  EXPECT_EQ(anim.anim[2], 0);
}

}  // namespace
