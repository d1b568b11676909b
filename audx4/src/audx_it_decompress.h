// The block-compressed sample data of IT songs: blocks of a 16-bit byte
// count and a little-endian bit stream of variable-width deltas, integrated
// once (the older form) or twice (the newer form).
#pragma once

#include <cstdint>

#include "audx.h"

namespace AUDX {

// Decodes `count` samples from `source` (`size` bytes) starting at *position,
// which moves past the blocks read; the samples go to `destination`, one
// every `step` elements. A width code past the widest form, or a width
// change to 0 bits, ends the decode with AUDX_ERR_FORMAT and leaves the
// samples not yet decoded as they were. Source data that ends early leaves
// the rest untouched too (AUDX_OK).
AUDX_RESULT IT_Decompress8(const unsigned char* source, unsigned int size, unsigned int* position, int8_t* destination,
                           unsigned int count, bool secondOrder, int step);
AUDX_RESULT IT_Decompress16(const unsigned char* source, unsigned int size, unsigned int* position,
                            int16_t* destination, unsigned int count, bool secondOrder, int step);

}  // namespace AUDX
