// The terrain layer view: the visual of the city's terrain layer, a child of
// the city view. It owns the terrain map and the ground meshes (terrain,
// water, grid, cell colour and data colour in blocks of 32 by 32 cells, the
// two map-edge skirts and the shore waves), keeps each cell's tile colour,
// passes overlay and cursor colours to the map, follows terrain, zone and
// plumbing changes and, once per visual refresh of the city view, rebuilds
// what changed and asks the terrain, colour and data render targets to draw.
#pragma once

#include <cstdint>

#include "engine/ui/uiContainer.h"
#include "engine/visual/VisualObject.h"
#include "game/core/Tarnwick.h"
#include "game/core/tarnwick_icitychangesender.h"
#include "game/net/tarnwick_goplumbinglayer.h"
#include "game/occupant/tarnwick_gooccupantmanager.h"
#include "game/view/tarnwick_vocity.h"
#include "math/Rectf.h"
#include "math/Vec3f.h"
#include "platform/event/Event.h"
#include "platform/event/EventHandler.h"

namespace Tarnwick {

class TerrainMap;
class geomTerrain;
class geomEdge;
class geomWaves;
class goOccupant;
class goTerrainLayer;
class voTerrainLayer;

// Registered for the terrain layer view; nothing fires it.
class Event_Terrain_RefreshVisuals : public Event {
  HX_CLASS(Event_Terrain_RefreshVisuals)
};

class voTerrainLayer : public uiContainer, public VisualObject {
  HX_CLASS(voTerrainLayer)
  HX_MEMORY_CATEGORY(MEM_MAIN)
public:
  // The side of a mesh block in cells.
  static constexpr int kBlockSize = 32;

  voTerrainLayer();
  ~voTerrainLayer() override;

  EventHandler& getEventHandler() { return m_events; }
  goTerrainLayer* getTerrainLayerObject() const;
  TerrainMap* getMap() const { return m_map; }
  voCity* getCityView() const { return m_cityView; }

  // The per-refresh rebuild; false on a failed mesh build.
  virtual bool refresh(const Rectf& view, const Recti& cells, bool& started, bool defer);
  void refreshEverything();
  // A tool chosen (or none): the colour codes of every cell again, with the
  // marina's ground hidden while no tool is chosen, and at the next refresh
  // the cursor colours cleared and the altitude range measured again. The
  // picture is the one refreshEverything gives, whose ground mesh and
  // pictures the terrain's own change events keep current: only the colour
  // cells whose code changed are rebuilt, and the ground's picture is not
  // drawn again. The shore waves run on (refreshEverything rebuilds them and
  // every wave set starts its run-up again).
  void refreshForTool(bool hideColor);
  // Recolours the ground for the season and asks the terrain picture to
  // redraw; false (nothing asked) when the meshes could not be rebuilt.
  bool refreshColor();
  // Moves the shown shore waves on by a frame's time (the city view calls it
  // every frame, the game paused or not: the interface's pass does not reach
  // the scene lists below the view).
  void animateWaves(float seconds);
  void setView(voCity::e_View view);
  voCity::e_View getView() const { return m_view; }
  bool isSurfaceLook() const { return m_surfaceLook; }
  // Codes of one palette for a cell rectangle (rows z0..z1 - 1 of x0..x1 - 1),
  // or null to hide the data colours.
  void setTileDataColors(uint8_t palette, const uint16_t* codes, const Recti& rect);
  void setTileCursorColor(int x, int z, uint16_t code);
  void setShowGrid(bool show);
  bool getShowGrid() const { return m_showGrid; }
  void setHideColor(bool hide);
  void setZoomLevel(float zoom);
  uint8_t getMaximumAltitude() const;
  uint8_t getMinimumAltitude() const;
  // The corners of simulation cell (x, z) under the view's rotation.
  void getCellVerts(int x, int z, Vec3f& a, Vec3f& b, Vec3f& c, Vec3f& d) const;
  int getCellAltitude(int x, int z) const;
  const Rectf& getExtents() const { return m_extents; }
  int getBlockCount() const { return m_blockCount; }
  int getColorBlockCount() const { return m_colorBlockCount; }
  geomTerrain* getTerrainMesh(int i) const { return (i >= 0 && i < m_blockCount) ? m_terrain[i] : nullptr; }
  geomWaves* getWaves() const { return m_waves; }
  // The tile colour of a cell for the view shown (0xFFFF: none).
  uint16_t _tileColor(int x, int z) const;
  // Tile colours of an inclusive cell rectangle, clipped to the map.
  void _updateTileColors(int x0, int z0, int x1, int z1);
  void _updateOccupantTileColors(const goOccupant* occupant);

  e_evResult _onTerrainCellChange(const ICityChangeSender::geCellChanged* ev);
  e_evResult _onTerrainCellsChange(const ICityChangeSender::geCellsChanged* ev);
  e_evResult _onZoneCellChange(const ICityChangeSender::geCellChanged* ev);
  e_evResult _onZoneCellsChange(const ICityChangeSender::geCellsChanged* ev);
  e_evResult _onZoneAllCellsChange(const ICityChangeSender::geAllCellsChanged* ev);
  e_evResult _onPlumbingLayerUpdated(const goPlumbingLayer::geUpdated* ev);
  e_evResult _onPlumbingOccInserted(const goOccupantManager::geInserted* ev);
  e_evResult _onPlumbingOccRemoved(const goOccupantManager::geRemoved* ev);

  void _addGameObject(GameObject* object) override;
  void _removeGameObject(GameObject* object) override;
  // A game child of the terrain layer: the owner root shows it below the
  // layer's view; its visual goes with it.
  e_evResult _onGameAddChild(const GameObject::evAddChild* ev);
  e_evResult _onGameRemoveChild(const GameObject::evRemoveChild* ev);
  enScene* _getScene() override { return this; }
  VisualObject* getGameVisual() override { return this; }
  bool _setupVisual() override;
  bool _onNewAncestor(objNode* node) override;
  bool _keepUpdating() const override { return true; }
  void destroy() override;

  TerrainMap* m_map;  // child map

private:
  void _requestRefresh();
  void _freeArrays();
  void _listenPlumbing(bool on);
  // Only the blocks whose ground reaches the view are drawn: their boxes
  // (measured again after the ground's positions change) against the view.
  void _measureBlocks();
  void _cullBlocks(const Rectf& view);

  EventHandler m_events;
  Rectf m_extents;
  Rectf m_lastView;
  float m_zoom;
  bool m_allDirty;
  bool m_showGrid;
  bool m_surfaceLook;
  bool m_hideColor;
  bool m_toolRefresh;  // refreshForTool's cursor clear and measure wait for the refresh
  voCity::e_View m_view;
  bool m_terrainDirty;
  bool m_colorDirty;
  bool m_dataDirty;
  bool m_edgesDirty;
  voCity* m_cityView;
  int m_blockCount;
  int m_colorBlockCount;
  geomTerrain** m_terrain;
  geomTerrain** m_water;
  geomTerrain** m_grid;
  geomTerrain** m_color;
  geomTerrain** m_dataColor;
  Rectf* m_blockBounds;  // terrain, water and grid lists of each block
  Rectf* m_colorBounds;  // cell and data colour lists of each block
  bool m_boundsDirty;
  geomEdge** m_edges;
  geomWaves* m_waves;
};

}  // namespace Tarnwick
