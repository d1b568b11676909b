// Conversions between float and byte colours.
#include "math/RGBAf.h"

namespace {
// trunc(c * 255) to an unsigned 32-bit number, saturating outside its range
// (NaN and negatives give 0), then its low 8 bits.
uint8_t floatToByte(float c) {
  float v = c * 255.0f;
  if (!(v > 0.0f)) return 0;
  if (v >= 4294967296.0f) return 0xFF;
  return static_cast<uint8_t>(static_cast<uint32_t>(v));
}
}

void RGBAf::copy(const RGBAi& src) {
  r = float(src.r) * kByteToFloat;
  g = float(src.g) * kByteToFloat;
  b = float(src.b) * kByteToFloat;
  a = float(src.a) * kByteToFloat;
}

void RGBAi::copy(const RGBAf& src) {
  r = floatToByte(src.r);
  g = floatToByte(src.g);
  b = floatToByte(src.b);
  a = floatToByte(src.a);
}
