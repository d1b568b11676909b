// The public-safety advisor: monthly advice and petitions on police, fire,
// crime and jails; between passes it follows the running disasters: a
// record per disaster, one tappable news line per kind, moving the view from
// disaster to disaster, the damage advice when one ends, and comments on
// emergency mode and exploding nuclear plants.
#pragma once

#include <cstdint>

#include "common/Map.h"
#include "game/advisor/tarnwick_goadvisor.h"
#include "game/disaster/tarnwick_disastertype.h"
#include "game/disaster/tarnwick_godisasterlayer.h"
#include "platform/event/Event.h"

namespace Tarnwick {

class goBuildingLayer;
class goCrimeLayer;
class goDepartmentBudget;
class goDisasterInstance;
class goFireLayer;
class goOccupantManager;
class goPoliceLayer;
class goResidentialLayer;
class evPowerPlantExploded;

// A tap on a disaster's news line.
class evDisasterSelected : public GlobalEvent {
  HX_CLASS(evDisasterSelected)
public:
  evDisasterSelected() : instance(nullptr), selectionKey(0) {}
  evDisasterSelected(goDisasterInstance* inst, uint32_t key) : instance(inst), selectionKey(key) {}
  goDisasterInstance* instance;  // not a reference
  uint32_t selectionKey;
};

class goAdvisorForPublicSafety : public goAdvisor {
  HX_CLASS(goAdvisorForPublicSafety)
public:
  struct tDisasterRecord {
    uint32_t mSelectionKey = 0;  // the kind of news line; 0 for none
    uint32_t mTickerId = 0;      // the line's uid, shared by one key's records
  };
  // The news line of a kind of disaster: ticker key, message ids (first and
  // count) and selection key; count 0 for none.
  struct tDisasterLine {
    uint32_t key, firstId, count, selectionKey;
  };

  goAdvisorForPublicSafety();

  bool _Init(bool newCity) override;
  bool _Shutdown() override;
  bool DoAdvisorSimulation() override;
  e_AdvisorId GetAdvisorID() const override { return kAdvisor_PublicSafety; }
  void GetSimulationData() override;
  bool CheckOnAdvice() override;
  bool CheckForPetitioners();
  bool PetitionerCallback(uint32_t id, uint32_t button) override;

  // The disasters.
  void DisasterStarted(goDisasterInstance* inst);
  void DisasterEnded(goDisasterInstance* inst);
  e_evResult DisasterSelected(const evDisasterSelected* ev);
  e_evResult GoToNextDisaster(const evGotoNextDisaster* ev);
  bool MoveViewToDisaster(goDisasterInstance* inst);
  void MoveDisasterFocus(goDisasterInstance* inst);
  uint32_t LoadDisasterTicker(uint32_t key, uint32_t id, uint32_t selectionKey, goDisasterInstance* inst);
  void FillDisasterAdviceTokens(uint32_t id, goDisasterInstance* inst);
  static tDisasterLine LineOf(e_DisasterType type, bool onBuilding, bool& known);
  // The news line of a false alarm (kFalseAlarmNewsCount ids from the first,
  // under the city news key).
  static constexpr uint32_t kFalseAlarmNews = 611, kFalseAlarmNewsCount = 3;

  e_evResult onDisasterChanged(const goDisasterLayer::geDisasterChanged* ev);
  e_evResult onEmergencyBegin(const goDisasterLayer::geEmergencyBegin* ev);
  e_evResult onEmergencyEnd(const goDisasterLayer::geEmergencyEnd* ev);
  e_evResult onPowerPlantExploded(const evPowerPlantExploded* ev);

  const Map<goDisasterInstance*, tDisasterRecord, Less<goDisasterInstance*>, 0>& GetDisasters() const {
    return mDisasters;
  }
  goDisasterInstance* GetFocusDisaster() const { return mFocusDisaster; }

  // Tunables.
  uint8_t mPoliceFundingHigh = 101, mPoliceFundingLow = 75, mFireFundingHigh = 100, mFireFundingLow = 75;
  uint8_t mFireCoverageLow = 30, mCrimeLow = 20, mCrimeHigh = 40;
  uint32_t mFireStationPopulation = 4000, mJailPopulation = 35000;

  // The snapshot.
  uint8_t mPoliceFunding = 0, mFireFunding = 0;
  uint32_t mPopulation = 0;
  uint8_t mAverageCrime = 0;
  bool mPoliceOnStrike = false, mFireOnStrike = false;
  uint32_t mPoliceStrikeChance = 0, mFireStrikeChance = 0;
  uint32_t mPoliceCoverage = 0, mFireCoverage = 0;
  uint32_t mJailCapacity = 0, mInmates = 0, mUnhousedCriminals = 0;
  bool mYouthCurfewOn = false, mJrSportsOn = false;
  uint32_t mPoliceStations = 0, mFireStations = 0, mJails = 0;
  uint8_t mEmergencyState = 0;

private:
  bool _givesOrdinanceHelp(uint32_t ordinance) const override;
  // The advice a finished disaster leaves (0: none) and its group and wait.
  uint32_t _afterAdvice(goDisasterInstance* inst, uint32_t& group, uint8_t& wait) const;
  void _listen(bool on);

  goDisasterLayer* mDisasterLayer = nullptr;
  goFireLayer* mFireLayer = nullptr;
  goPoliceLayer* mPoliceLayer = nullptr;
  goCrimeLayer* mCrimeLayer = nullptr;
  goBuildingLayer* mBuildingLayer = nullptr;
  goResidentialLayer* mResidentialLayer = nullptr;
  goOccupantManager* mSurface = nullptr;
  goDepartmentBudget* mPoliceBudget = nullptr;
  goDepartmentBudget* mFireBudget = nullptr;
  Map<goDisasterInstance*, tDisasterRecord, Less<goDisasterInstance*>, 0> mDisasters;
  goDisasterInstance* mFocusDisaster = nullptr;
};

}  // namespace Tarnwick
