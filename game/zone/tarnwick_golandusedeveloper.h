// The machinery the residential and commercial developers share: land-use
// tables from the BuildingType children, the demand valve, the handling of
// empty and built cells and the growth step. The two developers differ
// only in the constants of tLandUseTuning (valve, service percentage,
// transport distance, rules asked per growth step).
#pragma once

#include "game/sim/tarnwick_govalve.h"
#include "game/zone/tarnwick_gozonedeveloper.h"

namespace Tarnwick {

class goValve;

struct tLandUseTuning {
  const Class* kind;         // the zone-building class every BuildingType must derive from
  e_ValveId valve;
  const char* valveMissing;  // logged by SimulationBegin
  int32_t noServicePercentage;
  int32_t maxDistFromTransport;
  int32_t constructionTimeFactor;
  int32_t higherLandValueRedevelopmentPct;
  int32_t lowerLandValueRedevelopmentPct;
  int32_t higherDensityRedevelopmentPct;
  int32_t anarchyFactor;
  uint32_t maxRulesTried;
};

// Not registered: goResZoneDeveloper and goComZoneDeveloper are.
class goLandUseDeveloper : public goZoneDeveloper {
public:
  explicit goLandUseDeveloper(const tLandUseTuning& tuning) : m_tuning(tuning) {}

  // Binds the tuning's valve; false without a valve layer or the valve (logged).
  bool SimulationBegin() override;
  // 0 without a bound valve.
  tDevResult UpdateCell(const sIGZPointXZUint32& cell) override;
  // Sets the rule's mMaxDistFromTransport to the tuning's distance; true.
  bool AddRule(goDeveloperRule* rule) override;
  // Registers the BuildingType children (bad entries warned); true.
  bool _Init(bool flag) override;
  // Empties the tables (the band limits stay); true.
  bool _Shutdown() override;

  void AddBuildingType(const Class* buildingClass, uint8_t density, uint8_t maxLandValue, uint8_t minLandValue);
  int growSomething(const sIGZPointXZUint32& cell, const Class* newClass, const Class* oldClass, uint32_t maxDistance);
  int checkAreaDevRules(const sIGZRectUint32& rect, const Class* buildingClass, int demand, int valveMax);
  const Class* findRicherLandUse(const Class* cls, uint8_t landValue, bool watered);
  const Class* findCheaperLandUse(const Class* cls, uint8_t landValue, bool watered);
  const Class* findDenserLandUse(const Class* cls, uint8_t landValue);

  const tLandUseTuning& Tuning() const { return m_tuning; }
  goValve* GetValve() const { return mValve; }

  tLandUseMultiMap mLandUseByLandValue;
  tLandUseMultiMap mLandUseByDensity;
  tLandUseInfoMap mLandUseInfo;
  uint8_t mMinLandValue = 255;
  uint8_t mMaxLandValue = 0;
  goValve* mValve = nullptr;  // not owned; bound by SimulationBegin

private:
  // The growth step: growSomething when the site may be built on.
  void _grow(const sIGZPointXZUint32& cell, const Class* newClass, const Class* oldClass, uint32_t maxDistance,
             bool removable, const tCellReadings& r);
  tDevResult _updateBuilt(const sIGZPointXZUint32& cell, goBuilding* b, const tCellReadings& r, uint32_t maxDistance,
                          int32_t value, int32_t demand);

  const tLandUseTuning& m_tuning;
};

// The tuning constants of a land-use developer class (class statics),
// its tuning record and its constructor; the constants that the residential
// and commercial developers share are the same for both.
#define TW_LAND_USE_DEVELOPER(X, NO_SERVICE_PCT, MAX_DIST, MAX_RULES)          \
public:                                                                        \
  static constexpr int32_t kNoServicePercentage = NO_SERVICE_PCT;              \
  static constexpr int32_t kMaxDistFromTransport = MAX_DIST;                   \
  static constexpr int32_t kConstructionTimeFactor = 150;                      \
  static constexpr int32_t kHigherLandValueRedevelopmentPct = 30;              \
  static constexpr int32_t kLowerLandValueRedevelopmentPct = 30;               \
  static constexpr int32_t kHigherDensityRedevelopmentPct = 30;                \
  static constexpr int32_t kAnarchyFactor = 10;                                \
  static constexpr uint32_t kMaxRulesTried = MAX_RULES;                        \
  static const tLandUseTuning kTuning;                                         \
  typedef goZoneDeveloper::tLandUseInfo tLandUseInfo;                          \
  X() : goLandUseDeveloper(kTuning) {}

// Registers X and defines its tuning: the zone-building class KIND its
// types must derive from, its valve and the text logged when it is missing.
#define TW_LAND_USE_DEVELOPER_IMPL(X, KIND, VALVE, VALVE_MISSING)                                                  \
  HX_CLASS_IMPL_EX(X, #X, &Tarnwick::s_typeInfo, &goZoneDeveloper::s_typeInfo, HX_ALLOC, 0) {}                      \
  const tLandUseTuning X::kTuning = {&KIND::s_typeInfo,                                                            \
                                     VALVE,                                                                        \
                                     VALVE_MISSING,                                                                \
                                     kNoServicePercentage,                                                         \
                                     kMaxDistFromTransport,                                                        \
                                     kConstructionTimeFactor,                                                      \
                                     kHigherLandValueRedevelopmentPct,                                             \
                                     kLowerLandValueRedevelopmentPct,                                              \
                                     kHigherDensityRedevelopmentPct,                                               \
                                     kAnarchyFactor,                                                               \
                                     kMaxRulesTried};

}  // namespace Tarnwick
