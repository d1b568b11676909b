// The power layer: once a month power flows from the plants over the
// conductor grid (power lines, standing buildings and zoned land, each
// conducting two cells around it) to the consumers it reaches, in row order
// until each grid's supply runs out. Keeps the powered map the zones,
// buildings and overlays read, the consumer counts, the city's capacity and
// use, the consumption per month and source type, and the usage history.
#pragma once

#include <cstdint>
#include <unordered_map>

#include "common/List.h"
#include "game/city/tarnwick_gocitylayer.h"
#include "game/core/tarnwick_icitychangesender.h"
#include "game/core/cRZDate.h"
#include "game/occupant/CellMap.h"
#include "game/occupant/sIGZRectUint32.h"
#include "game/occupant/tarnwick_gooccupantmanager.h"

namespace Tarnwick {

class goGraphInfo;
class goOccupant;
class goPowerPlant;
class goZoneLayer;

class goPowerLayer : public cLayerAgent {
  HX_CLASS(goPowerLayer)
public:
  static constexpr uint32_t kSourceTypeCount = 10;  // PowerSourceType 0..9
  static constexpr uint32_t kGrowRounds = 600;
  static const float sSavingDueToPowerConservationOrdinance;  // 0.10
  static const float sSavingDueToStairwellLightingOrdinance;  // 0.05

  // A plant of the map: 0 not yet reached this update, 1 reached by the walk
  // under way, 2 usage assigned. The node does not own the plant.
  struct tPowerPlantNode {
    uint32_t state = 0;
    goPowerPlant* plant = nullptr;
    bool operator==(const tPowerPlantNode& o) const { return plant == o.plant; }
  };
  class tPowerPlantCallback {
  public:
    virtual ~tPowerPlantCallback() {}
    virtual void Call(goPowerPlant* plant) = 0;
  };

  goPowerLayer();
  ~goPowerLayer() override;

  // --- city layer / agent ---------------------------------------------------------
  bool SimulationBegin() override;
  bool SimulationEnd() override;
  bool _Init(bool newCity) override;
  bool _Shutdown() override;
  bool Simulate(tExecutionInterval k) override;
  bool IsAgentLocking() const override { return true; }
  // Rows that do not hold 10 entries and a month slot outside 0..11 are reset (logged).
  bool _postLoadObject(gvFileIter* it, bool settings) override;

  // --- queries ----------------------------------------------------------------------
  // Whether a cell has power (every cell while the utilities cheat is on); a
  // cell off the map has none.
  virtual bool GetValue(uint32_t x, uint32_t z, bool& powered) const;
  int32_t GetNumberOfPoweredConsumers() const { return mNumPoweredConsumers; }
  int32_t GetNumberOfUnpoweredConsumers() const { return mNumUnpoweredConsumers; }
  int32_t GetTotalPowerNeededByTheCity() const { return mTotalPowerNeeded; }
  int32_t GetNumberOfConsumers() const { return mNumConsumers; }
  // The output of the plants that fed the grid at the last update.
  uint32_t GetTotalPowerProduced() const { return mTotalCapacity; }
  // The output of a plant of exactly this class; false (out untouched) for a
  // class the table does not list.
  bool GetPlantCapacity(const Class* cls, unsigned& out) const;
  bool GetPowerPlantBuilt() const;
  uint32_t GetPowerPlantCount() const;
  bool IsConductor(uint32_t x, uint32_t z) const;
  uint32_t GetSpareCapacityPercent() const { return mSpareCapacityPercent; }
  uint32_t GetCurrentMonth() const { return uint32_t(mCurrentMonth); }
  goGraphInfo* GetUsageHistory() const { return mPowerUsageHistory; }
  // The month slot's row of 10 entries (m in 0..11).
  int32_t* MonthRow(int m);
  const int32_t* MonthRow(int m) const { return const_cast<goPowerLayer*>(this)->MonthRow(m); }

  // --- commands ---------------------------------------------------------------------
  void GetPowerPlants(tPowerPlantCallback* callback);
  void SetBirthDate(const cRZDate& date);

  // --- monthly update (public for the tools and benchmarks) -------------------------
  void UpdateLayer(tExecutionInterval k);
  void UpdateUsageHistory();

