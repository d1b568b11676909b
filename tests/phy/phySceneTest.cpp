// Scenes: step counts and sub-frame timing, the eight-step cap, partitioning
// of candidate pairs, the enter, intersect and leave frame patterns, listener
// results and filters, actor ids, out-of-bounds events, and every pruning
// method against a brute-force test over random bounds.
#include <algorithm>
#include <fstream>
#include <string>
#include <set>
#include <utility>
#include <vector>

#include "PhyTestSupport.h"
#include "math/Math.h"
#include "math/RandomState.h"
#include "support/LogCapture.h"
#include "support/TestEnv.h"

using namespace phy;

namespace {

// Gives each test a fresh scene. The module is optional and goes first in TearDown; the scene is
// destroyed separately afterwards, so destroying a module must leave its scenes alive. Further
// scenes that a test loads are destroyed by that test.
class PhyScene : public ::testing::Test {
protected:
  void SetUp() override {
    phytest::setUpClasses();
    m_scene = new Scene;
  }
  void TearDown() override {
    if (m_module) phytest::destroyModule(m_module);
    if (m_scene) m_scene->destroy();
  }
  Scene* m_scene = nullptr;
  phy::Module* m_module = nullptr;
};

}  // namespace

TEST_F(PhyScene, StepCountsAndSubFrameTiming) {
  // 1/30 s frames: two steps each.
  for (int i = 0; i < 3; ++i) {
    // Steps are 1/60 s long by default, so a frame of 1/30 s holds exactly two.
    EXPECT_TRUE(m_scene->_accumElapsedTime(1.0f / 30.0f));
    EXPECT_EQ(m_scene->getStepCount(), 2);
  }
  // 1/100 s frames: never two steps; three frames in five step once.
  Scene hundred;
  // A hundred frames of 0.01 s add up to one second, or about 60 steps of 1/60 s. The tolerance of
  // one covers rounding and the time left over for the next step.
  int steps = 0;
  for (int i = 0; i < 100; ++i) {
    hundred._accumElapsedTime(0.01f);
    EXPECT_LE(hundred.getStepCount(), 1);
    steps += hundred.getStepCount();
  }
  EXPECT_NEAR(steps, 60, 1);

  // Variable time step: one step whatever the time, elapsed = last frame.
  m_scene->raiseFlags(Scene::SF_VARIABLE_TIMESTEP);
  EXPECT_TRUE(m_scene->_accumElapsedTime(0.001f));
  EXPECT_EQ(m_scene->getStepCount(), 1);
  EXPECT_EQ(m_scene->getElapsedTime(), 0.001f);

  // "SubFrameCount" changes the number of sub-frames at once, their length
  // only at the next setMaxFrameRate; a rate of 0 keeps the times.
  m_scene->m_subFrameCount = 4;
  EXPECT_EQ(m_scene->getQueuedSubFrames(), 4);
  // Still the old length, 1/60 s divided by 8 sub-frames, although four are now queued.
  EXPECT_EQ(m_scene->getSubFrameTime(), 1.0f / 480.0f);
  EXPECT_FALSE(m_scene->setMaxFrameRate(0.0f));
  EXPECT_EQ(m_scene->getFrameTime(), 1.0f / 60.0f);
  EXPECT_TRUE(m_scene->setMaxFrameRate(30.0f));
  // The new rate takes the count in: 1/30 s divided by 4 is 1/120 s.
  EXPECT_FLOAT_EQ(m_scene->getSubFrameTime(), 1.0f / 120.0f);
  twtest::LogCapture log;
  // The member can be set to 0 directly; the next time accumulation raises it to 1 and logs that,
  // even when no time has passed.
  m_scene->m_subFrameCount = 0;
  m_scene->_accumElapsedTime(0.0f);
  EXPECT_EQ(m_scene->getSubFrameCount(), 1);
  EXPECT_TRUE(log.contains("SubFrameCount"));
}

