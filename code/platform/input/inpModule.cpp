// The input module: devices, instances, event managers, contexts and the
// rumble mix.
#include "platform/input/inpModule.h"

#include <strings.h>

#include "common/LinkedList.h"
#include "platform/input/device/iPhoneInput.h"
#include "platform/input/inpContext.h"
#include "platform/input/inpEventMgr.h"
#include "platform/input/inpRumble.h"
#include "platform/log/logServer.h"

// A service (it becomes g_inp): never made from data.
HX_CLASS_IMPL_EX(inpModule, "inpModule", nullptr, &Module::s_typeInfo, HX_ALLOC, CLASS_FLAG_SERVICE) {
  // Devices, instances and contexts live as children of the module. Event managers are not added
  // to the tree; the m_eventMgrs table refers to them.
  REG_CHILD_FILTER("inpDevice", CHILD_FILTER_ALLOW);
  REG_CHILD_FILTER("inpDeviceInstance", CHILD_FILTER_ALLOW);
  REG_CHILD_FILTER("inpContext", CHILD_FILTER_ALLOW);
}

// Set by the first module constructed and cleared by that same module's destructor; a second
// module does not replace it.
inpModule* g_inp = nullptr;

namespace {
// Takes the next slot of a table whose slots are never given back, so
// indices run 0, 1, 2 ... and are never reused; -1 when refused.
template <class T>
int takeNextSlot(Pool<ClassPtr<T>, MEM_OBJECT>& table, T* object) {
  // With no slot ever freed, the count is also the first unused index: with 0, 1 and 2 taken it is
  // 3.
  const int index = table.getCount();
  ClassPtr<T>* slot = table.allocAt(index);
  if (!slot) return -1;
  slot->set(object);
  return index;
}
}  // namespace

inpModule::inpModule()
    : Module("InputModule"), m_devices(4, 2), m_instances(8, 4), m_eventMgrs(4, 2), m_rumbleHead(nullptr),
      m_rumbleEnabled(true) {
  m_devices.initialize();
  m_instances.initialize();
  m_eventMgrs.initialize();
  if (!g_inp) g_inp = this;
}

inpModule::~inpModule() {
  while (m_rumbleHead) removeRumble(m_rumbleHead);
  if (g_inp == this) g_inp = nullptr;
  // Static contexts must not be deleted with the tree: let them go first.
  for (objNode* c = getChildren(); c;) {
    // Read first, since c may be gone after destroy().
    objNode* next = c->getNext();
    if (hxNodeIsA(c, &inpContext::s_typeInfo)) c->destroy();
    c = next;
  }
  destroyChildren();
}

// ---------------------------------------------------------------------------
// Lookups

inpDevice* inpModule::findDevice(const char* name) const {
  // strcasecmp must not be given null. The comparison ignores case, so "iphone" finds "iPhone".
  if (!name) return nullptr;
  for (objNode* c = getChildren(); c; c = c->getNext())
    if (hxNodeIsA(c, &inpDevice::s_typeInfo) && strcasecmp(c->getName(), name) == 0)
      return static_cast<inpDevice*>(c);
  return nullptr;
}

inpDeviceInstance* inpModule::getDeviceInstance(int index) const {
  ClassPtr<inpDeviceInstance>* slot = m_instances.get(index);
  return slot ? slot->get() : nullptr;
}

// ---------------------------------------------------------------------------
// Devices and instances

bool inpModule::addDevice(inpDevice* device) {
  if (!device || findDevice(device->getName())) return false;
  if (!_addChild(device, nullptr)) return false;
  const int index = takeNextSlot(m_devices, device);
  if (index < 0) {
    // Takes the device out of the tree again, so on failure it still belongs to the caller;
    // createInputDevices relies on this when it destroys a refused device.
    _removeChild(device);
    return false;
  }
  device->setIndex(index);
  return true;
}

