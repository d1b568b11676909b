// Text elements: translation and its variable form, Latin-1 and printed
// texts, layers, markup with its errors and warnings, and the layout
// (scale, kerning, line spacing, wrap, justification, centring, squeeze,
// clamping, inline sprites), over a font built for the test.
#include <cstring>
#include <string>

#include "../../gfx/sprite/SpriteTestSupport.h"
#include "TextTestSupport.h"
#include "engine/ui/uiText.h"
#include "engine/ui/uiTextMarkup.h"
#include "platform/file/File.h"
#include "platform/reflect/Namespace.h"
#include "platform/strings/StrTable.h"

namespace {

// 200 x 20 sheet; every character 10 x 10, "Icons.Star" 32 x 16.
const std::string kFont = uiTextTest::font(
    {" ", "a", "b", "c", "-", "<", ">", "%", "é"}, 0.05, 0.5,
    "\tgfxSprite::Anim Icons { gfxSprite::SubAnim Star { gfxSprite::Frame { Material = \"G\"; Rect = [0.0, 0.0, 0.16, 0.8]; } } }\n");

using uiTextTest::u;

// The log text as captured: colour escapes ("^X") removed.
std::string plain(const char* s) {
  std::string out;
  for (; *s; ++s) {
    if (*s == '^' && s[1]) ++s;
    else out.push_back(*s);
  }
  return out;
}

std::string narrow(const unsigned short* s) {
  std::string out;
  for (; s && *s; ++s) out.push_back(char(*s & 0xFF));
  return out;
}

class TextTest : public SpriteTest {
protected:
  void SetUp() override {
    SpriteTest::SetUp();
    ASSERT_TRUE(Namespace::initialize());
    writeImage("sheet.png", 200, 20);
    fontFile = File::registerFilename(writeText("test.fnt", kFont).c_str(), false);
    text = new uiText;
    text->_setName("text");
    ASSERT_TRUE(text->setFont(fontFile));
  }
  void TearDown() override {
    text->destroy();
    SpriteTest::TearDown();
  }
  // Shows the text at once and lays it out in a box of w x h (-1: free).
  void show(const char16_t* s, float w = -1.0f, float h = -1.0f) {
    text->setWidth(w);
    text->setHeight(h);
    ASSERT_TRUE(text->_setText(u(s)));
    text->updateTotalRect();
  }
  const sg::Text::Char& at(uint32_t i) const { return text->getChars()[i]; }

