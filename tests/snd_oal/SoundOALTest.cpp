// Streaming instances on OpenAL Soft's wave-writing backend: refills across
// pieces and loop repeats, the end reported once on the main thread after the
// whole sound was heard, the offset across pieces, the spare instance, the
// mix correlated with each source format, and a terminate while streaming.
// Thread-checked: a case here starts a thread (see tw_test in cmake/Tarnwick.cmake).
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

#include <unistd.h>

#include "OalTestSupport.h"
#include "snd/sndModule.h"
#include "snd_oal/sndHandle_OAL.h"
#include "support/LogCapture.h"

namespace {

using oaltest::OalFixture;
using snd::Handle;
using snd::Handle_OAL;
using snd::Sound_OAL;

Sound_OAL::StreamingBuffer* streamOf(Handle* h) {
  return static_cast<Sound_OAL::StreamingBuffer*>(static_cast<Handle_OAL*>(h)->getInstance());
}

std::string monoWave(const std::vector<int16_t>& frames) {
  return oaltest::waveFile(1, 1, 44100, 16, oaltest::pcm16(frames));
}

class SoundOALTest : public OalFixture {};

TEST_F(SoundOALTest, ALoopingStreamRefillsAcrossPiecesAndRepeats) {
  // 40,000 frames: one whole piece (32,768) and part of a second.
  const HX_FILE_REF f = oaltest::writeFile(m_dir, "loop.wav", monoWave(oaltest::sweep(40000, 44100, 200, 800, 4000)));
  Handle* h = handle(f);
  oaltest::EventCounter events;
  events.listen(h);
  h->setLoop(true);
  ASSERT_TRUE(h->play());
  Sound_OAL::StreamingBuffer* s = streamOf(h);
  EXPECT_EQ(s->m_framesPerPiece, 32768);
  EXPECT_FALSE(s->m_converting);
  int mostPlayed = 0;
  ASSERT_TRUE(runUntil(20.0, [&] {
    MutexLock lock(m_driver->lock());
    mostPlayed = std::max(mostPlayed, s->m_buffersPlayed);
    return events.repeats >= 2;
  }));
  EXPECT_GE(mostPlayed, 1) << "a piece came back and was refilled";
  EXPECT_TRUE(s->m_wrapped);
  EXPECT_EQ(events.stops, 0);
  EXPECT_FALSE(h->isDone());
  EXPECT_FALSE(events.offMainThread);
}

TEST_F(SoundOALTest, AStreamEndsOnceOnTheMainThreadAfterItWasHeard) {
  // 0.3 s: all of it fits in the first piece.
  const HX_FILE_REF f = oaltest::writeFile(m_dir, "short.wav", monoWave(oaltest::sweep(13230, 44100, 200, 800)));
  Handle* h = handle(f);
  oaltest::EventCounter events;
  events.listen(h);
  const auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(h->play());
  ASSERT_TRUE(runUntil(10.0, [&] { return h->isDone(); }));
  const double heard = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // The wave backend mixes a period (1,024 frames, 23 ms) at a time, and
  // after a stall on a loaded machine mixes the missed periods at once: the
  // end may come up to a period before 0.3 s of wall time.
  EXPECT_GE(heard, 0.25) << "the queued audio played out before the end";
  frame(0.01f);
  frame(0.01f);
  EXPECT_EQ(events.stops, 1);
  EXPECT_FALSE(events.offMainThread);
  EXPECT_EQ(m_driver->lentSources(), 0);

  // Without the main thread's frames the update thread ends nothing.
  Handle* again = handle(f);
  oaltest::EventCounter later;
  later.listen(again);
  ASSERT_TRUE(again->play());
  Sound_OAL::Instance* instance = static_cast<Handle_OAL*>(again)->getInstance();
  // The bound only stops a stall: under the thread checker on a loaded
  // machine the update thread can take seconds to reach the end.
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  for (bool ended = false; !ended && std::chrono::steady_clock::now() < giveUp;) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    MutexLock lock(m_driver->lock());
    ended = instance->m_ended;
  }
  EXPECT_EQ(m_driver->lentSources(), 0) << "the update thread freed the source";
  EXPECT_EQ(later.stops, 0) << "evStop waits for the main thread's frame";
  EXPECT_FALSE(again->isDone());
  frame(0.01f);
  EXPECT_TRUE(again->isDone());
  EXPECT_EQ(later.stops, 1);
}

