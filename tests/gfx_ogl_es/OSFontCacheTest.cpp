// The system-font texture as the drawing hook uploads it (power-of-two
// sides, alpha for white, premultiplied RGBA else, unknown alignments left)
// and the hook's texture cache on the headless context: the same pixels hit
// or missed, its bounds, and a released context empties it.
#include <gtest/gtest.h>

#include <GLES/gl.h>
#include <dlfcn.h>
#include <link.h>

#include <string>
#include <vector>

#include "math/RGBAf.h"
#include "platform_linux/host/gl/iPhoneGLHost.h"
#include "platform_linux/host/gl/iPhoneOSFont.h"

namespace {

TEST(OSFontTexture, SidesFormatAndAlignment) {
  struct Case {
    unsigned width, height;
    RGBAf colour;
    unsigned potWidth, potHeight;
    bool alphaOnly;
  };
  const Case kCases[] = {
      {100, 20, {1, 1, 1, 1}, 128, 32, true},
      {1, 1, {1, 1, 1, 0.5f}, 1, 1, true},  // white at any alpha is still alpha-only
      {64, 33, {1, 1, 0.999f, 1}, 64, 64, false},
      {100, 20, {0, 0, 0, 1}, 128, 32, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " b=" << c.colour.b);
    OSFontTexture t;
    ASSERT_TRUE(iphone_textureTextOSFont("Hello", c.width, c.height, &c.colour, 0, false, t));
    EXPECT_EQ(t.width, c.potWidth);
    EXPECT_EQ(t.height, c.potHeight);
    EXPECT_EQ(t.alphaOnly, c.alphaOnly);
    EXPECT_EQ(t.pixels.size(), size_t(t.width) * t.height * (c.alphaOnly ? 1 : 4));
  }

  // Colour: every byte premultiplied by its alpha, against the straight bitmap.
  const RGBAf orange{1, 0.5f, 0, 0.75f};
  OSFontTexture t;
  ASSERT_TRUE(iphone_textureTextOSFont("Hello", 100, 20, &orange, 0, false, t));
  std::vector<uint8_t> straight;
  unsigned pw = 0, ph = 0;
  ASSERT_TRUE(iphone_rasterizeTextOSFont("Hello", 100, 20, &orange, 0, false, straight, pw, ph));
  ASSERT_EQ(t.pixels.size(), straight.size());
  int partial = 0;
  for (size_t i = 0; i < straight.size(); i += 4) {
    const unsigned a = straight[i + 3];
    partial += a > 0 && a < 255;
    ASSERT_EQ(t.pixels[i + 3], a);
    for (int k = 0; k < 3; ++k) ASSERT_EQ(t.pixels[i + k], (straight[i + k] * a + 127u) / 255u) << i;
  }
  EXPECT_GT(partial, 10);  // edges and the 0.75 alpha really premultiply

  // Alignment 5 draws as left (0); white's alpha bytes are the coverage.
  const RGBAf white{1, 1, 1, 1};
  OSFontTexture left, five, centre;
  ASSERT_TRUE(iphone_textureTextOSFont("Hello", 100, 20, &white, 0, false, left));
  ASSERT_TRUE(iphone_textureTextOSFont("Hello", 100, 20, &white, 5, false, five));
  ASSERT_TRUE(iphone_textureTextOSFont("Hello", 100, 20, &white, 1, false, centre));
  EXPECT_EQ(five.pixels, left.pixels);
  EXPECT_NE(centre.pixels, left.pixels);
  EXPECT_FALSE(iphone_textureTextOSFont(nullptr, 100, 20, &white, 0, false, t));
  EXPECT_TRUE(t.pixels.empty());
}

// The headless framebuffer with a 480 x 320 top-down projection and blending
// as the renderer draws text; put back as found.
class OSFontCache : public ::testing::Test {
protected:
  void SetUp() override {
    if (!iphone_setCurrentContext()) GTEST_SKIP() << "EGL could make no headless OpenGL ES 1 context";
    iphone_releaseOSFontCache(true);
    glViewport(0, 0, 480, 320);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glOrthof(0, 480, 320, 0, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    pushed = true;
  }
  void TearDown() override {
    if (!pushed || !iphone_setCurrentContext()) return;
    iphone_releaseOSFontCache(true);
    glDisable(GL_BLEND);
    glDisable(GL_TEXTURE_2D);
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
  }

  struct Text {
    const char* text;
    RGBAf colour;
    int alignment;
    bool bold;
  };
  // A grey screen with the texts drawn one under the other, read back.
  static std::vector<uint8_t> draw(const std::vector<Text>& texts) {
    glClearColor(0.25f, 0.25f, 0.25f, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    for (size_t i = 0; i < texts.size(); ++i) {
      glLoadIdentity();
      glTranslatef(8, 8 + 24 * float(i), 0);
      iphone_renderTextOSFont(texts[i].text, 200, 20, &texts[i].colour, texts[i].alignment, texts[i].bold);
    }
    std::vector<uint8_t> pixels(480 * 320 * 4);
    glReadPixels(0, 0, 480, 320, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
  }
  static unsigned entries() {
    unsigned n = 0;
    iphone_getOSFontCacheUse(&n, nullptr);
    return n;
  }

  bool pushed = false;  // the matrices pushed in this context
};

TEST_F(OSFontCache, DrawsTheSamePixelsFromAKeptTexture) {
  const std::vector<Text> texts = {
      {"White text", {1, 1, 1, 1}, 0, false},    {"Faded white", {1, 1, 1, 0.5f}, 2, false},
      {"Orange, bold", {1, 0.5f, 0, 1}, 1, true}, {"Half blue", {0, 0, 1, 0.5f}, 0, false},
      {"White text", {1, 1, 1, 1}, 0, true},  // bold is another texture
  };
  const std::vector<uint8_t> uploaded = draw(texts);  // every text set and uploaded
  EXPECT_EQ(entries(), texts.size());
  const std::vector<uint8_t> kept = draw(texts);  // every text from its kept texture
  EXPECT_EQ(entries(), texts.size());
  EXPECT_EQ(kept, uploaded);
  int inked = 0;
  for (size_t i = 0; i < uploaded.size(); i += 4) inked += uploaded[i] != 64 || uploaded[i + 2] != 64;
  EXPECT_GT(inked, 200);
  // Alignment 5 is the left-aligned texture, not a new one.
  draw({{"White text", {1, 1, 1, 1}, 5, false}});
  EXPECT_EQ(entries(), texts.size());
}

// Keeps every library loaded now loaded for good, so that the driver
// libraries the context's release would unload stay mapped and the leak
// checker still names (and suppresses) what they keep.
void pinLoadedLibraries() {
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void*) {
        if (info->dlpi_name && *info->dlpi_name) dlopen(info->dlpi_name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
        return 0;
      },
      nullptr);
}

TEST_F(OSFontCache, StaysWithinItsBoundsAndGoesWithTheContext) {
  const RGBAf white{1, 1, 1, 1};
  for (unsigned i = 0; i < kOSFontCacheEntries + 20; ++i)
    iphone_renderTextOSFont(std::to_string(i).c_str(), 16, 16, &white, 0, false);
  EXPECT_EQ(entries(), kOSFontCacheEntries);

  // 4 MiB textures: two fill the bytes, a third pushes the oldest out; one of
  // 16 MiB is drawn but not kept.
  const RGBAf red{1, 0, 0, 1};
  for (const char* text : {"a", "b", "c"}) iphone_renderTextOSFont(text, 1024, 1024, &red, 0, false);
  size_t bytes = 0;
  iphone_getOSFontCacheUse(nullptr, &bytes);
  EXPECT_LE(bytes, kOSFontCacheBytes);
  EXPECT_GE(bytes, size_t(8) << 20);
  iphone_renderTextOSFont("d", 2048, 2048, &red, 0, false);
  size_t after = 0;
  iphone_getOSFontCacheUse(nullptr, &after);
  EXPECT_EQ(after, bytes);

  pinLoadedLibraries();
  iphone_releaseContext();
  pushed = false;
  unsigned n = 1;
  iphone_getOSFontCacheUse(&n, &bytes);
  EXPECT_EQ(n, 0u);
  EXPECT_EQ(bytes, 0u);
  ASSERT_TRUE(iphone_setCurrentContext());  // a new context starts empty and fills again
  iphone_renderTextOSFont("again", 64, 16, &white, 0, false);
  EXPECT_EQ(entries(), 1u);
}

}  // namespace
