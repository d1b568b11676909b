// Text elements: the text and its translation, the buffers and the render
// record, layers and the element overrides. Markup is read in
// uiTextMarkup.cpp, the layout is in uiTextLayout.cpp.
#include "engine/ui/uiChars.h"
#include "engine/ui/uiText.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "config/hxLang.h"
#include "gfx/gfxInterface.h"
#include "gfx/gfxOSFontMetrics.h"
#include "platform/log/logServer.h"
#include "platform/strings/StrTable.h"

const cvtEnum<uiText::e_Justify> uiText::s_cvt_e_Justify_(
    "e_Justify", uiText::LEFT,
    {{"LEFT", uiText::LEFT}, {"CENTER", uiText::CENTER}, {"RIGHT", uiText::RIGHT}, {"JUSTIFY", uiText::JUSTIFY}});
// These equal the values the Layer constructor sets. Change both together, or a new layer and the
// registered defaults of Scale and Color no longer agree.
const float uiText::sc_layerScaleDef[2] = {1.0f, 1.0f};
const float uiText::sc_layerColorDef[4] = {1.0f, 1.0f, 1.0f, 1.0f};

// name                 member                 converter / setter                                  default
HX_CLASS_IMPL(uiText, uiVisualElement) {
  REG_VALUE_SET("Text",               m_text,               &uiText::_setTextValue);
  REG_FILE_SET ("Font",               m_font,               &uiText::setFont);
  REG_VALUE_SET("Anim",               m_anim,               &uiText::setAnim);
  REG_VALUE_SET("WordWrap",           m_wordWrap,           &uiText::setWordWrap, true);
  REG_VALUE_SET("ScaleToFit",         m_scaleToFit,         &uiText::setScaleToFit, false);
  REG_VALUE_SET("AlwaysUseTextWidth", m_alwaysUseTextWidth, &uiText::setAlwaysUseTextWidth, false);
  // No setter is registered here: the stored value takes effect when _updateClamp copies it into
  // STATE_CLAMP_TO_PIXELS.
  REG_VALUE    ("ClampToPixels",      m_clampToPixels,      false);
  // The callback receives no value. It only marks the rect dirty, so the new m_justify must
  // already be stored when it runs.
  REG_ENUM_SET ("Justify",            m_justify,            s_cvt_e_Justify_, &uiText::_onJustifyChanged, LEFT);
  REG_VALUE_SET("Kerning",            m_kerning,            &uiText::setKerning, 0.0f);
  REG_VALUE_SET("LineSpacing",        m_lineSpacing,        &uiText::setLineSpacing, 0.0f);
  REG_VALUE_SET("BoldFont",           m_boldFont,           &uiText::setBoldFont, false);
  REG_VALUE_SET("Ellipsis",           m_ellipsis,           &uiText::setEllipsis, false);
  REG_CHILD_FILTER("Layer", CHILD_FILTER_ALLOW);
}

// name        member       setter                             default
HX_CLASS_IMPL_EX(uiText::Layer, "Layer", &uiText::s_typeInfo, &objNamedNode::s_typeInfo, HX_ALLOC, 0) {
  REG_VALUE_SET("Depth",    m_depth,    &uiText::Layer::setDepth, (int8_t)-1);
  REG_VALUE_SET("Offset",   m_offset,   &uiText::Layer::_setOffsetValue);
  REG_VALUE_SET("Scale",    m_scale,    &uiText::Layer::_setScaleValue, sc_layerScaleDef);
  REG_VALUE_SET("UseColor", m_useColor, &uiText::Layer::setUseColor, false);
  REG_VALUE_SET("Color",    m_color,    &uiText::Layer::_setColorValue, sc_layerColorDef);
}

namespace {

bool isSystemFontLanguage() {
  const hxLang::e_Id lang = File::getLanguage();
  return lang == hxLang::JAPANESE || lang == hxLang::KOREAN || lang == hxLang::SCHINESE;
}

using uiChars::isSpace16;
using uiChars::length16;

// Copies n units and adds the terminator itself, so s need not end at n. The caller owns the
// result and must free it with the same block; null means the allocation failed.
unsigned short* copy16(const unsigned short* s, size_t n, int block) {
  auto* out = static_cast<unsigned short*>(MemoryManager::Alloc(block, (n + 1) * sizeof(unsigned short)));
  if (!out) return nullptr;
  if (n) memcpy(out, s, n * sizeof(unsigned short));
  out[n] = 0;
  return out;
}

// Null when the node has no parent or the parent is not a uiText, so layer setters also work on a
// detached layer: they store the value and queue nothing.
uiText* parentText(objNode* node) {
  objNode* p = node ? node->getParent() : nullptr;
  return p && hxIsA<uiText>(p) ? static_cast<uiText*>(p) : nullptr;
}

}  // namespace

