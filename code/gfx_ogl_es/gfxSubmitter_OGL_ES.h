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
  // n quads as one strip (6n - 2 vertices; 4 for one) recorded as a draw of
  // the kind; nothing for n = 0; false when the room or the record fails.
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

private:
  void _writeVertex(float x, float y, float z, uint32_t colour, float u, float v);

  unsigned char* m_cursor;
};
