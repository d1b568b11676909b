/*
 * Keeps one audio system running for the rig's lifetime and swaps songs in it. The constructor
 * starts the system, open() replaces the current codec, and tick() and render() work on that
 * codec, so a successful open() must come first.
 */
#include "audx_songrig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "audx_file.h"
#include "audx_output.h"
#include "audx_soundcreate.h"

namespace audxtest {

using namespace AUDX;

SongRig::SongRig() {
  EXPECT_EQ(AUDX_System_Create(&handle), AUDX_OK);
  SystemI::validate(handle, &sys);
  handle->setSoftwareFormat(44100, AUDX_SOUND_FORMAT_PCMFLOAT, 0, 0, 1);
  handle->setOutput(AUDX_OUTPUTTYPE_NOSOUND_NRT);
  EXPECT_EQ(handle->init(16, 0, nullptr), AUDX_OK);
}

SongRig::~SongRig() {
  close();
  handle->release();
}

void SongRig::close() {
  if (codec) codec->release();
  codec = nullptr;
}

AUDX_RESULT SongRig::open(const ModuleBytes& bytes, unsigned int extraMode) {
  close();
  // The rig keeps its own copy, so the pointer passed below outlives the caller's vector.
  image = bytes;
  AUDX_CREATESOUNDEXINFO info{};
  info.cbsize = sizeof info;
  info.length = static_cast<unsigned int>(image.size());
  unsigned int mode = SoundCreate_NormaliseMode(AUDX_OPENMEMORY | extraMode, false);
  File* file = nullptr;
  AUDX_RESULT r = SoundCreate_OpenFile(sys, FileCallbacks{}, 0, reinterpret_cast<const char*>(image.data()), mode,
                                       &info, &file);
  if (r != AUDX_OK) return r;
  unsigned int m = mode;
  return SoundCreate_ProbeCodecs(sys->mPluginFactory, sys, file, &m, mode, &info, &codec);
}

void SongRig::tick(int n) {
  // A failed ASSERT leaves only tick(); the calling test runs on.
  for (int i = 0; i < n; ++i) ASSERT_EQ(song()->update(true), AUDX_OK);
}

std::vector<float> SongRig::render(unsigned int frames) {
  std::vector<float> out(frames * 2);
  unsigned int got = 0;
  EXPECT_EQ(codec->read(out.data(), frames * 8, &got), AUDX_OK);
  return out;
}

// The range must lie within the frames; an empty one gives 0. The right side of frame 3 is element
// 7.
double SidePeak(const std::vector<float>& frames, size_t from, size_t to, int side) {
  double peak = 0;
  for (size_t f = from; f < to; ++f)
    peak = std::max(peak, static_cast<double>(std::fabs(frames[2 * f + static_cast<size_t>(side)])));
  return peak;
}

}  // namespace audxtest
