// Splines: the polyline of a path from the spline fixture, loops, repeated
// nodes, two-node and one-node paths, bad point ids, and tolerances that
// would otherwise split without end.
#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "engine/scene/enSpline.h"
#include "platform/log/logClient_Capture.h"
#include "gfx/sprite/SpriteTestSupport.h"
#include "platform/reflect/Namespace.h"
#include "support/TestEnv.h"

namespace {

// The sprite fixture brings the data-file reader the spline loads through.
class SplineTest : public SpriteTest {
protected:
  void SetUp() override {
    SpriteTest::SetUp();
    if (HasFatalFailure()) return;
    const auto path = std::filesystem::absolute(std::filesystem::path(twtest::fixturesDir()) / "ui/visuals/track.spl");
    info.m_file = File::registerFilename(path.string().c_str(), false);
    spline = dynamic_cast<Spline*>(info._allocate());
    ASSERT_NE(spline, nullptr);
  }
  void TearDown() override {
    if (spline) info._release(spline);
    SpriteTest::TearDown();
  }
  // The path's points, or {} with ok false.
  std::vector<Vec3f> get(const char* name, float maxMid, float maxLen, bool* ok = nullptr) {
    Vec3f* points = nullptr;
    unsigned int count = 7;
    const bool result = spline->getPath(name, maxMid, maxLen, points, count);
    if (ok) *ok = result;
    std::vector<Vec3f> out(points, points + count);
    Spline::s_freePoints(points);
    return out;
  }
  // A path of the given point ids added to the spline.
  void addPath(const char* name, std::initializer_list<unsigned int> ids, bool loop = false) {
    auto* path = new Spline::Path;
    path->_setName(name);
    path->m_loop = loop;
    for (unsigned int id : ids) {
      auto* node = new Spline::PathNode;
      node->m_pointId = id;
      ASSERT_TRUE(path->_addChild(node, path->getLastChild()));
    }
    ASSERT_TRUE(spline->_addChild(path, spline->getLastChild()));
  }

  Spline::Info info;
  Spline* spline = nullptr;
};

bool same(const Vec3f& a, const Vec3f& b) {
  return std::abs(a.x - b.x) < 1e-4f && std::abs(a.y - b.y) < 1e-4f && std::abs(a.z - b.z) < 1e-4f;
}

TEST_F(SplineTest, PathsBecomePolylines) {
  struct Case {
    const char* name;
    std::initializer_list<unsigned int> ids;
    bool loop;
    std::vector<Vec3f> points;
  };
  const Case kCases[] = {
      {"three nodes on a line give themselves", {0, 1, 2}, false, {{0, 0, 0}, {10, 0, 0}, {20, 0, 0}}},
      {"a repeated node adds no line", {0, 1, 1, 2}, false, {{0, 0, 0}, {10, 0, 0}, {20, 0, 0}}},
      {"two nodes make one segment", {0, 1}, false, {{0, 0, 0}, {10, 0, 0}}},
      {"one node makes nothing", {1}, false, {}},
      {"no node makes nothing", {}, false, {}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    addPath(c.name, c.ids, c.loop);
    bool ok = false;
    const std::vector<Vec3f> got = get(c.name, 0.5f, 15.0f, &ok);
    EXPECT_TRUE(ok);
    ASSERT_EQ(got.size(), c.points.size());
    for (size_t i = 0; i < got.size(); ++i) EXPECT_TRUE(same(got[i], c.points[i])) << i;
  }
}

TEST_F(SplineTest, TheFixturesPathsAndALoopClosingBack) {
  const std::vector<Vec3f> straight = get("Straight", 0.5f, 15.0f);
  ASSERT_EQ(straight.size(), 3u);
  EXPECT_TRUE(same(straight[2], {20, 0, 0}));
  const std::vector<Vec3f> corner = get("Corner", 0.5f, 15.0f);
  ASSERT_GT(corner.size(), 4u);
  EXPECT_TRUE(same(corner.front(), {0, 0, 0}));
  EXPECT_TRUE(same(corner.back(), {0, 0, 0}));  // closed back to the first node
  for (size_t i = 1; i < corner.size(); ++i) {
    const Vec3f d{corner[i].x - corner[i - 1].x, corner[i].y - corner[i - 1].y, corner[i].z - corner[i - 1].z};
    EXPECT_LT(std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z), 15.0f);
  }
  // A finer tolerance gives more, shorter lines.
  EXPECT_GT(get("Corner", 0.0001f, 15.0f).size(), corner.size());
}

TEST_F(SplineTest, BadIdsFailWithALogAndBadTolerancesStopAtTheDepthCap) {
  bool ok = true;
  EXPECT_TRUE(get("Broken", 0.5f, 15.0f, &ok).empty());
  EXPECT_FALSE(ok);
  EXPECT_NE(logText().find("names point 9 of 4"), std::string::npos) << logText();
  EXPECT_TRUE(get("Nowhere", 0.5f, 15.0f, &ok).empty());
  EXPECT_FALSE(ok);
  // maxLen 0 and maxMid -1 would halve for ever: the cap keeps 2^16 lines a segment.
  for (auto [mid, len] : {std::pair{0.5f, 0.0f}, std::pair{-1.0f, 15.0f}}) {
    const std::vector<Vec3f> capped = get("Straight", mid, len, &ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(capped.size(), 2u * (1u << Spline::sc_maxDepth) + 1u);
  }
}

}  // namespace
