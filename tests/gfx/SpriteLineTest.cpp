// Sprite-line geometry from plain inputs: the mitred edges of a path, the
// texture coordinates along its walked length, the caps, and the shapes that
// draw nothing or keep the previous joint's edges.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "gfx/sg/sgSpriteLine.h"

namespace {

using Line = sg::SpriteLine;

void expectVec(const Vec3f& v, float x, float y, float z) {
  EXPECT_NEAR(v.x, x, 1e-4f);
  EXPECT_NEAR(v.y, y, 1e-4f);
  EXPECT_NEAR(v.z, z, 1e-4f);
}

struct Path {
  std::vector<Line::Point> points;
  std::vector<Line::Node> nodes;
  Line::Shape shape{nullptr, 0, {1, 1, 1, 1}, {0, 0, 1}, 10.0f, 100.0f, false, {0.25f, 0.0f, 0.75f, 0.5f}};

  explicit Path(std::initializer_list<Vec3f> ps) {
    for (const Vec3f& p : ps) points.push_back({p, {1, 1, 1, 1}});
  }
  bool build() {
    shape.points = points.data();
    shape.count = static_cast<int32_t>(points.size());
    nodes.assign(points.size(), Line::Node{});
    return Line::s_buildNodes(nodes.data(), shape);
  }
};

TEST(SpriteLine, IntersectionOfParallelLinesLeavesTheOutput) {
  Vec3f out{7, 8, 9};
  EXPECT_FALSE(Line::s_intersection(out, {0, 0, 0}, {1, 0, 0}, {0, 5, 0}, {2, 0, 0}));
  EXPECT_FALSE(Line::s_intersection(out, {0, 0, 0}, {0, 0, 0}, {0, 5, 0}, {0, 1, 0}));
  expectVec(out, 7, 8, 9);
  ASSERT_TRUE(Line::s_intersection(out, {0, 5, 0}, {1, 0, 0}, {100, 0, 0}, {0, -1, 0}));
  expectVec(out, 100, 5, 0);
}

TEST(SpriteLine, StraightPathHasEdgesAtHalfTheThickness) {
  Path path{{0, 0, 0}, {100, 0, 0}};
  ASSERT_TRUE(path.build());
  for (const Line::Node& n : path.nodes) {
    EXPECT_NEAR(n.a.y, 5.0f, 1e-4f);
    EXPECT_NEAR(n.b.y, -5.0f, 1e-4f);
    EXPECT_EQ(n.va, 0.5f);  // edge A takes the bottom, B the top
    EXPECT_EQ(n.vb, 0.0f);
  }
  expectVec(path.nodes[0].a, 0, 5, 0);
  expectVec(path.nodes[1].b, 100, -5, 0);
  // u runs across the frame once along the length.
  EXPECT_FLOAT_EQ(path.nodes[0].ua, 0.25f);
  EXPECT_FLOAT_EQ(path.nodes[1].ub, 0.75f);
}

TEST(SpriteLine, RightAngleJointKeepsTheThickness) {
  Path path{{0, 0, 0}, {100, 0, 0}, {100, 100, 0}};
  path.shape.length = 200.0f;
  ASSERT_TRUE(path.build());
  const Line::Node& joint = path.nodes[1];
  // The joint's edges lie on both offset lines of the legs (y = +-5 and x = 100 -+ 5).
  expectVec(joint.a, 95, 5, 0);
  expectVec(joint.b, 105, -5, 0);
  expectVec(path.nodes[2].a, 95, 100, 0);
  expectVec(path.nodes[2].b, 105, 100, 0);
  EXPECT_FLOAT_EQ(joint.ua, 0.5f);
  // Colour: the point's times the line's.
  Path tinted{{0, 0, 0}, {10, 0, 0}};
  tinted.points[1].colour = {1, 0.5f, 1, 0.5f};
  tinted.shape.colour = {0.5f, 1, 1, 0.5f};
  ASSERT_TRUE(tinted.build());
  EXPECT_EQ(tinted.nodes[1].colour, (RGBAf{0.5f, 0.5f, 1, 0.25f}));
}

TEST(SpriteLine, DegenerateJointsKeepThePreviousEdges) {
  // A repeated point (joint 2), and a turn back on itself (joint 1).
  struct Case {
    Path path;
    int joint;
  } cases[] = {{Path{{0, 0, 0}, {50, 0, 0}, {50, 0, 0}, {100, 0, 0}}, 2}, {Path{{10, 0, 0}, {50, 0, 0}, {10, 0, 0}}, 1}};
  for (Case& c : cases) {
    ASSERT_TRUE(c.path.build());
    const Line::Node& prev = c.path.nodes[c.joint - 1];
    const Line::Node& joint = c.path.nodes[c.joint];
    EXPECT_NEAR(prev.a.y, 5.0f, 1e-4f);
    EXPECT_EQ(joint.a, prev.a);
    EXPECT_EQ(joint.b, prev.b);
    for (const Line::Node& n : c.path.nodes) EXPECT_NE(n.a, (Vec3f{0, 0, 0}));
  }
  // A first point repeated takes its direction from the next distinct one.
  Path first{{0, 0, 0}, {0, 0, 0}, {100, 0, 0}};
  ASSERT_TRUE(first.build());
  expectVec(first.nodes[0].a, 0, 5, 0);
  expectVec(first.nodes[2].b, 100, -5, 0);
}

TEST(SpriteLine, ShapesThatDrawNothing) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* name;
    Path path;
  } cases[] = {
      {"one point", Path{{0, 0, 0}}},
      {"no extent", Path{{3, 3, 0}, {3, 3, 0}}},
      {"zero length", Path{{0, 0, 0}, {10, 0, 0}}},
      {"NaN length", Path{{0, 0, 0}, {10, 0, 0}}},
      {"zero up vector", Path{{0, 0, 0}, {10, 0, 0}}},
  };
  cases[2].path.shape.length = 0.0f;
  cases[3].path.shape.length = nan;
  cases[4].path.shape.up = {0, 0, 0};
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(c.path.build());
  }
  Path none{{0, 0, 0}, {10, 0, 0}};
  none.shape.points = nullptr;
  EXPECT_FALSE(Line::s_buildNodes(none.nodes.data(), none.shape));
}

