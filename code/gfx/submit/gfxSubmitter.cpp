// The submitter: command recording into the bump hunk, the two dynamic
// vertex buffers, and the replay on the render state.
#include "gfx/submit/gfxSubmitter.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "gfx/asset/gfxAsset.h"
#include "gfx/asset/gfxAssetTexture2d.h"
#include "gfx/gfxRenderState.h"
#include "gfx/resource/gfxResourceMgr.h"
#include "gfx/resource/gfxResourceTexture.h"
#include "gfx/sg/sgFastSprite.h"
#include "gfx/sg/sgGeometryList.h"
#include "gfx/sg/sgParticleList.h"
#include "gfx/sg/sgRenderTarget.h"
#include "gfx/sg/sgSprite.h"
#include "gfx/sg/sgSpriteLine.h"
#include "gfx/sg/sgText.h"
#include "platform/log/logServer.h"
#include "platform/memory/MemoryManager.h"
#include "platform_linux/Mutex.h"

// Records drawing commands as a linked list and plays them back on the render state at flush. A
// dynamic draw takes three steps: _map reserves a record and points the writer at free room in the
// current vertex buffer, the caller writes its vertices, and a _submit_drawDyn call fills the
// record in. flush unmaps the buffer, walks the list in recorded order, frees the records and
// switches to the other buffer. Nodes are read again at replay, so they must still be alive then.
// A full hunk or buffer forces a flush in the middle of recording.
HX_CLASS_IMPL_EX(gfxSubmitter, "gfxSubmitter", nullptr, &gfxRendererChild::s_typeInfo, HX_NO_ALLOC,
                 CLASS_FLAG_NOT_SAVED) {}

// Zero vertices left and a null m_mapped make the dynamic submits refuse until _map has succeeded.
gfxSubmitter::gfxSubmitter()
    : m_buffers{nullptr, nullptr},
      m_current(0),
      m_vertexSize(0),
      m_verticesLeft(0),
      m_mapped(nullptr),
      m_head(nullptr),
      m_tail(nullptr),
      m_reserved(nullptr),
      m_lastDraw(nullptr),
      m_flushes(0),
      m_drawsRecorded(0) {}

// Pending records are dropped without being replayed. The vertex buffers are not released here but
// in destroy, which needs the renderer's resource manager.
gfxSubmitter::~gfxSubmitter() { _releaseRecords(); }

void gfxSubmitter::_releaseRecords() {
  // Freeing a record one by one does nothing inside the hunk; it matters
  // only before the memory manager is set up, when records come from the
  // system. The hunk itself is rewound in one step.
  for (Cmd* cmd = m_head; cmd;) {
    // Read before the free, since the link lives inside the record being freed.
    Cmd* next = cmd->next;
    MemoryManager::Free(MEM_GFX_CMD, cmd);
    cmd = next;
  }
  if (m_head) MemoryManager::Free(MEM_GFX_CMD);
  // The tail, the reserved record and the last draw all point into the freed list. One left set
  // would let a later draw write into rewound memory.
  m_head = m_tail = m_reserved = nullptr;
  m_lastDraw = nullptr;
}

// Packs red into the lowest byte and alpha into the highest, cutting fractions rather than
// rounding. For example (1, 0.5, 0, 1) gives the bytes 255, 127, 0, 255, which is 0xFF007FFF.
uint32_t gfxSubmitter::s_packColour(const RGBAf& c) {
  const float channels[4] = {c.r, c.g, c.b, c.a};
  uint32_t word = 0;
  for (int i = 0; i < 4; ++i) {
    float v = channels[i];
    // Written as a negated test because a comparison with NaN is false: v <= 0 would let NaN
    // through to the integer conversion, which is undefined for it.
    if (!(v > 0.0f)) v = 0.0f;  // NaN and negatives
    if (v > 1.0f) v = 1.0f;
    word |= (static_cast<uint32_t>(v * 255.0f) & 0xFFu) << (8 * i);
  }
  return word;
}

