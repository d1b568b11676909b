// The OpenGL ES submitter's vertices.
#include "gfx_ogl_es/gfxSubmitter_OGL_ES.h"

#include <cstring>

#include "gfx/sg/sgFastSprite.h"
#include "gfx/sg/sgRenderTarget.h"
#include "gfx/sg/sgSprite.h"
#include "gfx/sg/sgSpriteLine.h"
#include "gfx/sg/sgText.h"
#include "platform_linux/host/gl/iPhoneGLHost.h"

// Turns scene-graph drawables into triangle strips in a mapped vertex buffer. A drawable's quads,
// or a line's edge pairs, become one strip, with repeated vertices forming zero-area triangles
// between separate pieces. Single-quad drawables go through submitQuads, which may extend an
// earlier draw; lists, text and lines map space and submit for themselves. The order is fixed:
// compute the vertex count, map that many, write through the shared m_cursor, then submit or
// extend with the same count. Missing data returns false, while a fully transparent colour counts
// as success with nothing drawn.
HX_CLASS_IMPL(gfxSubmitter_OGL_ES, gfxSubmitter) {}

// Packs one 24-byte vertex: position at 0, colour word at 12, texture coordinates at 16. It checks
// neither space nor a null m_cursor, so callers must have mapped enough vertices first. Going
// through memcpy puts no alignment demand on the cursor.
void gfxSubmitter_OGL_ES::_writeVertex(float x, float y, float z, uint32_t colour, float u, float v) {
  const float pos[3] = {x, y, z}, uv[2] = {u, v};
  std::memcpy(m_cursor, pos, 12);
  std::memcpy(m_cursor + 12, &colour, 4);
  std::memcpy(m_cursor + 16, uv, 8);
  m_cursor += 24;
}

// Appends to a joinable draw when there is one, otherwise maps and submits a new strip. A new
// strip takes 6n - 2 vertices, since the first quad has no leading repeat and the last no trailing
// one: 4 for one quad, 16 for three.
bool gfxSubmitter_OGL_ES::submitQuads(gfx::e_CmdType type, sg::Base* node, const Quad* quads, unsigned long n,
                                      float z) {
  if (!n) return true;
  const unsigned long count = s_stripVertices(n);
  if (CmdDraw* draw = _joinableDraw(type, node, count + 2); draw && m_cursor) {
    // The strip's last vertex and the first quad's first vertex, repeated,
    // join the quads to the draw before.
    std::memcpy(m_cursor, m_cursor - m_vertexSize, m_vertexSize);
    m_cursor += m_vertexSize;
    // No quad counts as first here, so the loop writes 6n - 1 vertices; with the one copied above
    // that makes 6n, the count + 2 reserved and added to the draw. For one quad: 1 + 5 = 6.
    for (unsigned long i = 0; i < n; ++i) _writeQuad(quads[i], false, i + 1 == n, z);
    _extendDraw(draw, count + 2);
    return true;
  }
  if (!_map(count) || !m_cursor) return false;
  for (unsigned long i = 0; i < n; ++i) _writeQuad(quads[i], i == 0, i + 1 == n, z);
  return _submit_drawDyn(type, node, gfx::PRIM_TRIANGLE_STRIP, count);
}

// Corners go left to right in a zigzag that a strip turns into two triangles. With both repeats a
// quad takes six vertices, an even number, so the next quad's corners start at an even offset and
// keep the same winding.
void gfxSubmitter_OGL_ES::_writeQuad(const Quad& q, bool first, bool last, float z) {
  const Rectf& r = q.rect;
  const Rectf& t = q.uv;
  // A repeat of the first vertex joins this quad to the one before.
  if (!first) _writeVertex(r.x0, r.y1, z, q.colour, t.x0, t.y1);
  _writeVertex(r.x0, r.y1, z, q.colour, t.x0, t.y1);
  _writeVertex(r.x0, r.y0, z, q.colour, t.x0, t.y0);
  _writeVertex(r.x1, r.y1, z, q.colour, t.x1, t.y1);
  _writeVertex(r.x1, r.y0, z, q.colour, t.x1, t.y0);
  if (!last) _writeVertex(r.x1, r.y0, z, q.colour, t.x1, t.y0);
}

