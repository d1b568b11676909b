// Shapes: the children of an actor that give it extent, mass and inertia
// (spheres, boxes, planes), placed relative to the actor, and their contact
// tests. Sphere-first pairs make contacts; a box or plane first is not
// implemented and says so once per pair of shape classes.
#pragma once

#include "phy/phyContact.h"
#include "phy/phyMath.h"
#include "platform/object/objNamedNode.h"

namespace phy {

class Actor;
class ShapeSphere;
class ShapeBox;

class Shape : public objNamedNode {
  HX_CLASS(Shape)
  HX_MEMORY_CATEGORY(MEM_PHY_SYS)
public:
  Shape();

  // Setters store the value and raise UF_PROPERTIES on the parent actor.
  // Non-finite vectors, and a negative or non-finite density or mass, are
  // refused with a log line (false, nothing changed).
  virtual bool setLocalPosition(const Vec3f& position);
  virtual bool setLocalRotation(const Vec3f& rotationDeg);
  bool setDensity(float density);
  bool setMass(float mass);

  // Contact tests against the other actor's shape; true when a point was
  // added. The untyped form and the box and plane classes report
  // ERR_NOT_IMPLEMENTED once per pair of shape classes.
  virtual bool collide(NarrowPhaseData* data, ContactPair* pair, Shape* other);
  virtual bool collide(NarrowPhaseData* data, ContactPair* pair, ShapeSphere* other) = 0;
  virtual bool collide(NarrowPhaseData* data, ContactPair* pair, ShapeBox* other) = 0;
  virtual void _buildLocalAABB(AABBf& bounds) const = 0;
  virtual float _calculateVolume() const = 0;
  virtual void _calcInertiaTensorDiag(Vec3f& inertia) const = 0;
  // Carries the current bounds through m and sets the world centre to the
  // local position through m.
  virtual void _transformShape(const Mat4x4f& m);

  // The mass, derived once from density and volume while it is 0.
  float _calculateMass();
  // Bounds in actor space: the local bounds through the shape's own matrix.
  void _buildAABB();
  // m becomes the shape's own matrix times m.
  void _buildXform(Mat4x4f& m) const;
  // Brings bounds, world centre (and a box's axes) up to date from the
  // actor's matrix; the narrow phase reads only these.
  void _updateWorld(const Mat4x4f& actorXform);

  Vec3f getLocalPosition() const { return toVec(m_position); }
  Vec3f getLocalRotation() const { return toVec(m_rotation); }
  float getDensity() const { return m_density; }
  float getMass() const { return m_mass; }
  const AABBf& getBounds() const { return m_bounds; }
  const Vec3f& getWorldCenter() const { return m_worldCenter; }

  bool _onNewParent() override;
  void _onLeaveParent() override;

  // Registration thunks.
  bool _setPositionValue(const float* v);
  bool _setRotationValue(const float* v);

  float m_position[3];
  float m_rotation[3];
  float m_density;
  float m_mass;

protected:
  void _raiseProperties(objNode* parent) const;
  // Logs ERR_NOT_IMPLEMENTED once for this shape class against other.
  bool _notImplemented(const Shape* other) const;
  virtual int _shapeKind() const = 0;

  AABBf m_bounds;
  Vec3f m_worldCenter;
  // The last accepted vectors: the loader writes arrays in place before the
  // setter sees them, so a refused value is put back from these.
  Vec3f m_acceptedPosition;
  Vec3f m_acceptedRotation;

  friend class ShapeSphere;
  friend class ShapeBox;
};

class ShapeSphere : public Shape {
  HX_CLASS(ShapeSphere)
public:
  ShapeSphere() : m_radius(1.0f) {}
  // Refuses a negative or non-finite radius.
  bool setRadius(float radius);
  float getRadius() const { return m_radius; }

  using Shape::collide;
  bool collide(NarrowPhaseData* data, ContactPair* pair, ShapeSphere* other) override;
  bool collide(NarrowPhaseData* data, ContactPair* pair, ShapeBox* other) override;
  void _buildLocalAABB(AABBf& bounds) const override;
  float _calculateVolume() const override;
  void _calcInertiaTensorDiag(Vec3f& inertia) const override;

  float m_radius;

protected:
  int _shapeKind() const override { return 0; }
};

class ShapeBox : public Shape {
  HX_CLASS(ShapeBox)
public:
  ShapeBox();
  // Full edge lengths; refuses negative or non-finite ones.
  bool setDimensions(const Vec3f& dimensions);
  Vec3f getDimensions() const { return toVec(m_dimensions); }
  const Vec3f& getHalfExtents() const { return m_half; }
  const Vec3f& getAxis(int i) const { return m_axes[i]; }

  using Shape::collide;
  bool collide(NarrowPhaseData* data, ContactPair* pair, ShapeSphere* other) override;
  bool collide(NarrowPhaseData* data, ContactPair* pair, ShapeBox* other) override;
  void _buildLocalAABB(AABBf& bounds) const override;
  float _calculateVolume() const override;
  void _calcInertiaTensorDiag(Vec3f& inertia) const override;
  // Also takes the rotation rows of the box's own matrix times m as its axes.
  void _transformShape(const Mat4x4f& m) override;

  bool _setDimensionsValue(const float* v);

  float m_dimensions[3];

protected:
  int _shapeKind() const override { return 1; }

  friend class ShapeSphere;
  Vec3f m_half;
  Vec3f m_axes[3];
};

class ShapePlane : public Shape {
  HX_CLASS(ShapePlane)
public:
  ShapePlane();
  // Refuses a zero or non-finite normal.
  bool setNormal(const Vec3f& normal);
  bool setD(float d);
  Vec3f getNormal() const { return toVec(m_normal); }

  using Shape::collide;
  bool collide(NarrowPhaseData* data, ContactPair* pair, ShapeSphere* other) override;
  bool collide(NarrowPhaseData* data, ContactPair* pair, ShapeBox* other) override;
  void _buildLocalAABB(AABBf&) const override {}
  float _calculateVolume() const override;
  void _calcInertiaTensorDiag(Vec3f& inertia) const override { inertia = Vec3f{0.0f, 0.0f, 0.0f}; }

  bool _setNormalValue(const float* v);

  float m_normal[3];
  float m_d;

protected:
  Vec3f m_acceptedNormal;
  int _shapeKind() const override { return 2; }
};

// Sphere-against-sphere and sphere-against-box contact rules on world data
// (the box by centre, half extents and axes); each pushes one point and
// answers true on contact.
bool collideSphereSphere(const Vec3f& c1, float r1, const Vec3f& c2, float r2, ContactPair* pair,
                         NarrowPhaseData* data);
bool collideSphereBox(const Vec3f& c, float r, const Vec3f& b, const Vec3f& h, const Vec3f axes[3],
                      ContactPair* pair, NarrowPhaseData* data);

}  // namespace phy
