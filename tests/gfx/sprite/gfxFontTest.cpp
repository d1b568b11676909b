// Bitmap fonts through the sprite factory: chains by low byte, sizes, the
// default font rescaled to the asking size, the unknown character, the
// stand-in glyph of the Asian languages, base-colour clamping, fallback
// cycles, the quoted-character value type, and the fonts tw-fontgen makes.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "SpriteTestSupport.h"
#include "config/hxLang.h"
#include "gfx/img/imgData.h"
#include "gfx/img/imgProcessor.h"
#include "support/TestEnv.h"

namespace {

// 64 x 32 glyph sheet: "A" is 16 x 24 (so the size is 24), U+4130 and "0"
// share the chain of low byte 0x30, and "B" appears twice.
const char* kMain = R"(gfxFont Main
{
	DefaultFont = ~./default.fnt;
	BaseColor = [2.0, -1.0, 20.0, 0.5];
	gfxSprite::Material Glyphs { Image = ~./glyphs.png; Filter = false; }
	gfxFont::Anim Body
	{
		gfxFont::Char { Value = 'A'; LeadingSpace = 1.0; TrailingSpace = 2.0;
			gfxSprite::Frame { Material = "Glyphs"; Rect = [0.0, 0.0, 0.25, 0.75]; } }
		gfxFont::Char { Value = '䄰'; gfxSprite::Frame { Material = "Glyphs"; Rect = [0.25, 0.0, 0.5, 0.5]; } }
		gfxFont::Char { Value = '0'; gfxSprite::Frame { Material = "Glyphs"; Rect = [0.5, 0.0, 0.75, 0.5]; } }
		gfxFont::Char { Value = 'B'; gfxSprite::Frame { Material = "Glyphs"; Rect = [0.0, 0.0, 0.125, 0.5]; } }
		gfxFont::Char { Value = 'B'; gfxSprite::Frame { Material = "Glyphs"; Rect = [0.0, 0.0, 0.5, 0.5]; } }
	}
	gfxSprite::Anim Icons { gfxSprite::SubAnim Star { gfxSprite::Frame { Material = "Glyphs"; } } }
}
)";

// 40 x 12 sheet: "x" is 10 x 12 with spaces 3 and 4.
const char* kDefault = R"(gfxFont Default
{
	gfxSprite::Material G { Image = ~./small.png; }
	gfxFont::Anim Body
	{
		gfxFont::Char { Value = 'x'; LeadingSpace = 3.0; TrailingSpace = 4.0;
			gfxSprite::Frame { Material = "G"; Rect = [0.0, 0.0, 0.25, 1.0]; } }
	}
}
)";

class FontTest : public SpriteTest {
protected:
  void SetUp() override {
    SpriteTest::SetUp();
    writeImage("glyphs.png", 64, 32);
    writeImage("small.png", 40, 12);
    writeImage("unknown.png", 16, 32);
    writeText("default.fnt", kDefault);
  }
  void TearDown() override {
    hxLang::setLanguage(hxLang::ENGLISH);
    SpriteTest::TearDown();
  }
};

