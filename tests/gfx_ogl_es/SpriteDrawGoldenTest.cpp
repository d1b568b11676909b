// The sprite and text drawables on the headless renderer: the vertices each
// records (6n - 2 for a list or a glyph run, 2n + 12 for a sprite line with
// caps, nothing at alpha 0), and the text, sprite-line and sprite-sheet
// scenes against their goldens; fast sprites of one texture sharing a draw.
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "GLFixture.h"
#include "GoldenImage.h"
#include "gfx/sg/sgFastSprite.h"
#include "gfx/sg/sgSprite.h"
#include "gfx/sg/sgSpriteLine.h"
#include "gfx/sg/sgText.h"
#include "gfx/submit/gfxSubmitter.h"
#include "support/gfx/gfxTestSceneText.h"
#include "support/gfx/gfxTestScenes.h"
#include "platform/file/File.h"
#include "platform/gv/gvFileFactory.h"
#include "platform/serial/gvObjSerial.h"

namespace {

// Absolute: the file layer reads relative names against the game's data.
std::string fixture(const char* name) {
  return std::filesystem::absolute(twgolden::goldenPath(std::string("sprite-draw/") + name)).string();
}

class SpriteDrawGL : public GLFixture {
protected:
  void SetUp() override {
    GLFixture::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    ASSERT_TRUE(gvObjSerial::install());
    files = new gvFileFactory();
    ASSERT_TRUE(gfxInterface::createSprite(gfxSprite::s_createInfo(fixture("line.spr").c_str(), nullptr), &sprite))
        << log.text();
    ASSERT_TRUE(gfxInterface::createFont(
        new gfxFont::Info(File::registerFilename(fixture("text.fnt").c_str(), false)), &font))
        << log.text();
    submitter = gfx->getRenderer()->getSubmitter();
    beginPrimary();
  }
  void TearDown() override {
    if (submitter) submitter->flush();
    gfxInterface::releaseSprite(&other);
    gfxInterface::releaseSprite(&sprite);
    gfxInterface::releaseFont(&font);
    GLFixture::TearDown();
    if (files) files->destroy();
  }
  // Vertex counts of the draws recorded since the last flush, in order.
  std::vector<int> recorded() const {
    std::vector<int> counts;
    for (const gfxSubmitter::Cmd* c = submitter->getFirstCmd(); c; c = c->next)
      if (c->type >= gfx::CMD_DRAW_UNTEXTURED)
        counts.push_back(static_cast<const gfxSubmitter::CmdDraw*>(c)->stream.vertexCount);
    return counts;
  }

  // Six overlapping, half-transparent fast sprites of two sheets (a a a b b
  // a) in one frame; with `apart` an untextured empty quad before each, so
  // no two are recorded one after the other. The screen and the frame's
  // draw calls.
  bool drawRun(bool apart, img::Data& screen, uint32_t& draws) {
    static const bool kRender = true;
    static const int8_t kAnim = 0, kSub = 0;
    static const uint16_t kFrame = 0;
    static const RGBAi kColour{255, 255, 255, 160};
    static const bool kOther[6] = {false, false, false, true, true, false};
    static const Rectf kRects[6] = {{20, 20, 180, 180},  {100, 60, 260, 220}, {180, 100, 340, 260},
                                    {60, 140, 220, 300}, {160, 30, 320, 190}, {240, 80, 400, 240}};
    gfxTestScene::ViewOwner view(Rectf{0.0f, 0.0f, 480.0f, 320.0f}, RGBAf{0.1f, 0.1f, 0.12f, 1.0f});
    gfxTestScene::Frames frames(module, gfx);
    auto* root = new gfxTestScene::QuadNode::Data();
    root->renderSrc = &kRender;
    view.root = root;
    if (!frames.realize(root, nullptr)) return false;
    for (int i = 0; i < 6; ++i) {
      if (apart) {
        auto* gap = new gfxTestScene::QuadNode::Data();
        gap->renderSrc = &kRender;
        gap->quads.push_back(gfxTestScene::quad(0, 0, 0, 0, {0, 0, 0, 0}));
        if (!frames.realize(gap, root)) return false;
      }
      auto* d = new sg::FastSprite::Data();
      d->renderSrc = &kRender;
      d->rectSrc = &kRects[i];
      d->spriteSrc = kOther[i] ? &other : &sprite;
      d->animSrc = &kAnim;
      d->subSrc = &kSub;
      d->frameSrc = &kFrame;
      d->colourSrc = &kColour;
      if (!frames.realize(d, root)) return false;
    }
    if (!frames.addView(view, nullptr) || !frames.frame() || !frames.read(screen)) return false;
    draws = gfx->getRenderer()->getRenderState()->getDrawCalls();
    return true;
  }

