// One 480 x 320 frame of 300 fast sprites standing on a 20 x 15 grid, drawn
// through the grid sorter (module sync, the view's traversal, the
// submitter's replay, glFinish), beside its anchor: a bare OpenGL ES 1 loop
// drawing the same 300 textured quads with glDrawArrays and glFinish. Also
// a 128 x 128 visible grid (16,384 fast sprites) as a figure. Each reports
// the median frame ("median_ms").
#include <benchmark/benchmark.h>

#include <GLES/gl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "BenchDevice.h"
#include "gfx/gfxRenderState.h"
#include "gfx/img/imgEncoder.h"
#include "gfx/img/imgProcessor.h"
#include "gfx/sg/sgFastSprite.h"
#include "gfx/sg/sgGridSorter.h"
#include "gfx/sprite/gfxSprite.h"
#include "gfx/submit/gfxSubmitter.h"
#include "support/gfx/gfxTestScenes.h"

namespace {

constexpr int kSpriteSide = 32;  // texels of the sprite's one frame

// One device for the whole run.
BenchDevice& device() {
  static BenchDevice d;
  return d;
}

// The sprite every fast sprite shows: a 32 x 32 RGBA image written to a
// scratch file once; null when that fails.
AssetPtr<gfxSprite>* benchSprite() {
  static AssetPtr<gfxSprite> sprite;
  if (!sprite.isEmpty()) return &sprite;
  img::Data image;
  if (!image.reserveData(kSpriteSide * kSpriteSide * 4)) return nullptr;
  image.setLevel0(kSpriteSide, kSpriteSide, kSpriteSide * 4, img::FMT_R8G8B8A8, img::FMT_NONE);
  for (int y = 0; y < kSpriteSide; ++y)
    for (int x = 0; x < kSpriteSide; ++x) {
      uint8_t* p = image.data + y * image.pitch + x * 4;
      p[0] = static_cast<uint8_t>(x * 8);
      p[1] = static_cast<uint8_t>(y * 8);
      p[2] = 160;
      p[3] = (x + y) % 7 ? 255 : 128;
    }
  const std::string path = "/tmp/tw-bench-grid-sprite.png";
  img::Processor* proc = img::Processor::s_instance();
  img::Encoder* encoder = proc ? proc->_guessEncoder(path.c_str()) : nullptr;
  const bool written = encoder && encoder->encode(&image, path.c_str());
  if (proc) proc->destroy();
  if (!written || !gfxInterface::createSprite(gfxSprite::s_createInfo(path.c_str(), nullptr), &sprite))
    return nullptr;
  return &sprite;
}

// The owner of a grid of fast sprites, one a cell, each w x h pixels.
struct GridOwner {
  GridOwner(int columns, int rows, float w, float h, const AssetRef& sprite)
      : columns(columns), rowCount(rows), cells(static_cast<size_t>(columns * rows), sg::GridSorter::Cell{nullptr, nullptr}),
        rowPtrs(static_cast<size_t>(rows)), rects(static_cast<size_t>(columns * rows)), sprite(sprite) {
    this->sprite.count = 0;
    visible = {0, 0, columns, rows};
    for (int r = 0; r < rows; ++r) rowPtrs[static_cast<size_t>(r)] = &cells[static_cast<size_t>(r * columns)];
    for (int r = 0; r < rows; ++r)
      for (int c = 0; c < columns; ++c)
        rects[static_cast<size_t>(r * columns + c)] = {c * w, r * h, c * w + w, r * h + h};
  }
  // The sorter under the view and a fast sprite in every cell.
  bool build(gfxTestScene::Frames& f, gfxTestScene::ViewOwner& view) {
    auto* sorter = new sg::GridSorter::Data();
    sorter->renderSrc = &render;
    sorter->visibleSrc = &visible;
    sorter->diagonalOrder = true;
    sorter->setGrid(rowPtrs.data(), static_cast<unsigned>(columns), static_cast<unsigned>(rowCount));
    view.root = sorter;
    if (!f.realize(sorter, nullptr)) return false;
    for (size_t i = 0; i < cells.size(); ++i) {
      auto* d = new sg::FastSprite::Data();
      d->renderSrc = &render;
      d->rectSrc = &rects[i];
      d->spriteSrc = &sprite;
      d->animSrc = &zero8;
      d->subSrc = &zero8;
      d->frameSrc = &zero16;
      d->colourSrc = &white;
      cells[i].data = d;
      if (!f.realize(d, sorter)) return false;
    }
    return f.addView(view, nullptr);
  }

