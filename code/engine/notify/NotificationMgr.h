// The notification manager of a context: its children are the notification
// maps (how a kind of notification looks and behaves) and the pending
// notifications, shown one at a time in child order.
#pragma once

#include "platform/effect/DeltaTime.h"
#include "platform/file/File.h"
#include "platform/object/objTree.h"
#include "platform/reflect/Register.h"

struct EventFunction;
class Notification;

class NotificationMgr : public objTree {
  HX_CLASS(NotificationMgr)
  HX_MEMORY_CATEGORY(MEM_OBJECT)
public:
  NotificationMgr() {}

  // Once a frame from the context: advances the first notification child.
  void update(const DeltaTime& dt);
  // The notification being shown (the first one), or null.
  Notification* getCurrent() const;
};

class NotificationMap : public objTree {
  HX_CLASS(NotificationMap)
  HX_MEMORY_CATEGORY(MEM_OBJECT)
public:
  NotificationMap() : m_type(nullptr), m_overlay(-1), m_init(nullptr), m_duration(-1.0f) {}

  const Class* m_type;           // the notification class it serves (informative)
  HX_FILE_REF m_overlay;         // data file of the overlay, a uiElement tree
  const EventFunction* m_init;   // called on the context once the overlay is in place
  float m_duration;              // seconds shown after "Show"; negative: until hidden
};
