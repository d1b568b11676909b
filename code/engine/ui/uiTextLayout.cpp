// Text layout: rectangles and line flags of the glyph entries (kerning, line
// spacing, word wrap, justification, scale to fit, pixel clamping), the text
// box, and the system-font text and box for the languages it draws.
#include <cctype>
#include <cfloat>
#include <cstring>
#include <vector>

#include "config/hxLang.h"
#include "engine/ui/uiText.h"
#include "engine/ui/uiTextMarkup.h"
#include "gfx/gfxOSFontMetrics.h"
#include "platform/strings/str.h"

namespace {

// An entry's size and spacing as the layout uses them: unscaled spacing for
// the text box, and size and spacing times the layout's scale for placing.
struct Metrics {
  float w, h, ps, qs;
  float p, q;
  bool placed;
};

// The glyph of an entry as the layout measures it (a glyph the entry's
// animation lacks is measured in animation 0, as the markup kept it).
Metrics measure(const gfxFont* font, int anim, unsigned short code, float scale) {
  Vec2f dims{0.0f, 0.0f};
  float p = 0.0f, q = 0.0f;
  bool found = false;
  bool placed = font->getCharMetrics(anim, code, dims, p, q, found);
  if (!placed) placed = font->getCharMetrics(0, code, dims, p, q, found);
  return {dims.x * scale, dims.y * scale, p * scale, q * scale, p, q, placed};
}


// Whether an ASCII character may begin a line after a space, a tab or a
// hyphen (no other ASCII character allows a break after it), answered once
// by the line-break rules.
struct AsciiBreaks {
  bool after[3][128];
  AsciiBreaks() {
    const uint16_t breakers[3] = {' ', '\t', '-'};
    for (int b = 0; b < 3; ++b)
      for (uint16_t c = 0; c < 128; ++c) {
        const uint16_t pair[3] = {breakers[b], c, 0};
        after[b][c] = str::brk(pair + 1, pair);
      }
  }
};
const AsciiBreaks s_asciiBreaks;

// A break may come before text[i]: ASCII pairs are answered from the table,
// the rest by the line-break rules.
bool breakBefore(const unsigned short* text, size_t i) {
  if (i > 0) {
    const unsigned short c = text[i], prev = text[i - 1];
    if (c < 0x80 && prev < 0x80) {
      const int b = prev == ' ' ? 0 : prev == '\t' ? 1 : prev == '-' ? 2 : -1;
      return b >= 0 && s_asciiBreaks.after[b][c];
    }
  }
  return str::brk(reinterpret_cast<const uint16_t*>(text + i), reinterpret_cast<const uint16_t*>(text));
}

constexpr uint8_t kLineBits = 7;  // the entry flag bits the layout sets
constexpr uint8_t kHyphen = 8;    // a glyph '-': no justification gap after it

uint8_t lineStart(const uint8_t* f, uint32_t i) { return (uint8_t)((f[i] >> 1) & 3); }
// A justification gap before entry i: a break that does not follow a hyphen.
bool gap(const uint8_t* f, uint32_t i) { return (f[i] & kLineBits) == uiText::CHAR_BREAK_BEFORE && !(f[i - 1] & kHyphen); }

void store(sg::Text::Char& e, const Rectf& rect, uint8_t lineFlags) {
  e.rect = rect;
  e.flags = (uint8_t)((e.flags & ~kLineBits) | (lineFlags & kLineBits));
}

}  // namespace

// What a layout measured of a text: for each entry the walk reached, the
// spaces since the last line feed and the line feeds before it, its metrics
// (an index into the text's distinct metrics) and its first line flags
// (with kHyphen). Valid for the same display text, entries, font and scale.
struct uiTextLayoutCache {
  HX_MEMORY_CATEGORY(MEM_OBJECT)
public:
  struct Step {
    uint32_t spaces, feeds, metrics;
  };
  bool valid = false;
  const gfxFont* font = nullptr;
  float scale = 0.0f;
  bool markup = false;
  uint32_t count = 0;    // entries
  uint32_t reached = 0;  // entries the walk reached (the rest keep what they hold)
  std::vector<Step> steps;
  std::vector<uint8_t> flags;
  std::vector<Metrics> metrics;
};

