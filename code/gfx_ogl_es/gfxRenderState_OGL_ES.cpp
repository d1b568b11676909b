// The OpenGL ES render state.
#include "gfx_ogl_es/gfxRenderState_OGL_ES.h"

#include <GLES/gl.h>
#include <GLES/glext.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "gfx/gfxFill.h"
#include "gfx/gfxRenderSettings.h"
#include "gfx/gfxRenderTarget.h"
#include "gfx_ogl_es/gfxDriver_OGL_ES.h"
#include "gfx_ogl_es/gfxRenderTarget_OGL_ES.h"
#include "gfx_ogl_es/gfxRenderer_OGL_ES.h"
#include "gfx_ogl_es/gfxResourceBufferVertex_OGL_ES.h"
#include "gfx_ogl_es/gfxResourceTexture2d_OGL_ES.h"
#include "gfx_ogl_es/glOES.h"
#include "platform/log/logServer.h"

// Turns the engine's state calls into OpenGL ES calls and keeps its own copy of what it sent:
// blending, depth, culling, viewport, scissor, bound textures and sampler values. The copy serves
// to drop repeated calls, to estimate the pixels a draw fills and to describe a draw's state as a
// variant, which is logged when first met. The first begin issues the warm-up table's variants
// ahead of time and then restores the state, largely from that copy. A viewport with an area must
// be set before drawing, since drawCmd does nothing until then.
HX_CLASS_IMPL(gfxRenderState_OGL_ES, gfxRenderState) {}

// Both blend factors start as BLEND_ZERO, so the first blendMode call with any other pair differs
// from them and reaches glBlendFunc.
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
  // Rows of texels are tightly packed. With GL's default alignment of 4, a row of three RGB
  // texels, 9 bytes, would be expected to take 12.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glTexEnvf(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  // Texturing stays enabled from here on; untextured draws rely on textureUnbind instead of a
  // switch.
  glEnable(GL_TEXTURE_2D);
  return true;
}

void gfxRenderState_OGL_ES::blend(bool on) {
  m_blending = on;
  if (on) glEnable(GL_BLEND);
  else glDisable(GL_BLEND);
}

void gfxRenderState_OGL_ES::blendMode(gfx::e_BlendMode src, gfx::e_BlendMode dst) {
  // ONE and ZERO write the source unchanged, so blending is switched off for that pair and on for
  // all others.
  const bool none = src == gfx::BLEND_ONE && dst == gfx::BLEND_ZERO;
  if (m_blending && none) blend(false);
  else if (!m_blending && !none) blend(true);
  // The switch is settled before this return, because a direct call of blend may have changed it
  // while the factors stayed the same.
  if (src == m_blendSrc && dst == m_blendDst) return;
  glBlendFunc(gfxDriver_OGL_ES::s_enumBlendMode(src), gfxDriver_OGL_ES::s_enumBlendMode(dst));
  ++m_blendFuncCalls;
  m_blendSrc = src;
  m_blendDst = dst;
}

// The two unnamed arguments are ignored. A colour clear without a colour is left out, and with
// nothing left to clear GL is not called.
void gfxRenderState_OGL_ES::clear(bool colour, const RGBAf* rgba, bool depth, float depthValue, bool, int) {
  GLbitfield bits = 0;
  if (colour && rgba) {
    glClearColor(rgba->r, rgba->g, rgba->b, rgba->a);
    bits |= GL_COLOR_BUFFER_BIT;
  }
  if (depth) {
    // glClear obeys the depth mask, so the depth buffer changes only while depthWrite is on.
    glClearDepthf(depthValue);
    bits |= GL_DEPTH_BUFFER_BIT;
  }
  if (!bits) return;
  // glClear also obeys the scissor rectangle. The variant takes only the target's format from the
  // current state, so clears under different blending or textures count as one.
  if (m_scissoring) {
    gfxDrawVariant_OGL_ES v;
    v.scissoredClear = 1;
    const gfxDrawVariant_OGL_ES draw = currentVariant();
    v.targetFormat = draw.targetFormat;
    v.targetType = draw.targetType;
    _meet(v, "a clear");
  }
  glClear(bits);
}

