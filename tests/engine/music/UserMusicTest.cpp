// The device's music player on the sound library: each track of the list
// plays once and the next begins at its end, songs that jump back to rows
// they played included, a cut MPEG file ends with its frames, and two short
// wave files follow each other without a gap.
// Thread-checked: a case here starts a thread (see tw_test in cmake/Tarnwick.cmake).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "audx4/support/audx_itwriter.h"
#include "audx4/support/audx_modulewriters.h"
#include "audx_output.h"
#include "audx_systemi.h"
#include "engine/music/UserMusic.h"
#include "snd_audx/SoundTestSupport.h"
#include "snd_audx/sndDriver_AUDX.h"
#include "snd_audx/sndHeadless.h"
#include "support/SmallMidi.h"
#include "support/TestEnv.h"

namespace {

namespace fs = std::filesystem;
using namespace audxtest;

// A mono 16-bit wave file of a sine, `seconds` long at 22,050 Hz.
std::string toneWave(double hz, double seconds) {
  return sndtest::wave(22050, sndtest::sine(static_cast<size_t>(seconds * 22050), hz, 22050, 8000));
}

std::string write(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
  return path.string();
}

std::string write(const fs::path& path, const ModuleBytes& bytes) {
  return write(path, std::string(bytes.begin(), bytes.end()));
}

// The songs below play two patterns of 8 rows at speed 6 and tempo 125 (20 ms
// a tick), the first breaking to the second, which jumps back to the first:
// 16 rows, 1.92 s, then a row already played.
constexpr double kSongSeconds = 16 * 6 * 0.02;

// `sampleBytes` of looping sine: more than 64 KiB make the file a long one.
ModuleBytes modJumpingBack(size_t sampleBytes) {
  ModWriter m;
  std::vector<int8_t> wave(sampleBytes);
  for (size_t i = 0; i < wave.size(); ++i) wave[i] = static_cast<int8_t>(100.0 * std::sin(2.0 * M_PI * double(i) / 32));
  m.samples.push_back({wave, 0, 64, 0, static_cast<int>(sampleBytes / 2)});
  m.orders = {0, 1};
  m.patterns.assign(2, std::vector<ModCell>(64 * 4));
  m.at(0, 0, 0) = {37, 1, 0, 0};
  m.at(0, 7, 0) = {0, 0, 0xD, 0};
  m.at(1, 0, 0) = {44, 1, 0, 0};
  m.at(1, 7, 0) = {0, 0, 0xB, 0};
  return m.write();
}

ModuleBytes s3mJumpingBack() {
  S3MWriter s;
  S3MSample sample;
  for (int i = 0; i < 64; ++i) sample.data.push_back(static_cast<uint8_t>(128 + 100 * std::sin(2.0 * M_PI * i / 32)));
  sample.loop = true;
  sample.loopEnd = 64;
  s.samples.push_back(sample);
  s.orders = {0, 1};
  s.patterns.assign(2, std::vector<S3MCell>(64 * 32));
  s.at(0, 0, 0) = {0x40, 1, -1, 0, 0};
  s.at(0, 7, 0) = {255, 0, -1, 3, 0};
  s.at(1, 0, 0) = {0x47, 1, -1, 0, 0};
  s.at(1, 7, 0) = {255, 0, -1, 2, 0};
  return s.write();
}

ModuleBytes xmJumpingBack() {
  XMWriter x;
  x.channels = 1;
  x.instruments.push_back({});
  x.instruments[0].data = SineWave(256, 32, 20000);
  x.instruments[0].sixteen = true;
  x.instruments[0].loopKind = 1;
  x.instruments[0].loopLength = 256;
  x.orders = {0, 1};
  x.rows = {8};
  x.patterns = {std::vector<XMCell>(8)};
  x.addPattern(8);
  x.at(0, 0, 0) = {49, 1, 0, 0, 0};
  x.at(1, 0, 0) = {56, 1, 0, 0, 0};
  x.at(1, 7, 0) = {0, 0, 0, 0xB, 0};
  return x.write();
}

ModuleBytes itJumpingBack() {
  ITWriter w;
  ITSampleSpec s;
  s.data = SineWave(256, 32, 20000);
  s.sixteen = true;
  s.loop = true;
  s.loopEnd = 256;
  w.samples.push_back(s);
  w.orders = {0, 1};
  w.rows = {8};
  w.patterns = {std::vector<ITCell>(8 * 64)};
  w.emptyPattern = {false};
  w.addPattern(8);
  w.at(0, 0, 0) = {60, 1, -1, 0, 0};
  w.at(1, 0, 0) = {67, 1, -1, 0, 0};
  w.at(1, 7, 0) = {-1, 0, -1, 2, 0};
  return w.write();
}

class UserMusicPlay : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(sound.running());
    dir = twtest::freshDir(::testing::UnitTest::GetInstance()->current_test_info()->name());
    ASSERT_EQ(AUDX::SystemI::validate(static_cast<snd::Driver_AUDX*>(sound->getDriver())->getSystem(), &system),
              AUDX_OK);
  }
  // Seconds of sound the mixer has made.
  double clock() const { return double(system->mDSPClock.load()) / system->mOutputRate; }
  // Frames until the player leaves the track it plays, at most `limit`
  // seconds of sound: the clock then, or -1 when it stayed.
  double untilNext(UserMusic& player, double limit) {
    const size_t at = player.current();
    const unsigned started = player.startedCount();
    for (const double end = clock() + limit; clock() < end;) {
      sound->_execute(1.0f / 30.0f);
      player.update();
      if (player.current() != at || player.startedCount() != started) return clock();
    }
    return -1.0;
  }

  snd::HeadlessSound sound;
  AUDX::SystemI* system = nullptr;
  std::string dir;
};

}  // namespace

