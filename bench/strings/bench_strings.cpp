// String-table benchmarks: 100,000 look-ups, half of them misses, in a table
// of 5,000 user-interface-like texts loaded from a string file, against a
// std::unordered_map of the same strings; and the same with the translation
// copied out for each hit.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/file/File.h"
#include "platform/memory/MemoryManager.h"
#include "platform/strings/StrTable.h"
#include "platform/strings/StrTableWriter.h"

namespace {

constexpr int kEntries = 5000;
constexpr int kLookups = 100000;

// Copies each char into one UTF-16 unit, which is right only for ASCII, as all the words and
// digits here are.
std::u16string widen(const std::string& s) { return std::u16string(s.begin(), s.end()); }

// Keys and texts run parallel by index, and the table and the map are both filled from them, so
// the two sides answer the same queries from the same pairs.
struct Fixture {
  std::vector<std::u16string> keys, texts, queries;
  std::unordered_map<std::u16string, std::u16string> map;
  StrTable table{127};
  bool ok = false;

  Fixture() {
    static const char* kWords[] = {"New",    "Game",  "Load",    "City",  "Budget", "Taxes",     "Power",
                                   "Water",  "Roads", "Options", "Mayor", "Zone",   "Residential", "Commercial",
                                   "Police", "Fire",  "Health",  "School", "Park",  "Disaster"};
    // The fixed seed gives the same keys and queries on every run of a build, so timings can be
    // compared.
    std::mt19937 rng(7);
    for (int i = 0; i < kEntries; ++i) {
      std::string k;
      const int words = 1 + static_cast<int>(rng() % 4);
      for (int w = 0; w < words; ++w) {
        if (w) k.push_back(' ');
        k.append(kWords[rng() % 20]);
      }
      k.push_back(' ');
      // Word draws repeat, so the index is what makes each key unique; without it the map would
      // drop duplicates and hold fewer than 5,000 entries.
      k.append(std::to_string(i));
      keys.push_back(widen(k));
      std::string t = "Texte traduit de ";
      t.append(k);
      texts.push_back(widen(t));
    }
    // Half hits in random order, half misses that look like keys.
    for (int i = 0; i < kLookups; ++i) {
      if (i % 2 == 0)
        queries.push_back(keys[rng() % kEntries]);
      else
      {
        std::string miss = kWords[rng() % 20];
        miss.push_back(' ');
        // Keys end in 0 to 4999 and these numbers run from 5000 to 104999, so a miss can never
        // equal a key.
        miss.append(std::to_string(kEntries + rng() % 100000));
        queries.push_back(widen(miss));
      }
    }
    // Breaks up the strict hit, miss, hit order, which a branch predictor could learn.
    std::shuffle(queries.begin(), queries.end(), rng);
    // Filled before the early return below, so the anchors can run without checking ok.
    for (int i = 0; i < kEntries; ++i) map.emplace(keys[i], texts[i]);

    char dir[] = "/tmp/bench_strings_XXXXXX";
    if (!mkdtemp(dir) || !File::initialize(false)) return;
    const std::string path = std::string(dir) + "/translations.str";
    StrTableWriter w;
    for (int i = 0; i < kEntries; ++i)
      w.add(reinterpret_cast<const uint16_t*>(keys[i].c_str()), reinterpret_cast<const uint16_t*>(texts[i].c_str()));
    // The load is tried only after a successful save, and the file is deleted only once the load
    // has returned; rmdir then needs the directory empty.
    ok = w.save(path.c_str()) && table.load(File::registerFilename(path.c_str(), false));
    std::remove(path.c_str());
    rmdir(dir);
  }
};

Fixture& fixture() {
  // Built on the first call, which each benchmark makes before its timed loop, and then shared by
  // all four.
  static Fixture f;
  return f;
}

void BM_Lookup_Ours(benchmark::State& state) {
  Fixture& f = fixture();
  if (!f.ok) {
    state.SkipWithError("string table did not load");
    return;
  }
  for (auto _ : state) {
    int hits = 0;
    for (const std::u16string& q : f.queries)
      hits += f.table.find(reinterpret_cast<const uint16_t*>(q.c_str())) != nullptr;
    benchmark::DoNotOptimize(hits);
  }
  state.SetItemsProcessed(state.iterations() * kLookups);
}

void BM_Lookup_Anchor(benchmark::State& state) {
  Fixture& f = fixture();
  for (auto _ : state) {
    int hits = 0;
    for (const std::u16string& q : f.queries) hits += f.map.find(q) != f.map.end();
    benchmark::DoNotOptimize(hits);
  }
  state.SetItemsProcessed(state.iterations() * kLookups);
}

// A hit copies the translation out, as the user interface does.
void BM_Translate_Ours(benchmark::State& state) {
  Fixture& f = fixture();
  if (!f.ok) {
    state.SkipWithError("string table did not load");
    return;
  }
  for (auto _ : state) {
    size_t units = 0;
    for (const std::u16string& q : f.queries) {
      uint16_t* text = nullptr;
      if (f.table.translate(reinterpret_cast<const uint16_t*>(q.c_str()), text, MEM_TEMP)) {
        units += text[0];
        // The caller frees the text, from the same heap it passed to translate. This is timed, as
        // is the destruction of the anchor's copy.
        MemoryManager::Free(MEM_TEMP, text);
      }
    }
    benchmark::DoNotOptimize(units);
  }
  state.SetItemsProcessed(state.iterations() * kLookups);
}

void BM_Translate_Anchor(benchmark::State& state) {
  Fixture& f = fixture();
  for (auto _ : state) {
    size_t units = 0;
    for (const std::u16string& q : f.queries) {
      auto it = f.map.find(q);
      if (it != f.map.end()) {
        std::u16string copy = it->second;
        // Reading the first unit puts the copy to use. Every text starts with T (84), so 50,000
        // hits add up to 4,200,000, not a length.
        units += copy[0];
      }
    }
    benchmark::DoNotOptimize(units);
  }
  state.SetItemsProcessed(state.iterations() * kLookups);
}

BENCHMARK(BM_Lookup_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Lookup_Anchor)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Translate_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Translate_Anchor)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
