// The one application-wide emitter for events that concern the whole program;
// receivers add their listeners to its handler.
#pragma once

#include "platform/event/EventHandler.h"

class GlobalEventManager : public Object, public EventHandler {
  HX_CLASS(GlobalEventManager)
public:
  GlobalEventManager() : EventHandler(this) {}

  // Creates the instance when there is none; always true.
  static bool Initialize();
  // Destroys the instance; always true.
  static bool Shutdown();
  static GlobalEventManager* get() { return __s_mgr; }

  // Delivers a global event at once; 0 when there is no manager.
  static e_evResult Dispatch(const Event* event) {
    return __s_mgr ? __s_mgr->_dispatchEvent(event) : EV_RESULT_NONE;
  }

  static GlobalEventManager* __s_mgr;
};
