// Posted events: delivered once per flush with their result slots, dropped
// when the emitter died, and deleted when no queue exists.
// Thread-checked: a case here starts a thread (see tw_test in cmake/Tarnwick.cmake).
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "platform/event/EventQueue.h"
#include "platform/event/GlobalEventManager.h"
#include "platform/event/cvtEventFunc.h"

// Checks events that are posted for later rather than dispatched at once. _postEvent() hands over
// a heap event with an optional result slot, the queue in EventQueue::s_appQueue keeps it, and
// flushEvents() delivers it to the emitter's listeners. ttQueuedEvent counts its live objects,
// which shows whether events were deleted after delivery, after being skipped, or with no queue at
// all. The remaining tests cover the global event manager, which dispatches directly, and the
// converter between event functions and text.
class ttQueuedEvent : public Event {
  HX_CLASS(ttQueuedEvent)
public:
  ttQueuedEvent() { ++s_alive; }
  explicit ttQueuedEvent(int v) : value(v) { ++s_alive; }
  ~ttQueuedEvent() override { --s_alive; }
  int value = 0;
  // Atomic because the thread test constructs events in four threads at a time.
  static std::atomic<int> s_alive;
};
std::atomic<int> ttQueuedEvent::s_alive{0};
HX_CLASS_IMPL(ttQueuedEvent, Event) {}

class ttQueueEmitter : public Object, public EventHandler {
  HX_CLASS(ttQueueEmitter)
public:
  ttQueueEmitter() : EventHandler(this) {}
};
HX_CLASS_IMPL(ttQueueEmitter, Object) {}

class ttQueueReceiver : public Object {
  HX_CLASS(ttQueueReceiver)
public:
  e_evResult onQueued(const ttQueuedEvent* e) {
    seen.push_back(e->value);
    // Posts from inside the flush: 1 leads to 2 and 2 to 3, where the chain stops.
    if (repost && e->value < 3) emitter->_postEvent(emitter, new ttQueuedEvent(e->value + 1));
    return handle ? EV_RESULT_HANDLED : EV_RESULT_NONE;
  }
  e_evResult _selectAll(const Event*) { return EV_RESULT_HANDLED; }
  std::vector<int> seen;
  bool repost = false;
  bool handle = true;
  ttQueueEmitter* emitter = nullptr;
};
HX_CLASS_IMPL(ttQueueReceiver, Object) {
  REG_EVENT_FUNC("_selectAll", Event, &ttQueueReceiver::_selectAll);
}

namespace {

class Queue : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(Namespace::initialize());
    queue = new EventQueue;
    EventQueue::s_appQueue = queue;
  }
  void TearDown() override {
    // Posting finds the queue through this pointer, so it is cleared before the queue is deleted.
    EventQueue::s_appQueue = nullptr;
    delete queue;
    // Checked after the delete, which also removes events still waiting; any other count means an
    // event leaked or was deleted twice.
    EXPECT_EQ(ttQueuedEvent::s_alive, 0);
  }
  EventQueue* queue;
};

TEST_F(Queue, PostedEventsWaitForTheFlush) {
  ttQueueEmitter em;
  ttQueueReceiver r;
  em.addListener<&ttQueueReceiver::onQueued>(&r);
  // The queue writes to the slot during the flush, so it must live until then. The second post
  // shows that it may be left out.
  evResult slot;
  em._postEvent(&em, new ttQueuedEvent(1), &slot);
  em._postEvent(&em, new ttQueuedEvent(2));
  EXPECT_TRUE(r.seen.empty());
  EXPECT_EQ(queue->pending(), 2);
  queue->flushEvents();
  EXPECT_EQ(r.seen, (std::vector<int>{1, 2}));
  EXPECT_TRUE(slot.processed);
  EXPECT_EQ(slot.result, EV_RESULT_HANDLED);
  EXPECT_EQ(queue->pending(), 0);
  queue->flushEvents();  // delivered once only
  EXPECT_EQ(r.seen.size(), 2u);
}

TEST_F(Queue, EventsPostedDuringTheFlushAreNotLost) {
  ttQueueEmitter em;
  ttQueueReceiver r;
  r.repost = true;
  r.emitter = &em;
  em.addListener<&ttQueueReceiver::onQueued>(&r);
  em._postEvent(&em, new ttQueuedEvent(1));
  queue->flushEvents();
  // A single flush delivers the whole chain, including events posted while it runs.
  EXPECT_EQ(r.seen, (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(queue->pending(), 0);
}

TEST_F(Queue, DeadEmitterSkipsDeliveryAndUndeliveredEventsAreDeleted) {
  ttQueueEmitter* em = new ttQueueEmitter;
  ttQueueReceiver r;
  em->addListener<&ttQueueReceiver::onQueued>(&r);
  evResult slot;
  em->_postEvent(em, new ttQueuedEvent(1), &slot);
  // The emitter dies between post and flush, so the event must be dropped without touching it, and
  // the slot stays unprocessed.
  em->destroy();
  queue->flushEvents();
  EXPECT_FALSE(slot.processed);
  EXPECT_TRUE(r.seen.empty());
  // Left in the queue at its end: deleted with it (checked in TearDown).
  ttQueueEmitter em2;
  em2._postEvent(&em2, new ttQueuedEvent(5));
  // Only the new event is alive: the flush already deleted the one whose emitter had died.
  EXPECT_EQ(ttQueuedEvent::s_alive, 1);
}

TEST_F(Queue, PostingFromOtherThreads) {
  ttQueueEmitter em;
  ttQueueReceiver r;
  r.handle = false;
  em.addListener<&ttQueueReceiver::onQueued>(&r);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&em] {
      // The threads only post. Delivery appends to a plain vector and happens in the flush on this
      // thread, after the join. The order between threads is open, so only the total of 4 * 250 is
      // checked.
      for (int i = 0; i < 250; ++i) em._postEvent(&em, new ttQueuedEvent(i));
    });
  for (std::thread& t : threads) t.join();
  queue->flushEvents();
  EXPECT_EQ(r.seen.size(), 1000u);
}

