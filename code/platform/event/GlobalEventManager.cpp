// The global event manager instance.
#include "platform/event/GlobalEventManager.h"

// Keeps one heap instance that Initialize creates and Shutdown destroys, clearing the pointer
// first so a Dispatch during destruction finds no manager.
HX_CLASS_IMPL(GlobalEventManager, Object) {}

GlobalEventManager* GlobalEventManager::__s_mgr = nullptr;

bool GlobalEventManager::Initialize() {
  if (!__s_mgr) __s_mgr = new GlobalEventManager;
  return true;
}

bool GlobalEventManager::Shutdown() {
  if (__s_mgr) {
    GlobalEventManager* m = __s_mgr;
    __s_mgr = nullptr;
    m->destroy();
  }
  return true;
}
