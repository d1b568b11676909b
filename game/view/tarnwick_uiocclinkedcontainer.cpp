// The occupant linked container.
#include "game/view/tarnwick_uiocclinkedcontainer.h"

#include "engine/ui/uiWindow.h"
#include "game/view/tarnwick_cityrendertarget.h"

namespace Tarnwick {

// The container ties its visibility to an OccupantRenderTarget found under the same window. Each
// ancestor change moves its listeners to the target found there and hides it; from then on the
// target's activate event shows it and the deactivate event hides it again.
HX_CLASS_IMPL_EX(Event_OccLink_Activate, "Event_OccLink_Activate", &Tarnwick::s_typeInfo, &Event::s_typeInfo,
                 HX_ALLOC, 4) {}
HX_CLASS_IMPL_EX(Event_OccLink_Deactivate, "Event_OccLink_Deactivate", &Tarnwick::s_typeInfo, &Event::s_typeInfo,
                 HX_ALLOC, 4) {}
HX_CLASS_IMPL_EX(uiOccLinkedContainer, "uiOccLinkedContainer", &Tarnwick::s_typeInfo, &uiContainer::s_typeInfo,
                 HX_ALLOC, 0) {}

uiOccLinkedContainer::uiOccLinkedContainer() : m_target(nullptr) {}

uiOccLinkedContainer::~uiOccLinkedContainer() {}

bool uiOccLinkedContainer::_onNewAncestor(objNode* node) {
  // Detaching comes first because the new window may hold another target or none, and m_target
  // must then be null.
  if (m_target) {
    m_target->getEventHandler().removeListeners(this);
    m_target = nullptr;
  }
  if (uiWindow* window = findAncestor<uiWindow>()) m_target = findBelow<OccupantRenderTarget>(window);
  if (m_target) {
    EventHandler& h = m_target->getEventHandler();
    h.addUniqueListener<&uiOccLinkedContainer::_onLinkActivated>(this);
    h.addUniqueListener<&uiOccLinkedContainer::_onLinkDeactivated>(this);
  }
  setRender(false, false);
  return uiContainer::_onNewAncestor(node);
}

e_evResult uiOccLinkedContainer::_onLinkActivated(const Event_OccLink_Activate*) {
  // The state is tested first, so repeated activations make no further setRender call.
  if (!getRender()) setRender(true, false);
  return EV_RESULT_HANDLED;
}

e_evResult uiOccLinkedContainer::_onLinkDeactivated(const Event_OccLink_Deactivate*) {
  if (getRender()) setRender(false, false);
  return EV_RESULT_HANDLED;
}

}  // namespace Tarnwick
