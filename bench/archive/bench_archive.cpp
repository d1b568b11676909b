// Opening and reading all 5,000 entries of an archive, cached in memory and
// read from disk, against opening and reading the same files loose with stdio.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/archive/hxzFile.h"
#include "platform/archive/hxzWriter.h"
#include "platform/file/File.h"

namespace {

constexpr int kEntries = 5000;

// A scratch folder with the loose files, and the same files packed into
// "bench.hxz" (small texts, compressed where that pays, as a bundle has).
struct Corpus {
  std::string dir;
  std::string archive;
  std::vector<std::string> names;     // entry names
  std::vector<std::string> absolute;  // the loose files
  std::vector<HX_FILE_REF> refs;
  bool cached = false;
  bool loaded = false;

  Corpus() {
    dir = (std::filesystem::temp_directory_path() / ("tarnwick_bench_archive_" + std::to_string(getpid()))).string();
    std::filesystem::create_directories(dir);
    archive = dir + "/bench.hxz";
    File::initialize(false);
    hxzWriter writer;
    for (int i = 0; i < kEntries; ++i) {
      std::string name = "data/set" + std::to_string(i % 50) + "/file" + std::to_string(i) + ".gvf";
      std::string body;
      for (int line = 0; line < 20 + i % 40; ++line)
        body += "Value" + std::to_string(line) + " = " + std::to_string((i * 7919 + line * 104729) % 100000) + "\n";
      writer.addEntry(name.c_str(), body.data(), body.size(), (i % 2) ? hxzWriter::STORE_AUTO : hxzWriter::STORE_PLAIN);
      std::filesystem::path p = std::filesystem::path(dir) / name;
      std::filesystem::create_directories(p.parent_path());
      FILE* f = std::fopen(p.c_str(), "wb");
      std::fwrite(body.data(), 1, body.size(), f);
      std::fclose(f);
      names.push_back(name);
      absolute.push_back(p.string());
    }
    writer.write(archive.c_str());
    for (const std::string& n : names) refs.push_back(File::registerFilename(n.c_str(), true));
  }
  ~Corpus() {
    File::shutdown();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }

  // Loads the archive fresh (uncached) or loads and caches it.
  void use(bool wantCached) {
    if (loaded && cached == wantCached) return;
    if (loaded) File::_unloadArchiveFile(archive.c_str());
    loaded = File::_loadArchiveFile(archive.c_str());
    cached = false;
    if (loaded && wantCached && File::startCacheArchives() == 0) {
      while (!File::isCacheArchivesComplete()) usleep(1000);
      cached = true;
    }
  }
};

Corpus& corpus() {
  static Corpus c;
  return c;
}

void readAllEntries(benchmark::State& state, bool cached) {
  Corpus& c = corpus();
  c.use(cached);
  if (!c.loaded) {
    state.SkipWithError("archive did not load");
    return;
  }
  std::vector<char> buffer(1 << 16);
  for (auto _ : state) {
    size_t total = 0;
    for (HX_FILE_REF ref : c.refs) {
      HX_FILE* f = File::open(ref, "rb", false);
      total += File::read(buffer.data(), 1, buffer.size(), f);
      File::close(f);
    }
    benchmark::DoNotOptimize(total);
  }
  state.SetItemsProcessed(state.iterations() * kEntries);
}

void BM_OpenEntries_Cached_Ours(benchmark::State& state) { readAllEntries(state, true); }
BENCHMARK(BM_OpenEntries_Cached_Ours)->Unit(benchmark::kMillisecond);

void BM_OpenEntries_Uncached_Ours(benchmark::State& state) { readAllEntries(state, false); }
BENCHMARK(BM_OpenEntries_Uncached_Ours)->Unit(benchmark::kMillisecond);

// The same files loose on disk, opened and read with stdio.
void BM_OpenEntries_Anchor(benchmark::State& state) {
  Corpus& c = corpus();
  std::vector<char> buffer(1 << 16);
  for (auto _ : state) {
    size_t total = 0;
    for (const std::string& p : c.absolute) {
      FILE* f = std::fopen(p.c_str(), "rb");
      total += std::fread(buffer.data(), 1, buffer.size(), f);
      std::fclose(f);
    }
    benchmark::DoNotOptimize(total);
  }
  state.SetItemsProcessed(state.iterations() * kEntries);
}
BENCHMARK(BM_OpenEntries_Anchor)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
