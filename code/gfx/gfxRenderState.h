// A renderer's single door to the fixed-function pipeline: the matrix stacks
// (projection, two model-view modes, four texture matrices) and the scissor
// stack in fixed pools, the cached blend state, depth, culling, viewport,
// texture sampling, draw calls and per-frame statistics. The back end
// supplies the calls into its API.
#pragma once

#include <cstdint>

#include "gfx/gfxRenderer.h"
#include "gfx/gfxTypes.h"
#include "math/RGBAf.h"
#include "platform/system/Timer.h"

class gfxResourceTexture2d;

class gfxRenderState : public gfxRendererChild {
  HX_CLASS(gfxRenderState)
public:
  enum { kMatrixPool = 128, kScissorPool = 64, kTextureUnits = 4 };

  gfxRenderState();
  // Returns every stack node to its pool.
  ~gfxRenderState() override;

  // _initialize, one identity on every matrix stack, no scissor, no bound
  // textures, alpha blending, no depth test or write, no culling.
  bool initialize();
  void resetStats();

  virtual void begin(float dt, gfxRenderSettings* settings);
  virtual void end(float dt);
  virtual void blend(bool on) = 0;
  virtual void blendMode(gfx::e_BlendMode src, gfx::e_BlendMode dst) = 0;
  virtual void clear(bool colour, const RGBAf* rgba, bool depth, float depthValue, bool stencil, int stencilValue) = 0;
  virtual void depthTest(bool on) = 0;
  virtual void depthWrite(bool on) = 0;
  virtual void depthFunc(gfx::e_FuncType func) = 0;
  virtual void depthRange(float zNear, float zFar) = 0;
  virtual void drawCmd(gfx::CmdStreamDyn* stream) = 0;
  virtual void flushCmds() {}
  virtual void setProjectionAndView(const Mat4x4f& projection, const Mat4x4f& view) = 0;
  // Matrix stacks. A push on an exhausted pool, a pop of a stack's base
  // entry and an unknown mode are ignored (logged once per kind).
  virtual void matrixIdentity(gfx::e_MatrixMode mode);
  virtual void matrixLoad(gfx::e_MatrixMode mode, const Mat4x4f& m);
  virtual void matrixPushMul(gfx::e_MatrixMode mode, const Mat4x4f& m);
  virtual void matrixPushSet(gfx::e_MatrixMode mode, const Mat4x4f& m);
  virtual void matrixPush(gfx::e_MatrixMode mode);
  virtual void matrixPop(gfx::e_MatrixMode mode);
  // The new rectangle replaces the current one (no intersection); a push
  // on an exhausted pool and a pop of an empty stack are ignored (logged once).
  virtual void scissorPush(const Rectf* rect);
  virtual void scissorPop();
  virtual void textureUnbind() = 0;
  virtual void texture2dBind(int unit, gfx::TextureParams* params, gfxResourceTexture2d* texture) = 0;
  virtual bool textureUpdateMemoryUsage() = 0;
  virtual void EnableModulateByColor(int, int, int, int) {}
  virtual void DisableModulateByColor() {}
  virtual void viewport(const Rectf* rect) = 0;
  virtual void cullMode(gfx::e_CullMode mode) = 0;
  virtual bool _initialize() = 0;
  // Gives the top of the stack to the GPU.
  virtual void _matrixLoad(gfx::e_MatrixMode mode) = 0;
  // top := top x M (element (r, c) is the sum over k of top(r, k) M(k, c)),
  // then _matrixLoad.
  virtual void _matrixMul(gfx::e_MatrixMode mode, const Mat4x4f& m) = 0;
  virtual void _scissorRect(const Rectf* rect) = 0;
  virtual void _scissorTest(bool on) = 0;

  // The top of a stack (null when empty or the mode is unknown).
  const Mat4x4f* matrixTop(gfx::e_MatrixMode mode) const;
  int matrixDepth(gfx::e_MatrixMode mode) const;
  int scissorDepth() const;
  int freeMatrices() const;

  uint32_t getPrimitives() const { return m_primitives; }
  uint32_t getVertices() const { return m_vertices; }
  // Draw calls handed to the device since the frame began.
  uint32_t getDrawCalls() const { return m_drawCalls; }
  // Texture binds handed to the device since the frame began.
  uint32_t getTextureBinds() const { return m_textureBinds; }
  // Pixels the draws since the frame began filled on the screen (the
  // primary target): each triangle's area inside the viewport and scissor,
  // degenerate ones nothing; clears are not counted.
  double getScreenFill() const { return m_screenFill; }
  float getTimedFrame() const { return m_timedFrame; }
  float getPrimitivesPerSecond() const { return m_primsPerSecond; }

protected:
  Mat4x4f* _top(gfx::e_MatrixMode mode);
  // A node from the pool pushed on the stack; -1 (logged once) when the pool is dry.
  int _pushNode(gfx::e_MatrixMode mode);
  bool _validMode(gfx::e_MatrixMode mode);
  void _reportOnce(unsigned bit, const char* what);
  void _emptyStacks();

  struct MatrixNode {
    Mat4x4f m;
    int below;  // node under this one on its stack, or the next free node
  };
  struct ScissorNode {
    Rectf rect;
    int below;
  };

  float m_sampleTimer;
  uint32_t m_primitives;
  uint32_t m_vertices;
  uint32_t m_drawCalls;
  uint32_t m_textureBinds;
  double m_screenFill;
  float m_timedFrame;
  uint32_t m_availableTextureMemory;
  uint32_t m_textureMemoryInUse;
  float m_secondTimer;
  float m_primsAccumulated;
  float m_primsPerSecond;
  Timer m_stopwatch;
  MatrixNode m_matrices[kMatrixPool];
  int m_matrixFree;
  int m_matrixTop[gfx::MM_COUNT];
  gfxResourceTexture2d* m_bound[kTextureUnits];
  ScissorNode m_scissors[kScissorPool];
  int m_scissorFree;
  int m_scissorTop;
  unsigned m_reported;  // kinds of misuse already logged
};
