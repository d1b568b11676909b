// The generated interface frames (data/game/ui/frames.png and its sprite
// file): the top edge of the dialog frame is opaque in its first rows, so
// that nothing drawn under a dialog (the news ticker's text) shows through
// above the dialog's title line.
#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string dataFolder() {
  const char* data = std::getenv("TARNWICK_DATA");
  return data ? data : "data";
}

// The RGBA texels of a PNG file; false when it cannot be read.
bool readRgba(const std::string& path, unsigned& width, unsigned& height, std::vector<unsigned char>& rgba) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
  image.format = PNG_FORMAT_RGBA;
  rgba.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr)) return false;
  width = image.width;
  height = image.height;
  return true;
}

// The rectangle [u0, v0, u1, v1] of sub-animation `sub` of animation `anim`
// in a sprite file's text.
bool subAnimRect(const std::string& spr, const std::string& anim, const std::string& sub, float r[4]) {
  const size_t a = spr.find("gfxSprite::Anim " + anim + "\n");
  if (a == std::string::npos) return false;
  const size_t s = spr.find("gfxSprite::SubAnim " + sub + " ", a);
  const size_t rect = s == std::string::npos ? s : spr.find("Rect = [", s);
  if (rect == std::string::npos) return false;
  return std::sscanf(spr.c_str() + rect, "Rect = [%f, %f, %f, %f]", &r[0], &r[1], &r[2], &r[3]) == 4;
}

TEST(DialogFrameArtTest, TheDialogFramesTopEdgeIsOpaqueInItsFirstRows) {
  const std::string folder = dataFolder() + "/game/ui/";
  std::ifstream in(folder + "frames.spr");
  ASSERT_TRUE(in) << folder << "frames.spr";
  std::stringstream text;
  text << in.rdbuf();
  unsigned w = 0, h = 0;
  std::vector<unsigned char> rgba;
  ASSERT_TRUE(readRgba(folder + "frames.png", w, h, rgba));
  for (const char* sub : {"TopLeft", "Top", "TopRight"}) {
    SCOPED_TRACE(sub);
    float r[4];
    ASSERT_TRUE(subAnimRect(text.str(), "dialog", sub, r));
    const unsigned x0 = unsigned(r[0] * float(w) + 0.5f), x1 = unsigned(r[2] * float(w) + 0.5f);
    const unsigned y0 = unsigned(r[1] * float(h) + 0.5f);
    ASSERT_LT(x0, x1);
    ASSERT_LE(x1, w);
    ASSERT_LE(y0 + 3, h);
    // The corners are rounded: their outer texels stay clear. Along the
    // edge every texel of the first three rows is opaque.
    const unsigned from = sub == std::string("TopLeft") ? x1 - 1 : x0;
    const unsigned to = sub == std::string("TopRight") ? x0 + 1 : x1;
    for (unsigned y = y0; y < y0 + 3; ++y)
      for (unsigned x = from; x < to; ++x) EXPECT_EQ(rgba[(size_t(y) * w + x) * 4 + 3], 255) << "texel " << x << "," << y;
  }
}

}  // namespace
