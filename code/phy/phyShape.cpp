// Shape geometry, mass, bounds and the contact rules of the narrow phase.
#include "phy/phyShape.h"

#include <atomic>
#include <cfloat>

#include "phy/phyActor.h"
#include "phy/phyError.h"
#include "platform/log/logServer.h"

namespace {
// Gives shapes their volume, inertia and bounds, and computes the contact of a sphere with a
// sphere or a box. Accepted setter calls store the value and flag the parent actor, but the world
// centre and the box axes change only in _updateWorld, which must therefore run on both shapes
// before a contact test. The sphere's collide methods hand that cached data to two free functions,
// which push one point whose normal leads from the other shape towards the sphere. Pairs without a
// contact rule end in _notImplemented.
const float kShapeZero3[3] = {0.0f, 0.0f, 0.0f};
const float kOne3[3] = {1.0f, 1.0f, 1.0f};
const float kZAxis[3] = {0.0f, 0.0f, 1.0f};
}  // namespace

// Shape has pure virtual methods, so it is registered with HX_NO_ALLOC, while the three concrete
// classes below use HX_ALLOC. The vector values go through thunks because their setters take a
// Vec3f.
HX_CLASS_IMPL_EX(phy::Shape, "Shape", &phy::s_typeInfo, &objNamedNode::s_typeInfo, HX_NO_ALLOC, CLASS_FLAG_NOT_SAVED) {
  // name        member      setter                          default
  REG_VALUE_SET("Position", m_position, &phy::Shape::_setPositionValue, kShapeZero3);
  REG_VALUE_SET("Rotation", m_rotation, &phy::Shape::_setRotationValue, kShapeZero3);
  REG_VALUE_SET("Density",  m_density,  &phy::Shape::setDensity,       1.0f);
  REG_VALUE_SET("Mass",     m_mass,     &phy::Shape::setMass,          0.0f);
}

HX_CLASS_IMPL_EX(phy::ShapeSphere, "ShapeSphere", &phy::s_typeInfo, &phy::Shape::s_typeInfo, HX_ALLOC, 0) {
  REG_VALUE_SET("Radius", m_radius, &phy::ShapeSphere::setRadius, 1.0f);
}

HX_CLASS_IMPL_EX(phy::ShapeBox, "ShapeBox", &phy::s_typeInfo, &phy::Shape::s_typeInfo, HX_ALLOC, 0) {
  REG_VALUE_SET("Dimensions", m_dimensions, &phy::ShapeBox::_setDimensionsValue, kOne3);
}

HX_CLASS_IMPL_EX(phy::ShapePlane, "ShapePlane", &phy::s_typeInfo, &phy::Shape::s_typeInfo, HX_ALLOC, 0) {
  REG_VALUE_SET("Normal", m_normal, &phy::ShapePlane::_setNormalValue, kZAxis);
  REG_VALUE_SET("D",      m_d,      &phy::ShapePlane::setD,            0.0f);
}

