// Sprite images packed into pages: where the skyline packer puts areas, the
// border that repeats a sheet's edge texels, the materials that keep their
// own textures, one sheet shared by two sprites, and pages freed with their
// last sheet; frame sizes and the alpha test answer as for an own texture.
#include "SpriteTestSupport.h"
#include "gfx/img/imgData.h"
#include "gfx/sprite/gfxSpriteAtlas.h"
#include "platform/asset/AssetFactory.h"

namespace {

TEST(SpriteAtlasPacker, PlacesLowestThenLeftmost) {
  gfxSpriteAtlas::Packer packer(8, 8);
  struct Case {
    uint32_t w, h;
    bool ok;
    uint32_t x, y;
  };
  const Case kCases[] = {
      {4, 4, true, 0, 0},
      {4, 2, true, 4, 0},   // beside the first: lower than on top of it
      {4, 2, true, 4, 2},
      {8, 2, true, 0, 4},   // across both columns, on the higher of them
      {2, 2, true, 0, 6},
      {8, 4, false, 0, 0},  // too tall for what is left
      {6, 2, true, 2, 6},
      {1, 1, false, 0, 0},  // full
      {9, 1, false, 0, 0},  // wider than the page
      {0, 1, false, 0, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
    uint32_t x = 99, y = 99;
    ASSERT_EQ(packer.place(c.w, c.h, x, y), c.ok);
    if (!c.ok) continue;
    EXPECT_EQ(x, c.x);
    EXPECT_EQ(y, c.y);
  }
}

TEST(SpriteAtlasPages, FirstIsWholeLaterOnesHoldTheirFirstArea) {
  struct Case {
    bool first;
    uint32_t w, h, pw, ph;
  };
  const Case kCases[] = {
      {true, 10, 10, 2048, 2048},   // the first, whatever it holds
      {false, 10, 10, 512, 512},    // a quarter of the side at least
      {false, 602, 226, 1024, 512},
      {false, 2048, 130, 2048, 512},
      {false, 66, 2048, 512, 2048},
      {false, 1025, 2048, 2048, 2048},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.first << " " << c.w << "x" << c.h);
    uint32_t pw = 0, ph = 0;
    gfxSpriteAtlas::s_pageSizeFor(2048, c.first, c.w, c.h, pw, ph);
    EXPECT_EQ(pw, c.pw);
    EXPECT_EQ(ph, c.ph);
  }
  uint32_t pw = 0, ph = 0;
  gfxSpriteAtlas::s_pageSizeFor(100, false, 30, 60, pw, ph);  // not a power of two: never past the side
  EXPECT_EQ(pw, 50u);
  EXPECT_EQ(ph, 100u);
}

// Opaque left of x 6 only.
bool leftPart(unsigned x, unsigned) { return x < 6; }

const char* kSheets = R"(gfxSprite Sheets
{
	gfxSprite::Material A { Image = ~./a.png; MipMaps = false; Width = 60.0; }
	gfxSprite::Material B { Image = ~./b.png; MipMaps = false; }
	gfxSprite::Material Nearest { Image = ~./c.png; MipMaps = false; Filter = false; }
	gfxSprite::Material Mipped { Image = ~./c.png; }
	gfxSprite::Material Wrapped { Image = ~./c.png; MipMaps = false; AddressWrapV = true; }
	gfxSprite::Material Wide { Image = ~./wide.png; MipMaps = false; }
	gfxSprite::Material Full { Image = ~./full.png; MipMaps = false; }
	gfxSprite::Anim Packed
	{
		gfxSprite::SubAnim S
		{
			gfxSprite::Frame { Material = "A"; Rect = [0.5, 0.25, 1.0, 1.0]; }
			gfxSprite::Frame { Material = "B"; }
			gfxSprite::Frame { Material = "Full"; }
		}
	}
	gfxSprite::Anim Own
	{
		gfxSprite::SubAnim S
		{
			gfxSprite::Frame { Material = "Nearest"; }
			gfxSprite::Frame { Material = "Mipped"; }
			gfxSprite::Frame { Material = "Wrapped"; }
			gfxSprite::Frame { Material = "Wide"; }
		}
	}
}
)";

