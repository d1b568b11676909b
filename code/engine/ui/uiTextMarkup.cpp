// Text markup: the display text turned into glyph entries, reading colour
// runs (<c=...>), font-animation runs (<a=...>) and inline sprites
// (<s=anim.sub>) on the way.
#include "engine/ui/uiChars.h"
#include "engine/ui/uiTextMarkup.h"

#include <cmath>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <vector>

#include "engine/ui/uiText.h"
#include "platform/log/logServer.h"
#include "platform/object/objVariable.h"

namespace {

// White space of the tags: the ASCII set, answered without the locale.
using uiChars::isAsciiSpace;
using uiChars::isSpace16;
// A narrowed byte of a tag name is trimmed as isspace says.
bool isSpaceByte(unsigned char c) { return c < 0x80 ? isAsciiSpace(c) : std::isspace(c) != 0; }

// The '>' closing the tag whose '<' is at open, or the text end or next '<'.
const unsigned short* tagClose(const unsigned short* open) {
  // The scan begins one unit past the opening '<' and stops at a second '<', so in "<c=1<a=x>" the
  // first tag counts as unclosed. Callers must test the returned unit for '>' before using it as
  // the end.
  const unsigned short* close = open + 1;
  while (*close && *close != '>' && *close != '<') ++close;
  return close;
}

// Logs a syntax error with the display text.
void syntaxError(const char* message, const unsigned short* text) {
  char narrow[512];
  uiText_narrowForLog(text, narrow, sizeof narrow);
  TW_LOG_ERROR("^BInvalid syntax^^: %s in string '^Y%s^^'.\f", message, narrow);
}

void lookupWarning(const char* format, const char* name, const unsigned short* text) {
  char narrow[512];
  uiText_narrowForLog(text, narrow, sizeof narrow);
  TW_LOG_WARNING(format, name, narrow);
}

// Narrows units [begin, end) trimmed of white space into out (at most 128).
void narrowTrimmed(const unsigned short* begin, const unsigned short* end, char* out) {
  // The cap counts units before trimming, so leading white space uses up part of it. The out
  // buffer needs kMaxTagName + 1 bytes for the terminator.
  int n = 0;
  for (const unsigned short* p = begin; p < end && n < uiText::kMaxTagName; ++p) out[n++] = char(*p & 0xFF);
  out[n] = 0;
  int start = 0;
  while (start < n && out[start] && isSpaceByte((unsigned char)out[start])) ++start;
  while (n > start && isSpaceByte((unsigned char)out[n - 1])) --n;
  // Source and destination overlap when leading white space is dropped, which rules out memcpy.
  memmove(out, out + start, size_t(n - start));
  out[n - start] = 0;
}

}  // namespace

// Splits one tag into name and value: "<c=1,0,0>" gives id "c" and value "1,0,0". On a missing '>'
// it returns false with tag.error set, and tag.end is not usable.
bool uiTextMarkup::readTag(const unsigned short* text, size_t at, Tag& tag) {
  tag = Tag{};
  const unsigned short* open = text + at;
  const unsigned short* p = open + 1;
  const unsigned short* close = tagClose(open);
  if (*close != '>') {
    tag.error = "Missing '^T>^^'";
    return false;
  }
  tag.end = size_t(close - text) + 1;
  while (p < close && isSpace16(*p)) ++p;
  if (p < close && *p == '/') {
    tag.closing = true;
    ++p;
  }
  const unsigned short* idEnd = p;
  if (!tag.closing)
    while (idEnd < close && *idEnd != '=') ++idEnd;
  else
    idEnd = close;
  // An opening tag's name stops at the first '=', but a closing tag's runs to the '>'. So "</c=1>"
  // has the id "c=1" and sets hasEquals, which an opening tag never does.
  narrowTrimmed(p, idEnd, tag.id);
  tag.hasEquals = false;
  for (const unsigned short* q = p; q < idEnd; ++q)
    if (*q == '=') tag.hasEquals = true;
  if (!tag.closing && idEnd < close && *idEnd == '=') {
    tag.hasValue = true;
    narrowTrimmed(idEnd + 1, close, tag.value);
  }
  return true;
}

