// A one-line text entry: a value control holding a UTF-16 text with a caret
// and a selection, typed into by keys and pointer, shown through its child
// text element as a slice that follows the caret (uiTextEntryDisplay.cpp),
// with a blinking caret and a selection highlight.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/ui/uiValueControl.h"
#include "platform/input/inpContext.h"

class gfxFont;
class objVariable;
class uiText;
class uiVisualElement;
class ieAnalogAxes;
class ieButton;
class ieChar;

class uiTextEntry : public uiValueControl {
  HX_CLASS(uiTextEntry)
  HX_MEMORY_CATEGORY(MEM_OBJECT)
  HX_INPUT_CONTEXT(inp_control)
  HX_INPUT_CONTEXT(inp_cursor)
public:
  // Marks (m_entryFlags).
  enum : uint8_t {
    ENTRY_WINDOW_PENDING = 1 << 0,
    ENTRY_MODIFIED = 1 << 1,
    ENTRY_SELECTING = 1 << 2,
    ENTRY_CARET_PENDING = 1 << 3,
    ENTRY_DRAG_SELECTING = 1 << 4,
  };
  // Seconds per caret blink phase.
  static constexpr float kBlinkTime = 0.5f;
  // Number texts (and file names of number-entry size) are read and printed
  // through buffers of 511 characters.
  static constexpr int kNumberBuffer = 512;

  uiTextEntry();
  ~uiTextEntry() override;

  // Replaces the text through the string table (game code's texts) and
  // refreshes the held value from it without announcing a change. True.
  bool setText(const unsigned short* text);
  // The same for an 8-bit text, each byte one character (0 to 255).
  bool setText(const char* text);
  // No text.
  bool setText(std::nullptr_t) { return setText(static_cast<const unsigned short*>(nullptr)); }
  // As setText, but the text is shown as it stands and never enters the
  // string table (the player's texts, file names).
  bool _setPlainText(const unsigned short* text);

  // The current text, or null when there is none.
  const unsigned short* getText() const { return m_text; }
  uint32_t getLength() const;
  uint32_t getCaret() const { return m_caret; }
  uint32_t getAnchor() const { return m_anchor; }
  uint32_t getWindowFirst() const { return m_windowFirst; }
  uint32_t getWindowLast() const { return m_windowLast; }
  uint32_t getMaxLength() const { return m_maxLength; }
  bool hasEntryFlag(uint8_t bits) const { return (m_entryFlags & bits) != 0; }
  void _setEntryFlag(uint8_t bits, bool on) {
    m_entryFlags = on ? (uint8_t)(m_entryFlags | bits) : (uint8_t)(m_entryFlags & ~bits);
  }
  bool isSelecting() const { return hasEntryFlag(ENTRY_SELECTING); }
  bool isModified() const { return hasEntryFlag(ENTRY_MODIFIED); }
  uiText* getTextElement() const { return m_textElement; }
  uiVisualElement* getCaretElement() const { return m_caretElement; }
  uiVisualElement* getHighlightElement() const { return m_highlightElement; }

  // 8-bit form of a text: units below 0x800 give their low eight bits, higher
  // units (and units whose low eight bits are 0) give '?'; at most size - 1
  // bytes and a terminating 0.
  static void narrowText(const unsigned short* text, char* out, size_t size);

  // --- editing -------------------------------------------------------------
  // Inserts one character at the caret (a selection is replaced); false when
  // refused (invalid character, max length, code 0).
  bool _inputChar(unsigned short ch, bool typed);
  // Remove the selection, or the character before / at the caret.
  void _backspace(bool playEffect);
  void _delete(bool playEffect);
  void _selectAll();
  void _setCaretIndex(uint32_t index, bool playEffect);
  void _beginSelection();
  void _endSelection();

  // --- virtual operations --------------------------------------------------
  virtual e_evResult _paste(const Event* event);
  // Whether a character may be typed: the text element's font has it.
  virtual bool _isValidChar(unsigned short ch);
  // Shows a value as text; false for a type the entry cannot show.
  virtual bool _setValueText(const Value* value, unsigned int index);

  // --- commands ------------------------------------------------------------
  e_evResult _selectAll(const Event* event);
  e_evResult _cut(const Event* event);
  e_evResult _copy(const Event* event);

  // --- input handlers ------------------------------------------------------
  e_evResult _confirm(const ieButton* event);
  e_evResult _backspace(const ieButton* event);
  e_evResult _delete(const ieButton* event);
  e_evResult _caretLeft(const ieButton* event);
  e_evResult _caretRight(const ieButton* event);
  e_evResult _caretHome(const ieButton* event);
  e_evResult _caretEnd(const ieButton* event);
  e_evResult _selectLeft(const ieButton* event);
  e_evResult _selectRight(const ieButton* event);
  e_evResult _selectHome(const ieButton* event);
  e_evResult _selectEnd(const ieButton* event);
  e_evResult _charEnter(const ieChar* event);
  e_evResult _cursorFocus(const ieButton* event);
  e_evResult _cursorSelect(const ieButton* event);
  e_evResult _cursorMove(const ieAnalogAxes* event);

