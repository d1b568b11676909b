// The sound library's ogg reader on arbitrary bytes: Ogg Vorbis streams through vorbisfile, bare or in a RIFF wrapper.
#include <cstddef>
#include <cstdint>

#include "FuzzAudxCodec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::openAndReadSound(AUDX::CodecOggVorbis::getDescriptionEx(), data, size);
  return 0;
}
