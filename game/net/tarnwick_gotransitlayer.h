// The transit layer: the road, rail, highway, subway, pipe and power-line
// networks. It owns the network pieces (its children, saved with it), the
// tile sets read from the game data, and every network operation: tile
// solving, editing, refresh, placement and pricing, terrain preparation,
// bridges, damage and collapse. The bridge and collapse structure format and
// the intersection tile group are declared here too.
//
// The bodies are split by subject:
//   tarnwick_gotransitlayer.cpp         data, tile sets, lifecycle, queries
//   tarnwick_gotransitlayer_solve.cpp   tile solving, editing, refresh
//   tarnwick_gotransitlayer_damage.cpp  damage and collapse
//   tarnwick_gotransitlayer_place.cpp   placement, pricing, terrain preparation
//   tarnwick_gotransitlayer_bridge.cpp  bridges
#pragma once

#include <cstdint>

#include "common/List.h"
#include "game/city/tarnwick_gocitylayer.h"
#include "game/core/cTW3CityCoord.h"
#include "game/occupant/tarnwick_gooccupantmanager.h"
#include "game/occupant/tarnwick_tiling.h"
#include "platform/object/objNamedNode.h"
#include "platform/reflect/CustomValueType.h"

namespace Tarnwick {

class cSLCityViewSelection;  // game/view/tarnwick_cityviewselection.h
class goOccupant;
class goOccupantTest;

// ---------------------------------------------------------------------------
// Bridge and collapse structures (data files)

// One structure: its direction, the shortest span it may bridge, the four
// named end pieces ("North" is the low-coordinate bank) and the repeating
// middle pattern (its Center children in tree order, at most kMaxCenters used).
class BridgeData : public objNamedTree {
  HX_CLASS(BridgeData)
public:
  class Piece;
  class Ramp;
  class Extension;
  class Center;

  static constexpr uint32_t kMaxCenters = 20;

  BridgeData() {}

  // True when all four named pieces are present (a structure that may be chosen).
  bool IsComplete() const;
  // Fills out with at most max Center pieces in tree order; answers how many
  // were written and sets total to how many the structure holds.
  uint32_t GetCenters(const Piece** out, uint32_t max, uint32_t& total) const;

  int32_t m_direction = 0;       // "Direction": 0 along x, 1 along z
  uint32_t m_minLength = 0;      // "MinLength": shortest water span, cells
  Ramp* m_northRamp = nullptr;   // child map "North" (not owned)
  Extension* m_northExt = nullptr;
  Ramp* m_southRamp = nullptr;   // child map "South" (not owned)
  Extension* m_southExt = nullptr;
};

// A piece of a structure: its tile file and rotation.
class BridgeData::Piece : public objNamedNode {
  HX_CLASS(Piece)
public:
  Piece() {}

  HX_FILE_REF m_tile = -1;  // "Tile"
  int8_t m_rotation = 0;    // "Rotation"
};

class BridgeData::Ramp : public BridgeData::Piece {
  HX_CLASS(Ramp)
public:
  Ramp() {}
};

class BridgeData::Extension : public BridgeData::Piece {
  HX_CLASS(Extension)
public:
  Extension() {}
};

class BridgeData::Center : public BridgeData::Piece {
  HX_CLASS(Center)
public:
  Center() {}
};

// A list of structures (one bridge style or one collapse group each).
class BridgeList : public objTree {
  HX_CLASS(BridgeList)
public:
  BridgeList() {}

  // The structure whose pieces (any kind) name tile, or null.
  BridgeData* FindByTile(HX_FILE_REF tile) const;
};

// ---------------------------------------------------------------------------
// Intersection tiles (data files)

// The crossing pieces of two network kinds, and the plain pieces a crossing
// may replace.
class IntersectionTileGroup : public TileGroup {
  HX_CLASS(IntersectionTileGroup)
public:
  class Tile;
  class ExistingOccTile;
  IntersectionTileGroup() {}
};

class IntersectionTileGroup::Tile : public TileGroup::Tile {
  HX_CLASS(Tile)
public:
  Tile() {}

