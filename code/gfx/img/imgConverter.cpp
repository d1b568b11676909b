// The converter base classes.
#include "gfx/img/imgConverter.h"

namespace img {

// Abstract: not saved, no allocator.
HX_CLASS_IMPL_EX(Converter, "Converter", &img::s_typeInfo, &objNode::s_typeInfo, HX_NO_ALLOC, CLASS_FLAG_NOT_SAVED) {}
HX_CLASS_IMPL_EX(GenericConverter, "GenericConverter", &img::s_typeInfo, &objNode::s_typeInfo, HX_NO_ALLOC,
                 CLASS_FLAG_NOT_SAVED) {}

}  // namespace img
