// The OpenGL ES vertex buffer: client arrays over main memory.
#include "gfx_ogl_es/gfxResourceBufferVertex_OGL_ES.h"

#include <GLES/gl.h>

#include <cstring>

#include "platform/memory/MemoryManager.h"

HX_CLASS_IMPL(gfxResourceBufferVertex_OGL_ES, gfxResourceBufferVertex) {}

gfxResourceBufferVertex_OGL_ES* gfxResourceBufferVertex_OGL_ES::s_current = nullptr;

gfxResourceBufferVertex_OGL_ES::gfxResourceBufferVertex_OGL_ES()
    : m_memory(nullptr), m_ownsMemory(false), m_locked(true) {}

gfxResourceBufferVertex_OGL_ES::~gfxResourceBufferVertex_OGL_ES() {
  _api_release();
  if (s_current == this) s_current = nullptr;
}

namespace {
// The client array of a usage, or -1 for usages this back end does not draw.
int arrayOf(gfx::e_ElemUsage usage) {
  switch (usage) {
    case gfx::USAGE_POSITION: return gfxResourceBufferVertex_OGL_ES::ARRAY_POSITION;
    case gfx::USAGE_COLOR: return gfxResourceBufferVertex_OGL_ES::ARRAY_COLOR;
    case gfx::USAGE_NORMAL: return gfxResourceBufferVertex_OGL_ES::ARRAY_NORMAL;
    case gfx::USAGE_TEXCOORD: return gfxResourceBufferVertex_OGL_ES::ARRAY_TEXCOORD;
    default: return -1;
  }
}
}  // namespace

bool gfxResourceBufferVertex_OGL_ES::_api_create() {
  if (!m_desc) return false;
  if (!m_desc->clientMemory) {
    m_memory = static_cast<uint8_t*>(MemoryManager::Alloc(MEM_GFX_SYS, m_size ? m_size : 1));
    if (!m_memory) return false;
    m_ownsMemory = true;
  }
  m_locked = false;
  for (ClientArray& a : m_arrays) a = ClientArray();
  for (uint32_t i = 0; i < m_desc->elementCount; ++i) {
    const gfx::Element* e = m_desc->elements[i];
    const int k = arrayOf(e->usage);
    if (k < 0) continue;
    ClientArray& a = m_arrays[k];
    switch (e->type) {
      case gfx::ELEM_COLOR: a.components = 4; a.glType = GL_UNSIGNED_BYTE; a.byteSize = 4; break;
      case gfx::ELEM_FLOAT2: a.components = 2; a.glType = GL_FLOAT; a.byteSize = 8; break;
      case gfx::ELEM_FLOAT3: a.components = 3; a.glType = GL_FLOAT; a.byteSize = 12; break;
      case gfx::ELEM_FLOAT4: a.components = 4; a.glType = GL_FLOAT; a.byteSize = 16; break;
      default: continue;  // no array form on this back end
    }
    a.enabled = true;
    a.offset = e->offset;
  }
  // The arrays step by the whole vertex: elements without an array still
  // take their place in the owner's layout.
  for (ClientArray& a : m_arrays) a.stride = static_cast<int>(m_stride);
  _repoint(m_memory);
  if (m_desc->initialData) {
    if (m_desc->clientMemory) {
      m_memory = const_cast<uint8_t*>(m_desc->initialData);
      _repoint(m_memory);
    } else {
      _copyVertices(m_desc->initialData, m_desc->vertexCount);
    }
  }
  return true;
}

void gfxResourceBufferVertex_OGL_ES::_repoint(const uint8_t* memory) {
  // Without memory yet (a client-memory buffer before its owner has any)
  // the pointers are the bare offsets, as the arrays take them.
  for (ClientArray& a : m_arrays)
    if (a.enabled) a.pointer = memory ? memory + a.offset : reinterpret_cast<const uint8_t*>(uintptr_t{a.offset});
}

void gfxResourceBufferVertex_OGL_ES::_copyVertices(const uint8_t* src, uint32_t count) {
  if (!src || !m_memory || !m_desc) return;
  // Never past the buffer: the modification may name more vertices than
  // the buffer was made for.
  if (count > m_desc->vertexCount) count = m_desc->vertexCount;
  uint8_t* dst = static_cast<uint8_t*>(map(gfx::MAP_WRITE));
  // Each element from its own offset in the owner's layout, so that
  // elements without an array do not shift the ones after them.
  for (uint32_t v = 0; v < count; ++v) {
    for (const ClientArray& a : m_arrays)
      if (a.enabled) std::memcpy(dst + a.offset, src + a.offset, a.byteSize);
    src += m_stride;
    dst += m_stride;
  }
  unmap();
}

bool gfxResourceBufferVertex_OGL_ES::_modify(gfxResource::Modification* base) {
  auto* mod = static_cast<gfxResourceBuffer::Modification*>(base);
  if (!m_desc || !mod) return true;
  m_desc->initialData = mod->data;
  if (m_desc->clientMemory) {
    m_memory = const_cast<uint8_t*>(mod->data);
    _repoint(m_memory);
  } else {
    _copyVertices(mod->data, mod->vertexCount);
  }
  return true;
}

void gfxResourceBufferVertex_OGL_ES::_api_release() {
  if (m_ownsMemory) MemoryManager::Free(MEM_GFX_SYS, m_memory);
  m_memory = nullptr;
  m_ownsMemory = false;
  m_locked = true;
  if (s_current == this) s_current = nullptr;
}

void* gfxResourceBufferVertex_OGL_ES::map(gfx::e_MapType) {
  m_locked = true;
  return m_memory;
}

void gfxResourceBufferVertex_OGL_ES::unmap() { m_locked = false; }

void gfxResourceBufferVertex_OGL_ES::_setupArrayPointers() {
  // Colour, normal, texture coordinate, position, in this order; arrays
  // that are not laid out are switched off.
  static const GLenum kStates[ARRAY_COUNT] = {GL_COLOR_ARRAY, GL_NORMAL_ARRAY, GL_TEXTURE_COORD_ARRAY,
                                              GL_VERTEX_ARRAY};
  for (int k = 0; k < ARRAY_COUNT; ++k) {
    const ClientArray& a = m_arrays[k];
    if (!a.enabled) {
      glDisableClientState(kStates[k]);
      continue;
    }
    glEnableClientState(kStates[k]);
    switch (k) {
      case ARRAY_COLOR: glColorPointer(a.components, a.glType, a.stride, a.pointer); break;
      case ARRAY_NORMAL: glNormalPointer(a.glType, a.stride, a.pointer); break;
      case ARRAY_TEXCOORD: glTexCoordPointer(a.components, a.glType, a.stride, a.pointer); break;
      default: glVertexPointer(a.components, a.glType, a.stride, a.pointer); break;
    }
  }
}

int gfxResourceBufferVertex_OGL_ES::bind(int) {
  s_current = this;
  _setupArrayPointers();
  return 0;
}
