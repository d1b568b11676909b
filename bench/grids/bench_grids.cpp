// The save and load form of a 256 by 256 city's grids: a shift-1 grid of
// 4-byte elements written into a document and read back through the cell
// grid helpers, beside memcpy of the same block (the anchor).
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "game/sim/tarnwick_cellmapsized.h"
#include "platform/file/File.h"
#include "platform/gv/gvFile.h"
#include "platform/gv/gvFileIter.h"
#include "platform/memory/MemoryManager.h"
#include "platform/reflect/Namespace.h"

namespace {

using namespace Tarnwick;

constexpr uint32_t kSide = 256;

struct GridFixture {
  // One-time set-up: fixture() builds this object on its first call, so the namespace, file and
  // data-file layers are up before a benchmark makes a gvFileIter.
  GridFixture() {
    Namespace::initialize();
    File::initialize(false);
    gvFile::Initialize();
    grid.Create(kSide, kSide, 1);
    // The multiplier is odd, so after the cut to 32 bits no two elements are equal (0, 2654435761,
    // 1013904226, ...) and a misplaced element shows in the load check.
    for (size_t i = 0; i < grid.Count(); ++i) grid.Data()[i] = uint32_t(i * 2654435761u);
  }
  CellMapSized<uint32_t> grid;
};

GridFixture& fixture() {
  static GridFixture f;
  return f;
}

void BM_GridSave_Ours(benchmark::State& state) {
  GridFixture& f = fixture();
  for (auto _ : state) {
    gvFileIter w(GV_WRITE);
    benchmark::DoNotOptimize(CellGrid::Save(&w, "CellMap", f.grid));
  }
}
BENCHMARK(BM_GridSave_Ours);

void BM_GridLoad_Ours(benchmark::State& state) {
  GridFixture& f = fixture();
  gvFileIter w(GV_WRITE);
  CellGrid::Save(&w, "CellMap", f.grid);
  uint8_t* bin = nullptr;
  uint32_t size = 0;
  // The image comes back in a MEM_TEMP block that is freed here under the same category; loading
  // it into r stays outside the timing.
  w.save(true, &bin, &size, MEM_TEMP);
  gvFileIter r(GV_READ);
  r.load(bin, size);
  MemoryManager::Free(MEM_TEMP, bin);
  CellMapSized<uint32_t> back;
  for (auto _ : state) benchmark::DoNotOptimize(CellGrid::Load(&r, "CellMap", back, kSide));
  // Checked once, untimed, on what the last pass left in back.
  if (!back.IsValid() || std::memcmp(back.Data(), f.grid.Data(), f.grid.ByteSize()) != 0)
    state.SkipWithError("the grid did not come back");
}
BENCHMARK(BM_GridLoad_Ours);

void BM_GridCopy_Anchor(benchmark::State& state) {
  GridFixture& f = fixture();
  std::vector<uint8_t> out(f.grid.ByteSize());
  for (auto _ : state) {
    std::memcpy(out.data(), f.grid.Data(), f.grid.ByteSize());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_GridCopy_Anchor);

void BM_Shuffle_Ours(benchmark::State& state) {
  // One entry for each two-by-two square of the map, 128 * 128 = 16,384. The loop never refills
  // it, so a pass starts from what the last one left.
  std::vector<uint32_t> order(128 * 128);
  for (auto _ : state) {
    ShuffleSquares(order.data(), uint32_t(order.size()));
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_Shuffle_Ours);

}  // namespace

BENCHMARK_MAIN();
