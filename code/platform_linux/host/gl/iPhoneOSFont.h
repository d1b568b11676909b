// The system font of the headless host: DejaVu Sans (regular or bold) with
// WenQuanYi Micro Hei for the characters it lacks (Chinese, Japanese,
// Korean), found through fontconfig and drawn with FreeType.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct RGBAf;

// Text alignment within the drawing's width.
enum e_OSFontAlign { OSFONT_ALIGN_LEFT = 0, OSFONT_ALIGN_CENTER = 1, OSFONT_ALIGN_RIGHT = 2 };

// Draws the UTF-8 text in the colour into an RGBA bitmap whose sides are
// width and height rounded up to powers of two; rows top first, the text in
// the top-left width x height area, the rest clear. The text is set at 14
// pixels and wrapped at width exactly as iphone_textHeightOSFont wraps it
// (the bold face, when asked for, sets and wraps bold text), lines stacked
// from the top at the measured line height; what passes the area is cut. False (bitmap
// empty) for a null text, a zero size or a side above 4096, or when no font
// can be loaded (logged once).
bool iphone_rasterizeTextOSFont(const char* utf8, unsigned width, unsigned height, const RGBAf* colour,
                                int alignment, bool bold, std::vector<uint8_t>& rgba, unsigned& potWidth,
                                unsigned& potHeight);

// The width in pixels of a UTF-8 text in the system font at 14 points (one
// point per pixel), in the face iphone_rasterizeTextOSFont sets it in for
// bold: its widest line; 0 for null or without a font.
int iphone_textWidthOSFont(const char* utf8, bool bold = false);
// The height of the text wrapped greedily at width in that face (breaks
// where str::brk allows; line feeds break too): lines times the line
// height; 0 for null.
int iphone_textHeightOSFont(const char* utf8, int width, bool bold = false);

// The texture of a system-font text as the drawing hook uploads it: sides,
// rows and placement as iphone_rasterizeTextOSFont draws them; white text
// (red, green and blue exactly 1, or no colour) as one alpha byte a pixel
// (GL_ALPHA), any other colour as premultiplied RGBA (GL_RGBA).
struct OSFontTexture {
  std::vector<uint8_t> pixels;
  unsigned width = 0, height = 0;
  bool alphaOnly = false;
};
// False (texture empty) where iphone_rasterizeTextOSFont is false.
bool iphone_textureTextOSFont(const char* utf8, unsigned width, unsigned height, const RGBAf* colour, int alignment,
                              bool bold, OSFontTexture& out);

// The drawing hook keeps the textures it made, keyed by text, size, colour,
// alignment and bold, so a text drawn again in a later frame is not set and
// uploaded again. The least recently drawn go first once more than
// kOSFontCacheEntries textures or kOSFontCacheBytes of pixels are kept; a
// texture larger than that alone is drawn and deleted at once.
constexpr unsigned kOSFontCacheEntries = 256;
constexpr size_t kOSFontCacheBytes = size_t(8) << 20;
// Forgets every kept texture; the drawing host calls it as its context goes.
// With contextCurrent the textures are deleted in the current context; else
// they are only forgotten (their context is gone with them).
void iphone_releaseOSFontCache(bool contextCurrent);
// The textures kept and the bytes of their pixels.
void iphone_getOSFontCacheUse(unsigned* entries, size_t* bytes);
