// The OpenGL ES submitter's vertices.
#include "gfx_ogl_es/gfxSubmitter_OGL_ES.h"

#include <cstring>

#include "gfx/sg/sgRenderTarget.h"

HX_CLASS_IMPL(gfxSubmitter_OGL_ES, gfxSubmitter) {}

void gfxSubmitter_OGL_ES::_writeVertex(float x, float y, float z, uint32_t colour, float u, float v) {
  const float pos[3] = {x, y, z}, uv[2] = {u, v};
  std::memcpy(m_cursor, pos, 12);
  std::memcpy(m_cursor + 12, &colour, 4);
  std::memcpy(m_cursor + 16, uv, 8);
  m_cursor += 24;
}

bool gfxSubmitter_OGL_ES::submitQuads(gfx::e_CmdType type, sg::Base* node, const Quad* quads, unsigned long n,
                                      float z) {
  if (!n) return true;
  const unsigned long count = s_stripVertices(n);
  if (!_map(count) || !m_cursor) return false;
  for (unsigned long i = 0; i < n; ++i) {
    const Quad& q = quads[i];
    const Rectf& r = q.rect;
    const Rectf& t = q.uv;
    // A repeat of the first vertex joins this quad to the one before.
    if (i > 0) _writeVertex(r.x0, r.y1, z, q.colour, t.x0, t.y1);
    _writeVertex(r.x0, r.y1, z, q.colour, t.x0, t.y1);
    _writeVertex(r.x0, r.y0, z, q.colour, t.x0, t.y0);
    _writeVertex(r.x1, r.y1, z, q.colour, t.x1, t.y1);
    _writeVertex(r.x1, r.y0, z, q.colour, t.x1, t.y0);
    if (i + 1 < n) _writeVertex(r.x1, r.y0, z, q.colour, t.x1, t.y0);
  }
  return _submit_drawDyn(type, node, gfx::PRIM_TRIANGLE_STRIP, count);
}

bool gfxSubmitter_OGL_ES::submit(gfx::e_CmdType type, sg::RenderTarget* node) {
  const sg::RenderTarget::Data* d = node ? node->getTargetData() : nullptr;
  if (!d) return false;
  const RGBAf colour = d->colourDst ? *d->colourDst : RGBAf{1.0f, 1.0f, 1.0f, 1.0f};
  if (colour.a == 0.0f) return true;
  const sg::View::Data* view = d->viewDst ? *d->viewDst : nullptr;
  const Rectf viewport = view && view->viewportDst ? *view->viewportDst : Rectf{0, 0, 0, 0};
  const Quad q{{0.0f, 0.0f, viewport.x1 - viewport.x0, viewport.y1 - viewport.y0},
               {0.0f, 0.0f, 1.0f, 1.0f},
               s_packColour(colour)};
  return submitQuads(type, node, &q, 1);
}
