// Bitmap fonts: the character value type, registration, set-up of the
// chains, the default font and the unknown character, and the glyph queries.
#include "gfx/sprite/gfxFont.h"

#include <cstring>
#include <vector>

#include "config/hxLang.h"
#include "gfx/gfxInterface.h"
#include "platform/log/logServer.h"
#include "platform/memory/MemoryManager.h"

// Converts quoted characters to and from 16-bit codes, loads bitmap fonts and answers glyph
// queries for them. Info::_allocate loads a font and runs _setup, which files the characters of
// each font animation into 256 chains by low byte and then makes the default font and the unknown
// character. The queries rely on that set-up: they look for the code in the animation's own chains
// first and turn to the fallbacks only when it is absent. A list per thread of the fonts being
// made keeps default fonts from leading back to themselves.
cvtChar gfxFont::cvt_char;
const RGBAf gfxFont::sc_defaultBaseColor = {1.0f, 1.0f, 1.0f, 1.0f};

// name                 member               default
HX_CLASS_IMPL_EX(gfxFont, "gfxFont", nullptr, &gfxSprite::s_typeInfo, HX_ALLOC, 0) {
  static const float kWhite[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  REG_FILE("DefaultFont", m_defaultFontFile);
  REG_FILE("UnknownChar", m_unknownCharFile);
  REG_VALUE_SET("BaseColor", m_baseColorValues, &gfxFont::_setBaseColorValues, kWhite);
  REG_CHILD_FILTER("gfxFont::Anim", CHILD_FILTER_ALLOW);
}
HX_CLASS_IMPL_EX(gfxFont::Info, "Info", &gfxFont::s_typeInfo, &gfxSprite::Info::s_typeInfo, HX_ALLOC, 0) {
  REG_FILE("Font", m_font);
}
HX_CLASS_IMPL_EX(gfxFont::Anim, "Anim", &gfxFont::s_typeInfo, &gfxSprite::Anim::s_typeInfo, HX_ALLOC, 0) {
  REG_CHILD_FILTER("gfxFont::Char", CHILD_FILTER_ALLOW);
  REG_CHILD_FILTER("gfxSprite::SubAnim", CHILD_FILTER_DENY);
}
HX_CLASS_IMPL_EX(gfxFont::Char, "Char", &gfxFont::s_typeInfo, &gfxSprite::SubAnim::s_typeInfo, HX_ALLOC, 0) {
  REG_CUSTOM("Value",       m_value,         cvt_char, nullptr);
  REG_VALUE("LeadingSpace",  m_leadingSpace,  0.0f);
  REG_VALUE("TrailingSpace", m_trailingSpace, 0.0f);
}

// --- cvtChar -----------------------------------------------------------------------------

namespace {

struct Escape {
  unsigned char letter;
  unsigned short value;
};
// '0' stands for code 0, which has no printable form of its own.
const Escape kEscapes[] = {{'"', 34}, {'\'', 39}, {'\\', 92}, {'a', 7},  {'b', 8},  {'f', 12},
                           {'n', 10}, {'r', 13},  {'t', 9},   {'v', 11}, {'0', 0}};

}  // namespace

// The value is written only on success, so a caller's preset survives a failed parse.
bool cvtChar::s_parse(const unsigned char* text, unsigned short* value) {
  if (!text || text[0] != '\'' || text[1] == 0) return false;
  const unsigned char lead = text[1];
  if (lead == '\\') {
    for (const Escape& e : kEscapes) {
      if (text[2] == e.letter) {
        *value = e.value;
        return true;
      }
    }
    // A text ending right after the backslash also fails here: its terminator matches no letter,
    // since code 0 is spelt with the digit '0'.
    return false;
  }
  int length = lead < 0xC0 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : lead < 0xF8 ? 4 : lead < 0xFC ? 5 : 6;
  if (length == 1) {
    *value = lead < 0x80 ? lead : (lead & 0x7F);
    return true;
  }
  // The lead byte's payload, then six bits per continuation byte; a sequence
  // cut short (by the end of the text or any other byte) fails.
  unsigned code = lead & (0x7Fu >> length);
  // For the bytes C3 A9 the length is 2, the mask 0x1F leaves 3 from the lead byte, and (3 << 6) |
  // 0x29 gives 0xE9. The terminator is not a continuation byte, so the loop never reads beyond it.
  for (int i = 2; i <= length; ++i) {
    const unsigned char c = text[i];
    if ((c & 0xC0) != 0x80) return false;
    code = (code << 6) | (c & 0x3F);
  }
  *value = (unsigned short)(code & 0xFFFF);
  return true;
}

// The longest form takes six bytes: two apostrophes, three UTF-8 bytes and the terminator. Code
// 0x20AC, for example, becomes E2 82 AC between the apostrophes.
void cvtChar::s_format(unsigned short value, unsigned char* buffer) {
  unsigned char* p = buffer;
  *p++ = '\'';
  const Escape* escape = nullptr;
  for (const Escape& e : kEscapes) {
    // The apostrophe, code 39, is written bare; s_parse reads it back because it takes whatever
    // byte follows the opening apostrophe as the character.
    if (e.value == value && value != 39) escape = &e;
  }
  if (escape) {
    *p++ = '\\';
    *p++ = escape->letter;
  } else if (value <= 0x7F) {
    *p++ = (unsigned char)value;
  } else if (value <= 0x7FF) {
    *p++ = (unsigned char)(0xC0 | (value >> 6));
    *p++ = (unsigned char)(0x80 | (value & 0x3F));
  } else {
    *p++ = (unsigned char)(0xE0 | (value >> 12));
    *p++ = (unsigned char)(0x80 | ((value >> 6) & 0x3F));
    *p++ = (unsigned char)(0x80 | (value & 0x3F));
  }
  *p++ = '\'';
  *p = 0;
}

void* cvtChar::alloc(int category) const {
  void* p = MemoryManager::Alloc(category, sizeof(unsigned short));
  if (p) memset(p, 0, sizeof(unsigned short));
  return p;
}

bool cvtChar::read(void* data, const unsigned char* text) const {
  unsigned short value = 0;
  if (!s_parse(text, &value)) {
    char shown[24] = {0};
    if (text) {
      // At most 23 bytes are taken, so the zeroed buffer keeps its terminator however long the
      // text is.
      size_t n = strnlen(reinterpret_cast<const char*>(text), sizeof(shown) - 1);
      memcpy(shown, text, n);
    }
    TW_LOG_ERROR("^RNot a quoted character: ^Y%s^^\f", shown);
    return false;
  }
  // Copying bytes puts no alignment demand on data. After a failed parse this is not reached and
  // data keeps its old value.
  memcpy(data, &value, sizeof value);
  return true;
}

// Null data is written as code 0. The text is allocated in the caller's category and passes to the
// caller; out is set only when the allocation succeeded.
bool cvtChar::write(int category, unsigned char** out, const void* data) const {
  unsigned short value = 0;
  if (data) memcpy(&value, data, sizeof value);
  auto* text = static_cast<unsigned char*>(MemoryManager::Alloc(category, 16));
  if (!text) return false;
  s_format(value, text);
  *out = text;
  return true;
}

void cvtChar::copy(void* dst, const void* src) const {
  unsigned short value = 0;
  if (src) memcpy(&value, src, sizeof value);
  memcpy(dst, &value, sizeof value);
}

// A null side counts as code 0, matching copy, which stores 0 for a null source.
int cvtChar::compare(const void* a, const void* b) const {
  unsigned short x = 0, y = 0;
  if (a) memcpy(&x, a, sizeof x);
  if (b) memcpy(&y, b, sizeof y);
  return x < y ? -1 : x > y ? 1 : 0;
}

// --- Infos -------------------------------------------------------------------------------

namespace {

// Fonts being made on this thread, innermost last: a default font that names
// one of them would wait for ever on its own creation.
thread_local std::vector<HX_FILE_REF> t_fontsInCreation;
// The count includes the font being set up: with eight on the list the innermost gets no default
// font, which also bounds long chains of fonts that are all different.
constexpr size_t kMaxDefaultFontDepth = 8;

// Names are compared as well as references, ignoring case, so two different references to one file
// name still count as the same font.
bool isInCreation(HX_FILE_REF file) {
  const char* name = File::getFilename(file);
  for (HX_FILE_REF f : t_fontsInCreation) {
    if (f == file) return true;
    const char* other = File::getFilename(f);
    if (name && other && strcasecmp(name, other) == 0) return true;
  }
  return false;
}

}  // namespace

Asset* gfxFont::Info::_allocate() {
  // The entry must be in place before _setup runs, since that is where the default font is made
  // and the list consulted. There is no early return below, so the pop at the end matches this
  // push on failure too.
  t_fontsInCreation.push_back(m_font);
  objSerial* loaded = objSerial::_load(m_font, &gfxFont::s_typeInfo);
  gfxFont* font = dynamic_cast<gfxFont*>(loaded);
  // The file may hold an object of another class; it is destroyed here because nothing else would
  // take it over.
  if (!font && loaded) loaded->destroy();
  if (font && !font->_setup(false)) {
    TW_LOG_ERROR("^RFont ^Y%s^R could not be set up.^^\f", File::getFilename(m_font));
    font->destroy();
    font = nullptr;
  }
  t_fontsInCreation.pop_back();
  return font;
}

void gfxFont::Info::_release(Asset* asset) {
  if (auto* font = dynamic_cast<gfxFont*>(asset)) font->destroy();
}

const Class* gfxFont::Info::_getAssetClass() const { return &gfxFont::s_typeInfo; }

// --- Animations and the font -------------------------------------------------------------

gfxFont::Anim::Anim() { memset(m_chains, 0, sizeof(m_chains)); }

gfxFont::Char* gfxFont::Anim::findChar(unsigned short code) const {
  for (Char* c = m_chains[code & 0xFF]; c; c = c->m_next) {
    // A chain holds all codes with the same low byte, 0x0041 and 0x0141 for instance, so the full
    // code has to be compared.
    if (c->m_value == code) return c;
  }
  return nullptr;
}

gfxFont::gfxFont() {}

gfxFont::~gfxFont() {
  // Through the handle's own factory: the module may already have let go of
  // the factory that is collecting this font.
  m_defaultFont.release();
  // _buildUnknownChar adds only the material as a child, not the frame, so the frame is destroyed
  // here.
  if (m_unknownFrame) m_unknownFrame->destroy();
  m_unknownFrame = nullptr;
}

bool gfxFont::_setBaseColor(const RGBAf& color) {
  auto clamp = [](float v) { return v < 0.0f ? 0.0f : v > 10.0f ? 10.0f : v; };
  m_baseColor = {clamp(color.r), clamp(color.g), clamp(color.b), clamp(color.a)};
  return true;
}

bool gfxFont::_setBaseColorValues(const float* rgba) {
  return _setBaseColor(RGBAf{rgba[0], rgba[1], rgba[2], rgba[3]});
}

gfxFont::Anim* gfxFont::getFontAnim(int anim) const {
  gfxSprite::Anim* a = getAnim(anim);
  if (!a) return nullptr;
  // The stored answer counts only while the same animation still sits at this index. During _setup
  // the lists do not reach the index yet, so the class is checked below.
  if ((size_t)anim < m_animsSeen.size() && m_animsSeen[(size_t)anim] == a) return m_fontAnims[(size_t)anim];
  return a->getClass()->isA(&Anim::s_typeInfo) ? static_cast<Anim*>(a) : nullptr;
}

float gfxFont::getSize(int anim) const {
  const Anim* a = getFontAnim(anim);
  return a ? a->m_size : -1.0f;
}

bool gfxFont::_setup(bool dynamic) {
  if (!gfxSprite::_setup(dynamic)) return false;
  m_animsSeen.clear();
  m_fontAnims.clear();
  for (int i = 0; i < m_animCount; ++i) {
    Anim* anim = getFontAnim(i);
    // Both lists grow on each pass, with null for a plain sprite animation, so that their
    // positions stay equal to animation indices.
    m_animsSeen.push_back(getAnim(i));
    m_fontAnims.push_back(anim);
    if (!anim) continue;
    // Links from an earlier set-up must go first: putting a character in front of a chain that
    // already contains it would close the chain into a loop, and findChar would not end.
    memset(anim->m_chains, 0, sizeof(anim->m_chains));
    for (int s = 0; s < anim->m_subAnimCount; ++s) {
      gfxSprite::SubAnim* sub = anim->m_subAnims[s];
      if (!sub->getClass()->isA(&Char::s_typeInfo)) continue;
      Char* c = static_cast<Char*>(sub);
      Char*& head = anim->m_chains[c->m_value & 0xFF];
      c->m_next = head;
      head = c;
      // The size comes from the first character that has a frame.
      if (anim->m_size < 0.0f && c->m_frameCount > 0) anim->m_size = c->m_frames[0]->m_height;
    }
  }
  // The default font and the unknown character are optional: neither result is checked, and the
  // font is usable without them.
  if (File::valid(m_defaultFontFile)) _createDefaultFont();
  if (File::valid(m_unknownCharFile)) _buildUnknownChar();
  return true;
}

void gfxFont::_createDefaultFont() {
  if (isInCreation(m_defaultFontFile) || t_fontsInCreation.size() >= kMaxDefaultFontDepth) {
    TW_LOG_ERROR("^RDefault font ^Y%s^R leads back to a font being made; it is not used.^^\f",
                          File::getFilename(m_defaultFontFile));
    return;
  }
  gfxInterface::createFont(new Info(m_defaultFontFile), &m_defaultFont);
}

bool gfxFont::_buildUnknownChar() {
  if (m_unknownFrame) return false;
  auto* material = new Material();
  if (!material) return false;
  material->m_image = m_unknownCharFile;
  if (!_addDisposableChild(material, getLastChild())) return false;
  // An image that fails to load leaves m_unknownFrame null, which the queries take to mean there
  // is no unknown character.
  if (!material->createTexture(false, false)) {
    TW_LOG_ERROR("^RUnknown character image ^Y%s^R cannot be loaded; there is no unknown "
                          "character.^^\f",
                          File::getFilename(m_unknownCharFile));
    material->destroy();
    return false;
  }
  auto* frame = new Frame();
  if (!frame) return false;
  m_unknownFrame = frame;
  if (!frame->setMaterial(material)) {
    frame->destroy();
    material->destroy();
    // The member was set before the material was tried, so it must be cleared again, or the
    // queries and the destructor would use a destroyed frame.
    m_unknownFrame = nullptr;
    return false;
  }
  return true;
}

// --- Queries -----------------------------------------------------------------------------

bool gfxFont::_frameData(const Frame* frame, gfxAssetTexture2d** texture, Rectf& texRect, bool* filter) {
  // A frame without a material still succeeds; texture and filter then keep the values the caller
  // preset.
  if (const Material* m = frame->m_material) {
    if (texture) *texture = m->getTexture();
    if (filter) *filter = m->m_filter;
  }
  texRect = frame->m_rect;
  return true;
}

bool gfxFont::getCharDims(int anim, unsigned short code, int frame, Vec2f& dims) const {
  dims = {0.0f, 0.0f};
  const Anim* a = getFontAnim(anim);
  if (!a) return false;
  if (const Char* c = a->findChar(code)) {
    // A character that exists but lacks this frame ends the query; the fallbacks serve only codes
    // that the animation does not have.
    if (frame < 0 || frame >= c->m_frameCount) return false;
    dims = {c->m_frames[frame]->m_width, c->m_frames[frame]->m_height};
    return true;
  }
  if (const gfxFont* def = m_defaultFont.get()) {
    Vec2f d;
    // The default font is asked for its animation 0 and frame 0 whatever was requested, and may
    // pass the question on to its own default font. The height test protects the division: a 10 by
    // 20 glyph at size 32 becomes 16 by 32. A failure here ends the query without trying this
    // font's unknown character.
    if (!def->getCharDims(0, code, 0, d) || d.y <= 0.0f) return false;
    dims = {d.x * a->m_size / d.y, a->m_size};
    return true;
  }
  if (m_unknownFrame && m_unknownFrame->m_height > 0.0f) {
    dims = {m_unknownFrame->m_width * a->m_size / m_unknownFrame->m_height, a->m_size};
    return true;
  }
  return false;
}

bool gfxFont::getCharSpacing(int anim, unsigned short code, float& leading, float& trailing) const {
  leading = trailing = 0.0f;
  const Anim* a = getFontAnim(anim);
  if (!a) return false;
  if (const Char* c = a->findChar(code)) {
    leading = c->m_leadingSpace;
    trailing = c->m_trailingSpace;
    return true;
  }
  if (const gfxFont* def = m_defaultFont.get()) {
    float l = 0.0f, t = 0.0f;
    Vec2f d;
    // The glyph's height is needed as well, because the spaces scale by the same factor as the
    // glyph: a leading space of 2 on a glyph 20 high becomes 3 at size 30.
    if (!def->getCharSpacing(0, code, l, t) || !def->getCharDims(0, code, 0, d) || d.y <= 0.0f) return false;
    leading = l * a->m_size / d.y;
    trailing = t * a->m_size / d.y;
    return true;
  }
  // The unknown character has no spacing of its own, so the query succeeds with both spaces left
  // at 0.
  return m_unknownFrame != nullptr;
}

bool gfxFont::getCharMetrics(int anim, unsigned short code, Vec2f& dims, float& leading, float& trailing,
                             bool& spacingFound) const {
  dims = {0.0f, 0.0f};
  leading = trailing = 0.0f;
  spacingFound = false;
  const Anim* a = getFontAnim(anim);
  if (!a) return false;
  if (const Char* c = a->findChar(code)) {
    leading = c->m_leadingSpace;
    trailing = c->m_trailingSpace;
    spacingFound = true;
    // The spacing is already filled in at this point, so a character without frames returns false
    // with spacingFound true.
    if (c->m_frameCount <= 0) return false;
    dims = {c->m_frames[0]->m_width, c->m_frames[0]->m_height};
    return true;
  }
  if (const gfxFont* def = m_defaultFont.get()) {
    Vec2f d;
    float l = 0.0f, t = 0.0f;
    bool found = false;
    if (!def->getCharMetrics(0, code, d, l, t, found) || d.y <= 0.0f) return false;
    dims = {d.x * a->m_size / d.y, a->m_size};
    // The default font can give dimensions without spacing; the spaces then stay 0 and
    // spacingFound false, while the call still succeeds.
    if (found) {
      leading = l * a->m_size / d.y;
      trailing = t * a->m_size / d.y;
      spacingFound = true;
    }
    return true;
  }
  // Spacing needs only the frame to exist, as in getCharSpacing, whereas the dimensions below also
  // need a positive height to divide by.
  spacingFound = m_unknownFrame != nullptr;
  if (m_unknownFrame && m_unknownFrame->m_height > 0.0f) {
    dims = {m_unknownFrame->m_width * a->m_size / m_unknownFrame->m_height, a->m_size};
    return true;
  }
  return false;
}

// The texture rectangle is not preset: when the answer is false it keeps what the caller put in,
// which for Text::_cacheChars is all zeros.
bool gfxFont::getCharData(int anim, unsigned short code, int frame, gfxAssetTexture2d** texture, Rectf& texRect,
                          bool* filter) const {
  if (texture) *texture = nullptr;
  if (filter) *filter = true;
  const Anim* a = getFontAnim(anim);
  if (!a) return false;
  if (const Char* c = a->findChar(code)) {
    if (frame < 0 || frame >= c->m_frameCount) return false;
    return _frameData(c->m_frames[frame], texture, texRect, filter);
  }
  if (const gfxFont* def = m_defaultFont.get()) {
    // Unlike in the size and spacing queries, a failing default font does not end the search here;
    // the steps below still get their turn.
    if (def->getCharData(0, code, 0, texture, texRect, filter)) return true;
  }
  const int language = hxLang::getLanguage();
  if (language == hxLang::JAPANESE || language == hxLang::KOREAN || language == hxLang::SCHINESE) {
    // The stand-in glyph of these languages: the head of the 0x30 chain;
    // without one (or without the frame) the unknown character answers.
    const Char* head = a->m_chains[0x30];
    // The head is whichever character with low byte 0x30 was filed last, so it may be 0x0030 or,
    // say, 0x4E30. The frame is checked against that character's own count.
    if (head && frame >= 0 && frame < head->m_frameCount) {
      if (texture) *texture = nullptr;
      if (filter) *filter = true;
      return _frameData(head->m_frames[frame], texture, texRect, filter);
    }
  }
  // The requested frame number is ignored, as the unknown character has a single frame.
  if (m_unknownFrame) {
    if (texture) *texture = nullptr;
    if (filter) *filter = true;
    return _frameData(m_unknownFrame, texture, texRect, filter);
  }
  return false;
}
