// Drawing of tw-artgen: isometric solids on a depth-tested RGBA canvas.
//
// Measures: 32 texels across a cell's diamond (a city-view unit is 4
// texels, a sprite unit a quarter texel), 16 texels a height cell. A frame's
// left edge is the footprint's left corner (the anchor vertex) and its
// bottom edge the footprint's bottom corner.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "artTables.h"

namespace art {

constexpr int kTexelsPerCell = 32;
constexpr int kSpriteUnitsPerTexel = 4;

struct Image {
  int w = 0, h = 0;
  std::vector<uint32_t> px;  // R, G, B, A from the low byte up
  uint32_t at(int x, int y) const { return px[size_t(y) * w + x]; }
};

// One drawn frame: its pixels and its anchor in texels from the top left.
struct Frame {
  Image image;
  int anchorX = 0, anchorY = 0;
};

// Draws direction dir (0 to 3) of a table row.
Frame drawRow(const Row& row, int dir);

// The terrain pictures: a tileable noise, the shore wave and the map edge
// (left half light, right half dark), and the status icons (four in a row).
Image drawNoise();
Image drawWave();
Image drawEdge();
Image drawStatus();
// The marker a dispatched crew leaves on its cell (fire or police).
Image drawDispatchMarker(bool fire);

// Interface pictures: an icon (32 texels square: a bevelled tile in its
// family's colour with a symbol or text), and a frame style (24 texels
// square; the nine-part ones are cut in thirds).
Image drawIcon(const Row& row);
Image drawUiFrame(const Row& row);
bool ninePart(const std::string& style);

// Screen pictures, drawn to the row's size in pixels: the menu skyline of a
// season ("skyline"), its dusk for the loading screens ("loading"), the
// game's sign, the season overlay's garland ("decoration") and the tileable
// weather layers ("fog", "swarm"); the first frame of a disaster
// effect (below).
Image drawPicture(const Row& row);

// The disaster effects the map draws as sprites of their own ("cloud",
// "fire", "tornado", "meteor", "impact", "saucer", "beam", "explosion",
// "lightning"): animations of sub-animations of so many frames, every frame
// of the row's size, anchored at (anchorX, anchorY) shares of it. The
// disasters pick them by index: the order is the layout their code assumes.
struct EffectSub {
  const char* name;
  int frames;
};
struct EffectAnim {
  const char* name;
  std::vector<EffectSub> subs;
  double anchorX, anchorY;
};
bool effectStyle(const std::string& style);
std::vector<EffectAnim> effectAnims(const std::string& style);
Image drawEffect(const Row& row, int anim, int sub, int frame);

// A vehicle of the street simulation (a "vehicle" row: STYLE its kind,
// the colour in the row's roof, the length in micro units in w), seen in
// sub-animation sub: 0 to 31 level, travelling toward -(cos, sin)(sub pi / 16)
// in the city's (x, z); 32 + 4 r + q pitched (row r: steep climb, steep
// descent, climb, descent) toward quarter heading q (q pi / 2). Anchored at
// the vehicle's front point on the road; drawn at kVehicleTexelsPerCell.
constexpr int kVehicleSubAnims = 48;
constexpr int kVehicleTexelsPerCell = 4 * kTexelsPerCell;
Frame drawVehicle(const Row& row, int sub);

// A catalogue preview: direction 0 of a building row, enlarged by whole
// steps or shrunk to fit, standing on the bottom middle of a square.
constexpr int kPreviewSize = 128;
Image drawPreview(const Row& row);

}  // namespace art
