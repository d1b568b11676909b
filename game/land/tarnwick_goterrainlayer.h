// The terrain layer: a dirt and a water height per grid vertex, the light of
// each vertex, the sea level and the per-cell bit grids; every other layer
// asks it what is land and what is water. Terrain editing (raise, lower,
// level, road and highway strips, zone smoothing) is declared here and lives in
// tarnwick_goterrainlayer_editing.cpp.
#pragma once

#include <cstdint>
#include <vector>

#include "common/List.h"
#include "game/city/tarnwick_gocitylayer.h"
#include "game/core/cTW3CityCoord.h"
#include "game/core/tarnwick_icitychangesender.h"
#include "game/occupant/CellMap.h"
#include "platform/file/File.h"

struct RGBAf;

namespace Tarnwick {

class TerrainGenerator;
struct sIGZPointXZUint32;

// One render tile of the terrain map: a vertex column segment of the city
// grid (its first vertex at render column x, row z, its second one row
// further), with the kind and palette the layer gives it, the colour codes
// painted on the cell, and the altitudes, screen positions and packed colours
// the terrain meshes draw. Column and row are 16 bits: a 256-cell city has
// 257 vertex columns.
struct TerrainTile_Core {
  static constexpr uint16_t kNoIndex = 0xFFFF;  // column or row not set

  uint8_t kind = 255;  // 0 land, 1 shore, 2 water; 255 until first updated
  uint16_t x = kNoIndex;  // render column
  uint16_t z = kNoIndex;  // render row
  uint8_t palette = 0;
  uint16_t value = 0xFFFF;  // tile colour code
  uint16_t mark1 = 0xFFFF;  // cursor colour code
  uint16_t mark2 = 0xFFFF;  // data colour code
  uint8_t altitude = 0;     // surface altitude of the first vertex
  uint8_t altitude1 = 0;    // surface altitude of the second vertex
  uint8_t land[2] = {0, 0};
  uint8_t water[2] = {0, 0};
  float position[2][2] = {{0.0f, 0.0f}, {0.0f, 0.0f}};
  uint32_t colour[2] = {0, 0};
  uint32_t gridColour[2] = {0, 0};
};

// The tile of the detailed terrain: the ground under the water as well.
struct TerrainTile_Extra : TerrainTile_Core {
  enum : uint8_t { kTraced = 1, kShoreTile = 2 };
  float landPosition[2][2] = {{0.0f, 0.0f}, {0.0f, 0.0f}};
  uint32_t landColour[2] = {0, 0};
  uint8_t flags = 0;
};

class goTerrainLayer : public goCityLayer, public ICityChangeSender {
  HX_CLASS(goTerrainLayer)
  HX_MEMORY_CATEGORY(MEM_OBJECT)
public:
  // One height a preview changed: restored when the preview ends.
  struct TempMod {
    int kind;  // 0: dirt altitude (the only kind)
    uint32_t x;
    uint32_t z;
    uint8_t altitude;  // the height before the change
    bool operator==(const TempMod& o) const { return kind == o.kind && x == o.x && z == o.z && altitude == o.altitude; }
  };

  static float mkAltScale;
  static const float mkLightVector[2][3];

  goTerrainLayer();

