// Driver discovery through the type registry, selection by name and the
// drivers' frame and termination.
#include "gfx/gfxDriverMgr.h"

#include <strings.h>

#include <cstring>

#include "gfx/gfxDriver.h"
#include "platform/log/logServer.h"
#include "platform/object/objDiscover.h"
#include "platform/reflect/Class.h"
#include "platform/system/Timer.h"

// Keeps one list of drivers and hands them out by name. _initialize fills the list, and
// createDriver searches it and initialises the match through _initDriver, so a successful request
// adds one selection to that driver. Execution and rendering walk the same list without looking at
// selections, while termination skips drivers whose count is 0.
HX_CLASS_IMPL(gfxDriverMgr, Module) {
  REG_CHILD_FILTER("gfxDriver", CHILD_FILTER_ALLOW);
}

gfxDriverMgr::gfxDriverMgr() : Module("GraphicsDriverManager") {}

bool gfxDriverMgr::_initialize() { return _discoverDrivers(); }

bool gfxDriverMgr::_discoverDrivers() {
  return objAddSubclassInstances(this, &gfxDriver::s_typeInfo, "Detected Drivers:");
}

gfxDriver* gfxDriverMgr::createDriver(const char* name) {
  // _createDriver also gives null when the named driver exists but refuses, for instance at its
  // selection limit, so the fallback covers that case too.
  gfxDriver* driver = (name && *name) ? _createDriver(name) : nullptr;
  return driver ? driver : _createDriver(kFallbackDriver);
}

gfxDriver* gfxDriverMgr::_createDriver(const char* name) {
  for (gfxDriver* d = findChild<gfxDriver>(); d; d = findChild<gfxDriver>(d)) {
    const char* cls = d->getClass()->getScopedName();
    // Only the length of the class name is compared, so a class gfxDriver_OGL_ES also accepts the
    // request "gfxdriver_ogl_es_x". The first match settles the search: if it fails to initialise,
    // later drivers are not tried. The name must not be null, which createDriver ensures.
    if (cls && strncasecmp(cls, name, std::strlen(cls)) == 0) return _initDriver(d) ? d : nullptr;
  }
  return nullptr;
}

bool gfxDriverMgr::_initDriver(gfxDriver* driver) {
  // Stops a driver whose set-up once failed from repeating it on each request.
  if (driver->hasFailed()) return false;
  const bool logging = driver->_isLogging();
  const char* name = driver->getModuleName();
  TW_LOG_INFO_IF(logging, "\n^WInitializing[ ^B%s^^ ]...^^\f", name);
  logServer::s_f_logPush(logging);
  const bool ok = driver->_initialize();
  logServer::s_f_logPop(logging);
  if (ok) TW_LOG_INFO_IF(logging, "^WInitialization[ ^B%s^^ ]: ^GSuccess^^^^\n\f", name);
  else TW_LOG_INFO_IF(logging, "^WInitialization[ ^B%s^^ ]: ^RFailed!^^^^\n\f", name);
  return ok;
}

bool gfxDriverMgr::_execute(float) {
  for (Module* m = findChild<Module>(); m;) {
    // Fetched before the step, so the walk does not depend on the module still being in the list
    // afterwards.
    Module* next = findChild<Module>(m);
    if (m->_doExecute() && !m->_execute(1.0f)) return false;
    m = next;
  }
  return true;
}

bool gfxDriverMgr::render() {
  for (gfxDriver* d = findChild<gfxDriver>(); d; d = findChild<gfxDriver>(d))
    if (!d->render()) return false;
  return true;
}

bool gfxDriverMgr::_terminate() {
  for (gfxDriver* d = findChild<gfxDriver>(); d; d = findChild<gfxDriver>(d)) {
    if (d->getSelectionCount() <= 0) continue;
    const bool logging = d->_isLogging();
    const char* name = d->getModuleName();
    Timer timer;
    timer.begin(name);
    TW_LOG_INFO_IF(logging, "\n^WTerminating[ ^B%s^^ ]...^^\f", name);
    logServer::s_f_logPush(logging);
    // A failure here is only logged; the remaining drivers are still terminated.
    const bool ok = d->_terminate();
    logServer::s_f_logPop(logging);
    if (ok) TW_LOG_INFO_IF(logging, "^WTerminating[ ^B%s^^ ]: ^GSuccess^^^^\n\f", name);
    else TW_LOG_INFO_IF(logging, "^WTerminating[ ^B%s^^ ]: ^RFailed!^^^^\n\f", name);
    timer.log();
  }
  return true;
}
