// Text entries: the text and its replacement, editing, caret and selection,
// keys, pointer, clipboard commands, focus, read-only and the conversion of
// the text to and from the held value. The slice, caret and highlight are
// laid out in uiTextEntryDisplay.cpp.
#include "engine/ui/uiChars.h"
#include "engine/ui/uiTextEntry.h"

#include <cmath>
#include <cstring>
#include <string>

#include "engine/ui/uiText.h"
#include "engine/ui/uiVisualElement.h"
#include "platform/file/File.h"
#include "platform/object/objVariable.h"
#include "platform/reflect/CustomValueType.h"
#include "platform/reflect/Register.h"
#include "platform_linux/Clipboard.h"

namespace {
// The command form of the overloaded select-all.
constexpr e_evResult (uiTextEntry::*kSelectAll)(const Event*) = &uiTextEntry::_selectAll;
}  // namespace

// name         member        setter                            default
HX_CLASS_IMPL(uiTextEntry, uiValueControl) {
  // Chooses the type that _setupDefaultValue gives an entry whose value has none yet: UTF-16 when
  // set, an 8-bit string when not.
  REG_VALUE    ("Unicode",   m_unicode,   true);
  // 0 means no limit. _setText cuts a longer text to it, while _insertChar refuses the characters
  // beyond it.
  REG_VALUE    ("MaxLength", m_maxLength, 0u);
  REG_VALUE_SET("Text",      m_text,      &uiTextEntry::_setTextValue);
  REG_CHILD_MAP_SET("Text",      m_textElement,      &uiTextEntry::_setupTextElement);
  REG_CHILD_MAP_SET("Caret",     m_caretElement,     &uiTextEntry::_setupCaretElement);
  REG_CHILD_MAP_SET("Highlight", m_highlightElement, &uiTextEntry::_setupHighlightElement);
  REG_CHILD_MAP("HighlightTextColor", m_highlightTextColor);
  REG_COMMAND_FUNC("SelectAll", Event, kSelectAll);
  REG_COMMAND_FUNC("Cut",       Event, &uiTextEntry::_cut);
  REG_COMMAND_FUNC("Copy",      Event, &uiTextEntry::_copy);
  REG_COMMAND_FUNC("Paste",     Event, &uiTextEntry::_paste);
  REG_EVENT_FUNC("_selectAll", Event, kSelectAll);
  REG_EVENT_FUNC("_cut",       Event, &uiTextEntry::_cut);
  REG_EVENT_FUNC("_copy",      Event, &uiTextEntry::_copy);
  REG_EVENT_FUNC("_paste",     Event, &uiTextEntry::_paste);
}

HX_INPUT_CONTEXT_IMPL(uiTextEntry, inp_control, "NULL")
HX_INPUT_CONTEXT_IMPL(uiTextEntry, inp_cursor, "NULL")

namespace {

// Lengths are u32 here: the maximum length and the cursor are.
uint32_t length16u(const unsigned short* s) { return static_cast<uint32_t>(uiChars::length16(s)); }
using uiChars::isAsciiSpace;

// A copy of n units of s, zero-terminated, in MEM_MAIN (null on refusal).
unsigned short* copy16(const unsigned short* s, uint32_t n) {
  // The count is widened before the addition, so the extra unit for the terminator cannot wrap in
  // 32 bits.
  auto* out = static_cast<unsigned short*>(MemoryManager::Alloc(MEM_MAIN, (size_t(n) + 1) * sizeof(unsigned short)));
  if (!out) return nullptr;
  if (n) memcpy(out, s, size_t(n) * sizeof(unsigned short));
  out[n] = 0;
  return out;
}

// Writes control characters, quotes and backslashes as escape sequences.
std::u16string escape(const std::u16string& in) {
  std::u16string out;
  out.reserve(in.size());
  for (char16_t c : in) {
    // Indexed by code minus 7: a line feed (10) takes letters[3], which is 'n', and is written as
    // a backslash and an n. escapedControl is the inverse and must keep the same pairs, or a shown
    // value would not read back as itself.
    const char* letters = "abtnvfr";
    if (c >= 7 && c <= 13) {
      out += u'\\';
      out += char16_t(letters[c - 7]);
    } else if (c == u'"' || c == u'\\') {
      out += u'\\';
      out += c;
    } else {
      out += c;
    }
  }
  return out;
}

// The control character of an escape letter, or 0.
char16_t escapedControl(unsigned c) {
  switch (c) {
    case 'a': return 7;
    case 'b': return 8;
    case 't': return 9;
    case 'n': return 10;
    case 'v': return 11;
    case 'f': return 12;
    case 'r': return 13;
    default: return 0;
  }
}

// UTF-8 to UTF-16: one unit per sequence of up to three bytes, a surrogate
// pair for four; a broken sequence gives '?' for its lead byte. Code 0 never
// comes out (the text ends there).
std::u16string fromUtf8(const char* text) {
  std::u16string out;
  const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
  while (p && *p) {
    const unsigned lead = *p++;
    // The number of bytes that follow the lead: 0 for ASCII, 1 from 0xC0, 2 from 0xE0, 3 from
    // 0xF0. A continuation byte (0x80 to 0xBF) cannot start a sequence and gives -1.
    int extra = lead < 0x80 ? 0 : lead >= 0xF0 && lead < 0xF8 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : -1;
    if (extra < 0) {
      out += u'?';
      continue;
    }
    // The shift leaves just the payload bits of the lead: 0x1F, 0x0F or 0x07 for one, two or three
    // further bytes. E2 82 AC starts with 2, becomes 0x82 and ends as 0x20AC.
    unsigned code = extra ? lead & (0x3Fu >> extra) : lead;
    int k = 0;
    // The terminating zero is no continuation byte, so a sequence cut short stops the loop there
    // and nothing beyond the end is read.
    for (; k < extra && (p[k] & 0xC0) == 0x80; ++k) code = (code << 6) | (p[k] & 0x3F);
    // p has not moved past the lead yet, so the bytes after a broken lead are read again on their
    // own: C3 41 gives "?A".
    if (k < extra || code == 0 || code > 0x10FFFF) {
      out += u'?';
      continue;
    }
    p += extra;
    if (code >= 0x10000) {
      // The remaining 20 bits are split into two halves of ten: 0x1F600 becomes 0xF600, then
      // 0xD83D and 0xDE00.
      code -= 0x10000;
      out += char16_t(0xD800 + (code >> 10));
      out += char16_t(0xDC00 + (code & 0x3FF));
    } else {
      out += char16_t(code);
    }
  }
  return out;
}

std::u16string fromBytes(const char* text) {
  // Each byte becomes the unit of the same number, and a null text gives an empty string.
  std::u16string out;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); p && *p; ++p) out += char16_t(*p);
  return out;
}