const char* kAgain = R"(gfxSprite Again
{
	gfxSprite::Material A { Image = ~./a.png; MipMaps = false; }
	gfxSprite::Anim Packed { gfxSprite::SubAnim S { gfxSprite::Frame { Material = "A"; } } }
}
)";

TEST_F(SpriteTest, PlainFilteredImagesShareAPageWithBorders) {
  writeImage("a.png", 12, 8, leftPart);
  writeImage("b.png", 5, 3);
  writeImage("c.png", 4, 4);
  writeImage("wide.png", gfxSpriteAtlas::kPageSize - 1, 2);  // with its border, wider than a page
  writeImage("full.png", gfxSpriteAtlas::kPageSize, 2);      // edge to edge, no border across
  gfxSprite* s = sprite(writeText("sheets.spr", kSheets));
  ASSERT_NE(s, nullptr) << logText();
  gfxSpriteAtlas* atlas = module->getSpriteAtlas();
  ASSERT_NE(atlas, nullptr);
  EXPECT_EQ(atlas->getSheetCount(), 3);
  EXPECT_EQ(atlas->getPageCount(), 1);

  gfxAssetTexture2d* a = nullptr;
  gfxAssetTexture2d* b = nullptr;
  Rectf ra, rb;
  ASSERT_TRUE(s->getFrameData(0, 0, 0, &a, ra, nullptr, nullptr, nullptr));
  ASSERT_TRUE(s->getFrameData(0, 0, 1, &b, rb, nullptr, nullptr, nullptr));
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a, b);
  const float page = float(gfxSpriteAtlas::kPageSize);
  EXPECT_EQ(a->getWidth(), gfxSpriteAtlas::kPageSize);
  // The first sheet sits inside its border at (1, 1); the frame is its
  // right three quarters of the lower part.
  EXPECT_EQ(ra, (Rectf{7 / page, 3 / page, 13 / page, 9 / page}));
  EXPECT_EQ(rb.x1 - rb.x0, 5 / page);
  EXPECT_EQ(rb.y1 - rb.y0, 3 / page);
  // The file's rectangle, sizes and hit test are the image's own.
  EXPECT_EQ(s->getFrame(0, 0, 0)->m_rect, (Rectf{0.5f, 0.25f, 1.0f, 1.0f}));
  Vec2f dims;
  ASSERT_TRUE(s->getFrameDims(0, 0, 0, dims));
  EXPECT_EQ(dims.x, 30.0f);  // "Width" 60 over the half
  EXPECT_EQ(dims.y, 6.0f);
  // The frame starts at texel 6 (the first clear one), 5 units a texel:
  // x 2.4 reads texel 6, x -3 texel 5 (opaque); B is opaque everywhere.
  EXPECT_FALSE(s->alphaTest({2.4f, 1}, 0, 0, 0));
  EXPECT_TRUE(s->alphaTest({-3.0f, 1}, 0, 0, 0));
  EXPECT_FALSE(s->alphaTest({2.4f, 100}, 0, 0, 0));
  EXPECT_TRUE(s->alphaTest({4.0f, 2}, 0, 0, 1));

  // The page keeps no texels of its own: each sheet painted its area, and
  // its picture, made from them, holds the image with its edge texels
  // repeated around it.
  EXPECT_EQ(a->getAreaCount(), 3);
  img::Data pixels;
  ASSERT_TRUE(a->getImageData(&pixels, nullptr));
  const gfxSpriteAtlas::Sheet* sheet = s->getFrame(0, 0, 0)->m_material->getSheet();
  ASSERT_NE(sheet, nullptr);
  const auto texel = [&](int x, int y) {
    const uint8_t* p = pixels.data + size_t(y) * pixels.pitch + size_t(x) * 4;
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
  };
  const int x0 = int(sheet->x), y0 = int(sheet->y), x1 = x0 + 11, y1 = y0 + 7;
  EXPECT_NE(texel(x0, y0), texel(x1, y1));
  struct Edge {
    int x, y, fromX, fromY;
  };
  const Edge kEdges[] = {
      {x0 - 1, y0 - 1, x0, y0}, {x0 + 3, y0 - 1, x0 + 3, y0}, {x1 + 1, y0 - 1, x1, y0}, {x0 - 1, y0 + 4, x0, y0 + 4},
      {x1 + 1, y0 + 4, x1, y0 + 4}, {x0 - 1, y1 + 1, x0, y1}, {x0 + 5, y1 + 1, x0 + 5, y1}, {x1 + 1, y1 + 1, x1, y1},
  };
  for (const Edge& e : kEdges) {
    SCOPED_TRACE(testing::Message() << e.x << "," << e.y);
    EXPECT_EQ(texel(e.x, e.y), texel(e.fromX, e.fromY));
  }
  // The page-wide image lies on top of the others from the left edge, with
  // its rows repeated above and below.
  const gfxSpriteAtlas::Sheet* full = s->getFrame(0, 0, 2)->m_material->getSheet();
  ASSERT_NE(full, nullptr);
  EXPECT_EQ(full->getTexture(), a);
  EXPECT_EQ(full->x, 0u);
  EXPECT_EQ(full->y, 11u);  // A's 8 rows and border below
  const int last = int(gfxSpriteAtlas::kPageSize) - 1;
  for (int x : {0, 1000, last}) {
    SCOPED_TRACE(x);
    EXPECT_EQ(texel(x, 10), texel(x, 11));
    EXPECT_EQ(texel(x, 13), texel(x, 12));
    EXPECT_NE(texel(x, 11), texel(x, 12));
  }
  Rectf rf;
  ASSERT_TRUE(s->getFrameData(0, 0, 2, nullptr, rf, nullptr, nullptr, nullptr));
  EXPECT_EQ(rf, (Rectf{0, 11 / page, 1, 13 / page}));

  // Nearest sampling, mip maps, wrapping and an image wider than a page
  // keep textures of their own.
  for (int frame = 0; frame < 4; ++frame) {
    SCOPED_TRACE(frame);
    gfxAssetTexture2d* own = nullptr;
    Rectf r;
    ASSERT_TRUE(s->getFrameData(1, 0, frame, &own, r, nullptr, nullptr, nullptr));
    ASSERT_NE(own, nullptr);
    EXPECT_NE(own, a);
    EXPECT_EQ(r, (Rectf{0, 0, 1, 1}));
    EXPECT_EQ(s->getFrameImageTexture(1, 0, frame), own);
  }
  // Drawers with their own coordinates get a texture of the image alone.
  gfxAssetTexture2d* alone = s->getFrameImageTexture(0, 0, 0);
  ASSERT_NE(alone, nullptr);
  EXPECT_NE(alone, a);
  EXPECT_EQ(alone->getWidth(), 12u);
}

