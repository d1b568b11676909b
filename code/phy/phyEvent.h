// Collision and out-of-bounds events of a physics scene, and the listeners
// (children of an actor) that receive them.
#pragma once

#include "phy/phyContact.h"
#include "phy/phyMath.h"
#include "platform/event/Event.h"
#include "platform/object/ClassRef.h"
#include "platform/object/objNode.h"

namespace phy {

class Actor;

class Event : public ::Event {
  HX_CLASS(Event)
public:
  Event(Actor* a = nullptr, Actor* b = nullptr) : m_a(a), m_b(b) {}
  Actor* getActorA() const { return m_a; }
  Actor* getActorB() const { return m_b; }

private:
  Actor* m_a;
  Actor* m_b;
};

class EventCollideEnter : public Event {
  HX_CLASS(EventCollideEnter)
public:
  using Event::Event;
};

class EventCollideLeave : public Event {
  HX_CLASS(EventCollideLeave)
public:
  using Event::Event;
};

class EventCollideIntersect : public Event {
  HX_CLASS(EventCollideIntersect)
public:
  EventCollideIntersect(Actor* a = nullptr, Actor* b = nullptr, const ContactPoint* points = nullptr)
      : Event(a, b), m_points(points) {}
  // The pair's contact points (valid until the module's wait has finished).
  const ContactPoint* getContactPoints() const { return m_points; }

private:
  const ContactPoint* m_points;
};

class EventOutOfBounds : public Event {
  HX_CLASS(EventOutOfBounds)
public:
  using Event::Event;
};

// Listener results: 1 handled (the next listener follows), 2 handled and stop.
enum e_ListenerResult : int { LISTENER_IGNORED = 0, LISTENER_HANDLED = 1, LISTENER_STOP = 2 };

class EventListener : public objNode {
  HX_CLASS(EventListener)
  HX_MEMORY_CATEGORY(MEM_PHY_SYS)
public:
  EventListener() : m_handler(nullptr), m_eventClass(nullptr), m_filterClass(nullptr) {}

  // Whether the listener takes this event: a target and handler, the event's
  // class, and no actor B, or B without parent, or B's parent being the
  // filter object or of the filter class.
  bool accepts(const Event* event) const;
  // Runs the handler on the target.
  int call(const Event* event) const;

  ClassRef m_target;
  EventThunk m_handler;
  const Class* m_eventClass;
  ClassRef m_filterObject;
  const Class* m_filterClass;
};

// Makes a listener for the actor (target, handler, event class and filters)
// and adds it as the actor's child; null when refused.
EventListener* makeEventListener(Actor* actor, Object* target, EventThunk handler, const Class* eventClass,
                                 Object* filterObject = nullptr, const Class* filterClass = nullptr);

// Typed front end: F is &X::fn taking a pointer to an event class E and
// answering an int (e_ListenerResult).
template <auto F, class X>
EventListener* listen(Actor* actor, X* target, Object* filterObject = nullptr, const Class* filterClass = nullptr) {
  typedef typename hxReg::SetSig<decltype(F)>::a0 EvPtr;
  typedef std::remove_cv_t<std::remove_pointer_t<EvPtr>> E;
  return makeEventListener(actor, target, &hxReg::eventThunk<X, F>, &E::s_typeInfo, filterObject, filterClass);
}

// Sends one event to the listeners of its actor A in child order; true when
// a listener handled it.
bool dispatchEvent(const Event* event);

}  // namespace phy