TEST(SpriteLine, ClosedLoopSharesOneMitredJoint) {
  Path square{{0, 0, 0}, {100, 0, 0}, {100, 100, 0}, {0, 100, 0}, {0, 0, 0}};
  square.shape.closed = true;
  square.shape.length = 400.0f;
  ASSERT_TRUE(square.build());
  EXPECT_EQ(square.nodes[0].a, square.nodes[4].a);
  EXPECT_EQ(square.nodes[0].b, square.nodes[4].b);
  expectVec(square.nodes[0].a, 5, 5, 0);
  expectVec(square.nodes[0].b, -5, -5, 0);
}

TEST(SpriteLine, CapsScaleByThicknessOverFrameHeight) {
  // Cap frame 8 x 16, body frame 16 high at thickness 8: k = 0.5.
  const float k = 8.0f / 16.0f;
  const Rectf t{0.0f, 0.0f, 0.25f, 1.0f};
  Line::Cap start{}, end{};
  Line::s_buildCap(start, {0, 0, 0}, {1, 0, 0}, {0, 0, 1}, 8, 16, k, t, true);
  // Reaches 4 units back from the first point and is 8 wide.
  expectVec(start.v[0].pos, -4, 4, 0);
  expectVec(start.v[1].pos, -4, -4, 0);
  expectVec(start.v[2].pos, 0, 4, 0);
  expectVec(start.v[3].pos, 0, -4, 0);
  EXPECT_EQ(start.v[0].u, 0.0f);
  EXPECT_EQ(start.v[0].v, 1.0f);
  EXPECT_EQ(start.v[3].u, 0.25f);
  EXPECT_EQ(start.v[3].v, 0.0f);
  Line::s_buildCap(end, {100, 0, 0}, {1, 0, 0}, {0, 0, 1}, 8, 16, k, t, false);
  expectVec(end.v[0].pos, 100, 4, 0);
  expectVec(end.v[3].pos, 104, -4, 0);
}

}  // namespace