TEST_F(PhyScene, LongStallsRunAtMostEightSteps) {
  twtest::LogCapture log;
  // Five seconds would be 300 steps. Eight are run and the backlog is dropped, leaving less than
  // one frame time, so the stall does not burden the frames that follow.
  EXPECT_TRUE(m_scene->_accumElapsedTime(5.0f));
  EXPECT_EQ(m_scene->getStepCount(), Scene::kMaxStepsPerFrame);
  EXPECT_LT(m_scene->getElapsedTime(), m_scene->getFrameTime());
  EXPECT_TRUE(log.contains("dropped"));
}

TEST_F(PhyScene, PairsArePartitionedForTheNarrowPhase) {
  // 150 overlapping pairs: one big sphere with 150 small ones inside it.
  m_scene->setGravity({0, 0, 0});
  phytest::addSphere(*m_scene, {0, 0, 0}, 50.0f, "Big");
  // The small spheres stand 4 apart with a radius of 0.5, so they never overlap one another. The
  // farthest centre, at (-20, -30), is about 36 from the origin and so inside the big sphere. Each
  // therefore gives exactly one pair, the one with "Big".
  for (int i = 0; i < 150; ++i) phytest::addSphere(*m_scene, {static_cast<float>(i % 10) * 4.0f - 20.0f, static_cast<float>(i / 10) * 4.0f - 30.0f, 0}, 0.5f);
  ASSERT_TRUE(m_scene->_doBroadPhaseCollision());
  ASSERT_EQ(m_scene->_getPruningPairCount(), 150);
  m_scene->_partitionPruningPairs(64);
  std::vector<int> counts;
  // Full lists come first and the rest goes into the last one: 150 = 64 + 64 + 22.
  for (const PruningPairList* l = m_scene->getPairLists(); l; l = l->next) counts.push_back(l->count);
  EXPECT_EQ(counts, (std::vector<int>{64, 64, 22}));

  // Through the module all three narrow items run before the gathering.
  m_module = phytest::makeModule(0);
  m_module->addScene(m_scene);
  ASSERT_TRUE(phytest::frame(m_module, 1.0f / 60.0f));
  // The pair looked up is "Big" and the first small sphere; a non-zero state shows that the result
  // of the narrow phase has reached the scene.
  EXPECT_NE(m_scene->getCollisionState(m_scene->getFirstActor(), m_scene->getNextActor(m_scene->getFirstActor())), 0u);
}

TEST_F(PhyScene, EnterIntersectAndLeavePatterns) {
  m_module = phytest::makeModule(0);
  m_scene->setGravity({0, 0, 0});
  // With one sub-frame a step tests the contact once, so each stepped frame adds at most one
  // "Hit".
  m_scene->m_subFrameCount = 1;
  ActorDynamic* a = phytest::addSphere(*m_scene, {0, 0, 0}, 1.0f, "A");
  ActorDynamic* b = phytest::addSphere(*m_scene, {1.5f, 0, 0}, 1.0f, "B");
  m_module->addScene(m_scene);
  phytest::EventLog logA, logB;
  logA.listenTo(a);
  logB.listenTo(b);
  const float step = 1.0f / 60.0f;
  // One row is one frame: its length, whether the spheres touch, and the exact text each log must
  // hold after it. Both sides hear enter and leave with their own actor named first, while "Hit"
  // is expected on the side of A alone.
  struct Frame {
    float dt;
    bool touching;
    const char* a;
    const char* b;
  };
  // Touching in stepped frames 1 to 3, a frame without a step, then apart.
  const Frame kFrames[] = {
      {step, true, "Enter A B;Hit A B;", "Enter B A;"},
      {step, true, "Hit A B;", ""},
      {0.0f, true, "", ""},  // no step: nothing changes
      {step, true, "Hit A B;", ""},
      {step, false, "Leave A B;", "Leave B A;"},
      {step, false, "", ""},
  };
  int i = 0;
  auto play = [&](const Frame& f) {
    SCOPED_TRACE(i++);
    // The radii add up to 2, so a distance of 1.5 touches and 5 does not. B is placed anew before
    // every frame, whatever the last step did to it.
    b->setPosition({f.touching ? 1.5f : 5.0f, 0, 0});
    logA.text.clear();
    logB.text.clear();
    // A failed ASSERT leaves only this lambda, so the remaining frames are still played.
    ASSERT_TRUE(phytest::frame(m_module, f.dt));
    EXPECT_EQ(logA.text, f.a);
    EXPECT_EQ(logB.text, f.b);
  };
  for (const Frame& f : kFrames) play(f);
  // A single touch: enter at frame 1, nothing at frame 2, leave at frame 3.
  const Frame kOnce[] = {
      {step, true, "Enter A B;Hit A B;", "Enter B A;"},
      {step, false, "", ""},
      {step, false, "Leave A B;", "Leave B A;"},
  };
  for (const Frame& f : kOnce) play(f);
}

