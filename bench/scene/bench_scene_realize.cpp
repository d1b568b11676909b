// Realizing, syncing and forgetting 10,000 sprite nodes (a 100 x 100 grid
// sorter holding one in each cell): the nodes' realize walk and forget walk
// with the scene graph's two syncs, beside a loop that queues the same
// records in the same order by hand and syncs alike. Goal: under 2x the
// anchor and under 20 ms a round.
#include <benchmark/benchmark.h>

#include <vector>

#include "engine/scene/enGridSorter.h"
#include "engine/scene/enSprite.h"
#include "gfx/gfxInterface.h"
#include "gfx/gfxModule.h"
#include "gfx/sg/sgGridSorter.h"
#include "gfx/sg/sgSprite.h"
#include "platform/reflect/Namespace.h"

namespace {

constexpr int kSide = 100;  // 10,000 cells

// The graphics module (scene graph only; no device is needed to sync).
struct Module {
  Module() {
    Namespace::initialize();
    module = new gfxModule();
    if (!module->_initialize()) module = nullptr;
  }
  ~Module() {
    if (!module) return;
    module->_terminate();
    module->destroy();
  }
  gfxModule* module = nullptr;
};

void BM_SpriteNodesRealizeSyncForget(benchmark::State& state) {
  static Module m;
  if (!m.module) {
    state.SkipWithError("no graphics module");
    return;
  }
  enGridSorter* sorter = new enGridSorter;
  bool ok = sorter->initGrid(kSide, kSide);
  for (int y = 0; ok && y < kSide; ++y)
    for (int x = 0; ok && x < kSide; ++x) ok = sorter->addGridChild(x, y, new enSprite);
  if (!ok) {
    sorter->destroy();
    state.SkipWithError("the grid cannot be filled");
    return;
  }
  for (auto _ : state) {
    if (!sorter->realize()) state.SkipWithError("realize failed");
    m.module->sync();
    sorter->forget();
    m.module->sync();
  }
  sorter->destroy();
  m.module->sync();
  state.SetItemsProcessed(state.iterations() * kSide * kSide);
}
BENCHMARK(BM_SpriteNodesRealizeSyncForget)->Unit(benchmark::kMillisecond);

// The anchor: the same records, mapped once, queued in the same order
// (parent first, each sprite after the previous one; forgets children first).
void BM_AnchorRecordsRealizeSyncForget(benchmark::State& state) {
  static Module m;
  if (!m.module) {
    state.SkipWithError("no graphics module");
    return;
  }
  bool render = true;
  Mat4x4f world = Mat4x4f::Identity;
  Rectf rect{0, 0, 0, 0};
  AssetPtr<gfxSprite> sprite;
  int32_t anim = 0, sub = 0, frame = 0;
  auto* parent = new sg::GridSorter::Data();
  parent->renderSrc = &render;
  parent->worldSrc = &world;
  std::vector<sg::Sprite::Data*> records(kSide * kSide);
  for (sg::Sprite::Data*& d : records) {
    d = new sg::Sprite::Data();
    d->renderSrc = &render;
    d->worldSrc = &world;
    d->rectSrc = &rect;
    d->spriteSrc = &sprite;
    d->animSrc = &anim;
    d->subSrc = &sub;
    d->frameSrc = &frame;
  }
  for (auto _ : state) {
    gfxInterface::realize(parent, nullptr, nullptr);
    sg::Base::Data* after = nullptr;
    for (sg::Sprite::Data* d : records) {
      gfxInterface::realize(d, parent, after);
      after = d;
    }
    m.module->sync();
    for (sg::Sprite::Data* d : records) gfxInterface::forget(d);
    gfxInterface::forget(parent);
    m.module->sync();
  }
  for (sg::Sprite::Data* d : records) gfxInterface::destroyData(d);
  gfxInterface::destroyData(parent);
  m.module->sync();
  state.SetItemsProcessed(state.iterations() * kSide * kSide);
}
BENCHMARK(BM_AnchorRecordsRealizeSyncForget)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
