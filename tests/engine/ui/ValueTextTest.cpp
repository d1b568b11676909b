// Value texts and multi-value texts in a window: numbers with the language's
// digit groups, "%.2f" with '.' whatever the locale, the first "<value>"
// only, values drawn as they stand (a '<' starts no tag), strings hidden by
// "LanguageNeutral", types that cannot be shown, polling only while the
// window is drawn; fields from value sources and variables, their rebuild
// when the translated template changes, and their errors.
#include <climits>
#include <clocale>
#include <cstring>
#include <string>

#include "../../gfx/sprite/SpriteTestSupport.h"
#include "TextTestSupport.h"
#include "config/hxLang.h"
#include "engine/ui/uiMultiValueText.h"
#include "engine/ui/uiValueText.h"
#include "engine/ui/uiWindow.h"
#include "platform/effect/DeltaTime.h"
#include "platform/file/File.h"
#include "platform/object/objVariable.h"
#include "platform/reflect/Namespace.h"
#include "platform/strings/StrTable.h"

// The object whose values the texts show.
class VtSource : public objNamedNode {
  HX_CLASS(VtSource)
public:
  // The object owns both strings, so whatever is stored in them has to be allocated from MEM_MAIN.
  ~VtSource() override {
    MemoryManager::Free(MEM_MAIN, m_name);
    MemoryManager::Free(MEM_MAIN, m_wide);
  }
  // Copies the text, so the caller keeps its own. The old string is freed first, so s must not
  // point into m_name. Null leaves the source without a name.
  void setName(const char* s) {
    MemoryManager::Free(MEM_MAIN, m_name);
    m_name = s ? ValueData::dupString(s, MEM_MAIN) : nullptr;
  }
  int m_count = 0;
  unsigned int m_unsigned = 0;
  long long m_big = 0;
  float m_ratio = 0.0f;
  char* m_name = nullptr;
  unsigned short* m_wide = nullptr;
  // This member, m_flag and m_pair have types that a value text cannot show; TemplatesAndTypes
  // expects an empty text for them.
  signed char m_small = 0;
  bool m_flag = false;
  int m_pair[2] = {0, 0};
};

// The quoted names are what the tests pass to setValue() to pick a member, so they have to match
// those strings exactly.
HX_CLASS_IMPL(VtSource, objNamedNode) {
  REG_VALUE("Count",    m_count);
  REG_VALUE("Unsigned", m_unsigned);
  REG_VALUE("Big",      m_big);
  REG_VALUE("Ratio",    m_ratio);
  REG_VALUE("Name",     m_name);
  REG_VALUE("Wide",     m_wide);
  REG_VALUE("Small",    m_small);
  REG_VALUE("Flag",     m_flag);
  REG_VALUE("Pair",     m_pair);
}

namespace {

// Every character 10 x 10.
const std::string kValueFont = uiTextTest::font({" ", "a", "c", "<", ">", "!"}, 0.1, 1.0);

using uiTextTest::u;

// Copies units up to the terminating zero. A null display text gives an empty string too, so the
// tests cannot tell the two apart.
std::u16string shown(const uiText* t) {
  std::u16string s;
  for (const unsigned short* p = t->getDisplayText(); p && *p; ++p) s.push_back(char16_t(*p));
  return s;
}

class ValueTexts : public SpriteTest {
protected:
  void SetUp() override {
    SpriteTest::SetUp();
    ASSERT_TRUE(Namespace::initialize());
    // The font looks for ./sheet.png, so the image goes beside it under this name. At 100 x 10
    // pixels, a character of width 0.1 and height 1.0 covers 10 x 10, and the six characters take
    // the first 60 pixels.
    writeImage("sheet.png", 100, 10);
    font = File::registerFilename(writeText("test.fnt", kValueFont).c_str(), false);
    root = new uiFrame;
    window = new uiWindow;
    window->_setName("Win");
    // Window, source and texts all hang below root, the one object of the tree that TearDown
    // destroys.
    ASSERT_TRUE(root->_addChild(window, nullptr));
    src = new VtSource;
    src->_setName("Src");
    ASSERT_TRUE(window->_addChild(src, nullptr));
  }
  void TearDown() override {
    // The language is shared by the whole process. It is put back here, not in the tests, so that
    // a test that stops early does not leave the next one formatting in German.
    hxLang::setLanguage(hxLang::ENGLISH);
    root->destroy();
    SpriteTest::TearDown();
  }
  // Builds a text bound by name to a member of Src. A null template means setText() is not called
  // at all. The window gets the text as a child, and a test that makes several in a loop destroys
  // each one itself.
  uiValueText* valueText(const char* value, const char16_t* templ) {
    uiValueText* t = new uiValueText;
    t->_setName("Shown");
    EXPECT_TRUE(t->setFont(font));
    if (templ) t->setText(u(templ));
    t->setSource("Window>Src");
    t->setValue(value);
    EXPECT_TRUE(window->_addChild(t, nullptr));
    return t;
  }
  void frames(int n = 2) {
    // Updates the window directly, not through root. A failed ASSERT leaves only this helper; the
    // calling test goes on.
    for (int i = 0; i < n; ++i) ASSERT_TRUE(window->update(DeltaTime(1.0f / 30.0f)));
  }

