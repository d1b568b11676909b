// The particle emitter: its values and rule slots, and the instance's set-up,
// start, fixed or per-frame steps, spawning, particle steps and animation.
// Draws follow the order written here; that order fixes which random numbers
// each quantity receives, so a seed replays the same particles.
#include "engine/effect/eiParticle2dEmitter.h"

#include <cmath>
#include <cstring>

#include "engine/effect/per_color.h"
#include "engine/effect/per_kinetics.h"
#include "engine/effect/per_placement.h"
#include "engine/effect/per_rotation.h"
#include "engine/effect/per_scale.h"
#include "gfx/gfxInterface.h"
#include "math/Math.h"
#include "platform/log/logServer.h"

namespace {
// Turns the values and optional rule objects of an emitter into moving, animated records of an
// enParticleList2d scene. _setup draws the counts and allocates, start places the emitter and
// makes the first particles, and _update cuts frame time into steps for _updateEmitter, which
// moves the emitter, ages the living particles and then spawns new ones. A particle and its render
// record share one index, and the alive, updated and sprite-changed sets of the list use that
// index too. Where a rule slot is empty, the code here supplies a default. start and _update take
// a null m_particles to mean that set-up has not succeeded.
const float c_sprite_fpsMinMax_d[2] = {-1.0f, -1.0f};
// These bounds matter only once "Emitter_LifespanInfinite" is turned off; with its default of
// true, _setup stores -1 and draws nothing.
const float c_emitter_lifespanMinMax_d[2] = {1.0f, 1.0f};
const int32_t c_parts_maxCountMinMax_d[2] = {1, 1};
const int32_t c_parts_startCountMinMax_d[2] = {1, 1};
// Spawns one step may make while particles are retired as soon as they are
// born (a lifespan of 0 or less): beyond it the rest of the step is dropped.
const int kMaxSpawnsAStep = 65536;
// Fixed steps one frame may run; a "FrameRate" that asks for more drops the
// rest of the frame's time rather than stalling the frame.
const int kMaxStepsAFrame = 1000;
}  // namespace

// ---------------------------------------------------------------------------
// Registration

HX_CLASS_IMPL(eiParticle2dEmitter, eiScene) {
  // name                           member                 default / converter
  REG_VALUE("FrameRate",                  m_frameRate,           -1.0f);
  // The files go through _setSprite instead of being stored directly, so that m_spriteRef is
  // rebuilt together with the file pair.
  REG_FILE_SET("Sprite",                  m_sprite,              &eiParticle2dEmitter::_setSprite);
  REG_VALUE("Sprite_Anim",                m_spriteAnim);
  REG_VALUE("Sprite_AnimLoop",            m_spriteAnimLoop,      true);
  REG_VALUE("Sprite_AnimReverse",         m_spriteAnimReverse,   false);
  REG_VALUE("Sprite_FrameRandom",         m_spriteFrameRandom,   false);
  REG_CUSTOM("Sprite_BlendMode",          m_blendMode,           gfx::cvt_BlendMode, &gfx::DefaultBlendMode);
  // A -1 at either end means that no range is given, and _drawFrameDuration then takes the
  // sprite's own rate.
  REG_VALUE("Sprite_FpsMinMax",           m_spriteFpsMinMax,     c_sprite_fpsMinMax_d);
  REG_VALUE("Sprite_FpsVel",              m_spriteFpsVel,        false);
  REG_VALUE("Sprite_FpsVariable",         m_spriteFpsVariable,   false);
  REG_VALUE("Emitter_LifespanMinMax",     m_lifespanMinMax,      c_emitter_lifespanMinMax_d);
  REG_VALUE("Emitter_LifespanInfinite",   m_lifespanInfinite,    true);
  REG_VALUE("Emitter_ColorRelative",      m_colorRelative,       false);
  REG_VALUE("Particle_MaxCountMinMax",    m_maxCountMinMax,      c_parts_maxCountMinMax_d);
  REG_VALUE("Particle_StartCountMinMax",  m_startCountMinMax,    c_parts_startCountMinMax_d);
  REG_VALUE("Particle_HistoryCount",      m_historyCount,        0);
  REG_VALUE("Particle_PosRelative",       m_posRelative,         false);
  REG_VALUE("Particle_Streaking",         m_streaking,           false);
  REG_CHILD_FILTER("ParticleEmitterRules", CHILD_FILTER_ALLOW);
  REG_CHILD_FILTER("eiParticle2dEmitter", CHILD_FILTER_ALLOW);
  // A rule slot may stay null, and the uses below test for that. New code that calls a rule has to
  // do the same.
  REG_CHILD_MAP(nullptr, m_flow);
  REG_CHILD_MAP(nullptr, m_emPlacement);
  REG_CHILD_MAP(nullptr, m_partPlacement);
  REG_CHILD_MAP(nullptr, m_color);
  REG_CHILD_MAP(nullptr, m_scale);
  REG_CHILD_MAP(nullptr, m_rotation);
  REG_CHILD_MAP(nullptr, m_partKinetics);
  REG_CHILD_MAP(nullptr, m_emKinetics);
}
HX_CLASS_IMPL_EX(eiParticle2dEmitter::Instance, "Instance", &eiParticle2dEmitter::s_typeInfo,
                 &eiScene::Instance::s_typeInfo, HX_ALLOC, 0) {}
