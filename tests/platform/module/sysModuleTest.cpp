// The frame state machine of the root module and the module life cycle in the tree.
// Thread-checked: a case here starts a thread (see tw_test in cmake/Tarnwick.cmake).
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/module/ThreadModule.h"
#include "platform/module/sysModule.h"

// Drives the root module's frame states and the life cycle of modules in the tree with small
// modules that count their calls and fail on request. A root module goes from initialising through
// running to terminating, one step for each singleFrame call, or in a loop through start and
// startThread. Modules in a tree initialise when added and terminate when removed. The thread
// tests read what the other thread wrote through atomics or after waiting for it.
class ttSys : public sysModule {
  HX_CLASS(ttSys)
public:
  ttSys() : sysModule("ttSys") {}
  bool _initialize() override {
    ++inits;
    // The default of -1 leaves the state alone; a value from 0 up sets the state from inside the
    // initialisation.
    if (initSetsState >= 0) setFrameState(initSetsState);
    return initResult;
  }
  bool _execute(float) override {
    ranOn = Thread::currentId();
    ++executes;
    // Fails on the call whose number equals executeUntil: with 3, calls 1 and 2 return true and
    // call 3 returns false.
    return executes < executeUntil;
  }
  bool _terminate() override {
    ++terminates;
    // With failTerminates at 2 the first two calls fail and the third succeeds; at 0 the first one
    // succeeds.
    return terminates > failTerminates;
  }
  int inits = 0, terminates = 0;
  // Atomic because a loop thread counts up while the test thread polls the value.
  std::atomic<int> executes{0};
  std::atomic<unsigned> ranOn{0};
  bool initResult = true;
  int initSetsState = -1;
  int executeUntil = 1000;
  int failTerminates = 0;
};
HX_CLASS_IMPL_EX(ttSys, "ttSys", nullptr, &sysModule::s_typeInfo, HX_NO_ALLOC, 0) {}

class ttModule : public Module {
  HX_CLASS(ttModule)
public:
  explicit ttModule(const char* name = "ttModule") : Module(name) {}
  bool _doExecute() const override { return true; }
  bool _initialize() override {
    ++inits;
    // The base initialisation is skipped when a failure is asked for, but the call has been
    // counted by then.
    return initResult && Module::_initialize();
  }
  bool _terminate() override {
    ++terminates;
    return terminateResult;
  }
  int inits = 0, terminates = 0;
  bool initResult = true, terminateResult = true;
};
HX_CLASS_IMPL_EX(ttModule, "ttModule", nullptr, &Module::s_typeInfo, HX_NO_ALLOC, 0) {}

class ttThreadModule : public ThreadModule {
  HX_CLASS(ttThreadModule)
public:
  ttThreadModule() : ThreadModule("ttThread") {}
  bool _execute(float s) override {
    ranOn = Thread::currentId();
    total += s;
    return true;
  }
  // Not atomic, so the test thread may read it only when the worker is known to have finished its
  // step.
  float total = 0;
  std::atomic<unsigned> ranOn{0};
};
HX_CLASS_IMPL_EX(ttThreadModule, "ttThreadModule", nullptr, &ThreadModule::s_typeInfo, HX_NO_ALLOC, 0) {}

