// The test pattern, drawn through the render state with client arrays, and
// the readback of the primary target.
#include "support/gfx/gfxTestPattern.h"

#include <GLES/gl.h>

#include <cmath>
#include <cstring>

#include "gfx/gfxRenderState.h"
#include "gfx/gfxRenderTarget.h"
#include "gfx/gfxRenderer.h"
#include "math/Mat4x4f.h"
#include "math/RGBAf.h"
#include "math/Rectf.h"
#include "platform/log/logServer.h"
#include "platform/memory/MemoryManager.h"

HX_CLASS_IMPL(gfxTestPatternView, sg::View) {}

namespace {

struct Vertex {
  float x, y;
  uint8_t rgba[4];
};

// Quads as two triangles each, in layout units (top-down).
class QuadList {
public:
  enum { kMaxQuads = 16 };
  // Appends the rectangle with one colour at its top and one at its bottom;
  // answers its first vertex.
  int add(float x0, float y0, float x1, float y1, uint32_t top, uint32_t bottom) {
    const int first = m_count;
    if (m_count + 6 > kMaxQuads * 6) return first;
    const float xs[6] = {x0, x1, x1, x0, x1, x0}, ys[6] = {y0, y0, y1, y0, y1, y1};
    for (int i = 0; i < 6; ++i) {
      Vertex& v = m_v[m_count++];
      v.x = xs[i];
      v.y = ys[i];
      const uint32_t c = ys[i] == y0 ? top : bottom;
      v.rgba[0] = static_cast<uint8_t>(c >> 24);
      v.rgba[1] = static_cast<uint8_t>(c >> 16);
      v.rgba[2] = static_cast<uint8_t>(c >> 8);
      v.rgba[3] = static_cast<uint8_t>(c);
    }
    return first;
  }
  int add(float x0, float y0, float x1, float y1, uint32_t rgba) { return add(x0, y0, x1, y1, rgba, rgba); }
  const Vertex* data() const { return m_v; }

private:
  Vertex m_v[kMaxQuads * 6];
  int m_count = 0;
};

void draw(gfxRenderState* rs, int first) {
  gfx::CmdStreamDyn quad;
  quad.primType = gfx::PRIM_TRIANGLE_LIST;
  quad.firstVertex = first;
  quad.vertexCount = 6;
  rs->drawCmd(&quad);
}

// Scale, then rotation about Z, then translation (a point goes through them
// in that order).
Mat4x4f placement(float sx, float sy, float degrees, float tx, float ty) {
  Mat4x4f s, r, t;
  s.makeScale({sx, sy, 1.0f});
  r.makeRotationZ(degrees * 3.14159265f / 180.0f);
  t.makeTranslation({tx, ty, 0.0f});
  return s * r * t;
}

}  // namespace

