// The city view: binding to the city, the shown view, the refresh protocol,
// the camera and picking. The overlays are in tarnwick_vocity_overlay.cpp.
#include "game/view/tarnwick_vocity.h"

#include <algorithm>
#include <cmath>

#include "engine/scene/enView.h"
#include "engine/ui/uiHierarchy.h"
#include "game/city/tarnwick_gocity.h"
#include "game/core/tarnwick_constants.h"
#include "game/disaster/tarnwick_godisasterlayer.h"
#include "game/land/tarnwick_gobuildinglayer.h"
#include "game/land/tarnwick_goterrainlayer.h"
#include "game/occupant/tarnwick_gooccupant.h"
#include "game/occupant/tarnwick_gooccupantmanager.h"
#include "game/shell/tarnwick_game.h"
#include "game/view/tarnwick_uicitylinkedcontainer.h"
#include "game/view/tarnwick_cityrendertarget.h"
#include "game/view/tarnwick_vooccupantmanager.h"
#include "game/view/tarnwick_voterrainlayer.h"
#include "game/window/tarnwick_citywindow.h"
#include "math/Tri3f.h"
#include "platform/log/logServer.h"
#include "platform_linux/Platform.h"

namespace Tarnwick {

// Draws a city as a tile picture under a movable camera and turns screen points back into cells
// and occupants. Camera moves set position and scale and bring the transforms up to date; the
// viewport mapped through these gives m_cityViewRect, and the next _update hands its cell range to
// the terrain and occupant views. A refresh that starts drawing ends when the render target
// reports ready, one that starts nothing ends at once. Picking walks rendered cells from back to
// front. Transforms must be current before the rectangle is computed, and rendered cells differ
// from simulation cells by the current rotation.
voCity* g_vocity = nullptr;

namespace {
// No internal pause held: the settle timer's idle value.
constexpr float kIdle = FLT_MAX;
// Quiet frame time after a refresh before the internal pause is released.
constexpr float kSettleTime = 0.01f;
// Zoom steps that autoZoomView cycles through. Its loop and its wrap-around use the literal 5, so
// a change to the number of entries must be made there too.
const float kAutoZoomLevels[] = {1.0f, 2.0f, 4.0f, 8.0f, 16.0f};
}  // namespace

// ---------------------------------------------------------------------------
// Registration

const cvtEnum<voCity::e_View> voCity::s_cvt_e_View_(
    "e_View", voCity::VIEW_UNKNOWN,
    {{"VIEW_UNKNOWN", VIEW_UNKNOWN}, {"VIEW_SURFACE", VIEW_SURFACE}, {"VIEW_PLUMBING", VIEW_PLUMBING},
     {"VIEW_SUBWAY", VIEW_SUBWAY}});
const cvtEnum<voCity::e_Overlay> voCity::s_cvt_e_Overlay_(
    "e_Overlay", voCity::OVERLAY_NONE,
    {{"OVERLAY_NONE", OVERLAY_NONE},
     {"OVERLAY_ZONES", OVERLAY_ZONES},
     {"OVERLAY_POWER", OVERLAY_POWER},
     {"OVERLAY_WATER", OVERLAY_WATER},
     {"OVERLAY_AURA", OVERLAY_AURA},
     {"OVERLAY_CRIME", OVERLAY_CRIME},
     {"OVERLAY_FIRE_HAZARD", OVERLAY_FIRE_HAZARD},
     {"OVERLAY_TRAFFIC", OVERLAY_TRAFFIC},
     {"OVERLAY_AIR_POLLUTION", OVERLAY_AIR_POLLUTION},
     {"OVERLAY_WATER_POLLUTION", OVERLAY_WATER_POLLUTION},
     {"OVERLAY_GARBAGE", OVERLAY_GARBAGE},
     {"OVERLAY_DENSITY", OVERLAY_DENSITY},
     {"OVERLAY_LAND_VALUE", OVERLAY_LAND_VALUE}});

HX_CLASS_IMPL_EX(voCity, "voCity", &Tarnwick::s_typeInfo, &uiContainer::s_typeInfo, HX_ALLOC, 0) {
  REG_INTERFACE(voRoot);
  VisualObject::AddVisualClass(&voCity::s_typeInfo, &goCity::s_typeInfo);
  REG_FILE("StatusSprite", StatusSprite);
  REG_FILE("SeasonSprite", SeasonSprite);
  REG_CHILD_MAP(nullptr, m_terrainLayer);
  REG_CHILD_FILTER("Tarnwick::voOccupantManager", CHILD_FILTER_ALLOW);
}
HX_CLASS_IMPL_EX(Event_voCity_Locked, "Event_voCity_Locked", &Tarnwick::s_typeInfo, &Event::s_typeInfo, HX_ALLOC, 4) {}
HX_CLASS_IMPL_EX(Event_voCity_Unlocked, "Event_voCity_Unlocked", &Tarnwick::s_typeInfo, &Event::s_typeInfo, HX_ALLOC,
                 4) {}
HX_CLASS_IMPL_EX(Event_voCity_Updated, "Event_voCity_Updated", &Tarnwick::s_typeInfo, &Event::s_typeInfo, HX_ALLOC,
                 4) {}
HX_CLASS_IMPL_EX(Event_voCity_ViewUpdated, "Event_voCity_ViewUpdated", &Tarnwick::s_typeInfo, &Event::s_typeInfo,
                 HX_ALLOC, 4) {}
HX_CLASS_IMPL_EX(Event_voCity_ReadyToRender, "Event_voCity_ReadyToRender", &Tarnwick::s_typeInfo, &Event::s_typeInfo,
                 HX_ALLOC, 4) {}

// ---------------------------------------------------------------------------
// Life cycle

voCity::voCity()
    : StatusSprite(kNoFile),
      SeasonSprite(kNoFile),
      m_terrainLayer(nullptr),
      m_events(this),
      m_hierarchy(nullptr),
      m_activeOccView(nullptr),
      m_cityViewRect{0.0f, 0.0f, 0.0f, 0.0f},
      m_overlayDirty{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN},
      m_viewDirty(true),
      m_centrePending(true),
      m_refreshRequested(false),
      m_occRefreshRequested(false),
      m_seasonRefreshRequested(false),
      m_locked(false),
      m_refreshPending(false),
      m_keep(false),
      m_unlockedByUpdate(false),
      m_firstPictureShown(false),
      m_settleTimer(kIdle),
      m_activeView(VIEW_UNKNOWN),
      m_activeOverlay(OVERLAY_NONE),
      m_lastDate(0),
      m_overlayLayer(nullptr) {
  // The newest view takes the global pointer. The destructor clears it only while it still points
  // at that view, so destroying an older view leaves a newer one registered.
  g_vocity = this;
  // This writes the zoom shared through Constants as well as this view's scale. _setupVisual later
  // applies whatever the shared zoom is by then.
  _setZoomLevel(Constants::fMinZoomLevel);
}

voCity::~voCity() {
  m_events.removeListeners(nullptr);
  if (g_vocity == this) g_vocity = nullptr;
}

// The view can exist with no city bound, for example after _onForget sets the game object to null,
// so callers test the result before using it.
goCity* voCity::getCity() const { return hxCast<goCity>(getGameObject()); }

// ---------------------------------------------------------------------------
// Visual root

bool voCity::_bindGameObject(const enGame* game) {
  const Game* g = hxCast<const Game>(game);
  if (!g || !g->GetCity()) return false;
  if (!voRoot::setGameObject(g->GetCity())) return false;
  // The city's traffic waits for the view's first picture: how long the
  // window and its pictures take to load is the machine's, not the city's.
  // The first refresh's end unlocks it.
  g->GetCity()->SetViewLocked(true);
  // A damage pass over the whole map spreads over the view's frames.
  if (goDisasterLayer* disasters = g->GetCity()->GetDisasterLayer()) disasters->SetDamagePerFrame(kDamagePerFrame);
  // So does a day's work at a week or month start.
  g->GetCity()->SetDaySlice(kDaySliceUs, true);
  // Start with all occupant views hidden; setActiveView only hides the one recorded in
  // m_activeOccView, so it could not clear the others itself.
  for (voOccupantManager* v = findChild<voOccupantManager>(); v; v = findChild<voOccupantManager>(v))
    v->setRender(false, true);
  // On a first bind m_activeView is still VIEW_UNKNOWN, so this counts as a change and selects the
  // occupant view whose mask is 1.
  setActiveView(VIEW_SURFACE, false);
  return true;
}

// Chooses the view node for a game object under the city. Types other than the terrain layer and
// the occupant managers get null.
enScene* voCity::_wrapGameObject(const GameObject* object) {
  if (hxIsA<goTerrainLayer>(object)) {
    // The terrain layer's view is the camera's and the overlays' terrain.
    voTerrainLayer* terrain = new voTerrainLayer();
    // The first terrain view made stays the one used by the camera and picking until it is
    // removed; a later one is still returned to the caller but not cached.
    if (!m_terrainLayer) m_terrainLayer = terrain;
    return terrain;
  }
  if (hxIsA<goOccupantManager>(object)) return new voOccupantManager();
  return nullptr;
}

void voCity::_addGameObject(GameObject* object) {
  if (!object) return;
  // Following the object's child list keeps the picture in step with the game: an added child is
  // visualized, and a removed one has its view destroyed.
  object->addUniqueListener<&voCity::_onGameAddChild>(this);
  object->addUniqueListener<&voCity::_onGameRemoveChild>(this);
}

void voCity::_removeGameObject(GameObject* object) {
  if (object) object->removeListeners(this);
}

e_evResult voCity::_onGameAddChild(const GameObject::evAddChild* e) {
  if (e->child) visualize(this, e->child);
  return EV_RESULT_HANDLED;
}

e_evResult voCity::_onGameRemoveChild(const GameObject::evRemoveChild* e) {
  if (enScene* node = _findChildVisual(this, e->child)) {
    // The cached pointers must be dropped before the node is destroyed, or the next refresh or
    // pick would follow a pointer to a dead view.
    if (node == m_activeOccView) m_activeOccView = nullptr;
    if (node == m_terrainLayer) m_terrainLayer = nullptr;
    node->getGameVisual()->destroyVisual();
  }
  return EV_RESULT_HANDLED;
}

bool voCity::_setupVisual() {
  _setZoomLevel(Constants::mCurrentZoom);
  if (CityWindow* window = findAncestor<CityWindow>()) {
    window->setCity(this);
    if (uiCityContainer* container = findBelow<uiCityContainer>(window)) {
      // This is how a refresh that started drawing comes to its end: the container's ready event
      // runs _endRefresh, which unlocks the city.
      container->getEventHandler().addUniqueListener<&voCity::_onReadyRenderTarget>(this);
    }
  }
  return voRoot::_setupVisual();
}

void voCity::_clearVisual() {
  // A timer below kSettleTime means this view still holds the city's internal pause, since the
  // idle value is FLT_MAX. Handing the pause back here matters because no later _update may come
  // to count the timer down.
  if (m_settleTimer < kSettleTime) {
    if (goCity* city = getCity()) city->InternalUnpause();
    m_settleTimer = kIdle;
  }
  voRoot::_clearVisual();
}

bool voCity::_onNewAncestor(objNode* node) {
  // _screenRect and _updateCityView use this cached hierarchy and look the root up again only when
  // it is null.
  m_hierarchy = getRootHierarchy();
  return uiStyleFrame::_onNewAncestor(node);
}

void voCity::_onLeaveAncestor(objNode* node) {
  if (CityWindow* window = findAncestor<CityWindow>()) {
    // The window forgets this view only if it still points here and the ancestor being left is the
    // window itself or a node inside it. When a node above the window is left, the view stays in
    // its window and the link is kept.
    if (window->getCityView() == this && (node == window || (node && node->findAncestor<CityWindow>() == window)))
      window->setCity(nullptr);
  }
  uiStyleFrame::_onLeaveAncestor(node);
}

void voCity::_onRealize() {
  // Binding comes before the base class realizes the node, so the city is already in place when
  // the base does its part.
  if (g_game) _bindGameObject(g_game);
  uiStyleFrame::_onRealize();
}

void voCity::_onForget() {
  if (getCity()) {
    // The visuals are destroyed while the city is still bound, then the cached pointers into them
    // are cleared, and only then is the game object released.
    _destroyVisuals(this);
    m_terrainLayer = nullptr;
    m_activeOccView = nullptr;
    voRoot::setGameObject(nullptr);
  }
  uiStyleFrame::_onForget();
}

// ---------------------------------------------------------------------------
// The shown view

void voCity::setActiveView(e_View view, bool ghost) {
  if (view != m_activeView) {
    m_activeView = view;
    // The plumbing and subway views are shown without an overlay, so switching to either drops the
    // one in use.
    if (view == VIEW_PLUMBING || view == VIEW_SUBWAY) setActiveOverlay(OVERLAY_NONE);
    if (m_activeOccView) m_activeOccView->setRender(false, true);
    m_activeOccView = nullptr;
    // Each view picks the occupant manager with the matching mask: surface 1, plumbing 2, subway
    // 4. If no manager matches, m_activeOccView stays null and occupant picking finds nothing.
    const uint32_t mask = view == VIEW_SURFACE ? 1u : view == VIEW_PLUMBING ? 2u : view == VIEW_SUBWAY ? 4u : 0u;
    for (voOccupantManager* v = findChild<voOccupantManager>(); v; v = findChild<voOccupantManager>(v)) {
      goOccupantManager* manager = v->getOccupantManager();
      if (manager && manager->GetMask() == mask) {
        m_activeOccView = v;
        v->setRender(true, true);
        break;
      }
    }
    if (m_terrainLayer) m_terrainLayer->setView(view);
  }
  // Ghosting is applied outside the change test, so a call with the view already shown can still
  // switch it on or off.
  if (m_activeOccView) m_activeOccView->setGhosting(ghost);
}

goOccupantManager* voCity::getActiveOccMan() const {
  return m_activeOccView ? m_activeOccView->getOccupantManager() : nullptr;
}

// ---------------------------------------------------------------------------
// Refresh protocol

void voCity::lockDirtyView(bool lock, bool keep) {
  goCity* city = getCity();
  if (lock) {
    // Camera moves that arrive while a lock is held or a refresh is still due join the one in
    // progress: they send no second event and take no second pause, and only mark the view dirty
    // again.
    if (!m_locked && !m_refreshPending) {
      Event_voCity_Locked ev;
      m_events._dispatchEvent(&ev);
      m_locked = true;
      if (city) {
        city->SetViewLocked(true);
        // The idle timer is the sign that no pause is held. Testing it before pausing keeps
        // InternalPause and InternalUnpause paired one to one, however many locks and refreshes
        // follow each other.
        if (m_settleTimer == kIdle) city->InternalPause();
      }
      m_settleTimer = 0.0f;
    }
    m_refreshPending = true;
    // The dirty mark makes the next _updateWs recompute m_cityViewRect, which in turn requests the
    // full refresh that a later _update carries out.
    m_viewDirty = true;
  } else if (m_locked) {
    m_locked = false;
    // The refresh stays pending after the release, until _refreshVisuals runs, so the settle timer
    // does not start counting in between.
    m_refreshPending = true;
    // Stored before the event goes out, so that code run by a listener already sees the new value.
    m_keep = keep;
    Event_voCity_ReadyToRender ev;
    m_events._dispatchEvent(&ev);
    m_viewDirty = true;
  }
  m_keep = keep;
}

void voCity::refreshEverything() {
  // Nothing is drawn by this call: it stores the rectangle and sets the request that the next
  // _update serves.
  _updateCityView();
  if (m_terrainLayer) m_terrainLayer->refreshEverything();
}

void voCity::_refreshVisuals() {
  goCity* city = getCity();
  Recti margin, exact;
  // Two ranges are needed: the wider one covers occupants and raised land that reach into the
  // screen from outside and goes to the layers too, while the exact one goes to the city alone.
  getCellRectFromCityViewRect(m_cityViewRect, margin, false);
  getCellRectFromCityViewRect(m_cityViewRect, exact, true);
  if (city) city->updateView(margin, getZoomLevel(), m_activeView, exact);
  // One flag is passed through all layers, so after the loop it tells whether at least one of them
  // began a redraw.
  bool started = false;
  char name[128];
  if (m_terrainLayer && !m_terrainLayer->refresh(m_cityViewRect, margin, started, m_keep))
    TW_LOG_ERROR("^RFailed to refresh layer: ^B%s^^^^\f",
                          m_terrainLayer->getFullName(name, sizeof name));
  for (voOccupantManager* v = findChild<voOccupantManager>(); v; v = findChild<voOccupantManager>(v)) {
    if (!v->refresh(m_cityViewRect, margin, started, m_keep))
      TW_LOG_ERROR("^RFailed to refresh occupant manager: ^B%s^^^^\f",
                            v->getFullName(name, sizeof name));
  }
  // A refresh can also come straight from _updateCityView, as in autoZoomView, without a lock
  // before it. The pause is then taken here, and the idle test prevents a second one.
  if (m_settleTimer == kIdle && city) city->InternalPause();
  m_settleTimer = 0.0f;
  m_refreshRequested = false;
  // Cleared before _endRefresh can run, because lockDirtyView refuses to take a new lock while a
  // refresh is pending.
  m_refreshPending = false;
  // With no redraw under way there is no ready event to wait for, so the refresh is ended here;
  // otherwise the city would stay locked.
  if (!started) _endRefresh();
}

void voCity::_endRefresh() {
  Event_voCity_Unlocked ev;
  m_events._dispatchEvent(&ev);
  if (!m_firstPictureShown) {
    // What the load and the first picture built and freed again (decoded
    // sheets, the save's buffers, the views' scratch) goes back at once.
    m_firstPictureShown = true;
    Platform::ReturnFreedHeap();
  }
  // The city is unlocked before the test below, since lockDirtyView may lock it again at once and
  // that later call has to win.
  if (goCity* city = getCity()) city->SetViewLocked(false);
  // _update released the lock only to let this refresh through. Taking it again here makes a lock
  // outlast single frames, so the picture follows a moving camera until a caller releases the lock
  // itself.
  if (m_unlockedByUpdate) {
    lockDirtyView(true, m_keep);
    m_unlockedByUpdate = false;
  } else {
    // Without a lock to carry on, the keep setting ends with the refresh it was given for.
    m_keep = false;
  }
}

e_evResult voCity::_onReadyRenderTarget(const Event_Ready_RenderTarget*) {
  _endRefresh();
  return EV_RESULT_HANDLED;
}

void voCity::_refreshSeasonVisuals() {
  m_seasonRefreshRequested = false;
  // A recoloured terrain redraws its picture; the refresh ends when it is ready.
  const bool started = m_terrainLayer && m_terrainLayer->refreshColor();
  if (goCity* city = getCity(); started && city && city->IsTracing())
    city->_trace("day %u view ground recoloured: season %d, %d%% towards %d", city->GetSimDate().DayNumber(),
                 int(city->GetSeason()), int(city->GetSeasonTransition() * 100.0f), int(city->GetNextSeason()));
  for (voOccupantManager* v = findChild<voOccupantManager>(); v; v = findChild<voOccupantManager>(v))
    v->refreshColor();
  if (!started) _endRefresh();
}

void voCity::_refreshOccupants() {
  char name[128];
  // The flag is filled in but not read: this pass takes neither a lock nor a pause, so it has
  // nothing to end.
  bool flag = false;
  // The cells shown stay those of the camera: a redraw this refresh starts
  // walks them.
  Recti margin;
  getCellRectFromCityViewRect(m_cityViewRect, margin, false);
  for (voOccupantManager* v = findChild<voOccupantManager>(); v; v = findChild<voOccupantManager>(v)) {
    if (!v->refresh(m_cityViewRect, margin, flag, false))
      TW_LOG_ERROR("^RFailed to refresh occupant manager: ^B%s^^^^\f",
                            v->getFullName(name, sizeof name));
  }
  m_occRefreshRequested = false;
}

bool voCity::_update(float seconds) {
  if (!uiStyleFrame::_update(seconds)) return false;
  goCity* city = getCity();
  if (!city) return true;
  city->DrawnFrameBegins();
  if (m_terrainLayer) m_terrainLayer->animateWaves(seconds);
  // The bounds are inclusive, and the empty state is INT32_MAX for the low ends and INT32_MIN for
  // the high ones, which fails this test. A single dirty cell has equal low and high ends and
  // passes.
  if (m_overlayDirty.x1 >= m_overlayDirty.x0 && m_overlayDirty.y1 >= m_overlayDirty.y0) {
    const Recti r = m_overlayDirty;
    // The rectangle is reset before the overlay is built, so cells marked dirty during the build
    // are kept for the next frame instead of being wiped afterwards.
    m_overlayDirty = Recti{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
    _buildOverlay(r);
  }
  if (m_locked) {
    // Marks the release as a temporary one; _endRefresh reads the flag and takes the lock back.
    m_unlockedByUpdate = true;
    lockDirtyView(false, true);
  }
  // Only frames with no lock and no refresh due count towards the release. With 0.004 s frames the
  // pause ends on the third (0.012 s), with 0.016 s frames on the first. Any new lock or refresh
  // sets the timer back to zero.
  if (m_settleTimer < kSettleTime && !m_locked && !m_refreshPending && !m_refreshRequested) {
    m_settleTimer += seconds;
    if (m_settleTimer >= kSettleTime) {
      city->InternalUnpause();
      m_settleTimer = kIdle;
    }
  }
  bool seasonChange = false;
  const uint32_t date = city->GetSimDate().DayNumber();
  // The season check runs once for each change of date, and the ground is recoloured only while a
  // transition is in progress, not every frame.
  if (date != m_lastDate) {
    m_lastDate = date;
    seasonChange = city->GetSeasonTransition() != 0.0f;
  }
  // One kind of refresh runs per frame. A full refresh also covers the occupants, so their request
  // is dropped, while an explicit season request stays set and is served in a later frame.
  if (m_refreshRequested) {
    _refreshVisuals();
    m_occRefreshRequested = false;
  } else if (m_seasonRefreshRequested || seasonChange) {
    _refreshSeasonVisuals();
    m_occRefreshRequested = false;
  } else if (m_occRefreshRequested && !m_viewDirty) {
    // A camera moved since the last world-space pass leaves the view's
    // rectangle behind it: the occupants refresh once it is current.
    _refreshOccupants();
  }
  return true;
}

void voCity::_updateWs() {
  uiStyleFrame::_updateWs();
  goCity* city = getCity();
  if (!city) return;
  // This follows the base class call, which brings the transforms up to date, because the
  // rectangle is the viewport mapped through them.
  if (m_viewDirty) _updateCityView();
  // The first centring waits until a city is bound and runs once. It aims at the building layer's
  // centre, or at the middle of the map when there is no such layer.
  if (m_centrePending) {
    goBuildingLayer* buildings = city->GetBuildingLayer();
    const Vec2i cell = buildings ? Vec2i{(int)buildings->GetCentreX(), (int)buildings->GetCentreZ()}
                                 : Vec2i{(int)city->CellCountX() / 2, (int)city->CellCountZ() / 2};
    Vec3f position;
    _getCenterPosition(cell, position);
    Vec3f clamped = position;
    setPosition(clamped);
    m_centrePending = false;
    // The new position has to reach the matrices first, or the rectangle would still describe the
    // place the camera came from.
    _updateTransforms();
    _updateCityView();
  }
}

// ---------------------------------------------------------------------------
// Draw grid

bool voCity::isCellInDrawGrid(int x, int z) const {
  goCity* city = getCity();
  return city && x >= 0 && z >= 0 && x <= (int)city->CellCountX() - 1 && z <= (int)city->CellCountZ() - 1;
}

bool voCity::isCellInDrawGrid(const cTW3CityCoord& c) const {
  // City coordinates count 256 units to a cell, so x = 700 lies in cell 700 >> 8 = 2.
  if (c.x < 0 || c.z < 0) return false;
  return isCellInDrawGrid(c.x >> 8, c.z >> 8);
}

void voCity::clampCellToDrawGrid(int& x, int& z) const {
  goCity* city = getCity();
  // Without a city the grid counts as one cell, so every input clamps to cell 0. With 64 cells a
  // side, -3 becomes 0 and 70 becomes 63.
  const int nx = city ? (int)city->CellCountX() : 1, nz = city ? (int)city->CellCountZ() : 1;
  x = x < 0 ? 0 : x > nx - 1 ? nx - 1 : x;
  z = z < 0 ? 0 : z > nz - 1 ? nz - 1 : z;
}

void voCity::setShowGrid(bool show) {
  if (m_terrainLayer) m_terrainLayer->setShowGrid(show);
}

// With no terrain layer this reports true whatever was asked for, since setShowGrid has nowhere to
// store the setting.
bool voCity::getShowGrid() const { return m_terrainLayer ? m_terrainLayer->getShowGrid() : true; }

// ---------------------------------------------------------------------------
// Camera

void voCity::_setZoomLevel(float zoom) {
  Constants::_set_mCurrentZoom(zoom);
  // The stored zoom is read back rather than reusing the argument: zoomView passes a value it has
  // not clamped and then works with what was stored.
  const float z = Constants::mCurrentZoom;
  setScale(Vec3f{z, z, z});
  if (m_terrainLayer) m_terrainLayer->setZoomLevel(z);
  for (voOccupantManager* v = findChild<voOccupantManager>(); v; v = findChild<voOccupantManager>(v))
    v->setZoomLevel(z);
}

float voCity::getZoomLevel() const { return Constants::mCurrentZoom; }

void voCity::_updateTransforms() {
  // Local matrix, world matrix and basis are rebuilt here instead of in the next world-space pass,
  // because callers go on to map points through them in the same call.
  updateLsXform();
  _setUpdateWsXform(true);
  _updateWsXform();
  _updateWsBasis();
  // The camera's matrix is current now: the layer views below follow it in
  // the next world-space pass (this view's own flag is already clear).
  for (objNode* n = getChildren(); n; n = n->getNext())
    if (hxNodeIsA(n, &enSceneXform::s_typeInfo)) static_cast<enSceneXform*>(n)->_setUpdateWsXform(true);
}

Rectf voCity::_screenRect() const {
  uiHierarchy* h = m_hierarchy ? m_hierarchy : getRootHierarchy();
  Rectf r = Rectf::empty();
  if (h) h->getLogicalRect(r);
  // Before the hierarchy's view has its rectangle: the screen.
  if (!(r.x1 > r.x0 && r.y1 > r.y0)) return Rectf{0.0f, 0.0f, 480.0f, 320.0f};
  return r;
}

Vec2f voCity::_zoomCentre() const {
  const Rectf r = _screenRect();
  return Vec2f{(r.x0 + r.x1) * 0.5f, (r.y0 + r.y1) * 0.5f};
}

// The screen centre first comes onto the map's diamond at ground level: the
// centre turned into (fractional) rendered cells, each clamped to the map's
// side and turned back. The diamond lies at ground zero, while the land is
// drawn lower or higher by its altitude, and a centre on a corner shows the
// corner's wedge of land only: so the position then moves toward the one
// that centres the map's middle, as little as it can (halving the step), to
// where land fills at least half the screen (on a map too small for that,
// half what the middle shows); a pan from where land was enough stops where
// it would no longer be.
void voCity::_clampPosition(Vec3f& position, const Vec3f* from) {
  if (!m_terrainLayer) return;
  goCity* city = getCity();
  if (!city) return;
  // The screen centre in the view's plane at this position and the current
  // zoom (the city view rectangle may still be the last zoom's).
  const Vec2f screen = _zoomCentre();
  const Vec3f& s = getScale();
  if (!(s.x > 0.0f && s.y > 0.0f)) return;
  const float cx = (screen.x - position.x) / s.x, cy = (screen.y - position.y) / s.y;
  // After an odd number of quarter turns the map's sides swap on screen, so the rendered grid is
  // CellCountZ wide and CellCountX deep.
  const bool quarter = (int(sg::mCurrentRotation) & 1) != 0;
  const int cellsX = int(quarter ? city->CellCountZ() : city->CellCountX());
  const int cellsZ = int(quarter ? city->CellCountX() : city->CellCountZ());
  const float nx = float(cellsX), nz = float(cellsZ);
  const float W = Constants::fCellHalfWidth, H = Constants::fCellHalfHeight;
  // This inverts the tile projection x = (uz - ux) * W, y = (ux + uz) * H. For example, sum = 10
  // and diff = 4 give ux = 3 and uz = 7, which add up to 10 and differ by 4.
  const float sum = cy / H, diff = cx / W;
  const float ux = (sum - diff) * 0.5f, uz = (sum + diff) * 0.5f;
  if (!(ux >= 0.0f && ux <= nx && uz >= 0.0f && uz <= nz)) {
    const float x = std::clamp(ux, 0.0f, nx), z = std::clamp(uz, 0.0f, nz);
    // Applies the projection to the clamped cell and solves for the position that puts it at the
    // screen centre.
    position = Vec3f{screen.x - (z - x) * W * s.x, screen.y - (x + z) * H * s.y, position.z};
  }
  // Half the screen, with a margin for the grid the share is sampled on.
  constexpr float kHalf = 0.55f;
  if (cellsX <= 0 || cellsZ <= 0 || _landShare(position) >= kHalf) return;
  // The position that centres the middle cell as drawn (at its altitude).
  int mx = cellsX / 2, mz = cellsZ / 2;
  // getCellVerts takes simulation cells, so the middle of the rendered grid is converted first.
  sg::RenderTileToSimTile(cellsX / 2, cellsZ / 2, mx, mz);
  Vec3f p[4];
  m_terrainLayer->getCellVerts(mx, mz, p[0], p[1], p[2], p[3]);
  const float midX = (p[0].x + p[1].x + p[2].x + p[3].x) * 0.25f, midY = (p[0].y + p[1].y + p[2].y + p[3].y) * 0.25f;
  const Vec3f middle{screen.x - midX * s.x, screen.y - midY * s.y, position.z};
  // A map that fills less than half the screen even in the middle: half the
  // land the middle shows (the whole map stays in reach).
  const float most = _landShare(middle);
  // If the middle of the map shows land on 0.4 of the screen, 0.2 is enough. The middle itself
  // therefore always meets the limit, which the search at the end relies on.
  const float enough = most >= kHalf ? kHalf : 0.5f * most;
  if (_landShare(position) >= enough) return;
  const auto between = [](const Vec3f& a, const Vec3f& b, float t) {
    return Vec3f{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z};
  };
  if (from && _landShare(*from) >= enough) {
    // A move from where land was enough goes as far as land stays enough.
    float lo = 0.0f, hi = 1.0f;
    // lo is always a point that was found to have enough land, starting at the old position, and
    // hi one that had too little. Sixteen halvings place the stop within 1/65536 of the move, on
    // the side of enough land.
    for (int i = 0; i < 16; ++i) {
      const float t = (lo + hi) * 0.5f;
      if (_landShare(between(*from, position, t)) >= enough) lo = t;
      else hi = t;
    }
    // If none of the tried steps had enough land, the old position is kept exactly.
    position = lo > 0.0f ? between(*from, position, lo) : *from;
    return;
  }
  float lo = 0.0f, hi = 1.0f;
  // Here the roles are reversed: hi always has enough land, starting at the middle, so returning
  // hi keeps the limit. Twelve halvings bring it within 1/4096 of the way.
  for (int i = 0; i < 12; ++i) {
    const float t = (lo + hi) * 0.5f;
    if (_landShare(between(position, middle, t)) >= enough) hi = t;
    else lo = t;
  }
  position = between(position, middle, hi);
}

float voCity::_landShare(const Vec3f& position) {
  goCity* city = getCity();
  const Vec3f& s = getScale();
  if (!city || !m_terrainLayer || !(s.x > 0.0f && s.y > 0.0f)) return 0.0f;
  const int nx = (int)city->CellCountX(), nz = (int)city->CellCountZ();
  const Rectf r = _screenRect();
  // The share is counted at the centres of 16 by 12 = 192 screen tiles. The 0.55 limit in
  // _clampPosition therefore needs 106 of them to show land.
  constexpr int kColumns = 16, kRows = 12;
  int land = 0;
  for (int j = 0; j < kRows; ++j)
    for (int i = 0; i < kColumns; ++i) {
      const float wx = r.x0 + (r.x1 - r.x0) * (float(i) + 0.5f) / float(kColumns);
      const float wy = r.y0 + (r.y1 - r.y0) * (float(j) + 0.5f) / float(kRows);
      const Vec2f local{(wx - position.x) / s.x, (wy - position.y) / s.y};
      int cx = 0, cz = 0;
      Game::getZeroAltCellFromWs(local, cx, cz);
      Vec2i found;
      // An estimate already past the front edges cannot hit, as the walk only moves further
      // forward. One hit settles the sample, so the walk stops at the first.
      if (cx < nx && cz < nz && _walkColumn(local, cx, cz, found, nullptr, nullptr, true)) ++land;
    }
  return float(land) / float(kColumns * kRows);
}

void voCity::zoomView(float delta, const Vec2f&, bool immediate) {
  const float z0 = getZoomLevel();
  const Vec2f centre = _zoomCentre();
  Vec2f c;
  // The view's own point under the screen centre, taken before the scale changes. It is the point
  // that must not move; the point passed by the caller is unused.
  transformWsPoint(c, centre);
  float z1 = z0 + delta;
  const float clamped = z1 < Constants::fMinZoomLevel   ? Constants::fMinZoomLevel
                        : z1 > Constants::fMaxZoomLevel ? Constants::fMaxZoomLevel
                                                        : z1;
  // At either end of the zoom range nothing changes, so no lock is taken and no event is sent.
  if (clamped == z0) return;
  _setZoomLevel(z1);
  const float Z = getZoomLevel();
  Vec3f position = getPosition();
  // A local point c is drawn at position + c * zoom, so holding it still means taking off c times
  // the zoom change. With c.x = 100 and a zoom from 2 to 3, the position moves 100 to the left.
  position.x -= c.x * (Z - z0);
  position.y -= c.y * (Z - z0);
  _clampPosition(position);
  // The flag decides what listeners of the locked event find: the old position when it is false,
  // the new one when it is true. The zoom has changed by then in both cases.
  if (!immediate) {
    lockDirtyView(true, true);
    setPosition(position);
  } else {
    setPosition(position);
    lockDirtyView(true, true);
  }
  _updateTransforms();
  Event_voCity_Updated updated;
  m_events._dispatchEvent(&updated);
  Event_voCity_ViewUpdated viewUpdated;
  viewUpdated.vector = centre;
  viewUpdated.zoom = clamped;
  m_events._dispatchEvent(&viewUpdated);
}

void voCity::panView(const Vec2f& delta) {
  const Vec3f old = getPosition();
  Vec3f position{old.x + delta.x, old.y + delta.y, old.z};
  // Passing the old position makes a pan that would lose too much land stop along its own path
  // instead of being pulled toward the map's middle.
  _clampPosition(position, &old);
  // Listeners get the movement really made, which can be shorter than the one asked for. The zoom
  // of 0 sent with it sets a pan apart from a zoom.
  const Vec2f applied{position.x - old.x, position.y - old.y};
  lockDirtyView(true, true);
  setPosition(position);
  _updateTransforms();
  Event_voCity_Updated updated;
  m_events._dispatchEvent(&updated);
  Event_voCity_ViewUpdated viewUpdated;
  viewUpdated.vector = applied;
  viewUpdated.zoom = 0.0f;
  m_events._dispatchEvent(&viewUpdated);
}

void voCity::autoZoomView(const Vec2f& point) {
  Vec2f c;
  transformWsPoint(c, point);
  const float z0 = getZoomLevel();
  int nearest = 0;
  // Ties keep the lower level, as the comparison is strict. At zoom 3 both 2 and 4 are 1 away, so
  // 2 counts as nearest and the next level is 4. From 16 the step wraps round to 1.
  for (int i = 1; i < 5; ++i)
    if (std::fabs(kAutoZoomLevels[i] - z0) < std::fabs(kAutoZoomLevels[nearest] - z0)) nearest = i;
  const float level = kAutoZoomLevels[(nearest + 1) % 5];
  _setZoomLevel(level);
  _updateTransforms();
  _updateCityView();
  const float Z = getZoomLevel();
  Vec3f position = getPosition();
  position.x -= c.x * (Z - z0);
  position.y -= c.y * (Z - z0);
  _clampPosition(position);
  setPosition(position);
  _updateTransforms();
  _updateCityView();
  Event_voCity_Updated updated;
  m_events._dispatchEvent(&updated);
}

void voCity::zoomToCell(float zoom, const Vec2i& cell) {
  _setZoomLevel(zoom);
  // _getCenterPosition measures where the cell is drawn now, so the matrices must already hold the
  // new zoom. The second update below is for the new position.
  _updateTransforms();
  _updateCityView();
  Vec3f position;
  _getCenterPosition(cell, position);
  setPosition(position);
  _updateTransforms();
  _updateCityView();
  Event_voCity_Updated updated;
  m_events._dispatchEvent(&updated);
}

void voCity::_getCenterPosition(const Vec2i& cell, Vec3f& position) {
  position = getPosition();
  // Without a terrain layer or a city there is nothing to measure, and the caller gets the current
  // position back.
  if (!m_terrainLayer || !getCity()) return;
  int x = cell.x, z = cell.y;
  clampCellToDrawGrid(x, z);  // a cell off the map centres on the nearest edge cell
  Vec3f p[4];
  m_terrainLayer->getCellVerts(x, z, p[0], p[1], p[2], p[3]);
  Rectf box = Rectf::empty();
  for (const Vec3f& q : p) box.extend(q.x, q.y);
  const Vec3f c{(box.x0 + box.x1) * 0.5f, (box.y0 + box.y1) * 0.5f, 0.0f};
  const Vec3f P = getLsXform().transformPoint(c);
  const Vec2f s = _zoomCentre();
  // The offset from where the cell is drawn to the screen centre. With the centre at (240, 160)
  // and the cell at (300, 100) it is (-60, 60), and adding it to the position brings the cell to
  // the middle.
  Vec2f d{s.x - P.x, s.y - P.y};
  if (const uiElement* parent = hxCast<const uiElement>(getParent())) parent->transformWsVector(d, d);
  position = Vec3f{position.x + d.x, position.y + d.y, position.z};
}

void voCity::RotateLeft() { _rotate(false); }
void voCity::RotateRight() { _rotate(true); }

Vec2i voCity::getCenterCell() {
  Recti cells;
  return _centerCell(cells);
}

Vec2i voCity::_centerCell(Recti& cells) {
  const float cx = (m_cityViewRect.x0 + m_cityViewRect.x1) * 0.5f;
  const float cy = (m_cityViewRect.y0 + m_cityViewRect.y1) * 0.5f;
  // A rectangle without size still gives a range of cells, because the point is resolved at both
  // the lowest and the highest altitude. The middle of that range is taken as the cell in view.
  getCellRectFromCityViewRect(Rectf{cx, cy, cx, cy}, cells, true);
  int sx = 0, sz = 0;
  sg::RenderTileToSimTile((cells.x0 + cells.x1) / 2, (cells.y0 + cells.y1) / 2, sx, sz);
  return Vec2i{sx, sz};
}

void voCity::_rotate(bool right) {
  const sg::e_rotation old = sg::mCurrentRotation;
  Recti cells;
  // The centre is read as a simulation cell before the turn: the conversion depends on the current
  // rotation, and a simulation cell names the same land after it.
  const Vec2i centre = _centerCell(cells);
  const int sx = centre.x, sz = centre.y;
  if (right) sg::RotateRight();
  else sg::RotateLeft();
  char name[128];
  for (voOccupantManager* v = findChild<voOccupantManager>(); v; v = findChild<voOccupantManager>(v)) {
    if (!v->setRotation(old, sg::mCurrentRotation))
      TW_LOG_ERROR("^RFailed to refresh occupant manager rotation: ^B%s^^^^\f",
                            v->getFullName(name, sizeof name));
  }
  if (m_terrainLayer) {
    m_terrainLayer->refreshEverything();
    bool started = false;
    if (!m_terrainLayer->refresh(m_cityViewRect, cells, started, m_keep))
      TW_LOG_ERROR("^RFailed to refresh layer: ^B%s^^^^\f",
                            m_terrainLayer->getFullName(name, sizeof name));
  }
  // The zoom is unchanged; the call brings the remembered cell back to the screen centre, requests
  // a full refresh and tells listeners that the view was updated.
  zoomToCell(getZoomLevel(), Vec2i{sx, sz});
  if (goCity* city = getCity(); city && city->IsTracing())
    city->_trace("day %u view turned from %d to %d", city->GetSimDate().DayNumber(), int(old),
                 int(sg::mCurrentRotation));
}

void voCity::_updateCityView() {
  Rectf box = Rectf::empty();
  Rectf viewport{0.0f, 0.0f, 480.0f, 320.0f};
  uiHierarchy* h = m_hierarchy ? m_hierarchy : getRootHierarchy();
  if (h && h->getView()) viewport = h->getView()->getViewport();
  const Vec2f corners[4] = {
      {viewport.x0, viewport.y0}, {viewport.x1, viewport.y0}, {viewport.x0, viewport.y1}, {viewport.x1, viewport.y1}};
  for (const Vec2f& p : corners) {
    Vec2f l;
    // Viewport corners are device points. If they cannot be mapped that way, they are treated as
    // world points instead.
    if (!transformDvPoint(l, p)) transformWsPoint(l, p);
    box.extend(l.x, l.y);
  }
  m_cityViewRect = box;
  // From here the rectangle is current, so the dirty mark is cleared and the refresh waits for the
  // next _update.
  m_refreshRequested = true;
  m_viewDirty = false;
}

// The rendered cells that any point of the rectangle can show: each corner
// turned back into cells at the lowest and the highest surface altitude of the
// terrain (the corners bound the rectangle's image in the cell plane). With
// margins, the occupants' overhang widens it sideways and the terrain's
// height downwards.
void voCity::getCellRectFromCityViewRect(const Rectf& rect, Recti& cells, bool exact) {
  goCity* city = getCity();
  const int nx = city ? (int)city->CellCountX() : 0, nz = city ? (int)city->CellCountZ() : 0;
  float mx = 0.0f, my = 0.0f;
  if (!exact) {
    mx = (float)(Constants::kCellMinPixelW * Constants::kOccMaxSize);
    my = m_terrainLayer ? (float)m_terrainLayer->getMaximumAltitude() * Constants::fCellAltStep : 0.0f;
  }
  // The value 128 cancels the altitude term below, so without a terrain both passes describe
  // ground level.
  const float lo = m_terrainLayer ? (float)m_terrainLayer->getMinimumAltitude() : 128.0f;
  const float hi = m_terrainLayer ? (float)m_terrainLayer->getMaximumAltitude() : 128.0f;
  const Vec2f corners[4] = {{rect.x0 - mx, rect.y0}, {rect.x1 + mx, rect.y0}, {rect.x0 - mx, rect.y1 + my},
                            {rect.x1 + mx, rect.y1 + my}};
  const float W = Constants::fCellHalfWidth, H = Constants::fCellHalfHeight, A = Constants::fCellAltStep;
  float minX = FLT_MAX, minZ = FLT_MAX, maxX = -FLT_MAX, maxZ = -FLT_MAX;
  for (const Vec2f& p : corners)
    for (const float altitude : {lo < hi ? lo : hi, hi > lo ? hi : lo}) {
      // Land above 128 is drawn higher on the screen, so its rise is added back before the point
      // is turned into cells, with the same inversion as in _clampPosition.
      const float sum = (p.y + A * (altitude - 128.0f)) / H, diff = p.x / W;
      const float x = (sum - diff) * 0.5f, z = (sum + diff) * 0.5f;
      minX = std::fmin(minX, x);
      maxX = std::fmax(maxX, x);
      minZ = std::fmin(minZ, z);
      maxZ = std::fmax(maxZ, z);
    }
  auto clampTo = [](float v, int n) { return v < 0.0f ? 0 : v > (float)n ? n : (int)std::floor(v); };
  cells.x0 = clampTo(minX, nx - 1);
  cells.y0 = clampTo(minZ, nz - 1);
  // The high ends are one past the last cell: with 64 cells, a span from 3.7 to 9.3 gives x0 = 3
  // and x1 = 10. The minimum of 1 keeps the range from being empty when the rectangle lies wholly
  // before the first cell.
  cells.x1 = std::max(clampTo(maxX + 1.0f, nx), 1);
  cells.y1 = std::max(clampTo(maxZ + 1.0f, nz), 1);
}

void voCity::getMaxCityExtents(Rectf& extents) const {
  const int nx = g_city ? (int)g_city->CellCountX() : 0, nz = g_city ? (int)g_city->CellCountZ() : 0;
  extents = Rectf::empty();
  Vec2f p;
  // The extents are a bound from the map's size, not from its actual land: the back corner is
  // taken at altitude 255 and the other three at 0.
  Game::getVertexCoordinate(0.0f, 0.0f, 255.0f, p);
  extents.extend(p.x, p.y);
  Game::getVertexCoordinate((float)(nx - 1), 0.0f, 0.0f, p);
  extents.extend(p.x, p.y);
  Game::getVertexCoordinate(0.0f, (float)(nz - 1), 0.0f, p);
  extents.extend(p.x, p.y);
  Game::getVertexCoordinate((float)(nx - 1), (float)(nz - 1), 0.0f, p);
  extents.extend(p.x, p.y);
}

// ---------------------------------------------------------------------------
// Picking

bool voCity::_hitCell(const Vec2f& local, int simX, int simZ) const {
  Vec3f p[4];
  m_terrainLayer->getCellVerts(simX, simZ, p[0], p[1], p[2], p[3]);
  // The ray runs along z from far behind the land, so only x and y decide the hit. The cell is
  // tested as two triangles sharing the edge from p[1] to p[2]. The terrain layer must exist,
  // which _walkColumn checks before calling.
  const Vec3f origin{local.x, local.y, -100000.0f};
  const Tri3f a{p[1], p[0], p[2]};
  if (a.intersectRay(origin, Vec3f::zAxis)) return true;
  const Tri3f b{p[1], p[2], p[3]};
  return b.intersectRay(origin, Vec3f::zAxis);
}

// Walks the screen column under the point from 32 cells behind the
// ground-level estimate to the front of the map. Every walked (rendered) cell
// is tested as the simulation cell it shows; with occupant set, the
// occupants anchored at or covering that cell are hit-tested too.
bool voCity::_walkColumn(const Vec2f& local, int& cx, int& cz, Vec2i& found, goOccupant** occupant,
                         OccupantSprite** sprite, bool firstHit) {
  goCity* city = getCity();
  const int nx = (int)city->CellCountX(), nz = (int)city->CellCountZ();
  const int q = Game::getCellQuadrantFromWs(cx, cz, local);
  // Three steps add up to (1, 1), which is straight down the screen. From (5, 5) the odd pattern
  // visits (6, 5), (5, 6) and (6, 6), the even one (5, 6), (6, 5) and (6, 6), so the cells on
  // either side of the column are covered too.
  static const Vec2i d0{1, 0}, d1{0, 1}, d2{-1, 1}, d3{1, -1};
  const Vec2i odd[3] = {d0, d2, d0}, even[3] = {d1, d3, d1};
  const Vec2i* pattern = (q & 1) ? odd : even;
  goOccupantManager* manager = occupant ? getActiveOccMan() : nullptr;
  found = Vec2i{-1, -1};
  bool hit = false;
  int x = cx, z = cz, i = 0;
  for (;;) {
    // A walk may begin behind the map; those cells are passed over, and it goes on until it
    // reaches the grid.
    if (x >= 0 && z >= 0 && m_terrainLayer) {
      int sx = x, sz = z;
      sg::RenderTileToSimTile(x, z, sx, sz);
      if (manager && m_activeOccView) {
        goOccupant* o = nullptr;
        OccupantSprite* s = nullptr;
        if (manager->GetOccupantAtCell((uint32_t)sx, (uint32_t)sz, &o) && o &&
            m_activeOccView->hitTestOccupant(o, local, &s)) {
          *occupant = o;
          *sprite = s;
        }
      }
      if (sx >= 0 && sz >= 0 && sx < nx && sz < nz && _hitCell(local, sx, sz)) {
        found = Vec2i{x, z};
        hit = true;
        if (firstHit) return true;
      }
    }
    x += pattern[i].x;
    z += pattern[i].y;
    if (x >= nx || z >= nz) break;
    i = (i + 1) % 3;
  }
  // Without a hit the caller still gets a cell outside the map: the estimate if it lay behind the
  // back edges, otherwise the cell at which the walk left the front.
  if (!hit) found = (cx < 0 || cz < 0) ? Vec2i{cx, cz} : Vec2i{x, z};
  return hit;
}

bool voCity::traceLs(const Vec2f& local, cTW3CityCoord& cell, bool toSimulation) {
  goCity* city = getCity();
  if (!city) return false;
  const int nx = (int)city->CellCountX(), nz = (int)city->CellCountZ();
  cell = cTW3CityCoord((nx + 10) * 256, (nz + 10) * 256, 0);
  int cx = 0, cz = 0;
  Game::getZeroAltCellFromWs(local, cx, cz);
  // A point past the front edges gets its ground-level estimate back as rendered cells, without
  // conversion, and counts as a miss.
  if (cx >= nx || cz >= nz) {
    cell = cTW3CityCoord(cx * 256, cz * 256, 0);
    return false;
  }
  Vec2i found;
  const bool hit = _walkColumn(local, cx, cz, found, nullptr, nullptr);
  // The walk works in rendered cells. The conversion is applied on a miss as well, so callers must
  // check the result before using the cell.
  if (toSimulation) {
    int sx = found.x, sz = found.y;
    sg::RenderTileToSimTile(found.x, found.y, sx, sz);
    found = Vec2i{sx, sz};
  }
  cell = cTW3CityCoord(found.x * 256, found.y * 256, 0);
  return hit;
}

bool voCity::traceWs(const Vec2f& world, cTW3CityCoord& cell) {
  Vec2f local;
  transformWsPoint(local, world);
  return traceLs(local, cell, true);
}

bool voCity::traceOccupantLs(const Vec2f& local, goOccupant*& occupant, OccupantSprite*& sprite) {
  occupant = nullptr;
  sprite = nullptr;
  goCity* city = getCity();
  if (!city || !m_activeOccView || !getActiveOccMan()) return false;
  const int nx = (int)city->CellCountX(), nz = (int)city->CellCountZ();
  int cx = 0, cz = 0;
  Game::getZeroAltCellFromWs(local, cx, cz);
  if (cx >= nx || cz >= nz) return false;
  Vec2i found;
  // The walk runs to the front of the map here, because both the front-most occupant and the
  // front-most land cell are needed for the comparison below.
  const bool hit = _walkColumn(local, cx, cz, found, &occupant, &sprite);
  if (!occupant) return false;
  if (hit) {
    // The terrain in front covers an occupant whose footprint, seen as
    // rendered cells, ends before the front-most hit cell.
    sIGZRectUint32 b;
    occupant->GetBoundingRectInCellCoords(b);
    // The bounding rectangle includes its last cell, while the rotation helper is given an end one
    // past it, hence the + 1 here and the - 1 in the test below.
    Recti r{(int)b.x0, (int)b.z0, (int)b.x1 + 1, (int)b.z1 + 1};
    sg::GetRect2ExtentCells(sg::mCurrentRotation, r);
    // Both sides are rendered cells, where a larger number is nearer the viewer. An occupant on x
    // 10 to 12 is covered when the land hit is at x 13, but not at x 12 if its z range also
    // reaches the hit.
    if (r.x1 - 1 < found.x || r.y1 - 1 < found.y) {
      occupant = nullptr;
      sprite = nullptr;
      return false;
    }
  }
  return true;
}

bool voCity::traceOccupantWs(const Vec2f& world, goOccupant*& occupant, OccupantSprite*& sprite) {
  Vec2f local;
  transformWsPoint(local, world);
  return traceOccupantLs(local, occupant, sprite);
}

}  // namespace Tarnwick
