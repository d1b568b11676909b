// The game's pictures. Loading: every sprite a visual file under data/game
// names, created through the asset factory (its pages decoded, converted and
// uploaded), with the texture memory the renderer books for them, against
// decoding the same pages and uploading them with plain glTexImage2D at their
// power-of-two sizes. Every occupant kind stands in the 128 everything-city,
// so its booked memory is this figure; the goal is half the 24 MiB budget.
// Regeneration: scripts/art.sh with the tools built, held to two cores,
// against reading every committed output once. Goal: under a minute.
#include <benchmark/benchmark.h>

#include <GLES/gl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "BenchDevice.h"
#include "gfx/asset/gfxAssetFactory.h"
#include "gfx/img/imgProcessor.h"
#include "gfx/sprite/gfxSprite.h"
#include "gfx_ogl_es/gfxRenderer_OGL_ES.h"
#include "platform/gv/gvFileFactory.h"
#include "platform/serial/gvObjSerial.h"
#include "platform/file/File.h"

namespace {

namespace fs = std::filesystem;

std::string readText(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The sprite files the visual files name, and the page images of those
// sprites, as paths below the root ("data/game/...").
struct Art {
  std::vector<std::string> sprites, pages;
  Art() {
    std::set<std::string> sprites, pages;
    const std::regex sprite(R"(Sprite = ~(\S+\.spr);)"), image(R"(Image = ~(\S+\.png);)");
    for (const auto& e : fs::recursive_directory_iterator(fs::path(TW_ART_ROOT) / "data/game")) {
      if (e.path().extension() != ".gvf" || e.path().parent_path().filename() != "visuals") continue;
      const std::string text = readText(e.path());
      std::smatch m;
      if (std::regex_search(text, m, sprite)) sprites.insert(m[1]);
    }
    for (const std::string& s : sprites) {
      const std::string text = readText(fs::path(TW_ART_ROOT) / s);
      for (auto it = std::sregex_iterator(text.begin(), text.end(), image); it != std::sregex_iterator(); ++it)
        pages.insert((*it)[1]);
    }
    this->sprites.assign(sprites.begin(), sprites.end());
    this->pages.assign(pages.begin(), pages.end());
  }
};

const Art& art() {
  static const Art a;
  return a;
}

// The device with the data files readable from the root, or null with the
// benchmark marked skipped.
BenchDevice* device(benchmark::State& state) {
  static BenchDevice d;
  static const bool files = [] {
    if (!g_gvFileFactory) new gvFileFactory();
    return gvObjSerial::install() && ::chdir(TW_ART_ROOT) == 0;
  }();
  if (d.gfx && files) return &d;
  state.SkipWithError("no headless OpenGL ES context or data files");
  return nullptr;
}

gfxRenderer_OGL_ES* renderer(BenchDevice& d) { return hxCast<gfxRenderer_OGL_ES>(d.gfx->getRenderer()); }

void BM_OccupantSprites_Ours(benchmark::State& state) {
  BenchDevice* d = device(state);
  if (!d) return;
  const std::vector<std::string>& files = art().sprites;
  std::vector<AssetPtr<gfxSprite>> held(files.size());
  double booked = 0;
  for (auto _ : state) {
    const unsigned before = renderer(*d)->getTextureMemoryInUse();
    for (size_t i = 0; i < files.size(); ++i)
      if (!gfxInterface::createSprite(gfxSprite::s_createInfo(files[i].c_str(), nullptr), &held[i]) || !held[i].get()) {
        state.SkipWithError(("no sprite from " + files[i]).c_str());
        return;
      }
    glFinish();
    booked = double(renderer(*d)->getTextureMemoryInUse() - before);
    // Released and collected, sprites first, so the next load starts cold.
    for (AssetPtr<gfxSprite>& s : held) gfxInterface::releaseSprite(&s);
    d->module->getSpriteFactory()->collectGarbage();
    d->module->getAssetFactory()->collectGarbage();
  }
  state.counters["sprites"] = double(files.size());
  state.counters["booked_MiB"] = booked / (1024.0 * 1024.0);
  state.counters["budget_share"] = booked / (24.0 * 1024.0 * 1024.0);
}
BENCHMARK(BM_OccupantSprites_Ours)->Unit(benchmark::kMillisecond);

uint32_t pow2(uint32_t v) {
  uint32_t p = 1;
  while (p < v) p *= 2;
  return p;
}

void BM_OccupantSprites_Anchor(benchmark::State& state) {
  if (!device(state)) return;
  const std::vector<std::string>& files = art().pages;
  img::Processor* proc = img::Processor::s_instance();
  double bytes = 0;
  for (auto _ : state) {
    std::vector<GLuint> ids(files.size());
    glGenTextures(GLsizei(ids.size()), ids.data());
    bytes = 0;
    for (size_t i = 0; i < files.size(); ++i) {
      img::Data image;
      if (!proc->decode(&image, File::registerFilename(files[i].c_str(), false)) || image.format != img::FMT_R8G8B8A8) {
        state.SkipWithError(("cannot decode " + files[i] + " as RGBA").c_str());
        proc->destroy();
        return;
      }
      const uint32_t w = pow2(image.width), h = pow2(image.height);
      glBindTexture(GL_TEXTURE_2D, ids[i]);
      glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, GLsizei(w), GLsizei(h), 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
      glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, GLsizei(image.width), GLsizei(image.height), GL_RGBA, GL_UNSIGNED_BYTE,
                      image.data);
      bytes += double(w) * h * 4;
    }
    glFinish();
    glDeleteTextures(GLsizei(ids.size()), ids.data());
  }
  proc->destroy();
  state.counters["pages"] = double(files.size());
  state.counters["texture_MiB"] = bytes / (1024.0 * 1024.0);
}
BENCHMARK(BM_OccupantSprites_Anchor)->Unit(benchmark::kMillisecond);

void BM_ArtRegenerate_Ours(benchmark::State& state) {
  const std::string command = std::string("TW_ART_NO_BUILD=1 taskset -c 0,1 \"") + TW_ART_ROOT + "/scripts/art.sh\" \"" +
                              TW_ART_BUILD + "\" >/dev/null";
  for (auto _ : state)
    if (std::system(command.c_str()) != 0) {
      state.SkipWithError("scripts/art.sh failed");
      return;
    }
}
BENCHMARK(BM_ArtRegenerate_Ours)->Unit(benchmark::kSecond)->Iterations(1);

void BM_ArtRegenerate_Anchor(benchmark::State& state) {
  std::vector<fs::path> files;
  for (const auto& e : fs::recursive_directory_iterator(fs::path(TW_ART_ROOT) / "data"))
    if (e.is_regular_file()) files.push_back(e.path());
  for (auto _ : state) {
    size_t total = 0;
    for (const fs::path& p : files) total += readText(p).size();
    benchmark::DoNotOptimize(total);
  }
}
BENCHMARK(BM_ArtRegenerate_Anchor)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
