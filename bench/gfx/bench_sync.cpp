// Scene-graph sync of a frame: 50,000 realized records (50 pushed groups of
// 1,000 transforms, each with its own world matrix) of which 1,000 are
// forgotten and 1,000 new ones realized every frame, then the module's sync
// (the command queue replayed and every registered record's values copied).
#include <benchmark/benchmark.h>

#include <deque>
#include <vector>

#include "gfx/gfxInterface.h"
#include "gfx/gfxModule.h"
#include "gfx/sg/sgXform.h"
#include "math/Mat4x4f.h"
#include "platform/reflect/Namespace.h"
#include "platform/wx/WindowMgr.h"
#include "platform_linux/host/gl/iPhoneGLHost.h"

#include "BenchDevice.h"

namespace {

constexpr int kGroups = 50, kPerGroup = 1000, kChurn = 1000;

using Device = BenchDevice;

// The owner's side: the fields the records read.
struct Owner {
  bool render = true;
  std::vector<Mat4x4f> worlds = std::vector<Mat4x4f>(kGroups * (kPerGroup + 1), Mat4x4f::Identity);
  std::vector<sg::Base::Data*> groups;
  std::deque<sg::Base::Data*> records;  // oldest first
  unsigned next = 0;

  sg::Base::Data* make(bool push) {
    auto* d = new sg::PushXform::Data();
    d->renderSrc = &render;
    d->worldSrc = &worlds[next++ % worlds.size()];
    d->push = push;
    return d;
  }
  bool realizeChild() {
    sg::Base::Data* d = make(false);
    if (!gfxInterface::realize(d, groups[next % kGroups], nullptr)) return false;
    records.push_back(d);
    return true;
  }
  void forgetOldest() {
    gfxInterface::forget(records.front());
    gfxInterface::destroyData(records.front());
    records.pop_front();
  }
};

void BM_SceneGraphSync(benchmark::State& state) {
  static Device d;
  if (!d.gfx) {
    state.SkipWithError("no headless OpenGL ES context");
    return;
  }
  Owner owner;
  for (int g = 0; g < kGroups; ++g) {
    sg::Base::Data* group = owner.make(true);
    if (!gfxInterface::realize(group, nullptr, nullptr)) {
      state.SkipWithError("realize failed");
      return;
    }
    owner.groups.push_back(group);
  }
  for (int i = 0; i < kGroups * kPerGroup; ++i)
    if (!owner.realizeChild()) {
      state.SkipWithError("realize failed");
      return;
    }
  d.module->sync();
  for (auto _ : state) {
    for (int i = 0; i < kChurn; ++i) {
      owner.forgetOldest();
      owner.realizeChild();
    }
    owner.worlds[owner.next % owner.worlds.size()].m[12] += 1.0f;
    benchmark::DoNotOptimize(d.module->sync());
  }
  state.counters["records"] = static_cast<double>(owner.records.size() + owner.groups.size());
  while (!owner.records.empty()) owner.forgetOldest();
  for (sg::Base::Data* g : owner.groups) {
    gfxInterface::forget(g);
    gfxInterface::destroyData(g);
  }
  d.module->sync();
}
BENCHMARK(BM_SceneGraphSync)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
