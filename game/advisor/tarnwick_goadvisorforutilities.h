// The utilities advisor: monthly advice on power, water and ageing plants,
// petitions about water, garbage and power, the utility buildings that
// become available by year, comments on exploding plants and a warning
// line while the city has no power plant (yet, or no longer).
#pragma once

#include <cstdint>

#include "game/advisor/tarnwick_goadvisor.h"

namespace Tarnwick {

class evPowerPlantExploded;
class goAdvisorForEnvironment;
class goBuildingLayer;
class goPlumbingLayer;
class goPollutionLayer;
class goPowerLayer;
class goResidentialLayer;

class goAdvisorForUtilities : public goAdvisor {
  HX_CLASS(goAdvisorForUtilities)
public:
  enum BUILDING_TYPE : uint32_t { kPowerBuilding = 0, kWaterBuilding = 1 };
  static const cvtEnum<BUILDING_TYPE> s_cvt_BUILDING_TYPE_;

  goAdvisorForUtilities();

  bool _Init(bool newCity) override;
  bool _Shutdown() override;
  bool SimulationBegin() override;
  bool PreventBuildingPlacement(const Class* cls, const HX_FILE_REF& file) const override;
  bool DoAdvisorSimulation() override;
  e_AdvisorId GetAdvisorID() const override { return kAdvisor_Utilities; }
  void GetSimulationData() override;
  bool CheckOnAdvice() override;
  bool CheckForPetitioners();
  bool CheckForNewBuildings();
  // Keeps a warning line in the ticker while the city has no power plant:
  // 270 (no power yet) until a plant first stood, 273 (the plant lost) after.
  void DoTicker(tExecutionInterval) override;
  bool PetitionerCallback(uint32_t, uint32_t) override { return true; }
  e_evResult onPowerPlantExploded(const evPowerPlantExploded* ev);
  // Whether the utility building of the class is available (no record: no).
  bool CheckWaterBuildingAvailibility(const Class* cls) const;

  uint8_t mPowerUseHigh = 95, mPowerUseMid = 85, mPowerUseLow = 40, mWaterUseLow = 40;

  uint32_t mYear = 0;
  uint32_t mPopulation = 0;
  uint32_t mPowerCapacity = 0, mPowerUsed = 0;
  int32_t mPowerNeeded = 0;
  int32_t mUnpowered = 0, mPowered = 0;
  int32_t mAgingPlants = 0, mAgingNuclearPlants = 0;
  uint32_t mWaterUsageMonth = 0;
  int64_t mWaterCapacity = 0, mWaterUsage = 0;
  uint32_t mBuildings = 0, mBuildingsDry = 0;
  int32_t mAgingPumps = 0;
  bool mGarbageAccumulating = false;
  int32_t mAgingBurners = 0;
  bool mWaterConservationOn = false;
  int32_t mWasteToEnergyPlants = 0, mPowerPlantCount = 0, mBurners = 0, mPumpBuildings = 0;
  bool mNewCity = false;
  // "HadPowerPlant": a power plant stood in the city once (saved).
  bool mHadPowerPlant = false;

private:
  bool _givesOrdinanceHelp(uint32_t ordinance) const override;
  // Unless one of the two is queued (and now marked current), one drawn.
  void _oneOfTwo(uint32_t first, uint32_t second, uint32_t group);

  goPowerLayer* mPower = nullptr;
  goPlumbingLayer* mPlumbing = nullptr;
  goPollutionLayer* mPollution = nullptr;
  goOrdinanceLayer* mOrdinances = nullptr;
  goResidentialLayer* mResidential = nullptr;
  goBuildingLayer* mBuildingLayer = nullptr;
  goAdvisorForEnvironment* mEnvironment = nullptr;
};

}  // namespace Tarnwick
