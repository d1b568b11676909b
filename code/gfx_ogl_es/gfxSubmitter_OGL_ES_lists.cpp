// The OpenGL ES submitter's vertices for line, point and particle lists.
// A list larger than one dynamic buffer goes out in several draws.
#include <algorithm>
#include <cmath>

#include "gfx/sg/sgLineList.h"
#include "gfx/sg/sgParticleList.h"
#include "gfx/sg/sgPointList.h"
#include "gfx_ogl_es/gfxSubmitter_OGL_ES.h"

namespace {

// Runs write(first, n) over count items in pieces of at most perDraw; false
// at the first piece that fails.
template <class Write>
bool s_inPieces(unsigned long count, unsigned long perDraw, Write&& write) {
  for (unsigned long first = 0; first < count; first += perDraw)
    if (!write(first, std::min(perDraw, count - first))) return false;
  return true;
}

}  // namespace

bool gfxSubmitter_OGL_ES::submit(gfx::e_CmdType type, sg::LineList* node) {
  const sg::Line* lines = node ? node->getItems() : nullptr;
  const unsigned long count = node ? static_cast<unsigned long>(std::max(node->getCount(), 0)) : 0;
  if (!lines) return count == 0;
  return s_inPieces(count, kBufferVertices / 2, [&](unsigned long first, unsigned long n) {
    if (!_map(2 * n) || !m_cursor) return false;
    for (unsigned long i = first; i < first + n; ++i) {
      const sg::Line& l = lines[i];
      const uint32_t colour = s_packColour(l.colour);
      _writeVertex(l.from.x, l.from.y, l.from.z, colour, 0.0f, 0.0f);
      _writeVertex(l.to.x, l.to.y, l.to.z, colour, 0.0f, 0.0f);
    }
    return _submit_drawDyn(type, node, gfx::PRIM_LINE_LIST, 2 * n);
  });
}

bool gfxSubmitter_OGL_ES::submit(gfx::e_CmdType type, sg::PointList* node) {
  const sg::Point* points = node ? node->getItems() : nullptr;
  const unsigned long count = node ? static_cast<unsigned long>(std::max(node->getCount(), 0)) : 0;
  if (!points) return count == 0;
  return s_inPieces(count, kBufferVertices, [&](unsigned long first, unsigned long n) {
    if (!_map(n) || !m_cursor) return false;
    for (unsigned long i = first; i < first + n; ++i) {
      const sg::Point& p = points[i];
      _writeVertex(p.position.x, p.position.y, p.position.z, s_packColour(p.colour), 0.0f, 0.0f);
    }
    return _submit_drawDyn(type, node, gfx::PRIM_POINTS, n);
  });
}

bool gfxSubmitter_OGL_ES::submit(gfx::e_CmdType type, sg::ParticleList2d* node, const Vec3f& offset) {
  const sg::ParticleList2d::Cached* cache = node ? node->getCache() : nullptr;
  if (!cache) return node != nullptr;
  const RGBAf* tint = node->getTint();
  const int32_t slots = node->getSlotCount();
  // The live slots in order, a strip of quads a buffer's worth at a time.
  int32_t slot = 0;
  const unsigned long live = static_cast<unsigned long>(std::max(node->getLiveCount(), 0));
  return s_inPieces(live, s_maxStripQuads(), [&](unsigned long, unsigned long n) {
    const unsigned long count = s_stripVertices(n);
    if (!_map(count) || !m_cursor) return false;
    for (unsigned long q = 0; q < n; ++q) {
      while (slot < slots && !node->isLive(slot)) ++slot;
      // The live count and bits come from one caching; a shortfall is
      // filled with degenerate quads at the origin rather than read past.
      const sg::ParticleList2d::Cached* p = slot < slots ? &cache[slot++] : nullptr;
      RGBAf c = p ? p->colour : RGBAf{0, 0, 0, 0};
      if (tint) c = RGBAf{c.r * tint->r, c.g * tint->g, c.b * tint->b, c.a * tint->a};
      const uint32_t colour = s_packColour(c);
      const float hx = p ? p->size * 0.5f * p->frameSize.x : 0.0f;
      const float hy = p ? p->size * 0.5f * p->frameSize.y : 0.0f;
      const Vec3f at = p ? Vec3f{p->position.x + offset.x, p->position.y + offset.y, p->position.z + offset.z}
                         : offset;
      const Rectf t = p ? p->texRect : Rectf{0, 0, 0, 0};
      const float corners[4][2] = {{-hx, hy}, {-hx, -hy}, {hx, hy}, {hx, -hy}};
      const float uv[4][2] = {{t.x0, t.y1}, {t.x0, t.y0}, {t.x1, t.y1}, {t.x1, t.y0}};
      float x[4], y[4];
      const float degrees = p ? p->rotation : 0.0f;
      if (degrees == 0.0f) {
        for (int k = 0; k < 4; ++k) x[k] = corners[k][0], y[k] = corners[k][1];
      } else {
        const double theta = static_cast<double>(degrees) * 0.017453292;
        const double cs = std::cos(theta), sn = std::sin(theta);
        for (int k = 0; k < 4; ++k) {
          x[k] = static_cast<float>(corners[k][0] * cs + corners[k][1] * sn);
          y[k] = static_cast<float>(-corners[k][0] * sn + corners[k][1] * cs);
        }
      }
      // Joined to the quads before and after by a repeated vertex each.
      if (q > 0) _writeVertex(at.x + x[0], at.y + y[0], at.z, colour, uv[0][0], uv[0][1]);
      for (int k = 0; k < 4; ++k) _writeVertex(at.x + x[k], at.y + y[k], at.z, colour, uv[k][0], uv[k][1]);
      if (q + 1 < n) _writeVertex(at.x + x[3], at.y + y[3], at.z, colour, uv[3][0], uv[3][1]);
    }
    return _submit_drawDynMulti(type, node, gfx::PRIM_TRIANGLE_STRIP, count, 0);
  });
}

bool gfxSubmitter_OGL_ES::submitStreaking(gfx::e_CmdType type, sg::ParticleList2d* node, const Vec3f& offset) {
  return submit(type, node, offset);
}
