// The terrain layer view: set-up of the map and its meshes, the tile colours
// of the surface and plumbing views, the change listeners and the refresh
// that rebuilds what changed and asks the render targets to draw.
#include "game/view/tarnwick_voterrainlayer.h"

#include <cstdio>

#include "engine/ui/uiWindow.h"
#include "game/building/tarnwick_gopark.h"
#include "game/city/tarnwick_gocity.h"
#include "game/core/tarnwick_constants.h"
#include "game/land/tarnwick_goterrainlayer.h"
#include "game/land/tarnwick_gozonelayer.h"
#include "game/occupant/tarnwick_gooccupant.h"
#include "game/view/tarnwick_cityrendertarget.h"
#include "game/view/tarnwick_geomterrain.h"
#include "game/view/tarnwick_geomwaves.h"
#include "game/view/tarnwick_terrainmap.h"
#include "platform/log/logServer.h"
#include "platform_linux/iPhoneLowMemory.h"

namespace Tarnwick {

// Change events and setters do no drawing here: they write tile colours into the child map or
// raise dirty flags, and most of them then ask the city view for a refresh. The refresh gathers
// those flags, lets the map rebuild the meshes that are out of date, hides the blocks outside the
// view and fires one event for each picture that must be drawn again. _setupVisual has to succeed
// first, since it makes the map, the mesh lists and the block boxes, and it attaches the terrain
// and zone listeners last. The render targets are attached separately, once the layer has a city
// view and a window above it. Until the map exists, most methods return early or give zeros.
HX_CLASS_IMPL_EX(voTerrainLayer, "voTerrainLayer", &Tarnwick::s_typeInfo, &uiContainer::s_typeInfo, HX_ALLOC, 0) {
  REG_CHILD_FILTER("Tarnwick::TerrainMap", CHILD_FILTER_ALLOW);
  REG_CHILD_FILTER("Tarnwick::geomTerrain", CHILD_FILTER_ALLOW);
  REG_CHILD_FILTER("Tarnwick::geomEdge", CHILD_FILTER_ALLOW);
  REG_CHILD_FILTER("Tarnwick::geomWaves", CHILD_FILTER_ALLOW);
  REG_CHILD_MAP(nullptr, m_map);
}
HX_CLASS_IMPL_EX(Event_Terrain_RefreshVisuals, "Event_Terrain_RefreshVisuals", &Tarnwick::s_typeInfo,
                 &Event::s_typeInfo, HX_ALLOC, 4) {}

namespace {
// The grid multiplies the ground: source factor zero, destination the source colour.
const gfx::BlendMode kGridBlend = {gfx::BLEND_ZERO, gfx::BLEND_SRC_COLOR};
}  // namespace

// The view starts as VIEW_UNKNOWN so that the first setView with a real view is not taken for a
// repeat and dropped. Until then _tileColor answers 0xFFFF for every cell.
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
      m_toolRefresh(false),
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
      m_blockBounds(nullptr),
      m_colorBounds(nullptr),
      m_boundsDirty(true),
      m_edges(nullptr),
      m_waves(nullptr) {}

// After destroy has run, the second _freeArrays finds null pointers and zero counts, and delete[]
// on null does nothing.
voTerrainLayer::~voTerrainLayer() {
  _freeArrays();
  m_events.removeListeners(nullptr);
}

// The arrays go before the base class tears down the children, because they hold plain pointers to
// child lists. With the counts at zero, the block loops and getTerrainMesh can no longer reach a
// list that is gone.
void voTerrainLayer::destroy() {
  _freeArrays();
  uiContainer::destroy();
}

// Only the pointer arrays and the boxes are freed here; the lists they point to were added as
// children of the layer. Each pointer is set to null afterwards, so the function can run twice.
void voTerrainLayer::_freeArrays() {
  geomTerrain*** arrays[] = {&m_terrain, &m_water, &m_grid, &m_color, &m_dataColor};
  for (geomTerrain*** a : arrays) {
    delete[] *a;
    *a = nullptr;
  }
  delete[] m_edges;
  m_edges = nullptr;
  delete[] m_blockBounds;
  delete[] m_colorBounds;
  m_blockBounds = m_colorBounds = nullptr;
  m_boundsDirty = true;
  m_waves = nullptr;
  // A null map is what the other methods test for "not set up", so it is cleared together with the
  // arrays they would use.
  m_map = nullptr;
  m_blockCount = m_colorBlockCount = 0;
}

goTerrainLayer* voTerrainLayer::getTerrainLayerObject() const { return hxCast<goTerrainLayer>(getGameObject()); }

// Without a city view above the layer the request is dropped, but raised dirty flags and stored
// tile colours stay and take effect at the next refresh.
void voTerrainLayer::_requestRefresh() {
  if (m_cityView) m_cityView->requestRefresh();
}

// ---------------------------------------------------------------------------
// Set-up

namespace {
// A named geometry list added as a disposable child of the layer.
template <class G>
G* addList(voTerrainLayer* owner, const char* format, int index, const char* layer) {
  // The name is cut to 31 characters by the buffer. A null result means that the layer did not
  // accept the list as a child, and the callers treat that as a failed set-up.
  G* list = new G();
  char name[32];
  std::snprintf(name, sizeof name, format, index);
  list->_setName(name);
  list->setLayerName(layer);
  return owner->_addDisposableChild(list, nullptr) ? list : nullptr;
}
}  // namespace

// A call with the map already present returns true at once, so the arrays are not allocated a
// second time. Without a terrain layer object it returns false and makes nothing.
bool voTerrainLayer::_setupVisual() {
  goTerrainLayer* layer = getTerrainLayerObject();
  if (!layer || m_map) return layer != nullptr;
  setLayerName("Terrain");
  TerrainMap* map = new TerrainMap();
  if (!_addDisposableChild(map, nullptr)) return false;
  m_map = map;
  const int nx = (int)layer->CellCountX(), nz = (int)layer->CellCountZ();
  if (nx <= 0 || nz <= 0) return false;
  const bool detailed = m_map->isDetailed();
  const bool water = detailed;  // the water meshes and waves of the detailed ground
  // Division rounded up, so a partly filled block at the far side still gets a mesh: 100 cells
  // give (100 + 31) / 32 = 4 blocks, the last one 4 cells wide.
  const int bx = (nx + kBlockSize - 1) / kBlockSize, bz = (nz + kBlockSize - 1) / kBlockSize;
  m_blockCount = m_colorBlockCount = bx * bz;
  // The trailing parentheses set every pointer to null. If set-up stops halfway, the entries not
  // yet made are null.
  m_terrain = new geomTerrain*[m_blockCount]();
  m_water = water ? new geomTerrain*[m_blockCount]() : nullptr;
  m_grid = new geomTerrain*[m_blockCount]();
  m_color = new geomTerrain*[m_blockCount]();
  m_dataColor = new geomTerrain*[m_blockCount]();
  m_edges = new geomEdge*[2]();
  m_blockBounds = new Rectf[m_blockCount];
  m_colorBounds = new Rectf[m_blockCount];
  // The boxes just allocated hold no measured values yet. This flag makes the first full refresh
  // measure them before _cullBlocks reads them.
  m_boundsDirty = true;

  // The noise texture of the detailed ground: without it the ground is plain.
  bool textured = detailed && !iphone_isLowMemory();
  const HX_FILE_REF noise = File::registerFilename(geomTerrain::kNoiseSprite, true);
  bool ok = true;
  for (int i = 0; ok && i < m_blockCount; ++i) {
    // Blocks are numbered row by row. With 4 blocks across, block 6 is column 2 of row 1 and
    // starts at cell (64, 32). The far corner is exclusive and clipped to the map: on a map 100
    // cells wide, column 3 covers 96 to 100 and not 96 to 128.
    const int x0 = (i % bx) * kBlockSize, z0 = (i / bx) * kBlockSize;
    const Recti r{x0, z0, x0 + kBlockSize < nx ? x0 + kBlockSize : nx, z0 + kBlockSize < nz ? z0 + kBlockSize : nz};
    geomTerrain* t = addList<geomTerrain>(this, "Terrain_%d", i, "Terrain");
    if (t && i == 0 && textured && !t->setupSprite(noise, -1, nullptr)) {
      textured = false;
      TW_LOG_WARNING("^YNo terrain texture [^B%s^^]: plain ground.^^\f",
                              geomTerrain::kNoiseSprite);
    }
    geomTerrain* w = water ? addList<geomTerrain>(this, "Water_%d", i, "Terrain") : nullptr;
    geomTerrain* g = addList<geomTerrain>(this, "Grid_%d", i, "Terrain");
    geomTerrain* c = addList<geomTerrain>(this, "Color_%d", i, "Color");
    geomTerrain* d = addList<geomTerrain>(this, "Color_%d", i, "Data");
    m_terrain[i] = t;
    m_grid[i] = g;
    m_color[i] = c;
    m_dataColor[i] = d;
    if (m_water) m_water[i] = w;
    // The pointers are stored before this test, so the arrays already hold whatever was made for
    // the block that failed. The water list counts only where the ground is detailed; elsewhere a
    // null is expected.
    if (!t || !g || !c || !d || (water && !w)) {
      ok = false;
      break;
    }
    for (geomTerrain* l : {t, w}) {
      if (!l) continue;
      l->setTextured(textured);
      if (textured && l != t) l->setupSprite(noise, -1, nullptr);
      l->setCellRect(r);
      // Once one buffer fails, the remaining setupBuffer calls are skipped and the loop condition
      // ends the loop.
      ok = ok && l->setupBuffer(TerrainMap::terrainCapacity(r));
    }
    g->setCellRect(r);
    g->setBlend(kGridBlend);
    ok = ok && g->setupBuffer(TerrainMap::gridCapacity(r));
    for (geomTerrain* l : {c, d}) {
      l->setCellRect(r);
      ok = ok && l->setupBuffer(TerrainMap::colorCapacity(r));
    }
  }
  if (!ok) return false;
  const HX_FILE_REF edgeSprite = layer->EdgeSprite;
  bool edgeLogged = false;
  for (int i = 0; i < 2; ++i) {
    geomEdge* e = addList<geomEdge>(this, "Edge_%d", i, "Terrain");
    if (!e) return false;
    m_edges[i] = e;
    const Recti r = i == 0 ? Recti{nx - 1, 0, nx, nz} : Recti{0, nz - 1, nx, nz - 1};
    e->setCellRect(r);
    if (!e->setupBuffer(i == 0 ? (uint32_t)(r.x1 + 1 - r.x0) * (uint32_t)(r.y1 - r.y0) * 12u
                               : (uint32_t)(r.y1 + 1 - r.y0) * (uint32_t)(r.x1 - r.x0) * 12u))
      return false;
    // A missing sprite does not fail the set-up. The validity test comes first, so setupSprite is
    // not called with an invalid file, and after the first failure the other skirt is left bare
    // without another try or a second log line.
    if (!edgeLogged && (!File::valid(edgeSprite) || !e->setupSprite(edgeSprite, -1, i == 0 ? "Light" : "Dark"))) {
      edgeLogged = true;
      TW_LOG_WARNING("^YNo edge sprite: bare skirts.^^\f");
    }
  }
  if (water) {
    // The waves move every frame: they draw in their own layer over the
    // cached terrain picture, which a still camera never redraws.
    m_waves = addList<geomWaves>(this, "Waves", 0, "Waves");
    if (!m_waves) return false;
    m_waves->_setName("Waves");
  }
  // The map is initialised only when all lists exist, and the listeners follow it. A set-up that
  // fails earlier therefore leaves none of the listeners below attached, and no change event from
  // them can reach a map that is not initialised.
  if (!m_map->initialize(layer)) return false;
  layer->addUniqueListener<&voTerrainLayer::_onTerrainCellChange>(this);
  layer->addUniqueListener<&voTerrainLayer::_onTerrainCellsChange>(this);
  if (goZoneLayer* zones = layer->GetCity() ? layer->GetCity()->GetZoneLayer() : nullptr) {
    zones->addUniqueListener<&voTerrainLayer::_onZoneCellChange>(this);
    zones->addUniqueListener<&voTerrainLayer::_onZoneCellsChange>(this);
    zones->addUniqueListener<&voTerrainLayer::_onZoneAllCellsChange>(this);
  }
  // Starting from the current zoom means that a first setZoomLevel with the same value does not
  // mark everything dirty.
  m_zoom = Constants::mCurrentZoom;
  return true;
}

// The city view is looked up again on each call and becomes null when there is none, which turns
// _requestRefresh into a no-op. Each render target is optional: one that is not found below the
// window is simply not attached, and the others still are.
bool voTerrainLayer::_onNewAncestor(objNode* node) {
  m_cityView = findAncestor<voCity>();
  if (m_cityView) {
    if (uiWindow* window = findAncestor<uiWindow>()) {
      if (auto* t = findBelow<TerrainRenderTarget>(window))
        m_events.addUniqueListener<&TerrainRenderTarget::onUpdateTerrainRenderTarget>(t);
      if (auto* c = findBelow<ColorRenderTarget>(window))
        m_events.addUniqueListener<&ColorRenderTarget::onUpdateColorRenderTarget>(c);
      if (auto* d = findBelow<DataRenderTarget>(window))
        m_events.addUniqueListener<&DataRenderTarget::onUpdateDataRenderTarget>(d);
    }
  }
  return uiContainer::_onNewAncestor(node);
}

void voTerrainLayer::_addGameObject(GameObject* object) { s_followGameChildren(this, object, true); }

void voTerrainLayer::_removeGameObject(GameObject* object) { s_followGameChildren(this, object, false); }

e_evResult voTerrainLayer::_onGameAddChild(const GameObject::evAddChild* ev) {
  _visualizeChild(this, ev->child);
  return EV_RESULT_HANDLED;
}

e_evResult voTerrainLayer::_onGameRemoveChild(const GameObject::evRemoveChild* ev) {
  _destroyChildVisual(this, ev->child);
  return EV_RESULT_HANDLED;
}

// ---------------------------------------------------------------------------
// Operations

bool voTerrainLayer::refresh(const Rectf& view, const Recti& cells, bool& started, bool defer) {
  // The general flag is folded into the four separate ones before the early returns. A deferred
  // pass therefore loses nothing: the flags wait for the next pass that is not deferred.
  m_terrainDirty = m_terrainDirty || m_allDirty;
  m_colorDirty = m_colorDirty || m_allDirty;
  m_dataDirty = m_dataDirty || m_allDirty;
  m_edgesDirty = m_edgesDirty || m_allDirty;
  m_allDirty = false;
  if (defer) return true;
  if (!m_map) return true;
  // This comes after the deferred return, so the cursor colours are cleared in the same pass that
  // rebuilds the picture.
  if (m_toolRefresh) {
    m_map->clearCursorColorsAndMeasure();
    m_toolRefresh = false;
  }
  // updateVisibleSet stands first in the condition so that it runs on every pass, even when the
  // view has moved. Either a changed visible set or a different view rectangle marks all four
  // parts dirty.
  const bool all = m_map->updateVisibleSet(cells, view) || view != m_lastView;
  m_lastView = view;
  if (all) m_terrainDirty = m_colorDirty = m_dataDirty = m_edgesDirty = true;
  if (m_terrainDirty || m_colorDirty) m_map->refreshTiles(!m_surfaceLook);
  // The raised m_edgesDirty is used only in the terrain branch below, because the skirts are drawn
  // as part of the terrain picture.
  if (m_map->isEdgesDirty()) {
    if (!m_map->refreshEdges(m_edges, 2)) return false;
    m_edgesDirty = true;
  }
  // A failed rebuild returns before the flags are cleared below. That matters because m_lastView
  // is already updated, so the next pass would not see the view as moved and relies on the flags
  // still being set.
  if (m_map->isTerrainDirty()) {
    if (!m_map->refreshTerrain(m_terrain, m_water, m_grid, m_blockCount)) return false;
    if (m_waves && !m_map->refreshWaves(m_waves)) return false;
    m_map->updateExtents(m_extents);
    m_terrainDirty = true;
    m_boundsDirty = true;
  }
  // The order matters: new ground positions make the boxes stale, the boxes decide which blocks
  // are visible, and the visibility is set before the display lists are updated.
  if (m_boundsDirty) _measureBlocks();
  _cullBlocks(view);
  // A copy, because the branch below clears m_terrainDirty while the colour step still needs to
  // know. A switched grid alone enters that branch with the copy false, so the terrain picture is
  // redrawn and the colour pictures are not.
  const bool terrainDirty = m_terrainDirty;
  // Setting started tells the caller that at least one picture was asked for. It is not set to
  // false here, so the caller must do that beforehand.
  auto fire = [&](auto ev) {
    ev.sender = this;
    m_events._dispatchEvent(&ev);
    started = true;
  };
  if (m_terrainDirty || m_map->isGridShown() != m_showGrid) {
    m_map->updateTerrainDisplayLists(m_terrain, m_water, m_grid, m_blockCount, m_showGrid);
    if (m_edgesDirty) m_map->updateEdgeDisplayLists(m_edges, 2);
    fire(Event_Update_TerrainRenderTarget());
    m_terrainDirty = m_edgesDirty = false;
  }
  if (m_map->isDataColorDirty()) {
    if (!m_map->refreshDataColor(m_dataColor, m_colorBlockCount)) return false;
    m_dataDirty = true;
  }
  if (m_map->isColorDirty()) {
    if (!m_map->refreshColor(m_color, m_colorBlockCount)) return false;
    m_colorDirty = true;
  }
  if (terrainDirty || m_colorDirty) {
    m_map->updateColorDisplayLists(m_color, m_colorBlockCount);
    // The map can report new terrain while the colour flag is still down; raising it here makes
    // the colour picture follow the ground.
    m_colorDirty = true;
    if (terrainDirty) {
      m_map->updateDataColorDisplayLists(m_dataColor, m_colorBlockCount);
      m_dataDirty = true;
    }
  } else if (m_dataDirty) {
    m_map->updateDataColorDisplayLists(m_dataColor, m_colorBlockCount);
    m_dataDirty = true;
  }
  if (m_colorDirty) {
    fire(Event_Update_ColorRenderTarget());
    m_colorDirty = false;
  }
  if (m_dataDirty) {
    fire(Event_Update_DataRenderTarget());
    m_dataDirty = false;
  }
  return true;
}

// The ground rectangles go to the map as they are, while the colour rectangles are first turned
// from simulation cells into render tiles. One block index can thus stand for two different places
// on the screen, which is why there are two sets of boxes. The conversion changes its argument, so
// it works on a copy of the list's rectangle. A missing list gets an empty box.
void voTerrainLayer::_measureBlocks() {
  m_boundsDirty = false;
  for (int i = 0; i < m_blockCount; ++i) {
    const geomTerrain* t = m_terrain[i];
    const geomTerrain* c = m_color[i];
    m_blockBounds[i] = t ? m_map->renderRectBounds(t->getCellRect()) : Rectf::empty();
    Recti shown = c ? c->getCellRect() : Recti::empty();
    if (c) m_map->simRectToRender(shown);
    m_colorBounds[i] = c ? m_map->renderRectBounds(shown) : Rectf::empty();
  }
}

void voTerrainLayer::_cullBlocks(const Rectf& view) {
  // A pixel of slack for the lines and the rounding at the view's edges; an
  // empty view (nothing measured yet) draws everything.
  const bool all = !(view.x1 > view.x0 && view.y1 > view.y0);
  // The view grows by 2 on every side, so a view from 0 to 480 is tested as -2 to 482.
  const Rectf shown{view.x0 - 2.0f, view.y0 - 2.0f, view.x1 + 2.0f, view.y1 + 2.0f};
  for (int i = 0; i < m_blockCount; ++i) {
    const bool ground = all || m_blockBounds[i].intersects(shown);
    const bool colour = all || m_colorBounds[i].intersects(shown);
    // The ground box rules the terrain, water and grid lists, the colour box both colour lists.
    // The water array as a whole is null when the ground is not detailed.
    for (geomTerrain* l : {m_terrain[i], m_water ? m_water[i] : nullptr, m_grid[i]})
      if (l) l->setVisible(ground);
    for (geomTerrain* l : {m_color[i], m_dataColor[i]})
      if (l) l->setVisible(colour);
  }
}

// Waves that are switched off do not advance, and plain ground has none.
void voTerrainLayer::animateWaves(float seconds) {
  if (m_waves && m_waves->isRenderOn()) m_waves->animate(seconds);
}

// The refresh request comes from _updateTileColors, so nothing is requested without a terrain
// layer or a map; the raised flag then waits for the next refresh.
void voTerrainLayer::refreshEverything() {
  m_allDirty = true;
  goTerrainLayer* layer = getTerrainLayerObject();
  if (layer) _updateTileColors(0, 0, (int)layer->CellCountX() - 1, (int)layer->CellCountZ() - 1);
  if (m_map) m_map->refreshAllTiles(!m_surfaceLook);
}

// The hide flag must be set before the cells are recoloured, because _tileColor reads it. Clearing
// the cursor colours is only noted here and done in refresh.
void voTerrainLayer::refreshForTool(bool hideColor) {
  setHideColor(hideColor);
  goTerrainLayer* layer = getTerrainLayerObject();
  if (layer) _updateTileColors(0, 0, (int)layer->CellCountX() - 1, (int)layer->CellCountZ() - 1);
  m_toolRefresh = true;
  _requestRefresh();
}

// This bypasses refresh: the meshes are recoloured and the event is sent at once, leaving the
// dirty flags as they were.
bool voTerrainLayer::refreshColor() {
  if (!m_map || !m_map->refreshTerrainColor(m_terrain, m_water, m_grid, m_blockCount, m_surfaceLook)) return false;
  // The recoloured meshes reach the screen only through the terrain picture.
  Event_Update_TerrainRenderTarget ev;
  ev.sender = this;
  m_events._dispatchEvent(&ev);
  return true;
}

// Occupant manager 1 holds the pipes, while _tileColor reads the surface from manager 0. Either
// source may be missing, and without a city nothing is attached or removed.
void voTerrainLayer::_listenPlumbing(bool on) {
  goTerrainLayer* layer = getTerrainLayerObject();
  goCity* city = layer ? layer->GetCity() : nullptr;
  if (!city) return;
  goPlumbingLayer* plumbing = city->m_plumbingLayer;
  goOccupantManager* pipes = city->GetOccupantManager(1);
  if (on) {
    if (plumbing) plumbing->addUniqueListener<&voTerrainLayer::_onPlumbingLayerUpdated>(this);
    if (pipes) {
      pipes->addUniqueListener<&voTerrainLayer::_onPlumbingOccInserted>(this);
      pipes->addUniqueListener<&voTerrainLayer::_onPlumbingOccRemoved>(this);
    }
  } else {
    if (plumbing) plumbing->removeListeners(this);
    if (pipes) pipes->removeListeners(this);
  }
}

// The plumbing listeners are removed while m_view still names the old view, and the cells are
// recoloured only after it names the new one, because _tileColor chooses its codes by m_view. A
// view other than the three named here keeps the previous surface look.
void voTerrainLayer::setView(voCity::e_View view) {
  if (view == m_view) return;
  if (m_view == voCity::VIEW_PLUMBING) _listenPlumbing(false);
  m_view = view;
  if (view == voCity::VIEW_SURFACE) {
    m_surfaceLook = true;
  } else if (view == voCity::VIEW_PLUMBING) {
    m_surfaceLook = false;
    _listenPlumbing(true);
  } else if (view == voCity::VIEW_SUBWAY) {
    m_surfaceLook = false;
  }
  m_allDirty = true;
  goTerrainLayer* layer = getTerrainLayerObject();
  if (layer) _updateTileColors(0, 0, (int)layer->CellCountX() - 1, (int)layer->CellCountZ() - 1);
  if (m_map) m_map->refreshAllTiles(!m_surfaceLook);
}

void voTerrainLayer::setTileDataColors(uint8_t palette, const uint16_t* codes, const Recti& rect) {
  if (m_map) m_map->setTileDataColors(palette, codes, rect);
  _requestRefresh();
}

void voTerrainLayer::setTileCursorColor(int x, int z, uint16_t code) {
  if (m_map) m_map->setTileCursorColor(x, z, code);
  _requestRefresh();
}

// No dirty flag is needed, since refresh compares this value with what the map last showed and
// updates the terrain lists when they differ.
void voTerrainLayer::setShowGrid(bool show) {
  if (show == m_showGrid) return;
  m_showGrid = show;
  _requestRefresh();
}

// This neither works out the cell codes again nor asks for a refresh; refreshForTool does both
// after calling it. On its own, the marina cells keep their old codes until something recolours
// them.
void voTerrainLayer::setHideColor(bool hide) {
  m_hideColor = hide;
  if (m_map) m_map->setColorDirty();
}

// The zoom only marks everything dirty; the rebuild happens when the city view next refreshes.
void voTerrainLayer::setZoomLevel(float zoom) {
  if (zoom == m_zoom) return;
  m_zoom = zoom;
  m_allDirty = true;
}

uint8_t voTerrainLayer::getMaximumAltitude() const { return m_map ? m_map->getMaximumAltitude() : 0; }
uint8_t voTerrainLayer::getMinimumAltitude() const { return m_map ? m_map->getMinimumAltitude() : 0; }

void voTerrainLayer::getCellVerts(int x, int z, Vec3f& a, Vec3f& b, Vec3f& c, Vec3f& d) const {
  if (m_map) m_map->getCellVerts(x, z, a, b, c, d);
  else a = b = c = d = Vec3f{0.0f, 0.0f, 0.0f};
}

// The caller gives a simulation cell, but the map looks altitudes up by render column and row, so
// the position is converted first.
int voTerrainLayer::getCellAltitude(int x, int z) const {
  if (!m_map) return 0;
  int c = 0, r = 0;
  sg::SimTileToRenderTile(x, z, c, r);
  return m_map->getCellAltitude(c, r);
}

// ---------------------------------------------------------------------------
// Tile colours

uint16_t voTerrainLayer::_tileColor(int x, int z) const {
  goTerrainLayer* layer = getTerrainLayerObject();
  goCity* city = layer ? layer->GetCity() : nullptr;
  if (!city || m_view == voCity::VIEW_UNKNOWN) return 0xFFFF;
  // Without a zone layer the zone stays 0, which counts as unzoned below; likewise a missing
  // surface manager leaves the occupant null.
  uint8_t zone = 0;
  if (goZoneLayer* zones = city->GetZoneLayer()) zones->GetValue((uint32_t)x, (uint32_t)z, zone);
  goOccupantManager* surface = city->GetOccupantManager(0);
  goOccupant* s = nullptr;
  if (surface) surface->GetOccupantAtCell((uint32_t)x, (uint32_t)z, &s);
  if (m_view == voCity::VIEW_SURFACE) {
    // This applies in the surface view only, and it wins over the zone's own colour.
    if (m_hideColor && hxIsA<goMarina>(s)) return 0xFFFF;
    uint8_t palette = 0;
    uint16_t entry = 0xFFFF;
    // The palette is needed for the call but not used; only the entry is returned.
    if (!goZoneLayer::GetZoneColor((goZoneLayer::e_ZoneType)zone, palette, entry)) return 0xFFFF;
    return entry;
  }
  // A building is tested before transit below, so an occupant with both flags gets the building's
  // code wherever the two are compared.
  const bool building = s && s->IsGeomFlag(0x100), transit = s && s->IsGeomFlag(0x4000);
  const bool zoned = zone != 0;
  // Under the subway the ground shows only what stands above it.
  if (m_view == voCity::VIEW_SUBWAY) return building ? 43 : transit ? 46 : zoned ? 45 : 0xFFFF;
  const bool watered = city->m_plumbingLayer && city->m_plumbingLayer->IsWatered((uint32_t)x, (uint32_t)z);
  goOccupant* pipe = nullptr;
  if (goOccupantManager* pipes = city->GetOccupantManager(1)) pipes->GetOccupantAtCell((uint32_t)x, (uint32_t)z, &pipe);
  // Watered cells: a building gives 42 with or without a pipe, transit 47 over a pipe and 48
  // without. Otherwise a zone gives 44 either way, and bare ground 47 with a pipe and 41 without.
  if (watered) {
    if (building) return 42;
    if (transit) return pipe ? 47 : 48;
    if (!pipe) return zoned ? 44 : 41;
    return zoned ? 44 : 47;
  }
  // Dry cells with a pipe: transit gives 50, and any other occupant 49, buildings included. Only a
  // cell with no occupant looks at the zone: 45 when zoned, 49 when bare.
  if (pipe) {
    if (transit) return 50;
    if (s) return 49;
    return zoned ? 45 : 49;
  }
  // Dry cells without a pipe use the same codes as the subway view: 43, 46, 45 or none.
  if (building) return 43;
  if (transit) return 46;
  return zoned ? 45 : 0xFFFF;
}

// Both ends are inclusive, so the limit is the last cell: on a map 64 cells wide, 60 to 70 becomes
// 60 to 63. A rectangle wholly outside ends up with its end before its start, which sets no cell
// and requests no refresh.
void voTerrainLayer::_updateTileColors(int x0, int z0, int x1, int z1) {
  goTerrainLayer* layer = getTerrainLayerObject();
  if (!layer || !m_map) return;
  const int nx = (int)layer->CellCountX(), nz = (int)layer->CellCountZ();
  if (x0 < 0) x0 = 0;
  if (z0 < 0) z0 = 0;
  if (x1 > nx - 1) x1 = nx - 1;
  if (z1 > nz - 1) z1 = nz - 1;
  for (int z = z0; z <= z1; ++z)
    for (int x = x0; x <= x1; ++x) m_map->setTileColor(x, z, _tileColor(x, z));
  if (x1 >= x0 && z1 >= z0) _requestRefresh();
}

// ---------------------------------------------------------------------------
// Listeners

e_evResult voTerrainLayer::_onTerrainCellChange(const ICityChangeSender::geCellChanged* ev) {
  if (m_map) m_map->setDirtyTerrainVertex((int)ev->x, (int)ev->z);
  // A changed ground shape marks the terrain, both colour layers and the skirts, whereas the zone
  // listeners below only rewrite tile colours.
  m_allDirty = true;
  _requestRefresh();
  return EV_RESULT_HANDLED;
}

e_evResult voTerrainLayer::_onTerrainCellsChange(const ICityChangeSender::geCellsChanged* ev) {
  if (m_map) m_map->setDirtyTerrainVertex((int)ev->x0, (int)ev->z0, (int)ev->x1, (int)ev->z1);
  m_allDirty = true;
  _requestRefresh();
  return EV_RESULT_HANDLED;
}

e_evResult voTerrainLayer::_onZoneCellChange(const ICityChangeSender::geCellChanged* ev) {
  _updateTileColors((int)ev->x, (int)ev->z, (int)ev->x, (int)ev->z);
  return EV_RESULT_HANDLED;
}

e_evResult voTerrainLayer::_onZoneCellsChange(const ICityChangeSender::geCellsChanged* ev) {
  _updateTileColors((int)ev->x0, (int)ev->z0, (int)ev->x1, (int)ev->z1);
  return EV_RESULT_HANDLED;
}

e_evResult voTerrainLayer::_onZoneAllCellsChange(const ICityChangeSender::geAllCellsChanged*) {
  goTerrainLayer* layer = getTerrainLayerObject();
  if (layer) _updateTileColors(0, 0, (int)layer->CellCountX() - 1, (int)layer->CellCountZ() - 1);
  return EV_RESULT_HANDLED;
}

e_evResult voTerrainLayer::_onPlumbingLayerUpdated(const goPlumbingLayer::geUpdated*) {
  goTerrainLayer* layer = getTerrainLayerObject();
  goCity* city = layer ? layer->GetCity() : nullptr;
  const uint32_t* changes = city && city->m_plumbingLayer ? city->m_plumbingLayer->GetWetChangeMap() : nullptr;
  if (!changes) return EV_RESULT_NONE;
  const int nx = (int)layer->CellCountX(), nz = (int)layer->CellCountZ();
  // Each row of the change map starts on a new word, so the words per row are rounded up: 100
  // cells take 4 words. Cell 70 of a row is bit 6 of word 2.
  const int words = (nx + 31) / 32;
  for (int z = 0; z < nz; ++z)
    for (int w = 0; w < words; ++w) {
      // The last word of a row can have bits past the map's edge. If one is set, for example cell
      // 105 of 100, the clipping in _updateTileColors turns it into an empty rectangle.
      const uint32_t bits = changes[(size_t)z * (size_t)words + (size_t)w];
      for (int b = 0; b < 32; ++b)
        if (bits & (1u << b)) _updateTileColors(32 * w + b, z, 32 * w + b, z);
    }
  return EV_RESULT_HANDLED;
}

// The occupant's rectangle is passed on with both corners inclusive, and any part outside the map
// is clipped there.
void voTerrainLayer::_updateOccupantTileColors(const goOccupant* occupant) {
  if (!occupant) return;
  const Recti r = voCity::occupantCells(occupant);
  _updateTileColors(r.x0, r.y0, r.x1, r.y1);
}

// This and the removal handler are attached only while the plumbing view is shown; setView
// recolours the whole map on entry, so pipe changes made before that are picked up then.
e_evResult voTerrainLayer::_onPlumbingOccInserted(const goOccupantManager::geInserted* ev) {
  _updateOccupantTileColors(ev->occupant);
  return EV_RESULT_HANDLED;
}

e_evResult voTerrainLayer::_onPlumbingOccRemoved(const goOccupantManager::geRemoved* ev) {
  _updateOccupantTileColors(ev->occupant);
  return EV_RESULT_HANDLED;
}

}  // namespace Tarnwick