namespace {

// The working arrays of a layout (one set per thread, reused): each entry's
// rectangle and line flags while lines are wrapped and justified; they are
// written into the entries once at the end. Glyph metrics are found through
// a table of the first animations' first 256 codes.
struct LayoutRun {
  static constexpr int kAnims = 4;
  static constexpr uint32_t kUnknown = 0xFFFFFFFFu;
  std::vector<Rectf> rects;
  std::vector<uint8_t> flags;
  uint32_t slot[kAnims][256];

  void reserve(size_t n) {
    if (rects.size() < n) {
      rects.resize(n);
      flags.resize(n);
    }
  }
  static constexpr uint32_t kUnplaced = 0x80000000u;  // with an index: the glyph is not placed
  // The index of the glyph's metrics in the cache, measured on first use,
  // with kUnplaced for a glyph that is not placed.
  uint32_t glyph(uiTextLayoutCache& cache, int anim, unsigned short code) {
    const bool table = anim >= 0 && anim < kAnims && code <= 0xFF;
    if (table && slot[anim][code] != kUnknown) return slot[anim][code];
    const Metrics m = measure(cache.font, anim, code, cache.scale);
    const uint32_t index = (uint32_t)cache.metrics.size() | (m.placed ? 0 : kUnplaced);
    cache.metrics.push_back(m);
    if (table) slot[anim][code] = index;
    return index;
  }
};
thread_local LayoutRun t_run;

// A box kept in four scalars, so that it stays in registers while the
// entries are written (a store may alias anything in this build).
struct Box {
  float x0, y0, x1, y1;
  void extend(float x, float y) {
    if (x < x0) x0 = x;
    if (y < y0) y0 = y;
    if (x > x1) x1 = x;
    if (y > y1) y1 = y;
  }
  void join(const Box& o) {
    if (o.x0 < x0) x0 = o.x0;
    if (o.y0 < y0) y0 = o.y0;
    if (o.x1 > x1) x1 = o.x1;
    if (o.y1 > y1) y1 = o.y1;
  }
};

// The box takes in entries [from, to) of count with their spacing times
// scale (the last one's trailing space only when it widens the box). Four
// boxes take the left and right edges of even and odd entries and are joined
// at the end: the same box as one taking them in turn, since none of the
// edges is -0 and a NaN edge is passed over either way. With out, the
// entries are also written there.
void extendBox(Rectf& box, const Rectf* rects, const uint8_t* flags, const uiTextLayoutCache::Step* steps,
               const Metrics* metrics, uint32_t from, uint32_t to, uint32_t count, float scale,
               sg::Text::Char* out) {
  constexpr Box kEmpty{FLT_MAX, FLT_MAX, -FLT_MAX, -FLT_MAX};
  Box left0{box.x0, box.y0, box.x1, box.y1}, right0 = kEmpty, left1 = kEmpty, right1 = kEmpty;
  auto take = [&](Box& left, Box& right, uint32_t i) {
    const Rectf r = rects[i];
    const Metrics& m = metrics[steps[i].metrics];
    const float q = i + 1 == count && m.q < 0.0f ? 0.0f : m.q;
    left.extend(r.x0 - m.p * scale, r.y0);
    right.extend(r.x1 + q * scale, r.y1);
    if (out) store(out[i], r, flags[i]);
  };
  uint32_t i = from;
  for (; i + 2 <= to; i += 2) {
    take(left0, right0, i);
    take(left1, right1, i + 1);
  }
  if (i < to) take(left0, right0, i);
  left0.join(right0);
  left0.join(left1);
  left0.join(right1);
  box = {left0.x0, left0.y0, left0.x1, left0.y1};
}

}  // namespace

void uiText::_forgetLayout() {
  if (m_layoutCache) m_layoutCache->valid = false;
}

void uiText::_freeLayoutCache() {
  delete m_layoutCache;
  m_layoutCache = nullptr;
}

void uiText::_buildTotalRect() {
  m_lineHeight = 0.0f;
  uiVisualElement::_buildTotalRect();
  if (m_height != -1.0f && uiValidY(m_totalRect)) m_lineHeight = m_totalRect.height();
  if (!m_displayText || !*m_displayText) return;
  if (!_updateCharXforms() || (_cutToWidth() && !_updateCharXforms())) {
    m_totalRect = Rectf::empty();
    return;
  }
  if (m_width == -1.0f || !uiValidX(m_totalRect) || m_alwaysUseTextWidth) {
    m_totalRect.x0 = m_textRect.x0;
    m_totalRect.x1 = m_textRect.x1;
  }
  m_totalRect.y0 = m_textRect.y0;
  m_totalRect.y1 = m_textRect.y1;
}

