// One 480 x 320 frame of 20,000 quads, each under its own transform (a push,
// a draw and a pop record apiece), through the whole path (module sync, the
// view's traversal, the submitter's replay, glFinish): with the game's
// 262,144-byte command hunk, which fills and flushes about twenty times a
// frame, beside its anchor, the same frame with a hunk large enough for all
// its records (one flush at the view's end). Each reports the median frame
// ("median_ms") and the flushes a frame.
#include <algorithm>
#include <vector>

#include "BenchDevice.h"
#include "gfx/submit/gfxSubmitter.h"
#include "platform/memory/MemoryManager.h"
#include "support/gfx/gfxTestScenes.h"

namespace {

// The game's memory categories for the whole run (before the device, as the
// game sets them up).
BenchDevice& device() {
  static MemoryManager manager(MEM_CATEGORY_COUNT);
  static const bool memory = MemoryManager::initMemoryBlocks(s_MemoryBlocks, MEM_CATEGORY_COUNT);
  static BenchDevice d;
  (void)memory;
  return d;
}

// Frames of the xforms scene with a command hunk of hunkBytes.
void xformFrames(benchmark::State& state, unsigned hunkBytes) {
  BenchDevice& d = device();
  if (!d.gfx || !MemoryManager::isInitialized()) {
    state.SkipWithError("no headless OpenGL ES context or no memory categories");
    return;
  }
  static MemoryBlockData row;
  row = s_MemoryBlocks[MEM_GFX_CMD];
  row.size = hunkBytes;
  if (MemoryManager::addBlock(&row, true) != MEM_GFX_CMD) {
    state.SkipWithError("the command hunk could not be made");
    return;
  }
  std::vector<double> ms;
  gfxSubmitter* submitter = d.gfx->getRenderer()->getSubmitter();
  unsigned flushes = 0;
  {
    gfxTestScene::XformGrid grid;
    gfxTestScene::ViewOwner view({0, 0, 480, 320}, RGBAf{0, 0, 0, 1});
    gfxTestScene::Frames f(d.module, d.gfx);
    if (!grid.build(f, view) || !f.frame()) {
      state.SkipWithError("the scene could not be built");
      return;
    }
    const unsigned before = submitter->getFlushCount();
    benchFrames(state, d, ms);
    flushes = submitter->getFlushCount() - before;
  }
  state.counters["quads"] = gfxTestScene::kXformQuads;
  state.counters["hunk_bytes"] = hunkBytes;
  state.counters["flushes_per_frame"] = static_cast<double>(flushes) / static_cast<double>(std::max<size_t>(ms.size(), 1));
  state.counters["median_ms"] = benchMedianMs(ms);
  // Back to the game's hunk for whatever runs next.
  row.size = s_MemoryBlocks[MEM_GFX_CMD].size;
  MemoryManager::addBlock(&row, true);
}

void BM_XformFrame20000_Ours(benchmark::State& state) { xformFrames(state, gfxSubmitter::kHunkBytes); }

void BM_XformFrame20000_Anchor(benchmark::State& state) { xformFrames(state, 16u << 20); }

BENCHMARK(BM_XformFrame20000_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_XformFrame20000_Anchor)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
