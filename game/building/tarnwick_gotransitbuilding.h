// Transit buildings: bus stops and rail stations, budgeted buildings that
// trips may use and the development pass counts as transport access; they
// report service quality and passengers per day.
#pragma once

#include <cstdint>

#include "game/building/tarnwick_gobuilding.h"

namespace Tarnwick {

class goTransitBuilding : public goBuildingBudget {
  HX_CLASS(goTransitBuilding)
public:
  class Data;
  goTransitBuilding() {}

  const Class* _getDataClass() const override;
  // The budget lines, then the service quality from the funding (poor while
  // a transit strike is under way).
  void GetQueryInfo(List<QueryInfo, 9>& lines) const override;
  uint32_t GetGeomFlag() const override { return 0x4 | 0x100 | 0x4000; }
  bool NeedsWater() const override { return false; }

  // The quality text of a funding percentage, or poor during a strike.
  static const char* ServiceQualityText(uint32_t fundingPercent, bool strike);
  // Passengers a day of a transit-building density: d x 4.3, truncated; 0
  // during a strike.
  static uint32_t PassengersPerDay(uint8_t density, bool strike);

protected:
  // The transit-building lines and the passengers line.
  void _appendPassengers(List<QueryInfo, 9>& lines) const;
  // Upkeep and budget of a new building.
  void _startBudget(uint32_t upkeep) { m_monthlyUpkeep = m_monthlyBudget = upkeep; }
};

class goTransitBuilding::Data : public goBuilding::Data {
  HX_CLASS(Data)
public:
  Data() {}
  const Class* getInstanceClass() const override;
};

class goRailStation : public goTransitBuilding {
  HX_CLASS(goRailStation)
public:
  class Data;
  static constexpr uint32_t kOptimalMonthlyUpkeep = 10;

  goRailStation() { _startBudget(kOptimalMonthlyUpkeep); }
  const Class* _getDataClass() const override;
  void GetQueryInfo(List<QueryInfo, 9>& lines) const override { _appendPassengers(lines); }
};

class goRailStation::Data : public goTransitBuilding::Data {
  HX_CLASS(Data)
public:
  Data() {}
  const Class* getInstanceClass() const override;
};

class goBusStop : public goTransitBuilding {
  HX_CLASS(goBusStop)
public:
  class Data;
  static constexpr uint32_t kOptimalMonthlyUpkeep = 5;

  goBusStop() { _startBudget(kOptimalMonthlyUpkeep); }
  const Class* _getDataClass() const override;
  void GetQueryInfo(List<QueryInfo, 9>& lines) const override { _appendPassengers(lines); }
};

class goBusStop::Data : public goTransitBuilding::Data {
  HX_CLASS(Data)
public:
  Data() {}
  const Class* getInstanceClass() const override;
};

}  // namespace Tarnwick