namespace {

class Modules : public ::testing::Test {
protected:
  // Runs before each test in the same process, so repeated initialisation has to succeed too.
  void SetUp() override { ASSERT_TRUE(Namespace::initialize()); }
};

TEST_F(Modules, FirstFrameOnlyInitialises) {
  ttSys* s = new ttSys;
  // Starts as true to show that singleFrame clears it and does not merely leave it alone.
  bool done = true;
  EXPECT_TRUE(s->singleFrame(done));
  EXPECT_FALSE(done);
  EXPECT_EQ(s->inits, 1);
  EXPECT_EQ(s->executes, 0);
  EXPECT_EQ(s->getFrameState(), sysModule::FRAME_RUN);
  EXPECT_TRUE(s->singleFrame(done));
  EXPECT_EQ(s->executes, 1);
  EXPECT_TRUE(s->singleFrame(done));
  EXPECT_EQ(s->executes, 2);
  EXPECT_EQ(s->inits, 1);
  EXPECT_EQ(s->terminates, 0);
  s->destroy();
}

TEST_F(Modules, FailuresTerminateOnTheNextCall) {
  struct Case {
    const char* name;
    bool initResult;
    int executeUntil;
    int callsBeforeDone;  // calls that return done == false
    int executes;
  };
  static const Case kCases[] = {
      {"failed initialise", false, 1000, 1, 0},
      {"failed first frame", true, 1, 2, 1},
      {"failed third frame", true, 3, 4, 3},
  };
  // In the last row, call 1 initialises, calls 2 to 4 execute and the third frame fails. That call
  // still returns true with done false; call 5 then terminates and sets done.
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    ttSys* s = new ttSys;
    s->initResult = c.initResult;
    s->executeUntil = c.executeUntil;
    bool done = false;
    for (int i = 0; i < c.callsBeforeDone; ++i) {
      EXPECT_TRUE(s->singleFrame(done));
      EXPECT_FALSE(done);
      EXPECT_EQ(s->terminates, 0);
    }
    EXPECT_TRUE(s->singleFrame(done));
    EXPECT_TRUE(done);
    EXPECT_EQ(s->terminates, 1);
    EXPECT_EQ(s->executes, c.executes);
    EXPECT_EQ(s->inits, 1);
    s->destroy();
  }
}

TEST_F(Modules, FailedTerminateIsRetriedAndRunsOnceOnSuccess) {
  ttSys* s = new ttSys;
  s->initResult = false;
  s->failTerminates = 2;
  bool done = false;
  s->singleFrame(done);
  // A false result means that the termination failed. The state stays the same, so the next call
  // tries again, and done is set only by the third attempt.
  EXPECT_FALSE(s->singleFrame(done));
  EXPECT_FALSE(done);
  EXPECT_FALSE(s->singleFrame(done));
  EXPECT_TRUE(s->singleFrame(done));
  EXPECT_TRUE(done);
  EXPECT_EQ(s->terminates, 3);
  s->destroy();
}

TEST_F(Modules, StateSetDuringInitialiseIsKept) {
  ttSys* s = new ttSys;
  s->initSetsState = sysModule::FRAME_TERMINATE;
  bool done = false;
  EXPECT_TRUE(s->singleFrame(done));
  // A successful initialisation normally leads to FRAME_RUN. A state chosen inside it must not be
  // overwritten, so no frame is executed here.
  EXPECT_EQ(s->getFrameState(), sysModule::FRAME_TERMINATE);
  EXPECT_TRUE(s->singleFrame(done));
  EXPECT_TRUE(done);
  EXPECT_EQ(s->executes, 0);
  s->destroy();
}

TEST_F(Modules, BlockingAndThreadedLoops) {
  ttSys* s = new ttSys;
  s->executeUntil = 5;
  // Blocks this thread until the fifth frame fails and the termination succeeds, which gives 0.
  EXPECT_EQ(s->start(), 0);
  EXPECT_EQ(s->executes, 5);
  EXPECT_EQ(s->terminates, 1);
  s->destroy();

  ttSys* f = new ttSys;
  f->executeUntil = 2;
  f->failTerminates = 1;
  // Here the termination itself fails, and start reports that with 1.
  EXPECT_EQ(f->start(), 1);
  f->destroy();

  // On its own thread: runs until destroy asks it to terminate, then joins.
  ttSys* t = new ttSys;
  ASSERT_EQ(t->startThread(), 0);
  while (t->executes < 3) std::this_thread::yield();
  t->destroy();
}

TEST_F(Modules, ModulesInitialiseOnAddAndTerminateOnRemove) {
  objNamedTree* root = new objNamedTree("root");
  ttModule* m = new ttModule;
  EXPECT_TRUE(root->_addChild(m, nullptr));
  EXPECT_EQ(m->inits, 1);
  EXPECT_STREQ(m->getModuleName(), "ttModule");
  // Removing a module terminates it but does not delete it, which is why m can be added again
  // further down.
  root->_removeChild(m);
  EXPECT_EQ(m->terminates, 1);
  EXPECT_EQ(m->getParent(), nullptr);

  ttModule* bad = new ttModule("bad");
  bad->initResult = false;
  // The failed initialisation makes the addition fail and takes the module out again, leaving the
  // root without children. The caller still owns it and destroys it at the end.
  EXPECT_FALSE(root->_addChild(bad, nullptr));
  EXPECT_EQ(bad->getParent(), nullptr);
  EXPECT_EQ(root->getChildren(), nullptr);

  root->_addChild(m, nullptr);
  root->destroy();  // the module terminates as it leaves the tree
  EXPECT_EQ(bad->terminates, 1);  // the refused addition removed it again
  bad->destroy();
}

