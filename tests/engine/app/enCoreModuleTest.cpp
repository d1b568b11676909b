// The core module's frame: the application's queued events are delivered
// before any child runs, module children run in order (others are skipped),
// a failing child ends the frame, and termination destroys the contexts.
#include <gtest/gtest.h>

#include <string>

#include "engine/app/enCoreModule.h"
#include "engine/context/enContext.h"
#include "platform/event/EventHandler.h"
#include "platform/event/EventQueue.h"
#include "platform/object/objVariable.h"
#include "platform/reflect/Namespace.h"
#include "platform/reflect/Register.h"

namespace {

// These cases drive an enCoreModule directly, without the application around it. The fixture puts
// its own queue in place of EventQueue::s_appQueue, so events posted by a handler wait there until
// the module's frame delivers them. Child modules and the event sink both append to this one
// string, so a single comparison shows who ran and in which order. SetUp empties it before each
// case.
std::string g_journal;

// A child module that writes its name to the journal and answers as told.
class JournalModule : public Module {
  HX_CLASS(JournalModule)
public:
  bool _doExecute() const override { return execute; }
  bool _execute(float) override {
    g_journal += getName();
    g_journal += ";";
    // The answer is copied out first, since destroy() may end this object's life and its members
    // must not be read after it.
    const bool r = result;
    if (selfDestroy) destroy();
    return r;
  }
  bool execute = true;
  bool result = true;
  bool selfDestroy = false;
};

// Receives the posted event.
class EventSink : public Object {
  HX_CLASS(EventSink)
public:
  e_evResult onEvent(const Event*) {
    g_journal += "event;";
    return EV_RESULT_HANDLED;
  }
};

}  // namespace

HX_CLASS_IMPL(JournalModule, Module) {}
HX_CLASS_IMPL(EventSink, Object) {}

namespace {

class CoreModuleTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(Namespace::initialize());
    g_journal.clear();
    m_savedQueue = EventQueue::s_appQueue;
    EventQueue::s_appQueue = &m_queue;
    m_core = new enCoreModule();
  }
  void TearDown() override {
    // The module goes while the test queue is still installed. The static pointer is put back
    // before m_queue, a member of the fixture, disappears.
    if (m_core) m_core->destroy();
    EventQueue::s_appQueue = m_savedQueue;
  }

  JournalModule* add(const char* name) {
    JournalModule* m = new JournalModule();
    m->_setName(name);
    // EXPECT rather than ASSERT: a fatal assertion returns without a value, which a function
    // returning a pointer does not allow.
    EXPECT_TRUE(m_core->_addChild(m, nullptr));
    return m;
  }

  EventQueue m_queue;
  EventQueue* m_savedQueue = nullptr;
  enCoreModule* m_core = nullptr;
};

TEST_F(CoreModuleTest, NamedUpdateThreadAndInitialisesWithoutStringVariables) {
  EXPECT_STREQ(m_core->getModuleName(), "UpdateThread");
  EXPECT_FALSE(m_core->_doExecute());
  EXPECT_TRUE(m_core->_isLogging());
  EXPECT_FALSE(File::valid(m_core->getStringVariables()));
  EXPECT_TRUE(m_core->_initialize());
}

TEST_F(CoreModuleTest, DeliversQueuedEventsBeforeItsChildrenRun) {
  add("A");
  EventSink sink;
  EventHandler emitter;
  emitter.setOwner(&sink);
  ASSERT_TRUE(emitter.addListener<&EventSink::onEvent>(&sink));
  emitter._postEvent(&sink, new Event());
  EXPECT_EQ(m_queue.pending(), 1);
  EXPECT_TRUE(m_core->_execute(1.0f / 30.0f));
  EXPECT_EQ(g_journal, "event;A;");
  EXPECT_EQ(m_queue.pending(), 0);
}

TEST_F(CoreModuleTest, RunsModuleChildrenInOrderAndSkipsTheRest) {
  add("A");
  objVariable* variable = new objVariable();
  variable->_setName("ContextFile");
  ASSERT_TRUE(m_core->_addChild(variable, nullptr));
  // The two ways to be passed over: the variable above is no module at all, and B is one that
  // answers false from _doExecute.
  add("B")->execute = false;
  add("C");
  EXPECT_TRUE(m_core->_execute(0.0f));
  EXPECT_EQ(g_journal, "A;C;");
}

TEST_F(CoreModuleTest, AChildThatDestroysItselfHandsOnToTheNext) {
  add("A")->selfDestroy = true;
  add("B");
  EXPECT_TRUE(m_core->_execute(0.0f));
  EXPECT_EQ(g_journal, "A;B;");
  // The journal is not cleared between the frames, so the second one adds only "B;" to "A;B;": A
  // is gone for good.
  EXPECT_TRUE(m_core->_execute(0.0f));
  EXPECT_EQ(g_journal, "A;B;B;");
}

TEST_F(CoreModuleTest, AFailingChildEndsTheFrame) {
  add("A")->result = false;
  add("B");
  EXPECT_FALSE(m_core->_execute(0.0f));
  EXPECT_EQ(g_journal, "A;");
}

TEST_F(CoreModuleTest, WithoutContextsItStillFlushesAndTerminates) {
  EventSink sink;
  EventHandler emitter;
  emitter.setOwner(&sink);
  emitter.addListener<&EventSink::onEvent>(&sink);
  emitter._postEvent(&sink, new Event());
  EXPECT_TRUE(m_core->_execute(0.0f));
  EXPECT_EQ(g_journal, "event;");
  EXPECT_TRUE(m_core->_terminate());
}

TEST_F(CoreModuleTest, TerminationDestroysTheContextsOnly) {
  add("A");
  enContext* ctx = new enContext();
  ASSERT_TRUE(m_core->_addChild(ctx, nullptr));  // not initialised on joining
  EXPECT_EQ(ctx->getGfxInterface(), nullptr);
  EXPECT_TRUE(m_core->_terminate());
  EXPECT_EQ(m_core->findChild<enContext>(), nullptr);
  // The plain module stays a child, so termination picks contexts by type and does not empty the
  // tree.
  EXPECT_NE(m_core->findChild<JournalModule>(), nullptr);
}

}  // namespace
