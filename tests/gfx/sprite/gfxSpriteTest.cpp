// Sprites made through the sprite factory: sprite files and plain images,
// frame sizes against material sizes, rectangles around the anchor, the
// texture data of a frame, the alpha test and the files that are refused.
#include "SpriteTestSupport.h"

namespace {

// Opaque in the left half of the texture only.
bool leftHalf(unsigned x, unsigned) { return x < 64; }

const char* kSpriteSheet = R"(gfxSprite Sheet
{
	gfxSprite::Material Wide
	{
		Image = ~./wide.png;
		Width = 64.0;
		Filter = false;
		AddressWrapU = true;
	}
	gfxSprite::Material Plain
	{
		Image = ~./plain.png;
	}
	gfxSprite::Anim Walk
	{
		FrameRate = 12.0;
		gfxSprite::SubAnim North
		{
			gfxSprite::Frame { Material = "Wide"; Rect = [0.0, 0.0, 0.5, 1.0]; }
			gfxSprite::Frame { Material = "Plain"; Anchor = [0.5, 1.0]; }
		}
		gfxSprite::SubAnim South
		{
			gfxSprite::Frame { Rect = [0.25, 0.0, 0.75, 0.5]; }
		}
	}
	gfxSprite::Anim Idle
	{
	}
}
)";

TEST_F(SpriteTest, SpriteFileQueries) {
  writeImage("wide.png", 128, 16, leftHalf);
  writeImage("plain.png", 40, 20);
  gfxSprite* s = sprite(writeText("sheet.spr", kSpriteSheet));
  ASSERT_NE(s, nullptr) << logText();
  EXPECT_EQ(s->getAnimId("Walk"), 0);
  EXPECT_EQ(s->getAnimId("Idle"), 1);
  EXPECT_EQ(s->getAnimId("Run"), -1);
  EXPECT_EQ(s->getSubAnimId(0, "South"), 1);
  EXPECT_EQ(s->getSubAnimId(1, "South"), -1);
  EXPECT_EQ(s->getSubAnimId(7, "South"), -1);
  EXPECT_EQ(s->getSubAnimCount(0), 2);
  EXPECT_EQ(s->getSubAnimCount(1), 0);
  EXPECT_EQ(s->getSubAnimCount(2), 0);
  EXPECT_FLOAT_EQ(s->getFrameRate(0), 12.0f);
  EXPECT_FLOAT_EQ(s->getFrameRate(1), 30.0f);
  EXPECT_FLOAT_EQ(s->getFrameRate(-1), 0.0f);
  EXPECT_EQ(s->getFrameCount(0, 0), 2);
  EXPECT_EQ(s->getFrameCount(0, 2), 0);  // sub equal to the count

  struct Case {
    int anim, sub, frame;
    bool ok;
    Vec2f dims;
    Rectf rect;
  };
  const Case kCases[] = {
      // "Width" 64 over 128 texels: half the texture is 32 wide.
      {0, 0, 0, true, {32, 16}, {0, 0, 32, 16}},
      // Anchor (0.5, 1) on a 40 x 20 frame.
      {0, 0, 1, true, {40, 20}, {-20, -20, 20, 0}},
      // No material name: the first material.
      {0, 1, 0, true, {32, 8}, {0, 0, 32, 8}},
      {0, 0, 2, false, {}, {}},
      {0, 2, 0, false, {}, {}},
      {1, 0, 0, false, {}, {}},
      {-1, 0, 0, false, {}, {}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.anim << "," << c.sub << "," << c.frame);
    Vec2f dims{-7, -7};
    Rectf rect{-7, -7, -7, -7};
    EXPECT_EQ(s->getFrameDims(c.anim, c.sub, c.frame, dims), c.ok);
    EXPECT_EQ(s->getFrameRect(c.anim, c.sub, c.frame, rect), c.ok);
    const Vec2f wantDims = c.ok ? c.dims : Vec2f{-7, -7};
    const Rectf wantRect = c.ok ? c.rect : Rectf{-7, -7, -7, -7};
    EXPECT_EQ(dims.x, wantDims.x);
    EXPECT_EQ(dims.y, wantDims.y);
    EXPECT_EQ(rect, wantRect);
  }

  gfxAssetTexture2d* texture = reinterpret_cast<gfxAssetTexture2d*>(1);
  Rectf texRect{-7, -7, -7, -7};
  bool filter = false, wrapU = true, wrapV = true;
  ASSERT_TRUE(s->getFrameData(0, 0, 0, &texture, texRect, &filter, &wrapU, &wrapV));
  ASSERT_NE(texture, nullptr);
  EXPECT_EQ(texture->getWidth(), 128u);
  EXPECT_EQ(texRect, (Rectf{0, 0, 0.5f, 1}));
  EXPECT_FALSE(filter);
  EXPECT_TRUE(wrapU);
  EXPECT_FALSE(wrapV);
  // Frame equal to the frame count: texture null, filter true, rect untouched.
  filter = false;
  EXPECT_FALSE(s->getFrameData(0, 0, 2, &texture, texRect, &filter, &wrapU, &wrapV));
  EXPECT_EQ(texture, nullptr);
  EXPECT_TRUE(filter);
  EXPECT_FALSE(wrapU);
  EXPECT_EQ(texRect, (Rectf{0, 0, 0.5f, 1}));

  // Frame x 10 reads texel 20 (opaque); frame x 40 reads texel 80 (clear).
  EXPECT_TRUE(s->alphaTest({10, 5}, 0, 0, 0));
  EXPECT_FALSE(s->alphaTest({40, 5}, 0, 0, 0));
  // Frame x 31.6 rounds to texel 63, 32.1 to 64.
  EXPECT_TRUE(s->alphaTest({31.6f, 5}, 0, 0, 0));
  EXPECT_FALSE(s->alphaTest({32.1f, 5}, 0, 0, 0));
  // Outside the texture, and indices out of range, answer false.
  EXPECT_FALSE(s->alphaTest({10, -30}, 0, 0, 0));
  for (Vec2i bad : {Vec2i{0, 2}, Vec2i{2, 0}, Vec2i{-1, 0}})
    EXPECT_FALSE(s->alphaTest({10, 5}, 0, bad.x, bad.y));
  EXPECT_FALSE(s->alphaTest({10, 5}, 5, 0, 0));
}

