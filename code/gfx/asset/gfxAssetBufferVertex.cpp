// Vertex-buffer assets.
#include "gfx/asset/gfxAssetBufferVertex.h"

#include "gfx/gfxInterface.h"
#include "gfx/resource/gfxResourceMgr.h"
#include "platform/log/logServer.h"
#include "platform/memory/MemoryManager.h"

// Describes a vertex layout, holds a memory copy of the vertices and turns both into one resource
// per renderer. The info comes first: setElemCount resets the layout, then the setElement calls
// build up offsets and stride, and _bytes derives the size of the memory copy from them. map hands
// out that copy and unmap passes the asset to gfxInterface for upload. __load creates a resource
// on each renderer visited, while __upload queues a modification where one exists and creates it
// where it is missing.
HX_CLASS_IMPL_EX(gfxAssetBuffer, "gfxAssetBuffer", nullptr, &gfxAsset::s_typeInfo, HX_NO_ALLOC,
                 CLASS_FLAG_NOT_SAVED) {}
HX_CLASS_IMPL_EX(gfxAssetBuffer::Info, "Info", &gfxAssetBuffer::s_typeInfo, &gfxAsset::Info::s_typeInfo, HX_ALLOC,
                 0) {}
HX_CLASS_IMPL_EX(gfxAssetBufferVertex, "gfxAssetBufferVertex", nullptr, &gfxAssetBuffer::s_typeInfo, HX_ALLOC, 0) {}
HX_CLASS_IMPL_EX(gfxAssetBufferVertex::Info, "Info", &gfxAssetBufferVertex::s_typeInfo,
                 &gfxAssetBuffer::Info::s_typeInfo, HX_ALLOC, 0) {}

// --- Info ------------------------------------------------------------------------

gfxAssetBufferVertex::Info::~Info() { MemoryManager::Free(MEM_GFX_SYS, m_elements); }

bool gfxAssetBufferVertex::Info::setElemCount(int n) {
  // The old layout is dropped before n is checked, so a failed call leaves no elements and a
  // stride of 0, which validate refuses.
  m_stride = 0;
  MemoryManager::Free(MEM_GFX_SYS, m_elements);
  m_elements = nullptr;
  m_elemCount = 0;
  if (n <= 0) return false;
  m_elements = static_cast<gfx::Element*>(MemoryManager::Alloc(MEM_GFX_SYS, sizeof(gfx::Element) * n));
  if (!m_elements) return false;
  for (int i = 0; i < n; ++i) m_elements[i] = gfx::Element();
  m_elemCount = n;
  return true;
}

void gfxAssetBufferVertex::Info::setElement(int i, gfx::e_ElemType type, gfx::e_ElemUsage usage,
                                            unsigned usageIndex) {
  if (i < 0 || i >= m_elemCount || type < 0 || type >= gfx::ELEM_TYPE_COUNT) return;
  gfx::Element& e = m_elements[i];
  e.type = type;
  e.usage = usage;
  e.usageIndex = usageIndex;
  // Offsets follow the order of the calls, not the index: if the first type takes 12 bytes, the
  // second element set starts at 12, whatever its i. Set each index once, because a repeated call
  // adds its size to the stride again.
  e.offset = m_stride;
  m_stride += gfx::s_ElemTypeSizes[type];
}

bool gfxAssetBufferVertex::Info::validate() const {
  if (m_elemCount <= 0 || !m_elements) {
    TW_LOG_ERROR("^RNo elements.^^\f");
    return false;
  }
  for (int i = 0; i < m_elemCount; ++i) {
    const gfx::e_ElemType t = m_elements[i].type;
    // The range test relies on the enum order: whatever lies between ELEM_FLOAT2 and ELEM_FLOAT4
    // is accepted, so a new type must not be inserted there unless it can be drawn.
    if (t != gfx::ELEM_COLOR && (t < gfx::ELEM_FLOAT2 || t > gfx::ELEM_FLOAT4)) {
      TW_LOG_ERROR("^RUnsupported element type ^Y%d^R.^^\f", static_cast<int>(t));
      return false;
    }
  }
  // Multiplied in 64 bits, since the product could wrap: 268435456 vertices of 16 bytes make
  // 4294967296, which would be 0 in 32 bits and pass.
  if (static_cast<uint64_t>(m_count) * m_stride > 0xFFFFFFFFull) {
    TW_LOG_ERROR("^R%u vertices of %u bytes exceed 32 bits.^^\f", m_count,
                          m_stride);
    return false;
  }
  return true;
}

