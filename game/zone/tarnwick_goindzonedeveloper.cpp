// The industrial zone buildings and the industrial zone developer: the kind
// and type choice of an empty cell, the growth step with its farm fallback,
// and the life of a standing building with the redevelopment finders.
#include "game/zone/tarnwick_goindzonedeveloper.h"

#include "game/building/tarnwick_gobuilding.h"
#include "game/building/tarnwick_gozonebuilding.h"
#include "game/city/tarnwick_gocity.h"
#include "game/core/tarnwick_random.h"
#include "game/land/tarnwick_gobuildinglayer.h"
#include "game/land/tarnwick_gozonelayer.h"
#include "game/land/tarnwick_landservices.h"
#include "game/net/tarnwick_gotrafficlayer.h"
#include "game/sim/tarnwick_goordinancelayer.h"
#include "game/sim/tarnwick_gopollutionlayer.h"
#include "game/sim/tarnwick_goresidentiallayer.h"
#include "game/sim/tarnwick_govalve.h"
#include "game/sim/tarnwick_govalvelayer.h"
#include "game/zone/tarnwick_godeveloperrule.h"
#include "math/Math.h"
#include "platform/log/logServer.h"

namespace Tarnwick {

// Grows and maintains industry of three kinds: clean, dirty and agriculture. _Init sorts the
// building types into per-kind lists by density and land value, plus a table of facts by class,
// which the later steps depend on. UpdateCell gathers the cell's readings into one visit record
// and passes it to the empty-cell or the standing-building path. Both choose a class and hand it
// to growSomething, which finds a rectangle and asks the rules. The clean share's limits follow
// the calendar year and are shared by all cells.
TW_ZONE_BUILDING_IMPL(Industrial,     goZoneBuilding, TW_ABSTRACT)
TW_ZONE_BUILDING_IMPL(IndDirty,       Industrial,     TW_ABSTRACT)
TW_ZONE_BUILDING_IMPL(IndClean,       Industrial,     TW_ABSTRACT)
TW_ZONE_BUILDING_IMPL(IndDirtyLowD,   IndDirty,       TW_CONCRETE)
TW_ZONE_BUILDING_IMPL(IndDirtyMedD,   IndDirty,       TW_CONCRETE)
TW_ZONE_BUILDING_IMPL(IndDirtyHighD,  IndDirty,       TW_CONCRETE)
TW_ZONE_BUILDING_IMPL(IndCleanLowD,   IndClean,       TW_CONCRETE)
TW_ZONE_BUILDING_IMPL(IndCleanMedD,   IndClean,       TW_CONCRETE)
TW_ZONE_BUILDING_IMPL(IndCleanHighD,  IndClean,       TW_CONCRETE)
TW_ZONE_BUILDING_IMPL(IndAgriculture, Industrial,     TW_CONCRETE)

HX_CLASS_IMPL_EX(goIndZoneDeveloper, "goIndZoneDeveloper", &Tarnwick::s_typeInfo, &goZoneDeveloper::s_typeInfo,
                 HX_ALLOC, 0) {}

// The land-value range starts inverted, so the first registered type sets both ends. Until then
// _emptyCell rejects every land value: 254 and less is below the minimum, and 255 is above the
// maximum.
goIndZoneDeveloper::goIndZoneDeveloper()
    : mMinLandValue(255),
      mMaxLandValue(0),
      mValve(nullptr),
      mMinCleanPct(kMinMinCleanInd),
      mMaxCleanPct(kMinMaxCleanInd),
      mCleanRangeSet(false) {}

goIndZoneDeveloper::~goIndZoneDeveloper() {}

// ---------------------------------------------------------------------------
// Pure computations

void goIndZoneDeveloper::CleanRange(uint32_t year, uint8_t& minCleanPct, uint8_t& maxCleanPct) {
  // A date before the calendar's start would wrap the unsigned range.
  const uint32_t y = year < 1900 ? 1900 : year;
  // Years since 1900 drive two straight lines, one for each limit. Multiplying before dividing
  // keeps the integer result from collapsing to 0.
  const uint32_t since = y - 1900;
  // The lower limit starts at kMinMinCleanInd in 1900 and stays at kMaxMinCleanInd from the flat
  // year on.
  minCleanPct = y < uint32_t(kMinCleanIndFlatYear)
                    ? uint8_t(kMinMinCleanInd + (since * uint32_t(kMaxMinCleanInd - kMinMinCleanInd)) /
                                                    uint32_t(kMinCleanIndFlatYear - 1900))
                    : kMaxMinCleanInd;
  // The upper limit has its own flat year, so the two limits may stop rising at different times.
  maxCleanPct = y < uint32_t(kMaxCleanIndFlatYear)
                    ? uint8_t(kMinMaxCleanInd + (since * uint32_t(kMaxMaxCleanInd - kMinMaxCleanInd)) /
                                                    uint32_t(kMaxCleanIndFlatYear - 1900))
                    : kMaxMaxCleanInd;
}

goIndZoneDeveloper::tShares goIndZoneDeveloper::ComputeShares(int32_t eq, uint8_t minCleanPct, uint8_t maxCleanPct,
                                                              const tOrdinances& ord) {
  tShares s;
  // The result can be zero or negative; findBestLandUse then skips farming without a draw.
  s.agChance = kPctChanceAg - (ord.lawnChemBan ? kLawnChemBanOrdEffect : 0) +
               (ord.farmersMarket ? kFarmersMarketOrdEffect : 0);
  // Workforce EQ 85 gives 0 and 150 gives 100; 117 gives 3200 / 65 = 49. Higher values exceed 100
  // and rely on the clamp below.
  int32_t clean = eq <= 84 ? 0 : ((eq - 85) * 100) / 65;
  if (clean < minCleanPct)
    clean = minCleanPct;
  else if (clean > maxCleanPct)
    clean = maxCleanPct;
  // Dirty is taken from the clamped share before the ordinances act, so afterwards the two need
  // not add up to 100. A clean share of 100 or more wins every draw from 100, and dirty is only
  // tested for being at least 1.
  int32_t dirty = 100 - clean;
  if (ord.cleanAir) dirty -= kCleanAirOrdEffect;
  if (ord.touristPromotion) clean += kTouristPromotionOrdEffect;
  if (ord.conservationCorps) clean += kConservationCorpsOrdEffect;
  if (ord.indPolluteFee) dirty -= kIndPolluteFeeOrdEffect;
  if (ord.cleanIndAssoc) {
    clean += kCleanIndAssocOrdEffect;
    dirty -= kCleanIndAssocOrdEffect;
  }
  if (ord.electronicsIncentive) clean += kElectronicsIncentiveOrdEffect;
  if (ord.aerospaceIncentive) clean += kAerospaceIncentiveOrdEffect;
  if (ord.electronicsJobFair) clean += kElectronicsJobFairOrdEffect;
  if (ord.biotechIncentive) clean += kBiotechIncentiveOrdEffect;
  if (ord.publicAccessCable) clean += kPublicAccessCableOrdEffect;
  s.clean = clean;
  s.dirty = dirty;
  return s;
}

// Tests by inheritance, so classes derived from the three kinds count too, while the plain
// Industrial class has no kind. Unlike _kindOf, it needs no registration.
uint8_t goIndZoneDeveloper::KindOf(const Class* cls) {
  if (!cls) return kKindNone;
  if (cls->isA(&IndDirty::s_typeInfo)) return kKindDirty;
  if (cls->isA(&IndClean::s_typeInfo)) return kKindClean;
  if (cls->isA(&IndAgriculture::s_typeInfo)) return kKindAgriculture;
  return kKindNone;
}

// ---------------------------------------------------------------------------
// Start and shutdown

bool goIndZoneDeveloper::SimulationBegin() {
  goValveLayer* valves = mCity ? mCity->m_valveLayer : nullptr;
  if (!valves) return false;
  goValve* valve = nullptr;
  if (!valves->GetValvePointer(kValveIndustrial, &valve) || !valve) {
    TW_LOG_ERROR("Couldn't get industrial valve pointer\f");
    return false;
  }
  mValve = valve;
  // _Init clears the flag, so the first start after it computes the limits at once instead of
  // waiting for January.
  if (!mCleanRangeSet) {
    UpdateCleanRange();
    mCleanRangeSet = true;
  }
  return true;
}

bool goIndZoneDeveloper::AddRule(goDeveloperRule* rule) {
  // Replaces the distance of 3 set by the rule's constructor. A null rule is ignored and still
  // reported as success.
  if (rule) rule->mMaxDistFromTransport = kMaxDistFromTransport;
  return true;
}

bool goIndZoneDeveloper::_Init(bool) {
  // A second start rebuilds the tables instead of registering every type twice.
  goIndZoneDeveloper::_Shutdown();
  mCleanRangeSet = false;
  for (objNode* child = getChildren(); child; child = child->getNext()) {
    if (!child->getClass()->isA(&BuildingType::s_typeInfo)) continue;
    const BuildingType* type = static_cast<const BuildingType*>(child);
    const Class* cls = type->mBuildingClass;
    const uint8_t kind = KindOf(cls);
    // Stops at the first type without a kind. The types before it stay registered although the
    // result is false.
    if (kind == kKindNone) {
      TW_LOG_ERROR("^Y%s^^: building type '^T%s^^' names %s^^, which is no "
                            "industrial class; the types after it are not registered.\f",
                            getName(), child->getName(), cls ? cls->getScopedName() : "^Rno class");
      return false;
    }
    // Band problems are only logged: an end of 300 is stored as 44 by the narrowing below.
    const int32_t low = type->mLandValue[0], high = type->mLandValue[1];
    if (low < 0 || low > 255 || high < 0 || high > 255 || low > high)
      TW_LOG_WARNING("^Y%s^^: building type '^T%s^^' has the land-value band "
                              "[%d, %d] outside 0-255; its low bytes are used.\f",
                              getName(), child->getName(), low, high);
    if (mLandUseInfo.find(cls))
      TW_LOG_WARNING("^Y%s^^: class %s is registered twice (type '^T%s^^'); "
                              "the later facts win.\f",
                              getName(), cls->getScopedName(), child->getName());
    // Widens the overall range that _emptyCell uses to turn away cells no type could suit.
    if (uint8_t(low) < mMinLandValue) mMinLandValue = uint8_t(low);
    if (uint8_t(high) > mMaxLandValue) mMaxLandValue = uint8_t(high);
    AddBuildingType(cls, uint8_t(type->mDensity), kind, uint8_t(high), uint8_t(low));
  }
  return true;
}

bool goIndZoneDeveloper::_Shutdown() {
  // The loop covers the values from clean to agriculture, so a new kind needs a value in that
  // range and its own lists to be cleared here.
  for (uint8_t kind = kKindClean; kind <= kKindAgriculture; ++kind) {
    _byLandValue(kind).clear();
    _byDensity(kind).clear();
  }
  mLandUseInfo.clear();
  mSearchInfo.clear();
  // Back to the inverted range, or a later _Init would keep the old types' limits.
  mMinLandValue = 255;
  mMaxLandValue = 0;
  return true;
}

void goIndZoneDeveloper::AddBuildingType(const Class* buildingClass, uint8_t density, uint8_t kind,
                                         uint8_t maxLandValue, uint8_t minLandValue) {
  // Also turns away values above agriculture, for which _byLandValue and _byDensity would fall
  // back to the clean lists.
  if (kind > kKindAgriculture) return;
  AddLandUse(_byLandValue(kind), _byDensity(kind), mSearchInfo, buildingClass, density, maxLandValue, minLandValue);
  // The class must be in this table as well as in the lists: growSomething and _kindOf look it up
  // here and give up on a class they do not find.
  tLandUseInfo& info = mLandUseInfo[buildingClass];
  info.density = density;
  info.minLandValue = minLandValue;
  info.maxLandValue = maxLandValue;
  info.kind = kind;
}

goZoneDeveloper::tLandUseMultiMap& goIndZoneDeveloper::_byLandValue(uint8_t kind) {
  if (kind == kKindDirty) return mDirtyByLandValue;
  return kind == kKindAgriculture ? mAgByLandValue : mCleanByLandValue;
}

goZoneDeveloper::tLandUseMultiMap& goIndZoneDeveloper::_byDensity(uint8_t kind) {
  if (kind == kKindDirty) return mDirtyByDensity;
  return kind == kKindAgriculture ? mAgByDensity : mCleanByDensity;
}

uint8_t goIndZoneDeveloper::_kindOf(const Class* cls) const {
  const tLandUseInfo* info = mLandUseInfo.find(cls);
  // An unregistered class has no kind, which makes the three redevelopment finders return null.
  return info ? info->kind : uint8_t(kKindNone);
}

void goIndZoneDeveloper::UpdateCleanRange() {
  // These values stand when there is no city, giving the limits of 1900.
  unsigned month = 1, day = 1, year = 1900;
  if (mCity) mCity->GetDate(month, day, year);
  CleanRange(year, mMinCleanPct, mMaxCleanPct);
}

// ---------------------------------------------------------------------------
// Kind and type choice

goIndZoneDeveloper::tOrdinances goIndZoneDeveloper::_ordinances() const {
  tOrdinances o;
  const goOrdinanceLayer* ord = mCity ? mCity->m_ordinanceLayer : nullptr;
  // Without an ordinance layer the default set is returned.
  if (!ord) return o;
  typedef goOrdinanceLayer L;
  o.cleanAir = ord->QueryOrdinanceOn(L::kOrdinance_CleanAir);
  o.touristPromotion = ord->QueryOrdinanceOn(L::kOrdinance_TouristPromotion);
  o.conservationCorps = ord->QueryOrdinanceOn(L::kOrdinance_ConservationCorps);
  o.indPolluteFee = ord->QueryOrdinanceOn(L::kOrdinance_IndPolluteFee);
  o.cleanIndAssoc = ord->QueryOrdinanceOn(L::kOrdinance_CleanIndAssoc);
  o.electronicsIncentive = ord->QueryOrdinanceOn(L::kOrdinance_ElectronicsIncentive);
  o.aerospaceIncentive = ord->QueryOrdinanceOn(L::kOrdinance_AerospaceIncentive);
  o.electronicsJobFair = ord->QueryOrdinanceOn(L::kOrdinance_ElectronicsJobFair);
  o.biotechIncentive = ord->QueryOrdinanceOn(L::kOrdinance_BiotechIncentive);
  o.publicAccessCable = ord->QueryOrdinanceOn(L::kOrdinance_PublicAccessCable);
  o.lawnChemBan = ord->QueryOrdinanceOn(L::kOrdinance_LawnChemBan);
  o.farmersMarket = ord->QueryOrdinanceOn(L::kOrdinance_FarmersMarket);
  return o;
}

const Class* goIndZoneDeveloper::findBestLandUse(uint8_t landValue, bool agricultureAllowed, bool watered) {
  const goResidentialLayer* res = mCity ? mCity->GetResidentialLayer() : nullptr;
  // Without a residential layer the EQ is 0, so the clean share starts from its lower limit.
  const tShares s = ComputeShares(res ? res->GetWorkforceEQ() : 0, mMinCleanPct, mMaxCleanPct, _ordinances());
  const tLandUseMultiMap* list = nullptr;
  uint32_t draw = 0;
  // The farm draw comes first and the clean draw is separate. With shares of 10 and 30, farms get
  // 10 percent of choices, clean industry 30 percent of the other 90, so 27, and dirty industry
  // the remaining 63. The draw is skipped when farming is ruled out.
  if (!mAgByDensity.isEmpty() && s.agChance > 0 && agricultureAllowed && DrawBelow(100, draw) &&
      int32_t(draw) < s.agChance) {
    list = &mAgByDensity;
  } else if (goZoneLayer* zones = GetZoneLayer(); zones && zones->GetCheatFlag(0)) {
    // The cheat flag selects clean industry without a draw, but only after the farm draw has
    // failed or been skipped.
    list = &mCleanByDensity;
  } else if (s.clean > 0 && DrawBelow(100, draw) && int32_t(draw) < s.clean) {
    list = &mCleanByDensity;
  } else if (s.dirty < 1) {
    // With no dirty share left, a lost clean draw means nothing is built this time.
    return nullptr;
  } else {
    list = &mDirtyByDensity;
  }
  // The search stays within the drawn kind; another kind is not tried here.
  return ChooseLandUse(*list, mSearchInfo, landValue, watered);
}

const Class* goIndZoneDeveloper::findRicherLandUse(const Class* current, uint8_t landValue, bool watered) {
  const uint8_t kind = _kindOf(current);
  if (kind == kKindNone) return nullptr;
  // Replacements come from the building's own kind, so dirty industry does not become clean by
  // this path.
  return FindRicherLandUse(_byLandValue(kind), mSearchInfo, current, landValue, watered);
}

const Class* goIndZoneDeveloper::findCheaperLandUse(const Class* current, uint8_t landValue, bool watered) {
  const uint8_t kind = _kindOf(current);
  if (kind == kKindNone) return nullptr;
  return FindCheaperLandUse(_byLandValue(kind), mSearchInfo, current, landValue, watered);
}

const Class* goIndZoneDeveloper::findDenserLandUse(const Class* current, uint8_t landValue) {
  const uint8_t kind = _kindOf(current);
  if (kind == kKindNone) return nullptr;
  // Takes no water argument, so _builtCell checks for water before calling it.
  return FindDenserLandUse(_byDensity(kind), mSearchInfo, current, landValue);
}

// ---------------------------------------------------------------------------
// Growth

int32_t goIndZoneDeveloper::_demand(int32_t value) const {
  goZoneLayer* zones = GetZoneLayer();
  // Demand already filled is taken off the valve value; without a zone layer or valve the value is
  // returned unchanged.
  return value - (zones && mValve ? zones->GetFilledDemand(int32_t(mValve->GetID())) : 0);
}

int goIndZoneDeveloper::checkAreaDevRules(const sIGZRectUint32& rect, const Class* buildingClass, int demand,
                                          int valveMax) {
  // At most 3 rules are tried for one rectangle.
  return TryRules(rect, buildingClass, demand, valveMax, 3);
}

int goIndZoneDeveloper::growSomething(const sIGZPointXZUint32& cell, const Class* newClass, const Class* oldClass,
                                      uint32_t shuttle) {
  goZoneLayer* zones = GetZoneLayer();
  if (!mValve || !zones) return 0;
  const int32_t value = mValve->QueryValveValue();
  const int32_t demand = _demand(value);
  // Zero passes here, though _emptyCell already asks for more than zero before choosing a class.
  if (value < 0 || demand < 0) return 0;
  const tLandUseInfo* info = newClass ? mLandUseInfo.find(newClass) : nullptr;
  if (!info) return 0;
  const bool farm = info->kind == kKindAgriculture;
  // Farms search twice the normal distance and get no shuttle bonus.
  const uint32_t distance = farm ? 2 * uint32_t(kMaxDistFromTransport) : uint32_t(kMaxDistFromTransport) + shuttle;
  sIGZRectUint32 rect;
  // oldClass is null for an empty cell; in redevelopment it is the standing building's class, so
  // that the rectangle may take in the old building.
  zones->FindBuildableRect(rect, cell.x, cell.z, distance, info->minLandValue, oldClass, false);
  if (checkAreaDevRules(rect, newClass, demand, mValve->GetValveMax()) != 0) return 1;
  if (farm) {
    // A farm that finds no place gives way once to the best other industry.
    tCellReadings r;
    // Only land value and water are used from this reading, so a transport distance of 0 will do.
    ReadCell(cell, 0, r);
    const Class* alternative = findBestLandUse(r.landValue, false, r.watered);
    // Excluding agriculture here keeps the recursion to one level: the second call has farm false
    // and cannot reach this branch again.
    if (alternative && KindOf(alternative) != kKindAgriculture)
      return growSomething(cell, alternative, oldClass, shuttle);
  }
  return 0;
}

// ---------------------------------------------------------------------------
// The visit

tDevResult goIndZoneDeveloper::UpdateCell(const sIGZPointXZUint32& cell) {
  // Without the valve there is no demand to read.
  if (!mValve || !mCity) return kDevResult_None;
  tVisit v;
  v.shuttle = ShuttleBonus();
  unsigned month = 1, day = 1, year = 1900;
  mCity->GetDate(month, day, year);
  // The first visit in a January recomputes the limits and sets the flag; visits in other months
  // clear it for the next year. Limits already computed by SimulationBegin that January are kept.
  if (month == 1) {
    if (!mCleanRangeSet) {
      CleanRange(year, mMinCleanPct, mMaxCleanPct);
      mCleanRangeSet = true;
    }
  } else {
    mCleanRangeSet = false;
  }
  ReadCell(cell, uint32_t(kMaxDistFromTransport) + v.shuttle, v.r);
  v.air = land::AirPollution(mCity, cell.x, cell.z);
  v.water = land::WaterPollution(mCity, cell.x, cell.z);
  // These limits decide whether a new farm may start. A standing farm is judged by the separate
  // kMaxAg limits in _builtCell.
  v.agricultureAllowed = v.air <= uint32_t(kMinAgAirPollution) && v.water <= uint32_t(kMinAgWaterPollution);
  // With no occupant there is nothing to protect, so the cell counts as removable.
  v.removable = v.r.occupant ? v.r.occupant->CanSimRemove() : true;
  v.value = mValve->QueryValveValue();
  v.demand = _demand(v.value);
  v.valveMax = mValve->GetValveMax();
  v.valveMin = mValve->GetValveMin();
  // Other occupants take the empty-cell path, where growth still requires that the simulation may
  // remove them.
  if (v.r.occupant && v.r.occupant->getClass()->isA(&goBuilding::s_typeInfo))
    return _builtCell(cell, static_cast<goBuilding*>(v.r.occupant), v);
  return _emptyCell(cell, v);
}

tDevResult goIndZoneDeveloper::_emptyCell(const sIGZPointXZUint32& cell, tVisit& v) {
  const tCellReadings& r = v.r;
  // Without demand no shortage is reported, even on a cell that has no power.
  if (!(v.value > 0 && v.demand > 0)) return kDevResult_None;
  if (r.radioactive) return kDevResult_Radiation;
  if (!r.powered) return kDevResult_NoPower;
  if (!r.nearTransport) return kDevResult_NoTransport;
  // A quick test against the range of all types together. A value inside it may still suit no
  // type, which the choice below finds out.
  if (r.landValue < mMinLandValue) return kDevResult_LandValueTooLow;
  if (r.landValue > mMaxLandValue) return kDevResult_LandValueTooHigh;
  const Class* chosen = findBestLandUse(r.landValue, v.agricultureAllowed, r.watered);
  // The first choice may have drawn farming and found no fitting farm, so the choice is drawn once
  // more with farming excluded.
  if (!chosen && v.agricultureAllowed) chosen = findBestLandUse(r.landValue, false, r.watered);
  // Nothing fitted although the land value is in range: a dry cell reports missing water, a
  // watered one the land value.
  if (!chosen) return r.watered ? kDevResult_LandValueTooHigh : kDevResult_NoWater;
  // The result is not looked at, so the visit reports no problem even when the rules found no
  // place.
  if (v.removable) growSomething(cell, chosen, nullptr, v.shuttle);
  return kDevResult_None;
}

tDevResult goIndZoneDeveloper::_builtCell(const sIGZPointXZUint32& cell, goBuilding* building, tVisit& v) {
  const tCellReadings& r = v.r;
  uint32_t ax = 0, az = 0;
  building->GetLocationInCellCoords(ax, az);
  // Only the building's own location cell handles it. Otherwise a wide building would get several
  // random draws per sweep and change too fast.
  if (ax != cell.x || az != cell.z) return kDevResult_None;

  const bool prot = building->GetOccupancyStateFlag(kProtectedFlag);
  uint32_t carried = prot ? kProtectedFlag : 0;
  const goOccupant::Data* raw = building->GetAttribData();
  // The placement bits and width exist only in zone building data, so other data is treated as
  // absent, with a width of 1.
  const goZoneBuilding::Data* data =
      raw && raw->getClass()->isA(&goZoneBuilding::Data::s_typeInfo) ? static_cast<const goZoneBuilding::Data*>(raw) : nullptr;
  const bool filler = data && (data->m_placementInfo & goZoneBuilding::kFiller);
  const bool tilesNW = data && (data->m_placementInfo & goZoneBuilding::kTilesNorthWest);
  const int32_t width = data ? int32_t(data->m_cellBoundsX) : 1;
  bool refresh = false;
  if (filler) {
    const bool littered = building->GetOccupancyStateFlag(kLitteredFlag);
    const goPollutionLayer* pollution = mCity->m_pollutionLayer;
    const bool garbage = pollution && pollution->IsGarbageAccumulated(cell.x, cell.z);
    if (garbage && !littered) {
      refresh = true;
      carried |= kLitteredFlag;
    } else if (littered && !garbage) {
      // carried has no litter flag here, so rewriting the state at the end clears the mark.
      refresh = true;
    }
  }
  const Class* cls = building->getClass();
  const uint8_t density = mLandUseInfo[cls].density;
  const uint8_t minLandValue = mLandUseInfo[cls].minLandValue;
  const bool farm = cls->isA(&IndAgriculture::s_typeInfo);
  // Field tiles are filler pieces of a farm that also tile to the north-west. They need no
  // services, and where a normal building would be abandoned for radiation or pollution they are
  // removed.
  const bool agFiller = filler && tilesNW && farm;
  // Without a traffic layer the value is 2, which is neither the 1 that counts as no service nor
  // the 0 that an abandoned building needs to be occupied again.
  const uint32_t trip = mCity->m_trafficLayer ? mCity->m_trafficLayer->GetTripSuccess(ax, az) : 2;
  const uint32_t state = building->GetOccupancyState() & 0xFF;

  tDevResult result = kDevResult_None;
  const Class* newClass = nullptr;
  bool removed = false;
  auto abandon = [&](tDevResult code) {
    // The state is written with carried, so protection, and any litter mark just added, survives
    // the change.
    ChangeState(building, cell, carried | goBuildingLayer::kAbandoned);
    return code;
  };
  auto reoccupy = [&]() {
    ChangeState(building, cell, carried | goBuildingLayer::kOccupied);
    return kDevResult_None;
  };
  // Removal only of what the simulation may remove and is not protected.
  auto remove = [&](tDevResult code) {
    goBuildingLayer* buildings = mCity->GetBuildingLayer();
    // If removal is not allowed nothing changes: removed stays false and the result remains None.
    if (v.removable && !prot && buildings) {
      buildings->RemoveBuilding(building);
      removed = true;
      result = code;
    }
  };
  uint32_t draw = 0;

  if (state == goBuildingLayer::kUnderConstruction) {
    // The draw range grows with the width, so a building 2 cells wide has half the chance per
    // visit of a single-cell one and stays a site longer on average. Water is not asked for.
    if (r.powered && r.nearTransport && !r.radioactive && DrawBelow(int64_t(width) * 100, draw) &&
        draw < uint32_t(kConstructionTimeFactor))
      return reoccupy();
  } else if (state == goBuildingLayer::kAbandoned) {
    if (r.powered && r.nearTransport && trip == 0 && !r.radioactive && v.value > 0 && v.demand > 0) {
      // A protected building returns as it was, without a new class being drawn.
      if (prot) return reoccupy();
      const Class* chosen = findBestLandUse(r.landValue, v.agricultureAllowed, r.watered);
      // If the draw gives the building's own class it is reused; another class leads to
      // redevelopment below, and no class leaves it abandoned.
      if (chosen == cls) return reoccupy();
      newClass = chosen;
    }
  } else if (state == goBuildingLayer::kOccupied) {
    // A single-pass loop: break ends the checks but still reaches the litter update and
    // redevelopment below, while abandoning returns from the method and skips both.
    do {
      // 1. Radiation.
      if (r.radioactive) {
        if (!agFiller) return abandon(kDevResult_AbandonedRadiation);
        remove(kDevResult_AbandonedRadiation);
        break;
      }
      // 2. No service (field tiles need none).
      const bool noService = !r.powered || !r.nearTransport || trip == 1 || (density > 1 && !r.watered);
      if (noService && !agFiller) {
        // The chance is divided by the width. If kNoServicePercentage were 50, a building 3 cells
        // wide would be abandoned on 16 of 100 draws.
        if (width > 0 && DrawBelow(100, draw) && int64_t(draw) < kNoServicePercentage / width) {
          // Power is named before water and water before transport, so a failed trip is reported
          // as no transport only when the other two are in order.
          if (!r.powered) return abandon(kDevResult_AbandonedNoPower);
          if (!r.watered && density > 1) return abandon(kDevResult_AbandonedNoWater);
          return abandon(kDevResult_AbandonedNoTransport);
        }
        // A building that survives the draw is still without service, so it skips the demand and
        // redevelopment checks on this visit.
        break;
      }
      // 3. Farming pollution.
      if (farm && (v.air > uint32_t(kMaxAgAirPollution) || v.water > uint32_t(kMaxAgWaterPollution))) {
        if (!agFiller) return abandon(kDevResult_AbandonedPollution);
        remove(kDevResult_AbandonedPollution);
        break;
      }
      // 4. Negative demand (an empty range fails the test).
      if (v.value < 0 && DrawBelow(-int64_t(v.valveMin), draw) && width > 0 &&
          int64_t(draw) < int64_t(-v.demand) / width && !agFiller)
        return abandon(kDevResult_AbandonedNoDemand);
      // 5. Land value fallen: a cheaper type of the kind, else leave. A
      // protected building is never replaced, so it looks for none.
      if (r.landValue < minLandValue / 2) {
        // Reached when the land value is below half the type's minimum: a minimum of 61 halves to
        // 30, so 29 triggers it and 30 does not.
        const Class* cheaper = prot ? nullptr : findCheaperLandUse(cls, r.landValue, r.watered);
        // Losing this draw does not keep the building: control goes on to removal or abandonment.
        if (cheaper && DrawBelow(100, draw) && int32_t(draw) < kLowerLandValueRedevelopmentPct) {
          newClass = cheaper;
          break;
        }
        // Wider than agFiller: all farm filler is meant here, whether or not it tiles to the
        // north-west.
        if (filler && farm) {
          remove(kDevResult_AbandonedLandValue);
          break;
        }
        return abandon(kDevResult_AbandonedLandValue);
      }
      // 6. Richer: a found type ends the sub-steps whatever its draw.
      if (!prot && v.value > 0) {
        if (const Class* richer = findRicherLandUse(cls, r.landValue, r.watered)) {
          if (DrawBelow(100, draw) && int32_t(draw) < kHigherLandValueRedevelopmentPct) newClass = richer;
          break;
        }
      }
      // 7. Denser, or now and then rebuilt as itself.
      if (r.watered && !prot && v.value > 0 && width > 0 && DrawBelow(v.valveMax / width, draw)) {
        if (int64_t(v.demand) > int64_t(draw)) {
          const Class* denser = findDenserLandUse(cls, r.landValue);
          // A second draw limits how often a denser type that was found is used; losing it leaves
          // the building as it is.
          if (denser && DrawBelow(100, draw) && int32_t(draw) < kHigherDensityRedevelopmentPct) newClass = denser;
        } else if (DrawBelow(10000, draw) && int32_t(draw) < kAnarchyFactor) {
          // Rebuilding as the same class happens on kAnarchyFactor of 10000 draws, and only after
          // demand has lost the draw above.
          newClass = cls;
        }
      }
    } while (false);
  }

  // 6. The litter mark follows the garbage on the cell.
  if (refresh && !removed) ChangeState(building, cell, carried | state);
  // 7. Redevelopment over a rectangle that may take in the old building.
  if (newClass && !removed && v.removable && r.powered && r.nearTransport && !r.radioactive)
    growSomething(cell, newClass, cls, v.shuttle);
  // Abandonment has already returned its own code, so this is None unless remove stored one.
  // Redevelopment is not reported, whether or not it found a place.
  return result;
}

}  // namespace Tarnwick
