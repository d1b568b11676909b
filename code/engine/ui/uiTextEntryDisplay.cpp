// Text entry display: the slice of the text that the text element shows
// around the caret, the caret and highlight placement with the colouring of
// selected glyphs, the blink, the pointer-to-caret mapping with drag
// scrolling, and the entry's per-frame update.
#include <cmath>

#include "engine/ui/uiChars.h"
#include "engine/ui/uiText.h"
#include "engine/ui/uiTextEntry.h"
#include "engine/ui/uiVisualElement.h"
#include "gfx/sprite/gfxFont.h"
#include "platform/object/objVariable.h"

using uiChars::isAsciiSpace;

// Fills m from the text element's font and rectangle. The negated comparisons also reject NaN, so
// a rectangle not yet laid out or a font without a space glyph gives false, and the layout
// functions return with their pending marks still set.
bool uiTextEntry::_measures(Measures& m) const {
  const uiText* t = m_textElement;
  const gfxFont* font = t ? t->getFont() : nullptr;
  if (!font) return false;
  const Rectf& r = t->getTotalRect();
  m.lineHeight = r.y1 - r.y0;
  m.width = r.x1 - r.x0;
  if (!(m.lineHeight > 0.0f) || !(m.width >= 0.0f) || !std::isfinite(m.width) || !std::isfinite(m.lineHeight))
    return false;
  m.anim = (t->m_anim && *t->m_anim) ? font->getAnimId(t->m_anim) : 0;
  if (m.anim < 0) return false;
  Vec2f space;
  if (!font->getCharDims(m.anim, ' ', 0, space) || !(space.y > 0.0f)) return false;
  m.font = font;
  // The space glyph's height stands for the line: a 30 high element over a 20 high space gives
  // scale 1.5. The gap then comes to kerning times line height, so kerning 0.1 gives 3.
  m.scale = m.lineHeight / space.y;
  m.gap = t->m_kerning * space.y * m.scale;
  return true;
}

// A character the font lacks counts 0 here, yet the walks below still add the gap before it.
float uiTextEntry::_advance(const Measures& m, unsigned short ch) const {
  Vec2f dims;
  if (!m.font->getCharDims(m.anim, ch, 0, dims)) return 0.0f;
  float before = 0.0f, after = 0.0f;
  if (!m.font->getCharSpacing(m.anim, ch, before, after)) before = after = 0.0f;
  return (dims.x + before + after) * m.scale;
}

float uiTextEntry::_trailing(const Measures& m, unsigned short ch) const {
  float before = 0.0f, after = 0.0f;
  if (!m.font->getCharSpacing(m.anim, ch, before, after)) return 0.0f;
  return after * m.scale;
}

// While this is true the text element's caret position and glyph entries may not match the slice,
// so caret placement and pointer mapping wait for it to turn false.
bool uiTextEntry::_textLayoutPending() const {
  if (!m_textElement) return false;
  const uint8_t flags = m_textElement->getTextFlags();
  // Glyph entries still to make count only while there is a text to make
  // them from (an empty text element may keep the mark).
  const unsigned short* shown = m_textElement->getDisplayText();
  return m_textElement->hasState(STATE_RECT_DIRTY) || (flags & uiText::TEXT_CHANGED) ||
         ((flags & uiText::CHARS_DIRTY) && shown && *shown);
}

// --- the slice ---------------------------------------------------------------------

