// The terrain layer view.
#include "game/view/tarnwick_voterrainlayer.h"

#include "game/land/tarnwick_goterrainlayer.h"
#include "game/view/tarnwick_terrainmap.h"

namespace Tarnwick {

HX_CLASS_IMPL_EX(voTerrainLayer, "voTerrainLayer", &Tarnwick::s_typeInfo, &uiContainer::s_typeInfo, HX_ALLOC, 0) {}
HX_CLASS_IMPL_EX(Event_Terrain_RefreshVisuals, "Event_Terrain_RefreshVisuals", &Tarnwick::s_typeInfo,
                 &Event::s_typeInfo, HX_ALLOC, 4) {}

voTerrainLayer::voTerrainLayer()
    : m_map(nullptr),
      m_events(this),
      m_extents{0.0f, 0.0f, 0.0f, 0.0f},
      m_lastView{0.0f, 0.0f, 0.0f, 0.0f},
      m_zoom(0.0f),
      m_allDirty(false),
      m_showGrid(true),
      m_surfaceLook(true),
      m_hideColor(true),
      m_view(voCity::VIEW_UNKNOWN),
      m_terrainDirty(false),
      m_colorDirty(false),
      m_dataDirty(false),
      m_edgesDirty(false),
      m_cityView(nullptr),
      m_blockCount(0),
      m_colorBlockCount(0),
      m_terrain(nullptr),
      m_water(nullptr),
      m_grid(nullptr),
      m_color(nullptr),
      m_dataColor(nullptr),
      m_edges(nullptr),
      m_waves(nullptr) {}

voTerrainLayer::~voTerrainLayer() { m_events.removeListeners(nullptr); }

void voTerrainLayer::destroy() { uiContainer::destroy(); }

goTerrainLayer* voTerrainLayer::getTerrainLayerObject() const { return hxCast<goTerrainLayer>(getGameObject()); }

bool voTerrainLayer::refresh(const Rectf&, const Recti&, bool&, bool) { return true; }
void voTerrainLayer::refreshEverything() {}
bool voTerrainLayer::refreshColor() { return true; }
void voTerrainLayer::setView(voCity::e_View view) { m_view = view; }
void voTerrainLayer::setTileDataColors(uint8_t, const uint16_t*, const Recti&) {}
void voTerrainLayer::setTileCursorColor(int, int, uint16_t) {}
void voTerrainLayer::setShowGrid(bool show) { m_showGrid = show; }
void voTerrainLayer::setHideColor(bool hide) { m_hideColor = hide; }
void voTerrainLayer::setZoomLevel(float zoom) { m_zoom = zoom; }
uint8_t voTerrainLayer::getMaximumAltitude() const { return 0; }
uint8_t voTerrainLayer::getMinimumAltitude() const { return 0; }
void voTerrainLayer::getCellVerts(int, int, Vec3f&, Vec3f&, Vec3f&, Vec3f&) const {}
int voTerrainLayer::getCellAltitude(int, int) const { return 0; }
uint16_t voTerrainLayer::_tileColor(int, int) const { return 0xFFFF; }
void voTerrainLayer::_updateTileColors(int, int, int, int) {}
e_evResult voTerrainLayer::_onTerrainCellChange(const ICityChangeSender::geCellChanged*) { return EV_RESULT_HANDLED; }
e_evResult voTerrainLayer::_onTerrainCellsChange(const ICityChangeSender::geCellsChanged*) { return EV_RESULT_HANDLED; }
e_evResult voTerrainLayer::_onZoneCellChange(const ICityChangeSender::geCellChanged*) { return EV_RESULT_HANDLED; }
e_evResult voTerrainLayer::_onZoneCellsChange(const ICityChangeSender::geCellsChanged*) { return EV_RESULT_HANDLED; }
e_evResult voTerrainLayer::_onZoneAllCellsChange(const ICityChangeSender::geAllCellsChanged*) {
  return EV_RESULT_HANDLED;
}
e_evResult voTerrainLayer::_onPlumbingLayerUpdated(const goPlumbingLayer::geUpdated*) { return EV_RESULT_HANDLED; }
e_evResult voTerrainLayer::_onPlumbingOccInserted(const goOccupantManager::geInserted*) { return EV_RESULT_HANDLED; }
e_evResult voTerrainLayer::_onPlumbingOccRemoved(const goOccupantManager::geRemoved*) { return EV_RESULT_HANDLED; }
void voTerrainLayer::_addGameObject(GameObject*) {}
void voTerrainLayer::_removeGameObject(GameObject*) {}
bool voTerrainLayer::_setupVisual() { return true; }
bool voTerrainLayer::_onNewAncestor(objNode* node) { return uiContainer::_onNewAncestor(node); }
void voTerrainLayer::_requestRefresh() {}
void voTerrainLayer::_freeArrays() {}
void voTerrainLayer::_listenPlumbing(bool) {}

}  // namespace Tarnwick