// The pointer lives only as long as the string. A temporary lasts to the end of the calling
// statement, which is enough for _setText because it copies the units; a pointer kept longer needs
// a named string, like own in _setText.
const unsigned short* units(const std::u16string& s) { return reinterpret_cast<const unsigned short*>(s.c_str()); }

}  // namespace

void uiTextEntry::s_setupContext_inp_control(inpContext* c) {
  c->addItem("Confirm", &uiTextEntry::_confirm);
  c->addItemBinding("Keyboard.Enter", 1, 0xffff);
  // The casts here and for Delete pick the key forms, which respect read-only, from the overloads;
  // the bool forms edit at once.
  c->addItem("Backspace", static_cast<e_evResult (uiTextEntry::*)(const ieButton*)>(&uiTextEntry::_backspace));
  c->addItemBinding("Keyboard.Backspace", 3, 2);
  c->addItem("Delete", static_cast<e_evResult (uiTextEntry::*)(const ieButton*)>(&uiTextEntry::_delete));
  c->addItemBinding("Keyboard.Delete", 3, 2);
  c->addItem("CaretLeft", &uiTextEntry::_caretLeft);
  c->addItemBinding("Keyboard.Left", 3, 2);
  c->addItem("CaretRight", &uiTextEntry::_caretRight);
  c->addItemBinding("Keyboard.Right", 3, 2);
  c->addItem("CaretHome", &uiTextEntry::_caretHome);
  c->addItemBinding("Keyboard.Home", 3, 2);
  c->addItem("CaretEnd", &uiTextEntry::_caretEnd);
  c->addItemBinding("Keyboard.End", 3, 2);
  c->addItem("SelectLeft", &uiTextEntry::_selectLeft);
  c->addItemBinding("Keyboard.Shift+Keyboard.Left", 3, 2);
  c->addItem("SelectRight", &uiTextEntry::_selectRight);
  c->addItemBinding("Keyboard.Shift+Keyboard.Right", 3, 2);
  c->addItem("SelectHome", &uiTextEntry::_selectHome);
  c->addItemBinding("Keyboard.Shift+Keyboard.Home", 3, 2);
  c->addItem("SelectEnd", &uiTextEntry::_selectEnd);
  c->addItemBinding("Keyboard.Shift+Keyboard.End", 3, 2);
  c->addItem("Char", &uiTextEntry::_charEnter);
  c->addItemBinding("Keyboard.Char", 1, 0xffff);
}

void uiTextEntry::s_setupContext_inp_cursor(inpContext* c) {
  c->addItem("Focus", &uiTextEntry::_cursorFocus);
  c->addItemBinding("Mouse.ButtonLeft", 1, 0xffff);
  c->addItem("Select", &uiTextEntry::_cursorSelect);
  c->addItemBinding("Keyboard.Shift+Mouse.ButtonLeft", 1, 3);
  c->addItem("Hover", &uiTextEntry::_cursorMove);
  c->addItemBinding("Mouse.Axes", 1, 0xffff);
}

uiTextEntry::uiTextEntry()
    : m_text(nullptr), m_maxLength(0), m_unicode(true), m_caret(0), m_caretDirection(0), m_windowFirst(0),
      m_windowLast(0), m_anchor(0), m_blinkTime(0.0f), m_scrollTime(0.0f), m_cursorX(-3.4028235e38f), m_sliceWidth(-1.0f),
      m_entryFlags(0), m_textElement(nullptr), m_caretElement(nullptr), m_highlightElement(nullptr),
      m_highlightTextColor(nullptr) {}

uiTextEntry::~uiTextEntry() {
  MemoryManager::Free(MEM_MAIN, m_text);
  m_text = nullptr;
}

// An entry without text may hold a null m_text, so code that copies or reads units checks the
// pointer or the length first.
uint32_t uiTextEntry::getLength() const { return length16u(m_text); }

