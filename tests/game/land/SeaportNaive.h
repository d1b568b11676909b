// The seaport distance map computed the slow way: the same passes in the same
// order, each over the whole grid from a copy of the reached cells. The
// seaport tests and benchmark compare the word-wise passes against it.
#pragma once

#include <cstdint>
#include <vector>

namespace seaporttest {

// Cell (x, z) of a side-n grid at x + n * z; water and deep are 0/1 per cell.
inline std::vector<uint16_t> NaiveSeaport(const std::vector<uint8_t>& water, const std::vector<uint8_t>& deep,
                                          uint32_t n) {
  std::vector<uint16_t> map(size_t(n) * n, 0xFFFF);
  std::vector<uint8_t> reached(size_t(n) * n, 0);
  for (uint32_t z = 0; z < n; ++z)
    for (uint32_t x = 0; x < n; ++x)
      if ((x == 0 || z == 0 || x == n - 1 || z == n - 1) && water[x + n * z]) {
        reached[x + n * z] = 1;
        map[x + n * z] = 1;
      }
  // A pass reads and writes the cells through raw pointers and a local
  // side: in test code compiled unoptimised, a vector's checked accessor
  // per cell would make the passes over the random maps most of their
  // test's time.
  auto pass = [&](const std::vector<uint8_t>& maskCells, bool alongX, uint32_t level) {
    const std::vector<uint8_t> beforeCells = reached;
    const uint8_t* mask = maskCells.data();
    const uint8_t* before = beforeCells.data();
    uint8_t* now = reached.data();
    uint16_t* out = map.data();
    const uint32_t side = n;
    bool added = false;
    for (uint32_t z = 0; z < side; ++z)
      for (uint32_t x = 0; x < side; ++x) {
        const size_t i = x + size_t(side) * z;
        if (!mask[i] || before[i]) continue;
        const bool near = alongX ? ((x > 0 && before[i - 1]) || (x + 1 < side && before[i + 1]))
                                 : ((z > 0 && before[i - side]) || (z + 1 < side && before[i + side]));
        if (near) {
          now[i] = 1;
          out[i] = uint16_t(level);
          added = true;
        }
      }
    return added;
  };
  for (uint32_t level = 2;; level += 4) {
    const bool x = pass(water, true, level);
    const bool z = pass(water, false, level + 1);
    if (!x && !z) break;
    pass(deep, true, level + 2);
    pass(deep, false, level + 3);
  }
  return map;
}

// Packs 0/1 cells into a one-bit grid of side n.
inline std::vector<uint32_t> PackBits(const std::vector<uint8_t>& cells, uint32_t n) {
  std::vector<uint32_t> bits(size_t(n) * n / 32, 0);
  for (uint32_t z = 0; z < n; ++z)
    for (uint32_t x = 0; x < n; ++x)
      if (cells[x + size_t(n) * z]) bits[(size_t(n) * z + x) / 32] |= 1u << (x & 31);
  return bits;
}

}  // namespace seaporttest
