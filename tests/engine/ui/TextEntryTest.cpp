// Text entries in a window over a monospaced test font (8 units a character,
// entries 80 wide): editing with max length, selection and caret keys, the
// clipboard commands, read-only, the value conversions with their escapes,
// the shown slice with caret, highlight and selected-glyph colours, the
// number, name and file entries, and the touch-screen entry driven through
// the host's text field by scripted taps and keys.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/ui/uiButton.h"
#include "engine/ui/uiFileEntry.h"
#include "engine/ui/uiFloatEntry.h"
#include "engine/ui/uiIntegerEntry.h"
#include "engine/ui/uiNameEntry.h"
#include "engine/ui/uiText.h"
#include "engine/ui/uiTextEntry.h"
#include "engine/ui/uiTextEntry_iPhone.h"
#include "engine/ui/uiVisualElement.h"
#include "TextTestSupport.h"
#include "gfx/gfxModule.h"
#include "platform/file/File.h"
#include "platform/input/InputEvent.h"
#include "platform/strings/StrTable.h"
#include "platform_linux/host/textfield/iPhoneTextField.h"
#include "support/LogCapture.h"
#include "support/TestEnv.h"
#include "support/UiHarness.h"

namespace {

using uiTextTest::u;

std::u16string text(const unsigned short* s) {
  std::u16string out;
  for (; s && *s; ++s) out += char16_t(*s);
  return out;
}

// A string table translating "Mayor" to "Boss", in place while it lives.
struct MayorTable {
  MayorTable() : old(g_strTable) {
    const uint16_t key[] = {'M', 'a', 'y', 'o', 'r', 0}, translated[] = {'B', 'o', 's', 's', 0};
    table.insert(key, translated);
    g_strTable = &table;
  }
  ~MayorTable() { g_strTable = old; }
  StrTable table;
  StrTable* old;
};

class TextEntries : public ::testing::Test {
protected:
  void SetUp() override {
    h = std::make_unique<twui::Harness>();
    module = new gfxModule();
    ASSERT_TRUE(module->_initialize());
    std::string error;
    ASSERT_TRUE(h->load(twtest::fixturesDir() + "/ui/entry/entry.gvf", error)) << error;
    ASSERT_TRUE(h->frames(2));
    plain = h->find<uiTextEntry>("Win.Plain");
    ASSERT_NE(plain, nullptr);
    ASSERT_NE(plain->getTextElement(), nullptr);
    ASSERT_NE(plain->getTextElement()->getFont(), nullptr) << "the test font loads";
  }
  void TearDown() override {
    h.reset();
    module->_terminate();
    module->destroy();
  }
  // Focuses the entry and lets the window lay it out.
  void focus(uiTextEntry* e) {
    ASSERT_TRUE(e->select());
    ASSERT_TRUE(h->frames(2));
  }
  void type(uiTextEntry* e, const char16_t* s) {
    for (; *s; ++s) e->_inputChar(*s, true);
  }
  static ieButton press() {
    ieButton b;
    b.action = INP_ACTION_PRESS;
    return b;
  }

