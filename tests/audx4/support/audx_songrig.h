// A system at 44.1 kHz with the silent non-real-time output, and a module
// opened from memory by the system's own readers; the tracker tests step
// and render the song it opened.
#pragma once

#include <cstddef>
#include <vector>

#include "audx.h"
#include "audx_codec.h"
#include "audx_modulewriters.h"
#include "audx_music.h"
#include "audx_systemi.h"

namespace audxtest {

struct SongRig {
  AUDX::System* handle = nullptr;
  AUDX::SystemI* sys = nullptr;
  AUDX::Codec* codec = nullptr;
  ModuleBytes image;

  SongRig();
  ~SongRig();
  SongRig(const SongRig&) = delete;
  SongRig& operator=(const SongRig&) = delete;
  void close();
  AUDX_RESULT open(const ModuleBytes& bytes, unsigned int extraMode = 0);
  AUDX::MusicSong* song() const { return AUDX::MusicSong::fromState(&codec->mState); }
  void tick(int n = 1);
  // Renders `frames` stereo float frames.
  std::vector<float> render(unsigned int frames);
};

// The largest magnitude of one side (0 left, 1 right) of interleaved stereo
// frames [from, to).
double SidePeak(const std::vector<float>& frames, size_t from, size_t to, int side);

}  // namespace audxtest
