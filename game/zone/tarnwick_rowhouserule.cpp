// The row-house developer rule: registration, the nine unweighted lists of
// a family and the block of corners, sides and filler.
#include "game/zone/tarnwick_rowhouserule.h"

#include "game/land/tarnwick_gobuildinglayer.h"
#include "platform/log/logServer.h"

namespace Tarnwick {

// Builds row-house blocks out of pieces sorted beforehand by placement bit and size. Registration
// counts a family's pieces per list, allocates exactly that much and fills the lists in a second
// pass; a family lacking a piece for one of the nine lists is not kept. Apply looks the family up
// by building class, tries the four corners first, and lets those that were built decide which
// edges and whether the filler follow.
HX_CLASS_IMPL_EX(goRowHouseDeveloperRule, "goRowHouseDeveloperRule", &Tarnwick::s_typeInfo,
                 &goDeveloperRule::s_typeInfo, HX_ALLOC, 0) {}

namespace {

// list                                       placement bit                     size
const struct {
  // The rows stand in the order of e_List, since the same index selects the row here and the pick
  // list in a family.
  uint32_t bit;
  uint32_t size;
} kLists[goRowHouseDeveloperRule::kListCount] = {
    {goZoneBuilding::kNorthCorner, 2},   {goZoneBuilding::kSouthCorner, 2},   {goZoneBuilding::kEastCorner, 2},
    {goZoneBuilding::kWestCorner, 2},    {goZoneBuilding::kNorthEastEdge, 2}, {goZoneBuilding::kSouthEastEdge, 2},
    {goZoneBuilding::kNorthWestEdge, 2}, {goZoneBuilding::kSouthWestEdge, 2}, {goZoneBuilding::kFiller, 1},
};

// The bits are tested one by one, so a piece carrying several placement bits of the right size
// enters several lists.
bool inList(int list, goDeveloperRule::tPiece p) {
  return goDeveloperRule::HasPlacement(p, kLists[list].bit) && goDeveloperRule::PieceSize(p) == kLists[list].size;
}

}  // namespace

void goRowHouseDeveloperRule::RegisterBuildingFamily(BuildingFamily* family) {
  if (!family) return;
  int32_t counts[kListCount] = {};
  for (auto* n = family->findChild<BuildingFamily::Node>(); n; n = family->findChild<BuildingFamily::Node>(n))
    if (tPiece p = n->GetZoneData())
      for (int l = 0; l < kListCount; ++l) counts[l] += inList(l, p);
  // Apply picks from a list without asking whether it is empty, so one empty list is enough to
  // turn the family away.
  for (int l = 0; l < kListCount; ++l)
    if (counts[l] == 0) {
      TW_LOG_ERROR(
          "Building family must have filler and houses.\f");
      return;
    }
  tFamily rec;
  rec.buildingClass = family->mBuildingClass;
  bool ok = true;
  for (int l = 0; l < kListCount && ok; ++l) ok = rec.lists[l].Allocate(counts[l]);
  if (ok) {
    for (auto* n = family->findChild<BuildingFamily::Node>(); n; n = family->findChild<BuildingFamily::Node>(n))
      if (tPiece p = n->GetZoneData())
        for (int l = 0; l < kListCount; ++l)
          if (inList(l, p)) rec.lists[l].Add(p, 1);
    KeepFamilyRecord(m_families, rec);
  } else {
    // Some lists may already be allocated when a later one fails, so the whole record is released.
    rec.Free();
  }
}

void goRowHouseDeveloperRule::ResetBuildingFamilyData() { FreeFamilyRecords(m_families); }

const goRowHouseDeveloperRule::tFamily* goRowHouseDeveloperRule::FindFamily(const Class* cls) const {
  return FindFamilyRecord(m_families, cls);
}

int goRowHouseDeveloperRule::Apply(const sIGZRectUint32& rect, const Class* buildingClass, int demand,
                                   int valveMax) {
  if (!DemandAbove(demand, valveMax, 50, 0)) return 0;
  const tFamily* fam = FindFamily(buildingClass);
  if (!fam || rect.x1 < rect.x0 || rect.z1 < rect.z0) return 0;
  const uint32_t nx = rect.x1 - rect.x0 + 1, nz = rect.z1 - rect.z0 + 1;
  // Sides must be even and at least 6, because 2x2 pieces have to meet without a gap: 7 is
  // refused, while 10 passes and is cut to 8 below.
  if (nx <= 5 || (nx & 1) || nz <= 5 || (nz & 1)) return 0;
  const uint32_t x0 = rect.x0, z0 = rect.z0;
  const uint32_t x1 = nx > 8 ? x0 + 7 : rect.x1, z1 = nz > 8 ? z0 + 7 : rect.z1;

  const uint32_t uc = goBuildingLayer::kUnderConstruction;
  auto put = [&](int list, uint32_t x, uint32_t z, uint32_t state) {
    return PlacePiece(fam->lists[list].Pick(), x, z, state);
  };
  // A corner needs transport right beside both of its neighbouring cells.
  auto corner = [&](int list, uint32_t ax, uint32_t az, uint32_t cx, uint32_t cz, uint32_t dx, uint32_t dz) {
    return NearTransport(cx, cz, 0) && NearTransport(dx, dz, 0) && put(list, ax, az, uc);
  };
  const bool north = corner(kNorthCorners, x0, z0, x0 + 1, z0, x0, z0 + 1);
  const bool south = corner(kSouthCorners, x1 - 1, z1 - 1, x1, z1 - 1, x1 - 1, z1);
  const bool east = corner(kEastCorners, x0, z1 - 1, x0 + 1, z1, x0, z1 - 1);
  const bool west = corner(kWestCorners, x1 - 1, z0, x1, z0 + 1, x1 - 1, z0);
  if (!north && !south && !east && !west) return 0;

  // An edge needs the corners at both its ends. On a side of 8 its pieces start at offsets 2 and
  // 4, on a side of 6 only at 2.
  if (north && east)
    for (uint32_t z = z0 + 2; z < z1 - 1; z += 2) put(kNorthEastEdges, x0, z, uc);
  if (north && west)
    for (uint32_t x = x0 + 2; x < x1 - 1; x += 2) put(kNorthWestEdges, x, z0, uc);
  if (south && east)
    for (uint32_t x = x0 + 2; x < x1 - 1; x += 2) put(kSouthEastEdges, x, z1 - 1, uc);
  if (south && west)
    for (uint32_t z = z0 + 2; z < z1 - 1; z += 2) put(kSouthWestEdges, x1 - 1, z, uc);
  // The inside is 2 by 2 cells for a block of 6 and 4 by 4 for one of 8; filler is placed as
  // occupied, not under construction.
  if (north && south && east && west)
    for (uint32_t x = x0 + 2; x < x1 - 1; ++x)
      for (uint32_t z = z0 + 2; z < z1 - 1; ++z) put(kFiller, x, z, goBuildingLayer::kOccupied);
  return 1;
}

}  // namespace Tarnwick
