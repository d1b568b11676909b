// A renderer's submitter: while a view is traversed its nodes record state
// changes and draws here, drawables writing their vertices straight into one
// of two dynamic vertex buffers; at the end of the view (or when a buffer is
// full) the commands are replayed on the render state and discarded at once.
#pragma once

#include <cstdint>

#include "gfx/gfxRenderer.h"
#include "gfx/gfxTypes.h"
#include "gfx/resource/gfxResourceBuffer.h"
#include "math/Mat4x4f.h"
#include "math/RGBAf.h"
#include "math/Rectf.h"
#include "math/Vec3f.h"

class gfxResourceBufferVertex;
namespace sg {
class Base;
class Xform;
class RenderTarget;
class Sprite;
class SpriteList;
class SpriteLine;
class FastSprite;
class Text;
class GeometryList;
class LineList;
class PointList;
class ParticleList2d;
}

namespace gfx {
// The submitter's command kinds.
enum e_CmdType : int32_t {
  CMD_VIEW = 0,
  CMD_CLEAR = 1,
  CMD_BLEND = 2,
  CMD_MATRIX_LOAD = 3,
  CMD_MATRIX_PUSH = 4,
  CMD_MATRIX_PUSH_MUL = 5,
  CMD_MATRIX_POP = 6,
  CMD_SCISSOR_PUSH = 7,
  CMD_SCISSOR_POP = 8,
  CMD_DRAW_UNTEXTURED = 9,
  CMD_DRAW_SPRITE = 10,
  CMD_DRAW_SPRITE_LIST = 11,
  CMD_DRAW_SPRITE_LINE = 12,
  CMD_DRAW_FAST_SPRITE = 13,
  CMD_DRAW_TEXT = 14,
  CMD_DRAW_PARTICLES = 15,
  CMD_DRAW_GEOMETRY_LIST = 16,
  CMD_DRAW_RENDER_TARGET = 17
};
}  // namespace gfx

class gfxSubmitter : public gfxRendererChild {
  HX_CLASS(gfxSubmitter)
public:
  enum : uint32_t { kBufferVertices = 20000, kHunkBytes = 262144 };

  // Every record begins with these.
  struct Cmd {
    gfx::e_CmdType type;
    Cmd* next;
    sg::Base* node;
  };
  struct CmdMatrix : Cmd {
    gfx::e_MatrixMode mode;
    Mat4x4f matrix;
  };
  struct CmdClear : Cmd {
    uint32_t flags;  // bit 0 colour, bit 1 depth, bit 2 stencil
    RGBAf colour;
    float depth;
    uint32_t stencil;
  };
  struct CmdBlend : Cmd {
    bool enable;
    gfx::e_BlendMode src, dst;
  };
  struct CmdScissor : Cmd {
    Rectf rect;
  };
  struct CmdDraw : Cmd {
    gfx::CmdStreamDyn stream;
  };
  struct CmdDrawMulti : CmdDraw {
    int32_t part;
  };

  gfxSubmitter();
  ~gfxSubmitter() override;

  // Creates the two dynamic vertex buffers; false (the failed one null)
  // when either cannot be made.
  virtual bool initialize();
  // Releases both buffers through the resource manager, then destroys.
  void destroy() override;

  // Recording: each takes one record. When the hunk is full, what was
  // recorded so far is replayed (an early flush) and recording goes on in
  // the emptied hunk; false, nothing recorded, only when even an empty hunk
  // refuses the record.
  bool _submit_general(gfx::e_CmdType type, sg::Base* node);
  bool submit(gfx::e_CmdType type, sg::Xform* node, gfx::e_MatrixMode mode, const Mat4x4f& m);
  bool submit(gfx::e_CmdType type, sg::Base* node, unsigned flags, const RGBAf& colour, float depth,
              unsigned stencil);
  bool submit(gfx::e_CmdType type, sg::Base* node, bool enable, gfx::e_BlendMode src, gfx::e_BlendMode dst);
  bool submit(gfx::e_CmdType type, sg::Base* node, const Rectf& rect);
  // The render-target quad (nothing, true, at alpha 0 or when its picture
  // shows nothing).
  virtual bool submit(gfx::e_CmdType type, sg::RenderTarget* node) = 0;
  // The drawables' vertices and draw records (nothing, true, at alpha 0).
  virtual bool submit(gfx::e_CmdType type, sg::Sprite* node) = 0;
  virtual bool submit(gfx::e_CmdType type, sg::SpriteList* node) = 0;
  virtual bool submit(gfx::e_CmdType type, sg::SpriteLine* node) = 0;
  virtual bool submit(gfx::e_CmdType type, sg::FastSprite* node) = 0;
  virtual bool submit(gfx::e_CmdType type, sg::Text* node) = 0;
  // Lines (two vertices each) and points, untextured; the live particles
  // as quads moved by offset (streaking ones alike). Lists larger than a
  // buffer are drawn in several draws.
  virtual bool submit(gfx::e_CmdType type, sg::LineList* node) = 0;
  virtual bool submit(gfx::e_CmdType type, sg::PointList* node) = 0;
  virtual bool submit(gfx::e_CmdType type, sg::ParticleList2d* node, const Vec3f& offset) = 0;
  virtual bool submitStreaking(gfx::e_CmdType type, sg::ParticleList2d* node, const Vec3f& offset) = 0;
  // A draw in the geometry list's own vertex buffer; a count of 0 ends the
  // list's run of draws.
  bool submit(gfx::e_CmdType type, sg::GeometryList* node, gfx::e_PrimType prim, unsigned short first,
              unsigned long count);

