// The city ground: terrain map set-up, full refresh and every chunk's strips
// on flat, hilly and island cities of 64, 128 and 256 cells, beside a naive
// generator that writes two coloured triangles per cell; picks on a 256 city
// beside testing every cell's two triangles; the season recolouring beside a
// full refresh.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "bench/BenchCity.h"
#include "game/land/tarnwick_goterrainlayer.h"
#include "game/shell/tarnwick_game.h"
#include "game/view/tarnwick_geomterrain.h"
#include "game/view/tarnwick_terrainmap.h"
#include "game/view/tarnwick_vocity.h"
#include "game/view/tarnwick_voterrainlayer.h"
#include "math/RGBAf.h"
#include "math/Tri3f.h"

namespace {

using namespace twbench;

// The values are benchmark arguments and also the low part of the cache keys side * 4 + shape, so
// they must stay below 4. Side 128 with kIsland gives 514; a shape of 4 would collide with the
// flat city of the next side.
enum Shape { kFlat = 0, kHilly = 1, kIsland = 2 };

// One started city per side and shape, its heights drawn by the shape.
goCity* cityOf(int side, int shape) {
  // Cities are built on first use and kept for the whole run, so every benchmark asking for the
  // same side and shape shares one city. A benchmark that changed its ground would change the
  // input of the later ones.
  static std::map<int, BenchCity*> cities;
  BenchCity*& c = cities[side * 4 + shape];
  if (!c) {
    c = new BenchCity("bench_view", (uint32_t)side);
    c->Start();
    goTerrainLayer* t = c->city->GetTerrainLayer();
    t->SetGlobalSeaLevel(0);
    // Heights belong to cell corners, so both loops include side itself: 64 cells need 65 vertices
    // per edge.
    for (int x = 0; x <= side; ++x)
      for (int z = 0; z <= side; ++z) {
        // The hilly heights stay within 124 to 156, cut to whole numbers.
        uint8_t h = 140;
        if (shape == kHilly) h = (uint8_t)(140 + 8 * std::sin(x * 0.3) + 8 * std::cos(z * 0.23));
        if (shape == kIsland) {
          // The distance from the centre as a share of half the side. Heights fall from 150 at the
          // centre to about 136 just inside 0.7, then drop to 120.
          const double d = std::hypot(x - side / 2.0, z - side / 2.0) / (side / 2.0);
          h = (uint8_t)(d < 0.7 ? 150 - 20 * d : 120);
        }
        t->SetVertexAltitude((uint32_t)x, (uint32_t)z, h);
      }
    // On the island 130 lies between the shore's 136 and the outer 120, so only the outer ring is
    // below the water table. The other shapes get 0, below all their heights.
    t->SetWaterTable(0, 0, (uint32_t)side, (uint32_t)side, shape == kIsland ? 130 : 0);
  }
  return c->city;
}

void BM_TerrainRefresh_Ours(benchmark::State& state) {
  const int side = (int)state.range(0);
  goCity* city = cityOf(side, (int)state.range(1));
  std::vector<uint8_t> memory;
  size_t vertices = 0;
  for (auto _ : state) {
    // The map is made and destroyed inside the timed loop, so set-up is part of the measured cost.
    TerrainMap* map = new TerrainMap();
    map->initialize(city->GetTerrainLayer());
    map->refreshTiles(false);
    // Starts again each iteration, so the counter reports one pass over the city and not the sum
    // of the run.
    vertices = 0;
    // The sides used are multiples of 32, so the chunks end exactly at the city's edge: 128 cells
    // give 4 by 4 chunks.
    for (int bz = 0; bz < side; bz += 32)
      for (int bx = 0; bx < side; bx += 32) {
        const Recti r{bx, bz, bx + 32, bz + 32};
        geomTerrain list;
        // Resizing may move the buffer, so it must come before data() is handed to the list. The
        // vector outlives the chunks and its storage is reused.
        memory.resize((size_t)TerrainMap::terrainCapacity(r) * 20);
        list.m_write = memory.data();
        list.m_capacity = TerrainMap::terrainCapacity(r);
        map->_buildStrips(&list, r, false);
        vertices += list.getWrittenCount();
        // The buffer belongs to the vector, so the list gives up its pointer before it goes out of
        // scope.
        list.m_write = nullptr;
      }
    map->destroy();
  }
  state.counters["vertices"] = (double)vertices;
}

// Two triangles per cell, each corner's colour looked up and packed.
void BM_TerrainRefresh_Anchor(benchmark::State& state) {
  const int side = (int)state.range(0);
  goCity* city = cityOf(side, (int)state.range(1));
  const goTerrainLayer* t = city->GetTerrainLayer();
  struct V {
    float x, y;
    uint32_t c;
  };
  // Allocated once outside the timed loop at its exact final size, six vertices per cell: 24,576
  // for a side of 64.
  std::vector<V> out((size_t)side * side * 6);
  for (auto _ : state) {
    size_t n = 0;
    for (int z = 0; z < side; ++z)
      for (int x = 0; x < side; ++x) {
        V corner[4];
        for (int k = 0; k < 4; ++k) {
          // Bit 0 of k steps in x and bit 1 in z, so corners 0 to 3 are (x, z), (x+1, z), (x, z+1)
          // and (x+1, z+1).
          const int vx = x + (k & 1), vz = z + (k >> 1);
          uint8_t h;
          t->GetVertexAltitude((uint32_t)vx, (uint32_t)vz, h);
          Vec2f p;
          Game::getVertexCoordinate((float)vx, (float)vz, (float)h, p);
          RGBAf colour;
          t->getLandColor((uint32_t)vx, (uint32_t)vz, 4, colour);
          corner[k] = V{p.x, p.y,
                        (uint32_t)(colour.r * 255) | (uint32_t)(colour.g * 255) << 8 | (uint32_t)(colour.b * 255) << 16 |
                            (uint32_t)(colour.a * 255) << 24};
        }
        // The two triangles share the edge between corners 1 and 2 and wind the same way.
        for (int k : {0, 1, 2, 2, 1, 3}) out[n++] = corner[k];
      }
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["vertices"] = (double)out.size();
}

// Picking on the hilly 256 city: the screen column walk, and every cell's
// two triangles.
struct PickFixture {
  PickFixture() {
    city = cityOf(256, kHilly);
    map = new TerrainMap();
    map->initialize(city->GetTerrainLayer());
    map->refreshTiles(false);
    terrain = new voTerrainLayer();
    terrain->m_map = map;
    view = new voCity();
    view->m_terrainLayer = terrain;
    // The qualified name switches off virtual dispatch, so VisualObject's own setGameObject runs
    // even where a derived class overrides it.
    static_cast<VisualObject*>(view)->VisualObject::setGameObject(city);
  }
  goCity* city;
  TerrainMap* map;
  voTerrainLayer* terrain;
  voCity* view;
};

// Both pick benchmarks call this before their timed loop, so building the map and the view is not
// measured.
PickFixture& picks() {
  static PickFixture* f = new PickFixture();
  return *f;
}

Vec2f pickPoint(int i) {
  // 37 and 91 share no factor with 250, so each coordinate visits all of 0 to 249 before the
  // points repeat after 250 picks. Pick 3 aims at (111.5, 23.5). The height is fixed at 145
  // whatever the ground there.
  Vec2f p;
  Game::getVertexCoordinate((float)(i * 37 % 250) + 0.5f, (float)(i * 91 % 250) + 0.5f, 145.0f, p);
  return p;
}

void BM_Pick_Ours(benchmark::State& state) {
  PickFixture& f = picks();
  int i = 0;
  for (auto _ : state) {
    cTW3CityCoord cell;
    benchmark::DoNotOptimize(f.view->traceLs(pickPoint(i++), cell, true));
  }
}

void BM_Pick_Anchor(benchmark::State& state) {
  PickFixture& f = picks();
  int i = 0;
  for (auto _ : state) {
    const Vec2f p = pickPoint(i++);
    const Vec3f origin{p.x, p.y, -100000.0f};
    int found = -1;
    for (int z = 0; z < 256; ++z)
      for (int x = 0; x < 256; ++x) {
        Vec3f q[4];
        f.map->getCellVerts(x, z, q[0], q[1], q[2], q[3]);
        if (Tri3f{q[1], q[0], q[2]}.intersectRay(origin, Vec3f::zAxis) ||
            Tri3f{q[1], q[2], q[3]}.intersectRay(origin, Vec3f::zAxis)) {
          // Where several cells are hit, the one with the largest x + z wins; on a tie the earlier
          // one stays. The cell is packed as z * 1024 + x: x 5, z 3 gives 3077, unpacked to 5 and
          // 3. The -1 for no hit is tested first so that it is never unpacked.
          if (found < 0 || x + z > found % 1024 + found / 1024) found = z * 1024 + x;
        }
      }
    benchmark::DoNotOptimize(found);
  }
}

// The season's new colours: the recolouring of every tile beside the full
// refresh of every tile, on the hilly and island cities of 128 and 256 cells.
TerrainMap* seasonMap(int side, int shape) {
  // The recolouring and its anchor get the same map for the same arguments. It is fully refreshed
  // once here, outside the timing.
  static std::map<int, TerrainMap*> maps;
  TerrainMap*& m = maps[side * 4 + shape];
  if (!m) {
    m = new TerrainMap();
    m->initialize(cityOf(side, shape)->GetTerrainLayer());
    m->refreshAllTiles(false);
    m->refreshTiles(false);
  }
  return m;
}

void BM_SeasonRecolour_Ours(benchmark::State& state) {
  TerrainMap* map = seasonMap((int)state.range(0), (int)state.range(1));
  for (auto _ : state) benchmark::DoNotOptimize(map->refreshTerrainColor(nullptr, nullptr, nullptr, 0, true));
}

void BM_SeasonRecolour_Anchor(benchmark::State& state) {
  TerrainMap* map = seasonMap((int)state.range(0), (int)state.range(1));
  for (auto _ : state) {
    map->refreshAllTiles(false);
    map->refreshTiles(false);
  }
}

}  // namespace

// The first list arrives as range(0), the side, and the second as range(1), the shape. A benchmark
// and its anchor need the same lists for their rows to pair up.
BENCHMARK(BM_SeasonRecolour_Ours)->ArgsProduct({{128, 256}, {kHilly, kIsland}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SeasonRecolour_Anchor)->ArgsProduct({{128, 256}, {kHilly, kIsland}})->Unit(benchmark::kMillisecond);

BENCHMARK(BM_TerrainRefresh_Ours)->ArgsProduct({{64, 128, 256}, {kFlat, kHilly, kIsland}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TerrainRefresh_Anchor)->ArgsProduct({{64, 128, 256}, {kFlat, kHilly, kIsland}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Pick_Ours)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Pick_Anchor)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
