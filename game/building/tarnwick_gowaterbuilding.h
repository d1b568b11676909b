// Water buildings: the water sources (pump, tower, desalination plant) on
// their aging plumbing base, which stand on the surface and in the pipe
// layer and carry the figures the plumbing layer computes for them; and the
// water treatment plant, a waste building that cleans water pollution with a
// capacity recomputed weekly.
#pragma once

#include <cstdint>

#include "game/building/tarnwick_gowastebuilding.h"

namespace Tarnwick {

class goPlumbingBuilding : public goBuilding, public IBuildingMortal {
  HX_CLASS(goPlumbingBuilding)
public:
  class Data;
  // Kind codes of the sources ("PumpType").
  enum : uint16_t { kPumpTypeTower = 2, kPumpTypePump = 3, kPumpTypeDesalination = 5 };

  goPlumbingBuilding() {}

  const Class* _getDataClass() const override;
  // Age, powered, the three capacity figures and the water pollution at the cell.
  void GetQueryInfo(List<QueryInfo, 9>& lines) const override;
  // In the pipe layer, while occupied, the data's "UnderOneVisual".
  HX_FILE_REF GetVisualFile(e_OccLayer layer) const override;
  // The building flags plus the water bit that pipes set.
  uint32_t GetGeomFlag() const override { return 0x800104; }
  bool HasBirthdate() const override { return true; }
  bool GetBirthdate(cRZDate& date) const override;
  void SetBirthdate(const cRZDate& date) override { m_birthDate = date.DayNumber(); }
  // False with "IgnoreUtils" or once defunct.
  bool NeedsPower() const override;
  // A source needs no water.
  bool NeedsWater() const override { return false; }

  // Replaces the source by defunct rubble on the surface and in the pipe
  // layer and re-solves the pipes around it (the plumbing layer asks again
  // next month when that cannot be done).
  virtual void BecomeDefunctDueToAge();
  // Occupied and at or past the decline age.
  bool IsAging() const override;

  unsigned short m_fullCapacity = 0;   // "FullCapacity"
  unsigned short m_capacity = 0;       // "Capacity"
  unsigned short m_production = 0;     // "Production"
  unsigned short m_pumpType = 0;       // "PumpType"
  unsigned short m_waterDistance = 0;  // "WaterDistance", 0 nearest .. 3 none found
  bool m_scenarioLifeDrawn = false;    // not saved
  unsigned int m_scenarioLifeSpan = 0; // months; not saved
};

class goPlumbingBuilding::Data : public goBuilding::Data {
  HX_CLASS(Data)
public:
  Data() {}
  const Class* getInstanceClass() const override;

  HX_FILE_REF m_underOneVisual = -1;  // "UnderOneVisual"
};

class goWaterPump : public goPlumbingBuilding {
  HX_CLASS(goWaterPump)
public:
  class Data;
  goWaterPump() {}
  const Class* _getDataClass() const override;
};

class goWaterPump::Data : public goPlumbingBuilding::Data {
  HX_CLASS(Data)
public:
  Data() {}
  const Class* getInstanceClass() const override;
};

class goWaterTower : public goPlumbingBuilding {
  HX_CLASS(goWaterTower)
public:
  class Data;
  goWaterTower() {}
  const Class* _getDataClass() const override;
};

class goWaterTower::Data : public goPlumbingBuilding::Data {
  HX_CLASS(Data)
public:
  Data() {}
  const Class* getInstanceClass() const override;
};

class goDesalinationPlant : public goPlumbingBuilding {
  HX_CLASS(goDesalinationPlant)
public:
  class Data;
  goDesalinationPlant() {}
  const Class* _getDataClass() const override;
};

class goDesalinationPlant::Data : public goPlumbingBuilding::Data {
  HX_CLASS(Data)
public:
  Data() {}
  const Class* getInstanceClass() const override;
};

class goWaterTreatmentBuilding : public goWasteBuilding {
  HX_CLASS(goWaterTreatmentBuilding)
public:
  class Data;
  static constexpr uint32_t kOptimalPollutionCap = 60000;
  static constexpr uint32_t kMaxLifespan = 840;
  static constexpr uint32_t kDeclineAge = 768;

  goWaterTreatmentBuilding();

  const Class* _getDataClass() const override;
  // The waste building's lines, then watered, capacities and daily use.
  void GetQueryInfo(List<QueryInfo, 9>& lines) const override;
  HX_FILE_REF GetVisualFile(e_OccLayer layer) const override;
  uint32_t GetGeomFlag() const override { return 0x800104; }
  bool NeedsPower() const override;
  bool NeedsWater() const override;
  tExecutionInterval MinimumExecutionInterval() const override { return _atLeastWeekly(); }
  // Week: the weekly step; month: this month's use becomes last month's.
  bool Simulate(tExecutionInterval k) override;
  void BecomeDefunctDueToAge() override;

  // The daily capacity of a working plant of that age.
  static uint32_t CapacityAt(uint32_t ageMonths);

  unsigned int mDailyPollutionCap = 0;  // "mDailyPollutionCap"
  unsigned int mCapUsedThisMonth = 0;   // "mCapUsedThisMonth"
  unsigned int mCapUsedLastMonth = 0;   // "mCapUsedLastMonth"
};

class goWaterTreatmentBuilding::Data : public goWasteBuilding::Data {
  HX_CLASS(Data)
public:
  Data() {}
  const Class* getInstanceClass() const override;

  HX_FILE_REF m_underOneVisual = -1;  // "UnderOneVisual"
};

}  // namespace Tarnwick
