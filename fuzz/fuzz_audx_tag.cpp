// The sound library's tag reader on arbitrary bytes: ID3v1 and ID3v2 tags before and after any bytes.
#include <cstddef>
#include <cstdint>

#include "FuzzAudxCodec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::openAndReadSound(AUDX::CodecTag::getDescriptionEx(), data, size);
  return 0;
}
