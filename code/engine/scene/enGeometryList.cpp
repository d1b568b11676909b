// The geometry list: its buffer, its sprite and the draw commands it queues
// in its record.
#include "engine/scene/enGeometryList.h"

#include "gfx/asset/gfxAssetBufferVertex.h"
#include "gfx/gfxInterface.h"
#include "gfx/sg/sgGeometryList.h"
#include "platform/log/logServer.h"

// (no values; abstract, not saved)
HX_CLASS_IMPL_EX(enGeometryList, "enGeometryList", nullptr, &enSceneXform::s_typeInfo, HX_NO_ALLOC,
                 CLASS_FLAG_NOT_SAVED) {}

namespace {
// The record's handle on an asset the node holds: the same asset, no reference.
void s_lend(const AssetRef& held, AssetRef& lent) {
  // The zeroed count marks the copy as borrowed: the node's own handle is the one that gets
  // released, so it has to outlast the lent one.
  lent = held;
  lent.count = 0;
}
}  // namespace

enGeometryList::enGeometryList() : m_blend(gfx::DefaultBlendMode), m_lockedData(nullptr) {}

enGeometryList::~enGeometryList() { _releaseAssets(); }

void enGeometryList::_releaseAssets() {
  // The order matters: unmapping needs m_buffer still held, and the record's borrowed handles are
  // emptied before the assets behind them are released.
  unlockBuffer();
  if (auto* d = static_cast<sg::GeometryList::Data*>(m_sgData)) {
    d->vertexBuffer = AssetRef();
    d->sprite = AssetRef();
  }
  if (!m_buffer.isEmpty()) gfxInterface::releaseAsset(&m_buffer);
  if (!m_sprite.isEmpty()) gfxInterface::releaseSprite(&m_sprite);
}

void enGeometryList::destroy() {
  // Done ahead of the base class so that the record can still be reached through m_sgData and its
  // handles emptied.
  _releaseAssets();
  enSceneXform::destroy();
}

void enGeometryList::_logError(const char* function, const char* what) const {
  TW_LOG_ERROR("%s(): ^R%s for object [ ^Y%s:%s^^ ]^^\f", function, what, getClass()->getScopedName(),
                        getName());
}

// The static_casts of m_sgData in this class rely on this type, so a subclass that overrides this
// must return a record derived from it.
sg::Base::Data* enGeometryList::_allocSgData() { return new sg::GeometryList::Data(); }

void enGeometryList::_mapSgData() {
  enSceneXform::_mapSgData();
  auto* d = static_cast<sg::GeometryList::Data*>(m_sgData);
  if (!d) return;
  // The record gets the address of m_blend, so later changes to the pair need no new mapping. The
  // clip rectangle is looked up here, at mapping time.
  d->blendSrc = &m_blend;
  d->clipSrc = _getDvClipRect();
}

bool enGeometryList::lockBuffer() {
  // The cast gives null both for no asset and for an asset that is not a buffer. Locking twice
  // returns the same pointer without mapping again.
  auto* buffer = dynamic_cast<gfxAssetBuffer*>(m_buffer.getAsset());
  if (!buffer) return false;
  if (!m_lockedData) m_lockedData = buffer->map(false);
  return m_lockedData != nullptr;
}

bool enGeometryList::unlockBuffer() {
  // m_lockedData doubles as the lock flag, so a call without a lock does nothing. Pointers taken
  // from getLockedData must not be used after this.
  if (!m_lockedData) return false;
  if (auto* buffer = dynamic_cast<gfxAssetBuffer*>(m_buffer.getAsset())) buffer->unmap();
  m_lockedData = nullptr;
  return false;
}

unsigned long enGeometryList::getVertexCount() const {
  const Asset* asset = m_buffer.getAsset();
  const auto* info = asset ? dynamic_cast<const gfxAssetBuffer::Info*>(asset->getInfo()) : nullptr;
  // A count of 0 makes submitCommand refuse every range.
  return info ? info->getCount() : 0;
}

