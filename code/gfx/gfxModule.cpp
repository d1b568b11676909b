// The graphics module's drivers, frame and interface creation.
#include "gfx/gfxModule.h"

#include <cstring>
#include <strings.h>

#include "gfx/gfxDriver_Null.h"
#include "gfx/gfxInterface.h"
#include "platform/log/logServer.h"

HX_CLASS_IMPL(gfxModule, Module) {
  REG_CHILD_FILTER("gfxDriver", CHILD_FILTER_ALLOW);
}

namespace {
const char* const kFallbackDriver = "gfxDriver_OGL_ES";
}

gfxModule::gfxModule() : Module("GraphicsModule"), m_syncs(0) { gfxInterface::s_module = this; }

gfxModule::~gfxModule() {
  if (gfxInterface::s_module == this) gfxInterface::s_module = nullptr;
}

bool gfxModule::_initialize() {
  if (!Module::_initialize()) return false;
  if (!findChild<gfxDriver_Null>()) {
    gfxDriver* driver = new gfxDriver_Null();
    if (!driver || !_addDisposableChild(driver, nullptr)) return false;
  }
  return true;
}

bool gfxModule::_execute(float seconds) {
  for (Module* m = findChild<Module>(); m;) {
    Module* next = findChild<Module>(m);
    if (m->_doExecute() && !m->_execute(seconds)) return false;
    m = next;
  }
  return true;
}

bool gfxModule::_terminate() {
  destroyChildren();
  return true;
}

bool gfxModule::sync() {
  ++m_syncs;
  return true;
}

bool gfxModule::render() {
  for (gfxDriver* d = findChild<gfxDriver>(); d; d = findChild<gfxDriver>(d))
    if (!d->render()) return false;
  return true;
}

gfxDriver* gfxModule::findDriver(const char* name) const {
  if (!name || !*name) return nullptr;
  for (gfxDriver* d = findChild<gfxDriver>(); d; d = findChild<gfxDriver>(d)) {
    const char* cls = d->getClass()->getScopedName();
    if (cls && strncasecmp(name, cls, std::strlen(cls)) == 0) return d;
  }
  return nullptr;
}

gfxInterface* gfxModule::createInterface(const char* driverName) {
  gfxDriver* driver = findDriver(driverName);
  if (!driver) driver = findDriver(kFallbackDriver);
  if (!driver) {
    logServer::s_logError("No valid graphics drivers were found.\f");
    return nullptr;
  }
  gfxInterface* gfx = new gfxInterface();
  if (!gfx) return nullptr;
  if (!driver->manageInterface(gfx)) {
    gfx->destroy();
    return nullptr;
  }
  return gfx;
}
