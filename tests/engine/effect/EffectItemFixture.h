// The effect item fixture: the device-less sprite fixture with an effects
// factory, a particle sprite in the scratch folder, effects written as text
// and played on a node with a seed, frames run as a view would, and the live
// particle records of a list as text.
#pragma once

#include <string>

#include "../scene/SpriteNodeFixture.h"
#include "engine/effect/eiParticle2dEmitter.h"
#include "engine/scene/enSceneXform.h"
#include "platform/effect/EffectTarget.h"
#include "platform/effect/EffectsFactory.h"

class EffectItemFixture : public SpriteNodeFixture {
protected:
  void SetUp() override;
  void TearDown() override;

  // A transform node named name under the root (or parent) at position.
  enSceneXform* node(const char* name, const Vec3f& position = Vec3f::Zero, enScene* parent = nullptr);
  // Writes text as NAME.gvf in the scratch folder, maps it on target under
  // NAME and plays it with the engine generator seeded by seed.
  Effect::Instance* play(EffectTarget* target, const std::string& text, unsigned seed = 1, const char* name = "fx");
  // An effect of one emitter (dot.spr, animation "A": two sub-animations of
  // two frames at 10 a second) with body inside it.
  static std::string emitter(const std::string& body);
  // One frame: the root's update with (seconds, scale), then its world matrices.
  void step(float seconds, float scale = 1.0f);
  // The first emitter instance of a playing effect, or null.
  static eiParticle2dEmitter::Instance* emitterOf(Effect::Instance* fx);
  // Every live record of the list as one line each.
  static std::string dump(const enParticleList2d* list);

  EffectsFactory* factory = nullptr;
  int played = 0;
};