void uiTextEntry::narrowText(const unsigned short* text, char* out, size_t size) {
  if (!out || !size) return;
  size_t n = 0;
  // One char is written for each unit, so a buffer of length + 1 holds the whole text;
  // _updateValue sizes its buffers by this rule.
  for (const unsigned short* p = text; p && *p && n + 1 < size; ++p) {
    // Units below 0x800 keep their low byte: 0x0141 becomes 0x41, while 0x20AC becomes '?'. A low
    // byte of zero, as in 0x0100, also becomes '?', since it would end the string early.
    const char c = *p < 0x800 ? char(*p & 0xFF) : '?';
    out[n++] = c ? c : '?';
  }
  out[n] = 0;
}

// --- the text ----------------------------------------------------------------------

void uiTextEntry::_setText(const unsigned short* text, bool translate) {
  // The entry's own text handed back is copied before the old one goes.
  std::u16string own;
  // The terminator counts as part of the range, so a pointer to the very end of the text is caught
  // too and yields an empty copy.
  if (text && m_text && text >= m_text && text <= m_text + getLength()) {
    own.assign(reinterpret_cast<const char16_t*>(text));
    text = units(own);
  }
  // Read before clearValue resets the caret and frees the text. A caret at the end stays at the
  // end of the new text (5 of 5 becomes 8 of 8); from elsewhere it goes to the start.
  const bool atEnd = !m_text || m_caret >= getLength();
  clearValue();
  // clearValue marks a focused entry as modified. A text set from code is no edit, so the mark is
  // taken back here; otherwise losing the focus would announce a change.
  _setEntryFlag(ENTRY_MODIFIED, false);
  if (!text) return;
  unsigned short* copy = nullptr;
  // An empty text is stored as a lone terminator and never looked up, whereas a null text has
  // already returned with m_text left null.
  if (!*text) {
    copy = copy16(text, 0);
  } else if (translate) {
    // The string table answers through a text element's translation.
    uiText* translator = new uiText;
    unsigned short* translated = nullptr;
    translator->_getTranslatedValue(text, translated, MEM_TEMP);
    translator->destroy();
    // The translation lies in MEM_TEMP, but m_text is freed from MEM_MAIN, hence the second copy.
    // Without a translation the entry stays empty.
    if (translated) copy = copy16(translated, length16u(translated));
    MemoryManager::Free(MEM_TEMP, translated);
  } else {
    copy = copy16(text, length16u(text));
  }
  if (!copy) return;
  if (m_maxLength && length16u(copy) > m_maxLength) copy[m_maxLength] = 0;
  m_text = copy;
  // The caret is limited to the length of m_text, so the new text must be in place first.
  _setCaretIndex(atEnd ? getLength() : 0, false);
  if (m_textElement && isRealized()) _updateText();
}

void uiTextEntry::_refreshValue() {
  // A value that already has a type keeps it and takes the text in that type. Only an untyped one
  // is given the default type first, so that _updateValue has something to convert to.
  if (m_value.getType() != VAL_UNKNOWN) {
    _updateValue();
    return;
  }
  _setupDefaultValue();
  if (m_value.getType() != VAL_UNKNOWN) _updateValue();
}

bool uiTextEntry::setText(const unsigned short* text) {
  // Translates the text and then carries it into the value. _setPlainText does the same without
  // the string table, and _setByteText changes the shown text without refreshing the value.
  _setText(text, true);
  _refreshValue();
  return true;
}

bool uiTextEntry::setText(const char* text) {
  if (!text) return setText(static_cast<const unsigned short*>(nullptr));
  return setText(units(fromBytes(text)));
}

unsigned short* uiTextEntry_fromUtf8(const char* text, int block) {
  // The caller owns the result and frees it from the same memory category. Null comes back for a
  // null text or a refused allocation.
  if (!text) return nullptr;
  const std::u16string wide = fromUtf8(text);
  auto* out = static_cast<unsigned short*>(MemoryManager::Alloc(block, (wide.size() + 1) * sizeof(unsigned short)));
  if (out) memcpy(out, wide.c_str(), (wide.size() + 1) * sizeof(unsigned short));
  return out;
}

void uiTextEntry::_setByteText(const char* text) { _setText(text ? units(fromBytes(text)) : nullptr, false); }

const void* uiTextEntry::_numberElement(const Value* value, unsigned int index, bool& ok) {
  ok = false;
  if (!value) return nullptr;
  const e_ValueType type = value->getType();
  const unsigned count = value->getCount();
  const unsigned size = ValueType::elementSize(type);
  // A single number lies in the value itself, except a 64-bit one, which is reached through a
  // pointer; index is ignored for both. Arrays are addressed in bytes: index 2 with 4-byte
  // elements starts at byte 8. ok tells a bad index from an array without data, as both answer
  // null.
  if (count <= 1) {
    ok = true;
    if (type == VAL_INT64) return value->data.data.i64p;
    return &value->data.data;
  }
  if (index >= count || !size) return nullptr;
  ok = true;
  return value->data.data.bytes ? value->data.data.bytes + size_t(index) * size : nullptr;
}

bool uiTextEntry::_setPlainText(const unsigned short* text) {
  _setText(text, false);
  _refreshValue();
  return true;
}

// --- editing -----------------------------------------------------------------------

