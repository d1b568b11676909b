// The broad phase of one physics step over N dynamic spheres: every actor
// moved and re-placed in the octree, then all overlapping pairs found
// (BM_BroadPhase_Octree), beside the same moves with a brute-force all-pairs
// bounds test (BM_BroadPhase_BruteForce); and one whole module step (eight
// sub-frames) of the same spheres, without workers and with two.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "math/Math.h"
#include "math/RandomState.h"
#include "phy/phyActor.h"
#include "phy/phyModule.h"
#include "phy/phyPruningMethod.h"
#include "phy/phyScene.h"
#include "phy/phyShape.h"
#include "platform/module/ThreadModule.h"
#include "platform/reflect/Namespace.h"

namespace {

// Child regions of the octree loosened to twice their size ("BoundsScale").
constexpr float kLooseness = 1.0f;

// Spheres of radius 0.5 spread so that each touches a few neighbours.
float sideFor(int n) { return 2.0f * std::cbrt(static_cast<float>(n)); }

phy::ActorDynamic* makeSphere(RandomState& rng, float side) {
  phy::ActorDynamic* a = new phy::ActorDynamic;
  a->setPosition({Math::random(-side, side, rng), Math::random(-side, side, rng), Math::random(-side, side, rng)});
  phy::ShapeSphere* s = new phy::ShapeSphere;
  s->setRadius(0.5f);
  a->_addChild(s, nullptr);
  a->m_sleepLinearMag = a->m_sleepAngularMag = 0.0f;
  return a;
}

bool countPair(void* owner, phy::PruningPairList*, phy::Actor*, phy::Actor*) {
  ++*static_cast<int*>(owner);
  return true;
}

struct Field {
  explicit Field(int n) {
    Namespace::initialize();
    RandomState rng;
    mt_srand(42, rng);
    side = sideFor(n);
    for (int i = 0; i < n; ++i) actors.push_back(makeSphere(rng, side));
    for (phy::Actor* a : actors) a->_buildAABB();
  }
  ~Field() {
    for (phy::Actor* a : actors) a->destroy();
  }
  // Moves every actor a little, back and forth.
  void move(int frame) {
    const float d = (frame & 1) ? 0.01f : -0.01f;
    for (phy::Actor* a : actors) a->setPosition(a->getPosition() + Vec3f{d, d, d});
  }
  std::vector<phy::Actor*> actors;
  float side = 0.0f;
};

void BM_BroadPhase_Octree(benchmark::State& state) {
  Field field(static_cast<int>(state.range(0)));
  const float s = field.side + 2.0f;
  phy::PruningMethod octree(phy::PM_OCTREE, AABBf{{-s, -s, -s}, {s, s, s}}, 6, kLooseness);
  for (phy::Actor* a : field.actors) octree.insert(a);
  int frame = 0, pairs = 0;
  phy::PruningPairList list{};
  for (auto _ : state) {
    field.move(frame++);
    for (phy::Actor* a : field.actors) octree.update(a);
    pairs = 0;
    octree.findPairs(&list, &octree, &countPair, &pairs);
    benchmark::DoNotOptimize(pairs);
  }
  for (phy::Actor* a : field.actors) octree.remove(a);
  state.counters["pairs"] = pairs;
}

void BM_BroadPhase_BruteForce(benchmark::State& state) {
  Field field(static_cast<int>(state.range(0)));
  int frame = 0, pairs = 0;
  for (auto _ : state) {
    field.move(frame++);
    for (phy::Actor* a : field.actors) a->_buildAABB();
    pairs = 0;
    const size_t n = field.actors.size();
    for (size_t i = 0; i < n; ++i)
      for (size_t j = i + 1; j < n; ++j)
        if (field.actors[i]->getWorldBounds().intersects(field.actors[j]->getWorldBounds())) ++pairs;
    benchmark::DoNotOptimize(pairs);
  }
  state.counters["pairs"] = pairs;
}

// One module step: scenes of at most 1,000 spheres (the actor-id limit),
// octree dynamic pruning, no gravity so nothing leaves the bounds.
void BM_Step_Module(benchmark::State& state) {
  Namespace::initialize();
  const int n = static_cast<int>(state.range(0));
  const int workers = static_cast<int>(state.range(1));
  phy::Module* module = new phy::Module;
  module->m_workerThreadCount = workers;
  g_mtEnabled = workers > 0;
  module->_initialize();
  g_mtEnabled = false;
  RandomState rng;
  mt_srand(42, rng);
  std::vector<phy::Scene*> scenes;
  for (int done = 0; done < n;) {
    phy::Scene* scene = new phy::Scene;
    scene->setGravity({0, 0, 0});
    scene->m_boundsScale = kLooseness;
    const int count = n - done < 1000 ? n - done : 1000;
    for (int i = 0; i < count; ++i) {
      phy::ActorDynamic* a = makeSphere(rng, sideFor(count));
      scene->addActor(a);
      a->setLinearVelocity({Math::random(-1.0f, 1.0f, rng), 0, 0});
    }
    module->addScene(scene);
    scenes.push_back(scene);
    done += count;
  }
  for (auto _ : state) {
    module->_execute(1.0f / 60.0f);
    module->_waitFinished();
  }
  for (phy::Scene* s : scenes) s->destroy();
  module->destroy();
}

}  // namespace

BENCHMARK(BM_BroadPhase_Octree)->Arg(500)->Arg(2000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BroadPhase_BruteForce)->Arg(500)->Arg(2000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Step_Module)->Args({500, 0})->Args({500, 2})->Args({2000, 0})->Args({2000, 2})->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