// --- Buffers -----------------------------------------------------------------------

bool gfxSubmitter::_createBuffer(int i) {
  gfxResourceMgr* mgr = m_renderer ? m_renderer->getResourceMgr() : nullptr;
  gfxResourceBuffer::Desc* desc = gfxResourceBuffer::s_allocDesc(3);
  if (!mgr || !desc) {
    // Either of the two may be the missing one; deleting a null descriptor does nothing, so one
    // path serves both.
    delete desc;
    return false;
  }
  desc->vertexCount = kBufferVertices;
  desc->marker[0] = desc->marker[1] = 1;
  const gfx::e_ElemType types[3] = {_getPositionType(), _getColorType(), _getTexCoordType()};
  const gfx::e_ElemUsage usages[3] = {_getPositionUsage(), _getColorUsage(), _getTexCoordUsage()};
  const int indices[3] = {_getPositionIndex(), _getColorIndex(), _getTexCoordIndex()};
  // Started again for each buffer, so that creating the second one arrives at the same stride
  // instead of adding to the first.
  m_vertexSize = 0;
  for (int k = 0; k < 3; ++k) {
    gfx::Element* e = desc->elements[k];
    e->type = types[k];
    e->usage = usages[k];
    e->usageIndex = static_cast<uint32_t>(indices[k]);
    // The running size is the offset of the next element: position at 0, colour after the
    // position, texture coordinates after both. The final sum is the stride that _map uses to find
    // its write pointer.
    e->offset = m_vertexSize;
    m_vertexSize += gfx::s_ElemTypeSizes[types[k]];
  }
  MutexLock lock(mgr->getPoolMutex());
  m_buffers[i] = hxCast<gfxResourceBufferVertex>(mgr->createResource(&gfxResourceBufferVertex::s_typeInfo, desc));
  return m_buffers[i] != nullptr;
}

// Both buffers are attempted even when the first fails, and success needs both, because flush
// alternates between them.
bool gfxSubmitter::initialize() {
  const bool first = _createBuffer(0);
  const bool second = _createBuffer(1);
  m_verticesLeft = kBufferVertices;
  return first && second;
}

void gfxSubmitter::destroy() {
  if (gfxResourceMgr* mgr = m_renderer ? m_renderer->getResourceMgr() : nullptr) {
    MutexLock lock(mgr->getPoolMutex());
    // Taken by reference so that the member itself is cleared; a second destroy then finds nothing
    // to release.
    for (gfxResourceBufferVertex*& b : m_buffers) {
      if (b) mgr->release(b);
      b = nullptr;
    }
  }
  gfxRendererChild::destroy();
}

// Ends writing to the current buffer and takes the write pointer away from the vertex writer. The
// count goes back to full because the next _map discards the old contents and starts at vertex 0.
// Does nothing when the buffer is not mapped.
void gfxSubmitter::_unmapCurrent() {
  if (!m_mapped) return;
  if (gfxResourceBufferVertex* b = m_buffers[m_current]) b->unmap();
  m_mapped = nullptr;
  _mapVertexBufferData(nullptr);
  m_verticesLeft = kBufferVertices;
}

