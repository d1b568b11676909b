// One frame of _updateEffects on 1,000 targets, each playing a looping
// 3-keyframe colour animation and a looping alpha fade, beside the anchor
// that computes and writes the same piecewise-linear values directly.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "math/Math.h"
#include "platform/effect/EffectTarget.h"
#include "platform/effect/EffectsFactory.h"
#include "platform/effect/eiKeyframe.h"
#include "platform/effect/eiValue.h"
#include "platform/file/File.h"
#include "platform/reflect/Namespace.h"

namespace {

// The two fields are registered below under the names the animations use, so an effect can find
// them by name and write them. The anchor writes the same fields directly, which keeps the memory
// touched alike in both benchmarks.
class benchTarget : public EffectTarget {
  HX_CLASS(benchTarget)
public:
  benchTarget() {}
  float m_colour[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  float m_alpha = 0.0f;
};

}  // namespace

static const float kDefColour[4] = {1.0f, 1.0f, 1.0f, 1.0f};

// The names given here must match the ones makePulse passes to loopAnim, or the animations would
// have no value to drive.
HX_CLASS_IMPL(benchTarget, EffectTarget) {
  // name        member     default
  REG_VALUE("Colour", m_colour, kDefColour);
  REG_VALUE("Alpha",  m_alpha,  0.0f);
}

namespace {

constexpr int kTargets = 1000;
constexpr float kStep = 1.0f / 30.0f;

const float kColours[3][4] = {{1.0f, 0.0f, 0.0f, 1.0f}, {0.0f, 1.0f, 0.0f, 1.0f}, {0.0f, 0.0f, 1.0f, 1.0f}};

// Lets the factory take an effect built in code: _allocate hands back the pointer it was given and
// reads no file. The pointer is null for every map after the first.
class CodeInfo : public Effect::Info {
public:
  CodeInfo(HX_FILE_REF file, Effect* effect) : Effect::Info(file), m_effect(effect) {}
  Asset* _allocate() override { return m_effect; }
  Effect* m_effect;
};

// Creates a node, hangs it under the parent and returns it so that the caller can go on filling it
// in.
template <class T>
T* add(objNode* parent) {
  T* child = new T;
  parent->_addChild(child, nullptr);
  return child;
}

void keyframe(eiValueAnim* a, float in, float hold, float out, const float* values, unsigned count) {
  eiKeyframe* k = add<eiKeyframe>(a);
  // Both entries of each pair get the same time, so the windows have exactly the lengths that
  // stepDirect assumes.
  k->m_durationIn[0] = k->m_durationIn[1] = in;
  k->m_duration[0] = k->m_duration[1] = hold;
  k->m_durationOut[0] = k->m_durationOut[1] = out;
  eiKeyframe::TargetValue* t = add<eiKeyframe::TargetValue>(k);
  ValueType type(VAL_FLOAT32, count);
  // The value must be set up with its type and count before it is filled: a single float is stored
  // in the data itself, while four are copied through the pointer.
  t->m_value.setup(&type, MEM_OBJECT);
  if (count == 1) t->m_value.data.data.f32 = values[0];
  else memcpy(t->m_value.data.data.p, values, sizeof(float) * count);
}

eiValueAnim* loopAnim(Effect* fx, const char* value) {
  eiValueAnim* a = add<eiValueAnim>(fx);
  a->m_valueName = ValueData::dupString(value, MEM_MAIN);
  // Looping keeps both animations at work however many frames the benchmark runs.
  a->m_loop = true;
  return a;
}

// Colour: blend 0.5 s into each of three colours and hold it 0.5 s (a 3 s
// cycle); alpha: up to 1 in 0.5 s, hold 0.5 s, back down in 0.5 s.
Effect* makePulse() {
  Effect* fx = new Effect;
  eiValueAnim* colour = loopAnim(fx, "Colour");
  // With no out time, each colour is held until the next keyframe blends away from it, so one
  // keyframe lasts 0.5 + 0.5 + 0 = 1 s.
  for (const float* c : kColours) keyframe(colour, 0.5f, 0.5f, 0.0f, c, 4);
  const float one = 1.0f;
  keyframe(loopAnim(fx, "Alpha"), 0.5f, 0.5f, 0.5f, &one, 1);
  return fx;
}

struct World {
  EffectsFactory* factory = nullptr;
  std::vector<benchTarget*> targets;