// Writes at most size - 1 characters and ends out with a zero even for a null text; with size 0
// nothing is written.
void uiText_narrowForLog(const unsigned short* text, char* out, unsigned long size) {
  if (!out || !size) return;
  unsigned long n = 0;
  for (const unsigned short* p = text; p && *p && n + 1 < size; ++p)
    out[n++] = *p <= 0x7F ? char(*p) : *p <= 0x7FF ? char(*p & 0xFF) : '?';
  out[n] = 0;
}

// Two passes: the first adds up the exact byte count, the second encodes, so their thresholds must
// match. 0x41 takes one byte, 0xE9 becomes C3 A9 and 0x20AC becomes E2 82 AC. Units are encoded
// one by one, so each half of a surrogate pair becomes its own three-byte sequence, which the wide
// print() turns back into the same unit. The caller frees the result with the given block.
char* uiText_toUtf8(const unsigned short* text, int block) {
  if (!text) return nullptr;
  size_t bytes = 0;
  for (const unsigned short* p = text; *p; ++p) bytes += *p <= 0x7F ? 1 : *p <= 0x7FF ? 2 : 3;
  auto* out = static_cast<char*>(MemoryManager::Alloc(block, bytes + 1));
  if (!out) return nullptr;
  unsigned char* o = reinterpret_cast<unsigned char*>(out);
  for (const unsigned short* p = text; *p; ++p) {
    const unsigned c = *p;
    if (c <= 0x7F) {
      *o++ = (unsigned char)c;
    } else if (c <= 0x7FF) {
      *o++ = (unsigned char)(0xC0 | (c >> 6));
      *o++ = (unsigned char)(0x80 | (c & 0x3F));
    } else {
      *o++ = (unsigned char)(0xE0 | (c >> 12));
      *o++ = (unsigned char)(0x80 | ((c >> 6) & 0x3F));
      *o++ = (unsigned char)(0x80 | (c & 0x3F));
    }
  }
  *o = 0;
  return out;
}

// --- layers -------------------------------------------------------------------

uiText::Layer::Layer()
    : m_offset{0.0f, 0.0f}, m_scale{1.0f, 1.0f}, m_color{1.0f, 1.0f, 1.0f, 1.0f}, m_depth(-1), m_slotIndex(-1),
      m_useColor(false), m_layerFlags(0) {}

// Bit 1 marks this layer as needing its glyphs copied again, and the flag queued on the text makes
// uiText::_update look for marked layers. Other layers are then left alone.
void uiText::Layer::_setDirty() {
  m_layerFlags |= 1;
  if (uiText* text = parentText(this)) text->_queueText(LAYER_VALUES_DIRTY);
}

// Depth is stored in the slot and does not alter the glyphs, so the order flag is queued instead
// of marking the layer. The pass it starts, _updateLayers, still refreshes every slot.
bool uiText::Layer::setDepth(signed char depth) {
  if (depth == m_depth) return true;
  m_depth = depth;
  if (uiText* text = parentText(this)) text->_queueText(LAYER_ORDER_DIRTY);
  return true;
}

// There is no test for an equal value here, nor in setScale and setColor: each call marks the
// layer for another copy of its glyphs.
bool uiText::Layer::setOffset(const Vec2f& offset) {
  m_offset[0] = offset.x;
  m_offset[1] = offset.y;
  _setDirty();
  return true;
}

bool uiText::Layer::setScale(const Vec2f& scale) {
  m_scale[0] = scale.x;
  m_scale[1] = scale.y;
  _setDirty();
  return true;
}

bool uiText::Layer::setUseColor(bool on) {
  if (on == m_useColor) return true;
  m_useColor = on;
  _setDirty();
  return true;
}

bool uiText::Layer::setColor(const RGBAf& color) {
  m_color[0] = color.r;
  m_color[1] = color.g;
  m_color[2] = color.b;
  m_color[3] = color.a;
  _setDirty();
  return true;
}

// --- construction ---------------------------------------------------------------

uiText::uiText()
    : m_text(nullptr), m_displayText(nullptr), m_font(-1), m_anim(nullptr), m_justify(LEFT), m_kerning(0.0f),
      m_lineSpacing(0.0f), m_wordWrap(true), m_scaleToFit(false), m_alwaysUseTextWidth(false),
      m_clampToPixels(false), m_boldFont(false), m_displayCapacity(0), m_textRect{0.0f, 0.0f, 0.0f, 0.0f},
      m_lineHeight(0.0f), m_textFlags(MARKUP_ENABLED), m_chars(nullptr), m_slots(nullptr), m_slotCount(0),
      m_systemText(nullptr), m_layoutCache(nullptr) {}

uiText::~uiText() {
  // The record goes first (queued), so nothing reads the arrays freed below.
  _freeSgData();
  // Each array must go back to the block it came from: strings to MEM_MAIN, glyph arrays and slots
  // to MEM_GFX_SGR.
  MemoryManager::Free(MEM_MAIN, m_text);
  MemoryManager::Free(MEM_MAIN, m_displayText);
  MemoryManager::Free(MEM_MAIN, m_anim);
  MemoryManager::Free(MEM_MAIN, m_systemText);
  MemoryManager::Free(MEM_GFX_SGR, m_chars);
  _freeSlots();
  _freeLayoutCache();
  if (!m_fontAsset.isEmpty()) gfxInterface::releaseFont(&m_fontAsset);
}

