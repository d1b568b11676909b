// The terrain generator of a new city: its steps in their fixed draw order,
// the worker thread that computes the maps and the main-thread write-back.
#include "game/land/tarnwick_terraingenerator.h"

#include <algorithm>
#include <cmath>

#include "game/city/tarnwick_gocity.h"
#include "game/core/tarnwick_random.h"
#include "game/land/tarnwick_goterrainlayer.h"
#include "platform/log/logServer.h"
#include "platform/memory/MemoryManager.h"
#include "platform/system/Timer.h"
#include "platform_linux/iPhoneRandomSeed.h"

namespace Tarnwick {

const cvtFlags TerrainGenerator::cvt_e_WaterStructure({{"kFlagShoreNW", kFlagShoreNW},
                                                       {"kFlagShoreSW", kFlagShoreSW},
                                                       {"kFlagShoreSE", kFlagShoreSE},
                                                       {"kFlagShoreNE", kFlagShoreNE},
                                                       {"kFlagRiverSWNE", kFlagRiverSWNE},
                                                       {"kFlagRiverSENW", kFlagRiverSENW},
                                                       {"kFlagLake", kFlagLake},
                                                       {"kFlagMountain", kFlagMountain}});
// The registration takes the default by address, which an enum constant does not have.
static const uint32_t s_defaultWaterStructure = TerrainGenerator::kDefaultWaterStructure;

HX_CLASS_IMPL_EX(TerrainGenerator, "TerrainGenerator", &Tarnwick::s_typeInfo, &objNode::s_typeInfo, HX_ALLOC, 4) {
  // name              member               default
  REG_VALUE ("MountainLevel",  m_mountainLevel,     64);
  REG_VALUE ("WaterLevel",     m_waterLevelSetting, 64);
  REG_VALUE ("FloraLevel",     m_floraLevel,        64);
  REG_CUSTOM("WaterStructure", m_waterStructure,    TerrainGenerator::cvt_e_WaterStructure, &s_defaultWaterStructure);
}

// Static, so generators share one state. _generateRandom reseeds it before its first draw, which
// makes a map repeatable from its seed, size and settings.
RandomState TerrainGenerator::s_dirtRandom;

namespace {

// Samples along the river's curve. This is far more than a course across a usual map needs, so
// neighbouring samples often fall on the same vertex and _createRivers skips the repeats.
constexpr int kRiverPoints = 1024;

// The lower bound matters beyond looks: a height of 0 marks a vertex that subdivision has not set
// yet, so no generated height may be 0.
int32_t clampHeight(int32_t h) { return std::clamp(h, 16, 240); }

// The four shore edges in their walking order: the flag, whether the edge
// runs along x (a fixed z) and whether it lies on the far side.
struct ShoreEdge {
  uint32_t flag;
  bool alongX;
  bool far;
};
// _fixShores draws random numbers edge by edge in this order, so reordering the rows changes the
// land that a seed gives when several shores are set.
constexpr ShoreEdge kShoreEdges[4] = {
    {TerrainGenerator::kFlagShoreNW, true, false},
    {TerrainGenerator::kFlagShoreSW, false, true},
    {TerrainGenerator::kFlagShoreSE, true, true},
    {TerrainGenerator::kFlagShoreNE, false, false},
};

struct RiverPoint {
  int32_t x, z;
};

}  // namespace

// The four setting defaults repeat those of the registration above; change both together.
TerrainGenerator::TerrainGenerator()
    : m_mountainLevel(64),
      m_waterLevelSetting(64),
      m_floraLevel(64),
      m_waterStructure(kDefaultWaterStructure),
      m_vertexCountX(0),
      m_vertexCountZ(0),
      m_waterLevel(0),
      m_done(0),
      m_failed(0),
      m_applyPending(false),
      m_cellCountX(0),
      m_cellCountZ(0),
      m_seed(0),
      m_hasSeed(false) {}

// The worker writes into this object's maps and flags, so it must have ended before the members go
// away.
TerrainGenerator::~TerrainGenerator() { m_thread.join(); }

void TerrainGenerator::_releaseMaps() {
  m_dirt.Destroy();
  m_water.Destroy();
  m_flora.Destroy();
  m_salt.Destroy();
}

void TerrainGenerator::destroy() {
  // The join comes first because the worker may still be filling the maps released next.
  m_thread.join();
  _releaseMaps();
  objNode::destroy();
}

// --- thread ----------------------------------------------------------------

void TerrainGenerator::_finish(bool failed) {
  // The three flags change under one lock, so a poll cannot see the work done with the result of
  // an earlier run. A failed run leaves nothing pending to write.
  MutexLock lock(m_mutex);
  m_applyPending = !failed;
  m_failed = failed ? 1 : 0;
  m_done = 1;
}

bool TerrainGenerator::startThread() {
  m_thread.join();  // a finished earlier run
  {
    // Cleared before the new thread exists; otherwise a poll could take the previous run's done
    // flag for this one.
    MutexLock lock(m_mutex);
    m_done = 0;
    m_failed = 0;
    m_applyPending = false;
  }
  goTerrainLayer* layer = findAncestor<goTerrainLayer>();
  goCity* city = layer ? layer->GetCity() : nullptr;
  if (!city || city->CellCountX() == 0 || city->CellCountZ() == 0) {
    TW_LOG_ERROR("^RNo city to generate the terrain of.^^\f");
    _finish(true);
    return false;
  }
  m_cellCountX = city->CellCountX();
  m_cellCountZ = city->CellCountZ();
  const int error = m_thread.startLoad(&TerrainGenerator::__s_threadCb, this);
  if (error != 0) {
    TW_LOG_ERROR("^RThe generator thread cannot be started (error %d).^^\f",
                          error);
    _finish(true);
    return false;
  }
  return true;
}

int TerrainGenerator::__s_threadCb(void* generator) {
  Thread::setName("TerrainGenerator");
  return static_cast<TerrainGenerator*>(generator)->_doThreadWork() ? 0 : 1;
}

bool TerrainGenerator::_doThreadWork() {
  // A seed given through SetSeed stays in force for later runs too, since m_hasSeed is not cleared
  // here.
  const uint32_t seed = m_hasSeed ? m_seed : iphone_randomSeed();
  const bool ok = Generate(m_cellCountX, m_cellCountZ, seed);
  // Must stay the last step: once done is set, the main thread may go on to read the maps.
  _finish(!ok);
  return ok;
}

bool TerrainGenerator::isThreadReady(bool& failed) {
  bool apply = false;
  {
    MutexLock lock(m_mutex);
    failed = m_failed != 0;
    if (!m_done) return false;
    apply = m_applyPending;
    // Taking the pending flag under the lock makes the write-back happen once per run; later polls
    // only return the recorded result. The lock is released before the long work below.
    m_applyPending = false;
  }
  if (apply) {
    // The worker sets done shortly before it returns, so it can still be on its way out here.
    m_thread.join();
    const bool ok = _apply();
    MutexLock lock(m_mutex);
    // A failed write-back turns a successful computation into a failed run, and later polls report
    // it as well.
    if (!ok) m_failed = 1;
    failed = m_failed != 0;
  }
  return true;
}

bool TerrainGenerator::_apply() {
  // Looked up again, because the layer or city found by startThread may have gone while the worker
  // ran.
  goTerrainLayer* layer = findAncestor<goTerrainLayer>();
  goCity* city = layer ? layer->GetCity() : nullptr;
  if (!city) {
    TW_LOG_ERROR("^RThe terrain layer or its city is gone.^^\f");
    return false;
  }
  // The city is emptied before the ground changes under it; if that fails, the terrain is left as
  // it was.
  if (!city->RemoveAllOccupants()) {
    TW_LOG_ERROR("^RThe city's occupants could not be removed.^^\f");
    return false;
  }
  return _reflectMap();
}

// --- maps --------------------------------------------------------------------

bool TerrainGenerator::_init(uint32_t cellCountX, uint32_t cellCountZ) {
  if (m_dirt.IsValid() && m_water.IsValid() && m_flora.IsValid() && m_salt.IsValid()) {
    TW_LOG_INFO("called when already ready.\f");
    _releaseMaps();
  }
  // Heights belong to cell corners, so 64 cells in a row need 65 vertices.
  m_vertexCountX = cellCountX + 1;
  m_vertexCountZ = cellCountZ + 1;
  // Creation stops at the first map that fails, and the maps already made are then released, so a
  // partial set does not remain.
  const bool ok = m_dirt.Create(m_vertexCountX, m_vertexCountZ) && m_water.Create(m_vertexCountX, m_vertexCountZ) &&
                  m_flora.Create(m_vertexCountX, m_vertexCountZ) && m_salt.Create(m_vertexCountX, m_vertexCountZ);
  if (!ok) {
    TW_LOG_ERROR("^RNo memory for the %u by %u maps.^^\f", m_vertexCountX,
                          m_vertexCountZ);
    _releaseMaps();
  }
  return ok;
}

bool TerrainGenerator::Generate(uint32_t cellCountX, uint32_t cellCountZ, uint32_t seed) {
  if (cellCountX == 0 || cellCountZ == 0 || !_init(cellCountX, cellCountZ)) return false;
  // The settings are narrowed to a byte, so their useful range is 0 to 255.
  return _generateRandom(seed, uint8_t(m_mountainLevel), uint8_t(m_waterLevelSetting), uint8_t(m_floraLevel),
                         m_waterStructure);
}

bool TerrainGenerator::_generateRandom(uint32_t seed, uint8_t mountainLevel, uint8_t waterLevel, uint8_t floraLevel,
                                       uint32_t structure) {
  (void)mountainLevel;  // carried with the generator; the land does not depend on it
  if (!m_dirt.IsValid() || !m_water.IsValid() || !m_flora.IsValid() || !m_salt.IsValid()) return false;
  RandomState& rs = s_dirtRandom;
  // Every later step draws from this one sequence. Adding, removing or reordering a single draw
  // changes all the land that follows it, and so what a given seed produces.
  mt_srand(seed, rs);
  const uint32_t VX = m_vertexCountX, VZ = m_vertexCountZ;
  const size_t vertices = size_t(VX) * VZ;
  // The heights must start at 0, the mark for an unset vertex: subdivision would keep any height
  // left from an earlier run. The fills treat each map as one contiguous block.
  std::fill_n(&m_dirt.At(0, 0), vertices, uint8_t(0));
  std::fill_n(&m_water.At(0, 0), vertices, uint8_t(0));
  std::fill_n(&m_flora.At(0, 0), vertices, uint8_t(0));
  std::fill_n(&m_salt.At(0, 0), vertices, false);

  const uint32_t X = VX - 1, Z = VZ - 1;
  // A quarter of the shorter side sets how far low points sink and how far a mountain rises, so
  // relief grows with the map. For 256 cells it is 64, and the low band is 17 to 48 instead of 81
  // to 112.
  const int32_t m = int32_t(std::min(X, Z) / 4);

  // Control grid: 25 points, low on the shore edges and for a lake.
  auto pointX = [&](uint32_t c) { return c * (X / 4); };
  // The last row or column lands on the far edge only when the side divides by 4: 128 cells give
  // 0, 32, 64, 96 and 128.
  auto pointZ = [&](uint32_t r) { return r * (Z / 4); };
  for (uint32_t i = 0; i < 25; ++i) {
    const uint32_t r = i / 5, c = i % 5;
    // Row 0 is the z = 0 edge and column 4 the far x edge; point 12 is the centre.
    const bool low = ((structure & kFlagShoreNW) && r == 0) || ((structure & kFlagShoreSW) && c == 4) ||
                     ((structure & kFlagShoreSE) && r == 4) || ((structure & kFlagShoreNE) && c == 0) ||
                     (i == 12 && (structure & kFlagLake));
    const int32_t h = low ? RandomSint32RangeGaussianFast(81 - m, 112 - m, rs) : RandomSint32RangeGaussianFast(81, 112, rs);
    m_dirt.At(pointX(c), pointZ(r)) = uint8_t(clampHeight(h));
  }
  // Replaces the centre height drawn above, so a mountain wins over a lake when both flags are
  // set. For 256 cells the band is 209 to 240. The extra draw also shifts every later one.
  if (structure & kFlagMountain)
    m_dirt.At(pointX(2), pointZ(2)) = uint8_t(clampHeight(RandomSint32RangeGaussianFast(2 * m + 81, 2 * m + 112, rs)));

  // Shore midpoints between neighbouring control points of a shore edge.
  for (uint32_t i = 0; i < 25; ++i) {
    const uint32_t r = i / 5, c = i % 5;
    const uint32_t x = pointX(c), z = pointZ(r);
    // Fixing the point halfway between two control points at their average keeps subdivision from
    // drawing a high value there and breaking the shore. The last column or row has no next point,
    // hence the limit of 3.
    const bool edgeAlongX = ((structure & kFlagShoreNW) && r == 0) || ((structure & kFlagShoreSE) && r == 4);
    const bool edgeAlongZ = ((structure & kFlagShoreNE) && c == 0) || ((structure & kFlagShoreSW) && c == 4);
    if (edgeAlongX && c <= 3) m_dirt.At(x + X / 8, z) = uint8_t((m_dirt.At(x, z) + m_dirt.At(pointX(c + 1), z)) / 2);
    if (edgeAlongZ && r <= 3) m_dirt.At(x, z + Z / 8) = uint8_t((m_dirt.At(x, z) + m_dirt.At(x, pointZ(r + 1))) / 2);
  }

  // Depth 8 halves the map eight times, which brings a side of 256 cells down to rectangles one
  // cell wide, so no vertex is left at 0.
  _altitudeSubdivision_r(0, 0, X, Z, int32_t(std::min(X, Z)), 8);

  // Water level: the lowest height under which the wanted share lies.
  uint32_t histogram[256] = {};
  for (size_t i = 0; i < vertices; ++i) ++histogram[(&m_dirt.At(0, 0))[i]];
  // Each shore and the lake raise the share of water. The default structure has only the far z
  // shore, so its weight is 1 + 2 = 3, and at setting 64 the target is 3 * 64 / 1536, an eighth of
  // the vertices. The highest weight, 12, with setting 127 still stays just below the whole map.
  uint32_t weight = (structure & kFlagShoreNW) ? 3 : 1;
  if (structure & kFlagShoreSW) weight += 2;
  if (structure & kFlagShoreSE) weight += 2;
  if (structure & kFlagShoreNE) weight += 2;
  if (structure & kFlagLake) weight += 3;
  uint64_t target = waterLevel >= 128 ? uint64_t(vertices) * 9 / 10
                                      : uint64_t(vertices) * weight * std::max<uint32_t>(waterLevel, 4) / 1536;
  // With a target of 0 the search would stop at height 0; at least 1 makes it stop at a height
  // that occurs on the map.
  target = std::max<uint64_t>(target, 1);
  uint64_t below = 0;
  m_waterLevel = 255;
  // Adds up the histogram from the bottom until the target is covered. The target never exceeds
  // the vertex count, so a height is always found and the starting 255 does not survive.
  for (uint32_t h = 0; h < 256; ++h) {
    below += histogram[h];
    if (below >= target) {
      m_waterLevel = uint8_t(h);
      break;
    }
  }
  // The water table is flat over the whole map; a vertex is under water only where its ground lies
  // below this level.
  std::fill_n(&m_water.At(0, 0), vertices, m_waterLevel);

  // The order matters: rivers read the lowered shore heights to set the depth of their mouths,
  // salt water counts land on the finished heights, and flora needs both the final ground and the
  // salt map.
  _fixShores(structure);
  _createRivers(structure, waterLevel);
  _findSaltWater(structure, waterLevel);
  _createFlora(floraLevel);
  return true;
}

void TerrainGenerator::_altitudeSubdivision_r(uint32_t x1, uint32_t z1, uint32_t x2, uint32_t z2, int32_t amplitude,
                                              int32_t depth) {
  RandomState& rs = s_dirtRandom;
  uint32_t midX = (x1 + x2) / 2;
  // An odd width has no exact middle, so a coin toss picks the side; always rounding down would
  // pull the pattern one way.
  if ((x1 & 1) != (x2 & 1)) midX += RandomBool(rs) ? 1 : 0;
  uint32_t midZ = (z1 + z2) / 2;
  if ((z2 - z1) & 1) midZ += RandomBool(rs) ? 1 : 0;

  // A value between lo-side and hi-side heights, drawn only for an unset vertex.
  auto between = [&](int32_t maxH, int32_t minH, int32_t first) -> uint8_t {
    if (amplitude <= 1) return uint8_t(first);
    // The new height stays within amplitude - 1 of both ends. Ends 90 and 100 with amplitude 64
    // allow 37 to 153; with amplitude 4 the bounds cross (97 and 93), so the average 95 is taken
    // without a draw.
    const int32_t lo = maxH - (amplitude - 1), hi = minH + (amplitude - 1);
    const int32_t v = lo < hi ? RandomSint32RangeGaussianFast(lo, hi + 1, rs) : (lo + hi) / 2;
    return uint8_t(clampHeight(v));
  };
  auto edge = [&](uint32_t x, uint32_t z, uint32_t ax, uint32_t az, uint32_t bx, uint32_t bz) {
    // Keeps control points, shore midpoints and vertices already set by a neighbouring rectangle,
    // so both sides of a shared edge agree.
    if (m_dirt.At(x, z) != 0) return;
    const int32_t p = m_dirt.At(ax, az), q = m_dirt.At(bx, bz);
    m_dirt.At(x, z) = between(std::max(p, q), std::min(p, q), p);
  };
  edge(x1, midZ, x1, z1, x1, z2);
  edge(x2, midZ, x2, z1, x2, z2);
  edge(midX, z1, x1, z1, x2, z1);
  edge(midX, z2, x1, z2, x2, z2);
  if (m_dirt.At(midX, midZ) == 0) {
    // The centre is derived from the four edge midpoints, so these must be set first.
    const int32_t e[4] = {m_dirt.At(x1, midZ), m_dirt.At(x2, midZ), m_dirt.At(midX, z1), m_dirt.At(midX, z2)};
    m_dirt.At(midX, midZ) = between(*std::max_element(e, e + 4), *std::min_element(e, e + 4), e[0]);
  }
  // Tested after the vertices are filled, so the last level still sets its own.
  if (depth == 0) return;
  // Halving the amplitude along with the rectangle gives broad hills large differences and close
  // neighbours small ones.
  amplitude /= 2;
  --depth;
  _altitudeSubdivision_r(x1, z1, midX, midZ, amplitude, depth);
  _altitudeSubdivision_r(x1, midZ, midX, z2, amplitude, depth);
  _altitudeSubdivision_r(midX, z1, x2, midZ, amplitude, depth);
  _altitudeSubdivision_r(midX, midZ, x2, z2, amplitude, depth);
}

void TerrainGenerator::_fixShores(uint32_t structure) {
  RandomState& rs = s_dirtRandom;
  const int32_t W = m_waterLevel;
  const uint32_t lastX = m_vertexCountX - 1, lastZ = m_vertexCountZ - 1;
  for (const ShoreEdge& e : kShoreEdges) {
    if (!(structure & e.flag)) continue;
    // Width of the lowered strip. It moves by at most one per vertex towards a fresh draw, so the
    // shoreline wanders instead of jumping.
    int32_t w = 3;
    const uint32_t length = e.alongX ? m_vertexCountX : m_vertexCountZ;
    const uint32_t depthMax = e.alongX ? m_vertexCountZ : m_vertexCountX;
    for (uint32_t s = 0; s < length; ++s) {
      // The edge vertex and the inward step.
      auto at = [&](uint32_t k) -> uint8_t& {
        if (e.alongX) return m_dirt.At(s, e.far ? lastZ - k : k);
        return m_dirt.At(e.far ? lastX - k : k, s);
      };
      // An edge vertex already at or below water needs no lowering; it uses no draw and leaves the
      // width as it is.
      if (at(0) <= W) continue;
      const int32_t r = RandomSint32RangeGaussian(0, 7, rs);
      if (r > w) ++w;
      else if (r < w) --w;
      for (int32_t k = 0; k < w && uint32_t(k) < depthMax; ++k) {
        // The strip climbs inland by one per vertex and ends at W + 2. With W = 80 and width 5 the
        // limits are 78, 79, 80, 81, 82. Taking the minimum means ground is only ever lowered.
        const int32_t h = std::clamp(W + 3 - (w - k), 0, 255);
        at(uint32_t(k)) = uint8_t(std::min<int32_t>(at(uint32_t(k)), h));
      }
    }
  }
}

void TerrainGenerator::_createRivers(uint32_t structure, uint8_t waterLevel) {
  if (!(structure & (kFlagRiverSENW | kFlagRiverSWNE))) return;
  RandomState& rs = s_dirtRandom;
  const int32_t W = m_waterLevel;
  const int32_t VX = int32_t(m_vertexCountX), VZ = int32_t(m_vertexCountZ);
  // The depth grows with the map's size and the water setting: 257 vertices give 8, and setting 64
  // scales that by 128 / 128. Holding it to W - 1 keeps the ordinary bed above 0 before the random
  // part is taken off.
  int32_t base = int32_t(std::sqrt(double(VX)) * 0.5) * (int32_t(waterLevel) + 64) / 128;
  base = std::min(base, W - 1);

  RiverPoint* points = static_cast<RiverPoint*>(MemoryManager::Alloc(MEM_MAIN, sizeof(RiverPoint) * kRiverPoints));
  if (!points) {
    TW_LOG_WARNING(
        "Memory allocation failed. Non-fatal, but no river in this game");
    return;
  }
  RiverPoint p[4] = {};
  int32_t d0 = base, d1 = base;
  auto inner = [&](RiverPoint& q) {
    // The inner points keep an eighth of the map away from the edges, so the curve bends inside
    // the map.
    q.x = RandomSint32RangeUniform(VX / 8, 7 * VX / 8, rs);
    q.z = RandomSint32RangeUniform(VZ / 8, 7 * VZ / 8, rs);
  };
  if (structure & kFlagRiverSENW) {
    p[0] = {RandomSint32RangeUniform(VX / 4, 3 * VX / 4, rs), 0};
    p[3] = {RandomSint32RangeUniform(VX / 4, 3 * VX / 4, rs), VZ - 1};
    inner(p[1]);
    inner(p[2]);
    // Where the river meets a shore, its mouth is cut at least as deep as the sea floor there:
    // water at 80 over ground at 60 gives 20.
    d0 = (structure & kFlagShoreNW) ? std::max(base, W - int32_t(m_dirt.At(p[0].x, p[0].z))) : base;
    d1 = (structure & kFlagShoreSE) ? std::max(base, W - int32_t(m_dirt.At(p[3].x, p[3].z))) : base;
  }
  // With both river flags set, this block replaces the points and depths chosen above, so one
  // river is cut, yet the draws of the first block are still used up.
  if (structure & kFlagRiverSWNE) {
    p[0] = {0, RandomSint32RangeUniform(VZ / 4, 3 * VZ / 4, rs)};
    p[3] = {VX - 1, RandomSint32RangeUniform(VZ / 4, 3 * VZ / 4, rs)};
    inner(p[1]);
    inner(p[2]);
    d0 = (structure & kFlagShoreNE) ? std::max(base, W - int32_t(m_dirt.At(p[0].x, p[0].z))) : base;
    d1 = (structure & kFlagShoreSW) ? std::max(base, W - int32_t(m_dirt.At(p[3].x, p[3].z))) : base;
  }
  // The course: a cubic curve through the four points.
  for (int k = 0; k < kRiverPoints; ++k) {
    // The parameter runs from 1/1024 to 1, so the last sample is exactly the end point.
    const double t = double(k + 1) / kRiverPoints, u = 1.0 - t;
    const double a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, d = t * t * t;
    points[k].x = int32_t(a * p[0].x + b * p[1].x + c * p[2].x + d * p[3].x);
    points[k].z = int32_t(a * p[0].z + b * p[1].z + c * p[2].z + d * p[3].z);
  }
  // The cut: from each new sample outward along both axes, the bed climbing
  // back to the land. Levels below 0 are cut at 0 (a deep start on a low map).
  static const int32_t kDirs[4][2] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}};
  for (int k = 0; k < kRiverPoints; ++k) {
    // Repeated samples would cut the same vertex again and use up further draws.
    if (k > 0 && points[k].x == points[k - 1].x && points[k].z == points[k - 1].z) continue;
    const int32_t span = d1 - d0;
    // The depth changes evenly from one end to the other: from 20 to 8, sample 512 is at 20 - 6 =
    // 14. Rounding down treats falling and rising depths alike.
    const int32_t step = int32_t(std::floor(double(k) * span / kRiverPoints));
    const int32_t depth = d0 + step;
    for (const auto& dir : kDirs) {
      // Each of the four arms gets its own draw, which roughens the banks.
      int32_t level = std::max(0, W - depth - RandomSint32RangeUniform(0, 3, rs));
      int32_t x = points[k].x, z = points[k].z;
      while (x >= 0 && z >= 0 && x < VX && z < VZ && level < 252) {
        uint8_t& h = m_dirt.At(uint32_t(x), uint32_t(z));
        h = uint8_t(std::min<int32_t>(h, level));
        // The bed climbs faster under water than above it. With W = 80 and a start of 72 the cuts
        // are 72, 74, 76, 78, 80, 81, 82 and so on, each applied only where the land is higher,
        // until the map's edge or level 252.
        level += level < W ? 2 : 1;
        x += dir[0];
        z += dir[1];
      }
    }
  }
  MemoryManager::Free(MEM_MAIN, points);
}

