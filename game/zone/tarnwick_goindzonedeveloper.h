// The industrial zone buildings (the abstract Industrial, its dirty and clean
// kinds with three densities each, and agriculture; a building's kind is its
// ancestry, and low-density industry never needs water) and the industrial
// zone developer of the "IndLow", "IndMed" and "IndHigh" slots.
//
// The developer draws the kind before the type: agriculture where air and
// water are clean enough and a percentage draw passes, else clean industry
// with a share that follows the workforce's education within a range that
// widens with the calendar year, else dirty industry; ordinances shift the
// shares. Standing industry is completed, abandoned, re-occupied and
// redeveloped within its kind; farm fields are removed rather than abandoned.
#pragma once

#include <cstdint>

#include "game/zone/tarnwick_gozonedeveloper.h"
#include "game/zone/tarnwick_zonebuildingclass.h"

namespace Tarnwick {

TW_ZONE_BUILDING(Industrial, goZoneBuilding, )
TW_ZONE_BUILDING(IndDirty, Industrial, )
TW_ZONE_BUILDING(IndClean, Industrial, )
TW_ZONE_BUILDING(IndDirtyLowD, IndDirty, TW_NO_WATER)
TW_ZONE_BUILDING(IndDirtyMedD, IndDirty, )
TW_ZONE_BUILDING(IndDirtyHighD, IndDirty, )
TW_ZONE_BUILDING(IndCleanLowD, IndClean, TW_NO_WATER)
TW_ZONE_BUILDING(IndCleanMedD, IndClean, )
TW_ZONE_BUILDING(IndCleanHighD, IndClean, )
TW_ZONE_BUILDING(IndAgriculture, Industrial, )

class goValve;
class goOrdinanceLayer;

class goIndZoneDeveloper : public goZoneDeveloper {
  HX_CLASS(goIndZoneDeveloper)
public:
  // The kinds of industry, as stored in tLandUseInfo::kind.
  enum : uint8_t { kKindClean = 0, kKindDirty = 1, kKindAgriculture = 2, kKindNone = 0xFF };

  // The land-use facts of one industrial class. The band bytes stand the
  // other way round from the shared record: low end first.
  struct tLandUseInfo {
    uint8_t density = 0;
    uint8_t minLandValue = 0;
    uint8_t maxLandValue = 0;
    uint8_t kind = 0;
  };
  typedef Map<const Class*, tLandUseInfo, Less<const Class*>, MEM_MAIN> tIndLandUseInfoMap;

  // The ordinances the kind choice reads.
  struct tOrdinances {
    bool cleanAir = false, touristPromotion = false, conservationCorps = false, indPolluteFee = false,
         cleanIndAssoc = false, electronicsIncentive = false, aerospaceIncentive = false,
         electronicsJobFair = false, biotechIncentive = false, publicAccessCable = false, lawnChemBan = false,
         farmersMarket = false;
  };
  // The shares of one kind choice: the agriculture chance, the clean share
  // (drawn against) and the dirty share (a gate only), percent.
  struct tShares {
    int32_t agChance = 0;
    int32_t clean = 0;
    int32_t dirty = 0;
  };

  static const int32_t kNoServicePercentage = 30;
  static const int32_t kMaxDistFromTransport = 4;
  static const int32_t kConstructionTimeFactor = 150;
  static const int32_t kHigherLandValueRedevelopmentPct = 30;
  static const int32_t kLowerLandValueRedevelopmentPct = 10;
  static const int32_t kHigherDensityRedevelopmentPct = 30;
  static const int32_t kAnarchyFactor = 10;
  static const int32_t kMinCleanIndFlatYear = 2100;
  static const uint8_t kMinMinCleanInd = 0;
  static const uint8_t kMaxMinCleanInd = 1;
  static const int32_t kMaxCleanIndFlatYear = 2200;
  static const uint8_t kMinMaxCleanInd = 1;
  static const uint8_t kMaxMaxCleanInd = 100;
  static const int32_t kPctChanceAg = 90;
  static const int32_t kMinAgAirPollution = 450;
  static const int32_t kMinAgWaterPollution = 450;
  static const int32_t kMaxAgAirPollution = 451;
  static const int32_t kMaxAgWaterPollution = 451;
  static const uint8_t kCleanAirOrdEffect = 3;
  static const uint8_t kTouristPromotionOrdEffect = 3;
  static const uint8_t kConservationCorpsOrdEffect = 4;
  static const uint8_t kIndPolluteFeeOrdEffect = 4;
  static const uint8_t kCleanIndAssocOrdEffect = 2;
  static const uint8_t kElectronicsIncentiveOrdEffect = 3;
  static const uint8_t kAerospaceIncentiveOrdEffect = 4;
  static const uint8_t kElectronicsJobFairOrdEffect = 5;
  static const uint8_t kBiotechIncentiveOrdEffect = 4;
  static const uint8_t kPublicAccessCableOrdEffect = 2;
  static const uint8_t kLawnChemBanOrdEffect = 10;
  static const uint8_t kFarmersMarketOrdEffect = 10;

