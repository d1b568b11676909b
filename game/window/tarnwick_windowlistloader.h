// The loader thread of a list window: one background thread per window that
// walks slow data and appends one record per list row to a queue guarded by a
// recursive mutex; the window's frame update takes at most one record a frame
// and builds or attaches its row.
#pragma once

#include <atomic>

#include "platform_linux/Mutex.h"
#include "platform_linux/Thread.h"

namespace Tarnwick {

// Record: any type with a `Record* next` link, freed with delete.
template <class Record>
class WindowListLoader {
public:
  typedef int (*Body)(void* window);

  WindowListLoader() : m_head(nullptr), m_tail(nullptr), m_stop(false) {}
  // Asks a living thread to stop, joins it and frees every queued record.
  ~WindowListLoader() { reset(); }
  WindowListLoader(const WindowListLoader&) = delete;
  WindowListLoader& operator=(const WindowListLoader&) = delete;

  // Frame thread: starts `body(window)` on a new thread. A thread of an
  // earlier start that still has its handle is first asked to stop and
  // joined, and the records it queued are freed, so that one handle never
  // replaces another. False when the thread could not be created (nothing
  // is then ever queued).
  bool start(Body body, void* window) {
    reset();
    return m_thread.startLoad(body, window) == 0;
  }
  // Loader thread: whether the window asked the walk to end early.
  bool stopRequested() const { return m_stop.load(std::memory_order_acquire); }
  // Frame thread: stop request, join, queued records freed, stop cleared.
  void reset() {
    m_stop.store(true, std::memory_order_release);
    join();
    clear();
    m_stop.store(false, std::memory_order_release);
  }
  void requestStop() { m_stop.store(true, std::memory_order_release); }
  // Joins the thread when it has a handle (blocking until its body ends);
  // true when no handle is left.
  bool join() { return !m_thread.hasHandle() || m_thread.join(); }
  // Joins only a thread that has finished its body; true when this call
  // joined it.
  bool joinIfFinished() {
    return m_thread.hasHandle() && !m_thread.isRunning() && m_thread.join();
  }
  bool hasThread() const { return m_thread.hasHandle(); }
  bool isRunning() const { return m_thread.isRunning(); }

  // Loader thread: appends a complete record (its link is cleared here).
  void append(Record* record) {
    record->next = nullptr;
    MutexLock lock(m_lock);
    if (m_tail) m_tail->next = record;
    m_tail = record;
    if (!m_head) m_head = record;
  }
  // Frame thread: unlinks the oldest record (the caller owns it), or null.
  Record* take() {
    MutexLock lock(m_lock);
    Record* r = m_head;
    if (r) m_head = r->next;
    if (!m_head) m_tail = nullptr;
    if (r) r->next = nullptr;
    return r;
  }
  // Frees every queued record without building its row.
  void clear() {
    while (Record* r = take()) delete r;
  }
  bool isEmpty() {
    MutexLock lock(m_lock);
    return m_head == nullptr;
  }

private:
  Thread m_thread;
  Mutex m_lock;
  Record* m_head;
  Record* m_tail;
  std::atomic<bool> m_stop;
};

}  // namespace Tarnwick