// The layout walk steps over tags with this instead of readTag, copying no strings. It must
// recognise the same sprite tags as readTag followed by the id test in _updateChars, or the walk
// falls out of step with the entries. Without a '>' it returns false and leaves end untouched.
bool uiTextMarkup::skipTag(const unsigned short* text, size_t at, size_t& end, bool& spriteOpen) {
  spriteOpen = false;
  const unsigned short* close = tagClose(text + at);
  if (*close != '>') return false;
  end = size_t(close - text) + 1;
  const unsigned short* p = text + at + 1;
  while (p < close && isSpace16(*p)) ++p;
  if (p < close && *p == '/') return true;
  // The identifier as readTag narrows and trims it, compared with "s".
  const unsigned short* idEnd = p;
  while (idEnd < close && *idEnd != '=') ++idEnd;
  const size_t n = std::min<size_t>(size_t(idEnd - p), uiText::kMaxTagName);
  auto byte = [p](size_t k) { return (unsigned char)(p[k] & 0xFF); };
  size_t a = 0, b = n;
  while (a < n && byte(a) && isSpaceByte(byte(a))) ++a;
  while (b > a && isSpaceByte(byte(b - 1))) --b;
  // Setting bit 0x20 folds 'S' (0x53) onto 's' (0x73), matching strcasecmp. A zero byte after the
  // letter ends the name, as it would in the narrowed string.
  spriteOpen = b > a && (byte(a) | 0x20) == 's' && (a + 1 == b || byte(a + 1) == 0);
  return true;
}

