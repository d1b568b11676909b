// The sound library's flac reader on arbitrary bytes: FLAC streams through libFLAC's decoder.
#include <cstddef>
#include <cstdint>

#include "FuzzAudxCodec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::openAndReadSound(AUDX::CodecFLAC::getDescriptionEx(), data, size);
  return 0;
}
