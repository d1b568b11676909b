// Posted events: appended under the queue's lock from any thread, delivered
// once per frame on the main thread.
#include "platform/event/EventQueue.h"

#include "platform/event/EventHandler.h"

EventQueue* EventQueue::s_appQueue = nullptr;

EventQueue::EventQueue() : m_head(nullptr), m_tail(nullptr) {}

EventQueue::~EventQueue() {
  MutexLock lock(m_mutex);
  while (Record* r = m_head) {
    m_head = r->next;
    if (r->event) r->event->destroy();
    delete r;
  }
  m_tail = nullptr;
  if (s_appQueue == this) s_appQueue = nullptr;
}

void EventQueue::_postEvent(Object* owner, EventHandler* handler, Event* event, evResult* result) {
  if (!event) return;
  Record* r = new Record;
  if (!r) {
    // Out of memory: the event cannot be delivered; it is ours, so end it.
    event->destroy();
    return;
  }
  r->handler = handler;
  r->event = event;
  r->result = result;
  r->next = nullptr;
  MutexLock lock(m_mutex);
  r->owner.set(owner);
  if (m_tail)
    m_tail->next = r;
  else
    m_head = r;
  m_tail = r;
}

void EventQueue::flushEvents() {
  MutexLock lock(m_mutex);
  // Records posted while delivering are appended and delivered in this flush.
  while (Record* r = m_head) {
    m_head = r->next;
    if (!m_head) m_tail = nullptr;
    if (r->owner && r->handler) {
      e_evResult res = r->handler->_dispatchEvent(r->event);
      if (r->result) {
        r->result->result = res;
        r->result->processed = true;
      }
    }
    if (r->event) r->event->destroy();
    delete r;
  }
}

int EventQueue::pending() {
  MutexLock lock(m_mutex);
  int n = 0;
  for (Record* r = m_head; r; r = r->next) ++n;
  return n;
}
