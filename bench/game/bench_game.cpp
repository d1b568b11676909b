// Game-object stepping: trivial game objects under a game root, two sub-steps
// per 1/30 s frame through the session, beside a plain loop that makes the
// same virtual calls on the same number of objects. The object counts are
// taken from --objects=N[,N...] (default 100,1000,10000); each count runs ours
// and both anchors one after the other.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/game/GameObject.h"
#include "engine/game/enGame.h"
#include "engine/game/enSession.h"
#include "platform/reflect/Namespace.h"

namespace {
class BenchObject : public GameObject {
  HX_CLASS(BenchObject)
public:
  long counter = 0;
  bool _update(const DeltaTime& dt) override {
    counter += dt.step > 0.0f;
    return true;
  }
};
}  // namespace

HX_CLASS_IMPL(BenchObject, GameObject) {}

namespace {
// 1000 objects fit the second-level cache and 100 the first (a game object is
// about 250 bytes), which shows the cost without misses.
const float kFrame = 1.0f / 30.0f;

// A session standing in its game state.
class BenchSession : public enSession {
public:
  void inGame() { _setState(STATE_IN_GAME); }
};

void BM_StepGameObjects_Ours(benchmark::State& state) {
  Namespace::initialize();
  BenchSession* session = new BenchSession;
  session->setHost(true);
  session->initialize(nullptr);
  session->inGame();
  enGame* game = new enGame;
  session->_finishCreateGame(game, nullptr, false);
  const int count = static_cast<int>(state.range(0));
  for (int i = 0; i < count; ++i) {
    GameObject* o = session->CreateGameObject(&BenchObject::s_typeInfo, nullptr, nullptr, -1, 0);
    game->addChild(o, nullptr);
  }
  session->execute(kFrame);  // initialises the objects
  for (auto _ : state) {
    if (!session->execute(kFrame)) state.SkipWithError("frame failed");
  }
  BenchObject* first = static_cast<BenchObject*>(game->getChildren());
  benchmark::DoNotOptimize(first->counter);
  // Every frame must reach the objects' own update (two sub-steps).
  if (first->counter != 2 * ((long)state.iterations() + 1)) state.SkipWithError("objects were not stepped");
  state.SetItemsProcessed(state.iterations() * count * 2);
  state.counters["object_bytes"] = sizeof(BenchObject);
  session->destroy();
}

}  // namespace

// The anchor: the same virtual calls per object (its step, may it update,
// host update, update, has children) in a plain loop, twice a frame. Two
// classes alternate so the calls stay indirect. The classes have external
// linkage like the game objects: inside an anonymous namespace the compiler
// sees every override, turns all calls but one into direct inlined code and
// the anchor no longer makes the calls the game objects make.
namespace game_bench {
class PlainObject {
public:
  virtual ~PlainObject() = default;
  virtual bool step(float dt) {
    if (!canUpdate()) return true;
    if (!updateHost(dt) || !update(dt)) return false;
    benchmark::DoNotOptimize(updateChildren());
    return true;
  }
  virtual bool canUpdate() const { return true; }
  virtual bool updateHost(float) { return true; }
  virtual bool update(float dt) {
    counter += dt > 0.0f;
    return true;
  }
  virtual bool updateChildren() const { return true; }
  long counter = 0;
};
class OtherPlainObject : public PlainObject {
public:
  bool update(float dt) override {
    counter += dt > 0.0f ? 1 : 0;
    return true;
  }
};

// The same objects grown to a game object's size, so both loops walk the
// same amount of memory.
template <class Base>
class Padded : public Base {
public:
  char pad[sizeof(BenchObject) - sizeof(Base)];
};
}  // namespace game_bench

namespace {
using game_bench::OtherPlainObject;
using game_bench::Padded;
using game_bench::PlainObject;

template <bool kPadded>
void stepPlain(benchmark::State& state) {
  std::vector<PlainObject*> objects;
  const int count = static_cast<int>(state.range(0));
  for (int i = 0; i < count; ++i) {
    PlainObject* o;
    if (kPadded) o = (i & 1) ? static_cast<PlainObject*>(new Padded<OtherPlainObject>) : new Padded<PlainObject>;
    else o = (i & 1) ? new OtherPlainObject : new PlainObject;
    benchmark::DoNotOptimize(o);
    objects.push_back(o);
  }
  for (auto _ : state) {
    for (int sub = 0; sub < 2; ++sub) {
      for (PlainObject* o : objects) {
        if (!o->step(kFrame / 2)) {
          state.SkipWithError("update failed");
          break;
        }
      }
    }
  }
  benchmark::DoNotOptimize(objects.front()->counter);
  state.SetItemsProcessed(state.iterations() * count * 2);
  for (PlainObject* o : objects) delete o;
}

void BM_StepGameObjects_Anchor(benchmark::State& state) { stepPlain<false>(state); }
// The same calls on objects of a game object's size.
void BM_StepGameObjects_AnchorSameSize(benchmark::State& state) { stepPlain<true>(state); }

// Registers ours and the anchors for each count of "--objects=N[,N...]",
// which is taken out of the arguments; false for a malformed list.
bool registerCounts(int* argc, char** argv) {
  const char* list = "100,1000,10000";
  int out = 1;
  for (int i = 1; i < *argc; ++i) {
    if (std::strncmp(argv[i], "--objects=", 10) == 0) list = argv[i] + 10;
    else argv[out++] = argv[i];
  }
  *argc = out;
  for (const char* p = list; *p;) {
    char* end = nullptr;
    const long n = std::strtol(p, &end, 10);
    if (end == p || n <= 0 || n > 1000000 || (*end && *end != ',')) return false;
    benchmark::RegisterBenchmark("BM_StepGameObjects_Ours", BM_StepGameObjects_Ours)->Arg(n)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("BM_StepGameObjects_Anchor", BM_StepGameObjects_Anchor)->Arg(n)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("BM_StepGameObjects_AnchorSameSize", BM_StepGameObjects_AnchorSameSize)
        ->Arg(n)->Unit(benchmark::kMicrosecond);
    p = *end ? end + 1 : end;
  }
  return true;
}
}  // namespace

int main(int argc, char** argv) {
  if (!registerCounts(&argc, argv)) {
    std::fprintf(stderr, "bench_game: --objects takes counts such as 100,1000,10000\n");
    return 1;
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
