// The disaster bases and the managers that start nothing.
#include "game/disaster/tarnwick_godisastermanager.h"

#include "game/core/Tarnwick.h"
#include "platform/log/logServer.h"

namespace Tarnwick {

HX_CLASS_IMPL_EX(goDisasterManager, "goDisasterManager", &Tarnwick::s_typeInfo, &objNode::s_typeInfo, HX_NO_ALLOC, 2) {
  REG_INTERFACE(ICityAgent);
}
HX_CLASS_IMPL_EX(goDisasterInstance, "goDisasterInstance", &Tarnwick::s_typeInfo, &Object::s_typeInfo, HX_NO_ALLOC,
                 2) {}
HX_CLASS_IMPL_EX(goDisasterSimulator, "goDisasterSimulator", &Tarnwick::s_typeInfo, &Object::s_typeInfo,
                 HX_NO_ALLOC, 2) {}
HX_CLASS_IMPL_EX(goIdleDisasterManager, "goIdleDisasterManager", &Tarnwick::s_typeInfo,
                 &goDisasterManager::s_typeInfo, HX_NO_ALLOC, 2) {}
#define TW_IDLE_DISASTER_MANAGER_IMPL(X, Base)                                                              \
  HX_CLASS_IMPL_EX(X, #X, &Tarnwick::s_typeInfo, &Base::s_typeInfo, HX_ALLOC, 0) {}

void goDisasterManager::destroy() {
  if (m_initialised && _Shutdown()) {
    m_layer = nullptr;
    m_city = nullptr;
    m_initialised = false;
  }
  objNode::destroy();
}

void goDisasterInstance::Release() {
  if (m_refCount <= 0) {
    logServer::s_logError("^RA disaster instance was released without a reference.^^\f");
    return;
  }
  if (--m_refCount == 0) destroy();
}

}  // namespace Tarnwick
