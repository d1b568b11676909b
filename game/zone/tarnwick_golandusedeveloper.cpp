// The residential and commercial developers' shared machinery: the land-use
// tables from the BuildingType children, the valve, the visit of an empty
// or built cell, the class searches and the growth step.
#include "game/zone/tarnwick_golandusedeveloper.h"

#include "game/building/tarnwick_gobuilding.h"
#include "game/building/tarnwick_gozonebuilding.h"
#include "game/city/tarnwick_gocity.h"
#include "game/land/tarnwick_gozonelayer.h"
#include "game/net/tarnwick_gotrafficlayer.h"
#include "game/sim/tarnwick_gopollutionlayer.h"
#include "game/sim/tarnwick_govalvelayer.h"
#include "game/zone/tarnwick_godeveloperrule.h"
#include "platform/log/logServer.h"

namespace Tarnwick {

namespace {
// The state is the low byte of the occupancy word and its flags are kept in the same word, so a
// visit masks with 0xFF to read the state and ORs the flags back in whenever it writes one.
constexpr uint32_t kStateOccupied = 1, kStateAbandoned = 2, kStateUnderConstruction = 4;
}

// ---------------------------------------------------------------------------
// Life cycle

bool goLandUseDeveloper::SimulationBegin() {
  goValveLayer* valves = mCity ? mCity->m_valveLayer : nullptr;
  if (!valves) return false;
  goValve* valve = nullptr;
  // The lookup goes through a local, so a failed start leaves mValve as it was. Until a start has
  // succeeded it is null, and UpdateCell then answers None for each cell.
  if (!valves->GetValvePointer(m_tuning.valve, &valve) || !valve) {
    TW_LOG_ERROR("%s\f", m_tuning.valveMissing);
    return false;
  }
  mValve = valve;
  return true;
}

bool goLandUseDeveloper::AddRule(goDeveloperRule* rule) {
  // The rule gets the plain tuning distance, while UpdateCell adds the shuttle bonus to the same
  // figure for its own search. A null rule is accepted and ignored.
  if (rule) rule->mMaxDistFromTransport = m_tuning.maxDistFromTransport;
  return true;
}

bool goLandUseDeveloper::_Init(bool) {
  // A second start (the zone layer binds its developers again) rebuilds the
  // tables instead of registering every type twice.
  goLandUseDeveloper::_Shutdown();
  const char* name = getName() ? getName() : "?";
  int index = 0;
  // The index also advances past skipped types, so the number in a warning is the entry's position
  // among the BuildingType children.
  for (BuildingType* t = findChild<BuildingType>(); t; t = findChild<BuildingType>(t), ++index) {
    const Class* cls = t->mBuildingClass;
    if (!cls || !cls->isA(m_tuning.kind)) {
      TW_LOG_WARNING(
          "%s: ^Y'%s' BuildingType %d: the BuildingClass is %s, not a %s class; the type is skipped.^^\f",
          getClass()->getScopedName(), name, index, cls ? cls->getScopedName() : "unknown", m_tuning.kind->getScopedName());
      continue;
    }
    const int32_t low = t->mLandValue[0], high = t->mLandValue[1];
    // A bad band is only warned about; unlike a wrong class, it does not skip the type.
    if (low < 0 || low > 255 || high < 0 || high > 255 || low > high)
      TW_LOG_WARNING("%s: ^Y'%s' BuildingType %d (%s): LandValue %d %d is not a band in 0-255.^^\f",
                              getClass()->getScopedName(), name, index, cls->getScopedName(), low, high);
    if (mLandUseInfo.contains(cls))
      TW_LOG_WARNING("%s: ^Y'%s' BuildingType %d: %s is registered twice; the later band counts.^^\f",
                              getClass()->getScopedName(), name, index, cls->getScopedName());
    const uint8_t lo8 = uint8_t(low), hi8 = uint8_t(high);
    // The limits span the bands of all registered types: 20-60 and 90-120 give 20-120. A land
    // value of 75 therefore passes the quick test in UpdateCell and is left to ChooseLandUse.
    if (lo8 < mMinLandValue) mMinLandValue = lo8;
    if (hi8 > mMaxLandValue) mMaxLandValue = hi8;
    // The upper limit goes before the lower one. Both are uint8_t, so swapped arguments would
    // compile unnoticed.
    AddBuildingType(cls, uint8_t(t->mDensity), hi8, lo8);
  }
  return true;
}

bool goLandUseDeveloper::_Shutdown() {
  mLandUseByLandValue.clear();
  mLandUseByDensity.clear();
  mLandUseInfo.clear();
  // An inverted band lets the first registered type set both limits. While no type is registered,
  // a land value below 255 is reported as too low and 255 as too high.
  mMinLandValue = 255;
  mMaxLandValue = 0;
  return true;
}

void goLandUseDeveloper::AddBuildingType(const Class* buildingClass, uint8_t density, uint8_t maxLandValue,
                                         uint8_t minLandValue) {
  AddLandUse(mLandUseByLandValue, mLandUseByDensity, mLandUseInfo, buildingClass, density, maxLandValue, minLandValue);
}

const Class* goLandUseDeveloper::findRicherLandUse(const Class* cls, uint8_t landValue, bool watered) {
  return FindRicherLandUse(mLandUseByLandValue, mLandUseInfo, cls, landValue, watered);
}
const Class* goLandUseDeveloper::findCheaperLandUse(const Class* cls, uint8_t landValue, bool watered) {
  return FindCheaperLandUse(mLandUseByLandValue, mLandUseInfo, cls, landValue, watered);
}
// Takes no water state, unlike the two searches by land value, so the caller must check for water
// first, as _updateBuilt does.
const Class* goLandUseDeveloper::findDenserLandUse(const Class* cls, uint8_t landValue) {
  return FindDenserLandUse(mLandUseByDensity, mLandUseInfo, cls, landValue);
}

// ---------------------------------------------------------------------------
// Growth

int goLandUseDeveloper::checkAreaDevRules(const sIGZRectUint32& rect, const Class* buildingClass, int demand,
                                          int valveMax) {
  return TryRules(rect, buildingClass, demand, valveMax, m_tuning.maxRulesTried);
}

int goLandUseDeveloper::growSomething(const sIGZPointXZUint32& cell, const Class* newClass, const Class* oldClass,
                                      uint32_t maxDistance) {
  goZoneLayer* zones = GetZoneLayer();
  const tLandUseInfo* info = newClass ? mLandUseInfo.find(newClass) : nullptr;
  if (!info || !zones || !mValve) return 0;
  sIGZRectUint32 rect;
  zones->FindBuildableRect(rect, cell.x, cell.z, maxDistance, info->minLandValue, oldClass, false);
  // What the city still wants is the valve's value less the demand already filled: 500 with 420
  // filled leaves 80.
  const int32_t demand = mValve->QueryValveValue() - zones->GetFilledDemand(mValve->GetID());
  return checkAreaDevRules(rect, newClass, demand, mValve->GetValveMax());
}

void goLandUseDeveloper::_grow(const sIGZPointXZUint32& cell, const Class* newClass, const Class* oldClass,
                               uint32_t maxDistance, bool removable, const tCellReadings& r) {
  // Both callers have already ruled out missing power, missing transport and radiation when they
  // get here, so removable is the test still open. The result of the growth is dropped, and a
  // visit does not report whether anything was built.
  if (removable && r.powered && r.nearTransport && !r.radioactive) growSomething(cell, newClass, oldClass, maxDistance);
}

// ---------------------------------------------------------------------------
// A visit

tDevResult goLandUseDeveloper::UpdateCell(const sIGZPointXZUint32& cell) {
  goZoneLayer* zones = GetZoneLayer();
  if (!mValve || !zones) return kDevResult_None;
  const uint32_t maxDistance = uint32_t(m_tuning.maxDistFromTransport) + ShuttleBonus();
  tCellReadings r;
  ReadCell(cell, maxDistance, r);
  const int32_t value = mValve->QueryValveValue();
  const int32_t demand = value - zones->GetFilledDemand(mValve->GetID());
  // Built cells branch off before the demand tests below, because a building must also react to
  // negative demand.
  if (goBuilding* b = hxCast<goBuilding>(r.occupant)) return _updateBuilt(cell, b, r, maxDistance, value, demand);

  const bool removable = !r.occupant || r.occupant->CanSimRemove();
  // Filled demand is no error: a value of 300 with 300 filled gives None, while a value of -50
  // gives NegativeDemand.
  if (!(value > 0 && demand > 0)) return value < 0 ? kDevResult_NegativeDemand : kDevResult_None;
  if (r.radioactive) return kDevResult_Radiation;
  if (!r.powered) return kDevResult_NoPower;
  if (!r.nearTransport) return kDevResult_NoTransport;
  if (r.landValue < mMinLandValue) return kDevResult_LandValueTooLow;
  if (r.landValue > mMaxLandValue) return kDevResult_LandValueTooHigh;
  const Class* chosen = ChooseLandUse(mLandUseByDensity, mLandUseInfo, r.landValue, r.watered);
  // The search takes the water state into account, so an empty answer on a dry cell is put down to
  // water and on a watered cell to the building types.
  if (!chosen) return r.watered ? kDevResult_NoBuildingType : kDevResult_NoWater;
  _grow(cell, chosen, nullptr, maxDistance, removable, r);
  return kDevResult_None;
}

tDevResult goLandUseDeveloper::_updateBuilt(const sIGZPointXZUint32& cell, goBuilding* b, const tCellReadings& r,
                                            uint32_t maxDistance, int32_t value, int32_t demand) {
  uint32_t ax = 0, az = 0;
  b->GetLocationInCellCoords(ax, az);
  // Only the visit to the building's own location cell handles it. Otherwise a wide building would
  // take its random draws once for every cell it covers.
  if (ax != cell.x || az != cell.z) return kDevResult_None;

  const goOccupant::Data* data = static_cast<const goOccupant::Data*>(b->getData());
  const goZoneBuilding::Data* zd =
      hxIsA<goZoneBuilding::Data>(data) ? static_cast<const goZoneBuilding::Data*>(data) : nullptr;
  const int64_t width = zd ? zd->m_cellBoundsX : 1;
  const bool filler = zd && (zd->m_placementInfo & goZoneBuilding::kFiller);
  const Class* cls = b->getClass();
  const uint8_t density = mLandUseInfo[cls].density;
  const tLandUseInfo own = mLandUseInfo[cls];
  const goTrafficLayer* traffic = mCity->m_trafficLayer;
  // Without a traffic layer the value 2 matches neither test below: it does not count as a failed
  // trip (1) that empties a building, nor as the success (0) that an abandoned one needs.
  const uint32_t trip = traffic ? traffic->GetTripSuccess(ax, az) : 2;
  const uint32_t stateWord = b->GetOccupancyState();
  const uint32_t state = stateWord & 0xFF;
  const bool isProtected = (stateWord & kProtectedFlag) != 0;
  const bool removable = b->CanSimRemove();
  // The new word starts from the protected flag alone; other bits of the old word are not carried
  // over.
  uint32_t flags = stateWord & kProtectedFlag;

  // Litter shows on filler pieces while garbage lies on the cell.
  bool litterChange = false;
  if (filler) {
    const goPollutionLayer* pollution = mCity->m_pollutionLayer;
    const bool garbage = pollution && pollution->IsGarbageAccumulated(cell.x, cell.z);
    const bool littered = (stateWord & kLitteredFlag) != 0;
    // Only the flag gained here goes with a state change.
    if (garbage && !littered) flags |= kLitteredFlag;
    // True in both directions. When the garbage has gone, flags lacks the litter bit, so the
    // closing step clears it.
    litterChange = garbage != littered;
  }

  const Class* redevelop = nullptr;
  uint32_t draw = 0;
  switch (state) {
    case kStateUnderConstruction:
      // Wider buildings take longer. With the factor of 150, width 1 draws from 0-99 and finishes
      // at once, width 2 has 150 chances in 200, and width 3 has 150 in 300.
      if (r.powered && r.nearTransport && !r.radioactive && DrawBelow(width * 100, draw) &&
          draw < uint32_t(m_tuning.constructionTimeFactor)) {
        ChangeState(b, cell, flags | kStateOccupied);
        return kDevResult_None;
      }
      break;

    case kStateOccupied: {
      if (r.radioactive) {
        ChangeState(b, cell, flags | kStateAbandoned);
        return kDevResult_AbandonedRadiation;
      }
      // Only classes with a density above 1 depend on water.
      const bool noWater = !r.watered && density > 1;
      if (!r.powered || !r.nearTransport || trip == 1 || noWater) {
        // A footprint of width 0 has no chance to divide: the branch fails.
        if (width >= 1 && DrawBelow(100, draw) && int64_t(draw) < m_tuning.noServicePercentage / width) {
          ChangeState(b, cell, flags | kStateAbandoned);
          // Power is named before water and water before transport, so a failed trip is reported
          // as missing transport.
          return !r.powered ? kDevResult_AbandonedNoPower
                 : noWater  ? kDevResult_AbandonedNoWater
                            : kDevResult_AbandonedNoTransport;
        }
        break;
      }
      // The chance grows with the shortfall and shrinks with the width. With a valve minimum of
      // -2000, a demand of -600 and width 2, the draw must fall below 300 out of 2000.
      if (value < 0 && width >= 1 && DrawBelow(-int64_t(mValve->GetValveMin()), draw) &&
          int64_t(draw) < (-int64_t(demand)) / width) {
        ChangeState(b, cell, flags | kStateAbandoned);
        return kDevResult_AbandonedNoDemand;
      }
      // An occupied building tolerates land down to half its class minimum, rounded down: with a
      // minimum of 41, a value of 20 is kept and 19 is not.
      if (r.landValue < own.minLandValue / 2) {
        // A protected building is never replaced, not even by a cheaper class.
        const Class* cheaper = isProtected ? nullptr : findCheaperLandUse(cls, r.landValue, r.watered);
        // Losing this draw does not spare the building; it falls through to abandonment in the
        // same visit.
        if (cheaper && DrawBelow(100, draw) && draw < uint32_t(m_tuning.lowerLandValueRedevelopmentPct)) {
          redevelop = cheaper;
          break;
        }
        ChangeState(b, cell, flags | kStateAbandoned);
        return kDevResult_AbandonedLandValue;
      }
      if (!isProtected && value > 0) {
        if (const Class* richer = findRicherLandUse(cls, r.landValue, r.watered)) {
          // Once a richer class exists the visit ends here, whether or not the draw succeeds, so a
          // denser class is tried only when there is no richer one.
          if (DrawBelow(100, draw) && draw < uint32_t(m_tuning.higherLandValueRedevelopmentPct)) redevelop = richer;
          break;
        }
      }
      // High demand and width both favour this branch. With a value of 500 and a valve maximum of
      // 2000, width 1 passes the next test for 500 of 2000 draws and width 2 for 500 of 1000.
      if (r.watered && !isProtected && value > 0 && width >= 1 &&
          DrawBelow(int64_t(mValve->GetValveMax()) / width, draw)) {
        if (int64_t(value) > int64_t(draw)) {
          const Class* denser = findDenserLandUse(cls, r.landValue);
          if (denser && DrawBelow(100, draw) && draw < uint32_t(m_tuning.higherDensityRedevelopmentPct))
            redevelop = denser;
        } else if (DrawBelow(10000, draw) && draw < uint32_t(m_tuning.anarchyFactor)) {
          redevelop = cls;
        }
      }
      break;
    }

    case kStateAbandoned:
      if (r.powered && r.nearTransport && trip == 0 && !r.radioactive && value > 0 && demand > 0) {
        // A protected building is taken back into use as it stands, without asking whether another
        // class would suit the land better.
        if (isProtected) {
          ChangeState(b, cell, flags | kStateOccupied);
          return kDevResult_None;
        }
        const Class* best = ChooseLandUse(mLandUseByDensity, mLandUseInfo, r.landValue, r.watered);
        if (best == cls) {
          ChangeState(b, cell, flags | kStateOccupied);
          return kDevResult_None;
        }
        // best may be null here; the building then simply stays abandoned.
        redevelop = best;
      }
      break;

    default:
      break;
  }

  // The closing step.
  if (litterChange) ChangeState(b, cell, flags | state);
  if (redevelop) _grow(cell, redevelop, cls, maxDistance, removable, r);
  return kDevResult_None;
}

}  // namespace Tarnwick
