// The water-supply layer: keeps the water sources (pumps, towers,
// desalination plants), the conductor grid of pipes and source footprints and
// one cell per consumer building from the occupant events, and once a month
// lets each pipe network's water spread from its sources over the area seven
// cells around its pipes, draining the buildings it reaches until it runs
// out. The cells reached form the wet map that IsWatered answers.
#pragma once

#include <cstdint>
#include <functional>
#include <unordered_map>

#include "common/List.h"
#include "engine/game/GameEvent.h"
#include "game/city/tarnwick_gocitylayer.h"
#include "game/core/cRZDate.h"
#include "game/core/cTW3CityCoord.h"
#include "game/occupant/sIGZRectUint32.h"
#include "game/occupant/tarnwick_gooccupantmanager.h"

namespace Tarnwick {

class goGraphInfo;
class goOccupant;
class goZoneLayer;
class goOrdinanceLayer;
class goPowerLayer;
class goPollutionLayer;
class goTerrainLayer;
class goBudgetLayer;
class goPlumbingBuilding;

class goPlumbingLayer : public cLayerAgent {
  HX_CLASS(goPlumbingLayer)
public:
  class geUpdated;

  // One water source, in insertion order.
  struct Pump {
    cTW3CityCoord location;
    int32_t stamp = 0;
    uint16_t FullCapacity = 0;
    uint16_t Capacity = 0;
    uint16_t Production = 0;
    uint16_t group = 0;
    uint16_t PumpType = 0;  // 2 tower, 3 pump, 5 desalination plant; 1: deleted by the next pass
    uint16_t WaterDistance = 0;
  };

  static constexpr uint32_t mWaterFromPipe = 7;
  static constexpr uint32_t mWaterPumpDistanceFactor = 20;
  static constexpr uint16_t mWaterTowerCapa = 600;
  static constexpr uint16_t mWaterPumpCapa = 1500;
  static constexpr uint16_t mDesaltPlantCapa = 5000;
  static constexpr uint32_t mWaterTowerLife = 130;
  static constexpr uint32_t mWaterPumpLife = 110;
  static constexpr uint32_t mDesaltPlantLife = 100;
  static constexpr uint32_t mWaterConservationFactor = 10;
  static constexpr uint32_t mWaterMeterFactor = 5;
  static constexpr uint16_t mDefaultConsumption = 0;
  static constexpr uint32_t kGroupGrowRounds = 500;

  goPlumbingLayer();
  ~goPlumbingLayer() override;

  // --- city layer / agent ---------------------------------------------------------
  bool _Init(bool newCity) override;
  bool _Shutdown() override;
  bool Simulate(tExecutionInterval k) override;
  // The monthly pass in slices (between groups of sources and between the
  // rings of a group's water), the same as the pass whole.
  bool SimulateSlice(tExecutionInterval k, const std::function<bool()>& more) override;
  bool IsAgentLocking() const override { return true; }
  bool _postLoadObject(gvFileIter* it, bool settings) override;
  bool _postSaveObject(gvFileIter* it, objSerial* reference, bool settings) override;

  // --- queries ----------------------------------------------------------------------
  // Whether water reached the cell in the last month (every cell while the
  // utilities cheat is on); a cell off the map has none.
  virtual bool IsWatered(uint32_t x, uint32_t z) const;
  bool IsWatered(const cTW3CityCoord& c) const { return IsWatered(uint32_t(c.x >> 8), uint32_t(c.z >> 8)); }
  void GetWaterData(unsigned& month, int64_t& capacity, int64_t& usage, unsigned& buildings,
                    unsigned& notWatered) const;
  // The consumption of the building covering the cell (units a cell times its cells).
  uint16_t BuildingConsumption(uint16_t x, uint16_t z) const;
  // Whether a water cell of the kind lies on the border of the rectangle.
  bool IsThereWater(int16_t x0, int16_t z0, int16_t x1, int16_t z1, bool salt) const;
  void SetBirthDate(const cRZDate& date);
  void SaveCapaForAllPumps();
  const List<Pump*, MEM_MAIN>& GetPumps() const { return mPumps; }
  uint32_t GetSide() const { return mSide; }
  const uint32_t* GetWetMap() const { return mWetMap; }
  const uint32_t* GetWetChangeMap() const { return mWetChangeMap; }
  bool IsConductor(uint32_t x, uint32_t z) const;
  bool IsConsumer(uint32_t x, uint32_t z) const;
  goGraphInfo* GetUsageHistory() const { return mWaterUsage; }

