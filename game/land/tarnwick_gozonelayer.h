// The zone layer: one zone-type byte per cell with per-type counts, zoning
// and rezoning of rectangles with their checks and costs, a preview
// (temporary) mode that undoes its cell writes, the zone blocks of a saved
// game, the zone cheats, and the daily development pass that hands the zoned
// cells to the zone developers together with the services they build with.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "common/List.h"
#include "common/Map.h"
#include "game/city/tarnwick_gocitylayer.h"
#include "game/city/tarnwick_icheatcodehandler.h"
#include "game/core/cTW3CityCoord.h"
#include "game/core/tarnwick_icitychangesender.h"
#include "game/occupant/CellMap.h"
#include "game/occupant/sIGZRectUint32.h"
#include "game/occupant/tarnwick_gooccupantmanager.h"
#include "game/zone/tarnwick_gozonedeveloper.h"
#include "platform/file/File.h"

namespace Tarnwick {

class goBuilding;

// Occupant tests of the development services: transport (roads, stations
// and stops) and roads.
class cTW3SimTransportFilter : public goOccupantTest {
public:
  bool Test(goOccupant* occ) override;
};
class cTW3SimRoadFilter : public goOccupantTest {
public:
  bool Test(goOccupant* occ) override;
};

class goZoneLayer : public cLayerAgent, public ICityChangeSender, public ICheatCodeHandler {
  HX_CLASS(goZoneLayer)
public:
  static constexpr int kZoneTypeCount = 23;
  static constexpr uint32_t kMaxDailyBatch = 34;

  enum e_ZoneType : uint8_t {
    kUndefinedZone = 0,
    kLowDensityResidential = 1,
    kMedDensityResidential = 2,
    kHighDensityResidential = 3,
    kLowDensityCommercial = 5,
    kMedDensityCommercial = 6,
    kHighDensityCommercial = 7,
    kLowDensityIndustrial = 9,
    kMedDensityIndustrial = 10,
    kHighDensityIndustrial = 11,
    kMilitary = 13,
    kAirport = 14,
    kSeaport = 15,
    kSpaceport = 16,
    kLandfill = 17,
    kPloppedBuilding = 22,
  };

  // Key of the development-result maps: result, then zone type.
  struct _rzp {
    tDevResult result;
    uint8_t zone;
    bool operator<(const _rzp& o) const { return result != o.result ? result < o.result : zone < o.zone; }
  };
  typedef Map<_rzp, uint32_t, Less<_rzp>, MEM_OBJECT> ResultMap;
  typedef Map<int32_t, int32_t, Less<int32_t>, MEM_OBJECT> DemandMap;

  // A cell write made in temporary mode: the old byte and the cell.
  struct TempMod {
    uint8_t old;
    uint32_t x;
    uint32_t z;
  };

  goZoneLayer();
  ~goZoneLayer() override;

  // --- grid ------------------------------------------------------------------
  // None of these checks bounds; callers do.
  uint32_t CellCountX() const { return m_cellsX; }
  uint32_t CellCountZ() const { return m_cellsZ; }
  // The zone of a cell; false with 0 for a cell outside the grid, and for
  // every cell once the layer has shut down.
  bool GetValue(uint32_t x, uint32_t z, uint8_t& out) const;
  bool GetValueSint32(uint32_t x, uint32_t z, int32_t& out) const;
  // Keeps the counts, records the old byte in temporary mode and posts the change.
  bool SetValue(uint32_t x, uint32_t z, const uint8_t& v);
  bool SetValue(uint32_t x0, uint32_t z0, uint32_t x1, uint32_t z1, const uint8_t& v);
  // Refused (logged) in temporary mode.
  bool SetAllCells(const uint8_t& v);
  bool InBounds(uint32_t x, uint32_t z) const { return x < m_cellsX && z < m_cellsZ; }
  bool InBounds(uint32_t x0, uint32_t z0, uint32_t x1, uint32_t z1) const {
    return InBounds(x0, z0) && InBounds(x1, z1);
  }
  bool ValidRect(uint32_t x0, uint32_t z0, uint32_t x1, uint32_t z1) const { return x0 <= x1 && z0 <= z1; }
  bool HasGrid() const { return m_grid.IsValid(); }
  // Counts the writes to the grid (cells, whole grid, creation, load): readers
  // that keep sums over it know when to sum again.
  uint32_t GetGridChanges() const { return m_gridChanges; }
  // The zone bytes of column x (count of them, z upwards) for readers that
  // walk the grid; null and 0 without a grid or for x off the grid.
  const uint8_t* GetColumn(uint32_t x, uint32_t& count) const {
    const bool in = m_grid.IsValid() && x < m_grid.Width();
    count = in ? m_grid.Height() : 0;
    return in ? m_grid.Column(x) : nullptr;
  }

