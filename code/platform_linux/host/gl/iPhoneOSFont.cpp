// The headless host's system-font text: fontconfig finds the faces, FreeType
// draws the glyphs into a power-of-two bitmap (alpha for white text,
// premultiplied RGBA else), and the hook uploads it as a texture, kept for
// later frames, and draws it as one quad of width x height at the origin of
// the current model-view matrix.
#include "platform_linux/host/gl/iPhoneOSFont.h"

#include <GLES/gl.h>
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <bit>
#include <cmath>
#include <list>
#include <mutex>
#include <string>
#include <unordered_map>

#include "gfx/gfxOSFontMetrics.h"
#include "math/RGBAf.h"
#include "platform/strings/str.h"
#include "platform/log/logServer.h"
#include "platform_linux/host/gl/iPhoneGLHost.h"

namespace {

constexpr unsigned kMaxSide = 4096;

// FreeType and the three faces, made on first use and kept for the process.
struct Fonts {
  FT_Library library = nullptr;
  FT_Face regular = nullptr;
  FT_Face bold = nullptr;
  FT_Face cjk = nullptr;
  bool tried = false;
};
Fonts s_fonts;
std::mutex s_fontsLock;

std::string findFontFile(const char* pattern) {
  std::string path;
  FcPattern* p = FcNameParse(reinterpret_cast<const FcChar8*>(pattern));
  if (!p) return path;
  FcConfigSubstitute(nullptr, p, FcMatchPattern);
  FcDefaultSubstitute(p);
  FcResult result = FcResultNoMatch;
  if (FcPattern* match = FcFontMatch(nullptr, p, &result)) {
    FcChar8* file = nullptr;
    if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file)
      path = reinterpret_cast<const char*>(file);
    FcPatternDestroy(match);
  }
  FcPatternDestroy(p);
  return path;
}

FT_Face openFace(const char* pattern) {
  const std::string file = findFontFile(pattern);
  FT_Face face = nullptr;
  if (file.empty() || FT_New_Face(s_fonts.library, file.c_str(), 0, &face) != 0) {
    TW_LOG_ERROR("^RNo font for ^Y%s^^\f", pattern);
    return nullptr;
  }
  return face;
}

// Under s_fontsLock.
bool loadFonts() {
  if (s_fonts.tried) return s_fonts.regular != nullptr;
  s_fonts.tried = true;
  if (!FcInit() || FT_Init_FreeType(&s_fonts.library) != 0) {
    TW_LOG_ERROR("^RFreeType or fontconfig cannot start.^^\f");
    return false;
  }
  s_fonts.regular = openFace("DejaVu Sans");
  s_fonts.bold = openFace("DejaVu Sans:bold");
  s_fonts.cjk = openFace("WenQuanYi Micro Hei");
  return s_fonts.regular != nullptr;
}

// The next code point of a UTF-8 text (bounded by the terminating zero);
// malformed bytes give U+FFFD one byte at a time.
uint32_t nextCodePoint(const unsigned char*& p) {
  const unsigned char lead = *p++;
  if (lead < 0x80) return lead;
  const int length = lead >= 0xF0 && lead < 0xF8 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
  if (length == 0 || lead >= 0xF8) return 0xFFFD;
  uint32_t code = lead & (0x7F >> length);
  for (int i = 1; i < length; ++i) {
    if ((*p & 0xC0) != 0x80) return 0xFFFD;
    code = (code << 6) | (*p++ & 0x3F);
  }
  return code;
}

unsigned nextPowerOfTwo(unsigned v) {
  unsigned p = 1;
  while (p < v) p <<= 1;
  return p;
}

struct Glyph {
  FT_Face face;
  FT_UInt index;
};

Glyph glyphFor(uint32_t code, FT_Face main) {
  FT_UInt index = FT_Get_Char_Index(main, code);
  if (index == 0 && s_fonts.cjk) {
    const FT_UInt other = FT_Get_Char_Index(s_fonts.cjk, code);
    if (other != 0) return {s_fonts.cjk, other};
  }
  return {main, index};
}

constexpr FT_UInt kPixels = 14;  // 14 points at one point per pixel

// The UTF-8 text as UTF-16 units (BMP), one line feed per line break.
std::u16string toUnits(const char* utf8) {
  std::u16string out;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(utf8); *p;) {
    const uint32_t code = nextCodePoint(p);
    if (code != '\r') out.push_back(char16_t(code > 0xFFFF ? 0xFFFD : code));
  }
  return out;
}