// Makes room for count vertices and sets the write pointer to the first of them. Each new dynamic
// draw needs its own successful call, as submitting uses up the reserved record. Nothing is taken
// from m_verticesLeft here; that happens at submit, with the count really written.
bool gfxSubmitter::_map(unsigned long count) {
  if (count > kBufferVertices) {
    // One buffer is the most a single draw can use: refused, never overrun.
    TW_LOG_WARNING("^R%lu vertices refused (at most %u a draw)^^\f", count,
                            static_cast<unsigned>(kBufferVertices));
    return false;
  }
  if (m_mapped && m_verticesLeft < count) {
    // Unmapped here as well as in flush, because flush returns early when there is nothing to
    // replay and the buffer must start afresh in either case.
    _unmapCurrent();
    flush();
  }
  // The draw's record is taken before its vertices are written: a full hunk
  // flushes here, while the buffer holds only vertices already recorded.
  if (!m_reserved || m_reserved != m_tail)
    m_reserved = static_cast<Cmd*>(_alloc(sizeof(CmdDrawMulti), kCmdReserved, nullptr));
  if (!m_reserved) return false;
  // Tested only after the reservation, since _alloc may have flushed, which unmaps the buffer and
  // switches to the other one.
  if (!m_mapped) {
    gfxResourceBufferVertex* b = m_buffers[m_current];
    m_mapped = b ? static_cast<unsigned char*>(b->map(gfx::MAP_DISCARD)) : nullptr;
    if (!m_mapped) return false;
    m_verticesLeft = kBufferVertices;
  }
  // The offset is the number of vertices already used times the stride. With 100 used and a stride
  // of 24 bytes, writing starts 2400 bytes into the mapping.
  _mapVertexBufferData(m_mapped + static_cast<uint64_t>(m_vertexSize) * (kBufferVertices - m_verticesLeft));
  return true;
}

// --- Recording ---------------------------------------------------------------------

void* gfxSubmitter::_alloc(unsigned long bytes, gfx::e_CmdType type, sg::Base* node) {
  auto* cmd = static_cast<Cmd*>(MemoryManager::Alloc(MEM_GFX_CMD, bytes));
  if (!cmd && flush()) cmd = static_cast<Cmd*>(MemoryManager::Alloc(MEM_GFX_CMD, bytes));
  if (!cmd) {
    TW_LOG_ERROR("^Rno room for a record of %lu bytes in an empty command hunk^^\f",
                          bytes);
    return nullptr;
  }
  cmd->type = type;
  cmd->next = nullptr;
  cmd->node = node;
  if (m_tail) m_tail->next = cmd;
  else m_head = cmd;
  m_tail = cmd;
  return cmd;
}

// Allocates a bare Cmd, so it suits only types whose replay reads nothing beyond the header, such
// as CMD_VIEW or CMD_SCISSOR_POP. CMD_MATRIX_POP reads a mode and needs the matrix overload.
bool gfxSubmitter::_submit_general(gfx::e_CmdType type, sg::Base* node) {
  return _alloc(sizeof(Cmd), type, node) != nullptr;
}

// Also serves the push and pop types: their replay reads the mode and ignores the matrix.
bool gfxSubmitter::submit(gfx::e_CmdType type, sg::Xform* node, gfx::e_MatrixMode mode, const Mat4x4f& m) {
  auto* cmd = static_cast<CmdMatrix*>(_alloc(sizeof(CmdMatrix), type, static_cast<sg::Base*>(node)));
  if (!cmd) return false;
  cmd->mode = mode;
  cmd->matrix = m;
  return true;
}

bool gfxSubmitter::submit(gfx::e_CmdType type, sg::Base* node, unsigned flags, const RGBAf& colour, float depth,
                          unsigned stencil) {
  auto* cmd = static_cast<CmdClear*>(_alloc(sizeof(CmdClear), type, node));
  if (!cmd) return false;
  ++m_drawsRecorded;
  // Replay tests bit 1 for colour, 2 for depth and 4 for stencil, so flags of 5 clear colour and
  // stencil and leave depth alone.
  cmd->flags = flags;
  cmd->colour = colour;
  cmd->depth = depth;
  cmd->stencil = stencil;
  return true;
}

bool gfxSubmitter::submit(gfx::e_CmdType type, sg::Base* node, bool enable, gfx::e_BlendMode src,
                          gfx::e_BlendMode dst) {
  auto* cmd = static_cast<CmdBlend*>(_alloc(sizeof(CmdBlend), type, node));
  if (!cmd) return false;
  cmd->enable = enable;
  cmd->src = src;
  cmd->dst = dst;
  return true;
}

bool gfxSubmitter::submit(gfx::e_CmdType type, sg::Base* node, const Rectf& rect) {
  auto* cmd = static_cast<CmdScissor*>(_alloc(sizeof(CmdScissor), type, node));
  if (!cmd) return false;
  cmd->rect = rect;
  return true;
}