  std::unique_ptr<twui::Harness> h;
  gfxModule* module = nullptr;
  uiTextEntry* plain = nullptr;
};

TEST_F(TextEntries, MaxLengthAndTypingOverASelection) {
  uiTextEntry* limited = h->find<uiTextEntry>("Win.Limited");
  focus(limited);
  limited->setText(u(u"abcdefgh"));
  EXPECT_EQ(text(limited->getText()), u"abcde");
  limited->_caretEnd(nullptr);
  EXPECT_FALSE(limited->_inputChar('x', true)) << "a sixth character is refused";
  // Typing over a selection replaces it, even at the length limit.
  limited->_selectAll();
  ASSERT_TRUE(limited->isSelecting());
  EXPECT_TRUE(limited->_inputChar('z', true));
  EXPECT_EQ(text(limited->getText()), u"z");
  EXPECT_EQ(limited->getCaret(), 1u);
  EXPECT_FALSE(limited->isSelecting());
  EXPECT_TRUE(limited->isModified());
  // Code 0 and a character the font lacks are refused.
  EXPECT_FALSE(limited->_inputChar(0, true));
  EXPECT_FALSE(limited->_inputChar('#', true));
  EXPECT_FALSE(limited->_inputChar(0xD800, true));
  EXPECT_EQ(text(limited->getText()), u"z");
}

TEST_F(TextEntries, CaretKeysBackspaceAndSetTextCaret) {
  focus(plain);
  plain->setText(u(u"abcdefgh"));
  EXPECT_EQ(plain->getCaret(), 8u) << "no text before: the caret goes to the end";
  // Selection 2..6 (caret at 6): left ends it at 2; anchor 6 caret 2: right goes to 6.
  plain->_setCaretIndex(2, false);
  plain->_selectRight(nullptr);
  plain->_selectEnd(nullptr);
  plain->_setCaretIndex(6, false);
  ASSERT_EQ(plain->getAnchor(), 2u);
  plain->_caretLeft(nullptr);
  EXPECT_EQ(plain->getCaret(), 2u);
  EXPECT_FALSE(plain->isSelecting());
  plain->_setCaretIndex(6, false);
  plain->_selectHome(nullptr);
  plain->_setCaretIndex(2, false);
  plain->_caretRight(nullptr);
  EXPECT_EQ(plain->getCaret(), 6u);
  EXPECT_FALSE(plain->isSelecting());
  // An empty selection does not end on the caret keys; the caret still moves.
  plain->_selectLeft(nullptr);
  plain->_selectRight(nullptr);
  plain->_caretLeft(nullptr);
  EXPECT_EQ(plain->getCaret(), 5u);
  EXPECT_TRUE(plain->isSelecting());
  plain->_caretHome(nullptr);
  EXPECT_FALSE(plain->isSelecting());
  // Backspace at 0 without a selection changes nothing.
  plain->_backspace(true);
  EXPECT_EQ(text(plain->getText()), u"abcdefgh");
  plain->_delete(true);
  EXPECT_EQ(text(plain->getText()), u"bcdefgh");
  plain->_caretEnd(nullptr);
  plain->_delete(true);
  plain->_backspace(true);
  EXPECT_EQ(text(plain->getText()), u"bcdefg");
  // The caret in the middle: setText puts it at 0; at the end: at the end.
  plain->_setCaretIndex(3, false);
  plain->setText(u(u"xyz"));
  EXPECT_EQ(plain->getCaret(), 0u);
  plain->_caretEnd(nullptr);
  plain->setText(u(u"uvwxy"));
  EXPECT_EQ(plain->getCaret(), 5u);
}

// The keyboard's keys through the input system reach the focused entry by
// its bindings (presses only); focusing selects the whole text.
TEST_F(TextEntries, KeysThroughTheBindings) {
  plain->setText(u(u"abcd"));
  focus(plain);
  EXPECT_TRUE(plain->isSelecting());
  EXPECT_EQ(plain->getAnchor(), 0u);
  EXPECT_EQ(plain->getCaret(), 4u);
  for (const char* line : {"0 key Keyboard.End press", "0 key Keyboard.End release", "0 key Keyboard.Left press",
                           "0 key Keyboard.Backspace press", "0 key Keyboard.Backspace release",
                           "0 key Keyboard.Home press", "0 key Keyboard.Delete press"}) {
    std::vector<twui::ScriptLine> parsed;
    std::string error;
    ASSERT_TRUE(twui::parseScript(line, parsed, error)) << error;
    ASSERT_TRUE(h->replay(parsed[0])) << line;
    ASSERT_TRUE(h->frames(1));
  }
  EXPECT_EQ(text(plain->getText()), u"bd");
  EXPECT_EQ(plain->getCaret(), 0u);
}

TEST_F(TextEntries, ClipboardCommandsAndReadOnly) {
  focus(plain);
  plain->setText(u(u"abcd"));
  plain->_caretEnd(nullptr);
  EXPECT_FALSE(plain->isCommandSupported("Cut"));
  EXPECT_FALSE(plain->isCommandSupported("Copy"));
  EXPECT_TRUE(plain->isCommandSupported("Paste"));
  Event none;
  EXPECT_EQ(plain->_cut(&none), EV_RESULT_NONE) << "Cut without a selection does nothing";
  EXPECT_EQ(text(plain->getText()), u"abcd");
  plain->_selectLeft(nullptr);
  plain->_selectLeft(nullptr);
  EXPECT_TRUE(plain->isCommandSupported("Cut"));
  EXPECT_EQ(plain->_cut(&none), EV_RESULT_HANDLED);
  EXPECT_EQ(text(plain->getText()), u"ab");
  // The device's clipboard keeps nothing: pasting finds no text.
  EXPECT_EQ(plain->_paste(&none), EV_RESULT_NONE);
  EXPECT_EQ(text(plain->getText()), u"ab");

  // Read-only: keys do not edit; an entry with text stays enabled, an empty one is disabled.
  plain->setReadOnly(true);
  EXPECT_TRUE(plain->isEnabled());
  ieChar ch;
  ch.character = 'q';
  EXPECT_EQ(plain->_charEnter(&ch), EV_RESULT_HANDLED);
  const ieButton key = press();
  plain->_backspace(&key);
  EXPECT_EQ(plain->_cut(&none), EV_RESULT_HANDLED);
  EXPECT_EQ(text(plain->getText()), u"ab");
  EXPECT_EQ(plain->_confirm(&key), EV_RESULT_NONE);
  plain->setReadOnly(false);
  uiTextEntry* limited = h->find<uiTextEntry>("Win.Limited");
  limited->setReadOnly(true);
  EXPECT_FALSE(limited->isEnabled());
}

TEST_F(TextEntries, ModifiedIsAnnouncedOnConfirmAndFocusLoss) {
  h->listenToControls();
  focus(plain);
  type(plain, u"hi");
  EXPECT_TRUE(plain->isModified());
  const ieButton key = press();
  plain->_confirm(&key);
  EXPECT_FALSE(plain->isModified());
  EXPECT_EQ(text(plain->getValue().data.data.utf16), u"hi");
  type(plain, u"!");  // refused: the font has no '!'
  type(plain, u"x");
  h->recorder().lines.clear();
  h->find<uiControl>("Win.Other")->select();
  ASSERT_TRUE(h->frames(1));
  EXPECT_EQ(h->recorder().lines, (std::vector<std::string>{"event ceValueChanged Win.Plain"}));
  EXPECT_EQ(text(plain->getValue().data.data.utf16), u"x");
  // setText changes the value without announcing it.
  h->recorder().lines.clear();
  plain->setText(u(u"quiet"));
  EXPECT_TRUE(h->recorder().lines.empty());
  EXPECT_EQ(text(plain->getValue().data.data.utf16), u"quiet");
}

TEST_F(TextEntries, EscapesRoundTrip) {
  struct Case {
    e_ValueType type;
    const char16_t* typed;  // the entry's text
    const char* asString;   // read into VAL_STRING (or null: not tried)
    const char16_t* asUtf16;
  } cases[] = {
      {VAL_STRING, u"a\\nb", "a\nb", u"a\nb"},
      {VAL_STRING, u"  abc  ", "abc", u"  abc  "},
      {VAL_STRING, u"a\\qb", "aqb", u"a\\b"},
      {VAL_STRING, u"say \\\"hi\\\"", "say \"hi\"", u"say \"hi\""},
      {VAL_STRING, u"back\\\\slash", "back\\slash", u"back\\slash"},
      {VAL_STRING, u"end\\", "end", u"end\\"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.asString));
    for (e_ValueType type : {VAL_STRING, VAL_UTF16}) {
      plain->m_unicode = type == VAL_UTF16;
      plain->_setValue(nullptr);
      plain->setText(u(c.typed));
      ASSERT_EQ(plain->getValue().getType(), type);
      if (type == VAL_STRING) EXPECT_STREQ(plain->getValue().data.data.str, c.asString);
      else EXPECT_EQ(text(plain->getValue().data.data.utf16), c.asUtf16);
    }
  }
  plain->m_unicode = true;
  // Shown again: controls, quotes and backslashes escaped, the apostrophe kept.
  Value v;
  v.type = ValueType(VAL_STRING, 0);
  v.data.data.str = const_cast<char*>("a\nb\t\"c\\'");
  ASSERT_TRUE(plain->setValue(&v, (unsigned)-1));
  EXPECT_EQ(text(plain->getText()), u"a\\nb\\t\\\"c\\\\'");
  plain->setText(plain->getText());
  EXPECT_EQ(text(plain->getText()), u"a\\nb\\t\\\"c\\\\'");
}

