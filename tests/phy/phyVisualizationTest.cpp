// The physics debug drawing: the line counts, colours and geometry of actor
// bounds, sphere and box shapes, axes once per shape, contact circles and
// pruning trees; scenes joined in module order and dropped with their scene.
#include <cmath>
#include <vector>

#include "PhyTestSupport.h"
#include "phy/phyVisualizationData.h"

using namespace phy;

namespace {

bool sameColour(const RGBAf& a, const RGBAf& b) { return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a; }
float distance(const Vec3f& a, const Vec3f& b) {
  return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
}

std::vector<VisLine> lines(const VisualizationData* data) {
  std::vector<VisLine> out;
  for (const VisLine* l = data->getFirstLine(); l; l = l->next) out.push_back(*l);
  return out;
}
int countColour(const std::vector<VisLine>& ls, const RGBAf& colour) {
  int n = 0;
  for (const VisLine& l : ls) n += sameColour(l.colour, colour);
  return n;
}

class PhyVisualization : public ::testing::Test {
protected:
  void SetUp() override {
    m_module = phytest::makeModule(0);
    m_scene = newScene();
  }
  void TearDown() override {
    for (Scene* s : m_scenes) s->destroy();
    phytest::destroyModule(m_module);
  }
  // A weightless scene of one sub-frame a step, stepped by the module.
  Scene* newScene() {
    Scene* s = new Scene;
    s->setGravity({0, 0, 0});
    s->m_subFrameCount = 1;
    s->setMaxFrameRate(60.0f);
    m_module->addScene(s);
    m_scenes.push_back(s);
    return s;
  }
  // One stepped frame; the drawing is read before the wait drops the contacts.
  std::vector<VisLine> step() {
    EXPECT_TRUE(m_module->_execute(1.0f / 60.0f));
    std::vector<VisLine> out = lines(data());
    EXPECT_EQ(static_cast<int>(out.size()), data()->getLineCount());
    EXPECT_EQ(data()->getPointCount(), 0);  // nothing here draws points
    return out;
  }
  VisualizationData* data() const { return m_module->getVisualizationData(); }

  phy::Module* m_module = nullptr;
  Scene* m_scene = nullptr;
  std::vector<Scene*> m_scenes;
};

}  // namespace

TEST_F(PhyVisualization, BoundsAreTwelveAxisParallelEdges) {
  ASSERT_NE(data(), nullptr);
  Actor* box = phytest::addStaticBox(*m_scene, {0.5f, 1.0f, 1.5f}, {1, 2, 3});
  ASSERT_NE(box, nullptr);
  box->raiseFlags(Actor::VF_ACTOR_BOUNDS);
  const std::vector<VisLine> ls = step();
  ASSERT_EQ(ls.size(), 12u);
  float extent[3] = {0, 0, 0};
  for (const VisLine& l : ls) {
    EXPECT_TRUE(sameColour(l.colour, RGBAf::Blue));
    const float d[3] = {std::fabs(l.end.x - l.start.x), std::fabs(l.end.y - l.start.y), std::fabs(l.end.z - l.start.z)};
    int along = 0;
    for (int i = 0; i < 3; ++i)
      if (d[i] > 0.0f) {
        ++along;
        extent[i] += d[i];
      }
    EXPECT_EQ(along, 1);  // parallel to one axis
  }
  // Four edges of each length: 1, 2 and 3.
  EXPECT_FLOAT_EQ(extent[0], 4.0f);
  EXPECT_FLOAT_EQ(extent[1], 8.0f);
  EXPECT_FLOAT_EQ(extent[2], 12.0f);
}

TEST_F(PhyVisualization, ShapesSpheresAndBoxes) {
  ActorDynamic* ball = phytest::addSphere(*m_scene, {1, 2, 3}, 2.0f);
  ASSERT_NE(ball, nullptr);
  ball->raiseFlags(Actor::VF_ACTOR_SHAPES);
  std::vector<VisLine> ls = step();
  ASSERT_EQ(ls.size(), 96u);  // three circles of 32
  EXPECT_EQ(countColour(ls, RGBAf::Blue), 32);
  EXPECT_EQ(countColour(ls, RGBAf::Red), 32);
  EXPECT_EQ(countColour(ls, RGBAf::Green), 32);
  for (const VisLine& l : ls) EXPECT_NEAR(distance(l.start, {1, 2, 3}), 2.0f, 1e-4f);
  // Each circle lies in one plane through the centre: about z the z stays 3.
  for (const VisLine& l : ls) {
    if (sameColour(l.colour, RGBAf::Blue)) {
      EXPECT_FLOAT_EQ(l.start.z, 3.0f);
    }
  }

  // A box: its 12 cyan edges at its corners, ±half the dimensions.
  ball->lowerFlags(Actor::VF_ACTOR_SHAPES);
  Actor* box = phytest::addStaticBox(*m_scene, {10, 0, 0}, {2, 4, 6});
  box->raiseFlags(Actor::VF_ACTOR_SHAPES);
  ls = step();
  ASSERT_EQ(ls.size(), 12u);
  EXPECT_EQ(countColour(ls, RGBAf::Cyan), 12);
  for (const VisLine& l : ls) {
    EXPECT_FLOAT_EQ(std::fabs(l.start.x - 10.0f), 1.0f);
    EXPECT_FLOAT_EQ(std::fabs(l.start.y), 2.0f);
    EXPECT_FLOAT_EQ(std::fabs(l.start.z), 3.0f);
  }
}

