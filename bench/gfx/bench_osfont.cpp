// A frame of 30 system-font strings (labels of a busy screen, white and
// coloured, a few bold) drawn on the headless context and finished: from
// the kept textures (ours) beside setting and uploading every string every
// frame as without the cache (anchor: the cache emptied before each frame).
#include <benchmark/benchmark.h>

#include <GLES/gl.h>

#include <string>
#include <vector>

#include "math/RGBAf.h"
#include "platform_linux/host/gl/iPhoneGLHost.h"
#include "platform_linux/host/gl/iPhoneOSFont.h"

namespace {

struct Label {
  std::string text;
  RGBAf colour;
  int alignment;
  bool bold;
};

std::vector<Label> labels() {
  static const char* const kTexts[] = {"Population", "Funds",   "Date",      "Residential", "Commercial",
                                       "Industrial", "Power",   "Water",     "Roads",       "Police",
                                       "Fire",       "Health",  "Education", "Parks",       "Budget",
                                       "Taxes",      "Ordinance", "Graphs",  "Advisors",    "Options"};
  std::vector<Label> out;
  for (int i = 0; i < 30; ++i) {
    const bool white = i % 3 != 0;
    out.push_back({std::string(kTexts[i % 20]) + ": " + std::to_string(1000 + i * 137),
                   white ? RGBAf{1, 1, 1, 1} : RGBAf{1, 0.8f, 0.2f, 1}, i % 3, i % 5 == 0});
  }
  return out;
}

bool setUp() {
  if (!iphone_setCurrentContext()) return false;
  glViewport(0, 0, 480, 320);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrthof(0, 480, 320, 0, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  return true;
}

void drawFrame(const std::vector<Label>& all) {
  glClear(GL_COLOR_BUFFER_BIT);
  for (size_t i = 0; i < all.size(); ++i) {
    glLoadIdentity();
    glTranslatef(float(i / 15) * 240, float(i % 15) * 21, 0);
    iphone_renderTextOSFont(all[i].text.c_str(), 200, 20, &all[i].colour, all[i].alignment, all[i].bold);
  }
  glFinish();
}

void run(benchmark::State& state, bool cached) {
  if (!setUp()) {
    state.SkipWithError("no headless OpenGL ES context");
    return;
  }
  const std::vector<Label> all = labels();
  iphone_releaseOSFontCache(true);
  drawFrame(all);  // fonts loaded, and for ours every texture made
  for (auto _ : state) {
    if (!cached) iphone_releaseOSFontCache(true);
    drawFrame(all);
  }
  iphone_releaseOSFontCache(true);
  state.counters["strings/s"] = benchmark::Counter(double(state.iterations()) * 30, benchmark::Counter::kIsRate);
}

void BM_SystemFontFrame_Ours(benchmark::State& state) { run(state, true); }
void BM_SystemFontFrame_Anchor(benchmark::State& state) { run(state, false); }

}  // namespace

BENCHMARK(BM_SystemFontFrame_Ours)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SystemFontFrame_Anchor)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