void gfxRenderState_OGL_ES::depthTest(bool on) {
  // The stored flag goes into currentVariant and is what warmVariants sends again when it has
  // finished.
  m_depthTest = on;
  if (on) glEnable(GL_DEPTH_TEST);
  else glDisable(GL_DEPTH_TEST);
}

void gfxRenderState_OGL_ES::depthWrite(bool on) {
  m_depthWrite = on;
  glDepthMask(on ? GL_TRUE : GL_FALSE);
}

void gfxRenderState_OGL_ES::cullMode(gfx::e_CullMode mode) {
  if (mode == gfx::CULL_NONE) {
    // 0 stands for no culling, otherwise the member holds the GL face; variants and the restoring
    // step in warmVariants read it in that sense.
    m_cullFace = 0;
    glDisable(GL_CULL_FACE);
    return;
  }
  m_cullFace = mode == gfx::CULL_FRONT ? GL_FRONT : GL_BACK;
  glEnable(GL_CULL_FACE);
  glCullFace(m_cullFace);
}

void gfxRenderState_OGL_ES::drawCmd(gfx::CmdStreamDyn* stream) {
  if (!m_drawsAllowed || !stream || stream->vertexCount < 0) return;
  const uint32_t n = static_cast<uint32_t>(stream->vertexCount);
  GLenum mode;
  uint32_t prims, verts;
  // Statistics, counted as if strips and fans were separate triangles: a strip of 6 vertices adds
  // 4 primitives and 12 vertices, a list of 7 adds 2 and 6. A line strip of 5 vertices adds 4 and
  // 4.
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
  // Too few vertices for one primitive, such as a strip of 2, send nothing to GL. Points have no
  // primitive count, so their vertices decide.
  if ((stream->primType == gfx::PRIM_POINTS ? n : prims) != 0) {
    _meet(currentVariant(), "a draw");
    // GL gets the full count and itself ignores vertices left over at the end of a list.
    glDrawArrays(mode, stream->firstVertex, static_cast<GLsizei>(n));
    ++m_drawCalls;
    // Measured at once, since the estimate reads the current buffer, matrices, viewport and
    // scissor, which the next command may change.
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
    // The counter stands last in the condition, so only draws into a picture raise it. Draws into
    // different pictures add up to the same limit.
    if (target && !target->isPrimary() && ++m_drawsQueued >= kDrawsBeforeFinish) {
      m_drawsQueued = 0;
      glFinish();
    }
  }
}

// Estimates the pixels a draw covers on the screen by working through its positions on the CPU.
// The answer is 0 for draws into a picture and wherever the positions cannot be read: no current
// buffer, no memory copy, or positions that are not an enabled array of three components.
double gfxRenderState_OGL_ES::_screenFill(const gfx::CmdStreamDyn& stream) const {
  gfxRenderTarget* primary = m_renderer ? m_renderer->getPrimaryRenderTarget() : nullptr;
  const gfxResourceBufferVertex_OGL_ES* buffer = gfxResourceBufferVertex_OGL_ES::s_getCurrent();
  if (!primary || m_renderer->getCurrentRenderTarget() != primary || !buffer || stream.firstVertex < 0) return 0.0;
  const gfxResourceBufferVertex_OGL_ES::ClientArray& at =
      buffer->getArray(gfxResourceBufferVertex_OGL_ES::ARRAY_POSITION);
  const Mat4x4f* projection = matrixTop(gfx::MM_PROJECTION);
  // m_modelView names whichever of model and view was loaded last, which is the matrix
  // GL_MODELVIEW holds.
  const Mat4x4f* modelView = matrixTop(m_modelView);
  if (!at.enabled || at.components != 3 || !at.pointer || !buffer->getMemory() || !projection || !modelView) return 0.0;
  // Never past the buffer's vertices.
  const uint32_t first = static_cast<uint32_t>(stream.firstVertex);
  // Whole vertices in the buffer: 1000 bytes at a stride of 24 hold 41, so a draw of 10 from
  // vertex 38 is measured for 3. A stride of 0 counts as holding none and ends in 0 below.
  const uint32_t held = buffer->getStride() ? buffer->getSize() / buffer->getStride() : 0;
  if (first >= held) return 0.0;
  const uint32_t count = std::min(static_cast<uint32_t>(stream.vertexCount), held - first);
  float matrix[16];
  gfx::fillMatrix(projection->m, modelView->m, matrix);
  const Rectf view{float(m_viewport[0]), float(m_viewport[1]), float(m_viewport[0] + m_viewport[2]),
                   float(m_viewport[1] + m_viewport[3])};
  // Viewport and m_scissorWindow are both in GL's window coordinates and can be intersected
  // directly. This is needed because the viewport may have changed since the scissor was clamped
  // to it.
  const Rectf clip = m_scissoring ? Rectf{std::max(view.x0, m_scissorWindow.x0), std::max(view.y0, m_scissorWindow.y0),
                                          std::min(view.x1, m_scissorWindow.x1), std::min(view.y1, m_scissorWindow.y1)}
                                  : view;
  return gfx::fillOfDraw(static_cast<gfx::e_PrimType>(stream.primType), at.pointer + size_t(first) * size_t(at.stride),
                         static_cast<uint32_t>(at.stride), count, matrix, m_viewport, clip);
}