TEST_F(PhyVisualization, AxesOncePerShape) {
  struct Case {
    int shapes;
    int lines;
  };
  const Case cases[] = {{0, 0}, {1, 3}, {2, 6}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shapes);
    Scene* scene = newScene();
    ActorDynamic* a = new ActorDynamic;
    a->_setName("Axes");
    a->setPosition({5, 0, 0});
    for (int i = 0; i < c.shapes; ++i) {
      ShapeSphere* s = new ShapeSphere;
      s->setLocalPosition({0, static_cast<float>(i), 0});
      a->_addChild(s, nullptr);
    }
    ASSERT_TRUE(scene->addActor(a));
    a->raiseFlags(Actor::VF_ACTOR_AXES);
    const std::vector<VisLine> ls = step();
    ASSERT_EQ(static_cast<int>(ls.size()), c.lines);
    EXPECT_EQ(countColour(ls, RGBAf::Red), c.shapes);
    EXPECT_EQ(countColour(ls, RGBAf::Green), c.shapes);
    for (const VisLine& l : ls) {
      EXPECT_NEAR(distance(l.start, {5, 0, 0}), 0.0f, 1e-5f);  // from the actor's origin
      EXPECT_NEAR(distance(l.start, l.end), 10.0f, 1e-4f);
    }
    scene->removeActor(a);
    a->destroy();
  }
}

TEST_F(PhyVisualization, ContactPointsAreRedCirclesOfRadiusFive) {
  phytest::addSphere(*m_scene, {0, 0, 0}, 1.0f, "A");
  phytest::addSphere(*m_scene, {1.5f, 0, 0}, 1.0f, "B");
  m_scene->raiseFlags(Scene::VF_SCENE_CONTACTS);
  const std::vector<VisLine> ls = step();
  std::vector<Vec3f> points;
  for (const ContactPair* p = m_scene->getContacts(); p; p = p->next)
    for (const ContactPoint* c = p->first; c; c = c->next) points.push_back(c->point);
  ASSERT_EQ(points.size(), 1u);  // one pair, one sub-frame
  ASSERT_EQ(ls.size(), 96u);
  EXPECT_EQ(countColour(ls, RGBAf::Red), 96);
  for (const VisLine& l : ls) EXPECT_NEAR(distance(l.start, points[0]), 5.0f, 1e-4f);
  // The wait drops the contacts; the drawing stays until the next step.
  EXPECT_TRUE(m_module->_waitFinished());
  EXPECT_EQ(data()->getLineCount(), 96);
}

TEST_F(PhyVisualization, PruningTreesDrawnInTheirColours) {
  m_scene->m_dynamicPruning = PM_OCTREE;
  m_scene->m_staticPruning = PM_QUADTREE;
  m_scene->raiseFlags(Scene::VF_SCENE_PRUNING);
  phytest::addSphere(*m_scene, {3, 3, 3}, 0.5f);
  phytest::addStaticBox(*m_scene, {-3, 0, -3}, {1, 1, 1});
  const std::vector<VisLine> ls = step();
  const int emerald = countColour(ls, RGBAf::Emerald), yellow = countColour(ls, RGBAf::SchoolBusYellow);
  EXPECT_GT(emerald, 0);
  EXPECT_GT(yellow, 0);
  EXPECT_EQ(emerald % 12, 0);
  EXPECT_EQ(yellow % 12, 0);
  EXPECT_EQ(static_cast<int>(ls.size()), emerald + yellow);
  // A list structure has no tree to draw.
  m_scene->lowerFlags(Scene::VF_SCENE_PRUNING);
  Scene* listed = newScene();
  listed->m_dynamicPruning = PM_LIST;
  listed->m_staticPruning = PM_LIST;
  listed->raiseFlags(Scene::VF_SCENE_PRUNING);
  phytest::addSphere(*listed, {3, 3, 3}, 0.5f);
  EXPECT_TRUE(step().empty());
}

TEST_F(PhyVisualization, ScenesJoinInModuleOrderAndLeaveWithTheirScene) {
  Scene* second = newScene();
  Actor* a = phytest::addStaticBox(*m_scene, {0, 0, 0}, {1, 1, 1}, "First");
  Actor* b = phytest::addSphere(*second, {0, 0, 0}, 1.0f, "Second");
  a->raiseFlags(Actor::VF_ACTOR_SHAPES);
  b->raiseFlags(Actor::VF_ACTOR_SHAPES);
  std::vector<VisLine> ls = step();
  ASSERT_EQ(ls.size(), 12u + 96u);
  for (size_t i = 0; i < ls.size(); ++i) EXPECT_EQ(sameColour(ls[i].colour, RGBAf::Cyan), i < 12) << i;
  // A scene that did not step keeps its drawing.
  EXPECT_TRUE(m_module->_waitFinished());
  EXPECT_TRUE(m_module->_execute(0.001f));
  EXPECT_EQ(data()->getLineCount(), 108);
  // Removing the first scene drops its lines at once.
  m_module->removeScene(m_scene);
  ls = lines(data());
  EXPECT_EQ(ls.size(), 96u);
  EXPECT_EQ(data()->getLineCount(), 96);
  EXPECT_EQ(countColour(ls, RGBAf::Cyan), 0);
  // A scene without a node is skipped.
  data()->_updateScene(m_scene);
  EXPECT_EQ(data()->getLineCount(), 96);
}