  // --- sizes and bounds (0 / false until the maps exist) ----------------------
  virtual uint32_t CellCountX() const { return m_ready ? m_dirtMap.Width() - 1 : 0; }
  virtual uint32_t CellCountZ() const { return m_ready ? m_dirtMap.Height() - 1 : 0; }
  virtual uint32_t VertexCountX() const { return m_dirtMap.Width(); }
  virtual uint32_t VertexCountZ() const { return m_dirtMap.Height(); }
  virtual uint8_t MinAltitudeAllowed() const { return 0; }
  virtual uint8_t MaxAltitudeAllowed() const { return 255; }
  virtual uint8_t AltitudeMax() const { return MaxAltitudeAllowed(); }
  virtual uint8_t AltitudeMin() const { return MinAltitudeAllowed(); }
  virtual uint8_t MaxAltitudeDeltaAllowed() const { return 4; }
  virtual uint8_t MaxAltitudeDelta() const { return MaxAltitudeDeltaAllowed(); }
  virtual uint8_t GetAverageAltitude() const;
  virtual float AltitudeScale() const { return m_ready ? mkAltScale : 0.0f; }
  virtual bool InCellBounds(uint32_t x, uint32_t z) const { return x < CellCountX() && z < CellCountZ(); }
  virtual bool InCellBounds(uint32_t x1, uint32_t z1, uint32_t x2, uint32_t z2) const {
    return x1 <= x2 && z1 <= z2 && x2 < CellCountX() && z2 < CellCountZ();
  }
  virtual bool InVertexBounds(uint32_t x, uint32_t z) const { return x < VertexCountX() && z < VertexCountZ(); }
  virtual bool InVertexBounds(uint32_t x1, uint32_t z1, uint32_t x2, uint32_t z2) const {
    return x1 <= x2 && z1 <= z2 && InVertexBounds(x1, z1) && InVertexBounds(x2, z2);
  }
  virtual bool IsValidVertexAltitude(uint8_t) const { return true; }
  virtual bool IsValidVertexLight(uint8_t light) const { return light < 32; }

  // --- queries (the caller keeps x and z inside the vertex grid) --------------
  void GetVertexAltitudeDirt(uint32_t x, uint32_t z, uint8_t& out) const { out = m_dirtMap.At(x, z); }
  void GetVertexAltitudeWater(uint32_t x, uint32_t z, uint8_t& out) const { out = m_waterTable.At(x, z); }
  void GetVertexAltitude(uint32_t x, uint32_t z, uint8_t& out) const;
  uint8_t GetVertexLight(uint32_t x, uint32_t z) const { return m_lightMap.At(x, z); }
  uint8_t GetGlobalSeaLevel() const { return (uint8_t)(mGlobalSeaLevel & 0xFF); }
  // Cell tests; false unless the cell's four corners are inside the grid.
  bool IsWater(uint32_t x, uint32_t z) const;
  bool IsRealWater(uint32_t x, uint32_t z) const;
  // The corners of the cell inside the grid that lie under water (0..4).
  uint32_t CellWaterVertCount(uint32_t x, uint32_t z) const;
  bool ChangedByLastOperation(uint32_t x, uint32_t z) const { return m_changedMap.At(x, z); }
  virtual bool IsCellBlocked(uint32_t x, uint32_t z) const;
  bool IsReady() const { return m_ready; }
  uint32_t GetWaterAmount() const { return mWaterAmmount; }

  // --- changes --------------------------------------------------------------------
  // Each answers true; see the .cpp for what is marked, recorded and posted.
  virtual bool SetVertexAltitude(uint32_t x, uint32_t z, uint8_t altitude);
  virtual bool SetVertexAltitude(uint32_t x1, uint32_t z1, uint32_t x2, uint32_t z2, uint8_t altitude);
  virtual bool SetWaterTable(uint32_t x, uint32_t z, uint8_t height, bool salt);
  virtual bool SetWaterTable(uint32_t x1, uint32_t z1, uint32_t x2, uint32_t z2, uint8_t height);
  void SetGlobalSeaLevel(uint16_t level);
  // Plants trees of density (level >> 5) & 7 on the cell; false without a
  // flora layer or below level 32.
  virtual bool InitFloraLevel(uint32_t x, uint32_t z, uint8_t level);
  // Ignored in preview mode.
  void BlockCell(uint32_t x, uint32_t z, bool blocked);

  // --- previews -------------------------------------------------------------------
  void BeginTemporaryMode();
  // Every height changed since BeginTemporaryMode returns to its height from
  // before the preview; the changed map is cleared and notifications return
  // to their state from before.
  void EndTemporaryMode();
  bool IsTemporaryMode() const { return m_temporaryMode; }
  int GetTempModCount() const { return m_tempMods.getCount(); }

  // --- notifications and light ---------------------------------------------------
  // Posts the cells around the changed corner rectangle (all of them, or only
  // those marked in the changed map).
  void notifyCellUpdate(uint32_t x1, uint32_t z1, uint32_t x2, uint32_t z2, bool changedOnly);
  void calculateAndSetVertexLight(uint32_t x1, uint32_t z1, uint32_t x2, uint32_t z2);
  // The normal of a vertex from its five heights (self, z+1, x+1, z-1, x-1).
  static void getVertexNormal(float cellSide, float altScale, const uint8_t heights[5], float out[3]);

