// Sprite images packed into a page draw the same pixels as from their own
// textures: frames reaching the image's edges, magnified and filtered, read
// the border around the image (its edge texels again), never the page's
// empty texels or the image packed beside it. The image drawn is the second
// one packed, so its pixels reach the device as a change of the page.
#include <string>

#include "GLFixture.h"
#include "GoldenImage.h"
#include "gfx/asset/gfxAssetFactory.h"
#include "gfx/resource/gfxResourceMgr.h"
#include "gfx/sg/sgFastSprite.h"
#include "gfx/sprite/gfxSpriteAtlas.h"
#include "platform/file/File.h"
#include "platform/gv/gvFileFactory.h"
#include "platform/serial/gvObjSerial.h"
#include "support/TestEnv.h"
#include "support/gfx/gfxTestScenes.h"

#include <fstream>

namespace {

const char* kSprite = R"(gfxSprite Edges
{
	gfxSprite::Material Blue { Image = ~./blue.png; MipMaps = false; }
	gfxSprite::Material Red { Image = ~./red.png; MipMaps = false; }
	gfxSprite::Material RedOwn { Image = ~./red.png; }
	gfxSprite::Anim Packed
	{
		gfxSprite::SubAnim Whole { gfxSprite::Frame { Material = "Red"; } }
		gfxSprite::SubAnim Corner { gfxSprite::Frame { Material = "Red"; Rect = [0.5, 0.0, 1.0, 0.5]; } }
		gfxSprite::SubAnim Other { gfxSprite::Frame { Material = "Blue"; } }
	}
	gfxSprite::Anim Own
	{
		gfxSprite::SubAnim Whole { gfxSprite::Frame { Material = "RedOwn"; } }
		gfxSprite::SubAnim Corner { gfxSprite::Frame { Material = "RedOwn"; Rect = [0.5, 0.0, 1.0, 0.5]; } }
	}
}
)";

// The red image after a picture as large as a page: the red one goes into a
// second page.
const char* kLateSprite = R"(gfxSprite Late
{
	gfxSprite::Material Full { Image = ~./full.png; MipMaps = false; }
	gfxSprite::Material Red { Image = ~./red.png; MipMaps = false; }
	gfxSprite::Material RedOwn { Image = ~./red.png; }
	gfxSprite::Anim Packed
	{
		gfxSprite::SubAnim Whole { gfxSprite::Frame { Material = "Red"; } }
		gfxSprite::SubAnim Corner { gfxSprite::Frame { Material = "Red"; Rect = [0.5, 0.0, 1.0, 0.5]; } }
	}
	gfxSprite::Anim Own
	{
		gfxSprite::SubAnim Whole { gfxSprite::Frame { Material = "RedOwn"; } }
		gfxSprite::SubAnim Corner { gfxSprite::Frame { Material = "RedOwn"; Rect = [0.5, 0.0, 1.0, 0.5]; } }
	}
	gfxSprite::Anim Filler { gfxSprite::SubAnim Whole { gfxSprite::Frame { Material = "Full"; } } }
}
)";

