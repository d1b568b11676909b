// The terrain map: tiles, rotation, dirty rectangles, colours by season and
// the tile allocator. The mesh builders are in tarnwick_terrainmap_mesh.cpp.
#include "game/view/tarnwick_terrainmap.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>

#include "game/city/tarnwick_gocity.h"
#include "game/shell/tarnwick_game.h"
#include "game/sim/tarnwick_gopollutionlayer.h"
#include "game/view/tarnwick_geomterrain.h"
#include "gfx/sg/sgGridSorter.h"
#include "platform_linux/iPhoneLowMemory.h"
#include "math/RGBAf.h"
#include "platform/memory/MemoryManager.h"

namespace Tarnwick {

// Keeps the render tiles of the city ground and derives their heights, places and colours.
// initialize takes the tiles from TileAllocator; later changes only grow dirty rectangles, and
// refreshTiles runs updateTile and then _colourTile over the terrain one. Heights and places are
// stored in render order, so sg::mCurrentRotation decides which simulation vertices a tile reads,
// while the colour codes in the same tiles are indexed by simulation cell. refreshTerrainColor
// repeats the colouring alone, over the whole map, and rebuilds the chunks.
HX_CLASS_IMPL_EX(TerrainMap, "TerrainMap", &Tarnwick::s_typeInfo, &objNode::s_typeInfo, HX_ALLOC, 0) {}

namespace {

uint32_t pack(const RGBAf& c) {
  return (uint32_t)(uint8_t)(c.r * 255.0f) | (uint32_t)(uint8_t)(c.g * 255.0f) << 8 |
         (uint32_t)(uint8_t)(c.b * 255.0f) << 16 | (uint32_t)(uint8_t)(c.a * 255.0f) << 24;
}
}  // namespace

// ---------------------------------------------------------------------------
// Tile allocator

struct TileAllocator::Block {
  HX_MEMORY_CATEGORY(MEM_OBJECT)
public:
  Block* next;
  // The number of one bits in bits. allocate passes over a block by this count alone, so the two
  // must change together.
  uint32_t free;
  uint32_t* bits;  // 1 = free
  uint8_t* slots;
};

// One bit per slot, rounded up to whole words: 33 slots take 2 words.
TileAllocator::TileAllocator(uint32_t slotSize, uint32_t slotsPerBlock)
    : m_slotSize(slotSize),
      m_slotsPerBlock(slotsPerBlock),
      m_words((slotsPerBlock + 31) / 32),
      m_first(nullptr),
      m_current(nullptr),
      m_blockCount(0),
      m_free(0) {}

TileAllocator::~TileAllocator() {
  for (Block* b = m_first; b;) {
    Block* next = b->next;
    MemoryManager::Free(MEM_OBJECT, b->bits);
    MemoryManager::Free(MEM_OBJECT, b->slots);
    delete b;
    b = next;
  }
}

TileAllocator::Block* TileAllocator::_newBlock() {
  Block* b = new Block();
  if (!b) return nullptr;
  b->next = nullptr;
  b->free = m_slotsPerBlock;
  b->bits = static_cast<uint32_t*>(MemoryManager::Alloc(MEM_OBJECT, m_words * 4));
  b->slots = static_cast<uint8_t*>(MemoryManager::Alloc(MEM_OBJECT, (size_t)m_slotSize * m_slotsPerBlock));
  if (!b->bits || !b->slots) {
    MemoryManager::Free(MEM_OBJECT, b->bits);
    MemoryManager::Free(MEM_OBJECT, b->slots);
    delete b;
    return nullptr;
  }
  for (uint32_t w = 0; w < m_words; ++w) {
    const uint32_t left = m_slotsPerBlock - w * 32;
    // The last word has ones only for slots that exist: with 40 slots, word 1 has 8 left and gets
    // 0xFF. Shifting a 32-bit value by 32 is undefined, hence the separate case for full words.
    b->bits[w] = left >= 32 ? 0xFFFFFFFFu : ((1u << left) - 1u);
  }
  Block** tail = &m_first;
  while (*tail) tail = &(*tail)->next;
  *tail = b;
  ++m_blockCount;
  m_free += m_slotsPerBlock;
  return b;
}

void* TileAllocator::allocate() {
  Block* b = m_current;
  if (!b || !b->free) {
    b = nullptr;
    if (m_current) {
      // Circles through the other blocks from the one after m_current, wrapping to the first, and
      // stops on coming back. A new block is made only when all of them are full.
      for (Block* p = m_current->next ? m_current->next : m_first; p != m_current; p = p->next ? p->next : m_first)
        if (p->free) {
          b = p;
          break;
        }
    }
    if (!b) b = _newBlock();
    if (!b) return nullptr;
    m_current = b;
  }
  for (uint32_t w = 0; w < m_words; ++w) {
    if (!b->bits[w]) continue;
    // Takes the lowest free slot of the block: word 1, bit 3 is slot 35. The slot is cleared below
    // because it may still hold the bytes of a released tile.
    const uint32_t bit = (uint32_t)__builtin_ctz(b->bits[w]);
    b->bits[w] &= ~(1u << bit);
    --b->free;
    --m_free;
    uint8_t* slot = b->slots + (size_t)(w * 32 + bit) * m_slotSize;
    std::memset(slot, 0, m_slotSize);
    return slot;
  }
  return nullptr;
}

// Finds the owner by address range, starting at the block in use. Null and pointers that belong to
// no block are ignored. A slot must be released once only, as the counts rise without a look at
// its bit.
void TileAllocator::release(void* slot) {
  if (!slot || !m_first) return;
  Block* start = m_current ? m_current : m_first;
  Block* b = start;
  do {
    const uint8_t* p = static_cast<uint8_t*>(slot);
    if (p >= b->slots && p < b->slots + (size_t)m_slotSize * m_slotsPerBlock) {
      const uint32_t index = (uint32_t)((p - b->slots) / m_slotSize);
      b->bits[index / 32] |= 1u << (index % 32);
      ++b->free;
      ++m_free;
      return;
    }
    b = b->next ? b->next : m_first;
  } while (b != start);
}

// ---------------------------------------------------------------------------
// Colour tables: a season's land palette by row and light column, its water
// palette by row, blended toward the next season and packed. Both the tile
// updates and the season recolouring read them, so both give the same colours.

struct TerrainMap::Palettes {
  const goCity* city = nullptr;
  uint8_t land[2] = {4, 4};
  uint8_t water[2] = {9, 9};
  float t = 0.0f;
  uint32_t landTable[256][32];
  uint32_t waterTable[256];
  uint32_t filled = 0;  // land columns filled, one bit each

