// The test pattern drawn on the headless context and read back: known pixels
// of each feature (corners, scissors, blending, scale and rotation), a
// balanced render state, and the golden written by tw-render.
#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "GLFixture.h"
#include "gfx/img/imgProcessor.h"
#include "support/gfx/gfxTestPattern.h"
#include "platform_linux/host/gl/iPhoneGLHost.h"
#include "support/TestEnv.h"

namespace {

class TestPattern : public GLFixture {
protected:
  // Draws `frames` frames of the pattern and reads the screen back.
  void drawAndRead(int frames, img::Data& screen) {
    // The ASSERT macros return from this helper alone, not from the test that calls it, which is
    // why the callers look at HasFatalFailure before they touch the image.
    ASSERT_TRUE(gfx->addView(new gfxTestPatternView(), nullptr));
    const unsigned before = iphone_getPresentedFrames();
    for (int i = 0; i < frames; ++i) {
      ASSERT_TRUE(module->sync());
      ASSERT_TRUE(module->render());
    }
    EXPECT_EQ(iphone_getPresentedFrames() - before, static_cast<unsigned>(frames));
    ASSERT_TRUE(gfxReadPrimaryTarget(gfx->getRenderer(), screen)) << log.text();
    // Format and size are settled here because the tests then index pixels by fixed coordinates,
    // up to (475, 315), without a bounds check.
    ASSERT_EQ(screen.format, img::FMT_R8G8B8X8);
    ASSERT_EQ(screen.width, 480u);
    ASSERT_EQ(screen.height, 320u);
  }
};

// Points at the first channel of a pixel. Rows are pitch bytes apart, which may be more than width
// times pixel size, and the coordinates must lie inside the image.
const uint8_t* pixel(const img::Data& image, uint32_t x, uint32_t y) {
  return image.data + y * image.pitch + x * image.getBytesPerPixel();
}

}  // namespace

TEST_F(TestPattern, EachFeatureLandsWhereItIsDrawn) {
  img::Data screen;
  drawAndRead(1, screen);
  if (HasFatalFailure()) return;
  // Background (0.125, 0.125, 0.25); blended values follow from 128/255 and
  // 192/255 alphas and 160/255 for the diamond.
  struct Case {
    const char* what;
    uint32_t x, y;
    int r, g, b;
  };
  // Half red shows the arithmetic: 255 * 128/255 + 32 * 127/255 is about 144, while green falls
  // from 32 to 16 and blue from 64 to 32. Half green on top of that gives 72, 136, 16. Added blue
  // is 64 + 192 = 256, held at 255.
  static const Case kCases[] = {
      {"top-left corner red (rows read top-down)", 5, 5, 255, 0, 0},
      {"top-right corner green", 475, 5, 0, 255, 0},
      {"bottom-left corner blue", 5, 315, 0, 0, 255},
      {"bottom-right corner white", 475, 315, 255, 255, 255},
      {"gradient middle", 240, 288, 128, 128, 128},
      {"yellow quad outside the scissor", 30, 100, 32, 32, 64},
      {"yellow quad inside the scissor", 50, 65, 255, 255, 0},
      {"full-screen quad inside the replacing scissor", 80, 85, 255, 0, 255},
      {"outside the replacing scissor, inside the first", 180, 75, 255, 255, 0},
      {"bar inside the restored scissor", 150, 120, 0, 255, 255},
      {"bar outside the restored scissor", 30, 120, 32, 32, 64},
      {"below the scissor (flipped correctly)", 100, 160, 32, 32, 64},
      {"half red over the background", 270, 60, 144, 16, 32},
      {"half green over half red", 330, 120, 72, 136, 16},
      {"added blue", 450, 190, 32, 32, 255},
      {"rotated bar centre", 130, 215, 255, 128, 0},
      {"along the rotated bar's axis", 169, 237, 255, 128, 0},
      {"where the bar would lie unrotated", 185, 215, 32, 32, 64},
      {"diamond centre, blended", 330, 225, 172, 172, 184},
      {"diamond tip (rotated 45 degrees)", 360, 225, 172, 172, 184},
      {"square corner the rotation removed", 352, 247, 32, 32, 64},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    const uint8_t* p = pixel(screen, c.x, c.y);
    // Three levels of slack absorb rounding in the blending. The fourth byte is padding in this
    // format and is not compared.
    EXPECT_NEAR(p[0], c.r, 3);
    EXPECT_NEAR(p[1], c.g, 3);
    EXPECT_NEAR(p[2], c.b, 3);
  }

  // The pattern leaves the render state as it found it.
  gfxRenderState_OGL_ES* rs = state();
  EXPECT_EQ(rs->scissorDepth(), 0);
  // The view stack rests at 2, the view and its pushed copy, so 2 here does not mean a push was
  // left behind.
  EXPECT_EQ(rs->matrixDepth(gfx::MM_VIEW), 2);
  EXPECT_EQ(rs->matrixDepth(gfx::MM_MODEL), 1);
}