TEST_F(FontTest, ChainsSizesAndTheDefaultFont) {
  gfxFont* f = font(writeText("main.fnt", kMain));
  ASSERT_NE(f, nullptr) << logText();
  ASSERT_NE(f->getDefaultFont(), nullptr) << logText();
  const int body = f->getAnimId("Body");
  ASSERT_EQ(body, 0);
  EXPECT_EQ(f->getSize(body), 24.0f);
  const RGBAf color = f->getBaseColor();
  EXPECT_EQ(color.r, 2.0f);
  EXPECT_EQ(color.g, 0.0f);
  EXPECT_EQ(color.b, 10.0f);
  EXPECT_EQ(color.a, 0.5f);

  struct Case {
    unsigned short code;
    bool ok;
    Vec2f dims;
    float leading, trailing;
  };
  const Case kCases[] = {
      {'A', true, {16, 24}, 1, 2},
      {0x4130, true, {16, 16}, 0, 0},
      {0x0030, true, {16, 16}, 0, 0},
      {'B', true, {32, 16}, 0, 0},  // the later of the two
      {0x0130, false, {0, 0}, 0, 0},  // same chain, no such code
      {'x', true, {20, 24}, 6, 8},    // from the default font, rescaled to 24
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.code);
    Vec2f dims{-1, -1};
    float leading = -1, trailing = -1;
    EXPECT_EQ(f->getCharDims(body, c.code, 0, dims), c.ok);
    EXPECT_EQ(f->getCharSpacing(body, c.code, leading, trailing), c.ok);
    EXPECT_EQ(dims.x, c.dims.x);
    EXPECT_EQ(dims.y, c.dims.y);
    EXPECT_EQ(leading, c.leading);
    EXPECT_EQ(trailing, c.trailing);
    // The one-lookup form answers the same.
    Vec2f d2{-1, -1};
    float l2 = -1, t2 = -1;
    bool found = !c.ok;
    EXPECT_EQ(f->getCharMetrics(body, c.code, d2, l2, t2, found), c.ok);
    EXPECT_EQ(found, c.ok);
    EXPECT_EQ(d2.x, c.dims.x);
    EXPECT_EQ(d2.y, c.dims.y);
    EXPECT_EQ(l2, c.leading);
    EXPECT_EQ(t2, c.trailing);
  }

  gfxAssetTexture2d* texture = nullptr;
  Rectf rect{};
  bool filter = true;
  ASSERT_TRUE(f->getCharData(body, 0x4130, 0, &texture, rect, &filter));
  EXPECT_NE(texture, nullptr);
  EXPECT_EQ(rect, (Rectf{0.25f, 0, 0.5f, 0.5f}));
  EXPECT_FALSE(filter);
  // From the default font: its texture and rectangle stand.
  ASSERT_TRUE(f->getCharData(body, 'x', 0, &texture, rect, &filter));
  EXPECT_EQ(texture->getWidth(), 40u);
  EXPECT_TRUE(filter);
  // Bad frame, bad animation, a plain sprite animation: preset outputs.
  Vec2f dims{-1, -1};
  for (int anim : {-1, 1, 2}) {
    SCOPED_TRACE(anim);
    EXPECT_FALSE(f->getCharData(anim, 'A', 0, &texture, rect, &filter));
    EXPECT_EQ(texture, nullptr);
    EXPECT_TRUE(filter);
    EXPECT_FALSE(f->getCharDims(anim, 'A', 0, dims));
    EXPECT_EQ(dims.x, 0.0f);
    float l = -1, t = -1;
    bool found = true;
    EXPECT_FALSE(f->getCharMetrics(anim, 'A', dims, l, t, found));
    EXPECT_FALSE(found);
    EXPECT_EQ(l, 0.0f);
  }
  EXPECT_FALSE(f->getCharDims(body, 'A', 1, dims));
  EXPECT_FALSE(f->getCharData(body, 'A', 1, &texture, rect, &filter));
  // The inline picture is an ordinary sprite animation.
  EXPECT_EQ(f->getAnimId("Icons"), 1);
  EXPECT_EQ(f->getFrameCount(1, 0), 1);

  // A missing character in Japanese, Korean or Simplified Chinese takes the
  // head of the 0x30 chain ("0", loaded after U+4130).
  EXPECT_FALSE(f->getCharData(body, 'q', 0, &texture, rect, &filter));
  hxLang::setLanguage(hxLang::JAPANESE);
  ASSERT_TRUE(f->getCharData(body, 'q', 0, &texture, rect, &filter));
  EXPECT_EQ(rect, (Rectf{0.5f, 0, 0.75f, 0.5f}));
}