  // --- event handlers ---------------------------------------------------------------
  e_evResult onOccupantInserted(const goOccupantManager::geInserted* ev);
  e_evResult onOccupantRemoved(const goOccupantManager::geRemoved* ev);
  e_evResult onCellChanged(const ICityChangeSender::geCellChanged* ev);
  e_evResult onCellsChanged(const ICityChangeSender::geCellsChanged* ev);
  e_evResult onAllCellsChanged(const ICityChangeSender::geAllCellsChanged* ev);

  // Whether the occupant conducts now: a standing building or a power-line piece.
  static bool SetsWireBits(const goOccupant* occ);

  // Read by the utilities advisor.
  uint32_t mTotalCapacity;
  uint32_t mTotalPowerUsed;
  uint32_t mNumAgingPlants;  // "mNumAgingPlants"
  uint32_t mNumAgingNuclearPlants;

  // Registered values (public for the registration).
  int32_t mCurrentMonth;                                          // "mCurrentMonth"
  // "mMonthlyPowerConsumption_0" .. "_11": power drawn per month slot and source type.
  int32_t mMonthly0[kSourceTypeCount], mMonthly1[kSourceTypeCount], mMonthly2[kSourceTypeCount],
      mMonthly3[kSourceTypeCount], mMonthly4[kSourceTypeCount], mMonthly5[kSourceTypeCount],
      mMonthly6[kSourceTypeCount], mMonthly7[kSourceTypeCount], mMonthly8[kSourceTypeCount],
      mMonthly9[kSourceTypeCount], mMonthly10[kSourceTypeCount], mMonthly11[kSourceTypeCount];
  int32_t mYearlyPowerConsumption[kSourceTypeCount];              // "mYearlyPowerConsumption"
  goGraphInfo* mPowerUsageHistory;                                // "PowerUsageHistory"

private:
  // What an occupant that conducted when it went in put into the layer; its
  // removal undoes exactly that whatever its state is by then.
  struct tConductorRecord {
    sIGZRectUint32 box;  // conductor bits set (footprint widened by 2)
    uint32_t anchorX = 0, anchorZ = 0;
    uint8_t need = 0;    // power need stored at the anchor
    bool plant = false;
  };

  // UpdateLayer's work; plantRound: the plants age (Update) and draw their
  // usage into the current month slot.
  void _update(tExecutionInterval k, bool plantRound);
  void UpdatePowerGrid(uint32_t x, uint32_t z);
  void CellChanged(uint32_t x, uint32_t z);
  void UpdateWireBit(uint32_t x, uint32_t z);
  bool _zoneConducts(uint32_t x, uint32_t z) const;
  sIGZRectUint32 _box(uint32_t x0, uint32_t z0, uint32_t x1, uint32_t z1) const;
  void _setBox(const sIGZRectUint32& r);
  void _clearBox(const sIGZRectUint32& r);
  // Clears the box and re-derives each of its cells from what still conducts.
  void _rederiveBox(const sIGZRectUint32& r);
  // Hands the used supply to the plants of the walk (state 1 -> 2).
  void _assignUsage(uint32_t supplyUsed, uint32_t capacity);
  void _dropDeadNodes();
  void _releaseGrids();
  bool _autoPowerLine() const;

  CellMap<MEM_OBJECT, bool> mPowerMap;
  List<tPowerPlantNode, MEM_MAIN> mPowerPlants;
  uint32_t mWidth;
  uint32_t mWordsPerRow;
  uint32_t mMaxX, mMaxZ;
  uint32_t* mSelectionBits;
  uint32_t* mConductorBits;
  uint32_t mBitWordCount;
  uint32_t mSpareCapacityPercent;
  uint8_t mPowerConservationOn, mStairwellLightingOn;
  uint8_t* mPowerRequiredMap;
  int32_t mNumConsumers;
  int32_t mNumPoweredConsumers;
  int32_t mNumUnpoweredConsumers;
  int32_t mTotalPowerNeeded;

  std::unordered_map<const goOccupant*, tConductorRecord> mConductors;
  int mWalking;          // > 0 while the plant list is being walked
  bool mDeadNodes;       // nodes whose plant left during a walk
  bool mMonthStep;       // the update under way ages the plants and hands out usage
  bool mNewCity;         // initialised for a new city (not a loaded one)
  goOccupantManager* mSurface;
  goZoneLayer* mZone;
};

}  // namespace Tarnwick
