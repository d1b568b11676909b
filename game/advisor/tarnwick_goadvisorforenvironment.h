// The environment advisor: monthly advice on water, air and garbage,
// petitions for pollution ordinances, water treatment and recycling, and
// the garbage buildings that become available by year.
#pragma once

#include <cstdint>

#include "game/advisor/tarnwick_goadvisor.h"

namespace Tarnwick {

class goBuildingLayer;
class goPollutionLayer;
class goResidentialLayer;
class goAdvisorForUtilities;

class goAdvisorForEnvironment : public goAdvisor {
  HX_CLASS(goAdvisorForEnvironment)
public:
  goAdvisorForEnvironment();

  bool _Init(bool newCity) override;
  bool SimulationBegin() override;
  bool PreventBuildingPlacement(const Class* cls, const HX_FILE_REF& file) const override;
  bool DoAdvisorSimulation() override;
  e_AdvisorId GetAdvisorID() const override { return kAdvisor_Environment; }
  void GetSimulationData() override;
  bool CheckOnAdvice() override;
  bool CheckForPetitioners();
  bool CheckForNewBuildings();
  // Whether the garbage building of the class is available (no record: no).
  bool CheckGarbageBuildingAvailibility(const Class* cls) const;

  // Thresholds from their percentages of the pollution layer's maximum.
  uint32_t mWaterHigh = 0, mWaterLow = 0, mAirHigh = 0, mAirLow = 0;

  uint32_t mPopulation = 0;
  uint32_t mYear = 0;
  uint32_t mAvgAirPollution = 0;
  uint32_t mAvgWaterPollution = 0;
  bool mGarbageAccumulating = false;
  int64_t mGarbageIn = 0;
  uint32_t mDisposalCapacity = 0;
  uint32_t mRecyclingCenters = 0;
  uint32_t mWaterTreatmentPlants = 0;
  bool mCleanAirOn = false;
  bool mWaterTreatmentAvailable = false;
  int32_t mAccumulationMonths = 0;

private:
  bool _givesOrdinanceHelp(uint32_t ordinance) const override;
  // Garbage back under control after more than six months of accumulation.
  bool _recovered() const;

  goPollutionLayer* mPollution = nullptr;
  goOrdinanceLayer* mOrdinances = nullptr;
  goResidentialLayer* mResidential = nullptr;
  goBuildingLayer* mBuildings = nullptr;
  goAdvisorForUtilities* mUtilities = nullptr;
};

}  // namespace Tarnwick
