// Line and point lists against the real render side: items written before
// the count are refused, indices at the count and non-finite values change
// nothing, a count too large is refused keeping the items, a list filled
// before it is realized draws once realized, a new count replaces the
// items, and 0 empties the list.
#include <cmath>
#include <limits>

#include "SpriteNodeFixture.h"
#include "engine/scene/enPointList.h"

namespace {

using LineListTest = SpriteNodeFixture;

const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

TEST_F(LineListTest, LinesWrittenBeforeRealizeAreDrawnOnceRealized) {
  auto* lines = new enLineList();
  lines->_setName("Outline");
  const RGBAf red{1, 0, 0, 1};
  EXPECT_FALSE(lines->setLine(0, {0, 0, 0}, {1, 1, 0}, red));  // no count yet
  EXPECT_EQ(lines->getCount(), 0u);
  ASSERT_TRUE(lines->setCount(3));
  EXPECT_EQ(lines->getCount(), 3u);
  ASSERT_NE(lines->getSgData(), nullptr);  // the record exists, not realized
  EXPECT_FALSE(lines->isRealized());
  EXPECT_TRUE(lines->setLine(0, {0, 0, 0}, {10, 0, 0}, red));
  EXPECT_TRUE(lines->setLine(2, {0, 0, 0}, {0, 10, 0}, {0, 0, 1, 0.5f}));

  struct Refused {
    unsigned long index;
    Vec3f start, end;
    RGBAf colour;
    bool logged;
  };
  const Refused refused[] = {
      {3, {1, 1, 1}, {2, 2, 2}, red, false},  // index at the count
      {1000, {1, 1, 1}, {2, 2, 2}, red, false},
      {1, {kNaN, 0, 0}, {2, 2, 2}, red, true},
      {1, {0, 0, 0}, {2, kInf, 2}, red, true},
      {1, {0, 0, 0}, {2, 2, 2}, {1, 1, -kInf, 1}, true},
  };
  for (const Refused& r : refused) {
    SCOPED_TRACE(r.index);
    clearLog();
    EXPECT_FALSE(lines->setLine(r.index, r.start, r.end, r.colour));
    EXPECT_EQ(logText().find("Non-finite line refused for [ enLineList:Outline ]") != std::string::npos, r.logged)
        << logText();
  }

  clearLog();
  EXPECT_FALSE(lines->setCount(1ul << 40));  // more than a count holds: the lines stay
  EXPECT_NE(logText().find("item count refused for [ enLineList:Outline ]"), std::string::npos) << logText();
  EXPECT_EQ(lines->getCount(), 3u);

  ASSERT_TRUE(root->addChild(lines, nullptr));
  ASSERT_TRUE(lines->isRealized());
  frame();
  auto* node = hxCast<sg::LineList>(lines->getSgData()->node);
  ASSERT_NE(node, nullptr);
  ASSERT_EQ(node->getCount(), 3);
  EXPECT_EQ(node->getItems()[0].to.x, 10.0f);
  EXPECT_EQ(node->getItems()[1].to.x, 0.0f);  // never written: zero, transparent
  EXPECT_EQ(node->getItems()[1].colour.a, 0.0f);
  EXPECT_EQ(node->getItems()[2].colour.a, 0.5f);

  // A new count replaces the lines; 0 empties the list.
  ASSERT_TRUE(lines->setCount(2));
  frame();
  ASSERT_EQ(node->getCount(), 2);
  EXPECT_EQ(node->getItems()[0].to.x, 0.0f);
  auto* d = static_cast<sg::LineList::Data*>(lines->getSgData());
  ASSERT_TRUE(lines->setCount(0));
  EXPECT_TRUE(d->changed);
  EXPECT_FALSE(lines->setLine(0, {0, 0, 0}, {1, 1, 1}, red));
  frame();
  EXPECT_EQ(node->getCount(), 0);
  EXPECT_EQ(node->getItems(), nullptr);
  EXPECT_FALSE(d->changed);
}

TEST_F(LineListTest, PointListIsTheTwin) {
  auto* points = new enPointList();
  points->_setName("Contacts");
  ASSERT_TRUE(root->addChild(points, nullptr));
  EXPECT_FALSE(points->setPoint(0, {1, 2, 3}, {1, 1, 1, 1}));
  ASSERT_TRUE(points->setCount(2));
  EXPECT_TRUE(points->setPoint(1, {1, 2, 3}, {0, 1, 0, 1}));
  EXPECT_FALSE(points->setPoint(2, {1, 2, 3}, {0, 1, 0, 1}));
  clearLog();
  EXPECT_FALSE(points->setPoint(0, {1, kNaN, 3}, {0, 1, 0, 1}));
  EXPECT_NE(logText().find("Non-finite point refused for [ enPointList:Contacts ]"), std::string::npos) << logText();
  frame();
  auto* node = hxCast<sg::PointList>(points->getSgData()->node);
  ASSERT_NE(node, nullptr);
  ASSERT_EQ(node->getCount(), 2);
  EXPECT_EQ(node->getItems()[1].position.z, 3.0f);
  EXPECT_EQ(node->getItems()[1].colour.g, 1.0f);
  EXPECT_EQ(node->getItems()[0].position.y, 0.0f);  // the refused point changed nothing
}

}  // namespace