// Records one range of a geometry list, drawn from the list's own vertex buffer, so no _map is
// needed. A count of 0 is the terminator that ends the list's run at replay, and is not counted as
// a draw.
bool gfxSubmitter::submit(gfx::e_CmdType type, sg::GeometryList* node, gfx::e_PrimType prim, unsigned short first,
                          unsigned long count) {
  auto* cmd = static_cast<CmdDraw*>(_alloc(sizeof(CmdDraw), type, static_cast<sg::Base*>(node)));
  if (!cmd) return false;
  cmd->stream.primType = prim;
  cmd->stream.firstVertex = first;
  // The stream holds a signed int, so larger counts are cut to its maximum: 3000000000 becomes
  // 2147483647. Replay then limits the range to the buffer's real size.
  cmd->stream.vertexCount = static_cast<int>(count <= 0x7FFFFFFFul ? count : 0x7FFFFFFFul);
  if (count) ++m_drawsRecorded;
  return true;
}

bool gfxSubmitter::_submit_drawDyn(gfx::e_CmdType type, sg::Base* node, gfx::e_PrimType prim, unsigned long count) {
  return _submit_drawDynMulti(type, node, prim, count, 0);
}

// Turns the record reserved by _map into a draw of the vertices just written, keeping the place in
// the list it got there. The count may be smaller than the one mapped; the rest stays free. For
// text, part is the index of the run to draw.
bool gfxSubmitter::_submit_drawDynMulti(gfx::e_CmdType type, sg::Base* node, gfx::e_PrimType prim,
                                        unsigned long count, int part) {
  if (!m_mapped || count > m_verticesLeft || !m_reserved) return false;
  auto* cmd = static_cast<CmdDrawMulti*>(m_reserved);
  // Cleared so that a second submit without another _map is refused instead of overwriting this
  // draw.
  m_reserved = nullptr;
  cmd->type = type;
  cmd->node = node;
  cmd->stream.primType = prim;
  // The first vertex is the number already used: with 10 used and a count of 4 the draw covers 10
  // to 13, and the next starts at 14. The field has 16 bits, so a kBufferVertices above 65536
  // would not fit.
  cmd->stream.firstVertex = static_cast<uint16_t>(kBufferVertices - m_verticesLeft);
  cmd->stream.vertexCount = static_cast<int>(count);
  cmd->part = part;
  m_verticesLeft -= static_cast<uint32_t>(count);
  m_lastDraw = cmd;
  ++m_drawsRecorded;
  return true;
}

// Finds out whether a fast sprite can be added to the previous draw, and if so sets the write
// pointer right behind it. It must be asked before _map, whose reserved record would become the
// tail and rule out joining. On success the caller writes its vertices and calls _extendDraw; on
// null it takes the usual path through _map.
gfxSubmitter::CmdDraw* gfxSubmitter::_joinableDraw(gfx::e_CmdType type, sg::Base* node, unsigned long count) {
  CmdDraw* last = m_lastDraw;
  // Being the tail proves that no state change was recorded in between. The new vertices continue
  // the same triangle strip, so the count must include any the caller writes to separate the
  // sprites.
  if (!last || last != m_tail || last->type != type || type != gfx::CMD_DRAW_FAST_SPRITE || !m_mapped ||
      count > m_verticesLeft || last->stream.primType != gfx::PRIM_TRIANGLE_STRIP)
    return nullptr;
  const uint32_t end = kBufferVertices - m_verticesLeft;
  // The old draw must end exactly where writing goes on, as one stream covers one unbroken range:
  // first 20 and count 4 need an end of 24.
  if (static_cast<uint32_t>(last->stream.firstVertex) + static_cast<uint32_t>(last->stream.vertexCount) != end)
    return nullptr;
  // The same texture asset resolves to the same texture at replay, even
  // when it has no slot yet at recording.
  auto* a = hxCast<sg::FastSprite>(last->node);
  auto* b = hxCast<sg::FastSprite>(node);
  // Texture, filter and wrapping are all that the fast sprite replay reads from its node, so nodes
  // agreeing on them can be drawn through the first one.
  if (!a || !b || !a->m_texture || a->m_texture.get() != b->m_texture.get() || a->m_filter != b->m_filter ||
      a->m_wrapU != b->m_wrapU || a->m_wrapV != b->m_wrapV)
    return nullptr;
  _mapVertexBufferData(m_mapped + static_cast<uint64_t>(m_vertexSize) * end);
  return last;
}

