// The listener registry of an emitting object: listeners by receiver and
// event class, delivery at once or through the application's queue. Receivers
// are held weakly; a listener whose receiver dies disappears by itself.
#pragma once

#include <type_traits>

#include "platform/event/Event.h"
#include "platform/object/Object.h"

class EventHandler {
public:
  struct Listener;

  // The weak reference of a listener to its receiver: when the receiver is
  // destroyed, the reference is cleared and removes its listener.
  class HandlerPtr : public ClassRef {
  public:
    HandlerPtr() : m_listener(nullptr), m_handler(nullptr) {}
    void set(Object* o) override;

  private:
    friend class EventHandler;
    Listener* m_listener;
    EventHandler* m_handler;
  };

  struct Listener {
    HX_MEMORY_CATEGORY(MEM_OBJECT)
  public:
    HandlerPtr receiver;
    const Class* eventClass;
    EventThunk func;
    Listener* next;
  };

  // The walk position of a running dispatch; nested dispatches on the same
  // handler chain through next (innermost first). calling is the receiver
  // being called, cleared when that receiver dies during the call.
  struct ListenerIter {
    Listener* listener;
    ListenerIter* next;
    Object* calling;
  };

  // owner: the emitting object (a handler without one dispatches nothing).
  explicit EventHandler(Object* owner = nullptr)
      : m_head(nullptr), m_tail(nullptr), m_iter(nullptr), m_owner(owner) {}
  // Removes every listener.
  virtual ~EventHandler();
  EventHandler(const EventHandler&) = delete;
  EventHandler& operator=(const EventHandler&) = delete;

  void setOwner(Object* owner) { m_owner = owner; }
  Object* getOwner() const { return m_owner; }

  // Adds a listener (no duplicate check): within the receiver's listeners it
  // stands after those of deeper or equal event classes. Always true.
  bool __addListener(Object* receiver, const Class* eventClass, EventThunk fn);
  // The first listener with that receiver, event class and function; null when none.
  Listener* __findListener(Object* receiver, const Class* eventClass, EventThunk fn) const;
  // Removes a listener of this handler; running dispatches skip past it.
  void __removeListener(Listener* listener);
  // Removes every listener of the receiver (all of them when null class and fn)
  // matching the event class and function when those are given.
  void removeListeners(Object* receiver, const Class* eventClass = nullptr, EventThunk fn = nullptr);

  // Delivers the event at once to every listener whose event class the event
  // is; 1 when some receiver answered 1, else 0. Listeners may add or remove
  // listeners, dispatch again or destroy the receiver or the emitter.
  e_evResult _dispatchEvent(const Event* event);
  // Queues the event for the next flush (owner: the emitting object); the
  // queue owns it. Without an application queue the event is deleted at once.
  void _postEvent(Object* owner, Event* event, evResult* result = nullptr);

  // Typed front ends: F is &X::fn taking a pointer to an event class (whose
  // record is the listener's event class) and answering e_evResult.
  template <auto F, class R>
  bool addListener(R* receiver) {
    typedef typename FnTraits<decltype(F)>::cls X;
    typedef typename FnTraits<decltype(F)>::event E;
    static_assert(std::is_base_of_v<X, R>, "the receiver must have the function");
    return __addListener(static_cast<Object*>(receiver), &E::s_typeInfo, &hxReg::eventThunk<X, F>);
  }
  template <auto F, class R>
  Listener* findListener(R* receiver) const {
    typedef typename FnTraits<decltype(F)>::cls X;
    typedef typename FnTraits<decltype(F)>::event E;
    return __findListener(static_cast<Object*>(receiver), &E::s_typeInfo, &hxReg::eventThunk<X, F>);
  }
  // Adds F unless the same listener exists already.
  template <auto F, class R>
  bool addUniqueListener(R* receiver) {
    return findListener<F>(receiver) ? true : addListener<F>(receiver);
  }
  template <auto F, class R>
  void removeListener(R* receiver) {
    if (Listener* l = findListener<F>(receiver)) __removeListener(l);
  }
  // A registered event function (Class::GetEventFunction, "EventFunc" values).
  bool addListener(Object* receiver, const EventFunction* fn) {
    return fn ? __addListener(receiver, fn->eventClass, fn->func) : false;
  }

  Listener* getFirstListener() const { return m_head; }
  int getListenerCount() const;

private:
  template <class F>
  struct FnTraits;
  template <class C, class A>
  struct FnTraits<e_evResult (C::*)(A)> {
    typedef C cls;
    typedef std::remove_cv_t<std::remove_pointer_t<A>> event;
  };

  Listener* m_head;
  Listener* m_tail;
  ListenerIter* m_iter;
  Object* m_owner;
};
