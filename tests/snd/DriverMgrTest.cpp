// The driver manager: discovery of every driver class, choice by class name
// with the sound-library driver as the fallback, each driver initialised
// once, the frame's step passed on, and termination of the drivers in use.
// Thread-checked: a case here starts a thread (see tw_test in cmake/Tarnwick.cmake).
#include <gtest/gtest.h>

#include <cstring>

#include "SoundDriverDouble.h"
#include "platform/reflect/Namespace.h"
#include "snd/sndDriverMgr.h"

namespace {

using snd::Driver;
using snd::Driver_Test;
using snd::DriverMgr;

// Each case gets a manager of its own. The test driver's results live in statics that outlast any
// manager, so SetUp resets them before the new manager is initialised.
class DriverMgrTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(Namespace::initialize());
    Driver_Test::s_initSucceeds = true;
    Driver_Test::s_steps.clear();
    Driver_Test::s_terminations = 0;
    m_mgr = new DriverMgr;
    ASSERT_TRUE(m_mgr->_initialize());
  }
  void TearDown() override {
    m_mgr->_terminate();
    m_mgr->destroy();
  }
  // Null when no child has exactly this scoped name; the comparison minds case, unlike
  // createDriver's.
  Driver* child(const char* className) {
    for (objNode* c = m_mgr->getChildren(); c; c = c->getNext())
      if (!std::strcmp(c->getClass()->getScopedName(), className)) return static_cast<Driver*>(c);
    return nullptr;
  }
  DriverMgr* m_mgr = nullptr;
};

TEST_F(DriverMgrTest, FindsEveryDriverClassAndChoosesByName) {
  Driver* test = child("snd::Driver_Test");
  Driver* audx = child("snd::Driver_AUDX");
  ASSERT_NE(test, nullptr);
  ASSERT_NE(audx, nullptr);
  EXPECT_FALSE(test->m_initialized) << "drivers are not initialised by being added";
  EXPECT_EQ(m_mgr->createDriver("SND::driver_test"), test) << "case-blind";
  EXPECT_TRUE(test->m_initialized);
  EXPECT_EQ(test->m_useCount, 1);
  EXPECT_EQ(m_mgr->_createDriver("snd::Driver_Test"), nullptr) << "no second initialisation";
  EXPECT_EQ(m_mgr->_createDriver("snd::Driver_Nothing"), nullptr);
  EXPECT_EQ(m_mgr->createDriver("snd::driver_audx and more"), audx) << "a longer name that begins with the class";
}

TEST_F(DriverMgrTest, AFailingOrUnknownDriverFallsBackToTheDefault) {
  struct Case {
    const char* name;
    // False only in the last row, where the driver is found but its start fails. The other rows
    // leave it able to start, so finding it uninitialised shows it was not chosen.
    bool testSucceeds;
  } cases[] = {{nullptr, true}, {"", true}, {"snd::Driver_Nothing", true}, {"snd::Driver_Test", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name ? c.name : "(null)");
    // A driver started in one row would still be initialised in the next, so each row takes a new
    // manager. SetUp also puts s_initSucceeds back to true, so the row's value is stored after it.
    TearDown();
    SetUp();
    Driver_Test::s_initSucceeds = c.testSucceeds;
    EXPECT_EQ(m_mgr->createDriver(c.name), child("snd::Driver_AUDX"));
    EXPECT_FALSE(child("snd::Driver_Test")->m_initialized);
  }
}

TEST_F(DriverMgrTest, DriversRunOnTheFramesStepAndTerminateOnce) {
  ASSERT_NE(m_mgr->createDriver("snd::Driver_Test"), nullptr);
  ASSERT_TRUE(m_mgr->_execute(0.25f));
  ASSERT_TRUE(m_mgr->_execute(1.0f / 30.0f));
  // Compared exactly: each step must arrive unchanged, once a frame and in order.
  EXPECT_EQ(Driver_Test::s_steps, (std::vector<float>{0.25f, 1.0f / 30.0f}));
  ASSERT_TRUE(m_mgr->_terminate());
  ASSERT_TRUE(m_mgr->_terminate());
  EXPECT_EQ(Driver_Test::s_terminations, 1);
}

}  // namespace