  int32_t m_typeA = 0;  // "TypeA" (e_NetIntersect)
  int32_t m_typeB = 0;  // "TypeB" (e_NetIntersect)
};

class IntersectionTileGroup::ExistingOccTile : public TileGroup::Tile {
  HX_CLASS(ExistingOccTile)
public:
  ExistingOccTile() {}
};

// ---------------------------------------------------------------------------
// The layer

class goTransitLayer : public goCityLayer {
  HX_CLASS(goTransitLayer)
public:
  enum e_NetworkType : int {
    kNone = 0, kRoad = 1, kRail = 2, kPowr = 3, kHway = 4, kPipe = 5, kSubw = 6, kTunn = 7, kRamp = 8
  };
  enum e_NetIntersect : int {
    kIntNone = 0, kIntRoad = 1, kIntRail = 2, kIntPowr = 3, kIntHway_WE = 4, kIntHway_NS = 5
  };
  static const cvtEnum<e_NetworkType> s_cvt_e_NetworkType_;
  static const cvtEnum<e_NetIntersect> s_cvt_e_NetIntersect_;

  // Cells (x × 256, z × 256, altitude), the same cell when x >> 8 and z >> 8 agree.
  typedef List<cTW3CityCoord, MEM_MAIN> tCellList;
  typedef List<cTW3CityBounds, MEM_MAIN> tBoundsList;

  // A cell's four corner dirt altitudes (x,z), (x+1,z), (x+1,z+1), (x,z+1),
  // each minus the first.
  struct tDirtCellVertexAlt {
    int8_t a[4] = {0, 0, 0, 0};
    bool IsFlat() const;
    bool IsSimpleSlope() const;
    bool IsGentle() const { return IsFlat() || IsSimpleSlope(); }
    bool operator==(const tDirtCellVertexAlt& o) const = default;
  };

  // A tile and its rotation (slope, intersection tables).
  struct tTileRot {
    HX_FILE_REF tile = -1;
    uint8_t rot = 0;
  };

  // One tile conversion (no data adds any: every conversion keeps its input).
  struct tSTTileConvert {
    HX_FILE_REF fromTile = -1;
    uint8_t fromRot = 0;
    HX_FILE_REF toTile = -1;
    uint8_t toRot = 0;
  };
  typedef List<tSTTileConvert, MEM_MAIN> tConvertList;
  typedef List<HX_FILE_REF, MEM_MAIN> tFileList;

  static constexpr uint32_t kWaterBlockCount = 16;
  static constexpr uint32_t kSlopeCount = 8;
  static constexpr uint32_t kIntersectCount = 36;   // index TypeB × 6 + TypeA
  static constexpr uint32_t kIntersectBaseCount = 8;
  static constexpr uint32_t kDamagedRoadCount = 3;
  static constexpr int32_t kEmpty = 0x7FFFFFFF;      // an empty rectangle's fields

  goTransitLayer();
  ~goTransitLayer() override;

  // ===== Data and lifecycle (T1: tarnwick_gotransitlayer.cpp) ==============

  bool RestoreOccupants() override;
  void StaticInit() override;
  void StaticShutdown() override;
  bool SimulationBegin() override { return true; }
  bool _Init(bool newCity) override;
  bool _Shutdown() override;

  // The occupant manager of a network type (null for kNone, kTunn, kRamp, others).
  goOccupantManager* GetOccMan(int type) const;
  // The network type of the piece at cell (x, z) of mgr: road, rail, power,
  // highway, pipe, subway tested in that order; 0 when none.
  int GetNet(goOccupantManager* mgr, uint32_t x, uint32_t z) const;
  // The own test of type (1..6) applied to occ; false for other types or null.
  static bool SameNet(uint32_t type, goOccupant* occ);
  // A road, highway or rail on the surface, or a subway below, at c.
  bool HasTransit(const cTW3CityCoord& c) const;

  e_evResult occupantInserted(const goOccupantManager::geInserted* ev);
  e_evResult occupantRemoved(const goOccupantManager::geRemoved* ev);

