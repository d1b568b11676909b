// The sprite and text drawables' records and caches on device-less sprites:
// what each record compares, the texture scales of wrapped materials, the
// texture a list takes, the sprite line's rebuild rule, and the text's glyph
// runs and colours.
#include <vector>

#include "gfx/sg/sgFastSprite.h"
#include "gfx/sg/sgSprite.h"
#include "gfx/sg/sgSpriteLine.h"
#include "gfx/sg/sgText.h"
#include "sprite/SpriteTestSupport.h"

namespace {

const char* kSheet = R"(gfxSprite Sheet
{
	gfxSprite::Material Tile
	{
		Image = ~./tile.png;
		AddressWrapU = true;
	}
	gfxSprite::Material Other
	{
		Image = ~./other.png;
		Filter = false;
	}
	gfxSprite::Anim Main
	{
		gfxSprite::SubAnim Body
		{
			gfxSprite::Frame { Material = "Tile"; }
			gfxSprite::Frame { Material = "Tile"; Rect = [0.0, 0.0, 0.5, 1.0]; }
		}
		gfxSprite::SubAnim Cap
		{
			gfxSprite::Frame { Material = "Other"; Rect = [0.0, 0.0, 0.25, 1.0]; }
		}
	}
}
)";

// Two glyph textures: 'a' and 'c' on the first, 'b' on the second.
const char* kFont = R"(gfxFont Test
{
	gfxSprite::Material First { Image = ~./first.png; }
	gfxSprite::Material Second { Image = ~./second.png; }
	gfxFont::Anim Size
	{
		gfxFont::Char A { Value = 'a'; gfxSprite::Frame { Material = "First"; Rect = [0.0, 0.0, 0.5, 1.0]; } }
		gfxFont::Char B { Value = 'b'; gfxSprite::Frame { Material = "Second"; } }
		gfxFont::Char C { Value = 'c'; gfxSprite::Frame { Material = "First"; Rect = [0.5, 0.0, 1.0, 1.0]; } }
	}
}
)";

class SpriteDraw : public SpriteTest {
protected:
  void SetUp() override {
    SpriteTest::SetUp();
    writeImage("tile.png", 32, 16);
    writeImage("other.png", 32, 16);
    ASSERT_NE(sheet = sprite(writeText("sheet.spr", kSheet)), nullptr) << logText();
  }
  gfxSprite* sheet = nullptr;
};

TEST_F(SpriteDraw, SpriteComparesItsRectangleAndTilesWrappedTextures) {
  sg::Sprite::Data d;
  Rectf rect{0, 0, 96, 16};
  int32_t anim = 0, sub = 0, frame = 0;
  d.rectSrc = &rect;
  d.spriteSrc = &sprites.back();
  d.animSrc = &anim;
  d.subSrc = &sub;
  d.frameSrc = &frame;
  auto* node = static_cast<sg::Sprite*>(d._alloc());
  d._sync();
  ASSERT_NE(node->m_texture.get(), nullptr);
  EXPECT_FLOAT_EQ(node->m_scaleU, 3.0f);  // 96 units over 32 texels
  EXPECT_FLOAT_EQ(node->m_scaleV, 1.0f);  // only U wraps: V keeps its scale
  EXPECT_TRUE(node->m_filter);
  // Moving by one unit re-caches, though the frame is the same.
  rect = {1, 0, 65, 16};
  d._sync();
  EXPECT_FLOAT_EQ(node->m_scaleU, 2.0f);
  // A frame of the unwrapped material resets both scales; an index out of
  // range leaves no texture.
  sub = 1;
  d._sync();
  EXPECT_FALSE(node->m_filter);
  EXPECT_FLOAT_EQ(node->m_scaleU, 1.0f);
  EXPECT_FLOAT_EQ(node->m_scaleV, 1.0f);
  frame = 3;
  d._sync();
  EXPECT_EQ(node->m_texture.get(), nullptr);
  EXPECT_EQ(node->getTextureId(), -1);
  delete node;
}

TEST_F(SpriteDraw, FastSpriteDoesNotCompareItsRectangle) {
  sg::FastSprite::Data d;
  Rectf rect{0, 0, 10, 10};
  int8_t anim = 0, sub = 0;
  uint16_t frame = 1;
  d.rectSrc = &rect;
  d.spriteSrc = &sprites.back();
  d.animSrc = &anim;
  d.subSrc = &sub;
  d.frameSrc = &frame;
  auto* node = static_cast<sg::FastSprite*>(d._alloc());
  d._sync();
  ASSERT_NE(node->m_texture.get(), nullptr);
  EXPECT_EQ(node->m_texRect, (Rectf{0, 0, 0.5f, 1}));
  node->m_texRect = {9, 9, 9, 9};  // marks whether the next sync re-caches
  rect = {5, 5, 15, 15};
  d._sync();
  EXPECT_EQ(node->m_texRect, (Rectf{9, 9, 9, 9}));
  frame = 0;
  d._sync();
  EXPECT_EQ(node->m_texRect, (Rectf{0, 0, 1, 1}));
  delete node;
}