// Needs a command just returned by _joinableDraw for the same count, as the room is not checked
// again. The sprite still counts as a recorded draw although it adds no draw call.
void gfxSubmitter::_extendDraw(CmdDraw* cmd, unsigned long count) {
  cmd->stream.vertexCount += static_cast<int>(count);
  m_verticesLeft -= static_cast<uint32_t>(count);
  ++m_drawsRecorded;
}

// --- Replay ------------------------------------------------------------------------

namespace {
// Tells the caller whether it pushed, so that the pop is done only when there was a clip.
bool pushClip(gfxRenderState* rs, const Rectf* clip) {
  if (!clip) return false;
  rs->scissorPush(clip);
  return true;
}
}  // namespace

// Carries out one command. The bound flag says whether the current dynamic buffer is the one
// bound; it is shared over the whole flush so that the buffer is bound at the first draw needing
// it, and again after something else replaced it.
void gfxSubmitter::_replay(Cmd* cmd, bool& bound) {
  gfxRenderState* rs = m_renderer->getRenderState();
  switch (cmd->type) {
    case gfx::CMD_VIEW: {
      auto* view = hxCast<sg::View>(cmd->node);
      if (!view) return;
      const sg::View::Data* d = view->getViewData();
      const Rectf viewport = view->getViewport();
      rs->viewport(&viewport);
      const RGBAf black = RGBAf::Black;
      auto flag = [](const bool* p) { return p && *p; };
      // Values come from the view's data as it stands at replay, not at recording. Without data
      // all three flags are false and nothing is cleared; the defaults are black, depth 1 and
      // stencil 0.
      rs->clear(flag(d ? d->clearColourDst : nullptr), d && d->colourDst ? d->colourDst : &black,
                flag(d ? d->clearDepthDst : nullptr), d && d->depthDst ? *d->depthDst : 1.0f,
                flag(d ? d->clearStencilDst : nullptr), d && d->stencilDst ? static_cast<int>(*d->stencilDst) : 0);
      rs->setProjectionAndView(view->m_projection, view->m_view);
      // Each view starts from plain alpha blending, so a blend mode left by the previous view does
      // not carry over.
      rs->blendMode(gfx::BLEND_SRC_ALPHA, gfx::BLEND_ONE_MINUS_SRC_ALPHA);
      return;
    }
    case gfx::CMD_CLEAR: {
      auto* c = static_cast<CmdClear*>(cmd);
      rs->clear((c->flags & 1) != 0, &c->colour, (c->flags & 2) != 0, c->depth, (c->flags & 4) != 0,
                static_cast<int>(c->stencil));
      return;
    }
    case gfx::CMD_BLEND: {
      auto* c = static_cast<CmdBlend*>(cmd);
      rs->blend(c->enable);
      if (c->enable) rs->blendMode(c->src, c->dst);
      return;
    }
    case gfx::CMD_MATRIX_LOAD: rs->matrixLoad(static_cast<CmdMatrix*>(cmd)->mode, static_cast<CmdMatrix*>(cmd)->matrix); return;
    case gfx::CMD_MATRIX_PUSH: rs->matrixPush(static_cast<CmdMatrix*>(cmd)->mode); return;
    case gfx::CMD_MATRIX_PUSH_MUL:
      rs->matrixPushMul(static_cast<CmdMatrix*>(cmd)->mode, static_cast<CmdMatrix*>(cmd)->matrix);
      return;
    case gfx::CMD_MATRIX_POP: rs->matrixPop(static_cast<CmdMatrix*>(cmd)->mode); return;
    case gfx::CMD_SCISSOR_PUSH: rs->scissorPush(&static_cast<CmdScissor*>(cmd)->rect); return;
    case gfx::CMD_SCISSOR_POP: rs->scissorPop(); return;
    default: break;
  }
  // Depends on the order of the enum: a draw type added outside this range would be skipped
  // silently.
  if (cmd->type < gfx::CMD_DRAW_UNTEXTURED || cmd->type > gfx::CMD_DRAW_RENDER_TARGET) return;
  if (cmd->type == gfx::CMD_DRAW_GEOMETRY_LIST) return;  // geometry lists come with their nodes
  if (!bound) {
    if (gfxResourceBufferVertex* b = m_buffers[m_current]) b->bind(0);
    bound = true;
  }
  gfx::CmdStreamDyn* stream = &static_cast<CmdDraw*>(cmd)->stream;
  if (cmd->type == gfx::CMD_DRAW_UNTEXTURED) {
    rs->textureUnbind();
    rs->drawCmd(stream);
    return;
  }
  if (cmd->type >= gfx::CMD_DRAW_SPRITE && cmd->type <= gfx::CMD_DRAW_PARTICLES) {
    _replayDrawable(cmd, bound);
    return;
  }
  if (cmd->type == gfx::CMD_DRAW_RENDER_TARGET) {
    auto* node = hxCast<sg::RenderTarget>(cmd->node);
    gfxResourceTexture2d* texture = node ? node->resolveTexture(m_renderer) : nullptr;
    if (!texture) return;
    gfx::TextureParams params;
    // The same values _bindTexture passes for filtering on and wrapping off.
    params.wrapU = params.wrapV = 1;
    params.third = 1;
    params.filter = 7;
    if (!texture->bind(0, &params)) return;
    const sg::RenderTarget::Data* d = node->getTargetData();
    const bool clipped = pushClip(rs, d->clipDst);
    const gfx::BlendMode blend = d->blendDst ? *d->blendDst : gfx::DefaultBlendMode;
    rs->blendMode(static_cast<gfx::e_BlendMode>(blend.src), static_cast<gfx::e_BlendMode>(blend.dst));
    rs->drawCmd(stream);
    if (clipped) rs->scissorPop();
  }
  // The textured kinds of the drawables are replayed with their nodes.
}

