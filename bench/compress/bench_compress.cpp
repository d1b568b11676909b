// Data::Compress / Data::Decompress beside zlib's one-shot compress2 /
// uncompress at level 1 on the same input.
#include "platform/compress/Data.h"
#include "platform/memory/MemoryManager.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

namespace {

// Data-file-like text with numbers, names and some noise: about 1 MiB.
const std::vector<unsigned char>& input() {
  // Built once, on the first call, and shared by all four benchmarks, so both libraries see the
  // same bytes. The seed is fixed, but the language leaves the order of the rng() calls among the
  // snprintf arguments open, so another compiler may produce different text.
  static const std::vector<unsigned char> data = [] {
    std::mt19937 rng(12345);
    static const char* kNames[] = {"Residential", "Commercial", "Industrial", "Road", "Rail",
                                   "PowerLine",   "WaterPipe",  "Park",       "Police", "Fire"};
    std::vector<unsigned char> out;
    char line[160];
    while (out.size() < (1u << 20)) {
      // The longest line, with "Residential", two 255s and -50000, is 77 characters, so it fits in
      // 160 and n is the number of characters really written. Value runs from -50000 to 49999.
      int n = std::snprintf(line, sizeof(line), "Group \"%s\" { Cell = %u, %u; Value = %d; Flags = 0x%08x; }\n",
                            kNames[rng() % 10], unsigned(rng() % 256), unsigned(rng() % 256),
                            int(rng() % 100000) - 50000, unsigned(rng()));
      out.insert(out.end(), line, line + n);
    }
    // The last line appended usually runs past 1 MiB. Cutting to exactly 1048576 bytes may leave
    // the final record incomplete.
    out.resize(1u << 20);
    return out;
  }();
  return data;
}

void BM_Compress_Ours(benchmark::State& state) {
  std::vector<unsigned char> in = input();
  unsigned long last = 0;
  for (auto _ : state) {
    unsigned char* out = nullptr;
    unsigned long outSize = 0;
    if (!Data::Compress(in.data(), in.size(), &out, &outSize, MEM_TEMP)) state.SkipWithError("Compress failed");
    benchmark::DoNotOptimize(out);
    // Compress hands the buffer over through out, and it goes back to the same category it was
    // requested from. The free is timed, as malloc and free are in the anchor.
    MemoryManager::Free(MEM_TEMP, out);
    last = outSize;
  }
  // Throughput counts uncompressed bytes, so a better ratio does not change it; out_bytes reports
  // the packed size separately.
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(in.size()));
  state.counters["out_bytes"] = double(last);
}

void BM_Compress_Anchor(benchmark::State& state) {
  const std::vector<unsigned char>& in = input();
  uLongf last = 0;
  for (auto _ : state) {
    // outSize is the capacity going in and the packed length coming out, so it starts afresh each
    // pass. compressBound covers the worst case, so the output cannot run out of room.
    uLongf outSize = compressBound(in.size());
    unsigned char* out = static_cast<unsigned char*>(std::malloc(outSize));
    if (compress2(out, &outSize, in.data(), in.size(), 1) != Z_OK) state.SkipWithError("compress2 failed");
    benchmark::DoNotOptimize(out);
    std::free(out);
    last = outSize;
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(in.size()));
  state.counters["out_bytes"] = double(last);
}

void BM_Decompress_Ours(benchmark::State& state) {
  std::vector<unsigned char> in = input();
  unsigned char* packed = nullptr;
  unsigned long packedSize = 0;
  // Packed once, before timing starts. The buffer serves every pass and is freed after the loop.
  Data::Compress(in.data(), in.size(), &packed, &packedSize, MEM_TEMP);
  std::vector<unsigned char> out(in.size());
  for (auto _ : state) {
    if (!Data::Decompress(packed, packedSize, out.data(), out.size())) state.SkipWithError("Decompress failed");
    benchmark::DoNotOptimize(out.data());
  }
  MemoryManager::Free(MEM_TEMP, packed);
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(in.size()));
}

void BM_Decompress_Anchor(benchmark::State& state) {
  const std::vector<unsigned char>& in = input();
  uLongf packedSize = compressBound(in.size());
  std::vector<unsigned char> packed(packedSize);
  // packedSize shrinks here from the bound to the real length, while the vector keeps its full
  // size; uncompress must therefore be given packedSize, not packed.size().
  compress2(packed.data(), &packedSize, in.data(), in.size(), 1);
  std::vector<unsigned char> out(in.size());
  for (auto _ : state) {
    // Reset each pass because uncompress replaces the capacity with the length it produced.
    uLongf outSize = out.size();
    if (uncompress(out.data(), &outSize, packed.data(), packedSize) != Z_OK) state.SkipWithError("uncompress failed");
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(in.size()));
}

}  // namespace

BENCHMARK(BM_Compress_Ours)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Compress_Anchor)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Decompress_Ours)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Decompress_Anchor)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
