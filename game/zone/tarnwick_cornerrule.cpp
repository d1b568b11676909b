// The corner-plot developer rules: registration of the three members with
// their constants, the family records and the corner-then-fill of a square.
#include "game/zone/tarnwick_cornerrule.h"

#include "game/core/tarnwick_random.h"
#include "game/land/tarnwick_gobuildinglayer.h"
#include "math/Math.h"
#include "platform/log/logServer.h"

namespace Tarnwick {

// Three rule classes share one algorithm and differ in their constant kTuning row. Registration
// walks a family's nodes twice, first to total the weights and then to fill pick lists of that
// size. Apply finds the record by building class, cuts the rectangle to a square, tries the
// corners between road-lined sides and then scans the cells still free. A local marks grid carries
// what the corner pass placed into the fill pass. A class must be registered before Apply can grow
// it.
#define TW_CORNER_RULE_IMPL(X) \
  HX_CLASS_IMPL_EX(X, #X, &Tarnwick::s_typeInfo, &goDeveloperRule::s_typeInfo, HX_ALLOC, 0) {}

TW_CORNER_RULE_IMPL(goResMDDeveloperRule)
TW_CORNER_RULE_IMPL(goComMDDeveloperRule)
TW_CORNER_RULE_IMPL(goComLDDeveloperRule)

// rule          demand side  fill sizes     corner from  required strips  fill pick  error
const tCornerTuning goResMDDeveloperRule::kTuning = {9, 4, 0, UINT32_MAX, 3, false, true, 49,
    "goResMDDeveloperRule::RegisterBuildingFamily(): Building family must have filler and houses."};
// Fill takes sizes up to 2 and corner sizes from 3, so no piece is in both lists; in the
// residential row a size 3 piece goes to both.
const tCornerTuning goComMDDeveloperRule::kTuning = {9, 4, 0, 2, 3, false, true, 39,
    "goComMDDeveloperRule::RegisterBuildingFamily(): Building family must have filler and buildings."};
// The square here is 3 cells wide, and a family without a non-filler piece of size 2 or more is
// refused.
const tCornerTuning goComLDDeveloperRule::kTuning = {1, 3, 1, 1, 2, true, false, 49,
    "goComLDDeveloperRule::RegisterBuildingFamily(): Building family must have filler and houses."};

namespace {

// Which lists a piece of the family goes to.
struct Sorting {
  bool filler, fill, corner;
};
Sorting sortPiece(const tCornerTuning& t, goDeveloperRule::tPiece p) {
  const uint32_t n = goDeveloperRule::PieceSize(p);
  const bool filler = goDeveloperRule::IsFiller(p);
  return {filler, !filler && n >= t.fillMinSize && n <= t.fillMaxSize, !filler && n >= t.cornerMinSize};
}

}  // namespace

void goCornerDeveloperRule::RegisterBuildingFamily(BuildingFamily* family) {
  if (!family) return;
  uint64_t filler = 0, fill = 0, corner = 0;
  for (auto* n = family->findChild<BuildingFamily::Node>(); n; n = family->findChild<BuildingFamily::Node>(n)) {
    tPiece p = n->GetZoneData();
    if (!p) continue;
    const Sorting s = sortPiece(m_tuning, p);
    // A piece fills one slot per unit of weight, so the sums are the list lengths. Add does not
    // check for room, so both passes must sort pieces alike.
    if (s.filler) filler += n->mWeight;
    if (s.fill) fill += n->mWeight;
    if (s.corner) corner += n->mWeight;
  }
  if (filler == 0 || fill == 0 || (m_tuning.cornerRequired && corner == 0)) {
    TW_LOG_ERROR("%s\f", m_tuning.error);
    return;
  }
  tFamily rec;
  rec.buildingClass = family->mBuildingClass;
  bool ok = rec.fill.Allocate(int32_t(fill)) && rec.filler.Allocate(int32_t(filler));
  // Allocate returns false for 0, so an optional corner list that is empty has to skip it or the
  // whole family would be dropped.
  if (ok && corner) ok = rec.corner.Allocate(int32_t(corner));
  if (ok) {
    for (auto* n = family->findChild<BuildingFamily::Node>(); n; n = family->findChild<BuildingFamily::Node>(n)) {
      tPiece p = n->GetZoneData();
      if (!p) continue;
      const Sorting s = sortPiece(m_tuning, p);
      if (s.filler) rec.filler.Add(p, n->mWeight);
      if (s.fill) rec.fill.Add(p, n->mWeight);
      if (s.corner) rec.corner.Add(p, n->mWeight);
    }
    KeepFamilyRecord(m_families, rec);
  } else {
    // tPickList has no destructor, so lists that did get memory must be released by hand.
    rec.Free();
  }
}

void goCornerDeveloperRule::ResetBuildingFamilyData() { FreeFamilyRecords(m_families); }

const goCornerDeveloperRule::tFamily* goCornerDeveloperRule::FindFamily(const Class* cls) const {
  return FindFamilyRecord(m_families, cls);
}

int goCornerDeveloperRule::Apply(const sIGZRectUint32& rect, const Class* buildingClass, int demand, int valveMax) {
  // With minDemandPct 9, a demand of 199 against 2000 gives 9 and is declined, while 200 gives 10
  // and passes.
  if (!DemandAbove(demand, valveMax, 100, m_tuning.minDemandPct)) return 0;
  const tFamily* fam = FindFamily(buildingClass);
  // An inverted rectangle would wrap the unsigned widths computed below.
  if (!fam || rect.x1 < rect.x0 || rect.z1 < rect.z0) return 0;
  const sIGZRectUint32 sq = ShrinkToSquare(rect, m_tuning.side);
  const uint32_t nx = sq.x1 - sq.x0 + 1, nz = sq.z1 - sq.z0 + 1;
  bool lined[4];
  // A side counts as lined when its road count equals its length in cells. A side one cell long
  // counts 0 roads, so a square one cell wide gets no corner piece.
  for (int k = 0; k < 4; ++k) lined[k] = uint32_t(RoadsBeside(sq, k)) == ((k & 1) ? nz : nx);

  bool marks[8][8] = {};
  auto mark = [&](uint32_t x, uint32_t z, uint32_t n) {
    for (uint32_t i = x - sq.x0; i < x - sq.x0 + n && i < nx; ++i)
      for (uint32_t k = z - sq.z0; k < z - sq.z0 + n && k < nz; ++k) marks[i][k] = true;
  };
  auto fits = [&](uint32_t x, uint32_t z, uint32_t n) {
    // A null pick has size 0 and is refused here before n - 1 could wrap.
    return n > 0 && x - sq.x0 + n - 1 < nx && z - sq.z0 + n - 1 < nz;
  };

  // Corners: corner k lies between side k - 1 and side k.
  for (int k = 0; k < 4 && fam->corner.count > 0; ++k) {
    // (k + 3) % 4 is side k - 1 with wrap-around: corner 0 needs sides 3 and 0, which meet at x0,
    // z0.
    if (!lined[(k + 3) % 4] || !lined[k]) continue;
    tPiece piece = fam->corner.Pick();
    const uint32_t n = PieceSize(piece);
    if (n == 0) continue;
    if (!m_tuning.strips) {
      if (n > nx || n > nz) continue;
    } else if ((k == 1 && n > nx) || (k == 2 && (n > nx || n > nz)) || (k == 3 && n > nz)) {
      continue;
    }
    const uint32_t ax = (k == 0 || k == 3) ? sq.x0 : sq.x1 - n + 1;
    const uint32_t az = (k == 0 || k == 1) ? sq.z0 : sq.z1 - n + 1;
    int strip = 0;  // 1 row, 2 column
    if (m_tuning.strips) {
      // This draw comes before the bounds test, so a piece that is then refused has still advanced
      // the shared random state.
      const uint32_t r = RandomUint32Uniform(100, Math::mtState);
      // Draws 0 to 39 ask for a row, 40 to 79 for a column and 80 to 99 for no strip. A row needs
      // nz > n and a column nx > n, or there is no cell beside the piece.
      strip = r <= 39 ? (nz > n ? 1 : 0) : r <= 79 ? (nx > n ? 2 : 0) : 0;
    }
    if (ax + n - 1 > sq.x1 || az + n - 1 > sq.z1) continue;
    if (!PlacePiece(piece, ax, az, goBuildingLayer::kUnderConstruction)) continue;
    mark(ax, az, n);
    if (!strip) continue;
    tPiece fillerPiece = fam->filler.Pick();
    // One filler piece is picked for the whole strip and repeated along it.
    const uint32_t m = PieceSize(fillerPiece);
    uint32_t sx0, sx1, sz0, sz1;
    if (strip == 1) {
      sx0 = ax, sx1 = ax + n - 1;
      // The row lies just inside the corner piece: with z0 = 10 and n = 3 the piece covers 10 to
      // 12 and the strip is row 13.
      sz0 = sz1 = (k == 0 || k == 1) ? sq.z0 + n : sq.z1 - n;
    } else {
      sz0 = az, sz1 = az + n - 1;
      sx0 = sx1 = (k == 0 || k == 3) ? sq.x0 + n : sq.x1 - n;
    }
    for (uint32_t x = sx0; x <= sx1; ++x)
      for (uint32_t z = sz0; z <= sz1; ++z)
        if (!marks[x - sq.x0][z - sq.z0] && fits(x, z, m) &&
            PlacePiece(fillerPiece, x, z, goBuildingLayer::kUnderConstruction))
          mark(x, z, m);
  }

  // Fill.
  for (uint32_t x = sq.x0; x <= sq.x1; ++x)
    for (uint32_t z = sq.z0; z <= sq.z1; ++z) {
      if (marks[x - sq.x0][z - sq.z0]) continue;
      const uint32_t r = RandomUint32Uniform(100, Math::mtState);
      // A fillPick of 39 gives the fill list 40 of the 100 draws, 49 gives it 50.
      tPiece piece = (r <= m_tuning.fillPick ? fam->fill : fam->filler).Pick();
      const uint32_t n = PieceSize(piece);
      if (!fits(x, z, n)) continue;
      if (PlacePiece(piece, x, z, goBuildingLayer::kUnderConstruction)) mark(x, z, n);
    }
  // Reports the rectangle as handled even if no piece could be placed, so the developer asks no
  // further rule.
  return 1;
}

}  // namespace Tarnwick
