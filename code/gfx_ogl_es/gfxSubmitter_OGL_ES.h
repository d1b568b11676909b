// The OpenGL ES submitter: the vertex layout of the dynamic buffers
// (position, colour word, texture coordinate: 24 bytes) and the vertices of
// the quad-based drawables, joined into one triangle strip a draw.
#pragma once

#include "gfx/submit/gfxSubmitter.h"

class gfxSubmitter_OGL_ES : public gfxSubmitter {
  HX_CLASS(gfxSubmitter_OGL_ES)
  HX_MEMORY_CATEGORY(MEM_GFX_SYS)
public:
  // One quad: screen rectangle, texture rectangle, colour word.
  struct Quad {
    Rectf rect;
    Rectf uv;
    uint32_t colour;
  };

  gfxSubmitter_OGL_ES() : m_cursor(nullptr) {}

  bool submit(gfx::e_CmdType type, sg::RenderTarget* node) override;
  // One quad in the sprite's colour, the texture's right and bottom scaled
  // by the repeat scales.
  bool submit(gfx::e_CmdType type, sg::Sprite* node) override;
  // Every cached entry as one strip in the list's colour.
  bool submit(gfx::e_CmdType type, sg::SpriteList* node) override;
  // The start cap, the ribbon and the end cap as one strip (2n vertices,
  // 6 more for each cap).
  bool submit(gfx::e_CmdType type, sg::SpriteLine* node) override;
  // One quad in its four-byte colour. Fast sprites recorded one after the
  // other with one texture and the same sampling share one draw (the run
  // keeps its order in the strip).
  bool submit(gfx::e_CmdType type, sg::FastSprite* node) override;
  // One strip per glyph run with a texture, recorded with the run's index.
  bool submit(gfx::e_CmdType type, sg::Text* node) override;
  // Vertices a sprite line takes.
  static unsigned long s_lineVertices(unsigned long points, bool startCap, bool endCap) {
    return points ? 2 * points + (startCap ? 6 : 0) + (endCap ? 6 : 0) : 0;
  }
  // Lines and points (gfxSubmitter_OGL_ES_lists.cpp): 2 vertices a line,
  // 1 a point, in draws of at most one buffer each.
  bool submit(gfx::e_CmdType type, sg::LineList* node) override;
  bool submit(gfx::e_CmdType type, sg::PointList* node) override;
  // The live particles as rotated quads of their frames, one strip of
  // 6n - 2 vertices (several when n quads do not fit one buffer).
  bool submit(gfx::e_CmdType type, sg::ParticleList2d* node, const Vec3f& offset) override;
  bool submitStreaking(gfx::e_CmdType type, sg::ParticleList2d* node, const Vec3f& offset) override;
  // Quads of one strip a buffer holds.
  static unsigned long s_maxStripQuads() { return (kBufferVertices + 2) / 6; }
  // n quads as one strip (6n - 2 vertices; 4 for one) recorded as a draw of
  // the kind, or appended to the draw before, 6n vertices with the join,
  // when that draw can take them; nothing for n = 0; false when the room or
  // the record fails.
  bool submitQuads(gfx::e_CmdType type, sg::Base* node, const Quad* quads, unsigned long n, float z = 0.0f);
  // Vertices n quads take as one strip.
  static unsigned long s_stripVertices(unsigned long n) { return n ? 6 * n - 2 : 0; }

  void _mapVertexBufferData(unsigned char* data) override { m_cursor = data; }
  gfx::e_ElemType _getPositionType() const override { return gfx::ELEM_FLOAT3; }
  gfx::e_ElemUsage _getPositionUsage() const override { return gfx::USAGE_POSITION; }
  int _getPositionIndex() const override { return 0; }
  gfx::e_ElemType _getColorType() const override { return gfx::ELEM_COLOR; }
  gfx::e_ElemUsage _getColorUsage() const override { return gfx::USAGE_COLOR; }
  int _getColorIndex() const override { return 0; }
  gfx::e_ElemType _getTexCoordType() const override { return gfx::ELEM_FLOAT2; }
  gfx::e_ElemUsage _getTexCoordUsage() const override { return gfx::USAGE_TEXCOORD; }
  int _getTexCoordIndex() const override { return 0; }

  unsigned char* getCursor() const { return m_cursor; }

protected:
  void _drawSystemText(const char* utf8, unsigned width, unsigned height, const RGBAf& colour, int alignment,
                       bool bold) override;

private:
  // One quad at the cursor, joined to the quads before (not first) and after
  // (not last) by repeated vertices.
  void _writeQuad(const Quad& q, bool first, bool last, float z);
  void _writeVertex(float x, float y, float z, uint32_t colour, float u, float v);

  unsigned char* m_cursor;
};