  HX_FILE_REF fontFile = -1;
  uiText* text = nullptr;
};

TEST_F(TextTest, TranslationAndVariableForms) {
  StrTable table;
  StrTable* old = g_strTable;
  g_strTable = &table;
  struct Case {
    const char16_t* text;
    const char* shown;
  } cases[] = {
      {u"abc", "abc"},          // not held: shown as it is, then entered
      {u"T(Nope)", "T(Nope)"},  // unknown variable: the whole form
      {u"t(Nope)", "t(Nope)"},  // lower-case t: an ordinary text
      {u"T( )", "T( )"},        // empty key stays within the text
  };
  for (const Case& c : cases) {
    unsigned short* out = nullptr;
    text->_getTranslatedValue(u(c.text), out, MEM_TEMP);
    EXPECT_EQ(narrow(out), c.shown) << narrow(u(c.text));
    MemoryManager::Free(MEM_TEMP, out);
    EXPECT_NE(table.find(reinterpret_cast<const uint16_t*>(c.text)), nullptr) << narrow(u(c.text));
  }
  g_strTable = old;
}

TEST_F(TextTest, Latin1BytesAndPrintLimit) {
  text->setText("\xE9");
  text->_update(0.0f);
  ASSERT_NE(text->getDisplayText(), nullptr);
  EXPECT_EQ(text->getDisplayText()[0], 0xE9);
  EXPECT_EQ(text->getDisplayText()[1], 0);

  text->print("%s", std::string(5000, 'a').c_str());
  EXPECT_EQ(std::char_traits<char16_t>::length(reinterpret_cast<const char16_t*>(text->getDisplayText())), 4094u);
  EXPECT_EQ(text->getCharCount(), 4094u);
  // A printed text is not a format again: '%' stays.
  text->print(u(u"%s%%"), "b");
  EXPECT_EQ(narrow(text->getDisplayText()), "b%");
}

TEST_F(TextTest, LayersMoveWithTheirSlotsAndColours) {
  show(u"<c=1,0,0>ab</c>");
  auto* first = new uiText::Layer;
  ASSERT_TRUE(text->_addChild(first, nullptr));
  ASSERT_EQ(first->m_slotIndex, 0);
  const sg::Text::Char* firstArray = text->getTextData()->layers[0].chars;
  auto* second = new uiText::Layer;
  ASSERT_TRUE(text->_addChild(second, nullptr));
  EXPECT_EQ(text->getTextData()->layers[first->m_slotIndex].chars, firstArray);
  EXPECT_EQ(text->getTextData()->layerCount, 2);
  // Without UseColor the layer drops markup colours; with it, takes its own.
  second->setOffset({2.0f, 3.0f});
  second->setUseColor(true);
  second->setColor({0.0f, 0.0f, 1.0f, 1.0f});
  text->_update(0.0f);
  const sg::Text::Char& a = text->getTextData()->layers[first->m_slotIndex].chars[0];
  const sg::Text::Char& b = text->getTextData()->layers[second->m_slotIndex].chars[0];
  EXPECT_FALSE(a.flags & uiText::CHAR_OWN_COLOR);
  EXPECT_TRUE(b.flags & uiText::CHAR_OWN_COLOR);
  EXPECT_EQ(b.colour.b, 1.0f);
  EXPECT_EQ(b.rect.x0, at(0).rect.x0 + 2.0f);
  // Depth refreshes the order without dirtying the layer.
  first->setDepth(5);
  EXPECT_TRUE(text->getTextFlags() & uiText::LAYER_ORDER_DIRTY);
  EXPECT_FALSE(first->m_layerFlags & 1);
  text->_removeChild(second);
  second->destroy();
  EXPECT_EQ(text->getTextData()->layerCount, 1);
}

TEST_F(TextTest, MarkupEntriesAndErrors) {
  struct Case {
    const char16_t* text;
    uint32_t count;
    const char* log;  // expected in the log ("" for none)
  } cases[] = {
      {u"aaaaa bbbbb", 10, ""},
      {u"a<C=1,0,0>abc</c>b", 5, ""},
      {u"<c=1,0>ab</c>", 0, "Too few values for identifier '^Tc^^'"},
      {u"<c=1,0,0,0.5,>ab</c>", 2, ""},
      {u"<c=1,0,0,1,1>ab</c>", 0, "Too many values for identifier '^Tc^^'"},
      {u"ab</c>", 0, "Too many '^T</c>^^' tags"},
      {u"<c=1,0,0>ab", 2, "Missing '^T</c>^^' in string '^Y<c=1,0,0>ab'"},
      {u"a<b>b<b=3>c<>", 3, ""},
      {u"ab<", 0, "Missing '^T>^^'"},
      {u"<<c=1,1,1>a", 0, "Missing '^T>^^'"},
      {u"<s=Icons>a", 0, "Tag '^T<s>^^' has an invalid anim / subanim"},
      {u"<s=Icons.Moon>a", 2, "Failed to find sub animation '^TMoon^^'"},
      {u"<c=Red>a</c>", 1, "Failed to find color variable '^TRed^^'"},
      {u"<a=Huge>a</a>", 1, "Failed to find variable / animation '^THuge^^'"},
      {u"azb", 2, ""},  // 'z' is not in the font
      {u"</s>", 0, "Invalid tag '^T</s>^^'"},
      {u"<c>a", 0, "Missing '^T=^^' after identifier '^Tc^^'"},
      {u"<c=nan,0,0>ab</c>", 0, "Non-finite value for identifier '^Tc^^'"},
      {u"<c=1,INF,0>ab</c>", 0, "Non-finite value for identifier '^Tc^^'"},
      {u"<c=1,0,0,-inf>ab</c>", 0, "Non-finite value for identifier '^Tc^^'"},
  };
  for (const Case& c : cases) {
    log.clear();
    show(c.text);
    EXPECT_EQ(text->getCharCount(), c.count) << narrow(u(c.text));
    if (*c.log) EXPECT_NE(logText().find(plain(c.log)), std::string::npos) << narrow(u(c.text)) << "\n" << logText();
    else EXPECT_EQ(logText().find("uiText"), std::string::npos) << logText();
    EXPECT_FALSE(text->getTextFlags() & uiText::CHARS_DIRTY);
  }
  show(u"a<C=1,0,0>abc</c>b");
  EXPECT_FALSE(at(0).flags & uiText::CHAR_OWN_COLOR);
  EXPECT_TRUE(at(1).flags & uiText::CHAR_OWN_COLOR);
  EXPECT_EQ(at(1).colour.g, 0.0f);
  EXPECT_EQ(at(1).colour.a, 1.0f);
  EXPECT_FALSE(at(4).flags & uiText::CHAR_OWN_COLOR);
  // Without markup a tag is its characters.
  text->setMarkupEnabled(false);
  show(u"<b>");
  EXPECT_EQ(text->getCharCount(), 3u);
}

TEST_F(TextTest, LayoutScaleKerningAndLineSpacing) {
  show(u"ab", -1.0f, 20.0f);
  EXPECT_FLOAT_EQ(text->getLineHeight(), 20.0f);
  EXPECT_FLOAT_EQ(at(1).rect.x0, 20.0f);
  EXPECT_FLOAT_EQ(at(1).rect.y1, 20.0f);

  text->setKerning(0.1f);
  show(u" a b", -1.0f, 20.0f);
  EXPECT_FLOAT_EQ(at(0).rect.x0, 20.0f);          // leading space, no kerning yet
  EXPECT_FLOAT_EQ(at(1).rect.x0, 20 + 20 + 2 + 20 + 2);  // space and entry both kerned
  text->setKerning(0.0f);
  EXPECT_FALSE(text->setKerning(-1.0f));

  text->setLineSpacing(0.5f);
  show(u"a\nb", -1.0f, -1.0f);
  EXPECT_FLOAT_EQ(at(1).rect.y0, 15.0f);
  EXPECT_EQ((at(1).flags & uiText::CHAR_LINE_START_MASK) >> 1, 3);
}

TEST_F(TextTest, LayoutWrapJustifyCentreSqueezeClamp) {
  // Two words wrap at the space; the second starts a line at x 0.
  show(u"aa bb", 35.0f, -1.0f);
  EXPECT_FLOAT_EQ(at(2).rect.x0, 0.0f);
  EXPECT_FLOAT_EQ(at(2).rect.y0, 10.0f);
  EXPECT_EQ((at(2).flags & uiText::CHAR_LINE_START_MASK) >> 1, 1);
  // A word too long for the width overflows on its line.
  show(u"aaaaa", 20.0f, -1.0f);
  EXPECT_FLOAT_EQ(at(4).rect.y0, 0.0f);

  // JUSTIFY spreads the gap of the first line; the last line stays left.
  text->setJustify(uiText::JUSTIFY);
  show(u"a b cc", 45.0f, -1.0f);
  EXPECT_FLOAT_EQ(at(1).rect.x1, 45.0f);
  EXPECT_FLOAT_EQ(at(2).rect.x0, 0.0f);
  // No gap after a hyphen.
  show(u"a-b cc", 45.0f, -1.0f);
  EXPECT_FLOAT_EQ(at(2).rect.x0, 20.0f);

  // CENTER at Width -1 centres each line in the widest.
  text->setJustify(uiText::CENTER);
  show(u"aaaa\nb", -1.0f, -1.0f);
  EXPECT_FLOAT_EQ(at(4).rect.x0, 15.0f);
  text->setJustify(uiText::LEFT);

  // ScaleToFit squeezes a one-line text without wrap.
  text->setWordWrap(false);
  text->setScaleToFit(true);
  show(u"aaaa", 20.0f, -1.0f);
  EXPECT_FLOAT_EQ(at(3).rect.x1, 20.0f);
  EXPECT_FLOAT_EQ(at(0).rect.y0, 2.5f);
  EXPECT_FLOAT_EQ(at(0).rect.y1, 7.5f);
  text->setScaleToFit(false);

  // Clamping rounds halves away from zero.
  text->setWordWrap(true);
  text->setKerning(0.25f);
  text->m_clampToPixels = true;
  text->_updateClamp();
  show(u"ab", -1.0f, -1.0f);
  EXPECT_FLOAT_EQ(at(1).rect.x0, 13.0f);  // 12.5
}

// "Ellipsis": a line wider than its box ends in an ellipsis at the last
// glyph that leaves room for it (spaces before it dropped); a line that
// fits, a wrapping text and a text without the value are left as they are.
TEST_F(TextTest, EllipsisCutsALineThatDoesNotFit) {
  const HX_FILE_REF dots = File::registerFilename(
      writeText("dots.fnt", uiTextTest::font({" ", "a", "b", "\u2026"}, 0.05, 0.5)).c_str(), false);
  ASSERT_TRUE(text->setFont(dots));
  text->setWordWrap(false);
  struct Case {
    const char16_t* text;
    float width;
    bool ellipsis;
    const char16_t* shown;
  } cases[] = {
      {u"aaaa bbbb", 50.0f, true, u"aaaa\u2026"},
      {u"aaaabbbb", 55.0f, true, u"aaaa\u2026"},
      {u"ab", 50.0f, true, u"ab"},
      {u"aaaa bbbb", 50.0f, false, u"aaaa bbbb"},
      {u"ab", 5.0f, true, u"\u2026"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(narrow(u(c.text)));
    text->setEllipsis(c.ellipsis);
    show(c.text, c.width, -1.0f);
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(text->getDisplayText())), std::u16string(c.shown));
    if (c.ellipsis && c.width >= 10.0f) {
      EXPECT_LE(text->getTextRect().width(), c.width);
    }
  }
  // Wrapping text wraps instead.
  text->setEllipsis(true);
  text->setWordWrap(true);
  show(u"aaaa bbbb", 50.0f, -1.0f);
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(text->getDisplayText())), std::u16string(u"aaaa bbbb"));
}