void TerrainGenerator::_findSaltWater(uint32_t structure, uint8_t waterLevel) {
  std::fill_n(&m_salt.At(0, 0), size_t(m_vertexCountX) * m_vertexCountZ, false);
  // How far inland salt can reach, in vertices: setting 64 on 257 vertices gives 64.
  const uint32_t reach = uint32_t(waterLevel) * m_vertexCountX / 256;
  if (reach == 0) return;
  const int32_t landFrom = int32_t(m_waterLevel) + 2;
  const uint32_t lastX = m_vertexCountX - 1, lastZ = m_vertexCountZ - 1;
  for (const ShoreEdge& e : kShoreEdges) {
    if (!(structure & e.flag)) continue;
    const uint32_t length = e.alongX ? m_vertexCountX : m_vertexCountZ;
    const uint32_t inward = std::min(reach, e.alongX ? m_vertexCountZ : m_vertexCountX);
    for (uint32_t s = 0; s < length; ++s) {
      int32_t land = 5;
      for (uint32_t k = 0; k < inward; ++k) {
        const uint32_t x = e.alongX ? s : (e.far ? lastX - k : k);
        const uint32_t z = e.alongX ? (e.far ? lastZ - k : k) : s;
        m_salt.At(x, z) = true;
        // Salt stops at the fifth vertex that stands at least 2 above the water, which is itself
        // still marked. Water in between does not reset the count, so a lagoon behind a narrow bar
        // can be salty.
        if (m_dirt.At(x, z) >= landFrom && --land == 0) break;
      }
    }
  }
}

