// The traffic layer: what carries traffic at each cell, the weekly building
// trips over roads, highways, rails, subways and buses, the monthly fade and
// publication of traffic density, transit strikes and the road and rail
// department budgets that turn funding into road wear and transit use.
#pragma once

#include <cstdint>
#include <vector>

#include "common/List.h"
#include "common/ObjectArena.h"
#include "game/city/tarnwick_gocitylayer.h"
#include "game/occupant/CellMap.h"
#include "game/occupant/tarnwick_gooccupantmanager.h"
#include "game/occupant/sIGZRectUint32.h"
#include "game/sim/tarnwick_godepartmentbudget.h"

namespace Tarnwick {

class goBudgetLayer;
class goBuildingBudget;
class goGraphInfo;
class goOccupant;
class goOrdinanceLayer;
class goTransitLayer;
class goValveLayer;
class goWorkforceValve;
class BuildingTrafficMonthly;

class goTrafficLayer : public cLayerAgent {
  HX_CLASS(goTrafficLayer)
public:
  // Traffic classification of a building class.
  enum e_GenericBldgType { kResidential = 0, kCommercial = 1, kIndustrial = 2, kOther = 3 };

  // Bits of mNetworkFlags.
  enum : uint16_t {
    kFlagRoad = 0x1,
    kFlagHighway = 0x2,
    kFlagRail = 0x4,
    kFlagSubway = 0x8,
    kFlagStation = 0x10,
    kFlagSwitch = 0x40,
    kFlagDamaged = 0x80,
    kFlagDiagonal = 0x100,
    kFlagSubwayDiagonal = 0x200,
    kFlagTeleport = 0x4000,
  };
  // Trip modes (how a trip stands on its cells).
  enum : uint8_t {
    kModeRoad = 0x1,
    kModeHighway = 0x2,
    kModeSwitch = 0x3,
    kModeRail = 0x4,
    kModeSubway = 0x8,
    kModeRailStation = 0x14,
    kModeSubwayStation = 0x18,
    kModeBusRoad = 0x41,
    kModeBusHighway = 0x42,
    kModeBusSwitch = 0x43,
    kModeBusStop = 0x50,
    kModeStart = 0x80,
  };
  // Transit strike states.
  enum : uint16_t { kStrikeBeginning = 0, kStrikeOn = 1, kStrikeNone = 2 };

  // One position of a trip: the cells it stands on (inclusive) and how.
  struct cTripData {
    goOccupant* occupant;  // origin, piece or station; null for a cell trip's start
    uint32_t x0, z0, x1, z1;
    uint8_t mode;
    uint8_t previousMode;
    uint32_t cost;
    uint8_t direction;  // entered towards 0 higher x, 1 higher z, 2 lower x, 3 lower z
    uint8_t moreOptions;
  };
  // A stored position and the one it came from.
  struct cTripStack {
    cTripData data;
    cTripStack* previous;
  };

  // --- compiled-in tuning -----------------------------------------------------
  static const uint8_t kTripCellCostBaseRoad, kTripCellCostBaseRoadBus, kTripCellCostBaseHighway,
      kTripCellCostBaseHighwayBus, kTripCellCostBaseBusStop, kTripCellCostBaseRailStation,
      kTripCellCostBaseSubwayStation, kTripCellCostBaseRail, kTripCellCostBaseSubway;
  static const uint8_t kTrafficDensityTripCostDivisorRoad, kTrafficDensityTripCostDivisorRoadBus,
      kTrafficDensityTripCostDivisorHighway, kTrafficDensityTripCostDivisorHighwayBus,
      kTrafficDensityTripCostDivisorBusStop, kTrafficDensityTripCostDivisorRailStation,
      kTrafficDensityTripCostDivisorSubwayStation, kTrafficDensityTripCostDivisorRail,
      kTrafficDensityTripCostDivisorSubway;
  static const uint8_t kTripMaxDistanceToRoadRes, kTripMaxDistanceToRoadCom, kTripMaxDistanceToRoadInd,
      kTripMaxDistanceToRoadDefault;
  static const uint8_t kTripDensityAdder, kTrafficMaxDensity, kTrafficAnnoyanceLevel, kTrafficTripThresholdPercent,
      kTripChanceCountingBase, kTrafficUseMassTransitChance, kDamagedCostAddToStep, kShuttleServiceDistanceToRoadAdd,
      kSubsidizedMassTransitUsePercentAdd, kSubsidizedMassTransitFaresPercentDecrease, kMinFundingForNoStrike;
  static const uint8_t kTrafficTripDestinationThreshold[4][3];
  static const float kMonthlyDensityDecrement, kTripChanceDensityMultiplier, kMaxEfficiencyRoads,
      kMaxEfficiencyTransit, kMysticalERoads, kMysticalETransit, kDamageEfficiencyMultiplier,
      kRepairEfficiencyMultiplier, kOptimalMonthlyFundingCostPerRoad, kOptimalMonthlyFundingCostPerHighway,
      kOptimalMonthlyFundingCostPerRail, kOptimalMonthlyFundingCostPerSubway, kPerTileTransitIncomeRail,
      kPerTileTransitIncomeSubway, kPerTileTransitIncomeBus, kParkingFinesRoadMonthlyDecrementSubtract,
      kAlternateDayCarsRoadHighwayMonthlyDecrementSubtract, kCarpoolingRoadHighwayMonthlyDecrementSubtract,
      kCrossingGuardsRoadMonthlyDecrementAdd, kTouristPromotionRoadRailMonthlyDecrementAdd,
      kStrikeChanceAtZeroFunding;
  static const uint32_t kMaxLengthofStrikeInMonths;

