// Contour growth and the road outline of the terrain edits.
#include "game/land/cTW3ConvexContour.h"

#include <algorithm>
#include <cstdlib>

#include "game/land/tarnwick_goterrainlayer.h"

namespace Tarnwick {

namespace {

bool fourNeighbours(const cTW3ContourVertex& a, const cTW3ContourVertex& b) {
  return std::abs(a.x - b.x) + std::abs(a.z - b.z) == 1;
}

const int kAround[4][2] = {{0, -1}, {1, 0}, {0, 1}, {-1, 0}};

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
    m_generation = 0;
  }
  if (++m_generation == 0) {
    std::fill(m_stamps.begin(), m_stamps.end(), 0);
    m_generation = 1;
  }
  for (const cTW3ContourVertex& v : m_vertices) _fix(v.x, v.z, v.altitude);
}

int cTW3ConvexContour::_distance(int x, int z) const {
  const int dx = x < m_fx1 ? m_fx1 - x : x > m_fx2 ? x - m_fx2 : 0;
  const int dz = z < m_fz1 ? m_fz1 - z : z > m_fz2 ? z - m_fz2 : 0;
  return dx + dz;
}

uint8_t cTW3ConvexContour::_height(goTerrainLayer* layer, int x, int z) const {
  const size_t i = (size_t)x * (size_t)m_height + (size_t)z;
  if (m_stamps[i] == m_generation) return m_heights[i];
  uint8_t dirt = 0;
  layer->GetVertexAltitudeDirt((uint32_t)x, (uint32_t)z, dirt);
  return dirt;
}

void cTW3ConvexContour::_fix(int x, int z, uint8_t altitude) {
  const size_t i = (size_t)x * (size_t)m_height + (size_t)z;
  m_stamps[i] = m_generation;
  m_heights[i] = altitude;
}

bool cTW3ConvexContour::GrowAndFix(goTerrainLayer* layer, uint32_t& raised, uint32_t& lowered) {
  raised = lowered = 0;
  if (m_vertices.empty()) return true;
  if (!m_growing) _startGrowth(layer);
  // Ring d + 1 is settled from ring d alone: every vertex at distance d + 1
  // has its nearer neighbours at distance d, which are final. A vertex none of
  // whose nearer neighbours moved keeps its height, since the land was within
  // 4 of them before the edit; so only the neighbours of moved vertices (and
  // of the fixed boundary) need looking at.
  m_next.clear();
  for (const cTW3ContourVertex& v : m_vertices) {
    const int d = _distance(v.x, v.z);
    for (const auto& step : kAround) {
      const int x = v.x + step[0], z = v.z + step[1];
      if (x < 0 || z < 0 || x >= m_width || z >= m_height || _distance(x, z) != d + 1) continue;
      if (m_stamps[(size_t)x * (size_t)m_height + (size_t)z] == m_generation) continue;  // settled already
      int low = 0, high = 255;
      for (const auto& back : kAround) {
        const int nx = x + back[0], nz = z + back[1];
        if (nx < 0 || nz < 0 || nx >= m_width || nz >= m_height || _distance(nx, nz) != d) continue;
        const int h = _height(layer, nx, nz);
        low = std::max(low, h - 4);
        high = std::min(high, h + 4);
      }
      const int dirt = _height(layer, x, z);
      const int to = dirt < low ? low : dirt > high ? high : dirt;
      _fix(x, z, (uint8_t)to);
      if (to == dirt) continue;
      if (to > dirt) raised += (uint32_t)(to - dirt);
      else lowered += (uint32_t)(dirt - to);
      layer->_markCellsAround((uint32_t)x, (uint32_t)z);
      m_rx1 = std::min(m_rx1, x), m_rx2 = std::max(m_rx2, x);
      m_rz1 = std::min(m_rz1, z), m_rz2 = std::max(m_rz2, z);
      m_next.push_back(cTW3ContourVertex{(int16_t)x, (int16_t)z, (uint8_t)to, 0});
    }
  }
  m_vertices.swap(m_next);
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
  // Cell indices along the strip, in selection order.
  int startCell = useX ? first.CellX() : first.CellZ();
  int endCell = useX ? last.CellX() : last.CellZ();
  const int step = endCell >= startCell ? 1 : -1;
  int startH, endH;
  if (first.CellAltitude() != 0) {
    startH = first.CellAltitude();
    startCell += step;
  } else {
    startH = cornerMean(first);
  }
  if (startCell == (useX ? last.CellX() : last.CellZ()) + step) {
    endH = startH;  // the ends coincide
  } else if (last.CellAltitude() != 0) {
    endH = last.CellAltitude();
    endCell -= step;
  } else {
    endH = cornerMean(last);
  }
  if (startH > 255) startH = 255;
  if (endH > 255) endH = 255;
  // Walk from the low end: vertices lowCell .. highCell + 1.
  int lowCell = startCell, highCell = endCell, lowH = startH, highH = endH;
  if (step < 0) {
    lowCell = endCell;
    highCell = startCell;
    lowH = endH;
    highH = startH;
  }
  if (highCell < lowCell) highCell = lowCell;  // a strip of its fixed ends only: one cell
  const int sideA = useX ? first.CellZ() : first.CellX() + 1;
  const int sideB = useX ? first.CellZ() + 1 : first.CellX();
  const int firstV = lowCell, lastV = highCell + 1;
  uint8_t heights[kCapacity];
  int prev = 0;
  for (int v = firstV; v <= lastV; ++v) {
    const int k = lastV - v;
    int lo = highH - 2 * k, hi = highH + 2 * k;
    if (lo < 0) lo = 0;
    if (hi > 255) hi = 255;
    if (v == firstV) {
      if (lowH > lo) lo = lowH;
      if (lowH < hi) hi = lowH;
    } else {
      if (prev - 2 > lo) lo = prev - 2;
      if (prev + 2 < hi) hi = prev + 2;
    }
    if (lo > hi) {
      Empty();
      raised = lowered = 0;
      return false;
    }
    const int x = useX ? v : sideA, z = useX ? sideA : v;
    const int d = dirt(x, z);
    const int h = d < lo ? lo : d > hi ? hi : d;
    heights[v - firstV] = (uint8_t)h;
    prev = h;
    _appendOutline(layer, x, z, (uint8_t)h, raised, lowered);
  }
  for (int v = lastV; v >= firstV; --v) {
    const int x = useX ? v : sideB, z = useX ? sideB : v;
    _appendOutline(layer, x, z, heights[v - firstV], raised, lowered);
  }
  return true;
}

}  // namespace Tarnwick
