// The city view: the container in the city window that shows the city. It
// binds to the city, creates the terrain layer view and one occupant view per
// occupant manager as its children, carries the camera (pan, zoom, quarter
// turns), turns screen points into cells and occupants, keeps the data
// overlay, and runs the refresh protocol that keeps the cached render
// targets, the city's internal pause and the city window's containers in step
// while the camera moves. g_vocity is the view while one exists.
#pragma once

#include <cfloat>
#include <cstdint>

#include "engine/ui/uiStyleFrame.h"
#include "engine/visual/voRoot.h"
#include "game/city/tarnwick_gocitylayer.h"
#include "game/core/Tarnwick.h"
#include "game/core/tarnwick_icitychangesender.h"
#include "game/occupant/tarnwick_gooccupantmanager.h"
#include "game/core/cTW3CityCoord.h"
#include "gfx/sg/sgGridSorter.h"
#include "math/Rectf.h"
#include "math/Vec2f.h"
#include "math/Vec3f.h"
#include "platform/event/Event.h"
#include "platform/event/EventHandler.h"
#include "platform/file/File.h"

class enGame;
class uiHierarchy;

namespace Tarnwick {

class goCity;
class goOccupant;
class goOccupantManager;
class goCityLayer;
class OccupantSprite;
class voTerrainLayer;
class voOccupantManager;
class Event_Ready_RenderTarget;

// The camera began to move: render targets keep their pictures.
class Event_voCity_Locked : public Event {
  HX_CLASS(Event_voCity_Locked)
};
// A refresh ended: the picture is current again.
class Event_voCity_Unlocked : public Event {
  HX_CLASS(Event_voCity_Unlocked)
};
// The camera changed (pan, zoom, auto-zoom, zoom to a cell).
class Event_voCity_Updated : public Event {
  HX_CLASS(Event_voCity_Updated)
};
// A pan (vector: the movement applied, zoom 0) or a zoom (vector: the fixed
// screen point, zoom: the new level).
class Event_voCity_ViewUpdated : public Event {
  HX_CLASS(Event_voCity_ViewUpdated)
public:
  Event_voCity_ViewUpdated() : vector{0.0f, 0.0f}, zoom(0.0f) {}
  Vec2f vector;
  float zoom;
};
// The view unlocked: the linked containers may draw again.
class Event_voCity_ReadyToRender : public Event {
  HX_CLASS(Event_voCity_ReadyToRender)
};

class voCity : public uiStyleFrame, public voRoot {
  HX_CLASS(voCity)
  HX_MEMORY_CATEGORY(MEM_MAIN)
public:
  // VIEW_SUBWAY shows the subway level (the "UnderLevel2" manager) while the
  // subway tool lays tunnels.
  enum e_View : int32_t { VIEW_UNKNOWN = 0, VIEW_SURFACE = 1, VIEW_PLUMBING = 2, VIEW_SUBWAY = 3 };
  // The destructions a disaster's damage pass makes in one frame of the
  // city this view shows (the rest wait for the next frames).
  static constexpr uint32_t kDamagePerFrame = 400;
  // The microseconds a frame spends on the city's day (see goCity::SetDaySlice).
  static constexpr uint32_t kDaySliceUs = 6000;
  enum e_Overlay : int32_t {
    OVERLAY_NONE = 0,
    OVERLAY_ZONES = 1,
    OVERLAY_POWER = 2,
    OVERLAY_WATER = 3,
    OVERLAY_AURA = 4,
    OVERLAY_CRIME = 5,
    OVERLAY_FIRE_HAZARD = 6,
    OVERLAY_TRAFFIC = 7,
    OVERLAY_AIR_POLLUTION = 8,
    OVERLAY_WATER_POLLUTION = 9,
    OVERLAY_GARBAGE = 10,
    OVERLAY_DENSITY = 11,
    OVERLAY_LAND_VALUE = 12
  };
  static const cvtEnum<e_View> s_cvt_e_View_;
  static const cvtEnum<e_Overlay> s_cvt_e_Overlay_;

  // Stores itself in g_vocity; zoom 1.
  voCity();
  // Clears g_vocity when it is this view.
  ~voCity() override;