  // --- counters ----------------------------------------------------------------
  uint32_t GetZoneCount(uint32_t type) const { return type < kZoneTypeCount ? mZoneCount[type] : 0; }
  uint32_t GetUndevelopedTileCount(uint32_t type) const {
    return type < kZoneTypeCount ? mUndevCellCount[type] : 0;
  }
  // Maps the named developer children into the table and binds each to the
  // city (at _Init, and after a developer child was added).
  void BindDevelopers(bool newCity);
  goZoneDeveloper* GetZoneDeveloper(uint32_t type) const {
    return type < kZoneTypeCount ? m_developers[type] : nullptr;
  }
  static bool GetZoneColor(e_ZoneType type, uint8_t& palette, uint16_t& entry);
  static bool testOldZoneForReZone(uint8_t zone, bool landfillAllowed);
  // The development cost id of a zone type, -1 for none.
  static int32_t CostIdOf(uint8_t type);

  // --- zoning ------------------------------------------------------------------
  // Why the last CanZone refused its rectangle (kZoneClear when it did not):
  // the price above the funds, else what kept the most of its cells.
  enum e_ZoneRefusal : int32_t {
    kZoneClear = 0,
    kZoneOffMap,     // the rectangle misses the map
    kZoneFunds,      // the price is above the funds
    kZoneSame,       // the cells are zoned so already
    kZoneWater,      // the cells are water
    kZoneSlope,      // a single cell on a slope
    kZoneOccupied,   // something that may not be removed stands there
    kZoneRefusalCount,
  };
  // Rectangles are clipped to the map; corners in any order.
  bool CanZone(uint8_t type, const cTW3CityBounds& bounds, uint32_t& cost);
  e_ZoneRefusal GetLastZoneRefusal() const { return m_lastRefusal; }
  bool PlaceZone(uint8_t type, const cTW3CityBounds& bounds, uint32_t& cost, bool unused = false);
  bool CanReZone(uint8_t type, const cTW3CityBounds& bounds, uint32_t& cost);

  // --- preview -----------------------------------------------------------------
  void BeginTemporaryMode();
  // Undoes the recorded writes newest first, so every cell ends at the
  // value it had when the mode began.
  void EndTemporaryMode();
  bool IsTemporaryMode() const { return m_temporaryMode; }

  // --- development pass and services ------------------------------------------
  bool Simulate(tExecutionInterval interval) override;
  void doDailySim();
  uint32_t GetDailyBatchSize() const { return m_batchSize; }
  // Passes completed since the layer started.
  uint32_t GetPassCount() const { return m_passCount; }
  sIGZPointXZUint32 GetCurrentCell() const { return m_current; }
  uint32_t GetDevelopmentFailureCount(uint8_t zone, tDevResult result) const;
  int32_t GetFilledDemand(int32_t valveId) const;
  bool IsNearTransport(const sIGZPointXZUint32& cell, uint32_t distance);
  int32_t GetRoadCount(const sIGZPointXZUint32& a, const sIGZPointXZUint32& b);
  void FindBuildableRect(sIGZRectUint32& out, uint32_t x, uint32_t z, uint32_t distance, uint8_t minLandValue,
                         const Class* buildingClass, bool ignorePower);
  bool widenRect(sIGZRectUint32& rect, uint8_t zone, uint32_t distance, uint8_t minLandValue, const Class* cls,
                 bool ignorePower);
  bool heightenRect(sIGZRectUint32& rect, uint8_t zone, uint32_t distance, uint8_t minLandValue, const Class* cls,
                    bool ignorePower);
  bool checkEverything(uint8_t& refAltitude, const sIGZPointXZUint32& cell, uint8_t zone, uint32_t distance,
                       uint8_t minLandValue, const Class* cls, bool ignorePower);
  // Grows a building whose plot starts at the cell. Every plot cell is
  // checked before anything on the plot is removed.
  bool PlaceBuilding(const goOccupant::Data* data, const sIGZPointXZUint32& cell, uint32_t stateFlag,
                     uint16_t rotationDegrees, bool requireFlat);
  bool PlaceBuilding(const HX_FILE_REF& dataFile, const sIGZPointXZUint32& cell, uint32_t stateFlag,
                     uint16_t rotationDegrees, bool requireFlat);
  const ResultMap& GetDevResultMap() const { return m_devResults; }
  const ResultMap& GetAccumDevResultMap() const { return m_accumDevResults; }
  const DemandMap& GetFilledDemandMap() const { return m_filledDemand; }
  // The last non-zero result of a cell (0 outside the grid).
  uint8_t GetDevResult(uint32_t x, uint32_t z) const;

  // --- city layer ----------------------------------------------------------------
  bool RestoreOccupants() override { return true; }
  bool SimulationBegin() override;
  bool SimulationEnd() override;
  bool _Init(bool newCity) override;
  bool _Shutdown() override;
  bool IsAgentLocking() const override { return true; }
  tExecutionInterval MinimumExecutionInterval() const override { return kExecutionInterval_Day; }
  // The zone blocks of a saved game; a block that does not fit the city is
  // refused as a corrupt save.
  bool _postLoadObject(gvFileIter* it, bool settings) override;
  bool _postSaveObject(gvFileIter* it, objSerial* reference, bool settings) override;
  e_evResult _processCheatCode(const evCheatCode* ev) override;

