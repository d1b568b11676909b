// The two-dimensional particle emitter: a scene effect item that creates a
// particle list node under the effect's target and throws sprite particles
// into it. The item holds the data (sprite, animation, lifespans, counts,
// flags) and up to eight rule children that place, flow, move, turn, scale
// and colour (see per_*.h); its instance runs the emitter clock, the spawn
// schedule and every particle. All draws come from the playing effect's
// random state, in a fixed order, so a seed replays the same particles.
#pragma once

#include <cstdint>

#include "engine/effect/eiScene.h"
#include "engine/scene/enParticleList2d.h"
#include "gfx/gfxTypes.h"
#include "math/Mat4x4f.h"
#include "math/Vec3f.h"
#include "platform/object/objVariable.h"

class ParticleEmitterRules_FlowBase;
class ParticleEmitterRules_EmPlacement;
class ParticleEmitterRules_PartPlacement;
class ParticleEmitterRules_ColorBase;
class ParticleEmitterRules_ScaleBase;
class ParticleEmitterRules_RotationBase;
class ParticleEmitterRules_PartKinetics;
class ParticleEmitterRules_EmKinetics;

// The base of every emitter rule; no values, not saved.
class ParticleEmitterRules : public objTree {
  HX_CLASS(ParticleEmitterRules)
public:
  ParticleEmitterRules() {}
};

// Registered for data that names it; nothing refers to it.
class ParticleEmitterGroup : public ParticleEmitterRules {
  HX_CLASS(ParticleEmitterGroup)
public:
  ParticleEmitterGroup() {}
};

class eiParticle2dEmitter : public eiScene {
  HX_CLASS(eiParticle2dEmitter)
public:
  // The most records an emitter takes (maximum count times history plus one).
  static constexpr int64_t kMaxRecords = 65536;

  class Instance : public eiScene::Instance {
    HX_CLASS(Instance)
  public:
    // The update-side state of one particle; record i pairs with render record i.
    struct Particle {
      uint32_t index;
      enParticleList2d::Record* render;
      int32_t frameCount;
      float frameDuration;  // seconds a frame; -1: no animation
      float frameTime;
      float birthTime;
      float deathTime;  // -1: never
      float fadeInEnd;
      float fadeOutStart;
      int32_t spare[2];  // -1 and 0 at spawn; read by nothing
      uint8_t flags;     // bit 0: skip (never set here)
      float scaleVelocity, scaleAcceleration, scaleDrag;
      float angularVelocity, angularAcceleration, angularDrag;
      Vec3f velocity, acceleration;
      float drag, deviationDelay;
      Vec3f placementRadius;
    };
    enum : uint8_t { PARTICLE_SKIP = 1 };

    Instance();
    ~Instance() override;

    bool _setup() override;
    void start() override;
    void _update(const DeltaTime& dt) override;
    float getDuration() const override { return m_lifespan; }
    void destroy() override;

    // The parts of a step, in the order the emitter runs them.
    void _setupEmitter(const eiParticle2dEmitter* emitter, enParticleList2d* list);
    bool _updateEmitter(const eiParticle2dEmitter* emitter, enParticleList2d* list, float seconds);
    void _spawnNewParticles(const eiParticle2dEmitter* emitter, float seconds);
    Particle* _spawnParticle();
    void _setupParticleSprite(const eiParticle2dEmitter* emitter, enParticleList2d* list, Particle* p);
    // False when the particle was retired.
    bool _updateParticle(const eiParticle2dEmitter* emitter, Particle* p, float seconds);
    void _updateParticleSprite(const eiParticle2dEmitter* emitter, Particle* p, float seconds);

