// The physics visualiser node: its point and line lists made on the first
// update, the module's joined lines copied in order each frame, and the lists
// left as they are without a module.
#include "SpriteNodeFixture.h"
#include "engine/scene/enLineList.h"
#include "engine/scene/enPhyVisualizer.h"
#include "engine/scene/enPointList.h"
#include "gfx/sg/sgLineList.h"
#include "gfx/sg/sgPointList.h"
#include "phy/phyActor.h"
#include "phy/phyModule.h"
#include "phy/phyScene.h"
#include "phy/phyShape.h"
#include "phy/phyVisualizationData.h"

namespace {

// Drives a visualiser node placed under the fixture's root and reads back what its update leaves
// in the two lists. Control runs from the physics step to the visualiser's update and then to the
// render frame, so each update sees the results of a finished step. The tests compare list counts
// and items with the module's own data, and use counts set by hand as markers to show when an
// update has left a list alone.
class PhyVisualizerTest : public SpriteNodeFixture {
protected:
  enPhyVisualizer* addVisualizer() {
    auto* vis = new enPhyVisualizer;
    vis->_setName("Physics");
    EXPECT_TRUE(root->addChild(vis, nullptr));
    return vis;
  }
  // Reads the count from the render record; a list that has no record yet also gives 0.
  static long pointCount(const enPointList* list) {
    const auto* d = static_cast<const sg::PointList::Data*>(list->getSgData());
    return d ? static_cast<long>(d->count) : 0;
  }
};

TEST_F(PhyVisualizerTest, WithoutAModuleTheListsStayAsTheyAre) {
  enPhyVisualizer* vis = addVisualizer();
  EXPECT_EQ(vis->getPointList(), nullptr);
  EXPECT_EQ(vis->getLineList(), nullptr);
  ASSERT_TRUE(vis->update(DeltaTime(1.0f / 30.0f)));
  ASSERT_NE(vis->getPointList(), nullptr);
  ASSERT_NE(vis->getLineList(), nullptr);
  EXPECT_EQ(vis->getPointList()->getParent(), vis);
  EXPECT_TRUE(vis->getLineList()->isRealized());
  EXPECT_EQ(vis->getModule(), nullptr);  // no application module either
  // Two is a marker: an update that cleared or refilled the list without a module would change it.
  ASSERT_TRUE(vis->getLineList()->setCount(2));
  enLineList* lines = vis->getLineList();
  ASSERT_TRUE(vis->update(DeltaTime(1.0f / 30.0f)));
  EXPECT_EQ(vis->getLineList(), lines);  // made once
  EXPECT_EQ(lines->getCount(), 2u);
  frame();
}

TEST_F(PhyVisualizerTest, CopiesTheModulesLinesEachFrame) {
  phy::Module* physics = new phy::Module;
  physics->m_workerThreadCount = 0;
  ASSERT_TRUE(physics->_initialize());
  phy::Scene* scene = new phy::Scene;
  scene->setGravity({0, 0, 0});
  ASSERT_TRUE(physics->addScene(scene));
  auto* ball = new phy::ActorDynamic;
  ball->_setName("Ball");
  ball->_addChild(new phy::ShapeSphere, nullptr);
  ASSERT_TRUE(scene->addActor(ball));
  // The lines expected below come from this flag; once it is lowered the count falls from 96 to 0.
  ball->raiseFlags(phy::Actor::VF_ACTOR_SHAPES);

  enPhyVisualizer* vis = addVisualizer();
  vis->setModule(physics);
  // The wait runs only if the step started, and must end before update reads the lines.
  ASSERT_TRUE(physics->_execute(1.0f / 60.0f) && physics->_waitFinished());
  ASSERT_TRUE(vis->update(DeltaTime(1.0f / 60.0f)));
  const phy::VisualizationData* data = physics->getVisualizationData();
  ASSERT_EQ(data->getLineCount(), 96);
  ASSERT_EQ(vis->getLineList()->getCount(), 96u);
  EXPECT_EQ(pointCount(vis->getPointList()), 0);
  const auto* lines = static_cast<const sg::LineList::Data*>(vis->getLineList()->getSgData());
  unsigned long i = 0;
  for (const phy::VisLine* l = data->getFirstLine(); l; l = l->next, ++i) {
    // The index is bounded by the two counts of 96 asserted above, so i runs from 0 to 95.
    const sg::Line& copied = lines->items[i];
    EXPECT_EQ(copied.from.x, l->start.x);
    EXPECT_EQ(copied.to.y, l->end.y);
    EXPECT_EQ(copied.colour.b, l->colour.b);
  }
  frame();

  // The next frame follows the module: shapes off, nothing drawn.
  ball->lowerFlags(phy::Actor::VF_ACTOR_SHAPES);
  ASSERT_TRUE(physics->_execute(1.0f / 60.0f) && physics->_waitFinished());
  ASSERT_TRUE(vis->update(DeltaTime(1.0f / 60.0f)));
  EXPECT_EQ(vis->getLineList()->getCount(), 0u);

  // A module that is gone is no longer shown; the lists stay.
  scene->destroy();
  physics->destroy();
  // The last update left 0, so a 3 that survives the next one proves the list was not touched.
  ASSERT_TRUE(vis->getLineList()->setCount(3));
  // The test never calls setModule again, so the visualiser's own reference must have gone with
  // the module.
  EXPECT_EQ(vis->getModule(), nullptr);
  ASSERT_TRUE(vis->update(DeltaTime(1.0f / 60.0f)));
  EXPECT_EQ(vis->getLineList()->getCount(), 3u);
  frame();
}

}  // namespace
