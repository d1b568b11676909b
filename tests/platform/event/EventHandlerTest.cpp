// Listener order, handled answers, nested dispatch, and listeners or emitters
// that go away during a dispatch.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/event/EventHandler.h"

// Checks the order in which an EventHandler calls its listeners and how a dispatch copes with
// changes made during it. Calls are grouped by receiver, in the order the receivers were first
// added; within a receiver the function for the most derived event class comes first. ttReceiver's
// functions go through note(), which writes to a log shared by the receivers of a test, and the
// test compares that log with the expected calls. An action set on a receiver runs inside its
// call, so a test can remove listeners, dispatch again or destroy objects in the middle of a walk.
class ttEvent : public Event {
  HX_CLASS(ttEvent)
public:
  int value = 0;
};
HX_CLASS_IMPL(ttEvent, Event) {}

// One level below ttEvent, so the three receiver functions cover three depths: Event, ttEvent and
// ttSubEvent.
class ttSubEvent : public ttEvent {
  HX_CLASS(ttSubEvent)
};
HX_CLASS_IMPL(ttSubEvent, ttEvent) {}

// Derives from Event but not from ttEvent, so of the receiver's functions only onAny accepts it.
class ttOtherEvent : public Event {
  HX_CLASS(ttOtherEvent)
};
HX_CLASS_IMPL(ttOtherEvent, Event) {}

class ttEmitter : public Object, public EventHandler {
  HX_CLASS(ttEmitter)
public:
  // Passes itself as the handler's owner. Object is the first base, so it is already constructed
  // at this point.
  ttEmitter() : EventHandler(this) {}
};
HX_CLASS_IMPL(ttEmitter, Object) {}

// A receiver whose functions log their calls and run an optional action.
class ttReceiver : public Object {
  HX_CLASS(ttReceiver)
public:
  // The receiver keeps only a pointer to the log, which must outlive it; with null the calls go
  // unrecorded.
  explicit ttReceiver(const char* name = "r", std::vector<std::string>* log = nullptr) : m_name(name), m_log(log) {}
  e_evResult onAny(const Event*) { return note("any", m_anyResult); }
  e_evResult onTt(const ttEvent*) { return note("tt", m_ttResult); }
  e_evResult onSub(const ttSubEvent*) { return note("sub", m_subResult); }
  e_evResult note(const char* what, e_evResult r) {
    if (m_log) m_log->push_back(std::string(m_name) + "." + what);
    if (m_action) {
      // The action is copied out and cleared before it runs. A nested dispatch that comes back
      // here then does not run it again, and the action may destroy the receiver, since what
      // executes is the local copy and only the parameter r is read afterwards.
      auto a = m_action;
      m_action = nullptr;  // once
      a(this);
    }
    return r;
  }
  const char* m_name;
  std::vector<std::string>* m_log;
  e_evResult m_anyResult = EV_RESULT_NONE, m_ttResult = EV_RESULT_NONE, m_subResult = EV_RESULT_NONE;
  std::function<void(ttReceiver*)> m_action;
};
HX_CLASS_IMPL(ttReceiver, Object) {
  REG_EVENT_FUNC("_onAny", Event, &ttReceiver::onAny);
}

