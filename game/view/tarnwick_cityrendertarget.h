// City render targets: containers that cache one layer of the city picture
// (terrain, cell colours, data overlay, occupants) in an off-screen texture,
// redraw it when their layer asks, report themselves ready to their city
// container, and between redraws move and scale the cached picture with the
// camera. Each draws the scene layer of its name: "Terrain", "Color", "Data"
// or "Occupants".
#pragma once

#include "engine/ui/uiRenderTargetScene.h"
#include "game/core/Tarnwick.h"
#include "math/RGBAf.h"
#include "platform/event/Event.h"
#include "platform/event/EventHandler.h"

namespace Tarnwick {

class voCity;
class uiCityLinkedContainer;

// The first node of class T anywhere below root (depth first), or null: how
// the city window's parts find each other.
template <class T>
T* findBelow(const objNode* root) {
  return root ? static_cast<T*>(root->_find(&T::s_typeInfo, root, nullptr)) : nullptr;
}
class Event_voCity_Locked;
class Event_voCity_Unlocked;
class Event_voCity_ViewUpdated;

// Base of the render-target events: the sending object.
class _Event_RenderTarget : public Event {
  HX_CLASS(_Event_RenderTarget)
public:
  _Event_RenderTarget() : sender(nullptr) {}
  Object* sender;
};
class Event_Update_RenderTarget : public _Event_RenderTarget {
  HX_CLASS(Event_Update_RenderTarget)
};
class Event_Ready_RenderTarget : public _Event_RenderTarget {
  HX_CLASS(Event_Ready_RenderTarget)
};
class Event_Update_TerrainRenderTarget : public _Event_RenderTarget {
  HX_CLASS(Event_Update_TerrainRenderTarget)
};
class Event_Update_ColorRenderTarget : public _Event_RenderTarget {
  HX_CLASS(Event_Update_ColorRenderTarget)
};
class Event_Update_OccupantRenderTarget : public _Event_RenderTarget {
  HX_CLASS(Event_Update_OccupantRenderTarget)
public:
  // The city changed in many places under a camera that did not move: the
  // new picture may be drawn in bands behind the one shown.
  bool changesOnly = false;
};
class Event_Update_DataRenderTarget : public _Event_RenderTarget {
  HX_CLASS(Event_Update_DataRenderTarget)
};
class Event_Update_CityRenderTarget : public _Event_RenderTarget {
  HX_CLASS(Event_Update_CityRenderTarget)
};
class Event_UpdatePartial_OccupantRenderTarget : public _Event_RenderTarget {
  HX_CLASS(Event_UpdatePartial_OccupantRenderTarget)
};
class Event_UpdateColor_OccupantRenderTarget : public _Event_RenderTarget {
  HX_CLASS(Event_UpdateColor_OccupantRenderTarget)
public:
  Event_UpdateColor_OccupantRenderTarget() : colour{1.0f, 1.0f, 1.0f, 1.0f} {}
  RGBAf colour;
};

class RenderTarget : public uiRenderTargetScene {
  HX_CLASS(RenderTarget)
  HX_MEMORY_CATEGORY(MEM_MAIN)
public:
  RenderTarget();
  ~RenderTarget() override;

  EventHandler& getEventHandler() { return m_events; }
  bool isUpdateRequested() const { return m_updateRequested; }
  bool isReady() const { return m_ready; }

  virtual e_evResult onUpdateRenderTarget(const Event_Update_RenderTarget* ev);
  virtual void _readyRenderTarget();
  virtual bool _canUpdateRenderTarget();
  bool _keepUpdating() const override { return true; }
  void _postUpdate(float seconds) override;

protected:
  // Show, scale, offsets zeroed, no move asked, redraw requested.
  void _requestFullRedraw(float scale);

  EventHandler m_events;
  // Whole pixels the next redraw first moves the held picture by (taken
  // off the pan offset when that redraw is issued).
  Vec3f m_shiftRequest;
  bool m_updateRequested;
  bool m_ready;
};

class CityRenderTargetChild : public RenderTarget {
  HX_CLASS(CityRenderTargetChild)
  HX_MEMORY_CATEGORY(MEM_MAIN)
public:
  CityRenderTargetChild();

  voCity* getCityView() const { return m_cityView; }
  uiCityLinkedContainer* getLinkedContainer() const { return m_linked; }
  float getRedrawZoom() const { return m_redrawZoom; }
  // The cached picture's offsets: pan (x, y) and zoom pivot (x, y).
  const Vec3f& getPanOffset() const { return m_offsetA; }
  const Vec3f& getPivotOffset() const { return m_offsetB; }

