// Samples kept compressed playing on software voices: a codec unit lent by
// the system's pool decodes while the voice mixes, and goes back when the
// voice stops.
// Thread-checked: a case here starts a thread (see tw_test in cmake/Tarnwick.cmake).
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "audx_channeli.h"
#include "audx_dspcodec.h"
#include "audx_memory.h"
#include "audx_output.h"
#include "audx_soundi.h"
#include "audx_systemi.h"
#include "audx_voice.h"
#include "support/audx_codecfixtures.h"

namespace {

using namespace AUDX;
using audxtest::FixturePath;
using audxtest::ReadBytes;
using audxtest::RunTool;

constexpr int kKeptRate = 48000;

// An IMA ADPCM file at the output's rate, so both voices copy their frames.
std::string AdpcmTone(int channels) {
  const std::string path = FixturePath("kept" + std::to_string(channels) + ".wav");
  const std::string cmd = "sox -n -r 48000 -c " + std::to_string(channels) + " -e ima-adpcm " + path +
                          " synth 0.25 sine 440 sine 660 gain -3";
  EXPECT_TRUE(RunTool(cmd)) << cmd;
  return path;
}

// An MP3 of the same tone.
std::string Mp3Tone() {
  const std::string wav = FixturePath("kept_mp3_source.wav"), path = FixturePath("kept.mp3");
  const std::string cmd = "sox -n -r 48000 -c 2 -b 16 " + wav + " synth 0.25 sine 440 sine 660 gain -3 && lame --quiet -b 128 " +
                          wav + " " + path;
  EXPECT_TRUE(RunTool(cmd)) << cmd;
  return path;
}

struct KeptSys {
  System* handle = nullptr;
  SystemI* s = nullptr;
  KeptSys(int decoders, const char* wav) {
    EXPECT_EQ(AUDX_System_Create(&handle), AUDX_OK);
    SystemI::validate(handle, &s);
    handle->setDSPBufferSize(480, 4);
    handle->setSoftwareFormat(kKeptRate, AUDX_SOUND_FORMAT_PCMFLOAT, 0, 0, 1);
    handle->setOutput(wav ? AUDX_OUTPUTTYPE_WAVWRITER_NRT : AUDX_OUTPUTTYPE_NOSOUND_NRT);
    s->mMaxADPCMCodecs = decoders;
    s->mMaxMPEGCodecs = decoders;
    EXPECT_EQ(handle->init(8, 0, const_cast<char*>(wav)), AUDX_OK);
  }
  ~KeptSys() { handle->release(); }
  SoundI* open(const std::string& path, unsigned int mode) {
    SoundI* snd = nullptr;
    EXPECT_EQ(s->createSound(path.c_str(), mode, nullptr, &snd), AUDX_OK);
    return snd;
  }
};

// The float frames the WAV writer wrote (after its 68-byte header).
std::vector<float> WrittenFrames(const std::string& path) {
  audxtest::Bytes wav = ReadBytes(path);
  std::remove(path.c_str());
  std::vector<float> out(wav.size() > 68 ? (wav.size() - 68) / 4 : 0);
  if (!out.empty()) std::memcpy(out.data(), wav.data() + 68, out.size() * 4);
  return out;
}

// Plays the file once (plus `loops` repeats) and mixes 0.6 s into a WAV file.
std::vector<float> Played(const std::string& file, unsigned int mode, int loops, bool* pooled, unsigned int* length) {
  const std::string out = FixturePath("kept_out_" + std::to_string(getpid()) + ".wav");
  {
    KeptSys sys(2, out.c_str());
    SoundI* snd = sys.open(file, mode | (loops ? AUDX_LOOP_NORMAL : 0u));
    if (!snd) return {};
    *length = snd->mLength;
    Channel* c = nullptr;
    EXPECT_EQ(sys.handle->playSound(-1, reinterpret_cast<Sound*>(snd), true, &c), AUDX_OK);
    if (loops) c->setLoopCount(loops);
    c->setPaused(false);
    ChannelI* ci = nullptr;
    ChannelI::validate(c, &ci);
    *pooled = ci && ci->voice() && static_cast<ChannelSoftware*>(ci->voice())->mCodecUnit != nullptr;
    for (int i = 0; i < 60; ++i) EXPECT_EQ(sys.handle->update(), AUDX_OK);
    bool playing = true;
    c->isPlaying(&playing);
    EXPECT_FALSE(playing);
    snd->release(true);
  }
  return WrittenFrames(out);
}

// Kept compressed, a sound sounds exactly as its decoded sample does, in
// mono and stereo, played once and looped once more.
TEST(AudxCompressedVoice, SoundsAsTheDecodedSampleDoes) {
  for (const std::string& file : {AdpcmTone(1), AdpcmTone(2), Mp3Tone()}) {
    for (int loops : {0, 1}) {
      SCOPED_TRACE(file + " loops " + std::to_string(loops));
      bool pooledPlain = false, pooledKept = false;
      unsigned int length = 0, keptLength = 0;
      std::vector<float> plain = Played(file, AUDX_CREATESAMPLE, loops, &pooledPlain, &length);
      std::vector<float> kept = Played(file, AUDX_CREATECOMPRESSEDSAMPLE, loops, &pooledKept, &keptLength);
      EXPECT_EQ(length, keptLength);
      EXPECT_GE(length, 12000u);  // whole blocks or frames
      EXPECT_FALSE(pooledPlain);
      EXPECT_TRUE(pooledKept);
      ASSERT_EQ(plain.size(), kept.size());
      ASSERT_EQ(plain.size(), 2u * 28800u);
      // The sound (twice with the loop), then silence.
      const size_t sounding = 2u * length * static_cast<unsigned>(loops + 1);
      float peak = 0.0f;
      for (size_t i = 0; i < sounding; ++i) peak = std::max(peak, std::abs(plain[i]));
      EXPECT_GT(peak, 0.2f);
      for (size_t i = sounding + 2u * 64u; i < plain.size(); ++i) ASSERT_EQ(plain[i], 0.0f) << i;
      size_t differ = 0;
      for (size_t i = 0; i < plain.size(); ++i)
        if (plain[i] != kept[i] && ++differ < 4) ADD_FAILURE() << "sample " << i << ": " << plain[i] << " " << kept[i];
    }
  }
}

// The pool's decoders are lent one a voice: a play with none free fails
// with AUDX_ERR_CHANNEL_ALLOC, and a stopped voice gives its decoder back;
// a seek lands in the sound and reports where it went.
TEST(AudxCompressedVoice, DecodersAreLentForAPlayAndGivenBack) {
  const std::string file = AdpcmTone(2);
  KeptSys sys(1, nullptr);
  SoundI* snd = sys.open(file, AUDX_CREATECOMPRESSEDSAMPLE);
  ASSERT_NE(snd, nullptr);
  EXPECT_EQ(snd->mFormat, static_cast<AUDX_SOUND_FORMAT>(7));
  Channel* a = nullptr;
  ASSERT_EQ(sys.handle->playSound(-1, reinterpret_cast<Sound*>(snd), false, &a), AUDX_OK);
  Channel* b = nullptr;
  EXPECT_EQ(sys.handle->playSound(-1, reinterpret_cast<Sound*>(snd), false, &b), AUDX_ERR_CHANNEL_ALLOC);
  ASSERT_EQ(sys.handle->update(), AUDX_OK);
  EXPECT_EQ(a->setPosition(6000, AUDX_TIMEUNIT_PCM), AUDX_OK);
  unsigned int at = 0;
  ASSERT_EQ(a->getPosition(&at, AUDX_TIMEUNIT_PCM), AUDX_OK);
  EXPECT_EQ(at, 6000u);
  ASSERT_EQ(sys.handle->update(), AUDX_OK);
  ASSERT_EQ(a->getPosition(&at, AUDX_TIMEUNIT_PCM), AUDX_OK);
  EXPECT_EQ(at, 6480u);
  EXPECT_EQ(a->stop(), AUDX_OK);
  ASSERT_EQ(sys.handle->update(), AUDX_OK);
  EXPECT_EQ(sys.handle->playSound(-1, reinterpret_cast<Sound*>(snd), false, &b), AUDX_OK);
  snd->release(true);
}

}  // namespace
