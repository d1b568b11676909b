// The point list's registration and record.
#include "gfx/sg/sgPointList.h"

namespace sg {

HX_CLASS_IMPL_EX(PointList, "PointList", &sg::s_typeInfo, &Geometry::s_typeInfo, HX_NO_ALLOC, CLASS_FLAG_NOT_SAVED) {}

Base* PointList::Data::_alloc() { return node = new PointList(this); }

}  // namespace sg
