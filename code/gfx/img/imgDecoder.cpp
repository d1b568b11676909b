// The decoder base class.
#include "gfx/img/imgDecoder.h"

#include <strings.h>

namespace img {

// Abstract: not saved, no allocator.
HX_CLASS_IMPL_EX(Decoder, "Decoder", &img::s_typeInfo, &objNode::s_typeInfo, HX_NO_ALLOC, CLASS_FLAG_NOT_SAVED) {}

bool Decoder::isExtensionSupported(const char* ext) const {
  if (!ext) return false;
  for (int i = 0, n = _getExtCount(); i < n; ++i) {
    const char* e = _getExt(i);
    if (e && strcasecmp(e, ext) == 0) return true;
  }
  return false;
}

}  // namespace img
