// The line list's registration and record.
#include "gfx/sg/sgLineList.h"

namespace sg {

HX_CLASS_IMPL_EX(LineList, "LineList", &sg::s_typeInfo, &Geometry::s_typeInfo, HX_NO_ALLOC, CLASS_FLAG_NOT_SAVED) {}

Base* LineList::Data::_alloc() { return node = new LineList(this); }

}  // namespace sg
