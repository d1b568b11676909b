// The occupant view's redraw queue: the greedy first-partner merge of the
// queued areas (what the view runs each refresh) beside a sorted sweep merge
// on the same areas, for 50, 500 and 5,000 records scattered over a city
// view the size of a 128 city, most of them small sprite rectangles.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

#include "game/view/tarnwick_occredrawqueue.h"
#include "math/RandomState.h"

using namespace Tarnwick;

namespace {

const Rectf kVisible{-520, -10, 520, 530};

std::vector<Rectf> areas(int n) {
  std::vector<Rectf> out;
  RandomState rng;
  mt_srand(1234u + unsigned(n), rng);
  const auto unit = [&rng] { return float(mt_rand(rng) % 10000u) / 10000.0f; };
  for (int i = 0; i < n; ++i) {
    const float x = unit() * 1000.0f - 500.0f, y = unit() * 520.0f;
    const float w = 2.0f + unit() * 10.0f, h = 2.0f + unit() * 12.0f;
    out.push_back({x, y, x + w, y + h});
  }
  return out;
}

void BM_RedrawMerge_Ours(benchmark::State& state) {
  const std::vector<Rectf> in = areas(int(state.range(0)));
  OccRedrawQueue q;
  int merged = 0;
  for (auto _ : state) {
    for (const Rectf& r : in) {
      OccModify* m = q.take();
      m->viewRect = r;
      q.append(m);
    }
    q.build(kVisible);
    merged = q.count();
    q.clear();
  }
  state.counters["records_out"] = merged;
}
BENCHMARK(BM_RedrawMerge_Ours)->Arg(50)->Arg(500)->Arg(5000)->Unit(benchmark::kMicrosecond);

// Sorted by left edge; each area is tried against the merged areas whose
// right edge still reaches it (the sweep's active set), first partner wins.
void BM_RedrawMerge_Anchor(benchmark::State& state) {
  const std::vector<Rectf> in = areas(int(state.range(0)));
  std::vector<Rectf> sorted, out;
  int merged = 0;
  for (auto _ : state) {
    sorted = in;
    std::sort(sorted.begin(), sorted.end(), [](const Rectf& a, const Rectf& b) { return a.x0 < b.x0; });
    out.clear();
    size_t firstActive = 0;
    for (const Rectf& r : sorted) {
      while (firstActive < out.size() && out[firstActive].x1 < r.x0) ++firstActive;
      bool done = false;
      for (size_t i = firstActive; i < out.size() && !done; ++i) {
        Rectf u = r;
        OccRedrawQueue::s_widen(u, out[i]);
        if (OccRedrawQueue::s_area(u) < OccRedrawQueue::s_area(r) + OccRedrawQueue::s_area(out[i])) {
          out[i] = u;
          done = true;
        }
      }
      if (!done) out.push_back(r);
    }
    merged = int(out.size());
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["records_out"] = merged;
}
BENCHMARK(BM_RedrawMerge_Anchor)->Arg(50)->Arg(500)->Arg(5000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