void gfxRenderState_OGL_ES::setProjectionAndView(const Mat4x4f& projection, const Mat4x4f& view) {
  matrixLoad(gfx::MM_PROJECTION, projection);
  // The push below leaves one extra view matrix on the stack; the next call removes it first.
  // Without this flag the stack would grow by one with each call.
  if (m_viewPushed) {
    matrixPop(gfx::MM_VIEW);
    m_viewPushed = false;
  }
  matrixLoad(gfx::MM_VIEW, view);
  matrixPush(gfx::MM_VIEW);
  m_viewPushed = true;
}

void gfxRenderState_OGL_ES::textureUnbind() {
  // Texture 0 has no image as long as none is loaded into it, and GL draws with an incomplete
  // texture as if texturing were off.
  glBindTexture(GL_TEXTURE_2D, 0);
  m_bound[0] = nullptr;
}

void gfxRenderState_OGL_ES::texture2dBind(int unit, gfx::TextureParams* params, gfxResourceTexture2d* texture) {
  auto* gl = hxCast<gfxResourceTexture2d_OGL_ES>(texture);
  // A texture of another class or a unit out of range leaves the earlier binding in place.
  if (!gl || unit < 0 || unit >= kTextureUnits) return;
  // Bound before the sampler settings, because glTexParameteri works on the texture bound at that
  // moment.
  glBindTexture(GL_TEXTURE_2D, gl->getTextureId());
  ++m_textureBinds;
  m_bound[unit] = texture;
  const gfx::TextureParams none;
  const gfx::TextureParams& p = params ? *params : none;
  // Sampler settings belong to the texture: only those that differ from
  // what the texture holds are sent.
  const auto sampler = [this, gl](int which, GLenum name, GLint value) {
    // Recorded even when the GL call is skipped, since currentVariant describes a draw by these
    // values.
    m_sampler[which] = value;
    if (gl->takeSampler(which, value)) glTexParameteri(GL_TEXTURE_2D, name, value);
  };
  sampler(0, GL_TEXTURE_WRAP_S, p.wrapU == 1 ? GL_CLAMP_TO_EDGE : GL_REPEAT);
  sampler(1, GL_TEXTURE_WRAP_T, p.wrapV == 1 ? GL_CLAMP_TO_EDGE : GL_REPEAT);
  const bool linear = p.filter == 6 || p.filter == 7;
  sampler(2, GL_TEXTURE_MAG_FILTER, linear ? GL_LINEAR : GL_NEAREST);
  gfxResourceTexture2d::Desc* desc = texture->getDesc();
  const bool mipmapped = desc && desc->levelCount > 1;
  // A mipmap filter is chosen only for a texture with more than one level; without its levels GL
  // would treat the texture as incomplete. Filter 6 on a single level gives GL_LINEAR both ways;
  // filter 0 with three levels gives GL_NEAREST when magnified and GL_LINEAR_MIPMAP_NEAREST when
  // minified.
  GLint minFilter = GL_NEAREST;
  if (p.filter == 0 || p.filter == 1) minFilter = mipmapped ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST;
  else if (linear) minFilter = mipmapped ? GL_LINEAR_MIPMAP_NEAREST : GL_LINEAR;
  sampler(3, GL_TEXTURE_MIN_FILTER, minFilter);
  // The texture matrix belongs to the unit: loaded only when it changes.
  const auto mode = static_cast<gfx::e_MatrixMode>(gfx::MM_TEXTURE0 + unit);
  const Mat4x4f& matrix = desc ? desc->textureMatrix : Mat4x4f::Identity;
  const Mat4x4f* top = matrixTop(mode);
  // A comparison of bytes: 0 and -0 count as different, which costs one needless load and no more.
  if (!top || std::memcmp(top->m, matrix.m, sizeof matrix.m) != 0) matrixLoad(mode, matrix);
}