TEST_F(TestPattern, MatchesTheGoldenWithinAFewLevels) {
  img::Data screen;
  // Three frames instead of one, so anything that builds up from frame to frame would show as a
  // difference from the golden.
  drawAndRead(3, screen);
  if (HasFatalFailure()) return;
  const std::string path = twtest::fixturesDir() + "/gfx/tw-render.png";
  std::ifstream in(path, std::ios::binary);
  ASSERT_TRUE(in) << path;
  // The extra parentheses around the first iterator keep this from being parsed as a function
  // declaration.
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  img::Processor* proc = img::Processor::s_instance();
  ASSERT_NE(proc, nullptr);
  img::Data golden;
  const bool decoded = proc->_decode(&golden, reinterpret_cast<const uint8_t*>(bytes.data()),
                                     static_cast<uint32_t>(bytes.size()), -1);
  // Destroyed before the result is asserted, because a failing ASSERT returns at once and would
  // skip the clean-up.
  proc->destroy();
  ASSERT_TRUE(decoded) << log.text();
  ASSERT_EQ(golden.format, img::FMT_R8G8B8);
  // The loop below walks the screen's size and uses the same coordinates in the golden, so unequal
  // sizes would read outside it.
  ASSERT_EQ(golden.width, screen.width);
  ASSERT_EQ(golden.height, screen.height);

  // Every channel within kTolerance, except a few pixels on the rotated
  // edges, where another rasteriser may round a sample the other way.
  const int kTolerance = 8, kEdgePixels = 32;
  int outliers = 0, worst = 0;
  for (uint32_t y = 0; y < screen.height; ++y)
    for (uint32_t x = 0; x < screen.width; ++x) {
      const uint8_t *a = pixel(screen, x, y), *b = pixel(golden, x, y);
      int d = 0;
      // A pixel counts by its worst channel. The golden has 3 bytes per pixel and the screen 4, so
      // the loop stops after the three colours and pixel() applies each image's own layout.
      for (int ch = 0; ch < 3; ++ch) d = std::max(d, std::abs(a[ch] - b[ch]));
      worst = std::max(worst, d);
      if (d > kTolerance) ++outliers;
    }
  // 32 pixels out of 153,600 may differ by more than 8 levels; a difference of exactly 8 is still
  // within tolerance.
  EXPECT_LE(outliers, kEdgePixels) << "largest channel difference " << worst
                                   << "; regenerate the golden as tests/fixtures/gfx/README.md says "
                                      "only after a deliberate change";
}

TEST(gfxReadPrimaryTarget, WithoutARendererFailsAndKeepsTheImage) {
  img::Data image;
  EXPECT_FALSE(gfxReadPrimaryTarget(nullptr, image));
  EXPECT_EQ(image.format, img::FMT_NONE);
  EXPECT_EQ(image.data, nullptr);
}
