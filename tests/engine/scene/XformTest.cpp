// Transform nodes: the local matrix S · R · T with rotations about z, x, then
// y; the world matrix L · P only when updateWsXform runs; non-finite values
// refused with the node's name; the layer name moving a realized node.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "SceneTestSupport.h"
#include "gfx/sg/sgXform.h"
#include "platform/log/logClient_Capture.h"

using namespace scenetest;

namespace {

class XformNode : public SceneFixture {};

TEST_F(XformNode, LocalMatrixMapsPointsThroughScaleRotationTranslation) {
  struct Case {
    Vec3f scale, rotation, position, in, out;
  };
  const Vec3f one{1, 1, 1}, zero{0, 0, 0};
  const Case cases[] = {
      {one, {0, 0, 90}, zero, {1, 0, 0}, {0, 1, 0}},   // x turns into y
      {one, {90, 0, 0}, zero, {0, 1, 0}, {0, 0, 1}},   // y turns into z
      {one, {0, 90, 0}, zero, {0, 0, 1}, {-1, 0, 0}},  // z turns into -x
      {{2, 3, 4}, {0, 0, 90}, {5, 6, 7}, {1, 0, 0}, {5, 8, 7}},  // scaled first, moved last
      // z first, then x: (1,0,0) -> (0,1,0) -> (0,0,1)
      {one, {90, 0, 90}, zero, {1, 0, 0}, {0, 0, 1}},
      // x first, then y: (0,1,0) -> (0,0,1) -> (-1,0,0)
      {one, {90, 90, 0}, zero, {0, 1, 0}, {-1, 0, 0}},
  };
  for (const Case& c : cases) {
    JournalNode* n = node<JournalNode>("n");
    EXPECT_TRUE(n->setScale(c.scale));
    EXPECT_TRUE(n->setRotation(c.rotation));
    EXPECT_TRUE(n->setPosition(c.position));
    n->update(DeltaTime(0.0f));
    const Vec3f p = n->getLsXform().transformPoint(c.in);
    EXPECT_NEAR(p.x, c.out.x, 1e-5f);
    EXPECT_NEAR(p.y, c.out.y, 1e-5f);
    EXPECT_NEAR(p.z, c.out.z, 1e-5f);
    n->destroy();
  }
}

TEST_F(XformNode, WorldFollowsTheParentOnlyWhenUpdateWsXformRuns) {
  JournalNode* p = node<JournalNode>("p");
  JournalNode* c = node<JournalNode>("c", p);
  p->setPosition({10, 0, 0});
  c->setPosition({0, 5, 0});
  p->update(DeltaTime(0.0f));  // local matrices only
  EXPECT_TRUE(matNear(c->getWsXform(), Mat4x4f::Identity));
  c->updateWsXform();  // the child alone uses the parent's current world (identity)
  EXPECT_FLOAT_EQ(c->getWsXform().m[13], 5.0f);
  EXPECT_FLOAT_EQ(c->getWsXform().m[12], 0.0f);
  p->updateWsXform();
  EXPECT_FLOAT_EQ(c->getWsXform().m[12], 10.0f);
  EXPECT_FLOAT_EQ(c->getWsXform().m[13], 5.0f);
  EXPECT_EQ(c->getXformFlags() & enSceneXform::XFORM_WS_DIRTY, 0);

  // The parent turns: the child's offset turns with it (L · P).
  p->setRotation({0, 0, 90});
  p->update(DeltaTime(0.0f));
  p->updateWsXform();
  EXPECT_NEAR(c->getWsXform().m[12], 10.0f - 5.0f, 1e-5f);
  EXPECT_NEAR(c->getWsXform().m[13], 0.0f, 1e-5f);

  // The render side reads the same matrix through the record.
  ASSERT_TRUE(p->realize());
  sync();
  auto* data = static_cast<sg::Xform::Data*>(c->getSgData());
  ASSERT_NE(data->node, nullptr);
  EXPECT_EQ(static_cast<sg::Xform*>(data->node)->getWorld().m[12], c->getWsXform().m[12]);
}

TEST_F(XformNode, EqualValuesLeaveTheDirtyBitsAlone) {
  JournalNode* n = node<JournalNode>("n");
  n->update(DeltaTime(0.0f));
  n->updateWsXform();
  EXPECT_EQ(n->getXformFlags(), 0);
  EXPECT_TRUE(n->setPosition({0, 0, 0}));
  EXPECT_TRUE(n->setScale({1, 1, 1}));
  EXPECT_EQ(n->getXformFlags(), 0);
  EXPECT_TRUE(n->setRotation({0, 0, 1}));
  EXPECT_EQ(n->getXformFlags(), enSceneXform::XFORM_LS_DIRTY);
}

TEST_F(XformNode, NonFiniteValuesAreRefusedNamingTheNode) {
  logClient_Capture log;
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  struct Case {
    const char* value;
    float v[3];
  };
  const Case cases[] = {
      {"Position", {nan, 0, 0}}, {"Scale", {1, inf, 1}}, {"Rotation", {0, 0, -inf}}, {"Position", {0, 0, nan}}};
  JournalNode* n = node<JournalNode>("Tower");
  n->setPosition({1, 2, 3});
  n->update(DeltaTime(0.0f));
  const Mat4x4f before = n->getLsXform();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    log.clear();
    const ClassValue* value = n->getClass()->getValue(c.value);
    ASSERT_NE(value, nullptr);
    u_ValueData d;
    d.p = const_cast<float*>(c.v);
    EXPECT_FALSE(value->set(n, d));
    EXPECT_NE(log.text().find("scJournalNode:Tower"), std::string::npos) << log.text();
  }
  EXPECT_EQ(n->getPosition().x, 1.0f);
  EXPECT_EQ(n->getScale().y, 1.0f);
  EXPECT_EQ(n->getRotation().z, 0.0f);
  n->update(DeltaTime(0.0f));
  EXPECT_TRUE(matNear(n->getLsXform(), before));
}

TEST_F(XformNode, LayerNameMovesARealizedNodeAndBack) {
  LayerRootNode* root = node<LayerRootNode>("root");
  JournalNode* a = node<JournalNode>("a", root);
  enSceneLayer* top = node<enSceneLayer>("Top", root);
  JournalNode* b = node<JournalNode>("b", root);
  ASSERT_TRUE(root->realize());
  EXPECT_EQ(sync(), "root(a Top b)");

  EXPECT_TRUE(a->setLayerName("top"));  // case-blind
  EXPECT_EQ(queue(), "R a>Top@-");
  EXPECT_EQ(sync(), "root(Top(a) b)");
  EXPECT_TRUE(top->hasLayerChild(a));
  EXPECT_TRUE(a->isInLayer());

  // The same name again: copied again and placed again.
  EXPECT_TRUE(a->setLayerName("Top"));
  EXPECT_EQ(queue(), "R a>Top@-");
  sync();

  // A sibling after a layered one goes after the nearest tree-placed sibling.
  JournalNode* c = node<JournalNode>("c");
  ASSERT_TRUE(root->_addChild(c, a));
  EXPECT_EQ(queue(), "R c>root@root");

  EXPECT_TRUE(a->setLayerName(""));
  EXPECT_EQ(a->getLayerName(), nullptr);
  EXPECT_FALSE(top->hasLayerChild(a));
  EXPECT_EQ(queue(), "R c>root@root R a>root@root");
  EXPECT_EQ(sync(), "root(a c Top b)");
  (void)b;
}

}  // namespace