TEST_F(PhyScene, ListenerResultsAndFilters) {
  ActorDynamic* a = phytest::addSphere(*m_scene, {0, 0, 0}, 1.0f, "A");
  ActorDynamic* b = phytest::addSphere(*m_scene, {1, 0, 0}, 1.0f, "B");
  struct Case {
    int first;
    bool secondHears;
    bool handled;
  };
  // Answers 0 and 1 let the event go on to the second listener; 2 ends it there and still counts
  // as handled. With 0, the second listener's answer of 1 makes the dispatch handled.
  const Case kCases[] = {{0, true, true}, {1, true, true}, {2, false, true}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.first);
    phytest::EventLog first, second;
    first.tag = "1";
    second.tag = "2";
    first.answer = c.first;
    second.answer = 1;
    EventListener* l1 = listen<&phytest::EventLog::onEnter>(a, &first);
    EventListener* l2 = listen<&phytest::EventLog::onEnter>(a, &second);
    EventCollideEnter ev(a, b);
    EXPECT_EQ(dispatchEvent(&ev), c.handled);
    EXPECT_EQ(second.text.empty(), !c.secondHears);
    // Both listeners must go before the next case, or they would hear its event as well, with logs
    // that have left their scope.
    l1->destroy();
    l2->destroy();
  }
  // Filters: B's parent (the scene) must be the filter object or of the filter class.
  phytest::EventLog log;
  EventListener* wrong = listen<&phytest::EventLog::onEnter>(a, &log, nullptr, &Actor::s_typeInfo);
  EventCollideEnter ev(a, b);
  EXPECT_FALSE(dispatchEvent(&ev));
  wrong->destroy();
  // This listener stays on the actor for the rest of the test.
  listen<&phytest::EventLog::onEnter>(a, &log, m_scene);
  EXPECT_TRUE(dispatchEvent(&ev));
  // A listener whose target is gone is skipped.
  {
    phytest::EventLog* gone = new phytest::EventLog;
    listen<&phytest::EventLog::onLeave>(a, gone);
    gone->destroy();
  }
  // The listener left from above hears enter events only, so the false result here comes from the
  // one whose target was destroyed.
  EventCollideLeave leave(a, b);
  EXPECT_FALSE(dispatchEvent(&leave));
}

TEST_F(PhyScene, ActorIdsAndTheThousandAndTwentyFifth) {
  std::vector<ActorDynamic*> actors;
  for (int i = 0; i < Scene::kMaxActors; ++i) actors.push_back(phytest::addSphere(*m_scene, {0, 0, 0}, 0.1f));
  // Ids are given out from 0 upwards, so the last actor that fits has the id kMaxActors - 1.
  EXPECT_EQ(actors.back()->getId(), Scene::kMaxActors - 1);
  twtest::LogCapture log;
  // The refused sphere is destroyed by the helper, so the count below stays at the limit.
  EXPECT_EQ(phytest::addSphere(*m_scene, {0, 0, 0}, 0.1f), nullptr);
  EXPECT_TRUE(log.contains("ERR_OUT_OF_MEMORY"));
  EXPECT_EQ(m_scene->getActorCount(), Scene::kMaxActors);
  // A removed actor frees its id for the next one.
  actors[5]->destroy();
  // The lowest free id is 5 here because all others are taken.
  ActorDynamic* again = phytest::addSphere(*m_scene, {0, 0, 0}, 0.1f);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->getId(), 5);
}

