// The particle list node: the transform node that carries one particle
// emitter instance's particles into the scene. It owns the particle sprite,
// the render records of every particle slot and the three bit sets that say
// which slots are live, which moved and which changed frame; the emitter
// writes them directly and the render side copies what changed at each sync.
#pragma once

#include <cstdint>

#include "engine/scene/enSceneXform.h"
#include "gfx/gfxTypes.h"
#include "gfx/sg/sgParticleList.h"
#include "gfx/sprite/gfxSprite.h"
#include "math/Rectf.h"
#include "platform/file/File.h"

class enParticleList2d : public enSceneXform {
  HX_CLASS(enParticleList2d)
public:
  // A particle's render record, as the render side reads it: position,
  // previous position (the render side's `velocity` field: the streak's
  // start), scale (`size`), rotation in degrees, colour with alpha, the
  // sub-animation and frame, and a flag word (`user`).
  typedef sg::ParticleList2d::Particle Record;
  // Record flag: the position is still in node space.
  enum : int32_t { RECORD_LOCAL_POSITION = 1 };

  // One bit a record, (count / 32 + 1) words; record i is bit i % 32 of word i / 32.
  struct BitSet {
    uint32_t* words;
    bool test(int32_t i) const { return (words[i >> 5] >> (i & 31) & 1u) != 0; }
    void set(int32_t i) { words[i >> 5] |= 1u << (i & 31); }
    void clear(int32_t i) { words[i >> 5] &= ~(1u << (i & 31)); }
  };
  static int32_t s_bitWords(int32_t count) { return count / 32 + 1; }

  enParticleList2d();
  ~enParticleList2d() override;

  // Loads the particle sprite (a ".spr" file, any case, or an image with its
  // alpha image) and selects the animation; false, logged when the
  // animation has no sub-animations, a sub-animation has no frames or the
  // render data cannot be made. The sprite stays loaded after a later failure.
  bool setupSprite(HX_FILE_REF sprite, HX_FILE_REF alpha, const char* anim);
  // Allocates the three bit sets and count render records (once) and hands
  // them to the render data; false when an allocation fails or count is
  // negative.
  bool initParticleData(int count);
  // Grows r by the extent of every live particle (r is not reset).
  void getTotalRect(Rectf& r) const;

  sg::ParticleList2d::Data* getParticleData() const { return static_cast<sg::ParticleList2d::Data*>(m_sgData); }
  int32_t getRecordCount() const { return m_recordCount; }
  Record* getRecords() const { return m_records; }
  BitSet* getAliveSet() const { return m_alive; }
  BitSet* getUpdatedSet() const { return m_updated; }
  BitSet* getSpriteChangedSet() const { return m_spriteChanged; }
  gfxSprite* getSprite() const { return m_sprite.get(); }

  // Frees the sets and records, releases the sprite, then the node's destroy.
  void destroy() override;
  bool _onNewAncestor(objNode* ancestor) override;
  sg::Base::Data* _allocSgData() override;
  void _mapSgData() override;
  // The transform node's world update; then, unless the list is
  // position-relative, every live record still in node space is moved to
  // world space once and its flag cleared.
  void _updateWsXform() override;

  gfx::BlendMode m_blend;
  Vec3f m_emitterWsPosition;

private:
  void _freeParticleData();
  void _releaseSprite();
  void _logError(const char* what) const;
  // Whether the render data says position-relative.
  bool _isPosRelative() const;

  int32_t m_recordCount;
  BitSet* m_updated;
  BitSet* m_spriteChanged;
  BitSet* m_alive;
  Record* m_records;
  AssetPtr<gfxSprite> m_sprite;
};
