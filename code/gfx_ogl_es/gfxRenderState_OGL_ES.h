// The render state on OpenGL ES 1.1: each operation is the fixed-function
// call it names; viewport and scissor rectangles are rounded and clamped to
// the current target, and scissors flipped to the bottom-up screen on the
// primary target.
#pragma once

#include "gfx/gfxRenderState.h"
#include "math/Rectf.h"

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

private:
  // The fill of a draw of the current vertex buffer on the screen.
  double _screenFill(const gfx::CmdStreamDyn& stream) const;

  bool m_viewPushed;
  gfx::e_MatrixMode m_modelView;  // the model-view stack loaded last (model or view)
  Rectf m_scissorWindow;          // the scissor in window coordinates
  bool m_scissoring;
  int m_viewport[4];  // x, y, width, height
  gfx::e_BlendMode m_blendSrc;
  gfx::e_BlendMode m_blendDst;
  bool m_blending;
  bool m_drawsAllowed;
  uint32_t m_drawsQueued;  // draws into pictures since the driver last finished its work
  unsigned m_blendFuncCalls;
};
