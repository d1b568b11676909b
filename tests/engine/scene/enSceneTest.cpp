// Scene nodes: render switches without effects, and an update walk that
// survives children destroying themselves or their next sibling.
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
}  // namespace

HX_CLASS_IMPL(SceneTestNode, enScene) {}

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
}  // namespace