inpDeviceInstance* inpModule::createDeviceInstance(const char* deviceName, const char* instanceName) {
  const char* dn = deviceName ? deviceName : "";
  const char* in = instanceName ? instanceName : "";
  inpDevice* device = findDevice(deviceName);
  if (!device) {
    TW_LOG_ERROR("^G%s^^, ^Y%s^^: Unknown device.\f", dn, in);
    return nullptr;
  }
  inpDeviceInstance* instance = device->_createInstance();
  if (instance) instance->_setName(instanceName ? instanceName : deviceName);
  if (!instance || !_addChild(instance, nullptr)) {
    TW_LOG_ERROR("^G%s^^, ^Y%s^^: Failed to add instance to module.\f",
                          dn, in);
    if (instance) instance->destroy();
    return nullptr;
  }
  const int index = takeNextSlot(m_instances, instance);
  if (index < 0) {
    TW_LOG_ERROR("^G%s^^, ^Y%s^^: Failed to add instance to pool.\f",
                          dn, in);
    instance->destroy();
    return nullptr;
  }
  // The index is given only once the slot is held. Managers that already exist are not told of the
  // instance here; createEventManager registers the instances present when it runs.
  instance->setIndex(index);
  return instance;
}

// Being a child of the module marks an instance as free to take. The first match leaves the tree,
// so a second call finds the next one. Its table slot and index stay, which means
// getDeviceInstance still finds it and _execute still updates it.
inpDeviceInstance* inpModule::acquireDeviceInstance(const char* deviceName) {
  if (!deviceName) return nullptr;
  for (objNode* c = getChildren(); c; c = c->getNext()) {
    if (!hxNodeIsA(c, &inpDeviceInstance::s_typeInfo)) continue;
    inpDeviceInstance* instance = static_cast<inpDeviceInstance*>(c);
    const char* name = instance->getDeviceName();
    if (name && strcasecmp(name, deviceName) == 0) {
      _removeChild(instance);
      return instance;
    }
  }
  return nullptr;
}

// Puts an acquired instance back among the free ones. The user is cleared only after the tree has
// accepted it, so a refused release leaves the user in place.
bool inpModule::releaseDeviceInstance(inpDeviceInstance* instance) {
  if (!instance) return false;
  if (!_addChild(instance, nullptr)) return false;
  instance->setUser(nullptr);
  return true;
}

inpEventMgr* inpModule::createEventManager() {
  inpEventMgr* manager = new inpEventMgr;
  if (!manager) return nullptr;
  manager->setIndex(takeNextSlot(m_eventMgrs, manager));
  // Walks the table rather than the children, so instances that are currently acquired are
  // registered too.
  for (int i = 0; i < m_instances.getSize(); ++i)
    if (inpDeviceInstance* instance = getDeviceInstance(i)) manager->registerDeviceInstance(instance);
  // The first manager created becomes the default and later ones leave it alone.
  if (!m_defaultEventMgr) m_defaultEventMgr = manager;
  return manager;
}

bool inpModule::createInputDevices() {
  iPhoneInput* device = new iPhoneInput;
  // The order matters: the device is set up before addDevice makes it findable, and a failed setup
  // never reaches the module.
  const bool ok = device && device->setupDevice() && addDevice(device);
  if (!ok && device) device->destroy();
  // The null name makes the instance take the device name. A failure here is logged but does not
  // change the result, which speaks for the device alone.
  createDeviceInstance("iPhone", nullptr);
  return ok;
}

// ---------------------------------------------------------------------------
// Contexts

bool inpModule::addContext(inpContext* context) {
  if (!context) return false;
  if (!context->initialize()) {
    TW_LOG_ERROR("Failed to initialize Input Context: ^Y%s^^\f", context->getName());
    return false;
  }
  // Only a context with an owner class is checked for a name already in use, ignoring case; others
  // may share a name.
  if (context->getOwnerClass()) {
    for (objNode* c = getChildren(); c; c = c->getNext())
      if (hxNodeIsA(c, &inpContext::s_typeInfo) && strcasecmp(c->getName(), context->getName()) == 0)
        return false;
  }
  if (!_addChild(context, nullptr)) return false;
  // Bindings sit under the items: the walk goes on from the found binding's
  // own parent, so every item's bindings are mapped, not only the first.
  for (objNode* n = context->_find(&inpContext::Binding::s_typeInfo, context, nullptr); n;
       n = n->getParent()->_find(&inpContext::Binding::s_typeInfo, context, n))
    static_cast<inpContext::Binding*>(n)->mapInputs();
  return true;
}

// ---------------------------------------------------------------------------
// Module

