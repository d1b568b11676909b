// A scroll frame over 1,000 list items flung for 60 frames. Ours: the frame's
// inertia and spring-back move its content each frame, and the window's
// world pass carries the new place down to every item (until the movement
// falls below a float's resolution, about frame 35). The anchor is a plain
// loop with the same physics that moves the same 1,000 rectangles by the
// content's offset and culls them against the view, all 60 frames.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

#include "engine/ui/uiClipFrame.h"
#include "engine/ui/uiListItem.h"
#include "engine/ui/uiScrollFrame.h"
#include "engine/ui/uiWindow.h"
#include "platform/effect/DeltaTime.h"
#include "platform/reflect/Namespace.h"

namespace {

constexpr int kItems = 1000, kFrames = 60;
constexpr float kStep = 1.0f / 30.0f;
constexpr float kViewX = 20.0f, kViewY = 20.0f, kViewW = 200.0f, kViewH = 280.0f;
constexpr float kRowW = 180.0f, kRowH = 36.0f, kRowPitch = 40.0f;
constexpr float kFling = -3000.0f;  // content units a second, towards the end

void BM_ScrollFling1000_Ours(benchmark::State& state) {
  Namespace::initialize();
  uiFrame* root = new uiFrame;
  uiWindow* window = new uiWindow;
  window->_setName("bench");
  window->setWidth(480.0f);
  window->setHeight(320.0f);
  root->_addChild(window, nullptr);
  uiScrollFrame* frame = new uiScrollFrame;
  frame->setPosition({kViewX, kViewY, 0.0f});
  frame->setWidth(kViewW);
  frame->setHeight(kViewH);
  window->_addChild(frame, nullptr);
  for (int i = 0; i < kItems; ++i) {
    uiListItem* item = new uiListItem;
    item->setWidth(kRowW);
    item->setHeight(kRowH);
    item->setPosition({0.0f, i * kRowPitch, 0.0f});
    frame->_addChild(item, nullptr);  // into the content
  }
  for (int i = 0; i < 5; ++i) window->update(DeltaTime(kStep));
  uiWindow::s_UpdateCount = uiWindow::s_UpdateWsCount = 0;
  float end = 0.0f;
  for (auto _ : state) {
    frame->setContentPosition({0.0f, 0.0f, 0.0f});
    frame->setVelocity({0.0f, kFling});
    for (int f = 0; f < kFrames; ++f) window->update(DeltaTime(kStep));
    end = frame->getContentPosition().y;
  }
  benchmark::DoNotOptimize(end);
  state.counters["ws_updates_per_frame"] =
      (double)uiWindow::s_UpdateWsCount / ((double)state.iterations() * kFrames);
  root->destroy();
}

// The anchor's row: its rectangle in content units, its place on the screen
// and whether it is inside the view.
struct Row {
  float x0, y0, x1, y1;
  float sx, sy;
  bool visible;
};

void BM_ScrollFling1000_Anchor(benchmark::State& state) {
  std::vector<Row> rows(kItems);
  for (int i = 0; i < kItems; ++i) rows[i] = {0.0f, i * kRowPitch, kRowW, i * kRowPitch + kRowH, 0.0f, 0.0f, false};
  const float content = (kItems - 1) * kRowPitch + kRowH, lower = -(content - kViewH);
  float end = 0.0f;
  int shown = 0;
  for (auto _ : state) {
    float p = 0.0f, v = kFling;
    for (int f = 0; f < kFrames; ++f) {
      const float damped = v * (1.0f - 10.0f * kStep);
      v = damped * v < 0.0f ? 0.0f : damped;
      p += kStep * v;
      const float spring = p < lower ? (lower - p) * 10.0f : (p > 0.0f ? -p * 10.0f : 0.0f);
      p += kStep * spring;
      shown = 0;
      for (Row& r : rows) {
        r.sx = kViewX + r.x0;
        r.sy = kViewY + p + r.y0;
        r.visible = r.sy + (r.y1 - r.y0) >= kViewY && r.sy <= kViewY + kViewH && r.sx <= kViewX + kViewW;
        shown += r.visible;
      }
      benchmark::ClobberMemory();
    }
    end = p;
  }
  benchmark::DoNotOptimize(end);
  state.counters["end"] = end;
  state.counters["shown"] = shown;
}

}  // namespace

BENCHMARK(BM_ScrollFling1000_Ours)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ScrollFling1000_Anchor)->Unit(benchmark::kMicrosecond);
