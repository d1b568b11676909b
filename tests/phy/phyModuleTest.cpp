// The physics module: error reports, settings and worker cores, the frame with
// and without workers (the seeded 300-sphere scene gives the same events and
// positions with 0 to 3 workers), a failing worker that is skipped, and the
// scene fixtures stepped through the module.
// Thread-checked: a case here starts a thread (see tw_test in cmake/Tarnwick.cmake).
#include <cstdio>
#include <string>
#include <vector>

#include "PhyTestSupport.h"
#include "math/Math.h"
#include "math/RandomState.h"
#include "phy/phyError.h"
#include "platform/module/ThreadModule.h"
#include "support/LogCapture.h"

using namespace phy;

namespace {

// An actor whose integration fails once it is told to.
class FailingActor : public ActorDynamic {
  HX_CLASS(FailingActor)
public:
  // The flag is tested first, so a failing actor returns before the base class can move it.
  // Clearing the flag brings the normal integration back.
  bool _update_EulerIntegration(float dt) override { return !fail && ActorDynamic::_update_EulerIntegration(dt); }
  bool fail = false;
};

}  // namespace

HX_CLASS_IMPL(FailingActor, phy::ActorDynamic) {}

TEST(PhyModule, ReportError) {
  twtest::LogCapture log;
  // Code 0 counts as success. Code 6 returns false but leaves the log empty, whereas ERR_FATAL
  // returns false and writes the class, the method and the error text.
  EXPECT_TRUE(ReportError(0, "phy::Module", "_executeWork"));
  EXPECT_FALSE(ReportError(6, "phy::Module", "_executeWork"));
  EXPECT_EQ(log.text(), "");
  EXPECT_FALSE(ReportError(ERR_FATAL, "phy::Module", "_executeWork"));
  EXPECT_TRUE(log.contains("phy::Module->_executeWork(): "));
  EXPECT_TRUE(log.contains("ERR_FATAL"));
  EXPECT_TRUE(log.contains("A Fatal Error occurred."));
}

TEST(PhyModule, WorkersAndTheirCores) {
  struct Case {
    int count, minCore, maxCore;
    std::vector<int> cores;
  };
  // Workers take the cores from min to max in turn and then start again: with 2 to 3, three
  // workers get 2, 3, 2.
  const Case kCases[] = {
      {3, 2, 3, {2, 3, 2}},
      {2, 0, 0, {0, 0}},
      {20, 1, 2, std::vector<int>(16, 0)},  // clamped to 16 workers
      {2, 5, 3, {5, 5}},                    // min above max: every worker on min
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.count);
    twtest::LogCapture log;
    phy::Module* m = phytest::makeModule(c.count, c.minCore, c.maxCore);
    // makeModule has put the flag back by now, yet the workers it started remain.
    EXPECT_FALSE(g_mtEnabled);
    ASSERT_EQ(m->getWorkerCount(), static_cast<int>(c.cores.size()));
    // For the clamped case the 16 zeros only give the expected worker count; the cores themselves
    // are not compared.
    if (c.count <= 16) {
      for (size_t i = 0; i < c.cores.size(); ++i) EXPECT_EQ(m->getWorker(static_cast<int>(i))->getCore(), c.cores[i]);
    } else {
      EXPECT_TRUE(log.contains("clamped"));
    }
    EXPECT_TRUE(m->getWorker(0)->isThreaded());
    phytest::destroyModule(m);
  }
  // Without the multi-threaded frame no worker exists.
  phy::Module* single = phytest::makeModule(0);
  // This second initialisation asks for three workers while g_mtEnabled is off, so the count in
  // the module alone must not start one.
  single->m_workerThreadCount = 3;
  ASSERT_TRUE(single->_initialize());
  EXPECT_EQ(single->getWorkerCount(), 0);
  EXPECT_NE(single->getVisualizationData(), nullptr);
  phytest::destroyModule(single);
}

