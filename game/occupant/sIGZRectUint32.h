// A cell rectangle of the city grid: x0, z0, x1, z1, both corners inclusive.
#pragma once

#include <cstdint>

struct sIGZRectUint32 {
  uint32_t x0 = 0;
  uint32_t z0 = 0;
  uint32_t x1 = 0;
  uint32_t z1 = 0;

  constexpr sIGZRectUint32() {}
  constexpr sIGZRectUint32(uint32_t ax0, uint32_t az0, uint32_t ax1, uint32_t az1)
      : x0(ax0), z0(az0), x1(ax1), z1(az1) {}
  constexpr bool operator==(const sIGZRectUint32& o) const = default;
};
static_assert(sizeof(sIGZRectUint32) == 16, "four 32-bit values");
