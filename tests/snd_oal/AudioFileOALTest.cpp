// The driver's audio-file reader: what it reads directly, what it decodes,
// what it refuses (closing everything a refused load opened), and IMA ADPCM
// decoding equal to an independent decoder's.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

#include "OalTestSupport.h"
#include "platform/reflect/Namespace.h"
#include "snd_oal/sndAudioFile_OAL.h"
#include "snd_oal/sndSound_OAL.h"
#include "support/TestEnv.h"

namespace {

using oaltest::pcm16;
using oaltest::waveFile;
using snd::AudioFile_OAL;

// Returns the raw bytes; a file that cannot be opened gives an empty string, not an error.
std::string readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A copy of the reader's fields, so a test can check them after the reader and its file are gone.
// Apart from ok, the fields mean something only when ok is true.
struct Opened {
  bool ok = false;
  AudioFile_OAL::Kind kind = AudioFile_OAL::KIND_PCM;
  unsigned channels = 0, bits = 0, flags = 0;
  double duration = 0.0;
};

// Writes the bytes to a file, opens the reader on it and reports what it found. A file that does
// not open returns the defaults, with ok false, the same answer as a refused format.
Opened openBytes(const std::string& dir, const std::string& name, const std::string& bytes) {
  const HX_FILE_REF ref = oaltest::writeFile(dir, name, bytes);
  Opened o;
  HX_FILE* f = File::open(ref, "rb", false);
  if (!f) return o;
  AudioFile_OAL reader;
  o.ok = reader.open(f, name.c_str());
  o.kind = reader.m_kind;
  o.channels = reader.m_channels;
  o.bits = reader.m_bitsPerChannel;
  o.flags = reader.m_formatFlags;
  o.duration = reader.m_duration;
  File::close(f);
  return o;
}

// Each test writes into a fresh directory named after it, so files left by another test cannot be
// picked up.
class AudioFileOALTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(Namespace::initialize());
    m_dir = twtest::freshDir(::testing::UnitTest::GetInstance()->current_test_info()->name());
  }
  std::string m_dir;
};

