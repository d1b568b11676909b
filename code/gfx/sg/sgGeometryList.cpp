// The geometry list: its record's command queue and the node's copy.
#include "gfx/sg/sgGeometryList.h"

#include <cstdint>

#include "gfx/sprite/gfxSprite.h"
#include "gfx/submit/gfxSubmitter.h"
#include "platform/log/logServer.h"

namespace sg {

HX_CLASS_IMPL_EX(GeometryList, "GeometryList", &sg::s_typeInfo, &Geometry::s_typeInfo, HX_NO_ALLOC,
                 CLASS_FLAG_NOT_SAVED) {}

bool GeometryList::CmdList::append(gfx::e_PrimType prim, uint16_t first, uint32_t count) {
  DrawCmd* cmd = m_arena.alloc();
  if (!cmd) return false;
  cmd->prim = prim;
  cmd->first = first;
  cmd->count = count;
  if (m_last) m_last->next = cmd;
  else m_first = cmd;
  m_last = cmd;
  return true;
}

void GeometryList::CmdList::reset() {
  m_first = m_last = nullptr;
  m_arena.reset();
}

// --- Record ------------------------------------------------------------------------

GeometryList::Data::Data() : queue(1) { s_allocCopy(colourDst); }

GeometryList::Data::~Data() { s_freeCopy(colourDst); }

Base* GeometryList::Data::_alloc() { return node = new GeometryList(this); }

bool GeometryList::Data::submitCmd(gfx::e_PrimType primitive, unsigned short first, unsigned long count) {
  if (count == 0) return false;
  if (count > static_cast<unsigned long>(INT32_MAX)) {
    TW_LOG_WARNING("^R%lu vertices refused^^\f", count);
    return false;
  }
  if (!queue.append(primitive, first, static_cast<uint32_t>(count))) return false;
  changed = true;
  return true;
}

void GeometryList::Data::resetCmdQueue() {
  queue.reset();
  changed = true;
}

void GeometryList::Data::_sync() {
  Geometry::Data::_sync();
  s_syncPair(colourSrc, colourDst);
  auto* list = hxCast<GeometryList>(node);
  if (!changed || !list) return;
  // The texture is taken once: later sprite or animation changes keep it.
  // The list's own texture coordinates span the whole image, so it draws
  // from a texture of the image alone, never from a page of the atlas.
  if (!list->m_texture) {
    if (gfxSprite* s = s_refSprite(&sprite)) {
      Rectf unused{0, 0, 0, 0};
      if (s->getFrameData(animation, 0, 0, nullptr, unused, &list->m_filter, &list->m_wrapU, &list->m_wrapV))
        list->m_texture = s->getFrameImageTexture(animation, 0, 0);
    }
  }
  list->cacheCommands();
  changed = false;
}

// --- Node --------------------------------------------------------------------------

void GeometryList::cacheCommands() {
  m_cached.reset();
  const Data* d = getListData();
  if (!d) return;
  for (const DrawCmd* cmd = d->queue.first(); cmd; cmd = cmd->next)
    if (!m_cached.append(cmd->prim, cmd->first, cmd->count)) break;
  m_vertexBuffer = dynamic_cast<gfxAssetBufferVertex*>(d->vertexBuffer.getAsset());
}

void GeometryList::_submitEnter(gfxRenderer* renderer, gfxSubmitter* submitter) {
  Geometry::_submitEnter(renderer, submitter);
  if (!submitter || !m_vertexBuffer) return;
  // The node's own copy is drawn: the owner may change its queue during the
  // next update without touching what this frame draws.
  for (const DrawCmd* cmd = m_cached.first(); cmd; cmd = cmd->next)
    if (!submitter->submit(gfx::CMD_DRAW_GEOMETRY_LIST, this, cmd->prim, cmd->first, cmd->count)) return;
  submitter->submit(gfx::CMD_DRAW_GEOMETRY_LIST, this, static_cast<gfx::e_PrimType>(-1), 0, 0);
}

}  // namespace sg