const char* kLate = R"(gfxSprite Late
{
	gfxSprite::Material Row { Image = ~./row.png; MipMaps = false; }
	gfxSprite::Material Column { Image = ~./column.png; MipMaps = false; }
	gfxSprite::Material Column2 { Image = ~./column2.png; MipMaps = false; }
	gfxSprite::Material Small { Image = ~./small.png; MipMaps = false; }
	gfxSprite::Material Broad { Image = ~./broad.png; MipMaps = false; }
	gfxSprite::Anim A
	{
		gfxSprite::SubAnim S
		{
			gfxSprite::Frame { Material = "Row"; }
			gfxSprite::Frame { Material = "Column"; }
			gfxSprite::Frame { Material = "Column2"; }
			gfxSprite::Frame { Material = "Small"; }
			gfxSprite::Frame { Material = "Broad"; }
		}
	}
}
)";

// A page-wide row fills the first page's top; a page-tall column cannot go
// beside it and gets a page of its own, as narrow as holds it; a second
// column shares that page; a small sheet goes back into the first page; one
// too tall for the first page and too wide for the room left in the narrow
// one gets a third.
TEST_F(SpriteTest, PagesAfterTheFirstAreSizedToTheirSheets) {
  const uint32_t side = gfxSpriteAtlas::kPageSize;
  writeImage("row.png", side, 2);
  writeImage("column.png", 100, side);
  writeImage("column2.png", 200, side);
  writeImage("small.png", 5, 3);
  writeImage("broad.png", 300, side - 2);
  gfxSprite* s = sprite(writeText("late.spr", kLate));
  ASSERT_NE(s, nullptr) << logText();
  gfxSpriteAtlas* atlas = module->getSpriteAtlas();
  EXPECT_EQ(atlas->getPageCount(), 3);
  struct Expect {
    int page;  // index into pages below
    uint32_t x, y;
  };
  const Expect kWhere[] = {{0, 0, 1}, {1, 1, 0}, {1, 103, 0}, {0, 1, 5}, {2, 1, 1}};
  gfxAssetTexture2d* pages[3] = {};
  const uint32_t sizes[3][2] = {{side, side}, {512, side}, {512, side}};
  for (int f = 0; f < 5; ++f) {
    SCOPED_TRACE(f);
    const gfxSpriteAtlas::Sheet* sheet = s->getFrame(0, 0, uint16_t(f))->m_material->getSheet();
    ASSERT_NE(sheet, nullptr);
    const Expect& e = kWhere[f];
    if (!pages[e.page]) pages[e.page] = sheet->getTexture();
    EXPECT_EQ(sheet->getTexture(), pages[e.page]);
    EXPECT_EQ(sheet->x, e.x);
    EXPECT_EQ(sheet->y, e.y);
    EXPECT_EQ(pages[e.page]->getWidth(), sizes[e.page][0]);
    EXPECT_EQ(pages[e.page]->getHeight(), sizes[e.page][1]);
    // Texture coordinates are the page's own.
    Rectf r;
    ASSERT_TRUE(s->getFrameData(0, 0, uint16_t(f), nullptr, r, nullptr, nullptr, nullptr));
    EXPECT_EQ(r.x0, float(e.x) / float(sizes[e.page][0]));
    EXPECT_EQ(r.y1, float(e.y + sheet->height) / float(sizes[e.page][1]));
  }
  EXPECT_NE(pages[1], pages[2]);
}

