// The base of the zone developers: children of the zone layer, one per zone
// type, that the daily development pass hands each zoned cell to. A
// developer owns its BuildingType children (which classes it may grow, with
// density and land-value band) and its goDeveloperRule children (which lay
// the buildings). The residential, commercial, industrial, port and landfill
// developers derive from it; the base develops nothing.
//
// Shared with every developer (the industrial one included): the land-use
// records and tables with their searches, the rule draw of the growth step,
// the readings of a visit and the re-placing of a building in a new state.
// These signatures are stable; new helpers are only added.
#pragma once

#include <cstdint>

#include "common/Map.h"
#include "engine/game/GameObject.h"
#include "game/core/Tarnwick.h"
#include "game/occupant/sIGZRectUint32.h"
#include "platform/object/objNode.h"

namespace Tarnwick {

class goCity;
class goBuilding;
class goOccupant;
class goDeveloperRule;
class goZoneLayer;

// A cell (x, z) of the city grid.
struct sIGZPointXZUint32 {
  uint32_t x = 0;
  uint32_t z = 0;
};

// A developer's verdict on a cell: 0 nothing to record, 1 to 8 abandonment
// results, 9 to 18 undeveloped results; 19 and above are not recorded.
typedef int32_t tDevResult;

class goZoneDeveloper : public GameObject {
  HX_CLASS(goZoneDeveloper)
public:
  class BuildingType;

  // The development results (goZoneLayer records 1 to 18).
  enum : tDevResult {
    kDevResult_None = 0,
    kDevResult_AbandonedRadiation = 1,
    kDevResult_AbandonedLandValue = 2,
    kDevResult_AbandonedNoDemand = 3,
    kDevResult_AbandonedNoPower = 4,
    kDevResult_AbandonedNoWater = 5,
    kDevResult_AbandonedNoTransport = 6,
    kDevResult_AbandonedPollution = 7,
    kDevResult_NoSite = 9,
    kDevResult_Radiation = 10,
    kDevResult_LandValueTooLow = 11,
    kDevResult_LandValueTooHigh = 12,
    kDevResult_NegativeDemand = 13,
    kDevResult_NoPower = 14,
    kDevResult_NoWater = 15,
    kDevResult_NoTransport = 16,
    kDevResult_NoSeaportSite = 17,
    kDevResult_NoBuildingType = 18,
  };

  // Bits of the occupancy-state word a developer carries over when it
  // re-places a building (littered, never replaced).
  static constexpr uint32_t kLitteredFlag = 0x100;
  static constexpr uint32_t kProtectedFlag = 0x200;

  // The land-use facts of one registered building class (bytes).
  struct tLandUseInfo {
    uint8_t density = 0;
    uint8_t maxLandValue = 0;
    uint8_t minLandValue = 0;
  };
  // Classes keyed by band start or density: ascending keys, equal keys in
  // registration order.
  typedef MultiMap<uint32_t, const Class*, Less<uint32_t>, MEM_MAIN> tLandUseMultiMap;
  // Reading a class that has no entry with operator[] inserts a zero entry.
  typedef Map<const Class*, tLandUseInfo, Less<const Class*>, MEM_MAIN> tLandUseInfoMap;

  goZoneDeveloper() : mCity(nullptr) {}

  // Sets mCity, then for every child rule in child order AddRule(rule) and
  // rule->Init(city); the first rule that fails stops here (false, later
  // rules untouched, _Init not run). Otherwise answers _Init(flag).
  bool Init(goCity* city, bool flag);
  // _Shutdown(); when it fails, false with the rules left as they are;
  // otherwise every child rule's Shutdown() and true.
  bool Shutdown();

  // Binds what the simulation needs (valves); false stops the zone layer's start.
  virtual bool SimulationBegin() { return true; }
  // One development step for one cell; the base records nothing (0).
  virtual tDevResult UpdateCell(const sIGZPointXZUint32& cell);
  // Configures a child rule before its Init (the result is not looked at).
  virtual bool AddRule(goDeveloperRule* rule);
  // The developer's own start after every rule started (flag: the zone
  // layer's new-city flag) and its own shutdown before the rules'.
  virtual bool _Init(bool flag);
  virtual bool _Shutdown();