  bool _canUpdateRenderTarget() override;
  // The linked city container's flag; without a linked container the city
  // counts as ready (said once in the log).
  bool _isCityReady();
  virtual e_evResult onCityLocked(const Event_voCity_Locked* ev);
  virtual e_evResult onCityUnlocked(const Event_voCity_Unlocked* ev);
  // Every city layer's picture follows the camera the same way.
  virtual e_evResult onCityViewUpdated(const Event_voCity_ViewUpdated* ev);
  bool _onNewAncestor(objNode* node) override;

protected:
  // A full redraw at the city view's zoom.
  void _requestCityRedraw(float scale);
  // The camera moved (zoom 0: by vector) or zoomed to zoom about the screen
  // point vector: move and scale the cached picture to match.
  void _followCamera(const Vec2f& vector, float zoom);

  uiCityLinkedContainer* m_linked;
  voCity* m_cityView;
  float m_redrawZoom;
  float m_followZoom;  // the zoom the cached picture is shown at
  bool m_noLinkLogged;
};

class TerrainRenderTarget : public CityRenderTargetChild {
  HX_CLASS(TerrainRenderTarget)
public:
  e_evResult onCityLocked(const Event_voCity_Locked*) override { return EV_RESULT_NONE; }
  e_evResult onUpdateTerrainRenderTarget(const Event_Update_TerrainRenderTarget* ev);
};

class ColorRenderTarget : public CityRenderTargetChild {
  HX_CLASS(ColorRenderTarget)
public:
  e_evResult onCityLocked(const Event_voCity_Locked*) override { return EV_RESULT_NONE; }
  e_evResult onUpdateColorRenderTarget(const Event_Update_ColorRenderTarget* ev);
};

class DataRenderTarget : public CityRenderTargetChild {
  HX_CLASS(DataRenderTarget)
public:
  e_evResult onCityLocked(const Event_voCity_Locked*) override { return EV_RESULT_NONE; }
  e_evResult onUpdateDataRenderTarget(const Event_Update_DataRenderTarget* ev);
};

class OccupantRenderTarget : public CityRenderTargetChild {
  HX_CLASS(OccupantRenderTarget)
public:
  OccupantRenderTarget();
  e_evResult onCityLocked(const Event_voCity_Locked*) override { return EV_RESULT_NONE; }
  e_evResult onCityViewUpdated(const Event_voCity_ViewUpdated* ev) override;
  void _readyRenderTarget() override;
  bool _canUpdateRenderTarget() override;
  void _postUpdate(float seconds) override;
  e_evResult onUpdateOccupantRenderTarget(const Event_Update_OccupantRenderTarget* ev);
  e_evResult onUpdatePartialOccupantRenderTarget(const Event_UpdatePartial_OccupantRenderTarget* ev);
  e_evResult onUpdateOccupantRenderTargetColor(const Event_UpdateColor_OccupantRenderTarget* ev);
  float getCurrentZoom() const { return m_currentZoom; }
  // Where the held picture is whole, drawn at the camera's zoom, kept between
  // redraws and only panned since, by whole pixels that add up to the
  // camera's move (moved, in pixels): the next redraw moves it by that pan
  // first (the caller then redraws the strips it uncovers), and true.
  // Otherwise false and nothing asked.
  bool requestShift(const Vec2f& moved);
  // A whole redraw asked after a zoom, or for many changes under a camera
  // that did not move, is drawn in kBands horizontal bands,
  // one a frame from the frame after the ask, into a back image behind the
  // held picture, which stays on screen scaled to the new zoom: the layers
  // below redraw first, and no frame draws the whole picture. The last
  // band's pass shows the back image. The occupant view queues each band as
  // a partial redraw, with the changes queued meanwhile: the band due, or
  // -1 (bands, their count).
  static constexpr int kBands = 3;
  int dueBand(int& bands) const;

private:
  // The full redraw itself: target reset to the camera's zoom, linked
  // elements hidden until it is ready.
  void _requestWholeRedraw();

  Vec3f m_secondPan;
  float m_currentZoom;
  int m_bands;       // bands of the picture drawn behind the shown one (0: none)
  int m_bandNext;    // the band the next pass draws
  bool m_bandAsked;  // its commands are queued: this frame's pass draws it
  bool m_pictureDrawn;
};

}  // namespace Tarnwick
