// The fire station: a budgeted building that turns its funding into the
// coverage the fire layer spreads, and reports fires, calls, performance and
// dalmatian spots in the query panel.
#pragma once

#include <cstdint>

#include "game/building/tarnwick_gobuilding.h"

namespace Tarnwick {

class goFireStation : public goBuildingBudget {
  HX_CLASS(goFireStation)
public:
  class Data;
  static constexpr uint8_t kOptimalCoverageRadius = 25;
  static constexpr uint8_t kOptimalMaxCoverage = 200;
  static constexpr uint8_t kOptimalMinCoverage = 200;
  static constexpr uint32_t kOptimalMonthlyUpkeep = 6;
  static constexpr float kMaxEfficiency = 1.2f;
  static constexpr float kMysticalE = 30.0f;

  // Full coverage, upkeep and budget 30, funding 0.
  goFireStation();

  const Class* _getDataClass() const override;
  // The budget lines, then fires, calls, performance and spots.
  void GetQueryInfo(List<QueryInfo, 9>& lines) const override;
  // Radius, maximum and minimum coverage: the optimal values times the
  // efficiency, truncated, in 8 bits.
  void _onFundingChanged(float fraction) override;

  uint8_t GetCoverageRadius() const { return uint8_t(m_coverageRadius); }
  uint8_t GetMaxCoverage() const { return uint8_t(m_maxCoverage); }
  uint8_t GetMinCoverage() const { return uint8_t(m_minCoverage); }

  // Query figures: fires of a fire-risk sample (0 when empty), calls at an
  // aura, the performance text of a monthly budget, spots at a land value.
  static int32_t Fires(uint64_t sum, uint32_t count);
  static int32_t Calls(int32_t fires, int8_t aura);
  static const char* PerformanceText(uint32_t monthlyBudget);
  static uint32_t Spots(uint8_t landValue);

  signed char m_coverageRadius;  // "CoverageRadius"
  signed char m_maxCoverage;     // "MaxCoverage"
  signed char m_minCoverage;     // "MinCoverage"
};

class goFireStation::Data : public goBuilding::Data {
  HX_CLASS(Data)
public:
  Data() {}
  const Class* getInstanceClass() const override;
};

}  // namespace Tarnwick
