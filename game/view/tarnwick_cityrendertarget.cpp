// City render targets: redraw requests, readiness, and following the camera
// with the cached picture between redraws.
#include "game/view/tarnwick_cityrendertarget.h"

#include <cmath>

#include "engine/ui/uiWindow.h"
#include "gfx/gfxRenderTarget.h"
#include "game/view/tarnwick_uicitylinkedcontainer.h"
#include "game/view/tarnwick_uiocclinkedcontainer.h"
#include "game/view/tarnwick_vocity.h"
#include "platform/log/logServer.h"

namespace Tarnwick {

HX_CLASS_IMPL_EX(_Event_RenderTarget, "_Event_RenderTarget", &Tarnwick::s_typeInfo, &Event::s_typeInfo, HX_ALLOC, 4) {}
HX_CLASS_IMPL_EX(Event_Update_RenderTarget, "Event_Update_RenderTarget", &Tarnwick::s_typeInfo,
                 &_Event_RenderTarget::s_typeInfo, HX_ALLOC, 4) {}
HX_CLASS_IMPL_EX(Event_Ready_RenderTarget, "Event_Ready_RenderTarget", &Tarnwick::s_typeInfo,
                 &_Event_RenderTarget::s_typeInfo, HX_ALLOC, 4) {}
HX_CLASS_IMPL_EX(Event_Update_TerrainRenderTarget, "Event_Update_TerrainRenderTarget", &Tarnwick::s_typeInfo,
                 &_Event_RenderTarget::s_typeInfo, HX_ALLOC, 4) {}
HX_CLASS_IMPL_EX(Event_Update_ColorRenderTarget, "Event_Update_ColorRenderTarget", &Tarnwick::s_typeInfo,
                 &_Event_RenderTarget::s_typeInfo, HX_ALLOC, 4) {}
HX_CLASS_IMPL_EX(Event_Update_OccupantRenderTarget, "Event_Update_OccupantRenderTarget", &Tarnwick::s_typeInfo,
                 &_Event_RenderTarget::s_typeInfo, HX_ALLOC, 4) {}
HX_CLASS_IMPL_EX(Event_Update_DataRenderTarget, "Event_Update_DataRenderTarget", &Tarnwick::s_typeInfo,
                 &_Event_RenderTarget::s_typeInfo, HX_ALLOC, 4) {}
HX_CLASS_IMPL_EX(Event_Update_CityRenderTarget, "Event_Update_CityRenderTarget", &Tarnwick::s_typeInfo,
                 &_Event_RenderTarget::s_typeInfo, HX_ALLOC, 4) {}
HX_CLASS_IMPL_EX(Event_UpdatePartial_OccupantRenderTarget, "Event_UpdatePartial_OccupantRenderTarget",
                 &Tarnwick::s_typeInfo, &_Event_RenderTarget::s_typeInfo, HX_ALLOC, 4) {}
HX_CLASS_IMPL_EX(Event_UpdateColor_OccupantRenderTarget, "Event_UpdateColor_OccupantRenderTarget",
                 &Tarnwick::s_typeInfo, &_Event_RenderTarget::s_typeInfo, HX_ALLOC, 4) {}

HX_CLASS_IMPL_EX(RenderTarget, "RenderTarget", &Tarnwick::s_typeInfo, &uiRenderTargetScene::s_typeInfo, HX_ALLOC,
                 0) {}
HX_CLASS_IMPL_EX(CityRenderTargetChild, "CityRenderTargetChild", &Tarnwick::s_typeInfo, &RenderTarget::s_typeInfo,
                 HX_ALLOC, 4) {
  REG_CHILD_FILTER("Tarnwick::geomTerrain", CHILD_FILTER_ALLOW);
}
HX_CLASS_IMPL_EX(TerrainRenderTarget, "TerrainRenderTarget", &Tarnwick::s_typeInfo,
                 &CityRenderTargetChild::s_typeInfo, HX_ALLOC, 0) {}
HX_CLASS_IMPL_EX(ColorRenderTarget, "ColorRenderTarget", &Tarnwick::s_typeInfo, &CityRenderTargetChild::s_typeInfo,
                 HX_ALLOC, 0) {}
HX_CLASS_IMPL_EX(DataRenderTarget, "DataRenderTarget", &Tarnwick::s_typeInfo, &CityRenderTargetChild::s_typeInfo,
                 HX_ALLOC, 0) {}
HX_CLASS_IMPL_EX(OccupantRenderTarget, "OccupantRenderTarget", &Tarnwick::s_typeInfo,
                 &CityRenderTargetChild::s_typeInfo, HX_ALLOC, 0) {}

// ---------------------------------------------------------------------------
// RenderTarget

RenderTarget::RenderTarget()
    : m_events(this), m_shiftRequest{0.0f, 0.0f, 0.0f}, m_updateRequested(false), m_ready(false) {}

RenderTarget::~RenderTarget() { m_events.removeListeners(nullptr); }

e_evResult RenderTarget::onUpdateRenderTarget(const Event_Update_RenderTarget*) {
  m_updateRequested = true;
  m_ready = false;
  return EV_RESULT_HANDLED;
}

void RenderTarget::_readyRenderTarget() {
  m_ready = true;
  Event_Ready_RenderTarget ev;
  ev.sender = this;
  m_events._dispatchEvent(&ev);
}

bool RenderTarget::_canUpdateRenderTarget() { return m_sgData && m_updateRequested && getRender(); }

void RenderTarget::_postUpdate(float seconds) {
  uiRenderTargetScene::_postUpdate(seconds);
  if (_canUpdateRenderTarget()) {
    setRedraw(true);
    // The moved picture stands where the camera is: the offset it was
    // shown at goes.
    m_shift = m_shiftRequest;
    m_offsetA.x -= m_shiftRequest.x;
    m_offsetA.y -= m_shiftRequest.y;
    m_shiftRequest = Vec3f{0.0f, 0.0f, 0.0f};
    m_updateRequested = false;
    _readyRenderTarget();
  } else {
    setRedraw(false);
    m_shift = Vec3f{0.0f, 0.0f, 0.0f};
  }
}

void RenderTarget::_requestFullRedraw(float scale) {
  setRender(true, true);
  setScale(Vec3f{scale, scale, 1.0f});
  m_offsetA = Vec3f{0.0f, 0.0f, 0.0f};
  m_offsetB = Vec3f{0.0f, 0.0f, 0.0f};
  m_shiftRequest = Vec3f{0.0f, 0.0f, 0.0f};
  m_ready = false;
  m_updateRequested = true;
}

// ---------------------------------------------------------------------------
// CityRenderTargetChild

CityRenderTargetChild::CityRenderTargetChild()
    : m_linked(nullptr), m_cityView(nullptr), m_redrawZoom(1.0f), m_followZoom(1.0f), m_noLinkLogged(false) {}

bool CityRenderTargetChild::_canUpdateRenderTarget() { return RenderTarget::_canUpdateRenderTarget() && _isCityReady(); }

bool CityRenderTargetChild::_isCityReady() {
  if (m_linked) return m_linked->isCityReady();
  // Without a linked city container nothing would ever hold the target back:
  // the city counts as ready.
  if (!m_noLinkLogged) {
    char name[128];
    TW_LOG_WARNING("^YNo linked city container in the "
                            "window of ^B%s^^; the city counts as ready.^^\f",
                            getFullName(name, sizeof name));
    m_noLinkLogged = true;
  }
  return true;
}

e_evResult CityRenderTargetChild::onCityLocked(const Event_voCity_Locked*) {
  setRender(false, true);
  return EV_RESULT_HANDLED;
}

e_evResult CityRenderTargetChild::onCityUnlocked(const Event_voCity_Unlocked*) {
  setRender(true, true);
  return EV_RESULT_HANDLED;
}

e_evResult CityRenderTargetChild::onCityViewUpdated(const Event_voCity_ViewUpdated* ev) {
  _followCamera(ev->vector, ev->zoom);
  return EV_RESULT_HANDLED;
}

bool CityRenderTargetChild::_onNewAncestor(objNode* node) {
  if (uiCityContainer* container = findAncestor<uiCityContainer>()) container->addChildRenderTarget(this);
  if (uiWindow* window = findAncestor<uiWindow>()) {
    m_linked = findBelow<uiCityLinkedContainer>(window);
    voCity* view = findBelow<voCity>(window);
    if (view && view != m_cityView) {
      if (m_cityView) m_cityView->getEventHandler().removeListeners(this);
      m_cityView = view;
    }
    if (m_cityView) {
      EventHandler& h = m_cityView->getEventHandler();
      h.addUniqueListener<&CityRenderTargetChild::onCityLocked>(this);
      h.addUniqueListener<&CityRenderTargetChild::onCityUnlocked>(this);
      h.addUniqueListener<&CityRenderTargetChild::onCityViewUpdated>(this);
    }
  }
  return RenderTarget::_onNewAncestor(node);
}

// The cached picture shows screen point p of the last redraw at
// N + s·(p − N)/s0 + pan + pivot, N being the target's own origin on the
// screen. A pan adds the applied movement to the pan offset; a zoom about the
// screen point C from zoom z0 to z scales everything shown about C by z/z0:
// the scale by that factor, and the pivot offset by (z/z0 − 1)·(N + offsets − C).
void CityRenderTargetChild::_followCamera(const Vec2f& vector, float zoom) {
  if (zoom == 0.0f) {
    m_offsetA.x += vector.x;
    m_offsetA.y += vector.y;
    return;
  }
  const float z0 = m_followZoom;
  if (z0 <= 0.0f || zoom == z0) return;
  const float k = zoom / z0;
  const Mat4x4f& ws = getWsXform();
  const float nx = ws.m[12], ny = ws.m[13];
  m_offsetB.x += (k - 1.0f) * (nx + m_offsetA.x + m_offsetB.x - vector.x);
  m_offsetB.y += (k - 1.0f) * (ny + m_offsetA.y + m_offsetB.y - vector.y);
  const Vec3f& s = getScale();
  setScale(Vec3f{s.x * k, s.y * k, 1.0f});
  m_followZoom = zoom;
}

void CityRenderTargetChild::_requestCityRedraw(float scale) {
  _requestFullRedraw(scale);
  m_redrawZoom = m_cityView ? m_cityView->getZoomLevel() : 1.0f;
  m_followZoom = m_redrawZoom;
}

// ---------------------------------------------------------------------------
// The four layers

e_evResult TerrainRenderTarget::onUpdateTerrainRenderTarget(const Event_Update_TerrainRenderTarget*) {
  _requestCityRedraw(1.0f);
  return EV_RESULT_HANDLED;
}

e_evResult ColorRenderTarget::onUpdateColorRenderTarget(const Event_Update_ColorRenderTarget*) {
  _requestCityRedraw(2.0f);
  return EV_RESULT_HANDLED;
}

e_evResult DataRenderTarget::onUpdateDataRenderTarget(const Event_Update_DataRenderTarget*) {
  _requestCityRedraw(2.0f);
  return EV_RESULT_HANDLED;
}

OccupantRenderTarget::OccupantRenderTarget()
    : m_secondPan{0.0f, 0.0f, 0.0f},
      m_currentZoom(1.0f),
      m_bands(0),
      m_bandNext(0),
      m_bandAsked(false),
      m_pictureDrawn(false) {}

e_evResult OccupantRenderTarget::onCityViewUpdated(const Event_voCity_ViewUpdated* ev) {
  CityRenderTargetChild::onCityViewUpdated(ev);
  // Bands drawn behind the shown picture, and a band queued, are of the
  // camera before: the bands begin again.
  if (m_bands) {
    m_bandNext = 0;
    m_bandAsked = false;
  }
  m_currentZoom = m_followZoom;
  return EV_RESULT_HANDLED;
}

void OccupantRenderTarget::_readyRenderTarget() { RenderTarget::_readyRenderTarget(); }

bool OccupantRenderTarget::_canUpdateRenderTarget() {
  return !m_bands && CityRenderTargetChild::_canUpdateRenderTarget();
}

int OccupantRenderTarget::dueBand(int& bands) const {
  bands = m_bands;
  return m_bands ? m_bandNext : -1;
}

void OccupantRenderTarget::_postUpdate(float seconds) {
  m_pass = gfxRenderTarget::kPassShown;
  if (m_bands && m_bandAsked && CityRenderTargetChild::_canUpdateRenderTarget()) {
    m_bandAsked = false;
    if (++m_bandNext < m_bands) {
      // A band behind the shown picture: drawn, nothing shown or ready yet.
      uiRenderTargetScene::_postUpdate(seconds);
      setRedraw(true);
      m_shift = Vec3f{0.0f, 0.0f, 0.0f};
      m_pass = gfxRenderTarget::kPassBack;
      if (m_cityView) m_cityView->requestOccupantRefresh();
      return;
    }
    // The last band: the picture behind becomes the one shown, at the
    // camera's zoom, as a whole redraw would.
    m_bands = 0;
    _requestWholeRedraw();
    m_pass = gfxRenderTarget::kPassBackShown;
  } else if (m_bands && !m_bandAsked && m_cityView) {
    m_cityView->requestOccupantRefresh();
  }
  CityRenderTargetChild::_postUpdate(seconds);
}

void OccupantRenderTarget::_requestWholeRedraw() {
  m_bands = 0;
  m_bandAsked = false;
  setDrawUnscaled(false);
  _requestCityRedraw(1.0f);
  m_secondPan = Vec3f{0.0f, 0.0f, 0.0f};
  m_currentZoom = m_redrawZoom;
  m_pictureDrawn = true;
  Event_OccLink_Deactivate ev;
  m_events._dispatchEvent(&ev);
}

e_evResult OccupantRenderTarget::onUpdateOccupantRenderTarget(const Event_Update_OccupantRenderTarget* ev) {
  // A held picture already following the camera to another zoom stays on
  // screen, scaled, while the new one is drawn behind it in bands (begun
  // again when the camera moves meanwhile); so does one the city changed in
  // many places (a disaster's day), for the few frames the bands take.
  const float zoom = m_cityView ? m_cityView->getZoomLevel() : m_redrawZoom;
  if (m_pictureDrawn && hasTarget() && m_extraBufferCount == 0 && zoom == m_followZoom &&
      (zoom != m_redrawZoom || (ev && ev->changesOnly && !m_bands))) {
    m_bands = kBands;
    m_bandNext = 0;
    m_bandAsked = false;
    setDrawUnscaled(true);
    m_updateRequested = true;
    m_ready = false;
    return EV_RESULT_HANDLED;
  }
  _requestWholeRedraw();
  return EV_RESULT_HANDLED;
}

e_evResult OccupantRenderTarget::onUpdatePartialOccupantRenderTarget(const Event_UpdatePartial_OccupantRenderTarget*) {
  if (m_bands) {
    m_bandAsked = true;
    return EV_RESULT_HANDLED;
  }
  Event_OccLink_Activate ev;
  m_events._dispatchEvent(&ev);
  m_updateRequested = true;
  m_ready = false;
  return EV_RESULT_HANDLED;
}

bool OccupantRenderTarget::requestShift(const Vec2f& moved) {
  enView* view = getView();
  if (!m_ready || m_updateRequested || !hasTarget() || m_extraBufferCount != 0 || !view || view->m_clearColor)
    return false;
  const Vec3f& scale = getScale();
  if (m_followZoom != m_redrawZoom || scale.x != 1.0f || scale.y != 1.0f || m_offsetB.x != 0.0f ||
      m_offsetB.y != 0.0f)
    return false;
  const float x = m_offsetA.x, y = m_offsetA.y;
  const Rectf& size = view->getViewport();
  // A camera moved other than by the pans the picture followed (centred on
  // a cell, say) leaves it elsewhere: not moved.
  if (std::fabs(x - moved.x) > 0.01f || std::fabs(y - moved.y) > 0.01f) return false;
  if (x != std::round(x) || y != std::round(y) || std::fabs(x) >= size.x1 - size.x0 ||
      std::fabs(y) >= size.y1 - size.y0)
    return false;
  m_shiftRequest = Vec3f{x, y, 0.0f};
  return true;
}

e_evResult OccupantRenderTarget::onUpdateOccupantRenderTargetColor(const Event_UpdateColor_OccupantRenderTarget* ev) {
  setColor(ev->colour);
  return EV_RESULT_HANDLED;
}

}  // namespace Tarnwick
