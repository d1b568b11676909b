// The sound library's aiff reader on arbitrary bytes: AIFF and AIFC files.
#include <cstddef>
#include <cstdint>

#include "FuzzAudxCodec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::openAndReadSound(AUDX::CodecAIFF::getDescriptionEx(), data, size);
  return 0;
}