void TerrainGenerator::_createFlora(uint8_t floraLevel) {
  RandomState& rs = s_dirtRandom;
  // Computed in 64 bits, then divided by 65536: a map of 257 by 257 at level 64 gets 64 clusters,
  // while a very small map or level gets none.
  const uint64_t total = uint64_t(m_vertexCountX) * m_vertexCountZ * floraLevel;
  if (total < 65536) return;
  const uint64_t clusters = total / 65536;
  for (uint64_t n = 0; n < clusters; ++n) {
    const int32_t cx = int32_t(RandomUint32Uniform(m_vertexCountX, rs));
    const int32_t cz = int32_t(RandomUint32Uniform(m_vertexCountZ, rs));
    // The cluster's spread; the floor of 2 keeps the range from being empty at low flora levels.
    // The tree count is drawn up to its square, so wide clusters are not thinner by design.
    const int32_t f = RandomSint32RangeGaussianFast(0, std::max(2, floraLevel / 4), rs);
    const int32_t trees = f < 2 ? 1 : RandomSint32RangeGaussianFast(0, f * f, rs);
    for (int32_t t = 0; t < trees; ++t) {
      // A spread below 2 puts its single tree on the centre and skips this draw.
      const uint32_t r = f > 1 ? RandomUint32Uniform(uint32_t(f), rs) : 0;
      const double angle = RandomDoubleRangeUniform(0, 6.2832, rs);
      const int32_t x = cx + int32_t(std::cos(angle) * r), z = cz + int32_t(std::sin(angle) * r);
      // Trees off the map or on ground not above the water are dropped after their position is
      // drawn, so they still count towards the cluster.
      if (x < 0 || z < 0 || uint32_t(x) >= m_vertexCountX || uint32_t(z) >= m_vertexCountZ) continue;
      if (m_water.At(uint32_t(x), uint32_t(z)) >= m_dirt.At(uint32_t(x), uint32_t(z))) continue;
      // Salt ground gets its flora from half the range. A later tree on the same vertex replaces
      // the earlier value.
      m_flora.At(uint32_t(x), uint32_t(z)) =
          uint8_t(m_salt.At(uint32_t(x), uint32_t(z)) ? RandomSint32RangeGaussianRight(0, 128, rs)
                                                      : RandomSint32RangeGaussianRight(0, 256, rs));
    }
  }
}