// Advance in pixels of units [begin, end) in the main face (or the CJK face
// for what it lacks). Under s_fontsLock, after setSize().
int advance(const std::u16string& units, size_t begin, size_t end, FT_Face main) {
  int width = 0;
  for (size_t i = begin; i < end; ++i) {
    const Glyph g = glyphFor(units[i], main);
    if (FT_Load_Glyph(g.face, g.index, FT_LOAD_DEFAULT) == 0) width += int(g.face->glyph->advance.x >> 6);
  }
  return width;
}

// Loads the faces and sets all three to the one size text is measured and
// drawn at. Under s_fontsLock.
bool setSize() {
  if (!loadFonts()) return false;
  for (FT_Face face : {s_fonts.regular, s_fonts.bold, s_fonts.cjk})
    if (face) FT_Set_Pixel_Sizes(face, 0, kPixels);
  return true;
}

// The face text is set and measured in: bold when asked for and present.
FT_Face faceFor(bool bold) { return bold && s_fonts.bold ? s_fonts.bold : s_fonts.regular; }

int lineHeight() {
  const int h = int((s_fonts.regular->size->metrics.ascender - s_fonts.regular->size->metrics.descender) >> 6);
  return h > 0 ? h : int(kPixels);
}

struct Line {
  size_t begin, end;  // units [begin, end), without the line feed
};

// The lines of the text wrapped greedily at width (no wrap when width <= 0):
// line feeds end a line; otherwise each line takes as much as fits and breaks
// at the last place str::brk allows before a character that is not a space
// (spaces hang at the end of the line before, never begin one), or
// overflows when there is none. The one routine behind measuring and
// drawing. Under s_fontsLock, after setSize().
std::vector<Line> wrapLines(const std::u16string& units, int width, FT_Face main) {
  std::vector<Line> lines;
  const uint16_t* text = reinterpret_cast<const uint16_t*>(units.c_str());
  for (size_t start = 0; start <= units.size();) {
    size_t end = units.find(u'\n', start);
    if (end == std::u16string::npos) end = units.size();
    size_t lineStart = start;
    size_t lastBreak = lineStart;
    int pen = 0;
    for (size_t i = start; i < end; ++i) {
      const bool space = units[i] == u' ' || units[i] == u'\t' || units[i] == u'\u3000';
      if (i > lineStart && !space && str::brk(text + i, text)) lastBreak = i;
      pen += advance(units, i, i + 1, main);
      if (width > 0 && pen > width && !space && i > lineStart && lastBreak > lineStart) {
        lines.push_back({lineStart, lastBreak});
        lineStart = lastBreak;
        pen = advance(units, lineStart, i + 1, main);
      }
    }
    lines.push_back({lineStart, end});
    start = end + 1;
  }
  return lines;
}

}  // namespace

bool iphone_rasterizeTextOSFont(const char* utf8, unsigned width, unsigned height, const RGBAf* colour,
                                int alignment, bool bold, std::vector<uint8_t>& rgba, unsigned& potWidth,
                                unsigned& potHeight) {
  rgba.clear();
  potWidth = potHeight = 0;
  if (!utf8 || width == 0 || height == 0 || width > kMaxSide || height > kMaxSide) return false;
  std::lock_guard<std::mutex> lock(s_fontsLock);
  if (!setSize()) return false;
  const FT_Face main = faceFor(bold);
  const std::u16string units = toUnits(utf8);
  const std::vector<Line> lines = wrapLines(units, int(width), main);

  potWidth = nextPowerOfTwo(width);
  potHeight = nextPowerOfTwo(height);
  rgba.assign(size_t(potWidth) * potHeight * 4, 0);
  const RGBAf c = colour ? *colour : RGBAf{1, 1, 1, 1};
  auto byte = [](float v) { return uint8_t(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); };
  const uint8_t r = byte(c.r), g = byte(c.g), b = byte(c.b);
  const float alpha = std::clamp(c.a, 0.0f, 1.0f);

  // Lines stack from the top at the measured line height, each baseline at
  // the regular face's ascender within its line.
  const int step = lineHeight();
  const int ascender = int(s_fonts.regular->size->metrics.ascender >> 6);
  for (size_t l = 0; l < lines.size(); ++l) {
    const Line& line = lines[l];
    // Alignment ignores the spaces a wrapped line ends with.
    size_t inkEnd = line.end;
    while (inkEnd > line.begin && (units[inkEnd - 1] == u' ' || units[inkEnd - 1] == u'\t')) --inkEnd;
    const int used = advance(units, line.begin, inkEnd, main);
    int penX = alignment == OSFONT_ALIGN_CENTER ? (int(width) - used) / 2
               : alignment == OSFONT_ALIGN_RIGHT ? int(width) - used
                                                 : 0;
    const int baseline = int(l) * step + ascender;
    if (baseline - ascender >= int(height)) break;
    for (size_t i = line.begin; i < line.end; ++i) {
      const Glyph gl = glyphFor(units[i], main);
      if (FT_Load_Glyph(gl.face, gl.index, FT_LOAD_RENDER) != 0) continue;
      const FT_GlyphSlot slot = gl.face->glyph;
      const FT_Bitmap& bm = slot->bitmap;
      for (unsigned y = 0; y < bm.rows; ++y) {
        const int py = baseline - slot->bitmap_top + int(y);
        if (py < 0 || py >= int(height)) continue;
        for (unsigned x = 0; x < bm.width; ++x) {
          const int px = penX + slot->bitmap_left + int(x);
          if (px < 0 || px >= int(width)) continue;
          const uint8_t coverage = bm.buffer[y * unsigned(std::abs(bm.pitch)) + x];
          uint8_t* out = &rgba[(size_t(py) * potWidth + size_t(px)) * 4];
          const uint8_t a = uint8_t(std::lround(coverage * alpha));
          if (a <= out[3]) continue;
          out[0] = r;
          out[1] = g;
          out[2] = b;
          out[3] = a;
        }
      }
      penX += int(slot->advance.x >> 6);
    }
  }
  return true;
}

