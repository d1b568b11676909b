// The city container, which holds the city's render targets and announces the
// whole city picture ready once every one of them has drawn, and the linked
// city container, which follows the window's city view and holds the flag the
// render targets check before they redraw.
#pragma once

#include "engine/ui/uiContainer.h"
#include "game/core/Tarnwick.h"
#include "platform/event/EventHandler.h"

namespace Tarnwick {

class voCity;
class CityRenderTargetChild;
class Event_Ready_RenderTarget;
class Event_voCity_Locked;
class Event_voCity_Unlocked;
class Event_voCity_Updated;
class Event_voCity_ReadyToRender;

class uiCityContainer : public uiContainer {
  HX_CLASS(uiCityContainer)
  HX_MEMORY_CATEGORY(MEM_MAIN)
public:
  uiCityContainer();
  ~uiCityContainer() override;

  EventHandler& getEventHandler() { return m_events; }
  // Listens to the child's ready reports (once).
  void addChildRenderTarget(CityRenderTargetChild* child);
  // Announces the picture ready when every render target below is ready.
  e_evResult _onReadyRenderTarget(const Event_Ready_RenderTarget* ev);

private:
  EventHandler m_events;
};

class uiCityLinkedContainer : public uiContainer {
  HX_CLASS(uiCityLinkedContainer)
  HX_MEMORY_CATEGORY(MEM_MAIN)
public:
  uiCityLinkedContainer();
  ~uiCityLinkedContainer() override;

  voCity* getCityView() const { return m_cityView; }
  bool isCityReady() const { return m_cityReady; }

  bool _onNewAncestor(objNode* node) override;
  e_evResult _onCityLocked(const Event_voCity_Locked* ev);
  e_evResult _onCityUnlocked(const Event_voCity_Unlocked* ev);
  e_evResult _onCityUpdated(const Event_voCity_Updated* ev);
  e_evResult _onCityReadyToRender(const Event_voCity_ReadyToRender* ev);

private:
  voCity* m_cityView;
  bool m_cityReady;
};

}  // namespace Tarnwick