    const eiParticle2dEmitter* getEmitter() const { return static_cast<const eiParticle2dEmitter*>(m_item); }
    enParticleList2d* getList() const;
    // The target as a scene node, or null.
    enScene* _getTargetScene() const;
    // A point through the emitter matrix (row vector; divided by m[15] when not 1).
    Vec3f _toWorld(const Vec3f& p) const;
    void _retire(Particle* p);
    // A frame rate drawn as the sprite set-up does (the animation's own
    // when either bound is -1); the frame duration it gives (-1 for rate 0).
    float _drawFrameDuration(const eiParticle2dEmitter* emitter);

    Mat4x4f m_emitterMatrix;
    float m_stepInterval;
    float m_stepAccumulator;
    float m_time;
    float m_lifespan;
    Vec3f m_emitterPosition;
    Vec3f m_emitterWsPosition;
    Vec3f m_prevEmitterWsPosition;
    Vec3f m_emitterVelocity;
    Vec3f m_emitterAcceleration;
    float m_emitterDrag;
    float m_emitterDeviationDelay;
    int32_t m_startCount;
    int32_t m_maxCount;
    int32_t m_capacity;
    int32_t m_liveCount;
    float m_spawnInterval;
    float m_lastSpawnTime;
    ClassPtr<objVariable> m_spawnRateVar;
    enParticleList2d::BitSet* m_updated;
    enParticleList2d::BitSet* m_spriteChanged;
    enParticleList2d::BitSet* m_alive;
    enParticleList2d::Record* m_records;
    Particle* m_particles;  // MEM_GFX_SGR, m_capacity records
  };

  eiParticle2dEmitter();
  ~eiParticle2dEmitter() override;

  EffectObject::Instance* _allocateInstance() const override { return new Instance; }
  // A particle list node named as the item.
  enScene* _createScene() const override;
  // The set function of "Sprite": stores both files and makes the emitter's
  // own sprite reference; false without a name for file [0] or a sprite.
  bool _setSprite(const HX_FILE_REF* files);

  float m_frameRate;                // "FrameRate"
  HX_FILE_REF m_sprite[2];          // "Sprite"
  char* m_spriteAnim;               // "Sprite_Anim"; owned
  bool m_spriteAnimLoop;            // "Sprite_AnimLoop"
  bool m_spriteAnimReverse;         // "Sprite_AnimReverse"
  bool m_spriteFrameRandom;         // "Sprite_FrameRandom"
  float m_spriteFpsMinMax[2];       // "Sprite_FpsMinMax"
  bool m_spriteFpsVel;              // "Sprite_FpsVel"
  bool m_spriteFpsVariable;         // "Sprite_FpsVariable"
  gfx::BlendMode m_blendMode;       // "Sprite_BlendMode"
  AssetPtr<gfxSprite> m_spriteRef;  // the emitter's own reference
  float m_lifespanMinMax[2];        // "Emitter_LifespanMinMax"
  bool m_lifespanInfinite;          // "Emitter_LifespanInfinite"
  bool m_colorRelative;             // "Emitter_ColorRelative"
  int32_t m_startCountMinMax[2];    // "Particle_StartCountMinMax"
  int32_t m_maxCountMinMax[2];      // "Particle_MaxCountMinMax"
  int32_t m_historyCount;           // "Particle_HistoryCount"
  bool m_posRelative;               // "Particle_PosRelative"
  bool m_streaking;                 // "Particle_Streaking"

  ParticleEmitterRules_FlowBase* m_flow;
  ParticleEmitterRules_EmPlacement* m_emPlacement;
  ParticleEmitterRules_PartPlacement* m_partPlacement;
  ParticleEmitterRules_ColorBase* m_color;
  ParticleEmitterRules_ScaleBase* m_scale;
  ParticleEmitterRules_RotationBase* m_rotation;
  ParticleEmitterRules_PartKinetics* m_partKinetics;
  ParticleEmitterRules_EmKinetics* m_emKinetics;
};

// A draw between two integers, both included, in either order: lo + r mod
// (hi - lo + 1); equal bounds give the value without a draw.
int32_t perDrawInt(int32_t a, int32_t b, RandomState& state);
