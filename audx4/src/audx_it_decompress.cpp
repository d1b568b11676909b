// The IT sample decoder: 8-bit data in blocks of 0x8000 samples starting at
// 9-bit width, 16-bit data in blocks of 0x4000 starting at 17 bits.
#include "audx_it_decompress.h"

namespace AUDX {

namespace {

// Least significant bits first over one block; bits past its end read 0.
struct ITBitReader {
  // Borrowed memory: the reader neither copies nor frees it, and size counts bytes, not bits.
  const unsigned char* data;
  unsigned int size;
  unsigned int bit = 0;
  // The first bit read becomes bit 0 of the result: from a byte 0x0D, take(3) gives 5 and the next
  // take(2) gives 1. The position still moves on past the end of the data.
  unsigned int take(int n) {
    unsigned int v = 0;
    for (int i = 0; i < n; ++i, ++bit) {
      const unsigned int byte = bit >> 3;
      if (byte < size && (data[byte] >> (bit & 7)) & 1) v |= 1u << i;
    }
    return v;
  }
};

// Flipping the sign bit and subtracting it again maps the upper half of the codes to negatives.
// With 6 bits, 62 ^ 32 is 30, and 30 - 32 is -2. The value must have no bits set above the given
// width.
int signExtend(unsigned int v, int bits) {
  const unsigned int sign = 1u << (bits - 1);
  return static_cast<int>((v ^ sign)) - static_cast<int>(sign);
}

// kBits is the sample width (8 or 16); the widest code is kBits + 1 bits.
template <int kBits, class T>
AUDX_RESULT decode(const unsigned char* source, unsigned int size, unsigned int* position, T* destination,
                   unsigned int count, bool secondOrder, int step) {
  if (!source || !destination || !position) return AUDX_ERR_INVALID_PARAM;
  constexpr int kMaxWidth = kBits + 1;
  constexpr unsigned int kBlock = kBits == 8 ? 0x8000u : 0x4000u;
  // A change never names the current width, so 8 or 16 codes are enough to reach the other widths
  // out of 9 or 17.
  constexpr int kChangeBits = kBits == 8 ? 3 : 4;
  constexpr unsigned int kMask = (1u << kBits) - 1;
  if (step < 1) step = 1;
  unsigned int out = 0;
  while (count > 0) {
    // The first test keeps the unsigned subtraction from wrapping when the position is already
    // past the end.
    if (*position > size || size - *position < 2) return AUDX_OK;
    const unsigned int bytes = source[*position] | (source[*position + 1] << 8);
    *position += 2;
    unsigned int avail = size - *position;
    if (bytes < avail) avail = bytes;
    ITBitReader in{source + *position, avail};
    *position += avail;
    unsigned int blockLeft = count < kBlock ? count : kBlock;
    count -= blockLeft;
    // Width and both running sums start afresh in each block, so no block depends on the one
    // before it.
    int width = kMaxWidth;
    unsigned int first = 0, second = 0;
    // Zero bits read past the end of a block decode as a delta of 0 at the current width, so the
    // loop still ends after blockLeft samples.
    while (blockLeft > 0) {
      if (width > kMaxWidth) return AUDX_ERR_FORMAT;
      const unsigned int v = in.take(width);
      int newWidth = 0;
      int delta = 0;
      bool sample = true;
      if (width <= 6) {
        // In the narrow forms the most negative code is the escape: at width 6 that is 32, and the
        // new width follows in its own bits.
        if (v == 1u << (width - 1)) {
          newWidth = static_cast<int>(in.take(kChangeBits)) + 1;
          sample = false;
        } else {
          delta = signExtend(v, width);
        }
      } else if (width < kMaxWidth) {
        // The escapes sit around the middle of the code range. For 8-bit data at width 7 the
        // border is 63 - 4 = 59, so codes 60 to 67 stand for widths 1 to 8.
        const unsigned int border = ((kMask >> (kMaxWidth - width)) - (kBits == 8 ? 4u : 8u)) & kMask;
        if (v > border && v <= border + (kBits == 8 ? 8u : 16u)) {
          newWidth = static_cast<int>(v - border);
          sample = false;
        } else if (width < kBits) {
          delta = signExtend(v, width);
        } else {
          delta = static_cast<int>(v);
        }
      } else {
        if (v & (1u << kBits)) {
          // The width code of the widest form names the new width directly.
          width = static_cast<int>((v + 1) & 0xFF);
          // Code 0x1FF wraps to 0 here, and a width of 0 would make the shift by width - 1 above
          // invalid.
          if (width == 0) return AUDX_ERR_FORMAT;
          continue;
        }
        delta = static_cast<int>(v & kMask);
      }
      if (!sample) {
        // Codes from the current width upwards skip over it: at width 7, code 6 means 6 but code 7
        // means 8.
        width = newWidth < width ? newWidth : newWidth + 1;
        continue;
      }
      // The sums wrap at the sample width, as in 250 + 10 giving 4 for 8-bit data, so a delta may
      // be signed or unsigned here.
      first = (first + static_cast<unsigned int>(delta)) & kMask;
      second = (second + first) & kMask;
      const unsigned int value = secondOrder ? second : first;
      destination[static_cast<size_t>(out) * static_cast<size_t>(step)] = static_cast<T>(signExtend(value, kBits));
      ++out;
      --blockLeft;
    }
  }
  return AUDX_OK;
}

}  // namespace

// A further call with the same position goes on at the next block, with fresh sums.
AUDX_RESULT IT_Decompress8(const unsigned char* source, unsigned int size, unsigned int* position, int8_t* destination,
                           unsigned int count, bool secondOrder, int step) {
  return decode<8>(source, size, position, destination, count, secondOrder, step);
}

AUDX_RESULT IT_Decompress16(const unsigned char* source, unsigned int size, unsigned int* position,
                            int16_t* destination, unsigned int count, bool secondOrder, int step) {
  return decode<16>(source, size, position, destination, count, secondOrder, step);
}

}  // namespace AUDX