namespace {

const gfxOSFontMetrics s_metrics{&iphone_textWidthOSFont, &iphone_textHeightOSFont};
// The host that draws system-font text measures it too.
const bool s_installed = (gfxOSFont_setMetrics(&s_metrics), true);

}  // namespace

int iphone_textWidthOSFont(const char* utf8, bool bold) {
  if (!utf8) return 0;
  std::lock_guard<std::mutex> lock(s_fontsLock);
  if (!setSize()) return 0;
  const std::u16string units = toUnits(utf8);
  const FT_Face main = faceFor(bold);
  int widest = 0;
  for (const Line& line : wrapLines(units, 0, main))
    widest = std::max(widest, advance(units, line.begin, line.end, main));
  return widest;
}

int iphone_textHeightOSFont(const char* utf8, int width, bool bold) {
  if (!utf8) return 0;
  std::lock_guard<std::mutex> lock(s_fontsLock);
  if (!setSize()) return 0;
  (void)s_installed;
  return int(wrapLines(toUnits(utf8), width, faceFor(bold)).size()) * lineHeight();
}

bool iphone_textureTextOSFont(const char* utf8, unsigned width, unsigned height, const RGBAf* colour, int alignment,
                              bool bold, OSFontTexture& out) {
  out = OSFontTexture();
  std::vector<uint8_t> rgba;
  if (!iphone_rasterizeTextOSFont(utf8, width, height, colour, alignment, bold, rgba, out.width, out.height))
    return false;
  const size_t count = size_t(out.width) * out.height;
  out.alphaOnly = !colour || (colour->r == 1.0f && colour->g == 1.0f && colour->b == 1.0f);
  if (out.alphaOnly) {
    out.pixels.resize(count);
    for (size_t i = 0; i < count; ++i) out.pixels[i] = rgba[i * 4 + 3];
    return true;
  }
  for (size_t i = 0; i < count; ++i) {
    uint8_t* p = &rgba[i * 4];
    for (int c = 0; c < 3; ++c) p[c] = uint8_t((unsigned(p[c]) * p[3] + 127u) / 255u);
  }
  out.pixels = std::move(rgba);
  return true;
}

