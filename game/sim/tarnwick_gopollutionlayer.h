// The pollution layer: air and water pollution per 2 by 2 square, garbage per
// cell, the occupants' modifier grids, the daily pass over a shuffled square
// order and the city's garbage disposal (valve, building lists, statistics).
#pragma once

#include <cstdint>
#include <unordered_map>

#include "common/List.h"
#include "common/Map.h"
#include "game/city/tarnwick_gocitylayer.h"
#include "game/occupant/CellMap.h"
#include "game/occupant/tarnwick_gooccupantmanager.h"
#include "game/sim/tarnwick_cellmapsized.h"
#include "game/sim/tarnwick_classeffecttable.h"
#include "game/sim/tarnwick_govalve.h"
#include "game/sim/tarnwick_gridlayer.h"

namespace Tarnwick {

class goGraphInfo;
class goOccupant;
class goOrdinanceLayer;
class goZoneLayer;
class goTrafficLayer;
class goResidentialLayer;
class goWaterTreatmentBuilding;
class goIncineratorBuilding;
class goWastePowerPlant;
class goRecyclingCenterBuilding;

// The landfills' room: demand is the active tiles' room less what was dumped,
// supply the garbage handed to the landfills and not yet dumped.
class goGarbageValve final : public goValve {
  HX_CLASS(goGarbageValve)
public:
  static constexpr uint32_t kValveId = 2731141153u;
  goGarbageValve();
  // The running balances and the rules that move them; the pollution
  // layer's daily pass works on a copy and hands it back at the day's end.
  struct tBalances {
    int32_t totalSupply, currentSupply, totalDemand, currentDemand, min, max;
    // Room left: total demand - total supply, within the valve's bounds.
    int32_t Value() const {
      const int64_t v = int64_t(totalDemand) - int64_t(totalSupply);
      return int32_t(v > max ? max : v < min ? min : v);
    }
    // Additions to the month's and the running totals, saturated; adding 0
    // changes nothing.
    void AddSupply(int32_t n) {
      if (n != 0) currentSupply = Saturate(int64_t(currentSupply) + n), totalSupply = Saturate(int64_t(totalSupply) + n);
    }
    void AddDemand(int32_t n) {
      if (n != 0) currentDemand = Saturate(int64_t(currentDemand) + n), totalDemand = Saturate(int64_t(totalDemand) + n);
    }
    static int32_t Saturate(int64_t v) { return int32_t(v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : v); }
  };
  tBalances GetBalances() const {
    return {TotalCitySupply, CurrentCitySupply, TotalCityDemand, CurrentCityDemand, ValveMin, ValveMax};
  }
  void SetBalances(const tBalances& b) {
    TotalCitySupply = b.totalSupply;
    CurrentCitySupply = b.currentSupply;
    TotalCityDemand = b.totalDemand;
    CurrentCityDemand = b.currentDemand;
  }
  int32_t QueryValveValue() const override { return GetBalances().Value(); }
  bool AddToSupplyValue(int32_t n) override;
  bool AddToDemandValue(int32_t n) override;
  // The base month step; the balances then carry on.
  bool EndOfMonth() override;
};

class goPollutionLayer : public cGridLayer {
  HX_CLASS(goPollutionLayer)
public:
  enum tChangeType { kInserted = 0, kRemoved = 1 };
  enum { kGarbageWordCount = 7 };  // Produced, Imported, Exported, Recycled, Incinerated, ConvertedToEnergy, Landfilled

  struct tPollutionEffect {
    int16_t air = 0;
    int16_t water = 0;
    uint8_t airRadius = 0;
    uint8_t waterRadius = 0;
    int16_t garbage = 0;
  };

  static constexpr uint16_t mUpdatePeriod = 30;
  static constexpr uint32_t kMaxAirPolluteForUI = 11000;
  static constexpr uint32_t kMaxWaterPolluteForUI = 11000;
  static constexpr uint32_t kMaxGarbagePolluteForUI = 30000;
  static constexpr uint32_t kGarbagePollutedThreshold = 1;
  static constexpr int32_t mTrafficAirFactor = 8;
  static constexpr uint8_t mCleanAirOrdEffect = 10;
  static constexpr uint8_t mLeafBurningBanOrdEffect = 2;
  static constexpr uint8_t mTrashPresortOrdEffect = 3;
  static constexpr uint8_t mCarSmoggingOrdEffect = 10;
  static constexpr uint8_t mConservationCorpsOrdEffect = 7;
  static constexpr uint8_t mIndPolluteFeeOrdEffect = 10;
  static constexpr uint8_t mLawnChemBanOrdEffect = 8;
  static constexpr uint8_t mLandfillGasRecoveryOrdEffect = 3;
  static constexpr uint8_t mIndWasteDisposalOrdEffect = 5;
  static constexpr uint8_t mBackyardCompostingOrdEffect = 2;
  static constexpr uint8_t mPaperReductionOrdEffect = 2;
  static constexpr uint8_t mTireRecyclingOrdEffect = 3;
  static constexpr uint32_t kGarbageAbductionAmount = 5000;
  static const float mGarbageScalingFactor;
  // Most garbage a day's end leaves over-committed on the landfills.
  static constexpr int32_t kMaxLandfillOvercommit = 655340;