void gfxTestPatternView::render(gfxRenderer* renderer) {
  gfxRenderState* rs = renderer ? renderer->getRenderState() : nullptr;
  gfxRenderTarget* target = renderer ? renderer->getCurrentRenderTarget() : nullptr;
  if (!rs || !target) return;
  const int* t = target->getRect();
  const float w = static_cast<float>(t[2] - t[0]), h = static_cast<float>(t[3] - t[1]);
  const float sx = w / kWidth, sy = h / kHeight;

  const Rectf all{0.0f, 0.0f, w, h};
  rs->viewport(&all);
  // Layout units to clip space, y down; the renderer flips it for targets
  // other than the screen.
  Mat4x4f projection = Mat4x4f::Identity;
  projection.m[0] = 2.0f / kWidth;
  projection.m[5] = -2.0f / kHeight;
  projection.m[12] = -1.0f;
  projection.m[13] = 1.0f;
  renderer->adjustProjMatrix(projection);
  rs->setProjectionAndView(projection, Mat4x4f::Identity);
  const RGBAf background{0.125f, 0.125f, 0.25f, 1.0f};
  rs->clear(true, &background, true, 1.0f, false, 0);

  QuadList q;
  const int corners[4] = {q.add(0, 0, 32, 32, 0xFF0000FFu), q.add(448, 0, 480, 32, 0x00FF00FFu),
                          q.add(0, 288, 32, 320, 0x0000FFFFu), q.add(448, 288, 480, 320, 0xFFFFFFFFu)};
  const int gradient = q.add(48, 272, 432, 304, 0x000000FFu, 0xFFFFFFFFu);
  const int scissored = q.add(20, 40, 240, 170, 0xFFFF00FFu);
  const int inner = q.add(0, 0, 480, 320, 0xFF00FFFFu);
  const int bar = q.add(20, 110, 240, 130, 0x00FFFFFFu);
  const int halfRed = q.add(260, 50, 380, 140, 0xFF000080u);
  const int halfGreen = q.add(320, 90, 440, 180, 0x00FF0080u);
  const int addBlue = q.add(400, 150, 460, 200, 0x0000FFC0u);
  const int unit = q.add(-0.5f, -0.5f, 0.5f, 0.5f, 0xFF8000FFu);
  const int unitWhite = q.add(-0.5f, -0.5f, 0.5f, 0.5f, 0xFFFFFFA0u);

  // Untextured, coloured vertices from client arrays.
  rs->textureUnbind();
  glDisable(GL_TEXTURE_2D);
  glEnableClientState(GL_VERTEX_ARRAY);
  glEnableClientState(GL_COLOR_ARRAY);
  glVertexPointer(2, GL_FLOAT, sizeof(Vertex), &q.data()->x);
  glColorPointer(4, GL_UNSIGNED_BYTE, sizeof(Vertex), q.data()->rgba);

  // Opaque: corners and a vertical gradient.
  rs->blendMode(gfx::BLEND_ONE, gfx::BLEND_ZERO);
  for (int first : corners) draw(rs, first);
  draw(rs, gradient);

  // Scissors: a yellow quad cut to the first rectangle, a full-screen quad
  // cut to the second (it replaces the first), then the first restored.
  const Rectf outer{40 * sx, 60 * sy, 200 * sx, 150 * sy}, innerRect{60 * sx, 70 * sy, 120 * sx, 100 * sy};
  rs->scissorPush(&outer);
  draw(rs, scissored);
  rs->scissorPush(&innerRect);
  draw(rs, inner);
  rs->scissorPop();
  draw(rs, bar);
  rs->scissorPop();

  // Blending: two half-transparent quads over each other, then an added one.
  rs->blendMode(gfx::BLEND_SRC_ALPHA, gfx::BLEND_ONE_MINUS_SRC_ALPHA);
  draw(rs, halfRed);
  draw(rs, halfGreen);
  rs->blendMode(gfx::BLEND_SRC_ALPHA, gfx::BLEND_ONE);
  draw(rs, addBlue);

  // Scaled and rotated on the view's stack: an opaque bar and a
  // half-transparent diamond.
  rs->blendMode(gfx::BLEND_ONE, gfx::BLEND_ZERO);
  rs->matrixPushMul(gfx::MM_VIEW, placement(120, 30, 30, 130, 215));
  draw(rs, unit);
  rs->matrixPop(gfx::MM_VIEW);
  rs->blendMode(gfx::BLEND_SRC_ALPHA, gfx::BLEND_ONE_MINUS_SRC_ALPHA);
  rs->matrixPushMul(gfx::MM_VIEW, placement(50, 50, 45, 330, 225));
  draw(rs, unitWhite);
  rs->matrixPop(gfx::MM_VIEW);

  glDisableClientState(GL_COLOR_ARRAY);
  glDisableClientState(GL_VERTEX_ARRAY);
  glEnable(GL_TEXTURE_2D);
}

bool gfxReadPrimaryTarget(gfxRenderer* renderer, img::Data& image) {
  gfxRenderTarget* primary = renderer ? renderer->getPrimaryRenderTarget() : nullptr;
  if (!primary || !renderer->_isReady() || !primary->isReady()) {
    TW_LOG_ERROR("^Rno primary target or no context^^\f");
    return false;
  }
  const int* r = primary->getRect();
  const int w = r[2] - r[0], h = r[3] - r[1];
  const uint64_t bytes = w > 0 && h > 0 ? img::imageBytes(w, h, 4) : 0;
  if (!bytes) {
    TW_LOG_ERROR("^Rthe primary target is %d x %d^^\f", w, h);
    return false;
  }
  auto* rows = static_cast<uint8_t*>(MemoryManager::Alloc(MEM_TEMP, bytes));
  if (!rows) return false;
  while (glGetError() != GL_NO_ERROR) {
  }
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(r[0], r[1], w, h, GL_RGBA, GL_UNSIGNED_BYTE, rows);
  const GLenum error = glGetError();
  bool ok = error == GL_NO_ERROR;
  if (!ok) TW_LOG_ERROR("^RglReadPixels() failed (0x%04x)^^\f", error);
  if (ok) ok = image.reserveData(static_cast<uint32_t>(bytes));
  if (ok) {
    // GL rows run bottom-up; the image's top-down.
    const uint32_t pitch = static_cast<uint32_t>(w) * 4;
    for (int y = 0; y < h; ++y) std::memcpy(image.data + y * pitch, rows + (h - 1 - y) * pitch, pitch);
    image.setLevel0(w, h, pitch, img::FMT_R8G8B8X8, img::FMT_NONE);
  }
  MemoryManager::Free(MEM_TEMP, rows);
  return ok;
}