  // --- display (uiTextEntryDisplay.cpp) -------------------------------------
  // Chooses the shown slice around the caret.
  void _updateText();
  // Places the caret and the highlight and colours the selected glyphs.
  void _updateCaret();
  // Puts the caret at the character boundary nearest the cursor x.
  void _moveCaretToCursor(bool playEffect);

  // --- value control ---------------------------------------------------------
  bool setValue(const Value* value, unsigned int index) override;
  void clearValue() override;
  bool _updateValue() override;
  void _setupDefaultValue() override;
  void _onReadOnlyChanged() override;

  // --- element and control -----------------------------------------------------
  bool _update(float seconds) override;
  bool _keepUpdating() const override;
  void _onRectChanged() override;
  // The text element's width changed since the slice was chosen: again.
  void _onChildRectChanged(const uiElement* child) override;
  bool _isCommandSupported(const char* name) override;
  void _onControlFocusGain() override;
  void _onControlFocusLose() override;

  // Child set-up (child maps; null when the child goes).
  void _setupTextElement(uiText* text);
  void _setupCaretElement(uiVisualElement* caret);
  void _setupHighlightElement(uiVisualElement* highlight);

  unsigned short* m_text;  // "Text"; owned, MEM_MAIN; null when none
  uint32_t m_maxLength;    // "MaxLength"; 0: no limit
  bool m_unicode;          // "Unicode"
  uint32_t m_caret;
  int32_t m_caretDirection;  // -1, 0, +1: the last caret move
  uint32_t m_windowFirst;    // shown slice [first, last)
  uint32_t m_windowLast;
  uint32_t m_anchor;
  float m_blinkTime;
  float m_scrollTime;
  float m_cursorX;  // the pointer in the entry's space
  float m_sliceWidth;  // the text element's width the slice was chosen for
  uint8_t m_entryFlags;
  uiText* m_textElement;                 // child "Text"
  uiVisualElement* m_caretElement;       // child "Caret"
  uiVisualElement* m_highlightElement;   // child "Highlight"
  objVariable* m_highlightTextColor;     // child "HighlightTextColor"

protected:
  // The measures of a layout step; false when a precondition is missing.
  struct Measures {
    const gfxFont* font;
    int anim;
    float scale;       // line height / space glyph height
    float gap;         // kerning gap before a character of index above 0
    float width;       // the text element's width
    float lineHeight;  // the text element's height
  };
  bool _measures(Measures& m) const;
  // (glyph width + spacing) x scale; 0 for a character the font lacks.
  float _advance(const Measures& m, unsigned short ch) const;
  // The scaled spacing after a character (0 when unknown).
  float _trailing(const Measures& m, unsigned short ch) const;
  // Whether the text element's own layout is still to run.
  bool _textLayoutPending() const;

  // Replaces the text (translated through the string table when asked).
  void _setText(const unsigned short* text, bool translate);
  // Inserts without effects; the core of _inputChar.
  bool _insertChar(unsigned short ch);
  // Removes [start, end) and places the caret at start.
  void _removeRange(uint32_t start, uint32_t end, bool playEffect);
  // The minus-sign rules of number entries: nothing may be typed before a
  // leading '-' (caret at 0, nothing selected); a '-' may go at 0 of a text
  // not starting with one, or over a selection.
  bool _minusBlocks() const {
    return m_text && m_text[0] == '-' && m_caret == 0 && !isSelecting();
  }
  bool _minusAllowed() const { return (m_caret == 0 && m_text && m_text[0] != '-') || isSelecting(); }
  // Shows an 8-bit text (each byte one character) as it stands.
  void _setByteText(const char* text);
  // The storage of the element of a number value that an entry shows: the
  // value itself when it holds one element, else element index (which must
  // lie below the count; ok false otherwise). Null when there is no data.
  static const void* _numberElement(const Value* value, unsigned int index, bool& ok);
  // Refreshes the held value from the text without announcing it.
  void _refreshValue();
  // Announces a pending edit (ceValueChanged) and clears the mark.
  void _announceModified();
  // The text value setter ("Text").
  bool _setTextValue(const unsigned short* text) { return setText(text); }
};

// UTF-8 to UTF-16: one unit per sequence of up to three bytes, a surrogate
// pair for four, '?' for a broken sequence's lead byte; a new zero-terminated
// string of memory category block (null for null or a refused allocation).
unsigned short* uiTextEntry_fromUtf8(const char* text, int block);