namespace {

// The seeded scene: 300 spheres above a row of static boxes, stepped for 40
// frames of 1/30 s; returns the event log and the final positions.
std::string runSeededScene(int workers) {
  // Runs are compared as whole strings, so everything here has to be repeatable: the seed is fixed
  // and the actors are added in the same order for each worker count.
  phy::Module* m = phytest::makeModule(workers);
  Scene* scene = new Scene;
  RandomState rng;
  mt_srand(77, rng);
  phytest::EventLog log;
  for (int i = 0; i < 4; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "Box%d", i);
    phytest::addStaticBox(*scene, {static_cast<float>(i) * 10.0f - 15.0f, 0, 0}, {8, 1, 8}, name);
  }
  for (int i = 0; i < 300; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "S%d", i);
    // Braced initialisers are evaluated from left to right, so x, y and z are drawn in that order
    // on every compiler. The radius comes next, and every fifth sphere draws a speed as well;
    // changing any of these draws shifts all later spheres.
    const Vec3f p{Math::random(-20.0f, 20.0f, rng), Math::random(1.0f, 12.0f, rng), Math::random(-4.0f, 4.0f, rng)};
    ActorDynamic* a = phytest::addSphere(*scene, p, Math::random(0.3f, 0.8f, rng), name);
    // Sleep thresholds are strict, so at 0 no sphere falls asleep and all of them keep being
    // integrated.
    a->m_sleepLinearMag = a->m_sleepAngularMag = 0.0f;
    if (i % 3 == 0) log.listenTo(a);
    if (i % 5 == 0) a->setLinearVelocity({Math::random(-2.0f, 2.0f, rng), 0, 0});
  }
  m->addScene(scene);
  m->m_narrowPhaseMax = 16;
  for (int f = 0; f < 40; ++f) {
    // Marks the start of a frame, so an event that slips into a neighbouring frame changes the
    // string even if the order of events stays the same.
    log.text += "|";
    EXPECT_TRUE(phytest::frame(m, 1.0f / 30.0f));
  }
  std::string out = log.text;
  for (Actor* a = scene->getFirstActor(); a; a = scene->getNextActor(a)) {
    char buf[96];
    // %a writes the float exactly, in hexadecimal, so a difference in the last bit shows; a
    // rounded decimal could hide it.
    std::snprintf(buf, sizeof buf, "%a %a %a\n", a->getPosition().x, a->getPosition().y, a->getPosition().z);
    out += buf;
  }
  scene->destroy();
  phytest::destroyModule(m);
  return out;
}

}  // namespace

TEST(PhyModule, SeededSceneIsTheSameWithAnyWorkerCount) {
  const std::string single = runSeededScene(0);
  // The reference run must contain all three kinds of event, or the comparison below could pass on
  // logs with nothing in them.
  EXPECT_NE(single.find("Enter"), std::string::npos);
  EXPECT_NE(single.find("Hit"), std::string::npos);
  EXPECT_NE(single.find("Leave"), std::string::npos);
  for (int workers : {1, 2, 3}) {
    SCOPED_TRACE(workers);
    EXPECT_EQ(runSeededScene(workers), single);
  }
}

TEST(PhyModule, AFailedWorkerIsSkippedAndItsWorkStillRuns) {
  for (int workers : {0, 1, 2}) {
    SCOPED_TRACE(workers);
    phy::Module* m = phytest::makeModule(workers);
    Scene* scene = new Scene;
    // Two sub-frames let the failure strike while there is still work left in the step.
    scene->m_subFrameCount = 2;
    ActorDynamic* ball = phytest::addSphere(*scene, {0, 50, 0}, 1.0f, "Ball");
    ball->m_sleepLinearMag = 0.0f;
    FailingActor* bad = new FailingActor;
    bad->_addChild(new ShapeSphere, nullptr);
    ASSERT_TRUE(scene->addActor(bad));
    m->addScene(scene);
    // Set only after the actor has joined the scene, so the set-up succeeds and the first failure
    // comes from within a frame.
    bad->fail = true;
    twtest::LogCapture log;
    ASSERT_TRUE(phytest::frame(m, 1.0f / 60.0f));
    EXPECT_TRUE(log.contains("ERR_FATAL"));
    // The step went on: the ball fell over both sub-frames.
    EXPECT_LT(ball->getPosition().y, 50.0f);
    // How many workers meet the failing actor is not fixed when there are two, so one that is
    // quitting is enough. With 0 workers there is none to ask.
    if (workers > 0) {
      int quitting = 0;
      for (int i = 0; i < workers; ++i) quitting += m->getWorker(i)->isQuitting() ? 1 : 0;
      EXPECT_GE(quitting, 1);
    }
    bad->fail = false;
    // The second frame starts from the height reached in the first. With one worker, that worker
    // was already quitting, and the frame must still succeed and move the ball.
    const float y = ball->getPosition().y;
    ASSERT_TRUE(phytest::frame(m, 1.0f / 60.0f));
    EXPECT_LT(ball->getPosition().y, y);
    scene->destroy();
    phytest::destroyModule(m);
  }
}