TEST_F(TextEntries, CustomValuesAndNarrowing) {
  // A custom value is written by its converter, escaped, and read back by it;
  // text it cannot read loses the data.
  Value v;
  const ValueType justify(&uiText::s_cvt_e_Justify_);
  v.setup(&justify, MEM_TEMP);
  *static_cast<int*>(v.data.data.p) = uiText::CENTER;
  ASSERT_TRUE(plain->setValue(&v, (unsigned)-1));
  v.reset(MEM_TEMP);
  EXPECT_EQ(text(plain->getText()), u"CENTER");
  plain->setText(u(u"RIGHT"));
  ASSERT_NE(plain->getValue().data.data.p, nullptr);
  EXPECT_EQ(*static_cast<const int*>(plain->getValue().data.data.p), uiText::RIGHT);
  {
    twtest::LogCapture log;
    plain->setText(u(u"Sideways"));
    EXPECT_FALSE(plain->_updateValue());
  }
  EXPECT_EQ(plain->getValue().data.data.p, nullptr);
  // A file value shows the registered name; emptied, it gets a block again.
  const ValueType file(VAL_FILE, 1);
  v.setup(&file, MEM_TEMP);
  v.data.data.file[0] = File::registerFilename("maps/bay.gvf", true);
  ASSERT_TRUE(plain->setValue(&v, (unsigned)-1));
  v.reset(MEM_TEMP);
  EXPECT_EQ(text(plain->getText()), u"maps/bay.gvf");
  plain->setText(u(u""));
  EXPECT_EQ(plain->getValue().data.data.file, nullptr);
  plain->setText(u(u"Maps/Cove.gvf"));
  ASSERT_NE(plain->getValue().data.data.file, nullptr);
  EXPECT_STREQ(File::getFilename(plain->getValue().data.data.file[0]), "maps/cove.gvf");
  // 8-bit values: units above 0x7FF, and those whose low byte is 0, become '?'.
  plain->m_unicode = false;
  plain->_setValue(nullptr);
  plain->setText(u(u"a\u0100\u4E2D\u00E9"));
  EXPECT_STREQ(plain->getValue().data.data.str, "a??\xE9");
}

