// The environment advisor: pollution and garbage advice, its petitions and
// the garbage buildings of its records.
#include "game/advisor/tarnwick_goadvisorforenvironment.h"

#include "game/advisor/tarnwick_buildingrecord.h"
#include "game/advisor/tarnwick_goadvisorforutilities.h"
#include "game/building/tarnwick_gopowerplant.h"
#include "game/building/tarnwick_gowastebuilding.h"
#include "game/building/tarnwick_gowaterbuilding.h"
#include "game/city/tarnwick_gocity.h"
#include "game/core/tarnwick_random.h"
#include "game/land/tarnwick_gobuildinglayer.h"
#include "game/land/tarnwick_gozonelayer.h"
#include "game/sim/tarnwick_gopollutionlayer.h"
#include "game/sim/tarnwick_goresidentiallayer.h"
#include "game/zone/tarnwick_golandfilldeveloper.h"
#include "math/Math.h"

namespace Tarnwick {

// Watches air, water and garbage and turns them into advice, petitions and limits on which garbage
// buildings may be placed. GetSimulationData takes a snapshot and works out a monthly disposal
// capacity, against which the advice and petition steps compare the incoming garbage. A counter of
// bad months carries over between snapshots, so a recovery can be recognised afterwards. Garbage
// building records are brought up to the current year when a simulation begins, and the
// availability, placement and announcement methods all consult those same records.
HX_CLASS_IMPL_EX(goAdvisorForEnvironment, "goAdvisorForEnvironment", &Tarnwick::s_typeInfo, &goAdvisor::s_typeInfo, HX_ALLOC, 0) {
}

namespace {

typedef goOrdinanceLayer O;
// The record class passed to each of the shared record helpers, so they all work on the same set
// of buildings.
const Class* const kRecords = &GarbageBuildingRecord::s_typeInfo;
constexpr uint32_t kWaterGroup = 0x82A497F0, kAirGroup = 0x22A497FB, kGarbageGroup = 0xC2F8060C,
                   kRecoveryGroup = 0x03387EA5;
constexpr uint32_t kLandfillZone = 17;

}  // namespace

goAdvisorForEnvironment::goAdvisorForEnvironment() { _setIdentity(297, 84); }

bool goAdvisorForEnvironment::_Init(bool newCity) {
  if (!goAdvisor::_Init(newCity)) return false;
  if (m_city) {
    mPollution = m_city->m_pollutionLayer;
    mOrdinances = m_city->m_ordinanceLayer;
    mResidential = m_city->m_residentialLayer;
    mBuildings = m_city->m_buildingLayer;
    // May end up null; GetSimulationData then treats water treatment as unavailable, which
    // silences the water advice.
    mUtilities = hxCast<goAdvisorForUtilities>(m_city->getAdvisor(kAdvisor_Utilities));
  }
  for (uint32_t id : {2000u, 2001u, 2002u, 2003u, 2005u, 2006u, 2007u}) LoadHelp(id);
  // The limits are percentages of the display maximum. Multiplying before dividing keeps the
  // integer result from collapsing to zero: a maximum of 200 would give 18, 8, 48 and 24.
  mWaterHigh = 9 * goPollutionLayer::kMaxWaterPolluteForUI / 100;
  mWaterLow = 4 * goPollutionLayer::kMaxWaterPolluteForUI / 100;
  mAirHigh = 24 * goPollutionLayer::kMaxAirPolluteForUI / 100;
  mAirLow = 12 * goPollutionLayer::kMaxAirPolluteForUI / 100;
  _listenOrdinances(true);
  return true;
}

bool goAdvisorForEnvironment::_givesOrdinanceHelp(uint32_t o) const {
  switch (o) {
    case O::kOrdinance_CarSmogging:
    case O::kOrdinance_TrashSort:
    case O::kOrdinance_LeafBurningBan:
    case O::kOrdinance_CleanAir:
    case O::kOrdinance_LawnChemBan:
    case O::kOrdinance_LandfillGasRecovery:
    case O::kOrdinance_IndWasteDisposal:
    case O::kOrdinance_BackyardComposting:
    case O::kOrdinance_PaperReduction:
    case O::kOrdinance_TireRecycling: return true;
  }
  return false;
}

// The records are updated before the base class begins, so its work already sees this year's
// buildings.
bool goAdvisorForEnvironment::SimulationBegin() {
  _recordsFromYear(kRecords, _year());
  return goAdvisor::SimulationBegin();
}

bool goAdvisorForEnvironment::CheckGarbageBuildingAvailibility(const Class* cls) const {
  return _recordAvailable(kRecords, cls);
}

// Judges by class alone; the file reference plays no part.
bool goAdvisorForEnvironment::PreventBuildingPlacement(const Class* cls, const HX_FILE_REF&) const {
  return _recordPrevents(kRecords, cls);
}

bool goAdvisorForEnvironment::CheckForNewBuildings() {
  _announceNewBuilding(kRecords, _year());
  return true;
}

bool goAdvisorForEnvironment::DoAdvisorSimulation() {
  return _runPass([this] { CheckForNewBuildings(); }, [this] { CheckForPetitioners(); });
}

void goAdvisorForEnvironment::GetSimulationData() {
  if (m_city) mYear = _year();
  if (mResidential) mPopulation = mResidential->GetPopulation();
  if (mPollution) {
    mAvgAirPollution = mPollution->mAverageAir;
    mAvgWaterPollution = mPollution->mAverageWater;
    mGarbageAccumulating = mPollution->mbGarbageIsAccumulating;
    mGarbageIn = mPollution->GetTotalGarbageProducedLastMonth() + mPollution->GetTotalGarbageImportedLastMonth();
    const uint32_t recycled = (uint32_t)mPollution->GetTotalGarbageRecycledLastMonth();
    const uint32_t landfill = mPollution->GetAvailableLandfillCapacity();
    // Daily burning capacities are multiplied by 30 to match the monthly garbage figures.
    const uint32_t burning = (mPollution->mDailyIncineratorCap + mPollution->mDailyWasteToEnergyCap) * 30u;
    const uint32_t full = mPollution->mActiveLandfillTileCount * 32767u;
    // Garbage already stored is the full capacity of the active tiles less what is still free. Two
    // tiles hold 65534, so 60000 free means 5534 stored. The test guards the unsigned subtraction,
    // which would otherwise wrap to a huge number.
    const uint32_t stored = landfill > full ? 0u : full - landfill;
    uint32_t decay = 0;
    goZoneLayer* zones = m_city ? m_city->m_zoneLayer : nullptr;
    // Decay counts only while the landfill zone is run by a landfill developer; otherwise it adds
    // nothing.
    if (zones && hxIsA<goLandfillDeveloper>(zones->GetZoneDeveloper(kLandfillZone)))
      decay = (uint32_t)((float)stored * goLandfillDeveloper::kLandfillDecayRate);
    // Only a twelfth of the free landfill counts toward a month. With 100 recycled, 60000 free,
    // 300 burned and no decay, the capacity is 100 + 5000 + 300 = 5400.
    mDisposalCapacity = recycled + landfill / 12u + burning + decay;
  }
  mWaterTreatmentAvailable =
      mUtilities && mUtilities->CheckWaterBuildingAvailibility(&goWaterTreatmentBuilding::s_typeInfo);
  if (mBuildings) {
    mRecyclingCenters = (uint32_t)mBuildings->CheckOccupantTracking(&goRecyclingCenterBuilding::s_typeInfo);
    mWaterTreatmentPlants = (uint32_t)mBuildings->CheckOccupantTracking(&goWaterTreatmentBuilding::s_typeInfo);
  }
  if (mOrdinances) mCleanAirOn = mOrdinances->QueryOrdinanceOn(O::kOrdinance_CleanAir);
  // Goes up by one per snapshot while garbage piles up and down by one otherwise, so calling this
  // method twice in a month would count that month twice. The floor at zero keeps a long quiet
  // spell from delaying the next count.
  mAccumulationMonths += mGarbageAccumulating ? 1 : -1;
  if (mAccumulationMonths < 0) mAccumulationMonths = 0;
}

// True shortly after a long garbage problem, once incoming garbage is below 70 percent of
// capacity: with a capacity of 1000, at most 699. The counter must still exceed 6, so after nine
// bad months it holds for two good ones, at 8 and 7, and then lapses.
bool goAdvisorForEnvironment::_recovered() const {
  return mAccumulationMonths > 6 && !mGarbageAccumulating &&
         mGarbageIn * 10 < (int64_t)(uint32_t)(mDisposalCapacity * 7u);
}

bool goAdvisorForEnvironment::CheckOnAdvice() {
  if (mPopulation <= 99) return true;
  // Water advice is given only when the city can have a treatment building. The good news, 244,
  // needs one of the two warnings still in the queue, so a city that was clean all along does not
  // get it.
  if (mWaterTreatmentAvailable) {
    if (mAvgWaterPollution > mWaterHigh)
      LoadAdvice(124, kWaterGroup);
    else if (mAvgWaterPollution > mWaterLow)
      LoadAdvice(123, kWaterGroup);
    else if (CheckQueForAdvice(124) || CheckQueForAdvice(123))
      LoadAdviceLimited(244, kWaterGroup, 6);
  }
  if (mAvgAirPollution > mAirHigh)
    LoadAdvice(126, kAirGroup);
  else if (mAvgAirPollution > mAirLow)
    LoadAdvice(127, kAirGroup);
  else if (CheckQueForAdvice(126) || CheckQueForAdvice(127))
    LoadAdviceLimited(128, kAirGroup, 6);

  // The year picks the advice while garbage piles up: before 1920, to 1969, to 1982, and after
  // that by whether a waste power plant can be had.
  if (mGarbageAccumulating) {
    uint32_t id = 241;
    if (mYear < 1920)
      id = 118;
    else if (mYear <= 1969)
      id = 239;
    else if (mYear <= 1982)
      id = 240;
    else if (CheckGarbageBuildingAvailibility(&goWastePowerPlant::s_typeInfo))
      id = 242;
    LoadAdvice(id, kGarbageGroup);
  } else if (mGarbageIn > (int64_t)mDisposalCapacity) {
    // Garbage is not piling up yet, but more comes in than can be disposed of; recycling is
    // suggested only once its building is available.
    LoadAdvice(CheckGarbageBuildingAvailibility(&goRecyclingCenterBuilding::s_typeInfo) ? 119 : 248, kGarbageGroup);
  } else {
    LoadAdvice(120, kGarbageGroup);
  }
  // Uses its own group because it accompanies advice 120 rather than replacing it.
  if (_recovered()) LoadAdvice(243, kRecoveryGroup, 60);
  return true;
}

bool goAdvisorForEnvironment::CheckForPetitioners() {
  if (mPopulation <= 99) return true;
  // Without an ordinance layer the answer is false, so no ordinance petition appears.
  auto availOff = [this](uint32_t o) { return mOrdinances && mOrdinances->QueryOrdinanceAvailableAndOff(o); };
  if (mAvgAirPollution > mAirHigh) {
    // Pairs each ordinance with the petition that asks for it. The rows are tried independently,
    // so several may come up in one pass.
    const uint32_t rules[4][2] = {{O::kOrdinance_CleanAir, 123},
                                  {O::kOrdinance_CarSmogging, 134},
                                  {O::kOrdinance_LeafBurningBan, 135},
                                  {O::kOrdinance_LandfillGasRecovery, 242}};
    for (const auto& r : rules) {
      if (availOff(r[0])) _petitionAt(r[1], 1, 120);
    }
  } else if (mAvgAirPollution < mAirLow && mCleanAirOn) {
    _petitionAt(124, 1, 120);
  }
  if (mAvgWaterPollution > mWaterHigh) {
    if (availOff(O::kOrdinance_LawnChemBan)) _petitionAt(212, 1, 120);
    if (mWaterTreatmentAvailable && mWaterTreatmentPlants == 0 && mPopulation > 2500) {
      if (!UpdatePetitioner(66) || !UpdatePetitioner(76)) {
        if (RandomUint32Uniform(100, Math::mtState) <= 5)
          LoadPetitioner(RandomUint32Uniform(2, Math::mtState) == 0 ? 66 : 76, 0, 24);
      }
    }
  } else if (mAvgWaterPollution > mWaterLow && mPopulation > 2500) {
    _petitionAt(65, 4, 36);
  }
  if (_recovered()) LoadPetitioner(231, 0, 12);
  const bool overflowing = mGarbageIn > (int64_t)mDisposalCapacity;
  // The two recycling petitions exclude each other: this one needs a standing recycling center,
  // the next needs that there is none.
  if (mRecyclingCenters > 0 && availOff(O::kOrdinance_TrashSort) && overflowing) _petitionAt(133, 1, 120);
  if (overflowing && CheckGarbageBuildingAvailibility(&goRecyclingCenterBuilding::s_typeInfo) &&
      mRecyclingCenters == 0)
    _petitionAt(207, 7, 36);
  return true;
}

}  // namespace Tarnwick