bool gfxRenderState_OGL_ES::textureUpdateMemoryUsage() {
  auto* renderer = hxCast<gfxRenderer_OGL_ES>(m_renderer);
  gfxRenderSettings* settings = m_renderer ? m_renderer->getRenderSettings() : nullptr;
  if (!renderer || !settings) return false;
  m_availableTextureMemory = renderer->getAvailableTextureMemory();
  // While at least the configured total is available, usage is reported as 0 and the limit is not
  // applied. With a total of 64, 40 available, 30 in use and a limit of 24, the answer is false.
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
  // Rounded, then clamped to the target: on a target 480 wide, -10 to 500 becomes 0 to 480.
  const int x0 = gfxClamp(gfxRoundAway(rect->x0), 0, w), x1 = gfxClamp(gfxRoundAway(rect->x1), 0, w);
  const int y0 = gfxClamp(gfxRoundAway(rect->y0), 0, h), y1 = gfxClamp(gfxRoundAway(rect->y1), 0, h);
  m_viewport[0] = x0;
  m_viewport[1] = y0;
  // An inverted rectangle has no area (never a negative size for the GPU).
  m_viewport[2] = x1 > x0 ? x1 - x0 : 0;
  m_viewport[3] = y1 > y0 ? y1 - y0 : 0;
  // An empty viewport blocks drawCmd until a later call sets one with an area.
  m_drawsAllowed = m_viewport[2] > 0 && m_viewport[3] > 0;
  glViewport(m_viewport[0], m_viewport[1], m_viewport[2], m_viewport[3]);
}

void gfxRenderState_OGL_ES::_matrixLoad(gfx::e_MatrixMode mode) {
  // The stacks live on the CPU and GL only receives the top, so GL's own small stacks are not
  // used. An empty stack sends nothing.
  const Mat4x4f* top = matrixTop(mode);
  if (!top) return;
  // GL_MODELVIEW serves both modes; _screenFill needs to know which of them it holds now.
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
  // Clamping uses the viewport as it is now, so the viewport has to be set before the scissor
  // rectangle.
  const int vx = m_viewport[0], vy = m_viewport[1], vw = m_viewport[2], vh = m_viewport[3];
  const int x0 = gfxClamp(gfxRoundAway(rect->x0), vx, vx + vw), x1 = gfxClamp(gfxRoundAway(rect->x1), vx, vx + vw);
  const int y0 = gfxClamp(gfxRoundAway(rect->y0), vy, vy + vh), y1 = gfxClamp(gfxRoundAway(rect->y1), vy, vy + vh);
  // An inverted rectangle, or one outside the viewport, gets size 0 and lets no pixel through;
  // glScissor would reject a negative size and keep the old box.
  const int w = x1 > x0 ? x1 - x0 : 0, h = y1 > y0 ? y1 - y0 : 0;
  gfxRenderTarget* current = m_renderer ? m_renderer->getCurrentRenderTarget() : nullptr;
  const bool primary = current && current == m_renderer->getPrimaryRenderTarget();
  // Rectangles are given top-down; the screen is bottom-up.
  const int wy = primary ? vy + vh - y1 : y0;
  // On a 480 by 320 screen with a full viewport, a rectangle from y 20 to 120 starts at 0 + 320 -
  // 120 = 200 and is 100 high. In a picture it would start at 20.
  glScissor(x0, wy, w, h);
  // Kept after the flip, so that _screenFill can compare it with the viewport.
  m_scissorWindow = {float(x0), float(wy), float(x0 + w), float(wy + h)};
}