TEST_F(TextEntries, LongTextsAndTheBlink) {
  focus(plain);
  std::u16string longText(100000, u'a');
  longText += u"bc";
  plain->setText(u(longText.c_str()));
  ASSERT_TRUE(h->frames(2));
  EXPECT_EQ(plain->getLength(), 100002u);
  EXPECT_EQ(plain->getWindowLast(), 100002u);
  EXPECT_EQ(text(plain->getTextElement()->getDisplayText()).size(), 9u);
  // The caret shows on each move and flips every half second while focused.
  plain->_caretEnd(nullptr);
  ASSERT_TRUE(h->frames(1));
  uiVisualElement* caret = plain->getCaretElement();
  ASSERT_TRUE(caret->isRenderOn());
  ASSERT_TRUE(h->frames(10));  // 11 frames: 0.37 s
  EXPECT_TRUE(caret->isRenderOn());
  ASSERT_TRUE(h->frames(10));  // 0.7 s
  EXPECT_FALSE(caret->isRenderOn());
  ASSERT_TRUE(h->frames(15));  // 1.17 s
  EXPECT_TRUE(caret->isRenderOn());
}

TEST_F(TextEntries, PlayerTextAndValuesStayOutOfTheStringTable) {
  MayorTable strings;
  StrTable& table = strings.table;
  // Game code's text is translated; a value holding the key is shown as it stands.
  plain->setText(u(u"Mayor"));
  EXPECT_EQ(text(plain->getText()), u"Boss");
  Value v;
  v.type = ValueType(VAL_UTF16, 0);
  const char16_t shown[] = u"Mayor";
  v.data.data.utf16 = const_cast<unsigned short*>(u(shown));
  ASSERT_TRUE(plain->setValue(&v, (unsigned)-1));
  EXPECT_EQ(text(plain->getText()), u"Mayor");
  const char16_t fresh[] = u"Zorblax";
  v.data.data.utf16 = const_cast<unsigned short*>(u(fresh));
  ASSERT_TRUE(plain->setValue(&v, (unsigned)-1));
  EXPECT_EQ(table.find(reinterpret_cast<const uint16_t*>(fresh)), nullptr);
}

// --- display ---------------------------------------------------------------------

TEST_F(TextEntries, SliceFollowsTheCaret) {
  focus(plain);
  plain->setWidth(84.0f);
  ASSERT_TRUE(h->frames(2));
  type(plain, u"abcdefghijkl");
  ASSERT_TRUE(h->frames(2));
  uiText* t = plain->getTextElement();
  // Ten characters fit: the slice ends at the right edge, 4 units in.
  EXPECT_EQ(plain->getWindowFirst(), 2u);
  EXPECT_EQ(plain->getWindowLast(), 12u);
  EXPECT_EQ(text(t->getDisplayText()), u"cdefghijkl");
  EXPECT_EQ(t->getPosition().x, 4.0f);
  // Caret after the last character, centred on the boundary: ceil(84 - 1).
  EXPECT_EQ(plain->getCaretElement()->getPosition().x, 83.0f);
  // Left inside the slice refills backward from last; past first the slice starts at the caret.
  plain->_setCaretIndex(5, false);
  ASSERT_TRUE(h->frames(2));
  EXPECT_EQ(plain->getWindowFirst(), 2u);
  EXPECT_EQ(plain->getWindowLast(), 12u);
  plain->_setCaretIndex(1, false);
  ASSERT_TRUE(h->frames(2));
  EXPECT_EQ(plain->getWindowFirst(), 1u);
  EXPECT_EQ(plain->getWindowLast(), 11u);
  EXPECT_EQ(t->getPosition().x, 0.0f);
  EXPECT_EQ(plain->getCaretElement()->getPosition().x, -1.0f);
}

TEST_F(TextEntries, EmptyCentredEntryCaret) {
  focus(plain);
  plain->getTextElement()->setJustify(uiText::CENTER);
  plain->setText(u(u""));
  ASSERT_TRUE(h->frames(2));
  EXPECT_EQ(plain->getCaretElement()->getPosition().x, 39.0f);  // ceil(40 - 1)
}