TEST_F(PhyScene, AFileOfMoreActorsThanIdsLoadsTheFirstAndKeepsTheRest) {
  // Three more than the 1024 ids, named A0 to A1026, so A1024, A1025 and A1026 find no place.
  const int kActors = Scene::kMaxActors + 3;
  const std::string path = twtest::freshDir("many_actors") + "/many.gvf";
  {
    // The stream lives in its own block, which closes and flushes the file before the loader opens
    // it.
    std::ofstream out(path);
    out << "phy::Scene Many\n{\n";
    // Rows of 32, one unit apart with a radius of 0.1, so no two actors touch.
    for (int i = 0; i < kActors; ++i)
      out << "\tphy::ActorDynamic A" << i << " { Position = [" << i % 32 << ".0, " << i / 32
          << ".0, 0.0]; phy::ShapeSphere S { Radius = 0.1; } }\n";
    out << "}\n";
  }
  // Walks to the end of the scene's list, whose last entry is the actor that joined last.
  auto lastLinked = [](const Scene* scene) {
    const Actor* last = nullptr;
    for (const Actor* a = scene->getFirstActor(); a; a = scene->getNextActor(a)) last = a;
    return std::string(last ? last->getName() : "");
  };
  twtest::LogCapture log;
  Scene* many = phytest::loadSceneFile(path);
  ASSERT_NE(many, nullptr);
  EXPECT_EQ(many->getActorCount(), Scene::kMaxActors);
  EXPECT_EQ(lastLinked(many), "A1023");
  EXPECT_TRUE(log.contains("'A1024' is not simulated"));
  EXPECT_TRUE(log.contains("'A1026' is not simulated"));
  // The rest are kept: the first of them takes the id an actor leaves.
  many->findChild<Actor>()->destroy();
  m_module = phytest::makeModule(0);
  m_module->addScene(many);
  ASSERT_TRUE(phytest::frame(m_module, 1.0f / 30.0f));
  // The count is back at the limit by the end of the frame: A1024 has joined in the freed place,
  // while A1025 and A1026 still wait.
  EXPECT_EQ(many->getActorCount(), Scene::kMaxActors);
  EXPECT_EQ(lastLinked(many), "A1024");
  many->destroy();
}

TEST_F(PhyScene, LeavingTheBoundsRaisesOneEventAFrame) {
  Scene* scene = phytest::loadScene("leaving.gvf");
  ASSERT_NE(scene, nullptr);
  m_module = phytest::makeModule(0);
  m_module->addScene(scene);
  Actor* runner = scene->getFirstActor();
  ASSERT_NE(runner, nullptr);
  phytest::EventLog log;
  log.listenTo(runner);
  ASSERT_TRUE(phytest::frame(m_module, 1.0f / 60.0f));
  EXPECT_EQ(log.text, "Out Runner;");
  EXPECT_EQ(scene->getFirstActor(), runner);  // it stays in the scene
  // Clearing the log proves that the second frame raises an event of its own, as the actor is
  // still outside.
  log.text.clear();
  ASSERT_TRUE(phytest::frame(m_module, 1.0f / 60.0f));
  EXPECT_EQ(log.text, "Out Runner;");
  // A static actor outside the bounds is refused.
  twtest::LogCapture capture;
  // A moving actor may leave the bounds and stay in the scene, but a static one is turned away
  // when it is added, which the helper reports as null.
  EXPECT_EQ(phytest::addStaticBox(*scene, {100, 0, 0}, {1, 1, 1}), nullptr);
  EXPECT_TRUE(capture.contains("outside the scene bounds"));
  scene->destroy();
}

