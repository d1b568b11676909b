// Scene nodes against the real scene graph: the queue each tree operation
// leaves (realize, re-place, forget, destroy with their placement) and the
// render-side tree after sync; show and hide with and without effects; the
// drawn byte down the tree; the update order with a failing child.
#include <gtest/gtest.h>

#include "SceneTestSupport.h"
#include "platform/log/logClient_Capture.h"

using namespace scenetest;

namespace {

class SceneNode : public SceneFixture {};

TEST_F(SceneNode, PlacementOfRealizeAndTreeChanges) {
  JournalNode* p = node<JournalNode>("p");
  JournalNode* a = node<JournalNode>("a", p);
  node<JournalNode>("b", p);
  EXPECT_FALSE(a->isRealized());  // added under an unrealized parent
  EXPECT_EQ(queue(), "");

  ASSERT_TRUE(p->realize());
  EXPECT_TRUE(a->isRealized());  // the mark changes at queue time
  EXPECT_EQ(queue(), "R p>-@- R a>p@- R b>p@a");
  EXPECT_EQ(sync(), "p(a b)");

  // Realize on a realized node places it alone again (children not walked).
  node<JournalNode>("c", a);
  EXPECT_EQ(queue(), "R c>a@a");
  sync();
  ASSERT_TRUE(a->realize());
  EXPECT_EQ(queue(), "R a>p@p");
  EXPECT_EQ(sync(), "p(a(c) b)");

  // Attached under a realized parent: realized at once in its tree position,
  // after the nearest realized previous sibling (first: after the parent).
  JournalNode* d = node<JournalNode>("d");
  ASSERT_TRUE(p->_addChild(d, p));
  node<JournalNode>("e", p);
  EXPECT_EQ(queue(), "R d>p@p R e>p@b");
  EXPECT_EQ(sync(), "p(d a(c) b e)");

  // A forgotten sibling is skipped: f goes after d, not after the idle a.
  a->forget();
  EXPECT_EQ(queue(), "F c F a");
  JournalNode* f = node<JournalNode>("f");
  ASSERT_TRUE(p->_addChild(f, a));
  EXPECT_EQ(queue(), "F c F a R f>p@d");
  EXPECT_EQ(sync(), "p(d f b e)");
}

TEST_F(SceneNode, LateRealizeWalksChildOrderAndDestroyForgetsBeforeDestroyData) {
  JournalNode* p = node<JournalNode>("p");
  JournalNode* a = node<JournalNode>("a", p);
  node<JournalNode>("b", a);
  node<JournalNode>("c", p);
  ASSERT_TRUE(p->realize());
  EXPECT_EQ(queue(), "R p>-@- R a>p@- R b>a@- R c>p@a");
  EXPECT_EQ(sync(), "p(a(b) c)");
  journal.clear();

  p->destroy();
  EXPECT_EQ(queue(), "F b F a F c F p D p D a D b D c");
  EXPECT_EQ(journal, "b:forget a:forget c:forget p:forget");
  EXPECT_EQ(sync(), "");  // records deleted, none synced afterwards
  EXPECT_EQ(sync(), "");
}

TEST_F(SceneNode, RealizeRefusesAnUnrealizedParentAndMovesWithItsNewParent) {
  logClient_Capture log;
  JournalNode* p = node<JournalNode>("p");
  JournalNode* q = node<JournalNode>("q");
  JournalNode* a = node<JournalNode>("a", p);
  EXPECT_FALSE(a->realize());
  EXPECT_NE(log.text().find("Parent is not realized for [ scJournalNode:a ]"), std::string::npos);
  EXPECT_EQ(queue(), "");

  ASSERT_TRUE(p->realize());
  ASSERT_TRUE(q->realize());
  EXPECT_EQ(sync(), "p(a) q");
  // Moving a realized node re-queues its record under the new parent.
  ASSERT_TRUE(q->_addChild(a, nullptr));
  EXPECT_EQ(queue(), "F a R a>q@q");
  EXPECT_TRUE(a->isRealized());
  EXPECT_EQ(sync(), "p q(a)");
}

TEST_F(SceneNode, RealizeHooksRunAtTheNextUpdate) {
  JournalNode* p = node<JournalNode>("p");
  ASSERT_TRUE(p->realize());
  EXPECT_TRUE(p->isRealizePending());
  EXPECT_EQ(journal, "");
  EXPECT_TRUE(p->update(DeltaTime(0.0f)));
  EXPECT_EQ(journal, "p:update p:realize p:idle");
  EXPECT_FALSE(p->isRealizePending());
  journal.clear();
  EXPECT_TRUE(p->update(DeltaTime(0.0f)));
  EXPECT_EQ(journal, "p:update");
}

// Show and hide: the hooks, the effect flags and the drawn byte.
TEST_F(SceneNode, ShowAndHideWithAndWithoutEffects) {
  struct Case {
    bool effects;       // "Show" and "Hide" maps present
    bool show;          // setRender(show, ...)
    bool withEffects;
    const char* hooks;  // journal of the call
    bool transition;    // m_showing / m_hiding right after
    bool drawnAfter;    // m_render right after
  };
  const Case cases[] = {
      {false, false, true, "n:hide n:hidden", false, false},
      {false, false, false, "n:hide n:hidden", false, false},
      {true, false, true, "n:hide", true, true},  // drawn until "Hide" finishes
      {true, false, false, "n:hide n:hidden", false, false},
      {false, true, true, "n:show n:idle", false, true},
      {true, true, true, "n:show", true, true},  // idle when "Show" finishes
      {true, true, false, "n:show n:idle", false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.effects ? "maps " : "") + (c.show ? "show" : "hide") + (c.withEffects ? " fx" : ""));
    JournalNode* n = node<JournalNode>("n");
    if (c.effects) {
      for (const char* name : {"Show", "Hide"}) {
        Effect* fx = new Effect;
        fxtest::keyframe(fxtest::anim(fx, "Alpha"), 0.5f, 0.0f, 0.0f, 1.0f);
        fxtest::map(n, name, fx);
      }
    }
    if (c.show) n->setRender(false, false);
    journal.clear();
    n->setRender(c.show, c.withEffects);
    EXPECT_EQ(journal, c.hooks);
    EXPECT_EQ(c.show ? n->isShowEffectPlaying() : n->isHideEffectPlaying(), c.transition);
    EXPECT_EQ(n->getRender(), c.drawnAfter);
    EXPECT_EQ(n->isVisible(), c.drawnAfter);
    // The transition ends through the effect's fxFinished.
    journal.clear();
    for (int i = 0; i < 4; ++i) n->update(DeltaTime(0.25f));
    EXPECT_FALSE(n->isShowEffectPlaying() || n->isHideEffectPlaying());
    EXPECT_EQ(n->getRender(), c.show);
    if (c.transition) {
      EXPECT_NE(journal.find(c.show ? "n:idle" : "n:hidden"), std::string::npos) << journal;
    }
    n->destroy();
  }
}

