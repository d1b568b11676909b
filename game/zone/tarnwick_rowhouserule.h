// The row-house developer rule: a block of 6 or 8 cells a side cut from the
// low corner of the rectangle, with 2x2 corner pieces where transport lies
// beside both neighbouring cells, 2x2 edge pieces between built corners and
// 1x1 filler inside when all four corners stand.
#pragma once

#include "game/zone/tarnwick_godeveloperrule.h"

namespace Tarnwick {

class goRowHouseDeveloperRule : public goDeveloperRule {
  HX_CLASS(goRowHouseDeveloperRule)
public:
  // The nine lists of a family (each piece once per list it qualifies for).
  enum e_List {
    kNorthCorners, kSouthCorners, kEastCorners, kWestCorners,
    kNorthEastEdges, kSouthEastEdges, kNorthWestEdges, kSouthWestEdges,
    kFiller, kListCount
  };
  struct tFamily {
    const Class* buildingClass = nullptr;
    tPickList lists[kListCount];
    void Free() {
      for (tPickList& list : lists) list.Free();
    }
  };

  goRowHouseDeveloperRule() {}
  ~goRowHouseDeveloperRule() override { ResetBuildingFamilyData(); }

  void RegisterBuildingFamily(BuildingFamily* family) override;
  void ResetBuildingFamilyData() override;
  int Apply(const sIGZRectUint32& rect, const Class* buildingClass, int demand, int valveMax) override;

  const tFamily* FindFamily(const Class* cls) const;

private:
  List<tFamily, MEM_MAIN> m_families;
};

}  // namespace Tarnwick
