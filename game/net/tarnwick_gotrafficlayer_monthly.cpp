// The traffic layer over time: each building's weekly trip, the monthly fade
// and publication of density with its averages and history, the transit
// strike, road wear from road funding, and the departments' needs.
#include <cmath>

#include "game/building/tarnwick_gobuilding.h"
#include "game/city/tarnwick_gocity.h"
#include "game/core/Tarnwick.h"
#include "game/core/tarnwick_random.h"
#include "game/net/tarnwick_gotrafficlayer.h"
#include "game/net/tarnwick_gotransitlayer.h"
#include "game/sim/tarnwick_goordinancelayer.h"
#include "game/sim/tarnwick_govalvelayer.h"
#include "game/sim/tarnwick_goworldlayer.h"
#include "game/sim/tarnwick_layerhistory.h"
#include "math/Math.h"

namespace Tarnwick {

namespace {

// Each call advances the shared Math::mtState generator, so adding, dropping or reordering a draw
// changes the outcome of later draws in the same run.
uint8_t draw100() { return uint8_t(RandomUint32Uniform(100, Math::mtState)); }

// A missing layer counts as every ordinance being off, so callers pass mpOrdinanceLayer without
// testing it.
bool ordinanceOn(const goOrdinanceLayer* layer, goOrdinanceLayer::e_Ordinance id) {
  return layer && layer->QueryOrdinanceOn(id);
}

}  // namespace

// --- the weekly trip ------------------------------------------------------------------

void BuildingTrafficMonthly::Apply(Object* object) {
  goTrafficLayer* layer = mLayer;
  goBuilding* building = hxCast<goBuilding>(object);
  // Something that is no building has no slot or place to travel from.
  if (!layer || !building || !layer->m_city || mType > 3) return;
  const uint32_t day = layer->m_city->GetSimDate().DayNumber() % 84;
  const uint32_t slot = building->GetTrafficSlot();
  // The 84-day cycle holds twelve windows of seven days: slot 3 travels on days 21 to 27. A slot
  // above 11 would start at day 84 or later and never match.
  if (day < 7 * slot || day > 7 * slot + 6) return;

  const uint8_t* h = goTrafficLayer::kTrafficTripDestinationThreshold[mType];
  const uint8_t r = draw100();
  // The kinds 0, 1 and 2 index the residential, commercial and industrial reach maps in _arrived;
  // -1 means the thresholds have not decided and the workforce split below must.
  int kind = -1;
  switch (mType) {
    case goTrafficLayer::kResidential:
      if (r < h[0]) kind = 0;
      break;
    case goTrafficLayer::kOther:
      if (r < h[0]) kind = 0;
      break;
    default:
      // The two thresholds are cumulative. If they were 20 and 70, a draw of 50 would give kind 1
      // and a draw of 70 kind 2.
      kind = r < h[0] ? 0 : r < h[1] ? 1 : 2;
      break;
  }
  if (kind < 0) {
    // The job split between commercial and industrial destinations.
    uint32_t a = 50, b = 50;
    if (layer->mpWorkforceValve) {
      a = layer->mpWorkforceValve->CommercialRatio;
      b = layer->mpWorkforceValve->IndustrialRatio;
    }
    if (uint64_t(a) + b == 0) {
      kind = 1;  // no ratios at all: commercial, without a draw
    } else {
      // The sum is formed in 64 bits and then capped, so two large ratios cannot wrap round to a
      // small range.
      const uint8_t u = uint8_t(RandomUint32Uniform(uint32_t(std::min<uint64_t>(uint64_t(a) + b, 0xFFFFFFFFu)),
                                                    Math::mtState));
      // A tie goes to commercial: with ratios of 50 and 50, a draw of 50 gives kind 1 and 51 gives
      // kind 2.
      kind = a >= u ? 1 : 2;
    }
  }

  const uint8_t g = draw100();
  uint32_t x = 0, z = 0;
  building->GetLocationInCellCoords(x, z);
  bool counted = false, rail = mRail != 0, bus = mBus != 0, subway = mSubway != 0;
  // This draw splits the trips in two. Within the threshold a trip always runs and may be counted;
  // otherwise it only finds out whether the place can reach a destination, and is skipped once
  // that is known.
  if (layer->mTripThresholdPercent >= g) {
    uint8_t density = 0;
    if (layer->mpValveLayer) layer->mpValveLayer->GetDensity(x, z, density);
    const uint8_t chance = uint8_t(float(goTrafficLayer::kTripChanceCountingBase) +
                                   float(density) * goTrafficLayer::kTripChanceDensityMultiplier);
    // The flag is tested first, so a building without it uses no draw here and its trip leaves
    // neither density nor fares.
    counted = building->GetOccupancyStateFlag(1) && chance >= draw100();
    // A draw equal to the chance keeps transit here but drops it in the other branch, which
    // compares with >=.
    if (mRoll && draw100() > layer->mMassTransitChance) rail = bus = subway = false;
  } else {
    // SetTripSuccess sets this mark after every evaluated trip, whether it arrived or failed.
    if (x < layer->mWidth && z < layer->mHeight && layer->mTripChecked.IsValid() && layer->mTripChecked.At(x, z))
      return;
    if (mRoll && draw100() >= layer->mMassTransitChance) rail = bus = subway = false;
  }
  layer->TrafficTrip(building, kind, layer->mDefaultTripLength, counted, rail, bus, subway);
}

// --- parameters, efficiency, departments -----------------------------------------------------

void goTrafficLayer::ResetTripParameters() {
  // All values restart from their constants before the ordinances are applied, so calling this
  // every month does not pile the changes up.
  mTripThresholdPercent = kTrafficTripThresholdPercent;
  mMaxDistanceToRoad[0] = kTripMaxDistanceToRoadRes;
  mMaxDistanceToRoad[1] = kTripMaxDistanceToRoadCom;
  mMaxDistanceToRoad[2] = kTripMaxDistanceToRoadInd;
  mMaxDistanceToRoad[3] = kTripMaxDistanceToRoadDefault;
  mMassTransitChance = kTrafficUseMassTransitChance;
  mIncomePerTileRail = kPerTileTransitIncomeRail;
  mIncomePerTileSubway = kPerTileTransitIncomeSubway;
  mIncomePerTileBus = kPerTileTransitIncomeBus;
  if (ordinanceOn(mpOrdinanceLayer, goOrdinanceLayer::kOrdinance_ShuttleService))
    for (uint8_t& r : mMaxDistanceToRoad) r = uint8_t(r + kShuttleServiceDistanceToRoadAdd);
  if (ordinanceOn(mpOrdinanceLayer, goOrdinanceLayer::kOrdinance_SubsidizedTransit)) {
    // The sum is made as an int and capped at 255 before it is narrowed, since a byte would wrap.
    mMassTransitChance = uint8_t(std::min(255, mMassTransitChance + kSubsidizedMassTransitUsePercentAdd));
    // The constant acts as the share of the fare that is kept: a value of 60 would leave 0.6 of
    // each income.
    const float fares = float(kSubsidizedMassTransitFaresPercentDecrease) / 100.0f;
    mIncomePerTileRail *= fares;
    mIncomePerTileSubway *= fares;
    mIncomePerTileBus *= fares;
  }
  // Efficiency comes last so that it also scales the subsidy's addition. The fraction is dropped:
  // a chance of 50 at efficiency 0.75 becomes 37. A funding change reaches the chance only when
  // this runs.
  mMassTransitChance = uint8_t(float(mMassTransitChance) * mTransitEfficiency);
}

// Up to 100 percent the efficiency equals the funding. Above that it follows a curve that starts
// at 1, passes m - 1/s at 120 percent and levels off towards m. With m = 1.25 and s = 10, c is
// about 26 and 120 percent gives about 1.15. An m of exactly 1 would divide by zero.
float goTrafficLayer::FundingEfficiency(uint8_t p, float m, float s) {
  const float q = float(p) / 100.0f;
  if (q <= 1.0f) return q;
  const float c = (1.2f / (1.0f - m) + s) / 0.20000005f;
  return m - 1.0f / ((c - 1.0f / (1.0f - m)) * q - c);
}

void goTrafficLayer::_passNeed(goDepartmentBudget* dept, int32_t need) {
  if (dept) dept->SetTotalFundingNeeded(int64_t(need));
}

void goTrafficLayer::RecalculateBudgetRoad() {
  const uint32_t roads = mpTransitLayer ? mpTransitLayer->RoadCount() : 0;
  const uint32_t highways = mpTransitLayer ? mpTransitLayer->HighwayCount() : 0;
  // Roads and highways are rounded up separately, so costs of 2.2 and 3.3 make a need of 7, not 6.
  mRoadFundingNeeded = int32_t(std::ceil(float(roads) * kOptimalMonthlyFundingCostPerRoad)) +
                       int32_t(std::ceil(float(highways) * kOptimalMonthlyFundingCostPerHighway));
  _passNeed(mpRoadBudget, mRoadFundingNeeded);
}

void goTrafficLayer::RecalculateBudgetRail() {
  int64_t need = 0;
  for (goBuildingBudget* b : mTransitBuildings) need += b->GetMonthlyUpkeep();
  const uint32_t rails = mpTransitLayer ? mpTransitLayer->RailCount() : 0;
  const uint32_t subways = mpTransitLayer ? mpTransitLayer->SubwayCount() : 0;
  need += int64_t(std::ceil(float(rails) * kOptimalMonthlyFundingCostPerRail)) +
          int64_t(std::ceil(float(subways) * kOptimalMonthlyFundingCostPerSubway));
  // The total is summed in 64 bits and capped here, because a wrapped negative need would read as
  // no need at all and rule out strikes.
  mRailFundingNeeded = int32_t(std::min<int64_t>(need, INT32_MAX));
  _passNeed(mpRailBudget, mRailFundingNeeded);
}

void goTrafficLayer::SetFundingPercentageRoad(uint8_t percent) {
  mRoadFundingPercent = percent;
  mRoadEfficiency = FundingEfficiency(percent, kMaxEfficiencyRoads, kMysticalERoads);
}

void goTrafficLayer::SetFundingPercentageRail(uint8_t percent) {
  mRailFundingPercent = percent;
  // Every transit building gets the same percentage as the department. The stored percentage
  // drives the strikes, while the efficiency waits for ResetTripParameters.
  for (goBuildingBudget* b : mTransitBuildings) b->SetFundingPercentage(percent);
  mTransitEfficiency = FundingEfficiency(percent, kMaxEfficiencyTransit, kMysticalETransit);
}

// --- strikes and road wear ----------------------------------------------------------------

uint8_t goTrafficLayer::ChanceOfStrike() const {
  if (mRailFundingPercent >= kMinFundingForNoStrike || mRailFundingNeeded <= 0) return 0;
  // The multiplier counts per percentage point below the minimum: with a minimum of 80, funding of
  // 60 and a multiplier of 0.5 the chance is 10.
  return uint8_t(float(kMinFundingForNoStrike - mRailFundingPercent) * kStrikeChanceAtZeroFunding);
}

void goTrafficLayer::EndStrike() {
  if (mTransitStrikeQuery == kStrikeNone) return;
  mTransitStrikeQuery = kStrikeOn;
  mTransitStrikeLength = 0;
}

void goTrafficLayer::_advanceStrike() {
  const uint8_t p = mRailFundingPercent;
  const int32_t need = mRailFundingNeeded;
  // One call moves the strike by at most one state, so a strike drawn this month is only beginning
  // and turns on at the next call, if funding is still short then.
  switch (mTransitStrikeQuery) {
    case kStrikeOn:
      // The length is tested before it grows. With a maximum of 3, four calls raise it to 4 and
      // the fifth ends the strike, unless full funding or a vanished need ends it sooner.
      if (p > 99 || mTransitStrikeLength > kMaxLengthofStrikeInMonths || need <= 0) {
        mTransitStrikeQuery = kStrikeNone;
        mTransitStrikeLength = 0;
      } else {
        ++mTransitStrikeLength;
      }
      break;
    case kStrikeBeginning:
      if (p > 99) {
        mTransitStrikeQuery = kStrikeNone;
      } else if (need > 0) {
        mTransitStrikeQuery = kStrikeOn;
        mTransitStrikeLength = 0;
      } else {
        mTransitStrikeQuery = kStrikeNone;
      }
      break;
    default:
      if (p <= 99 && need > 0) {
        // The draw happens only while funding is short and there is a need, so other months leave
        // the random sequence alone.
        const uint8_t chance = ChanceOfStrike();
        if (chance >= draw100()) mTransitStrikeQuery = kStrikeBeginning;
      }
      break;
  }
}

void goTrafficLayer::DamageRoads() {
  const float e = mRoadEfficiency;
  if (e == 1.0f || !mpTransitLayer) return;
  float d = mpTransitLayer->GetTransitDamage();
  if (e < 1.0f) {
    // Wear grows with the shortfall: an efficiency of 0.75 adds a quarter of the multiplier, and
    // the total stops at 1.
    d += float((1.0 - double(e)) * double(kDamageEfficiencyMultiplier));
    if (d > 1.0f) d = 1.0f;
  } else {
    // Repair is scaled by the largest possible gain. With a maximum of 1.25, an efficiency of 1.15
    // repairs 0.6 of the multiplier.
    d = float(double(d) - (double(e) - 1.0) / (double(kMaxEfficiencyRoads) - 1.0) * double(kRepairEfficiencyMultiplier));
    if (d < 0.0f) d = 0.0f;
  }
  mpTransitLayer->SetTransitDamage(d);
}

// --- the monthly pass --------------------------------------------------------------------

bool goTrafficLayer::Simulate(tExecutionInterval interval) {
  if (interval != kExecutionInterval_Month) return false;
  if (!_ready()) return true;
  // These are factors of what remains, so subtracting makes density fade faster and adding makes
  // it linger. Going from 0.75 to 0.5 turns 100 into 50 instead of 75.
  float base = kMonthlyDensityDecrement, road = base, highway = base;
  if (ordinanceOn(mpOrdinanceLayer, goOrdinanceLayer::kOrdinance_ParkingFines))
    road -= kParkingFinesRoadMonthlyDecrementSubtract;
  if (ordinanceOn(mpOrdinanceLayer, goOrdinanceLayer::kOrdinance_AlternateDayDriving)) {
    road -= kAlternateDayCarsRoadHighwayMonthlyDecrementSubtract;
    highway -= kAlternateDayCarsRoadHighwayMonthlyDecrementSubtract;
  }
  if (ordinanceOn(mpOrdinanceLayer, goOrdinanceLayer::kOrdinance_CarPool)) {
    road -= kCarpoolingRoadHighwayMonthlyDecrementSubtract;
    highway -= kCarpoolingRoadHighwayMonthlyDecrementSubtract;
  }
  if (ordinanceOn(mpOrdinanceLayer, goOrdinanceLayer::kOrdinance_CrossingGuards))
    road += kCrossingGuardsRoadMonthlyDecrementAdd;
  if (ordinanceOn(mpOrdinanceLayer, goOrdinanceLayer::kOrdinance_TouristPromotion)) {
    road += kTouristPromotionRoadRailMonthlyDecrementAdd;
    highway += kTouristPromotionRoadRailMonthlyDecrementAdd;
    // The base factor also covers the subway map and every cell that is not plain road, including
    // rail and stations.
    base += kTouristPromotionRoadRailMonthlyDecrementAdd;
  }

  uint32_t roadSum = 0, transitSum = 0, stations = 0;
  for (uint32_t x = 0; x < mWidth; ++x) {
    const uint16_t* flags = mNetworkFlags.Column(x);
    unsigned char* rs = mRoadDensityScratch.Column(x);
    unsigned char* hs = mHighwayDensityScratch.Column(x);
    unsigned char* ss = mSubwayDensityScratch.Column(x);
    unsigned char* rp = mRoadDensity.Column(x);
    unsigned char* hp = mHighwayDensity.Column(x);
    unsigned char* sp = mSubwayDensity.Column(x);
    for (uint32_t z = 0; z < mHeight; ++z) {
      const uint16_t f = flags[z];
      const bool onRoad = (f & kFlagRoad) && !(f & kFlagStation);
      // Dropping the fraction lets small values die out: at a factor of 0.75, 3 becomes 2, then 1,
      // then 0.
      const uint8_t v = uint8_t(uint32_t(float(rs[z]) * (onRoad ? road : base)));
      // The faded value goes to both maps. Trips add to the scratch map alone, so their density
      // reaches the published map only through this pass.
      rp[z] = rs[z] = v;
      const uint8_t w = uint8_t(uint32_t(float(hs[z]) * highway));
      hp[z] = hs[z] = w;
      const uint8_t a = uint8_t(uint32_t(float(ss[z]) * base));
      sp[z] = ss[z] = a;
      // The road map also holds rail and station density, so off plain road only the highway value
      // enters the road average.
      roadSum += (onRoad && v > w) ? v : w;
      // Rail and station trips leave their density in the road map, so the transit sum takes it
      // where it exceeds the subway value.
      if ((f & (kFlagRail | kFlagStation)) && a < v) {
        transitSum += v;
        if (f & kFlagStation) ++stations;
      } else {
        transitSum += a;
      }
    }
  }
  const uint32_t roads = mpTransitLayer ? mpTransitLayer->RoadCount() + mpTransitLayer->HighwayCount() : 0;
  const uint32_t transit =
      (mpTransitLayer ? mpTransitLayer->RailCount() + mpTransitLayer->SubwayCount() : 0) + stations;
  mAverageRoadHighwayTrafficDensity = roads ? roadSum / roads : 0;
  mAverageMassTransitDensity = transit ? transitSum / transit : 0;

  if (mNumTripsFailed != 0 && mNumTrips != 0)
    mPercentTripsFailed = float(double(mNumTripsFailed) / double(mNumTrips));
  // The month's counters must be copied before they are cleared for the coming month's trips.
  m_lastMonthTrips = mNumTrips;
  m_lastMonthTripsFailed = mNumTripsFailed;
  for (int i = 0; i < 3; ++i) {
    m_lastMonthUsers[i] = m_monthUsers[i];
    m_monthUsers[i] = 0;
  }
  mNumTrips = mNumTripsFailed = 0;

  unsigned month = 1, day = 1, year = 1900;
  m_city->GetDate(month, day, year);
  PushLayerHistory(mpTrafficDensityHistory, mAverageRoadHighwayTrafficDensity, month, year);

  _advanceStrike();
  ResetTripParameters();
  DamageRoads();
  // Trips add their fares to the current sum as they arrive, so closing the month means moving it
  // over and starting again from zero.
  mpLastMonthlyIncomeTransit = mpCurrentMonthlyIncomeTransit;
  mpCurrentMonthlyIncomeTransit = 0.0f;

  goCityLayer::geAreaUpdated ev;
  // Every cell was faded, so the whole map is reported as changed.
  ev.left = 0;
  ev.top = 0;
  ev.right = int32_t(mWidth);
  ev.bottom = int32_t(mHeight);
  _dispatchGameEvent(&ev);
  return true;
}

}  // namespace Tarnwick