TEST_F(PhyScene, EveryPruningMethodFindsTheBruteForcePairs) {
  // One generator serves all set-ups, so each gets a different set of actors, yet every run of the
  // test sees the same ones.
  RandomState rng;
  mt_srand(1234, rng);
  struct Setup {
    e_PruningMethod method;
    int depth;
    float scale;
  };
  const Setup kSetups[] = {{PM_LIST, 6, 1.0f},    {PM_QUADTREE, 6, 1.0f}, {PM_OCTREE, 6, 1.0f},
                           {PM_OCTREE, 3, 1.5f},  {PM_KD_TREE, 8, 1.0f},  {PM_KD_TREE, 0, 0.5f},
                           {PM_QUADTREE, 16, 2.0f}};
  for (const Setup& s : kSetups) {
    SCOPED_TRACE(testing::Message() << s.method << " depth " << s.depth << " scale " << s.scale);
    Scene scene;
    // All settings are made before the first actor joins, so each insertion already uses the
    // method under test.
    scene.m_dynamicPruning = s.method;
    scene.m_staticPruning = s.method;
    scene.m_maxSubDepth = s.depth;
    scene.m_boundsScale = s.scale;
    std::vector<Actor*> actors;
    for (int i = 0; i < 200; ++i) {
      const Vec3f p{Math::random(-100.0f, 100.0f, rng), Math::random(-100.0f, 100.0f, rng),
                    Math::random(-100.0f, 100.0f, rng)};
      const float r = Math::random(0.5f, 12.0f, rng);
      // Every fourth actor is static: 50 boxes against 150 spheres, so both the static and the
      // dynamic pruning are filled.
      Actor* a = i % 4 == 0 ? phytest::addStaticBox(scene, p, {r, r * 2, r}) : phytest::addSphere(scene, p, r);
      ASSERT_NE(a, nullptr);
      actors.push_back(a);
    }
    // Move some, so that removal and re-insertion take part.
    for (int i = 1; i < 200; i += 7) actors[i]->setPosition(actors[i]->getPosition() + Vec3f{3, -2, 1});
    std::set<std::pair<int, int>> brute;
    for (size_t i = 0; i < actors.size(); ++i)
      for (size_t j = i + 1; j < actors.size(); ++j) {
        // Two static actors never form a candidate pair, so at least one of the two must be
        // dynamic. The smaller id goes first on both sides, since the order within a found pair
        // does not matter.
        const bool dynamicPair = hxIsA<ActorDynamic>(actors[i]) || hxIsA<ActorDynamic>(actors[j]);
        if (dynamicPair && actors[i]->getWorldBounds().intersects(actors[j]->getWorldBounds()))
          brute.insert({std::min(actors[i]->getId(), actors[j]->getId()), std::max(actors[i]->getId(), actors[j]->getId())});
      }
    ASSERT_TRUE(scene._doBroadPhaseCollision());
    // A multiset keeps duplicates, so a pair reported twice makes the sizes differ; a set would
    // swallow it.
    std::multiset<std::pair<int, int>> found;
    for (const PruningPairList* l = scene.getPairLists(); l; l = l->next)
      for (const PruningPair* p = l->first; p; p = p->next)
        found.insert({std::min(p->a->getId(), p->b->getId()), std::max(p->a->getId(), p->b->getId())});
    EXPECT_EQ(found.size(), brute.size());  // each pair once
    // Both containers are sorted by the same pair order, so they can be compared element by
    // element.
    EXPECT_TRUE(std::equal(found.begin(), found.end(), brute.begin(), brute.end()));
    // Makes sure the random scene has enough overlaps for the comparison to mean something.
    EXPECT_GT(brute.size(), 20u);
  }
}
