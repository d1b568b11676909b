// The city-planning advisor: monthly advice on zoning balance, development
// failures, demand caps, land value and landfill, the standing demand advice
// with its R, C and I words, the citizens' petitions about them, and the
// city's special buildings (rewards, business deals and landmarks): which
// are offered, which stand, and whether one may be placed.
#pragma once

#include <cstdint>

#include "common/List.h"
#include "game/advisor/tarnwick_goadvisor.h"
#include "game/occupant/tarnwick_gooccupantmanager.h"

namespace Tarnwick {

class goAdvisorForBudget;
class goAdvisorForTransportation;
class goBuilding;
class goOccupant;
class goValve;

// A special building of the city's data: its class, the offer's condition
// and petition, and its kind. The records are the city-planning advisor's
// children and are saved with the city.
class SpecialBuildingRecord : public objNode {
  HX_CLASS(SpecialBuildingRecord)
public:
  enum BUILDING_TYPE : uint32_t { kRewardBuilding = 0, kBusinessDealBuilding = 1, kLandmarkBuilding = 2 };
  static const cvtEnum<BUILDING_TYPE> s_cvt_BUILDING_TYPE_;

  SpecialBuildingRecord() {}

  const Class* mBuildingClass = nullptr;        // "BuildingClass"
  uint32_t mMinPopulation = 0;                  // "MinPopulation"
  uint32_t mYearAvailable = 0;                  // "YearAvailable"
  uint32_t mMessageID = 0;                      // "MessageID"
  bool mSpecialCase = false;                    // "SpecialCase"
  BUILDING_TYPE mBuildingType = kRewardBuilding;  // "BuildingType"
  bool mOffered = false;                        // not saved: on the reward list, placeable
  bool mBuilt = false;                          // not saved: a building of the class stands
};

class goAdvisorForCityPlanning : public goAdvisor {
  HX_CLASS(goAdvisorForCityPlanning)
public:
  goAdvisorForCityPlanning();

  bool _Init(bool newCity) override;
  bool _Shutdown() override;
  bool SimulationBegin() override;
  bool SimulationEnd() override;
  bool DoAdvisorSimulation() override;
  e_AdvisorId GetAdvisorID() const override { return kAdvisor_CityPlanning; }
  void GetSimulationData() override;
  bool CheckOnAdvice() override;
  bool CheckForPetitioners();
  bool CheckForRewardBuildings();
  // Keeps ticker line 271 posted while nothing is zoned.
  void DoTicker(tExecutionInterval) override;
  bool PetitionerCallback(uint32_t id, uint32_t button) override;
  bool PreventBuildingPlacement(const Class* cls, const HX_FILE_REF& file) const override;

  // "bring gold and gem today": every reward building may be placed.
  e_evResult _processCheatCode(const evCheatCode* ev) override;
  bool m_rewardCheat = false;

  // The reward list through which accepted deals become placeable.
  void AddBusinessDealBuildingToRewardList(const Class* cls);
  bool RemoveBusinessDealBuildingFromRewardList(const Class* cls);
  bool IsBusinessDealBuildingInRewardList(const Class* cls) const;

  // The first record of the class, in child order; null when none.
  SpecialBuildingRecord* FindSpecial(const Class* cls) const;
  // A building came or went on the surface.
  bool OccupantInserted(goOccupant* occ);
  bool OccupantRemoved(goOccupant* occ);
  // The demand word of a valve (ids 316 to 320) into the variable's text.
  static void SetRCIToken(const goValve* valve, objVariable* variable);
  uint32_t GetLandmarkCount() const { return (uint32_t)mLandmarks.getCount(); }

  // Tunables.
  uint8_t mComCapLimit = 75, mIndCapLimit = 75;
  uint32_t mSmallCityPopulation = 20000, mLargeCityPopulation = 80000;
  uint32_t mZoneCellThreshold = 30;
  uint32_t mParksForNationalPark = 36, mAirportsForSpaceport = 50;
  uint8_t mMinLEForMedicalInstitute = 70, mMinEQForScienceCenter = 135, mMinEQForUniversity = 105;
  uint8_t mMinEQForTechPetition = 120, mCleanIndustryPercent = 50, mParkRatio = 20;
  int8_t mMinAura = 35;
  int64_t mFundsForStockExchange = 50000;
  int32_t mResHighDemand = 40, mComHighDemand = 40;
  uint8_t mMonthsAveraged = 12;
  uint32_t mMinLandValue = 30;
  uint8_t mMaxAirPollution = 33, mMaxWaterPollution = 33;

  // The snapshot.
  uint32_t P = 0;
  uint8_t EQ = 0, LE = 0;
  uint32_t year = 0;
  int64_t F = 0;
  uint8_t capC = 0, capI = 0;
  bool inv3 = false;
  int8_t aura = 0;
  bool tourist = false, reading = false;
  uint8_t air = 0, water = 0;
  uint32_t landfillAvail = 0, landfillActive = 0;
  uint32_t LV = 0;
  int32_t supplyI = 0;
  int64_t vR = 0, vC = 0, vI = 0, aR = 0, aC = 0, aI = 0;
  uint32_t nRes = 0, nCom = 0, nInd = 0, nSea = 0, nAir = 0, nFarm = 0, nCleanInd = 0, nComMed = 0, nComHigh = 0;
  uint32_t nParks = 0, parkCells = 0, developed = 0, cells = 0;
  float waterShare = 0.0f;
  uint32_t uR = 0, uC = 0, uI = 0, uSea = 0, uFill = 0;
  uint32_t f3R = 0, f3C = 0, f3I = 0, f4 = 0, f5 = 0, f6 = 0, fAll1 = 0, f12 = 0, fSea = 0, fFill = 0;
  uint32_t fSvcR = 0, fSvcC = 0, fSvcI = 0, f4R = 0, f4C = 0, f4I = 0, f5R = 0, f5C = 0, f5I = 0, f6R = 0,
           f6C = 0, f6I = 0;

private:
  bool _givesOrdinanceHelp(uint32_t ordinance) const override;
  e_evResult onOccupantInserted(const goOccupantManager::geInserted* ev);
  e_evResult onOccupantRemoved(const goOccupantManager::geRemoved* ev);
  // The named token variable of advice 315, attached when missing; null
  // while the advice is not queued.
  objVariable* _rciVariable(const char* name);
  void _setRCITokens();
  // The zone family's value averaged over the history, which then takes it.
  int64_t _average(int64_t now, int32_t* history);
  static bool _counts(goOccupant* occ);

  goOccupantManager* mSurface = nullptr;
  goAdvisorForBudget* mBudgetAdvisor = nullptr;
  goAdvisorForTransportation* mTransportation = nullptr;
  goValve* mResValve = nullptr;
  goValve* mComValve = nullptr;
  goValve* mIndValve = nullptr;
  bool mNewCity = false;
  List<goOccupant*> mLandmarks;
  int32_t mHistoryR[12] = {}, mHistoryC[12] = {}, mHistoryI[12] = {};
};

}  // namespace Tarnwick