  // Room for count vertices in the current buffer (an early flush and the
  // other buffer when it is full) and the record of the draw that follows
  // (an early flush when the hunk is full); the write cursor points at the
  // first vertex. False, with a log line, for more than one buffer holds,
  // or when no buffer can be mapped or no record taken.
  bool _map(unsigned long count);
  // A draw of the count vertices just written at the cursor, in the record
  // the last _map took (false without one).
  bool _submit_drawDyn(gfx::e_CmdType type, sg::Base* node, gfx::e_PrimType prim, unsigned long count);
  bool _submit_drawDynMulti(gfx::e_CmdType type, sg::Base* node, gfx::e_PrimType prim, unsigned long count,
                            int part);

  // The last draw record when count more vertices of the node's draw can
  // join its strip: it is the tail of the recording, of the same kind, its
  // vertices end where the next go and the buffer has room for count more;
  // the kind is a fast sprite (its replay binds only the texture) and both
  // nodes draw one texture with the same sampling flags. The cursor then
  // points just past the record's vertices. Null otherwise.
  CmdDraw* _joinableDraw(gfx::e_CmdType type, sg::Base* node, unsigned long count);
  // The count vertices written at the cursor become the end of the draw.
  void _extendDraw(CmdDraw* cmd, unsigned long count);

  // Replays and discards the recording, then switches buffers; false, with
  // nothing changed, when nothing was recorded.
  bool flush();

  // Colour word of a vertex: red in the lowest byte; channels clamped to
  // [0, 1] (NaN to 0), times 255, truncated.
  static uint32_t s_packColour(const RGBAf& c);

  uint32_t getVertexSize() const { return m_vertexSize; }
  uint32_t getVerticesLeft() const { return m_verticesLeft; }
  uint32_t getCurrentBuffer() const { return m_current; }
  gfxResourceBufferVertex* getBuffer(int i) const { return m_buffers[i & 1]; }
  const Cmd* getFirstCmd() const { return m_head; }
  unsigned getFlushCount() const { return m_flushes; }
  // Draws and clears recorded so far (a draw joined to the one before
  // counts again): a pass that adds none draws nothing.
  unsigned getDrawsRecorded() const { return m_drawsRecorded; }

  virtual void _mapVertexBufferData(unsigned char* data) = 0;
  virtual gfx::e_ElemType _getPositionType() const = 0;
  virtual gfx::e_ElemUsage _getPositionUsage() const = 0;
  virtual int _getPositionIndex() const = 0;
  virtual gfx::e_ElemType _getColorType() const = 0;
  virtual gfx::e_ElemUsage _getColorUsage() const = 0;
  virtual int _getColorIndex() const = 0;
  virtual gfx::e_ElemType _getTexCoordType() const = 0;
  virtual gfx::e_ElemUsage _getTexCoordUsage() const = 0;
  virtual int _getTexCoordIndex() const = 0;

protected:
  // Kind of the draw record _map takes before its vertices are written:
  // skipped at replay until the draw fills it.
  static constexpr gfx::e_CmdType kCmdReserved = static_cast<gfx::e_CmdType>(-1);

  // One record at the tail; a full hunk is flushed first (never while
  // vertices wait for their draw record: _map takes that one beforehand).
  void* _alloc(unsigned long bytes, gfx::e_CmdType type, sg::Base* node);
  bool _createBuffer(int i);
  void _unmapCurrent();
  void _replay(Cmd* cmd, bool& bound);
  // A geometry list's run of draws from cmd to its terminator (or to the
  // first command that is not the list's); the last command it consumed.
  Cmd* _replayGeometryList(Cmd* cmd, bool& bound);
  // The textured drawables' replay: the node's texture bound with its flags
  // (nothing drawn when it does not resolve), the record's clip and blend.
  void _replayDrawable(Cmd* cmd, bool& bound);
  // Binds the texture of the slot on unit 0 with a node's sampling flags;
  // false when the slot does not resolve to a texture. Pool mutex held.
  bool _bindTexture(int32_t slot, bool filter, bool wrapU, bool wrapV);
  // Draws a text in the device's system font (disturbs the client arrays).
  virtual void _drawSystemText(const char* utf8, unsigned width, unsigned height, const RGBAf& colour, int alignment,
                               bool bold) = 0;
  void _releaseRecords();

  gfxResourceBufferVertex* m_buffers[2];
  uint32_t m_current;
  uint32_t m_vertexSize;
  uint32_t m_verticesLeft;
  unsigned char* m_mapped;
  Cmd* m_head;
  Cmd* m_tail;
  Cmd* m_reserved;  // the draw record _map took, until the draw fills it
  CmdDraw* m_lastDraw;  // the dynamic draw filled last, until the next replay
  unsigned m_flushes;
  unsigned m_drawsRecorded;
};