bool uiTextEntry::_insertChar(unsigned short ch) {
  // Code 0 would end the text: never a character.
  if (ch == 0 || !_isValidChar(ch)) return false;
  // The selection goes before the length is measured, so a full text can still be overtyped: with
  // a maximum of 5, "abcde" with "bc" selected takes an x and becomes "axde". A character refused
  // above leaves the selection alone.
  if (isSelecting()) _delete(false);
  const uint32_t len = getLength();
  if (m_maxLength && len >= m_maxLength) return false;
  // Room for the old units, the new one and the terminator. The old text is freed only after the
  // copy is complete, so a refused allocation leaves it in place.
  auto* grown = static_cast<unsigned short*>(MemoryManager::Alloc(MEM_MAIN, (size_t(len) + 2) * sizeof(unsigned short)));
  if (!grown) return false;
  // With "abd" and the caret at 2, "ab" is copied, c is written at 2, "d" follows at 3 and the
  // terminator lands at 4; the caret ends at 3.
  const uint32_t at = m_caret < len ? m_caret : len;
  if (at) memcpy(grown, m_text, size_t(at) * sizeof(unsigned short));
  grown[at] = ch;
  if (len > at) memcpy(grown + at + 1, m_text + at, size_t(len - at) * sizeof(unsigned short));
  grown[len + 1] = 0;
  MemoryManager::Free(MEM_MAIN, m_text);
  m_text = grown;
  _setCaretIndex(at + 1, true);
  _setEntryFlag(ENTRY_WINDOW_PENDING | ENTRY_MODIFIED, true);
  _addToWindowUpdateList();
  return true;
}

bool uiTextEntry::_inputChar(unsigned short ch, bool) {
  // The effect plays only for a character that was taken. Typing and pasting both come through
  // here.
  if (!_insertChar(ch)) return false;
  addEffect("AddChar");
  return true;
}

void uiTextEntry::_removeRange(uint32_t start, uint32_t end, bool playEffect) {
  const uint32_t oldLength = getLength();
  if (end > oldLength) end = oldLength;
  if (start > end) start = end;
  const uint32_t removed = end - start;
  // The ranges may overlap, hence memmove, and the extra unit carries the terminator along:
  // removing 1 to 3 from "abcdef" moves four units, "def" and the zero, down to index 1 and leaves
  // "adef".
  if (removed) memmove(m_text + start, m_text + end, (size_t(oldLength - end) + 1) * sizeof(unsigned short));
  // Keeps the shown range inside the shortened text: with a window of 2 to 8 in ten units,
  // removing 3 to 5 leaves 2 to 6. A cut reaching past the window's end is handled by the limits
  // below, which also keep first from passing last.
  if (m_windowLast >= end) m_windowLast -= removed;
  if (m_windowLast > oldLength - removed) m_windowLast = oldLength - removed;
  if (m_windowFirst > m_windowLast) m_windowFirst = m_windowLast;
  // Must follow the move, because the caret is limited to the length the text has now.
  _setCaretIndex(start, playEffect);
  _setEntryFlag(ENTRY_WINDOW_PENDING | ENTRY_MODIFIED, true);
  _addToWindowUpdateList();
}

void uiTextEntry::_delete(bool playEffect) {
  if (!m_text) return;
  if (isSelecting()) {
    const uint32_t a = m_anchor, c = m_caret;
    // The selection is ended before the units go, so the anchor, which may now lie past the end of
    // the text, is no longer in use.
    _endSelection();
    _removeRange(a < c ? a : c, a < c ? c : a, playEffect);
  } else if (m_caret >= getLength()) {
    // Nothing follows the caret, but setting it again restarts the blink and plays the effect if
    // asked.
    _setCaretIndex(m_caret, playEffect);
  } else {
    _removeRange(m_caret, m_caret + 1, playEffect);
  }
}

void uiTextEntry::_backspace(bool playEffect) {
  if (isSelecting()) {
    const uint32_t a = m_anchor, c = m_caret;
    _endSelection();
    _removeRange(a < c ? a : c, a < c ? c : a, playEffect);
  } else if (m_caret == 0 || !m_text) {
    // Nothing precedes the caret, so no effect plays and the entry is not marked as modified.
    _setCaretIndex(0, false);
  } else {
    _removeRange(m_caret - 1, m_caret, playEffect);
  }
}

void uiTextEntry::_setCaretIndex(uint32_t index, bool playEffect) {
  const uint32_t old = m_caret;
  const uint32_t len = getLength();
  // Callers may pass an index past the end, as _caretRight does with caret + 1: index 6 in five
  // units gives 5. The anchor is not touched, so moving the caret while selecting stretches or
  // shrinks the selection.
  m_caret = index < len ? index : len;
  // Only a caret outside the shown range needs the slice chosen again; inside it, placing the
  // caret is enough.
  if (m_caret < m_windowFirst || m_caret > m_windowLast) _setEntryFlag(ENTRY_WINDOW_PENDING, true);
  _setEntryFlag(ENTRY_CARET_PENDING, true);
  _addToWindowUpdateList();
  // Compared after the limit, so a key press at the end of the text counts as no movement.
  m_caretDirection = m_caret < old ? -1 : m_caret > old ? 1 : 0;
  if (hasControlFocus()) ensureVisibility();
  if (m_caretElement) {
    // The blink starts over and the caret is shown, so that it does not vanish while it is being
    // moved.
    m_blinkTime = 0.0f;
    if (hasControlFocus()) {
      m_caretElement->setRender(true, true);
      m_caretElement->ensureVisibility();
    }
  }
  if (playEffect) addEffect("MoveCaret");
}

void uiTextEntry::_beginSelection() {
  // A running selection keeps its anchor, which lets repeated Shift keys extend it: from caret 3,
  // two steps right give anchor 3 and caret 5. Without a highlight element, focus or text, no
  // selection starts, and the callers simply move the caret.
  if (isSelecting() || !m_highlightElement || !hasControlFocus() || getLength() == 0) return;
  _setEntryFlag(ENTRY_SELECTING, true);
  m_anchor = m_caret;
}