Asset* gfxAssetBufferVertex::Info::_allocate() { return new gfxAssetBufferVertex(); }

void gfxAssetBufferVertex::Info::_release(Asset* asset) {
  if (auto* buffer = dynamic_cast<gfxAssetBufferVertex*>(asset)) buffer->destroy();
}

const Class* gfxAssetBufferVertex::Info::_getAssetClass() const { return &gfxAssetBufferVertex::s_typeInfo; }

// --- Memory copy -----------------------------------------------------------------------

gfxAssetBuffer::~gfxAssetBuffer() { MemoryManager::Free(MEM_GFX_SYS, m_memory); }

// Without discard an existing block comes back with its contents and at the size it was allocated
// with, so a caller that has enlarged the count or stride must discard.
void* gfxAssetBuffer::map(bool discard) {
  const uint64_t bytes = _bytes();
  if (bytes > 0xFFFFFFFFull) return nullptr;
  if (discard || !m_memory) {
    MemoryManager::Free(MEM_GFX_SYS, m_memory);
    // An empty layout still gets one byte, so that a null result stands for failure and not for
    // zero vertices.
    m_memory = static_cast<uint8_t*>(MemoryManager::Alloc(MEM_GFX_SYS, bytes ? bytes : 1));
  }
  m_mapped = true;
  return m_memory;
}

bool gfxAssetBuffer::unmap() {
  m_mapped = false;
  return gfxInterface::uploadAsset(this);
}

// --- Loading ---------------------------------------------------------------------------

const gfxAssetBufferVertex::Info* gfxAssetBufferVertex::_info() const {
  return dynamic_cast<const Info*>(getInfo());
}

uint64_t gfxAssetBufferVertex::_bytes() const {
  const Info* info = _info();
  return info ? static_cast<uint64_t>(info->getCount()) * info->getStride() : 0;
}

gfxResourceBuffer::Desc* gfxAssetBufferVertex::_createResourceDesc(gfxRenderer*, const uint8_t* data) {
  const Info* info = _info();
  if (!info) return nullptr;
  gfxResourceBuffer::Desc* desc = gfxResourceBuffer::s_allocDesc(info->getElemCount());
  if (!desc) return nullptr;
  desc->owner = this;
  desc->initialData = data;
  desc->clientMemory = info->m_clientMemory;
  desc->vertexCount = info->getCount();
  // The records are copied by value into those of the description, so it does not point into the
  // info's array.
  for (int i = 0; i < info->getElemCount(); ++i) *desc->elements[i] = *info->getElement(i);
  return desc;
}

bool gfxAssetBufferVertex::_createOn(gfxRenderer* renderer) {
  gfxResourceMgr* mgr = renderer ? renderer->getResourceMgr() : nullptr;
  if (!mgr) return false;
  gfxResourceBuffer::Desc* desc = _createResourceDesc(renderer, m_memory);
  return desc && mgr->createResource(&gfxResourceBufferVertex::s_typeInfo, desc);
}

bool gfxAssetBufferVertex::__load(gfxRendererIterator* it) {
  const Info* info = _info();
  if (!info || !info->validate()) return false;
  // The iterator starts before the first renderer, hence next before value. A failure stops here
  // and leaves the resources already made; gfxAssetFactory::_createAsset releases them.
  while (it->next())
    if (!_createOn(it->value())) return false;
  return true;
}

bool gfxAssetBufferVertex::__upload(gfxRendererIterator* it) {
  const Info* info = _info();
  if (!info) return false;
  while (it->next()) {
    gfxRenderer* renderer = it->value();
    gfxResourceMgr* mgr = renderer ? renderer->getResourceMgr() : nullptr;
    if (!mgr) return false;
    bool exists;
    {
      // The lock covers just the lookup. No resource pointer is kept past it, and the modification
      // below is addressed by slot index instead.
      MutexLock lock(mgr->getPoolMutex());
      exists = mgr->lookup(getSlotIndex()) != nullptr;
    }
    if (!exists) {
      // A resource created now starts from the current memory copy, so it needs no modification on
      // top.
      if (!_createOn(renderer)) return false;
      continue;
    }
    auto* mod = static_cast<gfxResourceBuffer::Modification*>(
        mgr->_allocResourceMod(&gfxResourceBufferVertex::s_typeInfo));
    if (!mod) return false;
    mod->data = m_memory;
    mod->vertexCount = info->getCount();
    if (!mgr->queueModification(getSlotIndex(), mod)) return false;
  }
  return true;
}
