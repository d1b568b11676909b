// Sprite lines: node length, an emptied line, the pieces found in the
// animation, refused thickness and smoothness, and a spline line taking the
// nodes and the loop of a path from the spline fixture.
#include <gtest/gtest.h>

#include <limits>

#include "VisualTestSupport.h"
#include "engine/app/enApplication.h"
#include "engine/ui/uiSpriteLine.h"
#include "platform/asset/AssetFactory.h"

namespace {

// These tests build a line's nodes either from points given directly or from a named spline path,
// then check both the element's getters and the render data it fills. Changes are read back
// straight after each setter, with no step between. Refused input leaves the earlier value or
// nodes in place.
class SpriteLineElementTest : public VisualTest {};

TEST_F(SpriteLineElementTest, NodesCarryTheirLengthAndAnEmptyLineKeepsNoArray) {
  uiSpriteLine* line = add<uiSpriteLine>(-1.0f, -1.0f);
  const Vec3f points[] = {{0, 0, 0}, {3, 4, 0}, {3, 4, 12}};
  ASSERT_TRUE(line->createNodes(points, 3));
  // The length adds the segments up in three dimensions: 5 for (3, 4, 0) and 12 along z make 17.
  EXPECT_FLOAT_EQ(line->getLength(), 17.0f);
  ASSERT_EQ(line->getNodeCount(), 3u);
  EXPECT_EQ(line->getNodes()[2].pos.z, 12.0f);
  EXPECT_EQ(line->getNodes()[1].colour.a, 1.0f);
  auto* d = static_cast<sg::SpriteLine::Data*>(line->getSgData());
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->pointCount, 3);
  EXPECT_EQ(d->up.z, 1.0f);
  // Zero points is a valid request that empties the line, not an error.
  ASSERT_TRUE(line->createNodes(points, 0));
  EXPECT_EQ(line->getNodeCount(), 0u);
  EXPECT_EQ(line->getNodes(), nullptr);
  EXPECT_EQ(line->getLength(), 0.0f);
  // d was fetched before the line was emptied, so this also relies on the element updating its
  // render data in place.
  EXPECT_EQ(d->points, nullptr);
}

TEST_F(SpriteLineElementTest, PiecesComeFromTheAnimationAndBadNumbersAreRefused) {
  uiSpriteLine* line = add<uiSpriteLine>(-1.0f, -1.0f);
  ASSERT_TRUE(line->setSprite(fixture("bar.spr"))) << logText();
  line->setAnim("Line");
  EXPECT_EQ(line->getHead(), 0);
  EXPECT_EQ(line->getBody(), 0);  // no "Body": sub-animation 0
  EXPECT_EQ(line->getTail(), 2);
  // This animation has neither end piece. Head and tail then report -1, whereas a missing body
  // falls back to 0 as above.
  line->setAnim("Bar");
  EXPECT_EQ(line->getHead(), -1);
  EXPECT_EQ(line->getTail(), -1);
  line->setAnim("Missing");
  EXPECT_TRUE(line->_keepUpdating());  // retried at each update
  for (float bad : {-1.0f, std::numeric_limits<float>::quiet_NaN()}) {
    EXPECT_FALSE(line->setThickness(bad));
    // Both refusals leave the thickness at 1, the value the line started with.
    EXPECT_EQ(line->getThickness(), 1.0f);
  }
  EXPECT_NE(logText().find("refused Thickness"), std::string::npos) << logText();
}

TEST_F(SpriteLineElementTest, ASplineLineFollowsItsPath) {
  // The factory is a shared static pointer. The test makes one only if none exists, and deletes
  // only the one it made.
  const bool ownFactory = !enApplication::splines;
  if (ownFactory) enApplication::splines = new AssetFactory("SplineFactory", 31);
  {
    uiSpline* line = add<uiSpline>(-1.0f, -1.0f);
    EXPECT_TRUE(line->setSmoothness(-3.0f));
    // A negative smoothness is raised to a small positive minimum and accepted, unlike a negative
    // thickness, which is refused; an infinite one is refused here too.
    EXPECT_FLOAT_EQ(line->getSmoothness(), 0.0001f);
    EXPECT_FALSE(line->setSmoothness(std::numeric_limits<float>::infinity()));
    EXPECT_TRUE(line->setSmoothness(0.5f));
    ASSERT_TRUE(line->setSpline(fixture("track.spl"))) << logText();
    EXPECT_TRUE(line->setPath("Straight"));
    ASSERT_EQ(line->getNodeCount(), 3u);
    EXPECT_FLOAT_EQ(line->getLength(), 20.0f);
    EXPECT_FALSE(line->getLoop());
    const sg::SpriteLine::Point* before = line->getNodes();
    EXPECT_TRUE(line->setPath("STRAIGHT"));  // same name in other case: nothing rebuilt
    // The same array address shows that the nodes were left alone; equal contents would not tell
    // that from a rebuild.
    EXPECT_EQ(line->getNodes(), before);
    EXPECT_TRUE(line->setPath("Corner"));
    EXPECT_TRUE(line->getLoop());
    // The path's loop has to reach the render data as well as the element's own getter.
    EXPECT_TRUE(static_cast<sg::SpriteLine::Data*>(line->getSgData())->closed);
    const unsigned int corner = line->getNodeCount();
    // An unknown path still returns true, so the result does not tell a caller whether the path
    // was found.
    EXPECT_TRUE(line->setPath("Nowhere"));  // the nodes stay
    EXPECT_EQ(line->getNodeCount(), corner);
    // The line goes first, while the factory is still there.
    line->destroy();
  }
  if (ownFactory) {
    delete enApplication::splines;
    enApplication::splines = nullptr;
  }
}

}  // namespace
