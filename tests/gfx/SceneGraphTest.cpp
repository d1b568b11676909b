// The scene graph's command queue: sequences of Realize, Forget and
// DestroyData over a handful of records and the tree each leaves; views by
// AddView and RemView; releaseContext keeping the other commands in order.
#include <gtest/gtest.h>

#include <string>

#include "gfx/sg/gfxSceneGraph.h"
#include "gfx/sg/sgRenderTarget.h"
#include "gfx/sg/sgXform.h"
#include "gfx/gfxRenderer.h"
#include "platform/log/logClient_Capture.h"
#include "platform/log/logServer.h"
#include "platform/reflect/Namespace.h"

namespace {

// A renderer that only stands for itself: contexts and view commands name it.
class StubRenderer : public gfxRenderer {
public:
  void suspendRasterization(bool) override {}
  bool isRasterizing() const override { return false; }
  bool isCompatibleDevice(DeviceMatchOptions*) override { return false; }
  bool resetDevice(DeviceMatchOptions*) override { return false; }
  bool isProjection0to1() const override { return false; }
  const Mat4x4f& getModelViewBasis() const override { return Mat4x4f::Identity; }
  bool _terminate() override { return true; }
  bool _isReady() override { return false; }
  void _finalize(float) override {}
  bool _cachePrimaryRenderTarget(DeviceMatchOptions*) override { return false; }
  bool _initDevice(gfxInterface*, DeviceMatchOptions*) override { return false; }
  bool _detectRendererCaps(DeviceMatchOptions*) override { return false; }
  bool _detectTextureCaps(DeviceMatchOptions*) override { return false; }
  void _deviceCreated() override {}
  bool _api_create() override { return false; }
  void _api_release() override {}
  void _api_begin() override {}
};

// The update-side owner of one record: its render flag and world matrix.
struct Owner {
  Owner() : data(new sg::Xform::Data()) {
    data->renderSrc = &render;
    data->worldSrc = &world;
  }
  bool render = true;
  Mat4x4f world = Mat4x4f::Identity;
  sg::Xform::Data* data;
};

class SceneGraphTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(Namespace::initialize());
    oldLevel = logServer::s_getLogLevel();
    logServer::s_setLogLevel(logServer::LEVEL_INFORMATION);
    graph = new gfxSceneGraph();
    ASSERT_TRUE(graph->_initialize());
    for (Owner*& o : owners) o = new Owner();
  }
  void TearDown() override {
    logServer::s_setLogLevel(oldLevel);
    graph->_terminate();
    graph->destroy();
    for (Owner* o : owners) {
      if (o->data && o->data->node && !o->data->node->getParent()) o->data->node->destroy();
      delete o->data;
      delete o;
    }
  }
  // Owner index of a node, or '?'.
  char nameOf(const objNode* node) const {
    for (int i = 0; i < 6; ++i)
      if (owners[i]->data->node == node) return static_cast<char>('a' + i);
    return '?';
  }
  // The root container as text: "a(b c) d", the sync registrations after '|'.
  std::string tree(const objNode* parent) const {
    std::string s;
    for (const objNode* c = parent->getChildren(); c; c = c->getNext()) {
      if (!s.empty()) s += ' ';
      s += nameOf(c);
      if (c->getChildren()) s += "(" + tree(c) + ")";
    }
    return s;
  }
  std::string state() const {
    std::string s = tree(graph->getRoot());
    s += s.empty() ? "|" : " |";
    for (auto* e = graph->getSyncNodes()->findChild<sg::SyncNode>(); e;
         e = graph->getSyncNodes()->findChild<sg::SyncNode>(e))
      s += std::string(" ") + nameOf(e->node.get());
    return s;
  }
  sg::Base::Data* rec(char c) const { return c == '-' ? nullptr : owners[c - 'a']->data; }

  // Runs one frame of commands written as "R b a -" (realize b under a,
  // after nothing), "F b" (forget), "D b" (destroy data, the owner's record
  // gone) separated by ';'.
  void run(const char* script) {
    std::string s = script;
    size_t pos = 0;
    while (pos < s.size()) {
      size_t end = s.find(';', pos);
      if (end == std::string::npos) end = s.size();
      const std::string cmd = s.substr(pos, end - pos);
      pos = end + 1;
      char op = 0, a = '-', p = '-', after = '-';
      std::sscanf(cmd.c_str(), " %c %c %c %c", &op, &a, &p, &after);
      if (op == 'R') {
        ASSERT_TRUE(graph->realize(rec(a), rec(p), rec(after)));
      } else if (op == 'F') {
        ASSERT_TRUE(graph->forget(rec(a)));
      } else if (op == 'D') {
        ASSERT_TRUE(graph->destroyData(rec(a)));
        owners[a - 'a']->data = nullptr;
      }
    }
    graph->sync();
  }

  gfxSceneGraph* graph = nullptr;
  Owner* owners[6] = {};
  int oldLevel = 0;
  logClient_Capture log;
};