// A device that stops taking the mix (the wave backend writing to a full
// disk reports itself disconnected) is logged once; its streams wait instead
// of running through their files, and the device opened again plays them on
// from where they were, with one more line.
TEST_F(SoundOALTest, ALostDeviceIsOpenedAgainAndItsStreamGoesOn) {
  stopDriver();
  const std::string mix = oaltest::mixPath();
  std::remove(mix.c_str());
  ASSERT_EQ(symlink("/dev/full", mix.c_str()), 0);
  twtest::LogCapture log;
  ASSERT_NO_FATAL_FAILURE(startDriver());
  auto count = [&](const char* what) { return log.count(what); };
  // Three seconds: many pieces.
  const HX_FILE_REF f = oaltest::writeFile(m_dir, "long.wav", monoWave(oaltest::sweep(132300, 44100, 200, 800)));
  Handle* h = handle(f);
  h->setGlobal(true);
  ASSERT_TRUE(h->play());
  ASSERT_TRUE(runUntil(20.0, [&] { return count("was lost") > 0; })) << log.text();
  std::remove(mix.c_str());
  Sound_OAL::StreamingBuffer* stream = streamOf(h);
  auto readOffset = [&] {
    MutexLock lock(m_driver->lock());
    return stream->m_readOffset;
  };
  const unsigned long lostAt = readOffset();
  // Half a second of frames, short of the next try to open a device.
  for (int k = 0; k < 50; ++k) frame(0.01f);
  EXPECT_EQ(readOffset(), lostAt) << "no stream is read while its device is lost";
  EXPECT_FALSE(h->isDone());
  ASSERT_TRUE(runUntil(20.0, [&] { return count("returned") > 0; })) << log.text();
  runUntil(1.0, [] { return false; });
  EXPECT_FALSE(h->isDone()) << "the stream goes on from where it was";
  EXPECT_GT(readOffset(), lostAt);
  EXPECT_EQ(count("was lost"), 1);
  EXPECT_EQ(count("returned"), 1);
  release(h);
  m_handles.clear();
  stopDriver();
  oaltest::Rendered heard;
  ASSERT_TRUE(oaltest::readRendered(mix, heard));
  double sum = 0.0;
  for (float v : heard.left) sum += double(v) * v;
  EXPECT_GT(heard.left.size(), 44100u / 2);
  EXPECT_GT(sum / double(heard.left.size() + 1), 1e-4) << "the device opened again plays the stream";
}

TEST_F(SoundOALTest, ASecondPlayStartsFromTheBeginningOnTheSpare) {
  const HX_FILE_REF f = oaltest::writeFile(m_dir, "ima_src.wav", monoWave(oaltest::sweep(22050, 44100, 200, 800)));
  const std::string ima = m_dir + "/ima.wav";
  ASSERT_TRUE(oaltest::runTool("sox " + std::string(File::getFilename(f)) + " -e ima-adpcm " + ima));
  Handle* first = handle(File::registerFilename(ima.c_str(), false));
  Sound_OAL* sound = static_cast<Sound_OAL*>(first->getSound().get());
  EXPECT_EQ(sound->m_loaded, nullptr) << "the handle took the instance made at load";
  ASSERT_TRUE(first->play());
  EXPECT_TRUE(streamOf(first)->m_converting);
  runUntil(0.2, [] { return false; });
  Sound_OAL::Instance* instance = streamOf(first);
  release(first);
  m_handles.clear();
  EXPECT_EQ(sound->m_loaded, instance) << "kept as the spare";
  Handle* second = handle(File::registerFilename(ima.c_str(), false));
  EXPECT_EQ(streamOf(second), instance);
  ASSERT_TRUE(second->play());
  EXPECT_LT(streamOf(second)->m_framePosition, 2u * 32768u + 1u);
  EXPECT_LT(second->isDone() ? 1.0f : streamOf(second)->getCurrentOffset(), 0.1f) << "from its start";
}

TEST_F(SoundOALTest, TheOffsetCountsThePiecesAlreadyPlayed) {
  // Stereo 16-bit: 16,384 frames a piece, so the third starts at 0.743 s.
  std::vector<int16_t> frames = oaltest::sweep(2 * 66150, 44100, 200, 800, 3000);
  const HX_FILE_REF f = oaltest::writeFile(m_dir, "stereo.wav", oaltest::waveFile(1, 2, 44100, 16, oaltest::pcm16(frames)));
  Handle* h = handle(f);
  const auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(h->play());
  Sound_OAL::StreamingBuffer* s = streamOf(h);
  EXPECT_EQ(s->m_framesPerPiece, 16384);
  ASSERT_TRUE(runUntil(15.0, [&] {
    MutexLock lock(m_driver->lock());
    return s->m_buffersPlayed == 2;
  }));
  MutexLock lock(m_driver->lock());
  ALint sampleOffset = 0;
  alGetSourcei(s->m_source, AL_SAMPLE_OFFSET, &sampleOffset);
  const float offset = s->getCurrentOffset();
  const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_FLOAT_EQ(offset, float((sampleOffset + 2 * 16384) / 44100.0));
  EXPECT_GE(offset, 0.74f);
  // The device plays no faster than the clock; on a loaded machine its
  // thread may fall behind, so only a bound from above holds.
  EXPECT_LE(offset, elapsed + 0.05) << "the offset runs ahead of the playing time";
}

