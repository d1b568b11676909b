// The landfill zone building (landfill tiles, which need neither power nor
// water) and the landfill developer of the "Landfill" slot.
//
// The developer grows nothing through rules: it keeps the city's landfill
// working. A visited cell inside a 2 by 2 block of landfill cells that all
// have transport near, and from which a trip succeeds, is an active landfill
// cell whose room (32767 less its garbage) stands in the garbage valve's
// demand. The garbage the valve holds is dumped around a few heaps, ring by
// ring over the landfill connected to each heap; every visit decays the
// visited cell's garbage a little; the ground is redrawn with tiles picked by
// tile evaluators from each cell's 5 by 5 neighbourhood.
#pragma once

#include <cstdint>

#include "common/List.h"
#include "game/occupant/tarnwick_tiling.h"
#include "game/zone/tarnwick_gozonedeveloper.h"
#include "game/zone/tarnwick_zonebuildingclass.h"

namespace Tarnwick {

TW_ZONE_BUILDING(Landfill, goZoneBuilding, TW_NO_UTILITIES)

class goValve;
class goBuildingLayer;
class goOccupantManager;
class goPollutionLayer;
class goTrafficLayer;

class goLandfillDeveloper : public goZoneDeveloper {
  HX_CLASS(goLandfillDeveloper)
public:
  // The cell from which garbage is spread.
  struct tGarbageHeap {
    uint32_t x = 0;
    uint32_t z = 0;
    bool operator==(const tGarbageHeap& o) const { return x == o.x && z == o.z; }
  };
  typedef List<tGarbageHeap, MEM_OBJECT> tHeapList;

  static constexpr uint32_t kEvaluatorCount = 6;
  static constexpr uint32_t kFullCell = 32767;
  static constexpr uint32_t kMaxDistFromTransport = 10;
  // The share of a cell's garbage that decays on each visit.
  static const float kLandfillDecayRate;

  goLandfillDeveloper();
  ~goLandfillDeveloper() override;

  // --- goZoneDeveloper ---------------------------------------------------------
  // Binds the garbage valve; false without a valve layer or the valve.
  bool SimulationBegin() override;
  // Activity, decay, dumping and retiling of one cell: 0, 9 or 16.
  tDevResult UpdateCell(const sIGZPointXZUint32& cell) override;
  // Logs that the developer takes no rules; false.
  bool AddRule(goDeveloperRule* rule) override;
  // Reads the tile data and the evaluators (false, naming the file, when
  // one is unusable) and binds the layers; false when one is missing.
  bool _Init(bool flag) override;
  bool _Shutdown() override;

  // --- the steps of a visit --------------------------------------------------
  // Whether the cell works: inside a 2 by 2 landfill block near transport,
  // with a trip from it that arrives. result: 0, 9 or 16.
  bool isCellActive(const sIGZPointXZUint32& cell, tDevResult& result);
  // Sets or clears the active bit, adding or taking the room from demand.
  void setCellActive(const sIGZPointXZUint32& cell, int16_t capacity, bool active);
  // Decays the cell's garbage; at 0 its landfill tile and heaps go.
  void decay(const sIGZPointXZUint32& cell);
  // Appends a heap at the centre of the landfill rectangle around the
  // cell; false when the rectangle is one cell wide or high.
  bool createNewHeap(const sIGZPointXZUint32& cell);
  // The nearest connected active cell with room, ring by ring from the heap.
  bool findNewDumpPoint(const sIGZPointXZUint32& heap, sIGZPointXZUint32& out) const;
  // Marks the landfill cells connected to (x, z) by their sides (what is
  // marked stays marked until clearConnectionMap).
  void fillConnectionMap(uint32_t x, uint32_t z);
  void clearConnectionMap();
  // The landfill tiles and empty cells of the 5 by 5 square around the cell;
  // out is new (the caller deletes it), null without memory.
  void createTileNeighborhood(cTileNeighborhood*& out, const sIGZPointXZUint32& cell) const;
  // Places the tiles of a lookup around the cell; true.
  bool insertLandfillTile(const sIGZPointXZUint32& cell, const cTileIdentityArray& tiles);

  // --- readings (tests, tools) -----------------------------------------------
  const tHeapList& GetHeaps() const { return mHeaps; }
  bool IsConnected(uint32_t x, uint32_t z) const;
  goValve* GetValve() const { return mValve; }

  HX_FILE_REF mDefaultTile = -1;                          // "DefaultTile"
  HX_FILE_REF mTileEvaluatorFiles[kEvaluatorCount] = {-1, -1, -1, -1, -1, -1};  // "TileEvaluators"
  HX_FILE_REF mStartTileEvaluatorFile = -1;               // "StartTileEvaluator"

private:
  uint32_t _garbage(uint32_t x, uint32_t z) const;
  bool _hasRoom(uint32_t x, uint32_t z) const;
  // The cell holds nothing, or only flora.
  bool _isClear(uint32_t x, uint32_t z) const;
  // Places a tile file at the cell, not removable by the player.
  bool _placeTile(const HX_FILE_REF& file, const sIGZPointXZUint32& cell, uint16_t rotationDegrees);
  // The tiles a neighbourhood asks for: the first evaluator that answers
  // with a tile, else the start evaluator.
  bool _lookup(const cTileNeighborhood& n, cTileIdentityArray& tiles) const;
  bool _countsForBlock(int64_t x, int64_t z);
  // Every family read holds sets, and every set rules.
  static bool _usable(const cTileEvaluator& evaluator);
  void _freeConnectionMap();

  goValve* mValve;
  goBuildingLayer* mBuildingLayer;
  goOccupantManager* mOccupantManager;
  goZoneLayer* mZoneLayer;
  goPollutionLayer* mPollutionLayer;
  goTrafficLayer* mTrafficLayer;
  uint32_t mMaxX;
  uint32_t mMaxZ;
  tHeapList mHeaps;
  uint8_t* mConnectionMap;     // (mMaxX + 1) by (mMaxZ + 1), x-major
  uint32_t* mFloodStack;       // the cells marked since the last clear, in marking order
  size_t mMarkedCount;
  cTileEvaluator* mEvaluators[kEvaluatorCount];
  cTileEvaluator* mStartEvaluator;
};

}  // namespace Tarnwick
