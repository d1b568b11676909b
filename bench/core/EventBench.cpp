// Event dispatch to ten listeners against ten direct virtual calls per event.
#include <benchmark/benchmark.h>

#include "platform/event/EventHandler.h"

class benchEvent : public Event {
  HX_CLASS(benchEvent)
public:
  int value = 0;
};
HX_CLASS_IMPL(benchEvent, Event) {}

class benchEmitter : public Object, public EventHandler {
  HX_CLASS(benchEmitter)
public:
  benchEmitter() : EventHandler(this) {}
};
HX_CLASS_IMPL(benchEmitter, Object) {}

class benchReceiver : public Object {
  HX_CLASS(benchReceiver)
public:
  e_evResult onEvent(const benchEvent* e);
  long long sum = 0;
};
HX_CLASS_IMPL(benchReceiver, Object) {}

// Out of line like the anchor's function.
__attribute__((noinline)) e_evResult benchReceiver::onEvent(const benchEvent* e) {
  sum += e->value;
  return EV_RESULT_NONE;
}

namespace {

constexpr int kListeners = 10;
constexpr int kEvents = 1000000;

// The anchor: the same work through a plain virtual interface.
struct DirectReceiver {
  virtual ~DirectReceiver() {}
  virtual int onEvent(const benchEvent* e) = 0;
};
struct DirectImpl : DirectReceiver {
  long long sum = 0;
  int onEvent(const benchEvent* e) override;
};
// Out of line and behind an opaque factory, so the calls stay real virtual
// calls as they are between subsystems.
__attribute__((noinline)) int DirectImpl::onEvent(const benchEvent* e) {
  sum += e->value;
  return 0;
}
__attribute__((noinline)) DirectReceiver* makeDirect(DirectImpl* at) {
  benchmark::DoNotOptimize(at);
  return at;
}

void BM_EventDispatch_Ours(benchmark::State& state) {
  Namespace::initialize();
  benchEmitter emitter;
  benchReceiver receivers[kListeners];
  for (benchReceiver& r : receivers) emitter.addListener<&benchReceiver::onEvent>(&r);
  benchEvent ev;
  for (auto _ : state) {
    for (int i = 0; i < kEvents; ++i) {
      ev.value = i;
      benchmark::DoNotOptimize(emitter._dispatchEvent(&ev));
    }
  }
  benchmark::DoNotOptimize(receivers[0].sum);
  state.SetItemsProcessed(state.iterations() * (int64_t)kEvents * kListeners);
}
BENCHMARK(BM_EventDispatch_Ours)->Unit(benchmark::kMillisecond);

void BM_EventDispatch_Anchor(benchmark::State& state) {
  DirectImpl impls[kListeners];
  DirectReceiver* receivers[kListeners];
  for (int i = 0; i < kListeners; ++i) receivers[i] = makeDirect(&impls[i]);
  benchmark::DoNotOptimize(receivers);
  benchEvent ev;
  for (auto _ : state) {
    for (int i = 0; i < kEvents; ++i) {
      ev.value = i;
      int handled = 0;
      for (DirectReceiver* r : receivers) handled |= r->onEvent(&ev);
      benchmark::DoNotOptimize(handled);
    }
  }
  benchmark::DoNotOptimize(impls[0].sum);
  state.SetItemsProcessed(state.iterations() * (int64_t)kEvents * kListeners);
}
BENCHMARK(BM_EventDispatch_Anchor)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
