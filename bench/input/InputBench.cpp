// The input road of one frame: host events queued, sorted, drained into the
// device state and dispatched to eight touch handlers, one accelerometer and
// one character handler; the anchor makes the same handler calls directly.
#include <benchmark/benchmark.h>

#include <vector>

#include "platform/input/device/iPhoneInput.h"
#include "platform/input/inpContext.h"
#include "platform/input/inpEventMgr.h"
#include "platform/input/inpModule.h"
#include "platform/reflect/Namespace.h"

// Adds a field of each event to sum, so the handler calls have a result that the benchmarks can
// read at the end. Every handler returns EV_RESULT_NONE and so never claims an event.
class benchInputReceiver : public Object {
  HX_CLASS(benchInputReceiver)
public:
  e_evResult onTouch(const ieTouchScreen* e);
  e_evResult onAccel(const ieAccelerometer* e);
  e_evResult onChar(const ieChar* e);
  double sum = 0;
};
HX_CLASS_IMPL(benchInputReceiver, Object) {}

// Kept out of line, like the other two handlers, so that the anchor's direct calls remain real
// calls and are not folded into its loop.
__attribute__((noinline)) e_evResult benchInputReceiver::onTouch(const ieTouchScreen* e) {
  for (inpTouch* t : *e->touches) sum += t->m_location.x;
  return EV_RESULT_NONE;
}
__attribute__((noinline)) e_evResult benchInputReceiver::onAccel(const ieAccelerometer* e) {
  sum += e->filteredValue.z;
  return EV_RESULT_NONE;
}
__attribute__((noinline)) e_evResult benchInputReceiver::onChar(const ieChar* e) {
  sum += e->character;
  return EV_RESULT_NONE;
}

namespace {

constexpr int kTouchHandlers = 8;
static char s_user;

// Builds a new list of two moving touches at x + 1 and x + 2. The caller must see that the list
// and its touches are released or handed on.
inpTouchList* makeReport(float x) {
  inpTouchList* list = new inpTouchList;
  for (int f = 1; f <= 2; ++f) {
    inpTouch* t = new inpTouch;
    t->m_phase = INP_TOUCH_MOVED;
    t->m_location = Vec2f{x + f, 10.0f};
    // The finger number, 1 or 2, serves as the platform pointer, so both fingers keep the same
    // identity from frame to frame.
    t->m_platformTouch = reinterpret_cast<void*>(static_cast<intptr_t>(f));
    list->append(t);
  }
  return list;
}

void BM_InputFrame_Ours(benchmark::State& state) {
  Namespace::initialize();
  inpModule* module = new inpModule;
  module->_initialize();
  inpEventMgr* mgr = module->createEventManager();
  g_iPhoneInst->setUser(reinterpret_cast<User*>(&s_user));
  const int inst = g_iPhoneInst->getIndex();
  inpContext* ctx = new inpContext("bench", nullptr);
  module->addContext(ctx);
  ctx->addItem("Touch", &benchInputReceiver::onTouch);
  // The binding names no item, so it has to follow the addItem() call it belongs to.
  ctx->addItemBinding("iPhone.Screen", 1, INP_ACTION_ALL);
  ctx->addItem("Tilt", &benchInputReceiver::onAccel);
  ctx->addItemBinding("iPhone.Accelerometer", 1, INP_ACTION_ALL);
  ctx->addItem("Chars", &benchInputReceiver::onChar);
  ctx->addItemBinding("iPhone.TextEntry", 1, INP_ACTION_ALL);
  // The vector has its full size before the addresses are bound. Growing it later would leave the
  // bindings pointing at freed objects.
  std::vector<benchInputReceiver> receivers(kTouchHandlers);
  for (benchInputReceiver& r : receivers) mgr->bindContext(ctx, &r, nullptr, 0, false);
  float x = 0;
  for (auto _ : state) {
    // One frame queues six events: a touch report, an accelerometer sample and the characters a to
    // d. _execute() then processes them in one go.
    mgr->addInputEvent(inst, 0, INP_ACTION_TOUCH_MOVED, makeReport(x));
    mgr->addInputEvent(inst, 2, Vec3f{0.0f, 0.1f, -1.0f});
    for (unsigned short c = 'a'; c < 'e'; ++c) mgr->addInputEvent(inst, 1, c, 0);
    mgr->_execute(0.033f);
    x += 1.0f;
  }
  double sum = 0;
  for (benchInputReceiver& r : receivers) sum += r.sum;
  benchmark::DoNotOptimize(sum);
  // The manager goes before the receivers leave scope, since its bindings hold their addresses.
  mgr->destroy();
  module->_terminate();
  module->destroy();
  ctx->destroy();
}
BENCHMARK(BM_InputFrame_Ours);

// The anchor: the same reports built and freed, the same handler calls made
// in a loop over the receivers, the filter computed inline.
void BM_InputFrame_Anchor(benchmark::State& state) {
  std::vector<benchInputReceiver> receivers(kTouchHandlers);
  ieTouchScreen touch;
  ieAccelerometer accel;
  ieChar ch;
  Vec3f filtered{0, 0, 0};
  float x = 0;
  for (auto _ : state) {
    inpTouchList* report = makeReport(x);
    touch.touches = report;
    touch.action = INP_ACTION_TOUCH_MOVED;
    const Vec3f sample{0.0f, 0.1f, -1.0f};
    accel.value = sample;
    // A low-pass filter: a tenth of the new sample plus nine tenths of the old value. From zero, z
    // becomes -0.1 in the first frame and -0.19 in the second.
    accel.filteredValue = sample * 0.1f + filtered * 0.9f;
    // Uses the filtered value of the previous frame, so it must come before the update on the next
    // line.
    accel.change = sample - filtered;
    filtered = accel.filteredValue;
    // The sample goes to one receiver only, while touches and characters are offered to all eight.
    receivers[0].onAccel(&accel);
    for (benchInputReceiver& r : receivers) r.onTouch(&touch);
    for (unsigned short c = 'a'; c < 'e'; ++c) {
      ch.character = c;
      // No handler claims a character, so the break is not taken and four characters make 32
      // calls.
      for (benchInputReceiver& r : receivers)
        if (r.onChar(&ch) == EV_RESULT_HANDLED) break;
    }
    while (!report->isEmpty()) report->_removeHeadNoLock()->destroy();
    // The touches were removed and destroyed one by one above; this frees the empty list itself.
    delete report;
    x += 1.0f;
  }
  double sum = 0;
  for (benchInputReceiver& r : receivers) sum += r.sum;
  benchmark::DoNotOptimize(sum);
}
BENCHMARK(BM_InputFrame_Anchor);

}  // namespace

BENCHMARK_MAIN();
