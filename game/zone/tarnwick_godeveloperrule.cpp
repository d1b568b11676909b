// The developer rules' base: registration, loading and releasing the
// building families, and the helpers the concrete rules build with (pick
// lists, piece facts, road counts, placement).
#include "game/zone/tarnwick_godeveloperrule.h"

#include "game/city/tarnwick_gocity.h"
#include "game/core/tarnwick_random.h"
#include "game/land/tarnwick_gozonelayer.h"
#include "math/Math.h"
#include "platform/log/logServer.h"
#include "platform/memory/MemoryManager.h"
#include "platform/object/objSerial.h"

namespace Tarnwick {

// (abstract base of the rules: no allocator, class flag 2)
HX_CLASS_IMPL_EX(goDeveloperRule, "goDeveloperRule", &Tarnwick::s_typeInfo, &GameObject::s_typeInfo, HX_NO_ALLOC, 2) {
  REG_CHILD_FILTER("Tarnwick::goDeveloperRule::BuildingSet", CHILD_FILTER_ALLOW);
}

// name    member   default
HX_CLASS_IMPL_EX(goDeveloperRule::BuildingSet, "BuildingSet", &goDeveloperRule::s_typeInfo, &objNode::s_typeInfo,
                 HX_ALLOC, 0) {
  REG_FILE("File", mFile);
}

// ---------------------------------------------------------------------------
// Pick lists

bool goDeveloperRule::tPickList::Allocate(int32_t n) {
  // Releasing first lets a list be allocated again without leaking, and leaves it empty if the
  // request is refused.
  Free();
  if (n <= 0) return false;
  items = static_cast<tPiece*>(MemoryManager::Alloc(MEM_OBJECT, sizeof(tPiece) * static_cast<unsigned long>(n)));
  return items != nullptr;
}

void goDeveloperRule::tPickList::Free() {
  if (items) MemoryManager::Free(MEM_OBJECT, items);
  items = nullptr;
  count = 0;
}

void goDeveloperRule::tPickList::Add(tPiece piece, uint32_t times) {
  // No bounds check: the total of all times added must not exceed the n given to Allocate.
  for (uint32_t i = 0; i < times; ++i) items[count++] = piece;
}

goDeveloperRule::tPiece goDeveloperRule::tPickList::Pick() const {
  if (count <= 0 || !items) return nullptr;
  // Each slot is equally likely, so a piece added 3 times among 4 entries is drawn three times in
  // four.
  return items[RandomUint32Uniform(uint32_t(count), Math::mtState)];
}

// ---------------------------------------------------------------------------
// Families

bool goDeveloperRule::BuildingSet::LoadFamily() {
  // Dropping the old family first means a failed load leaves GetFamily null instead of returning
  // stale data.
  DestroyFamily();
  if (!File::valid(mFile)) {
    TW_LOG_ERROR("^RA BuildingSet has no family file.^^\f");
    return false;
  }
  objSerial* loaded = objSerial::_load(mFile, &BuildingFamily::s_typeInfo);
  BuildingFamily* family = hxCast<BuildingFamily>(static_cast<Object*>(loaded));
  if (!family) {
    // The loader named what was wrong with the file; this names the rule's use of it.
    TW_LOG_ERROR("^RThe building family '^Y%s^R' cannot be read.^^\f",
                          File::getFilename(mFile));
    return false;
  }
  // A rejected family is destroyed here because m_family does not own it yet.
  if (!family->Validate(File::getFilename(mFile))) {
    family->destroy();
    return false;
  }
  family->load();
  // Stored only after validation and loading, so GetFamily hands out no half-loaded family.
  m_family = family;
  return true;
}

void goDeveloperRule::BuildingSet::DestroyFamily() {
  if (m_family) m_family->destroy();
  m_family = nullptr;
}

goDeveloperRule::~goDeveloperRule() {}

bool goDeveloperRule::Init(goCity* city) {
  mCity = city;
  // A second Init without Shutdown: no table may point into the families
  // about to be destroyed.
  ResetBuildingFamilyData();
  bool ok = true;
  for (BuildingSet* set = findChild<BuildingSet>(); set; set = findChild<BuildingSet>(set)) {
    if (!set->LoadFamily()) ok = false;
    // A set that failed to load has a null family and is skipped, while the remaining sets still
    // register.
    if (BuildingFamily* family = set->GetFamily()) RegisterBuildingFamily(family);
  }
  return ok;
}

bool goDeveloperRule::Shutdown() {
  // The tables go first because their pieces point into the families destroyed next.
  ResetBuildingFamilyData();
  for (BuildingSet* set = findChild<BuildingSet>(); set; set = findChild<BuildingSet>(set)) set->DestroyFamily();
  return true;
}

// ---------------------------------------------------------------------------
// Helpers

goZoneLayer* goDeveloperRule::GetZoneLayer() const { return mCity ? mCity->GetZoneLayer() : nullptr; }

// Null gives size 0, which callers use to recognise an empty pick.
uint32_t goDeveloperRule::PieceSize(tPiece piece) { return piece ? piece->m_cellBoundsX : 0; }

bool goDeveloperRule::IsFiller(tPiece piece) { return HasPlacement(piece, goZoneBuilding::kFiller); }

bool goDeveloperRule::HasPlacement(tPiece piece, uint32_t bits) {
  return piece && (piece->m_placementInfo & bits) != 0;
}

bool goDeveloperRule::PlacePiece(tPiece piece, uint32_t x, uint32_t z, uint32_t state) const {
  goZoneLayer* zones = GetZoneLayer();
  return zones && piece && zones->PlaceBuilding(piece, sIGZPointXZUint32{x, z}, state, 0, true);
}

bool goDeveloperRule::NearTransport(uint32_t x, uint32_t z, uint32_t distance) const {
  goZoneLayer* zones = GetZoneLayer();
  return zones && zones->IsNearTransport(sIGZPointXZUint32{x, z}, distance);
}

int32_t goDeveloperRule::RoadsBeside(const sIGZRectUint32& r, int side) const {
  goZoneLayer* zones = GetZoneLayer();
  if (!zones) return 0;
  // GetRoadCount counts beside the segment: left of its direction of travel.
  switch (side) {
    // The four segments run round the rectangle in one direction, so the counted side is the
    // outside each time. Swapping a segment's end points would count the row or column inside.
    case kSideLowZ: return zones->GetRoadCount({r.x0, r.z0}, {r.x1, r.z0});
    case kSideHighX: return zones->GetRoadCount({r.x1, r.z0}, {r.x1, r.z1});
    case kSideHighZ: return zones->GetRoadCount({r.x1, r.z1}, {r.x0, r.z1});
    case kSideLowX: return zones->GetRoadCount({r.x0, r.z1}, {r.x0, r.z0});
    default: return 0;
  }
}

bool goDeveloperRule::DemandAbove(int demand, int valveMax, int scale, int threshold) {
  if (valveMax <= 0) return false;
  // The product is widened to 64 bits so that it cannot overflow int. The test is strict: a result
  // equal to the threshold fails.
  return int64_t(scale) * demand / valveMax > threshold;
}

void goDeveloperRule::ShrinkToward(uint32_t& lo, uint32_t& hi, uint32_t side, int32_t lowRoads, int32_t highRoads) {
  // Expects lo <= hi, since the unsigned length would otherwise wrap.
  if (hi - lo + 1 <= side) return;
  // For 10 to 15 cut to 4 cells, more road at the low end keeps 10 to 13; otherwise 12 to 15 is
  // kept.
  if (lowRoads > highRoads)
    hi = lo + side - 1;
  else
    lo = hi - side + 1;
}

sIGZRectUint32 goDeveloperRule::ShrinkToSquare(const sIGZRectUint32& rect, uint32_t side) const {
  sIGZRectUint32 sq = rect;
  // The length test here avoids two road counts when there is nothing to cut.
  if (sq.x1 - sq.x0 + 1 > side)
    ShrinkToward(sq.x0, sq.x1, side, RoadsBeside(sq, kSideLowX), RoadsBeside(sq, kSideHighX));
  // sq already has the new x range, so only roads beside the kept columns decide the z cut.
  // Cutting z first could give a different square.
  if (sq.z1 - sq.z0 + 1 > side)
    ShrinkToward(sq.z0, sq.z1, side, RoadsBeside(sq, kSideLowZ), RoadsBeside(sq, kSideHighZ));
  return sq;
}

}  // namespace Tarnwick
