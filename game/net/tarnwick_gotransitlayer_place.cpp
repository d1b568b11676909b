// Placement of a dragged network over a selection of cells: pricing, the
// batches, the first and last cell's flattening, and the terrain preparation
// of the straight runs under the drag with the good and bad area lists the
// network tool colours after a preview. Reshaping and flattening are free:
// the network's cost is its pieces and bridges only.
#include <algorithm>
#include <vector>

#include "game/city/tarnwick_gocity.h"
#include "game/land/tarnwick_goflora.h"
#include "game/land/tarnwick_goterrainlayer.h"
#include "game/land/tarnwick_gozonelayer.h"
#include "game/net/tarnwick_gotransitlayer.h"
#include "game/net/tarnwick_gotransitlayer_cells.h"
#include "game/occupant/tarnwick_gonetworkoccupant.h"
#include "game/sim/tarnwick_gobudgetlayer.h"
#include "game/view/tarnwick_cityviewselection.h"

namespace Tarnwick {

using netcells::CellAt;
using netcells::HasCell;
using netcells::SameCell;

namespace {

// PlaceNetwork reads the selection in pieces of this size, and each piece goes through _placeBatch
// on its own, with its own flattened ends and its own try at a bridge.
constexpr uint32_t kBatchCells = 1280;
constexpr uint32_t kPriceCells = 513;
// Preparing one steep cell can leave its neighbours steep and refill the list in DoPrepare, so the
// number of rounds has to be bounded.
constexpr uint32_t kFixUpLimit = 100;

// Every cell of a selection, from its start.
void ReadSelection(cSLCityViewSelection* sel, std::vector<cTW3CityCoord>& out) {
  out.clear();
  if (!sel) return;
  sel->Reset();
  // The 64 is only a transfer size; the loop goes on until Next has nothing more to give, so the
  // length of the selection is not limited here.
  cTW3CityCoord buffer[64];
  uint32_t count = 0;
  while (sel->Next(64, buffer, count) > 0) out.insert(out.end(), buffer, buffer + count);
}

// Gives -1, 0 or 1, which DoPrepare uses as the step per axis from the start of a run to its end.
int Sign(int v) { return (v > 0) - (v < 0); }

}  // namespace

// ---------------------------------------------------------------------------
// Cell shapes

bool goTransitLayer::getDirtWaterVertexAlt(const cTW3CityCoord& cell, tDirtCellVertexAlt& out) const {
  const goTerrainLayer* terrain = m_city ? m_city->GetTerrainLayer() : nullptr;
  // A negative coordinate becomes a huge unsigned one, so the single upper-bound test below
  // refuses both sides of the map: -256 >> 8 is -1, which turns into 4294967295.
  const uint32_t x = uint32_t(cell.x >> 8), z = uint32_t(cell.z >> 8);
  if (!terrain || x >= terrain->CellCountX() || z >= terrain->CellCountZ()) return false;
  // The corners go round the cell: (x, z), (x + 1, z), (x + 1, z + 1), (x, z + 1). The shapes
  // compared against this result must use the same order.
  uint8_t h[4];
  terrain->GetVertexAltitudeDirt(x, z, h[0]);
  terrain->GetVertexAltitudeDirt(x + 1, z, h[1]);
  terrain->GetVertexAltitudeDirt(x + 1, z + 1, h[2]);
  terrain->GetVertexAltitudeDirt(x, z + 1, h[3]);
  // Heights are kept relative to the first corner, so equal slopes match at any altitude: 20, 21,
  // 21, 20 becomes 0, 1, 1, 0, and entry 0 is always 0.
  for (int i = 0; i < 4; ++i) out.a[i] = int8_t(int(h[i]) - int(h[0]));
  return true;
}

// Finds the cell's relative corner heights in sDirtSlopes and uses that index in the network's
// slope table. tile and rotation are written only on success, so a caller such as placeSlope can
// fall back to a base tile when the answer is false.
bool goTransitLayer::selectSloped(const cTW3CityCoord& cell, int type, tCellList& slopeCells, HX_FILE_REF& tile,
                                  unsigned char& rotation) const {
  const int32_t x = cell.x >> 8, z = cell.z >> 8;
  const tTileRot* table = nullptr;
  switch (type) {
    case kRoad: table = sRoadSlopeIDs; break;
    case kRail: table = sRailSlopeIDs; break;
    case kPipe: table = sPipeSlopeIDs; break;
    // Towers repeat on every fifth diagonal: cell (7, 3) sums to 10 and takes the tower table,
    // cell (7, 4) sums to 11 and takes the plain one.
    case kPowr: table = (x + z) % 5 == 0 ? sPowerTowerSlopeIDs : sPowerSlopeIDs; break;
    default: return false;
  }
  tDirtCellVertexAlt corners;
  if (!getDirtWaterVertexAlt(cell, corners)) return false;
  // The index found here is used directly in the slope tables, so each of them must list its tiles
  // in the order of sDirtSlopes.
  uint32_t i = 0;
  while (i < kSlopeCount && !(corners == sDirtSlopes[i])) ++i;
  if (i == kSlopeCount) return false;
  if (type == kPowr) {
    // A sloped power run starts and ends with a tower.
    const int32_t dx = (i % 2 == 0) ? 1 : 0, dz = 1 - dx;
    // Even slope entries run along x and odd ones along z; the cell keeps the table chosen above
    // only when both neighbours on that axis are in slopeCells. The bridge code passes an empty
    // list, so its power approach slopes come from the tower table.
    if (!HasCell(slopeCells, CellAt(x + dx, z + dz)) || !HasCell(slopeCells, CellAt(x - dx, z - dz)))
      table = sPowerTowerSlopeIDs;
  }
  // A slope set that does not fill this entry has no tile for the cell.
  if (table[i].tile == HX_FILE_REF(-1)) return false;
  tile = table[i].tile;
  rotation = table[i].rot;
  return true;
}

// ---------------------------------------------------------------------------
// Area lists

void goTransitLayer::AddBadArea(cTW3CityCoord cell) {
  // The altitude is dropped and min equals max, so the entry is a one-cell rectangle that
  // ClearAreas recognises as ordered and removes.
  const cTW3CityCoord c(cell.x, cell.z, 0);
  mBadAreas.append(cTW3CityBounds(c, c));
}

// Nothing is checked for duplicates: a cell that touches several tested vertices is listed once
// for each of them, so readers must accept repeats.
void goTransitLayer::AddGoodArea(cTW3CityCoord cell) {
  const cTW3CityCoord c(cell.x, cell.z, 0);
  mGoodAreas.append(cTW3CityBounds(c, c));
}

void goTransitLayer::ClearAreas() {
  auto ordered = [](const cTW3CityBounds& b) {
    return b.min.x <= b.max.x && b.min.z <= b.max.z && b.min.altitude <= b.max.altitude;
  };
  // Ordered rectangles are dropped from both lists, which covers everything AddBadArea and
  // AddGoodArea append; an entry with min above max on some axis stays, in its old order.
  for (tBoundsList* list : {&mBadAreas, &mGoodAreas}) {
    std::vector<cTW3CityBounds> kept;
    for (const cTW3CityBounds& b : *list)
      if (!ordered(b)) kept.push_back(b);
    list->clear();
    for (const cTW3CityBounds& b : kept) list->append(b);
  }
}

// ---------------------------------------------------------------------------
// What may change under a network

namespace {

// Calls fn(x, z) for every cell of the terrain's last operation inside the
// rectangle (1/256 cell) that the operation changed or would change.
template <class Fn>
void ForEachChangedCell(const goTerrainLayer* terrain, const cTW3CityBounds& bounds, Fn fn) {
  // The marks read here belong to the terrain's most recent operation, so the walk must come right
  // after the call that filled bounds, and fn must not start another terrain operation.
  const int32_t cx = int32_t(terrain->CellCountX()), cz = int32_t(terrain->CellCountZ());
  // Clipping to the grid comes first; a rectangle wholly off the map ends with its low side above
  // its high side, and the loops do not run.
  const int32_t x0 = std::max(bounds.min.x >> 8, 0), z0 = std::max(bounds.min.z >> 8, 0);
  const int32_t x1 = std::min(bounds.max.x >> 8, cx - 1), z1 = std::min(bounds.max.z >> 8, cz - 1);
  for (int32_t x = x0; x <= x1; ++x)
    for (int32_t z = z0; z <= z1; ++z)
      if (terrain->ChangedByLastOperation(uint32_t(x), uint32_t(z))) fn(uint32_t(x), uint32_t(z));
}

// Null counts as no tree, so callers may pass an occupant pointer that was never filled in.
bool IsTree(goOccupant* occ) { return occ && hxCast<goFlora>(occ) != nullptr; }

}  // namespace

// Used as a veto by FlattenCellIfYouCan. An empty or negative cell is editable; an occupied one is
// editable only when its occupant passes mpRoadTest, whichever of the types below kTunn is asked
// about.
bool goTransitLayer::canEdit(int x, int z, int type) {
  if (type == kNone || type >= kTunn) return true;
  goOccupantManager* mgr = GetOccMan(type);
  goOccupant* occ = nullptr;
  if (!mgr || x < 0 || z < 0 || !mgr->GetOccupantAtCell(uint32_t(x), uint32_t(z), &occ) || !occ) return true;
  return mpRoadTest && mpRoadTest->Test(occ);
}

// A true answer ends the current run in FullDoPrepare, which leaves the ground under this cell to
// its occupant. Something on the surface that belongs to no network gives false, so the run goes
// on and CheckReshapable refuses it later, with a bad area to show for it.
bool goTransitLayer::mustStaySurfOcc(unsigned int type, cTW3CityCoord cell) {
  goOccupantManager* surface = m_city ? m_city->GetOccupantManager(0) : nullptr;
  goOccupant* occ = nullptr;
  if (!surface || !surface->GetOccupant(cell, &occ) || !occ || IsTree(occ)) return false;
  // Pipes and subways are not in this list because their pieces live in managers 1 and 2, while
  // only the surface manager is looked at here.
  for (unsigned other : {unsigned(kRoad), unsigned(kRail), unsigned(kPowr), unsigned(kHway)})
    if (other != type && SameNet(other, occ)) return true;
  return SameNet(type, occ) && isProtected(int(type), OccupantTile(occ));
}

namespace {

// The occupants at a cell of the three managers that stand in the way of a
// reshape for network type: anything but a tree or an unprotected own piece.
// Calls bad(manager) for each; answers whether none did.
template <class Fn>
bool CheckReshapable(goCity* city, uint32_t x, uint32_t z, int type, Fn bad) {
  // There is no early exit: all three managers are looked at, so bad is called for each level that
  // stands in the way. The city must not be null; the callers have already reached its terrain
  // through m_city.
  bool good = true;
  for (int level = 0; level < 3; ++level) {
    goOccupantManager* mgr = city->GetOccupantManager(level);
    goOccupant* occ = nullptr;
    if (!mgr || !mgr->GetOccupantAtCell(x, z, &occ) || !occ || IsTree(occ)) continue;
    if (goTransitLayer::SameNet(uint32_t(type), occ) &&
        !goTransitLayer::isProtected(type, goTransitLayer::OccupantTile(occ)))
      continue;
    good = false;
    bad(level);
  }
  return good;
}

// Land whose shape was changed for a network loses its zone; a city without a zone layer is passed
// over.
void Dezone(goCity* city, uint32_t x, uint32_t z) {
  static const uint8_t kNoZone = 0;
  if (goZoneLayer* zones = city->GetZoneLayer()) zones->SetValue(x, z, kNoZone);
}

// Removes a tree the player may remove at the cell of mgr; whether one was.
bool RemoveTree(goOccupantManager* mgr, uint32_t x, uint32_t z) {
  goOccupant* occ = nullptr;
  // A tree the player may not remove stays and gives false, so a caller that clears the zone only
  // after a removal leaves that cell's zone alone too.
  if (!mgr || !mgr->GetOccupantAtCell(x, z, &occ) || !IsTree(occ) || !occ->CanUserRemove()) return false;
  return mgr->RemoveOccupant(occ);
}

}  // namespace

// The dry run of safeSetVertexAltitude: it changes no ground but records every touched cell as a
// good or bad area. The bridge code runs it over both banks before it sets any vertex.
bool goTransitLayer::CanSafeSetVertexAltitude(unsigned int x, unsigned int z, unsigned char altitude, int type) {
  goTerrainLayer* terrain = m_city ? m_city->GetTerrainLayer() : nullptr;
  if (!terrain || !terrain->InVertexBounds(x, z)) return false;
  uint8_t now = 0;
  terrain->GetVertexAltitude(x, z, now);
  // A vertex already at the wanted height passes at once, whatever stands around it, and lists no
  // area.
  if (now == altitude) return true;
  bool all = true;
  // These are the four cells that share the vertex. On the map's low edge x - 1 or z - 1 wraps to
  // 4294967295, which InCellBounds refuses, so a border vertex simply has fewer cells to test.
  const uint32_t cells[4][2] = {{x - 1, z - 1}, {x - 1, z}, {x, z}, {x, z - 1}};
  for (const auto& c : cells) {
    if (!terrain->InCellBounds(c[0], c[1])) continue;
    const cTW3CityCoord cell = CellAt(int32_t(c[0]), int32_t(c[1]));
    if (CheckReshapable(m_city, c[0], c[1], type, [&](int) { AddBadArea(cell); }))
      AddGoodArea(cell);
    else
      all = false;
  }
  return all;
}

bool goTransitLayer::safeSetVertexAltitude(unsigned int x, unsigned int z, unsigned char altitude, int type) {
  goTerrainLayer* terrain = m_city ? m_city->GetTerrainLayer() : nullptr;
  if (!terrain || !terrain->InVertexBounds(x, z)) return false;
  uint8_t now = 0;
  terrain->GetVertexAltitude(x, z, now);
  if (now == altitude) return true;
  const uint32_t cells[4][2] = {{x - 1, z - 1}, {x - 1, z}, {x, z}, {x, z - 1}};
  // All the cells are tested before the altitude is touched, so a refusal leaves the ground, the
  // zones and the trees as they were.
  for (const auto& c : cells)
    if (terrain->InCellBounds(c[0], c[1]) && !CheckReshapable(m_city, c[0], c[1], type, [](int) {})) return false;
  terrain->SetVertexAltitude(x, z, altitude);
  goOccupantManager* surface = m_city->GetOccupantManager(0);
  // After the change the cells around the vertex lose their zone and their removable surface
  // trees; unprotected pieces of the same network stay where they are.
  for (const auto& c : cells) {
    if (!terrain->InCellBounds(c[0], c[1])) continue;
    Dezone(m_city, c[0], c[1]);
    RemoveTree(surface, c[0], c[1]);
  }
  return true;
}

// ---------------------------------------------------------------------------
// Flattening the ends of a drag

void goTransitLayer::FlattenCellIfYouCan(cTW3CityCoord a, cTW3CityCoord b, unsigned int& cost, int type) {
  (void)cost;  // flattening is free
  goTerrainLayer* terrain = m_city ? m_city->GetTerrainLayer() : nullptr;
  tDirtCellVertexAlt ca, cb;
  // A cell off the map has nothing to flatten (its rectangle would be clipped
  // onto the map's edge and level cells the drag never named).
  if (!terrain || !getDirtWaterVertexAlt(a, ca) || !getDirtWaterVertexAlt(b, cb)) return;
  if (ca.IsFlat() && cb.IsFlat()) return;
  // The rectangle reaches one past the last cell so that it takes in the far corner vertices:
  // cells (5, 5) and (6, 5) give (5, 5) to (7, 6).
  const int32_t x0 = std::min(a.x >> 8, b.x >> 8), z0 = std::min(a.z >> 8, b.z >> 8);
  const int32_t x1 = std::max(a.x >> 8, b.x >> 8) + 1, z1 = std::max(a.z >> 8, b.z >> 8) + 1;
  const cTW3CityBounds rect(CellAt(x0, z0), CellAt(x1, z1));
  uint8_t level = 0;
  cTW3CityBounds region;
  uint32_t levelCost = 0;
  // This only works out the level and the region it would touch. The walk below then sees the
  // cells that would change, while a single veto can still stop everything.
  if (!terrain->GetOptimalLevel(rect, level, region, levelCost)) return;
  bool editable = true;
  ForEachChangedCell(terrain, region, [&](uint32_t x, uint32_t z) {
    if (editable && !canEdit(int(x), int(z), type)) editable = false;
  });
  if (!editable) return;
  terrain->LevelTerrain(rect, level, region, levelCost, true);
}

// ---------------------------------------------------------------------------
// Runs

void goTransitLayer::FullDoPrepare(tCellList& cells, tCellList& prepared, int type, bool apply, int& index) {
  // index tells how far preparation got: it stops moving at the first run that fails and equals
  // the cell count when none did. Later runs are still prepared after a failure.
  index = 0;
  goTerrainLayer* terrain = m_city ? m_city->GetTerrainLayer() : nullptr;
  if (!terrain) return;
  std::vector<cTW3CityCoord> v;
  v.reserve(size_t(cells.getCount()));
  for (const cTW3CityCoord& c : cells) v.push_back(c);

  int32_t dirX = 0, dirZ = 0;
  size_t stride = 1;
  // A highway drag lists its cells in pairs, so the first two give the offset across the road and
  // the loop takes every second cell. Cells (4, 7), (4, 8), (5, 7), (5, 8) give the offset (0, 1)
  // and a run through (4, 7) and (5, 7).
  if (type == kHway && v.size() >= 2) {
    dirX = (v[1].x >> 8) - (v[0].x >> 8);
    dirZ = (v[1].z >> 8) - (v[0].z >> 8);
    stride = 2;
  }
  // Water above a pipe or a subway does not cut its run.
  const bool dry = type == kPipe || type == kSubw;
  auto isWater = [&](size_t i, int runLength) {
    if (dry) return false;
    auto wet = [&](const cTW3CityCoord& c) { return terrain->IsWater(uint32_t(c.x >> 8), uint32_t(c.z >> 8)); };
    return wet(v[i]) || (type == kHway && runLength >= 2 && i + 1 < v.size() && wet(v[i + 1]));
  };

  bool failed = false;
  // A cell off the map fails the run without reaching DoPrepare. The failure is remembered for
  // index only and does not end the walk.
  auto prepare = [&](const cTW3CityCoord& s, const cTW3CityCoord& e) {
    const uint32_t sx = uint32_t(s.x >> 8), sz = uint32_t(s.z >> 8), ex = uint32_t(e.x >> 8), ez = uint32_t(e.z >> 8);
    // Cells beyond the grid would wrap in the 16-bit run coordinates.
    const bool ok = terrain->InCellBounds(sx, sz) && terrain->InCellBounds(ex, ez) &&
                    DoPrepare((unsigned short)sx, (unsigned short)sz, (unsigned short)ex, (unsigned short)ez,
                              short(dirX), short(dirZ), (unsigned short)type, prepared, apply);
    if (!ok) failed = true;
  };

  bool open = false;
  cTW3CityCoord start, end;
  int32_t stepX = 0, stepZ = 0;
  int length = 0;
  for (size_t i = 0; i < v.size(); i += stride) {
    const cTW3CityCoord& c = v[i];
    const int32_t cx = c.x >> 8, cz = c.z >> 8;
    if (!open) {
      // Wet cells between runs are skipped; the first dry one opens the next run.
      if (isWater(i, 0)) continue;
      open = true;
      start = end = c;
      length = 1;
      if (!failed) index = int(i);
      continue;
    }
    // The second cell fixes the step that each later cell of the run must repeat.
    if (length == 1) {
      stepX = cx - (start.x >> 8);
      stepZ = cz - (start.z >> 8);
      end = c;
      length = 2;
      continue;
    }
    const bool usable = !isWater(i, length) && !mustStaySurfOcc(unsigned(type), c);
    // With (2, 5), (3, 5), (4, 5) the step is (1, 0); if (4, 6) follows, the run from (2, 5) to
    // (4, 5) is prepared and a new one starts at the corner (4, 5) with step (0, 1).
    if (usable && cx == (end.x >> 8) + stepX && cz == (end.z >> 8) + stepZ) {
      end = c;
      ++length;
      continue;
    }
    // A run of two cells that is broken off is not prepared here, so in a staircase such as (2,
    // 5), (3, 5), (3, 6), (4, 6) only the last pair is, by the call after the loop.
    if (length >= 3) prepare(start, end);
    if (!failed) index = int(i);
    if (usable) {
      // Consecutive runs share their corner cell.
      start = end;
      end = c;
      stepX = cx - (start.x >> 8);
      stepZ = cz - (start.z >> 8);
      length = 2;
    } else {
      // The wet or occupied cell belongs to no run; the next cell can open a new one.
      open = false;
    }
  }
  if (open && length >= 2) prepare(start, end);
  if (!failed) index = int(v.size());
}

// Prepares one straight run, ends included, where (dirX, dirZ) is the offset to a highway's second
// lane and zero for other networks. It returns true without touching anything when the ground
// already suits; with apply false it only checks and fills the area lists.
bool goTransitLayer::DoPrepare(unsigned short x0, unsigned short z0, unsigned short x1, unsigned short z1, short dirX,
                               short dirZ, unsigned short type, tCellList& prepared, bool apply) {
  goTerrainLayer* terrain = m_city ? m_city->GetTerrainLayer() : nullptr;
  if (!terrain) return false;
  auto inGrid = [&](int32_t x, int32_t z) { return x >= 0 && z >= 0 && terrain->InCellBounds(uint32_t(x), uint32_t(z)); };
  if (!inGrid(x0, z0) || !inGrid(x0 + dirX, z0 + dirZ) || !inGrid(x1, z1) || !inGrid(x1 + dirX, z1 + dirZ))
    return false;
  if (x0 != x1 && z0 != z1) return true;  // a diagonal run is left as it is

  const bool paired = dirX != 0 || dirZ != 0;
  const int32_t sx = Sign(int(x1) - int(x0)), sz = Sign(int(z1) - int(z0));
  // Both ends count: a run from x = 3 to x = 7 has 5 cells.
  const int32_t n = std::max(std::abs(int(x1) - int(x0)), std::abs(int(z1) - int(z0))) + 1;
  cSLCityViewSelection selection;
  bool needsWork = false;
  for (int32_t k = 0; k < n; ++k) {
    const int32_t x = x0 + k * sx, z = z0 + k * sz;
    const bool endCell = k == 0 || k == n - 1;
    tDirtCellVertexAlt a;
    getDirtWaterVertexAlt(CellAt(x, z), a);
    uint8_t dirt = 0;
    terrain->GetVertexAltitudeDirt(uint32_t(x), uint32_t(z), dirt);
    if (!paired) {
      // A single lane accepts gentle slopes as they are, while a highway pair further down counts
      // as ready only when both cells are flat.
      if (!a.IsGentle()) needsWork = true;
      // A flat end cell carries its present height in 1/256 steps, so height 20 is passed as 5120;
      // inner cells and sloped ends carry 0.
      selection.Append(cTW3CityCoord(x * 256, z * 256, endCell && a.IsFlat() ? int32_t(dirt) * 256 : 0));
    } else {
      tDirtCellVertexAlt b;
      getDirtWaterVertexAlt(CellAt(x + dirX, z + dirZ), b);
      const bool flat = a.IsFlat() && b.IsFlat();
      if (!flat) needsWork = true;
      const int32_t alt = endCell && flat ? int32_t(dirt) * 256 : 0;
      // Each cell is followed at once by its partner, the same pairing the drag itself uses.
      selection.Append(cTW3CityCoord(x * 256, z * 256, alt));
      selection.Append(cTW3CityCoord((x + dirX) * 256, (z + dirZ) * 256, alt));
    }
  }
  if (!needsWork) return true;

  cTW3CityBounds bounds;
  unsigned int cost = 0;
  if (paired) return myPrepareForHighway(type, &selection, bounds, cost, prepared, false, apply);
  bool ok = myPrepareForRoad(type, &selection, bounds, cost, prepared, false, apply);
  // The fix-up needs ground that was really reshaped, so a preview or a failed run ends here.
  if (!apply || !ok || type == kHway || type < kRoad || type > kSubw) return ok;

  // Fix-up: cells the run's reshaping left steeper than a gentle slope are
  // prepared one at a time (inside the run's rectangle, or carrying the
  // network outside it).
  goOccupantManager* mgr = GetOccMan(type);
  const int32_t rx0 = std::min(x0, x1), rx1 = std::max(x0, x1), rz0 = std::min(z0, z1), rz1 = std::max(z0, z1);
  tCellList pending;
  bool lastOk = true;
  // Each round takes one steep cell, prepares it alone and then scans what that changed. The loop
  // ends when the list is empty or the limit is reached.
  for (uint32_t iteration = 0; iteration < kFixUpLimit; ++iteration) {
    // After a failed cell the marks describe an operation that was not carried out, so they are
    // not scanned and only the cells already waiting go on.
    if (lastOk)
      ForEachChangedCell(terrain, bounds, [&](uint32_t x, uint32_t z) {
        const bool inside = int32_t(x) >= rx0 && int32_t(x) <= rx1 && int32_t(z) >= rz0 && int32_t(z) <= rz1;
        goOccupant* occ = nullptr;
        if (!inside && !(mgr && mgr->GetOccupantAtCell(x, z, &occ) && SameNet(type, occ))) return;
        tDirtCellVertexAlt a;
        if (getDirtWaterVertexAlt(CellAt(int32_t(x), int32_t(z)), a) && !a.IsGentle())
          pending.append(CellAt(int32_t(x), int32_t(z)));
      });
    if (pending.isEmpty()) break;  // nothing left (or nothing new to scan)
    cTW3CityCoord cell;
    pending.removeFirst(&cell);
    // Overlapping scans append the same cell again; without this the copies would use up rounds of
    // the limit.
    netcells::KeepIf(pending, [&](const cTW3CityCoord& c) { return !SameCell(c, cell); });
    cSLCityViewSelection one;
    one.Append(cell);
    cost = 0;
    lastOk = myPrepareForRoad(type, &one, bounds, cost, prepared, false, true);
    if (!lastOk) ok = false;
  }
  return ok;
}

// The type test comes first, so a wrong type is refused before the cells are read or an area is
// listed.
bool goTransitLayer::myPrepareForRoad(unsigned int type, cSLCityViewSelection* cells, cTW3CityBounds& bounds,
                                      unsigned int& cost, tCellList& affected, bool terrainFlag, bool apply) {
  return type != kHway && myPrepareStrip(false, type, cells, bounds, cost, affected, terrainFlag, apply);
}

bool goTransitLayer::myPrepareStrip(bool highway, unsigned int type, cSLCityViewSelection* cells,
                                    cTW3CityBounds& bounds, unsigned int& cost, tCellList& affected, bool terrainFlag,
                                    bool apply) {
  (void)terrainFlag;  // reshaping under a network is never charged
  // The work goes in stages: ask the terrain what would change, check every such cell, reshape,
  // then tidy the cells that did change. Nothing is altered before the last check has passed.
  goTerrainLayer* terrain = m_city ? m_city->GetTerrainLayer() : nullptr;
  std::vector<cTW3CityCoord> strip;
  ReadSelection(cells, strip);
  if (!terrain || strip.empty()) return false;
  uint32_t terrainCost = 0;
  if (!(highway ? terrain->CanPrepareForHighway(strip.data(), uint32_t(strip.size()), bounds, terrainCost)
                : terrain->CanPrepareForRoad(strip.data(), uint32_t(strip.size()), bounds, terrainCost)))
    return false;
  cost = terrainCost;
  bool ok = true;
  // The walk does not stop at the first bad cell, so the player sees every obstacle of the strip
  // coloured and not just one.
  ForEachChangedCell(terrain, bounds, [&](uint32_t x, uint32_t z) {
    const cTW3CityCoord cell = CellAt(int32_t(x), int32_t(z));
    if (CheckReshapable(m_city, x, z, int(type), [](int) {})) {
      AddGoodArea(cell);
    } else {
      AddBadArea(cell);
      ok = false;
    }
  });
  if (!ok) return false;
  // A preview stops here, with the area lists filled and the ground untouched.
  if (!apply) return true;
  if (!(highway ? terrain->PrepareForHighway(strip.data(), uint32_t(strip.size()), bounds, terrainCost, true)
                : terrain->PrepareForRoad(strip.data(), uint32_t(strip.size()), bounds, terrainCost, true)))
    return false;
  cost = terrainCost;

  goOccupantManager* surface = m_city->GetOccupantManager(0);
  goOccupantManager* own = GetOccMan(int(type));
  ForEachChangedCell(terrain, bounds, [&](uint32_t x, uint32_t z) {
    // Pipes and subways have their own managers, so the surface trees above them have to be
    // removed separately.
    if ((type == kPipe || type == kSubw) && RemoveTree(surface, x, z)) Dezone(m_city, x, z);
    goOccupant* occ = nullptr;
    if (!own || !own->GetOccupantAtCell(x, z, &occ) || !occ) {
      Dezone(m_city, x, z);
    } else if (SameNet(type, occ)) {
      // A piece already standing on reshaped ground may now need another tile. It is handed back
      // through affected, and _placeBatch adds it to the cells it edits.
      const cTW3CityCoord cell = CellAt(int32_t(x), int32_t(z));
      if (!HasCell(affected, cell)) affected.append(cell);
    } else if (RemoveTree(own, x, z)) {
      Dezone(m_city, x, z);
    }
  });
  return true;
}

bool goTransitLayer::myPrepareForHighway(unsigned int type, cSLCityViewSelection* cells, cTW3CityBounds& bounds,
                                         unsigned int& cost, tCellList& affected, bool terrainFlag, bool apply) {
  return type == kHway && myPrepareStrip(true, type, cells, bounds, cost, affected, terrainFlag, apply);
}

// ---------------------------------------------------------------------------
// Pricing

namespace {

// A rule with level -1, no test or no price class makes Price answer true with both costs at zero,
// which is how ramps are handled.
struct PriceRule {
  int level;                  // occupant manager, -1 none
  goOccupantTest* test;       // the network's own test
  const Class* priceClass;    // null: not counted
  bool pipe;                  // the after flag is ignored, existing cost 0
};

// Counts the cells that still need a piece and those that have one, and multiplies each count by
// the unit price. With 10 cells, 3 of them already carrying the network, at a price of 5, the new
// cost is 35 and the existing cost 15.
bool Price(goCity* city, const PriceRule& rule, cSLCityViewSelection* selection, unsigned int& newCost,
           unsigned int& existingCost, bool after) {
  newCost = existingCost = 0;
  goOccupantManager* mgr = city && rule.level >= 0 ? city->GetOccupantManager(rule.level) : nullptr;
  goBudgetLayer* budget = city ? city->GetBudgetLayer() : nullptr;
  if (!selection || !mgr || !rule.test || !rule.priceClass) return true;
  cTW3CityCoord cells[kPriceCells];
  uint32_t count = 0;
  selection->Reset();
  selection->Next(kPriceCells, cells, count);
  goOccupantManager* surface = city->GetOccupantManager(0);
  // During a temporary placement the pieces already stand, so the ordinary count would call them
  // existing. Counting the temporary occupants instead gives the cost of what the placement put
  // down.
  const bool counting = after && !rule.pipe && surface && surface->IsInTemporaryMode();
  uint32_t fresh = 0, existing = 0;
  for (unsigned i = 0; i < count; ++i) {
    const uint32_t x = uint32_t(cells[i].x >> 8), z = uint32_t(cells[i].z >> 8);
    if (counting) {
      if (mgr->IsInBoundsCell(x, z) && mgr->HasTemoraryOccupant(x, z)) ++fresh;
      continue;
    }
    goOccupant* occ = nullptr;
    if (mgr->GetOccupant(cells[i], &occ) && occ && rule.test->Test(occ))
      ++existing;
    else
      ++fresh;
  }
  // Without a budget layer everything costs nothing.
  const uint32_t price = budget ? budget->GetCost(rule.priceClass) : 0;
  newCost = fresh * price;
  existingCost = rule.pipe ? 0 : existing * price;
  return true;
}

}  // namespace

// This and its siblings only choose the manager, the test and the price class. Price answers true
// on every path, so they report costs and never refuse a placement.
bool goTransitLayer::CanPlaceRoad(cSLCityViewSelection* selection, unsigned int& newCost,
                                  unsigned int& existingCost, bool after) const {
  return Price(m_city, {0, mpRoadTest, &goRoad::s_typeInfo, false}, selection, newCost, existingCost, after);
}

bool goTransitLayer::CanPlaceRail(cSLCityViewSelection* selection, unsigned int& newCost,
                                  unsigned int& existingCost, bool after) const {
  return Price(m_city, {0, mpRailTest, &goRail::s_typeInfo, false}, selection, newCost, existingCost, after);
}

bool goTransitLayer::CanPlacePower(cSLCityViewSelection* selection, unsigned int& newCost,
                                   unsigned int& existingCost, bool after) const {
  return Price(m_city, {0, mpPowrTest, &goPowerLineOccupant::s_typeInfo, false}, selection, newCost, existingCost,
               after);
}

// For pipes the after flag is ignored and the existing cost is always zero, so PlaceNetwork takes
// the price before placing and does not ask again.
bool goTransitLayer::CanPlacePipe(cSLCityViewSelection* selection, unsigned int& newCost,
                                  unsigned int& existingCost, bool after) const {
  return Price(m_city, {1, mpPipeTest, &goPipe::s_typeInfo, true}, selection, newCost, existingCost, after);
}

bool goTransitLayer::CanPlaceHighway(cSLCityViewSelection* selection, unsigned int& newCost,
                                     unsigned int& existingCost, bool after) const {
  return Price(m_city, {0, mpHwayTest, &goHighway::s_typeInfo, false}, selection, newCost, existingCost, after);
}

bool goTransitLayer::CanPlaceSubway(cSLCityViewSelection* selection, unsigned int& newCost,
                                    unsigned int& existingCost, bool after) const {
  return Price(m_city, {2, mpSubwTest, &goSubway::s_typeInfo, false}, selection, newCost, existingCost, after);
}

bool goTransitLayer::CanPlaceOnramp(cSLCityViewSelection* selection, unsigned int& newCost,
                                    unsigned int& existingCost, bool after) const {
  return Price(m_city, {-1, nullptr, nullptr, false}, selection, newCost, existingCost, after);
}

// ---------------------------------------------------------------------------
// Placement

bool goTransitLayer::PlaceNetwork(cSLCityViewSelection* selection, e_NetworkType type, unsigned int& cost,
                                  cTW3CityBounds& changed, cTW3CityCoord& endCell) {
  cost = 0;
  // Tunnels, ramps and anything outside the six networks have no tools: refused.
  if (!selection || !m_city || type < kRoad || type > kSubw) return false;
  goOccupantManager* mgr = GetOccMan(type);
  if (!mgr) return false;

  typedef bool (goTransitLayer::*PriceFn)(cSLCityViewSelection*, unsigned int&, unsigned int&, bool) const;
  // The table is indexed by the network type, so its order must follow the enum; the null entry in
  // front is never reached, because types below kRoad were refused above.
  static const PriceFn kPricing[] = {nullptr,
                                     &goTransitLayer::CanPlaceRoad,
                                     &goTransitLayer::CanPlaceRail,
                                     &goTransitLayer::CanPlacePower,
                                     &goTransitLayer::CanPlaceHighway,
                                     &goTransitLayer::CanPlacePipe,
                                     &goTransitLayer::CanPlaceSubway};
  const PriceFn price = kPricing[type];
  unsigned int scratch = 0, before = 0;
  (this->*price)(selection, type == kPipe ? cost : scratch, before, false);

  cTW3CityCoord batch[kBatchCells];
  std::fill(batch, batch + kBatchCells, cTW3CityCoord(kEmpty, kEmpty, kEmpty));
  selection->Reset();
  unsigned int bridgeCost = 0;
  // An empty selection never enters the body of the loop and so counts as a refusal.
  bool result = false;
  for (;;) {
    uint32_t count = 0;
    if (selection->Next(kBatchCells, batch, count) == 0) break;
    result = PlaceNetworkEx(mgr, selection, type, bridgeCost, changed, batch, count, endCell);
    // The first refused batch ends the drag; batches placed before it are not taken back here.
    if (!result) break;
  }

  if (type != kPipe) (this->*price)(selection, cost, scratch, true);
  // The value of what stood there before is taken off: 50 now against 15 before leaves 35. The
  // test keeps the unsigned subtraction from wrapping when the later figure is smaller.
  if (cost >= before) cost -= before;
  cost += bridgeCost;
  return result;
}

bool goTransitLayer::PlaceNetworkEx(goOccupantManager* mgr, cSLCityViewSelection* selection, int type,
                                    unsigned int& cost, cTW3CityBounds& changed, cTW3CityCoord* cells,
                                    unsigned int count, cTW3CityCoord& endCell) {
  (void)selection, (void)endCell;
  if (!mgr || !cells || count == 0 || type < kRoad || type > kSubw) return false;
  // A bridge is built before the land beside it is prepared: a batch that may
  // bridge water is tried first, undone, and built only when the trial went through.
  const bool mayBridge = (type == kRoad ? mpRoadBridge : type == kRail ? mpRailBridge
                                         : type == kPowr ? mpPowrBridge : nullptr) != nullptr && count >= 4;
  goTerrainLayer* terrain = m_city ? m_city->GetTerrainLayer() : nullptr;
  bool wet = false;
  for (unsigned int i = 0; mayBridge && terrain && !wet && i < count; ++i)
    wet = terrain->IsWater(uint32_t(cells[i].x >> 8), uint32_t(cells[i].z >> 8));
  // A city already in temporary mode needs no trial, since the placement is itself a preview.
  if (wet && !m_city->IsTemporaryMode()) {
    // The trial works on copies, because the real run below adds its bridge cost and widens the
    // changed area again.
    unsigned int trialCost = cost;
    cTW3CityBounds trialChanged = changed;
    m_city->BeginTemporaryMode();
    const bool ok = _placeBatch(mgr, type, trialCost, trialChanged, cells, count);
    m_city->EndTemporaryMode();
    if (!ok) {
      // The cost of a failed trial is still passed on, so a bridge the city cannot pay for shows
      // its price along with the refusal.
      cost = trialCost;
      return false;
    }
  }
  return _placeBatch(mgr, type, cost, changed, cells, count);
}

bool goTransitLayer::_placeBatch(goOccupantManager* mgr, int type, unsigned int& cost, cTW3CityBounds& changed,
                                 const cTW3CityCoord* cells, unsigned int count) {
  // work is the list that gets edited: bridge cells leave it and reshaped neighbours join it. The
  // cells array stays as dragged, for the end cell and for the check of the approaches.
  tCellList work;
  for (unsigned int i = 0; i < count; ++i) work.append(cells[i]);

  // The offset stays zero for all but highways, so s2 and e2 below name the same cell as s and e.
  int32_t dx = 0, dz = 0;
  if (type == kHway && count >= 2) {
    dx = (cells[1].x >> 8) - (cells[0].x >> 8);
    dz = (cells[1].z >> 8) - (cells[0].z >> 8);
  }
  auto gentle = [&](const cTW3CityCoord& c) {
    tDirtCellVertexAlt a;
    return getDirtWaterVertexAlt(c, a) && a.IsGentle();
  };
  unsigned int unused = 0;

  // The first cell: trees the player may remove give way; anything else keeps
  // the ground as it is.
  const cTW3CityCoord s = cells[0], s2(s.x + dx * 256, s.z + dz * 256, 0);
  bool blocked = false;
  for (const cTW3CityCoord& c : {s, s2}) {
    goOccupant* occ = nullptr;
    if (!mgr->GetOccupant(c, &occ) || !occ) continue;
    if (occ->IsGeomFlag(0x400) && occ->CanUserRemove())
      mgr->RemoveOccupant(occ);
    else
      blocked = true;
  }
  if (!blocked && (!gentle(s) || !gentle(s2))) FlattenCellIfYouCan(s, s2, unused, type);

  BridgeList* bridges = type == kRoad ? mpRoadBridge : type == kRail ? mpRailBridge : type == kPowr ? mpPowrBridge
                                                                                    : nullptr;
  tCellList bridgeCells;
  bool built = false;
  if (bridges && count >= 4) {
    unsigned int bridgeCost = 0;
    const bool refused = PrepareAndPlaceBridges(mgr, work, type, bridges, bridgeCells, bridgeCost);
    // The crossing's wet cells are listed even when no bridge could be built, so removing them
    // also keeps the ordinary edit from laying pieces on that water.
    netcells::RemoveCells(work, bridgeCells);
    cost += bridgeCost;
    if (refused) return false;
    // A false answer covers both a finished bridge and no bridge at all. The search for a crossing
    // lists only wet cells, while the ramps and slopes of a real bridge stand on the banks, so a
    // dry cell in the list shows that pieces were placed.
    for (const cTW3CityCoord& c : bridgeCells)
      if (!m_city->GetTerrainLayer()->IsWater(uint32_t(c.x >> 8), uint32_t(c.z >> 8))) built = true;
  }

  tCellList prepared;
  int index = 0;
  // This must follow the bridge, whose banks and span are already shaped and whose cells are no
  // longer in work.
  FullDoPrepare(work, prepared, type, true, index);
  for (const cTW3CityCoord& c : prepared)
    if (!HasCell(work, c)) work.append(c);

  // The last cell of a highway drag is the second of its pair, so its partner lies the other way:
  // offset (0, 1) and last cell (9, 8) give (9, 7).
  const cTW3CityCoord e = cells[count - 1], e2(e.x - dx * 256, e.z - dz * 256, 0);
  goOccupant* atEnd = nullptr;
  const bool endTaken = (mgr->GetOccupant(e, &atEnd) && atEnd) || (mgr->GetOccupant(e2, &atEnd) && atEnd);
  if (!endTaken && (!gentle(e) || !gentle(e2))) FlattenCellIfYouCan(e, e2, unused, type);

  EditNetwork(work, type, changed);

  // A new highway can change the tiles of roads in the area it touched. They are edited again with
  // bounds of their own, so the caller's changed area is not affected.
  if (type == kHway) {
    tCellList roads;
    AddRefreshTilesToTileList(mgr, mpRoadTest, kRoad, changed, roads);
    if (!roads.isEmpty()) {
      cTW3CityBounds scratch(cTW3CityCoord(kEmpty, kEmpty, kEmpty), cTW3CityCoord(kEmpty, kEmpty, kEmpty));
      EditNetwork(roads, kRoad, scratch);
    }
  }
  return !built || _bridgeApproachesWhole(mgr, type, bridgeCells, cells, count);
}

// Checks after the edit that each bridge cell and the straight stretches of the drag on both sides
// carry the network. Each gap becomes a bad area, and one gap fails the batch.
bool goTransitLayer::_bridgeApproachesWhole(goOccupantManager* mgr, int type, const tCellList& bridgeCells,
                                            const cTW3CityCoord* cells, unsigned int count) {
  auto carries = [&](const cTW3CityCoord& c) {
    goOccupant* occ = nullptr;
    return mgr->GetOccupant(CellAt(c.x >> 8, c.z >> 8), &occ) && occ && SameNet(uint32_t(type), occ);
  };
  bool whole = true;
  auto check = [&](const cTW3CityCoord& c) {
    const int32_t x = c.x >> 8, z = c.z >> 8;
    // The bridge code lists approach cells even where they fall off the map and no piece was
    // placed, so those must not count as gaps.
    if (x < 0 || z < 0 || !mgr->IsInBoundsCell(uint32_t(x), uint32_t(z)) || carries(c)) return;
    AddBadArea(CellAt(c.x >> 8, c.z >> 8));
    whole = false;
  };
  for (const cTW3CityCoord& c : bridgeCells) check(c);
  // The drag's cells before and after the bridge, as long as the drag runs
  // straight on from it.
  int first = -1, last = -1;
  for (unsigned int i = 0; i < count; ++i)
    if (HasCell(bridgeCells, cells[i])) {
      if (first < 0) first = int(i);
      last = int(i);
    }
  if (first < 0) return whole;
  auto walk = [&](int from, int step) {
    int32_t dx = 0, dz = 0;
    for (int i = from; i >= 0 && i < int(count); i += step) {
      if (HasCell(bridgeCells, cells[i])) continue;
      const cTW3CityCoord& prev = cells[i - step];
      const int32_t sx = (cells[i].x >> 8) - (prev.x >> 8), sz = (cells[i].z >> 8) - (prev.z >> 8);
      // The first step away from the bridge sets the direction. If the bridge ends at (10, 5),
      // then (11, 5) is checked, and a turn to (11, 6) ends the walk before that cell is looked
      // at.
      if (dx == 0 && dz == 0) {
        dx = sx, dz = sz;
      } else if (sx != dx || sz != dz) {
        break;
      }
      check(cells[i]);
    }
  };
  // A bridge that starts or ends the drag gives a starting index of -1 or count, for which the
  // loop does not run.
  walk(first - 1, -1);
  walk(last + 1, 1);
  return whole;
}

}  // namespace Tarnwick