HX_CLASS_IMPL_EX(ParticleEmitterRules, "ParticleEmitterRules", nullptr, &objTree::s_typeInfo, HX_NO_ALLOC,
                 CLASS_FLAG_NOT_SAVED) {}
HX_CLASS_IMPL_EX(ParticleEmitterGroup, "ParticleEmitterGroup", nullptr, &ParticleEmitterRules::s_typeInfo,
                 HX_NO_ALLOC, CLASS_FLAG_NOT_SAVED) {}

// Callers pass the bounds in either order: _setup gives minimum then maximum, while the sprite
// set-up gives the last index first and 0 second.
int32_t perDrawInt(int32_t a, int32_t b, RandomState& state) { return Math::random(int(a), int(b), state); }

// ---------------------------------------------------------------------------
// eiParticle2dEmitter

eiParticle2dEmitter::eiParticle2dEmitter()
    : m_frameRate(-1.0f),
      m_sprite{kNoFile, kNoFile},
      m_spriteAnim(nullptr),
      m_spriteAnimLoop(true),
      m_spriteAnimReverse(false),
      m_spriteFrameRandom(false),
      m_spriteFpsMinMax{-1.0f, -1.0f},
      m_spriteFpsVel(false),
      m_spriteFpsVariable(false),
      m_blendMode(gfx::DefaultBlendMode),
      m_lifespanMinMax{1.0f, 1.0f},
      m_lifespanInfinite(true),
      m_colorRelative(false),
      m_startCountMinMax{1, 1},
      m_maxCountMinMax{1, 1},
      m_historyCount(0),
      m_posRelative(false),
      m_streaking(false),
      m_flow(nullptr),
      m_emPlacement(nullptr),
      m_partPlacement(nullptr),
      m_color(nullptr),
      m_scale(nullptr),
      m_rotation(nullptr),
      m_partKinetics(nullptr),
      m_emKinetics(nullptr) {}

eiParticle2dEmitter::~eiParticle2dEmitter() {
  // The emitter owns the animation name, and it must be freed in the heap it came from, MEM_MAIN.
  MemoryManager::Free(MEM_MAIN, m_spriteAnim);
  if (!m_spriteRef.isEmpty()) gfxInterface::releaseSprite(&m_spriteRef);
}

bool eiParticle2dEmitter::_setSprite(const HX_FILE_REF* files) {
  m_sprite[0] = files ? files[0] : kNoFile;
  m_sprite[1] = files ? files[1] : kNoFile;
  // The old reference is let go before createSpriteFromFiles writes to the same variable, or it
  // would be lost without a release. If the creation then fails, the previous sprite is gone as
  // well and the caller gets false.
  if (!m_spriteRef.isEmpty()) gfxInterface::releaseSprite(&m_spriteRef);
  return gfxInterface::createSpriteFromFiles(m_sprite[0], m_sprite[1], &m_spriteRef);
}

// The scene is made as an enParticleList2d because getList accepts nothing else; with another
// class _setup would fail.
enScene* eiParticle2dEmitter::_createScene() const {
  enParticleList2d* list = new enParticleList2d;
  list->_setName(getName());
  return list;
}

