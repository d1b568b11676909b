// Waste buildings: the aging base that shows its age and power, the
// incinerator that burns a daily amount of garbage and the recycling center
// that cuts the city's garbage for the people it serves. Each kind recomputes
// its figures weekly from age, power, occupancy and road access, falls off
// linearly after its decline age and turns to rubble at its life span.
#pragma once

#include <cstdint>

#include "game/building/tarnwick_gobuilding.h"

namespace Tarnwick {

class goWasteBuilding : public goBuilding, public IBuildingMortal {
  HX_CLASS(goWasteBuilding)
public:
  class Data;

  goWasteBuilding() {}

  const Class* _getDataClass() const override;
  // The age and powered lines (not the building's).
  void GetQueryInfo(List<QueryInfo, 9>& lines) const override;
  bool HasBirthdate() const override { return true; }
  bool GetBirthdate(cRZDate& date) const override;
  void SetBirthdate(const cRZDate& date) override { m_birthDate = date.DayNumber(); }

  // Replaces the building by defunct rubble of its kind (tries again next
  // week when that cannot be done).
  virtual void BecomeDefunctDueToAge();

protected:
  // The shared start of the weekly steps: idle for rubble (and, with
  // needsCity, without a city); die at or past the life span; zero when the
  // building is unpowered, not occupied, without water (with needsWater) or
  // without road access (with needsRoad); else work.
  enum e_WeekState { kWeekIdle, kWeekDie, kWeekZero, kWeekWork };
  e_WeekState _weekState(uint32_t age, uint32_t maxLifespan, bool needsCity, bool needsWater, bool needsRoad);
  // The interval of the kinds: the smaller of the agent default and a week.
  tExecutionInterval _atLeastWeekly() const;
};

class goWasteBuilding::Data : public goBuilding::Data {
  HX_CLASS(Data)
public:
  Data() {}
  const Class* getInstanceClass() const override;
};

class goIncineratorBuilding : public goWasteBuilding {
  HX_CLASS(goIncineratorBuilding)
public:
  class Data;
  static constexpr uint32_t kOptimalGarbageCap = 1500;
  static constexpr uint32_t kMaxLifespan = 960;
  static constexpr uint32_t kDeclineAge = 768;

  goIncineratorBuilding();

  const Class* _getDataClass() const override;
  void GetQueryInfo(List<QueryInfo, 9>& lines) const override;
  tExecutionInterval MinimumExecutionInterval() const override { return _atLeastWeekly(); }
  // Week: the weekly step; month: this month's use becomes last month's.
  bool Simulate(tExecutionInterval k) override;

  // The daily capacity of a working incinerator of that age under a
  // scenario percentage: scaled, then falling linearly to 0 at the life span.
  static uint32_t CapacityAt(uint32_t ageMonths, float scenarioPercent);

  unsigned int mDailyGarbageCap = 0;   // "mDailyGarbageCap"
  unsigned int mCapUsedThisMonth = 0;  // "mCapUsedThisMonth"
  unsigned int mCapUsedLastMonth = 0;  // "mCapUsedLastMonth"
};

class goIncineratorBuilding::Data : public goWasteBuilding::Data {
  HX_CLASS(Data)
public:
  Data() {}
  const Class* getInstanceClass() const override;
};

class goRecyclingCenterBuilding : public goWasteBuilding {
  HX_CLASS(goRecyclingCenterBuilding)
public:
  class Data;
  static constexpr uint32_t kOptimalPctReduction = 45;
  static constexpr uint32_t kOptimalPopServed = 50000;
  static constexpr uint32_t kMaxLifespan = 900;
  static constexpr uint32_t kDeclineAge = 810;

  goRecyclingCenterBuilding();

  const Class* _getDataClass() const override;
  void GetQueryInfo(List<QueryInfo, 9>& lines) const override;
  tExecutionInterval MinimumExecutionInterval() const override { return _atLeastWeekly(); }
  // Week: the weekly step.
  bool Simulate(tExecutionInterval k) override;

  // The percentage and people served of a working center of that age.
  static void FiguresAt(uint32_t ageMonths, uint32_t& pct, uint32_t& popServed);

  unsigned int mPctReduction = 0;  // "mPctReduction"
  unsigned int mPopServed = 0;     // "mPopServed"
};

class goRecyclingCenterBuilding::Data : public goWasteBuilding::Data {
  HX_CLASS(Data)
public:
  Data() {}
  const Class* getInstanceClass() const override;
};

}  // namespace Tarnwick