void gfxRenderState_OGL_ES::_scissorTest(bool on) {
  m_scissoring = on;
  if (on) glEnable(GL_SCISSOR_TEST);
  else glDisable(GL_SCISSOR_TEST);
}

// --- Draw variants -----------------------------------------------------------------

namespace {
// n - 1 flips the lowest set bit and those below it: 8 & 7 is 0, while 6 & 5 is 4. Zero is ruled
// out separately.
bool powerOfTwo(uint32_t n) { return n && !(n & (n - 1)); }
}  // namespace

std::string gfxDrawVariant_OGL_ES::describe() const {
  char line[340];
  int n = std::snprintf(line, sizeof line,
                        "%s target %04x/%04x blend %04x/%04x depth %d/%d cull %04x texture %04x/%04x pot %d/%d mip %d "
                        "matrix %d wrap %04x/%04x filter %04x/%04x stride %d arrays",
                        scissoredClear ? "scissored clear" : "draw", targetFormat, targetType, blendSrc, blendDst, depthTest, depthWrite, cullFace, texFormat,
                        texType, texPotWidth, texPotHeight, texMipmapped, texMatrix, wrapS, wrapT, magFilter,
                        minFilter, stride);
  // snprintf returns the length it wanted to write, so n can exceed the buffer. The size test then
  // ends the loop before the remaining size, an unsigned difference, could wrap round.
  for (int k = 0; k < kArrays && n > 0 && size_t(n) < sizeof line; ++k)
    n += std::snprintf(line + n, sizeof line - size_t(n), " %d:%04x@%u", components[k], types[k], offsets[k]);
  return line;
}

gfxDrawVariant_OGL_ES gfxRenderState_OGL_ES::currentVariant() const {
  gfxDrawVariant_OGL_ES v;
  gfxRenderTarget* target = m_renderer ? m_renderer->getCurrentRenderTarget() : nullptr;
  auto* gl = hxCast<gfxRenderTarget_OGL_ES>(target);
  // For the screen the target format keeps its default, which warmVariants reads as the screen
  // when it is 0.
  if (gl && !gl->isPrimary()) {
    auto* desc = target->getTexture() ? hxCast<gfxResourceTexture2d_OGL_ES::Desc>(target->getTexture()->getDesc()) : nullptr;
    v.targetFormat = desc ? desc->glFormat : GL_RGBA;
    v.targetType = desc ? desc->glType : GL_UNSIGNED_BYTE;
  }
  // With blending off the factors are left out, so states that differ only in unused factors make
  // one variant.
  if (m_blending) {
    v.blendSrc = gfxDriver_OGL_ES::s_enumBlendMode(m_blendSrc);
    v.blendDst = gfxDriver_OGL_ES::s_enumBlendMode(m_blendDst);
  }
  v.depthTest = m_depthTest;
  v.depthWrite = m_depthWrite;
  v.cullFace = m_cullFace;
  if (gfxResourceTexture2d* texture = m_bound[0]) {
    auto* desc = hxCast<gfxResourceTexture2d_OGL_ES::Desc>(texture->getDesc());
    v.texFormat = desc ? desc->glFormat : GL_RGBA;
    v.texType = desc ? desc->glType : GL_UNSIGNED_BYTE;
    v.texPotWidth = desc && powerOfTwo(desc->width);
    v.texPotHeight = desc && powerOfTwo(desc->height);
    v.texMipmapped = desc && desc->levelCount > 1;
    v.wrapS = m_sampler[0];
    v.wrapT = m_sampler[1];
    v.magFilter = m_sampler[2];
    v.minFilter = m_sampler[3];
  }
  const Mat4x4f* matrix = matrixTop(gfx::MM_TEXTURE0);
  // Only whether the matrix differs from identity counts, not its values; otherwise each scrolled
  // texture would be a variant of its own.
  v.texMatrix = matrix && std::memcmp(matrix->m, Mat4x4f::Identity.m, sizeof matrix->m) != 0;
  if (const gfxResourceBufferVertex_OGL_ES* buffer = gfxResourceBufferVertex_OGL_ES::s_getCurrent()) {
    for (int k = 0; k < gfxDrawVariant_OGL_ES::kArrays; ++k) {
      const auto& a = buffer->getArray(k);
      if (!a.enabled) continue;
      v.components[k] = static_cast<uint8_t>(a.components);
      v.types[k] = a.glType;
      v.offsets[k] = a.offset;
      // A variant has one stride, that of the last enabled array, so it describes vertices whose
      // arrays are interleaved.
      v.stride = a.stride;
    }
  }
  return v;
}

