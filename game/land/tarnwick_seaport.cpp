// The seaport distance map: cell classification, the one-step growth passes
// that write distances, the round loop with its row window, and the path walk.
#include "game/land/tarnwick_seaport.h"

#include <algorithm>
#include <bit>

#include "game/land/tarnwick_goterrainlayer.h"
#include "platform/log/logServer.h"
#include "platform/memory/MemoryManager.h"

namespace Tarnwick {

namespace {

// Computes how far each water cell is from the map border and walks those distances back out as a
// path. Vertex heights become two grids with one bit per cell, W for water and D for deep water.
// Growth passes then spread a selection S inward from the border, writing the current level into
// the map for each cell that joins. A path starts at a cell and steps to lower values until it
// reaches 1. The terrain layer methods own the map, build it on the first query and need a cell
// count that is a multiple of 32.
inline void markRow(uint32_t row, uint32_t& first, uint32_t& end) {
  if (first >= end) {
    first = row;
    end = row + 1;
  } else {
    first = std::min(first, row);
    end = std::max(end, row + 1);
  }
}

// Writes `level` into the map for every bit of `added` in word i of row z.
inline void writeLevels(uint16_t* map, uint32_t n, uint32_t z, uint32_t i, uint32_t added, uint32_t level) {
  uint16_t* row = map + size_t(n) * z + i * 32u;
  while (added) {
    // Each turn handles the lowest set bit and then clears it, so the loop runs once per added
    // cell. For added = 0b10100 it writes columns 2 and 4 of the word.
    row[std::countr_zero(added)] = uint16_t(level);
    added &= added - 1;
  }
}

}  // namespace

// The height arrays are stored column by column (x * vertexHeight + z), the bit grids row by row.
// Cell 37 of a row is bit 5 of word 1. Corners reach index n on both axes, so the height arrays
// need n + 1 vertices each way.
void Seaport_BuildWaterGrids(const uint8_t* dirt, const uint8_t* water, uint32_t vertexHeight, uint8_t seaLevel,
                             const uint32_t* blocked, uint32_t* W, uint32_t* D, uint32_t n) {
  const uint32_t words = n / 32u;
  auto corner = [&](uint32_t x, uint32_t z, bool& wet, bool& deep) {
    const uint8_t d = dirt[size_t(x) * vertexHeight + z], h = water[size_t(x) * vertexHeight + z];
    // Water level with the dirt counts as wet only at sea level: with sea level 50, heights 50 and
    // 50 are wet, 60 and 60 are dry.
    wet = d < h || (d == h && d == seaLevel);
    // Deep means at least 8 of water: surface 58 over dirt 50 qualifies, over dirt 51 it does not.
    // A deep corner is therefore also wet, which makes D a subset of W.
    deep = h >= 8 && d <= h - 8;
  };
  for (uint32_t z = 0; z < n; ++z) {
    for (uint32_t i = 0; i < words; ++i) {
      uint32_t wWord = 0, dWord = 0;
      for (uint32_t b = 0; b < 32; ++b) {
        const uint32_t x = i * 32u + b;
        bool allWet = true, allDeep = true;
        const uint32_t cx[4] = {x, x, x + 1, x + 1}, cz[4] = {z, z + 1, z + 1, z};
        for (int k = 0; k < 4; ++k) {
          bool wet, deep;
          corner(cx[k], cz[k], wet, deep);
          allWet &= wet;
          allDeep &= deep;
        }
        if (allWet) wWord |= 1u << b;
        if (allDeep) dWord |= 1u << b;
      }
      const uint32_t index = z * words + i;
      if (blocked) {
        // Blocked cells leave both grids, so growth has to go around them and they get no
        // distance.
        wWord &= ~blocked[index];
        dWord &= ~blocked[index];
      }
      W[index] = wWord;
      D[index] = dWord;
    }
  }
}

// Along x: each row reads its words as they were before the pass.
bool Bit1_SelectionGrowWriteHoriz(uint16_t* map, uint32_t* S, const uint32_t* mask, uint32_t n, uint32_t level,
                                  uint32_t& rowFirst, uint32_t& rowEnd) {
  const uint32_t w = n / 32u;
  // The two references carry the rows to visit on entry and the rows changed on return, so the
  // window is copied before they are reset to an empty range.
  const uint32_t first = rowFirst, end = std::min(rowEnd, n);
  rowFirst = rowEnd = 0;
  bool any = false;
  for (uint32_t z = first; z < end; ++z) {
    uint32_t* row = S + z * w;
    const uint32_t* m = mask + z * w;
    uint32_t prevOld = 0;
    bool changed = false;
    for (uint32_t i = 0; i < w; ++i) {
      const uint32_t old = row[i];
      // Shifting finds the neighbours inside the word, and the top bit of the previous word
      // carries into bit 0. A lone bit 0x10 gives 0x28. Nothing wraps from one row to the next,
      // since prevOld starts at 0 for each row.
      uint32_t near = (old << 1) | (old >> 1) | (prevOld >> 31);
      if (i + 1 < w) near |= row[i + 1] << 31;
      // The value before the update is kept, because carrying newly added bits on would let one
      // pass spread further than one cell.
      prevOld = old;
      // Cells already in S are masked out, so a distance once written is not overwritten by a
      // later, higher level.
      const uint32_t added = near & m[i] & ~old;
      if (added) {
        row[i] = old | added;
        writeLevels(map, n, z, i, added, level);
        changed = true;
      }
    }
    if (changed) markRow(z, rowFirst, rowEnd), any = true;
  }
  return any;
}

// Along z: each row reads the rows above and below as they were before the pass.
bool Bit1_SelectionGrowWriteVert(uint16_t* map, uint32_t* S, const uint32_t* mask, uint32_t n, uint32_t level,
                                 uint32_t& rowFirst, uint32_t& rowEnd) {
  const uint32_t w = n / 32u;
  const uint32_t first = rowFirst, end = std::min(rowEnd, n);
  rowFirst = rowEnd = 0;
  bool any = false;
  for (uint32_t i = 0; i < w; ++i) {
    // The row above the window is not changed by this pass and can be read directly. Inside the
    // window, the old word is carried down instead, since S already holds the updated one.
    uint32_t above = first > 0 ? S[(first - 1) * w + i] : 0u;
    for (uint32_t z = first; z < end; ++z) {
      uint32_t& word = S[z * w + i];
      const uint32_t old = word;
      const uint32_t below = z + 1 < n ? S[(z + 1) * w + i] : 0u;
      const uint32_t added = (above | below) & mask[z * w + i] & ~old;
      above = old;
      if (added) {
        word = old | added;
        writeLevels(map, n, z, i, added, level);
        markRow(z, rowFirst, rowEnd);
        any = true;
      }
    }
  }
  return any;
}

// The deep passes are the shallow ones over the deep-water grid.
bool Bit1_GrowDeepWriteHoriz(uint16_t* map, uint32_t* S, const uint32_t* D, uint32_t n, uint32_t level,
                             uint32_t& rowFirst, uint32_t& rowEnd) {
  return Bit1_SelectionGrowWriteHoriz(map, S, D, n, level, rowFirst, rowEnd);
}

bool Bit1_GrowDeepWriteVert(uint16_t* map, uint32_t* S, const uint32_t* D, uint32_t n, uint32_t level,
                            uint32_t& rowFirst, uint32_t& rowEnd) {
  return Bit1_SelectionGrowWriteVert(map, S, D, n, level, rowFirst, rowEnd);
}

int Seaport_Recompute(uint16_t* map, uint32_t* S, const uint32_t* W, const uint32_t* D, uint32_t n) {
  const uint32_t words = n / 32u;
  std::fill(S, S + size_t(n) * words, 0u);
  std::fill(map, map + size_t(n) * n, kSeaportUnreachable);

  // Seeds: the border's water cells.
  auto seed = [&](uint32_t x, uint32_t z) {
    const uint32_t index = z * words + x / 32u, bit = 1u << (x & 31u);
    if (W[index] & bit) {
      S[index] |= bit;
      map[x + size_t(n) * z] = 1;
    }
  };
  for (uint32_t z = 0; z < n; ++z) {
    seed(0, z);
    seed(n - 1, z);
  }
  // The corners were seeded by the loop over z, so this one leaves them out.
  for (uint32_t x = 1; x + 1 < n; ++x) {
    seed(x, 0);
    seed(x, n - 1);
  }

  // A pass can only add next to a cell that joined S since the last pass of
  // its own kind, four passes back: each pass visits the rows the previous
  // four passes changed, widened by one row each side. The first round
  // visits every row.
  struct Range {
    uint32_t first, end;
  };
  Range changed[4] = {{0, n}, {0, n}, {0, n}, {0, n}};
  uint32_t pass = 0;
  auto run = [&](bool (*grow)(uint16_t*, uint32_t*, const uint32_t*, uint32_t, uint32_t, uint32_t&, uint32_t&),
                 const uint32_t* mask, uint32_t level) {
    uint32_t first = n, end = 0;
    for (const Range& r : changed) {
      if (r.first >= r.end) continue;
      // Changes in rows 10 to 12 are stored as first 10, end 13, and become the window 9 to 14,
      // end exclusive.
      first = std::min(first, r.first > 0 ? r.first - 1 : 0);
      end = std::max(end, std::min(r.end + 1, n));
    }
    bool any = false;
    if (first < end) any = grow(map, S, mask, n, level, first, end);
    else first = end = 0;
    // This replaces the oldest of the four entries, the one left by the previous pass of the same
    // kind. An empty result is stored too, which lets the window shrink.
    changed[pass++ % 4] = {first, end};
    return any;
  };
  uint32_t level = 2;
  for (;;) {
    // Shallow water grows in two of the four passes and deep water in all four, so a level is a
    // travel cost and not a cell count. Along x from a border cell, a straight one-cell channel
    // gets 2, 6, 10 if shallow and 2, 4, 6 if deep.
    const bool addedX = run(&Bit1_SelectionGrowWriteHoriz, W, level);
    const bool addedZ = run(&Bit1_SelectionGrowWriteVert, W, level + 1);
    // With D inside W, the deep passes could add nothing either once both water passes fail, so
    // growth is complete. The result is above every level written, and is 4 when nothing grew
    // beyond the seeds.
    if (!addedX && !addedZ) return int(level + 2);
    run(&Bit1_GrowDeepWriteHoriz, D, level + 2);
    run(&Bit1_GrowDeepWriteVert, D, level + 3);
    level += 4;
  }
}

int DistanceToEdge(const uint16_t* map, uint32_t n, uint32_t x, uint32_t z) {
  const uint16_t d = map[x + size_t(n) * z];
  return d == kSeaportUnreachable ? -1 : int(d);
}

// Each step moves to a strictly lower distance, so the walk ends and writes at most as many
// entries as the start's distance. The start and the final border cell are both included.
int SeaportFindPath(const uint16_t* map, uint32_t n, uint32_t* out, uint32_t maxEntries, uint32_t x, uint32_t z) {
  (void)maxEntries;  // the caller sizes out by the start's distance
  if (map[x + size_t(n) * z] == kSeaportUnreachable) return -1;
  int count = 0;
  uint32_t d = map[x + size_t(n) * z];
  while (d > 1) {
    // An entry holds x in the upper 16 bits and z in the lower: x 3, z 5 gives 0x30005.
    out[count++] = z | (x << 16);
    uint32_t best = d, bx = x, bz = z;
    auto consider = [&](uint32_t cx, uint32_t cz) {
      // x - 1 or z - 1 at 0 wraps to the largest unsigned value, so this one test covers all four
      // map edges.
      if (cx >= n || cz >= n) return;
      const uint32_t c = map[cx + size_t(n) * cz];
      // Only a strictly smaller value wins, so on a tie the first direction tried is kept,
      // starting with x + 1.
      if (c < best) best = c, bx = cx, bz = cz;
    };
    consider(x + 1, z);
    consider(x - 1, z);
    consider(x, z + 1);
    consider(x, z - 1);
    if (best == d) break;  // not reachable for a map built by Seaport_Recompute
    x = bx;
    z = bz;
    d = best;
  }
  out[count++] = z | (x << 16);
  return count;
}

bool SeaportGetWaterPath(const uint16_t* map, uint32_t n, uint32_t x, uint32_t z, uint32_t maxPoints,
                         sIGZPointXZUint32* points, uint32_t& count) {
  count = 0;
  const int distance = DistanceToEdge(map, n, x, z);
  if (distance < 0) return false;
  uint32_t stackBuffer[kSeaportPathStackEntries];
  uint32_t* path = stackBuffer;
  // The distance is an upper bound for the path length, so it decides whether the stack buffer is
  // enough.
  if (uint32_t(distance) > kSeaportPathStackEntries) {
    path = static_cast<uint32_t*>(MemoryManager::Alloc(MEM_MAIN, uint32_t(distance) * 4u));
    if (!path) {
      TW_LOG_ERROR("^RNo memory for a path of %d cells.^^\f", distance);
      return false;
    }
  }
  const int length = SeaportFindPath(map, n, path, uint32_t(distance), x, z);
  // A negative length is raised to 0 before the unsigned conversion, which would turn it into a
  // huge count. A path longer than maxPoints is cut at the border end and still reported as
  // success.
  const uint32_t copied = std::min(uint32_t(std::max(length, 0)), maxPoints);
  for (uint32_t i = 0; i < copied; ++i) {
    points[i].x = path[i] >> 16;
    points[i].z = path[i] & 0xFFFFu;
  }
  count = copied;
  if (path != stackBuffer) MemoryManager::Free(MEM_MAIN, path);
  return length >= 0;
}

// --- the terrain layer's seaport map --------------------------------------------

int goTerrainLayer::RecomputeSeaportMap() {
  const uint32_t n = CellCountX();
  // Bit rows hold 32 cells per word, so other map sizes are refused. The 0 returned here differs
  // from any completed run, which returns at least 4.
  if (n == 0 || (n & 31u) || !m_waterCellGrid || !m_deepWaterGrid || !m_scratchGrid) return 0;
  // The map is allocated once and reused by later calls, which refill it completely.
  if (!m_seaportMap) {
    m_seaportMap = static_cast<uint16_t*>(MemoryManager::Alloc(MEM_OBJECT, size_t(n) * n * sizeof(uint16_t)));
    if (!m_seaportMap) {
      TW_LOG_ERROR("^RNo memory for the distance map.^^\f");
      return 0;
    }
  }
  Seaport_BuildWaterGrids(m_dirtMap.Data(), m_waterTable.Data(), m_dirtMap.Height(), GetGlobalSeaLevel(),
                          m_blockedGrid, m_waterCellGrid, m_deepWaterGrid, n);
  return Seaport_Recompute(m_seaportMap, m_scratchGrid, m_waterCellGrid, m_deepWaterGrid, n);
}

bool goTerrainLayer::Distance(uint32_t x, uint32_t z, uint32_t& out) {
  const uint32_t n = CellCountX();
  if (x >= n || z >= n) return false;
  // Only a missing map is built here. An existing one is used as it stands, so terrain or blocking
  // changes show up after the next RecomputeSeaportMap. The output stays untouched on false.
  if (!m_seaportMap) RecomputeSeaportMap();
  if (!m_seaportMap) return false;
  const int d = DistanceToEdge(m_seaportMap, n, x, z);
  if (d < 0) return false;
  out = uint32_t(d);
  return true;
}

bool goTerrainLayer::GetWaterPath(uint32_t x, uint32_t z, uint32_t maxPoints, sIGZPointXZUint32* points,
                                  uint32_t& count) {
  // Cleared before the range and map checks, so each failure reports zero points.
  count = 0;
  const uint32_t n = CellCountX();
  if (x >= n || z >= n) return false;
  if (!m_seaportMap) RecomputeSeaportMap();
  if (!m_seaportMap) return false;
  return SeaportGetWaterPath(m_seaportMap, n, x, z, maxPoints, points, count);
}

}  // namespace Tarnwick