// A layout keeps what it measured for the next one only while the text, its
// entries, the font and the scale stay the same.
TEST_F(TextTest, LayoutMeasuresAgainAfterAChange) {
  show(u"aa bb", 35.0f, -1.0f);
  EXPECT_FLOAT_EQ(at(2).rect.y0, 10.0f);
  show(u"aa bb", 100.0f, -1.0f);  // the same text in a wider box: one line
  EXPECT_FLOAT_EQ(at(2).rect.x0, 30.0f);
  EXPECT_FLOAT_EQ(at(2).rect.y0, 0.0f);
  show(u"aa bb", 100.0f, 20.0f);  // twice the scale
  EXPECT_FLOAT_EQ(at(2).rect.x0, 60.0f);
  show(u"ab", -1.0f, -1.0f);
  show(u"a<s=Icons.Star>", -1.0f, -1.0f);  // as many entries, another one
  EXPECT_FLOAT_EQ(at(1).rect.width(), 20.0f);
  // Another font for the same entries, laid out before they are made again.
  show(u"ab", -1.0f, -1.0f);
  ASSERT_TRUE(text->setFont(File::registerFilename(writeText("wide.fnt", uiTextTest::font({" ", "a", "b"}, 0.1, 0.5)).c_str(), false)));
  text->updateTotalRect();
  EXPECT_FLOAT_EQ(at(1).rect.x0, 20.0f);
}