gfxFont* uiText::getFont() const { return m_fontAsset.isEmpty() ? nullptr : m_fontAsset.get(); }

// Counts the glyph records built for the text, not the units of m_text. It is 0 between _setupText
// and the next build, and without a record.
uint32_t uiText::getCharCount() const {
  const sg::Text::Data* d = getTextData();
  return d ? d->charCount : 0;
}

// --- setting the text ---------------------------------------------------------------

bool uiText::setText(const unsigned short* text) {
  // The old string is freed before the new one is copied, so text must not point into m_text.
  MemoryManager::Free(MEM_MAIN, m_text);
  m_text = nullptr;
  // A change still waiting from an earlier call is dropped; otherwise the next _update would
  // process it after the text was cleared here.
  m_textFlags &= (uint8_t)~TEXT_CHANGED;
  if (!text) {
    _setupText(0);
    _updateChars();
    return true;
  }
  // Only the source string is stored now. Translation and glyphs follow in _update, so several
  // calls within one frame cost one build. If the copy fails, m_text is null and that update shows
  // an empty text.
  m_text = copy16(text, length16(text), MEM_MAIN);
  _queueText(TEXT_CHANGED);
  return true;
}

bool uiText::setText(const char* text) {
  if (!text) return setText(static_cast<const unsigned short*>(nullptr));
  const size_t n = strlen(text);
  auto* wide = static_cast<unsigned short*>(MemoryManager::Alloc(MEM_TEMP, (n + 1) * sizeof(unsigned short)));
  if (!wide) return setText(static_cast<const unsigned short*>(nullptr));
  // Each byte becomes one unit, so UTF-8 sequences are not decoded. The cast keeps bytes from 0x80
  // up positive: 0xE9 gives 0x00E9, not 0xFFE9. The loop runs to n inclusive to copy the
  // terminator.
  for (size_t i = 0; i <= n; ++i) wide[i] = (unsigned char)text[i];
  const bool ok = setText(wide);
  MemoryManager::Free(MEM_TEMP, wide);
  return ok;
}

// Printed text bypasses m_text and translation. Dropping m_text and TEXT_CHANGED keeps a setText()
// still waiting from overwriting the printed text at the next update. Returns false for a null
// format, after clearing the display, so that the caller stops. Print arguments must not point
// into m_text, which is freed here.
bool uiText::_beginPrint(bool hasFormat) {
  MemoryManager::Free(MEM_MAIN, m_text);
  m_text = nullptr;
  m_textFlags &= (uint8_t)~TEXT_CHANGED;
  if (hasFormat) return true;
  _setupText(0);
  _updateChars();
  return false;
}

void uiText::print(const char* format, ...) {
  if (!_beginPrint(format != nullptr)) return;
  char buffer[kMaxPrinted + 1];
  va_list args;
  va_start(args, format);
  // Longer output is cut at kMaxPrinted characters, which is also what wide can hold with its
  // terminator. A negative result means a formatting error and prints an empty text.
  const int n = vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  if (n < 0) buffer[0] = 0;
  unsigned short wide[kMaxPrinted + 1];
  size_t i = 0;
  for (; buffer[i]; ++i) wide[i] = (unsigned char)buffer[i];
  wide[i] = 0;
  _setText(wide);
}

void uiText::print(const unsigned short* format, ...) {
  if (!_beginPrint(format != nullptr)) return;
  constexpr size_t kBuffer = 24576;
  // The format goes through vsnprintf as UTF-8, so a %s argument must be a char string in UTF-8
  // too. If one of the three allocations fails, the text on display stays as it was.
  char* utf8Format = uiText_toUtf8(format, MEM_TEMP);
  auto* out = static_cast<char*>(MemoryManager::Alloc(MEM_TEMP, kBuffer));
  auto* wide = static_cast<unsigned short*>(MemoryManager::Alloc(MEM_TEMP, (kMaxPrinted + 1) * sizeof(unsigned short)));
  if (utf8Format && out && wide) {
    va_list args;
    va_start(args, format);
    const int n = vsnprintf(out, kBuffer - 6, utf8Format, args);
    va_end(args);
    if (n < 0) out[0] = 0;
    // UTF-8 back to UTF-16: one unit per sequence, low 16 bits of larger codes.
    size_t count = 0;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(out); *p && count < (size_t)kMaxPrinted;) {
      const unsigned char lead = *p++;
      unsigned code = lead;
      // The lead byte tells how many bytes follow, and the mask keeps its payload bits: E2 gives
      // extra 2, mask 0x0F, code 2; with 82 and AC it becomes 0x20AC. The inner loop stops at the
      // first byte that is not a continuation, so a sequence cut off by the buffer's end cannot
      // run past the terminator.
      const int extra = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : 0;
      if (extra) code = lead & (0x3F >> extra);
      for (int k = 0; k < extra && (*p & 0xC0) == 0x80; ++k) code = (code << 6) | (*p++ & 0x3F);
      wide[count++] = (unsigned short)(code & 0xFFFF);
    }
    wide[count] = 0;
    _setText(wide);
  }
  MemoryManager::Free(MEM_TEMP, utf8Format);
  MemoryManager::Free(MEM_TEMP, out);
  MemoryManager::Free(MEM_TEMP, wide);
}