namespace {

// One kept texture of the drawing hook.
struct CachedText {
  std::string key;
  GLuint texture = 0;
  unsigned width = 0, height = 0;  // the power-of-two sides
  size_t bytes = 0;
};

// Most recently drawn first; the index finds an entry by its key. Used on the
// drawing thread; the lock keeps a release from another thread whole.
struct TextCache {
  std::list<CachedText> entries;
  std::unordered_map<std::string, std::list<CachedText>::iterator> index;
  size_t bytes = 0;
};
TextCache s_cache;
std::mutex s_cacheLock;

// Everything that changes the pixels: the text, the size, the colour's bits,
// the alignment as drawn (any other value is left) and the face.
std::string cacheKey(const char* utf8, unsigned width, unsigned height, const RGBAf* colour, int alignment,
                     bool bold) {
  const RGBAf c = colour ? *colour : RGBAf{1, 1, 1, 1};
  const int align = alignment == OSFONT_ALIGN_CENTER || alignment == OSFONT_ALIGN_RIGHT ? alignment : 0;
  const uint32_t fields[] = {width, height, std::bit_cast<uint32_t>(c.r), std::bit_cast<uint32_t>(c.g),
                             std::bit_cast<uint32_t>(c.b), std::bit_cast<uint32_t>(c.a), uint32_t(align),
                             uint32_t(bold)};
  std::string key(utf8);
  key.push_back('\0');  // texts hold no zero: the fields start here
  key.append(reinterpret_cast<const char*>(fields), sizeof fields);
  return key;
}

// Under s_cacheLock.
void dropOldest() {
  CachedText& e = s_cache.entries.back();
  glDeleteTextures(1, &e.texture);
  s_cache.bytes -= e.bytes;
  s_cache.index.erase(e.key);
  s_cache.entries.pop_back();
}

GLuint upload(const OSFontTexture& t) {
  GLuint texture = 0;
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  const GLenum format = t.alphaOnly ? GL_ALPHA : GL_RGBA;
  glTexImage2D(GL_TEXTURE_2D, 0, GLint(format), GLsizei(t.width), GLsizei(t.height), 0, format, GL_UNSIGNED_BYTE,
               t.pixels.data());
  return texture;
}

// The bound texture as one quad of width x height at the model-view origin.
void drawQuad(unsigned width, unsigned height, unsigned potWidth, unsigned potHeight) {
  const float w = float(width), h = float(height);
  const float u = w / float(potWidth), v = h / float(potHeight);
  const GLfloat positions[] = {0, 0, w, 0, 0, h, w, h};
  const GLfloat uvs[] = {0, 0, u, 0, 0, v, u, v};
  glEnable(GL_TEXTURE_2D);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
  glDisableClientState(GL_COLOR_ARRAY);
  glEnableClientState(GL_VERTEX_ARRAY);
  glEnableClientState(GL_TEXTURE_COORD_ARRAY);
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  glVertexPointer(2, GL_FLOAT, 0, positions);
  glTexCoordPointer(2, GL_FLOAT, 0, uvs);
  glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
  glBindTexture(GL_TEXTURE_2D, 0);
}

}  // namespace

void iphone_renderTextOSFont(const char* utf8, unsigned width, unsigned height, const RGBAf* colour, int alignment,
                             bool bold) {
  if (!utf8) return;
  std::string key = cacheKey(utf8, width, height, colour, alignment, bold);
  std::lock_guard<std::mutex> lock(s_cacheLock);
  if (auto found = s_cache.index.find(key); found != s_cache.index.end()) {
    s_cache.entries.splice(s_cache.entries.begin(), s_cache.entries, found->second);
    const CachedText& e = *found->second;
    glBindTexture(GL_TEXTURE_2D, e.texture);
    drawQuad(width, height, e.width, e.height);
    return;
  }
  OSFontTexture t;
  if (!iphone_textureTextOSFont(utf8, width, height, colour, alignment, bold, t)) return;
  GLuint texture = upload(t);
  drawQuad(width, height, t.width, t.height);
  const size_t bytes = t.pixels.size();
  if (bytes > kOSFontCacheBytes) {
    glDeleteTextures(1, &texture);
    return;
  }
  while (!s_cache.entries.empty() &&
         (s_cache.entries.size() >= kOSFontCacheEntries || s_cache.bytes + bytes > kOSFontCacheBytes))
    dropOldest();
  s_cache.entries.push_front({std::move(key), texture, t.width, t.height, bytes});
  s_cache.index.emplace(s_cache.entries.front().key, s_cache.entries.begin());
  s_cache.bytes += bytes;
}

void iphone_releaseOSFontCache(bool contextCurrent) {
  std::lock_guard<std::mutex> lock(s_cacheLock);
  if (contextCurrent)
    for (const CachedText& e : s_cache.entries) glDeleteTextures(1, &e.texture);
  s_cache = TextCache();
}

void iphone_getOSFontCacheUse(unsigned* entries, size_t* bytes) {
  std::lock_guard<std::mutex> lock(s_cacheLock);
  if (entries) *entries = unsigned(s_cache.entries.size());
  if (bytes) *bytes = s_cache.bytes;
}
