// The land value layer: one value from 1 to 255 per 2 by 2 block, renewed by
// a patterned sweep from the city centre's lift, water, height, pollution,
// crime, the ordinances and the class modifiers of the occupants nearby.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

#include "common/Map.h"
#include "game/city/tarnwick_gocitylayer.h"
#include "game/occupant/tarnwick_gooccupantmanager.h"
#include "game/sim/tarnwick_cellmapsized.h"
#include "game/sim/tarnwick_classeffecttable.h"
#include "game/sim/tarnwick_gridlayer.h"

namespace Tarnwick {

class goGraphInfo;
class goOccupant;
class goBuildingLayer;
class goPollutionLayer;
class goCrimeLayer;
class goZoneLayer;
class goTerrainLayer;
class goOrdinanceLayer;
class goValveLayer;
class goValve;

class goLandValueLayer : public cGridLayer {
  HX_CLASS(goLandValueLayer)
public:
  enum tChangeType { kInserted = 0, kRemoved = 1 };
  enum tCategory { kResidential, kCommercial, kIndustrial, kOther };

  struct tModifier {
    int8_t mResEffect = 0, mComEffect = 0, mIndEffect = 0, mOtherEffect = 0;
    bool IsZero() const { return !mResEffect && !mComEffect && !mIndEffect && !mOtherEffect; }
  };
  struct tCCEffect {
    uint64_t mPopulation = 0;
    uint8_t mEffect = 0;
  };
  typedef Map<uint32_t, tCCEffect> tCCList;

  static constexpr uint16_t mUpdatePeriod = 60;
  static uint8_t mResMinCCEffect, mComMinCCEffect, mIndMinCCEffect;
  static uint8_t mResMinCCDistPct, mComMinCCDistPct, mIndMinCCDistPct;
  static constexpr uint8_t kMaxDistFromWater = 3;
  static constexpr uint8_t kWaterEffect = 50;
  static constexpr int16_t kHillEffect = 30;
  static const float mHiRadPolluteFactor;
  static constexpr uint32_t mAverageAirPollution = 400;
  static const float mHiAirPolluteFactor, mLowAirPolluteFactor;
  static constexpr uint32_t mAverageWaterPollution = 100;
  static const float mHiWaterPolluteFactor, mLowWaterPolluteFactor;
  static constexpr uint32_t mAverageGarbagePollution = 0;
  static const float mHiGarbagePolluteFactor, mLowGarbagePolluteFactor;
  static constexpr uint8_t mAverageCrime = 25;
  static const float mHiCrimeFactor, mLowCrimeFactor;
  static const float mHomelessShelterOrdEffect;

  static ClassEffectTable<tModifier> mAgentToModMap;
  static tCCList mResCCEffectList, mComCCEffectList, mIndCCEffectList;

  goLandValueLayer();
  ~goLandValueLayer() override;

  void StaticInit() override;
  void StaticShutdown() override;
  bool SimulationBegin() override;
  bool SimulationEnd() override;
  bool _Init(bool newCity) override;
  bool _Shutdown() override;
  bool Simulate(tExecutionInterval interval) override;
  // The day's step in slices (the sweep's blocks, and at the sweep's end the
  // modifier grids rebuilt occupant by occupant): the same city as the day
  // passed whole. Other steps run whole.
  bool SimulateSlice(tExecutionInterval interval, const std::function<bool()>& more) override;
  bool _postLoadObject(gvFileIter* it, bool settings) override;
  bool _postSaveObject(gvFileIter* it, objSerial* reference, bool settings) override;

  // The land value of a cell (its block's); 0 off the map or never computed.
  uint8_t GetValue(uint32_t x, uint32_t z) const {
    return mValueMap.IsValid() && x < mValueMap.Width() && z < mValueMap.Height() ? mValueMap.At(x, z) : 0;
  }

  bool doDailySim();
  // Whether a day's step has run a slice and not ended.
  bool IsDayUnderWay() const { return m_slice.underWay; }
  // Whether the modifier grids' rebuild at the sweep's end has begun and not ended.
  bool IsModRebuildUnderWay() const { return m_slice.rebuilding; }
  // Computes and stores the block holding cell (x, z) now (tools stepping a block).
  void ComputeBlock(uint32_t x, uint32_t z);
  static uint8_t doCCMaxCalc(const tCCList& list, uint32_t population);
  void generateDistanceMap();
  void recalcModMaps();
  // Adds (inserted) or undoes (removed) an occupant's modifiers; a removal
  // undoes exactly what its insertion added, whatever its state now.
  bool occupantChanged(tChangeType type, goOccupant* occupant);
  e_evResult OccupantInserted(const goOccupantManager::geInserted* ev);
  e_evResult OccupantRemoved(const goOccupantManager::geRemoved* ev);
  void EndOfMonth();
  // The end-of-sweep work: maxima, modifier rebuild, average.
  void EndOfSweep();
  static tCategory CategoryOf(uint8_t zoneType);