bool enGeometryList::setupBuffer(unsigned long count) {
  if (!m_sgData && !_createSgData()) return false;
  auto* d = static_cast<sg::GeometryList::Data*>(m_sgData);
  // Queued ranges were checked against the old buffer. A draw of 300 vertices would run past a new
  // buffer of 100, so the queue goes before the buffer is replaced.
  d->resetCmdQueue();
  unlockBuffer();
  d->vertexBuffer = AssetRef();
  // The old buffer is released before the new one is created, so a failure below leaves the node
  // with none, unlike setupSprite, which keeps the old sprite.
  if (!m_buffer.isEmpty()) gfxInterface::releaseAsset(&m_buffer);
  gfxAsset::Info* info = _createAssetInfo(count);
  if (!info) return false;
  if (!gfxInterface::createAsset(info, &m_buffer) || m_buffer.isEmpty()) return false;
  s_lend(m_buffer, d->vertexBuffer);
  return true;
}

bool enGeometryList::setupSprite(HX_FILE_REF sprite, HX_FILE_REF alpha, const char* anim) {
  if (!m_sgData && !_createSgData()) return false;
  // ".spr" (any case): a sprite file; anything else an image and its alpha.
  AssetPtr<gfxSprite> fresh;
  // The sprite is loaded into a local handle and checked there; each refusal below releases it and
  // leaves m_sprite and the record untouched.
  if (!gfxInterface::createSpriteFromFiles(sprite, alpha, &fresh)) return false;
  const char* name = File::getFilename(sprite);
  const gfxSprite* s = fresh.get();
  const int animId = s->getAnimId(anim);
  const int subs = s->getSubAnimCount(animId);
  if (subs <= 0) {
    TW_LOG_ERROR(
        "^RSprite [^B%s^^] anim [^B%s^^] has no sub anims for object [ ^Y%s:%s^^ ]^^\f",
        name, anim ? anim : "", getClass()->getScopedName(), getName());
    gfxInterface::releaseSprite(&fresh);
    return false;
  }
  // One sub-animation without frames is enough to refuse the whole sprite.
  for (int i = 0; i < subs; ++i) {
    if (s->getFrameCount(animId, i) > 0) continue;
    TW_LOG_ERROR(
        "^RSprite [^B%s^^] anim [^B%s^^] subAnim[ ^B%d^^] has no frames for object [ "
        "^Y%s:%s^^ ]^^\f",
        name, anim ? anim : "", i, getClass()->getScopedName(), getName());
    gfxInterface::releaseSprite(&fresh);
    return false;
  }
  auto* d = static_cast<sg::GeometryList::Data*>(m_sgData);
  if (!d) {
    _logError("enGeometryList::setupSprite", "sgData does not exist");
    gfxInterface::releaseSprite(&fresh);
    return false;
  }
  // The record lets go of the old sprite before it is released, and borrows the new one only once
  // m_sprite holds it.
  d->sprite = AssetRef();
  if (!m_sprite.isEmpty()) gfxInterface::releaseSprite(&m_sprite);
  m_sprite = fresh;
  s_lend(m_sprite, d->sprite);
  d->animation = animId;
  d->changed = true;
  return true;
}

bool enGeometryList::submitCommand(gfx::e_PrimType type, unsigned short first, unsigned long count) {
  auto* d = static_cast<sg::GeometryList::Data*>(m_sgData);
  if (!d) {
    _logError("enGeometryList::submitCommand", "sgData does not exist");
    return false;
  }
  // A range past the buffer would make the render side read beyond it.
  const unsigned long vertices = getVertexCount();
  // Testing first on its own keeps the unsigned subtraction from wrapping, and comparing count
  // with the remainder avoids an overflowing sum. With 100 vertices and first 90, a count of 10
  // passes and 11 is refused.
  if (first >= vertices || count > vertices - first) {
    TW_LOG_ERROR(
        "^RVertices %u to %lu pass the buffer's %lu for object [ ^Y%s:%s^^ ]^^\f",
        static_cast<unsigned>(first), static_cast<unsigned long>(first) + count, vertices,
        getClass()->getScopedName(), getName());
    return false;
  }
  return d->submitCmd(type, first, count);
}

bool enGeometryList::clearCommandQueue() {
  auto* d = static_cast<sg::GeometryList::Data*>(m_sgData);
  if (!d) return false;
  d->resetCmdQueue();
  return true;
}