  uint32_t RoadCount() const { return mRoadCount; }
  uint32_t HighwayCount() const { return mHighwayCount; }
  uint32_t RailCount() const { return mRailCount; }
  uint32_t SubwayCount() const { return mSubwayCount; }
  uint32_t PipeCount() const { return mPipeCount; }
  uint32_t PowerCount() const { return mPowerCount; }
  const cTW3CityBounds& MapBounds() const { return mMapBounds; }
  const tBoundsList& BadAreas() const { return mBadAreas; }
  const tBoundsList& GoodAreas() const { return mGoodAreas; }
  HX_FILE_REF DamagedRoadFile(uint32_t i) const { return i < kDamagedRoadCount ? mDamagedRoad[i] : -1; }

  // ===== Tile sets and conversion (T1: tarnwick_gotransitlayer.cpp) =========

  // Adds the twelve family files to their evaluators; the "RailFinal" load decides.
  bool ReadTilingFamilies();
  // Conversion, collapse, bridge, protected, sloped and intersection sets; true.
  bool ReadConvertAndProtectedSets();
  static void convert(int size, int type, HX_FILE_REF tile, uint8_t rot, HX_FILE_REF& outTile, uint8_t& outRot);
  static bool isProtected(int type, HX_FILE_REF tile);
  // Whether removing a piece of this tile frees its water cell.
  static bool BlocksWater(HX_FILE_REF tile);
  // The tile of an occupant: its tile id for a network piece, else its data file.
  static HX_FILE_REF OccupantTile(goOccupant* occ);

  // ===== Tile solving (T3: tarnwick_gotransitlayer_solve.cpp) ===============

  void SolveNetwork(tCellList& work, tCellList& editSet, tCellList& placed, tCellList& cleared, cTileEvaluator* eval,
                    goOccupantManager* mgr, goOccupantTest* ownTest, goOccupantTest* notOwnTest,
                    goOccupantTest* editTest, bool dezone, bool underground, int size, int type);
  bool CreateNeighborhood(cTileNeighborhood** out, tCellList& editSet, tCellList& work, cTileEvaluator* eval,
                          goOccupantManager* mgr, goOccupantTest* ownTest, goOccupantTest* notOwnTest,
                          const cTW3CityCoord& cell, int size, int type);
  bool InitTileIdentity(cTileIdentity* id, const cTW3CityCoord& centre, goOccupant* occ, int x, int z, int size,
                        int type, goOccupantTest* ownTest, goOccupantTest* notOwnTest);
  bool InsertNetwork(goOccupantManager* mgr, const cTW3CityCoord& cell, cTileIdentityArray& solution,
                     goOccupantTest* ownTest, goOccupantTest* editTest, bool dezone, bool underground, int type);
  bool InsertNetworkIntersection(goOccupantManager* mgr, const cTW3CityCoord& cell, goOccupantTest* ownTest,
                                 goOccupantTest* editTest, bool dezone, bool underground, int type, int16_t dx,
                                 int16_t dz, bool alternate);
  void ForcePlaceTile(goOccupantManager* mgr, const cTW3CityCoord& cell, HX_FILE_REF tile, uint8_t rot,
                      int16_t height, int teleportDir, uint32_t teleportId);
  bool CreateOccupant(goOccupant** out, HX_FILE_REF tile, uint32_t rot);

  // ===== Network editing (T3: tarnwick_gotransitlayer_solve.cpp) ============

  // Tiles the cells (copied: the caller's list stays as it is) with network
  // type kRoad..kSubw; changed gets the re-tiled rectangle (altitudes kEmpty),
  // all zeros when nothing was. Other types change nothing.
  void EditNetwork(const tCellList& cells, int type, cTW3CityBounds& changed);

  // ===== Network refresh (T3: tarnwick_gotransitlayer_solve.cpp) ============