  HX_FILE_REF font = -1;
  uiFrame* root = nullptr;
  uiWindow* window = nullptr;
  VtSource* src = nullptr;
};

TEST_F(ValueTexts, NumbersInEnglishAGroupingLanguageAndFrench) {
  src->m_count = 1234567;
  // Above the largest signed 32-bit number, so reading it as an int would show a negative one. The
  // next value does not fit in 32 bits at all.
  src->m_unsigned = 4000000000u;
  src->m_big = -9876543210LL;
  src->m_ratio = 2.5f;
  // A locale with a decimal comma when the machine has one: "%.2f" keeps '.'.
  const char* locale = setlocale(LC_NUMERIC, "de_DE.UTF-8");
  struct Case {
    hxLang::e_Id lang;
    const char* value;
    const char16_t* expected;
  };
  // The groups are split by a comma, a dot or a no-break space depending on the language, while a
  // float keeps its dot in all three.
  const Case kCases[] = {
      {hxLang::ENGLISH, "Count", u"Pop 1,234,567 now"},
      {hxLang::GERMAN, "Count", u"Pop 1.234.567 now"},
      {hxLang::FRENCH, "Count", u"Pop 1\u00A0234\u00A0567 now"},
      {hxLang::ENGLISH, "Unsigned", u"Pop 4,000,000,000 now"},
      {hxLang::GERMAN, "Big", u"Pop -9.876.543.210 now"},
      {hxLang::ENGLISH, "Ratio", u"Pop 2.50 now"},
      {hxLang::GERMAN, "Ratio", u"Pop 2.50 now"},
      {hxLang::FRENCH, "Ratio", u"Pop 2.50 now"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.lang << " " << c.value);
    hxLang::setLanguage(c.lang);
    // A new text for each row: an existing one would not format an unchanged value again after a
    // language switch.
    uiValueText* t = valueText(c.value, u"Pop <value> now");
    frames();
    EXPECT_EQ(shown(t), c.expected);
    t->destroy();
  }
  // The locale belongs to the whole process, so it must not stay changed for later tests.
  setlocale(LC_NUMERIC, "C");
  (void)locale;
}

TEST_F(ValueTexts, TemplatesAndTypes) {
  src->m_count = 5;
  src->setName("Kingsbridge");
  const unsigned short wide[] = {'W', 'i', 'd', 'e', 0};
  // Duplicated because the source frees m_wide in its destructor; the array on the stack could not
  // be handed over.
  src->m_wide = ValueData::dupUtf16(wide, MEM_MAIN);
  struct Case {
    const char* what;
    const char* value;
    const char16_t* templ;  // null: no Text
    const char16_t* expected;
  };
  // A string goes into the template, but a UTF-16 value replaces it, so "Was " is gone. A type
  // that cannot be shown empties the text instead of leaving "<value>" in it.
  const Case kCases[] = {
      {"no Text: the value alone", "Count", nullptr, u"5"},
      {"no placeholder: the value alone", "Count", u"Just words", u"5"},
      {"only the first placeholder", "Count", u"a <value> b <value>", u"a 5 b <value>"},
      {"a string", "Name", u"Town: <value>", u"Town: Kingsbridge"},
      {"UTF-16 becomes the Text", "Wide", u"Was <value>", u"Wide"},
      {"8-bit integers cannot be shown", "Small", u"<value>", u""},
      {"nor bools", "Flag", u"<value>", u""},
      {"nor arrays", "Pair", u"<value>", u""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    uiValueText* t = valueText(c.value, c.templ);
    frames();
    EXPECT_EQ(shown(t), c.expected);
    t->destroy();
  }
}

TEST_F(ValueTexts, SubstitutedValuesAreTakenLiterally) {
  src->setName("a<c");
  // The tags of the template still work while those in the value must not, so the two have to be
  // told apart after they are joined.
  uiValueText* t = valueText("Name", u"<c=1,0,0><value></c>!");
  frames();
  // The joined string looks the same whether or not the value's '<' is read as a tag. The
  // character count below settles it.
  EXPECT_EQ(shown(t), u"<c=1,0,0>a<c</c>!");
  EXPECT_EQ(t->getCharCount(), 4u) << "a, <, c and !: the value's '<' is a glyph";
  // Looked at before the next value, which has characters the font lacks.
  EXPECT_EQ(logText().find("Missing"), std::string::npos) << logText();
  src->setName("<c=0,1,0>a");  // a colour tag in a value is drawn, not applied
  frames();
  EXPECT_EQ(t->getCharCount(), 5u) << "<, c, >, a and ! (the font has no digits, '=' or ',')";
}

TEST_F(ValueTexts, StringsInOtherLanguagesFollowLanguageNeutral) {
  src->setName("Kingsbridge");
  hxLang::setLanguage(hxLang::FRENCH);
  // Left at its default, which is expected to show the string in French as well.
  uiValueText* neutral = valueText("Name", u"<value>");
  uiValueText* english = valueText("Name", u"<value>");
  english->m_languageNeutral = false;
  frames();
  EXPECT_EQ(shown(neutral), u"Kingsbridge");
  EXPECT_EQ(shown(english), u"");
}

TEST_F(ValueTexts, PollsWhileDrawnAndFormatsOnlyOnChange) {
  src->m_count = 1;
  uiValueText* t = valueText("Count", u"n <value>");
  frames();
  ASSERT_EQ(shown(t), u"n 1");
  // Writes over the shown text behind the value's back, as a marker: it lasts until the value is
  // formatted again, so its presence proves that no formatting took place.
  ASSERT_TRUE(t->_setText(u(u"scribbled")));
  frames();
  EXPECT_EQ(shown(t), u"scribbled") << "an unchanged value is not formatted again";
  src->m_count = 2;
  window->setRender(false, false);
  // The text is updated directly, since the point is what it does itself when its window is not
  // drawn.
  ASSERT_TRUE(t->_update(0.0f));
  EXPECT_FALSE(t->isSyncing());
  EXPECT_EQ(shown(t), u"scribbled") << "a hidden window's text does not read its values";
  window->setRender(true, false);
  frames();
  // The change from 1 to 2 made while hidden is not lost: it is picked up once the window is drawn
  // again.
  EXPECT_EQ(shown(t), u"n 2");
  // A new template formats the same value again.
  t->setText(u(u"now <value>"));
  frames();
  EXPECT_EQ(shown(t), u"now 2");
  // A destroyed source is looked for again.
  src->destroy();
  src = new VtSource;
  // The same name is what lets the text find the new object, as its source path names "Src".
  src->_setName("Src");
  src->m_count = 3;
  ASSERT_TRUE(window->_addChild(src, nullptr));
  frames();
  EXPECT_EQ(shown(t), u"now 3");
}

// An integer changing every frame replaces only the value's units: the
// template's ends stay around values of every length (markup before, glyphs
// after) and a text without a template shows the value alone.
TEST_F(ValueTexts, ChangingIntegersKeepTheTemplateAroundThem) {
  uiValueText* t = valueText("Count", u"<c=1,0,0>a</c> <value> c!");
  uiValueText* alone = valueText("Count", nullptr);
  struct Step {
    int value;
    const char16_t* shown;
  };
  // The steps make the number longer and shorter: 999 to 1,000 grows by two units, INT_MAX to 7
  // shrinks from thirteen to one. -1000 comes twice to cover a frame without a change. INT_MIN has
  // no positive int of the same size, so negating it as an int would overflow.
  const Step kSteps[] = {
      {5, u"5"},          {999, u"999"},          {1000, u"1,000"},
      {-1000, u"-1,000"}, {-1000, u"-1,000"},     {123456789, u"123,456,789"},
      {0, u"0"},          {INT_MIN, u"-2,147,483,648"}, {INT_MAX, u"2,147,483,647"},
      {7, u"7"},
  };
  for (const Step& step : kSteps) {
    SCOPED_TRACE(step.value);
    src->m_count = step.value;
    // One frame only: a new value has to show in the update that first sees it.
    frames(1);
    EXPECT_EQ(shown(t), u"<c=1,0,0>a</c> " + std::u16string(step.shown) + u" c!");
    EXPECT_EQ(shown(alone), step.shown);
    // Neither the digits, commas and minus sign, which the font lacks, nor the spaces count here,
    // so the number stays 3 for every step.
    EXPECT_EQ(t->getCharCount(), 3u) << "a, c and ! (the font has no digits)";
    ASSERT_NE(t->getChars(), nullptr);
    EXPECT_TRUE(t->getChars()[0].flags & uiText::CHAR_OWN_COLOR) << "the colour tag before the value still applies";
  }
  EXPECT_EQ(logText().find("uiText"), std::string::npos) << logText();
}

// Rebinding while the integer is read straight from its member: a destroyed
// source replaced by one holding the value seen before the last change,
// another value, another source, a float; a language switch reformats only
// with the next change, as a polled value does.
TEST_F(ValueTexts, RebindingWhileTheIntegerIsReadDirectly) {
  src->m_count = 1;
  uiValueText* t = valueText("Count", u"n <value>");
  frames();
  ASSERT_EQ(shown(t), u"n 1");
  src->m_count = 2;
  frames();
  ASSERT_EQ(shown(t), u"n 2");
  src->destroy();
  src = new VtSource;
  src->_setName("Src");
  // The new source holds 1, the value from before the last change. A text that still compared
  // against that older number would see no change and stay at "n 2".
  src->m_count = 1;
  ASSERT_TRUE(window->_addChild(src, nullptr));
  frames();
  EXPECT_EQ(shown(t), u"n 1");
  src->m_count = 3;
  frames();
  EXPECT_EQ(shown(t), u"n 3");

  // Read through the old int binding this would show as -294,967,296, so the text has to take up
  // the new member's type along with its name.
  src->m_unsigned = 4000000000u;
  t->setValue("Unsigned");
  frames();
  EXPECT_EQ(shown(t), u"n 4,000,000,000");
  src->m_unsigned = 3;
  frames();
  EXPECT_EQ(shown(t), u"n 3");

  auto* other = new VtSource;
  other->_setName("Other");
  // The same 3 that is already shown, so the "n 3" below does not tell which source it came from.
  // The two different numbers set after it do.
  other->m_unsigned = 3;
  ASSERT_TRUE(window->_addChild(other, nullptr));
  t->setSource("Window>Other");
  frames();
  EXPECT_EQ(shown(t), u"n 3");
  other->m_unsigned = 6000;
  src->m_unsigned = 7;
  frames();
  EXPECT_EQ(shown(t), u"n 6,000") << "read from the new source only";

  hxLang::setLanguage(hxLang::GERMAN);
  frames();
  EXPECT_EQ(shown(t), u"n 6,000") << "an unchanged value is not formatted again";
  // The dot appears only now: the change of value makes the text format again, and that is when
  // the new language is used.
  other->m_unsigned = 6001;
  frames();
  EXPECT_EQ(shown(t), u"n 6.001");

  other->m_ratio = 2.5f;
  // From an integer to a float on the same source: the direct reading of the integer has to end
  // here.
  t->setValue("Ratio");
  frames();
  EXPECT_EQ(shown(t), u"n 2.50");
}

// The translated template is kept between refreshes until the template, the
// string table or its contents change.
TEST_F(ValueTexts, TheTemplateIsTranslatedAgainWhenItOrTheTableChanges) {
  src->m_count = 7;
  uiValueText* t = valueText("Count", u"Pop <value>");
  frames();
  EXPECT_EQ(shown(t), u"Pop 7");

  StrTable table;
  table.insert(reinterpret_cast<const uint16_t*>(u"Pop <value>"), reinterpret_cast<const uint16_t*>(u"<value> people"));
  StrTable* old = g_strTable;
  // The global now points at a local object, so the old table has to be put back before this test
  // returns.
  g_strTable = &table;
  // The count changes along with the table, because the text is formatted again when its value
  // changes.
  src->m_count = 8;
  frames();
  EXPECT_EQ(shown(t), u"8 people");

  // The table emptied and filled again with other entries: looked up again.
  table.removeAll(true);
  table.insert(reinterpret_cast<const uint16_t*>(u"Pop <value>"), reinterpret_cast<const uint16_t*>(u"Folk <value>"));
  table.insert(reinterpret_cast<const uint16_t*>(u"Other"), nullptr);
  src->m_count = 9;
  frames();
  EXPECT_EQ(shown(t), u"Folk 9");

  t->setText(u(u"Left: <value>"));
  frames();
  // The count is still 9: a new template is enough to format again. It has no entry in the table
  // and is used as it stands.
  EXPECT_EQ(shown(t), u"Left: 9");
  g_strTable = old;
  src->m_count = 10;
  frames();
  EXPECT_EQ(shown(t), u"Left: 10");
  t->destroy();
}

TEST_F(ValueTexts, VariableFormStringBecomesTheText) {
  StrTable table;
  StrTable* old = g_strTable;
  g_strTable = &table;
  src->setName("T( Nope )");  // no such variable: the whole form, through the table
  uiValueText* t = valueText("Name", u"Was <value>");
  frames(3);
  EXPECT_EQ(shown(t), u"T( Nope )");
  // The text's own m_text was replaced, not just what it displays, so the template "Was <value>"
  // is gone.
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(t->m_text)), u"T( Nope )");
  // Destroyed while the local table is still the current one, before the old table comes back.
  t->destroy();
  g_strTable = old;
}

