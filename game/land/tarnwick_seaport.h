// The seaport distance map: for every cell of a square map, how many growth
// steps open water lies from the map's border (deep water is crossed twice as
// fast as shallow water), and the path back to the border along falling
// distances. The terrain layer owns the grids and calls these; ships and the
// pier developer read the result through it.
#pragma once

#include <cstdint>

#include "game/zone/tarnwick_gozonedeveloper.h"

namespace Tarnwick {

// The entry of a cell no water path connects to the border.
constexpr uint16_t kSeaportUnreachable = 0xFFFF;
// Path entries that GetWaterPath keeps on the stack; longer paths take a buffer.
constexpr uint32_t kSeaportPathStackEntries = 512;

// Water-cell grid W and deep-water grid D (one-bit maps of side n, see
// tarnwick_bit1.h) from vertex heights: dirt and water are x-major blocks of
// (n + 1) columns of vertexHeight values, vertex (x, z) at [x * vertexHeight +
// z]. A corner is wet when dirt < water, or dirt = water = the sea level; deep
// when water >= 8 and dirt <= water - 8. Blocked cells (a grid of side n, or
// null) are in neither.
void Seaport_BuildWaterGrids(const uint8_t* dirt, const uint8_t* water, uint32_t vertexHeight, uint8_t seaLevel,
                             const uint32_t* blocked, uint32_t* W, uint32_t* D, uint32_t n);

// One growth pass over rows [rowFirst, rowEnd) of the reached grid S: every
// mask cell outside S with a neighbour in S before the pass (along x for
// Horiz, along z for Vert) joins S and gets distance `level`. On return
// rowFirst / rowEnd hold the rows that changed (rowFirst >= rowEnd: none).
// True when a cell was added.
bool Bit1_SelectionGrowWriteHoriz(uint16_t* map, uint32_t* S, const uint32_t* mask, uint32_t n, uint32_t level,
                                  uint32_t& rowFirst, uint32_t& rowEnd);
bool Bit1_SelectionGrowWriteVert(uint16_t* map, uint32_t* S, const uint32_t* mask, uint32_t n, uint32_t level,
                                 uint32_t& rowFirst, uint32_t& rowEnd);
// The same passes limited to the deep-water grid.
bool Bit1_GrowDeepWriteHoriz(uint16_t* map, uint32_t* S, const uint32_t* D, uint32_t n, uint32_t level,
                             uint32_t& rowFirst, uint32_t& rowEnd);
bool Bit1_GrowDeepWriteVert(uint16_t* map, uint32_t* S, const uint32_t* D, uint32_t n, uint32_t level,
                            uint32_t& rowFirst, uint32_t& rowEnd);

// Fills the n * n distance map (cell (x, z) at x + n * z) from W and D, using
// S as the reached grid: border water 1, then rounds of a shallow x pass
// (level), a shallow z pass (level + 1), a deep x pass (level + 2) and a deep
// z pass (level + 3), level += 4, until neither shallow pass adds a cell.
// Returns the final level + 2. n is a multiple of 32.
int Seaport_Recompute(uint16_t* map, uint32_t* S, const uint32_t* W, const uint32_t* D, uint32_t n);

// The cell's distance, or -1 when unreachable.
int DistanceToEdge(const uint16_t* map, uint32_t n, uint32_t x, uint32_t z);
// Writes the path from (x, z) to a border cell of distance 1, each cell as
// z | (x << 16), moving to the lowest neighbour in the order +x, -x, +z, -z
// (ties to the earlier); out needs room for the start's distance entries.
// The count written, or -1 when the start is unreachable.
int SeaportFindPath(const uint16_t* map, uint32_t n, uint32_t* out, uint32_t maxEntries, uint32_t x, uint32_t z);
// The first min(length, maxPoints) cells of the path from (x, z) in points;
// false when the cell is unreachable or a long path's buffer cannot be had.
bool SeaportGetWaterPath(const uint16_t* map, uint32_t n, uint32_t x, uint32_t z, uint32_t maxPoints,
                         sIGZPointXZUint32* points, uint32_t& count);

}  // namespace Tarnwick