  goPollutionLayer();
  ~goPollutionLayer() override;

  // --- layer ---------------------------------------------------------------
  void StaticInit() override;
  void StaticShutdown() override;
  bool SimulationBegin() override;
  bool SimulationEnd() override;
  bool _Init(bool newCity) override;
  bool _Shutdown() override;
  bool Simulate(tExecutionInterval interval) override;
  bool _postLoadObject(gvFileIter* it, bool settings) override;
  bool _postSaveObject(gvFileIter* it, objSerial* reference, bool settings) override;

  // --- cell queries: off-map cells answer 0 / false and setters refuse them with a log
  bool IsSaltWater(uint32_t x, uint32_t z) const;
  bool IsRadioactive(uint32_t x, uint32_t z) const;
  void GetAirValue(uint32_t x, uint32_t z, uint32_t& out) const;
  void GetWaterValue(uint32_t x, uint32_t z, uint32_t& out) const;
  void SetIsRadioactive(uint32_t x, uint32_t z, bool on);
  void SetIsSaltWater(uint32_t x, uint32_t z, bool on);
  void GetGarbageValue(uint32_t x, uint32_t z, uint32_t& out) const;
  void SetGarbageValue(uint32_t x, uint32_t z, uint32_t value);
  bool IsGarbageAccumulated(uint32_t x, uint32_t z) const;
  bool IsActiveLandfill(uint32_t x, uint32_t z) const;
  void SetIsActiveLandfill(uint32_t x, uint32_t z, bool on);

  // --- garbage disposal ----------------------------------------------------
  // Takes up to amount through waste-to-energy, incinerators, landfills and
  // abduction, in that order; answers the amount taken.
  int32_t eatGarbage(int32_t amount, uint32_t& incineratorSpare, uint32_t& wasteToEnergySpare);
  uint32_t GetAvailableLandfillCapacity() const;
  int64_t GetTotalGarbageProducedLastMonth() const { return _lastMonth(0); }
  int64_t GetTotalGarbageImportedLastMonth() const { return _lastMonth(1); }
  int64_t GetTotalGarbageExportedLastMonth() const { return _lastMonth(2); }
  int64_t GetTotalGarbageRecycledLastMonth() const { return _lastMonth(3); }
  int64_t GetTotalGarbageIncineratedLastMonth() const { return _lastMonth(4); }
  int64_t GetTotalGarbageLandfilledLastMonth() const { return _lastMonth(6); }
  // A scenario's starting garbage in displayed units; a non-finite or
  // negative amount is ignored with a warning.
  void SetStartingGarbage(float amount);
  void calculateCapacityFactor();
  void calculateRecyclingCenterEffect();
  void doPollutionEaterChange(goOccupant* occupant, tChangeType type);
  // The pollution a power plant or incinerator shows in its query text.
  int32_t GetOccupantPollutionGenerated(const goOccupant* occupant) const;
  // The effect of a class (own, else the nearest registered ancestor's, else zero).
  tPollutionEffect GetClassEffect(const Class* cls) { return s_effects.Lookup(cls); }

  // --- passes --------------------------------------------------------------
  bool doDailySim();
  // Computes the square holding cell (x, z) now, with today's spare
  // capacities, outside the shuffled order (tools stepping one square).
  void ComputeSquare(uint32_t x, uint32_t z);
  void EndOfMonth();
  // Applies (insertion) or undoes (removal) an occupant's effects. What an
  // insertion applied is recorded and a removal undoes exactly that, so a
  // building whose state changed in place leaves nothing behind.
  bool occupantChanged(tChangeType type, goOccupant* occupant);
  e_evResult OccupantInserted(const goOccupantManager::geInserted* ev);
  e_evResult OccupantRemoved(const goOccupantManager::geRemoved* ev);