TEST_F(Modules, ThreadModuleRunsOnTheOwnersThreadWhenSwitchedOff) {
  ASSERT_FALSE(g_mtEnabled);
  objNamedTree* root = new objNamedTree("root");
  ttThreadModule* m = new ttThreadModule;
  EXPECT_FALSE(m->_doExecute());
  ASSERT_TRUE(root->_addChild(m, nullptr));
  EXPECT_FALSE(m->hasWorker());
  // Without a worker the caller runs the step itself and stores the negated result as the stop
  // flag, so a step that returns true leaves the flag false.
  m->setStop(!m->_execute(0.5f));
  EXPECT_TRUE(m->_waitFinished());
  EXPECT_FALSE(m->getStop());
  EXPECT_EQ(m->total, 0.5f);
  root->destroy();
}

TEST_F(Modules, ThreadModuleWorkerWhenSwitchedOn) {
  g_mtEnabled = true;
  ttThreadModule* m = new ttThreadModule;
  EXPECT_TRUE(m->_initialize());
  // The switch matters while the module initialises. It is put back at once, so that later tests
  // start with it off, and the worker keeps running.
  g_mtEnabled = false;
  ASSERT_TRUE(m->hasWorker());
  for (int i = 0; i < 3; ++i) {
    m->_signalWork(0.25f);
    // Waits for each step before signalling the next one, so all three are added up. 0.25 and its
    // sums are exact in binary, which allows the plain comparison below.
    EXPECT_TRUE(m->_waitFinished());
  }
  EXPECT_EQ(m->total, 0.75f);
  m->destroy();
}

// The threads a module releases its file state on, in order (the file layer
// installs the real release; this one records the calling thread).
std::mutex s_releaseMutex;
std::vector<unsigned> s_releasedOn;
// Runs on whichever thread is ending, so the lock keeps entries from different threads from
// colliding.
void recordRelease() {
  std::lock_guard<std::mutex> lock(s_releaseMutex);
  s_releasedOn.push_back(Thread::currentId());
}

// A module's loop thread and a worker thread release their file state as
// they end, and so does the thread that destroys the module.
TEST_F(Modules, ModuleThreadsReleaseTheirFileStateWhenTheyEnd) {
  // The release function is shared by the whole process, so the earlier one is kept and put back
  // at the end.
  const Thread::FileStateRelease saved = Thread::getFileStateRelease();
  Thread::setFileStateRelease(&recordRelease);
  auto released = [](unsigned id) {
    std::lock_guard<std::mutex> lock(s_releaseMutex);
    return std::count(s_releasedOn.begin(), s_releasedOn.end(), id);
  };
  const unsigned self = Thread::currentId();

  ttSys* s = new ttSys;
  s->executeUntil = INT_MAX;  // runs until destroyed
  ASSERT_EQ(s->startThread(), 0);
  while (s->executes < 1) std::this_thread::yield();
  // The module stores its thread id before it counts the frame, so the id is valid once the count
  // has reached 1.
  const unsigned loop = s->ranOn;
  ASSERT_NE(loop, self);
  EXPECT_EQ(released(loop), 0);
  s->destroy();
  // destroy joins the loop thread, so its release has been recorded by the time this line runs.
  EXPECT_EQ(released(loop), 1);
  EXPECT_EQ(released(self), 1);

  {
    std::lock_guard<std::mutex> lock(s_releaseMutex);
    s_releasedOn.clear();  // the system may give the ended thread's id to the next one
  }
  g_mtEnabled = true;
  ttThreadModule* m = new ttThreadModule;
  EXPECT_TRUE(m->_initialize());
  g_mtEnabled = false;
  m->_signalWork(0.5f);
  // Waits until the step has run; before that the worker has not stored its thread id.
  m->_waitFinished();
  const unsigned worker = m->ranOn;
  ASSERT_NE(worker, self);
  m->destroy();
  EXPECT_EQ(released(worker), 1);
  // The list was cleared in between, so this one entry comes from destroying the second module.
  EXPECT_EQ(released(self), 1);
  Thread::setFileStateRelease(saved);
}

}  // namespace