void uiTextEntry::_endSelection() {
  if (!isSelecting()) return;
  if (m_highlightElement) {
    // The anchor and caret keep their values; only the flag and the highlight go.
    m_highlightElement->setWidth(0.0f);
    m_highlightElement->setRender(false, true);
  }
  _setEntryFlag(ENTRY_SELECTING, false);
  _setEntryFlag(ENTRY_CARET_PENDING, true);
  _addToWindowUpdateList();
}

void uiTextEntry::_selectAll() {
  if (!m_highlightElement) return;
  _endSelection();
  const uint32_t len = getLength();
  if (len == 0) return;
  // The caret goes to the start first because _beginSelection takes its position as the anchor.
  // Without focus no selection begins, and the caret is just left at the end.
  _setCaretIndex(0, false);
  _beginSelection();
  _setCaretIndex(len, false);
}

bool uiTextEntry::_isValidChar(unsigned short ch) {
  const gfxFont* font = m_textElement ? m_textElement->getFont() : nullptr;
  // Characters are accepted only if the text element's font has them, so an entry without a text
  // element or a loaded font takes no input at all.
  if (!font) return false;
  const char* animName = m_textElement->m_anim;
  // Without a name the font's animation 0 is used; a name that gives a negative id refuses the
  // character below.
  const int anim = (animName && *animName) ? font->getAnimId(animName) : 0;
  Vec2f dims;
  return anim >= 0 && font->getCharDims(anim, ch, 0, dims);
}

// --- keys --------------------------------------------------------------------------

e_evResult uiTextEntry::_caretLeft(const ieButton*) {
  // A selection collapses to its left edge instead of moving the caret by one: anchor 2 and caret
  // 6 give 2. An empty selection counts as none.
  if (isSelecting() && m_anchor != m_caret) {
    const uint32_t start = m_anchor < m_caret ? m_anchor : m_caret;
    _endSelection();
    _setCaretIndex(start, false);
  } else if (m_caret > 0) {
    _setCaretIndex(m_caret - 1, false);
  }
  return EV_RESULT_HANDLED;
}

e_evResult uiTextEntry::_caretRight(const ieButton*) {
  // The mirror of _caretLeft: the same selection from 2 to 6 collapses to 6.
  if (isSelecting() && m_anchor != m_caret) {
    const uint32_t end = m_anchor < m_caret ? m_caret : m_anchor;
    _endSelection();
    _setCaretIndex(end, false);
  } else {
    _setCaretIndex(m_caret + 1, false);
  }
  return EV_RESULT_HANDLED;
}

e_evResult uiTextEntry::_caretHome(const ieButton*) {
  _endSelection();
  _setCaretIndex(0, false);
  return EV_RESULT_HANDLED;
}

e_evResult uiTextEntry::_caretEnd(const ieButton*) {
  _endSelection();
  _setCaretIndex(getLength(), false);
  return EV_RESULT_HANDLED;
}

e_evResult uiTextEntry::_selectLeft(const ieButton*) {
  // The anchor must be taken before the caret moves, or the selection would miss the first unit.
  // The other select keys keep the same order.
  _beginSelection();
  if (m_caret > 0) _setCaretIndex(m_caret - 1, false);
  return EV_RESULT_HANDLED;
}

e_evResult uiTextEntry::_selectRight(const ieButton*) {
  _beginSelection();
  _setCaretIndex(m_caret + 1, false);
  return EV_RESULT_HANDLED;
}

e_evResult uiTextEntry::_selectHome(const ieButton*) {
  _beginSelection();
  _setCaretIndex(0, false);
  return EV_RESULT_HANDLED;
}

e_evResult uiTextEntry::_selectEnd(const ieButton*) {
  _beginSelection();
  _setCaretIndex(getLength(), false);
  return EV_RESULT_HANDLED;
}

e_evResult uiTextEntry::_backspace(const ieButton*) {
  // A read-only entry leaves its text alone but still answers the key as handled.
  if (!isReadOnly()) _backspace(true);
  return EV_RESULT_HANDLED;
}

e_evResult uiTextEntry::_delete(const ieButton*) {
  if (!isReadOnly()) _delete(true);
  return EV_RESULT_HANDLED;
}

e_evResult uiTextEntry::_charEnter(const ieChar* event) {
  if (!isReadOnly() && event) _inputChar(event->character, true);
  return EV_RESULT_HANDLED;
}

void uiTextEntry::_announceModified() {
  if (!isModified()) return;
  // The flag is lowered only after the handlers have run, so they still see the entry as modified.
  // Several edits in a row are announced once: on confirm, on losing the focus, or after a paste
  // into an empty entry.
  _onValueChanged(nullptr);
  _setEntryFlag(ENTRY_MODIFIED, false);
}

e_evResult uiTextEntry::_confirm(const ieButton* event) {
  if (isReadOnly() || !event || event->action != INP_ACTION_PRESS) return EV_RESULT_NONE;
  // The changed value is announced before the selected event, so its receivers come after those of
  // the change.
  _announceModified();
  if (m_highlightElement && getLength()) _selectAll();
  ceSelected selected;
  _dispatchControlEvent(&selected, event->user);
  return EV_RESULT_NONE;
}

// --- pointer -----------------------------------------------------------------------