TEST_F(SceneNode, RepeatedAndInterruptedShow) {
  JournalNode* n = node<JournalNode>("n");
  Effect* fx = new Effect;
  fxtest::keyframe(fxtest::anim(fx, "Alpha"), 1.0f, 0.0f, 0.0f, 1.0f);
  fxtest::map(n, "Show", fx);
  n->setRender(false, false);
  n->setRender(true, true);
  EXPECT_TRUE(n->isShowEffectPlaying());
  journal.clear();
  n->setRender(true, true);  // the same state with effects: nothing
  EXPECT_EQ(journal, "");
  n->setRender(true, false);  // without effects: the running "Show" goes, no hooks
  EXPECT_EQ(journal, "");
  EXPECT_FALSE(n->isShowEffectPlaying());
  EXPECT_EQ(n->countEffects("Show", nullptr, 0), 0u);
}

TEST_F(SceneNode, DrawnByteFollowsTheParentOnlyOnChange) {
  JournalNode* p = node<JournalNode>("p");
  JournalNode* a = node<JournalNode>("a", p);
  JournalNode* b = node<JournalNode>("b", a);
  JournalNode* c = node<JournalNode>("c", p);
  c->setRender(false, false);
  p->setRender(false, false);
  EXPECT_FALSE(a->getRender());
  EXPECT_FALSE(b->getRender());
  EXPECT_FALSE(c->getRender());
  p->setRender(true, false);
  EXPECT_TRUE(a->getRender());
  EXPECT_TRUE(b->getRender());
  EXPECT_FALSE(c->getRender());  // its own flag still off
  a->setVisible(false);          // culled: off with its subtree
  EXPECT_FALSE(b->getRender());
  EXPECT_FALSE(a->isVisible());
  // The render side reads the byte through the record.
  a->setVisible(true);
  ASSERT_TRUE(p->realize());
  sync();
  EXPECT_TRUE(b->getSgData()->isRendered());
  p->setRender(false, false);
  EXPECT_FALSE(b->getSgData()->isRendered());
}

TEST_F(SceneNode, UpdateOrderWithAFailingChild) {
  JournalNode* p = node<JournalNode>("p");
  JournalNode* a = node<JournalNode>("a", p);
  node<JournalNode>("b", a);
  node<JournalNode>("c", p);
  Effect* fx = new Effect;
  fxtest::keyframe(fxtest::anim(fx, "Alpha"), 10.0f, 0.0f, 0.0f, 1.0f);
  fxtest::map(p, "Glow", fx);
  Effect::Instance* glow = p->addEffect("Glow");
  ASSERT_NE(glow, nullptr);

  a->fail = true;
  EXPECT_FALSE(p->update(DeltaTime(0.5f)));
  // The failing child's subtree stops there; its sibling and the parent's
  // effects still run, after the children.
  EXPECT_EQ(journal, "p:update a:update c:update");
  EXPECT_FLOAT_EQ(glow->getTime(), 0.5f);

  journal.clear();
  p->fail = true;  // the node's own failure stops its subtree and effects
  EXPECT_FALSE(p->update(DeltaTime(0.5f)));
  EXPECT_EQ(journal, "p:update");
  EXPECT_FLOAT_EQ(glow->getTime(), 0.5f);
}

}  // namespace
