// Lookup on a 500-rule tiling file read through the real reader: rules
// spread over 100 keyed sets with a wildcard set last (as network files are
// written), and the worst case of all 500 rules in one set where only the
// last matches; beside an anchor that scans the same rules as plain arrays.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "game/occupant/tarnwick_tiling.h"
#include "platform/file/File.h"
#include "platform/gv/gvFile.h"
#include "platform/gv/gvFileFactory.h"
#include "platform/reflect/Namespace.h"

namespace {

using namespace Tarnwick;

constexpr int kRules = 500;
constexpr int kTiles = 12;
const uint8_t kRing[8] = {cTilePos::kN, cTilePos::kW, cTilePos::kS, cTilePos::kE,
                          cTilePos::kNW, cTilePos::kSW, cTilePos::kSE, cTilePos::kNE};
const char* const kRingNames[8] = {"kN", "kW", "kS", "kE", "kNW", "kSW", "kSE", "kNE"};

// One rule as plain numbers: the same content the file holds.
struct PlainRule {
  uint32_t key;
  int conditions[3][3];  // tile, pos, rot
  int count;
  int solution;
};

struct Setup {
  std::vector<PlainRule> rules;
  std::vector<cTileNeighborhood> hoods;
  HX_FILE_REF tiles[kTiles];
  gvFileFactory* files = nullptr;

  // sets = number of keyed sets (the rules are spread evenly); 1 = all in
  // one set keyed 0, where only the last rule can match.
  std::string write(int sets) {
    std::mt19937 rng(7);
    std::string text = "TileEvaluator\n{\n TilingFamily\n {\n";
    rules.clear();
    const int perSet = kRules / sets;
    for (int s = 0; s < sets; ++s) {
      const uint32_t key = sets == 1 ? 0u : uint32_t(s * 37 % 256);
      std::vector<int> bits(9, 0);
      const int cell[8] = {1, 3, 7, 5, 0, 6, 8, 2};  // 3x3 entries of kN kW kS kE kNW kSW kSE kNE
      for (int b = 0; b < 8; ++b)
        if (key & (1u << b)) bits[cell[b]] = 1;
      text += "  TilingSet\n  {\n   Bits = [";
      for (int i = 0; i < 9; ++i) text += (i ? ", " : "") + std::to_string(bits[i]);
      text += "];\n";
      for (int r = 0; r < perSet; ++r) {
        PlainRule pr{key, {}, 3, int(rng() % kTiles)};
        text += "   Rule\n   {\n";
        for (int c = 0; c < 3; ++c) {
          const int tile = int(rng() % kTiles), pos = int(rng() % 8), rot = int(rng() % 4);
          // The worst case: every rule but the last fails on its last condition.
          const int want = (sets == 1 && r != perSet - 1 && c == 2) ? 99 : rot;
          pr.conditions[c][0] = tile;
          pr.conditions[c][1] = kRing[pos];
          pr.conditions[c][2] = want;
          text += "    Condition { Tile = ~t" + std::to_string(tile) + ".gvf; Rot = " + std::to_string(want) +
                  "; Pos = " + kRingNames[pos] + "; }\n";
        }
        text += "    Solution { Tile = ~t" + std::to_string(pr.solution) + ".gvf; Rot = 0; Pos = kFocusTile; }\n";
        text += "   }\n";
        rules.push_back(pr);
      }
      text += "  }\n";
    }
    text += " }\n}\n";
    // Neighbourhoods: each satisfies one rule chosen at random (the last
    // one in the worst case), with its eight ring cells filled.
    hoods.clear();
    for (int h = 0; h < 64; ++h) {
      const PlainRule& pr = rules[sets == 1 ? rules.size() - 1 : rng() % rules.size()];
      cTileNeighborhood n;
      n.key.bits = pr.key;
      for (int p = 0; p < 8; ++p) n.AddCondition({tiles[rng() % kTiles], kRing[p], uint8_t(rng() % 4)});
      for (int c = 0; c < pr.count; ++c)
        n.AddCondition({tiles[pr.conditions[c][0]], uint8_t(pr.conditions[c][1]), uint8_t(pr.conditions[c][2])});
      hoods.push_back(std::move(n));
    }
    return text;
  }
};

Setup& setup() {
  static Setup* s = [] {
    Namespace::initialize();
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "tw_bench_tiling";
    std::filesystem::create_directories(dir);
    if (chdir(dir.c_str()) != 0) std::perror("chdir");
    File::initialize(false);
    gvFile::Initialize();
    Setup* st = new Setup;
    st->files = new gvFileFactory;
    for (int t = 0; t < kTiles; ++t) {
      char name[32];
      std::snprintf(name, sizeof name, "t%d.gvf", t);
      st->tiles[t] = File::registerFilename(name, true);
    }
    return st;
  }();
  return *s;
}

HX_FILE_REF writeRules(int sets) {
  const std::string name = "rules_" + std::to_string(sets) + ".gvf";
  const std::string text = setup().write(sets);
  FILE* f = std::fopen(name.c_str(), "wb");
  std::fwrite(text.data(), 1, text.size(), f);
  std::fclose(f);
  return File::registerFilename(name.c_str(), true);
}

void BM_Lookup_Ours(benchmark::State& state) {
  const int sets = int(state.range(0));
  cTileEvaluator eval;
  if (!eval.AddFamiliesFromFile(writeRules(sets))) state.SkipWithError("rules not read");
  const std::vector<cTileNeighborhood>& hoods = setup().hoods;
  cTileIdentityArray result;
  size_t i = 0, found = 0;
  for (auto _ : state) {
    found += eval.Lookup(hoods[i++ & 63], result);
    benchmark::DoNotOptimize(result);
  }
  state.counters["found"] = double(found) / double(state.iterations());
}

// The anchor: the same rules as plain structs scanned the same way.
void BM_Lookup_Anchor(benchmark::State& state) {
  writeRules(int(state.range(0)));
  const Setup& s = setup();
  struct Cond { int tile, pos, rot; };
  std::vector<std::vector<Cond>> hoods;
  for (const cTileNeighborhood& n : s.hoods) {
    std::vector<Cond> v;
    for (const cTileIdentity& c : n.conditions) v.push_back({c.tile, c.pos, c.rot});
    hoods.push_back(v);
  }
  size_t i = 0, found = 0;
  for (auto _ : state) {
    const size_t h = i++ & 63;
    const uint32_t key = s.hoods[h].key.bits;
    int hit = -1;
    for (const PlainRule& r : s.rules) {
      if (r.key != key && r.key != 256) continue;
      bool all = true;
      for (int c = 0; c < r.count && all; ++c) {
        bool one = false;
        for (const Cond& n : hoods[h])
          if (n.pos == r.conditions[c][1] && n.tile == s.tiles[r.conditions[c][0]] &&
              (n.rot == r.conditions[c][2] || (r.conditions[c][2] == 0 && n.rot == 5))) {
            one = true;
            break;
          }
        all = one;
      }
      if (all) {
        hit = r.solution;
        break;
      }
    }
    found += hit >= 0;
    benchmark::DoNotOptimize(hit);
  }
  state.counters["found"] = double(found) / double(state.iterations());
}

}  // namespace

// Argument: keyed sets (100) or one set holding all 500 rules (1).
BENCHMARK(BM_Lookup_Ours)->Arg(100)->Arg(1);
BENCHMARK(BM_Lookup_Anchor)->Arg(100)->Arg(1);

BENCHMARK_MAIN();