// The images of kSheets, each small enough for a page.
struct SmallImage {
  const char* name;
  unsigned w, h;
};
const SmallImage kSmallImages[] = {{"a.png", 12, 8}, {"b.png", 5, 3}, {"c.png", 4, 4}, {"wide.png", 4, 4}, {"full.png", 4, 4}};

TEST_F(SpriteTest, SheetSharedBySpritesGoesWithTheLastOne) {
  for (const SmallImage& i : kSmallImages) writeImage(i.name, i.w, i.h);
  gfxSpriteAtlas* atlas = module->getSpriteAtlas();
  ASSERT_NE(atlas, nullptr);
  AssetPtr<gfxSprite> first, second;
  ASSERT_TRUE(gfxInterface::createSprite(gfxSprite::s_createInfo(writeText("sheets.spr", kSheets).c_str(), nullptr),
                                         &first))
      << logText();
  ASSERT_TRUE(gfxInterface::createSprite(gfxSprite::s_createInfo(writeText("again.spr", kAgain).c_str(), nullptr),
                                         &second))
      << logText();
  // a.png, b.png, full.png and (now small enough) wide.png: a.png once for
  // both.
  EXPECT_EQ(atlas->getSheetCount(), 4);
  gfxAssetTexture2d* t1 = nullptr;
  gfxAssetTexture2d* t2 = nullptr;
  Rectf r1, r2;
  ASSERT_TRUE(first.get()->getFrameData(0, 0, 0, &t1, r1, nullptr, nullptr, nullptr));
  ASSERT_TRUE(second.get()->getFrameData(0, 0, 0, &t2, r2, nullptr, nullptr, nullptr));
  EXPECT_EQ(t1, t2);
  // One sheet: the first frame is its right half.
  EXPECT_FLOAT_EQ(r1.x0 - (r1.x1 - r1.x0), r2.x0);
  EXPECT_EQ(r1.x1, r2.x1);

  gfxInterface::releaseSprite(&first);
  module->getSpriteFactory()->update(true);
  EXPECT_EQ(atlas->getSheetCount(), 1);
  EXPECT_EQ(atlas->getPageCount(), 1);
  gfxInterface::releaseSprite(&second);
  module->getSpriteFactory()->update(true);
  EXPECT_EQ(atlas->getSheetCount(), 0);
  EXPECT_EQ(atlas->getPageCount(), 0);
}

