// The terrain layer: its maps, land and water tests, height and water
// setters, preview records, light, change notification, saved-game blobs
// and the start of a new city's generation.
#include "game/land/tarnwick_goterrainlayer.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "engine/game/enSession.h"
#include "game/city/tarnwick_gocity.h"
#include "game/core/tarnwick_bit1.h"
#include "game/land/tarnwick_gofloralayer.h"
#include "game/land/tarnwick_terraingenerator.h"
#include "game/shell/tarnwick_game.h"
#include "game/shell/tarnwick_profiledata.h"
#include "game/sim/tarnwick_gopollutionlayer.h"
#include "math/RGBAf.h"
#include "platform/gv/gvFileIter.h"
#include "platform/log/logServer.h"
#include "platform/profile/Profile.h"
#include "platform/user/User.h"

namespace Tarnwick {

// name              member           default
HX_CLASS_IMPL_EX(goTerrainLayer, "goTerrainLayer", &Tarnwick::s_typeInfo, &goCityLayer::s_typeInfo, HX_ALLOC, 0) {
  REG_FILE ("EdgeSprite",     EdgeSprite);
  REG_VALUE("GlobalSeaLevel", mGlobalSeaLevel, (uint16_t)0);  REG_FLAGS(VALUE_FLAG_RECORDED);
  REG_VALUE("mWaterAmmount",  mWaterAmmount,   0u);           REG_FLAGS(VALUE_FLAG_RECORDED);
  REG_CHILD_FILTER("Tarnwick::TerrainGenerator", CHILD_FILTER_ALLOW);
  // The mapping fills m_generator when a generator is added as a child; startTerrainGeneration
  // relies on this and checks the pointer after adding.
  REG_CHILD_MAP(nullptr, m_generator);
  REG_INTERFACE(ICityChangeSender);
}

// Stays 0 until _Init sets the real scale.
float goTerrainLayer::mkAltScale = 0.0f;
// Two lights shine down at 45 degrees from opposite sides along x. Their length does not matter,
// as calculateAndSetVertexLight normalises them.
const float goTerrainLayer::mkLightVector[2][3] = {{1.0f, -1.0f, 0.0f}, {-1.0f, -1.0f, 0.0f}};

namespace {

constexpr float kCellSide = 16.0f;
constexpr float kLightStep = 0.05067085f;  // pi / 62: a right angle gives 31

// One bit per cell of a square map, all clear: a side of 64 needs 64 * 64 / 8 = 512 bytes. Tiny
// sides still get one 32-bit word. Returns null when the allocation fails.
uint32_t* newGrid(uint32_t side) {
  const size_t bytes = size_t(side) * side / 8;
  uint32_t* grid = static_cast<uint32_t*>(MemoryManager::Alloc(MEM_OBJECT, bytes ? bytes : 4));
  if (grid) std::memset(grid, 0, bytes ? bytes : 4);
  return grid;
}

// Clearing the pointer matters because other methods take a null grid to mean that there is none.
void freeGrid(uint32_t*& grid) {
  MemoryManager::Free(MEM_OBJECT, grid);
  grid = nullptr;
}

// A loaded map blob: accepted when it is a buffer of n * n bytes.
bool loadSquareBlob(gvFileIter* it, const char* name, CellMap<MEM_OBJECT, uint8_t>& map) {
  const ValueType vt = it->getValueType(name);
  if (vt.type != VAL_BUFFER || vt.getCount() == 0) return false;
  const uint32_t size = vt.getCount();
  // Rounding finds the only possible side, and the product then proves it: 66049 bytes give 257
  // and pass, while 66000 also round to 257 but fail, since 257 * 257 is 66049.
  const uint32_t n = (uint32_t)std::lround(std::sqrt((double)size));
  if (size_t(n) * n != size) {
    TW_LOG_WARNING("^Y'%s' holds %u bytes, not a square map.^^\f", name,
                            size);
    return false;
  }
  if (!map.Create(n, n)) return false;
  if (it->updateValue(name, static_cast<void*>(const_cast<uint8_t*>(map.Data())), size) != GV_READ) {
    // A half-read map must not look loaded, because _Init takes a valid map as proof that the save
    // had one.
    map.Destroy();
    return false;
  }
  return true;
}

}  // namespace

goTerrainLayer::goTerrainLayer()
    : EdgeSprite(-1),
      mGlobalSeaLevel(0),
      mWaterAmmount(0),
      m_generator(nullptr),
      m_seaportMap(nullptr),
      m_scratchGrid(nullptr),
      m_waterCellGrid(nullptr),
      m_deepWaterGrid(nullptr),
      m_blockedGrid(nullptr),
      m_blockedBytes(0),
      m_ready(false),
      m_temporaryMode(false),
      m_savedNotifications(false) {}

// ---------------------------------------------------------------------------
// Queries

void goTerrainLayer::GetVertexAltitude(uint32_t x, uint32_t z, uint8_t& out) const {
  // The visible surface is the higher of ground and water: ground 127 under water 246 gives 246.
  // The caller must keep x and z inside the vertex map.
  const uint8_t dirt = m_dirtMap.At(x, z), water = m_waterTable.At(x, z);
  out = dirt > water ? dirt : water;
}

// Gives 0 to 4. Water level with the ground already counts as wet, and corners outside the map
// count as dry.
uint32_t goTerrainLayer::CellWaterVertCount(uint32_t x, uint32_t z) const {
  uint32_t count = 0;
  for (uint32_t dx = 0; dx < 2; ++dx)
    for (uint32_t dz = 0; dz < 2; ++dz)
      if (InVertexBounds(x + dx, z + dz) && m_waterTable.At(x + dx, z + dz) >= m_dirtMap.At(x + dx, z + dz)) ++count;
  return count;
}

// One wet corner is enough. Before the layer is ready, or for a cell that lacks a corner on the
// map, the answer is false.
bool goTerrainLayer::IsWater(uint32_t x, uint32_t z) const {
  if (!m_ready || !InVertexBounds(x, z) || !InVertexBounds(x + 1, z + 1)) return false;
  return CellWaterVertCount(x, z) > 0;
}

// Unlike IsWater, this needs water strictly above the ground at some corner; a cell where the two
// are merely level is water but not real water.
bool goTerrainLayer::IsRealWater(uint32_t x, uint32_t z) const {
  if (!m_ready || !InVertexBounds(x, z) || !InVertexBounds(x + 1, z + 1)) return false;
  for (uint32_t dx = 0; dx < 2; ++dx)
    for (uint32_t dz = 0; dz < 2; ++dz)
      if (m_waterTable.At(x + dx, z + dz) > m_dirtMap.At(x + dx, z + dz)) return true;
  return false;
}

// Averages the height above sea level over dry vertices only: with the sea at 246 and dry ground
// at 250 and 252 the result is (4 + 6) / 2 = 5. A map without dry land gives 0.
uint8_t goTerrainLayer::GetAverageAltitude() const {
  uint64_t sum = 0, count = 0;
  const int32_t sea = GetGlobalSeaLevel();
  for (uint32_t x = 0; x < VertexCountX(); ++x)
    for (uint32_t z = 0; z < VertexCountZ(); ++z)
      if (m_waterTable.At(x, z) < m_dirtMap.At(x, z)) {
        sum += (uint64_t)(m_dirtMap.At(x, z) - sea);
        ++count;
      }
  return count ? (uint8_t)(sum / count) : 0;
}

// Cells off the map, and every cell while no grid exists, count as not blocked. The grid is
// square, so CellCountX bounds both axes.
bool goTerrainLayer::IsCellBlocked(uint32_t x, uint32_t z) const {
  const uint32_t n = CellCountX();
  if (!m_blockedGrid || x >= n || z >= n) return false;
  return Bit1_PixelTest(m_blockedGrid, n, x, z) != 0;
}

// ---------------------------------------------------------------------------
// Changes

void goTerrainLayer::_markCellsAround(uint32_t x, uint32_t z) {
  const uint32_t cx = CellCountX(), cz = CellCountZ();
  for (uint32_t dx = 0; dx < 2; ++dx)
    for (uint32_t dz = 0; dz < 2; ++dz) {
      // A vertex touches up to four cells, itself and those one step back. At x = 0 stepping back
      // would wrap the unsigned value, so vertex (0, 0) marks only cell (0, 0).
      if (x < dx || z < dz) continue;
      const uint32_t px = x - dx, pz = z - dz;
      // Vertices outnumber cells by one per axis, so the last vertex has no cell of its own index
      // and marks only the ones before it.
      if (px < cx && pz < cz) m_changedMap.At(px, pz) = true;
    }
}

void goTerrainLayer::_clearChangedMap() {
  if (m_changedMap.IsValid()) std::memset(static_cast<void*>(&m_changedMap.At(0, 0)), 0, m_changedMap.ByteSize());
}

bool goTerrainLayer::SetVertexAltitude(uint32_t x, uint32_t z, uint8_t altitude) {
  return SetVertexAltitude(x, z, x, z, altitude);
}

// Both ends of the rectangle are included and must lie on the map. An empty rectangle, or one
// already at this altitude, returns true without light work or events.
bool goTerrainLayer::SetVertexAltitude(uint32_t x1, uint32_t z1, uint32_t x2, uint32_t z2, uint8_t altitude) {
  if (x2 < x1 || z2 < z1) return true;
  bool differed = false;
  for (uint32_t x = x1; x <= x2; ++x)
    for (uint32_t z = z1; z <= z2; ++z) {
      uint8_t& dirt = m_dirtMap.At(x, z);
      if (dirt == altitude) continue;
      differed = true;
      _markCellsAround(x, z);
      // The old height is recorded before it is overwritten; EndTemporaryMode rebuilds the ground
      // from these records.
      if (m_temporaryMode) m_tempMods.prepend(TempMod{0, x, z, dirt});
      dirt = altitude;
    }
  if (!differed) return true;
  // While sending is off neither light nor events follow the change, so whoever turned it off has
  // to bring both up to date if they are needed.
  if (m_sending) {
    const uint32_t lastX = VertexCountX() - 1, lastZ = VertexCountZ() - 1;
    // The rectangle grows by three vertices on each side, cut off at the map's edge: x1 = 10
    // starts at 7, x1 = 2 at 0. Light depends on neighbouring heights, so vertices outside the
    // changed ones need it again too.
    const uint32_t lx = x1 > 3 ? x1 - 3 : 0, lz = z1 > 3 ? z1 - 3 : 0;
    const uint32_t hx = x2 + 3 < lastX ? x2 + 3 : lastX, hz = z2 + 3 < lastZ ? z2 + 3 : lastZ;
    calculateAndSetVertexLight(lx, lz, hx, hz);
    // Only marked cells are announced, so the wider rectangle does not announce untouched ones.
    notifyCellUpdate(lx, lz, hx, hz, true);
  }
  return true;
}

// Sets one vertex and returns true even when the salt mark finds no pollution layer; the height is
// stored all the same.
bool goTerrainLayer::SetWaterTable(uint32_t x, uint32_t z, uint8_t height, bool salt) {
  m_waterTable.At(x, z) = height;
  // Counts only water standing above the ground, not water level with it.
  if (m_dirtMap.At(x, z) < height) ++mWaterAmmount;
  if (salt) {
    // The pollution layer keeps the salt marks, one per cell around the vertex.
    goPollutionLayer* pollution = m_city ? m_city->m_pollutionLayer : nullptr;
    if (!pollution)
      TW_LOG_WARNING("^YCannot store salt water information^^\f");
    else
      for (uint32_t dx = 0; dx < 2; ++dx)
        for (uint32_t dz = 0; dz < 2; ++dz)
          if (x >= dx && z >= dz && InCellBounds(x - dx, z - dz)) pollution->SetIsSaltWater(x - dx, z - dz, true);
  }
  if (m_sending) notifyCellUpdate(x, z, x, z, true);
  return true;
}

bool goTerrainLayer::SetWaterTable(uint32_t x1, uint32_t z1, uint32_t x2, uint32_t z2, uint8_t height) {
  if (x2 < x1 || z2 < z1) return true;
  bool differed = false;
  for (uint32_t x = x1; x <= x2; ++x)
    for (uint32_t z = z1; z <= z2; ++z)
      if (m_waterTable.At(x, z) != height) {
        differed = true;
        // Marked before the fill below, while the old heights can still be compared.
        _markCellsAround(x, z);
      }
  if (!differed) return true;
  // Heights along z are contiguous within a column, so each x takes one fill; z1 = 3 to z2 = 7
  // writes 5 bytes.
  for (uint32_t x = x1; x <= x2; ++x) std::memset(m_waterTable.Column(x) + z1, height, z2 - z1 + 1);
  if (m_sending) notifyCellUpdate(x1, z1, x2, z2, true);
  return true;
}

// Resets every vertex to the new level, so any height set earlier through SetWaterTable is lost.
// Before the water map exists only the number is kept.
void goTerrainLayer::SetGlobalSeaLevel(uint16_t level) {
  mGlobalSeaLevel = level;
  if (!m_waterTable.IsValid()) return;
  std::memset(&m_waterTable.At(0, 0), (uint8_t)(level & 0xFF), m_waterTable.ByteSize());
  // No cells were marked, so the whole map is announced as one range instead of by its marks.
  if (m_sending) notifyCellUpdate(0, 0, VertexCountX() - 1, VertexCountZ() - 1, false);
}

// The top three bits of the level become the density: 32 to 63 give 1 and 255 gives 7, while
// anything below 32 plants nothing. True means that planting was tried, as the flora layer's own
// answer is not passed on.
bool goTerrainLayer::InitFloraLevel(uint32_t x, uint32_t z, uint8_t level) {
  if (!m_city || !m_city->GetFloraLayer() || level < 32) return false;
  m_city->GetFloraLayer()->SetFloraDensity(cTW3CityCoord(int32_t(x) * 256, int32_t(z) * 256, 0), (level >> 5) & 7);
  return true;
}

// Ignored during a preview, because EndTemporaryMode has no record from which to undo a blocked
// cell.
void goTerrainLayer::BlockCell(uint32_t x, uint32_t z, bool blocked) {
  const uint32_t n = CellCountX();
  if (m_temporaryMode || !m_blockedGrid || x >= n || z >= n) return;
  if (blocked)
    Bit1_PixelSet(m_blockedGrid, n, x, z);
  else
    Bit1_PixelClear(m_blockedGrid, n, x, z);
}

// ---------------------------------------------------------------------------
// Previews

void goTerrainLayer::BeginTemporaryMode() {
  // Previews do not nest: a second call would save the flag that the first one has already
  // switched off, and sending would stay off afterwards.
  m_savedNotifications = m_sending;
  m_sending = false;
  m_temporaryMode = true;
}

void goTerrainLayer::EndTemporaryMode() {
  if (!m_temporaryMode) return;
  // Must be cleared before the replay, or SetVertexAltitude would add new records to the very list
  // being walked. Sending is still off, so the replay raises no events.
  m_temporaryMode = false;
  // The records are kept newest first: replaying them in that order leaves a
  // vertex changed several times at its oldest record.
  if (m_dirtMap.IsValid())
    for (auto* n = m_tempMods.getFirst(); n; n = n->next)
      if (n->value.kind == 0 && InVertexBounds(n->value.x, n->value.z))
        SetVertexAltitude(n->value.x, n->value.z, n->value.altitude);
  // A vertex taken from 100 to 110 and then to 120 has left the records 110 and 100; replayed in
  // that order it ends at 100.
  m_tempMods.clear();
  _clearChangedMap();
  if (m_savedNotifications) m_sending = true;
}

// During a preview the flag is left alone, since BeginTemporaryMode has already saved and cleared
// it.
void goTerrainLayer::_beginBatch() {
  if (!m_temporaryMode) m_sending = false;
}

// Turns sending on without restoring an earlier state and announces nothing itself, so changes
// made in the batch still have to be announced by the caller.
void goTerrainLayer::_endBatch() {
  if (!m_temporaryMode) m_sending = true;
}

// ---------------------------------------------------------------------------
// Notification and light

void goTerrainLayer::_dispatchCityChangeEvent(const geCityChange* event) {
  // The posted event is const; the dispatch stamps its source on a copy.
  if (const auto* one = hxCast<const geCellChanged>(event)) {
    geCellChanged copy(one->x, one->z);
    _dispatchGameEvent(&copy);
  } else if (const auto* rect = hxCast<const geCellsChanged>(event)) {
    geCellsChanged copy(rect->x0, rect->z0, rect->x1, rect->z1);
    _dispatchGameEvent(&copy);
  } else {
    // Any event that is neither a single cell nor a rectangle is passed on as a change of the
    // whole map.
    geAllCellsChanged copy;
    _dispatchGameEvent(&copy);
  }
}

void goTerrainLayer::notifyCellUpdate(uint32_t x1, uint32_t z1, uint32_t x2, uint32_t z2, bool changedOnly) {
  const uint32_t cx = CellCountX(), cz = CellCountZ();
  // Without cells the subtractions below would wrap to huge values.
  if (cx == 0 || cz == 0) return;
  if (x2 > cx - 1) x2 = cx - 1;
  if (z2 > cz - 1) z2 = cz - 1;
  // The arguments are vertices, and a vertex also borders the cell before it: vertex 5 alone
  // covers cells 4 and 5.
  if (x1 > 0) --x1;
  if (z1 > 0) --z1;
  if (!changedOnly) {
    // One event covers the whole range here; otherwise each marked cell gets an event of its own.
    PostCellChanged(x1, z1, x2, z2);
    return;
  }
  for (uint32_t x = x1; x <= x2; ++x)
    for (uint32_t z = z1; z <= z2; ++z)
      if (m_changedMap.At(x, z)) PostCellChanged(x, z);
}

void goTerrainLayer::getVertexNormal(float a, float s, const uint8_t h[5], float out[3]) {
  // h: self, z+1, x+1, z-1, x-1
  out[0] = a * s * (float)((int)h[4] - (int)h[2]) / 2.0f;
  // The result is not of unit length. Flat ground with a = 16 gives (0, 256, 0); ground rising one
  // step per cell towards +x at scale 3.266 gives x = 16 * 3.266 * -2 / 2, about -52, leaning away
  // from the rise.
  out[1] = a * a;
  out[2] = a * s * (float)((int)h[3] - (int)h[1]) / 2.0f;
}

void goTerrainLayer::calculateAndSetVertexLight(uint32_t x1, uint32_t z1, uint32_t x2, uint32_t z2) {
  if (!m_lightMap.IsValid()) return;
  const uint32_t vx = VertexCountX(), vz = VertexCountZ();
  const float s = AltitudeScale();
  float lights[2][3];
  for (int i = 0; i < 2; ++i) {
    const float* l = mkLightVector[i];
    const float len = std::sqrt(l[0] * l[0] + l[1] * l[1] + l[2] * l[2]);
    // Negated so that the vector points towards the light, as the dot product with the surface
    // normal requires.
    for (int k = 0; k < 3; ++k) lights[i][k] = len > 0.0f ? -l[k] / len : 0.0f;
  }
  auto mirror = [](int c, int n) {
    // Continues the slope past the map's edge: a vertex at 100 with an inner neighbour at 90 gets
    // 110 for the missing one. The result is held within 0 to 255.
    const int m = 2 * c - n;
    return (uint8_t)(m < 0 ? 0 : m > 255 ? 255 : m);
  };
  // Ranges past the last vertex are simply cut off here, so the upper ends may overshoot.
  for (uint32_t x = x1; x <= x2 && x < vx; ++x)
    for (uint32_t z = z1; z <= z2 && z < vz; ++z) {
      uint8_t h[5];
      const int c = m_dirtMap.At(x, z);
      h[0] = (uint8_t)c;
      const bool hasZp = z + 1 < vz, hasXp = x + 1 < vx, hasZm = z > 0, hasXm = x > 0;
      // A missing neighbour is mirrored from the opposite one; with neither present the vertex's
      // own height makes that axis flat.
      h[1] = hasZp ? m_dirtMap.At(x, z + 1) : hasZm ? mirror(c, m_dirtMap.At(x, z - 1)) : (uint8_t)c;
      h[2] = hasXp ? m_dirtMap.At(x + 1, z) : hasXm ? mirror(c, m_dirtMap.At(x - 1, z)) : (uint8_t)c;
      h[3] = hasZm ? m_dirtMap.At(x, z - 1) : hasZp ? mirror(c, m_dirtMap.At(x, z + 1)) : (uint8_t)c;
      h[4] = hasXm ? m_dirtMap.At(x - 1, z) : hasXp ? mirror(c, m_dirtMap.At(x + 1, z)) : (uint8_t)c;
      float n[3];
      getVertexNormal(kCellSide, s, h, n);
      const float len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
      int best = 0;
      for (int i = 0; i < 2; ++i) {
        float d = len > 0.0f ? (n[0] * lights[i][0] + n[1] * lights[i][1] + n[2] * lights[i][2]) / len : 0.0f;
        // Written as a negated test so that a NaN also becomes 0.
        if (!(d > 0.0f)) d = 0.0f;
        if (d > 1.0f) d = 1.0f;
        const int v = (int)(std::acos(d) / kLightStep);
        // The larger angle of the two lights wins, so higher values mean ground turned further
        // from a light. Flat ground lies 45 degrees from both: 0.785 / 0.0507 is 15.5, stored as
        // 15.
        if (v > best) best = v;
      }
      m_lightMap.At(x, z) = (uint8_t)(best > 31 ? 31 : best);
    }
}

// ---------------------------------------------------------------------------
// Rendering support

void goTerrainLayer::getLandColor(uint32_t x, uint32_t z, uint8_t palette, RGBAf& out) const {
  // Row 256 is ground level with the water. Land 10 above it uses row 246, and ground 10 below it
  // uses row 266, which is why the row needs 16 bits.
  const int row = 256 - ((int)m_dirtMap.At(x, z) - (int)m_waterTable.At(x, z));
  if (m_city)
    m_city->getColorFromPalette(palette & 0x3f, (uint16_t)row, (uint8_t)(m_lightMap.At(x, z) >> 1), out);
  else
    out = RGBAf{0.0f, 0.0f, 0.0f, 0.0f};
}

void goTerrainLayer::getWaterColor(uint32_t x, uint32_t z, uint8_t palette, RGBAf& out) const {
  _waterColor(x, z, palette, true, out);
}

// The water palette row is the depth; salt water (the pollution layer's mark
// on the cell before the vertex) lies 32 rows deeper, at most 255.
void goTerrainLayer::_waterColor(uint32_t x, uint32_t z, uint8_t palette, bool saltShift, RGBAf& out) const {
  const int depth = (int)m_waterTable.At(x, z) - (int)m_dirtMap.At(x, z);
  // Ground at or above the water uses row 0 and gets no salt shift.
  int row = depth > 0 ? depth : 0;
  const goPollutionLayer* pollution = m_city ? m_city->m_pollutionLayer : nullptr;
  if (saltShift && depth > 0 && pollution && pollution->IsSaltWater(x > 0 ? x - 1 : 0, z > 0 ? z - 1 : 0))
    row = row + 32 < 255 ? row + 32 : 255;
  // Palettes 5, 6 and 7, which getTerrainTile picks for seasons 1 to 3, have water counterparts 10
  // to 12; every other palette uses 9.
  const uint8_t waterPalette = palette == 5 ? 10 : palette == 6 ? 11 : palette == 7 ? 12 : 9;
  if (m_city)
    m_city->getColorFromPalette(waterPalette, (uint16_t)row, 0, out);
  else
    out = RGBAf{0.0f, 0.0f, 0.0f, 0.0f};
}

// Ground strictly above the water gets the land colour. Otherwise the water colour is used without
// the salt shift, so depth 10 stays at row 10 even in a salt cell.
void goTerrainLayer::getShoreColor(uint32_t x, uint32_t z, uint8_t palette, RGBAf& out) const {
  if (m_dirtMap.At(x, z) > m_waterTable.At(x, z))
    getLandColor(x, z, palette, out);
  else
    _waterColor(x, z, palette, false, out);
}

// The number of wet corners decides the kind: none gives 0, one to three give 1, and four give 2.
// With landOnly the water is ignored, so a flooded cell also comes out as kind 0 at its ground
// height.
bool goTerrainLayer::getTerrainTile(uint32_t x, uint32_t z, bool landOnly, TerrainTile_Core& tile, uint16_t value,
                                    int season) const {
  const uint8_t landPalette = season == 1 ? 5 : season == 2 ? 6 : season == 3 ? 7 : 4;
  const uint32_t wet = landOnly ? 0 : CellWaterVertCount(x, z);
  if (wet == 4) {
    tile.kind = 2;
    tile.altitude = m_waterTable.At(x, z);
    tile.palette = landPalette;
  } else if (wet > 0) {
    tile.kind = 1;
    // A partly wet cell takes the higher of ground and water at its first corner.
    GetVertexAltitude(x, z, tile.altitude);
    tile.palette = landPalette;
  } else {
    tile.kind = 0;
    tile.altitude = m_dirtMap.At(x, z);
    tile.palette = landOnly ? 8 : landPalette;
  }
  tile.value = value;
  tile.mark1 = 0xFFFF;
  return true;
}

// Sets the position and starting values that getTerrainTile leaves alone, apart from the palette,
// which both write. Run after getTerrainTile, it would replace the seasonal palette with 7.
void goTerrainLayer::setupNewTile(uint32_t x, uint32_t z, TerrainTile_Core& tile) const {
  tile.x = (uint16_t)x;
  tile.z = (uint16_t)z;
  tile.palette = 7;
  tile.mark2 = 0xFFFF;
}

// ---------------------------------------------------------------------------
// Life cycle

bool goTerrainLayer::_Init(bool newCity) {
  // Off while the maps are built, and turned on again only at the end; a failed _Init leaves the
  // layer silent and not ready.
  m_sending = false;
  mkAltScale = 3.266f;
  // A loaded city needs its maps before this point: _postLoadObject reads them, and a map it could
  // not read is invalid here.
  if (!newCity && !m_dirtMap.IsValid()) {
    TW_LOG_ERROR("^RThe saved city has no \"VertexMap\".^^\f");
    return false;
  }
  if (!newCity && !m_waterTable.IsValid()) {
    TW_LOG_ERROR("^RThe saved city has no \"WaterTable\".^^\f");
    return false;
  }
  uint32_t cellsX = m_city ? m_city->CellCountX() : 0, cellsZ = m_city ? m_city->CellCountZ() : 0;
  if (!newCity) {
    // For a loaded city the saved map decides the size, not the city object: 257 vertices a side
    // mean 256 cells.
    cellsX = m_dirtMap.Width() - 1;
    cellsZ = m_dirtMap.Height() - 1;
    if (m_waterTable.Width() != m_dirtMap.Width() || m_waterTable.Height() != m_dirtMap.Height()) {
      TW_LOG_ERROR("^RThe saved \"WaterTable\" and \"VertexMap\" differ in size.^^\f");
      return false;
    }
  }
  if (cellsX == 0 || cellsZ == 0) {
    TW_LOG_ERROR("^RThe city has no size.^^\f");
    return false;
  }
  if (!m_changedMap.Create(cellsX, cellsZ)) return false;
  if (newCity) {
    if (!m_dirtMap.Create(cellsX + 1, cellsZ + 1)) return false;
    // A new city starts with flat ground at 127 under water at 246, so everything is submerged
    // until the heights change.
    std::memset(&m_dirtMap.At(0, 0), 127, m_dirtMap.ByteSize());
  }
  freeGrid(m_scratchGrid);
  freeGrid(m_waterCellGrid);
  freeGrid(m_deepWaterGrid);
  m_scratchGrid = newGrid(cellsX);
  m_waterCellGrid = newGrid(cellsX);
  m_deepWaterGrid = newGrid(cellsX);
  // A loaded city keeps the blocked cells it saved: piers and marinas do not
  // mark theirs again as they come back (bridge spans do, which changes
  // nothing). A new city, or a save without a fitting grid, starts clear.
  if (newCity || !m_blockedGrid || m_blockedBytes != cellsX * cellsZ / 8) {
    freeGrid(m_blockedGrid);
    m_blockedGrid = newGrid(cellsX);
  }
  // The size describes only a freshly loaded grid, so it is used up here.
  m_blockedBytes = 0;
  if (!m_scratchGrid || !m_waterCellGrid || !m_deepWaterGrid || !m_blockedGrid) return false;
  if (newCity) {
    mGlobalSeaLevel = 246;
    if (!m_waterTable.Create(cellsX + 1, cellsZ + 1)) return false;
    std::memset(&m_waterTable.At(0, 0), 246, m_waterTable.ByteSize());
  }
  if (!m_lightMap.Create(cellsX + 2, cellsZ + 2)) return false;
  // A save's seaport distances come back as they were; without them the
  // first question rebuilds them.
  MemoryManager::Free(MEM_OBJECT, m_seaportMap);
  m_seaportMap = nullptr;
  if (!newCity && !m_savedSeaportMap.empty()) {
    // The distances hold one value per cell, so 256 by 256 cells need exactly 65536 entries. Any
    // other count fails the load instead of being read with a wrong stride.
    if (m_savedSeaportMap.size() != size_t(cellsX) * cellsZ) {
      TW_LOG_ERROR("^R'SeaportMap' does not fit the city: the save is corrupt.^^\f");
      m_savedSeaportMap.clear();
      return false;
    }
    m_seaportMap = static_cast<uint16_t*>(MemoryManager::Alloc(MEM_OBJECT, m_savedSeaportMap.size() * sizeof(uint16_t)));
    if (!m_seaportMap) return false;
    std::memcpy(m_seaportMap, m_savedSeaportMap.data(), m_savedSeaportMap.size() * sizeof(uint16_t));
  }
  m_savedSeaportMap.clear();
  m_ready = true;
  // The light map is not among the saved blobs, so a loaded city computes it from the ground.
  if (!newCity) calculateAndSetVertexLight(0, 0, VertexCountX() - 1, VertexCountZ() - 1);
  m_sending = true;
  return true;
}

// The generator is needed only until the simulation starts. After this call isTerrainReady finds
// none and reports a failure, so polling has to be finished by then.
bool goTerrainLayer::SimulationBegin() {
  if (m_generator) {
    TerrainGenerator* generator = m_generator;
    // Cleared before destruction so that the member never points at a destroyed generator.
    m_generator = nullptr;
    generator->destroy();
  }
  return true;
}

void goTerrainLayer::_releaseMaps() {
  m_dirtMap.Destroy();
  m_lightMap.Destroy();
  m_waterTable.Destroy();
  m_changedMap.Destroy();
  MemoryManager::Free(MEM_OBJECT, m_seaportMap);
  m_seaportMap = nullptr;
  freeGrid(m_scratchGrid);
  freeGrid(m_waterCellGrid);
  freeGrid(m_deepWaterGrid);
  freeGrid(m_blockedGrid);
  m_tempMods.clear();
  // With the maps gone, IsWater and IsRealWater must answer false rather than read them.
  m_ready = false;
}

void goTerrainLayer::destroy() {
  _releaseMaps();
  goCityLayer::destroy();
}

// ---------------------------------------------------------------------------
// Generation

bool goTerrainLayer::startTerrainGeneration() {
  // SetWaterTable counts upwards only, so each generation has to start from zero.
  mWaterAmmount = 0;
  if (!m_generator) {
    TerrainGenerator* generator = new TerrainGenerator;
    // The pointer is tested as well, because the child mapping and not this method assigns it.
    if (!generator || !_addDisposableChild(generator, nullptr) || !m_generator) {
      // Once adopted, the generator belongs to the layer; only one that found no parent is
      // destroyed here.
      if (generator && generator->getParent() != this) generator->destroy();
      TW_LOG_ERROR("^RThe terrain generator cannot be added.^^\f");
      return false;
    }
  }
  const bool wasSending = m_sending;
  // Sending stays off while the generator runs, and isTerrainReady turns it back on when the work
  // has ended.
  m_sending = false;
  const Game* game = findAncestor<Game>();
  const enSession* session = game ? game->getSession() : nullptr;
  const User* user = session ? session->getUser() : nullptr;
  const Profile* profile = user ? user->getProfile() : nullptr;
  ProfileData* data = profile ? hxCast<ProfileData>(profile->getData()) : nullptr;
  if (!data) {
    // Nothing will be generated: the layer goes on announcing its changes.
    m_sending = wasSending;
    TW_LOG_ERROR("^RThe player's profile data is missing.^^\f");
    return false;
  }
  // These values apply when the profile holds no game mode record.
  int32_t waterLevel = 64, mountainLevel = 64, floraLevel = 64;
  uint32_t structure = TerrainGenerator::kDefaultWaterStructure;
  if (const auto* mode = data->findChild<ProfileData::GameMode_Tarnwick>()) {
    waterLevel = mode->m_waterLevel;
    structure = mode->m_waterStructure;
    mountainLevel = mode->m_mountainLevel;
    floraLevel = mode->m_floraLevel;
  }
  m_generator->m_waterStructure = structure;
  // Only the low byte counts, so the settings lie within 0 to 255.
  m_generator->m_mountainLevel = mountainLevel & 0xFF;
  m_generator->m_floraLevel = floraLevel & 0xFF;
  int32_t water = waterLevel & 0xFF;
  // For these structures the water is cut to four fifths: the default 64 becomes 51.2, stored as
  // 51.
  if (structure & 0x4F) water = (int32_t)((float)water * 0.8f);
  // Like the other settings, this has to be in place before startThread, because the thread may
  // read it at once.
  m_generator->m_waterLevelSetting = water;
  if (!m_generator->startThread()) {
    // The generator reports the failure to the poll; nothing more to do here.
    TW_LOG_ERROR("^RThe generator's thread did not start.^^\f");
  }
  return true;
}

// True means that the generation has ended, not that it succeeded; the caller must look at failed
// as well.
bool goTerrainLayer::isTerrainReady(bool& failed) {
  failed = false;
  if (!m_generator) {
    // Without a generator there is nothing to wait for, so the poll ends with a failure instead of
    // going on forever.
    failed = true;
    m_sending = true;
    return true;
  }
  bool genFailed = false;
  // Still running: sending remains off and the caller asks again later.
  if (!m_generator->isThreadReady(genFailed)) return false;
  m_sending = true;
  failed = genFailed;
  return true;
}

// ---------------------------------------------------------------------------
// Saved games

bool goTerrainLayer::_postSaveObject(gvFileIter* it, objSerial* reference, bool settings) {
  // In saving, updateValue must answer GV_WRITE; any other result ends the save with a failure.
  if (m_dirtMap.IsValid() &&
      it->updateValue("VertexMap", static_cast<void*>(const_cast<uint8_t*>(m_dirtMap.Data())), (uint32_t)m_dirtMap.ByteSize()) != GV_WRITE)
    return false;
  if (m_waterTable.IsValid() && it->updateValue("WaterTable", static_cast<void*>(const_cast<uint8_t*>(m_waterTable.Data())),
                                                (uint32_t)m_waterTable.ByteSize()) != GV_WRITE)
    return false;
  if (m_blockedGrid) {
    const uint32_t n = CellCountX();
    const uint32_t words = n * n / 32;
    if (words) {
      uint8_t* bytes = static_cast<uint8_t*>(MemoryManager::Alloc(MEM_TEMP, words * 4));
      if (!bytes) return false;
      // Each word is written lowest byte first whatever the machine's own order, so a save reads
      // the same everywhere. For 256 by 256 cells that makes 2048 words, or 8192 bytes.
      for (uint32_t i = 0; i < words; ++i)
        for (uint32_t b = 0; b < 4; ++b) bytes[i * 4 + b] = (uint8_t)(m_blockedGrid[i] >> (8 * b));
      const bool ok = it->updateValue("BadWater", static_cast<void*>(bytes), words * 4) == GV_WRITE;
      MemoryManager::Free(MEM_TEMP, bytes);
      if (!ok) return false;
    }
  }
  // The seaport distances as the last development pass left them (16-bit
  // little-endian per cell): a reload's seaports grow as the live city's do.
  if (m_seaportMap && !settings) {
    const uint32_t n = CellCountX();
    std::vector<uint8_t> bytes(size_t(n) * n * 2);
    for (size_t i = 0; i < size_t(n) * n; ++i) {
      bytes[2 * i] = uint8_t(m_seaportMap[i]);
      bytes[2 * i + 1] = uint8_t(m_seaportMap[i] >> 8);
    }
    if (it->updateValue("SeaportMap", static_cast<void*>(bytes.data()), uint32_t(bytes.size())) != GV_WRITE) return false;
  }
  return goCityLayer::_postSaveObject(it, reference, settings);
}

bool goTerrainLayer::_postLoadObject(gvFileIter* it, bool settings) {
  if (!settings) {
    // The maps are replaced below, so the layer counts as not ready until _Init has checked them.
    m_ready = false;
    // A missing or malformed map does not fail the load here; it is left invalid, and _Init then
    // reports it by name.
    if (!loadSquareBlob(it, "VertexMap", m_dirtMap)) m_dirtMap.Destroy();
    if (!loadSquareBlob(it, "WaterTable", m_waterTable)) m_waterTable.Destroy();
    freeGrid(m_blockedGrid);
    m_blockedBytes = 0;
    const ValueType vt = it->getValueType("BadWater");
    if (vt.type == VAL_BUFFER && vt.getCount() > 0) {
      const uint32_t size = vt.getCount();
      uint8_t* bytes = static_cast<uint8_t*>(MemoryManager::Alloc(MEM_TEMP, size));
      // Rounded up to whole words: 10 bytes take 3 words, and clearing the grid below leaves the
      // spare bits unblocked.
      const uint32_t words = (size + 3) / 4;
      m_blockedGrid = static_cast<uint32_t*>(MemoryManager::Alloc(MEM_OBJECT, words * 4));
      if (bytes && m_blockedGrid && it->updateValue("BadWater", static_cast<void*>(bytes), size) == GV_READ) {
        std::memset(m_blockedGrid, 0, words * 4);
        // Reverses the byte order of the save: byte 5 goes to word 1, shifted by 8 bits.
        for (uint32_t i = 0; i < size; ++i) m_blockedGrid[i / 4] |= (uint32_t)bytes[i] << (8 * (i % 4));
        // Kept so that CheckLoadedBlobs and _Init can compare the grid with the city's size.
        m_blockedBytes = size;
      } else {
        // An unreadable grid is not fatal, since _Init then creates a clear one.
        freeGrid(m_blockedGrid);
      }
      MemoryManager::Free(MEM_TEMP, bytes);
    }
    m_savedSeaportMap.clear();
    const ValueType seaport = it->getValueType("SeaportMap");
    // A save without this entry is accepted. One that is present but of another type, empty, odd
    // in length or unreadable fails the load.
    if (seaport.type != VAL_UNKNOWN) {
      std::vector<uint8_t> bytes(seaport.type == VAL_BUFFER ? seaport.getCount() : 0);
      if (bytes.empty() || bytes.size() % 2 ||
          it->updateValue("SeaportMap", static_cast<void*>(bytes.data()), uint32_t(bytes.size())) != GV_READ) {
        TW_LOG_ERROR("^R'SeaportMap' could not be read: the save is corrupt.^^\f");
        return false;
      }
      // Held aside until _Init, which checks the count against the map's size before copying it to
      // the live array.
      m_savedSeaportMap.resize(bytes.size() / 2);
      for (size_t i = 0; i < m_savedSeaportMap.size(); ++i)
        m_savedSeaportMap[i] = uint16_t(bytes[2 * i] | bytes[2 * i + 1] << 8);
    }
  }
  return goCityLayer::_postLoadObject(it, settings);
}

// Meant for the time between loading and _Init, as _Init resets m_blockedBytes and the grid's size
// could no longer be checked. The reason is written only when a buffer is given.
bool goTerrainLayer::CheckLoadedBlobs(uint32_t cellsX, uint32_t cellsZ, char* why, unsigned long size) const {
  // A layer that read no terrain at all is not a size mismatch: its
  // initialisation reports the missing maps.
  if (!m_dirtMap.IsValid() && !m_waterTable.IsValid() && !m_blockedBytes) return true;
  // Heights lie on cell corners, so each axis has one more vertex than cells: 256 cells need 257
  // by 257 bytes.
  const uint32_t vx = cellsX + 1, vz = cellsZ + 1;
  const CellMap<MEM_OBJECT, uint8_t>* maps[2] = {&m_dirtMap, &m_waterTable};
  const char* names[2] = {"VertexMap", "WaterTable"};
  for (int i = 0; i < 2; ++i)
    if (!maps[i]->IsValid() || maps[i]->Width() != vx || maps[i]->Height() != vz) {
      if (why && size) std::snprintf(why, size, "terrain \"%s\" of %zu bytes for a city of %u by %u cells", names[i],
                                     maps[i]->ByteSize(), cellsX, cellsZ);
      return false;
    }
  // A size of 0 means that no grid was loaded, which is allowed. Otherwise one bit per cell is
  // expected, so 256 by 256 cells need 8192 bytes.
  if (m_blockedBytes && m_blockedBytes != cellsX * cellsZ / 8) {
    if (why && size)
      std::snprintf(why, size, "terrain \"BadWater\" of %u bytes for a city of %u by %u cells", m_blockedBytes, cellsX,
                    cellsZ);
    return false;
  }
  return true;
}

}  // namespace Tarnwick
