// The draw-list anchor of the city frame benchmarks: the occupant sprites a
// city view shows, replayed through a bare OpenGL ES 1.1 loop with no engine.
// Their pictures are uploaded once as plain RGBA textures; each quad is the
// sprite's rectangle in city-view space with its frame's texture rectangle,
// tinted by its colour, ground pieces first, then the sorter's cells row by
// row, drawn under an orthographic projection of the view's city-view
// rectangle onto the 480 x 320 screen. draw() binds and draws quad by quad;
// drawRuns() draws each run of consecutive quads of one texture in one call.
#pragma once

#include <GLES/gl.h>
#include <GLES/glext.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "engine/scene/enGridSorter.h"
#include "game/view/tarnwick_visualoccupant.h"
#include "game/view/tarnwick_vocity.h"
#include "game/view/tarnwick_vooccupantmanager.h"
#include "gfx/asset/gfxAssetTexture2d.h"
#include "gfx/img/imgData.h"
#include "platform_linux/host/gl/iPhoneGLHost.h"

struct BenchBareSprites {
  struct Quad {
    GLuint texture;
    RGBAf colour;
    float xy[8];
    float uv[8];
  };
  // A run of quads of one texture as two triangles a quad.
  struct Run {
    GLuint texture;
    GLsizei first, count;  // vertices
  };

  std::vector<Quad> quads;
  std::vector<Run> runs;
  std::vector<float> runXy, runUv;
  std::vector<uint8_t> runRgba;
  std::map<gfxAssetTexture2d*, GLuint> textures;
  Rectf viewRect{};
  GLint framebuffer = 0;
  PFNGLBINDFRAMEBUFFEROESPROC bindFramebuffer = nullptr;
  std::string error;

  explicit BenchBareSprites(Tarnwick::voCity* view) {
    viewRect = view->getCityViewRect();
    Tarnwick::voOccupantManager* occ = view->getActiveOccupantView();
    enGridSorter* grid = occ ? occ->getGridSorter() : nullptr;
    if (!grid) {
      error = "the city view shows no occupants";
      return;
    }
    // The screen is the framebuffer the engine's frame ends on.
    glGetIntegerv(GL_FRAMEBUFFER_BINDING_OES, &framebuffer);
    bindFramebuffer = reinterpret_cast<PFNGLBINDFRAMEBUFFEROESPROC>(iphone_getGLProcAddress("glBindFramebufferOES"));
    if (!bindFramebuffer) {
      error = "no glBindFramebufferOES";
      return;
    }
    for (bool ground : {true, false})
      for (int row = 0; row < grid->getGridHeight(); ++row)
        for (int column = 0; column < grid->getGridWidth(); ++column)
          if (auto* s = hxCast<Tarnwick::OccupantSprite>(grid->getGridChild(column, row)); s && s->isGround() == ground)
            add(s);
    if (quads.empty() && error.empty()) error = "no sprite is shown";
    buildRuns();
  }
  ~BenchBareSprites() {
    for (const auto& [asset, name] : textures) glDeleteTextures(1, &name);
  }
  BenchBareSprites(const BenchBareSprites&) = delete;
  BenchBareSprites& operator=(const BenchBareSprites&) = delete;

  // Texture switches the quad by quad loop makes.
  int switches() const {
    int n = 0;
    for (size_t i = 0; i < quads.size(); ++i) n += i == 0 || quads[i].texture != quads[i - 1].texture;
    return n;
  }

  void draw() const {
    begin();
    for (const Quad& q : quads) {
      glBindTexture(GL_TEXTURE_2D, q.texture);
      glColor4f(q.colour.r, q.colour.g, q.colour.b, q.colour.a);
      glVertexPointer(2, GL_FLOAT, 0, q.xy);
      glTexCoordPointer(2, GL_FLOAT, 0, q.uv);
      glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    }
    end();
  }