  void AddRefreshTilesToTileList(goOccupantManager* mgr, goOccupantTest* test, uint32_t type,
                                 const cTW3CityBounds& bounds, tCellList& out);
  void RefreshNetwork(const cTW3CityBounds& bounds, uint32_t mask);

  // ===== Damage and collapse (T3: tarnwick_gotransitlayer_damage.cpp) =======

  float GetTransitDamage() const;
  void SetTransitDamage(float level);
  void SetTransitDamageToTile(uint32_t x, uint32_t z);
  void CollapseSupport(goOccupantManager* mgr, cTW3CityCoord cell, HX_FILE_REF tile, uint8_t rot,
                       cTW3CityBounds& changed, bool flag);
  void collapseStructure(goOccupantManager* mgr, cTW3CityCoord cell, HX_FILE_REF tile, uint8_t rot,
                         cTW3CityBounds& changed, int& removed, bool doRemove, tCellList& cells);
  void myRemoveOccupant(goOccupantManager* mgr, uint32_t x, uint32_t z, cTW3CityBounds& changed, int& removed,
                        bool doRemove, tCellList& cells);

  // ===== Placement and cost (T2: tarnwick_gotransitlayer_place.cpp) =========

  bool PlaceNetwork(cSLCityViewSelection* selection, e_NetworkType type, unsigned int& cost, cTW3CityBounds& changed,
                    cTW3CityCoord& endCell);
  // One batch. A batch that may bridge water is first tried in the city's
  // temporary mode when the city is not in it, and is refused before anything
  // is built when its bridge would be left without a whole approach.
  bool PlaceNetworkEx(goOccupantManager* mgr, cSLCityViewSelection* selection, int type, unsigned int& cost,
                      cTW3CityBounds& changed, cTW3CityCoord* cells, unsigned int count, cTW3CityCoord& endCell);
  // The batch itself; false when it is refused.
  bool _placeBatch(goOccupantManager* mgr, int type, unsigned int& cost, cTW3CityBounds& changed,
                   const cTW3CityCoord* cells, unsigned int count);
  // After a bridge was built: every cell of the bridge and of the straight
  // runs of the drag leading to it must carry a piece of the network; the
  // ones that do not are listed as bad areas. Whether all do.
  bool _bridgeApproachesWhole(goOccupantManager* mgr, int type, const tCellList& bridgeCells,
                              const cTW3CityCoord* cells, unsigned int count);
  bool CanPlaceRoad(cSLCityViewSelection* selection, unsigned int& newCost, unsigned int& existingCost,
                    bool after) const;
  bool CanPlaceRail(cSLCityViewSelection* selection, unsigned int& newCost, unsigned int& existingCost,
                    bool after) const;
  bool CanPlacePower(cSLCityViewSelection* selection, unsigned int& newCost, unsigned int& existingCost,
                     bool after) const;
  bool CanPlaceHighway(cSLCityViewSelection* selection, unsigned int& newCost, unsigned int& existingCost,
                       bool after) const;
  bool CanPlaceSubway(cSLCityViewSelection* selection, unsigned int& newCost, unsigned int& existingCost,
                      bool after) const;
  bool CanPlacePipe(cSLCityViewSelection* selection, unsigned int& newCost, unsigned int& existingCost,
                    bool after) const;
  bool CanPlaceOnramp(cSLCityViewSelection* selection, unsigned int& newCost, unsigned int& existingCost,
                      bool after) const;

  // ===== Terrain preparation (T2: tarnwick_gotransitlayer_place.cpp) ========

