// The tracker readers' harnesses share this step: a system with the silent
// non-real-time output (made once), the bytes as a memory file opened by one
// reader alone, a few seconds read, a seek back and forward, a seek by
// order, and the song released.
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
#include "audx_systemi.h"

namespace fuzz {

inline AUDX::SystemI* musicSystem() {
  static AUDX::SystemI* sys = [] {
    AUDX::System* handle = nullptr;
    AUDX::SystemI* s = nullptr;
    AUDX_System_Create(&handle);
    AUDX::SystemI::validate(handle, &s);
    handle->setSoftwareFormat(22050, AUDX_SOUND_FORMAT_PCM16, 0, 0, 1);
    handle->setOutput(AUDX::AUDX_OUTPUTTYPE_NOSOUND_NRT);
    handle->init(8, 0, nullptr);
    return s;
  }();
  return sys;
}

inline void openAndPlaySong(AUDX::AUDX_CODEC_DESCRIPTION_EX* reader, const uint8_t* data, size_t size,
                            unsigned int mode) {
  AUDX::SystemI* sys = musicSystem();
  AUDX::PluginFactory factory;
  factory.setSystem(sys);
  unsigned int handle = 0;
  factory.registerCodec(reader, &handle, 1200);
  std::vector<uint8_t> image(data, data + size);
  AUDX::AUDX_CREATESOUNDEXINFO info{};
  info.cbsize = sizeof info;
  info.length = static_cast<unsigned int>(size);
  mode = AUDX::SoundCreate_NormaliseMode(mode | AUDX::AUDX_OPENMEMORY, false);
  AUDX::File* file = nullptr;
  if (AUDX::SoundCreate_OpenFile(sys, AUDX::FileCallbacks{}, 0, reinterpret_cast<const char*>(image.data()), mode,
                                 &info, &file) != AUDX_OK)
    return;
  AUDX::Codec* codec = nullptr;
  unsigned int m = mode;
  if (AUDX::SoundCreate_ProbeCodecs(&factory, sys, file, &m, mode, &info, &codec) != AUDX_OK) return;
  std::vector<unsigned char> buffer(16384);
  for (int pass = 0; pass < 3; ++pass) {
    unsigned int got = 0;
    for (int i = 0; i < 8; ++i)
      if (codec->read(buffer.data(), static_cast<unsigned int>(buffer.size()), &got) != AUDX_OK) break;
    codec->mDescription.setposition(&codec->mState, 0, pass == 0 ? 30000u : 1000u, AUDX::AUDX_TIMEUNIT_PCM);
  }
  codec->mDescription.setposition(&codec->mState, 0, 1, 0x100);
  unsigned int got = 0;
  codec->read(buffer.data(), static_cast<unsigned int>(buffer.size()), &got);
  codec->release();
}

}  // namespace fuzz