  goCity* GetCity() const { return mCity; }
  // The city's zone layer, or null.
  goZoneLayer* GetZoneLayer() const;

  // --- land-use tables (shared by every developer) --------------------------
  // Registers a class in the two multimaps (after its equals) and sets its
  // info entry (a class registered twice stands twice in each multimap).
  static void AddLandUse(tLandUseMultiMap& byLandValue, tLandUseMultiMap& byDensity, tLandUseInfoMap& info,
                         const Class* cls, uint8_t density, uint8_t maxLandValue, uint8_t minLandValue);
  // The type choice of an empty cell over byDensity: the highest band start
  // containing landValue wins (strictly above 0), the lowest density among
  // equal starts, only density 1 without water. Null when nothing fits.
  static const Class* ChooseLandUse(const tLandUseMultiMap& byDensity, tLandUseInfoMap& info, uint8_t landValue,
                                    bool watered);
  // From the first key equal to cls's band start to the end: the highest
  // band start above cls's own containing landValue, not less dense,
  // density 1 unless watered. Null when cls is unregistered or none.
  static const Class* FindRicherLandUse(const tLandUseMultiMap& byLandValue, tLandUseInfoMap& info, const Class* cls,
                                        uint8_t landValue, bool watered);
  // From the start up to the first key equal to cls's band start: the
  // highest band start (above 0) containing landValue, density 1 unless watered.
  static const Class* FindCheaperLandUse(const tLandUseMultiMap& byLandValue, tLandUseInfoMap& info,
                                         const Class* cls, uint8_t landValue, bool watered);
  // From the first key equal to cls's density + 1 to the end: the highest
  // band start containing landValue. Null when that density is absent.
  static const Class* FindDenserLandUse(const tLandUseMultiMap& byDensity, tLandUseInfoMap& info, const Class* cls,
                                        uint8_t landValue);

  // --- the readings of a visit ------------------------------------------------
  struct tCellReadings {
    goOccupant* occupant = nullptr;  // on the "Surface" manager
    bool nearTransport = false;
    bool powered = false;
    bool watered = false;
    uint8_t landValue = 0;
    bool radioactive = false;
  };
  // Reads the cell in the order of a visit: occupant, transport within
  // maxDistance, power, water, land value, radioactivity. Missing layers
  // answer false / 0 (no power, water, transport or land value).
  void ReadCell(const sIGZPointXZUint32& cell, uint32_t maxDistance, tCellReadings& out) const;
  // 1 when the shuttle-service ordinance is enacted, else 0.
  uint32_t ShuttleBonus() const;

  // --- acting ------------------------------------------------------------------
  // Asks up to min(rules, maxTries) distinct child rules in a random order
  // (one draw from the shrinking count per try) until one answers non-zero;
  // the last answer (0 without rules).
  int TryRules(const sIGZRectUint32& rect, const Class* buildingClass, int demand, int valveMax, uint32_t maxTries);
  // Places the building's own data again at cell with the given state word
  // (flags included), turned rotationDegrees (0: unrotated), flat ground
  // required. False (nothing done) without building data or when the zone
  // layer refuses.
  bool ChangeState(goBuilding* building, const sIGZPointXZUint32& cell, uint32_t stateWord,
                   uint16_t rotationDegrees = 0);
  // A uniform draw from [0, range); false without drawing when range < 1
  // (an empty range fails its test instead of dividing by zero).
  static bool DrawBelow(int64_t range, uint32_t& out);

protected:
  goCity* mCity;  // not owned; set by Init
};

// One class the developer may grow: its density step and inclusive band
// [low, high] on the 0-255 land-value scale (narrowed to bytes at _Init).
class goZoneDeveloper::BuildingType : public objNode {
  HX_CLASS(BuildingType)
public:
  BuildingType() {}

  const Class* mBuildingClass = nullptr;  // "BuildingClass"
  int32_t mDensity = 1;                   // "Density"
  int32_t mLandValue[2] = {0, 0};         // "LandValue" (low, high)
};

}  // namespace Tarnwick
