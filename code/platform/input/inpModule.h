// The input module: the one owner of the input system's registry. It creates
// the devices and their instances, adds every declared input context, hands
// instances to users, creates the input frames' event managers and, once a
// frame, updates the instances and passes them the rumble mix.
#pragma once

#include "common/Pool.h"
#include "platform/input/inpDevice.h"
#include "platform/input/inpDeviceInstance.h"
#include "platform/input/inpEventMgr.h"
#include "platform/module/Module.h"

class inpContext;
class inpRumble;

class inpModule : public Module {
  HX_CLASS(inpModule)
public:
  // Sets g_inp unless another module holds it (the caller allocates the module from memory category 0).
  inpModule();
  // The module while it lives (g_inp), else null.
  static inpModule* getInstance();
  // Clears g_inp; unlists the running rumbles.
  ~inpModule() override;

  bool _isLogging() const override { return true; }
  bool _doExecute() const override { return true; }
  // Creates the devices, then adds every statically declared context. False
  // when the devices cannot be created (no context is added then).
  bool _initialize() override;
  // Mixes the rumbles, updates every instance and passes it the mix. True.
  bool _execute(float seconds) override;
  // Shuts down and removes every context child. True.
  bool _terminate() override;

  // Adds a device (refused for a duplicate name, any case) and gives it the
  // next device slot as its index.
  bool addDevice(inpDevice* device);
  // A new instance of the named device, named instanceName (the device's
  // name when null), added as a child with the next instance slot; null
  // (logged) when the device is unknown or the instance cannot be added.
  inpDeviceInstance* createDeviceInstance(const char* deviceName, const char* instanceName);
  // Takes the first unheld instance of the named device (case ignored) out of
  // the module's children; the caller adopts it. It keeps its index and slot.
  inpDeviceInstance* acquireDeviceInstance(const char* deviceName);
  // Gives an instance back (added as a child again); false for null.
  bool releaseDeviceInstance(inpDeviceInstance* instance);
  // A new event manager (memory category 0, owned by the caller) with the
  // next manager slot, every instance registered, in slot order. The first
  // one made while no default manager exists becomes the default.
  inpEventMgr* createEventManager();
  // Initialises the context, adds it as a child and maps its bindings. False
  // (logged) when it fails to initialise; false for a second static context
  // of the same name.
  bool addContext(inpContext* context);
  // Creates the handheld's device "iPhone" and its instance "iPhone".
  bool createInputDevices();

  // Rumble sources: the list head is the most recently started source.
  void addRumble(inpRumble* rumble);
  void removeRumble(inpRumble* rumble);
  void setRumbleEnabled(bool enabled) { m_rumbleEnabled = enabled; }
  bool isRumbleEnabled() const { return m_rumbleEnabled; }
  // The mix of the running sources (frequency 0, magnitude 0 when off or none).
  Rumble computeRumbleMix() const;
  inpRumble* getRumbleHead() const { return m_rumbleHead; }

  // Table lookups (null for empty or unknown slots).
  inpDevice* findDevice(const char* name) const;
  inpDeviceInstance* getDeviceInstance(int index) const;
  int getDeviceInstanceSlots() const { return m_instances.getSize(); }
  inpEventMgr* getDefaultEventManager() const { return m_defaultEventMgr.get(); }

private:
  Pool<ClassPtr<inpDevice>, MEM_OBJECT> m_devices;
  Pool<ClassPtr<inpDeviceInstance>, MEM_OBJECT> m_instances;
  Pool<ClassPtr<inpEventMgr>, MEM_OBJECT> m_eventMgrs;
  ClassPtr<inpEventMgr> m_defaultEventMgr;
  inpRumble* m_rumbleHead;
  bool m_rumbleEnabled;
};

// The input module while it lives, else null.
extern inpModule* g_inp;

inline inpModule* inpModule::getInstance() { return g_inp; }
