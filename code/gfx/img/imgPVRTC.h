// PVRTC decompression: the 2- and 4-bit compressed formats expanded to plain
// RGB or RGBA pixels, for devices without the compressed texture formats and
// for tools. Also the level sizes both the decoder and the expander rely on.
#pragma once

#include <cstdint>

namespace img {

// Bytes of one compressed level of w x h pixels (the format's minimum of
// 16 x 8 pixels in 2-bit mode and 8 x 8 in 4-bit mode applies).
uint64_t pvrtcLevelBytes(bool twoBit, uint64_t w, uint64_t h);

// Expands one level: `size` bytes of twiddled blocks into width x height
// pixels of 4 bytes (R, G, B, A) with alpha, else 3 (R, G, B); output row 0
// is the last row of the compressed image. Block coordinates wrap around the
// image. False, writing nothing, when a side is not a power of two (or 0),
// a side is above kMaxSide, or size is short of the level's blocks.
bool decompressPVRTC(const uint8_t* data, uint64_t size, bool twoBit, bool alpha, uint32_t width, uint32_t height,
                     uint8_t* out);

}  // namespace img