bool uiText::_setText(const unsigned short* text) { return _setLiteralText(text, nullptr, 0); }

// Puts text on display at once, without translation. literal holds pairs of [start, end) unit
// indices that _isLiteral later tests; {3, 5} covers units 3 and 4. The text must not point into
// m_displayText, because _setupText may free that buffer and writes a zero at its start.
bool uiText::_setLiteralText(const unsigned short* text, const uint32_t* literal, uint32_t pairs) {
  if (!text) {
    m_literal.clear();
    _setupText(0);
    _updateChars();
    return true;
  }
  const size_t n = length16(text);
  const bool sameRanges = m_literal.size() == 2 * (size_t)pairs &&
                          (pairs == 0 || memcmp(m_literal.data(), literal, 2 * pairs * sizeof(uint32_t)) == 0);
  // With the same ranges and the same units nothing is rebuilt. The capacity test comes first
  // because the comparison reads n + 1 units of m_displayText.
  if (sameRanges && m_displayText && n < m_displayCapacity &&
      memcmp(m_displayText, text, (n + 1) * sizeof(unsigned short)) == 0)
    return true;
  if (!_setupText(n + 1)) return false;
  memcpy(m_displayText, text, (n + 1) * sizeof(unsigned short));
  m_literal.assign(literal, literal + 2 * (size_t)pairs);
  _updateChars();
  return true;
}

// Joins before, value and after into the display buffer, with the value as the single literal
// range. "HP " and "75" give the range {3, 5}. An empty value stores no range, so
// _replaceLiteralValue cannot be used on it later.
bool uiText::_setLiteralText(const unsigned short* before, size_t beforeCount, const unsigned short* value,
                             size_t valueCount, const unsigned short* after, size_t afterCount) {
  const size_t n = beforeCount + valueCount + afterCount;
  const uint32_t range[2] = {(uint32_t)beforeCount, (uint32_t)(beforeCount + valueCount)};
  const uint32_t pairs = valueCount ? 1 : 0;
  const bool sameRanges = m_literal.size() == 2 * (size_t)pairs &&
                          (pairs == 0 || (m_literal[0] == range[0] && m_literal[1] == range[1]));
  auto same = [](const unsigned short* a, const unsigned short* b, size_t count) {
    return !count || memcmp(a, b, count * sizeof(unsigned short)) == 0;
  };
  // n is checked against the capacity before unit n is read, and the zero there proves that the
  // shown text has the same length. The value is compared first, so a changed value ends the test
  // before the text around it is read.
  if (sameRanges && m_displayText && n < m_displayCapacity && m_displayText[n] == 0 &&
      same(m_displayText + beforeCount, value, valueCount) && same(m_displayText, before, beforeCount) &&
      same(m_displayText + range[1], after, afterCount)) {
    // The same text may have been set through the other overload, which leaves VALUE_IN_PLACE off,
    // so the flag and range are set even when nothing is rebuilt.
    _keepValueInPlace(pairs, range);
    return true;
  }
  if (!_setupText(n + 1)) return false;
  unsigned short* out = m_displayText;
  if (beforeCount) memcpy(out, before, beforeCount * sizeof(unsigned short));
  out += beforeCount;
  if (valueCount) memcpy(out, value, valueCount * sizeof(unsigned short));
  out += valueCount;
  if (afterCount) memcpy(out, after, afterCount * sizeof(unsigned short));
  out[afterCount] = 0;
  m_literal.assign(range, range + 2 * pairs);
  // Must follow _setupText, which clears VALUE_IN_PLACE.
  _keepValueInPlace(pairs, range);
  _updateChars();
  return true;
}

void uiText::_keepValueInPlace(uint32_t pairs, const uint32_t* range) {
  if (!pairs) return;
  m_textFlags |= VALUE_IN_PLACE;
  m_valueStart = range[0];
  m_valueEnd = range[1];
}