// ---------------------------------------------------------------------------
// Instance: set-up and start

eiParticle2dEmitter::Instance::Instance()
    : m_emitterMatrix(Mat4x4f::Identity),
      m_stepInterval(0.0f),
      m_stepAccumulator(0.0f),
      m_time(0.0f),
      m_lifespan(-1.0f),
      m_emitterPosition(Vec3f::Zero),
      m_emitterWsPosition(Vec3f::Zero),
      m_prevEmitterWsPosition(Vec3f::Zero),
      m_emitterVelocity(Vec3f::Zero),
      m_emitterAcceleration(Vec3f::Zero),
      m_emitterDrag(0.0f),
      m_emitterDeviationDelay(0.0f),
      m_startCount(1),
      m_maxCount(1),
      m_capacity(0),
      m_liveCount(0),
      m_spawnInterval(-1.0f),
      m_lastSpawnTime(0.0f),
      m_updated(nullptr),
      m_spriteChanged(nullptr),
      m_alive(nullptr),
      m_records(nullptr),
      m_particles(nullptr) {}

eiParticle2dEmitter::Instance::~Instance() {
  m_spawnRateVar = nullptr;
  MemoryManager::Free(MEM_GFX_SGR, m_particles);
}

// m_particles is set to null after the free, so that the destructor, which frees it too, does not
// release the same block twice. With no block left, a late _update ends in finish() instead of
// touching the list.
void eiParticle2dEmitter::Instance::destroy() {
  m_spawnRateVar = nullptr;
  MemoryManager::Free(MEM_GFX_SGR, m_particles);
  m_particles = nullptr;
  m_capacity = 0;
  eiScene::Instance::destroy();
}

// The result is null when the created scene is gone or is of another class, so callers test it
// before use.
enParticleList2d* eiParticle2dEmitter::Instance::getList() const {
  enScene* s = m_createdScene.get();
  return (s && hxNodeIsA(s, &enParticleList2d::s_typeInfo)) ? static_cast<enParticleList2d*>(s) : nullptr;
}

enScene* eiParticle2dEmitter::Instance::_getTargetScene() const {
  return (m_target && hxNodeIsA(m_target, &enScene::s_typeInfo)) ? static_cast<enScene*>(m_target) : nullptr;
}

Vec3f eiParticle2dEmitter::Instance::_toWorld(const Vec3f& p) const {
  Vec3f r = m_emitterMatrix.transformPoint(p);
  // A matrix with a projective part needs the division by w: a transformed point (4, 6, 0) with w
  // = 2 becomes (2, 3, 0). A w of 1 needs no division, and a w of 0 is left out to avoid dividing
  // by zero.
  const float w = m_emitterMatrix.m[15];
  if (w != 1.0f && w != 0.0f) r = r / w;
  return r;
}