  // With no city both colours stay zero and pack to 0. At t = 0 the second palette is not read; at
  // t = 0.25 each channel moves a quarter of the way from a to b.
  uint32_t blend(uint8_t a, uint8_t b, int row, int column) const {
    RGBAf A{0.0f, 0.0f, 0.0f, 0.0f}, B{0.0f, 0.0f, 0.0f, 0.0f};
    if (city) city->getColorFromPalette(a, (uint16_t)row, (uint8_t)column, A);
    if (t > 0.0f) {
      if (city) city->getColorFromPalette(b, (uint16_t)row, (uint8_t)column, B);
      A = RGBAf{A.r + t * (B.r - A.r), A.g + t * (B.g - A.g), A.b + t * (B.b - A.b), A.a + t * (B.a - A.a)};
    }
    return pack(A);
  }
  uint32_t landColour(int L, int W, int light) {
    // Two light levels share a column: 40 and 41 both give 20. A column is blended for all 256
    // rows when first asked for, so filled must be cleared whenever the palettes or t change.
    const int k = (light / 2) & 31;
    if (!(filled & (1u << k))) {
      for (int i = 0; i < 256; ++i) landTable[i][k] = blend(land[0], land[1], i, k);
      filled |= 1u << k;
    }
    // Height above the water counts back from the end of the table: 10 above is row 246. The
    // minimum of 1 puts level or flooded ground at row 255, still inside the table.
    const int d = L - W > 1 ? L - W : 1;
    return landTable[256 - d][k];
  }
  uint32_t waterColour(int row) const { return waterTable[row < 0 ? 0 : row > 255 ? 255 : row]; }
};

void TerrainMap::_fillPalettes(Palettes& p, bool underground) const {
  const goTerrainLayer* layer = m_layer.get();
  p.city = layer ? layer->GetCity() : nullptr;
  int season = 0, next = 0;
  if (p.city) {
    season = p.city->GetSeason();
    next = p.city->GetNextSeason();
    p.t = p.city->GetSeasonTransition();
  }
  // Palette numbers are built from the seasons, so one out of range is replaced first: the current
  // by 0, the next by the current. Season 3 reads land palette 7 and water palette 12. Underground
  // both land entries are 8, so blending leaves the land unchanged.
  if (season < 0 || season > 3) season = 0;
  if (next < 0 || next > 3) next = season;
  if (underground) {
    p.land[0] = p.land[1] = 8;
  } else {
    p.land[0] = (uint8_t)(4 + season);
    p.land[1] = (uint8_t)(4 + next);
  }
  p.water[0] = (uint8_t)(9 + season);
  p.water[1] = (uint8_t)(9 + next);
  p.filled = 0;
  for (int i = 0; i < 256; ++i) p.waterTable[i] = p.blend(p.water[0], p.water[1], i, 0);
}

// ---------------------------------------------------------------------------
// Life cycle

TerrainMap::TerrainMap()
    : m_grid(nullptr),
      m_allocator(nullptr),
      m_columns(0),
      m_rows(0),
      m_visible{0, 0, 0, 0},
      m_gridShown(true),
      m_detailed(!iphone_isLowMemory()),
      m_terrainDirty{0, 0, 0, 0},
      m_terrainDirtyFlag(false),
      m_edgesDirty(false),
      m_colorDirty{0, 0, 0, 0},
      m_colorDirtyFlag(false),
      m_dataShown(false),
      m_dataDirty{0, 0, 0, 0},
      m_dataDirtyFlag(false),
      m_dataPalette(0),
      m_edgeWet(nullptr),
      m_edgeTop(nullptr),
      m_edgeWater(nullptr),
      m_edgeBottom(nullptr),
      m_edgeTopUV(nullptr),
      m_edgeBottomUV(nullptr),
      m_edgeWaterUV(nullptr),
      m_maxAltitude(0),
      m_minAltitude(255) {
  // The slot size follows m_detailed, and so do the type built in initialize and the casts to
  // TerrainTile_Extra. m_detailed must therefore not change once the allocator exists.
  m_allocator = m_detailed ? new TileAllocator(sizeof(TerrainTile_Extra), kDetailedTilesPerBlock)
                           : new TileAllocator(sizeof(TerrainTile_Core), kCoreTilesPerBlock);
}

TerrainMap::~TerrainMap() {
  _freeGrid();
  delete m_allocator;
}

void TerrainMap::destroy() {
  _freeGrid();
  objNode::destroy();
}

// Runs from initialize, destroy and the destructor, so it resets pointers and sizes for a later
// call. The sizes are needed to walk the old grid and are zeroed last.
void TerrainMap::_freeGrid() {
  if (m_grid) {
    for (int r = 0; r < m_rows; ++r) {
      if (!m_grid[r]) continue;
      for (int c = 0; c < m_columns; ++c) m_allocator->release(m_grid[r][c]);
      MemoryManager::Free(MEM_OBJECT, m_grid[r]);
    }
    MemoryManager::Free(MEM_OBJECT, m_grid);
    m_grid = nullptr;
  }
  MemoryManager::Free(MEM_OBJECT, m_edgeWet);
  Vec2f** arrays[] = {&m_edgeTop, &m_edgeWater, &m_edgeBottom, &m_edgeTopUV, &m_edgeBottomUV, &m_edgeWaterUV};
  for (Vec2f** a : arrays) {
    MemoryManager::Free(MEM_OBJECT, *a);
    *a = nullptr;
  }
  m_edgeWet = nullptr;
  m_columns = m_rows = 0;
}

bool TerrainMap::initialize(const goTerrainLayer* layer) {
  const int nx = layer ? (int)layer->CellCountX() : 0, nz = layer ? (int)layer->CellCountZ() : 0;
  // Refused before anything is freed, so a map already set up stays as it was.
  if (nx <= 0 || nz <= 0) return false;
  _freeGrid();
  m_layer = const_cast<goTerrainLayer*>(layer);
  sg::SetRotationGridSize((unsigned)nx, (unsigned)nz);
  // A tile holds the vertices (c, r) and (c, r + 1), so 4 by 3 cells need 5 columns but only 3
  // rows to cover their 5 by 4 vertices.
  m_columns = nx + 1;
  m_rows = nz;
  m_grid = static_cast<TerrainTile_Core***>(MemoryManager::Alloc(MEM_OBJECT, sizeof(void*) * (size_t)m_rows));
  if (!m_grid) return false;
  std::memset(m_grid, 0, sizeof(void*) * (size_t)m_rows);
  for (int r = 0; r < m_rows; ++r) {
    m_grid[r] = static_cast<TerrainTile_Core**>(MemoryManager::Alloc(MEM_OBJECT, sizeof(void*) * (size_t)m_columns));
    if (!m_grid[r]) return false;
    for (int c = 0; c < m_columns; ++c) {
      void* slot = m_allocator->allocate();
      if (!slot) return false;
      TerrainTile_Core* t = m_detailed ? new (slot) TerrainTile_Extra() : new (slot) TerrainTile_Core();
      layer->setupNewTile((uint32_t)c, (uint32_t)r, *t);
      m_grid[r][c] = t;
    }
  }
  const size_t edgeCount = (size_t)(layer->VertexCountX() + layer->VertexCountZ());
  m_edgeWet = static_cast<uint8_t*>(MemoryManager::Alloc(MEM_OBJECT, edgeCount));
  Vec2f** arrays[] = {&m_edgeTop, &m_edgeWater, &m_edgeBottom, &m_edgeTopUV, &m_edgeBottomUV, &m_edgeWaterUV};
  for (Vec2f** a : arrays) *a = static_cast<Vec2f*>(MemoryManager::Alloc(MEM_OBJECT, sizeof(Vec2f) * edgeCount));
  // The tiles' places and the altitude range are known from the start: the
  // view's first cell rectangles are computed before its first refresh,
  // which derives every tile again with its colours.
  m_maxAltitude = 0;
  m_minAltitude = 255;
  for (int r = 0; r < m_rows; ++r)
    for (int c = 0; c < m_columns; ++c) updateTile(r, c, false);
  m_terrainDirty = Recti{0, 0, nx, nz};
  m_dataDirty = Recti{0, 0, nx, nz};
  m_terrainDirtyFlag = true;
  return true;
}

// ---------------------------------------------------------------------------
// Rotation

void TerrainMap::renderVertexToSim(int c, int r, int& x, int& z) const {
  // Vertices run from 0 to the cell count inclusive, so a half turn maps c to nx - c, without the
  // further - 1 that cells would need: with nx = 64, vertex 0 becomes 64.
  const int nx = getCellCountX(), nz = getCellCountZ();
  switch (sg::mCurrentRotation & 3) {
    case 0: x = c, z = r; break;
    case 1: x = nz - r, z = c; break;
    case 2: x = nx - c, z = nz - r; break;
    default: x = r, z = nx - c; break;
  }
}

void TerrainMap::renderCellToSim(int c, int r, int& x, int& z) const { sg::RenderTileToSimTile(c, r, x, z); }

void TerrainMap::simRectToRender(Recti& rect) const { sg::GetRect2ExtentCells(sg::mCurrentRotation, rect); }

void TerrainMap::renderRectToSim(Recti& rect) const {
  // A turn is undone by the rest of the full circle: rotation 1 by 3, 2 by 2, and 0 stays 0.
  sg::GetRect2ExtentCells((sg::e_rotation)((4 - sg::mCurrentRotation) & 3), rect);
}

// ---------------------------------------------------------------------------
// Dirty state

void TerrainMap::_growRect(Recti& rect, int x0, int z0, int x1, int z1) {
  // An axis whose end lies before its start is left alone, which lets a caller grow one axis only.
  if (x1 >= x0) {
    if (x0 < rect.x0) rect.x0 = x0;
    if (x1 > rect.x1) rect.x1 = x1;
  }
  if (z1 >= z0) {
    if (z0 < rect.y0) rect.y0 = z0;
    if (z1 > rect.y1) rect.y1 = z1;
  }
}

// The altitude range stays as it is until refreshTiles measures it again
// with the tiles: the view's cell rectangles are computed from it in between.
void TerrainMap::refreshAllTiles(bool) {
  const int nx = getCellCountX(), nz = getCellCountZ();
  m_terrainDirty = Recti{0, 0, nx, nz};
  m_dataDirty = Recti{0, 0, nx, nz};
  m_terrainDirtyFlag = true;
}

void TerrainMap::clearCursorColorsAndMeasure() {
  if (!m_grid) return;
  for (int r = 0; r < m_rows; ++r)
    for (int c = 0; c < m_columns; ++c)
      // The codes are kept by simulation cell: tile (r, c) holds cell (c, r)'s.
      if (m_grid[r][c]->mark1 != 0xFFFF) setTileCursorColor(c, r, 0xFFFF);
  _measureAltitudes();
}

void TerrainMap::_measureAltitudes() {
  uint8_t lo = 255, hi = 0;
  for (int r = 0; r < m_rows; ++r)
    for (int c = 0; c < m_columns; ++c) {
      const TerrainTile_Core* t = m_grid[r][c];
      if (t->kind > 2) continue;  // a tile of no kind keeps out of the range, as in updateTile
      lo = std::min({lo, t->altitude, t->altitude1});
      hi = std::max({hi, t->altitude, t->altitude1});
    }
  if (lo > hi) return;  // no tile derived yet
  m_minAltitude = lo;
  m_maxAltitude = hi;
}

void TerrainMap::setDirtyTerrainVertex(int x, int z) {
  setDirtyTerrainVertex(x == INT32_MAX ? 1 : x, z == INT32_MAX ? 1 : z, x == INT32_MAX ? 0 : x,
                        z == INT32_MAX ? 0 : z);
}

// The simulation cells x0..x1, z0..z1 (inclusive; an axis with x1 + 1 < x0
// left out) grow the render-tile rectangle through the rotation.
void TerrainMap::setDirtyTerrainVertex(int x0, int z0, int x1, int z1) {
  const bool xs = (int64_t)x1 + 1 >= x0, zs = (int64_t)z1 + 1 >= z0;
  if (xs || zs) {
    Recti r{xs ? x0 : 0, zs ? z0 : 0, xs ? x1 + 1 : 0, zs ? z1 + 1 : 0};
    simRectToRender(r);
    // At an odd number of quarter turns simulation x runs along render z, so the flags for the
    // axes to grow must change places as the rectangle did.
    const bool swap = (sg::mCurrentRotation & 1) != 0;
    const bool growX = swap ? zs : xs, growZ = swap ? xs : zs;
    _growRect(m_terrainDirty, growX ? r.x0 : 1, growZ ? r.y0 : 1, growX ? r.x1 : 0, growZ ? r.y1 : 0);
  }
  m_terrainDirtyFlag = true;
}

// ---------------------------------------------------------------------------
// Tiles

void TerrainMap::refreshTiles(bool underground) {
  if (!m_terrainDirtyFlag || !m_grid) return;
  const int nx = getCellCountX(), nz = getCellCountZ();
  Recti d = m_terrainDirty;
  if (d.x0 < 0) d.x0 = 0;
  if (d.y0 < 0) d.y0 = 0;
  if (d.x1 > nx) d.x1 = nx;
  if (d.y1 > nz) d.y1 = nz;
  // The tables take over 32 KB, so they are kept off the stack. One fill serves the tiles of the
  // whole pass.
  Palettes* p = new Palettes();
  _fillPalettes(*p, underground);
  // Column x1 is included because it holds the right-hand vertices of the last cell. Rows need no
  // such extra, as each tile carries its vertex at r + 1 as well.
  for (int r = d.y0; r < d.y1; ++r)
    for (int c = d.x0; c <= d.x1; ++c) {
      updateTile(r, c, underground);
      // Has to follow updateTile, which stores the altitudes the colours are chosen from.
      _colourTile(m_grid[r][c], r, c, *p);
    }
  delete p;
  if (d.x1 == nx || d.y1 == nz) m_edgesDirty = true;
  // Every tile derived again: the range is theirs alone, no longer one that
  // only grew with the changes since the last whole refresh.
  if (d.x0 == 0 && d.y0 == 0 && d.x1 == nx && d.y1 == nz) _measureAltitudes();
}

void TerrainMap::updateTile(int r, int c, bool underground) {
  TerrainTile_Core* t = getTile(r, c);
  const goTerrainLayer* layer = m_layer.get();
  if (!t || !layer) return;
  const int nx = getCellCountX(), nz = getCellCountZ();
  int vx[2], vz[2];
  renderVertexToSim(c, r, vx[0], vz[0]);
  renderVertexToSim(c, r + 1, vx[1], vz[1]);
  int cx = 0, cz = 0;
  // Column nx has vertices but no cell of its own, so it borrows the cell of column nx - 1.
  renderCellToSim(c < nx - 1 ? c : nx - 1, r < nz - 2 ? r : (nz >= 2 ? nz - 2 : 0), cx, cz);
  const int season = layer->GetCity() ? layer->GetCity()->GetSeason() : 0;
  layer->getTerrainTile((uint32_t)cx, (uint32_t)cz, underground, *t, t->value, season);
  for (int v = 0; v < 2; ++v) {
    // Read afresh on every update, since the end of this method overwrites the land of a shore
    // tile.
    layer->GetVertexAltitudeDirt((uint32_t)vx[v], (uint32_t)vz[v], t->land[v]);
    layer->GetVertexAltitudeWater((uint32_t)vx[v], (uint32_t)vz[v], t->water[v]);
  }
  uint8_t surface[2];
  for (int v = 0; v < 2; ++v) {
    // Kind 0 shows its land, 2 its water, and 1, a shore, the higher of the two at each vertex.
    // Any other kind leaves here with its old altitudes, positions and flags.
    switch (t->kind) {
      case 0: surface[v] = t->land[v]; break;
      case 1: surface[v] = t->land[v] > t->water[v] ? t->land[v] : t->water[v]; break;
      case 2: surface[v] = t->water[v]; break;
      default: return;
    }
  }
  t->altitude = surface[0];
  t->altitude1 = surface[1];
  for (int v = 0; v < 2; ++v) {
    Vec2f p;
    Game::getVertexCoordinate((float)c, (float)(r + v), (float)surface[v], p);
    t->position[v][0] = p.x;
    t->position[v][1] = p.y;
    t->gridColour[v] = kGridColour;
  }
  // Uses the land altitude as read from the layer, so it must run before a shore tile's land is
  // replaced by its surface. Ground under water thus keeps its own place in landPosition.
  if (m_detailed) {
    auto* e = static_cast<TerrainTile_Extra*>(t);
    for (int v = 0; v < 2; ++v) {
      Vec2f p;
      Game::getVertexCoordinate((float)c, (float)(r + v), (float)t->land[v], p);
      e->landPosition[v][0] = p.x;
      e->landPosition[v][1] = p.y;
    }
    e->flags = (uint8_t)(t->kind == 1 ? TerrainTile_Extra::kShoreTile : 0);
  }
  // A shore tile's ground is drawn at its surface from here on.
  if (t->kind == 1)
    for (int v = 0; v < 2; ++v) t->land[v] = surface[v];
  for (int v = 0; v < 2; ++v) {
    if (surface[v] > m_maxAltitude) m_maxAltitude = surface[v];
    if (surface[v] < m_minAltitude) m_minAltitude = surface[v];
  }
}

// The colours of a tile from its stored altitudes, the light at its two
// simulation vertices and the season's tables.
void TerrainMap::_colourTile(TerrainTile_Core* t, int r, int c, Palettes& p) {
  const goTerrainLayer* layer = m_layer.get();
  const goCity* city = layer ? layer->GetCity() : nullptr;
  const goPollutionLayer* pollution = city ? city->m_pollutionLayer : nullptr;
  for (int v = 0; v < 2; ++v) {
    int x, z;
    renderVertexToSim(c, r + v, x, z);
    const int L = t->land[v], W = t->water[v];
    const int light = layer ? layer->GetVertexLight((uint32_t)x, (uint32_t)z) : 0;
    const uint32_t land = p.landColour(L, W, light);
    uint32_t colour;
    switch (t->kind) {
      case 0: colour = land; break;
      // After updateTile a shore tile's land is at least as high as its water. Land 5 under water
      // 9 was stored as 9 and takes water row 0; land 12 over water 9 takes land row 253.
      case 1: colour = L > W ? land : p.waterColour(W - L); break;
      case 2: {
        const int d = W - L;
        int row = 0;
        if (d > 0) {
          // Salt water reads 32 rows further on, capped at 255: depth 10 is row 42 when salt and
          // row 10 when fresh. The cell asked about is the one before the vertex on each axis, or
          // 0 at the map's edge.
          const bool salt = pollution && pollution->IsSaltWater((uint32_t)(x > 0 ? x - 1 : 0), (uint32_t)(z > 0 ? z - 1 : 0));
          row = salt ? (d + 32 < 255 ? d + 32 : 255) : d;
        }
        colour = p.waterColour(row);
        break;
      }
      default: return;
    }
    t->colour[v] = colour;
    t->gridColour[v] = kGridColour;
    if (m_detailed) static_cast<TerrainTile_Extra*>(t)->landColour[v] = land;
  }
}

int TerrainMap::getCellAltitude(int c, int r) const {
  const TerrainTile_Core* t = getTile(r, c);
  return t ? t->altitude : 0;
}

void TerrainMap::getCellVerts(int x, int z, Vec3f& p0, Vec3f& p1, Vec3f& p2, Vec3f& p3) const {
  int c = 0, r = 0;
  sg::SimTileToRenderTile(x, z, c, r);
  // The left-hand vertices come from the cell's own tile and the right-hand ones from the next
  // column. If either tile is not there, all four points are zero.
  const TerrainTile_Core* a = getTile(r, c);
  const TerrainTile_Core* b = getTile(r, c + 1);
  if (!a || !b) {
    p0 = p1 = p2 = p3 = Vec3f{0.0f, 0.0f, 0.0f};
    return;
  }
  p0 = Vec3f{a->position[0][0], a->position[0][1], 0.0f};
  p1 = Vec3f{a->position[1][0], a->position[1][1], 0.0f};
  p2 = Vec3f{b->position[0][0], b->position[0][1], 0.0f};
  p3 = Vec3f{b->position[1][0], b->position[1][1], 0.0f};
}

// ---------------------------------------------------------------------------
// Colour codes

void TerrainMap::setTileColor(int x, int z, uint16_t code) {
  TerrainTile_Core* t = getTile(z, x);
  // An unchanged code marks nothing dirty, and a cell off the map is ignored.
  if (!t || t->value == code) return;
  t->value = code;
  _growRect(m_colorDirty, x, z, x + 1, z + 1);
  m_colorDirtyFlag = true;
}

void TerrainMap::setTileCursorColor(int x, int z, uint16_t code) {
  TerrainTile_Core* t = getTile(z, x);
  if (!t || t->mark1 == code) return;
  t->mark1 = code;
  _growRect(m_colorDirty, x, z, x + 1, z + 1);
  m_colorDirtyFlag = true;
}

uint16_t TerrainMap::getTileColor(int x, int z) const {
  const TerrainTile_Core* t = getTile(z, x);
  return t ? t->value : 0xFFFF;
}

uint16_t TerrainMap::getTileCursorColor(int x, int z) const {
  const TerrainTile_Core* t = getTile(z, x);
  return t ? t->mark1 : 0xFFFF;
}

uint16_t TerrainMap::getTileDataColor(int x, int z) const {
  const TerrainTile_Core* t = getTile(z, x);
  return t ? t->mark2 : 0xFFFF;
}

void TerrainMap::setTileDataColors(uint8_t palette, const uint16_t* codes, const Recti& rect) {
  // Null only hides the data colours; the codes stay in the tiles.
  if (!codes) {
    m_dataShown = false;
    return;
  }
  m_dataShown = true;
  // Under another palette the same code means another colour, so the whole rectangle counts as
  // changed.
  const bool all = palette != m_dataPalette;
  m_dataPalette = palette;
  const int w = rect.x1 - rect.x0;
  for (int z = rect.y0; z < rect.y1; ++z)
    for (int x = rect.x0; x < rect.x1; ++x) {
      // Codes are packed row by row from the corner of rect: with a width of 4, the cell 2 across
      // and 1 down is entry 6.
      const uint16_t code = codes[(size_t)(z - rect.y0) * (size_t)w + (size_t)(x - rect.x0)];
      TerrainTile_Core* t = getTile(z, x);
      if (!t || (!all && t->mark2 == code)) continue;
      t->mark2 = code;
      _growRect(m_dataDirty, x, z, x + 1, z + 1);
    }
  m_dataDirtyFlag = true;
}

bool TerrainMap::updateVisibleSet(const Recti& cells, const Rectf&) {
  if (cells == m_visible) return false;
  m_visible = cells;
  return true;
}

Rectf TerrainMap::renderRectBounds(const Recti& rect) const {
  Rectf box = Rectf::empty();
  if (!m_grid) return box;
  const int r0 = rect.y0 > 0 ? rect.y0 : 0, r1 = rect.y1 < m_rows ? rect.y1 : m_rows;
  // The loop includes column c1 for the right-hand vertices of the last cell, hence the limit of
  // m_columns - 1 where the rows use m_rows.
  const int c0 = rect.x0 > 0 ? rect.x0 : 0, c1 = rect.x1 < m_columns - 1 ? rect.x1 : m_columns - 1;
  for (int r = r0; r < r1; ++r)
    for (int c = c0; c <= c1; ++c) {
      const TerrainTile_Core* t = m_grid[r][c];
      for (int v = 0; v < 2; ++v) {
        box.extend(t->position[v][0], t->position[v][1]);
        if (m_detailed) {
          const auto* e = static_cast<const TerrainTile_Extra*>(t);
          box.extend(e->landPosition[v][0], e->landPosition[v][1]);
        }
      }
    }
  return box;
}

void TerrainMap::updateExtents(Rectf& out) const {
  out = Rectf::empty();
  const int nx = getCellCountX(), nz = getCellCountZ();
  const TerrainTile_Core* corners[4] = {getTile(0, 0), getTile(0, nx), getTile(nz - 1, 0), getTile(nz - 1, nx)};
  for (int i = 0; i < 4; ++i) {
    if (!corners[i]) continue;
    // The upper corners use a tile's first vertex and the lower ones its second, since the last
    // line of vertices is held only there.
    const int v = i < 2 ? 0 : 1;
    out.extend(corners[i]->position[v][0], corners[i]->position[v][1]);
  }
}

// ---------------------------------------------------------------------------
// Season recolouring

bool TerrainMap::refreshTerrainColor(geomTerrain** terrain, geomTerrain** water, geomTerrain** grid, int count,
                                     bool surface) {
  if (!m_grid) return false;
  Palettes* p = new Palettes();
  _fillPalettes(*p, !surface);
  for (int r = 0; r < m_rows; ++r)
    for (int c = 0; c < m_columns; ++c) {
      TerrainTile_Core* t = m_grid[r][c];
      // A tile of no known kind stops the recolouring before any chunk is rebuilt. Tiles visited
      // before it keep their new colours.
      if (t->kind > 2) {
        delete p;
        return false;
      }
      _colourTile(t, r, c, *p);
    }
  delete p;
  // The rectangle covers the whole map while the chunks are rebuilt and is then put back, on
  // failure too, so the extent of changes still waiting is not lost.
  const Recti saved = m_terrainDirty;
  m_terrainDirty = Recti{0, 0, getCellCountX(), getCellCountZ()};
  bool ok = true;
  // The grid lines keep their places and their one colour: only the ground
  // and the water are built again.
  for (int i = 0; ok && i < count; ++i)
    ok = _rebuildChunk(terrain ? terrain[i] : nullptr, false) && _rebuildChunk(water ? water[i] : nullptr, true);
  m_terrainDirty = saved;
  if (ok) updateTerrainDisplayLists(terrain, water, grid, count, m_gridShown);
  return ok;
}

}  // namespace Tarnwick