void uiTextEntry::_updateText() {
  Measures m;
  if (!_measures(m)) return;
  // Remembered so that _onChildRectChanged can tell a real change of width from other changes of
  // the rectangle.
  m_sliceWidth = m.width;
  const uint32_t len = getLength();
  if (len == 0) {
    m_textElement->clear();
    m_windowFirst = m_windowLast = 0;
    _setEntryFlag(ENTRY_WINDOW_PENDING, false);
    return;
  }
  // Undoes the shift that an earlier backward fill may have left.
  m_textElement->setPosition({0.0f, 0.0f, 0.0f});
  // The text may have become shorter since the slice was chosen, so both ends are brought back
  // within it before they are compared or used as indices.
  if (m_windowLast > len) m_windowLast = len;
  if (m_windowFirst > m_windowLast) m_windowFirst = m_windowLast;
  // Taken before the next line moves the slice start, which would hide that the caret lay to the
  // left.
  const bool outside = m_caret < m_windowFirst || m_caret > m_windowLast;
  if (m_caret < m_windowFirst) m_windowFirst = m_caret;

  bool backward;
  if (m_caret > m_windowLast) {
    m_windowLast = m_caret;
    backward = true;
  } else if (outside) {
    backward = false;
  } else {
    // With the caret inside, a leftward move keeps the slice's end and refills towards the left;
    // otherwise the start is kept and the right side is refilled. A slice starting at 0 has
    // nothing to its left, so it fills forward.
    backward = m_windowFirst != 0 && m_windowFirst != m_windowLast && m_caretDirection < 0;
  }

  if (backward) {
    // From last leftwards until the width is used; the slice then ends at
    // the element's right edge.
    m_windowFirst = m_windowLast;
    float r = m.width;
    while (m_windowFirst > 0) {
      const float a = _advance(m, m_text[m_windowFirst - 1]);
      r -= a;
      if (r <= 0.0f) {
        // The first character that does not fit sets the shift. With width 100, advances of 40 and
        // gap 2, two characters leave 18, the next gap leaves 16 and the third gives -24, so the
        // position is 40 - 24 = 16. The gap before the slice's first character is added again by
        // the caret walk: 16 + 2 + 40 + 2 + 40 = 100.
        m_textElement->setPosition({roundToPixel(a + r), 0.0f, 0.0f});
        break;
      }
      --m_windowFirst;
      if (m_windowFirst == 0) break;
      r -= m.gap;
    }
  } else {
    m_windowLast = m_windowFirst;
    float x = 0.0f;
    for (uint32_t i = m_windowLast; i < len; ++i) {
      // Only the character at index 0 of the whole text goes without a gap; the first one of a
      // later slice still has it. _updateCaret and _moveCaretToCursor must add up the same way or
      // the caret drifts from the glyphs.
      x += (i ? m.gap : 0.0f) + _advance(m, m_text[i]);
      if (x > m.width) break;
      m_windowLast = i + 1;
    }
  }

  const uint32_t n = m_windowLast - m_windowFirst;
  auto* slice = static_cast<unsigned short*>(MemoryManager::Alloc(MEM_TEMP, (size_t(n) + 1) * sizeof(unsigned short)));
  // The pending mark stays set, so a later _update tries again.
  if (!slice) return;
  for (uint32_t i = 0; i < n; ++i) slice[i] = m_text[m_windowFirst + i];
  slice[n] = 0;
  m_textElement->_setText(slice);
  MemoryManager::Free(MEM_TEMP, slice);
  _setEntryFlag(ENTRY_WINDOW_PENDING, false);
}

// --- caret and highlight -----------------------------------------------------------

