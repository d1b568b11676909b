// Small sprite files and occupant visual files for the city-view tests,
// written into a scratch folder: known frame rectangles, one or four
// directions, animated frames, transparent pixels and composite visuals.
#pragma once

#include <string>

namespace twtest {

struct SpriteSheetSpec {
  int anims = 1;           // animations, each with the same directions
  int subAnims = 1;        // directions per animation
  int frames = 1;          // frames per direction
  float frameRate = 10.0f; // "FrameRate" of every animation
  unsigned frameW = 64;    // frame size in pixels
  unsigned frameH = 32;
  bool clearTop = false;   // the top half of every frame is transparent
  // Each frame is an isometric box standing on its bottom centre (a diamond
  // footprint as wide as the frame, half as high, lit from the left; outside
  // it transparent) instead of a filled rectangle.
  bool box = false;
  int tone = 0;            // a box's colours: 0 by direction, 1 grey, 2 blue
};

// Writes dir/name.png and dir/name.spr; answers the path of the ".spr".
// Every frame is anchored at its bottom centre: its rectangle is
// (-frameW/2, -frameH, frameW/2, 0) in sprite pixels.
std::string writeSpriteSheet(const std::string& dir, const std::string& name, const SpriteSheetSpec& spec);

// Writes dir/name with the text; answers the path.
std::string writeTextFile(const std::string& dir, const std::string& name, const std::string& text);

// The text of a visual file whose root is an occupant sprite of the class
// (OccupantSprite or OccupantSpriteAnim) on the sprite file (a name in the
// same folder), with extra values and children inside its block.
std::string visualText(const std::string& spriteName, const std::string& extra = "",
                       const char* cls = "Tarnwick::OccupantSprite");

}  // namespace twtest