bool eiParticle2dEmitter::Instance::_setup() {
  if (!eiScene::Instance::_setup()) return false;
  enParticleList2d* list = getList();
  if (!list) return false;
  const eiParticle2dEmitter* e = getEmitter();
  if (!list->setupSprite(e->m_sprite[0], e->m_sprite[1], e->m_spriteAnim)) return false;
  sg::ParticleList2d::Data* d = list->getParticleData();
  list->m_blend = e->m_blendMode;
  d->ownerFlag = e->m_posRelative;
  d->streaking = e->m_streaking;
  // Positions that are not relative to the emitter use the identity as their world matrix, which
  // leaves them unchanged. The list keeps a pointer, so the matrix must outlive it, as this static
  // one does.
  if (!e->m_posRelative) d->worldSrc = &Mat4x4f::Identity;
  d->useTint = e->m_colorRelative;

  RandomState& random = getRandomState();
  m_stepAccumulator = 0.0f;
  m_time = 0.0f;
  // A rate of -1 is kept as -1 and means one step per frame. A rate of 30 gives a step of 1/30 s,
  // and a rate of 0 gives infinity, which _update never reaches.
  m_stepInterval = e->m_frameRate == -1.0f ? -1.0f : 1.0f / e->m_frameRate;
  // An infinite lifespan takes no random number, so switching that value also shifts the draws for
  // the counts below.
  m_lifespan = e->m_lifespanInfinite ? -1.0f : Math::random(e->m_lifespanMinMax[0], e->m_lifespanMinMax[1], random);
  m_liveCount = 0;
  m_maxCount = perDrawInt(e->m_maxCountMinMax[0], e->m_maxCountMinMax[1], random);
  m_startCount = perDrawInt(e->m_startCountMinMax[0], e->m_startCountMinMax[1], random);
  // Counts come from data: negative ones count as none, and more records
  // than the list can take refuse the set-up.
  if (m_maxCount < 0) m_maxCount = 0;
  if (m_startCount < 0) m_startCount = 0;
  // A start count drawn above the maximum is cut: 8 with a maximum of 5 starts 5. start() can
  // therefore find a free slot for each of its particles.
  if (m_startCount > m_maxCount) m_startCount = m_maxCount;
  const int64_t history = e->m_historyCount < 0 ? 0 : e->m_historyCount;
  // The product is worked out in 64 bits because both factors come from data: 100000 particles
  // with a history of 99999 would need 10000000000 records, too many for 32 bits. A maximum of 50
  // with a history of 3 needs 200.
  const int64_t capacity = int64_t(m_maxCount) * (history + 1);
  if (capacity > kMaxRecords) {
    TW_LOG_ERROR("^R%lld particle records (maximum %d, history %d) "
                          "exceed %lld for [ ^Y%s^^ ]^^\f",
                          (long long)capacity, m_maxCount, e->m_historyCount, (long long)kMaxRecords, e->getName());
    return false;
  }
  m_capacity = int32_t(capacity);
  if (!list->initParticleData(m_capacity)) return false;
  // These pointers belong to the list and are taken only after initParticleData has run. If the
  // list ever rebuilt its arrays, they would have to be fetched again, as would the render
  // pointers set below.
  m_updated = list->getUpdatedSet();
  m_spriteChanged = list->getSpriteChangedSet();
  m_alive = list->getAliveSet();
  m_records = list->getRecords();
  // At least one entry is allocated, so an emitter with a maximum of 0 still gets a block that is
  // not null. Otherwise start and _update would take it for an instance that was never set up.
  const size_t bytes = sizeof(Particle) * size_t(m_capacity > 0 ? m_capacity : 1);
  m_particles = static_cast<Particle*>(MemoryManager::Alloc(MEM_GFX_SGR, bytes));
  if (!m_particles) return false;
  // The block is filled with zeros and no constructor runs, so Particle must stay a plain type for
  // which zero is a usable start value. It also leaves PARTICLE_SKIP clear.
  std::memset(static_cast<void*>(m_particles), 0, bytes);
  for (int32_t i = 0; i < m_capacity; ++i) {
    m_particles[i].index = uint32_t(i);
    m_particles[i].render = &m_records[i];
  }
  return true;
}

// The order matters: the target's matrix comes first because _toWorld uses it, then the placement
// rule may move the position, and only then is the world position worked out. The flow rule is set
// up last, and start() reads m_spawnInterval right after this call.
void eiParticle2dEmitter::Instance::_setupEmitter(const eiParticle2dEmitter* e, enParticleList2d* list) {
  RandomState& random = getRandomState();
  if (enScene* target = _getTargetScene()) target->copyWsXform(m_emitterMatrix);
  else m_emitterMatrix = Mat4x4f::Identity;
  m_emitterPosition = Vec3f::Zero;
  if (e->m_emPlacement) e->m_emPlacement->setupEmitter(e, this, random);
  list->setPosition(m_emitterPosition);
  m_emitterWsPosition = _toWorld(m_emitterPosition);
  // The previous position starts equal to the current one, so the first step does not see a jump
  // from the origin.
  m_prevEmitterWsPosition = m_emitterWsPosition;
  list->m_emitterWsPosition = m_emitterWsPosition;
  if (e->m_emKinetics) e->m_emKinetics->setupEmitter(e, this, random);
  m_lastSpawnTime = 0.0f;
  if (e->m_flow) e->m_flow->setupEmitter(e, this, random);
}

