// The overlay chooser: a value control whose value is a city-view overlay,
// started on the overlay shown and applied by Continue, which also brings the
// city window's power and water toggles in line.
#pragma once

#include "engine/ui/uiWindow.h"
#include "platform/object/ClassRef.h"
#include "platform/state/State.h"

class uiValueControl;

namespace Tarnwick {

class voCity;

class MapDataWindow : public uiWindow {
  HX_CLASS(MapDataWindow)
public:
  MapDataWindow() : m_overlayControl(nullptr) {}

  // Step input "OverlayControl" (the control's path): binds the control and
  // the city view and starts the control on the active overlay; 0 on failure.
  e_evResult Init(const StateEvent* ev);
  // Applies the control's overlay; always 1.
  e_evResult SetDataOverlay(const StateEvent* ev);

  uiValueControl* getOverlayControl() const { return m_overlayControl; }

private:
  uiValueControl* m_overlayControl;
  ClassPtr<voCity> m_cityView;
};

}  // namespace Tarnwick