  // --- rendering support -----------------------------------------------------------
  void getLandColor(uint32_t x, uint32_t z, uint8_t palette, RGBAf& out) const;
  void getWaterColor(uint32_t x, uint32_t z, uint8_t palette, RGBAf& out) const;
  void getShoreColor(uint32_t x, uint32_t z, uint8_t palette, RGBAf& out) const;
  bool getTerrainTile(uint32_t x, uint32_t z, bool landOnly, TerrainTile_Core& tile, uint16_t value,
                      int season) const;
  void setupNewTile(uint32_t x, uint32_t z, TerrainTile_Core& tile) const;

  // --- generation ------------------------------------------------------------------
  // Starts the new city's land; false when the generator cannot be made or
  // the profile's settings cannot be read (notifications as they were).
  bool startTerrainGeneration();
  // False while the generation runs; then notifications on, failed set, true.
  bool isTerrainReady(bool& failed);

  // --- saved games -----------------------------------------------------------------
  // Whether the terrain read from a save fits a city of cellsX by cellsZ:
  // "VertexMap" and "WaterTable" of (cells + 1)^2 bytes, "BadWater" absent or
  // of cells^2 / 8 bytes. On failure `why` names the blob.
  bool CheckLoadedBlobs(uint32_t cellsX, uint32_t cellsZ, char* why, unsigned long size) const;

  // --- terrain editing (tarnwick_goterrainlayer_editing.cpp) --------------------------------
  // Rectangles are vertex ranges (bounds >> 8, inclusive), clipped to the map;
  // one wholly outside the map, no budget layer or no terrain: false, nothing
  // changes. region: the cells that change (1/256 cell); cost: as charged.
  bool RaiseTerrain(const cTW3CityBounds& bounds, cTW3CityBounds& region, uint32_t& cost, bool noCharge,
                    uint8_t maxAltitude);
  bool LowerTerrain(const cTW3CityBounds& bounds, cTW3CityBounds& region, uint32_t& cost, bool noCharge,
                    uint8_t minAltitude);
  bool LevelTerrain(const cTW3CityBounds& bounds, uint8_t level, cTW3CityBounds& region, uint32_t& cost,
                    bool noCharge);
  // The checks change no height: they mark the changed map and compute the
  // region and cost; false when a boundary step is steeper than 4.
  bool CanRaiseTerrain(const cTW3CityBounds& bounds, cTW3CityBounds& region, uint32_t& cost);
  bool CanLowerTerrain(const cTW3CityBounds& bounds, cTW3CityBounds& region, uint32_t& cost);
  bool CanLevelTerrain(const cTW3CityBounds& bounds, uint8_t level, cTW3CityBounds& region, uint32_t& cost);
  // The rounded mean of the boundary heights, then CanLevelTerrain with it.
  bool GetOptimalLevel(const cTW3CityBounds& bounds, uint8_t& level, cTW3CityBounds& region, uint32_t& cost);
  // A straight strip of cells (the selection's coordinates, in order) made
  // level across with slopes of at most 2 per cell along it.
  bool PrepareForRoad(const cTW3CityCoord* cells, uint32_t count, cTW3CityBounds& region, uint32_t& cost,
                      bool noCharge);
  bool CanPrepareForRoad(const cTW3CityCoord* cells, uint32_t count, cTW3CityBounds& region, uint32_t& cost);
  // The same for a highway two cells wide: the coordinates come in pairs
  // across the strip; its middle line is made level with its sides.
  bool PrepareForHighway(const cTW3CityCoord* cells, uint32_t count, cTW3CityBounds& region, uint32_t& cost,
                         bool noCharge);
  bool CanPrepareForHighway(const cTW3CityCoord* cells, uint32_t count, cTW3CityBounds& region, uint32_t& cost);
  // Evens the ground inside a zone rectangle (corners in either order).
  bool SetupZone(const cTW3CityBounds& bounds, uint32_t& cost, bool noCharge, bool smooth);

