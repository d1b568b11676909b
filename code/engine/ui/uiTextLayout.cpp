// Text layout: rectangles and line flags of the glyph entries (kerning, line
// spacing, word wrap, justification, scale to fit, pixel clamping), the text
// box, and the system-font text and box for the languages it draws.
#include <cctype>
#include <cfloat>
#include <cstring>

#include "config/hxLang.h"
#include "engine/ui/uiText.h"
#include "engine/ui/uiTextMarkup.h"
#include "gfx/gfxOSFontMetrics.h"
#include "platform/strings/str.h"

namespace {

constexpr uint8_t kLineShift = 1;

uint8_t lineStart(const sg::Text::Char& c) { return (uint8_t)((c.flags & uiText::CHAR_LINE_START_MASK) >> kLineShift); }

void setLineStart(sg::Text::Char& c, uint8_t state) {
  c.flags = (uint8_t)((c.flags & ~uiText::CHAR_LINE_START_MASK) | ((state << kLineShift) & uiText::CHAR_LINE_START_MASK));
}

// The glyph of an entry as the layout measures it: its dims and whether it
// is placed (a glyph the entry's animation lacks is measured in animation 0,
// as the markup kept it), and its spacing. Sprites have no spacing.
struct EntryMetrics {
  Vec2f dims;
  float p, q;
  bool placed;
};

EntryMetrics measure(const gfxFont* font, int anim, unsigned short code) {
  EntryMetrics m{{0.0f, 0.0f}, 0.0f, 0.0f, false};
  bool found = false;
  m.placed = font->getCharMetrics(anim, code, m.dims, m.p, m.q, found);
  if (!m.placed) m.placed = font->getCharMetrics(0, code, m.dims, m.p, m.q, found);
  return m;
}

// The glyphs of the first animations, measured once per layout as they come.
struct GlyphCache {
  static constexpr int kAnims = 4;
  const gfxFont* font = nullptr;
  bool known[kAnims][256];
  EntryMetrics metrics[kAnims][256];

  void reset(const gfxFont* f) {
    font = f;
    memset(known, 0, sizeof known);
  }
  EntryMetrics get(const sg::Text::Char& c) {
    if (c.flags & uiText::CHAR_IS_SPRITE) return {{0.0f, 0.0f}, 0.0f, 0.0f, false};
    const unsigned short code = (unsigned short)c.code;
    if (c.anim < 0 || c.anim >= kAnims || code > 0xFF) return measure(font, c.anim, code);
    if (!known[c.anim][code]) {
      metrics[c.anim][code] = measure(font, c.anim, code);
      known[c.anim][code] = true;
    }
    return metrics[c.anim][code];
  }
};
thread_local GlyphCache t_glyphs;

// The text box takes in an entry with its spacing (the last one's trailing
// space only when it widens the box).
void extendTextRect(Rectf& box, const sg::Text::Char& c, bool last, float scale) {
  const EntryMetrics m = t_glyphs.get(c);
  const float q = last && m.q < 0.0f ? 0.0f : m.q;
  box.extend(c.rect.x0 - m.p * scale, c.rect.y0);
  box.extend(c.rect.x1 + q * scale, c.rect.y1);
}

// A break may come before text[i]: the ASCII pairs that cannot break are
// answered here, the rest by the line-break rules.
bool breakBefore(const unsigned short* text, size_t i) {
  if (i > 0) {
    const unsigned short c = text[i], prev = text[i - 1];
    if (c < 0x80 && prev < 0x80 && prev != ' ' && prev != '\t' && prev != '-') return false;
  }
  return str::brk(reinterpret_cast<const uint16_t*>(text + i), reinterpret_cast<const uint16_t*>(text));
}

bool validX(const Rectf& r) { return r.x1 >= r.x0; }
bool validY(const Rectf& r) { return r.y1 >= r.y0; }

}  // namespace

