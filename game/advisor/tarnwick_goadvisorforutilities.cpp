// The utilities advisor: power, water and ageing advice, its petitions,
// utility buildings by year and the no-power warning line.
#include "game/advisor/tarnwick_goadvisorforutilities.h"

#include "game/advisor/tarnwick_buildingrecord.h"
#include "game/advisor/tarnwick_goadvisorforenvironment.h"
#include "game/building/tarnwick_gopowerplant.h"
#include "game/building/tarnwick_gowastebuilding.h"
#include "game/building/tarnwick_gowaterbuilding.h"
#include "game/city/tarnwick_gocity.h"
#include "game/core/tarnwick_random.h"
#include "game/land/tarnwick_gobuildinglayer.h"
#include "game/net/tarnwick_goplumbinglayer.h"
#include "game/net/tarnwick_gopowerlayer.h"
#include "game/sim/tarnwick_gopollutionlayer.h"
#include "game/sim/tarnwick_goresidentiallayer.h"
#include "math/Math.h"
#include "platform/event/GlobalEventManager.h"
#include "platform/reflect/Register.h"

namespace Tarnwick {

// Watches the city's power, water and ageing utility buildings and turns their state into advice,
// petitions and warning lines. GetSimulationData takes a snapshot of the layers, which
// CheckOnAdvice and CheckForPetitioners then compare with limits. mHadPowerPlant ties the parts
// together: the ticker and the snapshot set it, and it separates a city that never had a plant
// from one that lost its last. Utility buildings become available through records kept by year,
// and an event listener, added in _Init and removed in _Shutdown, reports exploded plants.
const cvtEnum<goAdvisorForUtilities::BUILDING_TYPE> goAdvisorForUtilities::s_cvt_BUILDING_TYPE_(
    "BUILDING_TYPE", goAdvisorForUtilities::kPowerBuilding,
    {{"kPowerBuilding", goAdvisorForUtilities::kPowerBuilding},
     {"kWaterBuilding", goAdvisorForUtilities::kWaterBuilding}});

HX_CLASS_IMPL_EX(goAdvisorForUtilities, "goAdvisorForUtilities", &Tarnwick::s_typeInfo, &goAdvisor::s_typeInfo, HX_ALLOC, 0) {
  // Registered because the present city cannot give it back: with no plant standing, only this
  // flag tells a lost plant from one never built.
  REG_VALUE("HadPowerPlant", mHadPowerPlant, false);
}

namespace {

typedef goOrdinanceLayer O;
const Class* const kUtilityRecords = &UtilityBuildingRecord::s_typeInfo;
// Each id serves twice: as the warning line in DoTicker and as advice in CheckOnAdvice.
constexpr uint32_t kNoPowerAdvice = 270, kLostPowerAdvice = 273;
constexpr uint32_t kWaterSupplyGroup = 0x22A49AFA, kConnectionGroup = 0x23440D97;

// A missing building layer counts as no buildings, so the callers need no test of their own.
int32_t tracked(const goBuildingLayer* layer, const Class* cls) {
  return layer ? layer->CheckOccupantTracking(cls) : 0;
}

}  // namespace

goAdvisorForUtilities::goAdvisorForUtilities() { _setIdentity(300, 81); }

bool goAdvisorForUtilities::_Init(bool newCity) {
  if (!goAdvisor::_Init(newCity)) return false;
  mNewCity = newCity;
  if (m_city) {
    mPower = m_city->m_powerLayer;
    mPlumbing = m_city->m_plumbingLayer;
    mPollution = m_city->m_pollutionLayer;
    mOrdinances = m_city->m_ordinanceLayer;
    mResidential = m_city->m_residentialLayer;
    mBuildingLayer = m_city->m_buildingLayer;
    // May be null; CheckForPetitioners tests it before asking whether waste-to-energy plants are
    // available.
    mEnvironment = hxCast<goAdvisorForEnvironment>(m_city->getAdvisor(kAdvisor_Environment));
  }
  for (uint32_t id = 7001; id <= 7009; ++id) LoadHelp(id);
  LoadHelp(7012);
  mWaterCapacity = mWaterUsage = 0;
  mPowerCapacity = mPowerUsed = 0;
  _listenOrdinances(true);
  if (GlobalEventManager* events = GlobalEventManager::get())
    events->addUniqueListener<&goAdvisorForUtilities::onPowerPlantExploded>(this);
  return true;
}

bool goAdvisorForUtilities::_Shutdown() {
  // Removed before the base class shuts down, so that no later explosion reaches an advisor
  // already closed; it must name the same method as the call in _Init.
  if (GlobalEventManager* events = GlobalEventManager::get())
    events->removeListener<&goAdvisorForUtilities::onPowerPlantExploded>(this);
  return goAdvisor::_Shutdown();
}

bool goAdvisorForUtilities::_givesOrdinanceHelp(uint32_t o) const {
  return o == O::kOrdinance_PowerConservation || o == O::kOrdinance_WaterConservation ||
         o == O::kOrdinance_StairwellLighting || o == O::kOrdinance_WaterMeters;
}

bool goAdvisorForUtilities::SimulationBegin() {
  _recordsFromYear(kUtilityRecords, _year());
  if (mNewCity) LoadAdvice(kNoPowerAdvice);
  return goAdvisor::SimulationBegin();
}

e_evResult goAdvisorForUtilities::onPowerPlantExploded(const evPowerPlantExploded* ev) {
  // Nuclear plants are left out of this advice. A null event counts as not nuclear, and the test
  // order keeps its plant from being read.
  if (!ev || !hxIsA<goNuclearPowerPlant>(ev->plant)) LoadAdviceLimited(11, 0, 8);
  return EV_RESULT_HANDLED;
}

bool goAdvisorForUtilities::CheckWaterBuildingAvailibility(const Class* cls) const {
  return _recordAvailable(kUtilityRecords, cls);
}

bool goAdvisorForUtilities::PreventBuildingPlacement(const Class* cls, const HX_FILE_REF&) const {
  return _recordPrevents(kUtilityRecords, cls);
}

bool goAdvisorForUtilities::CheckForNewBuildings() {
  _announceNewBuilding(kUtilityRecords, _year());
  return true;
}

// At most one of the two lines is on. With a plant, both are off; without one, mHadPowerPlant
// picks the lost-plant line over the never-built one. Without a power layer noPlant is false,
// which also turns both off.
void goAdvisorForUtilities::DoTicker(tExecutionInterval) {
  const bool noPlant = mPower && !mPower->GetPowerPlantBuilt();
  if (mPower && !noPlant) mHadPowerPlant = true;
  _warningLine(noPlant && !mHadPowerPlant, kNoPowerAdvice);
  _warningLine(noPlant && mHadPowerPlant, kLostPowerAdvice);
}

bool goAdvisorForUtilities::DoAdvisorSimulation() {
  return _runPass([this] { CheckForNewBuildings(); }, [this] { CheckForPetitioners(); });
}

// A missing layer leaves its earlier figures in place, except for the building counts, which fall
// to 0 without a building layer.
void goAdvisorForUtilities::GetSimulationData() {
  if (m_city) mYear = _year();
  if (mResidential) mPopulation = mResidential->GetPopulation();
  if (mPower) {
    mPowerCapacity = mPower->mTotalCapacity;
    mPowerUsed = mPower->mTotalPowerUsed;
    mPowerNeeded = mPower->GetTotalPowerNeededByTheCity();
    mUnpowered = mPower->GetNumberOfUnpoweredConsumers();
    mPowered = mPower->GetNumberOfPoweredConsumers();
    mAgingPlants = (int32_t)mPower->mNumAgingPlants;
    mAgingNuclearPlants = (int32_t)mPower->mNumAgingNuclearPlants;
  }
  if (mPlumbing) {
    // GetWaterData fills these through its parameters; they are then copied to the members as one
    // set.
    unsigned month = 0, buildings = 0, dry = 0;
    int64_t capacity = 0, usage = 0;
    mPlumbing->GetWaterData(month, capacity, usage, buildings, dry);
    mWaterUsageMonth = month;
    mWaterCapacity = capacity;
    mWaterUsage = usage;
    mBuildings = buildings;
    mBuildingsDry = dry;
    mAgingPumps = (int32_t)mPlumbing->mNumPumpsAging;
  }
  if (mPollution) {
    mGarbageAccumulating = mPollution->mbGarbageIsAccumulating;
    mAgingBurners = (int32_t)mPollution->mAgingCount[1];
  }
  if (mOrdinances) mWaterConservationOn = mOrdinances->QueryOrdinanceOn(O::kOrdinance_WaterConservation);
  mWasteToEnergyPlants = tracked(mBuildingLayer, &goWastePowerPlant::s_typeInfo);
  mPowerPlantCount = tracked(mBuildingLayer, &goPowerPlant::s_typeInfo);
  if (mPowerPlantCount > 0) mHadPowerPlant = true;
  // Waste-to-energy plants count as burners too, so their number must be taken before this sum.
  mBurners = tracked(mBuildingLayer, &goIncineratorBuilding::s_typeInfo) + mWasteToEnergyPlants;
  mPumpBuildings = tracked(mBuildingLayer, &goPlumbingBuilding::s_typeInfo);
}

// If either text can be updated, no new choice is made, so the advice does not switch between the
// two wordings from pass to pass. Only when both updates return false does an even draw pick one.
void goAdvisorForUtilities::_oneOfTwo(uint32_t first, uint32_t second, uint32_t group) {
  if (UpdateAdvice(first) || UpdateAdvice(second)) return;
  LoadAdvice(RandomUint32Uniform(2, Math::mtState) == 0 ? first : second, group);
}

bool goAdvisorForUtilities::CheckOnAdvice() {
  const uint32_t group = 0x62A49A83;
  if (mPowerPlantCount == 0) {
    LoadAdvice(mHadPowerPlant ? kLostPowerAdvice : kNoPowerAdvice, group);
  } else if (mPowerNeeded > 0) {
    // The limits are percentages of capacity, tested from the highest down: with a capacity of 200
    // and a limit of 90, the band starts above 180. Use at or below the lowest limit gives no
    // advice here.
    if (mPowerUsed > mPowerCapacity * mPowerUseHigh / 100u)
      _oneOfTwo(15, 9, group);
    else if (mPowerUsed > mPowerCapacity * mPowerUseMid / 100u)
      _oneOfTwo(16, 10, group);
    else if (mPowerUsed > mPowerCapacity * mPowerUseLow / 100u)
      LoadAdvice(17, group);
  }
  if (mPowerPlantCount > 0 && (int64_t)mPowerCapacity < mPowerNeeded) LoadAdvice(14, 0x038A5570);
  // Runs only when capacity exceeds need, so consumers without power point to missing connections
  // and not to a shortage. With 40 powered, 21 unpowered give 19 and 11 to 20 give 20; at 10 or
  // fewer, 21 follows only if one of those is still in the queue.
  if ((int64_t)mPowerCapacity > mPowerNeeded) {
    if (mUnpowered > mPowered / 2)
      LoadAdvice(19, kConnectionGroup);
    else if (mUnpowered > 10)
      LoadAdvice(20, kConnectionGroup);
    else if (CheckQueForAdvice(19) || CheckQueForAdvice(20))
      LoadAdviceLimited(21, kConnectionGroup, 6);
  }
  if (mWaterCapacity != 0) {
    // Use equal to capacity means nothing is left to draw on; whether the desalination plant is
    // available yet decides which text is given.
    if (mWaterCapacity == mWaterUsage)
      LoadAdvice(_recordAvailable(kUtilityRecords, &goDesalinationPlant::s_typeInfo) ? 24 : 23, kWaterSupplyGroup);
    else if (mWaterUsage > mWaterCapacity * mWaterUseLow / 100)
      LoadAdvice(25, kWaterSupplyGroup);
  } else if (mBuildings > 30) {
    LoadAdvice(22, kWaterSupplyGroup);
  }
  // Dry buildings despite spare water. In a city of 60 buildings, 31 dry ones give 27 (60 < 62)
  // and 30 give 28 (60 is not below 60); with 50 buildings or fewer it is always 28.
  if (mBuildingsDry > 20 && mWaterCapacity > mWaterUsage)
    LoadAdvice(mBuildings < 2 * mBuildingsDry && mBuildings > 50 ? 27 : 28, kWaterSupplyGroup);
  else if (CheckQueForAdvice(27) || CheckQueForAdvice(28))
    LoadAdviceLimited(29, kWaterSupplyGroup, 6);
  // Power plants and pumps must age in more than a quarter of their number, burners in more than
  // half, while one ageing nuclear plant is enough. With 3 plants a single old one triggers 256;
  // with 4 it takes two.
  if (mAgingPlants > mPowerPlantCount / 4) LoadAdvice(256, 0);
  if (mAgingNuclearPlants != 0) LoadAdvice(255, 0);
  if (mAgingPumps > mPumpBuildings / 4) LoadAdvice(257, 0);
  if (mAgingBurners > mBurners / 2) LoadAdvice(258, 0);
  return true;
}

bool goAdvisorForUtilities::CheckForPetitioners() {
  if (mPopulation <= 99) return true;
  // Petition 119 asks for the water ordinance when use is above 90; at 90 or less, 120 comes
  // instead, but only while the ordinance is on.
  if (mWaterUsageMonth > 90) {
    if (mOrdinances && mOrdinances->QueryOrdinanceAvailableAndOff(O::kOrdinance_WaterConservation))
      _petitionAt(119, 1, 120);
  } else if (mWaterConservationOn) {
    _petitionAt(120, 1, 120);
  }
  if (mWaterCapacity == 0 && mWaterUsage == 0 && !UpdatePetitioner(61)) {
    if (RandomUint32Uniform(100, Math::mtState) < 5) LoadPetitioner(61, 0, 6);
  } else {
    bool next = true;
    // True when dry buildings outnumber supplied ones: 16 of 30 is enough, as 16 > 14. The signed
    // casts keep the subtraction from wrapping below zero.
    if ((int64_t)mBuildingsDry > (int64_t)mBuildings - mBuildingsDry && !UpdatePetitioner(62)) {
      if (RandomUint32Uniform(100, Math::mtState) < 5) LoadPetitioner(62, 0, 12);
      // Cleared even when the draw brings no petitioner, so the petitions on full use of capacity
      // below are skipped for this pass.
      next = false;
    }
    if (next && mWaterCapacity == mWaterUsage) {
      if (mBuildingsDry >= 11 && mBuildingsDry <= 34)
        _petitionAt(77, 10, 12);
      else
        _petitionAt(75, 10, 12);
    }
  }
  if (mGarbageAccumulating) {
    // The environment advisor keeps the availability of garbage buildings, so it is asked here;
    // without it the petition for a waste-to-energy plant is left out.
    const bool wasteToEnergy =
        mEnvironment && mEnvironment->CheckGarbageBuildingAvailibility(&goWastePowerPlant::s_typeInfo);
    if (wasteToEnergy && mWasteToEnergyPlants == 0 && !UpdatePetitioner(69)) {
      if (RandomUint32Uniform(100, Math::mtState) < 3) LoadPetitioner(69, 0, 12);
    } else if (!UpdatePetitioner(67) || !UpdatePetitioner(68)) {
      if (RandomUint32Uniform(100, Math::mtState) < 4)
        LoadPetitioner(RandomUint32Uniform(2, Math::mtState) == 0 ? 67 : 68, 0, 24);
    }
  }
  // Consumers cut off come first, then a shortage, then a thin reserve of up to a tenth. With 95
  // needed, a capacity of 95 or less gives 83, 96 to 104 gives 82 (95 * 11 / 10 = 104 in whole
  // numbers), and 105 gives nothing.
  if (mPopulation > 100 && mPowerNeeded > 0) {
    const uint32_t group = 0xE344375D;
    if (mUnpowered > mPowered / 4 && mUnpowered > 10)
      LoadPetitioner(80, group, 12);
    else if ((int64_t)mPowerNeeded >= (int64_t)mPowerCapacity)
      LoadPetitioner(83, group, 6);
    else if ((int64_t)mPowerCapacity <= (int64_t)mPowerNeeded * 11 / 10)
      LoadPetitioner(82, group, 9);
  }
  return true;
}

}  // namespace Tarnwick
