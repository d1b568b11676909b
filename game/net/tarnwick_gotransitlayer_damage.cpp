// The transit layer's road damage (the damaged share, damage and repair
// towards a level, single-tile damage) and the collapse of a structure whose
// support was removed.
#include <algorithm>
#include <cmath>
#include <vector>

#include "game/city/tarnwick_gocity.h"
#include "game/core/tarnwick_random.h"
#include "game/land/tarnwick_goterrainlayer.h"
#include "game/net/tarnwick_gotransitlayer.h"
#include "game/net/tarnwick_gotransitlayer_cells.h"
#include "game/occupant/tarnwick_gonetworkoccupant.h"
#include "math/Math.h"

namespace Tarnwick {

using namespace netcells;

namespace {

// The Surface occupants inside the map that pass test, in the manager's order.
void collect(goOccupantManager* mgr, const cTW3CityBounds& bounds, goOccupantTest* test,
             std::vector<goOccupant*>& out) {
  goOccupantIterator it;
  if (!mgr || !test || !mgr->GetOccupants(it, &bounds, test)) return;
  for (goOccupant* o = it.Current(); o; o = it.Next()) out.push_back(o);
}

// Replaces a piece by a new one of tile in the same place and rotation; the
// old piece stays when it may not be removed by the simulation, when the new
// one cannot be made, or when the new one cannot go in (then it comes back).
bool replacePiece(goTransitLayer* layer, goOccupantManager* mgr, goOccupant* old, HX_FILE_REF tile, bool needsRepair) {
  if (!old || !old->CanSimRemove()) return false;
  uint32_t rot = 0;
  old->GetRotationFlag(rot);
  goOccupant* piece = nullptr;
  if (!layer->CreateOccupant(&piece, tile, rot)) return false;
  cTW3CityCoord at;
  old->GetLocation(at);
  piece->SetLocation(at);
  piece->SetRotationFlag(rot);
  if (needsRepair)
    if (goNetworkOccupant* net = hxCast<goNetworkOccupant>(piece)) net->SetNeedsRepair(true);
  mgr->RemoveOccupant(old);
  if (mgr->InsertOccupant(piece)) return true;
  piece->destroy();
  if (mgr->InsertOccupant(old)) {
    goCity* city = layer->GetCity();
    if (!old->getParent() && !(city && city->IsTemporaryMode())) layer->_addChild(old, nullptr);
  }
  return false;
}

}  // namespace

float goTransitLayer::GetTransitDamage() const {
  if (mRoadCount == 0) return 0.0f;
  goOccupantManager* mgr = GetOccMan(kRoad);
  std::vector<goOccupant*> damaged;
  collect(mgr, mMapBounds, mpDamagedTest, damaged);
  return float(double(damaged.size()) / double(mRoadCount));
}

void goTransitLayer::SetTransitDamageToTile(uint32_t x, uint32_t z) {
  goOccupantManager* mgr = GetOccMan(kRoad);
  goOccupant* occ = nullptr;
  if (!mgr || !mpRoadTest || !mgr->GetOccupantAtCell(x, z, &occ) || !occ || !mpRoadTest->Test(occ)) return;
  if (!File::valid(sIntersectBaseIDs[1]) || OccupantTile(occ) != sIntersectBaseIDs[1]) return;
  const uint32_t pick = RandomUint32Uniform(Math::mtState) % kDamagedRoadCount;
  replacePiece(this, mgr, occ, mDamagedRoad[pick], true);
}

void goTransitLayer::SetTransitDamage(float level) {
  goOccupantManager* mgr = GetOccMan(kRoad);
  if (!mgr || !mpRoadTest || !mpDamagedTest || !mpCanDamageTest) return;
  // The level is a share: NaN counts as none, anything else is held to 0..1.
  if (std::isnan(level)) level = 0.0f;
  level = std::clamp(level, 0.0f, 1.0f);

  uint32_t roads = 0, damaged = 0;
  const uint32_t cellsX = mgr->GetCellsInX(), cellsZ = mgr->GetCellsInZ();
  for (uint32_t x = 0; x < cellsX; ++x)
    for (uint32_t z = 0; z < cellsZ; ++z) {
      goOccupant* occ = nullptr;
      if (!mgr->GetOccupantAtCell(x, z, &occ) || !occ) continue;
      roads += mpRoadTest->Test(occ) ? 1 : 0;
      damaged += mpDamagedTest->Test(occ) ? 1 : 0;
    }
  // The share read back from GetTransitDamage is a float quotient: a level
  // equal to the current share must name the current count, so the product
  // is truncated only after a margin far below one tile.
  const uint32_t target = uint32_t(double(roads) * double(level) + 1e-4);
  if (target == damaged) return;

  const bool repair = target < damaged;
  const uint32_t need = repair ? damaged - target : target - damaged;
  const uint32_t stride = (repair ? damaged : roads) / need;
  const uint32_t m = stride > 0 ? stride - 1 : 0;
  auto drawSkip = [&]() { return m > 0 ? RandomUint32Uniform(m, Math::mtState) : 0u; };

  std::vector<goOccupant*> walk, chosen;
  collect(mgr, mMapBounds, repair ? mpDamagedTest : mpRoadTest, walk);
  uint32_t skip = drawSkip(), skipped = 0;
  for (goOccupant* occ : walk) {
    if (!repair && chosen.size() > need) break;
    if (skipped < skip) {
      ++skipped;
      continue;
    }
    if (!repair && !mpCanDamageTest->Test(occ)) continue;
    chosen.push_back(occ);
    skipped = 0;
    skip = drawSkip();
  }

  for (goOccupant* occ : chosen) {
    if (repair) {
      if (hxIsA<goDamagedRoad>(occ)) replacePiece(this, mgr, occ, sIntersectBaseIDs[1], false);
    } else {
      if (!File::valid(sIntersectBaseIDs[1]) || OccupantTile(occ) != sIntersectBaseIDs[1]) continue;
      const uint32_t pick = RandomUint32Uniform(Math::mtState) % kDamagedRoadCount;
      replacePiece(this, mgr, occ, mDamagedRoad[pick], true);
    }
  }
}

// ---------------------------------------------------------------------------
// Collapse

void goTransitLayer::CollapseSupport(goOccupantManager* mgr, cTW3CityCoord cell, HX_FILE_REF tile, uint8_t rot,
                                     cTW3CityBounds& changed, bool flag) {
  (void)flag;
  int removed = -1;
  goOccupant* occ = nullptr;
  if (mgr && cell.x >= 0 && cell.z >= 0 && mgr->GetOccupantAtCell(uint32_t(cell.x >> 8), uint32_t(cell.z >> 8), &occ))
    removed = 1;
  tCellList cells;
  collapseStructure(mgr, cell, tile, rot, changed, removed, true, cells);
  // The removed piece itself frees its water cell as the collapsed ones do.
  goOccupant* now = nullptr;
  if (BlocksWater(tile) && cell.x >= 0 && cell.z >= 0 &&
      !(mgr && mgr->GetOccupantAtCell(uint32_t(cell.x >> 8), uint32_t(cell.z >> 8), &now) && now &&
        OccupantTile(now) == tile))
    if (goTerrainLayer* t = m_city ? m_city->GetTerrainLayer() : nullptr)
      t->BlockCell(uint32_t(cell.x >> 8), uint32_t(cell.z >> 8), false);
}

void goTransitLayer::collapseStructure(goOccupantManager* mgr, cTW3CityCoord cell, HX_FILE_REF tile, uint8_t rot,
                                       cTW3CityBounds& changed, int& removed, bool doRemove, tCellList& cells) {
  (void)rot;
  changed = cTW3CityBounds(cell, cell);
  if (!mgr || !mpCollapse || !File::valid(tile)) return;
  const BridgeData* entry = mpCollapse->FindByTile(tile);
  if (!entry) return;
  std::vector<HX_FILE_REF> tiles;
  for (const BridgeData::Piece* p = entry->findChild<BridgeData::Piece>(); p;
       p = entry->findChild<BridgeData::Piece>(p))
    if (File::valid(p->m_tile)) tiles.push_back(p->m_tile);
  const int32_t cellsX = int32_t(mgr->GetCellsInX()), cellsZ = int32_t(mgr->GetCellsInZ());
  auto belongs = [&](int32_t x, int32_t z) {
    goOccupant* occ = nullptr;
    if (x < 0 || z < 0 || x >= cellsX || z >= cellsZ) return false;
    if (!mgr->GetOccupantAtCell(uint32_t(x), uint32_t(z), &occ) || !occ) return false;
    const HX_FILE_REF t = OccupantTile(occ);
    return std::find(tiles.begin(), tiles.end(), t) != tiles.end();
  };
  const int32_t cx = cell.x >> 8, cz = cell.z >> 8;

  // Straight runs from the cell, which may leave the window below.
  static const int32_t kDir[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
  for (const auto& d : kDir)
    for (int32_t x = cx + d[0], z = cz + d[1]; belongs(x, z); x += d[0], z += d[1])
      myRemoveOccupant(mgr, uint32_t(x), uint32_t(z), changed, removed, doRemove, cells);

  // The connected block in a 16 by 16 window.
  uint32_t mask[16] = {}, fill[16] = {};
  for (int32_t x = cx - 8; x < cx + 8; ++x)
    for (int32_t z = cz - 8; z < cz + 8; ++z)
      if (belongs(x, z)) mask[z - cz + 8] |= 1u << (x - cx + 8);
  fill[8] = 1u << 8;
  FloodFill(mask, fill, 16);
  for (int32_t x = cx - 8; x < cx + 8; ++x)
    for (int32_t z = cz - 8; z < cz + 8; ++z)
      if (x >= 0 && z >= 0 && (fill[z - cz + 8] & (1u << (x - cx + 8))))
        myRemoveOccupant(mgr, uint32_t(x), uint32_t(z), changed, removed, doRemove, cells);
}

void goTransitLayer::myRemoveOccupant(goOccupantManager* mgr, uint32_t x, uint32_t z, cTW3CityBounds& changed,
                                      int& removed, bool doRemove, tCellList& cells) {
  goOccupant* occ = nullptr;
  if (!mgr || !mgr->GetOccupantAtCell(x, z, &occ) || !occ || !occ->IsGeomFlag(0x800) || !occ->CanUserRemove()) return;
  const int32_t px = int32_t(x) * 256, pz = int32_t(z) * 256;
  changed.min.x = std::min(changed.min.x, px), changed.min.z = std::min(changed.min.z, pz);
  changed.max.x = std::max(changed.max.x, px), changed.max.z = std::max(changed.max.z, pz);
  changed.min.altitude = changed.max.altitude = kEmpty;
  if (doRemove) {
    removed = 1;
    const HX_FILE_REF tile = OccupantTile(occ);
    mgr->RemoveOccupant(occ);
    if (BlocksWater(tile))
      if (goTerrainLayer* t = m_city ? m_city->GetTerrainLayer() : nullptr) t->BlockCell(x, z, false);
  }
  cells.append(CellAt(int32_t(x), int32_t(z)));
}

}  // namespace Tarnwick