class SpriteAtlasGL : public GLFixture {
protected:
  void SetUp() override {
    GLFixture::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    ASSERT_TRUE(gvObjSerial::install());
    files = new gvFileFactory();
    dir = twtest::freshDir("SpriteAtlasGL");
    // Red to dark across, green down: every texel differs from its neighbours.
    ASSERT_TRUE(writeImage("red.png", [](unsigned x, unsigned y, uint8_t* p) {
      p[0] = uint8_t(255 - 12 * x);
      p[1] = uint8_t(15 * y);
      p[2] = 40;
      p[3] = 255;
    }));
    ASSERT_TRUE(writeImage("blue.png", [](unsigned, unsigned, uint8_t* p) {
      p[0] = p[1] = 0;
      p[2] = p[3] = 255;
    }));
    const std::string path = dir + "/edges.spr";
    std::ofstream(path, std::ios::binary) << kSprite;
    ASSERT_TRUE(gfxInterface::createSprite(gfxSprite::s_createInfo(path.c_str(), nullptr), &sprite)) << log.text();
    beginPrimary();
  }
  void TearDown() override {
    gfxInterface::releaseSprite(&sprite);
    GLFixture::TearDown();
    if (files) files->destroy();
  }
  bool writeImage(const char* name, void (*texel)(unsigned, unsigned, uint8_t*), unsigned w = 16, unsigned h = 16) {
    img::Data image;
    if (!image.reserveData(w * h * 4)) return false;
    image.setLevel0(w, h, w * 4, img::FMT_R8G8B8A8, img::FMT_NONE);
    for (unsigned y = 0; y < h; ++y)
      for (unsigned x = 0; x < w; ++x) texel(x, y, image.data + size_t(y) * image.pitch + x * 4);
    return twgolden::write(image, dir + "/" + name);
  }
  // The whole image ten times its size and its top-right quarter twenty
  // times, both filtered, from the animation's frames.
  bool draw(int8_t anim, img::Data& screen) {
    static const bool kRender = true;
    static const int8_t kWhole = 0, kCorner = 1;
    static const uint16_t kFrame = 0;
    static const RGBAi kColour{255, 255, 255, 255};
    static const Rectf kWholeRect{16, 16, 176, 176}, kCornerRect{200, 16, 360, 176};
    gfxTestScene::ViewOwner view(Rectf{0.0f, 0.0f, 480.0f, 320.0f}, RGBAf{0.1f, 0.1f, 0.12f, 1.0f});
    gfxTestScene::Frames frames(module, gfx);
    auto* root = new gfxTestScene::QuadNode::Data();
    root->renderSrc = &kRender;
    view.root = root;
    if (!frames.realize(root, nullptr)) return false;
    const int8_t* subs[2] = {&kWhole, &kCorner};
    const Rectf* rects[2] = {&kWholeRect, &kCornerRect};
    for (int i = 0; i < 2; ++i) {
      auto* d = new sg::FastSprite::Data();
      d->renderSrc = &kRender;
      d->rectSrc = rects[i];
      d->spriteSrc = &sprite;
      d->animSrc = &anim;
      d->subSrc = subs[i];
      d->frameSrc = &kFrame;
      d->colourSrc = &kColour;
      if (!frames.realize(d, root)) return false;
    }
    return frames.addView(view, nullptr) && frames.frame() && frames.read(screen);
  }

  // Draws the packed animation, has the renderer lose the page's texture
  // and join again, and draws it once more: the same pixels as before, and
  // those of the image's own texture within 2.
  void expectPaintedAgain(gfxAssetTexture2d* page);

  // The renderer loses every texture and buffer, as a device made anew
  // does; false when the one in slot was not there.
  static bool loseResources(gfxResourceMgr* mgr, int slot) {
    bool found = false;
    for (int i = 0;; ++i) {
      gfxResource* resource;
      {
        MutexLock lock(mgr->getPoolMutex());
        if (i >= mgr->getPoolSize()) break;
        resource = mgr->lookup(i);
      }
      if (!resource) continue;
      found = found || i == slot;
      mgr->release(resource);
    }
    return found;
  }

  AssetPtr<gfxSprite> sprite;
  gvFileFactory* files = nullptr;
  std::string dir;
};

TEST_F(SpriteAtlasGL, FramesAtImageEdgesDrawAsFromTheirOwnTexture) {
  gfxSprite* s = sprite.get();
  gfxAssetTexture2d* red = nullptr;
  gfxAssetTexture2d* blue = nullptr;
  gfxAssetTexture2d* own = nullptr;
  Rectf r;
  ASSERT_TRUE(s->getFrameData(0, 0, 0, &red, r, nullptr, nullptr, nullptr));
  ASSERT_TRUE(s->getFrameData(0, 2, 0, &blue, r, nullptr, nullptr, nullptr));
  ASSERT_TRUE(s->getFrameData(1, 0, 0, &own, r, nullptr, nullptr, nullptr));
  // Both images in one page, the mip-mapped one on its own.
  ASSERT_NE(red, nullptr);
  EXPECT_EQ(red, blue);
  EXPECT_EQ(red->getWidth(), gfxSpriteAtlas::kPageSize);
  EXPECT_NE(own, red);
  EXPECT_EQ(own->getWidth(), 16u);

  img::Data packed, alone;
  ASSERT_TRUE(draw(0, packed)) << log.text();
  ASSERT_TRUE(draw(1, alone)) << log.text();
  EXPECT_EQ(twgolden::differingPixels(packed, alone, 2), 0);
}

