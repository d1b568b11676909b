// Name lookups of the virtual files against a standard hash map, and reads
// from a whole-file buffer against stdio reads of the same bytes.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <unistd.h>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/file/File.h"

namespace {

// The capitals and the .GVF ending give the name normalising real work to do.
std::vector<std::string> names() {
  std::vector<std::string> out;
  for (int i = 0; i < 1000; ++i) out.push_back("Data/Layouts/Window_" + std::to_string(i) + ".GVF");
  return out;
}

void BM_Register_Ours(benchmark::State& state) {
  File::initialize(false);
  std::vector<std::string> all = names();
  // Registers every name once before timing, so the timed loop finds names that are already known
  // and adds none.
  for (const auto& n : all) File::registerFilename(n.c_str(), true);
  for (auto _ : state) {
    for (const auto& n : all) benchmark::DoNotOptimize(File::registerFilename(n.c_str(), true));
  }
  state.SetItemsProcessed(state.iterations() * all.size());
  // Pairs with the initialize above, because the library may call this function several times
  // while it settles the iteration count.
  File::shutdown();
}
BENCHMARK(BM_Register_Ours);

// The same work with a standard map: normalise into a string, then find.
void BM_Register_Anchor(benchmark::State& state) {
  std::vector<std::string> all = names();
  std::unordered_map<std::string, int> map;
  auto normalise = [](const std::string& s) {
    std::string out = s;
    // Data/Layouts/Window_3.GVF becomes data/layouts/window_3.gvf; adding 32 turns an ASCII
    // capital into its small letter.
    for (char& c : out) c = (c == '\\') ? '/' : (c >= 'A' && c <= 'Z') ? char(c + 32) : c;
    return out;
  };
  for (const auto& n : all) map.emplace(normalise(n), int(map.size()));
  for (auto _ : state) {
    // The result of find is used without a test because every name was put into the map above.
    for (const auto& n : all) benchmark::DoNotOptimize(map.find(normalise(n))->second);
  }
  state.SetItemsProcessed(state.iterations() * all.size());
}
BENCHMARK(BM_Register_Anchor);

// The file is written on the first call and shared by both read benchmarks. The process id in its
// name keeps runs at the same time apart.
const char* benchFile() {
  static std::string path = [] {
    std::string p = "/tmp/tarnwick_bench_file_" + std::to_string(getpid()) + ".bin";
    FILE* f = std::fopen(p.c_str(), "wb");
    std::vector<unsigned char> bytes(1 << 20);
    // The product is cut to its low byte, so i = 9 gives 279 - 256 = 23.
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<unsigned char>(i * 31);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    std::atexit([] { std::remove(path.c_str()); });
    return p;
  }();
  return path.c_str();
}

// Reads 1 MiB in 4-byte items from a whole-file buffer.
void BM_ReadItems_Ours(benchmark::State& state) {
  File::initialize(false);
  HX_FILE* f = File::open(File::registerFilename(benchFile(), false), "rb", true);
  unsigned value = 0;
  for (auto _ : state) {
    // Each iteration starts again at the first byte and makes 262,144 reads of 4 bytes; the read
    // after the last one returns 0 and ends the loop.
    File::seek(f, 0, SEEK_SET);
    while (File::read(&value, 4, 1, f) == 1) benchmark::DoNotOptimize(value);
  }
  // The length is asked for while the file is still open.
  state.SetBytesProcessed(state.iterations() * File::length(f));
  File::close(f);
  File::shutdown();
}
BENCHMARK(BM_ReadItems_Ours);

void BM_ReadItems_Anchor(benchmark::State& state) {
  FILE* f = std::fopen(benchFile(), "rb");
  unsigned value = 0;
  for (auto _ : state) {
    std::fseek(f, 0, SEEK_SET);
    while (std::fread(&value, 4, 1, f) == 1) benchmark::DoNotOptimize(value);
  }
  // The size benchFile writes, so both benchmarks report their rate over the same bytes.
  state.SetBytesProcessed(state.iterations() * (1 << 20));
  std::fclose(f);
}
BENCHMARK(BM_ReadItems_Anchor);

}  // namespace

BENCHMARK_MAIN();