// --- Drawables -------------------------------------------------------------------

bool gfxSubmitter_OGL_ES::submit(gfx::e_CmdType type, sg::Sprite* node) {
  const sg::Sprite::Data* d = node ? node->getSpriteData() : nullptr;
  if (!d) return false;
  const RGBAf colour = d->colourDst ? *d->colourDst : RGBAf{1.0f, 1.0f, 1.0f, 1.0f};
  if (colour.a == 0.0f) return true;
  const Rectf& t = node->m_texRect;
  // Only the far texture edges are scaled: x1 = 1 with m_scaleU = 0.75 samples up to 0.75, while
  // x0 and y0 stay as they are.
  const Quad q{d->rectDst ? *d->rectDst : Rectf{0.0f, 0.0f, 0.0f, 0.0f},
               {t.x0, t.y0, t.x1 * node->m_scaleU, t.y1 * node->m_scaleV},
               s_packColour(colour)};
  return submitQuads(type, node, &q, 1);
}

bool gfxSubmitter_OGL_ES::submit(gfx::e_CmdType type, sg::FastSprite* node) {
  const sg::FastSprite::Data* d = node ? node->getFastData() : nullptr;
  if (!d) return false;
  const RGBAi colour = d->colourDst ? *d->colourDst : RGBAi{255, 255, 255, 255};
  if (colour.a == 0) return true;
  const Quad q{d->rectDst ? *d->rectDst : Rectf{0.0f, 0.0f, 0.0f, 0.0f}, node->m_texRect, colour.packed()};
  return submitQuads(type, node, &q, 1);
}

bool gfxSubmitter_OGL_ES::submit(gfx::e_CmdType type, sg::SpriteList* node) {
  const sg::SpriteList::Data* d = node ? node->getListData() : nullptr;
  if (!d) return false;
  const RGBAf colour = d->colourDst ? *d->colourDst : RGBAf{1.0f, 1.0f, 1.0f, 1.0f};
  if (colour.a == 0.0f) return true;
  const unsigned long all = node->m_cache && node->m_count > 0 ? static_cast<unsigned long>(node->m_count) : 0;
  // The entry a picture drawn over it covers is left out.
  const long skipped = node->m_skipped >= 0 && static_cast<unsigned long>(node->m_skipped) < all ? node->m_skipped : -1;
  const unsigned long n = all - (skipped >= 0 ? 1 : 0);
  if (!n) return true;
  const unsigned long count = s_stripVertices(n);
  if (!_map(count) || !m_cursor) return false;
  const uint32_t word = s_packColour(colour);
  for (unsigned long i = 0, written = 0; i < all; ++i) {
    if (static_cast<long>(i) == skipped) continue;
    // First and last follow the entries written, not the index i. With three entries and entry 0
    // skipped, entry 1 must open the strip and entry 2 close it, or the vertices written would not
    // match count.
    _writeQuad({node->m_cache[i].rect, node->m_cache[i].texRect, word}, written == 0, written + 1 == n, 0.0f);
    ++written;
  }
  return _submit_drawDyn(type, node, gfx::PRIM_TRIANGLE_STRIP, count);
}

bool gfxSubmitter_OGL_ES::submit(gfx::e_CmdType type, sg::Text* node) {
  if (!node || !node->getTextData()) return false;
  int part = 0;
  // part advances for skipped runs too, so it stays the run's position in the list.
  for (const sg::Text::Run* run = node->getRuns(); run; run = run->next, ++part) {
    if (!run->texture || run->count <= 0) continue;
    const unsigned long n = static_cast<unsigned long>(run->count);
    const unsigned long count = s_stripVertices(n);
    if (!_map(count) || !m_cursor) return false;
    unsigned long i = 0;
    for (const sg::Text::Glyph* g = run->first; g && i < n; g = g->next, ++i)
      _writeQuad({g->rect, g->texRect, s_packColour(g->colour)}, i == 0, i + 1 == n, 0.0f);
    // A failure here leaves the runs before it already submitted.
    if (!_submit_drawDynMulti(type, node, gfx::PRIM_TRIANGLE_STRIP, count, part)) return false;
  }
  return true;
}