// --- multi-value texts -------------------------------------------------------------

class MultiValueTexts : public ValueTexts {
protected:
  // The fields are added by the test after the text is in the window, so they are matched to the
  // template in the frames that follow.
  uiMultiValueText* multi(const char16_t* templ) {
    uiMultiValueText* t = new uiMultiValueText;
    t->_setName("Multi");
    EXPECT_TRUE(t->setFont(font));
    t->setText(u(templ));
    EXPECT_TRUE(window->_addChild(t, nullptr));
    return t;
  }
  // The name has to equal the word between '<' and '>' in the template, and value names the member
  // of Src. So field(t, "Pop", "Count") puts m_count in place of "<Pop>".
  uiMultiValueText::ValueSource* field(uiMultiValueText* t, const char* name, const char* value) {
    auto* vs = new uiMultiValueText::ValueSource;
    vs->_setName(name);
    vs->setSource("Window>Src");
    vs->setValue(value);
    EXPECT_TRUE(t->_addChild(vs, nullptr));
    return vs;
  }
  static size_t count(const std::string& text, const char* what) {
    // Counts how often the words occur, since these tests care about a message being logged once
    // and not in every frame.
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
  }
};

TEST_F(MultiValueTexts, FieldsFromSourcesAndVariables) {
  src->m_count = 1234;
  src->m_ratio = 0.3f;
  src->setName("x<y");
  uiMultiValueText* t = multi(u"<c=1,0,0><Pop></c> and <Ratio>, <Town> <Jobs>");
  field(t, "Pop", "Count");
  field(t, "Ratio", "Ratio");
  field(t, "Town", "Name");
  // A variable can fill a field as well. It is found by its own name and holds its value itself,
  // so it needs no source.
  auto* jobs = new objVariable;
  jobs->_setName("Jobs");
  ValueType type(VAL_INT32, 1);
  jobs->value().setup(&type, MEM_OBJECT);
  jobs->value().data.data.i32 = 56000;
  ASSERT_TRUE(t->_addChild(jobs, nullptr));
  frames();
  EXPECT_EQ(t->getSyncNodes().size(), 4u) << "the colour tags are no fields";
  EXPECT_EQ(shown(t), u"<c=1,0,0>1,234</c> and 0.30, x<y 56,000");
  // Strings show only in English; the rest of the template stays.
  hxLang::setLanguage(hxLang::GERMAN);
  frames();
  // The two spaces stand on either side of the emptied "<Town>". Unlike a single value text, this
  // one takes up the new language without any value changing.
  EXPECT_EQ(shown(t), u"<c=1,0,0>1.234</c> and 0.30,  56.000");
}

