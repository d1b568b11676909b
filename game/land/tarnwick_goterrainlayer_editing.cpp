// Terrain editing of goTerrainLayer: raise, lower and level a rectangle,
// their checks, the optimal level, road and highway strips and zone smoothing. Every
// operation keeps neighbouring vertices within 4 units by growing the shared
// contour outward, ring by ring along its turns, until no ring has to move any
// more land.
#include <algorithm>
#include <cstdlib>
#include <vector>

#include "game/city/tarnwick_gocity.h"
#include "game/land/cTW3ConvexContour.h"
#include "game/land/tarnwick_goterrainlayer.h"
#include "game/sim/tarnwick_gobudgetlayer.h"

namespace Tarnwick {

namespace {

// Budget price ids. The charges below divide price times height units by 4, so each price buys
// four units of movement. Level applies to the rectangle of a levelling only; the rings around it
// are charged as raising or lowering.
enum : int32_t { kCostLevel = 8, kCostRaise = 9, kCostLower = 10 };

// The boundary of the vertex rectangle, counter-clockwise; a rectangle of one
// vertex is that vertex (so that its neighbours are fixed like any ring).
template <class Fn>
void forEachBoundaryVertex(uint32_t x1, uint32_t z1, uint32_t x2, uint32_t z2, Fn fn) {
  // Without this case the four loops below would run zero times for a single vertex and fn would
  // not be called.
  if (x1 == x2 && z1 == z2) {
    fn(x1, z1);
    return;
  }
  // Each loop stops one short of its corner, which the next loop then visits. A 3 by 3 rectangle
  // gives 2 + 2 + 2 + 2 = 8 calls with no repeat. A rectangle one vertex wide is walked there and
  // back, so its inner vertices come twice.
  for (uint32_t x = x1; x < x2; ++x) fn(x, z1);
  for (uint32_t z = z1; z < z2; ++z) fn(x2, z);
  for (uint32_t x = x2; x > x1; --x) fn(x, z2);
  for (uint32_t z = z2; z > z1; --z) fn(x1, z);
}

}  // namespace

// Grows the shared contour, which the caller has already filled, and returns the price of the land
// moved outside it. With check set the rings are worked out and priced but no altitude is written.
// The callers have tested the city and its budget for null.
uint32_t goTerrainLayer::_growRings(bool check) {
  goBudgetLayer* budget = m_city->GetBudgetLayer();
  const uint32_t costRaise = budget->GetCost(kCostRaise), costLower = budget->GetCost(kCostLower);
  cTW3ConvexContour& contour = cTW3ConvexContour::Shared();
  uint32_t cost = 0;
  // An upper bound only: the loop normally ends at the first ring that moves nothing.
  const int maxRings = (int)(VertexCountX() + VertexCountZ());
  for (int ring = 0; ring < maxRings; ++ring) {
    uint32_t raised = 0, lowered = 0;
    if (!contour.GrowAndFix(this, raised, lowered) || (raised == 0 && lowered == 0)) break;
    // Each ring is divided by 4 separately and rounds down. At a price of 10, two rings of 3
    // raised units cost 7 + 7 = 14, not 60 / 4 = 15.
    cost += (costRaise * raised + costLower * lowered) / 4;
    if (check) continue;
    // Only ring vertices with flag 0 are written, after GrowAndFix has settled the whole ring.
    for (uint32_t i = 0; i < contour.Count(); ++i)
      if (contour[i].flag == 0) SetVertexAltitude((uint32_t)contour[i].x, (uint32_t)contour[i].z, contour[i].altitude);
  }
  return cost;
}

bool goTerrainLayer::_clipToVertices(const cTW3CityBounds& bounds, uint32_t& x1, uint32_t& z1, uint32_t& x2,
                                     uint32_t& z2) const {
  // Turns map coordinates into inclusive vertex indices, 256 units to a cell, so 700 becomes 2.
  // The outputs are set only when the result is true.
  if (!m_ready) return false;
  int32_t ax = bounds.min.x >> 8, az = bounds.min.z >> 8, bx = bounds.max.x >> 8, bz = bounds.max.z >> 8;
  // The corners may come in either order; the clamping below needs the smaller one first.
  if (ax > bx) std::swap(ax, bx);
  if (az > bz) std::swap(az, bz);
  const int32_t lastX = (int32_t)VertexCountX() - 1, lastZ = (int32_t)VertexCountZ() - 1;
  // A rectangle wholly beside the map is refused, one that overlaps it is cut. With 10 vertices a
  // side, -2 to 12 becomes 0 to 9.
  if (bx < 0 || bz < 0 || ax > lastX || az > lastZ) return false;
  x1 = (uint32_t)(ax < 0 ? 0 : ax);
  z1 = (uint32_t)(az < 0 ? 0 : az);
  x2 = (uint32_t)(bx > lastX ? lastX : bx);
  z2 = (uint32_t)(bz > lastZ ? lastZ : bz);
  return true;
}

// Closes both edits and checks: it derives the touched region from the contour's reach, and for an
// edit also renews water and light, ends the batch, sends the notice and takes the money. An edit
// must come here with its batch open.
void goTerrainLayer::_finishEdit(cTW3CityBounds& region, uint32_t cost, bool noCharge, bool check) {
  const cTW3ConvexContour& contour = cTW3ConvexContour::Shared();
  int minX, minZ, maxX, maxZ;
  region = cTW3CityBounds();
  if (!contour.GetReach(minX, minZ, maxX, maxZ)) {
    // With no reach the region stays as constructed and nothing is charged, but the batch the
    // caller opened must still be closed.
    if (!check) _endBatch();
    return;
  }
  const int32_t cx = (int32_t)CellCountX(), cz = (int32_t)CellCountZ();
  // A vertex touches the cells on both sides of it, so the region begins one cell before the
  // reach. A reach of 5 to 8 gives cells 4 to 8, cut to the map's cells.
  const int32_t firstX = minX > 0 ? minX - 1 : 0, firstZ = minZ > 0 ? minZ - 1 : 0;
  const int32_t lastX = maxX < cx - 1 ? maxX : cx - 1, lastZ = maxZ < cz - 1 ? maxZ : cz - 1;
  region = cTW3CityBounds(cTW3CityCoord(firstX * 256, firstZ * 256, 0), cTW3CityCoord(lastX * 256, lastZ * 256, 0));
  if (check) return;
  // For cells 4 to 8 this covers vertices 5 to 8, those between the region's cells. The test skips
  // a region too thin to have any.
  if (firstX + 1 <= lastX && firstZ + 1 <= lastZ)
    SetWaterTable((uint32_t)firstX + 1, (uint32_t)firstZ + 1, (uint32_t)lastX, (uint32_t)lastZ, GetGlobalSeaLevel());
  const uint32_t lastVX = VertexCountX() - 1, lastVZ = VertexCountZ() - 1;
  // Light is recalculated 3 vertices beyond the region on each side. The comparison comes before
  // the subtraction so that a region near the edge gives 0 instead of a negative start.
  const uint32_t lx = firstX < 4 ? 0 : (uint32_t)firstX - 3, lz = firstZ < 4 ? 0 : (uint32_t)firstZ - 3;
  const uint32_t hx = (uint32_t)lastX + 3 < lastVX ? (uint32_t)lastX + 3 : lastVX;
  const uint32_t hz = (uint32_t)lastZ + 3 < lastVZ ? (uint32_t)lastZ + 3 : lastVZ;
  calculateAndSetVertexLight(lx, lz, hx, hz);
  _endBatch();
  // The notice counts cells while hx and hz are vertices: vertex hx is the far edge of cell hx -
  // 1. It goes out after the batch has ended.
  notifyCellUpdate(lx, lz, hx - 1, hz - 1, true);
  if (!noCharge && m_city && m_city->GetBudgetLayer()) m_city->GetBudgetLayer()->WithdrawFunds(cost);
}

// The common path of raising, lowering and levelling and of their checks. The rectangle's boundary
// is put in the shared contour at its target heights, the rings outside are grown from it, then
// the rectangle itself is moved and priced. A check takes the same steps but writes no altitude
// and charges nothing.
bool goTerrainLayer::_editRectangle(e_EditKind kind, const cTW3CityBounds& bounds, uint8_t limit,
                                    cTW3CityBounds& region, uint32_t& cost, bool noCharge, bool check) {
  cost = 0;
  region = cTW3CityBounds();
  goBudgetLayer* budget = m_city ? m_city->GetBudgetLayer() : nullptr;
  uint32_t x1, z1, x2, z2;
  if (!budget || !_clipToVertices(bounds, x1, z1, x2, z2)) return false;
  _clearChangedMap();
  // Each batch opened here is closed in _finishEdit. The refusal for steepness below applies to
  // checks alone, which have opened none.
  if (!check) _beginBatch();

  // The target of a vertex of the rectangle (the checks use the full range).
  const uint8_t top = check ? 255 : limit, bottom = check ? 0 : limit;
  // Raising and lowering move a vertex by one unit a call and leave it alone once it is at or past
  // the limit. With a raise limit of 100, 99 becomes 100 while 100 and 120 stay. Levelling goes
  // straight to the limit, whatever the distance.
  auto target = [&](uint8_t dirt) -> uint8_t {
    switch (kind) {
      case kEditRaise: return dirt < top ? (uint8_t)(dirt + 1) : dirt;
      case kEditLower: return dirt > bottom ? (uint8_t)(dirt - 1) : dirt;
      default: return limit;
    }
  };
  cTW3ConvexContour& contour = cTW3ConvexContour::Shared();
  // The contour is shared by all operations, so the vertices of the last one must go before new
  // ones are added.
  contour.Empty();
  bool steep = false;
  // A vertex that AddVertex rejects makes a check fail; an edit carries on with the contour it
  // has.
  forEachBoundaryVertex(x1, z1, x2, z2, [&](uint32_t x, uint32_t z) {
    if (!contour.AddVertex(this, (int)x, (int)z, target(m_dirtMap.At(x, z)))) steep = true;
  });
  if (check && steep) return false;

  cost += _growRings(check);

  // The rectangle itself.
  uint32_t units = 0;
  // Covers the boundary as well as the inside, because the rings wrote only the land around it.
  // The units are total height moved: levelling 17 and 22 to 20 counts 3 + 2 = 5.
  for (uint32_t x = x1; x <= x2; ++x)
    for (uint32_t z = z1; z <= z2; ++z) {
      const uint8_t dirt = m_dirtMap.At(x, z), to = target(dirt);
      if (to == dirt) continue;
      units += (uint32_t)std::abs((int)to - (int)dirt);
      if (check)
        _markCellsAround(x, z);
      else
        SetVertexAltitude(x, z, to);
    }
  const int32_t unitCost = kind == kEditRaise ? kCostRaise : kind == kEditLower ? kCostLower : kCostLevel;
  // The rectangle is priced in one division, apart from the rings. At a price of 10, 6 units add
  // 60 / 4 = 15.
  cost += (budget->GetCost(unitCost) * units) / 4;
  _finishEdit(region, cost, noCharge, check);
  return true;
}

// One call lifts the rectangle by a single unit, so a higher hill takes repeated calls; vertices
// at maxAltitude or above stay as they are.
bool goTerrainLayer::RaiseTerrain(const cTW3CityBounds& bounds, cTW3CityBounds& region, uint32_t& cost,
                                  bool noCharge, uint8_t maxAltitude) {
  return _editRectangle(kEditRaise, bounds, maxAltitude, region, cost, noCharge, false);
}

bool goTerrainLayer::LowerTerrain(const cTW3CityBounds& bounds, cTW3CityBounds& region, uint32_t& cost,
                                  bool noCharge, uint8_t minAltitude) {
  return _editRectangle(kEditLower, bounds, minAltitude, region, cost, noCharge, false);
}

// Unlike raising and lowering, one call brings the whole rectangle to the level.
bool goTerrainLayer::LevelTerrain(const cTW3CityBounds& bounds, uint8_t level, cTW3CityBounds& region,
                                  uint32_t& cost, bool noCharge) {
  return _editRectangle(kEditLevel, bounds, level, region, cost, noCharge, false);
}

// Runs the raise as a check: region and cost are filled in as a forecast, with no altitude written
// and no funds withdrawn.
bool goTerrainLayer::CanRaiseTerrain(const cTW3CityBounds& bounds, cTW3CityBounds& region, uint32_t& cost) {
  return _editRectangle(kEditRaise, bounds, 255, region, cost, true, true);
}

bool goTerrainLayer::CanLowerTerrain(const cTW3CityBounds& bounds, cTW3CityBounds& region, uint32_t& cost) {
  return _editRectangle(kEditLower, bounds, 0, region, cost, true, true);
}

bool goTerrainLayer::CanLevelTerrain(const cTW3CityBounds& bounds, uint8_t level, cTW3CityBounds& region,
                                     uint32_t& cost) {
  return _editRectangle(kEditLevel, bounds, level, region, cost, true, true);
}

// Proposes the rounded mean height of the boundary, then lets CanLevelTerrain judge and price it.
// The level is set even when that check says no.
bool goTerrainLayer::GetOptimalLevel(const cTW3CityBounds& bounds, uint8_t& level, cTW3CityBounds& region,
                                     uint32_t& cost) {
  uint32_t x1, z1, x2, z2;
  if (!m_city || !m_city->GetBudgetLayer() || !_clipToVertices(bounds, x1, z1, x2, z2)) return false;
  if (x1 == x2 && z1 == z2) return false;  // a single vertex has no boundary
  uint32_t sum = 0, n = 0;
  forEachBoundaryVertex(x1, z1, x2, z2, [&](uint32_t x, uint32_t z) {
    sum += m_dirtMap.At(x, z);
    ++n;
  });
  // Adding n / 2 rounds to the nearest unit: heights 10, 11, 11 and 11 give (43 + 2) / 4 = 11,
  // where plain division would give 10.
  level = (uint8_t)((sum + n / 2) / n);
  // The clipped indices are shifted back to coordinates, so the check clips them to exactly the
  // vertices averaged here.
  const cTW3CityBounds clipped(cTW3CityCoord((int32_t)x1 << 8, (int32_t)z1 << 8, 0),
                               cTW3CityCoord((int32_t)x2 << 8, (int32_t)z2 << 8, 0));
  return CanLevelTerrain(clipped, level, region, cost);
}

// ---------------------------------------------------------------------------
// Road and highway strips

bool goTerrainLayer::_prepareStrip(bool highway, const cTW3CityCoord* cells, uint32_t count, cTW3CityBounds& region,
                                   uint32_t& cost, bool noCharge, bool check) {
  cost = 0;
  region = cTW3CityBounds();
  goBudgetLayer* budget = m_city ? m_city->GetBudgetLayer() : nullptr;
  // No rectangle is clipped on this path, so readiness has to be tested here.
  if (!budget || !m_ready) return false;
  const uint32_t costRaise = budget->GetCost(kCostRaise), costLower = budget->GetCost(kCostLower);
  _clearChangedMap();
  if (!check) _beginBatch();
  cTW3ConvexContour& contour = cTW3ConvexContour::Shared();
  uint32_t raised = 0, lowered = 0;
  // The outline call fills the shared contour with the strip and reports the units the strip
  // itself moves; the rings add theirs later.
  const bool outlined = highway ? contour.CreateHighwayOutline(this, cells, count, raised, lowered)
                                : contour.CreateRoadOutline(this, cells, count, raised, lowered);
  if (!outlined) {
    // This failure leaves before _finishEdit, so the open batch is ended here.
    if (!check) _endBatch();
    return false;
  }
  // The strip is written after the growth, which reads the land around it
  // as it was; the growth never moves the strip itself.
  std::vector<cTW3ContourVertex> outline(contour.Count());
  // Growing replaces the contents of the shared contour, so the strip has to be copied first.
  for (uint32_t i = 0; i < contour.Count(); ++i) outline[i] = contour[i];
  cost = (costRaise * raised + costLower * lowered) / 4 + _growRings(check);
  // A highway's outline is written by ReflectPrimaryHighway, a road's vertex by vertex below. Both
  // wait until the rings are done.
  if (!check && highway) cTW3ConvexContour::ReflectPrimaryHighway(this, outline);
  if (!check && !highway)
    for (const cTW3ContourVertex& v : outline) SetVertexAltitude((uint32_t)v.x, (uint32_t)v.z, v.altitude);
  _finishEdit(region, cost, noCharge, check);
  return true;
}

bool goTerrainLayer::PrepareForRoad(const cTW3CityCoord* cells, uint32_t count, cTW3CityBounds& region,
                                    uint32_t& cost, bool noCharge) {
  return _prepareStrip(false, cells, count, region, cost, noCharge, false);
}

bool goTerrainLayer::CanPrepareForRoad(const cTW3CityCoord* cells, uint32_t count, cTW3CityBounds& region,
                                       uint32_t& cost) {
  return _prepareStrip(false, cells, count, region, cost, true, true);
}

bool goTerrainLayer::PrepareForHighway(const cTW3CityCoord* cells, uint32_t count, cTW3CityBounds& region,
                                       uint32_t& cost, bool noCharge) {
  return _prepareStrip(true, cells, count, region, cost, noCharge, false);
}

bool goTerrainLayer::CanPrepareForHighway(const cTW3CityCoord* cells, uint32_t count, cTW3CityBounds& region,
                                          uint32_t& cost) {
  return _prepareStrip(true, cells, count, region, cost, true, true);
}

// ---------------------------------------------------------------------------
// Zone smoothing

bool goTerrainLayer::SetupZone(const cTW3CityBounds& bounds, uint32_t& cost, bool noCharge, bool smooth) {
  // Smooths the ground inside a zone in two passes: single vertices first, then, with smooth set,
  // whole cells. Vertices on the rectangle's border are read but not moved, so the land outside
  // needs no rings.
  cost = 0;
  goBudgetLayer* budget = m_city ? m_city->GetBudgetLayer() : nullptr;
  uint32_t x1, z1, x2, z2;
  if (!budget || !_clipToVertices(bounds, x1, z1, x2, z2)) return false;
  _clearChangedMap();
  // A rectangle without interior vertices has nothing to smooth. This counts as success at no
  // cost, and returns before the batch is opened.
  if (x2 - x1 <= 1 || z2 - z1 <= 1) return true;
  _beginBatch();
  uint32_t raised = 0, lowered = 0;
  // Spikes: a dry vertex unlike each of its four neighbours is brought to an
  // even height above the lowest interior vertex.
  uint8_t lowest = 255;
  for (uint32_t x = x1 + 1; x < x2; ++x)
    for (uint32_t z = z1 + 1; z < z2; ++z)
      if (m_dirtMap.At(x, z) < lowest) lowest = m_dirtMap.At(x, z);
  for (uint32_t x = x1 + 1; x < x2; ++x)
    for (uint32_t z = z1 + 1; z < z2; ++z) {
      const uint8_t d = m_dirtMap.At(x, z);
      // Vertices at or below their water table are left alone.
      if (m_waterTable.At(x, z) >= d) continue;
      if (d == m_dirtMap.At(x - 1, z) || d == m_dirtMap.At(x + 1, z) || d == m_dirtMap.At(x, z - 1) ||
          d == m_dirtMap.At(x, z + 1))
        continue;
      // Only odd differences are changed: with a lowest of 10, 13 goes to 12 and 12 stays. An odd
      // difference also means d is above lowest, so d - 1 cannot wrap below zero.
      if (((d - lowest) & 1) == 0) continue;
      // Lowering by one keeps the vertex within 4 of neighbours it differs from.
      bool fits = true;
      // For d = 13 the new height is 12; a neighbour at 17 would then be 5 away, so the vertex is
      // kept.
      const uint8_t to = (uint8_t)(d - 1);
      const uint8_t around[4] = {m_dirtMap.At(x - 1, z), m_dirtMap.At(x + 1, z), m_dirtMap.At(x, z - 1),
                                 m_dirtMap.At(x, z + 1)};
      for (uint8_t a : around)
        if (std::abs((int)a - (int)to) > 4) fits = false;
      if (!fits) continue;
      // Written at once, so vertices visited later compare themselves with the lowered height.
      SetVertexAltitude(x, z, to);
      ++lowered;
    }
  if (smooth && x2 - x1 > 3 && z2 - z1 > 3) {
    // The bounds keep all four corners of each cell inside the border. They also keep the
    // neighbour reads at x - 1 and x + 2 within the rectangle.
    for (uint32_t x = x1 + 1; x + 1 <= x2 - 1; ++x)
      for (uint32_t z = z1 + 1; z + 1 <= z2 - 1; ++z) {
        const int c = m_dirtMap.At(x, z), d = m_dirtMap.At(x + 1, z), e = m_dirtMap.At(x + 1, z + 1),
                  f = m_dirtMap.At(x, z + 1);
        const bool flat = c == d && d == e && e == f;
        // A cell with two opposite level edges is a plain slope and stays. Heights 5, 5, 7, 7
        // around the cell qualify; 5, 5, 5, 7 do not.
        const bool slope = (c == d && f == e) || (c == f && d == e);
        if (flat || slope) continue;
        const int D = cTW3ConvexContour::SharedCornerHeight(c, d, e, f);
        // The range a common height may take: at least one above the water at each corner and
        // within 4 of each outside neighbour. Neighbours at 10 and 15 leave 11 to 14.
        int lo = 0, hi = 255;
        const uint32_t cx[4] = {x, x + 1, x + 1, x}, cz[4] = {z, z, z + 1, z + 1};
        for (int k = 0; k < 4; ++k) {
          const int w = m_waterTable.At(cx[k], cz[k]) + 1;
          if (w > lo) lo = w;
        }
        // The eight grid neighbours of the cell's corners.
        const int ring[8][2] = {{-1, 0}, {-1, 1}, {0, -1}, {1, -1}, {2, 0}, {2, 1}, {0, 2}, {1, 2}};
        for (const auto& r : ring) {
          // The -1 offsets wrap in unsigned arithmetic and come out as x - 1 or z - 1; x and z are
          // at least 1 here.
          const int h = m_dirtMap.At(x + r[0], z + r[1]);
          if (h - 4 > lo) lo = h - 4;
          if (h + 4 < hi) hi = h + 4;
        }
        // Also covers neighbours that leave no common height: with lo above hi each D is refused.
        if (D < lo || D > hi) continue;
        const int corners[4] = {c, d, e, f};
        for (int k = 0; k < 4; ++k) {
          if (D > corners[k]) raised += (uint32_t)(D - corners[k]);
          if (D < corners[k]) lowered += (uint32_t)(corners[k] - D);
          SetVertexAltitude(cx[k], cz[k], (uint8_t)D);
        }
      }
  }
  const uint32_t lastVX = VertexCountX() - 1, lastVZ = VertexCountZ() - 1;
  const uint32_t lx = x1 < 3 ? 0 : x1 - 2, lz = z1 < 3 ? 0 : z1 - 2;
  const uint32_t hx = x2 + 2 < lastVX ? x2 + 2 : lastVX, hz = z2 + 2 < lastVZ ? z2 + 2 : lastVZ;
  // SetupZone does not go through _finishEdit, so it renews the light, ends the batch and sends
  // the notice itself, in the same order but with a margin of 2 vertices.
  calculateAndSetVertexLight(lx, lz, hx, hz);
  _endBatch();
  notifyCellUpdate(lx, lz, hx - 1, hz - 1, true);
  cost = (budget->GetCost(kCostLower) * lowered + budget->GetCost(kCostRaise) * raised) / 4;
  if (!noCharge) budget->WithdrawFunds(cost);
  return true;
}

}  // namespace Tarnwick
