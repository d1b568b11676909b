// The OpenGL ES render state.
#include "gfx_ogl_es/gfxRenderState_OGL_ES.h"

#include <GLES/gl.h>
#include <GLES/glext.h>

#include <algorithm>
#include <cstring>

#include "gfx/gfxFill.h"
#include "gfx/gfxRenderSettings.h"
#include "gfx/gfxRenderTarget.h"
#include "gfx_ogl_es/gfxDriver_OGL_ES.h"
#include "gfx_ogl_es/gfxRenderTarget_OGL_ES.h"
#include "gfx_ogl_es/gfxRenderer_OGL_ES.h"
#include "gfx_ogl_es/gfxResourceBufferVertex_OGL_ES.h"
#include "gfx_ogl_es/gfxResourceTexture2d_OGL_ES.h"

HX_CLASS_IMPL(gfxRenderState_OGL_ES, gfxRenderState) {}

gfxRenderState_OGL_ES::gfxRenderState_OGL_ES()
    : m_viewPushed(false),
      m_modelView(gfx::MM_VIEW),
      m_scissorWindow{0.0f, 0.0f, 0.0f, 0.0f},
      m_scissoring(false),
      m_viewport{0, 0, 0, 0},
      m_blendSrc(gfx::BLEND_ZERO),
      m_blendDst(gfx::BLEND_ZERO),
      m_blending(false),
      m_drawsAllowed(false),
      m_drawsQueued(0),
      m_blendFuncCalls(0) {}

