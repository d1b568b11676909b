// Occupant-manager look-ups on a full 256 by 256 city (occupants of 1 by 1 to
// 3 by 3 cells) beside a plain vector grid that holds each cell's occupant
// pointer directly: single-cell look-ups, 8 by 8 window collections and
// iterator walks over the same windows.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "game/building/tarnwick_gobuilding.h"
#include "game/occupant/tarnwick_gooccupantmanager.h"
#include "math/RandomState.h"
#include "platform/file/File.h"
#include "platform/gv/gvFile.h"
#include "platform/gv/gvFileFactory.h"
#include "platform/reflect/Namespace.h"
#include "platform/serial/gvObjSerial.h"

using namespace Tarnwick;

namespace {

const uint32_t kSide = 256;
const int kQueries = 4096;

// The city, built once: the manager, the plain grid and the query cells.
struct City {
  goOccupantManager* manager = nullptr;
  std::vector<goOccupant*> plain;  // plain[x * kSide + z]
  std::vector<uint32_t> cells;     // packed x | z << 16
  int occupants = 0;

  City() {
    Namespace::initialize();
    char dir[] = "/tmp/bench_occupantsXXXXXX";
    if (!mkdtemp(dir) || chdir(dir) != 0) std::abort();
    File::initialize(false);
    gvFile::Initialize();
    gvObjSerial::install();
    static gvFileFactory files;
    static AssetFactory instances("InstanceObjects", 31);
    IInstanceObject::SetFactory(&instances);
    HX_FILE_REF data[4] = {-1, -1, -1, -1};
    for (int s = 1; s <= 3; ++s) {
      const std::string name = "occ" + std::to_string(s) + ".gvf";
      FILE* f = std::fopen(name.c_str(), "wb");
      std::fprintf(f, "Tarnwick::goBuilding::Data K { CellBoundsX = %d; CellBoundsZ = %d; }\n", s, s);
      std::fclose(f);
      data[s] = File::registerFilename(name.c_str(), true);
    }
    manager = new goOccupantManager;
    manager->_InitGrids(1, kSide, kSide);
    plain.assign(size_t(kSide) * kSide, nullptr);
    RandomState rng;
    mt_srand(12345, rng);
    // Fill the map: at every free cell the largest of a random size that fits.
    for (uint32_t x = 0; x < kSide; ++x)
      for (uint32_t z = 0; z < kSide; ++z) {
        if (plain[x * kSide + z]) continue;
        for (uint32_t s = 1 + mt_rand(rng) % 3; s >= 1; --s) {
          goBuilding* b = new goBuilding;
          b->Init(data[s], nullptr);
          if (!manager->InsertOccupantAtCell(x, z, b)) {
            b->destroy();
            continue;
          }
          for (uint32_t cx = x; cx < x + s; ++cx)
            for (uint32_t cz = z; cz < z + s; ++cz) plain[cx * kSide + cz] = b;
          ++occupants;
          break;
        }
      }
    for (int i = 0; i < kQueries; ++i) cells.push_back((mt_rand(rng) % kSide) | ((mt_rand(rng) % kSide) << 16));
  }
};

City& city() {
  static City c;
  return c;
}

// The 8 by 8 window of query i: its low corner on the 8-cell lattice.
void windowOrigin(const City& c, int i, uint32_t& x0, uint32_t& z0) {
  const uint32_t cell = c.cells[size_t(i)];
  x0 = (cell & 0xFF) & ~7u;
  z0 = (cell >> 16) & ~7u;
}

void BM_LookupCell_Ours(benchmark::State& state) {
  City& c = city();
  uintptr_t sum = 0;
  for (auto _ : state) {
    for (uint32_t cell : c.cells) {
      goOccupant* o = nullptr;
      c.manager->GetOccupantAtCell(cell & 0xFFFF, cell >> 16, &o);
      sum += reinterpret_cast<uintptr_t>(o);
    }
  }
  benchmark::DoNotOptimize(sum);
  state.SetItemsProcessed(state.iterations() * kQueries);
}

void BM_LookupCell_Anchor(benchmark::State& state) {
  City& c = city();
  uintptr_t sum = 0;
  for (auto _ : state) {
    for (uint32_t cell : c.cells) {
      const uint32_t x = cell & 0xFFFF, z = cell >> 16;
      goOccupant* o = (x < kSide && z < kSide) ? c.plain[x * kSide + z] : nullptr;
      benchmark::DoNotOptimize(o);
      sum += reinterpret_cast<uintptr_t>(o);
    }
  }
  benchmark::DoNotOptimize(sum);
  state.SetItemsProcessed(state.iterations() * kQueries);
}

// Runs `collect` on the 256 query windows of 8 by 8 cells per iteration; it
// answers how many distinct occupants touch the window.
template <class Collect>
void runWindows(benchmark::State& state, Collect collect) {
  City& c = city();
  size_t found = 0;
  for (auto _ : state) {
    for (int i = 0; i < 256; ++i) {
      uint32_t x0 = 0, z0 = 0;
      windowOrigin(c, i, x0, z0);
      found += collect(c, x0, z0);
    }
  }
  benchmark::DoNotOptimize(found);
  state.SetItemsProcessed(state.iterations() * 256);
}

cTW3CityBounds windowBounds(uint32_t x0, uint32_t z0) {
  return cTW3CityBounds::FromCells(int32_t(x0), int32_t(z0), 0, 8, 8);
}

void BM_CollectWindow_Ours(benchmark::State& state) {
  runWindows(state, [](City& c, uint32_t x0, uint32_t z0) {
    goOccupant* out[64];
    uint32_t count = 0;
    c.manager->GetOccupantsInCell(windowBounds(x0, z0), 64, out, count, nullptr);
    return count;
  });
}

void BM_CollectWindow_Anchor(benchmark::State& state) {
  runWindows(state, [](City& c, uint32_t x0, uint32_t z0) {
    goOccupant* out[64];
    uint32_t count = 0;
    for (uint32_t x = x0; x < x0 + 8; ++x)
      for (uint32_t z = z0; z < z0 + 8; ++z) {
        goOccupant* o = c.plain[x * kSide + z];
        if (!o) continue;
        bool seen = false;
        for (uint32_t k = 0; k < count && !seen; ++k) seen = out[k] == o;
        if (!seen && count < 64) out[count++] = o;
      }
    return count;
  });
}

// The same windows walked with an occupant iterator (the anchor is the
// collection above: the plain grid has no other way to list them).
void BM_IterateWindow_Ours(benchmark::State& state) {
  runWindows(state, [](City& c, uint32_t x0, uint32_t z0) {
    const cTW3CityBounds b = windowBounds(x0, z0);
    goOccupantIterator it;
    c.manager->GetOccupants(it, &b, nullptr);
    uint32_t count = 0;
    for (goOccupant* o = it.Current(); o; o = it.Next()) ++count;
    return count;
  });
}

}  // namespace

BENCHMARK(BM_LookupCell_Ours);
BENCHMARK(BM_LookupCell_Anchor);
BENCHMARK(BM_CollectWindow_Ours);
BENCHMARK(BM_CollectWindow_Anchor);
BENCHMARK(BM_IterateWindow_Ours);
BENCHMARK_MAIN();
