// Physics events, their listeners and the dispatch to an actor's listeners.
#include "phy/phyEvent.h"

#include "phy/phyActor.h"

// Registers the event and listener classes and carries an event to the listeners held as children
// of its actor A. makeEventListener fills a listener and attaches it; dispatchEvent later walks
// those children, asks accepts, and runs the handler through call. The handler's result decides
// whether the walk goes on.
HX_CLASS_IMPL_EX(phy::Event, "Event", &phy::s_typeInfo, &::Event::s_typeInfo, HX_NO_ALLOC, 0) {}
HX_CLASS_IMPL_EX(phy::EventCollideEnter, "EventCollideEnter", &phy::s_typeInfo, &phy::Event::s_typeInfo, HX_ALLOC, 0) {}
HX_CLASS_IMPL_EX(phy::EventCollideLeave, "EventCollideLeave", &phy::s_typeInfo, &phy::Event::s_typeInfo, HX_ALLOC, 0) {}
HX_CLASS_IMPL_EX(phy::EventCollideIntersect, "EventCollideIntersect", &phy::s_typeInfo, &phy::Event::s_typeInfo,
                 HX_ALLOC, 0) {}
HX_CLASS_IMPL_EX(phy::EventOutOfBounds, "EventOutOfBounds", &phy::s_typeInfo, &phy::Event::s_typeInfo, HX_ALLOC, 0) {}
HX_CLASS_IMPL_EX(phy::EventListener, "EventListener", &phy::s_typeInfo, &objNode::s_typeInfo, HX_NO_ALLOC,
                 CLASS_FLAG_NOT_SAVED) {}

namespace phy {

bool EventListener::accepts(const Event* event) const {
  // The class test uses isA, so a listener registered for phy::Event also hears the events derived
  // from it.
  if (!m_target || !m_handler || !event || !m_eventClass || !event->getClass()->isA(m_eventClass)) return false;
  const Actor* b = event->getActorB();
  // The filters look at B's parent, so without one they are not consulted and the event passes.
  if (!b || !b->getParent()) return true;
  // A listener without any filter hears every other actor.
  if (!m_filterObject && !m_filterClass) return true;
  const objNode* parent = b->getParent();
  if (m_filterObject && m_filterObject.get() == static_cast<const Object*>(parent)) return true;
  return m_filterClass && parent->getClass()->isA(m_filterClass);
}

// Checks nothing itself; dispatchEvent runs accepts first, which requires a target and a handler.
int EventListener::call(const Event* event) const { return m_handler(m_target.get(), event); }

EventListener* makeEventListener(Actor* actor, Object* target, EventThunk handler, const Class* eventClass,
                                 Object* filterObject, const Class* filterClass) {
  if (!actor) return nullptr;
  EventListener* l = new EventListener;
  if (!l) return nullptr;
  l->m_target.set(target);
  l->m_handler = handler;
  l->m_eventClass = eventClass;
  l->m_filterObject.set(filterObject);
  l->m_filterClass = filterClass;
  // A refused listener has no owner yet, so it is destroyed here.
  if (!actor->__addEventListener(l)) {
    l->destroy();
    return nullptr;
  }
  return l;
}

bool dispatchEvent(const Event* event) {
  Actor* a = event ? event->getActorA() : nullptr;
  if (!a) return false;
  bool handled = false;
  for (EventListener* l = a->findChild<EventListener>(); l; l = a->findChild<EventListener>(l)) {
    if (!l->accepts(event)) continue;
    const int result = l->call(event);
    // With results 1, 0, 2 from three listeners, a fourth is not called.
    if (result == LISTENER_STOP) return true;
    if (result == LISTENER_HANDLED) handled = true;
  }
  return handled;
}

}  // namespace phy
