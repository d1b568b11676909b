// A render target: the on-screen framebuffer (the primary target) or the
// framebuffers of a render-to-texture texture. A target is made ready,
// begun and ended around every pass that draws into it.
#pragma once

#include <cstdint>

#include "gfx/gfxRenderer.h"

class gfxResourceTexture2d;

class gfxRenderTarget : public gfxRendererChild {
  HX_CLASS(gfxRenderTarget)
public:
  // Where a pass draws: into the picture the target shows (kPassShown), or
  // into a back image of the target's size while the shown picture stays as
  // it is (kPassBack), the back image becoming the shown picture when the
  // pass ends (kPassBackShown). A picture drawn over several passes reaches
  // the screen whole.
  enum e_Pass : uint8_t { kPassShown = 0, kPassBack = 1, kPassBackShown = 2 };

  gfxRenderTarget() : m_rect{0, 0, 0, 0}, m_texture(nullptr), m_shiftX(0), m_shiftY(0), m_pass(kPassShown) {}

  // Binds the target for drawing; false when it cannot be drawn into.
  virtual bool isReady() = 0;
  virtual bool begin() = 0;
  virtual void end() {}
  virtual void _api_attachResourceTexture2d() {}

  // x0, y0, x1, y1 in pixels.
  const int* getRect() const { return m_rect; }
  void setRect(int x0, int y0, int x1, int y1) {
    m_rect[0] = x0;
    m_rect[1] = y0;
    m_rect[2] = x1;
    m_rect[3] = y1;
  }
  int getWidth() const { return m_rect[2] - m_rect[0]; }
  int getHeight() const { return m_rect[3] - m_rect[1]; }
  // The next pass first moves the picture the target holds by whole pixels
  // (x right, y down in the target's own rectangle): what stays in the
  // target lands where a redraw at the moved camera would draw it, and the
  // strips it leaves keep stale pixels for the pass to draw over.
  void setShift(int x, int y) {
    m_shiftX = x;
    m_shiftY = y;
  }
  // Where the next pass draws (see e_Pass); a target without a back image
  // draws into the shown picture.
  void setPass(e_Pass pass) { m_pass = pass; }
  gfxResourceTexture2d* getTexture() const { return m_texture; }
  void setTexture(gfxResourceTexture2d* texture) { m_texture = texture; }

protected:
  int m_rect[4];
  gfxResourceTexture2d* m_texture;
  int m_shiftX, m_shiftY;  // pending until the next begin()
  e_Pass m_pass;           // pending until the next begin()
};
