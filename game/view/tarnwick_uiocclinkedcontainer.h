// The occupant linked container: shown while the occupant picture is patched
// and hidden when it is redrawn in full.
#pragma once

#include "engine/ui/uiContainer.h"
#include "game/core/Tarnwick.h"
#include "platform/event/Event.h"

namespace Tarnwick {

class OccupantRenderTarget;

class Event_OccLink_Activate : public Event {
  HX_CLASS(Event_OccLink_Activate)
};
class Event_OccLink_Deactivate : public Event {
  HX_CLASS(Event_OccLink_Deactivate)
};

class uiOccLinkedContainer : public uiContainer {
  HX_CLASS(uiOccLinkedContainer)
  HX_MEMORY_CATEGORY(MEM_MAIN)
public:
  uiOccLinkedContainer();
  ~uiOccLinkedContainer() override;

  OccupantRenderTarget* getRenderTarget() const { return m_target; }

  bool _onNewAncestor(objNode* node) override;
  e_evResult _onLinkActivated(const Event_OccLink_Activate* ev);
  e_evResult _onLinkDeactivated(const Event_OccLink_Deactivate* ev);

private:
  OccupantRenderTarget* m_target;
};

}  // namespace Tarnwick
