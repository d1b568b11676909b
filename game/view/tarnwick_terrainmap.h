// The terrain map: the render-ready description of the city ground. For every
// vertex column segment of the grid it keeps a tile with two screen positions,
// two packed colours and the colour codes that overlays and tools paint on
// cells; it follows the view's rotation, the season and its transition, the
// surface or underground look and the low-memory mode, updates its tiles
// through dirty rectangles and writes them into the terrain geometry lists.
//
// Frames: the terrain dirty rectangle is in render tiles (the view's frame);
// the colour and data colour rectangles, like the codes themselves, are in
// simulation cells. Changes arrive in simulation cells and are turned into
// render tiles through the rotation.
#pragma once

#include <cstdint>

#include "game/core/Tarnwick.h"
#include "game/land/tarnwick_goterrainlayer.h"
#include "math/Rectf.h"
#include "math/Vec2f.h"
#include "math/Vec3f.h"
#include "platform/object/ClassRef.h"
#include "platform/object/objNode.h"

namespace Tarnwick {

class geomTerrain;
class geomEdge;
class geomWaves;

// Fixed-size tile slots in blocks with a free-bit map; allocation takes the
// lowest free slot of the current block, then of the next block with room
// (cyclically), then of a new block.
class TileAllocator {
  HX_MEMORY_CATEGORY(MEM_OBJECT)
public:
  TileAllocator(uint32_t slotSize, uint32_t slotsPerBlock);
  ~TileAllocator();
  TileAllocator(const TileAllocator&) = delete;
  TileAllocator& operator=(const TileAllocator&) = delete;

  // A zeroed slot, or null when no block can be made.
  void* allocate();
  void release(void* slot);
  uint32_t getBlockCount() const { return m_blockCount; }
  uint32_t getFreeCount() const { return m_free; }

private:
  struct Block;
  Block* _newBlock();

  uint32_t m_slotSize;
  uint32_t m_slotsPerBlock;
  uint32_t m_words;
  Block* m_first;
  Block* m_current;
  uint32_t m_blockCount;
  uint32_t m_free;
};

class TerrainMap : public objNode {
  HX_CLASS(TerrainMap)
  HX_MEMORY_CATEGORY(MEM_OBJECT)
public:
  static constexpr uint32_t kGridColour = 0xFFD8D8D8u;
  static constexpr uint32_t kDetailedTilesPerBlock = 862;
  static constexpr uint32_t kCoreTilesPerBlock = 1365;

  // Detailed unless the device reports low memory.
  TerrainMap();
  ~TerrainMap() override;
  void destroy() override;

  // Binds the layer and builds the grid; false for a city without cells.
  bool initialize(const goTerrainLayer* layer);
  bool isDetailed() const { return m_detailed; }
  int getColumnCount() const { return m_columns; }
  int getRowCount() const { return m_rows; }
  int getCellCountX() const { return m_columns - 1; }
  int getCellCountZ() const { return m_rows; }
  // Tile (r, c) of the grid, or null outside it.
  TerrainTile_Core* getTile(int r, int c) const {
    return (r >= 0 && r < m_rows && c >= 0 && c < m_columns) ? m_grid[r][c] : nullptr;
  }
  TerrainTile_Extra* getExtraTile(int r, int c) const {
    return m_detailed ? static_cast<TerrainTile_Extra*>(getTile(r, c)) : nullptr;
  }
  const TileAllocator* getAllocator() const { return m_allocator; }

  // --- dirty state ----------------------------------------------------------------
  // Marks every tile dirty; the altitude range is kept until the tiles are
  // derived again (refreshTiles measures it then).
  void refreshAllTiles(bool underground);
  // Clears every tile's cursor colour (the colour cells dirty only where one
  // was set) and measures the altitude range from the tiles as they stand:
  // what re-deriving every tile gives the colour codes and the range when
  // the tiles are current.
  void clearCursorColorsAndMeasure();
  // A changed simulation cell, or an inclusive rectangle of them; a
  // coordinate of 2^31 - 1 is skipped on its axis.
  void setDirtyTerrainVertex(int x, int z);
  void setDirtyTerrainVertex(int x0, int z0, int x1, int z1);
  const Recti& getTerrainDirtyRect() const { return m_terrainDirty; }
  const Recti& getColorDirtyRect() const { return m_colorDirty; }
  const Recti& getDataDirtyRect() const { return m_dataDirty; }
  bool isTerrainDirty() const { return m_terrainDirtyFlag; }
  bool isEdgesDirty() const { return m_edgesDirty; }
  bool isColorDirty() const { return m_colorDirtyFlag; }
  bool isDataColorDirty() const { return m_dataDirtyFlag; }
  void setColorDirty() { m_colorDirtyFlag = true; }
  bool isGridShown() const { return m_gridShown; }
  bool areDataColorsShown() const { return m_dataShown; }
  uint8_t getDataPalette() const { return m_dataPalette; }

  // --- tiles -----------------------------------------------------------------------
  void refreshTiles(bool underground);
  void updateTile(int r, int c, bool underground);
  int getCellAltitude(int c, int r) const;
  void getCellVerts(int x, int z, Vec3f& p0, Vec3f& p1, Vec3f& p2, Vec3f& p3) const;
  uint8_t getMaximumAltitude() const { return m_maxAltitude; }
  uint8_t getMinimumAltitude() const { return m_minAltitude; }