void eiParticle2dEmitter::Instance::start() {
  const eiParticle2dEmitter* e = getEmitter();
  enParticleList2d* list = getList();
  if (e && list && m_particles) {
    _setupEmitter(e, list);
    Particle* last = nullptr;
    // An interval of -1 means that spawning has no rhythm: the start particles are made together
    // and updated with a time of 0.
    if (m_spawnInterval == -1.0f) {
      for (int32_t i = 0; i < m_startCount; ++i) {
        last = _spawnParticle();
        if (last) _updateParticle(e, last, 0.0f);
      }
    } else if (m_startCount != 0) {
      // The clock stands at -interval x count: each start particle is born
      // one interval later and advanced by the time left to 0.
      float lead = m_spawnInterval * float(m_startCount - 1);
      // With an interval of 0.5 and 3 start particles, the clock goes from -1.5 to births at -1.0,
      // -0.5 and 0, advanced by 1.0, 0.5 and 0. The emitter then looks as if it had already been
      // running when it appears.
      for (int32_t i = 0; i < m_startCount; ++i) {
        m_time += m_spawnInterval;
        last = _spawnParticle();
        if (last) _updateParticle(e, last, lead);
        lead -= m_spawnInterval;
      }
    }
    if (last) list->getParticleData()->changed = true;
  }
  eiScene::Instance::start();
}

// ---------------------------------------------------------------------------
// Instance: steps

void eiParticle2dEmitter::Instance::_update(const DeltaTime& dt) {
  const eiParticle2dEmitter* e = getEmitter();
  enParticleList2d* list = getList();
  if (!e || !list || !m_particles) {
    finish(0.0f);
    return;
  }
  if (m_stepInterval > 0.0f) {
    // A time that is infinite or not a number is left out, because once added it would spoil the
    // accumulator for later frames too.
    if (std::isfinite(dt.step)) m_stepAccumulator += dt.step;
    const float step = m_stepInterval * dt.scale;
    // A paused window (scale 0) makes no step and keeps its time.
    if (!(step > 0.0f)) return;
    // With an interval of 0.1 and a scale of 0.5 the step is 0.05, so an accumulated 0.12 runs two
    // steps and keeps 0.02 for the next frame.
    for (int steps = 0; m_stepAccumulator >= step; ++steps) {
      if (steps == kMaxStepsAFrame) {
        // An absurd rate from data: the rest of this frame's time is dropped.
        m_stepAccumulator = 0.0f;
        break;
      }
      m_stepAccumulator -= step;
      // A false result means that the emitter has ended. The remaining steps of this frame are
      // given up, since finish() closes the instance.
      if (!_updateEmitter(e, list, step)) {
        finish(0.0f);
        return;
      }
      list->getParticleData()->changed = true;
    }
  } else if (m_stepInterval == -1.0f) {
    if (!_updateEmitter(e, list, dt.step)) {
      finish(0.0f);
      return;
    }
    list->getParticleData()->changed = true;
  }
  // Any other interval (a "FrameRate" of 0, negative or not a number) never steps.
}

bool eiParticle2dEmitter::Instance::_updateEmitter(const eiParticle2dEmitter* e, enParticleList2d* list, float s) {
  RandomState& random = getRandomState();
  // This must be read before the list's position is overwritten below; the difference between the
  // two is the emitter's movement in this step.
  m_prevEmitterWsPosition = list->m_emitterWsPosition;
  m_time += s;
  if (enScene* target = _getTargetScene()) target->copyWsXform(m_emitterMatrix);
  // Past its lifespan the emitter is no longer moved by its kinetics, but it still follows its
  // target while the last particles fade. At a time exactly equal to the lifespan it is moved once
  // more, although spawning has already ended.
  const bool lives = m_lifespan == -1.0f || m_time <= m_lifespan;
  if (lives && e->m_emKinetics) e->m_emKinetics->updateEmitter(e, this, s, random);
  list->setPosition(m_emitterPosition);
  m_emitterWsPosition = _toWorld(m_emitterPosition);
  list->m_emitterWsPosition = m_emitterWsPosition;
  // _updateParticle may retire the entry it is given, but slots do not move, so the loop can carry
  // on with the next index.
  for (int32_t i = 0; i < m_capacity; ++i) {
    if (m_alive->test(i) && !(m_particles[i].flags & PARTICLE_SKIP)) _updateParticle(e, &m_particles[i], s);
  }
  // After the end nothing more is spawned and the instance waits for the living particles to die.
  // If the flow rule gives particles an infinite life, waiting would have no end, so false is
  // returned at once. Without a flow rule the instance keeps running until the count reaches 0.
  if ((m_lifespan != -1.0f && m_lifespan <= m_time) || isStopped()) {
    if (m_liveCount == 0) return false;
    if (!e->m_flow) return true;
    return !e->m_flow->isLifespanInfinite();
  }
  // Spawning comes after the update loop, so that a new particle is not advanced twice in the step
  // of its birth.
  _spawnNewParticles(e, s);
  return true;
}

