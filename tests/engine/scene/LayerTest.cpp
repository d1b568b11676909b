// Scene layers: the table (case-blind names, a duplicate refused), global
// layers at the outermost root, scenes realized before their layer moved
// under it at the next _updateLayers, layers in their own subtree ignored,
// registration following the layer's place in the tree.
#include <gtest/gtest.h>

#include "SceneTestSupport.h"
#include "platform/log/logClient_Capture.h"

using namespace scenetest;

namespace {

class Layer : public SceneFixture {};

TEST_F(Layer, NamesAreCaseBlindAndASecondEqualNameIsRefused) {
  logClient_Capture log;
  LayerRootNode* root = node<LayerRootNode>("root");
  enSceneLayer* menu = node<enSceneLayer>("Menu", root);
  enSceneLayer* other = node<enSceneLayer>("menu", root);
  EXPECT_EQ(menu->getOwner(), root);
  EXPECT_EQ(other->getOwner(), nullptr);
  EXPECT_NE(log.text().find("root.menu: A layer with that name already exists (root.Menu)."),
            std::string::npos)
      << log.text();
  EXPECT_EQ(root->getLayerCount(), 1);
  ASSERT_NE(root->getLayerTable(), nullptr);
  EXPECT_EQ(root->getLayerTable()->getBucketCount(), 31u);
  EXPECT_EQ(root->_getLayer("MENU"), menu);
  EXPECT_EQ(root->_getLayer("Men"), nullptr);
  // Many layers: the pool grows past its first 64 entries.
  char name[16];
  for (int i = 0; i < 70; ++i) {
    snprintf(name, sizeof name, "L%d", i);
    node<enSceneLayer>(name, root);
  }
  EXPECT_EQ(root->getLayerCount(), 71);
  EXPECT_NE(root->_getLayer("l69"), nullptr);
}

TEST_F(Layer, GlobalLayersGoToTheOutermostRoot) {
  LayerRootNode* outer = node<LayerRootNode>("outer");
  LayerRootNode* window = node<LayerRootNode>("window", outer);
  JournalNode* frame = node<JournalNode>("frame", window);
  enSceneLayer* global = new enSceneLayer;
  global->_setName("Tips");
  global->setGlobal(true);
  enSceneLayer* local = node<enSceneLayer>("Local", frame);
  ASSERT_TRUE(frame->_addChild(global, nullptr));
  EXPECT_EQ(global->getOwner(), outer);
  EXPECT_EQ(local->getOwner(), window);
  EXPECT_EQ(outer->_getLayer("Tips"), global);
  EXPECT_EQ(window->_getLayer("Tips"), nullptr);
  // Any node below finds both; a sibling window finds only the global one.
  LayerRootNode* sibling = node<LayerRootNode>("sibling", outer);
  JournalNode* s = node<JournalNode>("s", sibling);
  EXPECT_EQ(s->_getSceneLayer("tips"), global);
  EXPECT_EQ(s->_getSceneLayer("local"), nullptr);

  // Detaching a node between layer and owner unregisters and empties the list.
  JournalNode* t = node<JournalNode>("t", frame);
  t->setLayerName("Local");
  ASSERT_TRUE(outer->realize());
  EXPECT_TRUE(local->hasLayerChild(t));
  window->_removeChild(frame);
  EXPECT_EQ(local->getOwner(), nullptr);
  EXPECT_EQ(local->getLayerChildCount(), 0u);
  EXPECT_EQ(window->_getLayer("Local"), nullptr);
  local->unregister();  // without owner: nothing
  // Back in a tree: registered again.
  ASSERT_TRUE(sibling->_addChild(frame, nullptr));
  EXPECT_EQ(local->getOwner(), sibling);
  EXPECT_EQ(global->getOwner(), outer);
}

TEST_F(Layer, ALateLayerPicksUpItsScenesAtTheNextUpdate) {
  logClient_Capture log;
  LayerRootNode* root = node<LayerRootNode>("root");
  JournalNode* a = node<JournalNode>("a", root);
  JournalNode* s = node<JournalNode>("s", a);
  node<JournalNode>("k", s);
  s->setLayerName("Top");
  ASSERT_TRUE(root->realize());
  // No layer yet: drawn under its tree parent.
  EXPECT_EQ(sync(), "root(a(s(k)))");
  EXPECT_NE(log.text().find("Failed to find layer Top for object s."), std::string::npos) << log.text();

  enSceneLayer* top = node<enSceneLayer>("Top", root);
  EXPECT_TRUE(root->hasNewLayers());
  EXPECT_EQ(queue(), "R Top>root@a");
  sync();
  root->update(DeltaTime(0.0f));
  EXPECT_FALSE(root->hasNewLayers());
  EXPECT_EQ(queue(), "R s>Top@- R k>s@-");
  EXPECT_EQ(sync(), "root(a Top(s(k)))");
  EXPECT_TRUE(top->hasLayerChild(s));

  // Forgetting the scene takes it off the layer's list.
  s->forget();
  EXPECT_FALSE(top->hasLayerChild(s));
  EXPECT_EQ(queue(), "F k F s");
}

TEST_F(Layer, ALayerInsideTheNodesOwnSubtreeIsIgnored) {
  logClient_Capture log;
  LayerRootNode* root = node<LayerRootNode>("root");
  JournalNode* n = node<JournalNode>("n", root);
  node<enSceneLayer>("Inner", n);
  n->setLayerName("Inner");
  ASSERT_TRUE(root->realize());
  EXPECT_EQ(sync(), "root(n(Inner))");
  EXPECT_FALSE(n->isInLayer());
  EXPECT_NE(log.text().find("The layer Inner is located in our own hierarchy n."), std::string::npos) << log.text();
}

TEST_F(Layer, ALayerDrawsItsNodesWhereItStands) {
  LayerRootNode* root = node<LayerRootNode>("root");
  node<enSceneLayer>("Above", root);  // first in the tree ...
  JournalNode* a = node<JournalNode>("a", root);
  node<JournalNode>("b", root);
  JournalNode* c = node<JournalNode>("c", root);
  a->setLayerName("Above");
  c->setLayerName("Above");
  ASSERT_TRUE(root->realize());
  EXPECT_EQ(sync(), "root(Above(a c) b)");
}

}  // namespace