TEST_F(SceneGraphTest, CommandSequencesLeaveTheExpectedTree) {
  struct Case {
    const char* frame1;
    const char* frame2;
    const char* tree;  // root container | sync registrations
  };
  static const Case kCases[] = {
      // Roots are registered; children are reached through their parents.
      {"R a - -; R b a -; R c a -", "", "a(b c) | a"},
      // "after" puts the node right behind its sibling.
      {"R a - -; R b a -; R c a -", "R d a b", "a(b d c) | a"},
      // Realize then Forget in one frame makes nothing, and a Realize that
      // was to follow it follows that record's own "after".
      {"R a - -; R b a -", "R c a b; F c; R d a c", "a(b d) | a"},
      {"R a - -", "R c a -; F c; R d a c", "a(d) | a"},
      // Realize, Forget, Realize in one frame: one node.
      {"R a - -", "R b a -; F b; R b a -", "a(b) | a"},
      // A second Realize moves the node with its children; a root entry
      // is dropped when it leaves the root.
      {"R a - -; R b - -; R c b -", "R b a -", "a(b(c)) | a"},
      {"R a - -; R b a -; R c b -", "R b - -", "a b(c) | a b"},
      // Forget parks the children in the root container, unregistered.
      {"R a - -; R b a -; R c b -", "F b", "a c | a"},
      {"R a - -; R b a -; R c b -", "F b; F c", "a | a"},
      // A parent that is not realized: the node exists but hangs nowhere,
      // and the next Realize of the record attaches it.
      {"R b a -", "R a - -; R b a -", "a(b) | a"},
      // ... or its DestroyData takes it (nothing left hanging).
      {"R b a -", "F b; D b", "|"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.frame1) + " / " + c.frame2);
    TearDown();
    SetUp();
    run(c.frame1);
    run(c.frame2);
    EXPECT_EQ(state(), c.tree);
    EXPECT_EQ(graph->getQueuedCount(), 0);
  }
}

TEST_F(SceneGraphTest, RealizedFlagFollowsQueueingAndFailures) {
  sg::Base::Data* a = rec('a');
  ASSERT_TRUE(graph->realize(rec('b'), a, nullptr));
  EXPECT_TRUE(rec('b')->realized);
  graph->sync();
  EXPECT_FALSE(rec('b')->realized);  // parent not realized
  EXPECT_NE(log.text().find("Parent is not realized"), std::string::npos);
  ASSERT_TRUE(graph->realize(nullptr, nullptr, nullptr));
  graph->sync();
  EXPECT_EQ(graph->getQueuedCount(), 0);
  // Unknown or destroyed records in Forget and DestroyData are quiet no-ops.
  ASSERT_TRUE(graph->forget(nullptr));
  ASSERT_TRUE(graph->destroyData(nullptr));
  graph->sync();
}

TEST_F(SceneGraphTest, ValuesAliasTheOwnersFieldsAndRootsSyncEveryFrame) {
  run("R a - -; R b a -");
  Owner* b = owners[1];
  ASSERT_EQ(b->data->worldDst, &b->world);  // single-threaded: no copy
  EXPECT_EQ(b->data->renderDst, &b->render);
  b->world.m[12] = 7.0f;
  EXPECT_EQ(static_cast<sg::Xform*>(b->data->node)->getWorld().m[12], 7.0f);
}

TEST_F(SceneGraphTest, ViewsComeByAddViewAndReleaseContextDropsOnlyThatRenderersViewCommands) {
  StubRenderer renderers[3];
  gfxRenderer *r1 = &renderers[0], *r2 = &renderers[1];
  ASSERT_TRUE(graph->createContext(r1, nullptr));
  ASSERT_TRUE(graph->createContext(r2, nullptr));
  sg::Context *c1 = r1->getRenderContext(), *c2 = r2->getRenderContext();

  auto* v1 = new sg::View::Data();
  auto* v2 = new sg::View::Data();
  auto* nested = new sg::View::Data();
  ASSERT_TRUE(graph->addView(v1, nullptr, r1));
  ASSERT_TRUE(graph->addView(nested, v1, r1));
  ASSERT_TRUE(graph->addView(v2, nullptr, r2));
  graph->sync();
  ASSERT_NE(v1->node, nullptr);
  EXPECT_EQ(v1->node->getParent(), c1);
  EXPECT_EQ(nested->node->getParent(), v1->node);
  EXPECT_EQ(v2->node->getParent(), c2);
  // Realize refuses views; AddView of a live record or for a renderer
  // without a context fails and clears the flag.
  auto* notANode = new sg::View::Data();
  ASSERT_TRUE(graph->realize(notANode, nullptr, nullptr));
  ASSERT_TRUE(graph->addView(v2, nullptr, r2));
  auto* lost = new sg::View::Data();
  ASSERT_TRUE(graph->addView(lost, nullptr, &renderers[2]));
  graph->sync();
  EXPECT_NE(log.text().find("Unable to realize type["), std::string::npos);
  EXPECT_NE(log.text().find("Already realized!"), std::string::npos);
  EXPECT_NE(log.text().find("No context found for this renderer!"), std::string::npos);
  EXPECT_FALSE(lost->realized);

  // RemView destroys the view and its nested views, whose records read unrealized.
  ASSERT_TRUE(graph->removeView(v1, r1));
  graph->sync();
  EXPECT_EQ(v1->node, nullptr);
  EXPECT_EQ(nested->node, nullptr);
  ASSERT_TRUE(graph->removeView(v1, r1));
  graph->sync();
  EXPECT_NE(log.text().find("Remove attempted on unrealized View!"), std::string::npos);

  // releaseContext: r2's view commands go, the rest keeps its order.
  ASSERT_TRUE(graph->realize(rec('a'), nullptr, nullptr));
  ASSERT_TRUE(graph->removeView(v2, r2));
  ASSERT_TRUE(graph->addView(v1, nullptr, r1));
  ASSERT_TRUE(graph->forget(rec('a')));
  graph->releaseContext(r2);
  EXPECT_EQ(graph->getQueuedCount(), 3);
  EXPECT_EQ(v2->node, nullptr);  // its context and views are gone
  EXPECT_EQ(r2->getRenderContext(), nullptr);
  graph->sync();
  EXPECT_NE(v1->node, nullptr);
  EXPECT_EQ(rec('a')->node, nullptr);
  for (sg::View::Data* d : {v1, v2, nested, lost, notANode}) ASSERT_TRUE(graph->destroyData(d));
  graph->sync();
}

}  // namespace