TEST_F(TextTest, InlineSpriteTakesItsScaledFrame) {
  show(u"a<s=Icons.Star>", -1.0f, -1.0f);
  ASSERT_EQ(text->getCharCount(), 2u);
  EXPECT_TRUE(at(1).flags & uiText::CHAR_IS_SPRITE);
  // 32 x 16 at a space of 10: 20 x 10.
  EXPECT_FLOAT_EQ(at(1).rect.width(), 20.0f);
  EXPECT_FLOAT_EQ(at(1).rect.height(), 10.0f);
}

TEST_F(TextTest, SpaceOfNoHeightMeansNoLayout) {
  const char* flat = R"(gfxFont Flat
{
	gfxSprite::Material G { Image = ~./sheet.png; }
	gfxFont::Anim Body
	{
		gfxFont::Char { Value = ' '; gfxSprite::Frame { Material = "G"; Rect = [0.0, 0.0, 0.05, 0.0]; } }
		gfxFont::Char { Value = 'a'; gfxSprite::Frame { Material = "G"; Rect = [0.05, 0.0, 0.1, 0.5]; } }
	}
}
)";
  ASSERT_TRUE(text->setFont(File::registerFilename(writeText("flat.fnt", flat).c_str(), false)));
  show(u"a a", -1.0f, 20.0f);
  EXPECT_TRUE(text->getTotalRect().isEmpty());
}

}  // namespace

// The layout walks over tags without reading them in full: it must find the
// same end and the same inline sprites as the markup reader.
TEST(TextMarkup, SkippingATagAgreesWithReadingIt) {
  const std::u16string longId = u"<" + std::u16string(130, u' ') + u"s=x>";
  const std::u16string cases[] = {
      u"<s=a.b>", u"< S =a.b>", u"</s>", u"<sx=1>", u"<s>", u"<c=1,0,0>", u"< / s >",
      u"<\u0173=a>",  // low byte 's'
      u"<s\u0100=a>", // a unit narrowing to 0 ends the name
      u"<\t s \r=a>", u"<=a>", u"<>", u"<s", u"<s<s=a>", u"<s=a", u"<a=s>", longId,
  };
  for (const std::u16string& text : cases) {
    SCOPED_TRACE(narrow(u(text.c_str())));
    uiTextMarkup::Tag tag;
    const bool read = uiTextMarkup::readTag(u(text.c_str()), 0, tag);
    size_t end = 12345;
    bool sprite = true;
    EXPECT_EQ(uiTextMarkup::skipTag(u(text.c_str()), 0, end, sprite), read);
    if (!read) continue;
    EXPECT_EQ(end, tag.end);
    EXPECT_EQ(sprite, !tag.closing && strcasecmp(tag.id, "s") == 0);
  }
}