namespace {

class Events : public ::testing::Test {
protected:
  void SetUp() override { ASSERT_TRUE(Namespace::initialize()); }
  std::vector<std::string> log;
};

TEST_F(Events, OrderByDepthAndHandledStopsOnlyThatReceiver) {
  // The second pass adds the same listeners in another order. Both times a is the first receiver
  // added, so its three functions stay ahead of b even where b's onAny was added before a's.
  for (int order = 0; order < 2; ++order) {
    SCOPED_TRACE(order);
    log.clear();
    ttEmitter* em = new ttEmitter;
    ttReceiver a("a", &log), b("b", &log);
    if (order == 0) {
      em->addListener<&ttReceiver::onAny>(&a);
      em->addListener<&ttReceiver::onAny>(&b);
      em->addListener<&ttReceiver::onTt>(&a);
      em->addListener<&ttReceiver::onSub>(&a);
    } else {
      em->addListener<&ttReceiver::onSub>(&a);
      em->addListener<&ttReceiver::onTt>(&a);
      em->addListener<&ttReceiver::onAny>(&b);
      em->addListener<&ttReceiver::onAny>(&a);
    }
    ttSubEvent sub;
    EXPECT_EQ(em->_dispatchEvent(&sub), EV_RESULT_NONE);
    std::vector<std::string> all = {"a.sub", "a.tt", "a.any", "b.any"};
    EXPECT_EQ(log, all);
    // An event of a base class reaches only the listeners it is-a.
    log.clear();
    ttEvent tt;
    em->_dispatchEvent(&tt);
    std::vector<std::string> base = {"a.tt", "a.any", "b.any"};
    EXPECT_EQ(log, base);
    // Answer 1 from the most specific function ends delivery to that receiver only.
    log.clear();
    a.m_subResult = EV_RESULT_HANDLED;
    // One handled answer is enough for the result, although b is called later and answers none.
    EXPECT_EQ(em->_dispatchEvent(&sub), EV_RESULT_HANDLED);
    std::vector<std::string> stopped = {"a.sub", "b.any"};
    EXPECT_EQ(log, stopped);
    em->destroy();
  }
}

TEST_F(Events, EqualDepthKeepsAdditionOrderAndFindAvoidsDuplicates) {
  ttEmitter em;
  ttReceiver a("a", &log);
  em.addListener<&ttReceiver::onTt>(&a);
  em.addListener<&ttReceiver::onAny>(&a);
  // This pair of function and receiver is already listed, so the count stays at 2.
  em.addUniqueListener<&ttReceiver::onTt>(&a);
  EXPECT_EQ(em.getListenerCount(), 2);
  EXPECT_NE(em.findListener<&ttReceiver::onTt>(&a), nullptr);
  EXPECT_EQ(em.findListener<&ttReceiver::onSub>(&a), nullptr);
  ttOtherEvent other;
  em._dispatchEvent(&other);
  EXPECT_EQ(log, std::vector<std::string>{"a.any"});
  em.removeListener<&ttReceiver::onAny>(&a);
  EXPECT_EQ(em.getListenerCount(), 1);
}

TEST_F(Events, ListenerRemovesItselfOrTheNext) {
  ttEmitter em;
  ttReceiver a("a", &log), b("b", &log), c("c", &log);
  em.addListener<&ttReceiver::onAny>(&a);
  em.addListener<&ttReceiver::onAny>(&b);
  em.addListener<&ttReceiver::onAny>(&c);
  // Removes the listener being called; the walk must still find its way on to b and c.
  a.m_action = [&](ttReceiver* self) { em.removeListener<&ttReceiver::onAny>(self); };
  ttEvent ev;
  em._dispatchEvent(&ev);
  EXPECT_EQ(log, (std::vector<std::string>{"a.any", "b.any", "c.any"}));
  EXPECT_EQ(em.getListenerCount(), 2);
  log.clear();
  // Removes the listener the walk would visit next, so c must not be called. The log starts with b
  // because a removed itself in the first dispatch.
  b.m_action = [&](ttReceiver*) { em.removeListener<&ttReceiver::onAny>(&c); };
  em._dispatchEvent(&ev);
  EXPECT_EQ(log, (std::vector<std::string>{"b.any"}));
  EXPECT_EQ(em.getListenerCount(), 1);
}

TEST_F(Events, NestedDispatchResumesTheOuterWalk) {
  ttEmitter em;
  ttReceiver a("a", &log), b("b", &log), c("c", &log);
  em.addListener<&ttReceiver::onAny>(&a);
  em.addListener<&ttReceiver::onAny>(&b);
  em.addListener<&ttReceiver::onAny>(&c);
  ttEvent ev;
  // b dispatches again; the outer walk then goes on with c.
  b.m_action = [&](ttReceiver*) {
    log.push_back("(");
    em._dispatchEvent(&ev);
    log.push_back(")");
  };
  em._dispatchEvent(&ev);
  EXPECT_EQ(log, (std::vector<std::string>{"a.any", "b.any", "(", "a.any", "b.any", "c.any", ")", "c.any"}));
  // Nested at the last listener: the outer walk of a nested walk is still restored.
  log.clear();
  // Here the nested walk changes the list as well: b takes itself out during the inner dispatch,
  // and the inner walk still goes on to c. Back outside, c was the last listener, so nothing
  // follows the closing bracket.
  c.m_action = [&](ttReceiver*) {
    log.push_back("(");
    b.m_action = [&](ttReceiver* self) { em.removeListener<&ttReceiver::onAny>(self); };
    em._dispatchEvent(&ev);
    log.push_back(")");
  };
  em._dispatchEvent(&ev);
  EXPECT_EQ(log, (std::vector<std::string>{"a.any", "b.any", "c.any", "(", "a.any", "b.any", "c.any", ")"}));
  EXPECT_EQ(em.getListenerCount(), 2);
}

TEST_F(Events, ReceiverDeathRemovesItsListeners) {
  ttEmitter em;
  ttReceiver* a = new ttReceiver("a", &log);
  ttReceiver b("b", &log);
  em.addListener<&ttReceiver::onAny>(a);
  em.addListener<&ttReceiver::onTt>(a);
  em.addListener<&ttReceiver::onAny>(&b);
  // Both of a's listeners go with it, leaving only b's.
  a->destroy();
  EXPECT_EQ(em.getListenerCount(), 1);
  ttEvent ev;
  em._dispatchEvent(&ev);
  EXPECT_EQ(log, std::vector<std::string>{"b.any"});
  // A receiver that destroys itself during its own call.
  ttReceiver* d = new ttReceiver("d", &log);
  em.addListener<&ttReceiver::onTt>(d);
  em.addListener<&ttReceiver::onAny>(d);
  // The answer must survive the receiver: d is gone when its call returns, yet the dispatch still
  // reports it as handled. b comes first because it was added earlier, even though its event class
  // is less specific.
  d->m_ttResult = EV_RESULT_HANDLED;
  d->m_action = [](ttReceiver* self) { self->destroy(); };
  log.clear();
  EXPECT_EQ(em._dispatchEvent(&ev), EV_RESULT_HANDLED);
  EXPECT_EQ(log, (std::vector<std::string>{"b.any", "d.tt"}));
  EXPECT_EQ(em.getListenerCount(), 1);
}

TEST_F(Events, EmitterDeathEndsTheDispatch) {
  ttEmitter* em = new ttEmitter;
  ttReceiver a("a", &log), b("b", &log);
  em->addListener<&ttReceiver::onAny>(&a);
  em->addListener<&ttReceiver::onAny>(&b);
  // The emitter dies while its own dispatch is on the stack; the walk must notice this and stop
  // before b.
  a.m_action = [&](ttReceiver*) { em->destroy(); };
  ttEvent ev;
  EXPECT_EQ(em->_dispatchEvent(&ev), EV_RESULT_NONE);
  EXPECT_EQ(log, std::vector<std::string>{"a.any"});
  EXPECT_EQ(a.getFirstRef(), nullptr);  // the dead handler's listeners let go
  EXPECT_EQ(b.getFirstRef(), nullptr);
}

TEST_F(Events, HandlerWithoutOwnerCallsNobody) {
  EventHandler h;
  ttReceiver a("a", &log);
  // Added through the untyped call, with the function looked up by its registered name. A matching
  // listener is thus in place, and only the missing owner keeps it from being called.
  h.__addListener(&a, &Event::s_typeInfo, ttReceiver::s_typeInfo.findEventFunction("_onAny")->func);
  ttEvent ev;
  EXPECT_EQ(h._dispatchEvent(&ev), EV_RESULT_NONE);
  EXPECT_TRUE(log.empty());
}

}  // namespace
