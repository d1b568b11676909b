// The sound readers' harnesses share this step: the bytes as a memory file,
// opened by one reader alone (and the tag reader before it, as the library
// tries them), then read to the end, positioned to the middle and read again.
#pragma once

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

namespace fuzz {

inline void openAndReadSound(AUDX::AUDX_CODEC_DESCRIPTION_EX* reader, const uint8_t* data, size_t size,
                             unsigned int mode = 0, const char* name = nullptr) {
  AUDX::PluginFactory factory;
  unsigned int handle = 0;
  factory.registerCodec(AUDX::CodecTag::getDescriptionEx(), &handle, 100);
  factory.registerCodec(reader, &handle, 600);
  std::vector<uint8_t> image(data, data + size);
  AUDX::AUDX_CREATESOUNDEXINFO info{};
  info.cbsize = sizeof info;
  info.length = static_cast<unsigned int>(size);
  mode = AUDX::SoundCreate_NormaliseMode(mode | AUDX::AUDX_OPENMEMORY, false);
  AUDX::File* file = nullptr;
  if (AUDX::SoundCreate_OpenFile(nullptr, AUDX::FileCallbacks{}, 0, reinterpret_cast<const char*>(image.data()), mode,
                                 &info, &file) != AUDX_OK)
    return;
  if (name) file->setName(name);
  AUDX::Codec* codec = nullptr;
  unsigned int m = mode;
  if (AUDX::SoundCreate_ProbeCodecs(&factory, nullptr, file, &m, mode, &info, &codec) != AUDX_OK) return;
  AUDX::AUDX_CODEC_WAVEFORMAT wave{};
  codec->currentWaveFormat(0, &wave);
  std::vector<unsigned char> buffer(4096);
  // At most 1 MiB decoded per pass: a header may claim any length.
  for (int pass = 0; pass < 2; ++pass) {
    unsigned int total = 0;
    for (int idle = 0; total < (1u << 20) && idle < 4;) {
      unsigned int got = 0;
      if (codec->read(buffer.data(), static_cast<unsigned int>(buffer.size()), &got) != AUDX_OK) break;
      total += got;
      idle = got ? 0 : idle + 1;
    }
    codec->setPosition(0, wave.lengthpcm / 2, AUDX::AUDX_TIMEUNIT_PCM);
  }
  codec->release();
}

}  // namespace fuzz
