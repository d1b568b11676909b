// Windows at work. A window of 200 controls in a 20 by 10 grid is updated
// each frame while a touch crosses it: a trace finds the control under the
// touch, the control left and the control entered are told and the one
// entered changes colour; the window's update lists carry the work. The
// anchor is a plain loop making the same rectangle tests (last hit wins) and
// the same calls (a virtual trace and hit test per control) on plain records.
// Opening a window of 2,000 elements numbers them and re-sorts the three
// update lists (where they stand in reverse order); the anchor is
// std::stable_sort of the same ids for three lists.
// BM_WindowAttach2000_Ours adds the attachment itself (every element joining
// the window) for the whole cost of opening.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

#include "engine/ui/uiWindow.h"
#include "platform/effect/DeltaTime.h"
#include "platform/reflect/Namespace.h"

namespace {

constexpr int kCols = 20, kRows = 10;
constexpr float kCell = 24.0f, kSize = 20.0f;
constexpr int kFrames = 120;  // one crossing, left to right and back

// The touch point of a frame: a diagonal sweep over the grid.
Vec2f touchAt(int frame) {
  const float t = (float)(frame % kFrames) / (float)kFrames;
  const float u = t < 0.5f ? t * 2.0f : 2.0f - t * 2.0f;
  return {u * kCols * kCell, (0.25f + 0.5f * u) * kRows * kCell};
}

RGBAf hoverColor(int frame) { return {1.0f, (float)(frame & 1), 0.5f, 1.0f}; }

void BM_WindowTouchFrame_Ours(benchmark::State& state) {
  Namespace::initialize();
  uiFrame* root = new uiFrame;
  uiWindow* window = new uiWindow;
  window->_setName("bench");
  root->_addChild(window, nullptr);
  for (int y = 0; y < kRows; ++y)
    for (int x = 0; x < kCols; ++x) {
      uiControl* c = new uiControl;
      c->setWidth(kSize);
      c->setHeight(kSize);
      c->setPosition({x * kCell, y * kCell, 0.0f});
      window->_addChild(c, nullptr);
    }
  for (int i = 0; i < 3; ++i) window->update(DeltaTime(1.0f / 30.0f));
  uiWindow::s_UpdateCount = uiWindow::s_UpdateWsCount = 0;
  uiElement* last = nullptr;
  int frame = 0;
  for (auto _ : state) {
    const Vec2f p = touchAt(frame);
    uiElement* hit = window->trace(p);
    if (hit == window) hit = nullptr;
    if (hit != last) {
      if (last) last->_onCursorLeave();
      if (hit) {
        hit->_onCursorEnter();
        hit->setColor(hoverColor(frame));
      }
      last = hit;
    }
    window->update(DeltaTime(1.0f / 30.0f));
    ++frame;
  }
  // Nothing resets the counts here: they sum over the run.
  state.counters["updates_per_frame"] = (double)uiWindow::s_UpdateCount / (double)frame;
  state.counters["ws_updates_per_frame"] = (double)uiWindow::s_UpdateWsCount / (double)frame;
  root->destroy();
}

// The anchor's record: a rectangle in local units with its world-to-local
// basis and origin, as an element keeps them, and the state the calls change.
// A trace and a hit test are virtual calls, as they are on elements; the
// trace skips records drawn on a layer and answers the last hit.
struct Plain {
  virtual ~Plain() {}
  virtual bool hitTest(const Vec2f& p) const {
    if (!visible) return false;
    const float dx = p.x - origin.x, dy = p.y - origin.y;
    const float lx = dx * basis[0] + dy * basis[1], ly = dx * basis[2] + dy * basis[3];
    return rect.contains(lx, ly);
  }
  virtual const Plain* trace(const Vec2f& p) const {
    return input && hitTest(p) && color.a > 0.0f ? this : nullptr;
  }
  virtual void enter(const RGBAf& c) {
    ++entered;
    color = c;
  }
  virtual void leave() { --entered; }
  Rectf rect = {0, 0, kSize, kSize};
  float basis[4] = {1, 0, 0, 1};
  Vec2f origin = {0, 0};
  RGBAf color = {1, 1, 1, 1};
  const char* layer = nullptr;
  bool input = true;
  bool visible = true;
  int entered = 0;
};

void BM_WindowTouchFrame_Anchor(benchmark::State& state) {
  std::vector<Plain*> cells;
  for (int y = 0; y < kRows; ++y)
    for (int x = 0; x < kCols; ++x) {
      Plain* c = new Plain;
      c->origin = {x * kCell, y * kCell};
      cells.push_back(c);
    }
  Plain* last = nullptr;
  int frame = 0;
  for (auto _ : state) {
    const Vec2f p = touchAt(frame);
    const Plain* hit = nullptr;
    for (const Plain* c : cells) {
      if (c->layer && *c->layer) continue;
      if (const Plain* h = c->trace(p)) hit = h;
    }
    if (hit != last) {
      if (last) last->leave();
      if (hit) const_cast<Plain*>(hit)->enter(hoverColor(frame));
      last = const_cast<Plain*>(hit);
    }
    benchmark::DoNotOptimize(hit);
    ++frame;
  }
  for (Plain* c : cells) delete c;
}

constexpr int kGroups = 40, kPerGroup = 49;  // 40 frames + 1,960 elements = 2,000

// A window and, apart from it, 2,000 elements to open in it. With
// attachTimed false only the numbering and the re-sort are timed.
void openWindow(benchmark::State& state, bool attachTimed) {
  Namespace::initialize();
  uiWindow* window = new uiWindow;
  window->_setName("open");
  uiFrame* content = new uiFrame;
  for (int g = 0; g < kGroups; ++g) {
    uiFrame* f = new uiFrame;
    content->_addChild(f, nullptr);
    for (int i = 0; i < kPerGroup; ++i) f->_addChild(new uiElement, nullptr);
  }
  for (auto _ : state) {
    if (!attachTimed) state.PauseTiming();
    window->_addChild(content, nullptr);  // every element joins the heads of the lists
    if (!attachTimed) state.ResumeTiming();
    window->_updateTraverseIds();
    benchmark::DoNotOptimize(window->getUpdateList().head);
    state.PauseTiming();
    content->_detatchFromParent();
    state.ResumeTiming();
  }
  state.counters["elements"] = (double)(kGroups * (kPerGroup + 1));
  content->destroy();
  window->destroy();
}

void BM_WindowOpen2000_Ours(benchmark::State& state) { openWindow(state, false); }
void BM_WindowAttach2000_Ours(benchmark::State& state) { openWindow(state, true); }

void BM_WindowOpen2000_StableSort(benchmark::State& state) {
  const int n = kGroups * (kPerGroup + 1);
  std::vector<unsigned> ids(n);
  for (auto _ : state) {
    // The lists hold the elements newest first: ids in reverse order.
    for (int list = 0; list < 3; ++list) {
      for (int i = 0; i < n; ++i) ids[i] = (unsigned)(n - i);
      if (list == 1) std::stable_sort(ids.begin(), ids.end(), [](unsigned a, unsigned b) { return a > b; });
      else std::stable_sort(ids.begin(), ids.end());
      benchmark::DoNotOptimize(ids.data());
    }
  }
}

}  // namespace

BENCHMARK(BM_WindowTouchFrame_Ours)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WindowTouchFrame_Anchor)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WindowOpen2000_Ours)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WindowAttach2000_Ours)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WindowOpen2000_StableSort)->Unit(benchmark::kMicrosecond);