TEST_F(FontTest, UnknownCharacter) {
  gfxFont* f = font(writeText("unknown.fnt", R"(gfxFont U
{
	UnknownChar = ~./unknown.png;
	gfxSprite::Material G { Image = ~./glyphs.png; }
	gfxFont::Anim Body { gfxFont::Char { Value = 'A'; gfxSprite::Frame { Material = "G"; Rect = [0.0, 0.0, 0.25, 0.75]; } } }
}
)"));
  ASSERT_NE(f, nullptr) << logText();
  ASSERT_NE(f->getUnknownFrame(), nullptr);
  Vec2f dims;
  ASSERT_TRUE(f->getCharDims(0, 'z', 0, dims));
  EXPECT_EQ(dims.x, 12.0f);
  EXPECT_EQ(dims.y, 24.0f);
  float leading = -1, trailing = -1;
  ASSERT_TRUE(f->getCharSpacing(0, 'z', leading, trailing));
  EXPECT_EQ(leading, 0.0f);
  EXPECT_EQ(trailing, 0.0f);
  gfxAssetTexture2d* texture = nullptr;
  Rectf rect{};
  ASSERT_TRUE(f->getCharData(0, 'z', 0, &texture, rect, nullptr));
  ASSERT_NE(texture, nullptr);
  EXPECT_EQ(texture->getWidth(), 16u);
  EXPECT_EQ(rect, (Rectf{0, 0, 1, 1}));

  // With a default font that lacks the character, only getCharData falls
  // back to the unknown character.
  gfxFont* both = font(writeText("both.fnt", R"(gfxFont Both
{
	UnknownChar = ~./unknown.png;
	DefaultFont = ~./default.fnt;
	gfxSprite::Material G { Image = ~./glyphs.png; }
	gfxFont::Anim Body { gfxFont::Char { Value = 'A'; gfxSprite::Frame { Material = "G"; } } }
}
)"));
  ASSERT_NE(both, nullptr) << logText();
  EXPECT_FALSE(both->getCharDims(0, 'z', 0, dims));
  EXPECT_FALSE(both->getCharSpacing(0, 'z', leading, trailing));
  bool found = true;
  EXPECT_FALSE(both->getCharMetrics(0, 'z', dims, leading, trailing, found));
  EXPECT_FALSE(found);
  EXPECT_TRUE(f->getCharMetrics(0, 'z', dims, leading, trailing, found));
  EXPECT_TRUE(found);
  EXPECT_EQ(dims.x, 12.0f);
  EXPECT_EQ(dims.y, 24.0f);
  EXPECT_TRUE(both->getCharData(0, 'z', 0, &texture, rect, nullptr));
  EXPECT_EQ(texture->getWidth(), 16u);
}

TEST_F(FontTest, BrokenFallbacksAreDroppedWithALogLine) {
  const char* kSelf = R"(gfxFont S { DefaultFont = ~./self.fnt; UnknownChar = ~./missing.png;
	gfxSprite::Material G { Image = ~./glyphs.png; }
	gfxFont::Anim Body { gfxFont::Char { Value = 'A'; gfxSprite::Frame { Material = "G"; } } } })";
  gfxFont* self = font(writeText("self.fnt", kSelf));
  ASSERT_NE(self, nullptr) << logText();
  EXPECT_EQ(self->getDefaultFont(), nullptr);
  EXPECT_EQ(self->getUnknownFrame(), nullptr);
  EXPECT_NE(logText().find("leads back to a font being made"), std::string::npos) << logText();
  EXPECT_NE(logText().find("missing.png cannot be loaded"), std::string::npos) << logText();

  // a -> b -> a: b is made without its default font, a keeps b.
  writeText("b.fnt", R"(gfxFont B { DefaultFont = ~./a.fnt; gfxSprite::Material G { Image = ~./glyphs.png; } })");
  gfxFont* a = font(writeText("a.fnt", R"(gfxFont A { DefaultFont = ~./b.fnt; gfxSprite::Material G { Image = ~./glyphs.png; } })"));
  ASSERT_NE(a, nullptr) << logText();
  ASSERT_NE(a->getDefaultFont(), nullptr);
  EXPECT_EQ(a->getDefaultFont()->getDefaultFont(), nullptr);

  // A glyph frame naming a missing material fails the whole font; a sprite
  // file is no font.
  EXPECT_EQ(font(writeText("bad.fnt", R"(gfxFont Bad { gfxFont::Anim Body { gfxFont::Char { Value = 'A';
	gfxSprite::Frame { Material = "None"; } } } })")), nullptr);
  EXPECT_EQ(font(writeText("sprite.spr", "gfxSprite S { }")), nullptr);
}