TEST_F(TextEntries, HighlightClipsToTheSliceAndColoursGlyphs) {
  uiTextEntry* colored = h->find<uiTextEntry>("Win.Colored");
  struct Case {
    uiTextEntry* entry;
    RGBAf selected;
  } cases[] = {{plain, {0.0f, 0.0f, 0.0f, 1.0f}}, {colored, {1.0f, 1.0f, 0.0f, 1.0f}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry->getName());
    uiTextEntry* e = c.entry;
    focus(e);
    e->setWidth(84.0f);
    type(e, u"abcdefghijkl");  // slice [2, 12), 4 units in
    ASSERT_TRUE(h->frames(2));
    ASSERT_EQ(e->getWindowFirst(), 2u);
    // A selection anchored at 6.
    e->_setCaretIndex(6, false);
    e->_beginSelection();
    e->_setCaretIndex(1, false);
    e->_setCaretIndex(6, false);
    ASSERT_TRUE(h->frames(2));
    // Moving right refilled the slice forward from 2: aligned left now.
    EXPECT_EQ(e->getTextElement()->getPosition().x, 0.0f);
    e->_setCaretIndex(12, false);
    ASSERT_TRUE(h->frames(2));
    uiVisualElement* hl = e->getHighlightElement();
    EXPECT_TRUE(hl->isRenderOn());
    EXPECT_EQ(hl->getPosition().x, 32.0f);  // selection 6..12 inside slice [2, 12)
    EXPECT_EQ(hl->getWidth(), 48.0f);
    e->_setCaretIndex(1, false);
    ASSERT_TRUE(h->frames(2));
    EXPECT_EQ(hl->getPosition().x, 0.0f);
    EXPECT_EQ(hl->getWidth(), 40.0f);  // 1..6 in slice [1, 11)
    // Selected glyphs take the highlight colour; the others are reset.
    const sg::Text::Char* chars = e->getTextElement()->getChars();
    ASSERT_EQ(e->getTextElement()->getCharCount(), 10u);
    for (int i = 0; i < 10; ++i) {
      SCOPED_TRACE(i);
      const bool inside = i < 5;
      EXPECT_EQ((chars[i].flags & uiText::CHAR_OWN_COLOR) != 0, inside);
      EXPECT_TRUE(chars[i].colour == (inside ? c.selected : RGBAf::White));
    }
    // Running past the slice's right end: up to the element's right edge;
    // starting before it: from 0.
    e->_caretEnd(nullptr);
    e->_selectHome(nullptr);
    ASSERT_TRUE(h->frames(2));
    ASSERT_EQ(e->getWindowLast(), 10u);
    EXPECT_EQ(hl->getPosition().x, 0.0f);
    EXPECT_EQ(hl->getWidth(), 84.0f);
    e->_caretHome(nullptr);
    e->_selectEnd(nullptr);
    ASSERT_TRUE(h->frames(2));
    ASSERT_EQ(e->getWindowFirst(), 2u);
    EXPECT_EQ(hl->getPosition().x, 0.0f);
    EXPECT_EQ(hl->getWidth(), 80.0f);
    e->_endSelection();
    EXPECT_FALSE(hl->isRenderOn());
  }
}

TEST_F(TextEntries, ColouringSkipsCharactersWithoutGlyphs) {
  focus(plain);
  // '#' has no glyph: eight entries for nine characters and a blank.
  plain->setText(u(u"ab #cdefg"));
  ASSERT_TRUE(h->frames(2));
  plain->_selectAll();
  ASSERT_TRUE(h->frames(2));
  ASSERT_EQ(plain->getTextElement()->getCharCount(), 7u);
  const sg::Text::Char* chars = plain->getTextElement()->getChars();
  for (int i = 0; i < 7; ++i) EXPECT_TRUE(chars[i].flags & uiText::CHAR_OWN_COLOR) << i;
  // Past the entries nothing is written (the array holds spare slots).
  EXPECT_FALSE(chars[7].flags & uiText::CHAR_OWN_COLOR);
}

TEST_F(TextEntries, DragLeftScrollsOneCharacterAnUpdate) {
  focus(plain);
  type(plain, u"abcdefghijkl");
  ASSERT_TRUE(h->frames(2));
  plain->_setCaretIndex(5, false);
  plain->_setCaretIndex(2, false);
  ASSERT_TRUE(h->frames(2));
  ASSERT_EQ(plain->getWindowFirst(), 2u);
  // Far left of the text: one character an update however long the frame.
  plain->m_cursorX = -200.0f;
  plain->_setEntryFlag(uiTextEntry::ENTRY_DRAG_SELECTING, true);
  plain->m_scrollTime = 0.0f;
  ASSERT_TRUE(h->frames(1));
  EXPECT_EQ(plain->getCaret(), 1u);
  ASSERT_TRUE(h->frames(1));
  EXPECT_EQ(plain->getCaret(), 0u);
  // Far right: as many as the scroll time allows.
  plain->m_cursorX = 1000.0f;
  plain->m_scrollTime = 1.0f;
  ASSERT_TRUE(h->frames(2));
  EXPECT_EQ(plain->getCaret(), 12u);
  plain->_setEntryFlag(uiTextEntry::ENTRY_DRAG_SELECTING, false);
}

