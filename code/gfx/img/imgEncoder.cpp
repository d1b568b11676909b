// The encoder base class and the one file write every encoder ends with.
#include "gfx/img/imgEncoder.h"

#include "platform/log/logServer.h"
#include "platform/profile/ProfileIO.h"

namespace img {

// Abstract: not saved, no allocator.
HX_CLASS_IMPL_EX(Encoder, "Encoder", &img::s_typeInfo, &objNode::s_typeInfo, HX_NO_ALLOC, CLASS_FLAG_NOT_SAVED) {}

bool writeEncodedFile(const char* who, const char* path, const uint8_t* bytes, uint64_t size) {
  if (!path || !*path) {
    TW_LOG_ERROR("%s: ^RNo file name.^^\f", who);
    return false;
  }
  const unsigned char* parts[1] = {bytes};
  const unsigned long sizes[1] = {static_cast<unsigned long>(size)};
  if (!ProfileIO::writeFileAtomic(path, parts, sizes, 1)) {
    TW_LOG_ERROR("%s: ^RCannot write ^Y%s^^.^^\f", who, path);
    return false;
  }
  return true;
}

}  // namespace img