  CellMapSized<uint8_t>& GetValueGrid() { return mValueMap; }
  CellMapSized<int16_t>& GetModGrid(tCategory c) { return *m_mod[c]; }
  uint8_t GetWaterCloseness(uint32_t x, uint32_t z) const;
  uint32_t GetCellsPerDay() const { return m_cellsPerDay; }
  const cPatternedSweep& GetSweep() const { return m_sweep; }
  uint8_t GetCCMax(tCategory c) const { return c == kResidential ? mResCCMax : c == kCommercial ? mComCCMax : mIndCCMax; }
  void SetCCMax(uint8_t res, uint8_t com, uint8_t ind) {
    mResCCMax = res;
    mComCCMax = com;
    mIndCCMax = ind;
  }
  goGraphInfo* GetHistory() const { return m_history; }

  // Registered values.
  uint16_t mAverageValue = 0;
  int32_t mTotalValueLastCycle = 0;
  int32_t mTotalValueAccum = 0;
  uint32_t mCellCount = 0;
  goGraphInfo* m_history = nullptr;  // "ValueHistory"

private:
  struct tApplied {
    tModifier mod;
    uint32_t x0, z0, x1, z1;
  };
  struct tDay;  // what a day reads once

  void _stamp(const tApplied& ap, int sign);
  void _computeMaxima();
  void _prepareDay(tDay& day) const;
  void _computeBlock(const tDay& day, uint32_t x, uint32_t z);
  // The day's sweep from where its slices stand, while more() answers true;
  // true once the day has ended.
  bool _daySlice(const std::function<bool()>& more);
  // The modifier grids' rebuild: begun (grids and record emptied, the walk
  // of the occupants started), gone on with while more() answers true (true
  // once every occupant is stamped), then smoothed.
  void _beginModRebuild();
  bool _continueModRebuild(const std::function<bool()>& more);
  void _smoothModMaps();
  // The parts of the sweep's end around the rebuild.
  void _endOfSweepRest();

  goBuildingLayer* m_buildings = nullptr;
  goPollutionLayer* m_pollution = nullptr;
  goCrimeLayer* m_crime = nullptr;
  goZoneLayer* m_zone = nullptr;
  goTerrainLayer* m_terrain = nullptr;
  goOrdinanceLayer* m_ordinances = nullptr;
  goValveLayer* m_valves = nullptr;
  goValve* m_resValve = nullptr;
  goOccupantManager* m_listening = nullptr;

  CellMapSized<uint8_t> mValueMap;
  CellMapSized<int16_t> mResModMap, mComModMap, mIndModMap, mOtherModMap;
  CellMapSized<int16_t>* m_mod[4];
  uint8_t* mWaterMap = nullptr;
  uint32_t m_waterSide = 0;
  uint8_t mAverageAltitude = 0;
  uint8_t mResCCMax = 0, mComCCMax = 0, mIndCCMax = 0;
  uint32_t m_cellsPerDay = 0;
  cPatternedSweep m_sweep;
  // The sweep's place as the save keeps it ("SweepX", "SweepZ", "SweepPhase").
  uint32_t m_sweepX = 0, m_sweepZ = 0;
  uint8_t m_sweepPhase = kSweepUnset;
  std::unordered_map<goOccupant*, tApplied> m_applied;
  // Where the day's step stands between its slices; the day's blocks and
  // the rebuild's walk. The city is held while a day is under way, so the
  // occupants do not change under the walk.
  struct Slice {
    bool underWay = false;
    bool sweepEnding = false;  // the sweep has passed its end: the grids' rebuild
    bool rebuilding = false;   // the rebuild's walk of the occupants
    uint32_t blocks = 0;  // blocks of the day computed
    goOccupantIterator occupants;
  };
  Slice m_slice;
  std::unique_ptr<tDay> m_sliceDay;  // what the day under way read
  // What a save brings back for SimulationBegin to take up instead of
  // recomputing: the modifier grids ("ResModMap" .. "OtherModMap") with what
  // each occupant stamped ("Applied"), the maxima ("ResCCMax", "ComCCMax",
  // "IndCCMax"), the average altitude ("AverageAltitude") and the water
  // closeness ("WaterCloseness"). Empty for a new city or an older save.
  struct Resume {
    std::vector<tSavedStamp> stamps;
    std::vector<uint8_t> water;
    uint32_t maxima[3] = {0, 0, 0}, altitude = 0;
  };
  std::unique_ptr<Resume> m_resume;
  // Whether a save's modifier grids were read (not made anew by _Init).
  bool m_modsLoaded = false;
};

}  // namespace Tarnwick