TEST(QueueAbsent, EventIsDeletedWithoutDelivery) {
  ASSERT_TRUE(Namespace::initialize());
  ASSERT_EQ(EventQueue::s_appQueue, nullptr);
  ttQueueEmitter em;
  ttQueueReceiver r;
  em.addListener<&ttQueueReceiver::onQueued>(&r);
  evResult slot;
  em._postEvent(&em, new ttQueuedEvent(1), &slot);
  // There is no queue to hold the event, so _postEvent() itself must have deleted it.
  EXPECT_EQ(ttQueuedEvent::s_alive, 0);
  EXPECT_FALSE(slot.processed);
  EXPECT_TRUE(r.seen.empty());
}

TEST(GlobalEvents, ManagerLifeCycleAndDelivery) {
  ASSERT_TRUE(Namespace::initialize());
  EXPECT_EQ(GlobalEventManager::Dispatch(nullptr), EV_RESULT_NONE);
  EXPECT_TRUE(GlobalEventManager::Initialize());
  GlobalEventManager* m = GlobalEventManager::__s_mgr;
  ASSERT_NE(m, nullptr);
  // A second call succeeds as well and keeps the existing manager, with any listeners it has.
  EXPECT_TRUE(GlobalEventManager::Initialize());
  EXPECT_EQ(GlobalEventManager::__s_mgr, m);
  ttQueueReceiver r;
  m->addListener<&ttQueueReceiver::onQueued>(&r);
  // Lives on the stack: Dispatch() delivers during the call and does not take ownership as posting
  // does.
  ttQueuedEvent ev(7);
  EXPECT_EQ(GlobalEventManager::Dispatch(&ev), EV_RESULT_HANDLED);
  EXPECT_EQ(r.seen, std::vector<int>{7});
  EXPECT_TRUE(GlobalEventManager::Shutdown());
  EXPECT_EQ(GlobalEventManager::__s_mgr, nullptr);
  EXPECT_EQ(r.getFirstRef(), nullptr);
}

TEST(EventFuncConverter, WriteReadRoundTrip) {
  ASSERT_TRUE(Namespace::initialize());
  const EventFunction* fn = ttQueueReceiver::s_typeInfo.findEventFunction("_selectAll");
  ASSERT_NE(fn, nullptr);
  void* slot = cvt_EventFunc.alloc(MEM_OBJECT);
  ASSERT_NE(slot, nullptr);
  // A slot holds a pointer to an EventFunction, so copy() is given the address of such a pointer.
  cvt_EventFunc.copy(slot, &fn);
  unsigned char* text = nullptr;
  EXPECT_TRUE(cvt_EventFunc.write(MEM_TEMP, &text, slot));
  ASSERT_NE(text, nullptr);
  EXPECT_STREQ(reinterpret_cast<char*>(text), "ttQueueReceiver::_selectAll");
  void* back = cvt_EventFunc.alloc(MEM_OBJECT);
  EXPECT_TRUE(cvt_EventFunc.read(back, text));
  EXPECT_EQ(cvt_EventFunc.compare(back, slot), 0);
  EXPECT_EQ(*static_cast<const EventFunction**>(back), fn);
  // write() allocated the text from the pool it was given, so it is freed from that same pool.
  MemoryManager::Free(MEM_TEMP, text);
  // Failures store null and answer false.
  const char* bad[] = {"ttQueueReceiver::nothing", "NoSuchClass::_selectAll", "noColons", "ttQueueReceiver:_selectAll"};
  for (const char* b : bad) {
    SCOPED_TRACE(b);
    // On the first pass back still holds fn from the successful read, so the null below proves
    // that a failed read overwrites it.
    EXPECT_FALSE(cvt_EventFunc.read(back, reinterpret_cast<const unsigned char*>(b)));
    EXPECT_EQ(*static_cast<const EventFunction**>(back), nullptr);
  }
  EXPECT_EQ(cvt_EventFunc.compare(back, slot), -1);
  // An empty slot writes no text.
  EXPECT_TRUE(cvt_EventFunc.write(MEM_TEMP, &text, back));
  // text still held the address of the freed string, so the null can only come from write().
  EXPECT_EQ(text, nullptr);
  cvt_EventFunc.free(MEM_OBJECT, slot);
  cvt_EventFunc.free(MEM_OBJECT, back);
  EXPECT_STREQ(cvt_EventFunc.getName(), "EventFunc");
}

}  // namespace