TEST_F(SpriteDraw, ListTakesTheTextureOfItsLastEntry) {
  sg::SpriteList::Data d;
  int32_t anim = 0;
  std::vector<sg::SpriteList::Entry> entries = {
      {{0, 0, 8, 8}, 0, 0}, {{8, 0, 16, 8}, 0, 1}, {{16, 0, 24, 8}, 1, 0}};
  d.spriteSrc = &sprites.back();
  d.animSrc = &anim;
  d.entries = entries.data();
  d.entryCount = 3;
  auto* node = static_cast<sg::SpriteList*>(d._alloc());
  d._sync();
  ASSERT_EQ(node->m_count, 3);
  gfxAssetTexture2d* other = nullptr;
  Rectf r{};
  ASSERT_TRUE(sheet->getFrameData(0, 1, 0, &other, r, nullptr, nullptr, nullptr));
  EXPECT_EQ(node->m_texture.get(), other);
  EXPECT_EQ(node->m_cache[1].texRect, (Rectf{0, 0, 0.5f, 1}));
  EXPECT_EQ(node->m_cache[2].rect, (Rectf{16, 0, 24, 8}));
  // The owner shrinks its array and flags only a change: the refresh reads
  // no entry past the new count.
  entries.resize(1);
  entries.shrink_to_fit();
  d.entries = entries.data();
  d.entryCount = 1;
  entries[0].rect = {1, 1, 2, 2};
  d.changed = true;
  d._sync();
  EXPECT_EQ(node->m_cache[0].rect, (Rectf{1, 1, 2, 2}));
  EXPECT_FALSE(d.changed);
  d.rebuild = true;
  d._sync();
  EXPECT_EQ(node->m_count, 1);
  d.entryCount = -5;  // a bad count caches nothing
  d.rebuild = true;
  d._sync();
  EXPECT_EQ(node->m_count, 0);
  delete node;
}

TEST_F(SpriteDraw, SpriteLineRebuildsOnIndicesAndFlagsOnly) {
  sg::SpriteLine::Data d;
  int32_t anim = 0, start = 1, body = 0, end = -1, frame = 0;
  float thickness = 8.0f, length = 100.0f;
  std::vector<sg::SpriteLine::Point> points = {{{0, 0, 0}, {1, 1, 1, 1}}, {{100, 0, 0}, {1, 1, 1, 1}}};
  d.spriteSrc = &sprites.back();
  d.animSrc = &anim;
  d.startSrc = &start;
  d.bodySrc = &body;
  d.endSrc = &end;
  d.frameSrc = &frame;
  d.thicknessSrc = &thickness;
  d.lengthSrc = &length;
  d.up = {0, 0, 1};
  d.points = points.data();
  d.pointCount = 2;
  auto* node = static_cast<sg::SpriteLine*>(d._alloc());
  d._sync();
  ASSERT_EQ(node->m_nodeCount, 2);
  ASSERT_NE(node->m_startCap, nullptr);
  EXPECT_EQ(node->m_endCap, nullptr);
  // Body frame 16 high at thickness 8: the 8 x 16 cap frame reaches 4 back.
  EXPECT_NEAR(node->m_startCap->v[0].pos.x, -4.0f, 1e-4f);
  EXPECT_NEAR(node->m_startCap->v[3].pos.y, -4.0f, 1e-4f);
  EXPECT_EQ(node->m_startCap->v[3].u, 0.25f);
  // Without a flag or a changed index nothing is rebuilt.
  const sg::SpriteLine::Node* before = node->m_nodes;
  points[1].pos = {50, 0, 0};
  d._sync();
  EXPECT_EQ(node->m_nodes, before);
  EXPECT_NEAR(node->m_nodes[1].a.x, 100.0f, 1e-4f);
  end = 1;
  d._sync();
  EXPECT_NE(node->m_endCap, nullptr);
  EXPECT_NEAR(node->m_nodes[1].a.x, 50.0f, 1e-4f);
  // One point, or a bad count: no nodes, and the texture stays.
  d.pointCount = 1;
  d.rebuild = true;
  d._sync();
  EXPECT_EQ(node->m_nodes, nullptr);
  EXPECT_EQ(node->m_startCap, nullptr);
  EXPECT_NE(node->m_texture.get(), nullptr);
  d.pointCount = -3;
  d.rebuild = true;
  d._sync();
  EXPECT_EQ(node->m_nodeCount, 0);
  delete node;
}

