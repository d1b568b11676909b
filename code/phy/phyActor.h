// Actors: bodies of a physics scene. The base actor is static; a dynamic
// actor integrates forces, impulses, torques and gravity into its velocities
// and moves, and falls asleep when it has come to rest. Shapes and event
// listeners are its children.
#pragma once

#include <cfloat>

#include "phy/phyMath.h"
#include "platform/object/objNamedNode.h"

namespace phy {

class Scene;
class EventListener;
class PruningNode;

// Force modes of the apply operations; 0 to 3 do nothing.
enum e_ForceMode : int { FM_FORCE = 4, FM_IMPULSE = 5, FM_ACCELERATION = 6, FM_VELOCITY_CHANGE = 7 };

class Actor : public objNamedTree {
  HX_CLASS(Actor)
  HX_MEMORY_CATEGORY(MEM_PHY_SYS)
public:
  enum e_Flags : unsigned {
    UF_SLEEPING = 0x100,
    UF_PROPERTIES = 0x200,
    UF_USER_KINEMATIC = 0x400,
    VF_ACTOR_BOUNDS = 0x1000000,
    VF_ACTOR_SHAPES = 0x2000000,
    VF_ACTOR_AXES = 0x4000000,
    VF_ACTOR_COM_AXES = 0x8000000,
  };
  static const cvtFlags cvt_e_Flags;

  Actor();
  ~Actor() override;

  // Equal vectors change nothing; otherwise store, update the scene's dynamic
  // structure and wake. Non-finite vectors are refused (false, logged).
  bool setPosition(const Vec3f& position);
  bool setRotation(const Vec3f& rotationDeg);
  Vec3f getPosition() const { return toVec(m_position); }
  Vec3f getRotation() const { return toVec(m_rotation); }

  bool testFlags(unsigned flags) const { return (m_flags & flags) != 0; }
  void raiseFlags(unsigned flags) { m_flags |= flags; }
  void lowerFlags(unsigned flags) { m_flags &= ~flags; }
  unsigned getFlags() const { return m_flags; }

  // Removes the actor from its scene, then destroys the node.
  void destroy() override;

  virtual bool applyForce(int mode, const Vec3f& v);
  virtual bool applyForceAtPos(int mode, const Vec3f& force, const Vec3f& pos, bool local);
  virtual bool applyTorque(int mode, const Vec3f& v);
  virtual void _buildComXform(Mat4x4f& m) const;
  virtual bool _update_PhysicalProperties();
  virtual bool _update_EulerIntegration(float dt);
  virtual bool _update_RungeKuttaIntegration(float dt);
  virtual bool _resolve();
  virtual void _resetForces();
  // Adds the listener as a child; false when refused.
  virtual bool __addEventListener(EventListener* listener);
  virtual objNode* __getObjNodePtr() { return this; }

  void _buildXform(Mat4x4f& m) const;
  // World bounds: the shapes' bounds in actor space through the actor's matrix.
  void _buildAABB();
  // Shapes' bounds, world centres and axes from the actor's matrix.
  void _transformShapes();

  const AABBf& getWorldBounds() const { return m_worldBounds; }
  Scene* getScene() const { return m_scene; }
  int getId() const { return m_id; }

  bool _setPositionValue(const float* v);
  bool _setRotationValue(const float* v);

  unsigned m_flags;
  float m_position[3];
  float m_rotation[3];

protected:
  // Stores a finite vector (waking the actor and placing it again when it
  // changed); a non-finite one is refused and the accepted one put back.
  bool _setVector(float* member, Vec3f& accepted, const Vec3f& v, const char* function, const char* what);

  AABBf m_worldBounds;
  // The last accepted vectors (the loader writes arrays in place first).
  Vec3f m_acceptedPosition;
  Vec3f m_acceptedRotation;
  Scene* m_scene;
  Actor* m_prevActor;
  Actor* m_nextActor;
  int m_id;

public:
  // Owned by the pruning structure that holds the actor.
  PruningNode* m_pruneNode;
  Actor* m_prunePrev;
  Actor* m_pruneNext;

  friend class Scene;
};

class ActorDynamic : public Actor {
  HX_CLASS(ActorDynamic)
public:
  ActorDynamic();

  bool applyForce(int mode, const Vec3f& v) override;
  bool applyForceAtPos(int mode, const Vec3f& force, const Vec3f& pos, bool local) override;
  // Only wake the actor.
  bool applyForceAtPos(int mode, const Vec3f& force, const Vec3f& pos);
  bool applyForceAtLocalPos(int mode, const Vec3f& force, const Vec3f& pos);
  bool applyTorque(int mode, const Vec3f& v) override;
  void _buildComXform(Mat4x4f& m) const override;
  // Mass, centre of mass and inertia from the shapes. Shapes of total mass 0
  // give an actor that does not move (inverse mass 0, centre at the origin);
  // so does a plane among them (with a log line), a plane being static.
  bool _update_PhysicalProperties() override;
  bool _update_EulerIntegration(float dt) override;
  bool _update_RungeKuttaIntegration(float dt) override;
  bool _resolve() override;
  // Clears the accumulators; both speeds strictly below their thresholds put
  // the actor to sleep with zero velocities.
  void _resetForces() override;

  Vec3f getLinearVelocity() const { return toVec(m_linearVelocity); }
  Vec3f getAngularVelocity() const { return toVec(m_angularVelocity); }
  Vec3f getCenterOfMass() const { return toVec(m_centerOfMass); }
  Vec3f getInertia() const { return toVec(m_inertia); }
  void setLinearVelocity(const Vec3f& v) { fromVec(m_linearVelocity, v); }
  void setAngularVelocity(const Vec3f& v) { fromVec(m_angularVelocity, v); }

  float m_mass;
  float m_invMass;
  float m_centerOfMass[3];
  float m_inertia[3];
  float m_linearVelocity[3];
  float m_sleepLinearMag;
  float m_angularVelocity[3];
  float m_sleepAngularMag;
  Mat4x4f m_userMatrix;
  Vec3f m_force, m_impulse, m_torque, m_angularImpulse;

private:
  bool _integrate(float dt, bool rungeKutta);
};

}  // namespace phy