// Reads three or four comma-separated numbers. A blank field keeps its default of 1, so "0.5,,0"
// gives 0.5, 1, 0 with alpha 1. A trailing comma adds no field, so "1,0," has too few. The colour
// is written only on success.
bool uiTextMarkup::parseColor(const char* value, RGBAf& color, const char** error) {
  float c[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  int fields = 0;
  const char* p = value;
  while (*p) {
    const char* comma = strchr(p, ',');
    const size_t len = comma ? size_t(comma - p) : strlen(p);
    // Tested before the field is stored, so c is never indexed past 3.
    if (fields >= 4) {
      *error = "Too many values for identifier '^Tc^^'";
      return false;
    }
    char field[uiText::kMaxTagName + 1];
    // The field fits as long as value holds at most kMaxTagName characters, which is what readTag
    // produces.
    memcpy(field, p, len);
    field[len] = 0;
    bool blank = true;
    for (const char* f = field; *f; ++f)
      if (!std::isspace((unsigned char)*f)) blank = false;
    if (!blank) {
      float v = 0.0f;
      if (sscanf(field, "%f", &v) != 1) v = 0.0f;
      if (!std::isfinite(v)) {
        // "nan" and "inf" read as numbers; no glyph gets them.
        *error = "Non-finite value for identifier '^Tc^^'";
        return false;
      }
      c[fields] = v;
    }
    ++fields;
    if (!comma) break;
    p = comma + 1;
  }
  if (fields < 3) {
    *error = "Too few values for identifier '^Tc^^'";
    return false;
  }
  color = {c[0], c[1], c[2], c[3]};
  return true;
}

// Rebuilds the entries from the display text in one pass, with a stack each for colours and
// animations. The cached layout is dropped first because it describes the old entries.
void uiText::_updateChars() {
  _forgetLayout();
  m_textRect = {0.0f, 0.0f, 0.0f, 0.0f};
  const bool empty = !m_displayText || !*m_displayText;
  if (!m_sgData) {
    if (empty || !_createSgData()) return;
  }
  sg::Text::Data* d = getTextData();
  d->charCount = 0;
  d->rebuild = true;
  gfxFont* font = getFont();
  if (!font || !m_displayText) return;
  const unsigned short* text = m_displayText;

  // The bottom of each stack is the text's own default and is never popped, so back() is always
  // valid and a size above 1 means a run is open.
  std::vector<RGBAf> colors{RGBAf::White};
  int baseAnim = (m_anim && *m_anim) ? font->getAnimId(m_anim) : 0;
  if (baseAnim < 0) baseAnim = 0;
  std::vector<int> anims{baseAnim};
  const bool markup = (m_textFlags & MARKUP_ENABLED) != 0;
  uint32_t count = 0;
  // Bounds the writes into m_chars. Each pass of the loop adds at most one entry, so the check at
  // its head is enough.
  const uint32_t capacity = m_displayCapacity > 1 ? m_displayCapacity - 1 : 0;

  // A syntax error leaves the text with no entries at all, including those already written.
  // Clearing CHARS_DIRTY marks the bad text as handled.
  auto fail = [&](const char* message) {
    syntaxError(message, text);
    d->charCount = 0;
    m_textFlags &= (uint8_t)~CHARS_DIRTY;
  };

  for (size_t i = 0; text[i] && count < capacity;) {
    const unsigned short c = text[i];
    if (isSpace16(c)) {
      ++i;
      continue;
    }
    if (markup && c == '<' && !_isLiteral(i)) {
      uiTextMarkup::Tag tag;
      if (!uiTextMarkup::readTag(text, i, tag)) return fail(tag.error);
      // Moving past the '>' first lets every later continue resume after the tag.
      i = tag.end;
      const bool isC = strcasecmp(tag.id, "c") == 0, isA = strcasecmp(tag.id, "a") == 0,
                 isS = strcasecmp(tag.id, "s") == 0;
      if (tag.closing) {
        if (isC) {
          if (colors.size() <= 1) return fail("Too many '^T</c>^^' tags");
          colors.pop_back();
        } else if (isA) {
          if (anims.size() <= 1) return fail("Too many '^T</a>^^' tags");
          anims.pop_back();
        } else if (isS) {
          return fail("Invalid tag '^T</s>^^'");
        } else if (tag.hasEquals) {
          return fail("Unknown tag");
        }
        continue;
      }
      if (!isC && !isA && !isS) continue;
      if (!tag.hasValue)
        return fail(isC ? "Missing '^T=^^' after identifier '^Tc^^'"
                        : isA ? "Missing '^T=^^' after identifier '^Ta^^'" : "Missing '^T=^^' after identifier '^Ts^^'");
      if (isC) {
        RGBAf color = RGBAf::White;
        // A value without a comma names a colour variable. If the lookup fails, white is still
        // pushed so that the matching </c> has something to pop.
        if (!strchr(tag.value, ',')) {
          auto* var = static_cast<objVariable*>(_find(tag.value, &objVariable::s_typeInfo, this, nullptr));
          float v[4];
          if (!var)
            lookupWarning("uiText::_updateChars(): Failed to find color variable '^T%s^^' used in string '^Y%s^^'.\f",
                          tag.value, text);
          else if (!var->getColour(v))
            lookupWarning("uiText::_updateChars(): Invalid color variable '^T%s^^' used in string '^Y%s^^'.\f",
                          tag.value, text);
          else
            color = {v[0], v[1], v[2], v[3]};
        } else {
          const char* error = nullptr;
          if (!uiTextMarkup::parseColor(tag.value, color, &error)) return fail(error);
        }
        colors.push_back(color);
      } else if (isA) {
        const char* name = tag.value;
        // The value may name a variable holding the animation's name; otherwise it is taken as the
        // name itself.
        if (auto* var = static_cast<objVariable*>(_find(tag.value, &objVariable::s_typeInfo, this, nullptr))) {
          const char* s = nullptr;
          if (var->get(s) && s) name = s;
        }
        int id = *name ? font->getAnimId(name) : -1;
        if (id < 0)
          lookupWarning("uiText::_updateChars(): Failed to find variable / animation '^T%s^^' used in string '^Y%s^^'.\f",
                        name, text);
        // An unknown animation pushes 0 to keep the </a> tags balanced.
        anims.push_back(id < 0 ? 0 : id);
      } else {
        char* dot = strchr(tag.value, '.');
        if (!dot) return fail("Tag '^T<s>^^' has an invalid anim / subanim");
        *dot = 0;
        int anim = font->getAnimId(tag.value), sub = -1;
        if (anim < 0) {
          lookupWarning("uiText::_updateChars(): Failed to find animation '^T%s^^' used in string '^Y%s^^'.\f",
                        tag.value, text);
        } else {
          sub = font->getSubAnimId(anim, dot + 1);
          if (sub < 0)
            lookupWarning("uiText::_updateChars(): Failed to find sub animation '^T%s^^' used in string '^Y%s^^'.\f",
                          dot + 1, text);
        }
        // The entry is made even when a lookup failed, since the layout expects one for each
        // sprite tag. A sub of -1 is stored as 0xFFFFFFFF, which the layout reads back as negative
        // and gives no width.
        sg::Text::Char& e = m_chars[count++];
        e = sg::Text::Char{};
        e.code = (uint32_t)sub;
        e.colour = RGBAf::White;
        e.anim = anim;
        e.flags = CHAR_OWN_COLOR | CHAR_IS_SPRITE;
      }
      continue;
    }
    ++i;
    Vec2f dims{0.0f, 0.0f};
    // Animation 0 decides whether a character gets an entry. The layout falls back to the same
    // animation when the run's own lacks the glyph.
    if (!font->getCharDims(0, c, 0, dims)) continue;
    sg::Text::Char& e = m_chars[count++];
    e = sg::Text::Char{};
    e.code = c;
    e.colour = colors.back();
    e.anim = anims.back();
    e.flags = colors.size() > 1 ? CHAR_OWN_COLOR : 0;
  }
  d->charCount = count;
  // A run left open is only logged and its entries stay, whereas a surplus closing tag empties the
  // text.
  if (colors.size() > 1) {
    char narrow[512];
    uiText_narrowForLog(text, narrow, sizeof narrow);
    TW_LOG_ERROR("Missing '^T</c>^^' in string '^Y%s^^'.\f", narrow);
  }
  if (anims.size() > 1) {
    char narrow[512];
    uiText_narrowForLog(text, narrow, sizeof narrow);
    TW_LOG_ERROR("Missing '^T</a>^^' in string '^Y%s^^'.\f", narrow);
  }
  m_textFlags &= (uint8_t)~CHARS_DIRTY;
  // New entries have no rectangles yet, so the text must be laid out again.
  _markRectDirty();
  _queueText(LAYER_ORDER_DIRTY);
}
