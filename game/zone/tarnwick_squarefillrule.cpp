// The square-fill developer rules: registration of the six members with
// their constants, the family records and the fill of a square.
#include "game/zone/tarnwick_squarefillrule.h"

#include "game/building/tarnwick_gobuilding.h"
#include "game/core/tarnwick_random.h"
#include "game/land/tarnwick_gobuildinglayer.h"
#include "math/Math.h"
#include "platform/log/logServer.h"

namespace Tarnwick {

// Turns a building family into two weighted pick lists and uses them to fill a small square of
// land with pieces. A family must be registered before Apply can find it by its class pointer.
// Apply checks demand, family and rectangle, shrinks the rectangle to the tuned side and hands it
// to FillSquare, which draws from the lists cell by cell. The six rules share this code and differ
// only in their constants.
#define TW_SQUARE_FILL_RULE_IMPL(X)                                                                         \
  HX_CLASS_IMPL_EX(X, #X, &Tarnwick::s_typeInfo, &goDeveloperRule::s_typeInfo, HX_ALLOC, 0) {}

TW_SQUARE_FILL_RULE_IMPL(goResLDDeveloperRule)
TW_SQUARE_FILL_RULE_IMPL(goIndLDDeveloperRule)
TW_SQUARE_FILL_RULE_IMPL(goIndMDDeveloperRule)
TW_SQUARE_FILL_RULE_IMPL(goResHDDeveloperRule)
TW_SQUARE_FILL_RULE_IMPL(goComHDDeveloperRule)
TW_SQUARE_FILL_RULE_IMPL(goIndHDDeveloperRule)

// rule                            demand  side  pick  transport  error
const tSquareFillTuning goResLDDeveloperRule::kTuning = {1, 3, 32, false,
    "goResLDDeveloperRule::RegisterBuildingFamily(): Building family must have filler and houses."};
const tSquareFillTuning goIndLDDeveloperRule::kTuning = {1, 3, 32, true,
    "goIndLDDeveloperRule::RegisterBuildingFamily(): Building family must have filler and houses."};
const tSquareFillTuning goIndMDDeveloperRule::kTuning = {9, 4, 49, true,
    "goIndMDDeveloperRule::RegisterBuildingFamily(): Building family must have filler and houses."};
// With 24 here, a demand of 24 against a valveMax of 100 declines and 25 goes on.
const tSquareFillTuning goResHDDeveloperRule::kTuning = {24, 6, 65, true,
    "goResHDDeveloperRule::RegisterBuildingFamily(): Building family must have filler and houses."};
const tSquareFillTuning goComHDDeveloperRule::kTuning = {24, 6, 79, true,
    "goComHDDeveloperRule::RegisterBuildingFamily(): Building family must have filler and buildings."};
const tSquareFillTuning goIndHDDeveloperRule::kTuning = {24, 6, 59, true,
    "goIndHDDeveloperRule::RegisterBuildingFamily(): Building family must have filler and buildings."};

// Walks the nodes twice: the first pass adds up the weights for each list so that it can be
// allocated at its full size, the second adds the pieces. Both passes skip nodes without zone
// data, which keeps totals and additions in step.
void goSquareFillDeveloperRule::RegisterBuildingFamily(BuildingFamily* family) {
  if (!family) return;
  uint64_t buildings = 0, filler = 0;
  for (auto* n = family->findChild<BuildingFamily::Node>(); n; n = family->findChild<BuildingFamily::Node>(n))
    if (tPiece p = n->GetZoneData()) (IsFiller(p) ? filler : buildings) += n->mWeight;
  if (buildings == 0 || filler == 0) {
    TW_LOG_ERROR("%s\f", m_tuning.error);
    return;
  }
  tFamily rec;
  rec.buildingClass = family->mBuildingClass;
  // One list may have been allocated before the other failed, so both are freed.
  if (!rec.buildings.Allocate(int32_t(buildings)) || !rec.filler.Allocate(int32_t(filler))) {
    rec.Free();
    return;
  }
  for (auto* n = family->findChild<BuildingFamily::Node>(); n; n = family->findChild<BuildingFamily::Node>(n))
    if (tPiece p = n->GetZoneData()) (IsFiller(p) ? rec.filler : rec.buildings).Add(p, n->mWeight);
  KeepFamilyRecord(m_families, rec);
}

void goSquareFillDeveloperRule::ResetBuildingFamilyData() { FreeFamilyRecords(m_families); }

const goSquareFillDeveloperRule::tFamily* goSquareFillDeveloperRule::FindFamily(const Class* cls) const {
  return FindFamilyRecord(m_families, cls);
}

// Answers 1 once the fill has run, even when no piece could be placed.
int goSquareFillDeveloperRule::Apply(const sIGZRectUint32& rect, const Class* buildingClass, int demand,
                                     int valveMax) {
  if (!DemandAbove(demand, valveMax, 100, m_tuning.minDemandPct)) return 0;
  const tFamily* fam = FindFamily(buildingClass);
  if (!fam || rect.x1 < rect.x0 || rect.z1 < rect.z0) return 0;
  bool marks[kMaxSide][kMaxSide] = {};
  FillSquare(*fam, ShrinkToSquare(rect, m_tuning.side), marks, goBuildingLayer::kUnderConstruction);
  return 1;
}

// A cell gets at most one draw per fill. Pieces extend from their cell towards higher x and z, the
// way the walk goes, so a cell skipped here is not covered by a later piece.
void goSquareFillDeveloperRule::FillSquare(const tFamily& fam, const sIGZRectUint32& sq,
                                           bool (&marks)[kMaxSide][kMaxSide], uint32_t state) {
  // The bounds are inclusive: x from 10 to 12 gives nx 3.
  const uint32_t nx = sq.x1 - sq.x0 + 1, nz = sq.z1 - sq.z0 + 1;
  for (uint32_t x = sq.x0; x <= sq.x1; ++x)
    for (uint32_t z = sq.z0; z <= sq.z1; ++z) {
      const uint32_t dx = x - sq.x0, dz = z - sq.z0;
      if (marks[dx][dz]) continue;
      if (m_tuning.transportTest && !NearTransport(x, z, uint32_t(mMaxDistFromTransport))) continue;
      const uint32_t r = RandomUint32Uniform(100, Math::mtState);
      tPiece piece = (r <= m_tuning.buildingPick ? fam.buildings : fam.filler).Pick();
      const uint32_t n = PieceSize(piece);
      // Size 0 is ruled out first because the unsigned dx + n - 1 would wrap at dx 0. In a square
      // of side 3, a piece of size 2 fits at dx 1 (2 < 3) but not at dx 2 (3 >= 3).
      if (n == 0 || dx + n - 1 >= nx || dz + n - 1 >= nz) continue;
      if (!PlacePiece(piece, x, z, state)) continue;
      for (uint32_t i = dx; i < dx + n; ++i)
        for (uint32_t k = dz; k < dz + n; ++k) marks[i][k] = true;
    }
}

}  // namespace Tarnwick
