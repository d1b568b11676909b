// Listener lists and dispatch: ordered insertion, removal that keeps running
// walks valid, and delivery that survives receivers and emitters dying.
#include "platform/event/EventHandler.h"

#include "platform/event/EventQueue.h"

void EventHandler::HandlerPtr::set(Object* o) {
  if (!o && m_handler && m_listener) {
    // The receiver is gone: tell the running dispatches that are calling it,
    // then remove the listener. This frees the listener and this reference.
    Object* dying = get();
    for (ListenerIter* it = m_handler->m_iter; it; it = it->next)
      if (it->calling == dying) it->calling = nullptr;
    m_handler->__removeListener(m_listener);
    return;
  }
  ClassRef::set(o);
}

EventHandler::~EventHandler() {
  while (m_head) __removeListener(m_head);
}

bool EventHandler::__addListener(Object* receiver, const Class* eventClass, EventThunk fn) {
  Listener* l = new Listener;
  if (!l) return false;
  l->receiver.ClassRef::set(receiver);
  l->receiver.m_listener = l;
  l->receiver.m_handler = this;
  l->eventClass = eventClass;
  l->func = fn;
  l->next = nullptr;

  if (!m_head) {
    m_head = m_tail = l;
    return true;
  }
  // The receiver's run of listeners.
  Listener* prev = nullptr;
  Listener* cur = m_head;
  while (cur && cur->receiver.get() != receiver) {
    prev = cur;
    cur = cur->next;
  }
  if (!cur) {
    m_tail->next = l;
    m_tail = l;
    return true;
  }
  const unsigned depth = eventClass ? eventClass->getDepth() : 0;
  while (cur && cur->receiver.get() == receiver) {
    const unsigned d = cur->eventClass ? cur->eventClass->getDepth() : 0;
    if (d < depth) break;
    prev = cur;
    cur = cur->next;
  }
  // Insert after prev (never null here: the run has at least one listener
  // before cur, or cur is the run's first and prev its predecessor).
  if (prev) {
    l->next = prev->next;
    prev->next = l;
  } else {
    l->next = m_head;
    m_head = l;
  }
  if (!l->next) m_tail = l;
  return true;
}

EventHandler::Listener* EventHandler::__findListener(Object* receiver, const Class* eventClass,
                                                     EventThunk fn) const {
  for (Listener* l = m_head; l; l = l->next)
    if (l->receiver.get() == receiver && l->eventClass == eventClass && l->func == fn) return l;
  return nullptr;
}

void EventHandler::__removeListener(Listener* listener) {
  if (!listener) return;
  Listener* prev = nullptr;
  Listener* cur = m_head;
  while (cur && cur != listener) {
    prev = cur;
    cur = cur->next;
  }
  if (!cur) return;  // not one of ours
  for (ListenerIter* it = m_iter; it; it = it->next)
    if (it->listener == listener) it->listener = listener->next;
  if (prev)
    prev->next = listener->next;
  else
    m_head = listener->next;
  if (m_tail == listener) m_tail = prev;
  // A plain weak reference again, so clearing it does not come back here.
  listener->receiver.m_handler = nullptr;
  listener->receiver.m_listener = nullptr;
  listener->receiver.ClassRef::set(nullptr);
  delete listener;
}

void EventHandler::removeListeners(Object* receiver, const Class* eventClass, EventThunk fn) {
  Listener* l = m_head;
  while (l) {
    Listener* next = l->next;
    if (l->receiver.get() == receiver && (!eventClass || l->eventClass == eventClass) && (!fn || l->func == fn))
      __removeListener(l);
    l = next;
  }
}

int EventHandler::getListenerCount() const {
  int n = 0;
  for (Listener* l = m_head; l; l = l->next) ++n;
  return n;
}

e_evResult EventHandler::_dispatchEvent(const Event* event) {
  if (!event || !m_owner) return EV_RESULT_NONE;
  ClassPtr<Object> owner(m_owner);
  const Class* evClass = event->getClass();
  // This walk's cursor lives on the stack, chained to any outer walk's, so
  // listener removal can move every running cursor past the removed one.
  ListenerIter it{m_head, m_iter, nullptr};
  m_iter = &it;
  bool handled = false;
  while (Listener* l = it.listener) {
    it.listener = l->next;
    Object* receiver = l->receiver.get();
    if (receiver && l->func && evClass->isA(l->eventClass)) {
      // Whether the receiver survives the call: its death clears it.calling
      // (while it has listeners here; without any there is nothing to skip).
      it.calling = receiver;
      if (l->func(receiver, event) == EV_RESULT_HANDLED) {
        handled = true;
        if (!owner) return EV_RESULT_HANDLED;  // the handler died with its owner
        if (it.calling) {
          while (it.listener && it.listener->receiver.get() == receiver) it.listener = it.listener->next;
        }
      }
      it.calling = nullptr;
    }
    if (!owner) return handled ? EV_RESULT_HANDLED : EV_RESULT_NONE;
  }
  m_iter = it.next;
  return handled ? EV_RESULT_HANDLED : EV_RESULT_NONE;
}

void EventHandler::_postEvent(Object* owner, Event* event, evResult* result) {
  if (!event) return;
  if (EventQueue* q = EventQueue::s_appQueue) {
    q->_postEvent(owner, this, event, result);
    return;
  }
  event->destroy();
}