  AssetPtr<gfxSprite> sprite;
  AssetPtr<gfxSprite> other;
  AssetPtr<gfxFont> font;
  gfxSubmitter* submitter = nullptr;
  gvFileFactory* files = nullptr;
};

TEST_F(SpriteDrawGL, VertexCountsOfListsLinesAndRuns) {
  // A list of n entries: 6n - 2, one quad 4.
  RGBAf colour{1, 1, 1, 1};
  int32_t anim = 0;
  std::vector<sg::SpriteList::Entry> entries(5, sg::SpriteList::Entry{{0, 0, 8, 8}, 0, 0});
  sg::SpriteList::Data list;
  list.spriteSrc = &sprite;
  list.animSrc = &anim;
  list.colourSrc = &colour;
  list.entries = entries.data();
  auto* listNode = static_cast<sg::SpriteList*>(list._alloc());
  for (int32_t n : {1, 5}) {
    list.entryCount = n;
    list.rebuild = true;
    list._sync();
    ASSERT_TRUE(submitter->submit(gfx::CMD_DRAW_SPRITE_LIST, listNode));
  }
  // At alpha 0 nothing is recorded, and that is a success; 0.001 draws.
  colour.a = 0.0f;
  EXPECT_TRUE(submitter->submit(gfx::CMD_DRAW_SPRITE_LIST, listNode));
  colour.a = 0.001f;
  EXPECT_TRUE(submitter->submit(gfx::CMD_DRAW_SPRITE_LIST, listNode));
  EXPECT_EQ(recorded(), (std::vector<int>{4, 28, 28}));
  submitter->flush();

  // Sprite lines of n points: 2n, plus 6 for each cap.
  colour.a = 1.0f;
  int32_t start = 1, body = 0, end = 1, frame = 0;
  float thickness = 8.0f, length = 30.0f;
  const sg::SpriteLine::Point points[] = {
      {{0, 0, 0}, {1, 1, 1, 1}}, {{10, 0, 0}, {1, 1, 1, 1}}, {{10, 10, 0}, {1, 1, 1, 1}}, {{20, 10, 0}, {1, 1, 1, 1}}};
  sg::SpriteLine::Data line;
  line.spriteSrc = &sprite;
  line.animSrc = &anim;
  line.startSrc = &start;
  line.bodySrc = &body;
  line.endSrc = &end;
  line.frameSrc = &frame;
  line.colourSrc = &colour;
  line.thicknessSrc = &thickness;
  line.lengthSrc = &length;
  line.up = {0, 0, 1};
  line.points = points;
  line.pointCount = 4;
  auto* lineNode = static_cast<sg::SpriteLine*>(line._alloc());
  line._sync();
  ASSERT_TRUE(submitter->submit(gfx::CMD_DRAW_SPRITE_LINE, lineNode));
  start = end = -1;
  line._sync();
  ASSERT_TRUE(submitter->submit(gfx::CMD_DRAW_SPRITE_LINE, lineNode));
  line.pointCount = 1;  // draws nothing
  line.rebuild = true;
  line._sync();
  EXPECT_TRUE(submitter->submit(gfx::CMD_DRAW_SPRITE_LINE, lineNode));
  EXPECT_EQ(recorded(), (std::vector<int>{20, 8}));
  submitter->flush();

  // Glyph runs: ten glyphs on one texture, then a glyph on the second
  // texture (its run first); a run without texture is skipped but counted.
  sg::Text::Data text;
  std::vector<sg::Text::Char> chars;
  for (const char* p = "TOXLTOXLTODQ?"; *p; ++p) chars.push_back({uint32_t(*p), {0, 0, 8, 8}, {1, 1, 1, 1}, 0, 0, 0});
  text.fontSrc = &font;
  text.colourSrc = &colour;
  text.chars = chars.data();
  text.charCount = 10;
  auto* textNode = static_cast<sg::Text*>(text._alloc());
  text._sync();
  ASSERT_TRUE(submitter->submit(gfx::CMD_DRAW_TEXT, textNode));
  text.charCount = 11;
  text.rebuild = true;
  text._sync();
  ASSERT_TRUE(submitter->submit(gfx::CMD_DRAW_TEXT, textNode));
  EXPECT_EQ(recorded(), (std::vector<int>{58, 4, 58}));
  std::vector<int> parts;
  for (const gfxSubmitter::Cmd* c = submitter->getFirstCmd(); c; c = c->next)
    parts.push_back(static_cast<const gfxSubmitter::CmdDrawMulti*>(c)->part);
  EXPECT_EQ(parts, (std::vector<int>{0, 0, 1}));
  submitter->flush();
  delete listNode;
  delete lineNode;
  delete textNode;
}

TEST_F(SpriteDrawGL, FastSpritesOfOneTextureShareADrawAndDrawTheSamePicture) {
  const std::string sheet = std::filesystem::absolute(twgolden::goldenPath("sprite/sheet.spr")).string();
  ASSERT_TRUE(gfxInterface::createSprite(gfxSprite::s_createInfo(sheet.c_str(), nullptr), &other)) << log.text();
  img::Data joined, apart;
  uint32_t joinedDraws = 0, apartDraws = 0;
  ASSERT_TRUE(drawRun(false, joined, joinedDraws)) << log.text();
  ASSERT_TRUE(drawRun(true, apart, apartDraws)) << log.text();
  // One draw a run of one texture: a a a, b b, a.
  EXPECT_EQ(joinedDraws, 3u);
  EXPECT_EQ(apartDraws, 12u);
  ASSERT_EQ(joined.width, apart.width);
  ASSERT_EQ(joined.height, apart.height);
  ASSERT_EQ(joined.pitch, apart.pitch);
  EXPECT_EQ(0, std::memcmp(joined.data, apart.data, size_t(joined.pitch) * joined.height));
  // The sprites' overlaps are drawn in their order on the screen.
  twgolden::expectGolden(joined, "fast_sprite_run.png", 0);
}

TEST_F(SpriteDrawGL, TextAndSpriteLineMatchTheirGoldens) {
  // Glyph edges and the system-font line are antialiased or filtered: a
  // few levels of tolerance, no outliers.
  const int kTolerance = 12;
  img::Data text, line;
  ASSERT_TRUE(gfxTestScene::s_drawText(module, gfx, fixture("text.fnt").c_str(), "TOXLDQ", text)) << log.text();
  twgolden::expectGolden(text, "text.png", kTolerance);
  ASSERT_TRUE(gfxTestScene::s_drawSpriteLine(module, gfx, fixture("line.spr").c_str(), line)) << log.text();
  twgolden::expectGolden(line, "sprite_line.png", kTolerance);
}

TEST_F(SpriteDrawGL, SpriteSheetMatchesItsGolden) {
  // Every frame of two animations and their sub-animations, unfiltered at
  // whole scales, anchors (bottom centre, centre, off-centre, a corner)
  // crossed: only the rasteriser's rounding may differ.
  const std::string sheet = std::filesystem::absolute(twgolden::goldenPath("sprite/sheet.spr")).string();
  img::Data screen;
  ASSERT_TRUE(gfxTestScene::s_drawSpriteSheet(module, gfx, sheet.c_str(), screen)) << log.text();
  twgolden::expectGolden(screen, "sprite_sheet.png", 4);
}

}  // namespace
