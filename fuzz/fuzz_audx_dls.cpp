// The sound library's DLS reader on arbitrary bytes: the collection opened
// by the reader alone, every wave positioned to and read from its start.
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

// Opens each input as an in-memory DLS collection with a single registered codec and reads one
// block from the start of its subsounds. The bytes go through the open step to a file and through
// the probe step to a codec; a refusal at either ends the run early.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  AUDX::PluginFactory factory;
  unsigned int handle = 0;
  factory.registerCodec(AUDX::CodecDLS::getDescriptionEx(), &handle, 1700);
  std::vector<uint8_t> image(data, data + size);
  AUDX::AUDX_CREATESOUNDEXINFO info{};
  info.cbsize = sizeof info;
  info.length = static_cast<unsigned int>(image.size());
  const unsigned int mode = AUDX::SoundCreate_NormaliseMode(AUDX::AUDX_OPENMEMORY, false);
  AUDX::File* file = nullptr;
  if (AUDX::SoundCreate_OpenFile(nullptr, AUDX::FileCallbacks{}, 0, reinterpret_cast<const char*>(image.data()), mode,
                                 &info, &file) != AUDX_OK)
    return 0;
  AUDX::Codec* codec = nullptr;
  unsigned int m = mode;
  if (AUDX::SoundCreate_ProbeCodecs(&factory, nullptr, file, &m, mode, &info, &codec) != AUDX_OK) return 0;
  std::vector<unsigned char> buffer(16384);
  // Whatever count the codec reports, at most 64 reads of 16,384 bytes are asked for, 1 MiB in
  // total. A subsound that refuses its position is skipped and the next one tried.
  for (int sub = 0; sub < codec->mNumSubSounds && sub < 64; ++sub) {
    if (codec->setPosition(sub, 0, AUDX::AUDX_TIMEUNIT_PCM) != AUDX_OK) continue;
    AUDX::AUDX_CODEC_WAVEFORMAT wave{};
    codec->currentWaveFormat(sub, &wave);
    unsigned int got = 0;
    codec->read(buffer.data(), static_cast<unsigned int>(buffer.size()), &got);
  }
  codec->release();
  return 0;
}