bool gfxSubmitter_OGL_ES::submit(gfx::e_CmdType type, sg::SpriteLine* node) {
  const sg::SpriteLine::Data* d = node ? node->getLineData() : nullptr;
  if (!d) return false;
  const RGBAf colour = d->colourDst ? *d->colourDst : RGBAf{1.0f, 1.0f, 1.0f, 1.0f};
  if (colour.a == 0.0f || !node->m_nodes || node->m_nodeCount <= 0) return true;
  const sg::SpriteLine::Cap* start = node->m_startCap;
  const sg::SpriteLine::Cap* end = node->m_endCap;
  const unsigned long n = static_cast<unsigned long>(node->m_nodeCount);
  // The count must match the writes below: two vertices per node plus six for each cap present.
  // Three nodes with both caps give 18.
  const unsigned long count = s_lineVertices(n, start, end);
  if (!_map(count) || !m_cursor) return false;
  auto capVertex = [this](const sg::SpriteLine::Cap& cap, int i) {
    const sg::SpriteLine::CapVertex& v = cap.v[i];
    _writeVertex(v.pos.x, v.pos.y, v.pos.z, s_packColour(cap.colour), v.u, v.v);
  };
  auto edgeA = [this](const sg::SpriteLine::Node& e, uint32_t word) {
    _writeVertex(e.a.x, e.a.y, e.a.z, word, e.ua, e.va);
  };
  auto edgeB = [this](const sg::SpriteLine::Node& e, uint32_t word) {
    _writeVertex(e.b.x, e.b.y, e.b.z, word, e.ub, e.vb);
  };
  if (start) {
    for (int i = 0; i < 4; ++i) capVertex(*start, i);
    // Repeating the cap's last vertex here, and the first node's a edge below, bridges cap and
    // line with zero-area triangles.
    capVertex(*start, 3);
  }
  for (unsigned long i = 0; i < n; ++i) {
    const sg::SpriteLine::Node& e = node->m_nodes[i];
    const uint32_t word = s_packColour(e.colour);
    if (i == 0 && start) edgeA(e, word);
    edgeA(e, word);
    edgeB(e, word);
    if (i + 1 == n && end) edgeB(e, word);
  }
  if (end) {
    capVertex(*end, 0);
    for (int i = 0; i < 4; ++i) capVertex(*end, i);
  }
  return _submit_drawDyn(type, node, gfx::PRIM_TRIANGLE_STRIP, count);
}

void gfxSubmitter_OGL_ES::_drawSystemText(const char* utf8, unsigned width, unsigned height, const RGBAf& colour,
                                          int alignment, bool bold) {
  iphone_renderTextOSFont(utf8, width, height, &colour, alignment, bold);
}

bool gfxSubmitter_OGL_ES::submit(gfx::e_CmdType type, sg::RenderTarget* node) {
  const sg::RenderTarget::Data* d = node ? node->getTargetData() : nullptr;
  if (!d) return false;
  const RGBAf colour = d->colourDst ? *d->colourDst : RGBAf{1.0f, 1.0f, 1.0f, 1.0f};
  if (colour.a == 0.0f || node->showsNothing()) return true;
  const sg::View::Data* view = d->viewDst ? *d->viewDst : nullptr;
  const Rectf viewport = view && view->viewportDst ? *view->viewportDst : Rectf{0, 0, 0, 0};
  // The quad starts at the origin and takes only the viewport's size: a viewport from (100, 50) to
  // (420, 290) gives 320 by 240. Without a view or viewport the quad has zero size but is still
  // submitted.
  const Quad q{{0.0f, 0.0f, viewport.x1 - viewport.x0, viewport.y1 - viewport.y0},
               {0.0f, 0.0f, 1.0f, 1.0f},
               s_packColour(colour)};
  return submitQuads(type, node, &q, 1);
}
