// The sound library's playlist reader on arbitrary bytes: playlists (the first byte picks the file name: .m3u, .pls, .asx or another).
#include <cstddef>
#include <cstdint>

#include "FuzzAudxCodec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const char* const names[] = {"list.m3u", "list.pls", "list.asx", "list.txt"};
  fuzz::openAndReadSound(AUDX::CodecPlaylist::getDescriptionEx(), data + 1, size - 1, 0, names[data[0] % 4]);
  return 0;
}
