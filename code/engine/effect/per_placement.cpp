// Particle emitter placement rules.
#include "engine/effect/per_placement.h"

#include "engine/ui/uiElement.h"

// Picks start positions for emitters and particles. The base holds the StartMin and StartMax
// range, and the placement rules draw a point from it. The spheroid rules call their parent's
// set-up first and then draw again around that point, so the parent call has to stay ahead of the
// radius draw. Emitter placement can also map the drawn point into a UI element's rectangle.
HX_CLASS_IMPL_EX(ParticleEmitterRules_Placement, "ParticleEmitterRules_Placement", nullptr,
                 &ParticleEmitterRules::s_typeInfo, HX_NO_ALLOC, CLASS_FLAG_NOT_SAVED) {
  // name         member       default
  REG_VALUE("StartMin", m_startMin);
  REG_VALUE("StartMax", m_startMax);
}
HX_CLASS_IMPL(ParticleEmitterRules_PartPlacement, ParticleEmitterRules_Placement) {}
HX_CLASS_IMPL(ParticleEmitterRules_PartSpheroid, ParticleEmitterRules_PartPlacement) {
  // name          member        default
  REG_VALUE("RadiusMin", m_radiusMin);
  REG_VALUE("RadiusMax", m_radiusMax);
}
HX_CLASS_IMPL(ParticleEmitterRules_EmPlacement, ParticleEmitterRules_Placement) {
  // name        member      default
  REG_VALUE("PosXRel", m_posXRel, false);
  REG_VALUE("PosYRel", m_posYRel, false);
}
HX_CLASS_IMPL(ParticleEmitterRules_EmSpheroid, ParticleEmitterRules_EmPlacement) {
  // name          member        default
  REG_VALUE("RadiusMin", m_radiusMin);
  REG_VALUE("RadiusMax", m_radiusMax);
}

namespace {
}  // namespace

void ParticleEmitterRules_PartPlacement::setupParticle(const eiParticle2dEmitter*, perInstance*, perParticle* p,
                                                       RandomState& random) {
  p->render->position.ellipsoidalMinMax(startMin(), startMax(), random);
}

void ParticleEmitterRules_PartSpheroid::setupParticle(const eiParticle2dEmitter* emitter, perInstance* instance,
                                                      perParticle* p, RandomState& random) {
  ParticleEmitterRules_PartPlacement::setupParticle(emitter, instance, p, random);
  // The position serves as both centre and result, while placementRadius receives the offset from
  // the centre.
  p->render->position.ellipsoidalMinMaxRadius(p->placementRadius, p->render->position, Vec3f::fromArray(m_radiusMin),
                                              Vec3f::fromArray(m_radiusMax), random);
}

void ParticleEmitterRules_EmPlacement::setupEmitter(const eiParticle2dEmitter*, perInstance* instance,
                                                    RandomState& random) {
  Vec3f& pos = instance->m_emitterPosition;
  pos.ellipsoidalMinMax(startMin(), startMax(), random);
  // Without a relative flag, or with a target that is missing or not a uiElement, the drawn point
  // stands as an absolute position. The type test must precede the cast below.
  if (!(m_posXRel || m_posYRel) || !instance->m_target || !hxNodeIsA(instance->m_target, &uiElement::s_typeInfo))
    return;
  uiElement* target = static_cast<uiElement*>(instance->m_target);
  // A target that is itself a relative root supplies the rectangle; otherwise its getRelativeRoot
  // is asked, and a null answer leaves the drawn point unchanged.
  uiElement* root = target->hasState(uiElement::STATE_RELATIVE_ROOT) ? target : target->getRelativeRoot();
  if (!root) return;
  Rectf r;
  root->getInnerRect(r);
  // An inverted rectangle is no usable area, so the root's rectangles are updated and the inner
  // one is read once more.
  if (r.x1 < r.x0 || r.y1 < r.y0) {
    root->updateTotalRect();
    root->getInnerRect(r);
  }
  // A drawn x of 0.25 in a rectangle from 100 to 500 becomes 100 + 0.25 * 400 = 200. An axis still
  // inverted after the update keeps its drawn value.
  if (m_posXRel && r.x0 <= r.x1) pos.x = r.x0 + pos.x * (r.x1 - r.x0);
  if (m_posYRel && r.y0 <= r.y1) pos.y = r.y0 + pos.y * (r.y1 - r.y0);
}

void ParticleEmitterRules_EmSpheroid::setupEmitter(const eiParticle2dEmitter* emitter, perInstance* instance,
                                                   RandomState& random) {
  ParticleEmitterRules_EmPlacement::setupEmitter(emitter, instance, random);
  Vec3f offset;
  // Runs after the relative mapping, so the radii are in position units and not fractions of the
  // rectangle. The offset is not kept for emitters.
  instance->m_emitterPosition.ellipsoidalMinMaxRadius(offset, instance->m_emitterPosition, Vec3f::fromArray(m_radiusMin),
                                                      Vec3f::fromArray(m_radiusMax), random);
}