  bool getDirtWaterVertexAlt(const cTW3CityCoord& cell, tDirtCellVertexAlt& out) const;
  bool selectSloped(const cTW3CityCoord& cell, int type, tCellList& slopeCells, HX_FILE_REF& tile,
                    unsigned char& rotation) const;
  void AddBadArea(cTW3CityCoord cell);
  void AddGoodArea(cTW3CityCoord cell);
  void ClearAreas();
  bool canEdit(int x, int z, int type);
  void FlattenCellIfYouCan(cTW3CityCoord a, cTW3CityCoord b, unsigned int& cost, int type);
  bool mustStaySurfOcc(unsigned int type, cTW3CityCoord cell);
  bool CanSafeSetVertexAltitude(unsigned int x, unsigned int z, unsigned char altitude, int type);
  bool safeSetVertexAltitude(unsigned int x, unsigned int z, unsigned char altitude, int type);
  void FullDoPrepare(tCellList& cells, tCellList& prepared, int type, bool apply, int& index);
  bool DoPrepare(unsigned short x0, unsigned short z0, unsigned short x1, unsigned short z1, short dirX, short dirZ,
                 unsigned short type, tCellList& prepared, bool apply);
  bool myPrepareForRoad(unsigned int type, cSLCityViewSelection* cells, cTW3CityBounds& bounds, unsigned int& cost,
                        tCellList& affected, bool terrainFlag, bool apply);
  bool myPrepareForHighway(unsigned int type, cSLCityViewSelection* cells, cTW3CityBounds& bounds,
                           unsigned int& cost, tCellList& affected, bool terrainFlag, bool apply);
  // The road's or the highway's terrain preparation of a strip, then its cells.
  bool myPrepareStrip(bool highway, unsigned int type, cSLCityViewSelection* cells, cTW3CityBounds& bounds,
                      unsigned int& cost, tCellList& affected, bool terrainFlag, bool apply);

  // ===== Bridges (T2: tarnwick_gotransitlayer_bridge.cpp) ===================

  // True when the placement must be refused.
  bool PrepareAndPlaceBridges(goOccupantManager* mgr, tCellList& cells, int type, BridgeList* bridges,
                              tCellList& bridgeCells, unsigned int& cost);

  // ===== Class-wide tile sets and tests (created by StaticInit) =============

  // Final (size 4), simple (size 8) and complex (size 24) evaluators.
  static cTileEvaluator* mpRoadEval;
  static cTileEvaluator* mpRailEval;
  static cTileEvaluator* mpHwayEval;
  static cTileEvaluator* mpSubwEval;
  static cTileEvaluator* mpPipeEval;
  static cTileEvaluator* mpPowrEval;
  static cTileEvaluator* mpRoadSimple;
  static cTileEvaluator* mpRailSimple;
  static cTileEvaluator* mpHwaySimple;
  static cTileEvaluator* mpSubwSimple;
  static cTileEvaluator* mpPipeSimple;
  static cTileEvaluator* mpPowrSimple;
  static cTileEvaluator* mpRoadComplex;
  static cTileEvaluator* mpRailComplex;
  static cTileEvaluator* mpHwayComplex;
  static cTileEvaluator* mpSubwComplex;
  static cTileEvaluator* mpPipeComplex;
  static cTileEvaluator* mpPowrComplex;

  // Protected tiles per network.
  static tFileList* mpRoadProt;
  static tFileList* mpHwayProt;
  static tFileList* mpRailProt;
  static tFileList* mpSubwProt;
  static tFileList* mpPipeProt;
  static tFileList* mpPowrProt;

  // Conversions per network and size class (always empty).
  static tConvertList* mpRoadCvrtSimple;
  static tConvertList* mpRailCvrtSimple;
  static tConvertList* mpHwayCvrtSimple;
  static tConvertList* mpSubwCvrtSimple;
  static tConvertList* mpPipeCvrtSimple;
  static tConvertList* mpPowrCvrtSimple;
  static tConvertList* mpRoadCvrtComplex;
  static tConvertList* mpRailCvrtComplex;
  static tConvertList* mpHwayCvrtComplex;
  static tConvertList* mpSubwCvrtComplex;
  static tConvertList* mpPipeCvrtComplex;
  static tConvertList* mpPowrCvrtComplex;

  // Bridge structures per network, and the collapse structures.
  static BridgeList* mpRoadBridge;
  static BridgeList* mpHwayBridge;
  static BridgeList* mpRailBridge;
  static BridgeList* mpPowrBridge;
  static BridgeList* mpCollapse;