  // --- monthly pass (public for the tools and benchmarks) ---------------------------
  bool do_plumbinglayer_monthly_sim();
  // Whether a monthly pass has run a slice and not ended.
  bool IsPassUnderWay() const { return m_pass.underWay; }
  void CalculateCapaForAllPumps();
  // One horizontal / vertical growth step of S inside G over rows
  // [rowMin, rowMax), serving the consumers of R from remaining; the band is
  // replaced by the rows in which S changed. Non-zero when S changed.
  int Bit1_SelectionGrowHorzwDrain(uint32_t* S, const uint32_t* G, uint32_t* R, uint32_t n, int64_t& remaining,
                                   uint32_t& rowMin, uint32_t& rowMax) const;
  int Bit1_SelectionGrowVertwDrain(uint32_t* S, const uint32_t* G, uint32_t* R, uint32_t n, int64_t& remaining,
                                   uint32_t& rowMin, uint32_t& rowMax) const;

  // --- event handlers ---------------------------------------------------------------
  e_evResult SurfaceOccupantInserted(const goOccupantManager::geInserted* ev);
  e_evResult SurfaceOccupantRemoved(const goOccupantManager::geRemoved* ev);
  e_evResult UnderOccupantInserted(const goOccupantManager::geInserted* ev);
  e_evResult UnderOccupantRemoved(const goOccupantManager::geRemoved* ev);

  // Registered values (public for the registration).
  uint32_t mNumPumpsAging;                  // "mNumPumpsAging"
  uint32_t mAverageWaterPollutionInPumps;   // "mAverageWaterPollutionInPumps"
  int64_t lastCapacity;                     // "lastCapacity"
  int64_t lastWaterUsage;                   // "lastWaterUsage"
  uint32_t HowManyBuildings;                // "HowManyBuildings"
  uint32_t HowManyBuildingsNotWatered;      // "HowManyBuildingsNotWatered"
  int64_t localSellerDeal[2];               // "localSellerDeal", kept 0
  int64_t localBuyerDeal[2];                // "localBuyerDeal", kept 0
  goGraphInfo* mWaterUsage;                 // "WaterUsage"

private:
  // What a surface building put into the layer when it went in; its removal
  // undoes that whatever its state is by then.
  struct tSurfaceRecord {
    bool source = false;
    sIGZRectUint32 rect;           // a source's footprint
    uint32_t cx = 0, cz = 0;       // a consumer's centre cell
    int32_t lx = 0, lz = 0;        // a source's location
  };

  void do_surfoccupant_inserted(goOccupant* occ);
  void do_surfoccupant_removed(goOccupant* occ);
  void do_source_inserted(goOccupant* occ, uint16_t pumpType);
  void register_cityservices();
  void _setRect(uint32_t* grid, const sIGZRectUint32& r, bool on);
  // Clears the cells and sets again those a pipe or another source still covers.
  void _rederiveConductors(const sIGZRectUint32& r);
  sIGZRectUint32 _clampRect(const sIGZRectUint32& r) const;
  // A source's capacity this month (the building's figures read into the entry).
  void _capacityOf(Pump* p);
  uint32_t* _allocGrid() const;
  void _freeGrids();
  // The monthly pass from where its slices stand, while more() answers true;
  // true once it has ended.
  bool _passSlice(const std::function<bool()>& more);
  // The first source with water this month that no group has taken yet.
  Pump* _nextSeed() const;
  void _beginPass();
  void _beginGroup();
  void _endGroup();
  void _endPass();

  uint32_t mSide;
  uint32_t mWords;  // words per grid
  goOccupantManager* mSurface;
  goOccupantManager* mPipes;
  goOrdinanceLayer* mOrdinance;
  goPowerLayer* mPower;
  goPollutionLayer* mPollution;
  goTerrainLayer* mTerrain;
  goBudgetLayer* mBudget;
  goZoneLayer* mZone;
  uint32_t* mWetChangeMap;
  uint32_t* mWetMap;
  uint32_t* mConsumerMap;
  uint32_t* mConductorMap;
  List<Pump*, MEM_MAIN> mPumps;
  int32_t mPassStamp;
  uint8_t mConservationOn, mMetersOn;
  uint16_t mTerrainCellsX, mTerrainCellsZ;
  uint64_t m_pollutionSum = 0;      // of the pass under way
  uint32_t m_pollutionSamples = 0;
  bool mInPass;  // sources leaving during the pass are marked and deleted at its end
  // Where the monthly pass stands between its slices. The city is held while
  // a day is under way; the new wet map is made in W and replaces the last
  // month's at the end.
  struct Pass {
    bool underWay = false;
    bool inGroup = false;
    float factor = 1.0f;
    int64_t T = 0, U = 0;
    uint32_t *G = nullptr, *S = nullptr, *R = nullptr, *W = nullptr;
    Pump* seed = nullptr;
    uint16_t g = 0;
    uint64_t sum = 0;
    uint32_t hMin = 0, hMax = 0, vMin = 0, vMax = 0;
    int64_t remaining = 0;
  };
  Pass m_pass;
  std::unordered_map<const goOccupant*, tSurfaceRecord> mRecords;
};

// Posted at the end of every monthly pass; receivers read the layer.
class goPlumbingLayer::geUpdated : public GameEvent {
  HX_CLASS(geUpdated)
public:
  geUpdated() {}
};

}  // namespace Tarnwick
