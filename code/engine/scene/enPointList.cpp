// The point list.
#include "engine/scene/enPointList.h"

// (no values)
HX_CLASS_IMPL(enPointList, enSceneXform) {}

// The shared helper makes the record when it is missing, so a list can be filled before it is
// realized.
bool enPointList::setCount(unsigned long n) {
  return enItemList::s_setCount<sg::PointList::Data>(*this, n, "enPointList::setCount");
}

bool enPointList::setPoint(unsigned long i, const Vec3f& position, const RGBAf& colour) {
  auto* d = static_cast<sg::PointList::Data*>(m_sgData);
  // A count of 0 or less compares as 0, so i is refused whatever its value; the cast is not
  // reached with a negative count.
  if (!d || i >= static_cast<unsigned long>(d->count > 0 ? d->count : 0)) return false;
  if (!enItemList::s_finite(*this, "enPointList::setPoint", "Non-finite point",
                            {position.x, position.y, position.z, colour.r, colour.g, colour.b, colour.a}))
    return false;
  return d->setItem(i, sg::Point{position, colour});
}