  e_evResult onOccupantInserted(const goOccupantManager::geInserted* ev);
  e_evResult onOccupantRemoved(const goOccupantManager::geRemoved* ev);
  void occupantChanged(int changeType, goOccupant* occ);

  bool GetCheatFlag(int index) const { return index >= 0 && index < 4 && m_cheat[index]; }

  // Registered counters (saved with the city).
  uint32_t mAccumUndevCellCount[kZoneTypeCount];
  uint32_t mUndevCellCount[kZoneTypeCount];
  uint32_t mZoneCount[kZoneTypeCount];
  uint32_t mAccumNumAbandonCells;
  uint32_t mNumAbandonCells;
  uint32_t mAccumNumUndevCells;
  uint32_t mNumUndevCells;

  // Named developer children ("ResLow" to "Landfill").
  goZoneDeveloper* m_devResLow = nullptr;
  goZoneDeveloper* m_devResMed = nullptr;
  goZoneDeveloper* m_devResHigh = nullptr;
  goZoneDeveloper* m_devComLow = nullptr;
  goZoneDeveloper* m_devComMed = nullptr;
  goZoneDeveloper* m_devComHigh = nullptr;
  goZoneDeveloper* m_devIndLow = nullptr;
  goZoneDeveloper* m_devIndMed = nullptr;
  goZoneDeveloper* m_devIndHigh = nullptr;
  goZoneDeveloper* m_devAirport = nullptr;
  goZoneDeveloper* m_devSeaport = nullptr;
  goZoneDeveloper* m_devLandfill = nullptr;

protected:
  void _dispatchCityChangeEvent(const geCityChange* event) override;

private:
  // Counts one cell leaving `old` and entering `v`.
  void _count(uint8_t old, uint8_t v);
  void _record(uint8_t old, uint32_t x, uint32_t z);
  // Whether one cell counts for zoning (kZoneClear), else why not; adds a
  // removal charge for a power line.
  e_ZoneRefusal _zoneCellCounts(uint8_t type, uint32_t x, uint32_t z, bool single, uint32_t removal,
                                uint32_t& charges);
  // The check and price shared by CanZone and CanReZone.
  bool _priceResult(uint8_t type, uint32_t cells, uint32_t charges, uint32_t& cost) const;
  bool _clipped(const cTW3CityBounds& b, uint32_t& x0, uint32_t& z0, uint32_t& x1, uint32_t& z1) const;
  goOccupant* _surfaceAt(uint32_t x, uint32_t z) const;
  goOccupantManager* _manager(int level) const;
  // The random cell iterator.
  void _restartIterator();
  void _shuffle();
  void _nextCell();
  void _endPass();

  CellMap<MEM_OBJECT, uint8_t> m_grid;
  uint32_t m_gridChanges = 0;
  uint32_t m_cellsX;
  uint32_t m_cellsZ;
  ResultMap m_devResults;
  ResultMap m_accumDevResults;
  CellMap<MEM_OBJECT, uint8_t> m_devResultGrid;
  goZoneDeveloper* m_developers[kZoneTypeCount];
  uint32_t m_batchSize;
  sIGZPointXZUint32 m_current;
  // Random cell iterator: bounds, state (1 fresh, 2 exhausted), permutation.
  int32_t m_itX0, m_itZ0, m_itX1, m_itZ1;
  uint8_t m_itState;
  uint8_t m_itRefill;
  int32_t m_itSize;
  uint16_t* m_itPerm;
  int32_t m_itIndex;
  uint32_t m_passCount = 0;
  e_ZoneRefusal m_lastRefusal = kZoneClear;
  // The pass as a save keeps it ("DevOrder", "DevOrderNext", "DevOrderState",
  // "DevCellX", "DevCellZ", "PassCount", "DevResultGrid"), held from the load
  // until _Init resumes it.
  struct SavedPass {
    std::vector<uint16_t> order;
    std::vector<uint8_t> results;
    uint32_t next = 0, state = 0, x = 0, z = 0, passes = 0;
    // Whether it is a pass over a grid of w by h cells: every cell once, a
    // place within the order, results the passes give.
    bool Fits(uint32_t w, uint32_t h) const;
  };
  std::unique_ptr<SavedPass> m_savedPass;
  // Takes up the saved pass; false when it does not fit the city's iterator.
  bool _resumePass(const SavedPass& saved);
  DemandMap m_filledDemand;
  cTW3SimTransportFilter* m_transportFilter;
  cTW3SimRoadFilter* m_roadFilter;
  List<TempMod, MEM_TEMP> m_tempMods;  // newest first
  bool m_savedSending;
  bool m_temporaryMode;
  bool m_cheat[4];  // A, B, C, D
};

}  // namespace Tarnwick
