// Reward buildings, which the city earns as it grows, on an abstract base
// that gives each a birthdate; and landmarks, which need neither power nor
// water. The kinds are identities: availability, prices and effects are
// decided by other parts keyed on these classes.
#pragma once

#include <cstdint>

#include "game/building/tarnwick_buildingkind.h"

namespace Tarnwick {

class goRewardBuilding : public goBuilding {
  HX_CLASS(goRewardBuilding)
public:
  class Data;
  goRewardBuilding() {}

  const Class* _getDataClass() const override;
  // A building restored without a saved birthdate takes the city's date.
  bool _Init(goCity* city) override;
  bool HasBirthdate() const override { return true; }
  bool GetBirthdate(cRZDate& date) const override;
  void SetBirthdate(const cRZDate& date) override { m_birthDate = date.DayNumber(); }

  // "BirthDate": day number of the date the building came into the city;
  // 0 until it is set (saved with the city).
  unsigned int m_birthDate = 0;
};

class goRewardBuilding::Data : public goBuilding::Data {
  HX_CLASS(Data)
public:
  Data() {}
  const Class* getInstanceClass() const override;
};

TW_BUILDING_KIND(goLighthouse, goRewardBuilding)
TW_BUILDING_KIND(goNationalPark, goRewardBuilding)
TW_BUILDING_KIND(goThemePark, goRewardBuilding)
TW_BUILDING_KIND(goUniversityGeneral, goRewardBuilding)
TW_BUILDING_KIND(goScienceCenter, goRewardBuilding)
TW_BUILDING_KIND(goMedicalInstitute, goRewardBuilding)
TW_BUILDING_KIND(goStockExchange, goRewardBuilding)
TW_BUILDING_KIND(goDefenseContractor, goRewardBuilding)
TW_BUILDING_KIND(goSpaceport, goRewardBuilding)
TW_BUILDING_KIND(goGolfCourse, goRewardBuilding)
TW_BUILDING_KIND(goStadium, goRewardBuilding)
TW_BUILDING_KIND(goMilitaryBase, goRewardBuilding)
TW_BUILDING_KIND(goMayorHouse, goRewardBuilding)
TW_BUILDING_KIND(goCityHall, goRewardBuilding)
TW_BUILDING_KIND(goCourthouse, goRewardBuilding)
TW_BUILDING_KIND(goStatue, goRewardBuilding)
TW_BUILDING_KIND(goPerformingArtsCenter, goRewardBuilding)
TW_BUILDING_KIND(goLandmark, goBuilding,
  /* Landmarks never need power or water, whatever their data says. */
  bool NeedsPower() const override { return false; }
  bool NeedsWater() const override { return false; })

}  // namespace Tarnwick
