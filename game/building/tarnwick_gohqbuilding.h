// Health buildings: the abstract health headquarters, which shows the city's
// health system in the query panel, and the hospital, which turns its funding
// into doctors and a headquarters effect for the residential layer.
#pragma once

#include <cstdint>

#include "game/building/tarnwick_gobuilding.h"

namespace Tarnwick {

class goHQBuilding : public goBuildingBudget {
  HX_CLASS(goHQBuilding)
public:
  class Data;
  goHQBuilding() {}

  const Class* _getDataClass() const override;
  // The budget lines, then the health system's beds, patients, doctors and grade.
  void GetQueryInfo(List<QueryInfo, 9>& lines) const override;

  // Citizens served, doctors, and the headquarters effect of the building.
  virtual uint32_t NumberOfSimsServed() const = 0;
  virtual uint32_t NumberOfDoctors() const = 0;
  virtual float HQEffect() const = 0;
};

class goHQBuilding::Data : public goBuilding::Data {
  HX_CLASS(Data)
public:
  Data() {}
  const Class* getInstanceClass() const override;
};

class goHospital : public goHQBuilding {
  HX_CLASS(goHospital)
public:
  class Data;
  static constexpr uint32_t kOptimalBedCount = 1500;
  static constexpr uint32_t kOptimalDoctorCount = 100;
  static constexpr float kOptimalHQEffect = 0.12f;
  static constexpr uint32_t kOptimalMonthlyUpkeep = 10;
  static constexpr float kMaxEfficiency = 1.2f;
  static constexpr float kMysticalE = 30.0f;

  // Full staff, upkeep and budget 50, funding 0.
  goHospital();

  const Class* _getDataClass() const override;
  // Doctors (at least 1 while the efficiency is above 0) and the effect scale
  // with the efficiency; beds do not change.
  void _onFundingChanged(float fraction) override;

  uint32_t NumberOfSimsServed() const override { return m_bedCount; }
  uint32_t NumberOfDoctors() const override { return m_doctorCount; }
  float HQEffect() const override { return m_hqEffect; }

  unsigned int m_bedCount;     // "BedCount"
  unsigned int m_doctorCount;  // "DoctorCount"
  float m_hqEffect;            // "HQEffect"
};

class goHospital::Data : public goHQBuilding::Data {
  HX_CLASS(Data)
public:
  Data() {}
  const Class* getInstanceClass() const override;
};

}  // namespace Tarnwick
