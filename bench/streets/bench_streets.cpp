// The street simulation's occupant manager and attribute readers beside
// their anchors, in one run:
// - BM_OccupantPass_Ours: 200 occupants inserted, one frame pass ticking
//   each, all removed; BM_OccupantPass_Anchor: the same 200 pointers
//   inserted into a std::unordered_set, each ticked while iterating, all
//   erased. Goal: within 1.5 times the anchor.
// - BM_LoadBlocks_Ours: every .trb of the bundle (with every .vpt its graphs
//   name) loaded through fresh factories; BM_LoadBlocks_Anchor: the same
//   files' bytes read through the file layer and every number converted
//   with strtol. Goal: within 2 times the anchor.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unordered_set>
#include <vector>

#include "game/shell/tarnwick_headlesscity.h"
#include "street_sim/SSOccupantManager.h"
#include "street_sim/SSStrtSimLayer.h"
#include "street_sim/SSStrtSimTrBlock.h"
#include "support/StreetOccupantStandIns.h"

namespace {

constexpr int kOccupants = 200;

struct Occupants {
  Occupants() {
    for (int i = 0; i < kOccupants; ++i) all.push_back(new twtest::StreetOccupant());
  }
  ~Occupants() {
    for (twtest::StreetOccupant* o : all) o->destroy();
  }
  std::vector<twtest::StreetOccupant*> all;
};

void BM_OccupantPass_Ours(benchmark::State& state) {
  Occupants o;
  SSOccupantManager manager;
  for (auto _ : state) {
    for (twtest::StreetOccupant* v : o.all) manager.InsertOccupant(v);
    manager.FramePass(33333);
    for (twtest::StreetOccupant* v : o.all) manager.RemoveOccupant(v);
  }
  benchmark::DoNotOptimize(o.all[0]->ticks);
}
BENCHMARK(BM_OccupantPass_Ours);

void BM_OccupantPass_Anchor(benchmark::State& state) {
  Occupants o;
  std::unordered_set<SSStrtSimOccupant*> set;
  for (auto _ : state) {
    for (twtest::StreetOccupant* v : o.all) {
      v->SetIsInCityFlag(1);
      set.insert(v);
    }
    for (SSStrtSimOccupant* v : set) v->Tick(33333);
    for (twtest::StreetOccupant* v : o.all) {
      set.erase(v);
      v->ClearIsInCityFlag(1);
    }
  }
  benchmark::DoNotOptimize(o.all[0]->ticks);
}
BENCHMARK(BM_OccupantPass_Anchor);

struct Bundle {
  Bundle() {
    ok = Tarnwick::HeadlessCity::InitRuntime();
    for (const char* folder : {"data/game/occupants/network/sstrblk", "data/game/vehicles/paths"})
      for (const auto& e : std::filesystem::directory_iterator(folder)) files.push_back(e.path().generic_string());
    std::sort(files.begin(), files.end());
    for (const std::string& f : files)
      if (f.size() > 4 && f.compare(f.size() - 4, 4, ".trb") == 0)
        blocks.push_back(SSStrtSimLayer::MakeSSTrBlockAttribPath(uint32_t(
            std::strtoul(std::filesystem::path(f).stem().c_str(), nullptr, 16))));
  }
  bool ok = false;
  std::vector<std::string> files;
  std::vector<HX_FILE_REF> blocks;
};

Bundle& bundle() {
  static Bundle b;
  return b;
}

void BM_LoadBlocks_Ours(benchmark::State& state) {
  Bundle& b = bundle();
  if (!b.ok || b.blocks.empty()) {
    state.SkipWithError("no bundle data");
    return;
  }
  for (auto _ : state) {
    SSStrtSimLayer::InitResources();
    for (const HX_FILE_REF& f : b.blocks) {
      AssetPtr<SSStrtSimTrBlockAttrib> a;
      if (!SSStrtSimLayer::GetSSTrBlockAttrib(f, a)) state.SkipWithError("a block does not load");
      a.release();
    }
    SSStrtSimLayer::ShutdownResources();
  }
  state.counters["files"] = double(b.files.size());
}
BENCHMARK(BM_LoadBlocks_Ours)->Unit(benchmark::kMicrosecond);

void BM_LoadBlocks_Anchor(benchmark::State& state) {
  Bundle& b = bundle();
  std::vector<HX_FILE_REF> refs;
  for (const std::string& f : b.files) refs.push_back(File::registerFilename(f.c_str(), true));
  long long sum = 0;
  std::vector<char> text;
  for (auto _ : state) {
    for (const HX_FILE_REF& r : refs) {
      HX_FILE* f = File::open(r, "rb", true);
      if (!f) continue;
      text.resize(File::length(f) + 1);
      text.resize(File::read(text.data(), 1, text.size() - 1, f) + 1);
      text.back() = 0;
      File::close(f);
      for (char* p = text.data(); *p;) {
        char* end = nullptr;
        sum += std::strtol(p, &end, 10);
        p = end == p ? p + 1 : end;
      }
    }
  }
  benchmark::DoNotOptimize(sum);
  state.counters["files"] = double(b.files.size());
}
BENCHMARK(BM_LoadBlocks_Anchor)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