// A sheet no sprite names any more keeps its place while its page holds
// others in use: the next sprite naming its image takes that area as it is,
// painted, where each showing of an effect took a new area and filled pages.
TEST_F(SpriteTest, SheetLetGoIsTakenAgainInItsPlace) {
  for (const SmallImage& i : kSmallImages) writeImage(i.name, i.w, i.h);
  gfxSpriteAtlas* atlas = module->getSpriteAtlas();
  ASSERT_NE(atlas, nullptr);
  const std::string sheets = writeText("sheets.spr", kSheets), again = writeText("again.spr", kAgain);
  AssetPtr<gfxSprite> first, second;
  ASSERT_TRUE(gfxInterface::createSprite(gfxSprite::s_createInfo(sheets.c_str(), nullptr), &first)) << logText();
  const gfxSpriteAtlas::Sheet* b = first.get()->getFrame(0, 0, 1)->m_material->getSheet();
  ASSERT_NE(b, nullptr);
  gfxAssetTexture2d* page = b->getTexture();
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->getAreaCount(), 4);
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    ASSERT_TRUE(gfxInterface::createSprite(gfxSprite::s_createInfo(again.c_str(), nullptr), &second)) << logText();
    gfxAssetTexture2d* t = nullptr;
    Rectf r;
    ASSERT_TRUE(second.get()->getFrameData(0, 0, 0, &t, r, nullptr, nullptr, nullptr));
    EXPECT_EQ(t, page);
    gfxInterface::releaseSprite(&first);
    module->getSpriteFactory()->update(true);
    // a.png stays with the second sprite; the others are kept, not in use.
    EXPECT_EQ(atlas->getSheetCount(), 1);
    EXPECT_EQ(atlas->getPageCount(), 1);
    ASSERT_TRUE(gfxInterface::createSprite(gfxSprite::s_createInfo(sheets.c_str(), nullptr), &first)) << logText();
    EXPECT_EQ(first.get()->getFrame(0, 0, 1)->m_material->getSheet(), b);
    EXPECT_EQ(b->x, 1u + 12u + 2u);  // beside a.png and its border
    EXPECT_EQ(atlas->getSheetCount(), 4);
    EXPECT_EQ(page->getAreaCount(), 4);  // nothing painted again
    gfxInterface::releaseSprite(&second);
    module->getSpriteFactory()->update(true);
  }
  // The last sheet in use takes the page and the kept sheets with it.
  gfxInterface::releaseSprite(&first);
  module->getSpriteFactory()->update(true);
  EXPECT_EQ(atlas->getSheetCount(), 0);
  EXPECT_EQ(atlas->getPageCount(), 0);
  ASSERT_TRUE(gfxInterface::createSprite(gfxSprite::s_createInfo(again.c_str(), nullptr), &second)) << logText();
  EXPECT_EQ(atlas->getSheetCount(), 1);
  EXPECT_EQ(atlas->getPageCount(), 1);
  gfxInterface::releaseSprite(&second);
  module->getSpriteFactory()->update(true);
}

}  // namespace