// --- writing the result --------------------------------------------------------

bool TerrainGenerator::_reflectMap() {
  goTerrainLayer* layer = findAncestor<goTerrainLayer>();
  if (!layer) {
    TW_LOG_ERROR("^RNo terrain layer above the generator.^^\f");
    return false;
  }
  if (!m_dirt.IsValid() || !m_water.IsValid() || !m_flora.IsValid() || !m_salt.IsValid()) return false;
  layer->SetSendingCityChanges(false);
  layer->SetGlobalSeaLevel(m_waterLevel);
  const uint32_t VX = m_vertexCountX, VZ = m_vertexCountZ;
  // Land is flattened to two above the water in the layer: with W = 80, 150 becomes 82 while 81
  // and 60 stay. The higher relief only steers the water level, shores, rivers and salt. The bound
  // of 255 keeps the sum from wrapping in a byte.
  const uint8_t top = uint8_t(std::min(255, m_waterLevel + 2));
  char text[64];
  Timer timer;
  TW_LOG_INFO("^WTerrain Generation...^^");

  timer.begin();
  for (uint32_t x = 0; x < VX; ++x)
    for (uint32_t z = 0; z < VZ; ++z) layer->SetVertexAltitude(x, z, std::min(m_dirt.At(x, z), top));
  timer.end();
  TW_LOG_INFO("Elevation map:          ^G%s^^", timer.print(text, sizeof(text)));

  timer.begin();
  for (uint32_t x = 0; x < VX; ++x)
    for (uint32_t z = 0; z < VZ; ++z) layer->SetWaterTable(x, z, m_water.At(x, z), m_salt.At(x, z));
  timer.end();
  TW_LOG_INFO("Water map:              ^G%s^^", timer.print(text, sizeof(text)));

  timer.begin();
  for (uint32_t x = 0; x < VX; ++x)
    for (uint32_t z = 0; z < VZ; ++z) layer->InitFloraLevel(x, z, m_flora.At(x, z));
  timer.end();
  TW_LOG_INFO("Flora map:              ^G%s^^", timer.print(text, sizeof(text)));

  timer.begin();
  // Comes after the loops above, when the layer already holds the new heights and water.
  layer->calculateAndSetVertexLight(0, 0, VX - 1, VZ - 1);
  timer.end();
  TW_LOG_INFO("Light map:              ^G%s^^", timer.print(text, sizeof(text)));
  return true;
}

}  // namespace Tarnwick
