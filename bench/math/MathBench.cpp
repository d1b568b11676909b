// mt_rand against std::mt19937 on the same seed: the game draws from the
// generator every frame (particles, shuffles, simulation), so it must cost no
// more than the standard engine.
#include <benchmark/benchmark.h>

#include <random>

#include "math/Math.h"
#include "math/RandomState.h"

namespace {
constexpr int kBatch = 1024;

void BM_MtRand_Ours(benchmark::State& st) {
  RandomState s;
  mt_srand(5489u, s);
  for (auto _ : st) {
    unsigned acc = 0;
    for (int i = 0; i < kBatch; ++i) acc += mt_rand(s);
    benchmark::DoNotOptimize(acc);
  }
  st.SetItemsProcessed(st.iterations() * kBatch);
}

void BM_MtRand_Anchor(benchmark::State& st) {
  std::mt19937 g(5489u);
  for (auto _ : st) {
    unsigned acc = 0;
    for (int i = 0; i < kBatch; ++i) acc += static_cast<unsigned>(g());
    benchmark::DoNotOptimize(acc);
  }
  st.SetItemsProcessed(st.iterations() * kBatch);
}

// Bounded integer draws: ours keeps the modulo of the game's draws; the
// anchor is the standard unbiased distribution over the same engine.
void BM_RandomInt_Ours(benchmark::State& st) {
  RandomState s;
  mt_srand(5489u, s);
  for (auto _ : st) {
    int acc = 0;
    for (int i = 0; i < kBatch; ++i) acc += Math::random(1, 600, s);
    benchmark::DoNotOptimize(acc);
  }
  st.SetItemsProcessed(st.iterations() * kBatch);
}

void BM_RandomInt_Anchor(benchmark::State& st) {
  std::mt19937 g(5489u);
  std::uniform_int_distribution<int> d(1, 600);
  for (auto _ : st) {
    int acc = 0;
    for (int i = 0; i < kBatch; ++i) acc += d(g);
    benchmark::DoNotOptimize(acc);
  }
  st.SetItemsProcessed(st.iterations() * kBatch);
}
}  // namespace

BENCHMARK(BM_MtRand_Ours);
BENCHMARK(BM_MtRand_Anchor);
BENCHMARK(BM_RandomInt_Ours);
BENCHMARK(BM_RandomInt_Anchor);
BENCHMARK_MAIN();