// --- number, name and file entries ---------------------------------------------------

TEST_F(TextEntries, IntegerEntriesClampAndReset) {
  auto* e = h->find<uiIntegerEntry>("Win.Int");
  h->listenToControls();
  struct Case {
    e_ValueType type;
    const char16_t* typed;
    long long stored;
    bool valid;
  } cases[] = {
      {VAL_INT8, u"300", 127, true},           {VAL_INT8, u"-300", -128, true},
      {VAL_UINT16, u"-1", 65535, true},        {VAL_UINT8, u"77x", 77, true},
      {VAL_INT32, u"99999999999", 2147483647, true}, {VAL_UINT32, u"-1", 4294967295LL, true},
      {VAL_INT32, u"abc", 0, false},           {VAL_INT32, u"", 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(&c - cases);
    Value v;
    const ValueType type(c.type, 1);
    v.setup(&type, MEM_TEMP);
    ASSERT_TRUE(e->setValue(&v, (unsigned)-1));
    v.reset(MEM_TEMP);
    e->setText(u(c.typed));
    EXPECT_EQ(e->_updateValue(), c.valid);
    long long got = 0;
    switch (c.type) {
      case VAL_INT8: got = e->getValue().data.data.i8; break;
      case VAL_UINT8: got = e->getValue().data.data.u8; break;
      case VAL_UINT16: got = e->getValue().data.data.u16; break;
      case VAL_INT32: got = e->getValue().data.data.i32; break;
      default: got = e->getValue().data.data.u32; break;
    }
    EXPECT_EQ(got, c.stored);
  }
  // Unreadable text announced: ceValueReset, then ceValueChanged.
  h->recorder().lines.clear();
  e->_onValueChanged(nullptr);
  EXPECT_EQ(h->recorder().lines, (std::vector<std::string>{"event ceValueReset Win.Int", "event ceValueChanged Win.Int"}));

  // Flags exclude each other; 64-bit holds its number in a block that an emptied value gets back.
  EXPECT_TRUE(e->set64Bit(true));
  EXPECT_FALSE(e->setUnsigned(true));
  EXPECT_FALSE(e->isUnsigned());
  e->clearValue();
  e->setText(u(u"-9223372036854775809"));
  ASSERT_NE(e->getValue().data.data.i64p, nullptr);
  EXPECT_EQ(*e->getValue().data.data.i64p, -9223372036854775807LL - 1);
  EXPECT_TRUE(e->set64Bit(false));
  EXPECT_TRUE(e->setUnsigned(true));
  EXPECT_FALSE(e->set64Bit(true));
  EXPECT_EQ(e->getValue().getType(), VAL_UINT32);
}

TEST_F(TextEntries, NumberCharacterRules) {
  auto* i = h->find<uiIntegerEntry>("Win.Int");
  auto* f = h->find<uiFloatEntry>("Win.Float");
  focus(i);
  EXPECT_FALSE(i->_inputChar('-', true)) << "an entry that never had a text refuses '-'";
  i->setText(u(u"-12"));
  i->_caretHome(nullptr);
  EXPECT_FALSE(i->_inputChar('5', true)) << "nothing goes before the sign";
  i->_selectAll();
  EXPECT_TRUE(i->_inputChar('-', true));
  EXPECT_TRUE(i->_inputChar('4', true));
  EXPECT_EQ(text(i->getText()), u"-4");
  i->setUnsigned(true);
  i->setText(u(u"7"));
  i->_caretHome(nullptr);
  EXPECT_FALSE(i->_inputChar('-', true));

  focus(f);
  f->setText(u(u"1.5"));
  EXPECT_FALSE(f->_inputChar('.', true)) << "a second '.'";
  f->_selectAll();
  EXPECT_TRUE(f->_inputChar('.', true));
  EXPECT_EQ(text(f->getText()), u".");
  Value v;
  const ValueType type(VAL_FLOAT32, 1);
  v.setup(&type, MEM_TEMP);
  v.data.data.f32 = 1.5f;
  ASSERT_TRUE(f->setValue(&v, (unsigned)-1));
  EXPECT_EQ(text(f->getText()), u"1.500000");
  for (const char16_t* bad : {u"nan", u"inf", u"x"}) {
    f->setText(u(bad));
    EXPECT_FALSE(f->_updateValue());
    EXPECT_EQ(f->getValue().data.data.f32, 0.0f);
  }
  // An array value shows element index, and refuses one past its count.
  const ValueType pair(VAL_FLOAT32, 2);
  Value arr;
  arr.setup(&pair, MEM_TEMP);
  reinterpret_cast<float*>(arr.data.data.p)[1] = -2.25f;
  EXPECT_TRUE(f->_setValueText(&arr, 1));
  EXPECT_EQ(text(f->getText()), u"-2.250000");
  EXPECT_FALSE(f->_setValueText(&arr, 2));
  arr.reset(MEM_TEMP);
}

TEST_F(TextEntries, NameEntryCharacters) {
  auto* n = h->find<uiNameEntry>("Win.Name");
  focus(n);
  n->setText(u(u""));
  EXPECT_FALSE(n->_inputChar('2', true)) << "a name does not begin with a digit";
  type(n, u"root>child.name[2]");
  EXPECT_EQ(text(n->getText()), u"rootchildname2");
  n->m_objectSearch = true;
  n->setText(u(u""));
  type(n, u"root>child.name[2]");
  EXPECT_EQ(text(n->getText()), u"root>child.name[2]");
}

TEST_F(TextEntries, FileEntryShowsAndReadsReferences) {
  auto* f = h->find<uiFileEntry>("Win.File");
  ASSERT_NE(f->getEntry(), nullptr);
  ASSERT_NE(f->getBrowseButton(), nullptr);
  h->listenToControls();
  Value v;
  const ValueType type(VAL_FILE, 1);
  v.setup(&type, MEM_TEMP);
  v.data.data.file[0] = File::registerFilename("maps/river.gvf", true);
  ASSERT_TRUE(f->setValue(&v, (unsigned)-1));
  EXPECT_EQ(text(f->getEntry()->getText()), u"maps/river.gvf");
  File::reset(v.data.data.file[0]);
  ASSERT_TRUE(f->setValue(&v, (unsigned)-1));
  EXPECT_EQ(f->getEntry()->getText(), nullptr) << "an invalid reference clears the entry";
  EXPECT_TRUE(f->_updateValue());
  EXPECT_FALSE(File::valid(f->getValue().data.data.file[0]));
  v.reset(MEM_TEMP);
  // A cleared value has no block; a typed name is stored all the same.
  f->clearValue();
  ASSERT_EQ(f->getValue().data.data.file, nullptr);
  f->getEntry()->setText(u(u"Maps/Lake.gvf"));
  h->recorder().lines.clear();
  f->getEntry()->_onValueChanged(nullptr);
  EXPECT_EQ(h->recorder().lines, (std::vector<std::string>{"event ceValueChanged Win.File", "event ceValueChanged Win.File.Path"}));
  ASSERT_NE(f->getValue().data.data.file, nullptr);
  EXPECT_STREQ(File::getFilename(f->getValue().data.data.file[0]), "maps/lake.gvf");
  // Read-only reaches the entry and disables the button.
  f->setReadOnly(true);
  EXPECT_TRUE(f->getEntry()->isReadOnly());
  EXPECT_FALSE(f->getBrowseButton()->isEnabled());
}

}  // namespace

