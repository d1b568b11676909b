// A text element: a line or block of text drawn with a bitmap font. The
// "Text" value is translated through the application's string table at the
// next update; the display text (markup still in it) becomes glyph entries
// (uiTextMarkup.cpp) which the layout places (uiTextLayout.cpp). Layer
// children draw the same glyphs again with an offset, a scale and a colour.
// For Japanese, Korean and Simplified Chinese the device's system font also
// measures and draws the text.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/ui/uiVisualElement.h"
#include "gfx/sg/sgText.h"
#include "gfx/sprite/gfxFont.h"
#include "platform/file/File.h"
#include "platform/object/objNamedNode.h"
#include "platform/reflect/CustomValueType.h"

struct uiTextLayoutCache;

class uiText : public uiVisualElement {
  HX_CLASS(uiText)
  HX_MEMORY_CATEGORY(MEM_OBJECT)
public:
  enum e_Justify { LEFT = 0, CENTER = 1, RIGHT = 2, JUSTIFY = 3 };
  // Bits of m_textFlags.
  enum : uint8_t {
    TEXT_CHANGED = 1,
    CHARS_DIRTY = 2,
    LAYER_ORDER_DIRTY = 4,
    LAYER_VALUES_DIRTY = 8,
    MARKUP_ENABLED = 16,
    VALUE_IN_PLACE = 32,  // the display text is the last one of before + value + after, unwritten since
  };
  // Glyph entry flag bits (the render side's own names for bits 3 and 4).
  enum : uint8_t {
    CHAR_BREAK_BEFORE = 1,
    CHAR_LINE_START_MASK = 6,  // 1 << 1: first glyph of a line; 3 << 1: after a line feed
    CHAR_OWN_COLOR = sg::Text::CHAR_OWN_COLOUR,
    CHAR_IS_SPRITE = sg::Text::CHAR_PICTURE,
  };
  static const cvtEnum<e_Justify> s_cvt_e_Justify_;
  static const float sc_layerScaleDef[2];
  static const float sc_layerColorDef[4];
  // Longest name or value read out of a markup tag.
  static constexpr int kMaxTagName = 128;
  // print keeps at most this many characters.
  static constexpr int kMaxPrinted = 4094;

  // A further drawing of the text's glyphs (shadows, outlines).
  class Layer : public objNamedNode {
    HX_CLASS(Layer)
    HX_MEMORY_CATEGORY(MEM_OBJECT)
  public:
    Layer();
    ~Layer() override {}
    bool setDepth(signed char depth);
    bool setOffset(const Vec2f& offset);
    bool setScale(const Vec2f& scale);
    bool setUseColor(bool on);
    bool setColor(const RGBAf& color);
    // Value-system forms (arrays by pointer).
    bool _setOffsetValue(const float* v) { return setOffset({v[0], v[1]}); }
    bool _setScaleValue(const float* v) { return setScale({v[0], v[1]}); }
    bool _setColorValue(const float* v) { return setColor({v[0], v[1], v[2], v[3]}); }
    // Marks the layer dirty and tells its text.
    void _setDirty();

    float m_offset[2];
    float m_scale[2];
    float m_color[4];
    int8_t m_depth;
    int32_t m_slotIndex;
    bool m_useColor;
    uint8_t m_layerFlags;  // bit 0: the glyphs must be copied again
  };

  uiText();
  ~uiText() override;

  // --- the text ------------------------------------------------------------
  // Copies the text and translates it at the next update (null: nothing at once).
  virtual bool setText(const unsigned short* text);
  // The same for an 8-bit text read as ISO-8859-1 (each byte one unit).
  virtual bool setText(const char* text);
  void clear() { setText(static_cast<const unsigned short*>(nullptr)); }
  // Formats and shows at once, untranslated; at most 4094 characters.
  void print(const char* format, ...) __attribute__((format(printf, 2, 3)));
  // The same for a UTF-16 format (converted to UTF-8, formatted, decoded).
  void print(const unsigned short* format, ...);
  // The "Text" value when it holds one, else the display text (null: none).
  const unsigned short* getText() const { return (m_text && *m_text) ? m_text : m_displayText; }
  const unsigned short* getDisplayText() const { return m_displayText; }

  // --- appearance ----------------------------------------------------------
  bool setFont(HX_FILE_REF font);
  bool setAnim(const char* name);
  bool setWordWrap(bool on);
  bool setScaleToFit(bool on);
  bool setAlwaysUseTextWidth(bool on);
  // A single line wider than the element's set width is cut at the last
  // glyph that leaves room for an ellipsis, which ends it ("Ellipsis").
  bool setEllipsis(bool on);
  // Non-finite or negative values are refused with a log line.
  bool setKerning(float kerning);
  bool setLineSpacing(float spacing);
  virtual bool setBoldFont(bool on);
  bool _onJustifyChanged();
  bool setJustify(e_Justify justify) {
    m_justify = justify;
    return _onJustifyChanged();
  }
  void setMarkupEnabled(bool on) { m_textFlags = on ? (m_textFlags | MARKUP_ENABLED) : (m_textFlags & ~MARKUP_ENABLED); }

  gfxFont* getFont() const;
  const Rectf& getTextRect() const { return m_textRect; }
  float getLineHeight() const { return m_lineHeight; }
  uint8_t getTextFlags() const { return m_textFlags; }
  sg::Text::Data* getTextData() const { return static_cast<sg::Text::Data*>(m_sgData); }
  // The glyph entries (null and 0 without a record).
  const sg::Text::Char* getChars() const { return m_chars; }
  // The same entries for effects that recolour glyphs in place.
  sg::Text::Char* _getMutableChars() { return m_chars; }
  uint32_t getCharCount() const;

