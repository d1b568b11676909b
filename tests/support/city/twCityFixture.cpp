// The hill-and-lake fixture city.
#include "support/city/twCityFixture.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "game/building/tarnwick_gobuilding.h"
#include "game/city/tarnwick_gocity.h"
#include "game/land/tarnwick_gobuildinglayer.h"
#include "game/land/tarnwick_goterrainlayer.h"
#include "game/land/tarnwick_landservices.h"
#include "game/occupant/tarnwick_gooccupantmanager.h"
#include "support/OccupantSpriteFiles.h"

using namespace Tarnwick;

namespace twcity {

namespace {

// Sprite pixels per world unit: frame rectangles are scaled by 1/16.
constexpr unsigned kPixelsPerUnit = 16;
// A cell's half width and half height in world units, and a storey's height.
constexpr unsigned kHalfW = 4, kHalfH = 2, kStorey = 5;

// Only the flag named by layer differs between kinds: SurfaceLayer for buildings and roads,
// PipeLayer for pipes. The visual is named by its file name alone, so it has to lie in the same
// folder as this data file.
std::string dataText(const std::string& name, unsigned w, unsigned d, unsigned h, const std::string& visual,
                     const char* layer) {
  return "Tarnwick::goBuilding::Data " + name + " { CellBoundsX = " + std::to_string(w) + "; CellBoundsZ = " +
         std::to_string(d) + "; CellHeight = " + std::to_string(h) + "; " + layer + " = true; Visual = ~./" + visual +
         "; }\n";
}

}  // namespace

// The key is both the file's name and the cache key. A repeated key returns the stored reference
// and ignores text, so whatever varies between two files must show in the key.
HX_FILE_REF FixtureFiles::_file(const std::string& key, const std::string& text) {
  auto found = m_files.find(key);
  if (found != m_files.end()) return found->second;
  const std::string path = twtest::writeTextFile(m_dir, key, text);
  const HX_FILE_REF ref = File::registerFilename(path.c_str(), false);
  m_files[key] = ref;
  return ref;
}

// The size is spelled into the name (2, 2, 3 gives b2x2x3), so equal sizes share one sheet, one
// visual and one data file.
HX_FILE_REF FixtureFiles::building(unsigned w, unsigned d, unsigned h) {
  char text[48];
  std::snprintf(text, sizeof text, "b%ux%ux%u", w, d, h);
  const std::string name = text;
  // The sheet has no entry of its own in m_files; the visual's entry stands for both, so the two
  // must be written together.
  if (m_files.find(name + ".gvf") == m_files.end()) {
    twtest::SpriteSheetSpec spec;
    spec.subAnims = 4;
    spec.box = true;
    // A footprint of w by d cells spans w + d half cells on each screen axis, and the storeys add
    // height only. A 2 by 2 building of 3 storeys gets 4 * 4 * 16 = 256 wide and 4 * 2 * 16 + 3 *
    // 5 * 16 = 368 high.
    spec.frameW = (w + d) * kHalfW * kPixelsPerUnit;
    spec.frameH = (w + d) * kHalfH * kPixelsPerUnit + h * kStorey * kPixelsPerUnit;
    twtest::writeSpriteSheet(m_dir, name, spec);
    _file(name + ".gvf", twtest::visualText(name + ".spr"));
  }
  return _file(name + "_data.gvf", dataText(name, w, d, h, name + ".gvf", "SurfaceLayer"));
}

HX_FILE_REF FixtureFiles::ground(bool pipe) {
  const std::string name = pipe ? "pipe" : "road";
  if (m_files.find(name + ".gvf") == m_files.end()) {
    twtest::SpriteSheetSpec spec;
    spec.box = true;
    spec.tone = pipe ? 2 : 1;
    // One flat cell: 128 by 64 pixels, what building() would give for 1 by 1 with no storeys.
    spec.frameW = 2 * kHalfW * kPixelsPerUnit;
    spec.frameH = 2 * kHalfH * kPixelsPerUnit;
    twtest::writeSpriteSheet(m_dir, name, spec);
    _file(name + ".gvf", twtest::visualText(name + ".spr", "\tIsGround = true;\n"));
  }
  return _file(name + "_data.gvf", dataText(name, 1, 1, 0, name + ".gvf", pipe ? "PipeLayer" : "SurfaceLayer"));
}

HX_FILE_REF FixtureFiles::statusSprite() {
  const std::string name = "status";
  if (m_files.find(name + ".spr") == m_files.end()) {
    twtest::SpriteSheetSpec spec;
    spec.subAnims = 4;
    spec.frameW = spec.frameH = 16;
    twtest::writeSpriteSheet(m_dir, name, spec);
    // Registered here and not through _file(), which would write its text under the name of the
    // sheet just made.
    m_files[name + ".spr"] = File::registerFilename((m_dir + "/" + name + ".spr").c_str(), false);
  }
  return m_files[name + ".spr"];
}

namespace {

// The fixture's features in vertices of a 64 city, scaled to n.
struct Area {
  int x0, z0, x1, z1;
};
// The division drops fractions: the hill's 6 to 18 becomes 12 to 36 for n = 128 and 3 to 9 for n =
// 32.
Area scaled(const Area& a, int n) { return {a.x0 * n / 64, a.z0 * n / 64, a.x1 * n / 64, a.z1 * n / 64}; }
// Ordered from the outermost step inwards and paired by index with kHillHeights, since each step
// is written over the one before.
const Area kHillSteps[] = {{6, 6, 18, 18}, {8, 8, 16, 16}, {10, 10, 14, 14}};
const uint8_t kHillHeights[] = {146, 152, 160};
const Area kLake = {40, 40, 50, 50};

}  // namespace

// The flat ground goes in first and the features overwrite it, so the order of the calls matters.
// The last vertex of the X axis serves for both axes, which takes the layer to be square.
void shapeHillAndLake(goTerrainLayer* layer) {
  const int n = int(layer->CellCountX());
  const uint32_t last = layer->VertexCountX() - 1;
  layer->SetGlobalSeaLevel(0);
  // Water at 0 lies far below the ground at 140, so the map stays dry until the lake's own table
  // is set.
  layer->SetWaterTable(0, 0, last, last, 0);
  layer->SetVertexAltitude(0, 0, last, last, 140);
  for (int i = 0; i < 3; ++i) {
    const Area a = scaled(kHillSteps[i], n);
    layer->SetVertexAltitude(uint32_t(a.x0), uint32_t(a.z0), uint32_t(a.x1), uint32_t(a.z1), kHillHeights[i]);
  }
  const Area lake = scaled(kLake, n);
  layer->SetVertexAltitude(uint32_t(lake.x0), uint32_t(lake.z0), uint32_t(lake.x1), uint32_t(lake.z1), 120);
  layer->SetWaterTable(uint32_t(lake.x0), uint32_t(lake.z0), uint32_t(lake.x1), uint32_t(lake.z1), 130);
}

namespace {

// The fixture's cells in use, and the flat ground it builds on.
class Plot {
public:
  // Blocking the outermost hill step is enough, as the higher steps lie inside it.
  explicit Plot(int n) : m_n(n), m_used(size_t(n) * size_t(n), false) {
    block(scaled(kHillSteps[0], n));
    block(scaled(kLake, n));
  }
  // An outer ring of one cell stays empty: with n = 64 and s = 3, x may run from 1 to 60. This
  // test also keeps the indices below in range.
  bool free(int x, int z, int s) const {
    if (x < 1 || z < 1 || x + s > m_n - 1 || z + s > m_n - 1) return false;
    for (int j = z; j < z + s; ++j)
      for (int i = x; i < x + s; ++i)
        if (m_used[size_t(j) * size_t(m_n) + size_t(i)]) return false;
    return true;
  }
  // Does no range check, so the square must have passed free() first.
  void take(int x, int z, int s) {
    for (int j = z; j < z + s; ++j)
      for (int i = x; i < x + s; ++i) m_used[size_t(j) * size_t(m_n) + size_t(i)] = true;
  }

private:
  // The cells touching a feature's vertices, with a cell of margin.
  void block(const Area& a) {
    // Vertices x0 to x1 touch cells x0 - 1 to x1, and the margin widens that by one each way. The
    // hill's 6 to 18 blocks cells 4 to 19 in a 64 city.
    for (int z = a.z0 - 2; z <= a.z1 + 1; ++z)
      for (int x = a.x0 - 2; x <= a.x1 + 1; ++x)
        if (x >= 0 && z >= 0 && x < m_n && z < m_n) m_used[size_t(z) * size_t(m_n) + size_t(x)] = true;
  }
  int m_n;
  std::vector<bool> m_used;
};

// Level 0 goes to the building layer, other levels to that level's occupant manager. A building
// that fails to load or is refused is destroyed here; an inserted one is left to the city.
bool insert(goCity* city, int level, HX_FILE_REF data, int x, int z) {
  goBuilding* b = new goBuilding();
  if (!b->Init(data, city)) {
    b->destroy();
    return false;
  }
  b->SetLocationInCellCoords(uint32_t(x), uint32_t(z));
  // Surface pieces go in as the game places buildings (standing on their
  // lowest corner); pipes below lie at the ground's altitude.
  b->SetAlt(land::VertexAltitude(city, uint32_t(x), uint32_t(z)));
  const bool in = level == 0 ? city->GetBuildingLayer()->InsertBuilding(b)
                             : city->GetOccupantManager(level)->InsertOccupant(b);
  if (!in) {
    b->destroy();
    return false;
  }
  return true;
}

}  // namespace

// Keeps no record of used cells, so a clash with another piece shows only if the city refuses it.
bool addBuilding(goCity* city, FixtureFiles& files, int x, int z, unsigned side, unsigned storeys) {
  if (insert(city, 0, files.building(side, side, storeys), x, z)) return true;
  std::fprintf(stderr, "city fixture: the building at %d,%d is refused\n", x, z);
  return false;
}

// A road cell and the pipe below it count as one. On -1 the pieces placed before the refusal stay
// in the city.
int placeOccupants(goCity* city, FixtureFiles& files, int count, unsigned seed) {
  const int n = int(city->CellCountX());
  constexpr int kBlock = 6;  // a road row and column, then five cells of lots
  Plot plot(n);
  // Unsigned arithmetic wraps, so a seed gives the same sequence on each run. The draw uses the
  // upper 16 bits, because the low bits of such a generator repeat quickly.
  uint32_t random = seed * 2654435761u + 1u;
  auto next = [&](uint32_t range) {
    random = random * 1664525u + 1013904223u;
    return (random >> 16) % range;
  };
  // Blocks from the middle of the map outwards.
  const int blocks = (n - 2) / kBlock;
  // With n = 64 there are 62 / 6 = 10 blocks a side, covering cells 1 to 60.
  std::vector<std::pair<int, int>> order;
  for (int bz = 0; bz < blocks; ++bz)
    for (int bx = 0; bx < blocks; ++bx) order.push_back({bx, bz});
  const float mid = (blocks - 1) * 0.5f;
  auto distance = [&](const std::pair<int, int>& b) {
    return (b.first - mid) * (b.first - mid) + (b.second - mid) * (b.second - mid);
  };
  // Many blocks tie, such as the four around the middle, and a stable sort keeps ties in row order
  // so that the layout is repeatable.
  std::stable_sort(order.begin(), order.end(),
                   [&](const auto& a, const auto& b) { return distance(a) < distance(b); });
  int placed = 0;
  for (const auto& [bx, bz] : order) {
    const int x0 = 1 + bx * kBlock, z0 = 1 + bz * kBlock;
    bool clear = true;
    // One used cell rules out the whole block, so roads are not cut short by the hill or the lake.
    for (int z = z0; z < z0 + kBlock && clear; ++z)
      for (int x = x0; x < x0 + kBlock && clear; ++x) clear = plot.free(x, z, 1);
    if (!clear) continue;
    // Eleven steps trace an L: i = 0 to 5 runs along row z0, and i = 6 to 10 down column x0 from
    // z0 + 1, so the corner is laid once.
    for (int i = 0; i < 2 * kBlock - 1 && placed < count; ++i) {
      const int x = i < kBlock ? x0 + i : x0, z = i < kBlock ? z0 : z0 + i - kBlock + 1;
      if (!insert(city, 0, files.ground(false), x, z) || !insert(city, 1, files.ground(true), x, z)) {
        std::fprintf(stderr, "city fixture: the road at %d,%d is refused\n", x, z);
        return -1;
      }
      plot.take(x, z, 1);
      ++placed;
    }
    for (int z = z0 + 1; z < z0 + kBlock; ++z)
      for (int x = x0 + 1; x < x0 + kBlock && placed < count; ++x) {
        if (!plot.free(x, z, 1)) continue;
        // The drawn size shrinks until it fits the free cells and the block. At x0 + 4 a 3 becomes
        // a 2, since x0 + 6 is the block's end. Size 1 was checked just above, so the loop can
        // stop there.
        int s = 1 + int(next(3));
        while (s > 1 && (!plot.free(x, z, s) || x + s > x0 + kBlock || z + s > z0 + kBlock)) --s;
        // The height follows the shrunken size: 1 or 2 storeys for a side of 3, otherwise 1 to 4.
        const unsigned h = s == 3 ? 1 + next(2) : 1 + next(4);
        if (!insert(city, 0, files.building(unsigned(s), unsigned(s), h), x, z)) {
          std::fprintf(stderr, "city fixture: the building at %d,%d is refused\n", x, z);
          return -1;
        }
        plot.take(x, z, s);
        ++placed;
      }
    if (placed >= count) break;
  }
  // Less than count when the blocks run out, which is not reported as an error.
  return placed;
}

}  // namespace twcity
