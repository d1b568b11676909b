// The driver's life cycle, its interfaces' frame, and device selection:
// matching a request against the device tree, ranking and switching.
#include "gfx/gfxDriver.h"

#include <cstdlib>
#include <cstring>

#include "gfx/gfxEnumerator.h"
#include "gfx/gfxInterface.h"
#include "gfx/gfxRenderer.h"
#include "gfx/gfxWindow.h"
#include "platform/log/logServer.h"

// Implements the shared part of a graphics driver: bringing it up, stepping and rendering its
// interfaces, and choosing a device. _initialize sets up the libraries and the enumerator tree on
// the first selection and only counts later ones; _terminate shuts the interfaces down and resets
// that count. Once the tree is filled, _switchToDevice calls _findDevice, which derives an optimal
// request, ranks the device combinations against it and fills a result for the interface's
// renderer. The settings builders return false here, so a driver that does not override them finds
// no device.
HX_CLASS_IMPL_EX(gfxDriverChild, "gfxDriverChild", nullptr, &objTree::s_typeInfo, HX_NO_ALLOC, CLASS_FLAG_NOT_SAVED) {}

HX_CLASS_IMPL_EX(gfxDriver, "gfxDriver", nullptr, &Module::s_typeInfo, HX_NO_ALLOC, CLASS_FLAG_NOT_SAVED) {
  // name          member           default
  REG_VALUE("Description", m_description);
  REG_VALUE("Unsupported", m_unsupported, false);
  // The methods here read m_enumerator but assign it only in the constructor; this registration
  // ties the member to the child node, so _enumerate relies on _addChild having run first.
  REG_CHILD_MAP(nullptr, m_enumerator);
  REG_CHILD_FILTER("gfxDriverChild", CHILD_FILTER_ALLOW);
}

// With no driver above, m_driver keeps its earlier value instead of becoming null.
bool gfxDriverChild::_onNewAncestor(objNode* ancestor) {
  // The ancestor is the new parent only: the nearest driver may sit higher.
  if (gfxDriver* driver = findAncestor<gfxDriver>()) m_driver = driver;
  return objTree::_onNewAncestor(ancestor);
}

gfxDriver::gfxDriver()
    : Module("GraphicsDriver"),
      m_description(nullptr),
      m_unsupported(false),
      m_enumerator(nullptr),
      m_failed(false),
      m_selectionCount(0) {}

gfxDriver::~gfxDriver() {
  MemoryManager::Free(MEM_MAIN, m_description);
  m_description = nullptr;
}

// Copies the text with its terminator: two characters need (2 + 1) * 2 = 6 bytes. Null text or a
// failed allocation leaves the description null.
void gfxDriver::_setDescription(const char16_t* text) {
  MemoryManager::Free(MEM_MAIN, m_description);
  m_description = nullptr;
  if (!text) return;
  size_t n = 0;
  while (text[n]) ++n;
  m_description = static_cast<char16_t*>(MemoryManager::Alloc(MEM_MAIN, (n + 1) * sizeof(char16_t)));
  if (m_description) std::memcpy(m_description, text, (n + 1) * sizeof(char16_t));
}

// --- Life cycle ------------------------------------------------------------------

bool gfxDriver::_initialize() {
  // Zero means first use or use after _terminate. The limit is tested only for later selections:
  // with a maximum of 1, the first call raises the count to 1 and the second is refused because 1
  // >= 1. That refusal leaves m_failed alone, so the driver keeps serving the interface it has.
  if (m_selectionCount == 0) {
    if (!_loadDynamicLibs()) {
      m_failed = true;
      return false;
    }
    if (!_initEnumerator()) return false;
  } else if (_getMaxSelected() != -1 && m_selectionCount >= _getMaxSelected()) {
    return false;
  }
  ++m_selectionCount;
  return true;
}

bool gfxDriver::_initEnumerator() {
  // An enumerator may still be present when the driver is selected again after _terminate, which
  // does not destroy it itself.
  if (m_enumerator) m_enumerator->destroy();
  gfxEnumerator* enumerator = allocEnumerator();
  if (!enumerator) {
    m_failed = true;
    return false;
  }
  if (!_addChild(enumerator, getLastChild())) {
    TW_LOG_ERROR("^YgfxEnumerator^^: ^Rcould not be added as a child^^\f");
    // The tree did not take the enumerator, so it has no other owner to destroy it.
    enumerator->destroy();
    m_failed = true;
    return false;
  }
  if (!_validate() || !_enumerate()) {
    m_failed = true;
    return false;
  }
  return true;
}

bool gfxDriver::_validate() {
  TW_LOG_INFO("^WValidating ^Y%s^^ Driver...^^\f", getModuleName());
  logServer::s_logPush();
  const bool ok = _innerValidate();
  logServer::s_logPop();
  TW_LOG_INFO("^WValidation: ^^%s\f", ok ? "^GSuccess!^^" : "^RFailed!^^");
  return ok;
}

bool gfxDriver::_enumerate() {
  TW_LOG_INFO("^WEnumerating ^Y%s^^ Driver: ^^\f", getModuleName());
  if (m_enumerator) m_enumerator->enumerateAdapters();
  TW_LOG_INFO("^GSuccess!^^\f");
  return true;
}

