// The system font of the headless host: DejaVu Sans (regular or bold) with
// WenQuanYi Micro Hei for the characters it lacks (Chinese, Japanese,
// Korean), found through fontconfig and drawn with FreeType.
#pragma once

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