  EventHandler& getEventHandler() { return m_events; }
  goCity* getCity() const;
  voTerrainLayer* getTerrainLayer() const { return m_terrainLayer; }
  voOccupantManager* getActiveOccupantView() const { return m_activeOccView; }

  // --- views and overlays -------------------------------------------------------
  void setActiveView(e_View view, bool ghost);
  e_View getActiveView() const { return m_activeView; }
  goOccupantManager* getActiveOccMan() const;
  void setActiveOverlay(e_Overlay overlay);
  e_Overlay getActiveOverlay() const { return m_activeOverlay; }
  // Rebuilds the active overlay's colour codes for a cell rectangle (ends
  // exclusive); nothing for OVERLAY_NONE or without a terrain layer.
  void _buildOverlay(const Recti& rect);
  // The overlay code of one cell (0xFFFF: none) and its palette.
  uint16_t _overlayCode(e_Overlay overlay, int x, int z) const;
  static uint8_t _overlayPalette(e_Overlay overlay);
  // A byte scaled to 0..31 by 31/255 in single precision, truncated.
  static uint16_t scaledCode(uint32_t v);
  // A pollution value against its display maximum (capped there); 0xFFFF up to 1.
  static uint16_t pollutionCode(uint32_t g, uint32_t maximum);
  static uint16_t auraCode(uint8_t v);
  static uint16_t densityCode(uint8_t d);
  static uint16_t fireHazardCode(uint8_t f);
  goCityLayer* _overlayLayer(e_Overlay overlay) const;
  // Cells whose overlay colours the next update rebuilds (ends exclusive).
  const Recti& getOverlayDirtyRect() const { return m_overlayDirty; }
  void _growOverlayDirty(int x0, int z0, int x1, int z1);
  // The cells an occupant covers, maxima inclusive.
  static Recti occupantCells(const goOccupant* occupant);
  e_evResult _onOverlayLayerUpdated(const goCityLayer::geAreaUpdated* ev);
  e_evResult _onZoneCellChange(const ICityChangeSender::geCellChanged* ev);
  e_evResult _onZoneCellsChange(const ICityChangeSender::geCellsChanged* ev);
  e_evResult _onZoneAllCellsChange(const ICityChangeSender::geAllCellsChanged* ev);
  e_evResult _onOccupantInserted(const goOccupantManager::geInserted* ev);
  e_evResult _onOccupantRemoved(const goOccupantManager::geRemoved* ev);

  // --- refresh protocol ----------------------------------------------------------
  void lockDirtyView(bool lock, bool keep);
  void refreshEverything();
  // The next update runs the visual refresh / refreshes the occupant views.
  void requestRefresh() { m_refreshRequested = true; }
  void requestOccupantRefresh() { m_occRefreshRequested = true; }
  bool isRefreshRequested() const { return m_refreshRequested; }
  bool isOccupantRefreshRequested() const { return m_occRefreshRequested; }
  // The next update calls _refreshSeasonVisuals().
  void RequestSeasonRefresh() { m_seasonRefreshRequested = true; }
  bool IsSeasonRefreshRequested() const { return m_seasonRefreshRequested; }
  bool isLocked() const { return m_locked; }
  bool isRefreshPending() const { return m_refreshPending; }
  float getSettleTimer() const { return m_settleTimer; }
  void _refreshVisuals();
  void _refreshSeasonVisuals();
  void _refreshOccupants();
  // The end of a refresh: Unlocked, the city's view-locked flag cleared.
  void _endRefresh();
  e_evResult _onReadyRenderTarget(const Event_Ready_RenderTarget* ev);

  // --- draw grid -------------------------------------------------------------------
  bool isCellInDrawGrid(int x, int z) const;
  bool isCellInDrawGrid(const cTW3CityCoord& c) const;
  void clampCellToDrawGrid(int& x, int& z) const;
  void setShowGrid(bool show);
  bool getShowGrid() const;

