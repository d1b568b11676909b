// Particle emitter colour rule.
#include "engine/effect/per_color.h"

// Registered without an allocator because both rule methods are pure virtual; only derived rules
// are created.
HX_CLASS_IMPL_EX(ParticleEmitterRules_ColorBase, "ParticleEmitterRules_ColorBase", nullptr,
                 &ParticleEmitterRules::s_typeInfo, HX_NO_ALLOC, CLASS_FLAG_NOT_SAVED) {}
HX_CLASS_IMPL(ParticleEmitterRules_Color, ParticleEmitterRules_ColorBase) {}