bool gfxRenderState_OGL_ES::_initialize() {
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glTexEnvf(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  glEnable(GL_TEXTURE_2D);
  return true;
}

void gfxRenderState_OGL_ES::blend(bool on) {
  m_blending = on;
  if (on) glEnable(GL_BLEND);
  else glDisable(GL_BLEND);
}

void gfxRenderState_OGL_ES::blendMode(gfx::e_BlendMode src, gfx::e_BlendMode dst) {
  const bool none = src == gfx::BLEND_ONE && dst == gfx::BLEND_ZERO;
  if (m_blending && none) blend(false);
  else if (!m_blending && !none) blend(true);
  if (src == m_blendSrc && dst == m_blendDst) return;
  glBlendFunc(gfxDriver_OGL_ES::s_enumBlendMode(src), gfxDriver_OGL_ES::s_enumBlendMode(dst));
  ++m_blendFuncCalls;
  m_blendSrc = src;
  m_blendDst = dst;
}

void gfxRenderState_OGL_ES::clear(bool colour, const RGBAf* rgba, bool depth, float depthValue, bool, int) {
  GLbitfield bits = 0;
  if (colour && rgba) {
    glClearColor(rgba->r, rgba->g, rgba->b, rgba->a);
    bits |= GL_COLOR_BUFFER_BIT;
  }
  if (depth) {
    glClearDepthf(depthValue);
    bits |= GL_DEPTH_BUFFER_BIT;
  }
  if (bits) glClear(bits);
}

void gfxRenderState_OGL_ES::depthTest(bool on) {
  if (on) glEnable(GL_DEPTH_TEST);
  else glDisable(GL_DEPTH_TEST);
}

void gfxRenderState_OGL_ES::depthWrite(bool on) { glDepthMask(on ? GL_TRUE : GL_FALSE); }

void gfxRenderState_OGL_ES::cullMode(gfx::e_CullMode mode) {
  if (mode == gfx::CULL_NONE) {
    glDisable(GL_CULL_FACE);
    return;
  }
  glEnable(GL_CULL_FACE);
  glCullFace(mode == gfx::CULL_FRONT ? GL_FRONT : GL_BACK);
}

void gfxRenderState_OGL_ES::drawCmd(gfx::CmdStreamDyn* stream) {
  if (!m_drawsAllowed || !stream || stream->vertexCount < 0) return;
  const uint32_t n = static_cast<uint32_t>(stream->vertexCount);
  GLenum mode;
  uint32_t prims, verts;
  switch (stream->primType) {
    case gfx::PRIM_TRIANGLE_LIST: mode = GL_TRIANGLES; prims = n / 3; verts = 3 * prims; break;
    case gfx::PRIM_TRIANGLE_STRIP: mode = GL_TRIANGLE_STRIP; prims = n >= 2 ? n - 2 : 0; verts = 3 * prims; break;
    case gfx::PRIM_TRIANGLE_FAN: mode = GL_TRIANGLE_FAN; prims = n >= 2 ? n - 2 : 0; verts = 3 * prims; break;
    case gfx::PRIM_LINE_LIST: mode = GL_LINES; prims = n / 2; verts = 2 * prims; break;
    case gfx::PRIM_LINE_STRIP: mode = GL_LINE_STRIP; prims = n >= 1 ? n - 1 : 0; verts = prims; break;
    case gfx::PRIM_POINTS: mode = GL_POINTS; prims = 0; verts = n; break;
    default: return;
  }
  m_primitives += prims;
  m_vertices += verts;
  if ((stream->primType == gfx::PRIM_POINTS ? n : prims) != 0) {
    glDrawArrays(mode, stream->firstVertex, static_cast<GLsizei>(n));
    ++m_drawCalls;
    m_screenFill += _screenFill(*stream);
    // A software driver keeps each queued draw's copy of the fragment state
    // (tens of kilobytes on a texture switch) until the draw is rasterised.
    // A pass into a picture of several hundred sprite-sheet switches (a band
    // of the occupant picture) held some 40 MB of them at once, the first
    // time in memory never touched before: 2,000 to 3,000 page faults, a
    // frame of 60 to 130 ms. Finished every few dozen draws into a picture,
    // the queue keeps within memory it has already used; draws to the screen
    // (a few dozen a frame) keep their overlap with the driver's threads.
    auto* target = hxCast<gfxRenderTarget_OGL_ES>(m_renderer ? m_renderer->getCurrentRenderTarget() : nullptr);
    if (target && !target->isPrimary() && ++m_drawsQueued >= kDrawsBeforeFinish) {
      m_drawsQueued = 0;
      glFinish();
    }
  }
}

double gfxRenderState_OGL_ES::_screenFill(const gfx::CmdStreamDyn& stream) const {
  gfxRenderTarget* primary = m_renderer ? m_renderer->getPrimaryRenderTarget() : nullptr;
  const gfxResourceBufferVertex_OGL_ES* buffer = gfxResourceBufferVertex_OGL_ES::s_getCurrent();
  if (!primary || m_renderer->getCurrentRenderTarget() != primary || !buffer || stream.firstVertex < 0) return 0.0;
  const gfxResourceBufferVertex_OGL_ES::ClientArray& at =
      buffer->getArray(gfxResourceBufferVertex_OGL_ES::ARRAY_POSITION);
  const Mat4x4f* projection = matrixTop(gfx::MM_PROJECTION);
  const Mat4x4f* modelView = matrixTop(m_modelView);
  if (!at.enabled || at.components != 3 || !at.pointer || !buffer->getMemory() || !projection || !modelView) return 0.0;
  // Never past the buffer's vertices.
  const uint32_t first = static_cast<uint32_t>(stream.firstVertex);
  const uint32_t held = buffer->getStride() ? buffer->getSize() / buffer->getStride() : 0;
  if (first >= held) return 0.0;
  const uint32_t count = std::min(static_cast<uint32_t>(stream.vertexCount), held - first);
  float matrix[16];
  gfx::fillMatrix(projection->m, modelView->m, matrix);
  const Rectf view{float(m_viewport[0]), float(m_viewport[1]), float(m_viewport[0] + m_viewport[2]),
                   float(m_viewport[1] + m_viewport[3])};
  const Rectf clip = m_scissoring ? Rectf{std::max(view.x0, m_scissorWindow.x0), std::max(view.y0, m_scissorWindow.y0),
                                          std::min(view.x1, m_scissorWindow.x1), std::min(view.y1, m_scissorWindow.y1)}
                                  : view;
  return gfx::fillOfDraw(static_cast<gfx::e_PrimType>(stream.primType), at.pointer + size_t(first) * size_t(at.stride),
                         static_cast<uint32_t>(at.stride), count, matrix, m_viewport, clip);
}

void gfxRenderState_OGL_ES::setProjectionAndView(const Mat4x4f& projection, const Mat4x4f& view) {
  matrixLoad(gfx::MM_PROJECTION, projection);
  if (m_viewPushed) {
    matrixPop(gfx::MM_VIEW);
    m_viewPushed = false;
  }
  matrixLoad(gfx::MM_VIEW, view);
  matrixPush(gfx::MM_VIEW);
  m_viewPushed = true;
}

void gfxRenderState_OGL_ES::textureUnbind() { glBindTexture(GL_TEXTURE_2D, 0); }

void gfxRenderState_OGL_ES::texture2dBind(int unit, gfx::TextureParams* params, gfxResourceTexture2d* texture) {
  auto* gl = hxCast<gfxResourceTexture2d_OGL_ES>(texture);
  if (!gl || unit < 0 || unit >= kTextureUnits) return;
  glBindTexture(GL_TEXTURE_2D, gl->getTextureId());
  ++m_textureBinds;
  m_bound[unit] = texture;
  const gfx::TextureParams none;
  const gfx::TextureParams& p = params ? *params : none;
  // Sampler settings belong to the texture: only those that differ from
  // what the texture holds are sent.
  const auto sampler = [gl](int which, GLenum name, GLint value) {
    if (gl->takeSampler(which, value)) glTexParameteri(GL_TEXTURE_2D, name, value);
  };
  sampler(0, GL_TEXTURE_WRAP_S, p.wrapU == 1 ? GL_CLAMP_TO_EDGE : GL_REPEAT);
  sampler(1, GL_TEXTURE_WRAP_T, p.wrapV == 1 ? GL_CLAMP_TO_EDGE : GL_REPEAT);
  const bool linear = p.filter == 6 || p.filter == 7;
  sampler(2, GL_TEXTURE_MAG_FILTER, linear ? GL_LINEAR : GL_NEAREST);
  gfxResourceTexture2d::Desc* desc = texture->getDesc();
  const bool mipmapped = desc && desc->levelCount > 1;
  GLint minFilter = GL_NEAREST;
  if (p.filter == 0 || p.filter == 1) minFilter = mipmapped ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST;
  else if (linear) minFilter = mipmapped ? GL_LINEAR_MIPMAP_NEAREST : GL_LINEAR;
  sampler(3, GL_TEXTURE_MIN_FILTER, minFilter);
  // The texture matrix belongs to the unit: loaded only when it changes.
  const auto mode = static_cast<gfx::e_MatrixMode>(gfx::MM_TEXTURE0 + unit);
  const Mat4x4f& matrix = desc ? desc->textureMatrix : Mat4x4f::Identity;
  const Mat4x4f* top = matrixTop(mode);
  if (!top || std::memcmp(top->m, matrix.m, sizeof matrix.m) != 0) matrixLoad(mode, matrix);
}

bool gfxRenderState_OGL_ES::textureUpdateMemoryUsage() {
  auto* renderer = hxCast<gfxRenderer_OGL_ES>(m_renderer);
  gfxRenderSettings* settings = m_renderer ? m_renderer->getRenderSettings() : nullptr;
  if (!renderer || !settings) return false;
  m_availableTextureMemory = renderer->getAvailableTextureMemory();
  if (m_availableTextureMemory >= settings->m_totalTextureMemory) {
    m_textureMemoryInUse = 0;
    return true;
  }
  m_textureMemoryInUse = renderer->getTextureMemoryInUse();
  return m_textureMemoryInUse <= settings->m_textureMemoryLimit;
}

void gfxRenderState_OGL_ES::viewport(const Rectf* rect) {
  gfxRenderTarget* target = m_renderer ? m_renderer->getCurrentRenderTarget() : nullptr;
  if (!rect || !target) return;
  const int w = target->getWidth(), h = target->getHeight();
  const int x0 = gfxClamp(gfxRoundAway(rect->x0), 0, w), x1 = gfxClamp(gfxRoundAway(rect->x1), 0, w);
  const int y0 = gfxClamp(gfxRoundAway(rect->y0), 0, h), y1 = gfxClamp(gfxRoundAway(rect->y1), 0, h);
  m_viewport[0] = x0;
  m_viewport[1] = y0;
  // An inverted rectangle has no area (never a negative size for the GPU).
  m_viewport[2] = x1 > x0 ? x1 - x0 : 0;
  m_viewport[3] = y1 > y0 ? y1 - y0 : 0;
  m_drawsAllowed = m_viewport[2] > 0 && m_viewport[3] > 0;
  glViewport(m_viewport[0], m_viewport[1], m_viewport[2], m_viewport[3]);
}

void gfxRenderState_OGL_ES::_matrixLoad(gfx::e_MatrixMode mode) {
  const Mat4x4f* top = matrixTop(mode);
  if (!top) return;
  if (mode == gfx::MM_MODEL || mode == gfx::MM_VIEW) m_modelView = mode;
  glMatrixMode(gfxDriver_OGL_ES::s_enumMatrixMode(mode));
  glLoadMatrixf(top->m);
}

void gfxRenderState_OGL_ES::_matrixMul(gfx::e_MatrixMode mode, const Mat4x4f& m) {
  Mat4x4f* top = _top(mode);
  if (!top) return;
  // In GL's column-major terms top := top x M (what glMultMatrixf does): a
  // point goes through M first, then the old top. Our rows are GL's
  // columns, so that is M * top here, and a pushed world is applied before
  // the view, never after it.
  top->multiply(m, *top);
  _matrixLoad(mode);
}

void gfxRenderState_OGL_ES::_scissorRect(const Rectf* rect) {
  if (!rect) return;
  const int vx = m_viewport[0], vy = m_viewport[1], vw = m_viewport[2], vh = m_viewport[3];
  const int x0 = gfxClamp(gfxRoundAway(rect->x0), vx, vx + vw), x1 = gfxClamp(gfxRoundAway(rect->x1), vx, vx + vw);
  const int y0 = gfxClamp(gfxRoundAway(rect->y0), vy, vy + vh), y1 = gfxClamp(gfxRoundAway(rect->y1), vy, vy + vh);
  const int w = x1 > x0 ? x1 - x0 : 0, h = y1 > y0 ? y1 - y0 : 0;
  gfxRenderTarget* current = m_renderer ? m_renderer->getCurrentRenderTarget() : nullptr;
  const bool primary = current && current == m_renderer->getPrimaryRenderTarget();
  // Rectangles are given top-down; the screen is bottom-up.
  const int wy = primary ? vy + vh - y1 : y0;
  glScissor(x0, wy, w, h);
  m_scissorWindow = {float(x0), float(wy), float(x0 + w), float(wy + h)};
}

void gfxRenderState_OGL_ES::_scissorTest(bool on) {
  m_scissoring = on;
  if (on) glEnable(GL_SCISSOR_TEST);
  else glDisable(GL_SCISSOR_TEST);
}
