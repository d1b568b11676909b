// The line list, and what it shares with the point list.
#include "engine/scene/enLineList.h"

#include <cmath>

#include "platform/log/logServer.h"

// (no values)
HX_CLASS_IMPL(enLineList, enSceneXform) {}

namespace enItemList {

// Shared by the line and point lists: the caller passes the setter's name as function and the
// refused thing as what, so both lists log in one format.
void s_logRefused(const enScene& node, const char* function, const char* what) {
  TW_LOG_ERROR("%s(): ^R%s refused for [ ^Y%s:%s^^ ]^^\f", function, what, node.getClass()->getScopedName(),
                        node.getName());
}

// Stops at the first bad value, so one call logs at most one refusal. An empty list counts as
// finite.
bool s_finite(const enScene& node, const char* function, const char* what, std::initializer_list<float> values) {
  for (float v : values)
    if (!std::isfinite(v)) {
      s_logRefused(node, function, what);
      return false;
    }
  return true;
}

}  // namespace enItemList

bool enLineList::setCount(unsigned long n) {
  return enItemList::s_setCount<sg::LineList::Data>(*this, n, "enLineList::setCount");
}

bool enLineList::setLine(unsigned long i, const Vec3f& start, const Vec3f& end, const RGBAf& colour) {
  auto* d = static_cast<sg::LineList::Data*>(m_sgData);
  // A missing record or an index out of range is refused silently here; the finite check below is
  // the refusal that logs.
  if (!d || i >= getCount()) return false;
  if (!enItemList::s_finite(*this, "enLineList::setLine", "Non-finite line",
                            {start.x, start.y, start.z, end.x, end.y, end.z, colour.r, colour.g, colour.b, colour.a}))
    return false;
  return d->setItem(i, sg::Line{start, end, colour});
}

unsigned long enLineList::getCount() const {
  const auto* d = static_cast<const sg::LineList::Data*>(m_sgData);
  // The count is tested for being above 0 before the cast, since a negative value cast to unsigned
  // would become a huge count and let setLine's index test pass.
  return d && d->count > 0 ? static_cast<unsigned long>(d->count) : 0;
}