  goIndZoneDeveloper();
  ~goIndZoneDeveloper() override;

  // --- pure computations --------------------------------------------------------
  // The clean range of a calendar year (a year before 1900 counts as 1900).
  static void CleanRange(uint32_t year, uint8_t& minCleanPct, uint8_t& maxCleanPct);
  // The shares of a kind choice from the workforce EQ, the clean range and
  // the ordinances, in the order the ordinances apply.
  static tShares ComputeShares(int32_t eq, uint8_t minCleanPct, uint8_t maxCleanPct, const tOrdinances& ord);
  // The kind of a class by ancestry; kKindNone for a class of no kind.
  static uint8_t KindOf(const Class* cls);

  // --- goZoneDeveloper -------------------------------------------------------------
  // Binds the industrial valve (false, logged, without it) and computes the
  // clean range unless it is set.
  bool SimulationBegin() override;
  // 0 without a bound valve.
  tDevResult UpdateCell(const sIGZPointXZUint32& cell) override;
  bool AddRule(goDeveloperRule* rule) override;
  // Registers the building types in child order; false (logged, naming the
  // child) at the first type whose class is of no industrial kind.
  bool _Init(bool flag) override;
  bool _Shutdown() override;

  // --- tables and choices ------------------------------------------------------------
  void AddBuildingType(const Class* buildingClass, uint8_t density, uint8_t kind, uint8_t maxLandValue,
                       uint8_t minLandValue);
  // Draws the kind and answers the best type of it for the land value, or null.
  const Class* findBestLandUse(uint8_t landValue, bool agricultureAllowed, bool watered);
  int growSomething(const sIGZPointXZUint32& cell, const Class* newClass, const Class* oldClass, uint32_t shuttle);
  int checkAreaDevRules(const sIGZRectUint32& rect, const Class* buildingClass, int demand, int valveMax);
  const Class* findRicherLandUse(const Class* current, uint8_t landValue, bool watered);
  const Class* findCheaperLandUse(const Class* current, uint8_t landValue, bool watered);
  const Class* findDenserLandUse(const Class* current, uint8_t landValue);
  // Recomputes the clean range from the city's year.
  void UpdateCleanRange();

  const tIndLandUseInfoMap& GetLandUseInfo() const { return mLandUseInfo; }
  uint8_t GetMinLandValue() const { return mMinLandValue; }
  uint8_t GetMaxLandValue() const { return mMaxLandValue; }
  uint8_t GetMinCleanPct() const { return mMinCleanPct; }
  uint8_t GetMaxCleanPct() const { return mMaxCleanPct; }
  bool IsCleanRangeSet() const { return mCleanRangeSet; }
  goValve* GetValve() const { return mValve; }

private:
  // The readings of a visit beyond the shared ones.
  struct tVisit {
    tCellReadings r;
    uint32_t shuttle = 0;
    uint32_t air = 0;
    uint32_t water = 0;
    bool agricultureAllowed = false;
    bool removable = true;
    int32_t value = 0;
    int32_t demand = 0;
    int32_t valveMax = 0;
    int32_t valveMin = 0;
  };
  tDevResult _emptyCell(const sIGZPointXZUint32& cell, tVisit& v);
  tDevResult _builtCell(const sIGZPointXZUint32& cell, goBuilding* building, tVisit& v);
  tOrdinances _ordinances() const;
  int32_t _demand(int32_t value) const;
  tLandUseMultiMap& _byLandValue(uint8_t kind);
  tLandUseMultiMap& _byDensity(uint8_t kind);
  // The kind of a registered class (kKindNone when unregistered).
  uint8_t _kindOf(const Class* cls) const;

  tLandUseMultiMap mCleanByLandValue;
  tLandUseMultiMap mCleanByDensity;
  tLandUseMultiMap mDirtyByLandValue;
  tLandUseMultiMap mDirtyByDensity;
  tLandUseMultiMap mAgByLandValue;
  tLandUseMultiMap mAgByDensity;
  tIndLandUseInfoMap mLandUseInfo;
  // The same facts in the shared record for the shared searches.
  tLandUseInfoMap mSearchInfo;
  uint8_t mMinLandValue;
  uint8_t mMaxLandValue;
  goValve* mValve;
  uint8_t mMinCleanPct;
  uint8_t mMaxCleanPct;
  bool mCleanRangeSet;
};

}  // namespace Tarnwick