bool inpModule::_initialize() {
  TW_LOG_INFO("^WCreate Input Devices...^^\f");
  // Devices come first, and when they fail no context is added.
  const bool ok = createInputDevices();
  TW_LOG_INFO("^WCreate Input Devices:^^ %s\f", ok ? "^GSuccess!^^" : "^RFailed!^^");
  if (!ok) return false;

  TW_LOG_INFO("^WInitialize Input Contexts...^^\f");
  LinkedList<inpContext*, MEM_MAIN> scratch;
  for (Namespace* r = Namespace::getList(); r; r = r->getNextRecord()) {
    const Class* cls = r->getClass();
    if (!cls) continue;
    // Emptied for each class, or the contexts of earlier classes would be added again.
    scratch.reset();
    for (const Class::ManagedNode* n = cls->getManagedObjects(); n; n = n->next)
      if (n->object && n->object->getClass()->isA(&inpContext::s_typeInfo))
        scratch.append(static_cast<inpContext*>(static_cast<Object*>(n->object)));
    // The contexts were collected first, so the class's managed list is no longer being walked
    // while addContext runs. A refused context is logged and the rest still go in.
    for (inpContext* context : scratch)
      if (!addContext(context))
        TW_LOG_ERROR("Failed to add Input Context: ^Y%s^^\f", context->getName());
  }
  TW_LOG_INFO("^WInitialize Input Contexts:^^ %s\f", "^GDone^^");
  return true;
}

bool inpModule::_execute(float) {
  // Computed once, so every instance gets the same mix in this pass, after its own update.
  const Rumble mix = computeRumbleMix();
  for (int i = 0; i < m_instances.getSize(); ++i) {
    if (inpDeviceInstance* instance = getDeviceInstance(i)) {
      instance->update();
      instance->rumble(&mix);
    }
  }
  return true;
}

// Contexts are shut down and detached, not destroyed. Devices and instances stay in the tree until
// the destructor.
bool inpModule::_terminate() {
  for (objNode* c = getChildren(); c;) {
    objNode* next = c->getNext();
    if (hxNodeIsA(c, &inpContext::s_typeInfo)) {
      inpContext* context = static_cast<inpContext*>(c);
      context->shutdown();
      _removeChild(context);
    }
    c = next;
  }
  return true;
}

// ---------------------------------------------------------------------------
// Rumble

void inpModule::addRumble(inpRumble* rumble) {
  // The m_listed test keeps the chain sound: adding the head a second time would make it its own
  // successor, and a walk would not end.
  if (!rumble || rumble->m_listed) return;
  rumble->m_prev = nullptr;
  rumble->m_next = m_rumbleHead;
  if (m_rumbleHead) m_rumbleHead->m_prev = rumble;
  m_rumbleHead = rumble;
  rumble->m_listed = true;
}

void inpModule::removeRumble(inpRumble* rumble) {
  if (!rumble || !rumble->m_listed) return;
  // No predecessor means the rumble is the head, so the head moves on instead.
  if (rumble->m_prev) rumble->m_prev->m_next = rumble->m_next;
  else if (m_rumbleHead == rumble) m_rumbleHead = rumble->m_next;
  if (rumble->m_next) rumble->m_next->m_prev = rumble->m_prev;
  // Cleared links and flag let the same rumble be added again later.
  rumble->m_prev = rumble->m_next = nullptr;
  rumble->m_listed = false;
}

// Magnitudes add up, and the frequency is their weighted average, built step by step. Magnitude 1
// at 10 followed by 3 at 20 gives 4 at 3/4 * 20 + 1/4 * 10 = 17.5. The sum is not clamped here.
// With rumble disabled the mix is zero, and _execute still passes it on.
Rumble inpModule::computeRumbleMix() const {
  Rumble mix = {0.0f, 0.0f};
  if (!m_rumbleEnabled) return mix;
  for (const inpRumble* r = m_rumbleHead; r; r = r->m_next) {
    const float m = r->getMagnitude();
    const float total = mix.magnitude + m;
    // A zero total (no weight so far) leaves the frequency at 0 instead of 0/0.
    if (total != 0.0f) mix.frequency = (m / total) * r->getFrequency() + (mix.magnitude / total) * mix.frequency;
    else mix.frequency = 0.0f;
    // Stored last, because the frequency line needs the magnitude from before this rumble.
    mix.magnitude = total;
  }
  return mix;
}