  goGarbageValve* GetGarbageValve() const { return m_garbageValve; }
  CellMapSized<uint32_t>& GetPollutionGrid() { return m_pollution; }
  CellMapSized<int32_t>& GetAirModGrid() { return m_airMod; }
  CellMapSized<int32_t>& GetWaterModGrid() { return m_waterMod; }
  CellMapSized<int16_t>& GetGarbageModGrid() { return m_garbageMod; }
  // Writable: the day counts the uncollected garbage again after this.
  CellMap<MEM_OBJECT, uint16_t>& GetGarbageGrid() {
    m_recountDue = true;
    return m_garbage;
  }
  const CellMap<MEM_OBJECT, uint16_t>& GetGarbageGrid() const { return m_garbage; }
  uint32_t GetSquaresPerDay() const { return m_squaresPerDay; }
  goGraphInfo* GetHistory() const { return m_history; }
  // Garbage lying uncollected on non-landfill cells, counted on the grid.
  uint32_t CountUncollectedGarbage() const;
  size_t GetRecordedOccupantCount() const { return m_applied.size(); }

  // --- registered values -----------------------------------------------------
  int64_t mTotalGarbageProducedYear;
  int64_t mTotalGarbageImportedYear;
  int64_t mTotalGarbageExportedYear;
  int64_t mTotalGarbageRecycledYear;
  int64_t mTotalGarbageIncineratedYear;
  int64_t mTotalGarbageConvertedToEnergyYear;
  int64_t mTotalGarbageLandfilledYear;
  uint32_t mAverageAir;
  uint32_t mAverageWater;
  uint16_t mAverageGarbage;
  int32_t mTotalAir;
  int32_t mTotalWater;
  uint32_t mTotalGarbageUncollected;
  uint32_t mCellCount;
  float mGarbageDisposalCapacityFactor;
  int64_t mTotalGarbageProducedCurrMonth;
  int64_t mTotalGarbageImportedCurrMonth;
  int64_t mTotalGarbageExportedCurrMonth;
  int64_t mTotalGarbageRecycledCurrMonth;
  int64_t mTotalGarbageIncineratedCurrMonth;
  int64_t mTotalGarbageConvertedToEnergyCurrMonth;
  int64_t mTotalGarbageLandfilledCurrMonth;
  int64_t mTotalGarbageProducedMonth[12];
  int64_t mTotalGarbageImportedMonth[12];
  int64_t mTotalGarbageExportedMonth[12];
  int64_t mTotalGarbageRecycledMonth[12];
  int64_t mTotalGarbageIncineratedMonth[12];
  int64_t mTotalGarbageConvertedToEnergyMonth[12];
  int64_t mTotalGarbageLandfilledMonth[12];
  bool mbGarbageIsAccumulating;
  uint32_t mDailyIncineratorCap;
  uint32_t mDailyWasteToEnergyCap;
  float mRecyclingCenterEffect;
  uint32_t mGarbageAbducted;
  int32_t mTotalWaterBeforeTreatment;
  int32_t mTotalWaterBeforeTreatmentLastMonth;
  int32_t mWaterTreated;
  int32_t mWaterTreatedLastMonth;
  uint32_t mActiveLandfillTileCount;
  goGraphInfo* m_history;  // "PollutionHistory"

  // Ageing members of the lists: water treatment, incinerators with
  // waste-to-energy plants, recycling centres.
  uint32_t mAgingCount[3];

  // The seven words' totals by index (Produced .. Landfilled).
  int64_t* m_year[kGarbageWordCount];
  int64_t* m_curr[kGarbageWordCount];
  int64_t* m_month[kGarbageWordCount];

private:
  // What an insertion applied, so that its removal undoes exactly that.
  struct tApplied {
    tPollutionEffect effect;
    uint32_t x0, z0, x1, z1;
  };
  struct tSpares {
    uint32_t water = 0, incinerator = 0, wasteToEnergy = 0;
  };
  // The disposal order's running state: spare capacities, what they took,
  // the valve's value (read again after each change to the valve) and
  // whether the month's abduction allowance is used up.
  struct tDisposal {
    uint32_t incinerator = 0, wasteToEnergy = 0;
    int64_t incinerated = 0, converted = 0;
    uint32_t abducted = 0;
    int32_t valve = 0;
    bool abductionFull = false;
    bool hasValve = false;
    goGarbageValve::tBalances balances{};  // the valve's, handed back by _endDisposal
  };
  // A day's squares: the grids and switches fixed for the day, and the
  // counters kept here until the day (or the pass) ends.
  struct tDay;

