// The render state on OpenGL ES 1.1: each operation is the fixed-function
// call it names; viewport and scissor rectangles are rounded and clamped to
// the current target, and scissors flipped to the bottom-up screen on the
// primary target. It keeps the variants of the driver's programs its draws
// and clears have asked for, and asks for those of its warm-up table before
// the first frame draws.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "gfx/gfxRenderState.h"
#include "math/Rectf.h"

// What the driver builds a program for (a software driver compiles one on
// the calling thread the first time a draw, or a clear inside a scissor
// rectangle, asks for a new combination). A draw: the format it writes
// (0 for the screen), the blend pair, depth and culling, the bound
// texture's format, shape (power-of-two sides, mip levels) and sampler
// settings, whether a texture matrix moves the coordinates, and the vertex
// arrays' layout. A clear inside a scissor rectangle (which the driver
// draws as a quad of its own): the format it writes alone. Rectangles,
// matrices' values and colours are not part of either: the driver takes
// those as values.
struct gfxDrawVariant_OGL_ES {
  enum { kArrays = 4 };  // colour, normal, texture coordinate, position
  uint8_t scissoredClear = 0;
  uint32_t targetFormat = 0, targetType = 0;
  uint32_t blendSrc = 0, blendDst = 0;  // GL factors; both 0 when blending is off
  uint8_t depthTest = 0, depthWrite = 0;
  uint32_t cullFace = 0;                // 0 when culling is off
  uint32_t texFormat = 0, texType = 0;  // both 0 without a texture
  uint8_t texPotWidth = 0, texPotHeight = 0, texMipmapped = 0, texMatrix = 0;
  int32_t wrapS = 0, wrapT = 0, magFilter = 0, minFilter = 0;
  uint8_t components[kArrays] = {};  // 0: the array is off
  uint32_t types[kArrays] = {};
  uint32_t offsets[kArrays] = {};
  int32_t stride = 0;

  auto operator<=>(const gfxDrawVariant_OGL_ES&) const = default;
  // One line naming every setting.
  std::string describe() const;
};

class gfxRenderState_OGL_ES : public gfxRenderState {
  HX_CLASS(gfxRenderState_OGL_ES)
public:
  gfxRenderState_OGL_ES();

  void blend(bool on) override;
  // (ONE, ZERO) turns blending off, any other pair on; glBlendFunc only
  // when the pair differs from the cached one.
  void blendMode(gfx::e_BlendMode src, gfx::e_BlendMode dst) override;
  // The stencil arguments are ignored.
  void clear(bool colour, const RGBAf* rgba, bool depth, float depthValue, bool stencil, int stencilValue) override;
  void depthTest(bool on) override;
  void depthWrite(bool on) override;
  void depthFunc(gfx::e_FuncType) override {}
  void depthRange(float, float) override {}
  // Dropped while the viewport is empty. The driver's queued work is
  // finished every kDrawsBeforeFinish draws into a picture other than the
  // screen (see drawCmd).
  void drawCmd(gfx::CmdStreamDyn* stream) override;
  static constexpr uint32_t kDrawsBeforeFinish = 48;
  // Projection into stack 0; the view into the base of stack 2 with a copy
  // pushed above it for the drawables.
  void setProjectionAndView(const Mat4x4f& projection, const Mat4x4f& view) override;
  void textureUnbind() override;
  void texture2dBind(int unit, gfx::TextureParams* params, gfxResourceTexture2d* texture) override;
  bool textureUpdateMemoryUsage() override;
  void viewport(const Rectf* rect) override;
  void cullMode(gfx::e_CullMode mode) override;
  bool _initialize() override;
  void _matrixLoad(gfx::e_MatrixMode mode) override;
  void _matrixMul(gfx::e_MatrixMode mode, const Mat4x4f& m) override;
  void _scissorRect(const Rectf* rect) override;
  void _scissorTest(bool on) override;

  const int* getViewport() const { return m_viewport; }
  bool drawsAllowed() const { return m_drawsAllowed; }
  bool isBlending() const { return m_blending; }
  // glBlendFunc calls made so far (the cache's saving shows here).
  unsigned getBlendFuncCalls() const { return m_blendFuncCalls; }

  // The variant of a draw made now with the bound texture and arrays.
  gfxDrawVariant_OGL_ES currentVariant() const;
  // Every variant drawn with or warmed up so far (each new one is logged).
  const std::set<gfxDrawVariant_OGL_ES>& getVariants() const { return m_variants; }
  // The variants the renderer warms up before its first frame draws: a
  // clear inside a scissor rectangle of the screen and of every picture
  // format the renderer makes.
  std::vector<gfxDrawVariant_OGL_ES> warmUpTable() const;
  // Asks the driver for each variant of the list now, drawing nothing a
  // frame shows (a triangle of one point; a clear of one pixel of a scratch
  // picture, or of the screen before its frame is drawn); the variants
  // already met are skipped. The state the renderer caches is sent again at
  // its next use. The number of variants asked for.
  int warmVariants(const std::vector<gfxDrawVariant_OGL_ES>& list);
  // The warm-up of warmUpTable() before the first frame, then the base's.
  void begin(float dt, gfxRenderSettings* settings) override;

private:
  // The fill of a draw of the current vertex buffer on the screen.
  double _screenFill(const gfx::CmdStreamDyn& stream) const;

  bool m_viewPushed;
  gfx::e_MatrixMode m_modelView;  // the model-view stack loaded last (model or view)
  Rectf m_scissorWindow;          // the scissor in window coordinates
  bool m_scissoring;             // the scissor test is on
  int m_viewport[4];  // x, y, width, height
  gfx::e_BlendMode m_blendSrc;
  gfx::e_BlendMode m_blendDst;
  bool m_blending;
  bool m_drawsAllowed;
  uint32_t m_drawsQueued;  // draws into pictures since the driver last finished its work
  unsigned m_blendFuncCalls;
  bool m_depthTest = false, m_depthWrite = false;
  uint32_t m_cullFace = 0;
  // The bound texture's sampler settings as sent (wrap s, wrap t, mag, min).
  int32_t m_sampler[4] = {};
  std::set<gfxDrawVariant_OGL_ES> m_variants;
  bool m_warmedUp = false;
  // A new variant into m_variants, logged with what met it.
  void _meet(const gfxDrawVariant_OGL_ES& variant, const char* by);
};