bool uiText::_cutToWidth() {
  static constexpr unsigned short kEllipsis = 0x2026;
  const sg::Text::Data* d = getTextData();
  const gfxFont* font = getFont();
  if (!m_ellipsis || m_wordWrap || m_scaleToFit || m_alwaysUseTextWidth || m_width == -1.0f ||
      !uiValidX(m_totalRect) || !d || !d->charCount || !font || !m_displayText)
    return false;
  const float W = m_totalRect.width();
  const float x0 = m_chars[0].rect.x0;
  if (m_chars[d->charCount - 1].rect.x1 - x0 <= W + 0.5f) return false;
  const unsigned short* text = m_displayText;
  for (const unsigned short* c = text; *c; ++c)
    if (*c == '\n' || (*c == '<' && (m_textFlags & MARKUP_ENABLED))) return false;  // one plain line only
  Vec2f space;
  if (!font->getCharDims(0, ' ', 0, space) || !(space.y > 0.0f)) return false;
  const float s = m_height == -1.0f ? 1.0f : m_totalRect.height() / space.y;
  const Metrics dots = measure(font, m_chars[0].anim, kEllipsis, s);
  const float room = W - (dots.w + dots.ps + dots.qs);
  uint32_t keep = 0;  // glyph entries that stay
  while (keep < d->charCount && m_chars[keep].rect.x1 - x0 <= room) ++keep;
  // The entries are the text's units other than spaces, line ends and tabs.
  size_t cut = 0;
  for (uint32_t seen = 0; text[cut] && seen < keep; ++cut) {
    const unsigned short c = text[cut];
    if (c != ' ' && c != '\r' && c != '\t' && c != '\v' && c != '\f') ++seen;
  }
  while (cut > 0 && text[cut - 1] == ' ') --cut;
  if (text[cut] == kEllipsis && text[cut + 1] == 0) return false;  // already as short as it gets
  std::vector<unsigned short> shorter(text, text + cut);
  shorter.push_back(kEllipsis);
  shorter.push_back(0);
  _setText(shorter.data());
  return true;
}