  int columns, rowCount;
  std::vector<sg::GridSorter::Cell> cells;
  std::vector<sg::GridSorter::Cell*> rowPtrs;
  std::vector<Rectf> rects;
  AssetRef sprite;
  Recti visible{0, 0, 0, 0};
  bool render = true;
  int8_t zero8 = 0;
  uint16_t zero16 = 0;
  RGBAi white{255, 255, 255, 255};
};

// Frames of a columns x rows grid of w x h sprites through the whole path.
void gridFrames(benchmark::State& state, int columns, int rows, float w, float h) {
  BenchDevice& d = device();
  AssetPtr<gfxSprite>* sprite = d.gfx ? benchSprite() : nullptr;
  if (!sprite) {
    state.SkipWithError("no headless OpenGL ES context or no sprite");
    return;
  }
  std::vector<double> ms;
  {
    GridOwner owner(columns, rows, w, h, *sprite);
    gfxTestScene::ViewOwner view({0, 0, 480, 320}, RGBAf{0, 0, 0, 1});
    gfxTestScene::Frames f(d.module, d.gfx);
    if (!owner.build(f, view) || !f.frame()) {
      state.SkipWithError("the grid could not be built");
      return;
    }
    const unsigned flushesBefore = d.gfx->getRenderer()->getSubmitter()->getFlushCount();
    benchFrames(state, d, ms);
    // Triangles the last frame drew (two a sprite when every one is drawn).
    state.counters["triangles"] = static_cast<double>(d.gfx->getRenderer()->getRenderState()->getPrimitives());
    state.counters["flushes_per_frame"] =
        static_cast<double>(d.gfx->getRenderer()->getSubmitter()->getFlushCount() - flushesBefore) /
        static_cast<double>(std::max<size_t>(ms.size(), 1));
  }
  state.counters["sprites"] = static_cast<double>(columns * rows);
  state.counters["median_ms"] = benchMedianMs(ms);
}

void BM_GridFrame300_Ours(benchmark::State& state) { gridFrames(state, 20, 15, 24.0f, 21.0f); }

void BM_GridFrame128x128_Ours(benchmark::State& state) { gridFrames(state, 128, 128, 3.75f, 2.5f); }

// The anchor: the same 300 quads (same rectangles, texture, blend, one
// glDrawArrays each) from one client-side array, cleared and finished.
void BM_GridFrame300_Anchor(benchmark::State& state) {
  BenchDevice& d = device();
  AssetPtr<gfxSprite>* sprite = d.gfx ? benchSprite() : nullptr;
  if (!sprite) {
    state.SkipWithError("no headless OpenGL ES context or no sprite");
    return;
  }
  struct Vertex {
    float x, y, z;
    uint32_t colour;
    float u, v;
  };
  std::vector<Vertex> v;
  for (int r = 0; r < 15; ++r)
    for (int c = 0; c < 20; ++c) {
      const float x0 = c * 24.0f, y0 = r * 21.0f, x1 = x0 + 24.0f, y1 = y0 + 21.0f;
      v.insert(v.end(), {{x0, y1, 0, 0xFFFFFFFFu, 0, 1},
                         {x0, y0, 0, 0xFFFFFFFFu, 0, 0},
                         {x1, y1, 0, 0xFFFFFFFFu, 1, 1},
                         {x1, y0, 0, 0xFFFFFFFFu, 1, 0}});
    }
  GLuint texture = 0;
  std::vector<uint8_t> texels(kSpriteSide * kSpriteSide * 4, 200);
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, kSpriteSide, kSpriteSide, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glViewport(0, 0, 480, 320);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrthof(0, 480, 320, 0, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glEnable(GL_TEXTURE_2D);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glEnableClientState(GL_VERTEX_ARRAY);
  glEnableClientState(GL_COLOR_ARRAY);
  glEnableClientState(GL_TEXTURE_COORD_ARRAY);
  glVertexPointer(3, GL_FLOAT, sizeof(Vertex), &v[0].x);
  glColorPointer(4, GL_UNSIGNED_BYTE, sizeof(Vertex), &v[0].colour);
  glTexCoordPointer(2, GL_FLOAT, sizeof(Vertex), &v[0].u);
  std::vector<double> ms;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    for (int q = 0; q < 300; ++q) {
      glBindTexture(GL_TEXTURE_2D, texture);
      glDrawArrays(GL_TRIANGLE_STRIP, 4 * q, 4);
    }
    glFinish();
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  }
  glDeleteTextures(1, &texture);
  glDisableClientState(GL_VERTEX_ARRAY);
  glDisableClientState(GL_COLOR_ARRAY);
  glDisableClientState(GL_TEXTURE_COORD_ARRAY);
  state.counters["sprites"] = 300;
  state.counters["median_ms"] = benchMedianMs(ms);
}

BENCHMARK(BM_GridFrame300_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GridFrame300_Anchor)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GridFrame128x128_Ours)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