  // The live layer's four weekly trip manipulators, from _Init to _Shutdown
  // (each layer owns its own for its lifetime: a city's manipulator map may
  // hold them across a shutdown and another city may start meanwhile).
  static BuildingTrafficMonthly* spBldgResManip;
  static BuildingTrafficMonthly* spBldgComManip;
  static BuildingTrafficMonthly* spBldgIndManip;
  static BuildingTrafficMonthly* spBldgAllManip;

  goTrafficLayer();
  ~goTrafficLayer() override;

  // --- life cycle -------------------------------------------------------------
  // Reads the eight maps; a map missing, of another type or of another size
  // than the city is left absent and made zeroed by _Init (logged).
  bool _postLoadObject(gvFileIter* it, bool settings) override;
  // Writes the eight maps after the values; a failed write fails the save.
  bool _postSaveObject(gvFileIter* it, objSerial* reference, bool settings) override;
  // Finds departments 4 and 5 (false, logged, when either is missing), resets
  // the trip parameters, follows the Surface and UnderLevel2 managers and
  // replays their occupants, and joins the layer simulator.
  bool SimulationBegin() override;
  bool SimulationEnd() override;
  // Weekly trips for the classes with a generic type.
  bool GetManipulator(const Class* cls, Manipulator** manipulator, tExecutionInterval& interval) override;
  bool _Init(bool newCity) override;
  bool _Shutdown() override;
  // The monthly pass (interval 2); any other interval does nothing (false).
  bool Simulate(tExecutionInterval interval) override;

  // --- questions ----------------------------------------------------------------
  // The class's classification: the "TrafficType" of the catalogue's kinds
  // of it (or of its nearest ancestor with kinds), else by ancestry among
  // the zone buildings, ports and landfill; false for none.
  bool GetGenericBuildingType(const Class* cls, e_GenericBldgType& type) const;
  // The occupant's: its data's "TrafficType" when it carries one, else its
  // class's (above).
  bool GetGenericBuildingType(const goOccupant* occ, e_GenericBldgType& type) const;
  // Published density 0-255 of a cell for the networks in the mask (1 road,
  // 2 highway, 4 rail, 8 subway, 16 stations); 0 off the map or before _Init.
  virtual void GetTrafficDensity(uint32_t x, uint32_t z, uint8_t& density, uint8_t mask) const;
  // This class's answer of GetTrafficDensity, read from the maps without a
  // call (for callers that read many cells of a layer of this very class).
  uint8_t DensityFromMaps(uint32_t x, uint32_t z, uint8_t mask) const {
    if (!mNetworkFlags.IsValid() || x >= mNetworkFlags.Width() || z >= mNetworkFlags.Height()) return 0;
    const uint16_t f = mNetworkFlags.At(x, z);
    if ((mask & f & 0xFF) == 0) return 0;
    uint8_t density = 0;
    if ((mask & f & 0x35) && mRoadDensity.IsValid()) density = mRoadDensity.At(x, z);
    if ((mask & f & 0x2) && mHighwayDensity.IsValid() && mHighwayDensity.At(x, z) > density)
      density = mHighwayDensity.At(x, z);
    if ((mask & f & 0x8) && mSubwayDensity.IsValid() && mSubwayDensity.At(x, z) > density)
      density = mSubwayDensity.At(x, z);
    return density;
  }
  // Sum and count of GetTrafficDensity over the inclusive rectangle's cells
  // that carry a network of the mask.
  void GetTotalTrafficDensityInRect(uint32_t x0, uint32_t z0, uint32_t x1, uint32_t z1, uint32_t& sum,
                                    uint32_t& count, uint8_t mask) const;
  // The last trip result of a cell: 0 succeeded, 1 failed, 2 none recorded.
  virtual uint32_t GetTripSuccess(uint32_t x, uint32_t z) const;
  virtual uint32_t GetDefaultTripLength() const { return mDefaultTripLength; }

