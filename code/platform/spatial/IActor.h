// What takes part in a spatial sort: an owner object and the box it covers,
// which the actor recomputes from its owner on request.
#pragma once

#include "math/AABBf.h"
#include "platform/reflect/Register.h"

class Object;

HX_NAMESPACE_DECLARE(Spatial)

namespace Spatial {

class IActor {
  HX_INTERFACE(IActor)
public:
  // The bounds start empty (min at the largest float, max at its negative).
  explicit IActor(Object* owner) : m_owner(owner), m_bounds(AABBf::empty()) {}
  virtual ~IActor() {}

  // Recomputes m_bounds from the owner's current state.
  virtual void updateAABB() = 0;

  Object* getOwner() const { return m_owner; }
  const AABBf& getAABB() const { return m_bounds; }

  Object* m_owner;  // not owned
  AABBf m_bounds;
};

}  // namespace Spatial