// A song that comes back to a row it played ends there, however its format
// goes back (a jump to an earlier order, or the end of a MIDI file), and the
// wave file after it begins within a second.
TEST_F(UserMusicPlay, EverySongPlaysOnceAndTheNextTrackFollowsItsEnd) {
  twtest::InBundle bundle;
  const std::string wave = write(fs::path(dir) / "after.wav", toneWave(440.0, 0.3));
  struct Case {
    const char* name;
    std::string path;
    double seconds;
  };
  const fs::path d(dir);
  twtest::writeSmallMidi(d / "tune.mid");
  const Case cases[] = {
      {"mod", write(d / "back.mod", modJumpingBack(64)), kSongSeconds},
      {"long mod", write(d / "long.mod", modJumpingBack(70000)), kSongSeconds},
      {"s3m", write(d / "back.s3m", s3mJumpingBack()), kSongSeconds},
      {"xm", write(d / "back.xm", xmJumpingBack()), kSongSeconds},
      {"it", write(d / "back.it", itJumpingBack()), kSongSeconds},
      // Seven notes of 240 ticks at 480 a quarter note and 120 a minute.
      {"mid", (d / "tune.mid").string(), 7 * 0.25},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UserMusic player;
    ASSERT_TRUE(player.play({c.path, wave}, 0));
    const double start = clock();
    const double next = untilNext(player, c.seconds + 4.0);
    if (next < 0.0) {
      ADD_FAILURE() << "the song was still playing " << c.seconds + 4.0 << " s after it began";
      continue;
    }
    EXPECT_EQ(player.current(), 1u);
    EXPECT_GT(next - start, c.seconds - 0.1);
    EXPECT_LT(next - start, c.seconds + 1.0);
  }
}

