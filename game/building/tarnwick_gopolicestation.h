// Police buildings: the police station, which turns its funding into the
// coverage the police layer spreads, and the jail, whose inmates the police
// layer counts; and the service funding curve that the police station, fire
// station, hospital, schools and colleges share.
#pragma once

#include <algorithm>
#include <cstdint>

#include "game/building/tarnwick_gobuilding.h"
#include "game/occupant/sIGZRectUint32.h"

namespace Tarnwick {

// The efficiency of a funding fraction (1.0 = 100 %): the fraction itself up
// to 1.0, then m - 1 / (b x - a) rising towards m, with a and b from m and E
// (all single precision). With m 1.2 and E 30: 1.0 at 100 %, 1.1667 at 120 %,
// 1.1923 at 200 %.
float ServiceFundingEfficiency(float fraction, float maxEfficiency, float mysticalE);
// Staff (doctors, educators) at an efficiency: full x e truncated, at least 1
// while e is above 0.
uint32_t StaffAtEfficiency(uint32_t full, float efficiency);

// The cells of a diamond around a building: the rectangle grown by `grow`
// cells (clamped to cellsX by cellsZ), keeping the cells whose distance
// |x - cx| + |z - cz| from the rectangle's centre is at most `reach`.
struct DiamondSample {
  uint32_t count = 0;
  uint64_t sum = 0;
};
template <class ValueFn>
DiamondSample SampleDiamond(const sIGZRectUint32& r, uint32_t grow, uint32_t reach, uint32_t cellsX, uint32_t cellsZ,
                            ValueFn value) {
  DiamondSample s;
  if (cellsX == 0 || cellsZ == 0) return s;
  const int64_t cx = int64_t(r.x0) + (int64_t(r.x1) - r.x0) / 2, cz = int64_t(r.z0) + (int64_t(r.z1) - r.z0) / 2;
  const int64_t x0 = r.x0 > grow ? int64_t(r.x0) - grow : 0, z0 = r.z0 > grow ? int64_t(r.z0) - grow : 0;
  const int64_t x1 = std::min<int64_t>(int64_t(r.x1) + grow, cellsX - 1);
  const int64_t z1 = std::min<int64_t>(int64_t(r.z1) + grow, cellsZ - 1);
  for (int64_t x = x0; x <= x1; ++x)
    for (int64_t z = z0; z <= z1; ++z) {
      if ((x > cx ? x - cx : cx - x) + (z > cz ? z - cz : cz - z) > int64_t(reach)) continue;
      ++s.count;
      s.sum += value(uint32_t(x), uint32_t(z));
    }
  return s;
}

class goPoliceStation : public goBuildingBudget {
  HX_CLASS(goPoliceStation)
public:
  class Data;
  static constexpr uint8_t kOptimalCoverageRadius = 30;
  static constexpr uint8_t kOptimalMaxCoverage = 80;
  static constexpr uint8_t kOptimalMinCoverage = 20;
  static constexpr uint32_t kOptimalMonthlyUpkeep = 6;
  static constexpr float kMaxEfficiency = 1.2f;
  static constexpr float kMysticalE = 30.0f;
  static constexpr uint32_t kOppressionThreshold = 210;

  // Full coverage, upkeep and budget 30, funding 0.
  goPoliceStation();

  const Class* _getDataClass() const override;
  // The budget lines, then crimes, arrests, performance and donuts.
  void GetQueryInfo(List<QueryInfo, 9>& lines) const override;
  // Radius, maximum and minimum coverage: the optimal values times the
  // efficiency, truncated, in 8 bits.
  void _onFundingChanged(float fraction) override;

  uint8_t GetCoverageRadius() const { return uint8_t(m_coverageRadius); }
  uint8_t GetMaxCoverage() const { return uint8_t(m_maxCoverage); }
  uint8_t GetMinCoverage() const { return uint8_t(m_minCoverage); }

  // Query figures. Crimes of a crime sample (0 when empty).
  static int32_t Crimes(uint64_t sum, uint32_t count);
  // Performance of a coverage sample: the mean coverage x 100 over 40.
  static int32_t Performance(uint64_t sum, uint32_t count);
  static int32_t Arrests(int32_t crimes, int32_t performance);
  static const char* PerformanceText(int32_t performance, int32_t crimes);
  // The larger offset plus half the smaller.
  static uint32_t DonutDistance(uint32_t dx, uint32_t dz);
  static uint32_t Donuts(int32_t crimes, uint32_t distance);

  signed char m_coverageRadius;  // "CoverageRadius"
  signed char m_maxCoverage;     // "MaxCoverage"
  signed char m_minCoverage;     // "MinCoverage"
};

class goPoliceStation::Data : public goBuilding::Data {
  HX_CLASS(Data)
public:
  Data() {}
  const Class* getInstanceClass() const override;
};

class goJail : public goBuildingBudget {
  HX_CLASS(goJail)
public:
  class Data;
  static constexpr uint32_t kInmateCapacity = 300;
  static constexpr uint32_t kMonthlyUpkeep = 15;

  // No inmates, upkeep and budget 75.
  goJail();

  const Class* _getDataClass() const override;
  // The budget lines, then inmates, cells and conditions.
  void GetQueryInfo(List<QueryInfo, 9>& lines) const override;

  uint32_t GetInmateCapacity() const { return kInmateCapacity; }
  uint32_t GetInmateCount() const { return m_inmateCount; }
  void SetInmateCount(uint32_t n) { m_inmateCount = n; }
  // The conditions of n inmates in c cells.
  static const char* ConditionsText(uint32_t inmates, uint32_t capacity);

  unsigned int m_inmateCount;  // "InmateCount"
};

class goJail::Data : public goBuilding::Data {
  HX_CLASS(Data)
public:
  Data() {}
  const Class* getInstanceClass() const override;
};

}  // namespace Tarnwick