namespace {
// A texture of the variant's format, shape and sampler settings, two or
// three texels a side (a full mip chain when mipmapped), bound to unit 0.
GLuint warmTexture(const gfxDrawVariant_OGL_ES& v) {
  GLuint name = 0;
  glGenTextures(1, &name);
  glBindTexture(GL_TEXTURE_2D, name);
  // The smallest sides that keep the property: 2 is a power of two, 3 is not.
  uint32_t w = v.texPotWidth ? 2 : 3, h = v.texPotHeight ? 2 : 3;
  // 36 zero bytes, enough for 3 by 3 texels of up to four bytes.
  const uint8_t texels[3 * 3 * 4] = {};
  for (GLint level = 0;; ++level) {
    glTexImage2D(GL_TEXTURE_2D, level, static_cast<GLint>(v.texFormat), static_cast<GLsizei>(w),
                 static_cast<GLsizei>(h), 0, v.texFormat, v.texType, texels);
    // The chain must reach 1 by 1, or GL treats a mipmapped texture as incomplete. Both 2 by 2 and
    // 3 by 3 get there in one step, since 3 / 2 is 1.
    if (!v.texMipmapped || (w == 1 && h == 1)) break;
    w = w > 1 ? w / 2 : 1;
    h = h > 1 ? h / 2 : 1;
  }
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, v.wrapS);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, v.wrapT);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, v.magFilter);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, v.minFilter);
  // The texture is still bound on return, and the caller has to delete it.
  return name;
}
}  // namespace

void gfxRenderState_OGL_ES::_meet(const gfxDrawVariant_OGL_ES& variant, const char* by) {
  // A variant already in the set ends here, so repeated draws neither build the description nor
  // log. The size after insertion serves as the variant's running number.
  if (!m_variants.insert(variant).second) return;
  TW_LOG_INFO("%s asks for variant %zu: %s\f", by, m_variants.size(), variant.describe().c_str());
}

std::vector<gfxDrawVariant_OGL_ES> gfxRenderState_OGL_ES::warmUpTable() const {
  // Holds scissored clears only, one for the screen and one for each render target format: two
  // formats give three entries. One record is reused, with only its target fields rewritten.
  std::vector<gfxDrawVariant_OGL_ES> table;
  gfxDrawVariant_OGL_ES clear;
  clear.scissoredClear = 1;
  table.push_back(clear);  // the screen
  if (auto* r = hxCast<gfxRenderer_OGL_ES>(m_renderer))
    for (const auto& [format, type] : r->getRenderTargetFormats()) {
      clear.targetFormat = format;
      clear.targetType = type;
      table.push_back(clear);
    }
  return table;
}

void gfxRenderState_OGL_ES::begin(float dt, gfxRenderSettings* settings) {
  // Set before the work, so the warm-up is tried once and not again, even if warmVariants returns
  // 0.
  if (!m_warmedUp) {
    m_warmedUp = true;
    warmVariants(warmUpTable());
  }
  gfxRenderState::begin(dt, settings);
}