// --- the touch-screen entry through the host's text field ------------------------------

class DeviceEntry : public TextEntries {
protected:
  void SetUp() override {
    TextEntries::SetUp();
    device = h->find<uiTextEntry_iPhone>("Win.Device");
    ASSERT_NE(device, nullptr);
    h->listenToControls();
  }
  void TearDown() override {
    iphone_setTextInputLimit(false);
    TextEntries::TearDown();
  }
  // Replays script lines, one frame after each.
  void run(const char* lines) {
    std::vector<twui::ScriptLine> parsed;
    std::string error;
    ASSERT_TRUE(twui::parseScript(lines, parsed, error)) << error;
    for (const twui::ScriptLine& line : parsed) {
      EXPECT_TRUE(h->replay(line)) << line.kind << " " << line.detail;
      ASSERT_TRUE(h->frames(1));
    }
  }
  void tap() { run("0 touch began 40 208\n0 touch ended 40 208\n"); }
  uiTextEntry_iPhone* device = nullptr;
};

TEST_F(DeviceEntry, TapTypeBackspaceReturn) {
  tap();
  ASSERT_TRUE(device->hasControlFocus());
  ASSERT_EQ(iPhoneTextField::getClient(), device);
  run("0 type \"abc\"\n0 backspace\n0 type \"d\"\n");
  EXPECT_EQ(text(device->getText()), u"abd");
  EXPECT_EQ(text(iPhoneTextField::getText()), u"abd");
  // Backspace (8) at caret 0 without a selection changes nothing.
  device->_setCaretIndex(0, false);
  ieChar back;
  back.character = 8;
  EXPECT_EQ(device->_inp_GetChars(&back), EV_RESULT_HANDLED);
  EXPECT_EQ(text(device->getText()), u"abd");
  h->recorder().lines.clear();
  run("0 return\n");
  EXPECT_FALSE(device->hasControlFocus());
  EXPECT_FALSE(iPhoneTextField::isOpen());
  EXPECT_FALSE(device->isCursorFocusLocked());
  EXPECT_EQ(h->recorder().lines, (std::vector<std::string>{"event ceValueChanged Win.Device"}));
  EXPECT_EQ(text(device->getValue().data.data.utf16), u"abd");
  // Closed: the keys go nowhere.
  EXPECT_FALSE(iPhoneTextField::backspace());
  EXPECT_FALSE(iPhoneTextField::pressReturn());
}