void eiParticle2dEmitter::Instance::_spawnNewParticles(const eiParticle2dEmitter* e, float s) {
  RandomState& random = getRandomState();
  // The flow rule runs first, since it may change m_spawnInterval, which the tests below read.
  if (e->m_flow) e->m_flow->updateEmitter(e, this, s, random);
  if (m_liveCount < m_maxCount && m_spawnInterval > 0.0f) {
    // The elapsed time is copied before the loop because _spawnParticle sets m_lastSpawnTime to
    // the current time. With an interval of 0.1 and 0.35 elapsed, three particles are made in this
    // step.
    float elapsed = m_time - m_lastSpawnTime;
    int32_t n = m_liveCount;
    int spawns = 0;
    while (elapsed >= m_spawnInterval && n < m_maxCount && m_spawnInterval > 0.0f && spawns++ < kMaxSpawnsAStep) {
      Particle* p = _spawnParticle();
      ++n;
      // The interval that led to this spawn is kept, as the flow rule may set another one for the
      // next. From 0.35 with an interval of 0.1 that then becomes 0.2, first 0.1 and then 0.2 is
      // taken off: two spawns.
      const float noted = m_spawnInterval;
      if (e->m_flow) e->m_flow->updateEmitter(e, this, s, random);
      // A particle that is retired at birth gives its place back, so n may never reach the
      // maximum. The count of spawns is what ends the loop in that case.
      if (p && !_updateParticle(e, p, s)) --n;
      elapsed -= noted;
    }
  } else if (m_spawnInterval == 0.0f) {
    // While the interval is 0 nothing is spawned and the spawn clock moves along, so that a later
    // positive interval does not make up for the pause with a burst.
    m_lastSpawnTime = m_time;
  }
}

eiParticle2dEmitter::Instance::Particle* eiParticle2dEmitter::Instance::_spawnParticle() {
  if (m_liveCount >= m_maxCount) return nullptr;
  const eiParticle2dEmitter* e = getEmitter();
  int32_t index = -1;
  // The lowest free slot is taken, and only the first m_maxCount slots are searched. The capacity
  // beyond them exists because of the history count and never holds a living particle.
  for (int32_t i = 0; i < m_maxCount; ++i) {
    if (!m_alive->test(i)) {
      index = i;
      break;
    }
  }
  if (index < 0) return nullptr;
  // The alive bit and m_liveCount must change together; _retire is the counterpart that undoes
  // both.
  m_alive->set(index);
  m_spriteChanged->set(index);
  m_updated->set(index);
  ++m_liveCount;
  Particle* p = &m_particles[index];
  enParticleList2d::Record* r = p->render;
  m_lastSpawnTime = m_time;
  RandomState& random = getRandomState();
  _setupParticleSprite(e, getList(), p);
  if (e->m_flow) {
    e->m_flow->setupParticle(e, this, p, random);
  } else {
    // Without a flow rule a particle lives as long as the emitter and does
    // not fade.
    p->birthTime = m_time;
    // The lifespan can serve directly as a time of death because _setup starts the clock at 0. An
    // infinite one arrives as -1, which _updateParticle reads as never dying.
    p->deathTime = m_lifespan;
    p->fadeInEnd = p->birthTime;
    p->fadeOutStart = p->deathTime;
  }
  if (e->m_partPlacement) {
    e->m_partPlacement->setupParticle(e, this, p, random);
  } else {
    r->position = Vec3f::Zero;
    p->placementRadius = Vec3f::Zero;
  }
  r->velocity = r->position;  // the previous position
  if (e->m_posRelative) r->user &= ~enParticleList2d::RECORD_LOCAL_POSITION;
  else r->user |= enParticleList2d::RECORD_LOCAL_POSITION;
  if (e->m_partKinetics) e->m_partKinetics->setupParticle(e, this, p, random);
  if (e->m_scale) e->m_scale->setupParticle(e, this, p, random);
  else r->size = 1.0f;
  if (e->m_rotation) e->m_rotation->setupParticle(e, this, p, random);
  else r->rotation = 0.0f;
  // White; a colour rule (a placeholder) changes nothing of it.
  r->colour = RGBAf{1.0f, 1.0f, 1.0f, 0.0f};
  // The alpha of 0 set above hides the particle until _updateParticle works out its fade. A
  // particle whose birth time still lies ahead therefore stays invisible.
  if (e->m_color) e->m_color->setupParticle(e, this, p, random);
  // Slots are reused, so a skip flag left by an earlier particle is cleared; otherwise the update
  // loop would pass over the new one.
  p->flags &= (uint8_t)~PARTICLE_SKIP;
  p->spare[0] = -1;
  p->spare[1] = 0;
  return p;
}

