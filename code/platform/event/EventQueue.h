// The application's queue of posted events: any thread posts, the main thread
// delivers them once per frame through their emitters' listener registries.
#pragma once

#include "platform/object/ClassRef.h"
#include "platform_linux/Mutex.h"

class Event;
class EventHandler;
struct evResult;

class EventQueue {
  HX_MEMORY_CATEGORY(MEM_MAIN)
public:
  EventQueue();
  // Deletes every event still queued (undelivered) and its record.
  ~EventQueue();
  EventQueue(const EventQueue&) = delete;
  EventQueue& operator=(const EventQueue&) = delete;

  // Appends a record; the queue owns the event from now on. The emitter is
  // held weakly: an event whose emitter dies before the flush is not delivered.
  // result may be null; its processed flag is set once the event is delivered.
  void _postEvent(Object* owner, EventHandler* handler, Event* event, evResult* result);

  // Delivers every record in posting order, including records posted by
  // listeners during the flush, then deletes the events. Main thread only.
  void flushEvents();

  // Number of records waiting (for diagnostics and tests).
  int pending();

  // The application's queue: posting goes here when it is set. The owner that
  // creates the queue installs it and clears it before deleting it;
  // Application::eventQueue refers to this slot.
  static EventQueue* s_appQueue;

private:
  struct Record {
    HX_MEMORY_CATEGORY(MEM_MAIN)
  public:
    ClassPtr<Object> owner;
    EventHandler* handler;
    Event* event;
    evResult* result;
    Record* next;
  };

  Record* m_head;
  Record* m_tail;
  Mutex m_mutex;
};