  // --- queries -------------------------------------------------------------
  // The system-font width in Japanese, Korean and Simplified Chinese; 0 in
  // every other language and without a record or system-font text.
  int getTextWidth() const;
  float _getCaretPosition() const;

  // --- internals shared with value texts and entries -----------------------
  bool _setText(const unsigned short* text);
  // _setText with the units of the [start, end) pairs in literal drawn as
  // they stand: a '<' there starts no tag (values put into templates).
  bool _setLiteralText(const unsigned short* text, const uint32_t* literal, uint32_t pairs);
  // The display text before + value + after, the value's units drawn as they
  // stand (one literal range; none for an empty value). Nothing is rebuilt
  // when the text and its range are unchanged.
  bool _setLiteralText(const unsigned short* before, size_t beforeCount, const unsigned short* value,
                       size_t valueCount, const unsigned short* after, size_t afterCount);
  // The value of the display text last written by that form replaced by
  // value, the units around it kept (the caller's before and after are the
  // same as then); equal units are left alone unless the caller knows they
  // differ (then they are not read first). False, with nothing done, when
  // the display text was written otherwise since, held an empty value or
  // lacks the room: the caller writes the whole text.
  bool _replaceLiteralValue(const unsigned short* value, size_t valueCount, bool differs);
  // Whether the display text's unit at i lies in a literal range.
  bool _isLiteral(size_t i) const;
  bool _setupText(unsigned long count);
  // The translation of text (a new string from memory category block, also
  // stored in out; the caller frees it), or null for a null or empty text.
  unsigned short* _translateText(const unsigned short* text, unsigned short*& out, int block);
  unsigned short* _getTranslatedValue(const unsigned short* text, unsigned short*& out, int block);
  // Glyph entries from the display text and its markup (uiTextMarkup.cpp).
  void _updateChars();
  void _updateLayers();
  void _onLayerCountChanged();
  // Layout (uiTextLayout.cpp).
  bool _updateCharXforms();
  // With "Ellipsis": when the laid-out line is wider than the set width, the
  // display text becomes its longest prefix that fits with an ellipsis after
  // it, and true is answered (the caller lays the new text out).
  bool _cutToWidth();
  // The display text or its entries changed: the next layout measures them again.
  void _forgetLayout();
  void adjustOSFontRect(float dx, float dy);

  // --- element overrides ---------------------------------------------------
  bool setColor(const RGBAf& color) override;
  void _onColorChanged() override;
  void _updateColor() override;
  void _updateClamp() override;
  bool _clampToPixels() override { return m_clampToPixels; }
  bool _keepUpdating() const override;
  bool _addChild(objNode* child, objNode* after) override;
  void _removeChild(objNode* child) override;
  void _copy(objSerial* dst, const Class* cls, unsigned int flags) override;
  sg::Base::Data* _allocSgData() override;
  void _mapSgData() override;
  bool _update(float seconds) override;
  void _buildTotalRect() override;

  unsigned short* m_text;         // "Text"; owned, MEM_MAIN
  unsigned short* m_displayText;  // owned, MEM_MAIN, m_displayCapacity units
  HX_FILE_REF m_font;             // "Font"
  char* m_anim;                   // "Anim"; owned, MEM_MAIN
  e_Justify m_justify;
  float m_kerning;
  float m_lineSpacing;
  bool m_wordWrap;
  bool m_scaleToFit;
  bool m_alwaysUseTextWidth;
  bool m_clampToPixels;
  bool m_boldFont;
  bool m_ellipsis = false;  // "Ellipsis"
  uint32_t m_displayCapacity;
  Rectf m_textRect;
  float m_lineHeight;
  uint8_t m_textFlags;
  uint32_t m_valueStart = 0, m_valueEnd = 0;  // the value's units while VALUE_IN_PLACE
  AssetPtr<gfxFont> m_fontAsset;

protected:
  // The glyph arrays and layer slots the record points at (owned, MEM_GFX_SGR).
  sg::Text::Char* m_chars;
  sg::Text::LayerEntry* m_slots;
  uint8_t m_slotCount;
  char* m_systemText;  // owned, MEM_MAIN; the record's system-font text
  std::vector<uint32_t> m_literal;  // [start, end) pairs over the display text
  // What the layout measured of the display text and its entries, kept for
  // the next layout while they stay the same (owned; uiTextLayout.cpp).
  uiTextLayoutCache* m_layoutCache;
  void _freeLayoutCache();

  // After a write of before + value + after: one literal range marks its value.
  void _keepValueInPlace(uint32_t pairs, const uint32_t* range);
  void _queueText(uint8_t bits) {
    m_textFlags |= bits;
    _addToWindowUpdateList();
  }
  // A printed text is never translated: drops Text; without a format shows
  // nothing and answers false.
  bool _beginPrint(bool hasFormat);
  void _freeSlots();
  sg::Text::Char* _allocChars() const;
  // Copies the glyph entries into the layer's slot.
  void _copyGlyphs(Layer* layer);
  int _layerCount() const;
  bool _setSizeValue(float& member, float value, const char* function, const char* key);

  // Setter forms for the value system.
  bool _setTextValue(const unsigned short* text) { return setText(text); }
};

// 8-bit form of a display text for log lines: units up to 0x7F as they are,
// up to 0x7FF as their low 8 bits, above as '?' (cut to size).
void uiText_narrowForLog(const unsigned short* text, char* out, unsigned long size);
// UTF-16 to UTF-8 (BMP only: one, two or three bytes per unit) into a new
// string of memory category block; null for a null text or a refused allocation.
char* uiText_toUtf8(const unsigned short* text, int block);
