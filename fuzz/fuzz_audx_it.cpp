// The sound library's it reader on arbitrary bytes: the first byte chooses a computed length (loop detection), the rest is the module, played for a few seconds with seeks.
#include <cstddef>
#include <cstdint>

#include "FuzzAudxMusic.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const unsigned int mode = (data[0] & 1) ? 0x4000u : 0u;
  fuzz::openAndPlaySong(AUDX::CodecIT::getDescriptionEx(), data + 1, size - 1, mode);
  return 0;
}