// A renderer that lost the page's texture and joins again (as one made anew
// does) has the page painted again from its sheets' files: the page keeps no
// texels of its own.
TEST_F(SpriteAtlasGL, APageMadeAnewIsPaintedFromItsSheets) {
  gfxAssetTexture2d* page = nullptr;
  Rectf r;
  ASSERT_TRUE(sprite.get()->getFrameData(0, 0, 0, &page, r, nullptr, nullptr, nullptr));
  ASSERT_NE(page, nullptr);
  expectPaintedAgain(page);
}

// The same for a page made beside a full first one, as small as the image
// it was made for.
TEST_F(SpriteAtlasGL, ASmallerLaterPageMadeAnewIsPaintedFromItsSheets) {
  const uint32_t side = gfxSpriteAtlas::kPageSize;
  ASSERT_TRUE(writeImage("full.png", [](unsigned x, unsigned y, uint8_t* p) {
    p[0] = uint8_t(x);
    p[1] = uint8_t(y);
    p[2] = p[3] = 255;
  }, side, side));
  const std::string path = dir + "/late.spr";
  std::ofstream(path, std::ios::binary) << kLateSprite;
  gfxInterface::releaseSprite(&sprite);
  module->getSpriteFactory()->update(true);
  ASSERT_EQ(module->getSpriteAtlas()->getPageCount(), 0);
  ASSERT_TRUE(gfxInterface::createSprite(gfxSprite::s_createInfo(path.c_str(), nullptr), &sprite)) << log.text();
  gfxAssetTexture2d* page = nullptr;
  gfxAssetTexture2d* full = nullptr;
  Rectf r;
  ASSERT_TRUE(sprite.get()->getFrameData(0, 0, 0, &page, r, nullptr, nullptr, nullptr));
  ASSERT_TRUE(sprite.get()->getFrameData(2, 0, 0, &full, r, nullptr, nullptr, nullptr));
  ASSERT_NE(page, nullptr);
  EXPECT_NE(page, full);
  EXPECT_EQ(full->getWidth(), side);
  EXPECT_EQ(page->getWidth(), side / 4);
  EXPECT_EQ(page->getHeight(), side / 4);
  EXPECT_EQ(module->getSpriteAtlas()->getPageCount(), 2);
  expectPaintedAgain(page);
}

void SpriteAtlasGL::expectPaintedAgain(gfxAssetTexture2d* page) {
  img::Data before, again, alone;
  ASSERT_TRUE(draw(0, before)) << log.text();
  gfxRenderer* r0 = gfx->getRenderer();
  gfxResourceMgr* mgr = r0->getResourceMgr();
  gfxAssetFactory* factory = module->getAssetFactory();
  ASSERT_TRUE(factory->removeRenderer(r0));
  ASSERT_TRUE(loseResources(mgr, page->getSlotIndex()));
  ASSERT_TRUE(factory->addRenderer(r0)) << log.text();
  mgr->execute(0.0f);
  ASSERT_TRUE(draw(0, again)) << log.text();
  ASSERT_TRUE(draw(1, alone)) << log.text();
  EXPECT_EQ(twgolden::differingPixels(before, again, 0), 0);
  EXPECT_EQ(twgolden::differingPixels(again, alone, 2), 0);
}

// A page freed while its texture waits to be collected is made again on a
// joining renderer as nothing: no texture, no area painted.
TEST_F(SpriteAtlasGL, APageGoneBeforeItsTextureIsCollectedIsNotPainted) {
  gfxAssetTexture2d* page = nullptr;
  Rectf r;
  ASSERT_TRUE(sprite.get()->getFrameData(0, 0, 0, &page, r, nullptr, nullptr, nullptr));
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->getAreaCount(), 2);
  const int slot = page->getSlotIndex();
  gfxRenderer* r0 = gfx->getRenderer();
  gfxResourceMgr* mgr = r0->getResourceMgr();
  gfxAssetFactory* factory = module->getAssetFactory();
  ASSERT_TRUE(factory->removeRenderer(r0));
  ASSERT_TRUE(loseResources(mgr, slot));
  gfxInterface::releaseSprite(&sprite);
  module->getSpriteFactory()->update(true);
  ASSERT_EQ(module->getSpriteAtlas()->getPageCount(), 0);
  EXPECT_EQ(page->getAreaCount(), 0);  // still there: the factory has not collected it
  ASSERT_TRUE(factory->addRenderer(r0)) << log.text();
  mgr->execute(0.0f);
  MutexLock lock(mgr->getPoolMutex());
  EXPECT_EQ(mgr->lookup(slot), nullptr);
}

}  // namespace
