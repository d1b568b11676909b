// The city container's readiness check and the linked city container.
#include "game/view/tarnwick_uicitylinkedcontainer.h"

#include "engine/ui/uiWindow.h"
#include "game/view/tarnwick_cityrendertarget.h"
#include "game/view/tarnwick_vocity.h"

namespace Tarnwick {

// These two UI containers act on events from city nodes. uiCityContainer hears ready reports from
// the render targets handed to it, checks its whole subtree on each report, and sends its own
// Event_Ready_RenderTarget through m_events once no target is still pending. uiCityLinkedContainer
// looks up the voCity under its window whenever its ancestors change, moves its listeners there
// and hides itself; the ready-to-render event then sets m_cityReady.
HX_CLASS_IMPL_EX(uiCityContainer, "uiCityContainer", &Tarnwick::s_typeInfo, &uiContainer::s_typeInfo, HX_ALLOC, 0) {}
HX_CLASS_IMPL_EX(uiCityLinkedContainer, "uiCityLinkedContainer", &Tarnwick::s_typeInfo, &uiContainer::s_typeInfo,
                 HX_ALLOC, 0) {}

// ---------------------------------------------------------------------------
// uiCityContainer

uiCityContainer::uiCityContainer() : m_events(this) {}

uiCityContainer::~uiCityContainer() { m_events.removeListeners(nullptr); }

// This only subscribes. The readiness check walks the node tree, so a child must also sit below
// this container to be counted.
void uiCityContainer::addChildRenderTarget(CityRenderTargetChild* child) {
  if (child) child->getEventHandler().addUniqueListener<&uiCityContainer::_onReadyRenderTarget>(this);
}

namespace {

// Whether every render target below node is ready. The city view's subtree
// (every occupant's scene node) holds no render target and is not walked.
bool targetsReadyBelow(const objNode* node) {
  for (const objNode* c = node->getChildren(); c; c = c->getNext()) {
    if (hxIsA<voCity>(c)) continue;
    if (hxIsA<CityRenderTargetChild>(c) && !static_cast<const CityRenderTargetChild*>(c)->isReady()) return false;
    if (!targetsReadyBelow(c)) return false;
  }
  // A subtree without render targets counts as ready.
  return true;
}

}  // namespace

e_evResult uiCityContainer::_onReadyRenderTarget(const Event_Ready_RenderTarget*) {
  // With three targets, the first two reports stop here and the third gets through. A later report
  // announces again if all are still ready.
  if (!targetsReadyBelow(this)) return EV_RESULT_NONE;
  Event_Ready_RenderTarget ev;
  ev.sender = this;
  m_events._dispatchEvent(&ev);
  return EV_RESULT_HANDLED;
}

// ---------------------------------------------------------------------------
// uiCityLinkedContainer

uiCityLinkedContainer::uiCityLinkedContainer() : m_cityView(nullptr), m_cityReady(true) {}

uiCityLinkedContainer::~uiCityLinkedContainer() {}

bool uiCityLinkedContainer::_onNewAncestor(objNode* node) {
  // The old view is dropped before the search, so a move out of every window leaves m_cityView
  // null and no listener on the former view.
  if (m_cityView) {
    m_cityView->getEventHandler().removeListeners(this);
    m_cityView = nullptr;
  }
  if (uiWindow* window = findAncestor<uiWindow>()) m_cityView = findBelow<voCity>(window);
  if (m_cityView) {
    EventHandler& h = m_cityView->getEventHandler();
    h.addUniqueListener<&uiCityLinkedContainer::_onCityLocked>(this);
    h.addUniqueListener<&uiCityLinkedContainer::_onCityUnlocked>(this);
    h.addUniqueListener<&uiCityLinkedContainer::_onCityUpdated>(this);
    h.addUniqueListener<&uiCityLinkedContainer::_onCityReadyToRender>(this);
  }
  setRender(false, false);
  return uiContainer::_onNewAncestor(node);
}

e_evResult uiCityLinkedContainer::_onCityLocked(const Event_voCity_Locked*) { return EV_RESULT_HANDLED; }
e_evResult uiCityLinkedContainer::_onCityUnlocked(const Event_voCity_Unlocked*) { return EV_RESULT_HANDLED; }
e_evResult uiCityLinkedContainer::_onCityUpdated(const Event_voCity_Updated*) { return EV_RESULT_HANDLED; }

e_evResult uiCityLinkedContainer::_onCityReadyToRender(const Event_voCity_ReadyToRender*) {
  m_cityReady = true;
  return EV_RESULT_HANDLED;
}

}  // namespace Tarnwick