TEST_F(SpriteTest, RoundingHalvesAwayFromZero) {
  struct Case {
    float in;
    int out;
  };
  const Case kCases[] = {{31.5f, 32}, {-2.5f, -3}, {2.4f, 2}, {-0.4f, 0}, {0.5f, 1}, {1e30f, 2147483647}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(gfxSprite::s_round(c.in), c.out);
  }
  // Through a material: "Width" 31.5 measures 32.
  writeImage("img.png", 8, 8);
  gfxSprite* s = sprite(writeText("w.spr", R"(gfxSprite W {
	gfxSprite::Material M { Image = ~./img.png; Width = 31.5; Height = -2.5; }
	gfxSprite::Anim A { gfxSprite::SubAnim S { gfxSprite::Frame { Material = "M"; } } }
})"));
  ASSERT_NE(s, nullptr) << logText();
  Vec2f dims;
  ASSERT_TRUE(s->getFrameDims(0, 0, 0, dims));
  EXPECT_EQ(dims.x, 32.0f);
  EXPECT_EQ(dims.y, -3.0f);
}

TEST_F(SpriteTest, ImplicitSpriteIsTheWholeImage) {
  const std::string image = writeImage("icon.png", 24, 12);
  EXPECT_TRUE(gfxSprite::s_isSpriteFile("a/b.SPR"));
  EXPECT_FALSE(gfxSprite::s_isSpriteFile("a.spr/b.png"));
  EXPECT_FALSE(gfxSprite::s_isSpriteFile("spr"));
  gfxSprite* s = sprite(image);
  ASSERT_NE(s, nullptr) << logText();
  EXPECT_EQ(s->getAnimId("Icon"), -1);
  Vec2f dims;
  ASSERT_TRUE(s->getFrameDims(0, 0, 0, dims));
  EXPECT_EQ(dims.x, 24.0f);
  EXPECT_EQ(dims.y, 12.0f);
  // The same image is the same sprite.
  AssetPtr<gfxSprite> again;
  ASSERT_TRUE(gfxInterface::createSprite(gfxSprite::s_createInfo(image.c_str(), nullptr), &again));
  EXPECT_EQ(again.get(), s);
  gfxInterface::releaseSprite(&again);
  // A dynamic info without an inner info makes nothing.
  AssetPtr<gfxSprite> none;
  EXPECT_FALSE(gfxInterface::createSprite(new gfxSprite::DynamicInfo(), &none));
  EXPECT_TRUE(none.isEmpty());
}