  // --- colour codes (simulation cells) ---------------------------------------------
  void setTileColor(int x, int z, uint16_t code);
  void setTileCursorColor(int x, int z, uint16_t code);
  uint16_t getTileColor(int x, int z) const;
  uint16_t getTileCursorColor(int x, int z) const;
  uint16_t getTileDataColor(int x, int z) const;
  void setTileDataColors(uint8_t palette, const uint16_t* codes, const Recti& rect);

  bool updateVisibleSet(const Recti& cells, const Rectf& view);
  // The box of the screen positions of render tiles x0..x1 (inclusive) of
  // rows y0..y1 - 1, both vertices of each, the detailed ground's land
  // positions included; empty when nothing of it lies on the map.
  Rectf renderRectBounds(const Recti& rect) const;
  const Recti& getVisibleSet() const { return m_visible; }
  void updateExtents(Rectf& out) const;
  // Season recolouring of every tile, then every terrain, water and grid mesh.
  bool refreshTerrainColor(geomTerrain** terrain, geomTerrain** water, geomTerrain** grid, int count, bool surface);

  // --- meshes ------------------------------------------------------------------------
  bool refreshTerrain(geomTerrain** terrain, geomTerrain** water, geomTerrain** grid, int count);
  bool refreshColor(geomTerrain** lists, int count);
  bool refreshDataColor(geomTerrain** lists, int count);
  bool refreshEdges(geomEdge** edges, int count);
  bool refreshWaves(geomWaves* waves);
  void updateTerrainDisplayLists(geomTerrain** terrain, geomTerrain** water, geomTerrain** grid, int count,
                                 bool showGrid);
  void updateColorDisplayLists(geomTerrain** lists, int count);
  void updateDataColorDisplayLists(geomTerrain** lists, int count);
  void updateEdgeDisplayLists(geomEdge** edges, int count);

  // The vertex capacity a chunk list of a kind needs for a cell rectangle.
  static uint32_t terrainCapacity(const Recti& r) { return (uint32_t)((r.x1 - r.x0 + 2) * (r.y1 - r.y0) * 2); }
  static uint32_t gridCapacity(const Recti& r);
  static uint32_t colorCapacity(const Recti& r) { return (uint32_t)((r.x1 - r.x0) * (r.y1 - r.y0) * 6); }

  // The mesh builders of one chunk (the list locked by the caller).
  void _buildStrips(geomTerrain* list, const Recti& r, bool water);
  void _buildGrid(geomTerrain* list, const Recti& r);
  void _buildColors(geomTerrain* list, const Recti& r, bool data);

  // Render vertex (c, r) to simulation vertex, and render cell to simulation
  // cell, under the current rotation.
  void renderVertexToSim(int c, int r, int& x, int& z) const;
  void renderCellToSim(int c, int r, int& x, int& z) const;
  // A simulation cell rectangle (ends exclusive) to render cells, and back.
  void simRectToRender(Recti& rect) const;
  void renderRectToSim(Recti& rect) const;

  ClassPtr<goTerrainLayer> m_layer;

private:
  struct Palettes;
  void _fillPalettes(Palettes& p, bool underground) const;
  // The lowest and the highest surface altitude of the derived tiles become
  // the range; with none derived it stays.
  void _measureAltitudes();
  void _colourTile(TerrainTile_Core* t, int r, int c, Palettes& p);
  void _growRect(Recti& rect, int x0, int z0, int x1, int z1);
  bool _chunkTouches(const Recti& chunk, const Recti& dirty) const;
  // Lock, build, unlock one chunk list when it touches its dirty rectangle
  // (null lists count as done); false when it cannot be locked or its
  // vertices would not fit.
  bool _rebuildChunk(geomTerrain* list, bool water);
  bool _rebuildGridChunk(geomTerrain* list);
  bool _rebuildColorChunk(geomTerrain* list, bool data);
  bool _finishList(geomTerrain* list);
  void _freeGrid();
  void _edgeVertex(int i, const TerrainTile_Core* t, int vertex, int c, int r);
  bool _buildEdge(geomEdge* edge, bool column);

  TerrainTile_Core*** m_grid;
  TileAllocator* m_allocator;
  int m_columns;
  int m_rows;
  Recti m_visible;
  bool m_gridShown;
  bool m_detailed;
  Recti m_terrainDirty;
  bool m_terrainDirtyFlag;
  bool m_edgesDirty;
  Recti m_colorDirty;
  bool m_colorDirtyFlag;
  bool m_dataShown;
  Recti m_dataDirty;
  bool m_dataDirtyFlag;
  uint8_t m_dataPalette;
  // Edge work arrays, indexed by edge vertex.
  uint8_t* m_edgeWet;
  Vec2f* m_edgeTop;
  Vec2f* m_edgeWater;
  Vec2f* m_edgeBottom;
  Vec2f* m_edgeTopUV;
  Vec2f* m_edgeBottomUV;
  Vec2f* m_edgeWaterUV;
  uint8_t m_maxAltitude;
  uint8_t m_minAltitude;
};

}  // namespace Tarnwick