  World() {
    Namespace::initialize();
    // A fixed seed gives the effects' random state the same start on every run.
    mt_srand(7u, Effect::randomState());
    factory = new EffectsFactory;
    for (int i = 0; i < kTargets; ++i) {
      benchTarget* t = new benchTarget;
      EffectMap* m = new EffectMap;
      m->_setName("Pulse");
      m->m_file = File::registerFilename("bench/pulse.gvf", false);
      // The first map has to be the one that brings the effect. The later ones use the same file
      // reference and pass null, relying on the asset already being there.
      if (i == 0) {
        factory->create(new CodeInfo(m->m_file, makePulse()), &m->m_asset);
      } else {
        // Every map shares the one asset, as effect files are shared.
        factory->create(new CodeInfo(m->m_file, nullptr), &m->m_asset);
      }
      // The map goes in before the effect is started, because addEffect looks for it by the name
      // Pulse.
      t->addEffectMap(m);
      t->addEffect("Pulse");
      targets.push_back(t);
    }
  }
  // The targets go before the factory, since their maps refer to the asset it created.
  ~World() {
    for (benchTarget* t : targets) t->destroy();
    factory->destroy();
  }
};

// The anchor's state: each target's own clocks, the same windows.
struct Direct {
  float colourTime = 0.0f;
  float alphaTime = 0.0f;
  float colour[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  float alpha = 0.0f;
  float base[4] = {1.0f, 1.0f, 1.0f, 1.0f};
};

// Gives a at f = 0 and b at f = 1.
inline void lerp4(float* out, const float* a, const float* b, float f) {
  for (int i = 0; i < 4; ++i) out[i] = (1.0f - f) * a[i] + f * b[i];
}

// One subtraction is enough to wrap each clock, because a step of 1/30 s is far shorter than
// either cycle. It also keeps k within 0 to 2. At colourTime 1.25, k is 1 and local 0.25, so the
// colour is halfway from red to green: 0.5, 0.5, 0, 1.
void stepDirect(Direct& d, float dt) {
  d.colourTime += dt;
  if (d.colourTime >= 3.0f) d.colourTime -= 3.0f;
  const int k = int(d.colourTime / 1.0f);
  const float local = d.colourTime - float(k);
  // The first colour blends from the last one, which closes the loop.
  const float* from = k == 0 ? kColours[2] : kColours[k - 1];
  if (local < 0.5f) lerp4(d.colour, from, kColours[k], local / 0.5f);
  else memcpy(d.colour, kColours[k], sizeof d.colour);

  d.alphaTime += dt;
  if (d.alphaTime >= 1.5f) d.alphaTime -= 1.5f;
  // The three windows are rise, hold and fall; at alphaTime 1.25 the fall gives 1 - 0.25 / 0.5 =
  // 0.5.
  if (d.alphaTime < 0.5f) d.alpha = d.alphaTime / 0.5f;
  else if (d.alphaTime < 1.0f) d.alpha = 1.0f;
  else d.alpha = 1.0f - (d.alphaTime - 1.0f) / 0.5f;
}

void BM_EffectFrame_Ours(benchmark::State& state) {
  // Built before the loop, so creating the targets and starting their effects is not timed.
  World world;
  const DeltaTime dt(kStep, 1.0f);
  for (auto _ : state) {
    for (benchTarget* t : world.targets) {
      t->_removeFinishedEffects();
      t->_updateEffects(dt);
    }
    benchmark::DoNotOptimize(world.targets.back()->m_colour[0]);
  }
  state.counters["targets"] = kTargets;
}
BENCHMARK(BM_EffectFrame_Ours)->Unit(benchmark::kMicrosecond);

void BM_EffectFrame_Anchor(benchmark::State& state) {
  std::vector<Direct> states(kTargets);
  std::vector<benchTarget*> targets;
  // As in World, this comes before the first target is created.
  Namespace::initialize();
  for (int i = 0; i < kTargets; ++i) targets.push_back(new benchTarget);
  for (auto _ : state) {
    for (int i = 0; i < kTargets; ++i) {
      stepDirect(states[i], kStep);
      // The results are copied into real targets so that the anchor also pays for writing to 1,000
      // separate objects.
      memcpy(targets[i]->m_colour, states[i].colour, sizeof states[i].colour);
      targets[i]->m_alpha = states[i].alpha;
    }
    benchmark::DoNotOptimize(targets.back()->m_colour[0]);
  }
  for (benchTarget* t : targets) t->destroy();
  state.counters["targets"] = kTargets;
}
BENCHMARK(BM_EffectFrame_Anchor)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