class TextDraw : public SpriteDraw {
protected:
  void SetUp() override {
    SpriteDraw::SetUp();
    writeImage("first.png", 16, 16);
    writeImage("second.png", 16, 16);
    ASSERT_NE(f = font(writeText("test.fnt", kFont)), nullptr) << logText();
    fontRef = fonts.back();
    d.fontSrc = &fontRef;
    d.colourSrc = &colour;
    d.inheritedSrc = &inherited;
    node = static_cast<sg::Text*>(d._alloc());
  }
  void TearDown() override {
    delete node;
    SpriteDraw::TearDown();
  }
  void setText(const char* text) {
    chars.clear();
    for (const char* p = text; *p; ++p) {
      const float x = float(chars.size()) * 10.0f;
      chars.push_back({uint32_t(uint8_t(*p)), {x, 0, x + 10, 16}, {1, 1, 1, 1}, 0, 0, 0});
    }
    d.chars = chars.data();
    d.charCount = uint32_t(chars.size());
    d.rebuild = true;
  }
  // (layer, texture material index, glyph count) of each run, in order.
  std::vector<std::vector<int>> runs() const {
    std::vector<std::vector<int>> out;
    gfxAssetTexture2d* first = nullptr;
    Rectf r{};
    f->getCharData(0, 'a', 0, &first, r, nullptr);
    for (const sg::Text::Run* run = node->getRuns(); run; run = run->next)
      out.push_back({run->layer, run->texture.get() == first ? 0 : 1, run->count});
    return out;
  }

  gfxFont* f = nullptr;
  AssetRef fontRef;
  RGBAf colour{1, 1, 1, 1}, inherited{1, 1, 1, 1};
  std::vector<sg::Text::Char> chars;
  sg::Text::Data d;
  sg::Text* node = nullptr;
};

TEST_F(TextDraw, RunsPerLayerAndTexture) {
  using Runs = std::vector<std::vector<int>>;
  setText("acacacacac");
  d._sync();
  EXPECT_EQ(runs(), (Runs{{0, 0, 10}}));
  // Alternating textures: two runs, the second texture's in front.
  setText("ababab");
  d._sync();
  EXPECT_EQ(runs(), (Runs{{0, 1, 3}, {0, 0, 3}}));
  // A shadow at layer -1 goes first, a layer 1 after the head.
  setText("ab");
  const sg::Text::LayerEntry layers[] = {{-1, chars.data()}, {1, chars.data()}};
  d.layers = layers;
  d.layerCount = 2;
  d._sync();
  EXPECT_EQ(runs(), (Runs{{-1, 1, 1}, {1, 1, 1}, {1, 0, 1}, {-1, 0, 1}, {0, 1, 1}, {0, 0, 1}}));
  // A character no font supplies still makes a glyph, in a run without texture.
  setText("z");
  d.layerCount = 0;
  d._sync();
  ASSERT_NE(node->getRuns(), nullptr);
  EXPECT_EQ(node->getRuns()->texture.get(), nullptr);
  EXPECT_EQ(node->getRuns()->count, 1);
}

TEST_F(TextDraw, ColoursAndRecolourKeepTheRuns) {
  setText("ab");
  chars[0].flags = sg::Text::CHAR_OWN_COLOUR;
  chars[0].colour = {1, 0, 0, 0.5f};
  colour = {1, 1, 1, 0.8f};
  inherited = {1, 1, 1, 0.5f};
  d._sync();
  const sg::Text::Run* head = node->getRuns();
  ASSERT_NE(head, nullptr);
  ASSERT_NE(head->next, nullptr);
  const sg::Text::Glyph* own = head->next->first;  // 'a', the first texture's run
  EXPECT_FLOAT_EQ(own->colour.r, 1.0f);
  EXPECT_FLOAT_EQ(own->colour.g, 0.0f);
  EXPECT_FLOAT_EQ(own->colour.a, 0.2f);
  EXPECT_EQ(head->first->colour, (RGBAf{1, 1, 1, 0.4f}));
  // Recolour: the same runs and glyphs, colours and rectangles recomputed.
  colour = {0, 1, 0, 1};
  chars[1].rect = {50, 0, 60, 16};
  d.recolour = true;
  d._sync();
  EXPECT_EQ(node->getRuns(), head);
  EXPECT_EQ(head->next->first, own);
  EXPECT_EQ(head->first->colour, (RGBAf{0, 1, 0, 0.5f}));
  EXPECT_EQ(head->first->rect, (Rectf{50, 0, 60, 16}));
  EXPECT_FALSE(d.recolour);
}

}  // namespace
