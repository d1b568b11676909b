// The transit layer's tile solving (a cell's neighbourhood looked up in a tile
// evaluator and the solution inserted), crossing pieces, forced tiles and piece
// creation; the network edit that re-tiles a list of cells in its passes; and
// the refresh that re-solves the pieces around a changed rectangle.
#include <algorithm>
#include <vector>

#include "game/city/tarnwick_gocity.h"
#include "game/land/tarnwick_goterrainlayer.h"
#include "game/land/tarnwick_gozonelayer.h"
#include "game/land/tarnwick_landservices.h"
#include "game/net/tarnwick_gotransitlayer.h"
#include "game/net/tarnwick_gotransitlayer_cells.h"
#include "game/occupant/tarnwick_gonetworkoccupant.h"
#include "platform/log/logServer.h"

namespace Tarnwick {

using namespace netcells;

namespace {

// With an invalid tile, the rotation alone carries the meaning: 5 stands for an empty cell, 1 for
// a cell still waiting in the work list, and 0 for a removal in a solution or a foreign occupant
// in a neighbourhood. Tile patterns are matched against these values, so they cannot be renumbered
// on their own.
constexpr uint8_t kRotNothing = 5;
constexpr uint8_t kRotIncoming = 1;

// The indexes of the solver's work list and edit set (the network layers run
// on the main thread only); SolveNetwork resets them.
CellIndex g_workIndex;
CellIndex g_editIndex;

bool isNothing(const cTileIdentity& id) { return !File::valid(id.tile) && id.rot == kRotNothing; }
bool isRemoval(const cTileIdentity& id) { return !File::valid(id.tile) && id.rot == 0; }

// The target cell of an identity solved at cell; false for a position that
// names no cell.
bool targetOf(const cTW3CityCoord& cell, const cTileIdentity& id, int32_t& x, int32_t& z) {
  // Coordinates hold 256 units to a cell, so the shift gives the whole cell: x = 1290 is cell 5,
  // and an offset of -1 targets cell 4. The target may lie off the map, so it needs a bounds test
  // before a manager is asked about it.
  int8_t dx = 0, dz = 0;
  if (!cTilePos::ConvertMetaToRelative(id.pos, dx, dz)) return false;
  x = (cell.x >> 8) + dx;
  z = (cell.z >> 8) + dz;
  return true;
}

uint8_t positionOf(int32_t dx, int32_t dz) {
  uint8_t pos = cTilePos::kFocusTile;
  if (dx == 0 && dz == 0) return pos;
  cTilePos::ConvertRelativeToMeta(int8_t(dz), int8_t(dx), pos);
  return pos;
}

// The tools of one network type for the edit.
struct NetTools {
  // The manager comes first because toolsOf fills the struct by position; a field moved or added
  // in between shifts every initializer list there.
  goOccupantManager* mgr = nullptr;
  cTileEvaluator* finalEval = nullptr;
  cTileEvaluator* simpleEval = nullptr;
  cTileEvaluator* complexEval = nullptr;
  // InsertNetwork may replace an occupant that passes either own or edit; notOwn only describes
  // foreign occupants to the evaluator.
  goOccupantTest* own = nullptr;
  goOccupantTest* notOwn = nullptr;
  goOccupantTest* edit = nullptr;
  bool dezone = false;
  bool underground = false;
};

bool toolsOf(const goTransitLayer* layer, int type, NetTools& t) {
  using L = goTransitLayer;
  // Fetched before the switch because each case assigns the whole struct and passes t.mgr back in;
  // otherwise the assignment would reset it to null.
  t.mgr = layer->GetOccMan(type);
  switch (type) {
    case L::kRoad:
      t = {t.mgr, L::mpRoadEval, L::mpRoadSimple, L::mpRoadComplex, L::mpRoadTest, L::mpNotRoadTest,
           L::mpRoadEditTest, true, false};
      break;
    case L::kRail:
      t = {t.mgr, L::mpRailEval, L::mpRailSimple, L::mpRailComplex, L::mpRailTest, L::mpNotRailTest,
           L::mpRailEditTest, true, false};
      break;
    case L::kPowr:
      t = {t.mgr, L::mpPowrEval, L::mpPowrSimple, L::mpPowrComplex, L::mpPowrTest, L::mpNotPowrTest,
           L::mpPowrEditTest, false, false};
      break;
    case L::kHway:
      t = {t.mgr, L::mpHwayEval, L::mpHwaySimple, L::mpHwayComplex, L::mpHwayTest, L::mpNotHwayTest,
           L::mpHwayEditTest, true, false};
      break;
    // The two underground types use the tree test as their edit test, never clear zones, and skip
    // the water check in the insertion methods.
    case L::kPipe:
      t = {t.mgr, L::mpPipeEval, L::mpPipeSimple, L::mpPipeComplex, L::mpPipeTest, L::mpNotPipeTest,
           L::mpTreeTest, false, true};
      break;
    case L::kSubw:
      t = {t.mgr, L::mpSubwEval, L::mpSubwSimple, L::mpSubwComplex, L::mpSubwTest, L::mpNotSubwTest,
           L::mpTreeTest, false, true};
      break;
    default:
      return false;
  }
  // A single missing tool fails the whole lookup, so EditNetwork returns before it has touched a
  // piece.
  return t.mgr && t.finalEval && t.simpleEval && t.complexEval && t.own && t.notOwn && t.edit;
}

}  // namespace

// ---------------------------------------------------------------------------
// Pieces

bool goTransitLayer::CreateOccupant(goOccupant** out, HX_FILE_REF tile, uint32_t rot) {
  // Cleared first so that each failure path leaves the caller with null and not a stale pointer.
  if (out) *out = nullptr;
  AssetRef ref;
  const goOccupant::Data* data = land::AcquireData(tile, &goNetworkOccupant::Data::s_typeInfo, ref);
  if (!data) {
    TW_LOG_ERROR("^Rcould not acquire attrib from occ attrib cache! %s^^\f",
                          File::valid(tile) ? File::getFilename(tile) : "<none>");
    return false;
  }
  // The class is tested before anything is instantiated, since the callers treat the result as a
  // network piece.
  const Class* cls = data->getInstanceClass();
  if (!cls || !cls->isA(&goNetworkOccupant::s_typeInfo)) return false;
  goOccupant* occ = hxCast<goOccupant>(static_cast<Object*>(data->_createInstance()));
  // The attributes are needed only up to the instantiation, so the reference is given back here,
  // ahead of the failure returns that follow.
  ref.release();
  if (!occ) return false;
  // In temporary mode the piece gets no parent, which keeps previews out of the layer's children.
  // Otherwise a piece the layer does not accept is destroyed, so no half-attached piece survives.
  if (!(m_city && m_city->IsTemporaryMode()) && !_addChild(occ, nullptr)) {
    occ->destroy();
    return false;
  }
  if (!occ->Init(m_city)) {
    occ->destroy();
    return false;
  }
  // On success with an out pointer, the caller must insert the piece or destroy it. With a null
  // out the piece is destroyed and true still comes back, which makes the call a plain check that
  // the tile can be created.
  occ->SetRotationFlag(rot);
  if (out) *out = occ;
  else occ->destroy();
  return true;
}

namespace {

// Puts a piece that was taken out back where it stood (and under the layer,
// outside a preview, since leaving its last manager detached it).
void putBack(goTransitLayer* layer, goOccupantManager* mgr, goOccupant* occ) {
  // Insertion comes before the parent check, so a piece the manager refuses is not hung under the
  // layer without a place in the city.
  if (!occ || !mgr->InsertOccupant(occ)) return;
  goCity* city = layer->GetCity();
  if (!occ->getParent() && !(city && city->IsTemporaryMode())) layer->_addChild(occ, nullptr);
}

void dezoneCell(goCity* city, int32_t x, int32_t z) {
  if (goZoneLayer* zl = city ? city->GetZoneLayer() : nullptr) zl->SetValue(uint32_t(x), uint32_t(z), uint8_t(0));
}

bool isWaterCell(goCity* city, int32_t x, int32_t z) {
  goTerrainLayer* t = city ? city->GetTerrainLayer() : nullptr;
  return t && x >= 0 && z >= 0 && t->IsWater(uint32_t(x), uint32_t(z));
}

// Yields 0 when there is no terrain layer or the vertex is out of bounds, so a piece still gets a
// defined height.
uint8_t dirtAt(goCity* city, int32_t x, int32_t z) {
  goTerrainLayer* t = city ? city->GetTerrainLayer() : nullptr;
  uint8_t a = 0;
  if (t && x >= 0 && z >= 0 && t->InVertexBounds(uint32_t(x), uint32_t(z))) t->GetVertexAltitudeDirt(x, z, a);
  return a;
}

}  // namespace

// Applies a solution identity by identity, without rolling back the earlier ones when a later one
// fails. The result is the outcome of the last piece insertion tried: removals leave it as it was,
// and a solution made only of removals returns false. Callers that need all or nothing must check
// the targets beforehand, as SolveNetwork does.
bool goTransitLayer::InsertNetwork(goOccupantManager* mgr, const cTW3CityCoord& cell, cTileIdentityArray& solution,
                                   goOccupantTest* ownTest, goOccupantTest* editTest, bool dezone, bool underground,
                                   int type) {
  (void)type;
  if (!mgr) return false;
  // Only the solved cell is tested for water here, not the other targets of the solution.
  if (!underground && isWaterCell(m_city, cell.x >> 8, cell.z >> 8)) return false;
  bool flag = false;
  for (const cTileIdentity& id : solution) {
    int32_t x = 0, z = 0;
    if (!targetOf(cell, id, x, z) || x < 0 || z < 0 || !mgr->IsInBoundsCell(uint32_t(x), uint32_t(z))) continue;
    const cTW3CityCoord target = CellAt(x, z);
    // An identity without a valid tile empties its cell, but only if the piece there allows
    // removal by the user.
    if (!File::valid(id.tile)) {
      goOccupant* occ = nullptr;
      if (mgr->GetOccupantAtCell(uint32_t(x), uint32_t(z), &occ) && occ && occ->CanUserRemove())
        mgr->RemoveOccupant(occ);
    } else {
      goOccupant* piece = nullptr;
      if (!CreateOccupant(&piece, id.tile, id.rot)) {
        // Marking runs only while the last insertion stands.
        if (flag && dezone) dezoneCell(m_city, x, z);
        continue;
      }
      // Altitudes are scaled by 256 like the horizontal axes: a dirt altitude of 12 becomes 3072.
      // The location must be set before the insertion, which has no other way to know the cell.
      piece->SetLocation(cTW3CityCoord(target.x, target.z, int32_t(dirtAt(m_city, x, z)) * 256));
      // The cell is tried as it stands first, and the old piece is taken out only after a refusal.
      // A cell that accepts the new piece directly therefore loses nothing.
      flag = mgr->InsertOccupant(piece);
      if (!flag) {
        goOccupant* old = nullptr;
        if (mgr->GetOccupant(target, &old) && old && (ownTest->Test(old) || editTest->Test(old)) &&
            old->CanUserRemove()) {
          mgr->RemoveOccupant(old);
          flag = mgr->InsertOccupant(piece);
          // The piece that stood here is not lost when the new one cannot go in.
          if (!flag) putBack(this, mgr, old);
        }
        if (!flag) {
          piece->destroy();
          continue;
        }
      }
    }
    if (flag && dezone) dezoneCell(m_city, x, z);
  }
  return flag;
}

// Replaces a plain piece with the crossing of its network and the new one. Every check, and the
// creation of the crossing, comes before the old piece is removed, so up to that point a failure
// leaves the cell untouched; a refused insertion afterwards is undone with putBack.
bool goTransitLayer::InsertNetworkIntersection(goOccupantManager* mgr, const cTW3CityCoord& cell,
                                               goOccupantTest* ownTest, goOccupantTest* editTest, bool dezone,
                                               bool underground, int type, int16_t dx, int16_t dz, bool alternate) {
  if (!mgr) return false;
  const int32_t cx = cell.x >> 8, cz = cell.z >> 8;
  if (!underground && isWaterCell(m_city, cx, cz)) return false;
  goOccupant* old = nullptr;
  if (!mgr->GetOccupant(CellAt(cx, cz), &old) || !old || !(ownTest->Test(old) || editTest->Test(old))) return false;
  const HX_FILE_REF oldTile = OccupantTile(old);
  if (isProtected(type, oldTile)) return false;
  uint32_t r = 0;
  old->GetRotationFlag(r);

  // The crossing table is 6 entries wide, with the standing network as row and the new one as
  // column. Swapping the two indexes picks the crossing turned the other way.
  int column = 0;
  bool swap = false;
  switch (type) {
    case kRoad: column = kIntRoad; break;
    case kRail: column = kIntRail; break;
    case kPowr: column = kIntPowr; break;
    case kHway: column = dz != 0 ? kIntHway_NS : kIntHway_WE; break;
    default: return false;
  }
  // A highway takes its turn from the drag direction and the alternating flag, so consecutive
  // input cells get opposite halves. For direction (1, 0), alternate true gives no swap and
  // alternate false gives a swap; for (-1, 0) it is the reverse. Other types swap whenever the old
  // piece is rotated.
  if (type == kHway) swap = alternate ? (dx <= 0 && dz <= 0) : (dx >= 0 && dz >= 0);
  else swap = r != 0;

  int k = -1;
  for (uint32_t i = 0; i < kIntersectBaseCount; ++i)
    if (File::valid(sIntersectBaseIDs[i]) && sIntersectBaseIDs[i] == oldTile) {
      k = int(i);
      break;
    }
  static const int kRowOf[kIntersectBaseCount] = {kIntRail, kIntRoad, kIntRoad, kIntPowr,
                                                  kIntPowr, kIntPowr, kIntHway_WE, kIntHway_NS};
  // Only the listed base tiles can be crossed. This return also keeps -1 from being used as an
  // index into kRowOf. A road laid over an unrotated base 0 then reads row kIntRail, column
  // kIntRoad; over a rotated one, row kIntRoad, column kIntRail.
  if (k < 0) return false;
  const int row = kRowOf[k];
  // Two base tiles depart from the rotation rule: index 2 at rotation 2 counts as unrotated,
  // except under a highway, and index 5 at rotation 0 counts as rotated. They must run after the
  // general rule, since they override it.
  if (k == 2 && type != kHway && r == 2) swap = false;
  if (k == 5 && r == 0) swap = true;
  const tTileRot& entry = swap ? sIntersectionIDs[column * 6 + row] : sIntersectionIDs[row * 6 + column];
  if (!File::valid(entry.tile)) return false;

  goOccupant* piece = nullptr;
  if (!CreateOccupant(&piece, entry.tile, entry.rot)) return false;
  // The old piece may be fixed in place; the crossing has no owner yet, so it must be destroyed
  // here.
  if (!old->CanUserRemove()) {
    piece->destroy();
    return false;
  }
  mgr->RemoveOccupant(old);
  uint8_t alt = 0;
  if (goTerrainLayer* t = m_city ? m_city->GetTerrainLayer() : nullptr) t->GetVertexAltitude(cx, cz, alt);
  piece->SetLocation(cTW3CityCoord(cx * 256, cz * 256, int32_t(alt) * 256));
  if (!mgr->InsertOccupant(piece)) {
    piece->destroy();
    // The crossing could not go in: the piece that stood here comes back.
    putBack(this, mgr, old);
    return false;
  }
  if (dezone) dezoneCell(m_city, cx, cz);
  return true;
}

// Puts one given tile in a cell without asking the evaluators. Unlike InsertNetwork it applies no
// water, network or protection test; an occupant gives way if the user may remove it.
void goTransitLayer::ForcePlaceTile(goOccupantManager* mgr, const cTW3CityCoord& cell, HX_FILE_REF tile, uint8_t rot,
                                    int16_t height, int teleportDir, uint32_t teleportId) {
  if (!mgr) return;
  const int32_t cx = cell.x >> 8, cz = cell.z >> 8;
  if (cx < 0 || cz < 0 || !mgr->IsInBoundsCell(uint32_t(cx), uint32_t(cz))) return;
  goOccupant* piece = nullptr;
  if (!CreateOccupant(&piece, tile, rot)) return;
  goOccupant* old = nullptr;
  if (mgr->GetOccupant(CellAt(cx, cz), &old) && old && old->CanUserRemove()) mgr->RemoveOccupant(old);
  // A negative height asks for the terrain's dirt altitude at the cell; zero or more is used as
  // given.
  const int32_t h = height >= 0 ? int32_t(height) : int32_t(dirtAt(m_city, cx, cz));
  // Direction 8 means no teleport. Other values are set before the piece goes into the manager.
  if (teleportDir != 8)
    if (goNetworkOccupant* net = hxCast<goNetworkOccupant>(piece)) net->SetTeleport(teleportDir, int(teleportId));
  piece->SetLocation(cTW3CityCoord(cx * 256, cz * 256, h * 256));
  if (!mgr->InsertOccupant(piece)) piece->destroy();
  dezoneCell(m_city, cx, cz);
}

// ---------------------------------------------------------------------------
// Neighbourhoods and solving

bool goTransitLayer::InitTileIdentity(cTileIdentity* id, const cTW3CityCoord& centre, goOccupant* occ, int x, int z,
                                      int size, int type, goOccupantTest* ownTest, goOccupantTest* notOwnTest) {
  // Describes an occupant in the evaluator's terms. A null occupant leaves the identity as the
  // caller made it, and so does one that passes neither test.
  if (!id || !occ) return true;
  if (ownTest && ownTest->Test(occ)) {
    goNetworkOccupant* net = hxCast<goNetworkOccupant>(occ);
    uint32_t r = 0;
    occ->GetRotationFlag(r);
    convert(size, type, net ? net->TileId() : HX_FILE_REF(-1), uint8_t(r), id->tile, id->rot);
    const int32_t dx = x - (centre.x >> 8), dz = z - (centre.z >> 8);
    // The position is written only for cells other than the centre; the centre keeps the one the
    // identity came with.
    if (dx != 0 || dz != 0) id->pos = positionOf(dx, dz);
  } else if (notOwnTest && notOwnTest->Test(occ)) {
    id->tile = -1;
    // Flora counts as an empty cell, so a tile may be laid over it, while any other foreign
    // occupant is reported as an obstacle with rotation 0.
    id->rot = occ->IsGeomFlag(land::kGeomFlora) ? kRotNothing : 0;
  }
  return true;
}

// Builds the evaluator's input in one of two forms. Size 24 gives one condition for each of the 25
// cells of the 5 by 5 window and leaves the key alone; smaller sizes set key bits and add
// conditions only for occupied cells of the 3 by 3 window. The caller owns the result and must
// delete it.
bool goTransitLayer::CreateNeighborhood(cTileNeighborhood** out, tCellList& editSet, tCellList& work,
                                        cTileEvaluator* eval, goOccupantManager* mgr, goOccupantTest* ownTest,
                                        goOccupantTest* notOwnTest, const cTW3CityCoord& cell, int size, int type) {
  (void)eval;
  cTileNeighborhood* n = new cTileNeighborhood;
  if (out) *out = n;
  if (!n || !mgr) return true;
  const int32_t cx = cell.x >> 8, cz = cell.z >> 8;
  const int32_t cellsX = int32_t(mgr->GetCellsInX()), cellsZ = int32_t(mgr->GetCellsInZ());
  auto inMap = [&](int32_t x, int32_t z) { return x >= 0 && z >= 0 && x < cellsX && z < cellsZ; };

  if (size == 24) {
    for (int32_t x = cx - 2; x <= cx + 2; ++x)
      for (int32_t z = cz - 2; z <= cz + 2; ++z) {
        const uint8_t pos = positionOf(x - cx, z - cz);
        cTileIdentity id;
        goOccupant* occ = nullptr;
        // Cells beyond the map edge are reported as empty and not skipped, so the window has 25
        // conditions even in a corner.
        if (!inMap(x, z)) {
          id.rot = kRotNothing;
        } else if (!mgr->GetOccupantAtCell(uint32_t(x), uint32_t(z), &occ) || !occ) {
          id.rot = g_workIndex.Has(work, CellAt(x, z)) ? kRotIncoming : kRotNothing;
        } else {
          InitTileIdentity(&id, cell, occ, x, z, size, type, ownTest, notOwnTest);
          // A cell holding only flora but waiting in the work list is announced as incoming, the
          // same as a bare one.
          if (isNothing(id) && g_workIndex.Has(work, CellAt(x, z))) id.rot = kRotIncoming;
        }
        id.pos = pos;
        n->AddCondition(id);
      }
    return true;
  }

  // The window is clipped to the map here: for a cell at x = 0 the columns run from 0 to 1.
  const int32_t x0 = std::max(cx - 1, 0), x1 = std::min(cx + 1, cellsX - 1);
  const int32_t z0 = std::max(cz - 1, 0), z1 = std::min(cz + 1, cellsZ - 1);
  for (int32_t x = x0; x <= x1; ++x)
    for (int32_t z = z0; z <= z1; ++z) {
      goOccupant* occ = nullptr;
      if (!mgr->GetOccupantAtCell(uint32_t(x), uint32_t(z), &occ) || !occ) continue;
      if (ownTest && ownTest->Test(occ)) {
        const uint8_t p = positionOf(x - cx, z - cz);
        bool bit = false;
        // In the four-side pass a road, rail or subway neighbour counts only if it has a
        // connection on the side facing this cell. Mere presence would join pieces that run past
        // each other. In the other cases presence is enough.
        if (size == 4 && p < 4 && (type == kRoad || type == kRail || type == kSubw)) {
          if (type == kSubw && occ->IsGeomFlag(0x40100)) {
            bit = true;
          } else if (goNetworkOccupant* net = hxCast<goNetworkOccupant>(occ)) {
            // The facing side is the opposite one: a neighbour at position 0 is asked about its
            // side 2, one at position 1 about side 3.
            static const int kFacing[4] = {2, 3, 0, 1};  // the side that faces the cell being solved
            const int network = type == kRoad ? 0 : type == kRail ? 1 : 2;
            bool e[4] = {false, false, false, false};
            net->GetConnectivity(network, true, kFacing[p], e[0], e[1], e[2], e[3]);
            bit = e[0] || e[1] || e[2] || e[3];
            // The second query, with the flag turned off, is made only if the first found no
            // connection; either one sets the bit.
            if (!bit) {
              net->GetConnectivity(network, false, kFacing[p], e[0], e[1], e[2], e[3]);
              bit = e[0] || e[1] || e[2] || e[3];
            }
          }
        } else {
          bit = p < size;
        }
        if (bit) n->key.Set(p, true);
      }
      cTileIdentity id;
      InitTileIdentity(&id, cell, occ, x, z, size, type, ownTest, notOwnTest);
      n->AddCondition(id);
    }

  // Edited cells of the 5 by 5 window that do not already hold our network.
  for (int32_t dx = -2; dx <= 2; ++dx)
    for (int32_t dz = -2; dz <= 2; ++dz) {
      const int32_t x = cx + dx, z = cz + dz;
      if (!g_editIndex.Has(editSet, CellAt(x, z))) continue;
      const uint8_t p = positionOf(dx, dz);
      goOccupant* occ = nullptr;
      const bool own = inMap(x, z) && mgr->GetOccupantAtCell(uint32_t(x), uint32_t(z), &occ) && occ && ownTest &&
                       ownTest->Test(occ);
      // Cells that already hold this network were judged above, and setting their bit here would
      // override a neighbour found not to connect. An edited cell off the map does set its bit, so
      // a line drawn over the edge runs up to it.
      if (!own && p < size) n->key.Set(p, true);
    }
  return true;
}

void goTransitLayer::SolveNetwork(tCellList& work, tCellList& editSet, tCellList& placed, tCellList& cleared,
                                  cTileEvaluator* eval, goOccupantManager* mgr, goOccupantTest* ownTest,
                                  goOccupantTest* notOwnTest, goOccupantTest* editTest, bool dezone, bool underground,
                                  int size, int type) {
  // Solves the cells in list order and inserts each solution at once, so later cells see the
  // pieces of earlier ones. The loop walks work while appending to placed and cleared, so these
  // must be separate lists, and callers remove finished cells only after the call.
  if (!eval || !mgr || !ownTest || !notOwnTest || !editTest) return;
  // The indexes reflect the lists of an earlier call; without the reset, Has would answer for
  // cells that have since left or joined.
  g_workIndex.Reset();
  g_editIndex.Reset();
  auto flatCell = [&](int32_t x, int32_t z) {
    tDirtCellVertexAlt alt;
    return getDirtWaterVertexAlt(CellAt(x, z), alt) && alt.IsFlat();
  };
  for (const cTW3CityCoord& cell : work) {
    if (!flatCell(cell.x >> 8, cell.z >> 8)) continue;
    cTileNeighborhood* n = nullptr;
    CreateNeighborhood(&n, editSet, work, eval, mgr, ownTest, notOwnTest, cell, size, type);
    if (!n) continue;
    cTileIdentityArray solution;
    if (eval->Lookup(*n, solution) && solution.Count() > 0) {
      bool ok = true;
      // The whole solution is checked before any of it is inserted, because InsertNetwork does not
      // undo a partial result. It is rejected if a target inside the map is not flat, holds a
      // foreign occupant, or holds a protected piece; power lines are exempt from the last rule.
      // Targets off the map are ignored here and skipped on insertion.
      for (const cTileIdentity& id : solution) {
        int32_t x = 0, z = 0;
        if (!targetOf(cell, id, x, z) || x < 0 || z < 0 || !mgr->IsInBoundsCell(uint32_t(x), uint32_t(z))) continue;
        if (!flatCell(x, z)) ok = false;
        goOccupant* occ = nullptr;
        if (ok && mgr->GetOccupant(CellAt(x, z), &occ) && occ) {
          if (!ownTest->Test(occ) && !editTest->Test(occ)) ok = false;
          else if (type != kPowr && isProtected(type, OccupantTile(occ)) && !isNothing(id)) ok = false;
        }
        if (!ok) break;
      }
      if (ok) {
        InsertNetwork(mgr, cell, solution, ownTest, editTest, dezone, underground, type);
        // The targets are recorded from the solution itself, whatever InsertNetwork returned.
        // Removals go to cleared, which EditNetwork solves once more in its final pass; the rest
        // go to placed and leave the list of open cells.
        for (const cTileIdentity& id : solution) {
          int32_t x = 0, z = 0;
          if (!targetOf(cell, id, x, z)) continue;
          (isRemoval(id) ? cleared : placed).append(CellAt(x, z));
        }
      }
    }
    delete n;
  }
}

// ---------------------------------------------------------------------------
// Editing

void goTransitLayer::EditNetwork(const tCellList& input, int type, cTW3CityBounds& changed) {
  // Reset first, so an edit that returns early reports no rectangle left over from a previous
  // call.
  changed = cTW3CityBounds();
  NetTools t;
  if (input.isEmpty() || !toolsOf(this, type, t)) return;
  goOccupantManager* mgr = t.mgr;
  const int32_t cellsX = int32_t(mgr->GetCellsInX()), cellsZ = int32_t(mgr->GetCellsInZ());
  auto inMap = [&](int32_t x, int32_t z) { return x >= 0 && z >= 0 && x < cellsX && z < cellsZ; };
  auto ownAt = [&](int32_t x, int32_t z, goOccupant** out) {
    goOccupant* occ = nullptr;
    if (!inMap(x, z) || !mgr->GetOccupantAtCell(uint32_t(x), uint32_t(z), &occ) || !occ || !t.own->Test(occ))
      return false;
    if (out) *out = occ;
    return true;
  };

  // The highway's drag direction, in whole cells.
  int16_t dirX = 0, dirZ = 0;
  if (type == kHway && input.getCount() >= 2) {
    // Only the first two cells set the direction: x of 512 and then 768 are cells 2 and 3, giving
    // dirX = 1. The input must therefore arrive in drag order.
    const cTW3CityCoord& a = input.getFirst()->value;
    const cTW3CityCoord& b = input.getFirst()->next->value;
    dirX = int16_t((b.x >> 8) - (a.x >> 8));
    dirZ = int16_t((b.z >> 8) - (a.z >> 8));
  }

  // 1. The pieces of this network connected to the input cells.
  std::vector<uint8_t> isInput(size_t(cellsX) * size_t(cellsZ), 0);
  // Cells off the map are left out, since their index would fall outside the grid or on another
  // cell.
  for (const cTW3CityCoord& c : input)
    if (inMap(c.x >> 8, c.z >> 8)) isInput[size_t(c.x >> 8) * size_t(cellsZ) + size_t(c.z >> 8)] = 1;
  tCellList connected;
  // The window is half open: a reach of 5 covers offsets -5 to 4. Shifted by 16, these become bits
  // 11 to 20, well inside the 32 by 32 masks; a reach above 16 would overflow them.
  const int32_t r = (type == kRoad || type == kHway || type == kSubw) ? 5 : 2;
  for (const cTW3CityCoord& c : input) {
    const int32_t cx = c.x >> 8, cz = c.z >> 8;
    // Each word is a row in z and each bit a column in x, with the input cell at row 16, bit 16.
    // The fill starts there and spreads through mask, so a piece of the network that is near but
    // not joined stays out.
    uint32_t mask[32] = {}, fill[32] = {};
    for (int32_t x = cx - r; x < cx + r; ++x)
      for (int32_t z = cz - r; z < cz + r; ++z)
        if (inMap(x, z) && (isInput[size_t(x) * size_t(cellsZ) + size_t(z)] || ownAt(x, z, nullptr)))
          mask[z - cz + 16] |= 1u << (x - cx + 16);
    fill[16] = 1u << 16;
    FloodFill(mask, fill, 32);
    for (int32_t x = cx - r; x < cx + r; ++x)
      for (int32_t z = cz - r; z < cz + r; ++z)
        if (inMap(x, z) && (fill[z - cz + 16] & (1u << (x - cx + 16)))) connected.append(CellAt(x, z));
  }
  // The windows of neighbouring input cells overlap, so the same cell is often collected more than
  // once.
  SortUnique(connected);

  tCellList solve, placed, cleared, complexList, slopes;

  // 2. Crossings with any other network piece.
  bool alternate = false;
  for (const cTW3CityCoord& c : input) {
    // Flipped for each input cell, crossing or not, so the highway halves follow the position in
    // the list and not the number of crossings made.
    alternate = !alternate;
    goOccupant* occ = nullptr;
    const int32_t x = c.x >> 8, z = c.z >> 8;
    if (inMap(x, z) && mgr->GetOccupantAtCell(uint32_t(x), uint32_t(z), &occ) && occ && mpNetwTest &&
        mpNetwTest->Test(occ) &&
        InsertNetworkIntersection(mgr, c, t.own, t.edit, t.dezone, t.underground, type, dirX, dirZ, alternate))
      placed.append(c);
  }

  // A building carrying the network's bit (a water building on the pipe
  // level) joins its neighbours but is never tiled over: it stays like a
  // protected piece.
  auto keeps = [&](goOccupant* occ) { return isProtected(type, OccupantTile(occ)) || !hxCast<goNetworkOccupant>(occ); };

  // 3. The connected pieces come out to be tiled again; protected ones stay,
  // and so do the crossings just made (they are never solved again).
  for (const cTW3CityCoord& c : connected) {
    goOccupant* occ = nullptr;
    if (!ownAt(c.x >> 8, c.z >> 8, &occ) || HasCell(placed, c)) continue;
    const bool prot = keeps(occ);
    if (!prot && occ->CanUserRemove()) {
      solve.append(c);
      mgr->RemoveOccupant(occ);
    } else if (prot && type == kPowr) {
      complexList.append(c);
    }
  }

  // 4-7. The input cells join; crossings and protected pieces leave.
  AppendAll(solve, input);
  SortUnique(solve);
  // At this point placed already holds the crossings; the kept pieces are added so that one
  // RemoveCells takes both out of the list.
  for (const cTW3CityCoord& c : solve) {
    goOccupant* occ = nullptr;
    if (ownAt(c.x >> 8, c.z >> 8, &occ) && keeps(occ)) placed.append(c);
  }
  RemoveCells(solve, placed);
  placed.clear();

  // 8. Gently sloped cells. Highways and subways have no slope pieces: their
  // pieces lie on a slope as on flat ground (a subway runs under it).
  for (const cTW3CityCoord& c : solve) {
    if (type == kHway || type == kSubw) break;
    tDirtCellVertexAlt alt;
    // Cells that are neither flat nor a simple slope stay in solve, but SolveNetwork passes over
    // them.
    if (getDirtWaterVertexAlt(c, alt) && !alt.IsFlat() && alt.IsSimpleSlope()) slopes.append(c);
  }

  // 9-10. The edit set, the complex list and the changed rectangle.
  tCellList editSet;
  // Copied before the slopes are taken out, so flat cells beside a slope still see it as part of
  // the edit and connect towards it.
  AppendAll(editSet, solve);
  AppendAll(complexList, solve);
  if (!solve.isEmpty()) {
    // The corners start inverted so that the first cell sets both. The rectangle covers the
    // re-tiled connected pieces as well as the input, in coordinate units; kEmpty as height marks
    // that axis as unused.
    int32_t x0 = kEmpty, z0 = kEmpty, x1 = -kEmpty, z1 = -kEmpty;
    for (const cTW3CityCoord& c : solve) {
      x0 = std::min(x0, c.x), z0 = std::min(z0, c.z);
      x1 = std::max(x1, c.x), z1 = std::max(z1, c.z);
    }
    changed = cTW3CityBounds(cTW3CityCoord(x0, z0, kEmpty), cTW3CityCoord(x1, z1, kEmpty));
  }

  // 11-12. Slope pieces.
  RemoveCells(solve, slopes);
  for (const cTW3CityCoord& c : slopes) {
    HX_FILE_REF tile = -1;
    unsigned char rot = 0;
    if (!selectSloped(c, type, slopes, tile, rot)) continue;
    cTileIdentityArray one;
    one.AddIdentity(cTileIdentity(tile, cTilePos::kFocusTile, rot));
    if (InsertNetwork(mgr, c, one, t.own, t.edit, t.dezone, t.underground, type)) placed.append(c);
  }
  placed.clear();
  cleared.clear();

  // 13. Simple pass, until a round places nothing more.
  for (;;) {
    // With 5 open cells and 3 placed, 2 remain and another round runs, now seeing the new pieces;
    // if that leaves 2 again, the loop ends. As it goes on only while the list shrinks, it must
    // finish.
    const int before = solve.getCount();
    SolveNetwork(solve, editSet, placed, cleared, t.simpleEval, mgr, t.own, t.notOwn, t.edit, t.dezone,
                 t.underground, 8, type);
    RemoveCells(solve, placed);
    placed.clear();
    if (solve.getCount() == before) break;
  }

  // 14. Complex pass over the complex list, at most five rounds.
  for (int round = 0; round < 5; ++round) {
    SolveNetwork(complexList, editSet, placed, cleared, t.complexEval, mgr, t.own, t.notOwn, t.edit, t.dezone,
                 t.underground, 24, type);
    RemoveCells(solve, placed);
    const int count = placed.getCount();
    placed.clear();
    if (count == 0) break;
  }

  // 15. Final pass with the four side neighbours.
  AppendAll(solve, cleared);
  SolveNetwork(solve, editSet, placed, cleared, t.finalEval, mgr, t.own, t.notOwn, t.edit, t.dezone, t.underground, 4,
               type);
  RemoveCells(solve, placed);
}

// ---------------------------------------------------------------------------
// Refresh

void goTransitLayer::AddRefreshTilesToTileList(goOccupantManager* mgr, goOccupantTest* test, uint32_t type,
                                               const cTW3CityBounds& bounds, tCellList& out) {
  // Collects the pieces along the border of a rectangle, not those deep inside it, since only
  // tiles near the edge can gain or lose a neighbour outside.
  if (!mgr || !test || !m_city) return;
  if (bounds.min.x == kEmpty || bounds.min.z == kEmpty || bounds.max.x == kEmpty || bounds.max.z == kEmpty) return;
  if (mMapBounds.min.x == kEmpty || mMapBounds.max.x < 0 || mMapBounds.max.z < 0) return;
  const int32_t m = (type & 0x12) ? 2 : 1;
  const int32_t lastX = mMapBounds.max.x >> 8, lastZ = mMapBounds.max.z >> 8;
  // Corners may come in either order; the smaller is taken, turned into a cell, moved out by the
  // margin and clipped to the map.
  const int32_t X0 = std::max((std::min(bounds.min.x, bounds.max.x) >> 8) - m, mMapBounds.min.x >> 8);
  const int32_t Z0 = std::max((std::min(bounds.min.z, bounds.max.z) >> 8) - m, mMapBounds.min.z >> 8);
  const int32_t X1 = std::min((std::max(bounds.min.x, bounds.max.x) >> 8) + m, lastX);
  const int32_t Z1 = std::min((std::max(bounds.min.z, bounds.max.z) >> 8) + m, lastZ);
  if (X0 > X1 || Z0 > Z1) return;
  auto scan = [&](int32_t xa, int32_t xb, int32_t za, int32_t zb) {
    for (int32_t x = xa; x <= xb; ++x)
      for (int32_t z = za; z <= zb; ++z) {
        goOccupant* occ = nullptr;
        if (mgr->GetOccupantAtCell(uint32_t(x), uint32_t(z), &occ) && occ && test->Test(occ)) {
          cTW3CityCoord at;
          occ->GetLocation(at);
          out.append(at);
        }
      }
  };
  // Four bands form a frame that reaches the margin outwards and as far inwards. For cells 10 to
  // 14 on both axes with a margin of 1, the outer limits are 9 and 15, zTop is 10 and zBottom 14,
  // and cells 11 to 13 in the middle are not read. The bands share rows 10 and 14, so the list can
  // hold duplicates.
  const int32_t zTop = std::min(Z0 + m, lastZ), zBottom = std::max(Z1 - m, 0);
  scan(X0, X1, Z0, zTop);
  scan(X0, std::min(X0 + m, lastX), zTop, zBottom);
  scan(std::max(X1 - m, 0), X1, zTop, zBottom);
  scan(X0, X1, zBottom, Z1);
}

void goTransitLayer::RefreshNetwork(const cTW3CityBounds& bounds, uint32_t mask) {
  if (bounds.min.x == kEmpty || bounds.min.z == kEmpty || bounds.max.x == kEmpty || bounds.max.z == kEmpty) return;
  // Clipped to the map before the passes, which all read this one rectangle.
  cTW3CityBounds area(cTW3CityCoord(std::max(bounds.min.x, mMapBounds.min.x), std::max(bounds.min.z, mMapBounds.min.z),
                                    kEmpty),
                      cTW3CityCoord(std::min(bounds.max.x, mMapBounds.max.x), std::min(bounds.max.z, mMapBounds.max.z),
                                    kEmpty));
  cTW3CityBounds changed(cTW3CityCoord(kEmpty, kEmpty, kEmpty), cTW3CityCoord(kEmpty, kEmpty, kEmpty));
  tCellList cells;
  auto pass = [&](goOccupantTest* test, int type) {
    goOccupantManager* mgr = GetOccMan(type);
    AddRefreshTilesToTileList(mgr, test, uint32_t(type), area, cells);
    EditNetwork(cells, type, changed);
    // The list is shared by the passes and must be emptied, or the next network would be edited on
    // the cells of this one.
    cells.clear();
  };
  if (mask & 0x3) {
    // Highways go before roads because their edit can reach past the given rectangle. The area
    // grows to include what they changed, for instance from x 2560 to 3840 out to 2304 to 4096,
    // and keeps that size for the passes after it. Either of the two low mask bits runs both
    // networks.
    pass(mpHwayTest, kHway);
    // A rectangle of zeros means the highway edit changed nothing; merging it would stretch the
    // area to the map's origin.
    if (!(changed.min.x == 0 && changed.min.z == 0 && changed.max.x == 0 && changed.max.z == 0)) {
      area.min.x = std::min(area.min.x, changed.min.x), area.min.z = std::min(area.min.z, changed.min.z);
      area.max.x = std::max(area.max.x, changed.max.x), area.max.z = std::max(area.max.z, changed.max.z);
    }
    pass(mpRoadTest, kRoad);
  }
  if (mask & 0x4) pass(mpRailTest, kRail);
  if (mask & 0x20) pass(mpPowrTest, kPowr);
  if (mask & 0x8) pass(mpPipeTest, kPipe);
  if (mask & 0x10) pass(mpSubwTest, kSubw);
}

}  // namespace Tarnwick
