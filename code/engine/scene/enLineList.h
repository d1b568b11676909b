// Line and point lists: transform nodes drawing coloured line segments or
// points in their local space, untextured and unclipped (tool outlines,
// chart axes, the physics visualiser). The items live in the node's render
// record, which owns them; the render side copies them on every change.
#pragma once

#include <initializer_list>

#include "engine/scene/enSceneXform.h"
#include "gfx/sg/sgLineList.h"
#include "gfx/sg/sgPointList.h"
#include "math/RGBAf.h"
#include "math/Vec3f.h"

// What the line and point lists share.
namespace enItemList {
// Logs "FUNCTION(): WHAT refused for [ class:name ]".
void s_logRefused(const enScene& node, const char* function, const char* what);
// Whether every value is finite; else logs the refusal of WHAT.
bool s_finite(const enScene& node, const char* function, const char* what, std::initializer_list<float> values);
// The node's record, made when missing; null (logged) when it cannot be.
inline sg::Base::Data* s_data(enScene& node) {
  return node.getSgData() || node._createSgData() ? node.getSgData() : nullptr;
}
// Replaces the record's items by n zeroed ones; false (logged) when the
// record or the items cannot be had.
template <class D>
bool s_setCount(enScene& node, unsigned long n, const char* function) {
  auto* d = static_cast<D*>(s_data(node));
  if (!d) return false;
  if (d->setCount(n)) return true;
  s_logRefused(node, function, "item count");
  return false;
}
}  // namespace enItemList

class enLineList : public enSceneXform {
  HX_CLASS(enLineList)
public:
  enLineList() {}

  // Creates the record when missing, then replaces the lines by n zeroed
  // lines (positions 0, transparent black); the old lines are not kept.
  // False when the record cannot be made or memory is refused.
  bool setCount(unsigned long n);
  // Writes line i; false, nothing written, without a record, when i is not
  // below the count, or for a non-finite position or colour (logged).
  bool setLine(unsigned long i, const Vec3f& start, const Vec3f& end, const RGBAf& colour);
  // The number of lines, 0 without a record.
  unsigned long getCount() const;

  sg::Base::Data* _allocSgData() override { return new sg::LineList::Data(); }
};