e_evResult uiTextEntry::_cursorMove(const ieAnalogAxes* event) {
  Vec2f local;
  // When the point cannot be transformed, the last known position stays.
  if (event && transformDvPoint(local, event->value)) m_cursorX = local.x;
  return EV_RESULT_NONE;
}

e_evResult uiTextEntry::_cursorFocus(const ieButton* event) {
  if (!event) return EV_RESULT_NONE;
  if (event->action == INP_ACTION_PRESS) {
    // The lock comes before select, because _onControlFocusGain leaves out its select-all while
    // the cursor holds the lock; otherwise a click would select the whole text.
    _setLockCursorFocus(true);
    select();
    _endSelection();
    _moveCaretToCursor(true);
    _setEntryFlag(ENTRY_DRAG_SELECTING, true);
    // The anchor is set after the caret has moved to the pointer, so a drag selects from the point
    // of the click. It also needs the focus that select asks for.
    _beginSelection();
  } else if (event->action == INP_ACTION_RELEASE) {
    _setLockCursorFocus(false);
    _setEntryFlag(ENTRY_DRAG_SELECTING, false);
    // A click without a drag leaves anchor and caret together; that empty selection is ended so
    // the entry does not go on counting as selecting.
    if (isSelecting() && m_anchor == m_caret) _endSelection();
  } else if (event->action == INP_ACTION_ALT_PRESS) {
    _selectAll();
  }
  return EV_RESULT_HANDLED;
}

e_evResult uiTextEntry::_cursorSelect(const ieButton* event) {
  if (!event) return EV_RESULT_NONE;
  if (event->action == INP_ACTION_PRESS) {
    _setLockCursorFocus(true);
    select();
    // Here the selection starts before the caret moves, the reverse of a plain click: with the
    // caret at 2, a Shift click at 7 selects 2 to 7. Release and the other actions go on to
    // _cursorFocus.
    _beginSelection();
    _moveCaretToCursor(true);
    _setEntryFlag(ENTRY_DRAG_SELECTING, true);
    return EV_RESULT_HANDLED;
  }
  return _cursorFocus(event);
}

// --- clipboard ---------------------------------------------------------------------

e_evResult uiTextEntry::_selectAll(const Event*) {
  if (!m_highlightElement) return EV_RESULT_NONE;
  _selectAll();
  return EV_RESULT_HANDLED;
}

e_evResult uiTextEntry::_copy(const Event*) {
  if (!isSelecting()) return EV_RESULT_NONE;
  const uint32_t len = getLength();
  // The caret may lie on either side of the anchor, so the two are put in order and then held
  // within the text.
  uint32_t s = m_anchor < m_caret ? m_anchor : m_caret, e = m_anchor < m_caret ? m_caret : m_anchor;
  if (e > len) e = len;
  if (s > e) s = e;
  auto* copy = static_cast<unsigned short*>(MemoryManager::Alloc(MEM_TEMP, (size_t(e - s) + 1) * sizeof(unsigned short)));
  if (copy) {
    if (e > s) memcpy(copy, m_text + s, size_t(e - s) * sizeof(unsigned short));
    copy[e - s] = 0;
    if (Clipboard::Lock()) {
      Clipboard::Clear();
      Clipboard::AddContents(copy);
      Clipboard::Unlock();
    }
    MemoryManager::Free(MEM_TEMP, copy);
  }
  return EV_RESULT_HANDLED;
}

e_evResult uiTextEntry::_cut(const Event* event) {
  if (isReadOnly()) return EV_RESULT_HANDLED;
  const e_evResult copied = _copy(event);
  // Without a selection _copy answers EV_RESULT_NONE, and nothing is deleted.
  if (copied == EV_RESULT_HANDLED) _delete(false);
  return copied;
}

e_evResult uiTextEntry::_paste(const Event*) {
  if (isReadOnly()) return EV_RESULT_HANDLED;
  unsigned short* clip = nullptr;
  bool got = false;
  if (Clipboard::Lock()) {
    got = Clipboard::GetContents(&clip, MEM_TEMP) != 0 && clip;
    Clipboard::Unlock();
  }
  if (!got) {
    MemoryManager::Free(MEM_TEMP, clip);
    return EV_RESULT_NONE;
  }
  // Taken before the selection is deleted, so pasting over a fully selected text does not count as
  // filling an empty entry.
  const bool wasEmpty = getLength() == 0;
  if (isSelecting()) _delete(false);
  // The units pass one by one through the same checks as typed ones. Those the font lacks are
  // skipped, and those beyond the maximum are refused: "ab" with a maximum of 4 and "xyz" pasted
  // at the end gives "abxy".
  for (const unsigned short* p = clip; *p; ++p) _inputChar(*p, false);
  MemoryManager::Free(MEM_TEMP, clip);
  // A paste into an empty entry is announced at once; other pastes wait for confirm or the loss of
  // focus.
  if (wasEmpty && isModified()) _announceModified();
  return EV_RESULT_HANDLED;
}

bool uiTextEntry::_isCommandSupported(const char* name) {
  // Cut and Copy are offered only while something is being selected; the name is compared without
  // regard to case.
  if (name && (!strcasecmp(name, "Cut") || !strcasecmp(name, "Copy")) && !isSelecting()) return false;
  return uiValueControl::_isCommandSupported(name);
}

// --- focus and read-only -----------------------------------------------------------