// An MPEG file cut short (its header still counting every frame it had)
// ends where its frames end, and the next track begins then: a short one
// decoded whole as a sample and a longer one streamed.
TEST_F(UserMusicPlay, ACutMpegFileEndsWithItsFrames) {
  const fs::path d(dir);
  const std::string wave = write(d / "after.wav", toneWave(440.0, 0.3));
  struct Case {
    float encoded, kept;  // seconds
  };
  for (const Case& c : {Case{3.0f, 1.2f}, Case{8.0f, 5.0f}}) {
    SCOPED_TRACE(c.kept);
    write(d / "source.wav", toneWave(330.0, c.encoded));
    const std::string mp3 = (d / ("cut" + std::to_string(int(c.encoded)) + ".mp3")).string();
    ASSERT_EQ(std::system(("lame --quiet -b 128 '" + (d / "source.wav").string() + "' '" + mp3 + "'").c_str()), 0);
    // 128 kbit/s: 16,000 bytes a second.
    const uintmax_t kept = static_cast<uintmax_t>(16000 * c.kept);
    ASSERT_GT(fs::file_size(mp3), kept + 16000);
    fs::resize_file(mp3, kept);
    UserMusic player;
    ASSERT_TRUE(player.play({mp3, wave}, 0));
    const double start = clock();
    const double next = untilNext(player, c.encoded + 2.0);
    ASSERT_GE(next, 0.0);
    EXPECT_EQ(player.current(), 1u);
    EXPECT_NEAR(next - start, c.kept, 0.15);
  }
}

class UserMusicRecorded : public sndtest::ModuleFixture {};

// Two short wave files, recorded as the mixer makes them: the silence
// between the end of one and the start of the next is under 100 ms.
TEST_F(UserMusicRecorded, TwoWaveFilesFollowEachOtherWithoutAGap) {
  const std::string dir = twtest::freshDir("UserMusicRecorded");
  const std::string a = write(fs::path(dir) / "a.wav", toneWave(440.0, 0.4));
  const std::string b = write(fs::path(dir) / "b.wav", toneWave(660.0, 0.4));
  const std::string recording = dir + "/mix.wav";
  snd::Driver_AUDX::s_outputFile = recording.c_str();
  const bool running = start(AUDX::AUDX_OUTPUTTYPE_WAVWRITER_NRT);
  snd::Driver_AUDX::s_outputFile = nullptr;
  ASSERT_TRUE(running);
  {
    UserMusic player;
    ASSERT_TRUE(player.play({a, b}, 0));
    // Both tracks and the start of the first again.
    for (int frame = 0; frame < 3000 && player.startedCount() < 3; ++frame) {
      m_module->_execute(1.0f / 30.0f);
      player.update();
    }
    EXPECT_EQ(player.startedCount(), 3u);
  }
  stop();

  // The writer's 68-byte header gives the format: 16-bit or float samples.
  std::ifstream in(recording, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_GT(bytes.size(), 68u);
  auto u16 = [&](size_t at) { return unsigned(uint8_t(bytes[at])) | unsigned(uint8_t(bytes[at + 1])) << 8; };
  const unsigned channels = u16(22), bits = u16(34), rate = u16(24) | (u16(26) << 16);
  ASSERT_TRUE(bits == 16 || bits == 32) << bits;
  ASSERT_GT(channels, 0u);
  const size_t frames = (bytes.size() - 68) / (bits / 8) / channels;
  auto level = [&](size_t frame) {
    const size_t at = 68 + frame * channels * (bits / 8);
    if (bits == 16) return std::fabs(int16_t(u16(at)) / 32768.0f);
    float v;
    std::memcpy(&v, bytes.data() + at, 4);
    return std::fabs(v);
  };
  // The longest run of silent frames between the first sound and the last.
  size_t first = frames, last = 0, run = 0, longest = 0;
  for (size_t i = 0; i < frames; ++i) {
    if (level(i) < 1e-4f) {
      ++run;
      continue;
    }
    if (first == frames) first = i;
    else longest = std::max(longest, run);
    last = i;
    run = 0;
  }
  ASSERT_LT(first, last);
  EXPECT_GT(double(last - first) / rate, 0.8) << "both tracks were heard";
  EXPECT_LT(double(longest) / rate, 0.1) << "the silence between two tracks";
}
