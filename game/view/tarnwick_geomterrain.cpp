// Terrain geometry lists: the vertex layouts, locking, and writes kept inside
// the buffer.
#include "game/view/tarnwick_geomterrain.h"

#include <cstring>

#include "gfx/asset/gfxAssetBufferVertex.h"

namespace Tarnwick {

// Fills locked vertex buffers for two geometry lists: coloured terrain, optionally textured, and
// edges with texture coordinates. In both, lockBuffer takes the write pointer and capacity,
// setCurrentVertex appends one vertex per call, and unlockBuffer turns the written count into the
// drawable one, which submitAll passes on for the terrain. The layouts built by vertexInfo and the
// byte offsets used in setCurrentVertex describe the same vertex, so they must change together.
HX_CLASS_IMPL_EX(geomTerrain, "geomTerrain", &Tarnwick::s_typeInfo, &enGeometryList::s_typeInfo, HX_ALLOC, 0) {}

namespace {
// A description of count vertices: position, then colour or texture
// coordinate, then (textured terrain) a texture coordinate.
gfxAsset::Info* vertexInfo(unsigned long count, gfx::e_ElemType second, gfx::e_ElemUsage secondUsage, bool third) {
  auto* info = new gfxAssetBufferVertex::Info();
  // Deleting null does nothing, so this branch serves both a null info and a refused element
  // count.
  if (!info || !info->setElemCount(third ? 3 : 2)) {
    delete info;
    return nullptr;
  }
  info->setElement(0, gfx::ELEM_FLOAT2, gfx::USAGE_POSITION, 0);
  info->setElement(1, second, secondUsage, 0);
  if (third) info->setElement(2, gfx::ELEM_FLOAT2, gfx::USAGE_TEXCOORD, 0);
  info->setCount(count);
  info->m_clientMemory = true;
  return info;
}

void putFloats(uint8_t* p, float a, float b) {
  std::memcpy(p, &a, 4);
  std::memcpy(p + 4, &b, 4);
}
}  // namespace

geomTerrain::geomTerrain()
    : m_textured(false),
      m_write(nullptr),
      m_written(0),
      m_drawable(0),
      m_rect{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN},
      m_textureScale(0.1f),
      m_capacity(0) {}

bool geomTerrain::lockBuffer() {
  if (!enGeometryList::lockBuffer()) return false;
  m_write = static_cast<uint8_t*>(m_lockedData);
  m_capacity = (uint32_t)getVertexCount();
  m_written = 0;
  return true;
}

bool geomTerrain::unlockBuffer() {
  // m_written also counts refused vertices, hence the clamp: 103 calls on a capacity of 100 leave
  // 100 to draw.
  m_drawable = m_written > m_capacity ? m_capacity : m_written;
  m_write = nullptr;
  m_written = 0;
  enGeometryList::unlockBuffer();
  return m_drawable != 0;
}

gfxAsset::Info* geomTerrain::_createAssetInfo(unsigned long count) {
  // m_textured picks the layout here and decides in setCurrentVertex whether bytes 12 to 19 are
  // written, so it must keep its value from buffer creation through filling.
  return vertexInfo(count, gfx::ELEM_COLOR, gfx::USAGE_COLOR, m_textured);
}

bool geomTerrain::setCurrentVertex(const Vec2i& cell, const Vec2f& position, const unsigned& colour) {
  if (!m_write || m_written >= m_capacity) {
    ++m_written;  // counted, so the builder sees the overrun
    return false;
  }
  uint8_t* p = m_write + (size_t)m_written * getVertexSize();
  putFloats(p, position.x, position.y);
  const uint32_t c = colour;
  std::memcpy(p + 8, &c, 4);
  // The texture coordinate follows the cell, not the position: at the constructor's scale of 0.1,
  // cell 25 gets 2.5.
  if (m_textured) putFloats(p + 12, (float)cell.x * m_textureScale, (float)cell.y * m_textureScale);
  ++m_written;
  return true;
}

bool geomTerrain::submitAll(gfx::e_PrimType type) { return submitCommand(type, 0, m_drawable); }

// ---------------------------------------------------------------------------

HX_CLASS_IMPL_EX(geomEdge, "geomEdge", &Tarnwick::s_typeInfo, &enGeometryList::s_typeInfo, HX_ALLOC, 0) {}

geomEdge::geomEdge()
    : m_write(nullptr), m_written(0), m_drawable(0), m_rect{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN}, m_capacity(0) {}

bool geomEdge::lockBuffer() {
  if (!enGeometryList::lockBuffer()) return false;
  m_write = static_cast<uint8_t*>(m_lockedData);
  m_capacity = (uint32_t)getVertexCount();
  m_written = 0;
  return true;
}

bool geomEdge::unlockBuffer() {
  m_drawable = m_written > m_capacity ? m_capacity : m_written;
  // With the pointer null, setCurrentVertex refuses vertices until the next successful lock.
  m_write = nullptr;
  m_written = 0;
  enGeometryList::unlockBuffer();
  return m_drawable != 0;
}

gfxAsset::Info* geomEdge::_createAssetInfo(unsigned long count) {
  return vertexInfo(count, gfx::ELEM_FLOAT2, gfx::USAGE_TEXCOORD, false);
}

bool geomEdge::setCurrentVertex(const Vec2f& position, const Vec2f& texcoord) {
  if (!m_write || m_written >= m_capacity) {
    ++m_written;
    return false;
  }
  // The stride of 16 is two float pairs, position at 0 and texture coordinate at 8, so vertex 3
  // starts at byte 48.
  uint8_t* p = m_write + (size_t)m_written * 16;
  putFloats(p, position.x, position.y);
  putFloats(p + 8, texcoord.x, texcoord.y);
  ++m_written;
  return true;
}

}  // namespace Tarnwick