// Each source format played alone through the wave-writing backend, long
// enough to cross two piece boundaries (a gap or a repeat there breaks the
// correlation).
TEST_F(SoundOALTest, TheMixIsCorrelatedWithEachSourceFormat) {
  const std::vector<int16_t> source = oaltest::sweep(70560, 44100, 150, 3000);
  const std::string wav = m_dir + "/pcm.wav";
  std::ofstream(wav, std::ios::binary) << monoWave(source);
  const std::string ima = m_dir + "/ima.wav", ogg = m_dir + "/vorbis.ogg";
  ASSERT_TRUE(oaltest::runTool("sox " + wav + " -e ima-adpcm " + ima));
  ASSERT_TRUE(oaltest::runTool("oggenc -Q -q 6 -o " + ogg + " " + wav));
  for (const std::string& path : {wav, ima, ogg}) {
    SCOPED_TRACE(path);
    oaltest::Rendered mix;
    ASSERT_NO_FATAL_FAILURE(playAlone(path, 0.5f, mix));
    EXPECT_GT(oaltest::bestCorrelation(mix.left, source), 0.99);
  }
}

// Waves the driver's own reader leaves to the sound library: wider and float
// samples, the extensible layout and four channels each play and are heard
// as the source.
TEST_F(SoundOALTest, WavesOfEveryKindPlayThroughTheLibrary) {
  const std::vector<int16_t> source = oaltest::sweep(30000, 44100, 150, 3000);
  const std::string wav = m_dir + "/src.wav";
  std::ofstream(wav, std::ios::binary) << monoWave(source);
  // A stereo wave in the extensible layout: 16-bit PCM, front left and right.
  std::string stereo;
  for (int16_t v : source) stereo += oaltest::pcm16({v, v});
  std::string ext = oaltest::waveFile(0xFFFE, 2, 44100, 16, stereo);
  const char extension[] = {22, 0, 16, 0, 3, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0x10, 0, char(0x80), 0, 0, char(0xAA), 0,
                            0x38, char(0x9B), 0x71};
  ext.replace(16, 4, std::string("\x28\0\0\0", 4));
  ext.insert(36, std::string(extension, sizeof extension));
  const uint32_t riff = uint32_t(ext.size() - 8);
  for (int k = 0; k < 4; ++k) ext[size_t(4 + k)] = char((riff >> (8 * k)) & 0xff);
  std::ofstream(m_dir + "/extensible.wav", std::ios::binary) << ext;
  struct Case {
    const char* name;
    const char* sox;
  } cases[] = {{"pcm24.wav", "-b 24"},
               {"pcm32.wav", "-b 32"},
               {"float.wav", "-e floating-point -b 32"},
               {"extensible.wav", nullptr},
               {"quad.wav", "-c 4"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = m_dir + "/" + c.name;
    if (c.sox) {
      ASSERT_TRUE(oaltest::runTool("sox " + wav + " " + c.sox + " " + path));
    }
    oaltest::Rendered mix;
    ASSERT_NO_FATAL_FAILURE(playAlone(path, 0.5f, mix));
    EXPECT_GT(oaltest::bestCorrelation(mix.left, source), 0.95);
  }
}

TEST_F(SoundOALTest, TerminatingWhileStreamingLeavesNothingBehind) {
  const HX_FILE_REF f = oaltest::writeFile(m_dir, "long.wav", monoWave(oaltest::sweep(88200, 44100, 200, 800, 3000)));
  for (int i = 0; i < 6; ++i) {
    Handle* h = handle(f);
    h->setLoop(true);
    ASSERT_TRUE(h->play());
  }
  runUntil(0.1, [] { return false; });
  stopDriver();
  // The handles and sounds go after the driver (TearDown).
  for (Handle* h : m_handles) EXPECT_EQ(static_cast<Handle_OAL*>(h)->getInstance()->m_source, 0u);
}

}  // namespace

namespace {

// A file cut short on disk while it streams: a plain stream ends early, a
// looping one starts again.
TEST_F(SoundOALTest, AFileThatTurnsShortWhilePlayingEndsOrLoops) {
  for (const bool loop : {false, true}) {
    SCOPED_TRACE(loop ? "looping" : "plain");
    const std::string name = loop ? "cut_loop.wav" : "cut.wav";
    // 3 s mono: pieces of 0.74 s.
    const HX_FILE_REF f = oaltest::writeFile(m_dir, name, monoWave(oaltest::sweep(132300, 44100, 200, 800, 3000)));
    Handle* h = handle(f);
    oaltest::EventCounter events;
    events.listen(h);
    h->setLoop(loop);
    ASSERT_TRUE(h->play());
    ASSERT_EQ(::truncate(File::getFilename(f), 50000), 0);
    const auto start = std::chrono::steady_clock::now();
    if (loop) {
      EXPECT_TRUE(runUntil(10.0, [&] { return events.repeats > 0; })) << "started again";
      EXPECT_FALSE(h->isDone());
    } else {
      EXPECT_TRUE(runUntil(10.0, [&] { return h->isDone(); }));
      // The 0.57 s left on disk end it well before the header's 3 s, even
      // when a loaded machine's stream threads run late.
      EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 2.9)
          << "ended before its header's length";
      frame(0.01f);
      EXPECT_EQ(events.stops, 1);
    }
    release(h);
    m_handles.clear();
  }
}

}  // namespace