// Swaps only the value inside the shown text, keeping the buffer and the text around it. False
// means nothing was changed and the whole text has to be set instead: no value in place, an empty
// new value, no record, layers that no longer match the slots, or too little room. Pass differs as
// true when the value is known to have changed, which skips the comparison.
bool uiText::_replaceLiteralValue(const unsigned short* value, size_t valueCount, bool differs) {
  if (!(m_textFlags & VALUE_IN_PLACE) || m_literal.size() != 2 || !valueCount || !m_sgData ||
      (getChildren() ? _layerCount() : 0) != m_slotCount)
    return false;
  // The range is kept beside the flag, so the literal list is read only
  // when the value's length changes.
  unsigned short* text = m_displayText;
  const size_t start = m_valueStart, end = m_valueEnd, newEnd = start + valueCount;
  if (newEnd == end) {
    if (!differs) {
      // A few units: compared in line, from the last (the digits that change most).
      size_t i = valueCount;
      while (i && text[start + i - 1] == value[i - 1]) --i;
      if (!i) return true;
    }
  } else {
    // The tail moves with its terminator before the value is written, or a longer value would
    // overwrite it. In "HP 99/100" the value is at 3 to 5; "100" makes newEnd 6, and "/100" moves
    // from 5 to 6. The new length, 10, must stay below the capacity to leave room for the zero.
    const size_t after = length16(text + end);
    if (newEnd + after >= m_displayCapacity) return false;
    memmove(text + newEnd, text + end, (after + 1) * sizeof(unsigned short));
    // The literal list and the copy beside the flag must change together: _isLiteral reads the
    // first, the next replacement the second.
    m_literal[1] = m_valueEnd = (uint32_t)newEnd;
  }
  memcpy(text + start, value, valueCount * sizeof(unsigned short));
  _updateChars();
  return true;
}

bool uiText::_isLiteral(size_t i) const {
  for (size_t k = 0; k + 1 < m_literal.size(); k += 2)
    if (i >= m_literal[k] && i < m_literal[k + 1]) return true;
  return false;
}

// One zeroed glyph record for each unit the display buffer can hold, leaving out the terminator:
// capacity 3 gives 2 records. The size comes from m_displayCapacity, so set that first. Returns
// null when there is no room for a unit or the allocation fails.
sg::Text::Char* uiText::_allocChars() const {
  if (m_displayCapacity < 2) return nullptr;
  const size_t bytes = sizeof(sg::Text::Char) * (m_displayCapacity - 1);
  auto* chars = static_cast<sg::Text::Char*>(MemoryManager::Alloc(MEM_GFX_SGR, bytes));
  if (chars) memset(chars, 0, bytes);
  return chars;
}

// Frees the glyph array of every slot, then the slots. The record's pointer and count are cleared
// as well, since they would refer to freed memory; callers that install new slots must set them
// again afterwards.
void uiText::_freeSlots() {
  for (uint8_t i = 0; m_slots && i < m_slotCount; ++i)
    MemoryManager::Free(MEM_GFX_SGR, const_cast<sg::Text::Char*>(m_slots[i].chars));
  MemoryManager::Free(MEM_GFX_SGR, m_slots);
  m_slots = nullptr;
  m_slotCount = 0;
  if (sg::Text::Data* d = getTextData()) {
    d->layers = nullptr;
    d->layerCount = 0;
  }
}

int uiText::_layerCount() const {
  int n = 0;
  for (objNode* c = getChildren(); c; c = c->getNext())
    if (hxIsA<Layer>(c)) ++n;
  return n;
}

// Prepares an empty display buffer for count units, terminator included; 0 just clears the text.
// The buffer only grows: after a text needing 10 units, one needing 4 reuses it. Callers then
// write the text and run _updateChars to fill the glyphs. On false the old text is still in the
// buffer, but the layout and the in-place value have been forgotten.
bool uiText::_setupText(unsigned long count) {
  m_textFlags &= (uint8_t)~VALUE_IN_PLACE;
  _forgetLayout();
  if (!m_sgData && !_createSgData()) return false;
  sg::Text::Data* d = getTextData();
  const int layers = _layerCount();
  if (count > m_displayCapacity) {
    auto* buffer = static_cast<unsigned short*>(MemoryManager::Alloc(MEM_MAIN, count * sizeof(unsigned short)));
    if (!buffer) return false;
    MemoryManager::Free(MEM_MAIN, m_displayText);
    m_displayText = buffer;
    m_displayCapacity = (uint32_t)count;
    MemoryManager::Free(MEM_GFX_SGR, m_chars);
    m_chars = _allocChars();
    d->chars = m_chars;
    // Layer arrays must hold as many glyphs as m_chars, because _copyGlyphs copies charCount
    // entries into them. If the number of layers has changed too, the block below makes all slots
    // anew at the new capacity.
    if (layers == m_slotCount)
      for (uint8_t i = 0; i < m_slotCount; ++i) {
        MemoryManager::Free(MEM_GFX_SGR, const_cast<sg::Text::Char*>(m_slots[i].chars));
        m_slots[i].chars = _allocChars();
      }
  }
  if (layers != m_slotCount) {
    _freeSlots();
    if (layers > 0) {
      m_slots = static_cast<sg::Text::LayerEntry*>(MemoryManager::Alloc(MEM_GFX_SGR, sizeof(sg::Text::LayerEntry) * layers));
      if (m_slots) {
        m_slotCount = (uint8_t)layers;
        for (int i = 0; i < layers; ++i) m_slots[i] = {0, _allocChars()};
      }
    }
    d->layers = m_slots;
    d->layerCount = m_slotCount;
  }
  if (m_displayText) m_displayText[0] = 0;
  // The glyphs belong to the previous text, so none count until _updateChars has run.
  d->charCount = 0;
  return true;
}

