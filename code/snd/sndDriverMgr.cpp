// The driver manager: discovery of the driver classes, initialisation by
// class name with the sound-library driver as the fallback, and the drivers'
// frames and termination.
#include "snd/sndDriverMgr.h"

#include <strings.h>

#include <cstring>
#include <vector>

#include "platform/log/logServer.h"
#include "platform/reflect/Namespace.h"
#include "platform/system/Timer.h"
#include "snd/sndDriver.h"
#include "snd/sndModule.h"

HX_CLASS_IMPL_EX(snd::Driver, "Driver", &snd::s_typeInfo, &::Module::s_typeInfo, HX_NO_ALLOC, 0) {}
HX_CLASS_IMPL_EX(snd::DriverMgr, "DriverMgr", &snd::s_typeInfo, &::Module::s_typeInfo, HX_ALLOC, 0) {
  REG_CHILD_FILTER("snd::Driver", CHILD_FILTER_ALLOW);
}

namespace snd {

const char* const DriverMgr::DEFAULT_DRIVER = "snd::Driver_AUDX";

DriverMgr::DriverMgr() : ::Module("SoundDriverManager") {}

// Discovery walks the type registry's classes by their scoped names: the
// registry is set up first (a headless program may start its sound before
// anything else has needed the registry).
bool DriverMgr::_initialize() { return Namespace::initialize() && _discoverDrivers(); }

bool DriverMgr::_discoverDrivers() {
  TW_LOG_INFO("Detected Drivers:\f");
  logServer::s_logPush();
  std::vector<const Class*> classes;
  for (Namespace* n = Namespace::getList(); n; n = n->getNextRecord()) {
    const Class* c = n->getClass();
    if (!c || c->getParent() != &Driver::s_typeInfo) continue;
    classes.push_back(c);
    c->getDerivedClasses([](const Class* d, void* list) { static_cast<std::vector<const Class*>*>(list)->push_back(d); },
                         &classes);
  }
  bool ok = true;
  for (const Class* c : classes) {
    objNode* driver = static_cast<objNode*>(c->allocate());
    if (!driver) {
      TW_LOG_ERROR("^Y%s^^: ^Rcould not be allocated^^\f", c->getScopedName());
      ok = false;
      break;
    }
    if (!_addChild(driver, nullptr)) {
      TW_LOG_ERROR("^Y%s^^: ^Rcould not be added as a child^^\f", c->getScopedName());
      driver->destroy();
      ok = false;
      break;
    }
    TW_LOG_INFO("^Y%s^^\f", c->getScopedName());
  }
  logServer::s_logPop();
  return ok;
}

Driver* DriverMgr::_createDriver(const char* name) {
  if (!name) return nullptr;
  for (objNode* c = getChildren(); c; c = c->getNext()) {
    if (!hxNodeIsA(c, &Driver::s_typeInfo)) continue;
    const char* className = c->getClass()->getScopedName();
    if (strncasecmp(name, className, std::strlen(className)) != 0) continue;
    Driver* driver = static_cast<Driver*>(c);
    return _initDriver(driver) ? driver : nullptr;
  }
  return nullptr;
}

Driver* DriverMgr::createDriver(const char* name) {
  Driver* driver = name && *name ? _createDriver(name) : nullptr;
  if (driver) return driver;
  driver = _createDriver(DEFAULT_DRIVER);
  if (name && *name && driver)
    TW_LOG_WARNING("The sound driver ^Y%s^^ could not start: ^Y%s^^ plays instead.\f", name,
                            DEFAULT_DRIVER);
  return driver;
}

const char* DriverMgr::s_driverForChoice(const char* choice) {
  if (!choice || !*choice) return nullptr;
  if (strcasecmp(choice, "oal") == 0 || strcasecmp(choice, "openal") == 0) return "snd::Driver_OAL";
  if (strcasecmp(choice, "audx") == 0) return DEFAULT_DRIVER;
  TW_LOG_WARNING("TARNWICK_SOUND_DRIVER=^Y%s^^ names no sound driver (oal or audx): ^Y%s^^ plays.\f", choice,
                          DEFAULT_DRIVER);
  return nullptr;
}

bool DriverMgr::_initDriver(Driver* driver) {
  if (driver->m_initialized) return false;
  TW_LOG_INFO_IF(driver->_isLogging(), "\n^WInitializing[ ^B%s^^ ]...\f", driver->getModuleName());
  logServer::s_logPush();
  const bool ok = driver->_initialize();
  logServer::s_logPop();
  TW_LOG_INFO_IF(driver->_isLogging(), ok ? "^WInitialization[ ^B%s^^ ]: ^GSuccess^^^^\n\f"
                                                         : "^WInitialization[ ^B%s^^ ]: ^RFailed!^^^^\n\f",
                                driver->getModuleName());
  // An initialised driver is in use until the manager terminates it.
  if (ok) {
    driver->m_initialized = true;
    ++driver->m_useCount;
  }
  return ok;
}

bool DriverMgr::_execute(float seconds) {
  for (objNode* c = getChildren(); c; c = c->getNext()) {
    // Drivers that were never started have no frame to run.
    if (!hxNodeIsA(c, &Driver::s_typeInfo) || !static_cast<Driver*>(c)->m_initialized) continue;
    Driver* d = static_cast<Driver*>(c);
    // The frame's step: group fades run in seconds.
    if (d->_doExecute() && !d->_execute(seconds)) return false;
  }
  return true;
}

bool DriverMgr::_terminate() {
  for (objNode* c = getChildren(); c; c = c->getNext()) {
    if (!hxNodeIsA(c, &Driver::s_typeInfo)) continue;
    Driver* driver = static_cast<Driver*>(c);
    if (driver->m_useCount <= 0) continue;
    Timer timer;
    timer.begin(driver->getModuleName());
    TW_LOG_INFO("\n^WTerminating[ ^B%s^^ ]...\f", driver->getModuleName());
    logServer::s_logPush();
    const bool ok = driver->_terminate();
    logServer::s_logPop();
    TW_LOG_INFO(ok ? "^WTerminating[ ^B%s^^ ]: ^GSuccess^^^^\n\f"
                                   : "^WTerminating[ ^B%s^^ ]: ^RFailed!^^^^\n\f",
                                driver->getModuleName());
    timer.log();
    // Terminated once: a second terminate of the manager leaves it alone.
    driver->m_useCount = 0;
    driver->m_initialized = false;
  }
  return true;
}

}  // namespace snd
