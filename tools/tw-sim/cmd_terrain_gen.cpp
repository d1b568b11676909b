// tw-sim terrain gen: generates the land of a new city from a seed and writes
// its heights, water, salt and trees to a PNG (the same bytes for the same
// seed and settings).
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "game/land/tarnwick_terraingenerator.h"
#include "game/land/tarnwick_terrainpreview.h"
#include "game/shell/tarnwick_headlesscity.h"
#include "platform/log/logClient.h"
#include "platform/log/logServer.h"
#include "tw_sim_args.h"

using namespace Tarnwick;

namespace {

// Generates land from a size, a seed and a few level settings, writes it to a picture and prints a
// line of totals. The arguments fill plain variables first; after the runtime has started they are
// copied into a generator, which must have them before Generate is called. The picture and the
// totals are both read from the maps the generator then holds, so it is destroyed last.
void usage() {
  std::fprintf(stderr,
               "usage: tw-sim terrain gen [--size N] [--seed S] [--water W] [--flora F] [--mountain M]\n"
               "                          [--structure FLAGS] [--out FILE.png]\n"
               "  --size       city side in cells, 16 to 256 (64)\n"
               "  --seed       random seed (1)\n"
               "  --water      water level 0..255 (64)\n"
               "  --flora      flora level 0..255 (64)\n"
               "  --mountain   mountain level 0..255 (64)\n"
               "  --structure  water structure bits, 0..255 (36: river SE-NW, shore SE)\n"
               "  --out        picture to write (terrain_SIZE_SEED.png)\n");
}

}  // namespace

int cmdTerrainGen(int argc, char** argv) {
  static logClient_stderr s_stderrLog;
  logServer::s_setLogLevel(logServer::LEVEL_WARNING);
  long size = 64, seed = 1, water = 64, flora = 64, mountain = 64, structure = TerrainGenerator::kDefaultWaterStructure;
  const char* out = nullptr;
  for (int i = 1; i < argc; ++i) {
    const char* a = argv[i];
    const char* v = i + 1 < argc ? argv[i + 1] : nullptr;
    bool ok = true;
    if (!std::strcmp(a, "--size")) ok = twSimNumber(v, 16, 256, size), ++i;
    else if (!std::strcmp(a, "--seed")) ok = twSimNumber(v, 0, 0xFFFFFFFFL, seed), ++i;
    else if (!std::strcmp(a, "--water")) ok = twSimNumber(v, 0, 255, water), ++i;
    else if (!std::strcmp(a, "--flora")) ok = twSimNumber(v, 0, 255, flora), ++i;
    else if (!std::strcmp(a, "--mountain")) ok = twSimNumber(v, 0, 255, mountain), ++i;
    else if (!std::strcmp(a, "--structure")) ok = twSimNumber(v, 0, 255, structure, 0), ++i;
    else if (!std::strcmp(a, "--out")) ok = v != nullptr, out = v, ++i;
    else ok = false;
    if (!ok) {
      std::fprintf(stderr, "tw-sim terrain gen: bad argument '%s'\n", a);
      usage();
      return 2;
    }
  }
  // Without --out the name is made from size and seed, terrain_64_1.png for the defaults. The
  // other settings are not part of it, so runs that differ only in those write to the same name.
  const std::string name = out ? out : "terrain_" + std::to_string(size) + "_" + std::to_string(seed) + ".png";
  std::error_code ec;
  // The form with an error code does not throw; if it fails, the name is used as it was given. An
  // absolute path keeps its meaning even if the working directory changes later.
  const std::filesystem::path abs = std::filesystem::absolute(name, ec);
  const std::string path = ec ? name : abs.string();
  if (!HeadlessCity::InitRuntime()) {
    std::fprintf(stderr, "tw-sim: cannot start the file layer or find the data folder (set TARNWICK_DATA)\n");
    return 2;
  }
  // Released through destroy() at the end and not by delete. That is why the branches below set rc
  // instead of returning: an early return would skip the release.
  TerrainGenerator* generator = new TerrainGenerator;
  generator->m_waterLevelSetting = int32_t(water);
  generator->m_floraLevel = int32_t(flora);
  generator->m_mountainLevel = int32_t(mountain);
  generator->m_waterStructure = uint32_t(structure);
  int rc = 0;
  // One size serves for both sides, so the land is square. A failure here skips the picture, and a
  // failure to write it skips the totals.
  if (!generator->Generate(uint32_t(size), uint32_t(size), uint32_t(seed))) {
    std::fprintf(stderr, "tw-sim terrain gen: generation failed\n");
    rc = 1;
  } else if (!WriteTerrainPreview(*generator, path.c_str())) {
    std::fprintf(stderr, "tw-sim terrain gen: cannot write %s\n", path.c_str());
    rc = 1;
  } else {
    uint32_t wet = 0, trees = 0, salt = 0;
    for (uint32_t x = 0; x < generator->VertexCountX(); ++x)
      for (uint32_t z = 0; z < generator->VertexCountZ(); ++z) {
        // A vertex counts as wet when its water is at least as high as its dirt, equal heights
        // included. Trees counts the vertices with a flora value of 32 or more, while salt adds up
        // the map's values themselves.
        wet += generator->WaterMap().At(x, z) >= generator->DirtMap().At(x, z);
        trees += generator->FloraMap().At(x, z) >= 32;
        salt += generator->SaltMap().At(x, z);
      }
    std::printf("size %ld seed %ld sea level %u water vertices %u salt %u trees %u -> %s\n", size, seed,
                generator->GetWaterLevel(), wet, salt, trees, path.c_str());
  }
  generator->destroy();
  return rc;
}