float eiParticle2dEmitter::Instance::_drawFrameDuration(const eiParticle2dEmitter* e) {
  const enParticleList2d* list = getList();
  const gfxSprite* sprite = list ? list->getSprite() : nullptr;
  const int anim = list && list->getParticleData() ? list->getParticleData()->animation : 0;
  float rate;
  // The sprite's own rate is looked up without taking a random number; only a complete range draws
  // one.
  if (e->m_spriteFpsMinMax[0] == -1.0f || e->m_spriteFpsMinMax[1] == -1.0f)
    rate = sprite ? sprite->getFrameRate(anim) : 0.0f;
  else
    rate = Math::random(e->m_spriteFpsMinMax[0], e->m_spriteFpsMinMax[1], getRandomState());
  // A rate of 0 becomes -1, which _updateParticleSprite takes as a still image, and avoids a
  // division by zero. A rate of 25 gives 0.04 s per frame.
  return rate == 0.0f ? -1.0f : 1.0f / rate;
}

void eiParticle2dEmitter::Instance::_setupParticleSprite(const eiParticle2dEmitter* e, enParticleList2d* list,
                                                         Particle* p) {
  RandomState& random = getRandomState();
  const gfxSprite* sprite = list ? list->getSprite() : nullptr;
  const int anim = list && list->getParticleData() ? list->getParticleData()->animation : 0;
  const int subs = sprite ? sprite->getSubAnimCount(anim) : 0;
  p->render->sub = perDrawInt(subs - 1, 0, random);
  // The number of frames depends on the sub-animation drawn just before, so these two lines cannot
  // change places.
  p->frameCount = sprite ? sprite->getFrameCount(anim, p->render->sub) : 0;
  p->render->frame = e->m_spriteFrameRandom ? perDrawInt(p->frameCount - 1, 0, random) : 0;
  p->frameTime = 0.0f;
  p->frameDuration = _drawFrameDuration(e);
  m_spriteChanged->set(int32_t(p->index));
}

// Call this once for a living particle: a second call would lower m_liveCount again while the
// alive bit is already clear. The particle's data stays in place until the slot is reused, so only
// the bits tell whether it counts.
void eiParticle2dEmitter::Instance::_retire(Particle* p) {
  const int32_t i = int32_t(p->index);
  m_alive->clear(i);
  m_spriteChanged->clear(i);
  m_updated->clear(i);
  --m_liveCount;
}