int gfxRenderState_OGL_ES::warmVariants(const std::vector<gfxDrawVariant_OGL_ES>& list) {
  // Drawing into pictures needs the framebuffer extension's functions; without them the method
  // leaves before it has touched any state.
  const glOES* oes = glOES::get();
  if (!oes) return 0;
  // Framebuffer, scissor and clear colour are read back from GL for the restoring at the end;
  // blending, depth and culling come from the members.
  GLint framebuffer = 0;
  glGetIntegerv(GL_FRAMEBUFFER_BINDING_OES, &framebuffer);
  auto* primary = hxCast<gfxRenderTarget_OGL_ES>(m_renderer ? m_renderer->getPrimaryRenderTarget() : nullptr);
  const GLuint screen = primary ? primary->getFramebuffer() : static_cast<GLuint>(framebuffer);
  const GLboolean scissor = glIsEnabled(GL_SCISSOR_TEST);
  GLint box[4] = {};
  glGetIntegerv(GL_SCISSOR_BOX, box);
  GLfloat clearColour[4] = {};
  glGetFloatv(GL_COLOR_CLEAR_VALUE, clearColour);
  // Every vertex at the origin: the triangles cover no pixel.
  alignas(16) static const uint8_t kVertices[3 * 256] = {};
  // Pictures of each format a variant writes, made as needed.
  struct Picture {
    uint32_t format, type;
    GLuint texture, framebuffer;
  };
  std::vector<Picture> pictures;
  int drawn = 0;
  glDisable(GL_SCISSOR_TEST);
  // The loop's glLoadIdentity and glScalef act on the texture matrix because of this mode; another
  // glMatrixMode inside the loop would redirect them.
  glMatrixMode(GL_TEXTURE);
  for (const gfxDrawVariant_OGL_ES& v : list) {
    // Variants already met are skipped. A stride above 256 would run past kVertices, whose 768
    // bytes hold three vertices of that size.
    if (m_variants.count(v) || (!v.scissoredClear && (v.stride <= 0 || v.stride > 256))) continue;
    // Entered in the set here, so a later real draw with this state is not logged as new.
    _meet(v, "the warm-up");
    GLuint target = screen;
    if (v.targetFormat) {
      // Variants of the same format and type share one 4 by 4 picture, which lives until the loop
      // is over.
      auto it = std::find_if(pictures.begin(), pictures.end(),
                             [&](const Picture& p) { return p.format == v.targetFormat && p.type == v.targetType; });
      if (it == pictures.end()) {
        Picture p{v.targetFormat, v.targetType, 0, 0};
        glGenTextures(1, &p.texture);
        glBindTexture(GL_TEXTURE_2D, p.texture);
        glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(p.format), 4, 4, 0, p.format, p.type, nullptr);
        oes->genFramebuffers(1, &p.framebuffer);
        oes->bindFramebuffer(GL_FRAMEBUFFER_OES, p.framebuffer);
        oes->framebufferTexture2D(GL_FRAMEBUFFER_OES, GL_COLOR_ATTACHMENT0_OES, GL_TEXTURE_2D, p.texture, 0);
        it = pictures.insert(pictures.end(), p);
      }
      target = it->framebuffer;
    }
    oes->bindFramebuffer(GL_FRAMEBUFFER_OES, target);
    if (v.scissoredClear) {
      // One pixel of the scratch picture, or one of the screen cleared to
      // the colour it holds.
      uint8_t pixel[4] = {};
      // The screen's pixel is read and cleared to its own value: 51 becomes 51 / 255 = 0.2 and is
      // stored as 51 again in an 8-bit channel. For a picture the zeros stay.
      if (!v.targetFormat) glReadPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
      glEnable(GL_SCISSOR_TEST);
      glScissor(0, 0, 1, 1);
      glClearColor(pixel[0] / 255.0f, pixel[1] / 255.0f, pixel[2] / 255.0f, pixel[3] / 255.0f);
      glClear(GL_COLOR_BUFFER_BIT);
      glDisable(GL_SCISSOR_TEST);
      ++drawn;
      continue;
    }
    // currentVariant leaves both factors at their default while blending is off, so 0 in both
    // means no blending here.
    if (v.blendSrc || v.blendDst) {
      glEnable(GL_BLEND);
      glBlendFunc(v.blendSrc, v.blendDst);
    } else {
      glDisable(GL_BLEND);
    }
    if (v.depthTest) glEnable(GL_DEPTH_TEST);
    else glDisable(GL_DEPTH_TEST);
    glDepthMask(v.depthWrite ? GL_TRUE : GL_FALSE);
    if (v.cullFace) {
      glEnable(GL_CULL_FACE);
      glCullFace(v.cullFace);
    } else {
      glDisable(GL_CULL_FACE);
    }
    const GLuint texture = v.texFormat ? warmTexture(v) : 0;
    if (!texture) glBindTexture(GL_TEXTURE_2D, 0);
    // The variant records only that the matrix is not identity, so any scale will do.
    if (v.texMatrix) {
      glLoadIdentity();
      glScalef(0.5f, 0.5f, 1.0f);
    } else {
      glLoadIdentity();
    }
    static const GLenum kStates[gfxDrawVariant_OGL_ES::kArrays] = {GL_COLOR_ARRAY, GL_NORMAL_ARRAY,
                                                                   GL_TEXTURE_COORD_ARRAY, GL_VERTEX_ARRAY};
    for (int k = 0; k < gfxDrawVariant_OGL_ES::kArrays; ++k) {
      // An array the variant does not use must be switched off, or the draw would still read the
      // one set for the variant before.
      if (!v.components[k] || v.offsets[k] >= uint32_t(v.stride)) {
        glDisableClientState(kStates[k]);
        continue;
      }
      glEnableClientState(kStates[k]);
      const uint8_t* at = kVertices + v.offsets[k];
      // The cases follow the order of kStates, which must be the order of the buffer's arrays that
      // currentVariant copies from. glNormalPointer takes no component count, as normals have
      // three.
      switch (k) {
        case 0: glColorPointer(v.components[k], v.types[k], v.stride, at); break;
        case 1: glNormalPointer(v.types[k], v.stride, at); break;
        case 2: glTexCoordPointer(v.components[k], v.types[k], v.stride, at); break;
        default: glVertexPointer(v.components[k], v.types[k], v.stride, at); break;
      }
    }
    glDrawArrays(GL_TRIANGLES, 0, 3);
    if (texture) glDeleteTextures(1, &texture);
    ++drawn;
  }
  // The renderer's state as it was, or sent again at its next use.
  glFinish();
  // Scratch pictures are deleted only after the glFinish above, when no queued draw needs them.
  // The texture goes after the framebuffer it is attached to.
  for (const Picture& p : pictures) {
    oes->deleteFramebuffers(1, &p.framebuffer);
    glDeleteTextures(1, &p.texture);
  }
  oes->bindFramebuffer(GL_FRAMEBUFFER_OES, static_cast<GLuint>(framebuffer));
  glScissor(box[0], box[1], box[2], box[3]);
  if (scissor) glEnable(GL_SCISSOR_TEST);
  glClearColor(clearColour[0], clearColour[1], clearColour[2], clearColour[3]);
  // Replaces the loop's identity or scale with the top of the engine's own texture stack.
  _matrixLoad(gfx::MM_TEXTURE0);
  blend(m_blending);
  // Sent directly: blendMode would find these factors equal to its stored ones and send nothing.
  if (m_blending) glBlendFunc(gfxDriver_OGL_ES::s_enumBlendMode(m_blendSrc), gfxDriver_OGL_ES::s_enumBlendMode(m_blendDst));
  depthTest(m_depthTest);
  depthWrite(m_depthWrite);
  // cullMode takes the engine's enum, so the stored GL face is translated back.
  cullMode(m_cullFace == 0 ? gfx::CULL_NONE : m_cullFace == GL_FRONT ? gfx::CULL_FRONT : gfx::CULL_BACK);
  // The loop has bound other textures and m_bound no longer matches GL, so the next textured draw
  // has to bind its own again.
  textureUnbind();
  // The client arrays now point into kVertices; the record of the current vertex buffer is dropped
  // so that its arrays are set anew.
  gfxResourceBufferVertex_OGL_ES::s_forget();
  return drawn;
}
