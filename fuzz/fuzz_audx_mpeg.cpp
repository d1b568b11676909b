// The sound library's MPEG reader on arbitrary bytes: Layer II and III
// streams, bare or RIFF-wrapped, opened with the exact-length and
// whole-file-search modes chosen by the first byte.
#include <cstddef>
#include <cstdint>

#include "FuzzAudxCodec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  unsigned int mode = 0;
  if (data[0] & 1) mode |= 0x4000;
  if (data[0] & 2) mode |= 0x8000;
  fuzz::openAndReadSound(AUDX::CodecMPEG::getDescriptionEx(), data + 1, size - 1, mode);
  return 0;
}
