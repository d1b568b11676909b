// The sound library's pool (header and counters included) against glibc's
// malloc and free, on the same random pattern of 16- to 4,096-byte blocks, on
// one and four threads.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <random>
#include <vector>

#include "audx_globals.h"
#include "audx_memory.h"

namespace {

// Sizes and an alloc (true) or free (false) step, the same for both sides.
struct Pattern {
  std::vector<unsigned int> sizes;
  std::vector<bool> allocate;
  explicit Pattern(unsigned seed) {
    std::mt19937 rng(seed);
    int live = 0;
    for (int i = 0; i < 4096; ++i) {
      bool a = live == 0 || (live < 256 && rng() % 3 != 0);
      allocate.push_back(a);
      live += a ? 1 : -1;
      sizes.push_back(16 + rng() % (4096 - 16 + 1));
    }
  }
};

template <class Alloc, class Free>
void run(benchmark::State& state, Alloc alloc, Free release) {
  Pattern p(static_cast<unsigned>(state.thread_index()) + 1);
  std::vector<void*> held;
  held.reserve(4096);
  for (auto _ : state) {
    for (size_t i = 0; i < p.sizes.size(); ++i) {
      if (p.allocate[i]) {
        held.push_back(alloc(p.sizes[i]));
      } else {
        release(held.back());
        held.pop_back();
      }
    }
    for (void* h : held) release(h);
    held.clear();
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(p.sizes.size()));
}

void BM_Pool_Ours(benchmark::State& state) {
  AUDX::MemPool* pool = AUDX::gGlobal->memPool;
  run(state, [pool](unsigned int n) { return pool->alloc(n, __FILE__, __LINE__); },
      [pool](void* p) { pool->free(p, __FILE__, __LINE__); });
}

void BM_Pool_Anchor(benchmark::State& state) {
  run(state, [](unsigned int n) { return std::malloc(n); }, [](void* p) { std::free(p); });
}

BENCHMARK(BM_Pool_Ours)->Threads(1)->Threads(4)->UseRealTime();
BENCHMARK(BM_Pool_Anchor)->Threads(1)->Threads(4)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