// --- translation --------------------------------------------------------------------

unsigned short* uiText::_translateText(const unsigned short* text, unsigned short*& out, int block) {
  out = nullptr;
  if (!text || !*text) return nullptr;
  const size_t n = length16(text);
  if (g_strTable) {
    // The table's own hash and bucket: the lookup lands where insert placed the key.
    const uint16_t* key = reinterpret_cast<const uint16_t*>(text);
    if (const StrTable::_UniqueString* entry = g_strTable->find(key)) {
      uint16_t* translated = nullptr;
      if (g_strTable->_getTranslatedString(entry, translated, block)) {
        out = reinterpret_cast<unsigned short*>(translated);
        return out;
      }
    } else {
      g_strTable->insert(key, key);
    }
  }
  out = copy16(text, n, block);
  return out;
}

// Handles the form T(name), then falls back to _translateText. For "T( gold )" the bounds 2 and 8
// shrink to 3 and 7, giving the key "gold". A name that is too long, or whose variable is missing
// or empty, sends the whole form, T and brackets included, to the text lookup. The caller frees
// out with the same block.
unsigned short* uiText::_getTranslatedValue(const unsigned short* text, unsigned short*& out, int block) {
  out = nullptr;
  if (!text || !*text) return nullptr;
  const size_t n = length16(text);
  if (n >= 4 && text[0] == 'T' && text[1] == '(' && text[n - 1] == ')' && g_strTable) {
    size_t begin = 2, end = n - 1;
    while (begin < end && isSpace16(text[begin])) ++begin;
    while (end > begin && isSpace16(text[end - 1])) --end;
    char key[kMaxTagName + 1];
    size_t k = 0;
    for (size_t i = begin; i < end && k < sizeof key - 1; ++i) key[k++] = char(text[i] & 0xFF);
    key[k] = 0;
    // An empty key names no variable: the whole form is looked up as a text.
    if (k > 0 && end - begin <= (size_t)kMaxTagName) {
      uint16_t* value = nullptr;
      g_strTable->translateVariable(key, value, block);
      if (value && *value) {
        out = reinterpret_cast<unsigned short*>(value);
        return out;
      }
      MemoryManager::Free(block, value);
    }
  }
  return _translateText(text, out, block);
}

// --- layers ---------------------------------------------------------------------------

void uiText::_copyGlyphs(Layer* layer) {
  const sg::Text::Data* d = getTextData();
  if (!d || layer->m_slotIndex < 0 || layer->m_slotIndex >= m_slotCount) return;
  auto* dst = const_cast<sg::Text::Char*>(m_slots[layer->m_slotIndex].chars);
  if (!dst || !m_chars) return;
  for (uint32_t i = 0; i < d->charCount; ++i) {
    sg::Text::Char c = m_chars[i];
    c.rect.x0 = c.rect.x0 * layer->m_scale[0] + layer->m_offset[0];
    c.rect.x1 = c.rect.x1 * layer->m_scale[0] + layer->m_offset[0];
    c.rect.y0 = c.rect.y0 * layer->m_scale[1] + layer->m_offset[1];
    c.rect.y1 = c.rect.y1 * layer->m_scale[1] + layer->m_offset[1];
    if (layer->m_useColor) {
      c.flags |= CHAR_OWN_COLOR;
      c.colour = {layer->m_color[0], layer->m_color[1], layer->m_color[2], layer->m_color[3]};
    } else {
      // A layer without its own colour drops the flag even where the base glyph carries it.
      c.flags &= (uint8_t)~CHAR_OWN_COLOR;
    }
    dst[i] = c;
  }
}

// Matches the slots to the Layer children after one was added or removed, keeping the glyph arrays
// of the layers that stay. Without a record nothing is done; _setupText makes the slots once there
// is one. If the new slot array cannot be allocated, the old slots remain.
void uiText::_onLayerCountChanged() {
  sg::Text::Data* d = getTextData();
  if (!d) return;
  const int count = _layerCount();
  if (count == m_slotCount) return;
  sg::Text::LayerEntry* slots = nullptr;
  if (count > 0) {
    slots = static_cast<sg::Text::LayerEntry*>(MemoryManager::Alloc(MEM_GFX_SGR, sizeof(sg::Text::LayerEntry) * count));
    if (!slots) return;
  }
  int i = 0;
  for (objNode* c = getChildren(); c; c = c->getNext()) {
    if (!hxIsA<Layer>(c)) continue;
    auto* layer = static_cast<Layer*>(c);
    slots[i].layer = layer->m_depth;
    const int old = layer->m_slotIndex;
    if (old >= 0 && old < m_slotCount && m_slots[old].chars) {
      slots[i].chars = m_slots[old].chars;
      // The array now belongs to the new slot. Clearing the old pointer keeps _freeSlots from
      // freeing it, so only arrays of layers that have gone are released there.
      m_slots[old].chars = nullptr;
    } else {
      slots[i].chars = _allocChars();
    }
    layer->m_slotIndex = i++;
  }
  _freeSlots();
  m_slots = slots;
  m_slotCount = (uint8_t)count;
  d->layers = m_slots;
  d->layerCount = m_slotCount;
  d->rebuild = true;
  _updateLayers();
}

