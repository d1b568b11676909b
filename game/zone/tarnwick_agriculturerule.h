// The agriculture developer rule: turns a buildable rectangle of at least 8
// by 8 cells, among unzoned or low-density land with clean air and water
// along its border and road on one or two of its sides, into one farm of at
// most 18 by 18 cells: a farmstead block of a large, up to two medium and
// small buildings along the main road side, and crop-field tiles on every
// other cell. It answers only for the classes of its own families.
#pragma once

#include "game/zone/tarnwick_godeveloperrule.h"

namespace Tarnwick {

class goAgDeveloperRule : public goDeveloperRule {
  HX_CLASS(goAgDeveloperRule)
  HX_MEMORY_CATEGORY(MEM_OBJECT)
public:
  // One registered family: weighted pick lists of farm buildings wider than
  // 2 cells, 2 cells wide, narrower, and 1-wide field tiles.
  struct tFamily {
    const Class* buildingClass = nullptr;
    tPickList large;
    tPickList medium;
    tPickList small;
    tPickList fields;
  };

  static constexpr uint32_t kMinSide = 8;
  static constexpr uint32_t kMaxSide = 18;
  static constexpr uint32_t kMaxBorderPollution = 450;
  static constexpr uint32_t kMediumTries = 5;
  static constexpr uint32_t kMediumWanted = 2;
  static constexpr uint32_t kNewCropPct = 30;

  // The sides of the rectangle in the order the main side is chosen.
  enum e_FarmSide { kTop = 0, kRight = 1, kBottom = 2, kLeft = 3 };

  goAgDeveloperRule() {}
  ~goAgDeveloperRule() override { ResetBuildingFamilyData(); }

  void RegisterBuildingFamily(BuildingFamily* family) override;
  void ResetBuildingFamilyData() override;
  // Lays one farm; 1 when laid, 0 when declined (demand and valveMax unused).
  int Apply(const sIGZRectUint32& rect, const Class* buildingClass, int demand, int valveMax) override;

  // The first record of cls (pointer equality), or null.
  const tFamily* FindFamily(const Class* cls) const;

  // The farm a rectangle would give, before any draw: false when declined.
  // rect comes back trimmed to at most 18 by 18; mainSide is the side the
  // farmstead lies along; roads counts the road-touching border cells of
  // top, right, bottom and left.
  bool Survey(sIGZRectUint32& rect, int& mainSide, int32_t roads[4]) const;

private:
  List<tFamily, MEM_MAIN> m_families;
};

}  // namespace Tarnwick