void uiTextEntry::_onControlFocusGain() {
  _addToWindowUpdateList();
  if (m_caretElement) {
    m_caretElement->setRender(true, true);
    m_blinkTime = 0.0f;
  }
  // Focus gained without a click selects everything, so that the next typed character replaces the
  // text.
  if (!isCursorFocusLocked()) _selectAll();
  uiValueControl::_onControlFocusGain();
}

void uiTextEntry::_onControlFocusLose() {
  if (m_caretElement) m_caretElement->setRender(false, true);
  _announceModified();
  _endSelection();
  uiValueControl::_onControlFocusLose();
}

void uiTextEntry::_onReadOnlyChanged() {
  // With text in the entry the effect is switched here; an empty one leaves the choice to the base
  // class.
  if (getLength() == 0) {
    uiValueControl::_onReadOnlyChanged();
  } else if (isReadOnly()) {
    addEffect("ReadOnly", "Control");
  } else {
    removeEffect("ReadOnly", "Control");
  }
}

// --- value -------------------------------------------------------------------------

void uiTextEntry::_setupDefaultValue() {
  m_value.reset(MEM_OBJECT);
  // Only the type is set; _updateValue fills in the data from the text.
  m_value.type = ValueType(m_unicode ? VAL_UTF16 : VAL_STRING, 0);
}

void uiTextEntry::clearValue() {
  _endSelection();
  MemoryManager::Free(MEM_MAIN, m_text);
  m_text = nullptr;
  m_caret = 0;
  if (m_caretElement) m_caretElement->setPosition({0.0f, 0.0f, 0.0f});
  m_windowFirst = m_windowLast = 0;
  _setEntryFlag(ENTRY_WINDOW_PENDING | ENTRY_CARET_PENDING, true);
  _addToWindowUpdateList();
  // Clearing a focused entry counts as an edit, to be announced later. _setText, which also comes
  // through here, takes the mark back.
  if (hasControlFocus()) _setEntryFlag(ENTRY_MODIFIED, true);
  uiValueControl::clearValue();
}

bool uiTextEntry::setValue(const Value* value, unsigned int index) {
  if (!value) return false;
  // Showing the value clears the held one: a value handed back from here is
  // copied first.
  Value own;
  if (value == &m_value) {
    own.copy(value, MEM_TEMP);
    value = &own;
  }
  // The text is shown first because _setText clears the held value on its way; taking the value
  // first would lose it again. A type that cannot be shown leaves the base class uncalled.
  const bool shown = _setValueText(value, index);
  bool taken = false;
  if (shown) {
    _setEntryFlag(ENTRY_MODIFIED, false);
    if (hasControlFocus() && m_highlightElement && getLength()) _selectAll();
    taken = uiValueControl::setValue(value, index);
  }
  own.reset(MEM_TEMP);
  return taken;
}

bool uiTextEntry::_setValueText(const Value* value, unsigned int index) {
  if (!value) return false;
  const u_ValueData& d = value->data.data;
  switch (value->getType()) {
    case VAL_STRING:
      // Text values are shown escaped, a line feed as a backslash and an n, and _updateValue turns
      // the pairs back when the text is read. A value without data shows as empty and still counts
      // as shown.
      if (!d.str) _setText(nullptr, false);
      else _setText(units(escape(fromBytes(d.str))), false);
      return true;
    case VAL_UTF16:
      if (!d.utf16) _setText(nullptr, false);
      else _setText(units(escape(std::u16string(reinterpret_cast<const char16_t*>(d.utf16)))), false);
      return true;
    case VAL_FILE: {
      const unsigned count = value->getCount() ? value->getCount() : 1;
      // An index of -1 stands for no particular element and shows the first one.
      const unsigned at = index == (unsigned)-1 ? 0 : index;
      if (at >= count) return false;
      const HX_FILE_REF ref = d.file ? d.file[at] : kNoFile;
      const char* name = File::valid(ref) ? File::getFilename(ref) : nullptr;
      // File names are shown without escapes, which matches _updateValue registering the text as
      // it stands.
      _setText(name ? units(fromBytes(name)) : nullptr, false);
      return true;
    }
    case VAL_CUSTOM: {
      if (!d.p) {
        _setText(nullptr, false);
        return true;
      }
      const CustomValueType* converter = value->type.getConverter();
      if (!converter) {
        // Without a converter the data is taken as a UTF-8 string, the form _updateValue stores in
        // that case.
        _setText(units(escape(fromUtf8(static_cast<const char*>(d.p)))), false);
        return true;
      }
      unsigned char* written = nullptr;
      if (!converter->write(MEM_TEMP, &written, d.p)) return false;
      _setText(units(escape(fromUtf8(reinterpret_cast<const char*>(written)))), false);
      MemoryManager::Free(MEM_TEMP, written);
      return true;
    }
    default:
      return false;
  }
}