TEST_F(SpriteTest, DynamicSpriteHasTexturesWithoutPixels) {
  // A dynamic sprite's material needs no image: its texture waits for pixels.
  const std::string path = writeText("dyn.spr", R"(gfxSprite D {
	gfxSprite::Material M { }
	gfxSprite::Anim A { gfxSprite::SubAnim S { gfxSprite::Frame { } } }
})");
  EXPECT_EQ(sprite(path), nullptr);  // not dynamic: refused
  AssetPtr<gfxSprite> dyn;
  ASSERT_TRUE(gfxInterface::createSprite(new gfxSprite::DynamicInfo(gfxSprite::s_createInfo(path.c_str(), nullptr)),
                                         &dyn))
      << logText();
  Vec2f dims{-1, -1};
  ASSERT_TRUE(dyn->getFrameDims(0, 0, 0, dims));
  EXPECT_EQ(dims.x, 0.0f);  // no pixels yet
  gfxAssetTexture2d* texture = nullptr;
  Rectf rect;
  ASSERT_TRUE(dyn->getFrameData(0, 0, 0, &texture, rect, nullptr, nullptr, nullptr));
  EXPECT_NE(texture, nullptr);
  EXPECT_TRUE(dyn->alphaTest({3, 3}, 0, 0, 0));  // no alpha map: everything hits
  gfxInterface::releaseSprite(&dyn);
}

TEST_F(SpriteTest, BadFilesAreRefused) {
  writeImage("img.png", 8, 8);
  struct Case {
    const char* name;
    const char* text;
    const char* logged;
  };
  const Case kCases[] = {
      {"root.spr", "objTree Sheet { }", ""},
      {"material.spr", R"(gfxSprite S {
	gfxSprite::Material M { Image = ~./img.png; }
	gfxSprite::Anim A { gfxSprite::SubAnim S { gfxSprite::Frame { Material = "Missing"; } } }
})",
       "Failed to find material Missing."},
      {"noimage.spr", R"(gfxSprite S { gfxSprite::Material M { } })", "names no image"},
      {"missingimage.spr", R"(gfxSprite S { gfxSprite::Material M { Image = ~./none.png; } })", ""},
      {"empty.spr", "", ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(sprite(writeText(c.name, c.text)), nullptr);
    EXPECT_NE(logText().find(c.logged), std::string::npos) << logText();
  }
  EXPECT_EQ(sprite(dir + "/absent.spr"), nullptr);
  // Sizes that are not numbers are not taken: the texture's own size stands.
  gfxSprite* s = sprite(writeText("text.spr", R"(gfxSprite S {
	gfxSprite::Material M { Image = ~./img.png; Width = "wide"; }
	gfxSprite::Anim A { gfxSprite::SubAnim S { gfxSprite::Frame { } } }
	objTree Stranger { }
})"));
  ASSERT_NE(s, nullptr) << logText();
  Vec2f dims;
  ASSERT_TRUE(s->getFrameDims(0, 0, 0, dims));
  EXPECT_EQ(dims.x, 8.0f);
}

}  // namespace
