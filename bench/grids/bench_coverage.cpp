// The police disc of a station (radius 30, 80 to 20) on a 256 by 256 map,
// added and taken away again, beside a stamp that adds precomputed
// (offset, value) pairs to the same grids.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "game/sim/tarnwick_gopolicelayer.h"

namespace {

using namespace Tarnwick;

constexpr uint32_t kSide = 256;
constexpr uint8_t kRadius = 30;

// The police layer with its grids made without a city.
class PoliceGrids : public goPoliceLayer {
public:
  PoliceGrids() {
    m_raw.Create(kSide, kSide, 2);
    m_coverage.Create(kSide, kSide, 2);
  }
  CellMapSized<int32_t>& Raw() { return m_raw; }
  CellMapSized<uint8_t>& Coverage() { return m_coverage; }
};

sIGZRectUint32 cell(uint32_t x, uint32_t z) {
  sIGZRectUint32 r;
  r.x0 = r.x1 = x;
  r.z0 = r.z1 = z;
  return r;
}

void BM_PoliceDisc(benchmark::State& state) {
  PoliceGrids layer;
  for (auto _ : state) {
    layer.updateMaps(cell(128, 128), kRadius, 80, 20);
    layer.updateMaps(cell(128, 128), kRadius, -80, -20);
    benchmark::DoNotOptimize(layer.Raw().Data());
  }
}
BENCHMARK(BM_PoliceDisc);

void BM_PrecomputedStamp(benchmark::State& state) {
  PoliceGrids layer;
  struct Offset {
    int32_t dx, dz, v;
  };
  std::vector<Offset> offsets;
  for (int32_t dx = -kRadius; dx <= kRadius; ++dx)
    for (int32_t dz = -kRadius; dz <= kRadius; ++dz) {
      const int32_t d = int32_t(std::floor(std::sqrt(double(dx * dx + dz * dz))));
      if (d <= kRadius) offsets.push_back({dx, dz, 80 - d * 60 / kRadius});
    }
  CellMapSized<int32_t>& raw = layer.Raw();
  CellMapSized<uint8_t>& coverage = layer.Coverage();
  for (auto _ : state) {
    for (int sign : {1, -1})
      for (const Offset& o : offsets) {
        const uint32_t x = uint32_t(128 + o.dx), z = uint32_t(128 + o.dz);
        int32_t& r = raw.At(x, z);
        r += sign * o.v;
        coverage.At(x, z) = uint8_t(std::clamp(r / 16, 0, 255));
      }
    benchmark::DoNotOptimize(raw.Data());
  }
}
BENCHMARK(BM_PrecomputedStamp);

}  // namespace

BENCHMARK_MAIN();