bool eiParticle2dEmitter::Instance::_updateParticle(const eiParticle2dEmitter* e, Particle* p, float s) {
  // A particle that is not yet born keeps its slot and is reported as living, with no rule applied
  // to it.
  if (m_time < p->birthTime) return true;
  enParticleList2d::Record* r = p->render;
  RandomState& random = getRandomState();
  // The record's velocity field holds the previous position, so it is saved before the kinetics
  // rule can move the particle.
  r->velocity = r->position;
  bool lives;
  // A flow rule decides alone about life and death. The default for an empty slot also ends the
  // particles when the instance is stopped, which lets _updateEmitter reach a count of 0.
  if (e->m_flow) lives = e->m_flow->updateParticle(e, this, p, s, random);
  else lives = (p->deathTime == -1.0f || m_time < p->deathTime) && !isStopped();
  if (!lives) {
    _retire(p);
    return false;
  }
  _updateParticleSprite(e, p, s);
  if (e->m_scale) e->m_scale->updateParticle(e, this, p, s, random);
  if (e->m_partKinetics) e->m_partKinetics->updateParticle(e, this, p, s, random);
  if (e->m_rotation) e->m_rotation->updateParticle(e, this, p, s, random);
  if (e->m_color) e->m_color->updateParticle(e, this, p, s, random);
  float alpha;
  // Born at 1.0 with a fade-in until 1.5, a particle has alpha 0.5 at 1.25. The divisor is above 0
  // here, because the time is not before the birth and still before the end of the fade-in.
  if (m_time < p->fadeInEnd) alpha = (m_time - p->birthTime) / (p->fadeInEnd - p->birthTime);
  else if (p->deathTime == -1.0f || m_time < p->fadeOutStart) alpha = 1.0f;
  else alpha = 1.0f - (m_time - p->fadeOutStart) / (p->deathTime - p->fadeOutStart);
  // The alpha is written after the colour rule, so the fade replaces whatever alpha that rule may
  // have set.
  r->colour.a = alpha;
  m_updated->set(int32_t(p->index));
  return true;
}

void eiParticle2dEmitter::Instance::_updateParticleSprite(const eiParticle2dEmitter* e, Particle* p, float s) {
  if (p->frameDuration == -1.0f) return;
  enParticleList2d::Record* r = p->render;
  p->frameTime += s;
  const int32_t before = r->frame;
  float step = p->frameDuration;
  // The animation can follow the speed: a frame duration of 0.1 at speed 2 gives steps of 0.05. A
  // particle at rest keeps its frame, which also avoids a division by zero.
  if (e->m_spriteFpsVel) {
    const float speed = p->velocity.length();
    if (speed == 0.0f) return;
    step = p->frameDuration / speed;
  }
  // A step that is not a positive number never advances (bad rates from data).
  if (!(step > 0.0f) || !std::isfinite(step) || !std::isfinite(p->frameTime)) return;
  int64_t frames;
  // Up to 64 steps are taken off one by one: with a step of 0.5, a time of 1.75 gives 3 frames and
  // leaves 0.25. Longer times are divided, so one update cannot loop for very long.
  if (p->frameTime < step * 64.0f) {
    frames = 0;
    while (p->frameTime >= step) {
      p->frameTime -= step;
      ++frames;
    }
  } else {
    // Many frames at once (huge or speed-scaled rates): the same count, worked out.
    const double n = std::floor(double(p->frameTime) / double(step));
    p->frameTime = float(double(p->frameTime) - n * double(step));
    // Rounding back to float can leave a remainder as large as a whole step. It is taken off so
    // that the stored time stays below one step.
    if (p->frameTime >= step) {
      p->frameTime -= step;
    }
    // The limit lies below the largest 64-bit value, so the conversion is defined and adding the
    // current frame or changing the sign cannot overflow.
    frames = n > 4.0e18 ? int64_t(4.0e18) : int64_t(n);
  }
  const int32_t count = p->frameCount;
  int64_t frame = r->frame;
  frame += e->m_spriteAnimReverse ? -frames : frames;
  if (!e->m_spriteAnimLoop) {
    // Without a loop the animation stops at its last frame, or at frame 0 when reversed. The upper
    // limit is applied first, so a sprite with no frames goes to -1 and is then lifted to 0.
    if (frame > count - 1) frame = count - 1;
    if (frame < 0) frame = 0;
  } else {
    // With a variable rate a new duration is drawn only when the animation passes an end, so the
    // speed stays even within one round.
    if (e->m_spriteFpsVariable && (frame < 0 || frame > count - 1)) p->frameDuration = _drawFrameDuration(e);
    if (count == 0) frame = 0;
    else {
      frame %= count;
      // The remainder of a negative number is negative in C++: going back 3 from frame 1 of 4
      // gives -2, and adding 4 makes it frame 2.
      if (frame < 0) frame += count;
    }
  }
  r->frame = int32_t(frame);
  // The sprite is marked only when the frame really differs, so a jump over exactly one full round
  // leaves the mark as it was.
  if (r->frame != before) m_spriteChanged->set(int32_t(p->index));
}
