// Actor transforms, bounds, forces, properties, integration and sleep.
#include "phy/phyActor.h"

#include "phy/phyEvent.h"
#include "phy/phyScene.h"
#include "phy/phyShape.h"
#include "platform/log/logServer.h"

namespace {
// Shared default for Position and Rotation, kept as three floats in a row to match the const
// float* their setters take.
const float kZero3[3] = {0.0f, 0.0f, 0.0f};
}

// Pairs each flag bit with its text name for the registered Flags value; a new flag needs an entry
// here to have a name.
const cvtFlags phy::Actor::cvt_e_Flags({{"UF_SLEEPING", phy::Actor::UF_SLEEPING},
                                        {"UF_PROPERTIES", phy::Actor::UF_PROPERTIES},
                                        {"UF_USER_KINEMATIC", phy::Actor::UF_USER_KINEMATIC},
                                        {"VF_ACTOR_BOUNDS", phy::Actor::VF_ACTOR_BOUNDS},
                                        {"VF_ACTOR_SHAPES", phy::Actor::VF_ACTOR_SHAPES},
                                        {"VF_ACTOR_AXES", phy::Actor::VF_ACTOR_AXES},
                                        {"VF_ACTOR_COM_AXES", phy::Actor::VF_ACTOR_COM_AXES}});

HX_CLASS_IMPL_EX(phy::Actor, "Actor", &phy::s_typeInfo, &objNamedTree::s_typeInfo, HX_ALLOC, 0) {
  // name        member      setter                          default
  REG_CUSTOM   ("Flags",    m_flags,    phy::Actor::cvt_e_Flags, nullptr);
  // Position and Rotation go through setters, so a registered write gets the same finite check,
  // pruning update and wake-up as a call to setPosition or setRotation.
  REG_VALUE_SET("Position", m_position, &phy::Actor::_setPositionValue, kZero3);
  REG_VALUE_SET("Rotation", m_rotation, &phy::Actor::_setRotationValue, kZero3);
  REG_CHILD_FILTER("phy::ShapeSphere", CHILD_FILTER_ALLOW);
  REG_CHILD_FILTER("phy::ShapePlane", CHILD_FILTER_ALLOW);
  REG_CHILD_FILTER("phy::ShapeBox", CHILD_FILTER_ALLOW);
  REG_CHILD_FILTER("phy::EventListener", CHILD_FILTER_ALLOW);
}

HX_CLASS_IMPL_EX(phy::ActorDynamic, "ActorDynamic", &phy::s_typeInfo, &phy::Actor::s_typeInfo, HX_ALLOC, 0) {
  // name                 member              default
  REG_VALUE("Mass",              m_mass,            0.0f);
  REG_VALUE("InvMass",           m_invMass,         0.0f); REG_FLAGS(VALUE_FLAG_RECORDED);
  REG_VALUE("CenterOfMass",      m_centerOfMass);
  REG_VALUE("InertiaTensorDiag", m_inertia);
  REG_VALUE("LinearVelocity",    m_linearVelocity);
  REG_VALUE("SleepLinearMag",    m_sleepLinearMag,  0.0f);
  REG_VALUE("AngularVelocity",   m_angularVelocity);
  REG_VALUE("SleepAngularMag",   m_sleepAngularMag, 0.0f);
}

