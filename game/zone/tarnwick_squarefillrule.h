// The square-fill developer rules: shrink the offered rectangle to a small
// square on the side with more road, then walk it cell by cell putting a
// piece from the family's weighted building or filler list on every free
// cell. The six members differ only in the constants of tSquareFillTuning.
#pragma once

#include "game/zone/tarnwick_godeveloperrule.h"

namespace Tarnwick {

// What tells the square-fill rules apart.
struct tSquareFillTuning {
  int32_t minDemandPct;   // Apply declines when 100 * demand / valveMax <= this
  uint32_t side;          // square side
  uint32_t buildingPick;  // a draw from 100 at or below this takes the building list
  bool transportTest;     // free cells need transport within mMaxDistFromTransport
  const char* error;      // logged for a family without filler or buildings
};

// The shared body (not registered; the members below are).
class goSquareFillDeveloperRule : public goDeveloperRule {
public:
  struct tFamily {
    const Class* buildingClass = nullptr;
    tPickList buildings;
    tPickList filler;
    void Free() {
      buildings.Free();
      filler.Free();
    }
  };

  explicit goSquareFillDeveloperRule(const tSquareFillTuning& tuning) : m_tuning(tuning) {}
  ~goSquareFillDeveloperRule() override { ResetBuildingFamilyData(); }

  void RegisterBuildingFamily(BuildingFamily* family) override;
  void ResetBuildingFamilyData() override;
  int Apply(const sIGZRectUint32& rect, const Class* buildingClass, int demand, int valveMax) override;

  // The record of cls (pointer equality), or null.
  const tFamily* FindFamily(const Class* cls) const;
  const tSquareFillTuning& Tuning() const { return m_tuning; }

protected:
  // Largest square side a fill handles.
  static constexpr uint32_t kMaxSide = 8;
  // Fills sq (side at most kMaxSide) cell by cell: unmarked cells (marks
  // indexed from sq's low corner) near transport when the tuning asks draw a
  // building or filler piece, placed in state when it fits; placed pieces
  // mark their cells.
  void FillSquare(const tFamily& fam, const sIGZRectUint32& sq, bool (&marks)[kMaxSide][kMaxSide], uint32_t state);

private:
  const tSquareFillTuning& m_tuning;
  List<tFamily, MEM_MAIN> m_families;
};

#define TW_SQUARE_FILL_RULE(X)                       \
  class X : public goSquareFillDeveloperRule {       \
    HX_CLASS(X)                                      \
  public:                                            \
    static const tSquareFillTuning kTuning;          \
    X() : goSquareFillDeveloperRule(kTuning) {}      \
  };

TW_SQUARE_FILL_RULE(goResLDDeveloperRule)
TW_SQUARE_FILL_RULE(goIndLDDeveloperRule)
TW_SQUARE_FILL_RULE(goIndMDDeveloperRule)
TW_SQUARE_FILL_RULE(goResHDDeveloperRule)
TW_SQUARE_FILL_RULE(goComHDDeveloperRule)
TW_SQUARE_FILL_RULE(goIndHDDeveloperRule)

}  // namespace Tarnwick