// Looks the slot up at replay and fails when it holds no 2D texture. The callers run under the
// pool mutex taken by flush, which keeps the texture in place until it is drawn.
bool gfxSubmitter::_bindTexture(int32_t slot, bool filter, bool wrapU, bool wrapV) {
  gfxResourceMgr* mgr = m_renderer->getResourceMgr();
  auto* texture = mgr ? hxCast<gfxResourceTexture2d>(mgr->lookup(slot)) : nullptr;
  if (!texture) return false;
  gfx::TextureParams params;
  params.wrapU = wrapU ? 0 : 1;
  params.wrapV = wrapV ? 0 : 1;
  params.third = 1;
  params.filter = filter ? 7 : 0;
  return texture->bind(0, &params);
}

void gfxSubmitter::_replayDrawable(Cmd* cmd, bool& bound) {
  gfxRenderState* rs = m_renderer->getRenderState();
  gfx::CmdStreamDyn* stream = &static_cast<CmdDraw*>(cmd)->stream;
  // Fast sprites skip the clip and blend handling below and draw with whatever state the earlier
  // commands left.
  if (cmd->type == gfx::CMD_DRAW_FAST_SPRITE) {
    auto* node = hxCast<sg::FastSprite>(cmd->node);
    if (node && _bindTexture(node->getTextureId(), node->m_filter, node->m_wrapU, node->m_wrapV)) rs->drawCmd(stream);
    return;
  }
  auto* geometry = hxCast<sg::Geometry>(cmd->node);
  const auto* d = geometry ? static_cast<const sg::Geometry::Data*>(geometry->getData()) : nullptr;
  if (!d) return;
  const sg::Text::Run* run = nullptr;
  bool ok = false;
  switch (cmd->type) {
    case gfx::CMD_DRAW_SPRITE: {
      auto* n = hxCast<sg::Sprite>(geometry);
      ok = n && _bindTexture(n->getTextureId(), n->m_filter, n->m_wrapU, n->m_wrapV);
      break;
    }
    case gfx::CMD_DRAW_SPRITE_LIST: {
      auto* n = hxCast<sg::SpriteList>(geometry);
      ok = n && _bindTexture(n->getTextureId(), n->m_filter, n->m_wrapU, n->m_wrapV);
      break;
    }
    case gfx::CMD_DRAW_SPRITE_LINE: {
      auto* n = hxCast<sg::SpriteLine>(geometry);
      ok = n && _bindTexture(n->getTextureId(), n->m_filter, n->m_wrapU, n->m_wrapV);
      break;
    }
    case gfx::CMD_DRAW_TEXT: {
      auto* n = hxCast<sg::Text>(geometry);
      run = n ? n->getRuns() : nullptr;
      // Walks to the run this draw was recorded for: part 2 is the third run. A text with fewer
      // runs by now ends at null and is not drawn.
      for (int part = static_cast<CmdDrawMulti*>(cmd)->part; run && part > 0; --part) run = run->next;
      ok = run && _bindTexture(sg::s_textureId(run->texture.get()), run->filter, run->wrapU, run->wrapV);
      break;
    }
    case gfx::CMD_DRAW_PARTICLES: {
      // A list without a texture is skipped entirely.
      auto* n = hxCast<sg::ParticleList2d>(geometry);
      ok = n && _bindTexture(n->getTextureId(), n->m_filter, n->m_wrapU, n->m_wrapV);
      break;
    }
    default: break;
  }
  if (!ok) return;
  const bool clipped = pushClip(rs, d->clipDst);
  const gfx::BlendMode blend = d->blendDst ? *d->blendDst : gfx::DefaultBlendMode;
  rs->blendMode(static_cast<gfx::e_BlendMode>(blend.src), static_cast<gfx::e_BlendMode>(blend.dst));
  // Only the text case sets run, so a non-null run is what makes the cast to the text's data
  // valid.
  const auto* text = run ? static_cast<const sg::Text::Data*>(d) : nullptr;
  if (text && text->systemString) {
    // The runs only give the colour; a white glyph takes the text's own.
    RGBAf colour = run->first ? run->first->colour : RGBAf{0.0f, 0.0f, 0.0f, 0.0f};
    if (colour.r == 1.0f && colour.g == 1.0f && colour.b == 1.0f) {
      colour.r = text->systemColour.r;
      colour.g = text->systemColour.g;
      colour.b = text->systemColour.b;
    }
    // Extents beyond any texture the device makes are cut.
    auto extent = [](float v) { return v > 0.0f ? static_cast<unsigned>(v < 4096.0f ? v : 4096.0f) : 0u; };
    // The comparison in extent also turns NaN into 0. A width of 120.9 gives 120, -3 gives 0 and
    // 5000 gives 4096.
    const Rectf& r = text->systemRect;
    _drawSystemText(text->systemString, extent(r.x1 - r.x0), extent(r.y1 - r.y0), colour, text->systemAlign,
                    text->systemBold);
    // Makes the next dynamic draw bind the stream buffer again, as the system text is drawn
    // outside it.
    bound = false;
  } else {
    rs->drawCmd(stream);
  }
  if (clipped) rs->scissorPop();
}

