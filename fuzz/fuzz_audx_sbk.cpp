// The sound library's sample-bank reader on arbitrary bytes: banks of PCM,
// IMA ADPCM and MPEG samples, opened as samples or as a stream (first byte),
// every sub-sound read from its start.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "audx_codec.h"
#include "audx_codecs.h"
#include "audx_file.h"
#include "audx_filekinds.h"
#include "audx_pluginfactory.h"
#include "audx_soundcreate.h"
#include "audx_soundi.h"

// Sets up the codec path by hand where it can, so that one bank can be opened in either mode and
// its sub-sounds read singly. The mode passes through SoundCreate_NormaliseMode before the open
// and the probe, and the probe sees a factory in which only this codec was registered. An input
// that fails to open or probe ends the run with 0, as does an empty one.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  unsigned int mode = (data[0] & 1) ? AUDX::AUDX_CREATESTREAM : 0;
  AUDX::PluginFactory factory;
  unsigned int handle = 0;
  factory.registerCodec(AUDX::CodecSBK::getDescriptionEx(), &handle, 300);
  std::vector<uint8_t> image(data + 1, data + size);
  AUDX::AUDX_CREATESOUNDEXINFO info{};
  info.cbsize = sizeof info;
  info.length = static_cast<unsigned int>(image.size());
  mode = AUDX::SoundCreate_NormaliseMode(mode | AUDX::AUDX_OPENMEMORY, false);
  AUDX::File* file = nullptr;
  if (AUDX::SoundCreate_OpenFile(nullptr, AUDX::FileCallbacks{}, 0, reinterpret_cast<const char*>(image.data()), mode,
                                 &info, &file) != AUDX_OK)
    return 0;
  AUDX::Codec* codec = nullptr;
  unsigned int m = mode;
  if (AUDX::SoundCreate_ProbeCodecs(&factory, nullptr, file, &m, mode, &info, &codec) != AUDX_OK) return 0;
  std::vector<unsigned char> buffer(65536);
  // The count comes from the opened bank, so 64 caps the work whatever it claims.
  for (int sub = 0; sub < codec->mNumSubSounds && sub < 64; ++sub) {
    if (codec->setPosition(sub, 0, AUDX::AUDX_TIMEUNIT_PCM) != AUDX_OK) continue;
    unsigned int total = 0;
    // Reading stops at 1 MiB, which is 16 full reads of 65536 bytes, or after four successful
    // reads in a row that deliver nothing; without the idle count such a sub-sound would loop
    // forever.
    for (int idle = 0; total < (1u << 20) && idle < 4;) {
      unsigned int got = 0;
      if (codec->read(buffer.data(), static_cast<unsigned int>(buffer.size()), &got) != AUDX_OK) break;
      total += got;
      idle = got ? 0 : idle + 1;
    }
  }
  codec->release();
  return 0;
}