TEST_F(MultiValueTexts, FailedStringLoggedOncePerFieldUntilItChanges) {
  src->m_count = 7;
  // An empty string counts as a value that cannot be built, which holds back the whole text, the
  // good "<N>" included.
  src->setName("");
  uiMultiValueText* t = multi(u"<N> of <Town>");
  field(t, "N", "Count");
  field(t, "Town", "Name");
  frames(4);
  EXPECT_EQ(count(logText(), "Failed to build value string: Town"), 1u) << logText();
  EXPECT_EQ(shown(t), u"<N> of <Town>") << "no values yet: the template as it is";
  src->setName("Ely");
  // The success also arms the message again, so the next failure is logged a second time, again
  // once for its three frames.
  frames();
  EXPECT_EQ(shown(t), u"7 of Ely");
  src->setName("");
  frames(3);
  EXPECT_EQ(count(logText(), "Failed to build value string: Town"), 2u) << logText();
  EXPECT_EQ(shown(t), u"7 of Ely") << "the text keeps what it showed";
}

TEST_F(MultiValueTexts, RebuildsOnANewTemplateARemovedSourceAndAnotherTranslation) {
  src->m_count = 9;
  uiMultiValueText* t = multi(u"n=<N>!");
  uiMultiValueText::ValueSource* n = field(t, "N", "Count");
  frames();
  ASSERT_EQ(shown(t), u"n=9!");
  t->setText(u(u"<N> left"));
  frames();
  EXPECT_EQ(shown(t), u"9 left");

  // Another translation of the same template (a language switch) has its
  // fields elsewhere: they are found again, never copied out of place.
  StrTable table;
  const char16_t* key = u"<N> left";
  // The field starts at unit 0 in the key but at unit 6 here, after "still ", so a position
  // remembered from the first form would write over the wrong units.
  const char16_t* longer = u"still <N> left over";
  table.insert(reinterpret_cast<const uint16_t*>(key), reinterpret_cast<const uint16_t*>(longer));
  StrTable* old = g_strTable;
  g_strTable = &table;
  // The count stays 9 throughout, so the table alone has to cause the rebuild, both here and when
  // the old table returns.
  frames();
  EXPECT_EQ(shown(t), u"still 9 left over");
  g_strTable = old;
  frames();
  EXPECT_EQ(shown(t), u"9 left");

  n->destroy();
  frames();
  EXPECT_NE(logText().find("Failed to find value source: N"), std::string::npos) << logText();
  // With its only value source destroyed the text drops its field list, and "<N>" is shown as
  // ordinary words.
  EXPECT_TRUE(t->getSyncNodes().empty());
  EXPECT_EQ(shown(t), u"<N> left") << "the template as a plain text";
}

TEST_F(MultiValueTexts, TemplatesWithoutFieldsAndUnboundFields) {
  uiMultiValueText* plainText = multi(u"no fields here");
  uiMultiValueText* open = multi(u"broken <N");
  uiMultiValueText* unbound = multi(u"<N>");
  auto* vs = field(unbound, "N", "Count");
  // No object has this name, so the field exists but cannot be bound yet.
  vs->setSource("Window>Nowhere");
  frames();
  EXPECT_EQ(shown(plainText), u"no fields here");
  EXPECT_TRUE(open->getSyncNodes().empty()) << "a '<' without '>' builds no list";
  // A field without a source empties the text, while a bound one whose first value fails leaves
  // the template showing, as in the test of failed strings.
  EXPECT_EQ(shown(unbound), u"") << "empty until every field is bound";
  vs->setSource("Window>Src");
  frames();
  // Binding is tried again after the source path changes. The 0 is the count the source starts
  // with.
  EXPECT_EQ(shown(unbound), u"0");
}

}  // namespace
