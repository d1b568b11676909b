// The input event manager: the queue between the device host and the input
// contexts. The host queues raw input at any moment; once a frame the manager
// drains it into the device states, which call the bound handlers. It keeps
// the list of bound contexts and announces changes of the active device.
#pragma once

#include "common/LinkedList.h"
#include "common/Pool.h"
#include "math/Vec2f.h"
#include "math/Vec3f.h"
#include "platform/event/EventHandler.h"
#include "platform/input/inpContext.h"
#include "platform/input/inpDevice.h"
#include "platform/input/inpList.h"
#include "platform/module/Module.h"

class User;
class inpDeviceInstance;
class inpDeviceState;

// Announces that the active device of a manager changed (dispatched on the
// manager's event handler before the event that caused it is processed).
class ieActiveDevice : public Event {
  HX_CLASS(ieActiveDevice)
public:
  explicit ieActiveDevice(const inpDevice* device = nullptr) : device(device) {}
  const inpDevice* device;
};

class inpEventMgr : public Module, public EventHandler {
  HX_CLASS(inpEventMgr)
public:
  // Types of queued events: 0..7 follow e_inpType, 8 resets the state.
  enum { EVENT_RESET = 8 };

  // One queued event (pooled, memory category 9).
  struct Event {
    int deviceInstance;  // input-module index of the instance, -1 none
    int input;           // input index within the device
    int type;
    int action;          // e_inpAction; character and accelerometer events carry 8
    union {
      int i;
      float f;
      float v2[2];
      float v3[3];
      unsigned short character;
      inpTouchList* touches;  // owned by the event
    } payload;
    Event* linkedChar;  // the character event this press belongs to, or null
  };

  // One binding of a context (memory category 9).
  struct BoundContext {
    HX_MEMORY_CATEGORY(MEM_OBJECT)
  public:
    const inpContext* context;
    Object* object;
    int key;
    bool profileRequired;
  };

  inpEventMgr();
  // Frees the bound records, releases queued events (with their touches).
  ~inpEventMgr() override;

  // --- producers (the device host, main thread) -----------------------------
  // Queues an accelerometer sample (type 7). False, nothing queued, when no
  // enabled instance is registered under deviceInstance or a component is
  // not finite.
  bool addInputEvent(int deviceInstance, int input, const Vec3f& vector);
  // Queues a touch report (type 6); takes the list and its touches. On
  // refusal the touches and the list are destroyed and the result is false.
  bool addInputEvent(int deviceInstance, int input, e_inpAction action, inpTouchList* touches);
  // Queues a character (type 5). buttonInput: the key's button input, or -1;
  // a character with a key goes before the key's first pending press, which
  // is dropped when the character is consumed.
  bool addInputEvent(int deviceInstance, int input, unsigned short character, int buttonInput);
  // Queues a button action, an analog value, an analog-axes value or a state
  // reset (no producer on this device; used by tests and other hosts).
  bool addButtonEvent(int deviceInstance, int input, e_inpAction action);
  bool addAnalogEvent(int deviceInstance, int input, float value);
  bool addAxesEvent(int deviceInstance, int input, const Vec2f& value);
  bool addResetEvent(int deviceInstance);

  // --- Module -----------------------------------------------------------------
  bool _doExecute() const override { return true; }
  // Drains the queue (events queued by handlers meanwhile included). Always true.
  bool _execute(float seconds) override;

  // --- bindings ---------------------------------------------------------------
  // Records the binding and binds it on every device state of the user's
  // instances (all of them when user is null). Always true.
  bool bindContext(const inpContext* context, Object* object, const User* user, int key,
                   bool profileRequired);
  // Removes the first record of context and object and unbinds it on the
  // user's device states (all when null); false when there was none.
  bool unbindContext(const inpContext* context, Object* object, const User* user);

  // Creates the device state of an instance under the instance's index and
  // binds the recorded contexts on it; false when the slot is taken.
  bool registerDeviceInstance(inpDeviceInstance* instance);
  // Makes the device active only while no device is active.
  void setDefaultDevice(const inpDevice* device);
  const inpDevice* getActiveDevice() const { return m_activeDevice; }

  // The modifier test of a binding in a device state.
  bool _checkModifiers(const inpContext::Binding* binding, inpDeviceState* state);

  // The manager's index in the input module (-1 until created there).
  int getIndex() const { return m_index; }
  void setIndex(int index) { m_index = index; }
  // The device state registered under an instance index, or null.
  inpDeviceState* getDeviceState(int deviceInstance) const;
  unsigned getQueuedCount() const { return m_queue.getCount(); }
  unsigned getBoundCount() const { return m_bound.getCount(); }

private:
  Event* _newEvent(int deviceInstance, int input, int type, int action);
  // Inserts by type, descending, after every event of a greater or equal type.
  void _enqueueEvent(Event* event);
  void _releaseEvent(Event* event);
  // The registered, enabled state of an instance index, or null.
  inpDeviceState* _acceptingState(int deviceInstance) const;

  int m_index;
  Pool<Event, MEM_OBJECT> m_eventPool;
  inpList<Event*, MEM_OBJECT> m_queue;
  Pool<ClassPtr<inpDeviceState>, MEM_OBJECT> m_states;
  LinkedList<BoundContext*, MEM_OBJECT> m_bound;
  const inpDevice* m_activeDevice;
};