  // --- camera --------------------------------------------------------------------------
  void _setZoomLevel(float zoom);
  float getZoomLevel() const;
  void zoomView(float delta, const Vec2f& point, bool immediate);
  void autoZoomView(const Vec2f& point);
  void zoomToCell(float zoom, const Vec2i& cell);
  // The simulation cell under the middle of the city view.
  Vec2i getCenterCell();
  void panView(const Vec2f& delta);
  void RotateLeft();
  void RotateRight();
  void _getCenterPosition(const Vec2i& cell, Vec3f& position);
  // The simulation cell under the middle of the city view; cells gets the
  // render cells there.
  Vec2i _centerCell(Recti& cells);
  void getCellRectFromCityViewRect(const Rectf& rect, Recti& cells, bool exact);
  void getMaxCityExtents(Rectf& extents) const;
  const Rectf& getCityViewRect() const { return m_cityViewRect; }
  // The part of the local plane the screen shows, recomputed.
  void _updateCityView();
  // The screen point the zoom keeps fixed: the centre of the hierarchy's
  // logical rectangle.
  Vec2f _zoomCentre() const;
  Rectf _screenRect() const;  // the hierarchy's logical rectangle, or 480 x 320

  // --- picking -----------------------------------------------------------------------
  bool traceLs(const Vec2f& local, cTW3CityCoord& cell, bool toSimulation);
  bool traceWs(const Vec2f& world, cTW3CityCoord& cell);
  bool traceOccupantLs(const Vec2f& local, goOccupant*& occupant, OccupantSprite*& sprite);
  bool traceOccupantWs(const Vec2f& world, goOccupant*& occupant, OccupantSprite*& sprite);

  // --- visual root and element hooks ----------------------------------------------
  bool _bindGameObject(const enGame* game) override;
  enScene* _wrapGameObject(const GameObject* object) override;
  void _addGameObject(GameObject* object) override;
  void _removeGameObject(GameObject* object) override;
  enScene* _getScene() override { return this; }
  VisualObject* getGameVisual() override { return this; }
  bool _setupVisual() override;
  void _clearVisual() override;
  e_evResult _onGameAddChild(const GameObject::evAddChild* ev);
  e_evResult _onGameRemoveChild(const GameObject::evRemoveChild* ev);
  bool _onNewAncestor(objNode* node) override;
  void _onLeaveAncestor(objNode* node) override;
  void _onRealize() override;
  void _onForget() override;
  bool _update(float seconds) override;
  void _updateWs() override;
  bool _keepUpdating() const override { return true; }
  bool _keepUpdatingWs() const override { return true; }

  // Registered values.
  HX_FILE_REF StatusSprite;
  HX_FILE_REF SeasonSprite;
  voTerrainLayer* m_terrainLayer;  // child map

private:
  // Keeps the screen centre over the map's diamond, then keeps at least half
  // the screen on land (half what the view centred on the middle shows, when
  // that is less): a move from a position (from) stops short, any other
  // position moves toward the map's middle.
  void _clampPosition(Vec3f& position, const Vec3f* from = nullptr);
  // The share of the screen (sampled on a grid) under which a cell is drawn,
  // with the view at position and its present scale.
  float _landShare(const Vec3f& position);
  void _rotate(bool right);
  void _updateTransforms();
  bool _walkColumn(const Vec2f& local, int& cx, int& cz, Vec2i& found, goOccupant** occupant,
                   OccupantSprite** sprite, bool firstHit = false);
  bool _hitCell(const Vec2f& local, int simX, int simZ) const;
  void _setOverlayListeners(bool on);

  EventHandler m_events;
  uiHierarchy* m_hierarchy;
  voOccupantManager* m_activeOccView;
  Rectf m_cityViewRect;
  Recti m_overlayDirty;
  bool m_viewDirty;
  bool m_centrePending;
  bool m_refreshRequested;
  bool m_occRefreshRequested;
  bool m_seasonRefreshRequested;
  bool m_locked;
  bool m_refreshPending;
  bool m_keep;
  bool m_unlockedByUpdate;
  bool m_firstPictureShown;  // the first refresh has ended
  float m_settleTimer;
  e_View m_activeView;
  e_Overlay m_activeOverlay;
  uint32_t m_lastDate;
  goCityLayer* m_overlayLayer;  // the layer the active overlay listens to
};

// The city view; null while there is none.
extern voCity* g_vocity;

}  // namespace Tarnwick
