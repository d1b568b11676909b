// Contour growth and the road and highway outlines of the terrain edits.
#include "game/land/cTW3ConvexContour.h"

#include <algorithm>
#include <cstdlib>

#include "game/land/tarnwick_goterrainlayer.h"

namespace Tarnwick {

namespace {

bool fourNeighbours(const cTW3ContourVertex& a, const cTW3ContourVertex& b) {
  return std::abs(a.x - b.x) + std::abs(a.z - b.z) == 1;
}

bool sameVertex(const cTW3ContourVertex& a, const cTW3ContourVertex& b) { return a.x == b.x && a.z == b.z; }

// The four steps counter-clockwise (x to the right, z upward).
const int kAround[4][2] = {{1, 0}, {0, 1}, {-1, 0}, {0, -1}};

int sign(int v) { return (v > 0) - (v < 0); }

}  // namespace

cTW3ConvexContour& cTW3ConvexContour::Shared() {
  static cTW3ConvexContour contour;
  return contour;
}

cTW3ConvexContour::cTW3ConvexContour()
    : m_generation(0), m_width(0), m_height(0), m_growing(false), m_fx1(0), m_fz1(0), m_fx2(0), m_fz2(0),
      m_rx1(0), m_rz1(0), m_rx2(0), m_rz2(0) {
  m_vertices.reserve(kCapacity);
  m_next.reserve(kCapacity);
}

void cTW3ConvexContour::Empty() {
  m_vertices.clear();
  m_growing = false;
}

bool cTW3ConvexContour::AddVertex(goTerrainLayer* layer, int x, int z, uint8_t altitude) {
  uint8_t dirt = 0;
  layer->GetVertexAltitudeDirt((uint32_t)x, (uint32_t)z, dirt);
  if (dirt != altitude) layer->_markCellsAround((uint32_t)x, (uint32_t)z);
  if (m_vertices.size() >= kCapacity) return false;
  m_growing = false;
  m_vertices.push_back(cTW3ContourVertex{(int16_t)x, (int16_t)z, altitude, 1});
  if (m_vertices.size() == 1) return true;
  const cTW3ContourVertex& a = m_vertices[m_vertices.size() - 2];
  const cTW3ContourVertex& b = m_vertices.back();
  return fourNeighbours(a, b) && std::abs((int)a.altitude - (int)b.altitude) <= 4;
}

int cTW3ConvexContour::SharedCornerHeight(int c, int d, int e, int f) {
  if (c == d || c == f || c == e) return c;
  if (d == e || d == f) return d;
  if (e == f) return e;
  return (c + d + e + f) / 4;
}

bool cTW3ConvexContour::GetBounds(int& x1, int& z1, int& x2, int& z2) const {
  if (m_vertices.empty()) return false;
  x1 = x2 = m_vertices[0].x;
  z1 = z2 = m_vertices[0].z;
  for (const cTW3ContourVertex& v : m_vertices) {
    x1 = std::min(x1, (int)v.x), x2 = std::max(x2, (int)v.x);
    z1 = std::min(z1, (int)v.z), z2 = std::max(z2, (int)v.z);
  }
  return true;
}

bool cTW3ConvexContour::GetReach(int& x1, int& z1, int& x2, int& z2) const {
  if (!m_growing) return GetBounds(x1, z1, x2, z2);
  x1 = m_rx1, z1 = m_rz1, x2 = m_rx2, z2 = m_rz2;
  return true;
}

void cTW3ConvexContour::_startGrowth(goTerrainLayer* layer) {
  m_growing = true;
  GetBounds(m_fx1, m_fz1, m_fx2, m_fz2);
  m_rx1 = m_fx1, m_rz1 = m_fz1, m_rx2 = m_fx2, m_rz2 = m_fz2;
  m_width = (int)layer->VertexCountX();
  m_height = (int)layer->VertexCountZ();
  const size_t cells = (size_t)m_width * (size_t)m_height;
  if (m_stamps.size() != cells) {
    m_stamps.assign(cells, 0);
    m_heights.assign(cells, 0);
    m_originals.assign(cells, 0);
    m_generation = 0;
  }
  if (++m_generation == 0) {
    std::fill(m_stamps.begin(), m_stamps.end(), 0);
    m_generation = 1;
  }
}

bool cTW3ConvexContour::_outside(goTerrainLayer* layer, int x, int z) const {
  if (x < 0 || z < 0 || x >= (int)layer->VertexCountX() || z >= (int)layer->VertexCountZ()) return false;
  return x < m_fx1 || x > m_fx2 || z < m_fz1 || z > m_fz2;
}

bool cTW3ConvexContour::_moved(int x, int z) const {
  return m_stamps[(size_t)x * (size_t)m_height + (size_t)z] == m_generation;
}

uint8_t cTW3ConvexContour::_stamped(goTerrainLayer* layer, int x, int z, const std::vector<uint8_t>& heights) const {
  const size_t i = (size_t)x * (size_t)m_height + (size_t)z;
  if (m_stamps[i] == m_generation) return heights[i];
  uint8_t dirt = 0;
  layer->GetVertexAltitudeDirt((uint32_t)x, (uint32_t)z, dirt);
  return dirt;
}

uint8_t cTW3ConvexContour::_original(goTerrainLayer* layer, int x, int z) const {
  return _stamped(layer, x, z, m_originals);
}

uint8_t cTW3ConvexContour::_height(goTerrainLayer* layer, int x, int z) const {
  return _stamped(layer, x, z, m_heights);
}

void cTW3ConvexContour::_fix(goTerrainLayer* layer, int x, int z, uint8_t altitude) {
  const uint8_t was = _height(layer, x, z);
  if (was == altitude) return;
  const size_t i = (size_t)x * (size_t)m_height + (size_t)z;
  if (m_stamps[i] != m_generation) m_originals[i] = was;
  m_stamps[i] = m_generation;
  m_heights[i] = altitude;
}

void cTW3ConvexContour::_widenReach(const std::vector<cTW3ContourVertex>& ring) {
  for (const cTW3ContourVertex& v : ring) {
    m_rx1 = std::min(m_rx1, (int)v.x), m_rx2 = std::max(m_rx2, (int)v.x);
    m_rz1 = std::min(m_rz1, (int)v.z), m_rz2 = std::max(m_rz2, (int)v.z);
  }
}

cTW3ContourVertex cTW3ConvexContour::_settle(goTerrainLayer* layer, int x, int z, uint32_t i, bool& inBand,
                                             uint32_t& raised, uint32_t& lowered) {
  const uint32_t n = Count();
  const cTW3ContourVertex& v = m_vertices[i];
  // The references: the contour vertex, the ring's last vertex and the contour
  // vertices near this one that touch the candidate, diagonals included.
  // And the 4-neighbours this growth already moved, wherever the walk met
  // them, so that two moved vertices never end more than 4 apart.
  cTW3ContourVertex refs[12];
  int count = 0;
  refs[count++] = v;
  if (!m_next.empty()) refs[count++] = m_next.back();
  for (int d = -3; d <= 2; ++d) {
    if (d == 0) continue;
    const cTW3ContourVertex& c = m_vertices[(uint32_t)(((int)i + d) % (int)n + (int)n) % n];
    if (std::abs(c.x - x) <= 1 && std::abs(c.z - z) <= 1) refs[count++] = c;
  }
  for (const auto& a : kAround) {
    const int nx = x + a[0], nz = z + a[1];
    if (nx < 0 || nz < 0 || nx >= m_width || nz >= m_height || !_moved(nx, nz)) continue;
    refs[count++] = cTW3ContourVertex{(int16_t)nx, (int16_t)nz, _height(layer, nx, nz), 0};
  }
  // Within 4 of every reference. A reference across a diagonal that was
  // already more than 4 from the candidate before the edit allows 8 (4 per
  // grid step): the growth keeps gentle diagonals within 4 but does not run on
  // down a hillside whose diagonals were steeper than that. Where the references
  // still lie too far apart, within 4 per grid step of each, and where even
  // that is empty (land already steeper than the limit), of the contour
  // vertex alone.
  const uint8_t dirt = _height(layer, x, z);
  auto steps = [&](const cTW3ContourVertex& r) { return std::max(1, std::abs(r.x - x) + std::abs(r.z - z)); };
  auto band = [&](bool diagonalsAsBefore, int& low, int& high) {
    low = 0, high = 255;
    for (int k = 0; k < count; ++k) {
      const int m = steps(refs[k]);
      const int w = !diagonalsAsBefore || (m > 1 && std::abs((int)dirt - (int)_original(layer, refs[k].x, refs[k].z)) > 4)
                        ? 4 * m
                        : 4;
      low = std::max(low, refs[k].altitude - w);
      high = std::min(high, refs[k].altitude + w);
    }
  };
  int low = 0, high = 0;
  band(true, low, high);
  if (low > high) band(false, low, high);
  if (low > high) {
    low = std::max(v.altitude - 4 * steps(v), 0);
    high = std::min(v.altitude + 4 * steps(v), 255);
  }
  const int to = std::clamp((int)dirt, low, high);
  inBand = to == dirt;
  if (to > dirt) raised += (uint32_t)(to - dirt);
  if (to < dirt) lowered += (uint32_t)(dirt - to);
  if (!inBand) {
    layer->_markCellsAround((uint32_t)x, (uint32_t)z);
    _fix(layer, x, z, (uint8_t)to);  // settled for the rest of the growth
  }
  return cTW3ContourVertex{(int16_t)x, (int16_t)z, (uint8_t)to, 0};
}

bool cTW3ConvexContour::_push(const cTW3ContourVertex& v) {
  if (!m_next.empty() && sameVertex(m_next.back(), v)) {
    m_next.back().flag = (uint8_t)(m_next.back().flag | v.flag);
    return true;
  }
  if (m_next.size() >= kCapacity) return false;
  m_next.push_back(v);
  return true;
}

bool cTW3ConvexContour::_join(goTerrainLayer* layer, const cTW3ContourVertex& v, uint32_t i,
                              const cTW3ContourVertex* settled, int settledCount, uint32_t& raised,
                              uint32_t& lowered) {
  // Connectors keep the ring 4-connected. Each steps from the ring's last
  // vertex toward v, across a diagonal gap by the corner to the right of the
  // way (the contour's outside) before the other one: a contour vertex or a
  // candidate found inside its band as it is, or a vertex outside the edited
  // area settled like a candidate.
  const uint32_t n = Count();
  const cTW3ContourVertex* known[10] = {&m_vertices[i], &m_vertices[(i + n - 1) % n]};
  int knownCount = 2;
  for (int k = 0; k < settledCount; ++k) known[knownCount++] = &settled[k];
  for (int guard = 0; guard < 4 && !m_next.empty(); ++guard) {
    const cTW3ContourVertex last = m_next.back();
    if (sameVertex(last, v) || fourNeighbours(last, v)) break;
    const int sx = sign(v.x - last.x), sz = sign(v.z - last.z);
    int steps[2][2] = {{sx, 0}, {0, sz}};
    int stepCount = sx != 0 && sz != 0 ? 2 : 1;
    if (stepCount == 1) steps[0][0] = sx, steps[0][1] = sz;
    else if (sx * sz < 0) std::swap(steps[0], steps[1]);  // the right-hand corner first
    bool stepped = false;
    for (int s = 0; s < stepCount && !stepped; ++s) {
      const int x = last.x + steps[s][0], z = last.z + steps[s][1];
      for (int k = 0; k < knownCount && !stepped; ++k)
        if (known[k]->x == x && known[k]->z == z) {
          if (!_push(*known[k])) return false;
          stepped = true;
        }
      if (stepped || !_outside(layer, x, z)) continue;
      if (_moved(x, z)) {
        if (!_push(cTW3ContourVertex{(int16_t)x, (int16_t)z, _height(layer, x, z), 0})) return false;
        stepped = true;
        continue;
      }
      bool inBand = false;
      if (!_push(_settle(layer, x, z, i, inBand, raised, lowered))) return false;
      stepped = true;
    }
    if (!stepped) break;
  }
  return _push(v);
}

bool cTW3ConvexContour::GrowAndFix(goTerrainLayer* layer, uint32_t& raised, uint32_t& lowered) {
  raised = lowered = 0;
  const uint32_t n = Count();
  if (n == 0) return true;
  if (!m_growing) _startGrowth(layer);
  m_next.clear();
  for (uint32_t i = 0; i < n; ++i) {
    if (m_next.size() > kRingLimit) return false;
    const cTW3ContourVertex& v = m_vertices[i];
    // The candidates outside the contour at v, from the turn it makes there;
    // the outside lies to the right of each step, right of (dx, dz) being (dz, -dx).
    int candidates[8][2];
    int count = 0;
    auto add = [&](int dx, int dz) {
      candidates[count][0] = v.x + dx;
      candidates[count][1] = v.z + dz;
      ++count;
    };
    if (n == 1) {
      // A lone vertex: its eight neighbours, a closed ring around it.
      for (const auto& a : kAround) {
        add(a[1], -a[0]);
        add(a[0] + a[1], a[1] - a[0]);
      }
    } else {
      const cTW3ContourVertex& prev = m_vertices[(i + n - 1) % n];
      const cTW3ContourVertex& next = m_vertices[(i + 1) % n];
      const int ax = sign(v.x - prev.x), az = sign(v.z - prev.z);
      const int lx = sign(next.x - v.x), lz = sign(next.z - v.z);
      const int cross = ax * lz - az * lx, dot = ax * lx + az * lz;
      if (cross > 0) {  // a left turn: an outer corner
        add(az, -ax);
        add(ax + az, az - ax);
        add(ax, az);
      } else if (cross == 0 && dot > 0) {  // straight on
        add(az, -ax);
      } else if (cross == 0 && dot < 0) {  // the tip of a spike
        add(az, -ax);
        add(ax, az);
        add(-az, ax);
      }  // a right turn (an inner corner) has none
    }
    bool joinedItself = false;
    cTW3ContourVertex settled[8];  // candidates found inside their band, as they are
    int settledCount = 0;
    auto joinItself = [&]() {
      if (joinedItself) return true;
      joinedItself = true;
      return _join(layer, v, i, settled, settledCount, raised, lowered);
    };
    if (count == 0 && !joinItself()) return false;
    for (int k = 0; k < count; ++k) {
      const int x = candidates[k][0], z = candidates[k][1];
      if (!m_next.empty() && m_next.back().x == x && m_next.back().z == z) continue;
      if (!_outside(layer, x, z)) {  // off the map or in the edited area: nothing to fix
        if (!joinItself()) return false;
        continue;
      }
      bool inBand = _moved(x, z);
      const cTW3ContourVertex c = inBand ? cTW3ContourVertex{(int16_t)x, (int16_t)z, _height(layer, x, z), 0}
                                         : _settle(layer, x, z, i, inBand, raised, lowered);
      if (inBand) {  // inside its band, or settled by an earlier ring: the growth stops here
        settled[settledCount++] = c;
        if (!joinItself()) return false;
        continue;
      }
      if (!_join(layer, c, i, settled, settledCount, raised, lowered)) return false;
    }
  }
  // Close the ring: its last vertex reaches back to the first.
  if (m_next.size() > 1 && !sameVertex(m_next.back(), m_next.front())) {
    const cTW3ContourVertex first = m_next.front();
    if (!_join(layer, first, 0, nullptr, 0, raised, lowered)) return false;
  }
  if (m_next.size() > 1 && sameVertex(m_next.back(), m_next.front())) m_next.pop_back();
  if (m_next.size() > kRingLimit) return false;
  m_vertices.swap(m_next);
  _widenReach(m_vertices);
  return true;
}

// ---------------------------------------------------------------------------
// Road outline

void cTW3ConvexContour::_appendOutline(goTerrainLayer* layer, int x, int z, uint8_t altitude, uint32_t& raised,
                                       uint32_t& lowered) {
  uint8_t dirt = 0;
  layer->GetVertexAltitudeDirt((uint32_t)x, (uint32_t)z, dirt);
  if (altitude > dirt) raised += (uint32_t)(altitude - dirt);
  if (altitude < dirt) lowered += (uint32_t)(dirt - altitude);
  if (altitude != dirt) layer->_markCellsAround((uint32_t)x, (uint32_t)z);
  if (m_vertices.size() < kCapacity) m_vertices.push_back(cTW3ContourVertex{(int16_t)x, (int16_t)z, altitude, 1});
}

bool cTW3ConvexContour::CreateRoadOutline(goTerrainLayer* layer, const cTW3CityCoord* cells, uint32_t count,
                                          uint32_t& raised, uint32_t& lowered) {
  Empty();
  raised = lowered = 0;
  if (count == 0 || count > kMaxRoadCells) return true;
  if (!cells) return false;
  const int vx = (int)layer->VertexCountX(), vz = (int)layer->VertexCountZ();
  for (uint32_t i = 0; i < count; ++i) {
    const int x = cells[i].CellX(), z = cells[i].CellZ();
    if (x < 0 || z < 0 || x + 1 >= vx || z + 1 >= vz) return false;
  }
  auto dirt = [&](int x, int z) {
    uint8_t d = 0;
    layer->GetVertexAltitudeDirt((uint32_t)x, (uint32_t)z, d);
    return (int)d;
  };
  auto cornerMean = [&](const cTW3CityCoord& c) {
    const int x = c.CellX(), z = c.CellZ();
    return (dirt(x, z) + dirt(x + 1, z) + dirt(x + 1, z + 1) + dirt(x, z + 1)) / 4;
  };
  if (count == 1) {
    const int x = cells[0].CellX(), z = cells[0].CellZ();
    int c = dirt(x, z), d = dirt(x + 1, z), e = dirt(x + 1, z + 1), f = dirt(x, z + 1);
    const bool zEdgesLevel = c == d && f == e, xEdgesLevel = c == f && d == e;
    if ((zEdgesLevel && c != f) || (xEdgesLevel && c != d)) {
      // A clean slope keeps its direction, at most 2 units across the cell.
      const bool alongZ = zEdgesLevel && c != f;
      int first = alongZ ? (c + d) / 2 : (c + f) / 2;
      int second = alongZ ? (f + e) / 2 : (d + e) / 2;
      const int t = std::abs(first - second);
      if (t >= 3) {
        const int up = (t - 2) / 2, down = t - 2 - up;
        if (first < second) {
          first += up;
          second -= down;
        } else {
          second += up;
          first -= down;
        }
      }
      if (alongZ) {
        c = d = first;
        f = e = second;
      } else {
        c = f = first;
        d = e = second;
      }
    } else {
      c = d = e = f = SharedCornerHeight(c, d, e, f);
    }
    _appendOutline(layer, x, z, (uint8_t)c, raised, lowered);
    _appendOutline(layer, x + 1, z, (uint8_t)d, raised, lowered);
    _appendOutline(layer, x + 1, z + 1, (uint8_t)e, raised, lowered);
    _appendOutline(layer, x, z + 1, (uint8_t)f, raised, lowered);
    return true;
  }
  const cTW3CityCoord& first = cells[0];
  const cTW3CityCoord& last = cells[count - 1];
  const bool alongX = first.CellZ() == last.CellZ();
  const bool alongZ = first.CellX() == last.CellX();
  if (!alongX && !alongZ) return false;
  const bool useX = alongX && first.CellX() != last.CellX() ? true : !alongZ;
  const int sideA = useX ? first.CellZ() : first.CellX() + 1;
  const int sideB = useX ? first.CellZ() + 1 : first.CellX();
  uint8_t heights[kCapacity];
  int firstV = 0, lastV = 0;
  if (!_walkSide(layer, first, last, useX, sideA, cornerMean(first), cornerMean(last), false, firstV, lastV,
                 heights)) {
    raised = lowered = 0;
    return false;
  }
  for (int v = firstV; v <= lastV; ++v)
    _appendOutline(layer, useX ? v : sideA, useX ? sideA : v, heights[v - firstV], raised, lowered);
  for (int v = lastV; v >= firstV; --v)
    _appendOutline(layer, useX ? v : sideB, useX ? sideB : v, heights[v - firstV], raised, lowered);
  return true;
}

bool cTW3ConvexContour::_walkSide(goTerrainLayer* layer, const cTW3CityCoord& first, const cTW3CityCoord& last,
                                  bool useX, int side, int firstMean, int lastMean, bool keepLevel, int& firstV,
                                  int& lastV, uint8_t* heights) {
  auto dirt = [&](int v) {
    uint8_t d = 0;
    layer->GetVertexAltitudeDirt((uint32_t)(useX ? v : side), (uint32_t)(useX ? side : v), d);
    return (int)d;
  };
  // Cell indices along the strip, in selection order.
  int startCell = useX ? first.CellX() : first.CellZ();
  int endCell = useX ? last.CellX() : last.CellZ();
  const int step = endCell >= startCell ? 1 : -1;
  int startH, endH;
  if (first.CellAltitude() != 0) {
    startH = first.CellAltitude();
    startCell += step;
  } else {
    startH = firstMean;
  }
  if (startCell == (useX ? last.CellX() : last.CellZ()) + step) {
    endH = startH;  // the ends coincide
  } else if (last.CellAltitude() != 0) {
    endH = last.CellAltitude();
    endCell -= step;
  } else {
    endH = lastMean;
  }
  startH = std::clamp(startH, 0, 255);
  endH = std::clamp(endH, 0, 255);
  // Walk from the low end: vertices lowCell .. highCell + 1.
  int lowCell = startCell, highCell = endCell, lowH = startH, highH = endH;
  if (step < 0) {
    lowCell = endCell;
    highCell = startCell;
    lowH = endH;
    highH = startH;
  }
  if (highCell < lowCell) highCell = lowCell;  // a strip of its fixed ends only: one cell
  firstV = lowCell;
  lastV = highCell + 1;
  if (lastV - firstV + 1 > (int)kCapacity) return false;
  int prev = 0, prevDirt = -1;
  for (int v = firstV; v <= lastV; ++v) {
    const int k = lastV - v;
    int lo = std::max(highH - 2 * k, 0), hi = std::min(highH + 2 * k, 255);
    if (v == firstV) {
      lo = std::max(lo, lowH);
      hi = std::min(hi, lowH);
    } else {
      lo = std::max(lo, prev - 2);
      hi = std::min(hi, prev + 2);
    }
    if (lo > hi) return false;
    const int d = dirt(v);
    // A highway over level ground stays level instead of following the dirt.
    const int want = keepLevel && d == prevDirt ? prev : d;
    const int h = want < lo ? lo : want > hi ? hi : want;
    heights[v - firstV] = (uint8_t)h;
    prev = h;
    prevDirt = d;
  }
  return true;
}

// ---------------------------------------------------------------------------
// Highway outline

bool cTW3ConvexContour::CreateHighwayOutline(goTerrainLayer* layer, const cTW3CityCoord* cells, uint32_t count,
                                             uint32_t& raised, uint32_t& lowered) {
  Empty();
  raised = lowered = 0;
  if (count == 0 || count > kMaxHighwayCoords) return true;
  // The coordinates come in pairs across the strip: a lone one is malformed.
  if (!cells || count % 2 != 0) return false;
  const int vx = (int)layer->VertexCountX(), vz = (int)layer->VertexCountZ();
  for (uint32_t i = 0; i < count; ++i) {
    const int x = cells[i].CellX(), z = cells[i].CellZ();
    if (x < 0 || z < 0 || x + 1 >= vx || z + 1 >= vz) return false;
  }
  const cTW3CityCoord& a = cells[0];
  const cTW3CityCoord& b = cells[1];
  const cTW3CityCoord& c = cells[count - 2];
  const cTW3CityCoord& d = cells[count - 1];
  const int ox = b.CellX() - a.CellX(), oz = b.CellZ() - a.CellZ();
  if (std::abs(ox) + std::abs(oz) != 1) return false;               // the first pair is not across the strip
  if (d.CellX() - c.CellX() != ox || d.CellZ() - c.CellZ() != oz) return false;  // nor the last
  const bool useX = oz != 0;  // pairs across z: the highway runs along x
  if (useX ? a.CellZ() != c.CellZ() : a.CellX() != c.CellX()) return false;    // not straight
  // The strip's two cells across start at line `low`; its vertex lines are
  // low .. low + 2, the first side the one the counter-clockwise walk takes.
  const int low = useX ? std::min(a.CellZ(), b.CellZ()) : std::min(a.CellX(), b.CellX());
  const int sideA = useX ? low : low + 2, sideB = useX ? low + 2 : low, middle = low + 1;
  auto dirt = [&](int x, int z) {
    uint8_t h = 0;
    layer->GetVertexAltitudeDirt((uint32_t)x, (uint32_t)z, h);
    return (int)h;
  };
  auto pairMean = [&](const cTW3CityCoord& p, const cTW3CityCoord& q) {
    int sum = 0;
    for (const cTW3CityCoord* cell : {&p, &q}) {
      const int x = cell->CellX(), z = cell->CellZ();
      sum += dirt(x, z) + dirt(x + 1, z) + dirt(x + 1, z + 1) + dirt(x, z + 1);
    }
    return sum / 8;
  };
  uint8_t heights[kCapacity];
  int firstV = 0, lastV = 0;
  if (!_walkSide(layer, a, d, useX, sideA, pairMean(a, b), pairMean(c, d), true, firstV, lastV, heights) ||
      2 * (lastV - firstV + 1) + 2 > (int)kCapacity) {
    raised = lowered = 0;
    return false;
  }
  // The first side, the middle line's end, the far side back and the middle
  // line's start: the strip's boundary, counter-clockwise. The middle line's
  // inner vertices are written by ReflectPrimaryHighway, counted here.
  auto at = [&](int v, int line, uint8_t h) {
    _appendOutline(layer, useX ? v : line, useX ? line : v, h, raised, lowered);
  };
  for (int v = firstV; v <= lastV; ++v) at(v, sideA, heights[v - firstV]);
  at(lastV, middle, heights[lastV - firstV]);
  for (int v = lastV; v >= firstV; --v) at(v, sideB, heights[v - firstV]);
  at(firstV, middle, heights[0]);
  for (int v = firstV + 1; v < lastV; ++v) {
    const int x = useX ? v : middle, z = useX ? middle : v, h = heights[v - firstV], was = dirt(x, z);
    if (h > was) raised += (uint32_t)(h - was);
    if (h < was) lowered += (uint32_t)(was - h);
    if (h != was) layer->_markCellsAround((uint32_t)x, (uint32_t)z);
  }
  return true;
}

void cTW3ConvexContour::ReflectPrimaryHighway(goTerrainLayer* layer, const std::vector<cTW3ContourVertex>& outline) {
  const uint32_t n = (uint32_t)outline.size();
  for (const cTW3ContourVertex& v : outline) layer->SetVertexAltitude((uint32_t)v.x, (uint32_t)v.z, v.altitude);
  if (n == 2 || n == 3) return;
  // Vertex i of the first side faces vertex n - 2 - i across the strip; the
  // middle line between them takes the first side's height.
  for (uint32_t i = 0; n >= 2 && i + 1 < n / 2; ++i) {
    const cTW3ContourVertex& a = outline[i];
    const cTW3ContourVertex& b = outline[n - 2 - i];
    layer->SetVertexAltitude((uint32_t)((a.x + b.x) / 2), (uint32_t)((a.z + b.z) / 2), a.altitude);
  }
}

}  // namespace Tarnwick