TEST_F(DeviceEntry, TouchOutsideEndsTheEntry) {
  tap();
  ASSERT_TRUE(iPhoneTextField::isOpen());
  run("0 touch began 400 20\n0 touch ended 400 20\n");
  EXPECT_FALSE(iPhoneTextField::isOpen());
  EXPECT_FALSE(device->hasControlFocus());
  // A tap at the start of a long text puts the caret at the end of the shown slice.
  device->setText(u(u"abcdefghijklmnop"));
  device->_setCaretIndex(0, false);
  ASSERT_TRUE(h->frames(2));
  ASSERT_EQ(device->getWindowLast(), 10u);
  run("0 touch began 21 208\n0 touch ended 21 208\n");
  EXPECT_EQ(device->getCaret(), 10u);
  EXPECT_FALSE(device->isSelecting());
}

TEST_F(DeviceEntry, ReadOnlyOpensAndEndsButDoesNotEdit) {
  device->setText(u(u"keep"));
  device->setReadOnly(true);
  tap();
  ASSERT_TRUE(iPhoneTextField::isOpen());
  run("0 type \"xy\"\n0 backspace\n");
  EXPECT_EQ(text(device->getText()), u"keep");
  run("0 return\n");
  EXPECT_EQ(text(device->getText()), u"keep") << "the field's whole text does not pass read-only";
  EXPECT_FALSE(iPhoneTextField::isOpen());
  EXPECT_FALSE(device->hasControlFocus());
}

TEST_F(DeviceEntry, ReturnTextKeepsTheEntrysChecksAndIsNotTranslated) {
  MayorTable strings;
  StrTable& table = strings.table;
  tap();
  // '#' reaches the field but the entry refuses it; the whole text on return
  // loses it too, and the name stays as typed, out of the string table.
  run("0 type \"Ma#yor\"\n");
  EXPECT_EQ(text(device->getText()), u"Mayor");
  device->m_maxLength = 4;
  h->recorder().lines.clear();
  run("0 return\n");
  EXPECT_EQ(text(device->getText()), u"Mayo") << "max length applies to the field's text";
  EXPECT_EQ(h->recorder().lines, (std::vector<std::string>{"event ceValueChanged Win.Device"}));
  device->m_maxLength = 0;
  tap();
  run("0 type \"rZorb\"\n0 return\n");
  EXPECT_EQ(text(device->getText()), u"MayorZorb");
  const char16_t typed[] = u"MayorZorb";
  EXPECT_EQ(table.find(reinterpret_cast<const uint16_t*>(typed)), nullptr);
}

TEST_F(DeviceEntry, InputLimitAndAGoneClient) {
  iphone_setTextInputLimit(true);
  tap();
  const unsigned short units[25] = {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j', 'k', 'l', 'm',
                                    'n', 'o', 'p', 'q', 'r', 's', 't', 'u', 'v', 'w', 'x', 'y'};
  EXPECT_EQ(iPhoneTextField::type(units, 25), iPhoneTextField::kLimitedLength);
  ASSERT_TRUE(h->frames(1));
  EXPECT_EQ(device->getLength(), 20u);
  EXPECT_TRUE(iPhoneTextField::backspace());
  EXPECT_EQ(iPhoneTextField::type(units, 2), 1u);
  iphone_setTextInputLimit(false);
  EXPECT_EQ(iPhoneTextField::type(units, 2), 2u);
  ASSERT_TRUE(h->frames(1));
  EXPECT_EQ(device->getLength(), 22u);
  // The entry goes while the keyboard is up: the field drops it.
  device->destroy();
  EXPECT_FALSE(iPhoneTextField::isOpen());
  EXPECT_FALSE(iPhoneTextField::pressReturn());
  EXPECT_EQ(iPhoneTextField::type(units, 1), 0u);
}