TEST(PhyModule, WorkersWithoutChildrenFailTheFrame) {
  phy::Module* m = phytest::makeModule(1);
  Scene* scene = new Scene;
  phytest::addSphere(*scene, {0, 0, 0}, 1.0f);
  m->addScene(scene);
  // Here the worker itself is destroyed, unlike the failing actor above, whose frame still
  // succeeds. _execute is called directly because its own result is what counts, without the wait.
  m->getWorker(0)->destroy();
  twtest::LogCapture log;
  EXPECT_FALSE(m->_execute(1.0f / 60.0f));
  EXPECT_TRUE(log.contains("ERR_FATAL"));
  scene->destroy();
  phytest::destroyModule(m);
}

TEST(PhyModule, ScenesRegisterInListOrderAndStepIndependently) {
  phy::Module* m = phytest::makeModule(0);
  Scene* fast = new Scene;
  Scene* slow = new Scene;
  // At 10 steps a second this scene needs 0.1 s for a step, so a frame of 1/60 s gives it none,
  // while the other scene steps once.
  slow->setMaxFrameRate(10.0f);
  EXPECT_TRUE(m->addScene(fast));
  EXPECT_TRUE(m->addScene(slow));
  EXPECT_TRUE(m->addScene(fast));  // once
  EXPECT_EQ(m->getSceneCount(), 2);
  ASSERT_TRUE(phytest::frame(m, 1.0f / 60.0f));
  EXPECT_EQ(fast->getStepCount(), 1);
  EXPECT_EQ(slow->getStepCount(), 0);
  EXPECT_TRUE(slow->getResultsFetched());  // fetched once, with nothing in it
  slow->destroy();  // takes itself off the module's list
  EXPECT_EQ(m->getSceneCount(), 1);
  // The module must still run a frame after one of its scenes has gone.
  ASSERT_TRUE(phytest::frame(m, 1.0f / 60.0f));
  fast->destroy();
  EXPECT_EQ(m->getSceneCount(), 0);
  phytest::destroyModule(m);
}

TEST(PhyModule, FixturesStepThroughTheModule) {
  phy::Module* m = phytest::makeModule(2);
  Scene* falling = phytest::loadScene("falling.gvf");
  Scene* pile = phytest::loadScene("pile.gvf");
  Scene* touching = phytest::loadScene("touching.gvf");
  ASSERT_NE(falling, nullptr);
  ASSERT_NE(pile, nullptr);
  ASSERT_NE(touching, nullptr);
  EXPECT_EQ(falling->getActorCount(), 3);
  EXPECT_EQ(pile->getActorCount(), 10);
  EXPECT_EQ(pile->getDynamicPruning()->getMethod(), PM_OCTREE);
  for (Scene* s : {falling, pile, touching}) m->addScene(s);
  phytest::EventLog log;
  // The listeners are attached before the first frame, so contacts that exist from the start are
  // recorded too.
  for (Scene* s : {falling, pile, touching})
    for (Actor* a = s->getFirstActor(); a; a = s->getNextActor(a)) log.listenTo(a);
  // Thirty frames of 1/30 s make one simulated second.
  for (int f = 0; f < 30; ++f) ASSERT_TRUE(phytest::frame(m, 1.0f / 30.0f));
  // Ball1 reached the floor (its bottom crossed the box top at 0.5), Ball2 too.
  EXPECT_NE(log.text.find("Enter Ball1 Floor;"), std::string::npos);
  EXPECT_NE(log.text.find("Enter Ball2 Floor;"), std::string::npos);
  // The log is only appended to, so a smaller position in the text means an earlier event.
  EXPECT_LT(log.text.find("Enter Ball1 Floor;"), log.text.find("Enter Ball2 Floor;"));
  EXPECT_NE(log.text.find("Enter A B;"), std::string::npos);
  EXPECT_NE(log.text.find("Enter P1 P2;"), std::string::npos);
  for (Scene* s : {falling, pile, touching}) s->destroy();
  phytest::destroyModule(m);
}