bool uiTextEntry::_updateValue() {
  const e_ValueType type = m_value.getType();
  // Values of other types are left untouched, and that counts as success.
  if (type != VAL_STRING && type != VAL_UTF16 && type != VAL_FILE && type != VAL_CUSTOM) return true;
  const uint32_t len = getLength();
  if (len == 0) {
    // Only the data goes. The type stays, so a text entered later is stored in the same form.
    m_value.resetData(MEM_OBJECT);
    return true;
  }
  switch (type) {
    case VAL_STRING: {
      std::string narrow(size_t(len) + 1, '\0');
      narrowText(m_text, narrow.data(), narrow.size());
      narrow.resize(len);
      // White space at both ends is trimmed before the escapes are read, so a tab typed as a
      // backslash and a t survives at the end while a plain space does not. The UTF-16 form trims
      // nothing.
      size_t b = 0, e = narrow.size();
      while (b < e && isAsciiSpace((unsigned char)narrow[b])) ++b;
      while (e > b && isAsciiSpace((unsigned char)narrow[e - 1])) --e;
      std::string out;
      for (size_t i = b; i < e; ++i) {
        const char c = narrow[i];
        if (c != '\\') {
          out += c;
          continue;
        }
        if (i + 1 >= e) break;  // a backslash at the very end is dropped
        const char next = narrow[++i];
        const char16_t control = escapedControl((unsigned char)next);
        // A letter that names no control character stands for itself, which is how an escaped
        // quote or backslash comes back.
        out += control ? char(control) : next;
      }
      Value fresh;
      fresh.type = ValueType(VAL_STRING, 0);
      if (!out.empty()) fresh.data.data.str = ValueData::dupString(out.c_str(), MEM_OBJECT);
      m_value.reset(MEM_OBJECT);
      m_value = fresh;
      return true;
    }
    case VAL_UTF16: {
      std::u16string out;
      for (uint32_t i = 0; i < len; ++i) {
        const char16_t c = m_text[i];
        if (c != u'\\' || i + 1 >= len) {
          out += c;  // a backslash at the very end stays
          continue;
        }
        // Each pair is used up whole, so a doubled backslash gives a single one and undoes escape.
        const char16_t next = m_text[++i];
        const char16_t control = next < 0x80 ? escapedControl(next) : 0;
        if (control) out += control;
        else if (next == u'"' || next == u'\'') out += next;
        else out += u'\\';  // the unit after it is dropped
      }
      Value fresh;
      fresh.type = ValueType(VAL_UTF16, 0);
      fresh.data.data.utf16 = ValueData::dupUtf16(units(out), MEM_OBJECT);
      m_value.reset(MEM_OBJECT);
      m_value = fresh;
      return true;
    }
    case VAL_FILE: {
      std::string narrow(size_t(len) + 1, '\0');
      narrowText(m_text, narrow.data(), narrow.size());
      // An emptied value has lost its block: it gets one again.
      if (!m_value.data.data.file) m_value.setup(&m_value.type, MEM_OBJECT);
      if (!m_value.data.data.file) return false;
      // Only the first file of the value is replaced, even when it holds several.
      m_value.data.data.file[0] = File::registerFilename(narrow.c_str(), true);
      return true;
    }
    default: {  // VAL_CUSTOM
      char* utf8 = uiText_toUtf8(m_text, MEM_TEMP);
      if (!utf8) return false;
      const CustomValueType* converter = m_value.type.getConverter();
      bool ok = true;
      if (converter) {
        // A value emptied earlier has no object, so the converter makes one before reading into
        // it.
        if (!m_value.data.data.p) m_value.data.data.p = converter->alloc(MEM_OBJECT);
        ok = m_value.data.data.p && converter->read(m_value.data.data.p, reinterpret_cast<const unsigned char*>(utf8));
        // After a failed read the object is dropped, so no partly read value stays behind; the
        // text in the entry remains.
        if (!ok) m_value.resetData(MEM_OBJECT);
      } else {
        m_value.resetData(MEM_OBJECT);
        m_value.data.data.str = ValueData::dupString(utf8, MEM_OBJECT);
      }
      MemoryManager::Free(MEM_TEMP, utf8);
      return ok;
    }
  }
}

// --- children ----------------------------------------------------------------------

void uiTextEntry::_setupTextElement(uiText* text) {
  if (text) {
    // With the relative flags set below, 1 means the full width and height of the entry.
    text->setWidth(1.0f);
    text->setHeight(1.0f);
    text->setFlag(LAYOUT_WIDTH_REL | LAYOUT_HEIGHT_REL, true);
    text->setScale({1.0f, 1.0f, 1.0f});
    text->setAnchorPoint({0.0f, 0.0f});
    text->setFlag(LAYOUT_ANCHOR_X_REL | LAYOUT_ANCHOR_Y_REL, false);
    text->clear();
    // The entry shows a single line, and with markup off a typed '<' appears as a character
    // instead of starting a tag.
    text->setWordWrap(false);
    text->setMarkupEnabled(false);
  }
  // Also done when the element is null, so the display is worked out again after the child has
  // gone.
  _setEntryFlag(ENTRY_WINDOW_PENDING | ENTRY_CARET_PENDING, true);
  _addToWindowUpdateList();
}

void uiTextEntry::_setupCaretElement(uiVisualElement* caret) {
  if (caret) {
    caret->setHeight(1.0f);
    caret->setFlag(LAYOUT_HEIGHT_REL, true);
    caret->setScale({1.0f, 1.0f, 1.0f});
    // Hidden until the entry gains the focus, which shows it.
    caret->setRender(false, true);
  }
  _setEntryFlag(ENTRY_CARET_PENDING, true);
  _addToWindowUpdateList();
}

void uiTextEntry::_setupHighlightElement(uiVisualElement* highlight) {
  if (!highlight) return;
  // Starts as _endSelection leaves it: no width and not drawn.
  highlight->setWidth(0.0f);
  highlight->setHeight(1.0f);
  highlight->setFlag(LAYOUT_HEIGHT_REL, true);
  highlight->setScale({1.0f, 1.0f, 1.0f});
  highlight->setRender(false, true);
}
