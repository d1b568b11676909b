// The geometry lists of the city ground: geomTerrain holds one chunk of
// terrain, water, grid, cell colour or data colour vertices (position, packed
// colour and, when textured, a texture coordinate), geomEdge one skirt of the
// map edge (position and texture coordinate). The terrain map locks a list,
// writes its vertices straight into the mapped buffer, unlocks it and submits
// the draw. A write past the capacity given to setupBuffer is refused and
// counted, so the builder can fail the chunk instead of writing past the end.
#pragma once

#include <cstdint>

#include "engine/scene/enGeometryList.h"
#include "game/core/Tarnwick.h"
#include "math/Rectf.h"
#include "math/Vec2f.h"

namespace Tarnwick {

class geomTerrain : public enGeometryList {
  HX_CLASS(geomTerrain)
public:
  static constexpr const char* kNoiseSprite = "data/game/terrain/noise.spr";

  geomTerrain();

  bool lockBuffer() override;
  // The written count becomes the drawable count; answers it.
  bool unlockBuffer() override;
  gfxAsset::Info* _createAssetInfo(unsigned long count) override;

  // Writes the next vertex; false (nothing written) past the capacity.
  bool setCurrentVertex(const Vec2i& cell, const Vec2f& position, const unsigned& colour);
  // Queues one draw of every drawable vertex.
  bool submitAll(gfx::e_PrimType type);

  // The number of vertices written since the lock, refused writes included.
  uint32_t getWrittenCount() const { return m_written; }
  bool isOverrun() const { return m_written > m_capacity; }
  uint32_t getDrawableCount() const { return m_drawable; }
  uint32_t getCapacity() const { return m_capacity; }
  uint32_t getVertexSize() const { return m_textured ? 20u : 12u; }
  const Recti& getCellRect() const { return m_rect; }
  void setCellRect(const Recti& rect) { m_rect = rect; }
  bool isTextured() const { return m_textured; }
  void setTextured(bool textured) { m_textured = textured; }
  float getTextureScale() const { return m_textureScale; }

  bool m_textured;
  uint8_t* m_write;
  uint32_t m_written;
  uint32_t m_drawable;
  Recti m_rect;
  float m_textureScale;
  uint32_t m_capacity;
};

class geomEdge : public enGeometryList {
  HX_CLASS(geomEdge)
public:
  geomEdge();

  bool lockBuffer() override;
  bool unlockBuffer() override;
  gfxAsset::Info* _createAssetInfo(unsigned long count) override;

  bool setCurrentVertex(const Vec2f& position, const Vec2f& texcoord);

  uint32_t getWrittenCount() const { return m_written; }
  bool isOverrun() const { return m_written > m_capacity; }
  uint32_t getDrawableCount() const { return m_drawable; }
  uint32_t getCapacity() const { return m_capacity; }
  const Recti& getCellRect() const { return m_rect; }
  void setCellRect(const Recti& rect) { m_rect = rect; }

  uint8_t* m_write;
  uint32_t m_written;
  uint32_t m_drawable;
  Recti m_rect;
  uint32_t m_capacity;
};

}  // namespace Tarnwick
