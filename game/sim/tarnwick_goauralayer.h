// The aura layer and the mayor rating: a signed aura (-127 to 127) per block
// of 4 by 4 cells, the average over its building cells of police and fire
// coverage, crime, pollution, garbage, radioactivity, education, life
// expectancy, three ordinances and the class effects of nearby buildings;
// the city-wide average is the mayor rating with its history.
#pragma once

#include <cstdint>

#include "game/sim/tarnwick_gridlayer.h"

namespace Tarnwick {

class goGraphInfo;
class goOrdinanceLayer;
class goPoliceLayer;
class goFireLayer;
class goCrimeLayer;
class goPollutionLayer;
class goZoneLayer;
class goResidentialLayer;

class goAuraLayer : public cModifierGridLayer<int8_t> {
  HX_CLASS(goAuraLayer)
public:
  static constexpr uint16_t mUpdatePeriod = 50;
  static constexpr uint8_t mOptimalPoliceCoverage = 100;
  static constexpr int8_t mOptimalPoliceCoverageEffect = 20;
  static constexpr int8_t mInadequatePoliceCoverageEffect = 0;
  static constexpr int8_t mOppressivePoliceCoverageEffect = -10;
  static constexpr int8_t mFireCoverageFactor = 10;
  static constexpr int8_t mCrimeFactor = -4;
  static constexpr int16_t mAirPollutionFactor = -300;
  static constexpr int16_t mWaterPollutionFactor = -200;
  static constexpr int8_t mStandingGarbageFactor = -20;
  static constexpr int8_t mRadiationFactor = -100;
  static constexpr int8_t kParkingFineOrdEffect = -5;
  static constexpr int8_t kAltDrivingOrdEffect = -5;
  static constexpr int8_t kNukeFreeOrdEffect = 5;
  static constexpr uint8_t kHighEQThreshold = 120;
  static constexpr int8_t kHighEQFactor = 40;
  static constexpr uint8_t kLowEQThreshold = 70;
  static constexpr int8_t kLowEQFactor = -80;
  static constexpr uint8_t kHighLEThreshold = 75;
  static constexpr int8_t kHighLEFactor = 60;
  static constexpr uint8_t kLowLEThreshold = 60;
  static constexpr int8_t kLowLEFactor = -120;

  goAuraLayer();

  void StaticInit() override;
  void StaticShutdown() override;
  bool SimulationBegin() override;
  bool _Init(bool newCity) override;
  bool _Shutdown() override;
  uint32_t GetBlocksPerDay() const { return m_blocksPerDay; }

  bool doDailySim() override;
  void EndOfMonth() override;

  // The terms of one building cell (everything but the class effects).
  static int32_t PoliceTerm(uint32_t coverage);
  static int32_t EducationTerm(uint32_t eq);
  static int32_t LifeExpectancyTerm(uint32_t le);
  int32_t CellTerms(uint32_t x, uint32_t z, int32_t eqTerm, int32_t leTerm) const;

  static cClassEffectTable mAgentToModMap;

  // Registered values.
  int32_t mTotalAura;
  uint32_t mTotalCells;
  signed char mAverageAura;

private:
  // Records what the occupied buildings present applied; with restamp also
  // stamps it (a grid recreated after a load).
  void _rebuildRecord(bool restamp);

  goOrdinanceLayer* m_ordinances;
  goPoliceLayer* m_police;
  goFireLayer* m_fire;
  goCrimeLayer* m_crime;
  goPollutionLayer* m_pollution;
  goZoneLayer* m_zones;
  goResidentialLayer* m_residential;
  bool m_restampModifiers;  // the modifier grid was recreated
  uint32_t m_blocksPerDay;
  cPatternedSweep m_sweep;
  // The sweep's place as the save keeps it ("SweepX", "SweepZ", "SweepPhase").
  uint32_t m_sweepX = 0, m_sweepZ = 0;
  uint8_t m_sweepPhase = kSweepUnset;
};

}  // namespace Tarnwick
