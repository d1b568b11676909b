// Buffer resources and the vertex element vocabulary.
#include "gfx/resource/gfxResourceBuffer.h"

#include "platform/memory/MemoryManager.h"

namespace gfx {
// Indexed by e_ElemType, so the entries must stay in the order of the enumerators.
const uint32_t s_ElemTypeSizes[ELEM_TYPE_COUNT] = {4, 4, 8, 12, 16, 4, 8, 4, 2, 4, 2};

uint32_t strideBytes(e_ElemType type) {
  switch (type) {
    case ELEM_COLOR: case ELEM_UINT32: case ELEM_HALF2: return 4;
    case ELEM_FLOAT2: return 8;
    case ELEM_FLOAT3: return 12;
    case ELEM_FLOAT4: return 16;
    case ELEM_HALF1: case ELEM_SHORT1: return 2;
    default: return 0;
  }
}
}  // namespace gfx

HX_CLASS_IMPL_EX(gfxResourceBuffer, "gfxResourceBuffer", nullptr, &gfxResource::s_typeInfo, HX_NO_ALLOC,
                 CLASS_FLAG_NOT_SAVED) {}
HX_CLASS_IMPL_EX(gfxResourceBuffer::Desc, "Desc", &gfxResourceBuffer::s_typeInfo, &gfxResource::Desc::s_typeInfo,
                 HX_ALLOC, 0) {}
HX_CLASS_IMPL_EX(gfxResourceBuffer::Modification, "Modification", &gfxResourceBuffer::s_typeInfo,
                 &gfxResource::Modification::s_typeInfo, HX_ALLOC, 0) {}
HX_CLASS_IMPL_EX(gfxResourceBufferVertex, "gfxResourceBufferVertex", nullptr, &gfxResourceBuffer::s_typeInfo,
                 HX_NO_ALLOC, CLASS_FLAG_NOT_SAVED) {}

gfxResourceBuffer::Desc::~Desc() {
  // elementCount covers only the records really made, which lets s_allocDesc delete a half-filled
  // Desc.
  for (uint32_t i = 0; i < elementCount; ++i) delete elements[i];
  MemoryManager::Free(MEM_GFX_SYS, elements);
}

gfxResourceBuffer::Desc* gfxResourceBuffer::s_allocDesc(unsigned long n) {
  Desc* desc = new Desc();
  if (!desc) return nullptr;
  if (n == 0) return desc;
  desc->elements = static_cast<gfx::Element**>(MemoryManager::Alloc(MEM_GFX_SYS, n * sizeof(gfx::Element*)));
  if (!desc->elements) {
    delete desc;
    return nullptr;
  }
  for (unsigned long i = 0; i < n; ++i) {
    desc->elements[i] = new gfx::Element();
    if (!desc->elements[i]) {
      delete desc;
      return nullptr;
    }
    // Raised after each success: if the fourth of five records fails, the count is 3 and the
    // destructor deletes those three without reading the unset pointers behind them.
    desc->elementCount = static_cast<uint32_t>(i + 1);
  }
  return desc;
}

bool gfxResourceBuffer::_create() {
  // Starts from zero because _create may run again with other data. FLOAT3, COLOR and FLOAT2 give
  // 12 + 4 + 8 = 24 bytes, so 100 vertices make a size of 2400.
  m_stride = 0;
  if (m_desc)
    for (uint32_t i = 0; i < m_desc->elementCount; ++i) m_stride += gfx::strideBytes(m_desc->elements[i]->type);
  m_size = m_desc ? m_stride * m_desc->vertexCount : 0;
  return true;
}

void gfxResourceBuffer::_setCreationData(gfxResource::Desc* desc) {
  // Passing the data already held must not delete it, or m_desc would be left dangling.
  if (m_desc != desc) delete m_desc;
  // The cast is unchecked: desc has to be a gfxResourceBuffer::Desc or null.
  m_desc = static_cast<Desc*>(desc);
}

void gfxResourceBuffer::_releaseCreationData() {
  delete m_desc;
  m_desc = nullptr;
}
