// Built-in scenes of the sprite and text drawables: a laid-out bitmap text
// with a shadow layer and a system-font line, a sprite line with caps and a
// right-angle joint, and the sheet of every frame of a sprite. What
// `tw-render text` and `tw-render sprite` write and what the drawables'
// goldens compare. Test content only: the real owners are the
// user interface's texts and lines.
#pragma once

#include "gfx/img/imgData.h"

class gfxInterface;
class gfxModule;

namespace gfxTestScene {

// The text (UTF-8; each byte a character code below 0x80) in the font's
// first size with a shadow one layer below, then the same text in the
// system font, in orange; read into screen. False, with a log line, when
// the font cannot be made or a step fails.
bool s_drawText(gfxModule* module, gfxInterface* gfx, const char* fontFile, const char* text, img::Data& screen);

// A sprite line through three points with a right angle, the body frame
// (animation 0, sub-animation 0) and caps (sub-animation 1) at both ends.
bool s_drawSpriteLine(gfxModule* module, gfxInterface* gfx, const char* spriteFile, img::Data& screen);

// Every frame of every animation and sub-animation of the sprite file, in
// that order, each in its own cell of a grid (row by row, checkered cells),
// drawn through sg::Sprite at the largest whole scale that fits the cell
// (a fraction for frames larger than it), centred, its anchor marked by a
// magenta cross. False, with a log line, when the sprite cannot
// be made, has no frame, has more than kSheetMaxFrames, or a step fails.
constexpr int kSheetMaxFrames = 1024;
bool s_drawSpriteSheet(gfxModule* module, gfxInterface* gfx, const char* spriteFile, img::Data& screen);

}  // namespace gfxTestScene
