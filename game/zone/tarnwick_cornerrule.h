// The corner-plot developer rules: on a square whose two sides meeting at
// a corner are lined with road along their whole length, put a large piece
// into that corner (with a strip of filler beside it in the medium-density
// rules), then fill the rest as the square-fill rules do.
#pragma once

#include "game/zone/tarnwick_godeveloperrule.h"

namespace Tarnwick {

// What tells the corner rules apart.
struct tCornerTuning {
  int32_t minDemandPct;     // Apply declines when 100 * demand / valveMax <= this
  uint32_t side;            // square side
  uint32_t fillMinSize;     // non-filler pieces of size in [fillMinSize, fillMaxSize]
  uint32_t fillMaxSize;     //   go to the fill list
  uint32_t cornerMinSize;   // non-filler pieces of at least this size go to the corner list
  bool cornerRequired;      // an empty corner list refuses the family
  bool strips;              // a filler strip may follow a corner piece
  uint32_t fillPick;        // a draw from 100 at or below this takes the fill list
  const char* error;        // logged for a family the rule refuses
};

class goCornerDeveloperRule : public goDeveloperRule {
public:
  struct tFamily {
    const Class* buildingClass = nullptr;
    tPickList fill;
    tPickList corner;
    tPickList filler;
    void Free() {
      fill.Free();
      corner.Free();
      filler.Free();
    }
  };

  explicit goCornerDeveloperRule(const tCornerTuning& tuning) : m_tuning(tuning) {}
  ~goCornerDeveloperRule() override { ResetBuildingFamilyData(); }

  void RegisterBuildingFamily(BuildingFamily* family) override;
  void ResetBuildingFamilyData() override;
  int Apply(const sIGZRectUint32& rect, const Class* buildingClass, int demand, int valveMax) override;

  const tFamily* FindFamily(const Class* cls) const;

private:
  const tCornerTuning& m_tuning;
  List<tFamily, MEM_MAIN> m_families;
};

#define TW_CORNER_RULE(X)                        \
  class X : public goCornerDeveloperRule {       \
    HX_CLASS(X)                                  \
  public:                                        \
    static const tCornerTuning kTuning;          \
    X() : goCornerDeveloperRule(kTuning) {}      \
  };

TW_CORNER_RULE(goResMDDeveloperRule)
TW_CORNER_RULE(goComMDDeveloperRule)
TW_CORNER_RULE(goComLDDeveloperRule)

}  // namespace Tarnwick