TEST(cvtChar, ReadAndWrite) {
  struct ReadCase {
    const char* text;
    bool ok;
    unsigned short value;
  };
  const ReadCase kReads[] = {
      {"'a'", true, 'a'},
      {"'\\n'", true, 10},
      {"'\xC3\xA9'", true, 233},
      {"'\xE4\x84\xB0'", true, 0x4130},
      {"'\xF0\x9F\x98\x80'", true, 0xF600},  // U+1F600 cut to 16 bits
      {"'\x85'", true, 5},                   // a lone continuation byte: its low seven bits
      {"'''", true, 39},
      {"'\\''", true, 39},
      {"'\\\"'", true, 34},
      {"'\\\\'", true, 92},
      {"'\\0'", true, 0},
      {"'x", true, 'x'},  // the closing apostrophe is not checked
      {"'\\q'", false, 0},
      {"a", false, 0},
      {"'", false, 0},
      {"'\\", false, 0},
      {"'\xC3", false, 0},          // cut at the end of the text
      {"'\xE4\x84", false, 0},
      {"'\xC3'", false, 0},         // cut by the closing apostrophe
      {"'\xFD\x80\x80", false, 0},  // six-byte lead, cut
      {"", false, 0},
  };
  for (const ReadCase& c : kReads) {
    SCOPED_TRACE(c.text);
    unsigned short value = 0xBEEF;
    EXPECT_EQ(gfxFont::cvt_char.read(&value, reinterpret_cast<const unsigned char*>(c.text)), c.ok);
    EXPECT_EQ(value, c.ok ? c.value : 0xBEEF);
  }
  EXPECT_FALSE(cvtChar::s_parse(nullptr, nullptr));

  struct WriteCase {
    unsigned short value;
    const char* text;
  };
  const WriteCase kWrites[] = {
      {34, "'\\\"'"}, {39, "'''"}, {233, "'\xC3\xA9'"}, {0x4130, "'\xE4\x84\xB0'"}, {10, "'\\n'"},
      {92, "'\\\\'"}, {7, "'\\a'"}, {0, "'\\0'"},        {'z', "'z'"},
  };
  for (const WriteCase& c : kWrites) {
    SCOPED_TRACE(c.value);
    unsigned char* text = nullptr;
    ASSERT_TRUE(gfxFont::cvt_char.write(MEM_MAIN, &text, &c.value));
    EXPECT_STREQ(reinterpret_cast<char*>(text), c.text);
    unsigned short back = 0xBEEF;
    EXPECT_TRUE(cvtChar::s_parse(text, &back));
    EXPECT_EQ(back, c.value);  // every written value reads back, 0 included
    MemoryManager::Free(MEM_MAIN, text);
  }
  const unsigned short a = 1, b = 0xFFFF;
  EXPECT_EQ(gfxFont::cvt_char.compare(&a, &b), -1);
  EXPECT_EQ(gfxFont::cvt_char.compare(&b, &a), 1);
  EXPECT_EQ(gfxFont::cvt_char.compare(nullptr, &a), -1);
  EXPECT_EQ(gfxFont::cvt_char.compare(nullptr, nullptr), 0);
}

}  // namespace