  // --- trips (tarnwick_gotrafficlayer_trips.cpp) ----------------------------------
  // One trip from a cell towards destination kind 0 residential, 1
  // commercial, 2 industrial, 3 any; true when it arrived. The result is
  // stored for the start cells (GetTripSuccess).
  virtual bool TrafficTrip(uint32_t x, uint32_t z, int destKind, uint32_t maxLength, bool counted, bool rail,
                           bool bus, bool subway);
  // The same from an occupant's footprint.
  virtual bool TrafficTrip(goOccupant* origin, int destKind, uint32_t maxLength, bool counted, bool rail, bool bus,
                   bool subway);
  // Runs the search from trip (changed); true when it arrived.
  bool EvaluateTripData(cTripData& trip, int destKind, uint32_t maxLength, bool counted, bool rail, bool bus,
                        bool subway);
  // The next position from current; false when there is none.
  bool StepTrip(cTripData& current, cTripData& next, uint32_t budget, bool rail, bool bus, bool subway);
  // Result 0 succeeded, 1 failed, other: not judged; over the inclusive rectangle.
  void SetTripSuccess(uint32_t x0, uint32_t z0, uint32_t x1, uint32_t z1, uint8_t result);
  // Recomputes the three reach maps over the inclusive rectangle.
  void CalcTripDestinationBits(uint32_t x0, uint32_t z0, uint32_t x1, uint32_t z1);
  // Trips run and failed in the month the last monthly pass closed.
  uint32_t GetLastMonthTrips() const { return m_lastMonthTrips; }
  uint32_t GetLastMonthTripsFailed() const { return m_lastMonthTripsFailed; }
  // Last month's counted trips that arrived over at least one road, highway
  // or rail cell (a trip may count for more than one); buses count on their
  // road or highway.
  uint32_t GetLastMonthRoadUsers() const { return m_lastMonthUsers[0]; }
  uint32_t GetLastMonthHighwayUsers() const { return m_lastMonthUsers[1]; }
  uint32_t GetLastMonthRailUsers() const { return m_lastMonthUsers[2]; }
  // Observer of the positions of the trips that arrive (tools; null: none).
  typedef void (*TripObserver)(void* user, const cTripData& position);
  void SetTripObserver(TripObserver fn, void* user) {
    m_observer = fn;
    m_observerUser = user;
  }

  // --- monthly, strikes, departments (tarnwick_gotrafficlayer_monthly.cpp) --------
  uint8_t ChanceOfStrike() const;
  void EndStrike();
  void DamageRoads();
  void RecalculateBudgetRail();
  void RecalculateBudgetRoad();
  void SetFundingPercentageRail(uint8_t percent);
  void SetFundingPercentageRoad(uint8_t percent);
  // Funding efficiency of percent p with ceiling m and shape s.
  static float FundingEfficiency(uint8_t p, float m, float s);
  // The trip parameters from their constants and the ordinances.
  void ResetTripParameters();

  // --- occupant events ------------------------------------------------------------
  e_evResult onOccupantInserted(const goOccupantManager::geInserted* ev);
  e_evResult onOccupantRemoved(const goOccupantManager::geRemoved* ev);