// Replays all consecutive ranges of one geometry list with a single setup of texture, buffer, clip
// and blend. Returns the last command it covered, so that the loop in flush goes on behind it;
// ranges of 30, 12 and 0 vertices are handled in one call. Without a vertex buffer the whole run
// is skipped.
gfxSubmitter::Cmd* gfxSubmitter::_replayGeometryList(Cmd* cmd, bool& bound) {
  // The run: this command up to the list's terminator (count 0). A run cut
  // short (a full hunk dropped the terminator) ends at the first command
  // that is not the list's.
  Cmd* last = cmd;
  while (static_cast<CmdDraw*>(last)->stream.vertexCount != 0 && last->next && last->next->type == gfx::CMD_DRAW_GEOMETRY_LIST &&
         last->next->node == cmd->node)
    last = last->next;
  auto* list = hxCast<sg::GeometryList>(cmd->node);
  gfxAssetBufferVertex* asset = list ? list->m_vertexBuffer.get() : nullptr;
  gfxResourceMgr* mgr = m_renderer->getResourceMgr();
  auto* buffer = asset && mgr ? hxCast<gfxResourceBufferVertex>(mgr->lookup(asset->getSlotIndex())) : nullptr;
  if (!buffer) return last;
  gfxRenderState* rs = m_renderer->getRenderState();
  // Unlike the other drawables, a list whose texture cannot be bound is still drawn, untextured.
  if (!_bindTexture(list->getTextureId(), list->m_filter, list->m_wrapU, list->m_wrapV)) rs->textureUnbind();
  buffer->bind(0);
  bound = false;  // the list's own buffer is bound now
  const auto* d = static_cast<const sg::Geometry::Data*>(list->getData());
  const bool clipped = pushClip(rs, d ? d->clipDst : nullptr);
  const gfx::BlendMode blend = d && d->blendDst ? *d->blendDst : gfx::DefaultBlendMode;
  rs->blendMode(static_cast<gfx::e_BlendMode>(blend.src), static_cast<gfx::e_BlendMode>(blend.dst));
  // Draws are held to the buffer: the owner's ranges may point past it.
  const uint32_t vertices = buffer->getStride() ? buffer->getSize() / buffer->getStride() : 0;
  for (Cmd* c = cmd;; c = c->next) {
    // A copy, so that cutting the range leaves the record as it was.
    gfx::CmdStreamDyn stream = static_cast<CmdDraw*>(c)->stream;
    const uint32_t first = static_cast<uint32_t>(stream.firstVertex);
    if (stream.vertexCount > 0 && first < vertices) {
      // With 1000 vertices in the buffer, a range of 300 from 900 is cut to 100, and one starting
      // at 1000 is skipped by the test above. A stride of 0 gives no vertices and draws nothing.
      stream.vertexCount = static_cast<int>(std::min<uint32_t>(static_cast<uint32_t>(stream.vertexCount), vertices - first));
      rs->drawCmd(&stream);
    }
    if (c == last) break;
  }
  if (clipped) rs->scissorPop();
  rs->flushCmds();
  return last;
}

// Replays and empties the list. Returns false, with the records kept, when there is nothing
// recorded or no render state; _alloc relies on this to know whether a second try can help.
bool gfxSubmitter::flush() {
  if (!m_head || !m_renderer || !m_renderer->getRenderState()) return false;
  gfxResourceMgr* mgr = m_renderer->getResourceMgr();
  // The pool stays as it is for the whole replay: what it resolves lives on.
  if (mgr) mgr->getPoolMutex().lock();
  // The vertices must be handed back to the device before any draw reads them. m_current still
  // names this buffer during the replay and changes only afterwards.
  _unmapCurrent();
  bool bound = false;
  for (Cmd* cmd = m_head; cmd; cmd = cmd->next) {
    // A geometry list consumes several commands, so cmd moves to the last of them and the loop's
    // step goes past the run.
    if (cmd->type == gfx::CMD_DRAW_GEOMETRY_LIST) cmd = _replayGeometryList(cmd, bound);
    else _replay(cmd, bound);
  }
  _releaseRecords();
  m_head = m_tail = nullptr;
  // The next _map then writes to the other buffer instead of the one these draws have just been
  // issued from.
  m_current ^= 1u;
  ++m_flushes;
  if (mgr) mgr->getPoolMutex().unlock();
  return true;
}
