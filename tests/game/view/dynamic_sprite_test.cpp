// Dynamic sprites: the direction held until the image comes, frame stepping
// on a strict "greater than", moves of empty and placed rectangles, partial
// widening and the sheets whose numbers do not fit.
#include "view_sprite_fixture.h"

#include "game/view/tarnwick_visualoccupant.h"

using namespace Tarnwick;

namespace {

class DynamicSpriteTest : public ViewSpriteFixture {
protected:
  void TearDown() override {
    for (AssetPtr<gfxSprite>& s : images) gfxInterface::releaseSprite(&s);
    ViewSpriteFixture::TearDown();
  }
  const AssetPtr<gfxSprite>& image(const std::string& name, const twtest::SpriteSheetSpec& spec) {
    images.emplace_back();
    const std::string path = dir + "/" + sheet(name, spec);
    EXPECT_TRUE(gfxInterface::createSprite(gfxSprite::s_createInfo(path.c_str(), nullptr), &images.back()))
        << logText();
    return images.back();
  }
  // The sprite shows direction 0 of the image.
  static void show(DynamicSprite& d, const AssetPtr<gfxSprite>& image) {
    d.setSubAnim(0);
    d.setSprite(image);
    d.initialize();
  }
  std::vector<AssetPtr<gfxSprite>> images;
};

TEST_F(DynamicSpriteTest, DirectionIsKeptUntilTheImageThenHeldToTheSheet) {
  const AssetPtr<gfxSprite>& four = image("four", {.subAnims = 4});
  struct Case {
    int sub, drawn;
  };
  for (const Case c : {Case{7, 3}, Case{-3, 0}, Case{2, 2}}) {
    SCOPED_TRACE(c.sub);
    DynamicSprite d;
    d.setSubAnim(c.sub);
    EXPECT_EQ(d.getSubAnim(), c.sub);
    EXPECT_TRUE(d.getViewRect().isEmpty());
    d.setSprite(four);
    d.initialize();
    EXPECT_EQ(d.getSubAnim(), c.drawn);
  }
  // Without an image the rectangle stays empty and its box spans the plane.
  DynamicSprite bare;
  bare.setSubAnim(1);
  bare.initialize();
  bare.updateAABB();
  EXPECT_TRUE(bare.getViewRect().isEmpty());
  EXPECT_EQ(bare.getAABB().min.x, -FLT_MAX);
  EXPECT_EQ(bare.getAABB().max.y, FLT_MAX);
}

TEST_F(DynamicSpriteTest, FramesStepOnlyPastWholePeriods) {
  const AssetPtr<gfxSprite>& ten = image("ten", {.frames = 4, .frameRate = 10.0f});
  DynamicSprite d;
  show(d, ten);
  ASSERT_EQ(d.getFrameCount(), 4);
  EXPECT_FALSE(d.updateAnimation(0.1f));  // exactly one period: not greater
  EXPECT_EQ(d.getFrame(), 0);
  DynamicSprite e;
  show(e, ten);
  EXPECT_TRUE(e.updateAnimation(0.25f));
  EXPECT_EQ(e.getFrame(), 2);
  EXPECT_NEAR(e.getTime(), 0.05f, 1e-5f);
  // A whole cycle comes back to the same frame: no change, same rectangle.
  const Rectf before = e.getViewRect();
  EXPECT_FALSE(e.updateAnimation(0.401f));
  EXPECT_EQ(e.getFrame(), 2);
  EXPECT_EQ(e.getViewRect(), before);
}

TEST_F(DynamicSpriteTest, SheetsThatDoNotFitAreHeldNotIndexedPast) {
  // A frame rate of 0 never steps (and never spins); 300 frames are held to 255.
  const AssetPtr<gfxSprite>& still = image("still", {.frames = 3, .frameRate = 0.0f});
  DynamicSprite d;
  show(d, still);
  EXPECT_FALSE(d.updateAnimation(100.0f));
  EXPECT_EQ(d.getFrame(), 0);

  const AssetPtr<gfxSprite>& many = image("many", {.frames = 300, .frameW = 2, .frameH = 2});
  DynamicSprite m;
  show(m, many);
  EXPECT_EQ(m.getFrameCount(), 255);
  EXPECT_NE(logText().find("300 frames"), std::string::npos);
  for (int i = 0; i < 40; ++i) m.updateAnimation(1.0f);
  EXPECT_LT(m.getFrame(), 255);

  // A sheet whose animation has no directions draws nothing.
  twtest::writeTextFile(dir, "empty.spr", "gfxSprite E\n{\n\tgfxSprite::Anim A\n\t{\n\t}\n}\n");
  AssetPtr<gfxSprite> empty;
  if (gfxInterface::createSprite(gfxSprite::s_createInfo((dir + "/empty.spr").c_str(), nullptr), &empty)) {
    DynamicSprite e;
    e.setSubAnim(2);
    e.setSprite(empty);
    EXPECT_FALSE(e.initialize());
    EXPECT_EQ(e.getSubAnim(), 0);
    EXPECT_TRUE(e.getViewRect().isEmpty());
    EXPECT_FALSE(e.updateAnimation(1.0f));
    gfxInterface::releaseSprite(&empty);
  }
}

TEST_F(DynamicSpriteTest, MovesShiftPlacedRectanglesAndOnlyStoreAnchorsOfEmptyOnes) {
  const AssetPtr<gfxSprite>& one = image("one", {});
  DynamicSprite d;
  d.setSubAnim(0);
  d.setOccupantPosition({5, 5}, {1, 1});
  d.setOccupantPosition({10, 20}, {30, 40});
  EXPECT_TRUE(d.getViewRect().isEmpty());
  d.setSprite(one);
  d.initialize();
  EXPECT_EQ(d.getViewRect(), (Rectf{8, 18, 12, 20}));
  EXPECT_EQ(d.getUnrotatedRect(), (Rectf{28, 38, 32, 40}));
  d.setOccupantPosition({0, 0}, {30, 40});
  EXPECT_EQ(d.getViewRect(), (Rectf{-2, -2, 2, 0}));

  // Widening takes only the axes on which the sprite's rectangle is valid.
  Rectf r{0, 0, 1, 1};
  d.addTotalRectToResult(r);
  EXPECT_EQ(r, (Rectf{-2, -2, 2, 1}));
  DynamicSprite bare;
  Rectf s{0, 0, 1, 1};
  bare.addTotalRectToResult(s);
  EXPECT_EQ(s, (Rectf{0, 0, 1, 1}));
}

}  // namespace