  // --- state (other subsystems and tools read these directly) -----------------------
  // Rolling 0..11: goBuilding::_Init advances it and takes it as its trip slot.
  uint32_t mNextTripSlot;
  ObjectArena<cTripStack, 9, 65536, 16> mTripStack;
  uint32_t mWidth, mHeight;
  int32_t mStartRect[4];
  uint32_t* mStartOrder;  // the start scan's shuffled order
  int32_t mStartOrderSize;
  int32_t mStartOrderIndex;
  uint32_t mDefaultTripLength;
  CellMap<9, unsigned short> mNetworkFlags;
  CellMap<9, unsigned char> mRoadDensity, mHighwayDensity, mSubwayDensity;
  CellMap<9, unsigned char> mRoadDensityScratch, mHighwayDensityScratch, mSubwayDensityScratch;
  CellMap<9, unsigned char> mTripVisited;
  CellMap<9, bool> mTripChecked, mTripSucceeded;
  CellMap<9, bool> mResidentialReach, mCommercialReach, mIndustrialReach;
  goOccupantManager* mpSurfaceManager;
  goOccupantManager* mpSubwayManager;
  goValveLayer* mpValveLayer;
  goWorkforceValve* mpWorkforceValve;
  goOrdinanceLayer* mpOrdinanceLayer;
  goTransitLayer* mpTransitLayer;
  goGraphInfo* mpTrafficDensityHistory;
  uint32_t mNumTrips, mNumTripsFailed;
  float mPercentTripsFailed;
  uint32_t mAverageMassTransitDensity, mAverageRoadHighwayTrafficDensity;
  uint8_t mTripThresholdPercent;
  uint8_t mMaxDistanceToRoad[4];
  uint8_t mMassTransitChance;
  float mIncomePerTileRail, mIncomePerTileSubway, mIncomePerTileBus;
  List<goBuildingBudget*, 0> mTransitBuildings;
  int32_t mRoadFundingNeeded, mRailFundingNeeded;
  uint8_t mRoadFundingPercent, mRailFundingPercent;
  goDepartmentBudget* mpRoadBudget;
  goDepartmentBudget* mpRailBudget;
  goBudgetLayer* mpBudgetLayer;
  float mTransitEfficiency, mRoadEfficiency;
  float mpCurrentMonthlyIncomeTransit;
  float mpLastMonthlyIncomeTransit;
  uint16_t mTransitStrikeQuery;
  uint32_t mTransitStrikeLength;

private:
  friend class BuildingTrafficMonthly;
  struct cCandidate;

  // The inclusive rectangle widened by `by` and clamped to a w by h map.
  static sIGZRectUint32 _widen(const sIGZRectUint32& r, uint32_t by, uint32_t w, uint32_t h);
  bool _ready() const { return mNetworkFlags.IsValid() && mTripVisited.IsValid() && mTripChecked.IsValid(); }
  bool _createMaps(bool newCity);
  void _destroyMaps();
  // Generic type of an occupant: -1 when it is no building with a type.
  int _buildingType(const goOccupant* occ) const;
  void _markReach(const goOccupant* occ, int type);
  bool _arrived(const cTripData& trip, int destKind) const;
  void _visit(uint32_t x, uint32_t z, uint8_t bits);
  void _clearVisited();
  void _addDensity(CellMap<9, unsigned char>& map, const cTripData& at, uint32_t adder);
  void _scanStart(const cTripData& current, bool rail, bool bus, bool subway, cCandidate& out);
  void _scanBox(const cTripData& current, bool rail, bool bus, bool subway, cCandidate& out);
  void _scanPiece(const cTripData& current, cCandidate& out, bool& failed);
  void _occupantEvent(goOccupant* occ, bool surface, bool inserted);
  void _passNeed(goDepartmentBudget* dept, int32_t need);
  void _advanceStrike();

  // Touched part of mTripVisited (cleared before the next trip).
  uint32_t m_visitX0, m_visitZ0, m_visitX1, m_visitZ1;
  bool m_visitAny;
  goOccupantManager* m_listenSurface;
  goOccupantManager* m_listenSubway;
  BuildingTrafficMonthly* m_manipulators[4] = {nullptr, nullptr, nullptr, nullptr};
  uint32_t m_lastMonthTrips = 0, m_lastMonthTripsFailed = 0;
  // Road, highway and rail users: this month's so far, last month's.
  uint32_t m_monthUsers[3] = {0, 0, 0}, m_lastMonthUsers[3] = {0, 0, 0};
  TripObserver m_observer;
  void* m_observerUser;
  // Generic types by class id (-1 none, -2 not yet known), filled on first use.
  mutable std::vector<int8_t> m_typeById;
};

// One weekly trip decision for buildings of one generic type.
class BuildingTrafficMonthly : public goCityLayer::Manipulator {
public:
  BuildingTrafficMonthly(uint32_t type, bool rail, bool bus, bool subway, bool roll)
      : mType(type), mRail(rail), mBus(bus), mSubway(subway), mRoll(roll), mLayer(nullptr) {}
  void Apply(Object* building) override;
  bool IsLockingCity() const override { return false; }

  uint32_t mType;
  uint8_t mRail, mBus, mSubway, mRoll;
  goTrafficLayer* mLayer;  // the initialised layer that owns it; null: trips answer at once
};

}  // namespace Tarnwick
