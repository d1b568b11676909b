// Scene nodes: render switches without effects, an update walk that
// survives children destroying themselves or their next sibling, and the
// update list that visits only children with work, in child order.
#include <gtest/gtest.h>

#include <string>

#include "engine/scene/enScene.h"
#include "platform/reflect/Namespace.h"

namespace {
// Destroys a chosen node during its update and records the update order.
class SceneTestNode : public enScene {
  HX_CLASS(SceneTestNode)
public:
  bool update(const DeltaTime& dt) override {
    *journal += getName();
    if (victim == this) {
      destroy();
      return true;
    }
    if (victim) victim->destroy();
    return enScene::update(dt);
  }
  std::string* journal = nullptr;
  objNode* victim = nullptr;
};

// A node whose frame work is a switch (or a child with work), as still
// sprites answer.
class SceneWorkNode : public SceneTestNode {
  HX_CLASS(SceneWorkNode)
public:
  bool _hasFrameWork() const override {
    if (work) return true;
    for (const objNode* c = getChildren(); c; c = c->getNext())
      if (hxIsA<enScene>(c) && static_cast<const enScene*>(c)->_hasFrameWork()) return true;
    return false;
  }
  bool work = false;
};
}  // namespace

HX_CLASS_IMPL(SceneTestNode, enScene) {}
HX_CLASS_IMPL(SceneWorkNode, SceneTestNode) {}

namespace {
TEST(enScene, RenderSwitchesAtOnceWithoutEffects) {
  ASSERT_TRUE(Namespace::initialize());
  enScene node;
  EXPECT_TRUE(node.isRendered());
  node.setRender(false, true);  // no "Hide": at once
  EXPECT_FALSE(node.isRendered());
  EXPECT_FALSE(node.isHideEffectPlaying());
  node.setRender(true, true);  // no "Show": at once
  EXPECT_TRUE(node.isRendered());
  EXPECT_FALSE(node.isShowEffectPlaying());
}

TEST(enScene, UpdateWalkSurvivesChildrenDestroyingSiblings) {
  ASSERT_TRUE(Namespace::initialize());
  std::string journal;
  enScene* root = new enScene;
  SceneTestNode* nodes[4];
  const char* names[4] = {"a", "b", "c", "d"};
  for (int i = 0; i < 4; ++i) {
    nodes[i] = new SceneTestNode;
    nodes[i]->_setName(names[i]);
    nodes[i]->journal = &journal;
    ASSERT_TRUE(root->_addChild(nodes[i], nullptr));
  }
  nodes[0]->victim = nodes[1];  // "a" destroys its next sibling
  nodes[2]->victim = nodes[2];  // "c" destroys itself
  EXPECT_TRUE(root->update(DeltaTime(0.1f)));
  EXPECT_EQ(journal, "acd");
  EXPECT_EQ(root->getChildCount(&enScene::s_typeInfo, false), 2);
  root->destroy();
}

TEST(enScene, UpdateListVisitsOnlyChildrenWithWorkInChildOrder) {
  ASSERT_TRUE(Namespace::initialize());
  std::string journal;
  enScene* root = new enScene;
  root->setUpdateList(true);
  const auto make = [&](const char* name, bool work) {
    auto* n = new SceneWorkNode;
    n->_setName(name);
    n->journal = &journal;
    n->work = work;
    return n;
  };
  const auto frame = [&] {
    journal.clear();
    EXPECT_TRUE(root->update(DeltaTime(0.1f)));
    return journal;
  };
  SceneWorkNode* a = make("a", false);
  SceneWorkNode* b = make("b", false);
  SceneWorkNode* c = make("c", false);
  SceneWorkNode* d = make("d", true);
  for (SceneWorkNode* n : {a, b, c, d}) ASSERT_TRUE(root->_addChild(n, nullptr));
  EXPECT_EQ(frame(), "d");
  d->work = false;
  EXPECT_EQ(frame(), "");
  EXPECT_EQ(root->getUpdateListSize(), 0u);

  // Woken in the other order, visited in child order; a child whose work
  // ended before the frame is passed over and leaves.
  c->work = true;
  c->_wakeUpdate();
  b->work = true;
  b->_wakeUpdate();
  a->_wakeUpdate();
  EXPECT_EQ(frame(), "bc");
  EXPECT_EQ(root->getUpdateListSize(), 2u);

  // A grandchild with work wakes its still parent; a child put in the
  // middle keeps the order.
  b->work = c->work = false;
  auto* grandchild = make("g", true);
  ASSERT_TRUE(a->_addChild(grandchild, nullptr));
  SceneWorkNode* e = make("e", true);
  ASSERT_TRUE(root->_addChildBefore(e, c));
  EXPECT_EQ(frame(), "age");  // b and c were listed: passed over, then dropped
  EXPECT_EQ(root->getUpdateListSize(), 2u);

  // A listed child destroying itself and another destroying a listed
  // sibling during the walk.
  grandchild->work = false;
  a->work = true;
  a->victim = e;
  d->work = true;
  d->victim = d;
  d->_wakeUpdate();
  EXPECT_EQ(frame(), "ad");
  EXPECT_EQ(root->getUpdateListSize(), 1u);
  EXPECT_EQ(root->getChildCount(&enScene::s_typeInfo, false), 3);

  // Off, the walk goes over the children again, not over a list.
  root->setUpdateList(false);
  a->victim = nullptr;
  b->work = c->work = true;
  EXPECT_EQ(frame(), "abc");
  EXPECT_EQ(root->getUpdateListSize(), 0u);
  root->destroy();
}
}  // namespace