  // --- city layer and object --------------------------------------------------------
  bool SimulationBegin() override;
  bool _Init(bool newCity) override;
  void destroy() override;
  bool _postLoadObject(gvFileIter* it, bool settings) override;
  bool _postSaveObject(gvFileIter* it, objSerial* reference, bool settings) override;

  // Registered values (public for the registration).
  HX_FILE_REF EdgeSprite;
  uint16_t mGlobalSeaLevel;
  uint32_t mWaterAmmount;
  TerrainGenerator* m_generator;  // child, owned by the tree

  // The bit grids of the seaport map and the blocked cells (side CellCountX).
  uint32_t* GetScratchGrid() const { return m_scratchGrid; }
  uint32_t* GetWaterCellGrid() const { return m_waterCellGrid; }
  uint32_t* GetDeepWaterGrid() const { return m_deepWaterGrid; }
  uint16_t* m_seaportMap;  // CellCountX^2 distances, made on first use
  std::vector<uint16_t> m_savedSeaportMap;  // "SeaportMap" as read, until _Init
  // Seaport distance map (tarnwick_seaport.cpp): rebuilds the water grids and
  // the distances (returns the final growth level); a cell's distance (false
  // when unreachable); the first maxPoints cells of its path to the border.
  // Distance and GetWaterPath build the map when it does not exist yet.
  int RecomputeSeaportMap();
  bool Distance(uint32_t x, uint32_t z, uint32_t& out);
  bool GetWaterPath(uint32_t x, uint32_t z, uint32_t maxPoints, sIGZPointXZUint32* points, uint32_t& count);

protected:
  void _dispatchCityChangeEvent(const geCityChange* event) override;

private:
  friend class cTW3ConvexContour;
  enum e_EditKind { kEditRaise, kEditLower, kEditLevel };
  // The rectangle edits and their checks (check: nothing is written).
  bool _editRectangle(e_EditKind kind, const cTW3CityBounds& bounds, uint8_t limit, cTW3CityBounds& region,
                      uint32_t& cost, bool noCharge, bool check);
  // The vertex rectangle of bounds clipped to the map (corners in either order); false when outside.
  bool _clipToVertices(const cTW3CityBounds& bounds, uint32_t& x1, uint32_t& z1, uint32_t& x2, uint32_t& z2) const;
  // Grows the shared contour ring by ring until no ring moves land, writing
  // the moved vertices unless check; the cost of the units moved.
  uint32_t _growRings(bool check);
  // Region of the contour, water reset, relight, notification and charge.
  void _finishEdit(cTW3CityBounds& region, uint32_t cost, bool noCharge, bool check);
  // A road (or highway) strip: outline, written unless check, then the growth.
  bool _prepareStrip(bool highway, const cTW3CityCoord* cells, uint32_t count, cTW3CityBounds& region,
                     uint32_t& cost, bool noCharge, bool check);
  // The water colour of a vertex, with or without the salt-water shift.
  void _waterColor(uint32_t x, uint32_t z, uint8_t palette, bool saltShift, RGBAf& out) const;
  // Marks the cells around vertex (x, z) that exist.
  void _markCellsAround(uint32_t x, uint32_t z);
  void _clearChangedMap();
  void _releaseMaps();
  // Notifications off for a batch edit (not in preview mode); restored by _endBatch.
  void _beginBatch();
  void _endBatch();

  CellMap<MEM_OBJECT, uint8_t> m_dirtMap;
  CellMap<MEM_OBJECT, uint8_t> m_lightMap;
  CellMap<MEM_OBJECT, uint8_t> m_waterTable;
  CellMap<MEM_OBJECT, bool> m_changedMap;
  uint32_t* m_scratchGrid;
  uint32_t* m_waterCellGrid;
  uint32_t* m_deepWaterGrid;
  uint32_t* m_blockedGrid;
  uint32_t m_blockedBytes;  // size of the blocked grid as read from "BadWater" (0: not read)
  bool m_ready;
  bool m_temporaryMode;
  bool m_savedNotifications;
  List<TempMod, MEM_TEMP> m_tempMods;  // newest first
};

}  // namespace Tarnwick
