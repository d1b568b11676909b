// The sound library's wav reader on arbitrary bytes: RIFF WAVE files (PCM, float, extensible, IMA ADPCM decoded or kept compressed by the first byte).
#include <cstddef>
#include <cstdint>

#include "FuzzAudxCodec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const unsigned int mode = (data[0] & 1) ? AUDX::AUDX_CREATECOMPRESSEDSAMPLE : 0;
  fuzz::openAndReadSound(AUDX::CodecWav::getDescriptionEx(), data + 1, size - 1, mode);
  return 0;
}
