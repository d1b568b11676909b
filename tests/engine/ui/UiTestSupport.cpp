// Element test support: the pixel frame's registration, rectangle and
// world-origin checks.
#include "UiTestSupport.h"

#include <cmath>

namespace uitest {

HX_CLASS_IMPL(PixelFrame, uiFrame) {}

::testing::AssertionResult rectIs(const Rectf& r, float x0, float y0, float x1, float y1) {
  // The equality test comes first for infinite edges: infinity minus infinity is NaN, which would
  // fail the tolerance test.
  auto same = [](float a, float b) { return a == b || std::fabs(a - b) < 1e-4f; };
  if (same(r.x0, x0) && same(r.y0, y0) && same(r.x1, x1) && same(r.y1, y1)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "(" << r.x0 << ", " << r.y0 << ", " << r.x1 << ", " << r.y1
                                       << ") instead of (" << x0 << ", " << y0 << ", " << x1 << ", " << y1 << ")";
}

Vec2f edges(const uiElement* e) {
  Rectf r;
  e->getXformedRect(r);
  return {r.x0, r.y0};
}

std::string wsOrigin(const uiElement* e) {
  // Elements 12 and 13 hold the x and y of the translation. The cast cuts toward zero, so 9.99
  // reads as "9".
  const Mat4x4f& m = e->getWsXform();
  return std::to_string((int)m[12]) + " " + std::to_string((int)m[13]);
}

}  // namespace uitest