void uiText::_buildTextRect(float scale) {
  const sg::Text::Data* d = getTextData();
  m_textRect = Rectf::empty();
  const gfxFont* font = getFont();
  if (!d || !font || !d->charCount) {
    m_textRect = {0.0f, 0.0f, 0.0f, 0.0f};
    return;
  }
  if (t_glyphs.font != font) t_glyphs.reset(font);
  for (uint32_t i = 0; i < d->charCount; ++i) extendTextRect(m_textRect, m_chars[i], i + 1 == d->charCount, scale);
}

void uiText::_buildTotalRect() {
  m_lineHeight = 0.0f;
  uiVisualElement::_buildTotalRect();
  if (m_height != -1.0f && validY(m_totalRect)) m_lineHeight = m_totalRect.height();
  if (!m_displayText || !*m_displayText) return;
  if (!_updateCharXforms()) {
    m_totalRect = Rectf::empty();
    return;
  }
  if (m_width == -1.0f || !validX(m_totalRect) || m_alwaysUseTextWidth) {
    m_totalRect.x0 = m_textRect.x0;
    m_totalRect.x1 = m_textRect.x1;
  }
  m_totalRect.y0 = m_textRect.y0;
  m_totalRect.y1 = m_textRect.y1;
}

bool uiText::_updateCharXforms() {
  m_textRect = {0.0f, 0.0f, 0.0f, 0.0f};
  sg::Text::Data* d = getTextData();
  if (!d) return false;
  d->recolour = true;
  if ((m_width != -1.0f && !validX(m_totalRect)) || (m_height != -1.0f && !validY(m_totalRect))) return false;
  const gfxFont* font = getFont();
  if (!font || !m_displayText) return false;
  Vec2f space;
  float p0 = 0.0f, q0 = 0.0f;
  // A space of no height counts as no space glyph: the scale would divide by it.
  if (!font->getCharDims(0, ' ', 0, space) || !font->getCharSpacing(0, ' ', p0, q0) || !(space.y > 0.0f))
    return false;
  const float s = m_height == -1.0f ? 1.0f : m_totalRect.height() / space.y;
  const float L = space.y * s;
  m_lineHeight = L;
  const float spaceAdvance = (space.x + p0 + q0) * s;
  const float lineStep = L + L * m_lineSpacing;
  const float kern = L * m_kerning;
  const bool clamp = hasState(STATE_CLAMP_TO_PIXELS);
  const bool markup = (m_textFlags & MARKUP_ENABLED) != 0;
  const uint32_t count = d->charCount;
  const unsigned short* text = m_displayText;

  if (count > 0) {
    t_glyphs.reset(font);
    float penX = 0.0f, penY = 0.0f;
    uint32_t k = 0;
    uint8_t lineState = 1;
    bool breakMark = false;
    const bool wrap = m_width != -1.0f && m_wordWrap;
    const float wrapWidth = m_totalRect.width();
    for (size_t i = 0; text[i] && k < count;) {
      const unsigned short c = text[i];
      if (c == ' ') {
        penX += spaceAdvance;
        if (k > 0) penX += kern;
        ++i;
        continue;
      }
      if (c == '\n') {
        penX = 0.0f;
        penY += lineStep;
        lineState = 3;
        breakMark = true;
        ++i;
        continue;
      }
      if (c == '\r') {
        ++i;
        continue;
      }
      if (breakBefore(text, i)) breakMark = true;
      sg::Text::Char& e = m_chars[k];
      Vec2f dims{0.0f, 0.0f};
      float p = 0.0f, q = 0.0f;
      if (markup && c == '<' && !_isLiteral(i)) {
        bool sprite = false;
        if (!uiTextMarkup::skipTag(text, i, i, sprite)) break;
        if (!sprite) continue;
        if (!(e.flags & CHAR_IS_SPRITE)) continue;  // the entries disagree: stay within them
        Vec2f frame;
        if (e.anim >= 0 && (int32_t)e.code >= 0 && font->getFrameDims(e.anim, (int)e.code, 0, frame) && frame.y > 0.0f)
          dims = {frame.x * space.y / frame.y, space.y};
        else
          dims = {0.0f, space.y};
      } else {
        ++i;
        if (c == '\t' || c == '\v' || c == '\f') continue;  // tabs and the like have no entry
        if ((e.flags & CHAR_IS_SPRITE) || e.code != c) continue;
        const EntryMetrics m = t_glyphs.get(e);
        if (!m.placed) continue;
        dims = m.dims;
        p = m.p;
        q = m.q;
      }
      const float w = dims.x * s, h = dims.y * s;
      if (k > 0) penX += kern;
      e.flags = (uint8_t)(e.flags & ~(CHAR_BREAK_BEFORE | CHAR_LINE_START_MASK));
      if (breakMark) e.flags |= CHAR_BREAK_BEFORE;
      setLineStart(e, lineState);
      const float x0 = penX + p * s, y0 = penY;
      const float rx = clamp ? roundToPixel(x0) : x0, ry = clamp ? roundToPixel(y0) : y0;
      e.rect = {rx, ry, rx + w, ry + h};
      penX = x0 + w + q * s;
      if (wrap && k > 0 && lineState == 0 && penX > wrapWidth) {
        int32_t j = -1;
        if (e.flags & CHAR_BREAK_BEFORE) {
          j = (int32_t)k;
        } else {
          for (int32_t b = (int32_t)k - 1; b >= 0; --b) {
            if (lineStart(m_chars[b]) != 0) break;
            if (m_chars[b].flags & CHAR_BREAK_BEFORE) {
              j = b;
              break;
            }
          }
        }
        if (j >= 0) {
          setLineStart(m_chars[j], 1);
          const float dx = -m_chars[j].rect.x0;
          for (uint32_t m = (uint32_t)j; m <= k; ++m) {
            m_chars[m].rect.x0 += dx;
            m_chars[m].rect.x1 += dx;
            m_chars[m].rect.y0 += lineStep;
            m_chars[m].rect.y1 += lineStep;
          }
          penX = e.rect.x1;
          penY = e.rect.y0;
        }
      }
      ++k;
      lineState = 0;
      breakMark = false;
    }
    // Justification against a set width measures the box only once it is done.
    const bool fixedWidth = m_width != -1.0f && validX(m_totalRect);
    if (m_justify == LEFT || !fixedWidth) _buildTextRect(s);

    if (m_justify != LEFT) {
      const float W = fixedWidth ? m_totalRect.width() : m_textRect.width();
      // The box is measured again line by line as each line is placed.
      Rectf box = Rectf::empty();
      for (uint32_t start = 0; start < count;) {
        uint32_t end = start + 1;
        while (end < count && lineStart(m_chars[end]) == 0) ++end;
        const float R = m_chars[end - 1].rect.x1;
        if (m_justify == CENTER || m_justify == RIGHT) {
          const float dx = m_justify == CENTER ? (W - R) * 0.5f : W - R;
          if (dx != 0.0f)
            for (uint32_t m = start; m < end; ++m) {
              m_chars[m].rect.x0 += dx;
              m_chars[m].rect.x1 += dx;
            }
        } else if (end < count && lineStart(m_chars[end]) != 3) {
          uint32_t gaps = 0;
          for (uint32_t m = start + 1; m < end; ++m)
            if ((m_chars[m].flags & 7) == CHAR_BREAK_BEFORE && !(m_chars[m - 1].code == '-' && !(m_chars[m - 1].flags & CHAR_IS_SPRITE)))
              ++gaps;
          if (gaps) {
            const float step = (W - R) / (float)gaps;
            float offset = 0.0f;
            for (uint32_t m = start + 1; m < end; ++m) {
              if ((m_chars[m].flags & 7) == CHAR_BREAK_BEFORE && !(m_chars[m - 1].code == '-' && !(m_chars[m - 1].flags & CHAR_IS_SPRITE)))
                offset += step;
              m_chars[m].rect.x0 += offset;
              m_chars[m].rect.x1 += offset;
            }
          }
        }
        for (uint32_t m = start; m < end; ++m) extendTextRect(box, m_chars[m], m + 1 == count, s);
        start = end;
      }
      m_textRect = box;
    }

    const float E = m_totalRect.width(), T = m_textRect.width();
    if (validX(m_totalRect) && !m_wordWrap && m_scaleToFit && E < T && T > 0.0f) {
      const float f = E / T;
      const float shift = m_totalRect.x0 - m_textRect.x0;
      for (uint32_t m = 0; m < count; ++m) {
        sg::Text::Char& e = m_chars[m];
        e.rect.x0 = (e.rect.x0 + shift) * f;
        e.rect.x1 = (e.rect.x1 + shift) * f;
        const float h = e.rect.height(), shrink = (h - f * h) * 0.5f;
        e.rect.y0 += shrink;
        e.rect.y1 -= shrink;
      }
      _buildTextRect(f);
    }
  }
  adjustOSFontRect(0.0f, 0.0f);
  _updateLayers();
  return true;
}