void uiTextEntry::_updateCaret() {
  Measures m;
  // Returning here keeps ENTRY_CARET_PENDING, so _update repeats the call once the layout has run.
  if (!m_caretElement || !(m_caretElement->getWidth() >= 0.0f) || _textLayoutPending() || !_measures(m)) return;
  const uint32_t first = m_windowFirst, last = m_windowLast;
  // Includes the shift a backward fill gave the element, so positions are in the same space as the
  // caret and highlight elements.
  const float x0 = m_textElement->_getCaretPosition() + m_textElement->getPosition().x;

  if (first <= last && m_caret >= first && m_caret <= last) {
    float x = x0;
    for (uint32_t i = first; i < m_caret; ++i) x += (i ? m.gap : 0.0f) + _advance(m, m_text[i]);
    float a = 0.0f;
    // Centres the caret in the spacing after the previous character: at x 50 with trailing spacing
    // 4 and a caret 2 wide, it goes to 50 - 2 - 1 = 47. After a space no such correction is made.
    if (m_caret > first && m_text[m_caret - 1] != ' ') a = _trailing(m, m_text[m_caret - 1]);
    m_caretElement->setPosition({std::ceil(x - a / 2.0f - m_caretElement->getWidth() / 2.0f), 0.0f, 0.0f});
  }

  uint32_t visA = first, visB = first;
  if (isSelecting() && m_highlightElement) {
    const uint32_t s = m_anchor < m_caret ? m_anchor : m_caret, e = m_anchor < m_caret ? m_caret : m_anchor;
    // Clips the selection to the slice. With slice [5, 12), anchor 3 and caret 8, the range 3 to 8
    // becomes 5 to 8; a selection wholly outside collapses to an empty range.
    visA = s < first ? first : (s < last ? s : last);
    visB = e < first ? first : (e < last ? e : last);
    float x = x0;
    for (uint32_t i = first; i < visA; ++i) x += (i ? m.gap : 0.0f) + _advance(m, m_text[i]);
    if (visA) x += m.gap;
    float left = std::trunc(x);
    float width = 0.0f;
    for (uint32_t i = visA; i < visB; ++i) width += (i ? m.gap : 0.0f) + _advance(m, m_text[i]);
    if (visA < visB) {
      // Clipped to the slice: from the entry's left, or up to the text
      // element's right edge.
      if (s < first) left = 0.0f;
      if (e > last) width = m.width - left;
    }
    m_highlightElement->setPosition({left, 0.0f, 0.0f});
    m_highlightElement->setWidth(width);
    m_highlightElement->setRender(true, true);
  }

  if (sg::Text::Data* d = m_textElement->getTextData()) {
    RGBAf highlight;
    float v[4];
    if (m_highlightTextColor && m_highlightTextColor->getColour(v)) {
      highlight = {v[0], v[1], v[2], v[3]};
    } else {
      const RGBAf c = m_textElement->getColor();
      // Without a usable variable the selected glyphs take the inverted text colour at full alpha,
      // so white text turns black.
      highlight = {1.0f - c.r, 1.0f - c.g, 1.0f - c.b, 1.0f};
    }
    // One entry per shown character that the font draws: blanks and
    // characters the font lacks have none, and the walk never passes the
    // entries there are.
    auto* chars = const_cast<sg::Text::Char*>(d->chars);
    const unsigned short* shown = m_textElement->getDisplayText();
    const bool selecting = isSelecting() && visA < visB;
    uint32_t k = 0;
    // j counts shown characters and k drawn entries. In "a b" the b has j = 2 but k = 1, because
    // the blank has no entry; using j for both would colour the wrong glyphs.
    for (uint32_t j = 0; chars && shown && shown[j] && k < d->charCount; ++j) {
      const unsigned short c = shown[j];
      Vec2f dims;
      if (isAsciiSpace(c) || !m.font->getCharDims(0, c, 0, dims)) continue;
      sg::Text::Char& entry = chars[k++];
      // visA and visB index the whole text, j the slice, hence the subtraction of first.
      if (selecting && j >= visA - first && j < visB - first) {
        entry.flags |= uiText::CHAR_OWN_COLOR;
        entry.colour = highlight;
      } else {
        // Unselected entries are reset too, which clears the colour left by an earlier selection.
        entry.flags &= (uint8_t)~uiText::CHAR_OWN_COLOR;
        entry.colour = RGBAf::White;
      }
    }
    d->rebuild = true;
  }
  _setEntryFlag(ENTRY_CARET_PENDING, false);
}

// --- pointer -----------------------------------------------------------------------

