// The pixels a draw fills: triangles clipped to the viewport and scissor,
// the strips' joining triangles filling nothing, and positions taken
// through the matrix and the viewport.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "gfx/gfxFill.h"

namespace {

// Positions (x, y, z) of quads as one strip, joined by repeated vertices
// as the submitter writes them.
std::vector<uint8_t> strip(const std::vector<Rectf>& quads) {
  std::vector<float> v;
  auto put = [&v](float x, float y) { v.insert(v.end(), {x, y, 0.0f}); };
  for (size_t i = 0; i < quads.size(); ++i) {
    const Rectf& r = quads[i];
    if (i > 0) put(r.x0, r.y1);
    put(r.x0, r.y1), put(r.x0, r.y0), put(r.x1, r.y1), put(r.x1, r.y0);
    if (i + 1 < quads.size()) put(r.x1, r.y0);
  }
  std::vector<uint8_t> bytes(v.size() * sizeof(float));
  std::memcpy(bytes.data(), v.data(), bytes.size());
  return bytes;
}

// The orthographic projection of the 480 x 320 screen (y up).
const float kOrtho[16] = {2.0f / 480, 0, 0, 0, 0, 2.0f / 320, 0, 0, 0, 0, -1, 0, -1, -1, 0, 1};
const int kScreen[4] = {0, 0, 480, 320};

TEST(gfxFill, TrianglesAreClippedToTheRectangle) {
  struct Case {
    const char* what;
    float x[3], y[3];
    Rectf clip;
    double area;
  };
  const Case kCases[] = {
      {"inside", {10, 110, 10}, {10, 10, 60}, {0, 0, 480, 320}, 2500.0},
      {"half outside on the left", {-50, 50, -50}, {0, 0, 100}, {0, 0, 480, 320}, 1250.0},
      {"wholly outside", {500, 600, 500}, {0, 0, 100}, {0, 0, 480, 320}, 0.0},
      {"over every edge", {-1000, 2000, -1000}, {-1000, -1000, 2000}, {0, 0, 480, 320}, 480.0 * 320.0},
      {"degenerate", {10, 10, 10}, {0, 50, 100}, {0, 0, 480, 320}, 0.0},
      {"empty clip", {0, 100, 0}, {0, 0, 100}, {50, 50, 50, 60}, 0.0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    EXPECT_NEAR(gfx::fillTriangle(c.x, c.y, c.clip), c.area, 0.01);
  }
}

TEST(gfxFill, DrawsCountTheirQuadsOnceAndNothingOffScreen) {
  struct Case {
    const char* what;
    std::vector<Rectf> quads;
    Rectf clip;
    double screens;
  };
  const Case kCases[] = {
      {"the whole screen", {{0, 0, 480, 320}}, {0, 0, 480, 320}, 1.0},
      {"two screens over each other", {{0, 0, 480, 320}, {0, 0, 480, 320}}, {0, 0, 480, 320}, 2.0},
      {"nine pieces of a frame", {{0, 0, 8, 8}, {8, 0, 472, 8}, {472, 0, 480, 8}, {0, 8, 8, 312}, {8, 8, 472, 312},
                                  {472, 8, 480, 312}, {0, 312, 8, 320}, {8, 312, 472, 320}, {472, 312, 480, 320}},
       {0, 0, 480, 320}, 1.0},
      {"a quad moved half off the screen", {{240, 0, 720, 320}}, {0, 0, 480, 320}, 0.5},
      {"under a scissor of a quarter", {{0, 0, 480, 320}}, {0, 0, 240, 160}, 0.25},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    const std::vector<uint8_t> at = strip(c.quads);
    const uint32_t count = uint32_t(at.size() / 12);
    EXPECT_NEAR(gfx::fillOfDraw(gfx::PRIM_TRIANGLE_STRIP, at.data(), 12, count, kOrtho, kScreen, c.clip) /
                    (480.0 * 320.0),
                c.screens, 1e-4);
  }
  // Lines and points, and a draw of too few vertices, fill nothing counted.
  const std::vector<uint8_t> at = strip({{0, 0, 480, 320}});
  EXPECT_EQ(gfx::fillOfDraw(gfx::PRIM_LINE_LIST, at.data(), 12, 4, kOrtho, kScreen, {0, 0, 480, 320}), 0.0);
  EXPECT_EQ(gfx::fillOfDraw(gfx::PRIM_TRIANGLE_STRIP, at.data(), 12, 2, kOrtho, kScreen, {0, 0, 480, 320}), 0.0);
}

TEST(gfxFill, MatricesMultiplyInGLOrder) {
  // A model-view that moves by (100, 50) after scaling by 2: the unit
  // square lands at (100, 50) to (102, 52).
  const float modelView[16] = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1, 0, 100, 50, 0, 1};
  float m[16];
  gfx::fillMatrix(kOrtho, modelView, m);
  const std::vector<uint8_t> at = strip({{0, 0, 1, 1}});
  EXPECT_NEAR(gfx::fillOfDraw(gfx::PRIM_TRIANGLE_STRIP, at.data(), 12, 4, m, kScreen, {0, 0, 480, 320}), 4.0, 1e-3);
  EXPECT_NEAR(gfx::fillOfDraw(gfx::PRIM_TRIANGLE_STRIP, at.data(), 12, 4, m, kScreen, {101, 0, 480, 51}), 1.0, 1e-3);
}

}  // namespace