void uiText::adjustOSFontRect(float dx, float dy) {
  sg::Text::Data* d = getTextData();
  if (!d) return;
  const hxLang::e_Id lang = File::getLanguage();
  if (lang != hxLang::JAPANESE && lang != hxLang::KOREAN && lang != hxLang::SCHINESE) {
    d->systemString = nullptr;
    MemoryManager::Free(MEM_MAIN, m_systemText);
    m_systemText = nullptr;
    return;
  }
  if (!m_displayText) return;
  Rectf box{m_totalRect.x0, m_textRect.y0, m_totalRect.x1, m_textRect.y1};
  if (m_totalRect.width() == 0.0f || !validX(m_totalRect)) {
    box.x0 = m_textRect.x0;
    box.x1 = m_textRect.x1;
  }
  // The text without its tags.
  size_t n = 0;
  while (m_displayText[n]) ++n;
  auto* plain = static_cast<unsigned short*>(MemoryManager::Alloc(MEM_TEMP, (n + 1) * sizeof(unsigned short)));
  if (!plain) return;
  size_t o = 0;
  const bool markup = (m_textFlags & MARKUP_ENABLED) != 0;
  for (size_t i = 0; i < n; ++i) {
    if (markup && m_displayText[i] == '<' && !_isLiteral(i)) {
      while (i < n && m_displayText[i] != '>') ++i;
      continue;
    }
    plain[o++] = m_displayText[i];
  }
  plain[o] = 0;
  char* utf8 = uiText_toUtf8(plain, MEM_MAIN);
  MemoryManager::Free(MEM_TEMP, plain);
  d->systemString = nullptr;
  MemoryManager::Free(MEM_MAIN, m_systemText);
  m_systemText = utf8;
  d->systemString = m_systemText;
  if (!m_systemText) return;
  if (m_width == -1.0f) {
    const int w = gfxOSFont_textWidth(m_systemText, m_boldFont);
    if (m_textRect.width() < (float)w) {
      m_textRect.x1 = m_textRect.x0 + (float)w;
      box.x0 = m_textRect.x0;
      box.x1 = m_textRect.x1;
    }
  } else {
    const int h = gfxOSFont_textHeight(m_systemText, (int)box.width(), m_boldFont);
    if (m_textRect.height() < (float)h) {
      m_textRect.y1 = m_textRect.y0 + (float)h;
      box.y0 = m_textRect.y0;
      box.y1 = m_textRect.y1;
    }
  }
  d->systemAlign = (int32_t)m_justify;
  d->systemBold = m_boldFont;
  d->systemRect = {box.x0 + dx, box.y0 + dy, box.x1 + dx, box.y1 + dy};
  if (const gfxFont* font = getFont()) d->systemColour = font->getBaseColor();
}
