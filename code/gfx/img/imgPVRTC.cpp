// PVRTC expansion. Blocks hold a modulation word and a colour word; every
// pixel blends the two colours of the four blocks around it (bilinear, in
// fixed point) by its block's modulation weight.
#include "gfx/img/imgPVRTC.h"

#include <cstring>

#include "gfx/img/imgData.h"
#include "platform/memory/MemoryManager.h"

namespace img {

namespace {

struct Colour {
  int c[4];  // red, green, blue as 5-bit values, alpha as 4 bits
};

inline bool isPow2(uint32_t v) { return v && !(v & (v - 1)); }
inline int widen4(int v) { return (v << 1) | (v >> 3); }
inline int widen3(int v) { return (v << 2) | ((v >> 2) << 1) | (v >> 2); }
inline uint32_t readLE32(const uint8_t* p) {
  return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

// Colour A from bits 1-15 (its blue one bit shorter), colour B from 16-31.
void unpackColours(uint32_t word, Colour& a, Colour& b) {
  const int ub = int(word >> 16), ua = int(word & 0xFFFF);
  if (ub & 0x8000) b = {{(ub >> 10) & 31, (ub >> 5) & 31, ub & 31, 15}};
  else b = {{widen4((ub >> 8) & 15), widen4((ub >> 4) & 15), widen4(ub & 15), ((ub >> 12) & 7) << 1}};
  if (ua & 0x8000) a = {{(ua >> 10) & 31, (ua >> 5) & 31, widen4((ua >> 1) & 15), 15}};
  else a = {{widen4((ua >> 8) & 15), widen4((ua >> 4) & 15), widen3((ua >> 1) & 7), ((ua >> 12) & 7) << 1}};
}

// Block index in twiddled order: low bits interleaved (row bit k at 2k,
// column bit k at 2k + 1), the longer side's remaining bits above.
uint32_t twiddle(uint32_t row, uint32_t col, uint32_t gx, uint32_t gy) {
  const uint32_t minSide = gx < gy ? gx : gy;
  uint32_t index = 0, k = 0;
  for (; (1u << k) < minSide; ++k) index |= ((row >> k) & 1u) << (2 * k) | ((col >> k) & 1u) << (2 * k + 1);
  const uint32_t rest = gx < gy ? row >> k : col >> k;
  return index | (rest << (2 * k));
}

constexpr int8_t kWeights[4] = {0, 3, 5, 8};
constexpr int8_t kPunchWeights[4] = {0, 4, 4, 8};
constexpr int8_t kPending = -1;   // checkerboard pixel, averaged from its neighbours
constexpr int8_t kPunch = 0x10;   // flag beside the weight: alpha 0

// Fills the modulation weights of one block into mod (stride `areaW`).
void unpackModulation(uint32_t m, bool mode, bool twoBit, int8_t* mod, uint32_t areaW) {
  if (!twoBit) {
    for (int j = 0; j < 4; ++j)
      for (int i = 0; i < 4; ++i) {
        const int v = (m >> (2 * (4 * j + i))) & 3;
        mod[j * areaW + i] = mode ? int8_t(kPunchWeights[v] | (v == 2 ? kPunch : 0)) : kWeights[v];
      }
    return;
  }
  for (int j = 0; j < 4; ++j)
    for (int i = 0; i < 8; ++i) {
      int8_t w;
      if (!mode) w = ((m >> (8 * j + i)) & 1) ? 8 : 0;
      else if ((i + j) & 1) w = kPending;
      else w = kWeights[(m >> (2 * (j * 4 + i / 2))) & 3];
      mod[j * areaW + i] = w;
    }
}

}  // namespace

uint64_t pvrtcLevelBytes(bool twoBit, uint64_t w, uint64_t h) {
  const uint64_t minW = twoBit ? 16 : 8;
  const uint64_t bits = twoBit ? 2 : 4;
  return ((w > minW ? w : minW) * (h > 8 ? h : 8) * bits + 7) / 8;
}

bool decompressPVRTC(const uint8_t* data, uint64_t size, bool twoBit, bool alpha, uint32_t width, uint32_t height,
                     uint8_t* out) {
  if (!data || !out || !isPow2(width) || !isPow2(height) || width > kMaxSide || height > kMaxSide) return false;
  const uint32_t bw = twoBit ? 8 : 4;
  const uint32_t gx = width / bw > 2 ? width / bw : 2, gy = height / 4 > 2 ? height / 4 : 2;
  const uint64_t blocks = uint64_t(gx) * gy;
  if (size < blocks * 8) return false;
  const uint32_t areaW = gx * bw, areaH = gy * 4;

  // Colours per block in grid order, and the weight of every pixel of the
  // block area (twiddled storage is resolved once here).
  Colour* colours = static_cast<Colour*>(MemoryManager::Alloc(MEM_TEMP, sizeof(Colour) * 2 * blocks));
  int8_t* mod = static_cast<int8_t*>(MemoryManager::Alloc(MEM_TEMP, uint64_t(areaW) * areaH));
  if (!colours || !mod) {
    MemoryManager::Free(MEM_TEMP, colours);
    MemoryManager::Free(MEM_TEMP, mod);
    return false;
  }
  bool pending = false;
  for (uint32_t by = 0; by < gy; ++by)
    for (uint32_t bx = 0; bx < gx; ++bx) {
      const uint8_t* block = data + uint64_t(twiddle(by, bx, gx, gy)) * 8;
      const uint32_t word = readLE32(block + 4);
      Colour* c = colours + 2 * (uint64_t(by) * gx + bx);
      unpackColours(word, c[0], c[1]);
      pending |= twoBit && (word & 1);
      unpackModulation(readLE32(block), word & 1, twoBit, mod + uint64_t(by) * 4 * areaW + bx * bw, areaW);
    }
  if (pending) {
    // The neighbours of a checkerboard gap all carry a weight of their own
    // (both area sides are even), wrapping around the image.
    for (uint32_t y = 0; y < areaH; ++y)
      for (uint32_t x = 0; x < areaW; ++x) {
        int8_t& w = mod[uint64_t(y) * areaW + x];
        if (w != kPending) continue;
        auto at = [&](uint32_t px, uint32_t py) { return int(mod[uint64_t(py % areaH) * areaW + px % areaW] & 0x0F); };
        w = int8_t((at(x, y + areaH - 1) + at(x, y + 1) + at(x + areaW - 1, y) + at(x + 1, y) + 2) / 4);
      }
  }

  const int rgbShift = twoBit ? 2 : 1, alphaShift = twoBit ? 1 : 0;
  const uint32_t bpp = alpha ? 4 : 3;
  for (uint32_t y = 0; y < height; ++y) {
    const uint32_t by = ((int64_t(y) - 2) & (height - 1)) / 4, by1 = (by + 1) & (gy - 1);
    const int ym = int(y % 4), dy = ym + (ym < 2 ? 4 : 0) - 2;
    uint8_t* row = out + uint64_t(height - 1 - y) * width * bpp;
    for (uint32_t x = 0; x < width; ++x) {
      const uint32_t bx = ((int64_t(x) - int64_t(bw / 2)) & (width - 1)) / bw, bx1 = (bx + 1) & (gx - 1);
      const int xm = int(x % bw), dx = xm + (xm < int(bw / 2) ? int(bw) : 0) - int(bw / 2);
      const Colour* p = colours + 2 * (uint64_t(by) * gx + bx);
      const Colour* q = colours + 2 * (uint64_t(by) * gx + bx1);
      const Colour* r = colours + 2 * (uint64_t(by1) * gx + bx);
      const Colour* s = colours + 2 * (uint64_t(by1) * gx + bx1);
      const int8_t w = mod[uint64_t(y) * areaW + x];
      const int m = w & 0x0F;
      int ab[2][4];
      for (int k = 0; k < 2; ++k)
        for (int ch = 0; ch < 4; ++ch) {
          const int top = p[k].c[ch] * int(bw) + (q[k].c[ch] - p[k].c[ch]) * dx;
          const int bottom = r[k].c[ch] * int(bw) + (s[k].c[ch] - r[k].c[ch]) * dx;
          int v = top * 4 + (bottom - top) * dy;
          if (ch < 3) {
            v >>= rgbShift;
            v += v >> 5;
          } else {
            v >>= alphaShift;
            v += v >> 4;
          }
          ab[k][ch] = v;
        }
      uint8_t* o = row + uint64_t(x) * bpp;
      for (int ch = 0; ch < 3; ++ch) o[ch] = uint8_t((ab[0][ch] * 8 + m * (ab[1][ch] - ab[0][ch])) >> 3);
      if (alpha) o[3] = (w & kPunch) ? 0 : uint8_t((ab[0][3] * 8 + m * (ab[1][3] - ab[0][3])) >> 3);
    }
  }
  MemoryManager::Free(MEM_TEMP, colours);
  MemoryManager::Free(MEM_TEMP, mod);
  return true;
}

}  // namespace img