TEST_F(AudioFileOALTest, ReadsPcmDirectlyAndRefusesWhatItCannotPlay) {
  // 4410 frames of two samples at 44100 Hz last 0.1 s, the duration checked at the end.
  const std::string stereo16 = pcm16(std::vector<int16_t>(4410 * 2, 1000));
  const std::string mono8(4410, '\x90');
  const std::string good = waveFile(1, 2, 44100, 16, stereo16);
  // One row per reason to accept or refuse. The two rows named big differ in sample size: 8-bit
  // samples have no byte order and are accepted, 16-bit ones are refused. The row pastend.wav
  // states 100000 for 600 bytes of data, and cut.wav keeps 30 bytes, less than a plain 44-byte PCM
  // header. The bits value of a refused row is not looked at.
  struct Case {
    const char* name;
    std::string bytes;
    bool accepted;
    unsigned bits;
  } cases[] = {
      {"stereo16.wav", good, true, 16},
      {"mono8_big.wav", waveFile(1, 1, 22050, 8, mono8, true), true, 8},
      {"stereo16_big.wav", waveFile(1, 2, 44100, 16, stereo16, true), false, 0},
      {"pcm24.wav", waveFile(1, 1, 44100, 24, std::string(300, '\0')), false, 0},
      {"pcm32.wav", waveFile(1, 1, 44100, 32, std::string(400, '\0')), false, 0},
      {"float.wav", waveFile(3, 1, 44100, 32, std::string(400, '\0')), false, 0},
      {"unknown.wav", waveFile(0x55, 1, 44100, 16, std::string(400, '\0')), false, 0},
      {"three.wav", waveFile(1, 3, 44100, 16, std::string(600, '\0')), false, 0},
      {"nochannels.wav", waveFile(1, 0, 44100, 16, std::string(600, '\0')), false, 0},
      {"norate.wav", waveFile(1, 1, 0, 16, std::string(600, '\0')), false, 0},
      {"pastend.wav", waveFile(1, 1, 44100, 16, std::string(600, '\0'), false, 100000), false, 0},
      {"cut.wav", good.substr(0, 30), false, 0},
      {"tracker.mod", std::string(2000, 'M'), false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Opened o = openBytes(m_dir, c.name, c.bytes);
    EXPECT_EQ(o.ok, c.accepted);
    if (!c.accepted) continue;
    EXPECT_EQ(o.kind, AudioFile_OAL::KIND_PCM);
    EXPECT_EQ(o.bits, c.bits);
  }
  const Opened stereo = openBytes(m_dir, "again.wav", good);
  EXPECT_EQ(stereo.channels, 2u);
  EXPECT_NEAR(stereo.duration, 0.1, 1e-9);
}

TEST_F(AudioFileOALTest, DecodesImaAdpcmLikeAnIndependentDecoder) {
  const std::string src = m_dir + "/src.wav", ima = m_dir + "/ima.wav", back = m_dir + "/back.wav";
  // The 10000 samples of the sweep are taken as 5000 stereo frames, so neighbouring samples go to
  // different channels and a swap of left and right would show in the comparison.
  std::ofstream(src, std::ios::binary) << waveFile(1, 2, 22050, 16, pcm16(oaltest::sweep(2 * 5000, 22050, 100, 3000)));
  ASSERT_TRUE(oaltest::runTool("sox " + src + " -e ima-adpcm " + ima));
  // The tool decodes its own compressed file, so both decoders start from the same bytes. IMA
  // ADPCM is lossy, so comparing with src.wav would fail even for a correct decoder.
  ASSERT_TRUE(oaltest::runTool("sox " + ima + " -e signed-integer -b 16 " + back));
  const HX_FILE_REF ref = File::registerFilename(ima.c_str(), false);
  HX_FILE* f = File::open(ref, "rb", false);
  ASSERT_NE(f, nullptr);
  AudioFile_OAL reader;
  ASSERT_TRUE(reader.open(f, "ima.wav"));
  EXPECT_EQ(reader.m_kind, AudioFile_OAL::KIND_IMA_ADPCM);
  EXPECT_EQ(reader.m_bitsPerChannel, 0u) << "a compressed format";
  // The reference decoding's samples follow its 44-byte header.
  const std::string expected = readAll(back).substr(44);
  // A frame is two 16-bit samples, 4 bytes.
  const size_t frames = expected.size() / 4;
  std::vector<int16_t> got(frames * 2);
  // Read in odd-sized steps so reads start inside blocks.
  size_t done = 0;
  while (done < frames) {
    // The position is passed on each call: 0, 777, 1554 and so on, with the last read cut to what
    // is left. A return of 0 leaves the loop, so a reader that stops early fails the count below
    // instead of looping forever.
    const unsigned long n = reader.readFrames(done, got.data() + done * 2, std::min<size_t>(777, frames - done));
    if (n == 0) break;
    done += n;
  }
  EXPECT_EQ(done, frames);
  EXPECT_EQ(reader.readFrames(frames, got.data(), 10), 0u) << "the end";
  // Compares bytes, so the match must be exact in each sample. The file is little-endian, and the
  // test relies on the machine being so too.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(got.data()), done * 4), expected);
  File::close(f);
}

TEST_F(AudioFileOALTest, ReadsOggVorbisAndRefusesATruncatedStream) {
  const std::string src = m_dir + "/src.wav", ogg = m_dir + "/tone.ogg";
  std::ofstream(src, std::ios::binary) << waveFile(1, 1, 44100, 16, pcm16(oaltest::sweep(44100, 44100, 200, 2000)));
  ASSERT_TRUE(oaltest::runTool("oggenc -Q -o " + ogg + " " + src));
  const std::string bytes = readAll(ogg);
  const Opened whole = openBytes(m_dir, "whole.ogg", bytes);
  EXPECT_TRUE(whole.ok);
  EXPECT_EQ(whole.kind, AudioFile_OAL::KIND_VORBIS);
  // One frame at 44100 Hz is about 0.0000227 s, so this tolerance does not let the length be off
  // by even one frame.
  EXPECT_NEAR(whole.duration, 1.0, 1e-6);
  // A Vorbis stream needs its three header packets before any audio, and 100 bytes are too few for
  // the last of them, so the refusal comes at open and not at the first read.
  EXPECT_FALSE(openBytes(m_dir, "cut.ogg", bytes.substr(0, 100)).ok) << "headers cut off";
}

// Every effect the game ships reads (IMA ADPCM or 16-bit PCM); the tracker
// music decodes through the sound library, heard from its start, and reads
// the same again from its start (as a looping stream does).
TEST_F(AudioFileOALTest, ReadsEveryShippedEffectAndTheTrackerMusic) {
  const char* data = std::getenv("TARNWICK_DATA");
  ASSERT_NE(data, nullptr);
  std::vector<std::string> effects;
  // A std::function because the lambda calls itself for subfolders, which it captures by reference
  // under its own name.
  const std::function<void(const std::string&)> walk = [&](const std::string& folder) {
    for (const auto& e : std::filesystem::directory_iterator(folder))
      if (e.is_directory()) walk(e.path().string());
      else effects.push_back(e.path().string());
  };
  walk(std::string(data) + "/sound/sfx");
  // Without this, an empty folder would let the loop below pass with nothing read.
  ASSERT_GT(effects.size(), 50u);
  for (const std::string& path : effects) {
    SCOPED_TRACE(path);
    // Each effect is copied under the same name, replacing the one before, so its own file name
    // plays no part in the result.
    const Opened o = openBytes(m_dir, "effect.wav", readAll(path));
    EXPECT_TRUE(o.ok);
    EXPECT_GT(o.duration, 0.0);
  }
  for (const char* song : {"menu.caf", "city.caf"}) {
    SCOPED_TRACE(song);
    const HX_FILE_REF ref = oaltest::writeFile(m_dir, song, readAll(std::string(data) + "/sound/music/" + song));
    HX_FILE* f = File::open(ref, "rb", false);
    ASSERT_NE(f, nullptr);
    AudioFile_OAL reader;
    ASSERT_TRUE(reader.open(f, File::getFilename(ref)));
    EXPECT_EQ(reader.m_kind, AudioFile_OAL::KIND_LIBRARY);
    EXPECT_TRUE(reader.converting());
    EXPECT_GE(reader.m_channels, 1u);
    EXPECT_LE(reader.m_channels, 2u);
    EXPECT_GE(reader.m_sampleRate, 8000u);
    // Two seconds in pieces of 1,000 frames, then the first piece again.
    std::vector<int16_t> pcm(size_t(reader.m_sampleRate) * 2 * reader.m_channels);
    // The buffer is counted in samples and the reader in frames: at 44100 Hz in stereo, 176400
    // samples are 88200 frames. That is also why the write offset below is multiplied by the
    // channel count.
    const unsigned long frames = pcm.size() / reader.m_channels;
    unsigned long done = 0;
    while (done < frames) {
      const unsigned long n = reader.readFrames(done, pcm.data() + done * reader.m_channels,
                                                std::min<unsigned long>(1000, frames - done));
      if (n == 0) break;
      done += n;
    }
    EXPECT_EQ(done, frames);
    int peak = 0;
    for (int16_t v : pcm) peak = std::max(peak, std::abs(int(v)));
    // Decoding that yields silence would still pass the frame count; a peak above 1000 of 32767
    // rules that out.
    EXPECT_GT(peak, 1000) << "music is heard";
    std::vector<int16_t> again(1000 * reader.m_channels);
    // Goes back from two seconds in to frame 0. Decoder state carried over from the later position
    // would make these samples differ from the first piece.
    EXPECT_EQ(reader.readFrames(0, again.data(), 1000), 1000u);
    EXPECT_TRUE(std::equal(again.begin(), again.end(), pcm.begin())) << "read again from the start";
    // The reader is closed before the file it reads from; closing the reader leaves the HX_FILE to
    // its caller.
    reader.close();
    File::close(f);
  }
  EXPECT_FALSE(openBytes(m_dir, "notes.txt", "these are not sounds\n").ok);
}

TEST_F(AudioFileOALTest, ARefusedLoadLeavesNoFileOpen) {
  // The process may have files open already, so the test compares with this count and not with
  // zero.
  const int before = oaltest::openFiles();
  // Three refusals reached at different points: a 16-bit file in the refused byte order, a data
  // size of 9999 stated for 60 bytes, and an Ogg signature with nothing after it.
  for (const std::string& bytes : {waveFile(1, 2, 44100, 16, std::string(400, '\0'), true),
                                   waveFile(1, 1, 44100, 16, std::string(60, '\0'), false, 9999), std::string("OggS")}) {
    snd::Sound_OAL* sound = new snd::Sound_OAL;
    EXPECT_FALSE(sound->__load(nullptr, oaltest::writeFile(m_dir, "refused.wav", bytes)));
    EXPECT_EQ(sound->m_loaded, nullptr);
    sound->destroy();
    // Checked in each pass, after destroy(), so a file left open is pinned to the input that
    // caused it.
    EXPECT_EQ(oaltest::openFiles(), before);
  }
}

}  // namespace
