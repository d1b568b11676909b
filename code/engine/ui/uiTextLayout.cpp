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

// Spacing of an entry: 0 for sprites; a glyph the entry's animation lacks is
// measured in animation 0, as the markup kept it.
void entrySpacing(const gfxFont* font, const sg::Text::Char& c, float& p, float& q) {
  p = q = 0.0f;
  if (c.flags & uiText::CHAR_IS_SPRITE) return;
  Vec2f dims;
  const int anim = font->getCharDims(c.anim, (unsigned short)c.code, 0, dims) ? c.anim : 0;
  font->getCharSpacing(anim, (unsigned short)c.code, p, q);
}

bool validX(const Rectf& r) { return r.x1 >= r.x0; }
bool validY(const Rectf& r) { return r.y1 >= r.y0; }

}  // namespace

void uiText::_buildTextRect(float scale) {
  const sg::Text::Data* d = getTextData();
  const gfxFont* font = getFont();
  m_textRect = Rectf::empty();
  if (!d || !font || !d->charCount) {
    m_textRect = {0.0f, 0.0f, 0.0f, 0.0f};
    return;
  }
  for (uint32_t i = 0; i < d->charCount; ++i) {
    const sg::Text::Char& c = m_chars[i];
    float p, q;
    entrySpacing(font, c, p, q);
    if (i + 1 == d->charCount && q < 0.0f) q = 0.0f;
    m_textRect.extend(c.rect.x0 - p * scale, c.rect.y0);
    m_textRect.extend(c.rect.x1 + q * scale, c.rect.y1);
  }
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
      if (str::brk(reinterpret_cast<const uint16_t*>(text + i), reinterpret_cast<const uint16_t*>(text)))
        breakMark = true;
      sg::Text::Char& e = m_chars[k];
      Vec2f dims{0.0f, 0.0f};
      float p = 0.0f, q = 0.0f;
      if (markup && c == '<' && !_isLiteral(i)) {
        uiTextMarkup::Tag tag;
        if (!uiTextMarkup::readTag(text, i, tag)) break;
        i = tag.end;
        if (strcasecmp(tag.id, "s") != 0 || tag.closing) continue;
        if (!(e.flags & CHAR_IS_SPRITE)) continue;  // the entries disagree: stay within them
        Vec2f frame;
        if (e.anim >= 0 && (int32_t)e.code >= 0 && font->getFrameDims(e.anim, (int)e.code, 0, frame) && frame.y > 0.0f)
          dims = {frame.x * space.y / frame.y, space.y};
        else
          dims = {0.0f, space.y};
      } else {
        ++i;
        if (std::isspace(c) && c < 0x80) continue;  // tabs and the like have no entry
        if ((e.flags & CHAR_IS_SPRITE) || e.code != c) continue;
        const int anim = font->getCharDims(e.anim, c, 0, dims) ? e.anim : 0;
        if (anim == 0 && !font->getCharDims(0, c, 0, dims)) continue;
        font->getCharSpacing(anim, c, p, q);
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
    _buildTextRect(s);

    if (m_justify != LEFT) {
      const float W = (m_width != -1.0f && validX(m_totalRect)) ? m_totalRect.width() : m_textRect.width();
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
        start = end;
      }
      _buildTextRect(s);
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
    const int w = gfxOSFont_textWidth(m_systemText);
    if (m_textRect.width() < (float)w) {
      m_textRect.x1 = m_textRect.x0 + (float)w;
      box.x0 = m_textRect.x0;
      box.x1 = m_textRect.x1;
    }
  } else {
    const int h = gfxOSFont_textHeight(m_systemText, (int)box.width());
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