bool gfxDriver::_terminate() {
  // The successor is found before the call, because gfxFindDeep continues from the parent of the
  // node it is given and a terminated interface may have left the tree. A failure returns before
  // the libraries are unloaded and keeps the count, so the manager still picks this driver on a
  // later _terminate.
  for (gfxInterface* gfx = gfxFindDeep<gfxInterface>(this); gfx;) {
    gfxInterface* next = gfxFindDeep<gfxInterface>(this, gfx);
    if (!gfx->_terminate()) return false;
    gfx = next;
  }
  _releaseInterfaces();
  _unloadDynamicLibs();
  m_selectionCount = 0;
  return true;
}

// --- Frame -----------------------------------------------------------------------

bool gfxDriver::_execute(float seconds) {
  for (gfxInterface* gfx = gfxFindDeep<gfxInterface>(this); gfx;) {
    gfxInterface* next = gfxFindDeep<gfxInterface>(this, gfx);
    if (!gfx->_execute(seconds)) return false;
    gfx = next;
  }
  for (Module* m = findChild<Module>(); m;) {
    Module* next = findChild<Module>(m);
    if (m->_doExecute() && !m->_execute(seconds)) return false;
    m = next;
  }
  return true;
}

bool gfxDriver::render() {
  // Unlike in _execute, the successor is looked up after the current interface has rendered, so an
  // interface must stay in the tree while it renders.
  for (gfxInterface* gfx = gfxFindDeep<gfxInterface>(this); gfx; gfx = gfxFindDeep<gfxInterface>(this, gfx))
    if (!gfx->render()) return false;
  return true;
}

bool gfxDriver::manageInterface(gfxInterface* gfx) { return gfx && _addChild(gfx, getLastChild()); }

gfxAdapter* gfxDriver::getNearestAdapter(gfxWindow*) { return nullptr; }
gfxAdapter* gfxDriver::getNearestAdapter(const Vec2f&) { return nullptr; }

gfxDriver::DeviceMatchOptions* gfxDriver::allocDeviceMatchOptions() { return new DeviceMatchOptions(); }

// --- Device selection ------------------------------------------------------------

bool gfxDriver::_buildOptimalDeviceSettings(gfxInterface*, DeviceMatchOptions*, DeviceMatchOptions*) { return false; }

bool gfxDriver::_buildValidDeviceSettings(gfxInterface*, const DeviceMatchOptions*, gfxDeviceCombo*,
                                          DeviceMatchOptions*) {
  return false;
}

bool gfxDriver::_findDevice(gfxInterface* gfx, DeviceMatchOptions* requested, DeviceMatchOptions* result) {
  DeviceMatchOptions* optimal = allocDeviceMatchOptions();
  bool ok = optimal && result && m_enumerator && _buildOptimalDeviceSettings(gfx, requested, optimal);
  if (ok) {
    float best = -1.0f;
    gfxDeviceCombo* chosen = nullptr;
    for (gfxAdapter* a = gfxFindDeep<gfxAdapter>(m_enumerator); a; a = gfxFindDeep<gfxAdapter>(m_enumerator, a)) {
      gfxDisplayMode* desktop = a->getDesktopMode();
      for (gfxDeviceCombo* c = gfxFindDeep<gfxDeviceCombo>(a); c; c = gfxFindDeep<gfxDeviceCombo>(a, c)) {
        // Combinations are filtered by what the original request wants kept, but ranked against
        // the derived optimum.
        if (!c->matchesDesktopMode(desktop) || !c->matchKeepOptions(requested)) continue;
        const float rank = c->rankDeviceCombo(optimal, desktop);
        // A rank must exceed the starting -1 to be chosen: ranks 0.2, 0.7, 0.7 pick the second,
        // and a lone -1 picks none.
        if (best < rank) {  // equal ranks keep the first one found
          best = rank;
          chosen = c;
        }
      }
    }
    ok = chosen && best != -1.0f && _buildValidDeviceSettings(gfx, requested, chosen, result);
  }
  // The optimum is scratch data, freed whether or not a device was found; result stays with the
  // caller.
  s_freeOptions(optimal);
  if (!ok) TW_LOG_ERROR("^RFailed!^^\f");
  return ok;
}

bool gfxDriver::_switchToDevice(gfxInterface* gfx, DeviceMatchOptions* requested) {
  DeviceMatchOptions* result = allocDeviceMatchOptions();
  if (!result || !_findDevice(gfx, requested, result)) {
    s_freeOptions(result);
    return false;
  }
  result->reset = false;
  gfxRenderer* renderer = gfx->getRenderer();
  // Only a compatible renderer is asked to reset; when there is none or it declines, a new one is
  // built below.
  if (renderer && renderer->isCompatibleDevice(result) && renderer->resetDevice(result)) return true;
  // The adapter is set before the renderer is built and is not put back if building fails.
  gfx->setAdapter(result->deviceCombo ? result->deviceCombo->m_adapter : nullptr);
  if (gfx->_createRenderer(result)) return true;
  s_freeOptions(result);
  return false;
}
