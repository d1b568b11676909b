// One emitter step over 10,000 live particles with the kinetics (velocity,
// gravity, drag), scale and rotation rules, beside a plain structure-of-
// arrays loop doing the same arithmetic on the same particles. Goal: under
// 100 ns a particle-step; the ratio to the anchor is printed as a counter.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "engine/effect/per_kinetics.h"
#include "engine/effect/per_rotation.h"
#include "engine/effect/per_scale.h"
#include "math/Math.h"
#include "platform/reflect/Namespace.h"

namespace {

// Used as the list's capacity, the spawn count and the divisor of the per-particle figures, so all
// three change together.
constexpr int kParticles = 10000;
constexpr float kStep = 1.0f / 30.0f;

// An emitter item with the three rules and an instance holding 10,000 live
// particles in its list node, made by hand (no sprite: no animation).
struct Emitter {
  // Builds the objects in order of need: the item and its rules, the list that supplies the record
  // storage, then the instance that points to both. The fixed seed restarts the random numbers, so
  // both benchmarks begin with the same particles.
  Emitter() {
    Namespace::initialize();
    mt_srand(5u, Math::mtState);
    item = new eiParticle2dEmitter;
    auto* kin = new ParticleEmitterRules_PartKinetics;
    const float vmin[3] = {-50.0f, -200.0f, 0.0f}, vmax[3] = {50.0f, -100.0f, 0.0f};
    for (int i = 0; i < 3; ++i) {
      kin->m_velocityMin[i] = vmin[i];
      kin->m_velocityMax[i] = vmax[i];
      // Equal minimum and maximum give every particle the same pull of 300 along y, against a
      // starting speed of -200 to -100. Drag aside, a particle that starts at -150 comes to rest
      // after half a second.
      kin->m_accelMin[i] = kin->m_accelMax[i] = i == 1 ? 300.0f : 0.0f;
    }
    kin->m_velocityDragMinMax[0] = 0.0001f;
    kin->m_velocityDragMinMax[1] = 0.0003f;
    auto* scale = new ParticleEmitterRules_Scale;
    scale->m_startMinMax[0] = 1.0f;
    scale->m_startMinMax[1] = 2.0f;
    scale->m_velocityMinMax[0] = 0.1f;
    scale->m_velocityMinMax[1] = 0.3f;
    scale->m_velocityDragMinMax[0] = scale->m_velocityDragMinMax[1] = -0.01f;
    auto* rot = new ParticleEmitterRules_Rotation;
    rot->m_startMinMax[1] = 360.0f;
    rot->m_velocityMinMax[0] = -90.0f;
    rot->m_velocityMinMax[1] = 90.0f;
    rot->m_velocityDragMinMax[0] = rot->m_velocityDragMinMax[1] = -0.0001f;
    item->_addChild(kin, nullptr);
    item->_addChild(scale, nullptr);
    item->_addChild(rot, nullptr);

    list = new enParticleList2d;
    list->initParticleData(kParticles);
    effect = new Effect::Instance;
    instance = new eiParticle2dEmitter::Instance;
    instance->m_item = item;
    instance->m_effect = effect;
    instance->m_createdScene = list;
    instance->m_maxCount = instance->m_capacity = kParticles;
    // These pointers lead into the list's own storage, so they are fetched after initParticleData
    // has sized it, and the list must outlive the instance.
    instance->m_alive = list->getAliveSet();
    instance->m_updated = list->getUpdatedSet();
    instance->m_spriteChanged = list->getSpriteChangedSet();
    instance->m_records = list->getRecords();
    // Sized once before data() is handed over; growing the vector later would leave m_particles
    // dangling.
    particles.resize(kParticles);
    instance->m_particles = particles.data();
    for (int i = 0; i < kParticles; ++i) {
      particles[i].index = uint32_t(i);
      // Particle i and record i belong together: motion state is in the particle, while position,
      // size and rotation are in the record.
      particles[i].render = &instance->m_records[i];
    }
    for (int i = 0; i < kParticles; ++i) instance->_spawnParticle();
  }
  // The vector owns the particles and the list is destroyed here, so the instance is parted from
  // both before it is deleted. It goes first because it also refers to the effect and the item.
  ~Emitter() {
    instance->m_particles = nullptr;
    instance->m_createdScene = nullptr;
    delete instance;
    delete effect;
    list->destroy();
    item->destroy();
  }
  eiParticle2dEmitter* item;
  enParticleList2d* list;
  Effect::Instance* effect;
  eiParticle2dEmitter::Instance* instance;
  std::vector<eiParticle2dEmitter::Instance::Particle> particles;
};

void BM_ParticleStep_Ours(benchmark::State& state) {
  Emitter e;
  // With fewer live particles, the time would still be divided by 10,000 and look better than it
  // is.
  if (e.instance->m_liveCount != kParticles) {
    state.SkipWithError("particles not spawned");
    return;
  }
  for (auto _ : state) {
    // Nothing is reset between iterations: each step goes on from where the last left the
    // particles.
    e.instance->_updateEmitter(e.item, e.list, kStep);
    benchmark::DoNotOptimize(e.instance->m_records[kParticles - 1].position);
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kParticles);
  // Rate and invert together give seconds per particle-step, which the library prints with a
  // prefix. 1000 iterations in 0.5 s are 10 million particle-steps, shown as 50n.
  state.counters["ns_per_particle_step"] =
      benchmark::Counter(double(state.iterations()) * kParticles, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// The same particles, the same rules' arithmetic, in plain arrays.
struct Soa {
  // Copies the particles as spawned, so it must be given an Emitter that has not been stepped yet.
  explicit Soa(const Emitter& e) {
    for (int i = 0; i < kParticles; ++i) {
      const auto& p = e.particles[i];
      const auto& r = *p.render;
      px.push_back(r.position.x), py.push_back(r.position.y), pz.push_back(r.position.z);
      vx.push_back(p.velocity.x), vy.push_back(p.velocity.y), vz.push_back(p.velocity.z);
      ax.push_back(p.acceleration.x), ay.push_back(p.acceleration.y), az.push_back(p.acceleration.z);
      drag.push_back(p.drag), scale.push_back(r.size), sv.push_back(p.scaleVelocity);
      sa.push_back(p.scaleAcceleration), sd.push_back(p.scaleDrag), rot.push_back(r.rotation);
      w.push_back(p.angularVelocity), wa.push_back(p.angularAcceleration), wd.push_back(p.angularDrag);
      alpha.push_back(1.0f);
    }
  }
  // Scale is advanced first because the drag and the spin below use the new scale. Positions and
  // angles then move by the already updated velocities.
  void step(float s) {
    // Unaliased arrays, so the compiler may vectorise the loop.
    float* __restrict PX = px.data(); float* __restrict PY = py.data(); float* __restrict PZ = pz.data();
    float* __restrict VX = vx.data(); float* __restrict VY = vy.data(); float* __restrict VZ = vz.data();
    const float* __restrict AX = ax.data(); const float* __restrict AY = ay.data();
    const float* __restrict AZ = az.data(); const float* __restrict DR = drag.data();
    float* __restrict SC = scale.data(); float* __restrict SV = sv.data();
    const float* __restrict SA = sa.data(); const float* __restrict SD = sd.data();
    float* __restrict RO = rot.data(); float* __restrict W = w.data();
    const float* __restrict WA = wa.data(); const float* __restrict WD = wd.data();
    float* __restrict AL = alpha.data();
    for (int i = 0; i < kParticles; ++i) {
      float v = SV[i];
      v = v + (SA[i] + v * (v * 0.5f) * SD[i]) * s;
      SV[i] = v;
      const float sc = SC[i] + v * s;
      SC[i] = sc;
      const float speed = std::sqrt(VX[i] * VX[i] + VY[i] * VY[i] + VZ[i] * VZ[i]);
      // Drag grows with scale and the square of speed, and f turns it into a factor on velocity.
      // With drag 0.0002, scale 1.5 and velocity (0, -100, 0), k is 1.5 and f is -0.015; with the
      // pull of 300, the new y velocity is -89.95. A particle at rest takes 0, which avoids
      // dividing by zero.
      const float k = DR[i] * sc * speed * speed * 0.5f;
      const float f = speed > 0.0f ? -k / speed : 0.0f;
      const float nx = VX[i] + (VX[i] * f + AX[i]) * s;
      const float ny = VY[i] + (VY[i] * f + AY[i]) * s;
      const float nz = VZ[i] + (VZ[i] * f + AZ[i]) * s;
      VX[i] = nx, VY[i] = ny, VZ[i] = nz;
      PX[i] += nx * s;
      PY[i] += ny * s;
      PZ[i] += nz * s;
      float om = W[i];
      om = om + (WA[i] + om * (om * 0.5f) * WD[i] * sc) * s;
      W[i] = om;
      RO[i] += om * s;
      AL[i] = 1.0f;
    }
  }
  std::vector<float> px, py, pz, vx, vy, vz, ax, ay, az, drag, scale, sv, sa, sd, rot, w, wa, wd, alpha;
};

void BM_ParticleStep_Anchor(benchmark::State& state) {
  // Needed only to supply the starting values; the loop below never steps it.
  Emitter e;
  Soa soa(e);
  for (auto _ : state) {
    soa.step(kStep);
    benchmark::DoNotOptimize(soa.px.data());
    // Makes the compiler treat the arrays as read after each step, so the stores cannot be
    // dropped.
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kParticles);
  state.counters["ns_per_particle_step"] =
      benchmark::Counter(double(state.iterations()) * kParticles, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// The time shown is for one step of all 10,000 particles, so the goal of 100 ns each corresponds
// to 1000 microseconds here.
BENCHMARK(BM_ParticleStep_Ours)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ParticleStep_Anchor)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
