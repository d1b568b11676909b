// The transportation advisor: network advice, transit petitions, inventions
// and the no-road warning line.
#include "game/advisor/tarnwick_goadvisorfortransportation.h"

#include "game/building/tarnwick_gotransitbuilding.h"
#include "game/city/tarnwick_gocity.h"
#include "game/core/tarnwick_random.h"
#include "game/land/tarnwick_gobuildinglayer.h"
#include "game/land/tarnwick_gozonelayer.h"
#include "game/net/tarnwick_gotrafficlayer.h"
#include "game/net/tarnwick_gotransitlayer.h"
#include "game/sim/tarnwick_gobudgetlayer.h"
#include "game/sim/tarnwick_godepartmentbudget.h"
#include "game/sim/tarnwick_goresidentiallayer.h"
#include "game/zone/tarnwick_gozonedeveloper.h"
#include "math/Math.h"
#include "platform/log/logServer.h"

namespace Tarnwick {

// Follows the city's roads, rails and airports and turns their state into advice, petitions and
// announcements. _Init keeps pointers to the city's layers and budgets, GetSimulationData copies
// their figures into members, and CheckOnAdvice and CheckForPetitioners judge those copies, so
// their verdict is only as fresh as the last snapshot. SimulationBegin and CheckForNewTransport
// share the availability flags that InventionAvailable reads. DoTicker recounts the roads by
// itself to keep the no-road line current.
HX_CLASS_IMPL_EX(goAdvisorForTransportation, "goAdvisorForTransportation", &Tarnwick::s_typeInfo, &goAdvisor::s_typeInfo, HX_ALLOC, 0) {
}

namespace {

typedef goOrdinanceLayer O;
constexpr uint32_t kNoRoadAdvice = 280;

}  // namespace

goAdvisorForTransportation::goAdvisorForTransportation() { _setIdentity(302, 86); }

bool goAdvisorForTransportation::_Init(bool newCity) {
  if (!goAdvisor::_Init(newCity)) return false;
  if (m_city) {
    mTransit = m_city->m_transitLayer;
    mTraffic = m_city->m_trafficLayer;
    mBuildings = m_city->m_buildingLayer;
    mOrdinances = m_city->m_ordinanceLayer;
    mResidential = m_city->m_residentialLayer;
    mZones = m_city->m_zoneLayer;
  }
  mNewCity = newCity;
  // Cleared first, so that without a city or budget layer both stay null; the code that uses them
  // tests for that.
  mRoadBudget = mRailBudget = nullptr;
  if (goBudgetLayer* budget = m_city ? m_city->m_budgetLayer : nullptr) {
    budget->GetDepartmentBudget(kRoadDeptBudgetID, mRoadBudget);
    budget->GetDepartmentBudget(kRailDeptBudgetID, mRailBudget);
  }
  for (uint32_t id : {6000u, 6002u, 6003u, 6010u}) LoadHelp(id);
  _listenOrdinances(true);
  return true;
}

bool goAdvisorForTransportation::_givesOrdinanceHelp(uint32_t o) const {
  return o == O::kOrdinance_CarPool || o == O::kOrdinance_ShuttleService || o == O::kOrdinance_AlternateDayDriving ||
         o == O::kOrdinance_ParkingFines || o == O::kOrdinance_SubsidizedTransit;
}

// Inventions whose year has already come are switched on silently: the announced flags stay
// untouched, and CheckForNewTransport then finds them available and skips their announcement.
bool goAdvisorForTransportation::SimulationBegin() {
  mYear = _year();
  if (mYear >= mInvention2Year) mInvention2Available = true;
  if (mYear >= mInvention3Year) mInvention3Available = true;
  if (mNewCity) LoadAdvice(kNoRoadAdvice);
  return goAdvisor::SimulationBegin();
}

bool goAdvisorForTransportation::InventionAvailable(e_Invention invention) const {
  switch ((uint32_t)invention) {
    case 2: return mInvention2Available;
    case 3: return mInvention3Available;
    // Known numbers that are never available; they answer false without the error that an unknown
    // number logs.
    case 1:
    case 4: return false;
  }
  TW_LOG_ERROR("Unknown invention being checked for avaialability");
  return false;
}

void goAdvisorForTransportation::DoTicker(tExecutionInterval) {
  // Without a transit layer the last count stands. Highways are not part of this count, while
  // CheckOnAdvice adds them to the roads.
  if (mTransit) mRoadTiles = mTransit->RoadCount();
  _warningLine(mRoadTiles == 0, kNoRoadAdvice);
}

bool goAdvisorForTransportation::DoAdvisorSimulation() {
  return _runPass([this] { CheckForNewTransport(); }, [this] { CheckForPetitioners(); });
}

// A missing layer or budget leaves its members at their earlier values instead of clearing them.
void goAdvisorForTransportation::GetSimulationData() {
  mYear = _year();
  if (mRoadBudget) mRoadFunding = (uint8_t)mRoadBudget->mFundingPercentage;
  if (mRailBudget) mRailFunding = (uint8_t)mRailBudget->mFundingPercentage;
  if (mTransit) {
    mRoadTiles = mTransit->RoadCount();
    mHighwayTiles = mTransit->HighwayCount();
    mRailTiles = mTransit->RailCount();
    mSubwayTiles = mTransit->SubwayCount();
    mTransitDamage = mTransit->GetTransitDamage();
  }
  if (mTraffic) {
    mTripsFailed = mTraffic->mPercentTripsFailed;
    mTransitDensity = mTraffic->mAverageMassTransitDensity;
    mRoadDensity = mTraffic->mAverageRoadHighwayTrafficDensity;
  }
  if (mOrdinances) {
    mCarPoolOn = mOrdinances->QueryOrdinanceOn(O::kOrdinance_CarPool);
    mCrossingGuardsOn = mOrdinances->QueryOrdinanceOn(O::kOrdinance_CrossingGuards);
  }
  if (mResidential) mPopulation = mResidential->GetPopulation();
  if (mBuildings) {
    mBusStops = (uint32_t)mBuildings->CheckOccupantTracking(&goBusStop::s_typeInfo);
    mRailStations = (uint32_t)mBuildings->CheckOccupantTracking(&goRailStation::s_typeInfo);
    // The airport class is looked up by its registered name; if none is found, the count is 0.
    const Class* airport = Class::getClass("Tarnwick::Airport");
    mAirports = airport ? (uint32_t)mBuildings->CheckOccupantTracking(airport) : 0u;
  }
  if (mZones) {
    mAirportZoneCells = mZones->GetZoneCount(goZoneLayer::kAirport);
    // Reset because the loop adds to it: the member holds the sum of six kinds of failed airport
    // development.
    mAirportFailures = 0;
    for (tDevResult r : {goZoneDeveloper::kDevResult_NoSite, goZoneDeveloper::kDevResult_Radiation,
                         goZoneDeveloper::kDevResult_NoPower, goZoneDeveloper::kDevResult_NoWater,
                         goZoneDeveloper::kDevResult_NoTransport, goZoneDeveloper::kDevResult_NoBuildingType})
      mAirportFailures += mZones->GetDevelopmentFailureCount(goZoneLayer::kAirport, r);
  }
}

bool goAdvisorForTransportation::CheckOnAdvice() {
  const uint32_t roads = mRoadTiles + mHighwayTiles, rails = mRailTiles + mSubwayTiles;
  if (roads + rails == 0 && mZones && mZones->mNumUndevCells != 0) LoadAdvice(83, 0);
  if (roads == 0) {
    LoadAdvice(291, 0xC2A499BA);
  } else {
    // Starts from the worst grade, 92, and looks for a better one. Damage of 0.01 or more rules
    // out 89 and 90 whatever the funding: at 0.02, a budget above mRoadFundingHigh still gets only
    // 91, or 92 if mDamageLimit is below 0.02.
    uint32_t id = 92;
    if (mRoadFunding > mRoadFundingHigh && mTransitDamage < 0.01f)
      id = 89;
    else if (mRoadFunding > mRoadFundingMid && mTransitDamage < 0.01f)
      id = 90;
    else if (mRoadFunding > mRoadFundingLow && mTransitDamage <= mDamageLimit)
      id = 91;
    LoadAdvice(id, 0xC2A499BA);
  }
  if (rails == 0) {
    LoadAdvice(292, 0xE2A499BE);
  } else {
    // A strike comes before the threat of one, and both come before the funding grades, so 94 is
    // left for funding above mRailFundingHigh with no strike and a chance of 10 or less.
    uint32_t id = 94;
    if (mTraffic && mTraffic->mTransitStrikeQuery == 1)
      id = 97;
    else if ((mTraffic && mTraffic->ChanceOfStrike() > 10) || mRailFunding < mRailFundingLow)
      id = 96;
    else if (mRailFunding <= mRailFundingHigh)
      id = 95;
    LoadAdvice(id, 0xE2A499BE);
  }
  // Compares use of transit with use of roads once there are more than two rail tiles. With a road
  // density of 30, a transit density of 9 gives 284 (30 > 27), while 10 gives nothing (30 is not
  // above 30).
  if (rails > 2) {
    if (mTransitDensity > mRoadDensity && mTransitDensity > mTransitShareDensity)
      LoadAdvice(283, 0xA3372CAE);
    else if (mRoadDensity > 3 * mTransitDensity)
      LoadAdvice(284, 0xA3372CAE);
  }
  if (roads > 0) {
    // Congestion hides the praise in 82, which needs both light traffic and a failed-trip figure
    // of at most 0.2. Advice 86 below takes figures above 0.2, so one pass cannot load both.
    if (mRoadDensity > mCongestionHigh)
      LoadAdvice(79, 0x43372E49);
    else if (mRoadDensity > mCongestionMid)
      LoadAdvice(81, 0x43372E49);
    else if (mTripsFailed <= 0.2f)
      LoadAdvice(82, 0x43372E49);
  }
  if (mTripsFailed > 0.2f && mPopulation != 0) LoadAdvice(86, 0);
  if (mAirportZoneCells && mAirportFailures && mAirports == 0) LoadAdvice(98, 0);
  return true;
}

// New transport is announced in about one call in ten once its year has come, so the news does not
// arrive at a fixed moment. Each announcement returns at once, leaving a second invention that is
// also due for a later call.
bool goAdvisorForTransportation::CheckForNewTransport() {
  if (RandomUint32Uniform(100, Math::mtState) < 10) {
    if (!mInvention2Available && mYear >= mInvention2Year) {
      mInvention2Available = mInvention2Announced = true;
      LoadAnnouncement(100, 0, 120);
      return true;
    }
    if (!mInvention3Available && mYear >= mInvention3Year) {
      mInvention3Available = mInvention3Announced = true;
      LoadAnnouncement(135, 0, 120);
      return true;
    }
  }
  // The announcement leaves the queue once the player has acted on it: a bus stop is needed for
  // 100, but zoned airport cells are enough for 135, even before an airport stands.
  if (mInvention2Announced && mBusStops > 0 && mAdviceQueue) mAdviceQueue->RemoveAdviceFromQueue(100);
  if (mInvention3Announced && mAirportZoneCells != 0 && mAdviceQueue) mAdviceQueue->RemoveAdviceFromQueue(135);
  return false;
}

bool goAdvisorForTransportation::CheckForPetitioners() {
  if (mPopulation <= 99) return true;
  const uint32_t rails = mRailTiles + mSubwayTiles;
  // The petition waits for a strike chance above 15, while CheckOnAdvice warns from above 10, so
  // the advice comes at a lower risk than the petitioner.
  if (mTraffic && mTraffic->mTransitStrikeQuery == 1)
    LoadPetitioner(164, 0xA3829374, 6);
  else if (mTraffic && mTraffic->ChanceOfStrike() > 15)
    LoadPetitioner(163, 0xA3829374, 6);
  if (mRoadDensity > mCarPoolDensity && mYear >= mCarPoolYear && !mCarPoolOn) _petitionAt(114, 1, 120);
  if (mRoadDensity > mCrossingGuardsDensity && mYear > mCrossingGuardsYear && !mCrossingGuardsOn)
    _petitionAt(116, 1, 120);
  // Asks the ordinance layer directly, since this petition also needs the ordinance to be
  // available; the two above rely on their year and the snapshot's flag.
  if (mRoadDensity > mAltDrivingDensity && mYear > mAltDrivingYear && mOrdinances &&
      mOrdinances->QueryOrdinanceAvailableAndOff(O::kOrdinance_AlternateDayDriving))
    _petitionAt(216, 1, 120);
  if (mRoadDensity > mBusDensity && mBusStops < 2) LoadPetitioner(15, 0, 24);
  // With at most one rail tile, buses are the first thing asked for: one bus stop gives 21, two
  // give 28. Petition 15 above is tested separately, so both it and 21 can be loaded in one pass.
  if (mRoadDensity > mCongestionHigh && rails <= 1) LoadPetitioner(mBusStops < 2 ? 21 : 28, 0, 24);
  if (mTransitDensity > mRailStationDensity && mRailTiles > 2 && mRailStations > 2) LoadPetitioner(13, 0, 24);
  return true;
}

// Button 1 on either strike petition raises rail funding to 110 and ends the strike. Funding is
// only ever raised: 80 becomes 110, while 120 stays.
bool goAdvisorForTransportation::PetitionerCallback(uint32_t id, uint32_t button) {
  if (button == 1 && (id == 163 || id == 164)) {
    if (mRailBudget && mRailBudget->mFundingPercentage <= 109) mRailBudget->SetFundingPercentage(110);
    if (mTraffic) mTraffic->EndStrike();
  }
  return true;
}

}  // namespace Tarnwick