namespace phy {

namespace {

// The result is false in every case, so a setter can log and refuse in one return statement.
// Putting a member back is left to the caller.
bool refuse(const Shape* shape, const char* function, const char* what) {
  TW_LOG_ERROR("phy::%s::%s(): '^Y%s^^': %s refused\f", shape->getClass()->getName(), function,
                        shape->getName(), what);
  return false;
}

// Zero passes; NaN and infinity fail isfinite.
bool validAmount(float v) { return std::isfinite(v) && v >= 0.0f; }

// One bit per (first class, second class) pair that has been reported.
std::atomic<unsigned> s_reportedPairs{0};

}  // namespace

Shape::Shape()
    : m_position{0.0f, 0.0f, 0.0f},
      m_rotation{0.0f, 0.0f, 0.0f},
      m_density(1.0f),
      m_mass(0.0f),
      m_bounds(AABBf::empty()),
      m_worldCenter{0.0f, 0.0f, 0.0f},
      m_acceptedPosition{0.0f, 0.0f, 0.0f},
      m_acceptedRotation{0.0f, 0.0f, 0.0f} {}

// Under a parent that is not an Actor the cast gives null and the change is merely stored.
void Shape::_raiseProperties(objNode* parent) const {
  if (Actor* actor = hxCast<Actor>(parent)) actor->raiseFlags(Actor::UF_PROPERTIES);
}

bool Shape::setLocalPosition(const Vec3f& position) {
  if (!isFinite(position)) {
    // Through _setPositionValue the array may already hold the refused numbers: (1, 2, 3) followed
    // by a NaN vector ends as (1, 2, 3) again.
    fromVec(m_position, m_acceptedPosition);
    return refuse(this, "setLocalPosition", "a non-finite position");
  }
  m_acceptedPosition = position;
  fromVec(m_position, position);
  _raiseProperties(getParent());
  return true;
}

bool Shape::setLocalRotation(const Vec3f& rotationDeg) {
  if (!isFinite(rotationDeg)) {
    fromVec(m_rotation, m_acceptedRotation);
    return refuse(this, "setLocalRotation", "a non-finite rotation");
  }
  m_acceptedRotation = rotationDeg;
  fromVec(m_rotation, rotationDeg);
  _raiseProperties(getParent());
  return true;
}

// A null pointer answers false before toVec can read from it.
bool Shape::_setPositionValue(const float* v) { return v && setLocalPosition(toVec(v)); }
bool Shape::_setRotationValue(const float* v) { return v && setLocalRotation(toVec(v)); }

bool Shape::setDensity(float density) {
  if (!validAmount(density)) return refuse(this, "setDensity", "a negative or non-finite density");
  m_density = density;
  _raiseProperties(getParent());
  return true;
}

bool Shape::setMass(float mass) {
  // Zero is accepted on purpose of the rule in _calculateMass: it makes the mass be derived from
  // density and volume again.
  if (!validAmount(mass)) return refuse(this, "setMass", "a negative or non-finite mass");
  m_mass = mass;
  _raiseProperties(getParent());
  return true;
}

bool Shape::_onNewParent() {
  _raiseProperties(getParent());
  return objNamedNode::_onNewParent();
}

void Shape::_onLeaveParent() {
  // Raised before the base hook runs; getParent() has to name the actor that is losing the shape
  // at this point.
  _raiseProperties(getParent());
  objNamedNode::_onLeaveParent();
}

bool Shape::_notImplemented(const Shape* other) const {
  // Three bits per first class: a box (1) against a sphere (0) takes bit 3, a plane (2) against a
  // box (1) bit 7. A null other counts as class 2 and shares the plane's bit.
  const unsigned bit = 1u << (_shapeKind() * 3 + (other ? other->_shapeKind() : 2));
  // fetch_or returns the mask as it was before, so of several threads arriving together just one
  // finds the bit clear and reports.
  if (!(s_reportedPairs.fetch_or(bit) & bit)) ReportError(ERR_NOT_IMPLEMENTED, "Shape", "collide");
  return false;
}

// The overload is picked by the static type of other, so a plain Shape pointer lands here even
// when it points to a sphere. Callers have to cast first to reach a contact test.
bool Shape::collide(NarrowPhaseData*, ContactPair*, Shape* other) { return _notImplemented(other); }

void Shape::_transformShape(const Mat4x4f& m) {
  m_bounds = transformBounds(m_bounds, m);
  // The position alone is enough here: the shape's own rotation turns it about this point and does
  // not move it.
  m_worldCenter = transformPoint(m, getLocalPosition());
}

float Shape::_calculateMass() {
  // Once derived, the mass is kept, so a later change of density or size does not alter it. With
  // density 1 a sphere of radius 2 gets about 33.5; a zero density or volume leaves 0, and the
  // next call tries again.
  if (m_mass == 0.0f) m_mass = m_density * _calculateVolume();
  return m_mass;
}

void Shape::_buildXform(Mat4x4f& m) const {
  Mat4x4f own;
  buildXform(getLocalPosition(), getLocalRotation(), own);
  // The shape's own matrix applies first and the one passed in second, so an actor's matrix
  // becomes shape-to-world.
  m = own * m;
}

void Shape::_buildAABB() {
  AABBf local = AABBf::empty();
  _buildLocalAABB(local);
  Mat4x4f own;
  buildXform(getLocalPosition(), getLocalRotation(), own);
  m_bounds = transformBounds(local, own);
}

void Shape::_updateWorld(const Mat4x4f& actorXform) {
  // _transformShape replaces m_bounds in place. Without this rebuild each update would carry the
  // previous world bounds through the actor's matrix once more.
  _buildAABB();
  _transformShape(actorXform);
}

// ---------------------------------------------------------------------------

bool ShapeSphere::setRadius(float radius) {
  if (!validAmount(radius)) return refuse(this, "setRadius", "a negative or non-finite radius");
  m_radius = radius;
  _raiseProperties(getParent());
  return true;
}

void ShapeSphere::_buildLocalAABB(AABBf& bounds) const {
  bounds.min = Vec3f{-m_radius, -m_radius, -m_radius};
  bounds.max = Vec3f{m_radius, m_radius, m_radius};
}

float ShapeSphere::_calculateVolume() const { return m_radius * (m_radius * (m_radius * 4.1887903f)); }

void ShapeSphere::_calcInertiaTensorDiag(Vec3f& inertia) const {
  // Two fifths of mass times radius squared, for a solid sphere. It reads m_mass as it stands, so
  // _calculateMass has to come first or an underived mass of 0 gives zero inertia.
  const float i = (m_mass * 0.4f) * m_radius * m_radius;
  inertia = Vec3f{i, i, i};
}

bool ShapeSphere::collide(NarrowPhaseData* data, ContactPair* pair, ShapeSphere* other) {
  return collideSphereSphere(m_worldCenter, m_radius, other->m_worldCenter, other->m_radius, pair, data);
}

bool ShapeSphere::collide(NarrowPhaseData* data, ContactPair* pair, ShapeBox* other) {
  // The box axes start as zero vectors, so before its first _updateWorld a box would be tested as
  // a single point.
  return collideSphereBox(m_worldCenter, m_radius, other->m_worldCenter, other->m_half, other->m_axes, pair, data);
}

bool collideSphereSphere(const Vec3f& c1, float r1, const Vec3f& c2, float r2, ContactPair* pair,
                         NarrowPhaseData* data) {
  const Vec3f d = c1 - c2;
  const float distSq = d.lengthSq();
  const float reach = r1 + r2;
  // Squares are compared to spare separated spheres the root. Exact touching is not rejected and
  // gives a depth of 0.
  if (distSq > reach * reach) return false;
  ContactPoint* p = pair->pushPoint(data->points);
  if (!p) return ReportError(ERR_OUT_OF_MEMORY, "ShapeSphere", "collide");
  if (distSq > 0.0f) {
    const float dist = sqrtf(distSq);
    p->normal = d * (1.0f / dist);
    // The middle of the overlap. With centres at x = 4 and 0 and radii 1 and 3.5, the spheres
    // overlap from 3 to 3.5: the point is 4 - 0.75 = 3.25 and the depth 0.5.
    p->point = c1 + p->normal * ((r2 - r1 - dist) * 0.5f);
    p->depth = reach - dist;
  } else {
    // Coincident centres give no direction and would divide by zero, so the x axis is used with
    // the full reach as depth.
    p->point = c1;
    p->normal = Vec3f{1.0f, 0.0f, 0.0f};
    p->depth = reach;
  }
  return true;
}

bool collideSphereBox(const Vec3f& c, float r, const Vec3f& b, const Vec3f& h, const Vec3f axes[3],
                      ContactPair* pair, NarrowPhaseData* data) {
  Vec3f q = b;
  float local[3];
  for (int i = 0; i < 3; ++i) {
    // The centre's coordinate along the box axis. The unclamped value is kept for the inside case,
    // while the clamped one builds q, the box point nearest the centre.
    local[i] = (c - b).dot(axes[i]);
    float t = local[i];
    if (t < -h[i]) t = -h[i];
    if (t > h[i]) t = h[i];
    q += axes[i] * t;
  }
  const float distSq = (q - c).lengthSq();
  if (distSq > r * r) return false;
  ContactPoint* p = pair->pushPoint(data->points);
  if (!p) return ReportError(ERR_OUT_OF_MEMORY, "ShapeSphere", "collide");
  if (distSq > 0.0f) {
    const float dist = sqrtf(distSq);
    p->normal = (c - q) * (1.0f / dist);
    p->depth = r - dist;
    // This is the sphere's deepest point, c minus normal times r. For half extents of 1 and a unit
    // sphere at x = 1.5, q is at 1, the depth is 0.5 and the point lies at 0.5.
    p->point = q - p->normal * p->depth;
    return true;
  }
  // The centre lies inside or on the box: push out through the nearest face.
  int axis = 0;
  // For half extents of 1 and a unit sphere at x = 0.8 the distances to the faces are 0.2, 1 and
  // 1, so x wins with depth 1.2, which moves the centre to 2. Ties keep the lower axis.
  float least = h[0] - fabsf(local[0]);
  for (int i = 1; i < 3; ++i) {
    const float pen = h[i] - fabsf(local[i]);
    if (pen < least) {
      least = pen;
      axis = i;
    }
  }
  p->normal = local[axis] < 0.0f ? -axes[axis] : axes[axis];
  p->depth = r + least;
  p->point = c - p->normal * r;
  return true;
}

// ---------------------------------------------------------------------------

ShapeBox::ShapeBox()
    : m_dimensions{1.0f, 1.0f, 1.0f}, m_half{0.5f, 0.5f, 0.5f}, m_axes{{0, 0, 0}, {0, 0, 0}, {0, 0, 0}} {}

bool ShapeBox::setDimensions(const Vec3f& d) {
  if (!isFinite(d) || d.x < 0.0f || d.y < 0.0f || d.z < 0.0f) {
    // m_half changes only on accepted values, so it doubles as the backup for the array.
    fromVec(m_dimensions, m_half * 2.0f);
    return refuse(this, "setDimensions", "negative or non-finite dimensions");
  }
  fromVec(m_dimensions, d);
  m_half = d * 0.5f;
  _raiseProperties(getParent());
  return true;
}

bool ShapeBox::_setDimensionsValue(const float* v) { return v && setDimensions(toVec(v)); }

void ShapeBox::_buildLocalAABB(AABBf& bounds) const {
  bounds.min = -m_half;
  bounds.max = m_half;
}

float ShapeBox::_calculateVolume() const { return m_dimensions[0] * m_dimensions[1] * m_dimensions[2]; }

void ShapeBox::_calcInertiaTensorDiag(Vec3f& inertia) const {
  // One twelfth of the mass. Mass 12 with edges 1, 2 and 3 gives about 13, 10 and 5: each axis
  // uses the two other edges.
  const float k = m_mass * 0.083333336f;
  const float x = m_dimensions[0], y = m_dimensions[1], z = m_dimensions[2];
  inertia = Vec3f{k * (z * z + y * y), k * (x * x + z * z), k * (x * x + y * y)};
}

void ShapeBox::_transformShape(const Mat4x4f& m) {
  Shape::_transformShape(m);
  // Work on a copy, since _buildXform multiplies into its argument. The first three rows of the
  // product are the box axes in world space; they keep unit length only while m carries no scale.
  Mat4x4f r = m;
  _buildXform(r);
  for (int i = 0; i < 3; ++i) m_axes[i] = Vec3f{r.m[i * 4], r.m[i * 4 + 1], r.m[i * 4 + 2]};
}

bool ShapeBox::collide(NarrowPhaseData*, ContactPair*, ShapeSphere* other) { return _notImplemented(other); }
bool ShapeBox::collide(NarrowPhaseData*, ContactPair*, ShapeBox* other) { return _notImplemented(other); }

// ---------------------------------------------------------------------------

ShapePlane::ShapePlane() : m_normal{0.0f, 0.0f, 1.0f}, m_d(0.0f), m_acceptedNormal{0.0f, 0.0f, 1.0f} {
  // A non-zero mass makes _calculateMass return it directly instead of multiplying the density by
  // a volume of FLT_MAX.
  m_mass = FLT_MAX;
}

bool ShapePlane::setNormal(const Vec3f& n) {
  // Only a zero length is refused; other normals are stored at the length given, not normalised.
  if (!isFinite(n) || n.lengthSq() == 0.0f) {
    fromVec(m_normal, m_acceptedNormal);
    return refuse(this, "setNormal", "a zero or non-finite normal");
  }
  m_acceptedNormal = n;
  fromVec(m_normal, n);
  _raiseProperties(getParent());
  return true;
}

bool ShapePlane::_setNormalValue(const float* v) { return v && setNormal(toVec(v)); }

bool ShapePlane::setD(float d) {
  if (!std::isfinite(d)) return refuse(this, "setD", "a non-finite distance");
  m_d = d;
  _raiseProperties(getParent());
  return true;
}

float ShapePlane::_calculateVolume() const { return FLT_MAX; }

// Both typed overloads are pure virtual in Shape, so a plane must define them to be creatable.
bool ShapePlane::collide(NarrowPhaseData*, ContactPair*, ShapeSphere* other) { return _notImplemented(other); }
bool ShapePlane::collide(NarrowPhaseData*, ContactPair*, ShapeBox* other) { return _notImplemented(other); }

}  // namespace phy