// Renumbers the slots in child order, stores each depth and copies all glyphs. Layer marks are
// cleared along the way, so the values pass that follows in _update does not copy the same layers
// twice.
void uiText::_updateLayers() {
  sg::Text::Data* d = getTextData();
  if (!d) return;
  int i = 0;
  for (objNode* c = getChildren(); c; c = c->getNext()) {
    if (!hxIsA<Layer>(c)) continue;
    auto* layer = static_cast<Layer*>(c);
    if (i < m_slotCount) {
      m_slots[i].layer = layer->m_depth;
      layer->m_slotIndex = i;
      _copyGlyphs(layer);
    }
    layer->m_layerFlags &= (uint8_t)~1;
    d->recolour = true;
    ++i;
  }
  d->rebuild = true;
  m_textFlags &= (uint8_t)~LAYER_ORDER_DIRTY;
}

bool uiText::_addChild(objNode* child, objNode* after) {
  // The base call comes first because _onLayerCountChanged counts the children and must find the
  // new one among them.
  if (!uiVisualElement::_addChild(child, after)) return false;
  if (child && hxIsA<Layer>(child)) {
    // A layer from another text starts without a slot here.
    static_cast<Layer*>(child)->m_slotIndex = -1;
    _onLayerCountChanged();
  }
  return true;
}

void uiText::_removeChild(objNode* child) {
  // The type is read before the base call so that child is not needed afterwards. The slots are
  // matched after it, when the layer is no longer counted.
  const bool layer = child && hxIsA<Layer>(child);
  uiVisualElement::_removeChild(child);
  if (layer) _onLayerCountChanged();
}

// --- values ---------------------------------------------------------------------------

bool uiText::setFont(HX_FILE_REF font) {
  m_font = font;
  if (!m_fontAsset.isEmpty()) gfxInterface::releaseFont(&m_fontAsset);
  if (File::valid(font)) {
    auto* info = new gfxFont::Info(font);
    if (!gfxInterface::createFont(info, &m_fontAsset)) {
      if (!m_fontAsset.isEmpty()) gfxInterface::releaseFont(&m_fontAsset);
      return false;
    }
  }
  _queueText(CHARS_DIRTY);
  return true;
}

// Names are compared without regard to case, so "Wave" after "wave" keeps the stored string and
// queues nothing. The element owns its copy of the name.
bool uiText::setAnim(const char* name) {
  const bool same = (!name && !m_anim) || (name && m_anim && strcasecmp(name, m_anim) == 0);
  if (same) return true;
  MemoryManager::Free(MEM_MAIN, m_anim);
  m_anim = name ? ValueData::dupString(name, MEM_MAIN) : nullptr;
  _queueText(CHARS_DIRTY);
  return true;
}

namespace {
template <class T>
bool setLayoutValue(uiText* text, T& member, T value) {
  if (member != value) {
    member = value;
    text->m_state |= uiElement::STATE_RECT_DIRTY;
    text->_addToWindowUpdateList();
  }
  return true;
}
}  // namespace

bool uiText::setWordWrap(bool on) { return setLayoutValue(this, m_wordWrap, on); }
bool uiText::setScaleToFit(bool on) { return setLayoutValue(this, m_scaleToFit, on); }
bool uiText::setAlwaysUseTextWidth(bool on) { return setLayoutValue(this, m_alwaysUseTextWidth, on); }
bool uiText::setEllipsis(bool on) { return setLayoutValue(this, m_ellipsis, on); }

bool uiText::_setSizeValue(float& member, float value, const char* function, const char* key) {
  // NaN needs the isfinite test, because NaN < 0 is false. Zero is allowed. A refused value is
  // logged and the member keeps its old one.
  if (!std::isfinite(value) || value < 0.0f) {
    TW_LOG_ERROR("uiText::%s(): ^R[ ^Y%s:%s^^ ] refused %s %g^^\f", function, getClass()->getScopedName(),
                          getName(), key, (double)value);
    return false;
  }
  return setLayoutValue(this, member, value);
}

bool uiText::setKerning(float kerning) { return _setSizeValue(m_kerning, kerning, "setKerning", "Kerning"); }
bool uiText::setLineSpacing(float spacing) {
  return _setSizeValue(m_lineSpacing, spacing, "setLineSpacing", "LineSpacing");
}

bool uiText::setBoldFont(bool on) {
  m_boldFont = on;
  return true;
}

bool uiText::_onJustifyChanged() {
  _markRectDirty();
  return true;
}

// --- element overrides ------------------------------------------------------------------

bool uiText::setColor(const RGBAf& color) {
  const float before[4] = {m_color[0], m_color[1], m_color[2], m_color[3]};
  uiElement::setColor(color);
  if (memcmp(before, m_color, sizeof before) == 0) return false;
  _onColorChanged();
  return true;
}

