// The decoder base class.
#include "gfx/img/imgDecoder.h"

#include <strings.h>

namespace img {

// Abstract: not saved, no allocator.
HX_CLASS_IMPL_EX(Decoder, "Decoder", &img::s_typeInfo, &objNode::s_typeInfo, HX_NO_ALLOC, CLASS_FLAG_NOT_SAVED) {}

bool extensionEquals(const char* a, const char* b) { return a && b && strcasecmp(a, b) == 0; }

}  // namespace img
