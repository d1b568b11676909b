// Allocation through a memory category (the shipped pass-through category 0,
// a managed heap, the hunk) against plain malloc/free, same request pattern.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>

#include "platform/memory/MemoryManager.h"

namespace {

constexpr int kBatch = 64;
constexpr int kManaged = MEM_TEMP;

// Request sizes cycle through small object sizes, as engine objects do.
unsigned long sizeAt(int i) { return 16ul + static_cast<unsigned long>((i * 37) % 240); }

// A manager for one benchmark: the shipped table, or the shipped table with
// category kManaged turned into a managed heap of 16 MiB.
struct Setup {
  MemoryManager manager{MEM_CATEGORY_COUNT};
  MemoryBlockData table[MEM_CATEGORY_COUNT];
  explicit Setup(bool managed) {
    std::memcpy(table, s_MemoryBlocks, sizeof table);
    if (managed) {
      table[kManaged].size = 16u << 20;
      table[kManaged].flags = MEMBLOCK_MANAGED;
    }
    MemoryManager::initMemoryBlocks(table, MEM_CATEGORY_COUNT);
  }
};

template <class AllocFn, class FreeFn>
void run(benchmark::State& state, AllocFn alloc, FreeFn release) {
  void* p[kBatch];
  for (auto _ : state) {
    for (int i = 0; i < kBatch; ++i) p[i] = alloc(sizeAt(i));
    benchmark::DoNotOptimize(p);
    // Release in an interleaved order so the heap has to merge.
    for (int i = 0; i < kBatch; i += 2) release(p[i]);
    for (int i = 1; i < kBatch; i += 2) release(p[i]);
  }
  state.SetItemsProcessed(state.iterations() * kBatch);
}

void BM_AllocFree_Anchor(benchmark::State& state) {
  run(state, [](unsigned long n) { return std::malloc(n); }, [](void* q) { std::free(q); });
}

void BM_AllocFree_Ours_Category0(benchmark::State& state) {
  Setup shipped(false);
  run(state, [](unsigned long n) { return MemoryManager::Alloc(MEM_MAIN, n); },
      [](void* q) { MemoryManager::Free(MEM_MAIN, q); });
}

void BM_AllocFree_Ours_ManagedHeap(benchmark::State& state) {
  Setup managed(true);
  run(state, [](unsigned long n) { return MemoryManager::Alloc(kManaged, n); },
      [](void* q) { MemoryManager::Free(kManaged, q); });
}

void BM_AllocFree_Ours_Hunk(benchmark::State& state) {
  Setup shipped(false);
  void* p[kBatch];
  for (auto _ : state) {
    for (int i = 0; i < kBatch; ++i) p[i] = MemoryManager::Alloc(MEM_GFX_CMD, sizeAt(i));
    benchmark::DoNotOptimize(p);
    MemoryManager::Free(MEM_GFX_CMD);
  }
  state.SetItemsProcessed(state.iterations() * kBatch);
}

}  // namespace

BENCHMARK(BM_AllocFree_Anchor);
BENCHMARK(BM_AllocFree_Ours_Category0);
BENCHMARK(BM_AllocFree_Ours_ManagedHeap);
BENCHMARK(BM_AllocFree_Ours_Hunk);
BENCHMARK_MAIN();