void uiTextEntry::_moveCaretToCursor(bool playEffect) {
  Measures m;
  if (!m_caretElement || _textLayoutPending() || !_measures(m)) return;
  const float x0 = m_textElement->_getCaretPosition() + m_textElement->getPosition().x;
  float x = x0;
  uint32_t i = m_windowFirst;
  bool over = false;
  while (i < m_windowLast) {
    x += i ? m.gap : 0.0f;
    // The boundary is the glyph's middle. A glyph from 20 to 30 puts the caret before it for a
    // cursor up to 25 and after it beyond that. If the loop runs out, x is the slice's right end.
    const float h = _advance(m, m_text[i]) / 2.0f;
    x += h;
    if (m_cursorX <= x) {
      over = true;
      break;
    }
    ++i;
    x += h;
  }
  // Scrolling starts only when the pointer maps to where the caret already is; until then the
  // caret simply jumps to the slice's edge.
  if (hasEntryFlag(ENTRY_DRAG_SELECTING) && i == m_caret) {
    const float step = 0.75f * m.lineHeight;
    if (m_cursorX < x0) {
      // Seconds per character, shorter the further out the pointer is. With line height 40 the
      // step is 30, so 60 outside gives 0.125 / 3, about 0.042. Leftwards at most one character is
      // taken per call.
      const float each = 0.125f / ((x0 - m_cursorX) / step + 1.0f);
      if (m_scrollTime >= each) {
        i = m_caret > 0 ? m_caret - 1 : 0;
        m_scrollTime -= each;
      }
    } else if (!over && m_cursorX > x) {
      const float each = 0.125f / ((m_cursorX - x) / step + 1.0f);
      if (m_scrollTime >= each && std::isfinite(m_scrollTime)) {
        // As many characters as the scroll time holds, counted at once.
        const double steps = std::floor(double(m_scrollTime) / each);
        const uint32_t len = getLength();
        // Compared as double before the conversion, so a huge step count ends at the text's end
        // instead of overflowing. With 0.3 seconds at 0.125 each, the caret moves 2 characters and
        // about 0.05 remains.
        i = steps >= double(len - i) ? len : i + uint32_t(steps);
        m_scrollTime -= float(steps * each);
        if (m_scrollTime < 0.0f) m_scrollTime = 0.0f;
      }
    } else {
      // Time spent inside the slice must not build up, or the caret would leap when the pointer
      // leaves it.
      m_scrollTime = 0.0f;
    }
  }
  _setCaretIndex(i, playEffect);
}

// --- per frame ---------------------------------------------------------------------

bool uiTextEntry::_update(float seconds) {
  // The order matters: the drag may move the caret, the slice is then chosen around it, and the
  // caret is placed on that slice. If the new slice still awaits layout, the caret keeps its mark
  // for a later frame.
  if (hasEntryFlag(ENTRY_DRAG_SELECTING)) {
    m_scrollTime += seconds;
    _moveCaretToCursor(false);
  }
  if (hasEntryFlag(ENTRY_WINDOW_PENDING)) _updateText();
  if (hasEntryFlag(ENTRY_CARET_PENDING) && !_textLayoutPending()) _updateCaret();
  if (hasControlFocus() && m_caretElement) {
    m_blinkTime += seconds;
    if (m_blinkTime >= kBlinkTime) {
      // An even number of phases leaves the caret as it is.
      const double phases = std::floor(double(m_blinkTime) / kBlinkTime);
      if (std::fmod(phases, 2.0) == 1.0) m_caretElement->setRender(!m_caretElement->isRenderOn(), true);
      // Keeps the remainder so the rhythm holds: 1.2 seconds are two phases, no toggle, and 0.2
      // carried over.
      m_blinkTime -= float(phases * kBlinkTime);
    }
  }
  return uiValueControl::_update(seconds);
}

// Focus needs updates for the blink, and a drag needs them even with the pointer still, since
// scrolling runs on elapsed time.
bool uiTextEntry::_keepUpdating() const {
  return uiValueControl::_keepUpdating() ||
         hasEntryFlag(ENTRY_WINDOW_PENDING | ENTRY_CARET_PENDING | ENTRY_DRAG_SELECTING) || hasControlFocus();
}

void uiTextEntry::_onRectChanged() {
  // Counts as a leftward move, so a slice not starting at 0 keeps its end when refilled. Both
  // marks are set before the direct calls, so whichever cannot run yet is left for _update.
  m_caretDirection = -1;
  _setEntryFlag(ENTRY_WINDOW_PENDING | ENTRY_CARET_PENDING, true);
  _updateText();
  _updateCaret();
  uiValueControl::_onRectChanged();
}

void uiTextEntry::_onChildRectChanged(const uiElement* child) {
  if (child && child == m_textElement) {
    const Rectf& r = child->getTotalRect();
    // A change of height or position alone does not choose the slice again. The work is only
    // marked here and done in _update, which the update list call asks for.
    if (r.x1 - r.x0 != m_sliceWidth) {
      m_caretDirection = -1;
      _setEntryFlag(ENTRY_WINDOW_PENDING | ENTRY_CARET_PENDING, true);
      _addToWindowUpdateList();
    }
  }
  uiValueControl::_onChildRectChanged(child);
}
