// The port layer: the service map of runways, control towers and piers, its
// areas, and the removal of a whole runway or pier when one piece goes.
#include "game/net/tarnwick_goportlayer.h"

#include <algorithm>

#include "game/building/tarnwick_gobuilding.h"
#include "game/city/tarnwick_gocity.h"
#include "game/land/tarnwick_goterrainlayer.h"
#include "game/sim/tarnwick_occupantlisten.h"
#include "game/zone/tarnwick_port.h"
#include "platform/log/logServer.h"

namespace Tarnwick {

// Keeps one byte for every 4 by 4 cells of the map: a bit each for runway and control tower, and a
// four-bit count of piers. The Add methods test the whole area before they mark it, and the Remove
// methods undo the same blocks when given the same place. When a piece is reported gone,
// occupantChanged picks the clean-up by port type, and the destroy methods take away the adjoining
// pieces and release the area. mIgnoreEvents keeps the removals made there from coming back in as
// new events.
HX_CLASS_IMPL_EX(goPortLayer, "goPortLayer", &Tarnwick::s_typeInfo, &goCityLayer::s_typeInfo, HX_ALLOC, 0) {
}

namespace {
// A block is 1 << 2 = 4 cells wide. The steps of 4 in _eachBlock and the margins of 4 and 8 around
// an area rest on this, so they have to change together.
constexpr int32_t kServiceShift = 2;
}

// Answers false as soon as fn does, and true when the walk runs through or there is no map. A step
// of 4 lands in a new block each time: from 1 to 9 it visits 1, 5 and 9, in blocks 0, 1 and 2. The
// bounds are signed and 64 bits wide, so an area past the low edge gives negative numbers that are
// skipped and do not wrap.
template <class Map, class Fn>
bool goPortLayer::_eachBlock(Map& map, int64_t x0, int64_t x1, int64_t z0, int64_t z1, Fn&& fn) {
  if (!map.IsValid()) return true;
  for (int64_t x = x0; x <= x1; x += 4)
    for (int64_t z = z0; z <= z1; z += 4) {
      if (x < 0 || z < 0 || x >= int64_t(map.Width()) || z >= int64_t(map.Height())) continue;
      if (!fn(map.At(uint32_t(x), uint32_t(z)))) return false;
    }
  return true;
}

// Gives the runway plus a margin of 4 cells, as x from a[0] to a[1] and z from a[2] to a[3]. From
// (10, 20) to (10, 26) that is x 6 to 14 and z 16 to 30. A runway of one cell takes the first
// branch.
void goPortLayer::_runwayArea(const sIGZPointXZUint32& p1, const sIGZPointXZUint32& p2, int64_t (&a)[4]) {
  if (p1.x == p2.x) {
    a[0] = int64_t(p1.x) - 4;
    a[1] = int64_t(p1.x) + 4;
    a[2] = int64_t(std::min(p1.z, p2.z)) - 4;
    a[3] = int64_t(std::max(p1.z, p2.z)) + 4;
  } else {
    a[0] = int64_t(std::min(p1.x, p2.x)) - 4;
    a[1] = int64_t(std::max(p1.x, p2.x)) + 4;
    a[2] = int64_t(p1.z) - 4;
    a[3] = int64_t(p1.x < p2.x ? p2.z : p1.z) + 4;
  }
}

bool goPortLayer::_hasBit(uint32_t x, uint32_t z, uint8_t mask) const {
  if (!mServiceMap.IsValid() || x >= mServiceMap.Width() || z >= mServiceMap.Height()) return false;
  return (mServiceMap.At(x, z) & mask) != 0;
}

bool goPortLayer::HasRunwayService(uint32_t x, uint32_t z) const { return _hasBit(x, z, kRunway); }
bool goPortLayer::HasControlTowerService(uint32_t x, uint32_t z) const { return _hasBit(x, z, kControlTower); }
bool goPortLayer::HasPierService(uint32_t x, uint32_t z) const { return _hasBit(x, z, kPierMask); }

// The callback stops at the first block that has the bit, which makes _eachBlock answer false and
// this method true. Without a map it reports no overlap, so AddRunway tests the map itself.
bool goPortLayer::OverlapsRunway(const sIGZPointXZUint32& p1, const sIGZPointXZUint32& p2) const {
  int64_t a[4];
  _runwayArea(p1, p2, a);
  return !_eachBlock(mServiceMap, a[0], a[1], a[2], a[3], [](unsigned char b) { return !(b & kRunway); });
}

bool goPortLayer::OverlapsControlTower(uint32_t x, uint32_t z) const {
  return !_eachBlock(mServiceMap, int64_t(x) - 4, int64_t(x) + 4, int64_t(z) - 4, int64_t(z) + 4,
                     [](unsigned char b) { return !(b & kControlTower); });
}

// Runway service is a single bit and cannot count. Two runways sharing a block would both lose it
// there when one is removed, so an overlap is refused before a bit is written.
bool goPortLayer::AddRunway(const sIGZPointXZUint32& p1, const sIGZPointXZUint32& p2) {
  if (!mServiceMap.IsValid() || OverlapsRunway(p1, p2)) return false;
  int64_t a[4];
  _runwayArea(p1, p2, a);
  _eachBlock(mServiceMap, a[0], a[1], a[2], a[3], [](unsigned char& b) { return b |= kRunway, true; });
  return true;
}

void goPortLayer::RemoveRunway(const sIGZPointXZUint32& p1, const sIGZPointXZUint32& p2) {
  int64_t a[4];
  _runwayArea(p1, p2, a);
  _eachBlock(mServiceMap, a[0], a[1], a[2], a[3], [](unsigned char& b) { return b &= uint8_t(~kRunway), true; });
}

bool goPortLayer::AddControlTower(uint32_t x, uint32_t z) {
  if (!mServiceMap.IsValid() || OverlapsControlTower(x, z)) return false;
  _eachBlock(mServiceMap, int64_t(x) - 4, int64_t(x) + 4, int64_t(z) - 4, int64_t(z) + 4,
             [](unsigned char& b) { return b |= kControlTower, true; });
  return true;
}

void goPortLayer::RemoveControlTower(uint32_t x, uint32_t z) {
  _eachBlock(mServiceMap, int64_t(x) - 4, int64_t(x) + 4, int64_t(z) - 4, int64_t(z) + 4,
             [](unsigned char& b) { return b &= uint8_t(~kControlTower), true; });
}

// Piers may share blocks, up to 5 by 5 of them around the cell. Room is tested over the whole area
// first, because one more on a count of 15 would carry into the bits above the mask, and a refusal
// must leave the map unchanged.
bool goPortLayer::AddPier(uint32_t x, uint32_t z) {
  if (!mServiceMap.IsValid()) return false;
  const int64_t x0 = int64_t(x) - 8, x1 = int64_t(x) + 8, z0 = int64_t(z) - 8, z1 = int64_t(z) + 8;
  const bool room = _eachBlock(mServiceMap, x0, x1, z0, z1,
                               [](unsigned char b) { return ((b & kPierMask) >> kPierShift) < kMaxPiers; });
  if (!room) return false;
  _eachBlock(mServiceMap, x0, x1, z0, z1,
             [](unsigned char& b) { return b = uint8_t(b + (1u << kPierShift)), true; });
  if (goTerrainLayer* terrain = m_city ? m_city->GetTerrainLayer() : nullptr) terrain->BlockCell(x, z, true);
  return true;
}

void goPortLayer::RemovePier(uint32_t x, uint32_t z) {
  // The count lives in four bits: a block without piers keeps 0.
  _eachBlock(mServiceMap, int64_t(x) - 8, int64_t(x) + 8, int64_t(z) - 8, int64_t(z) + 8, [](unsigned char& b) {
    // Without the test, a block holding just the runway bit would go from 0x01 to 0xFD and so show
    // 15 piers.
    if (b & kPierMask) b = uint8_t(b - (1u << kPierShift));
    return true;
  });
  if (goTerrainLayer* terrain = m_city ? m_city->GetTerrainLayer() : nullptr) terrain->BlockCell(x, z, false);
}

int goPortLayer::getPortType(const goOccupant* occ) {
  if (!hxIsA<goBuilding>(occ)) return 0;
  const Port::Data* d = hxCast<Port::Data>(occ->getData());
  return d ? int(d->mPortType) : 0;
}

// --- events ---------------------------------------------------------------------------

e_evResult goPortLayer::OccupantInserted(const goOccupantManager::geInserted* ev) {
  if (mIgnoreEvents || !ev) return EV_RESULT_NONE;
  return occupantChanged(kInserted, ev->occupant);
}

e_evResult goPortLayer::OccupantRemoved(const goOccupantManager::geRemoved* ev) {
  if (mIgnoreEvents || !ev) return EV_RESULT_NONE;
  return occupantChanged(kRemoved, ev->occupant);
}

e_evResult goPortLayer::occupantChanged(tChangeType type, goOccupant* occ) {
  if (!occ) return EV_RESULT_NONE;
  // Insertions change nothing here, as areas are entered through the Add methods.
  if (type == kInserted) return EV_RESULT_HANDLED;
  const goBuilding* b = hxCast<goBuilding>(occ);
  // A building with either state bit set leaves without a clean-up, so its service and its
  // neighbours stay. The power layer names these bits destroyed and fire damaged.
  if (b && (b->GetOccupancyStateFlag(0x08) || b->GetOccupancyStateFlag(0x10))) return EV_RESULT_HANDLED;
  uint32_t x = 0, z = 0;
  occ->GetLocationInCellCoords(x, z);
  switch (getPortType(occ)) {
    case Port::kRunway:
      mIgnoreEvents = true;
      destroyRunway(occ);
      mIgnoreEvents = false;
      break;
    case Port::kControlTower:
      RemoveControlTower(x, z);
      break;
    case Port::kSeaportTile:
    case Port::kPierBase:
    case Port::kPierExtension:
      mIgnoreEvents = true;
      destroyPier(occ);
      mIgnoreEvents = false;
      break;
    default:
      break;
  }
  return EV_RESULT_HANDLED;
}

void goPortLayer::destroyRunway(goOccupant* occ) {
  if (!mManager) return;
  uint32_t x = 0, z = 0;
  occ->GetLocationInCellCoords(x, z);
  // Removes the runway pieces from (x, z) + step onwards; answers the last cell.
  const auto walk = [this](int64_t sx, int64_t sz, int dx, int dz) {
    // The start cell is not tested, since its piece is the one that is going. The walk ends at the
    // map edge, an empty cell or a piece of another type.
    int64_t cx = sx, cz = sz;
    for (;;) {
      const int64_t nx = cx + dx, nz = cz + dz;
      goOccupant* piece = nullptr;
      if (nx < 0 || nz < 0 || !mManager->IsInBoundsCell(uint32_t(nx), uint32_t(nz)) ||
          !mManager->GetOccupantAtCell(uint32_t(nx), uint32_t(nz), &piece) || !piece ||
          getPortType(piece) != Port::kRunway)
        break;
      mManager->RemoveOccupant(piece);
      cx = nx;
      cz = nz;
    }
    return dx ? cx : cz;
  };
  const int64_t xmax = walk(x, z, 1, 0), xmin = walk(x, z, -1, 0);
  // More than one cell along x settles the direction, and z is not searched. With the lost piece
  // at x = 12 and others at 10, 11 and 13, the area is released from 10 to 13. A lone piece falls
  // through to the z walk and has both ends equal.
  if (xmin != xmax) {
    RemoveRunway({uint32_t(xmin), z}, {uint32_t(xmax), z});
    return;
  }
  const int64_t zmax = walk(x, z, 0, 1), zmin = walk(x, z, 0, -1);
  RemoveRunway({x, uint32_t(zmin)}, {x, uint32_t(zmax)});
}

void goPortLayer::destroyPier(goOccupant* occ) {
  if (!mManager) return;
  const int own = getPortType(occ);
  uint32_t x = 0, z = 0;
  occ->GetLocationInCellCoords(x, z);
  const int64_t nb[4][2] = {{int64_t(x) - 1, z}, {x, int64_t(z) - 1}, {int64_t(x) + 1, z}, {x, int64_t(z) + 1}};
  for (const auto& n : nb) {
    goOccupant* piece = nullptr;
    if (n[0] < 0 || n[1] < 0 || !mManager->IsInBoundsCell(uint32_t(n[0]), uint32_t(n[1])) ||
        !mManager->GetOccupantAtCell(uint32_t(n[0]), uint32_t(n[1]), &piece) || !piece)
      continue;
    const int t = getPortType(piece);
    if (t != Port::kSeaportTile && t != Port::kPierBase && t != Port::kPierExtension) continue;
    // The pier is released at its base's cell, whichever of base and extension the walk came from.
    // Going from a seaport tile to a base releases nothing yet; that happens when the walk goes on
    // from the base to an extension.
    if (t == Port::kPierBase && own == Port::kPierExtension) RemovePier(uint32_t(n[0]), uint32_t(n[1]));
    if (t == Port::kPierExtension && own == Port::kPierBase) RemovePier(x, z);
    // Taken off the map before the walk goes on from it; otherwise two neighbours would keep
    // finding each other without end.
    mManager->RemoveOccupant(piece);
    destroyPier(piece);
  }
}

// --- life cycle ---------------------------------------------------------------------------

bool goPortLayer::_Init(bool newCity) {
  mIgnoreEvents = false;
  mManager = m_city ? m_city->GetOccupantManager(0) : nullptr;
  if (!mManager) {
    Shutdown();
    return false;
  }
  const uint32_t w = m_city->CellCountX(), h = m_city->CellCountZ();
  // A loaded city keeps the map that _postLoadObject read, provided it fits. One that is missing
  // or does not fit is made anew further down.
  if (newCity) mServiceMap.Destroy();
  if (mServiceMap.IsValid() &&
      (mServiceMap.Width() != w || mServiceMap.Height() != h || mServiceMap.Shift() != kServiceShift)) {
    TW_LOG_WARNING("^Y'CellMap' does not fit the city; it starts again.^^\f");
    mServiceMap.Destroy();
  } else if (!newCity && !mServiceMap.IsValid()) {
    WarnRebuilt("goPortLayer", "CellMap");
  }
  if (!mServiceMap.IsValid() && !mServiceMap.Create(w, h, kServiceShift)) {
    TW_LOG_ERROR("^Rno memory for the service map.^^\f");
    return false;
  }
  return true;
}

bool goPortLayer::SimulationBegin() {
  if (!mManager) return false;
  FollowOccupants<&goPortLayer::OccupantInserted, &goPortLayer::OccupantRemoved>(this, mManager, m_listening);
  return true;
}

bool goPortLayer::_Shutdown() {
  StopFollowing(this, m_listening);
  mManager = nullptr;
  mServiceMap.Destroy();
  return true;
}

bool goPortLayer::_postSaveObject(gvFileIter* it, objSerial* reference, bool settings) {
  if (!settings && !CellGrid::Save(it, "CellMap", mServiceMap)) return false;
  return goCityLayer::_postSaveObject(it, reference, settings);
}

bool goPortLayer::_postLoadObject(gvFileIter* it, bool settings) {
  if (!settings) {
    const uint32_t side = m_city ? m_city->CellCountX() : 0;
    const e_GridLoad r = CellGrid::Load(it, "CellMap", mServiceMap, side);
    if (r == kGridLoad_Corrupt || r == kGridLoad_Failed)
      TW_LOG_WARNING("^Y'CellMap' does not fit the city; it starts "
                              "again.^^\f");
    // Blocks of another size would not match the fixed steps of 4, so the map is dropped here and
    // _Init creates a new one.
    if (mServiceMap.IsValid() && mServiceMap.Shift() != kServiceShift) mServiceMap.Destroy();
  }
  return goCityLayer::_postLoadObject(it, settings);
}

}  // namespace Tarnwick