void uiText::_onColorChanged() {
  if (sg::Text::Data* d = getTextData()) d->recolour = true;
}

// Takes over the parent's current colour, or the default without a parent. The element's own
// m_color is not mixed in: the record has separate pointers to both, set in _mapSgData. The dirty
// bit is cleared before the early return, so an unchanged colour is settled too.
void uiText::_updateColor() {
  const uiElement* p = getParentElement();
  const RGBAf c = p ? p->m_currentColor : sc_defaultColor;
  m_state &= (unsigned short)~STATE_COLOR_DIRTY;
  if (c == m_currentColor) return;
  m_currentColor = c;
  _onColorChanged();
}

void uiText::_updateClamp() { _setState(STATE_CLAMP_TO_PIXELS, m_clampToPixels); }

// Text and layer setters only set flags, so the element has to stay in the update list until
// _update has cleared all four.
bool uiText::_keepUpdating() const {
  return uiVisualElement::_keepUpdating() ||
         (m_textFlags & (TEXT_CHANGED | CHARS_DIRTY | LAYER_ORDER_DIRTY | LAYER_VALUES_DIRTY)) != 0;
}

void uiText::_copy(objSerial* dst, const Class* cls, unsigned int flags) {
  uiVisualElement::_copy(dst, cls, flags);
  // Text set by print() or _setText() is not in m_text, so a copy of the registered values would
  // lose it. It is passed on only when m_text is empty; otherwise the copy builds its display from
  // its own Text value.
  if (dst && dst != this && hxIsA<uiText>(dst) && (!m_text || !*m_text) && m_displayText && *m_displayText)
    static_cast<uiText*>(dst)->_setText(m_displayText);
}

sg::Base::Data* uiText::_allocSgData() {
  auto* d = new sg::Text::Data;
  d->systemColour = RGBAf::White;
  return d;
}

void uiText::_mapSgData() {
  uiVisualElement::_mapSgData();
  sg::Text::Data* d = getTextData();
  if (!d) return;
  // The record points straight at members of this element, so it has to be released before they
  // are, as the destructor does. Reading m_color through RGBAf relies on its four floats being in
  // r, g, b, a order.
  d->fontSrc = &m_fontAsset;
  d->colourSrc = reinterpret_cast<const RGBAf*>(m_color);
  d->inheritedSrc = &m_currentColor;
  // A record made again while the text keeps its arrays points at them.
  d->chars = m_chars;
  d->charCount = 0;
  d->layers = m_slots;
  d->layerCount = m_slotCount;
  d->rebuild = d->recolour = false;
  d->systemString = m_systemText;
}

// The order matters: new text first, then glyphs, then layers, which are copied from the finished
// glyphs. TEXT_CHANGED is cleared only after the text has been set.
bool uiText::_update(float seconds) {
  if (!uiVisualElement::_update(seconds)) return false;
  if (m_textFlags & TEXT_CHANGED) {
    if (m_text && *m_text) {
      unsigned short* translated = nullptr;
      _getTranslatedValue(m_text, translated, MEM_TEMP);
      _setText(translated);
      MemoryManager::Free(MEM_TEMP, translated);
    } else {
      _setText(nullptr);
    }
    m_textFlags &= (uint8_t)~TEXT_CHANGED;
  }
  if (m_textFlags & CHARS_DIRTY) _updateChars();
  if (m_textFlags & LAYER_ORDER_DIRTY) _updateLayers();
  if (m_textFlags & LAYER_VALUES_DIRTY) {
    sg::Text::Data* d = getTextData();
    for (objNode* c = getChildren(); c; c = c->getNext()) {
      if (!hxIsA<Layer>(c)) continue;
      auto* layer = static_cast<Layer*>(c);
      if (!(layer->m_layerFlags & 1) || !d || layer->m_slotIndex < 0) continue;
      _copyGlyphs(layer);
      layer->m_layerFlags &= (uint8_t)~1;
      d->recolour = true;
    }
    m_textFlags &= (uint8_t)~LAYER_VALUES_DIRTY;
  }
  return true;
}

// --- queries ------------------------------------------------------------------------------

int uiText::getTextWidth() const {
  const sg::Text::Data* d = getTextData();
  if (!d || !isSystemFontLanguage() || !m_displayText || !m_systemText) return 0;
  return gfxOSFont_textWidth(m_systemText, m_boldFont);
}

// The left edge of the laid-out text when it has a width. For an empty text the position follows
// the justification within the element: at width 200, CENTER gives 100, RIGHT 200, LEFT and
// JUSTIFY 0.
float uiText::_getCaretPosition() const {
  if (m_textRect.x1 - m_textRect.x0 > 0.0f) return m_textRect.x0;
  const float w = m_totalRect.x1 - m_totalRect.x0;
  if (w > 0.0f) return m_justify == CENTER ? w * 0.5f : m_justify == RIGHT ? w : 0.0f;
  return 0.0f;
}
