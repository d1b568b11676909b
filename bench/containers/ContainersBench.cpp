// Pool recycling against new/delete, and hash-table lookups by name against
// an unordered_map of strings, on the same data.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <unordered_map>
#include <vector>

#include "common/HashTable.h"
#include "common/Pool.h"

namespace {

struct Record {
  // The member initialisers make new Record in the anchor write all seven fields, so that cost is
  // part of its time.
  int id = 0;
  float data[6] = {};
};

constexpr int kBatch = 256;

void BM_PoolAllocFree_Ours(benchmark::State& state) {
  // Set up before the timed loop. Each pass returns all its records before the next begins, so at
  // most 256 are out at once.
  Pool<Record, MEM_MAIN> pool(kBatch, kBatch);
  pool.initialize();
  Record* r[kBatch];
  for (auto _ : state) {
    for (int i = 0; i < kBatch; ++i) r[i] = pool.alloc();
    benchmark::DoNotOptimize(r);
    for (int i = 0; i < kBatch; ++i) pool.free(r[i]);
  }
  // One item is an allocation together with its release, 256 to a pass.
  state.SetItemsProcessed(state.iterations() * kBatch);
}

void BM_PoolAllocFree_Anchor(benchmark::State& state) {
  Record* r[kBatch];
  for (auto _ : state) {
    for (int i = 0; i < kBatch; ++i) r[i] = new Record;
    benchmark::DoNotOptimize(r);
    for (int i = 0; i < kBatch; ++i) delete r[i];
  }
  state.SetItemsProcessed(state.iterations() * kBatch);
}

std::vector<std::string> names() {
  std::vector<std::string> n;
  char buf[64];
  for (int i = 0; i < 1000; ++i) {
    // All the names share a 20-character prefix, so a comparison from the front reads that far
    // before two of them differ. The longest, ending in 999, is 23 characters and fits the buffer.
    std::snprintf(buf, sizeof buf, "Namespace::ClassName%d", i);
    n.push_back(buf);
  }
  return n;
}

void BM_HashFind_Ours(benchmark::State& state) {
  const std::vector<std::string> keys = names();
  HashTable<Record, MEM_MAIN> table(997, 1000, 250);
  Record rec;
  // Every name maps to the same record, since only the search is measured. Each later look-up is
  // for a name inserted here, so misses are not covered.
  for (const std::string& k : keys) table.insert(k.c_str(), &rec);
  for (auto _ : state)
    for (const std::string& k : keys) benchmark::DoNotOptimize(table.find(k.c_str()));
  state.SetItemsProcessed(state.iterations() * static_cast<long>(keys.size()));
}

void BM_HashFind_Anchor(benchmark::State& state) {
  const std::vector<std::string> keys = names();
  std::unordered_map<std::string, Record*> table;
  Record rec;
  for (const std::string& k : keys) table[k] = &rec;
  for (auto _ : state)
    for (const std::string& k : keys) benchmark::DoNotOptimize(table.find(k));
  state.SetItemsProcessed(state.iterations() * static_cast<long>(keys.size()));
}

}  // namespace

BENCHMARK(BM_PoolAllocFree_Ours);
BENCHMARK(BM_PoolAllocFree_Anchor);
BENCHMARK(BM_HashFind_Ours);
BENCHMARK(BM_HashFind_Anchor);
BENCHMARK_MAIN();