bool uiText::_updateCharXforms() {
  m_textRect = {0.0f, 0.0f, 0.0f, 0.0f};
  sg::Text::Data* d = getTextData();
  if (!d) return false;
  d->recolour = true;
  if ((m_width != -1.0f && !uiValidX(m_totalRect)) || (m_height != -1.0f && !uiValidY(m_totalRect))) return false;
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
    if (!m_layoutCache) m_layoutCache = new uiTextLayoutCache;
    // Without room for a cache of its own the text measures into a spare one each time.
    static thread_local uiTextLayoutCache t_spare;
    if (!m_layoutCache) t_spare.valid = false;
    uiTextLayoutCache& cache = m_layoutCache ? *m_layoutCache : t_spare;
    LayoutRun& run = t_run;
    run.reserve(count);
    sg::Text::Char* const chars = m_chars;
    if (!cache.valid || cache.font != font || cache.scale != s || cache.markup != markup || cache.count != count) {
      // The walk over text and entries in step: what each entry measures and
      // what comes before it.
      cache.valid = true;
      cache.font = font;
      cache.scale = s;
      cache.markup = markup;
      cache.count = count;
      cache.steps.resize(count);
      cache.flags.resize(count);
      cache.metrics.clear();
      cache.metrics.push_back({0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, false});  // 0: none (sprites left as they are)
      memset(run.slot, 0xFF, sizeof run.slot);
      uiTextLayoutCache::Step* steps = cache.steps.data();
      uint8_t* first = cache.flags.data();
      uint32_t k = 0, spaces = 0, feeds = 0;
      bool breakMark = false;
      for (size_t i = 0; text[i] && k < count;) {
        const unsigned short c = text[i];
        if (c == ' ') {
          ++spaces;
          ++i;
          continue;
        }
        if (c == '\n') {
          spaces = 0;
          ++feeds;
          breakMark = true;
          ++i;
          continue;
        }
        if (c == '\r') {
          ++i;
          continue;
        }
        if (breakBefore(text, i)) breakMark = true;
        const sg::Text::Char& e = chars[k];
        uint32_t metrics = 0;
        uint8_t hyphen = 0;
        if (markup && c == '<' && !_isLiteral(i)) {
          bool sprite = false;
          if (!uiTextMarkup::skipTag(text, i, i, sprite)) break;
          if (!sprite) continue;
          if (!(e.flags & CHAR_IS_SPRITE)) continue;  // the entries disagree: stay within them
          Vec2f frame;
          Vec2f dims{0.0f, space.y};
          if (e.anim >= 0 && (int32_t)e.code >= 0 && font->getFrameDims(e.anim, (int)e.code, 0, frame) && frame.y > 0.0f)
            dims = {frame.x * space.y / frame.y, space.y};
          const float none = 0.0f * s;  // a sprite has no spacing
          metrics = (uint32_t)cache.metrics.size();
          cache.metrics.push_back({dims.x * s, dims.y * s, none, none, 0.0f, 0.0f, true});
        } else {
          ++i;
          if (c == '\t' || c == '\v' || c == '\f') continue;  // tabs and the like have no entry
          if ((e.flags & CHAR_IS_SPRITE) || e.code != c) continue;
          metrics = run.glyph(cache, e.anim, c);
          if (metrics & LayoutRun::kUnplaced) continue;
          hyphen = c == '-' ? kHyphen : 0;
          // A break marked before spaces or a tag does not let a comma or
          // the like begin the line.
          if (!feeds && !str::mayBeginLine(c)) breakMark = false;
        }
        steps[k] = {spaces, feeds, metrics};
        const uint8_t lineState = feeds ? 3 : k == 0 ? 1 : 0;
        first[k] = (uint8_t)((breakMark ? CHAR_BREAK_BEFORE : 0) | (lineState << 1) | hyphen);
        ++k;
        spaces = feeds = 0;
        breakMark = false;
      }
      cache.reached = k;
      // Entries the walk did not reach (a tag without its end) keep what they
      // hold; they are measured as they stand.
      for (uint32_t m = k; m < count; ++m) {
        const sg::Text::Char& e = chars[m];
        const bool sprite = (e.flags & CHAR_IS_SPRITE) != 0;
        steps[m] = {0, 0, sprite ? 0 : run.glyph(cache, e.anim, (unsigned short)e.code) & ~LayoutRun::kUnplaced};
        first[m] = (uint8_t)(!sprite && e.code == '-' ? kHyphen : 0);
      }
    }

    Rectf* rects = run.rects.data();
    uint8_t* flags = run.flags.data();
    const uiTextLayoutCache::Step* steps = cache.steps.data();
    const Metrics* metrics = cache.metrics.data();
    const uint32_t k = cache.reached;
    memcpy(flags, cache.flags.data(), count);
    for (uint32_t m = k; m < count; ++m) {
      rects[m] = chars[m].rect;
      flags[m] = (uint8_t)((flags[m] & kHyphen) | (chars[m].flags & kLineBits));
    }

    // Placing the entries and wrapping their lines: a pass without calls, so
    // the pen stays in registers. Spacing of 0 is not added (the pen is never
    // -0, so adding 0 would leave it as it is).
    float penX = 0.0f, penY = 0.0f;
    const bool wrap = m_width != -1.0f && m_wordWrap;
    const float wrapWidth = m_totalRect.width();
    const bool kerned = kern != 0.0f;
    for (uint32_t m = 0; m < k; ++m) {
      const uiTextLayoutCache::Step& a = steps[m];
      const Metrics& g = metrics[a.metrics];
      if (a.feeds) {
        penX = 0.0f;
        for (uint32_t n = 0; n < a.feeds; ++n) penY += lineStep;
      }
      for (uint32_t n = 0; n < a.spaces; ++n) {
        penX += spaceAdvance;
        if (m > 0 && kerned) penX += kern;
      }
      if (m > 0 && kerned) penX += kern;
      const float x0 = g.ps != 0.0f ? penX + g.ps : penX, y0 = penY;
      const float rx = clamp ? roundToPixel(x0) : x0, ry = clamp ? roundToPixel(y0) : y0;
      rects[m] = {rx, ry, rx + g.w, ry + g.h};
      penX = x0 + g.w;
      if (g.qs != 0.0f) penX += g.qs;
      if (wrap && m > 0 && !(flags[m] & CHAR_LINE_START_MASK) && penX > wrapWidth) {
        int32_t j = -1;
        if (flags[m] & CHAR_BREAK_BEFORE) {
          j = (int32_t)m;
        } else {
          for (int32_t b = (int32_t)m - 1; b >= 0; --b) {
            if (flags[b] & CHAR_LINE_START_MASK) break;
            if (flags[b] & CHAR_BREAK_BEFORE) {
              j = b;
              break;
            }
          }
        }
        if (j >= 0) {
          flags[j] = (uint8_t)((flags[j] & ~CHAR_LINE_START_MASK) | (1 << 1));
          const float dx = -rects[j].x0;
          for (uint32_t n = (uint32_t)j; n <= m; ++n) {
            rects[n].x0 += dx;
            rects[n].x1 += dx;
            rects[n].y0 += lineStep;
            rects[n].y1 += lineStep;
          }
          penX = rects[m].x1;
          penY = rects[m].y0;
        }
      }
    }

    // Justification against a set width measures the box only once it is done.
    // The last pass that measures the box also writes the entries, unless
    // the text may still be scaled to fit.
    const bool fixedWidth = m_width != -1.0f && uiValidX(m_totalRect);
    const bool mayScale = uiValidX(m_totalRect) && !m_wordWrap && m_scaleToFit;
    sg::Text::Char* out = mayScale ? nullptr : chars;
    if (m_justify == LEFT || !fixedWidth) {
      m_textRect = Rectf::empty();
      extendBox(m_textRect, rects, flags, steps, metrics, 0, count, count, s, m_justify == LEFT ? out : nullptr);
    }

    if (m_justify != LEFT) {
      const float W = fixedWidth ? m_totalRect.width() : m_textRect.width();
      // The box is measured again line by line as each line is placed.
      Rectf box = Rectf::empty();
      for (uint32_t start = 0; start < count;) {
        uint32_t end = start + 1, gaps = 0;
        for (; end < count && lineStart(flags, end) == 0; ++end) gaps += gap(flags, end);
        const float R = rects[end - 1].x1;
        if (m_justify == CENTER || m_justify == RIGHT) {
          const float dx = m_justify == CENTER ? (W - R) * 0.5f : W - R;
          if (dx != 0.0f)
            for (uint32_t m = start; m < end; ++m) {
              rects[m].x0 += dx;
              rects[m].x1 += dx;
            }
        } else if (end < count && lineStart(flags, end) != 3 && gaps) {
          const float step = (W - R) / (float)gaps;
          float offset = 0.0f;
          for (uint32_t m = start + 1; m < end; ++m) {
            if (gap(flags, m)) offset += step;
            rects[m].x0 += offset;
            rects[m].x1 += offset;
          }
        }
        extendBox(box, rects, flags, steps, metrics, start, end, count, s, out);
        start = end;
      }
      m_textRect = box;
    }

    const float E = m_totalRect.width(), T = m_textRect.width();
    if (mayScale && E < T && T > 0.0f) {
      const float f = E / T;
      const float shift = m_totalRect.x0 - m_textRect.x0;
      for (uint32_t m = 0; m < count; ++m) {
        Rectf& r = rects[m];
        r.x0 = (r.x0 + shift) * f;
        r.x1 = (r.x1 + shift) * f;
        const float hgt = r.height(), shrink = (hgt - f * hgt) * 0.5f;
        r.y0 += shrink;
        r.y1 -= shrink;
      }
      m_textRect = Rectf::empty();
      extendBox(m_textRect, rects, flags, steps, metrics, 0, count, count, f, nullptr);
    }
    if (!out)
      for (uint32_t m = 0; m < count; ++m) store(chars[m], rects[m], flags[m]);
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
    // Written only when set: the drawing reads it, pipelined beside the update.
    if (d->systemString) d->systemString = nullptr;
    MemoryManager::Free(MEM_MAIN, m_systemText);
    m_systemText = nullptr;
    return;
  }
  if (!m_displayText) return;
  Rectf box{m_totalRect.x0, m_textRect.y0, m_totalRect.x1, m_textRect.y1};
  if (m_totalRect.width() == 0.0f || !uiValidX(m_totalRect)) {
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
