// Render contexts and views.
#include "gfx/sg/sgContext.h"

HX_NAMESPACE_DEFINE(sg)

namespace sg {

HX_CLASS_IMPL_EX(Context, "Context", &sg::s_typeInfo, &objTree::s_typeInfo, HX_ALLOC, CLASS_FLAG_NOT_SAVED) {
  REG_CHILD_FILTER("sg::View", CHILD_FILTER_ALLOW);
}
HX_CLASS_IMPL_EX(View, "View", &sg::s_typeInfo, &objTree::s_typeInfo, HX_ALLOC, CLASS_FLAG_NOT_SAVED) {
  REG_CHILD_FILTER("sg::View", CHILD_FILTER_ALLOW);
}

gfxRenderTarget* View::getRenderTarget(gfxRenderer*, bool) { return m_target; }
void View::render(gfxRenderer*) {}

}  // namespace sg