namespace phy {

Actor::Actor()
    : m_flags(0),
      m_position{0.0f, 0.0f, 0.0f},
      m_rotation{0.0f, 0.0f, 0.0f},
      m_worldBounds(AABBf::empty()),
      m_acceptedPosition{0.0f, 0.0f, 0.0f},
      m_acceptedRotation{0.0f, 0.0f, 0.0f},
      m_scene(nullptr),
      m_prevActor(nullptr),
      m_nextActor(nullptr),
      m_id(-1),
      m_pruneNode(nullptr),
      m_prunePrev(nullptr),
      m_pruneNext(nullptr) {}

// Covers an actor deleted while still in a scene. For an ActorDynamic the derived part is already
// gone here, so virtual calls made on the actor from removeActor reach the Actor versions.
Actor::~Actor() {
  if (m_scene) m_scene->removeActor(this);
}

// Leaves the scene before the base class teardown, so the scene is told while the actor is still
// whole.
void Actor::destroy() {
  if (m_scene) m_scene->removeActor(this);
  objNamedTree::destroy();
}

// Common path of both setters. member is the registered value and accepted the last finite value
// taken, which serves both to undo a bad write and to detect a real change.
bool Actor::_setVector(float* member, Vec3f& accepted, const Vec3f& v, const char* function, const char* what) {
  if (!isFinite(v)) {
    // Puts the last good value back, in case member already holds the refused one.
    fromVec(member, accepted);
    TW_LOG_ERROR(":%s(): '^Y%s^^': a non-finite %s refused\f", function, getName(), what);
    return false;
  }
  fromVec(member, v);
  // Setting the same value again counts as success but neither touches the pruning node nor wakes
  // a sleeping actor.
  if (v == accepted) return true;
  accepted = v;
  // Comes after both copies hold the new value, so the scene does not see the old transform.
  if (m_scene) m_scene->updatePruningNode(this);
  lowerFlags(UF_SLEEPING);
  return true;
}

bool Actor::setPosition(const Vec3f& position) {
  return _setVector(m_position, m_acceptedPosition, position, "setPosition", "position");
}

bool Actor::setRotation(const Vec3f& rotationDeg) {
  return _setVector(m_rotation, m_acceptedRotation, rotationDeg, "setRotation", "rotation");
}

bool Actor::_setPositionValue(const float* v) { return v && setPosition(toVec(v)); }
bool Actor::_setRotationValue(const float* v) { return v && setRotation(toVec(v)); }

// A plain Actor has no mass or velocity, so forces and torques are accepted and dropped;
// ActorDynamic has its own versions.
bool Actor::applyForce(int, const Vec3f&) { return true; }
bool Actor::applyForceAtPos(int, const Vec3f&, const Vec3f&, bool) { return true; }
bool Actor::applyTorque(int, const Vec3f&) { return true; }
void Actor::_buildComXform(Mat4x4f& m) const { _buildXform(m); }
bool Actor::_update_PhysicalProperties() {
  lowerFlags(UF_PROPERTIES);
  return _resolve();
}
bool Actor::_update_EulerIntegration(float) { return true; }
bool Actor::_update_RungeKuttaIntegration(float) { return true; }
bool Actor::_resolve() { return true; }
void Actor::_resetForces() {}

bool Actor::__addEventListener(EventListener* listener) { return listener && _addChild(listener, nullptr); }

void Actor::_buildXform(Mat4x4f& m) const { buildXform(getPosition(), getRotation(), m); }

// Merges the bounds of the shape children in actor space, then transforms the merged box once.
// Each shape must rebuild its own box first, or a stale one would be merged.
void Actor::_buildAABB() {
  AABBf local = AABBf::empty();
  for (Shape* s = findChild<Shape>(); s; s = findChild<Shape>(s)) {
    s->_buildAABB();
    local.extend(s->getBounds());
  }
  Mat4x4f m;
  _buildXform(m);
  m_worldBounds = transformBounds(local, m);
}

// Builds the actor matrix once and hands it to each shape child, so they are all placed by the
// same transform.
void Actor::_transformShapes() {
  Mat4x4f m;
  _buildXform(m);
  for (Shape* s = findChild<Shape>(); s; s = findChild<Shape>(s)) s->_updateWorld(m);
}

// ---------------------------------------------------------------------------

ActorDynamic::ActorDynamic()
    : m_mass(0.0f),
      m_invMass(0.0f),
      m_centerOfMass{0.0f, 0.0f, 0.0f},
      m_inertia{0.0f, 0.0f, 0.0f},
      m_linearVelocity{0.0f, 0.0f, 0.0f},
      m_sleepLinearMag(0.1f),
      m_angularVelocity{0.0f, 0.0f, 0.0f},
      m_sleepAngularMag(0.1f),
      m_userMatrix(Mat4x4f::Identity),
      m_force{0, 0, 0},
      m_impulse{0, 0, 0},
      m_torque{0, 0, 0},
      m_angularImpulse{0, 0, 0} {}

// Only accumulates; _integrate turns the sums into velocity and _resetForces clears them. Forces
// are multiplied by the time step there and impulses are not: an impulse of 6 on mass 2 adds 3 to
// the velocity whatever dt is. An unknown mode adds nothing but still wakes the actor.
bool ActorDynamic::applyForce(int mode, const Vec3f& v) {
  if (!isFinite(v)) {
    TW_LOG_ERROR("'^Y%s^^': a non-finite force refused\f", getName());
    return false;
  }
  const float n = m_scene ? static_cast<float>(m_scene->getSubFrameCount()) : 1.0f;
  switch (mode) {
    case FM_FORCE: m_force += v; break;
    case FM_IMPULSE: m_impulse += v; break;
    // Multiplying by mass cancels the later inverse mass. The factor n makes up for the sum being
    // cleared after one step: with n 4, mass 2 and v 3 the force is 24, which adds 12 * dt at
    // once, as much as 3 * dt over four steps.
    case FM_ACCELERATION: m_force += v * n * m_mass; break;
    case FM_VELOCITY_CHANGE: m_impulse += v * n * m_mass; break;
    default: break;
  }
  lowerFlags(UF_SLEEPING);
  return true;
}

bool ActorDynamic::applyTorque(int mode, const Vec3f& v) {
  if (!isFinite(v)) {
    TW_LOG_ERROR("'^Y%s^^': a non-finite torque refused\f", getName());
    return false;
  }
  const float n = m_scene ? static_cast<float>(m_scene->getSubFrameCount()) : 1.0f;
  // Inertia plays the part mass has in applyForce, axis by axis: 2 about x with n 4 and inertia
  // 0.5 gives a torque of 4, which _integrate divides back to 8. An axis without inertia gets
  // nothing.
  const Vec3f scaled{v.x * n * m_inertia[0], v.y * n * m_inertia[1], v.z * n * m_inertia[2]};
  switch (mode) {
    case FM_FORCE: m_torque += v; break;
    case FM_IMPULSE: m_angularImpulse += v; break;
    case FM_ACCELERATION: m_torque += scaled; break;
    case FM_VELOCITY_CHANGE: m_angularImpulse += scaled; break;
    default: break;
  }
  lowerFlags(UF_SLEEPING);
  return true;
}

bool ActorDynamic::applyForceAtPos(int, const Vec3f&, const Vec3f&, bool) {
  lowerFlags(UF_SLEEPING);
  return true;
}
bool ActorDynamic::applyForceAtPos(int, const Vec3f&, const Vec3f&) {
  lowerFlags(UF_SLEEPING);
  return true;
}
bool ActorDynamic::applyForceAtLocalPos(int, const Vec3f&, const Vec3f&) {
  lowerFlags(UF_SLEEPING);
  return true;
}

void ActorDynamic::_buildComXform(Mat4x4f& m) const {
  _buildXform(m);
  // Shifts the translation elements by the centre of mass, scaled by element 15, which is 1 in an
  // affine matrix.
  for (int i = 0; i < 3; ++i) m.m[12 + i] += m_centerOfMass[i] * m.m[15];
}

// Rebuilds mass, centre of mass and inertia from the shape children, replacing whatever values
// were there. It takes two passes, because the inertia is measured about a centre of mass that is
// known only after the first.
bool ActorDynamic::_update_PhysicalProperties() {
  m_mass = 0.0f;
  Vec3f com{0.0f, 0.0f, 0.0f};
  if (const ShapePlane* plane = findChild<ShapePlane>()) {
    // A plane is static whatever the file says: its mass has no bound, and
    // mass times gravity would overflow into infinite positions. The actor
    // keeps mass 0, so it never moves.
    TW_LOG_WARNING("^Y%s^^: ^Rplane '^Y%s^^' on a moving actor: the actor is held static^^\f",
                            getName(), plane->getName());
    m_invMass = 0.0f;
    fromVec(m_centerOfMass, com);
    fromVec(m_inertia, com);
    lowerFlags(UF_PROPERTIES);
    return _resolve();
  }
  for (Shape* s = findChild<Shape>(); s; s = findChild<Shape>(s)) {
    const float mi = s->_calculateMass();
    m_mass += mi;
    // Sums mass-weighted positions, divided by the total below: masses 1 and 3 at x = 0 and x = 4
    // sum to 12, and 12 / 4 puts the centre at 3.
    com += s->getLocalPosition() * mi;
  }
  if (m_mass > 0.0f) {
    m_invMass = 1.0f / m_mass;
    com *= m_invMass;
    if (!isFinite(com)) com = Vec3f{0.0f, 0.0f, 0.0f};
  } else {
    // An actor without mass gets inverse mass 0 instead of a division by zero, and _integrate then
    // gives it no linear velocity.
    m_invMass = 0.0f;
    com = Vec3f{0.0f, 0.0f, 0.0f};
  }
  fromVec(m_centerOfMass, com);
  Vec3f inertia{0.0f, 0.0f, 0.0f};
  for (Shape* s = findChild<Shape>(); s; s = findChild<Shape>(s)) {
    Vec3f own;
    s->_calcInertiaTensorDiag(own);
    const float mi = s->getMass();
    const Vec3f d = s->getLocalPosition() - com;
    // Parallel axis theorem: each shape adds its own inertia plus mass times the squared distance
    // from the axis. Mass 2 at 3 along x adds 18 about y and z and nothing about x.
    inertia += Vec3f{own.x + mi * (d.y * d.y + d.z * d.z), own.y + mi * (d.x * d.x + d.z * d.z),
                     own.z + mi * (d.x * d.x + d.y * d.y)};
  }
  fromVec(m_inertia, inertia);
  lowerFlags(UF_PROPERTIES);
  return _resolve();
}

// One step for both integrators: linear velocity, then position from the new velocity, then the
// same for rotation, and last the clearing of forces and the sleep test.
bool ActorDynamic::_integrate(float dt, bool rungeKutta) {
  if (testFlags(UF_SLEEPING | UF_USER_KINEMATIC)) {
    // Drops what was accumulated, so that it does not build up over skipped steps and act all at
    // once later.
    _resetForces();
    return true;
  }
  const Vec3f g = m_scene ? m_scene->getGravity() : Vec3f{0.0f, 0.0f, 0.0f};
  const float m = m_mass, w = m_invMass;
  for (int i = 0; i < 3; ++i) {
    float delta = (m_force[i] + m * g[i]) * w * dt;
    if (rungeKutta) {
      // The force is constant over the step, so the weighted sum returns delta itself up to
      // rounding: 0.6 gives s 1.2, t 1.8, u 3.0, and (0.6 + 3.0) / 6 = 0.6.
      const float s = delta + delta;
      const float t = delta + s;
      const float u = s + t;
      delta = (delta + u) * 0.16666667f;
    }
    // The old velocity re-enters as momentum times inverse mass, so with inverse mass 0 the result
    // is 0 whatever the velocity was.
    m_linearVelocity[i] = delta + w * (m_impulse[i] + m * m_linearVelocity[i]);
  }
  for (int i = 0; i < 3; ++i) m_position[i] += dt * m_linearVelocity[i];
  // The position was written without setPosition, so the accepted copy must follow; otherwise
  // moving the actor back to its former place would be taken for no change.
  m_acceptedPosition = getPosition();

  const Vec3f zero{0.0f, 0.0f, 0.0f};
  if (!(m_torque == zero && m_angularImpulse == zero && getAngularVelocity() == zero)) {
    for (int i = 0; i < 3; ++i) {
      const float inertia = m_inertia[i];
      if (inertia == 0.0f) {
        // No inertia about this axis: no turning about it.
        m_angularVelocity[i] = 0.0f;
        continue;
      }
      const float alpha = m_torque[i] / inertia;
      // Angular momentum with the impulse added; dividing by the inertia turns it back into a
      // velocity.
      const float l = inertia * m_angularVelocity[i] + m_angularImpulse[i];
      m_angularVelocity[i] = l / inertia + dt * alpha;
      m_rotation[i] += dt * m_angularVelocity[i];
    }
    m_acceptedRotation = getRotation();
  }
  if (m_scene) m_scene->updatePruningNode(this);
  _resetForces();
  return true;
}

bool ActorDynamic::_update_EulerIntegration(float dt) { return _integrate(dt, false); }
bool ActorDynamic::_update_RungeKuttaIntegration(float dt) { return _integrate(dt, true); }
bool ActorDynamic::_resolve() { return Actor::_resolve(); }

// Ends a step, so the sleep test sees the velocities just integrated. Both must lie strictly below
// their limits, so a limit of 0 keeps the actor awake. Zeroing the velocities makes a woken actor
// start from rest.
void ActorDynamic::_resetForces() {
  m_force = m_impulse = m_torque = m_angularImpulse = Vec3f{0.0f, 0.0f, 0.0f};
  if (getLinearVelocity().length() < m_sleepLinearMag && getAngularVelocity().length() < m_sleepAngularMag) {
    raiseFlags(UF_SLEEPING);
    fromVec(m_linearVelocity, Vec3f{0.0f, 0.0f, 0.0f});
    fromVec(m_angularVelocity, Vec3f{0.0f, 0.0f, 0.0f});
  }
}

}  // namespace phy
