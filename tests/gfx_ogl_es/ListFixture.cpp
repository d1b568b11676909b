// The list drawables' headless fixture.
#include "ListFixture.h"

#include "GoldenImage.h"
#include "support/TestEnv.h"

void ListFixture::TearDown() {
  // The sprite goes before the base fixture is torn down; a test that made none skips this.
  if (!sprite.isEmpty()) gfxInterface::releaseSprite(&sprite);
  GLFixture::TearDown();
}

gfxSprite* ListFixture::quadrantSprite(unsigned w, unsigned h) {
  img::Data image;
  EXPECT_TRUE(image.reserveData(w * h * 4));
  image.setLevel0(w, h, w * 4, img::FMT_R8G8B8A8, img::FMT_NONE);
  for (unsigned y = 0; y < h; ++y)
    for (unsigned x = 0; x < w; ++x) {
      uint8_t* p = image.data + y * image.pitch + x * 4;
      const bool right = x >= w / 2, bottom = y >= h / 2;
      // Equal flags mean top left or bottom right. For w = 16, columns 8 to 15 are right, so the
      // top right pixel gets 0, 255, 0.
      p[0] = right == bottom ? 255 : 0;  // red top left, white bottom right
      p[1] = right ? 255 : 0;
      p[2] = bottom ? 255 : 0;
      p[3] = 255;
    }
  const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
  // Suite and test name form the directory name, so different tests do not share one quad.png.
  const std::string path = twtest::freshDir(std::string(info->test_suite_name()) + "_" + info->name()) + "/quad.png";
  EXPECT_TRUE(twgolden::write(image, path)) << path;
  EXPECT_TRUE(gfxInterface::createSprite(gfxSprite::s_createInfo(path.c_str(), nullptr), &sprite)) << log.text();
  return sprite.get();
}

void ListFixture::drawOne(sg::Base::Data* root, img::Data& screen) {
  gfxTestScene::ViewOwner view({0, 0, 480, 320}, RGBAf{0.2f, 0.2f, 0.2f, 1});
  view.root = root;
  // Declared after view, so it is destroyed before it.
  gfxTestScene::Frames f(module, gfx);
  // The steps stop at the first failure. The assertion returns only from this function, so callers
  // check HasFatalFailure before using screen.
  ASSERT_TRUE(f.realize(root, nullptr) && f.addView(view, nullptr) && f.frame() && f.read(screen)) << log.text();
}
