// A sound of the sound-library driver: a file under 64 KiB is decoded once
// into a sample that every handle plays; a longer one, or a song (a MIDI
// file or a tracker module) of any size, is a stream, one per playing
// handle, with one spare kept open for the next. A song, and MPEG audio
// decoded whole, are opened with their exact length, where they end when
// played once.
#pragma once

#include "audx.h"
#include "snd/sndSound.h"

namespace snd {

class Sound_AUDX : public Sound {
  HX_CLASS(Sound_AUDX)
  HX_MEMORY_CATEGORY(MEM_SND)
public:
  static constexpr unsigned int kMode2D = 0x08, kModeHardware = 0x20, kModeSoftware = 0x40, kModeStream = 0x80,
                                kModeSample = 0x100, kModeExactLength = 0x4000;
  static constexpr unsigned long kStreamBytes = 0x10000;

  Sound_AUDX() {}
  ~Sound_AUDX() override;

  bool __load(Driver* driver, HX_FILE_REF file) override;
  // The library sound for a new handle: the sample, the spare stream, or a
  // new stream; null when none can be had.
  AUDX::Sound* createInstance(Driver* driver);
  // Takes back a handle's stream: kept as the spare, or released when a
  // spare is kept already. Nothing for a sample.
  void destroyInstance(AUDX::Sound* sound);
  void destroy() override;

  AUDX::Sound* m_sound = nullptr;  // the sample, or the spare stream
  bool m_isStream = false;
  const char* m_fileName = nullptr;
  unsigned int m_mode = kMode2D;
};

}  // namespace snd