namespace {

// A font of DejaVu Sans at 12 and 24 pixels, Latin-1 (32 to 126, 160 to
// 255), with an 8 x 16 unknown character, as tw-fontgen makes it. Each cell
// is the size's whole line box, descenders and accents included: 15 rows at
// 12 pixels, 29 at 24 (the face's ascender and descender in whole pixels).
void expectDejaVu(gfxFont* f) {
  const int small = f->getAnimId("Size12"), large = f->getAnimId("Size24");
  ASSERT_GE(small, 0);
  ASSERT_GE(large, 0);
  EXPECT_NEAR(f->getSize(small), 15.0f, 1e-3f);
  EXPECT_NEAR(f->getSize(large), 29.0f, 1e-3f);
  for (unsigned short code = 32; code < 256; ++code) {
    if (code == 127) code = 160;
    SCOPED_TRACE(code);
    Vec2f dims;
    ASSERT_TRUE(f->getCharDims(large, code, 0, dims));
    EXPECT_NEAR(dims.y, 29.0f, 1e-3f);
    gfxAssetTexture2d* texture = nullptr;
    Rectf rect;
    ASSERT_TRUE(f->getCharData(small, code, 0, &texture, rect, nullptr));
    EXPECT_NE(texture, nullptr);
  }
  // The unknown character (8 x 16) measured at size 24.
  ASSERT_NE(f->getUnknownFrame(), nullptr);
  Vec2f dims;
  ASSERT_TRUE(f->getCharDims(large, 0x4E2D, 0, dims));
  EXPECT_NEAR(dims.x, 8.0f * 29.0f / 16.0f, 1e-3f);
  EXPECT_NEAR(dims.y, 29.0f, 1e-3f);
}

// The checked-in font that tw-fontgen made (tests/fixtures/gfx/font).
TEST_F(SpriteTest, GeneratedFontLoads) {
  gfxFont* f = font(twtest::fixturesDir() + "/gfx/font/dejavu.fnt");
  ASSERT_NE(f, nullptr) << logText();
  expectDejaVu(f);
}

// The tool itself, run on the system's DejaVu Sans into a scratch folder:
// what it writes loads as the same font.
TEST_F(SpriteTest, FontGenOutputLoads) {
#ifndef TW_FONTGEN
  GTEST_SKIP() << "tw-fontgen is not part of this build";
#else
  const char* ttf = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
  if (!std::filesystem::exists(ttf)) GTEST_SKIP() << "no " << ttf << " (fonts-dejavu-core)";
  std::filesystem::copy_file(twtest::fixturesDir() + "/gfx/font/unknown.png", dir + "/unknown.png");
  std::string chars;  // Latin-1 as UTF-8
  for (unsigned c = 32; c < 256; ++c) {
    if (c == 127) c = 160;
    if (c < 0x80) chars += char(c);
    else chars += {char(0xC0 | (c >> 6)), char(0x80 | (c & 0x3F))};
  }
  const std::string out = dir + "/dejavu", log = dir + "/fontgen.log";
  const char* argv[] = {TW_FONTGEN, "--ttf", ttf, "--sizes", "12,24", "--chars", chars.c_str(),
                        "--out", out.c_str(), "--unknown-char", "./unknown.png", nullptr};
  // No shell: the characters go to the tool as they are.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  pid_t pid = 0;
  int status = -1;
  const int spawned = posix_spawn(&pid, TW_FONTGEN, &actions, nullptr, const_cast<char* const*>(argv), environ);
  posix_spawn_file_actions_destroy(&actions);
  ASSERT_EQ(spawned, 0) << TW_FONTGEN;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  std::ifstream logFile(log);
  const std::string toolLog((std::istreambuf_iterator<char>(logFile)), std::istreambuf_iterator<char>());
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << toolLog;
  gfxFont* f = font(out + ".fnt");
  ASSERT_NE(f, nullptr) << toolLog << logText();
  expectDejaVu(f);

  // The glyphs are drawn whole into their cells: descenders ('g', 'p', 'y',
  // the cedilla of 'Ç') reach the bottom rows of the 29-row cell, below the
  // baseline, where 'a' and 'x' leave nothing; accents on capitals reach the top row.
  img::Data atlas;
  img::Processor* proc = img::Processor::s_instance();
  ASSERT_NE(proc, nullptr);
  ASSERT_TRUE(proc->decode(&atlas, File::registerFilename((out + ".png").c_str(), false)));
  ASSERT_EQ(atlas.format, img::FMT_R8G8B8A8);
  auto rowsCovered = [&](unsigned short code, int fromRow, int toRow) {
    gfxAssetTexture2d* texture = nullptr;
    Rectf uv;
    EXPECT_TRUE(f->getCharData(f->getAnimId("Size24"), code, 0, &texture, uv, nullptr));
    const int x0 = int(uv.x0 * float(atlas.width) + 0.5f), x1 = int(uv.x1 * float(atlas.width) + 0.5f);
    const int y0 = int(uv.y0 * float(atlas.height) + 0.5f);
    EXPECT_EQ(int(uv.y1 * float(atlas.height) + 0.5f) - y0, 29);
    int alpha = 0;
    for (int y = y0 + fromRow; y < y0 + toRow; ++y)
      for (int x = x0; x < x1; ++x) alpha += atlas.data[size_t(y) * atlas.pitch + size_t(x) * 4 + 3];
    return alpha > 0;
  };
  for (unsigned short code : {u'g', u'p', u'y', u'Ç'}) EXPECT_TRUE(rowsCovered(code, 25, 29)) << code;
  for (unsigned short code : {u'a', u'x'}) EXPECT_FALSE(rowsCovered(code, 25, 29)) << code;
  EXPECT_TRUE(rowsCovered(u'Å', 0, 2));
#endif
}

}  // namespace
