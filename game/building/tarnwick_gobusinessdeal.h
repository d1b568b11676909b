// Business-deal buildings: what an outside business puts in the city for a
// monthly payment. The abstract base gives each a birthdate and decides
// whether the city serves the building well enough for its deal to pay.
#pragma once

#include <cstdint>

#include "game/building/tarnwick_buildingkind.h"

namespace Tarnwick {

class goBusinessDealBuilding : public goBuilding {
  HX_CLASS(goBusinessDealBuilding)
public:
  class Data;
  goBusinessDealBuilding() {}

  const Class* _getDataClass() const override;
  // A building restored without a saved birthdate takes the city's date.
  bool _Init(goCity* city) override;
  bool HasBirthdate() const override { return true; }
  bool GetBirthdate(cRZDate& date) const override;
  void SetBirthdate(const cRZDate& date) override { m_birthDate = date.DayNumber(); }

  // Powered, watered, occupied (low byte 1) and reached by one trip (kind 3,
  // limit 255, modes false true true true). False, and no trip run, without
  // a power or traffic layer; otherwise all three questions are asked.
  bool IsServedByCity();

  // "BirthDate": day number of the date the building came into the city;
  // 0 until it is set (saved with the city).
  unsigned int m_birthDate = 0;
};

class goBusinessDealBuilding::Data : public goBuilding::Data {
  HX_CLASS(Data)
public:
  Data() {}
  const Class* getInstanceClass() const override;
};

TW_BUILDING_KIND(goToxicWastePlant, goBusinessDealBuilding)
TW_BUILDING_KIND(goCasino, goBusinessDealBuilding)
TW_BUILDING_KIND(goPrison, goBusinessDealBuilding)
TW_BUILDING_KIND(goMegaMall, goBusinessDealBuilding)

}  // namespace Tarnwick