  void drawRuns() const {
    begin();
    glEnableClientState(GL_COLOR_ARRAY);
    glVertexPointer(2, GL_FLOAT, 0, runXy.data());
    glTexCoordPointer(2, GL_FLOAT, 0, runUv.data());
    glColorPointer(4, GL_UNSIGNED_BYTE, 0, runRgba.data());
    for (const Run& r : runs) {
      glBindTexture(GL_TEXTURE_2D, r.texture);
      glDrawArrays(GL_TRIANGLES, r.first, r.count);
    }
    glDisableClientState(GL_COLOR_ARRAY);
    end();
  }

private:
  GLuint texture(gfxAssetTexture2d* asset) {
    auto found = textures.find(asset);
    if (found != textures.end()) return found->second;
    img::Data picture;
    GLuint name = 0;
    if (asset->getImageData(&picture, nullptr) && picture.format == img::FMT_R8G8B8A8 &&
        picture.pitch == picture.width * 4) {
      glGenTextures(1, &name);
      glBindTexture(GL_TEXTURE_2D, name);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
      glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, GLsizei(picture.width), GLsizei(picture.height), 0, GL_RGBA,
                   GL_UNSIGNED_BYTE, picture.data);
    }
    return textures[asset] = name;
  }

  void add(Tarnwick::OccupantSprite* s) {
    const Rectf& r = s->getViewRect();
    if (!(r.x1 > viewRect.x0 && r.x0 < viewRect.x1 && r.y1 > viewRect.y0 && r.y0 < viewRect.y1)) return;
    gfxAssetTexture2d* asset = nullptr;
    Rectf t{};
    gfxSprite* sprite = s->getSprite();
    if (!sprite || !sprite->getFrameData(s->getAnimId(), int(s->getSubAnim()), int(s->getFrame()), &asset, t,
                                         nullptr, nullptr, nullptr) || !asset)
      return;
    const GLuint name = texture(asset);
    if (!name) {
      error = "a sprite's picture is not RGBA";
      return;
    }
    quads.push_back(Quad{name, s->getColor(), {r.x0, r.y0, r.x1, r.y0, r.x0, r.y1, r.x1, r.y1},
                         {t.x0, t.y0, t.x1, t.y0, t.x0, t.y1, t.x1, t.y1}});
  }

  void buildRuns() {
    static constexpr int kCorners[6] = {0, 1, 2, 2, 1, 3};  // the strip's two triangles
    for (const Quad& q : quads) {
      if (runs.empty() || runs.back().texture != q.texture)
        runs.push_back(Run{q.texture, GLsizei(runXy.size() / 2), 0});
      const uint8_t rgba[4] = {uint8_t(std::clamp(q.colour.r, 0.0f, 1.0f) * 255.0f + 0.5f),
                               uint8_t(std::clamp(q.colour.g, 0.0f, 1.0f) * 255.0f + 0.5f),
                               uint8_t(std::clamp(q.colour.b, 0.0f, 1.0f) * 255.0f + 0.5f),
                               uint8_t(std::clamp(q.colour.a, 0.0f, 1.0f) * 255.0f + 0.5f)};
      for (int c : kCorners) {
        runXy.insert(runXy.end(), {q.xy[2 * c], q.xy[2 * c + 1]});
        runUv.insert(runUv.end(), {q.uv[2 * c], q.uv[2 * c + 1]});
        runRgba.insert(runRgba.end(), rgba, rgba + 4);
      }
      runs.back().count += 6;
    }
  }

  void begin() const {
    bindFramebuffer(GL_FRAMEBUFFER_OES, GLuint(framebuffer));
    glViewport(0, 0, 480, 320);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // Rows of the framebuffer are read bottom up: the top of the view
    // rectangle is the framebuffer's last row.
    glOrthof(viewRect.x0, viewRect.x1, viewRect.y1, viewRect.y0, -1.0f, 1.0f);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glEnable(GL_TEXTURE_2D);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
  }

  static void end() {
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
  }
};