  int64_t _lastMonth(int word) const;
  bool _inMap(uint32_t x, uint32_t z) const { return m_pollution.IsValid() && x < m_pollution.Width() && z < m_pollution.Height(); }
  bool _inGarbage(uint32_t x, uint32_t z) const { return m_garbage.IsValid() && x < m_garbage.Width() && z < m_garbage.Height(); }
  void _stamp(const tApplied& applied, int sign);
  bool _createGrids(bool newCity);
  uint32_t _abductionCap() const;
  bool _abductionFull(uint32_t abducted) const;
  // The disposal's state from the members (with the given spares) and back.
  void _beginDisposal(tDisposal& s, uint32_t incineratorSpare, uint32_t wasteToEnergySpare) const;
  void _endDisposal(const tDisposal& s);
  static void _supplyValve(tDisposal& s, int32_t n);
  static void _demandValve(tDisposal& s, int32_t n);
  // eatGarbage's body, inlined into the square computation.
  int32_t _eat(tDisposal& s, int32_t amount);
  uint32_t _dispose(tDisposal& s, int32_t total, int32_t share, int32_t G);
  void _resetGarbageStatistics();
  // The squares' row width in the order's numbering: square q is at
  // (q % w, q / w), a shift taking the division where w is a power of two.
  struct tSquareRow {
    uint32_t w, shift;  // shift 32: none
    void Cell(uint32_t q, uint32_t& x, uint32_t& z) const {
      x = (shift < 32 ? q & (w - 1) : q % w) * 2;
      z = (shift < 32 ? q >> shift : q / w) * 2;
    }
  };
  tSquareRow _squareRow() const;
  void _setupOrder();
  void _nextSquare();
  void _dailyCapacities(tSpares& spares);
  void _dailyBookkeeping(const tSpares& start, tSpares& spares);
  void _recountUncollected();
  // The day's count of uncollected garbage is taken again unless the grid,
  // the zones and the total are as the last day left them (the squares keep
  // the total exactly while it cannot overflow).
  bool _recountDueToday() const;
  void _countedToday();
  // Takes the day's grids, switches and counters; _storeDay writes the
  // counters back.
  void _loadDay(tDay& d, const tSpares& spares);
  void _storeDay(const tDay& d, tSpares& spares);
  // Zone cuts on: an ordinance cuts a cell's garbage or air by its zone.
  template <bool kZoneCuts>
  void _computeSquare(tDay& d, uint32_t x, uint32_t z);
  static constexpr uint32_t kFetchAhead = 4;
  static void _fetchSquare(const tDay& d, const tSquareRow& row, uint32_t q);
  void _rebuildOccupants();
  void _forgetOccupants();

  static ClassEffectTable<tPollutionEffect> s_effects;

  CellMapSized<uint32_t> m_pollution;
  CellMapSized<int32_t> m_airMod;
  CellMapSized<int32_t> m_waterMod;
  CellMapSized<int16_t> m_garbageMod;
  CellMap<MEM_OBJECT, uint16_t> m_garbage;
  bool m_recountDue = true;
  const goZoneLayer* m_countedZones = nullptr;
  uint32_t m_countedZoneChanges = 0;
  uint32_t m_countedTotal = 0;

  goZoneLayer* m_zone;
  goResidentialLayer* m_residential;
  goOrdinanceLayer* m_ordinances;
  goTrafficLayer* m_traffic;
  bool m_plainTraffic = false;  // m_traffic is of the traffic class itself (its maps answer)
  goGarbageValve* m_garbageValve;  // owned by the valve layer
  goOccupantManager* m_listening;  // the manager whose events the layer follows

  List<goWaterTreatmentBuilding*> m_waterPlants;
  List<goIncineratorBuilding*> m_incinerators;
  List<goWastePowerPlant*> m_wastePlants;
  List<goRecyclingCenterBuilding*> m_recyclers;
  std::unordered_map<goOccupant*, tApplied> m_applied;

  int64_t m_todayProduction;
  float m_smoothedProduction;
  static constexpr uint32_t kUnknownUncollected = 0xFFFFFFFFu;  // a save from before it was kept
  uint32_t m_passEndUncollected = kUnknownUncollected;
  uint32_t m_squaresPerDay;
  uint32_t m_x, m_z;
  int8_t m_orderState;
  bool m_orderLoaded = false;  // the save's order ("SquareOrder") is waiting for _Init, which resumes it
  uint32_t m_orderCount;
  uint32_t* m_order;
  uint32_t m_orderNext;
};

}  // namespace Tarnwick
