// Notification manager and maps: registration and the per-frame step.
#include "engine/notify/NotificationMgr.h"

#include "engine/notify/Notification.h"
#include "platform/event/cvtEventFunc.h"

// Registers what data may set on the manager and its maps, and steps only the first pending
// notification each frame, so later ones wait until it is gone.
HX_CLASS_IMPL(NotificationMgr, objTree) {
  REG_CHILD_FILTER("NotificationMap", CHILD_FILTER_ALLOW);
  REG_CHILD_FILTER("Notification", CHILD_FILTER_ALLOW);
}

// name           member       converter / default
HX_CLASS_IMPL(NotificationMap, objTree) {
  REG_CUSTOM("Type",     m_type,     cvt_Class,     nullptr);
  REG_FILE  ("Overlay",  m_overlay);
  REG_CUSTOM("Init",     m_init,     cvt_EventFunc, nullptr);
  REG_VALUE ("Duration", m_duration, -1.0f);
}

Notification* NotificationMgr::getCurrent() const {
  return static_cast<Notification*>(_find(&Notification::s_typeInfo));
}

void NotificationMgr::update(const DeltaTime& dt) {
  // The step may destroy the notification, so the pointer is not used afterwards.
  if (Notification* current = getCurrent()) current->update(dt);
}
