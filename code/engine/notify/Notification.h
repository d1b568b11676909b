// A pending notification: a transient overlay (an element tree loaded from
// its map's "Overlay" file on a loader thread) that is placed in the
// context's hierarchy, shown with "Show", kept for the map's "Duration",
// hidden with "Hide" and destroyed. Also the event handed to a map's "Init"
// function and the achievement notification.
#pragma once

#include "engine/notify/NotificationMgr.h"
#include "engine/notify/objLoader.h"
#include "engine/ui/uiElement.h"
#include "platform/event/Event.h"
#include "platform/object/ClassRef.h"
#include "platform/object/objTree.h"

class uiHierarchy;

class Notification : public objTree {
  HX_CLASS(Notification)
  HX_MEMORY_CATEGORY(MEM_OBJECT)
public:
  enum e_State {
    STATE_NEW = 0,
    STATE_LOADING = 1,
    STATE_SHOWING = 2,
    STATE_SHOWN = 3,
    STATE_HIDING = 4,
    STATE_RETRY = 5  // the overlay failed to load; the next attempt waits for its back-off
  };

  Notification() : m_state(STATE_NEW), m_elapsed(0.0f) {}
  // Destroys the overlay when still held, joins a running loader thread and
  // destroys a loaded overlay that was never taken.
  ~Notification() override;

  // Advances the notification by one frame; may destroy it (the caller must
  // not touch it afterwards).
  void update(const DeltaTime& dt);

  void setMap(NotificationMap* map) { m_map = map; }
  NotificationMap* getMap() const { return m_map.get(); }
  int getState() const { return m_state; }
  uiElement* getElement() const { return m_element.get(); }
  float getElapsed() const { return m_elapsed; }
  const objLoader<uiElement>& getLoader() const { return m_loader; }

  // The class of the contexts that place overlays: "enContext" unless set.
  // A host without that class (or a test) names its own context class.
  static void setContextClass(const Class* cls) { s_contextClass = cls; }
  static const Class* getContextClass();

private:
  void _startLoad();
  void _updateLoading();
  // The nearest context above and its hierarchy (its first uiHierarchy child).
  objNode* _findContext() const;
  static uiHierarchy* _findHierarchy(const objNode* context);

  int m_state;
  ClassPtr<NotificationMap> m_map;  // weak: maps belong to the manager
  ClassPtr<uiElement> m_element;
  objLoader<uiElement> m_loader;
  float m_elapsed;

  static const Class* s_contextClass;
};

// Argument of a map's "Init" function: the notification whose overlay is in place.
class NotifyEvent : public Event {
  HX_CLASS(NotifyEvent)
public:
  explicit NotifyEvent(Notification* notification = nullptr) : m_notification(notification) {}
  Notification* m_notification;
};

// The notification of an awarded achievement; its creator sets the number.
class NotifyAchievement : public Notification {
  HX_CLASS(NotifyAchievement)
  HX_MEMORY_CATEGORY(MEM_OBJECT)
public:
  NotifyAchievement() : m_achievement(-1) {}
  int m_achievement;
};
