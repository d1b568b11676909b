// Particle lists: the particles of a two-dimensional emitter, each a
// rotated, scaled and coloured quad of a sprite frame, kept in fixed slots;
// the owner's bit sets say which slots are live, which moved and which
// changed frame, and the render side refreshes only those.
#pragma once

#include <cstdint>

#include "gfx/asset/gfxAssetTexture2d.h"
#include "gfx/sg/sgGeometry.h"
#include "math/RGBAf.h"
#include "math/Rectf.h"
#include "math/Vec2f.h"
#include "math/Vec3f.h"
#include "platform/object/ClassRef.h"

namespace sg {

// The base of particle lists; nothing of its own.
class ParticleList : public Geometry {
  HX_CLASS(ParticleList)
public:
  explicit ParticleList(Base::Data* data = nullptr) : Geometry(data) {}
};

class ParticleList2d : public ParticleList {
  HX_CLASS(ParticleList2d)
public:
  // A particle of the owner, as the render side reads it.
  struct Particle {
    Vec3f position;
    Vec3f velocity;
    float size;      // times the frame size
    float rotation;  // degrees
    RGBAf colour;
    int32_t sub;
    int32_t frame;
    int32_t user;  // the owner's; not read here
  };
  // A slot of the node's copy: the particle's leading fields, then its
  // frame's texture rectangle and size.
  struct Cached {
    Vec3f position;
    Vec3f velocity;
    float size;
    float rotation;
    RGBAf colour;
    Rectf texRect;
    Vec2f frameSize;
  };

  class Data : public Geometry::Data {
  public:
    // Copies of the pairs with g_mtEnabled; everything else empty.
    Data();
    ~Data() override;
    Base* _alloc() override;
    // The pairs; on a change the texture (while the node has none) and the
    // particles the bits name.
    void _sync() override;

    AssetRef sprite;         // plain: the owner's handle, holding no reference
    int32_t animation = 0;   // plain
    bool ownerFlag = false;  // plain: the owner's, not read here
    bool streaking = false;  // plain
    const Vec3f* offsetSrc = nullptr;  // pair (drawing passes the zero vector)
    Vec3f* offsetDst = nullptr;
    const RGBAf* tintSrc = nullptr;  // pair: the owner's colour
    RGBAf* tintDst = nullptr;
    bool useTint = false;  // plain
    bool changed = false;  // plain
    // Plain pointers to the owner's slot count, bit sets (one bit a slot,
    // 32 a word) and particle array.
    const int32_t* slotCount = nullptr;
    uint32_t* updatedBits = nullptr;
    uint32_t* reframedBits = nullptr;
    const uint32_t* liveBits = nullptr;
    const Particle* particles = nullptr;
  };

  explicit ParticleList2d(Base::Data* data = nullptr) : ParticleList(data) {}
  ~ParticleList2d() override;

  // Frame 0 of sub-animation 0 of the record's animation, or none.
  void cacheTexture();
  // The slots (made at the first call, at the owner's count then), the
  // live bits, and the particles whose updated or re-framed bit is set;
  // those bits are cleared in the owner's sets.
  void cacheParticles();
  // The world matrix, then one particle draw when particles are live.
  void _submitEnter(gfxRenderer* renderer, gfxSubmitter* submitter) override;

  Data* getParticleData() const { return static_cast<Data*>(m_data); }
  int32_t getTextureId() const { return s_textureId(m_texture.get()); }
  int32_t getSlotCount() const { return m_slotCount; }
  int32_t getLiveCount() const { return m_liveCount; }
  const Cached* getCache() const { return m_cache; }
  bool isLive(int32_t slot) const {
    return slot >= 0 && slot < m_slotCount && (m_liveBits[slot >> 5] >> (slot & 31) & 1u) != 0;
  }
  // The record's tint, when it says to use it, else null.
  const RGBAf* getTint() const { return m_tint; }
  // Words of a bit set of n slots.
  static int32_t s_bitWords(int32_t n) { return n / 32 + 1; }

  ClassPtr<gfxAssetTexture2d> m_texture;
  bool m_filter = true;
  bool m_wrapU = false;
  bool m_wrapV = false;

private:
  int32_t m_slotCount = 0;
  int32_t m_liveCount = 0;
  uint32_t* m_liveBits = nullptr;  // GFX_SGR_
  Cached* m_cache = nullptr;       // GFX_SGR_
  const RGBAf* m_tint = nullptr;
};

}  // namespace sg
