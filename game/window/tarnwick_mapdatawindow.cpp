// The overlay chooser's two state functions.
#include "game/window/tarnwick_mapdatawindow.h"

#include "engine/ui/uiHierarchy.h"
#include "engine/ui/uiValueControl.h"
#include "game/core/Tarnwick.h"
#include "game/view/tarnwick_vocity.h"
#include "game/window/tarnwick_citywindow.h"
#include "game/window/tarnwick_gamewindow.h"
#include "platform/log/logServer.h"

namespace Tarnwick {

// Links a value control to the city view's overlay in both directions. Init finds the control and
// the view and copies the active overlay into the control; SetDataOverlay later reads the control
// and applies its value to the view and the city window. Until Init has succeeded once,
// SetDataOverlay changes nothing.
HX_CLASS_IMPL_EX(MapDataWindow, "MapDataWindow", &Tarnwick::s_typeInfo, &uiWindow::s_typeInfo, HX_ALLOC, 0) {
  REG_EVENT_FUNC("Init", StateEvent, &MapDataWindow::Init);
  REG_EVENT_FUNC("SetDataOverlay", StateEvent, &MapDataWindow::SetDataOverlay);
}

e_evResult MapDataWindow::Init(const StateEvent* ev) {
  const char* path = GameWindow::readText(ev, "OverlayControl");
  if (!path || !*path) {
    TW_LOG_ERROR("^ROverlay control was not specified.^^\f");
    return EV_RESULT_NONE;
  }
  uiValueControl* control = GameWindow::find<uiValueControl>(this, path);
  if (!control) {
    TW_LOG_ERROR("^RFailed to find overlay control '%s'.^^\f", path);
    return EV_RESULT_NONE;
  }
  uiHierarchy* h = getHierarchy();
  voCity* view = h ? static_cast<voCity*>(h->_find(&voCity::s_typeInfo, h, nullptr)) : nullptr;
  if (!view) {
    TW_LOG_ERROR("^RFailed to find the voCity object.^^\f");
    return EV_RESULT_NONE;
  }
  // Both are stored only after both were found, so a failed Init never leaves a half-made pair.
  m_overlayControl = control;
  m_cityView = view;
  Value v;
  // The value is given the overlay enum's own type, so the control receives an enum and not a bare
  // integer.
  ValueType t(&voCity::s_cvt_e_Overlay_);
  v.setup(&t, MEM_OBJECT);
  const int overlay = static_cast<int>(view->getActiveOverlay());
  voCity::s_cvt_e_Overlay_.copy(v.data.data.p, &overlay);
  control->setValue(&v, ~0u);
  v.reset(MEM_OBJECT);
  return EV_RESULT_HANDLED;
}

e_evResult MapDataWindow::SetDataOverlay(const StateEvent*) {
  voCity* view = m_cityView.get();
  if (!view || !m_overlayControl) return EV_RESULT_HANDLED;
  int overlay = 0;
  // A control value that cannot be read as an overlay leaves the view as it is.
  if (!GameWindow::readEnum(m_overlayControl->getValue(), voCity::s_cvt_e_Overlay_, overlay)) return EV_RESULT_HANDLED;
  view->setActiveOverlay(static_cast<voCity::e_Overlay>(overlay));
  uiHierarchy* h = getHierarchy();
  // The city window is optional: the view has already changed by this point.
  if (CityWindow* window = h ? h->findChild<CityWindow>() : nullptr)
    window->ToggleOverlayButtons(static_cast<voCity::e_Overlay>(overlay));
  return EV_RESULT_HANDLED;
}

}  // namespace Tarnwick