  static HX_FILE_REF sSTTilesThatBlockWater[kWaterBlockCount];
  static tTileRot sRoadSlopeIDs[kSlopeCount];
  static tTileRot sRailSlopeIDs[kSlopeCount];
  static tTileRot sPipeSlopeIDs[kSlopeCount];
  static tTileRot sPowerSlopeIDs[kSlopeCount];
  static tTileRot sPowerTowerSlopeIDs[kSlopeCount];
  static tTileRot sIntersectionIDs[kIntersectCount];
  static HX_FILE_REF sIntersectBaseIDs[kIntersectBaseCount];
  // The eight corner patterns that have sloped tiles, in table order.
  static const tDirtCellVertexAlt sDirtSlopes[kSlopeCount];

  // Occupant tests.
  static goOccupantTest* mpRoadTest;
  static goOccupantTest* mpRailTest;
  static goOccupantTest* mpHwayTest;
  static goOccupantTest* mpSubwTest;
  static goOccupantTest* mpPipeTest;
  static goOccupantTest* mpPowrTest;
  static goOccupantTest* mpNetwTest;
  static goOccupantTest* mpTranTest;
  static goOccupantTest* mpTreeTest;
  static goOccupantTest* mpNotRoadTest;
  static goOccupantTest* mpNotRailTest;
  static goOccupantTest* mpNotHwayTest;
  static goOccupantTest* mpNotSubwTest;
  static goOccupantTest* mpNotPipeTest;
  static goOccupantTest* mpNotPowrTest;
  static goOccupantTest* mpNotNetwTest;
  static goOccupantTest* mpRoadEditTest;
  static goOccupantTest* mpRailEditTest;
  static goOccupantTest* mpHwayEditTest;
  static goOccupantTest* mpPowrEditTest;
  static goOccupantTest* mpPipeEditTest;
  static goOccupantTest* mpSubwEditTest;
  static goOccupantTest* mpRoadEditTestWconstrain;
  static goOccupantTest* mpRailEditTestWconstrain;
  static goOccupantTest* mpHwayEditTestWconstrain;
  static goOccupantTest* mpPowrEditTestWconstrain;
  static goOccupantTest* mpPipeEditTestWconstrain;
  static goOccupantTest* mpSubwEditTestWconstrain;
  static goOccupantTest* mpCanDamageTest;
  static goOccupantTest* mpDamagedTest;

  // ===== Members ============================================================

  uint32_t mRoadCount = 0;
  uint32_t mHighwayCount = 0;
  uint32_t mRailCount = 0;
  uint32_t mSubwayCount = 0;
  uint32_t mPipeCount = 0;
  uint32_t mPowerCount = 0;
  tBoundsList mBadAreas;
  tBoundsList mGoodAreas;

  // Registered values (data files of the tile sets).
  HX_FILE_REF mRoadFinal = -1, mRailFinal = -1, mPipeFinal = -1, mPowerFinal = -1;
  HX_FILE_REF mRoadSimpleFile = -1, mRailSimpleFile = -1, mPipeSimpleFile = -1, mPowerSimpleFile = -1;
  HX_FILE_REF mRoadComplexFile = -1, mRailComplexFile = -1, mPipeComplexFile = -1, mPowerComplexFile = -1;
  HX_FILE_REF mRoadProtected = -1, mRailProtected = -1, mPipeProtected = -1, mPowerProtected = -1;
  HX_FILE_REF mRoadBridgeFile = -1, mRailBridgeFile = -1, mPowerBridgeFile = -1;
  HX_FILE_REF mRoadSloped = -1, mRailSloped = -1, mPipeSloped = -1, mPowerSloped = -1, mPowerTowerSloped = -1;
  HX_FILE_REF mIntersectionSet = -1;
  HX_FILE_REF mDamagedRoad[kDamagedRoadCount] = {-1, -1, -1};
  HX_FILE_REF mCollapseSet = -1;
  HX_FILE_REF mHighwayFinal = -1, mSubwayFinal = -1;

  cTW3CityBounds mMapBounds;
};

}  // namespace Tarnwick
