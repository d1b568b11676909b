// Stream voices: the stream thread keeps a stream playing through long
// stalls of the caller, and a non-blocking stream seeks on the background
// thread, in order with the opens queued there.
// Thread-checked: a case here starts a thread (see tw_test in cmake/Tarnwick.cmake).
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "audx_asyncthread.h"
#include "audx_channeli.h"
#include "audx_memory.h"
#include "audx_pluginfactory.h"
#include "audx_soundcreate.h"
#include "audx_soundi.h"
#include "audx_systemi.h"
#include "audx_voice.h"
#include "audx_voice_stream.h"
#include "support/audx_codecfixtures.h"
#include "support/audx_rawtestcodec.h"

namespace {

using namespace AUDX;

constexpr int kStreamRate = 48000;

struct StreamSys {
  System* handle = nullptr;
  SystemI* s = nullptr;
  std::vector<SoundI*> sounds;

  StreamSys(int output, const char* file, unsigned int flags = 0) {
    EXPECT_EQ(AUDX_System_Create(&handle), AUDX_OK);
    SystemI::validate(handle, &s);
    handle->setDSPBufferSize(480, 4);
    handle->setSoftwareFormat(kStreamRate, AUDX_SOUND_FORMAT_PCMFLOAT, 0, 0, 1);
    handle->setOutput(output);
    unsigned int codec = 0;
    EXPECT_EQ(s->mPluginFactory->registerCodec(audxtest::RawTestCodecDescription(), &codec, 1), AUDX_OK);
    s->mMaxSoftwareChannels = 8;
    EXPECT_EQ(handle->init(8, flags, const_cast<char*>(file)), AUDX_OK);
  }
  ~StreamSys() {
    for (SoundI* snd : sounds) snd->release(true);
    s->closeEx(false);
    s->mSystemNode.removeNode();
    s->~SystemI();
    AUDX_Memory_Free(s);
  }
};

// A mono 16-bit stream at the output rate whose frame n holds n % 32768: any
// frame heard twice or left out breaks the count.
std::vector<unsigned char> countingStream(unsigned int frames) {
  audxtest::RawTestSubSound a;
  a.channels = 1;
  a.frequency = kStreamRate;
  for (unsigned int n = 0; n < frames; ++n) a.samples.push_back(static_cast<int16_t>(n % 32768));
  return audxtest::RawTestFile({a});
}

SoundI* openCountingStream(StreamSys& sys, const std::vector<unsigned char>& bytes, unsigned int mode,
                   AUDX_SOUND_NONBLOCKCALLBACK callback = nullptr) {
  AUDX_CREATESOUNDEXINFO info{};
  info.cbsize = sizeof info;
  info.length = static_cast<unsigned int>(bytes.size());
  info.nonblockcallback = callback;
  SoundI* sound = nullptr;
  EXPECT_EQ(sys.s->createSound(reinterpret_cast<const char*>(bytes.data()),
                               AUDX_OPENMEMORY | AUDX_CREATESTREAM | AUDX_LOOP_OFF | mode, &info, &sound),
            AUDX_OK);
  if (sound) sys.sounds.push_back(sound);
  return sound;
}

// Checks that channel `channel` of a stereo recording counts on by one from
// frame `first` to `last` (each frame n % 32768 at `level`), where a frame
// may be silent (a refill came late: the reader waits where it stands) but
// never holds a frame heard before or skip one. Returns the frames that broke
// the count; `silent` receives the silent frames.
int countBreaks(const std::vector<float>& out, int channel, float level, size_t first, size_t last,
                size_t* silent = nullptr) {
  int bad = 0;
  size_t quiet = 0;
  long previous = std::lround(out[first * 2 + channel] / level * 32768.0f);
  for (size_t n = first + 1; n < last; ++n) {
    const float v = out[n * 2 + channel];
    const long index = std::lround(v / level * 32768.0f);
    if (v == 0.0f && previous != 32767) {
      ++quiet;
      continue;
    }
    if (index != (previous + 1) % 32768 && ++bad < 4)
      ADD_FAILURE() << "channel " << channel << " frame " << n << " holds " << index << " after " << previous;
    previous = index;
  }
  if (silent) *silent = quiet;
  return bad;
}

// The caller updates at 30 Hz between stalls of 0.3, 0.7, 1.0 and 1.4 s
// (a load, a month start on a slow machine); the real-time WAV writer hears
// every frame of the stream once and in order.
TEST(AudxStreamVoice, AStreamPlaysOnThroughTheCallersStalls) {
  const std::string path =
      (std::filesystem::temp_directory_path() / ("audx_stall_" + std::to_string(getpid()) + ".wav")).string();
  {
    // The stream reads the caller's memory while it plays.
    const std::vector<unsigned char> bytes = countingStream(kStreamRate * 8);
    StreamSys sys(AUDX_OUTPUTTYPE_WAVWRITER, path.c_str());
    SoundI* sound = openCountingStream(sys, bytes, 0);
    ASSERT_NE(sound, nullptr);
    Channel* c = nullptr;
    ASSERT_EQ(sys.handle->playSound(-1, reinterpret_cast<Sound*>(sound), false, &c), AUDX_OK);
    auto frames = [&](double seconds) {
      const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
      while (std::chrono::steady_clock::now() < until) {
        ASSERT_EQ(sys.handle->update(), AUDX_OK);
        std::this_thread::sleep_for(std::chrono::milliseconds(33));
      }
    };
    frames(0.3);
    for (double stall : {0.3, 0.7, 1.0, 1.4}) {
      std::this_thread::sleep_for(std::chrono::duration<double>(stall));
      frames(0.3);
    }
    bool playing = false;
    ASSERT_EQ(c->isPlaying(&playing), AUDX_OK);
    EXPECT_TRUE(playing);
  }
  const std::vector<float> out = audxtest::ReadFloatWav(path);
  std::remove(path.c_str());
  const float level = std::sqrt(0.5f);
  const size_t frames = out.size() / 2;
  size_t first = 0;
  while (first < frames && out[first * 2] == 0.0f) ++first;
  // The play ramps in over its first frames; the sound's release ramps it
  // out in the last block it plays, which on a busy machine the writer may
  // follow with blocks of silence before the system closes.
  first += 64;
  size_t end = frames;
  while (end > first && out[(end - 1) * 2] == 0.0f) --end;
  const size_t last = end > 960 ? end - 960 : 0;
  ASSERT_GT(last, first + static_cast<size_t>(kStreamRate) * 4) << "the writer heard under 4 s";
  // A stream thread starved by a busy machine leaves a silent gap, never
  // the ring's old frames.
  EXPECT_EQ(countBreaks(out, 0, level, first, last), 0);
}

std::mutex gSeekDoneMutex;
std::vector<void*> gSeekDone;
AUDX_RESULT noteSeekDone(void* sound, AUDX_RESULT) {
  std::lock_guard<std::mutex> hold(gSeekDoneMutex);
  gSeekDone.push_back(sound);
  return AUDX_OK;
}

AUDX_OPENSTATE streamOpenState(SoundI* sound) {
  AUDX_OPENSTATE state = AUDX_OPENSTATE_ERROR;
  EXPECT_EQ(sound->getOpenState(&state, nullptr, nullptr), AUDX_OK);
  return state;
}

bool streamWaitReady(SoundI* sound) {
  for (int i = 0; i < 500 && streamOpenState(sound) != AUDX_OPENSTATE_READY; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return streamOpenState(sound) == AUDX_OPENSTATE_READY;
}

// A non-blocking stream's seek goes to the background thread: the voice is
// marked pending, the stream is in open state 7 and a second seek is
// AUDX_ERR_NOTREADY until it is done; the request record carries the
// target. An open queued behind the seek completes after it. A blocking
// stream seeks at once.
TEST(AudxStreamVoice, ANonBlockingStreamSeeksInTheBackgroundInOrderWithOpens) {
  const std::vector<unsigned char> bytes = countingStream(kStreamRate * 4);
  StreamSys sys(AUDX_OUTPUTTYPE_NOSOUND, nullptr);
  gSeekDone.clear();
  SoundI* stream = openCountingStream(sys, bytes, AUDX_NONBLOCKING, noteSeekDone);
  ASSERT_NE(stream, nullptr);
  ASSERT_TRUE(streamWaitReady(stream));
  Channel* c = nullptr;
  ASSERT_EQ(sys.handle->playSound(-1, reinterpret_cast<Sound*>(stream), false, &c), AUDX_OK);
  ChannelI* ci = nullptr;
  ASSERT_EQ(ChannelI::validate(c, &ci), AUDX_OK);
  ChannelSoftware* voice = dynamic_cast<ChannelSoftware*>(ci->voice());
  ASSERT_NE(voice, nullptr);
  ASSERT_NE(voice->mStreamVoice, nullptr);

  ASSERT_EQ(c->setPosition(96000, AUDX_TIMEUNIT_PCM), AUDX_OK);
  EXPECT_EQ(c->setPosition(1000, AUDX_TIMEUNIT_PCM), AUDX_ERR_NOTREADY);
  EXPECT_EQ(streamOpenState(stream), AUDX_OPENSTATE_SETPOSITION);
  EXPECT_TRUE(voice->mStreamVoice->state() & VOICE_SEEKPENDING);
  EXPECT_EQ(stream->mAsyncRecord->positionTarget, 96000u);
  EXPECT_EQ(stream->mAsyncRecord->positionUnit, static_cast<unsigned int>(AUDX_TIMEUNIT_PCM));
  // A pause asked for meanwhile waits for the seek's end.
  EXPECT_EQ(c->setPaused(true), AUDX_OK);
  SoundI* later = openCountingStream(sys, bytes, AUDX_NONBLOCKING, noteSeekDone);
  ASSERT_NE(later, nullptr);
  ASSERT_TRUE(streamWaitReady(stream));
  ASSERT_TRUE(streamWaitReady(later));
  EXPECT_FALSE(voice->mStreamVoice->state() & VOICE_SEEKPENDING);
  {
    std::lock_guard<std::mutex> hold(gSeekDoneMutex);
    EXPECT_EQ(gSeekDone, (std::vector<void*>{stream, stream, later}));
  }
  unsigned int position = 0;
  ASSERT_EQ(c->getPosition(&position, AUDX_TIMEUNIT_PCM), AUDX_OK);
  EXPECT_EQ(position, 96000u);  // paused where the seek put it
  bool paused = false;
  ASSERT_EQ(c->getPaused(&paused), AUDX_OK);
  EXPECT_TRUE(paused);
  EXPECT_EQ(c->setPosition(1000, AUDX_TIMEUNIT_PCM), AUDX_OK);
  EXPECT_TRUE(streamWaitReady(stream));

  SoundI* blocking = openCountingStream(sys, bytes, 0);
  ASSERT_NE(blocking, nullptr);
  Channel* b = nullptr;
  ASSERT_EQ(sys.handle->playSound(-1, reinterpret_cast<Sound*>(blocking), true, &b), AUDX_OK);
  ASSERT_EQ(b->setPosition(48000, AUDX_TIMEUNIT_PCM), AUDX_OK);
  EXPECT_EQ(streamOpenState(blocking), AUDX_OPENSTATE_READY);
  ASSERT_EQ(b->getPosition(&position, AUDX_TIMEUNIT_PCM), AUDX_OK);
  EXPECT_EQ(position, 48000u);
}

// A seek still pending when its channel stops completes with nothing to do.
TEST(AudxStreamVoice, ASeekWhoseStreamStoppedCompletesWithNothingToDo) {
  const std::vector<unsigned char> bytes = countingStream(kStreamRate * 2);
  StreamSys sys(AUDX_OUTPUTTYPE_NOSOUND, nullptr);
  SoundI* stream = openCountingStream(sys, bytes, AUDX_NONBLOCKING);
  ASSERT_NE(stream, nullptr);
  ASSERT_TRUE(streamWaitReady(stream));
  Channel* c = nullptr;
  ASSERT_EQ(sys.handle->playSound(-1, reinterpret_cast<Sound*>(stream), false, &c), AUDX_OK);
  ASSERT_EQ(c->setPosition(48000, AUDX_TIMEUNIT_PCM), AUDX_OK);
  ASSERT_EQ(c->stop(), AUDX_OK);
  ASSERT_TRUE(streamWaitReady(stream));
  EXPECT_EQ(stream->mAsyncRecord->result.load(), AUDX_OK);
}

// The channel's loop mode reaches the stream while its ring goes on round:
// a 2 s stream with the loop turned off plays all its frames once, in order,
// and ends; with it turned on it plays on past its end from its start.
TEST(AudxStreamVoice, AStreamTakesItsChannelsLoopMode) {
  struct Case {
    unsigned int mode;
    bool ends;
  };
  const Case kCases[] = {{AUDX_LOOP_OFF, true}, {AUDX_LOOP_NORMAL, false}};
  const unsigned int kFrames = kStreamRate * 2;
  const std::vector<unsigned char> bytes = countingStream(kFrames);
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.ends ? "loop off" : "loop on");
    const std::string path =
        (std::filesystem::temp_directory_path() / ("audx_loopmode_" + std::to_string(getpid()) + ".wav")).string();
    bool playing = true;
    {
      StreamSys sys(AUDX_OUTPUTTYPE_WAVWRITER_NRT, path.c_str());
      SoundI* sound = openCountingStream(sys, bytes, 0);
      ASSERT_NE(sound, nullptr);
      Channel* ch = nullptr;
      ASSERT_EQ(sys.handle->playSound(-1, reinterpret_cast<Sound*>(sound), true, &ch), AUDX_OK);
      ASSERT_EQ(ch->setMode(c.mode), AUDX_OK);
      ASSERT_EQ(ch->setPaused(false), AUDX_OK);
      // 3 s of 10 ms blocks.
      for (int i = 0; i < 300; ++i) ASSERT_EQ(sys.handle->update(), AUDX_OK);
      ASSERT_EQ(ch->isPlaying(&playing), c.ends ? AUDX_ERR_INVALID_HANDLE : AUDX_OK);
    }
    const std::vector<float> out = audxtest::ReadFloatWav(path);
    std::remove(path.c_str());
    const float level = std::sqrt(0.5f);
    const size_t frames = out.size() / 2;
    size_t first = 0;
    while (first < frames && out[first * 2] == 0.0f) ++first;
    ASSERT_LT(first, frames);
    // Past the start's ramp, each frame holds its place in the stream
    // (wrapping to the start when the loop is on); without a loop the
    // stream's last frame is heard, then nothing past the stop's ramp.
    const size_t start = first + 64;
    const long f0 = std::lround(out[start * 2] / level * 32768.0f);
    const size_t total = c.ends ? kFrames : kFrames + kStreamRate / 2;
    size_t heard = 0, bad = 0;
    for (size_t n = start; n < frames; ++n) {
      const size_t f = static_cast<size_t>(f0) + (n - start);
      if (f >= total) break;
      const long index = std::lround(out[n * 2] / level * 32768.0f);
      if (index != static_cast<long>((f % kFrames) % 32768) && ++bad < 4)
        ADD_FAILURE() << "stream frame " << f << " holds " << index;
      heard = f + 1;
    }
    EXPECT_EQ(bad, 0u);
    EXPECT_EQ(heard, total);
    if (c.ends) {
      size_t loud = 0;
      for (size_t n = start + (kFrames - static_cast<size_t>(f0)) + 64; n < frames; ++n) loud += out[n * 2] != 0.0f;
      EXPECT_EQ(loud, 0u) << "sound after the stream's end and its stop ramp";
    }
  }
}


// A stream read through the caller's file callbacks from memory; a read
// sleeps once for `stall` when asked to (a slow disk, a stalled server).
struct SlowSource {
  std::vector<unsigned char> bytes;
  size_t at = 0;
  std::atomic<int> stallMs{0};
  std::atomic<int> reads{0};
  std::atomic<bool> stalling{false};
};
SlowSource* gSlow = nullptr;

AUDX_RESULT slowOpen(const char*, int, unsigned int* size, void** handle, void**) {
  gSlow->at = 0;
  *size = static_cast<unsigned int>(gSlow->bytes.size());
  *handle = gSlow;
  return AUDX_OK;
}
AUDX_RESULT slowClose(void*, void*) { return AUDX_OK; }
AUDX_RESULT slowRead(void* handle, void* buffer, unsigned int bytes, unsigned int* got, void*) {
  SlowSource* src = static_cast<SlowSource*>(handle);
  ++src->reads;
  if (const int ms = src->stallMs.exchange(0)) {
    src->stalling = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    src->stalling = false;
  }
  const size_t n = std::min<size_t>(bytes, src->bytes.size() - src->at);
  std::memcpy(buffer, src->bytes.data() + src->at, n);
  src->at += n;
  *got = static_cast<unsigned int>(n);
  return n < bytes ? AUDX_ERR_FILE_EOF : AUDX_OK;
}
AUDX_RESULT slowSeek(void* handle, unsigned int position, void*) {
  SlowSource* src = static_cast<SlowSource*>(handle);
  src->at = std::min<size_t>(position, src->bytes.size());
  return AUDX_OK;
}

AUDX_CREATESOUNDEXINFO slowInfo() {
  AUDX_CREATESOUNDEXINFO info{};
  info.cbsize = sizeof info;
  info.useropen = slowOpen;
  info.userclose = slowClose;
  info.userread = slowRead;
  info.userseek = slowSeek;
  return info;
}

// One stream's source stalls for 2 s: another stream starts at once beside
// it and plays on, and neither replays its ring's old frames meanwhile. The
// slow stream, panned left, falls silent where it stands and plays on from
// there, every frame once and in order; so does the other, panned right.
TEST(AudxStreamVoice, ASlowSourceHoldsUpNoOtherStream) {
  const std::string path =
      (std::filesystem::temp_directory_path() / ("audx_slow_" + std::to_string(getpid()) + ".wav")).string();
  SlowSource source;
  source.bytes = countingStream(kStreamRate * 6);
  gSlow = &source;
  double playSeconds = 0.0;
  {
    const std::vector<unsigned char> other = countingStream(kStreamRate * 6);
    StreamSys sys(AUDX_OUTPUTTYPE_WAVWRITER, path.c_str());
    AUDX_CREATESOUNDEXINFO info = slowInfo();
    SoundI* slow = nullptr;
    ASSERT_EQ(sys.s->createSound("slow", AUDX_CREATESTREAM | AUDX_LOOP_OFF, &info, &slow), AUDX_OK);
    sys.sounds.push_back(slow);
    SoundI* quick = openCountingStream(sys, other, 0);
    ASSERT_NE(quick, nullptr);
    Channel* a = nullptr;
    ASSERT_EQ(sys.handle->playSound(-1, reinterpret_cast<Sound*>(slow), true, &a), AUDX_OK);
    ASSERT_EQ(a->setPan(-1.0f), AUDX_OK);
    ASSERT_EQ(a->setPaused(false), AUDX_OK);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    source.stallMs = 2000;
    for (int i = 0; i < 500 && !source.stalling; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ASSERT_TRUE(source.stalling);
    const auto before = std::chrono::steady_clock::now();
    Channel* b = nullptr;
    ASSERT_EQ(sys.handle->playSound(-1, reinterpret_cast<Sound*>(quick), true, &b), AUDX_OK);
    playSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - before).count();
    ASSERT_EQ(b->setPan(1.0f), AUDX_OK);
    ASSERT_EQ(b->setPaused(false), AUDX_OK);
    std::this_thread::sleep_for(std::chrono::milliseconds(2600));
    ASSERT_FALSE(source.stalling);
  }
  gSlow = nullptr;
  EXPECT_LT(playSeconds, 1.0) << "playSound waited for another stream's source";
  const std::vector<float> out = audxtest::ReadFloatWav(path);
  std::remove(path.c_str());
  const size_t frames = out.size() / 2;
  for (int channel : {0, 1}) {
    SCOPED_TRACE(channel ? "the other stream" : "the slow stream");
    size_t first = 0;
    while (first < frames && out[first * 2 + channel] == 0.0f) ++first;
    first += 64;  // the play's ramp
    // The sounds' release at the end ramps them out, and the writer may go
    // on writing silence until the system closes.
    size_t last = frames;
    while (last > first && out[(last - 1) * 2 + channel] == 0.0f) --last;
    last = last > first + 128 ? last - 128 : first;
    ASSERT_GT(last, first + static_cast<size_t>(kStreamRate)) << "heard under 1 s";
    size_t silent = 0;
    EXPECT_EQ(countBreaks(out, channel, 1.0f, first, last, &silent), 0);
    if (channel == 0) {
      EXPECT_GT(silent, static_cast<size_t>(kStreamRate)) << "the slow stream never fell silent";
    } else {
      EXPECT_LT(silent, static_cast<size_t>(kStreamRate / 2)) << "the other stream waited for the slow one";
    }
  }
}

// Blocking seeks while the mixer plays the stream: the seek rewrites the
// ring while the mixer reads none of it (the thread checker finds no race),
// and each lands where it was asked, the channel as paused as it was.
TEST(AudxStreamVoice, BlockingSeeksKeepTheMixerOffTheRing) {
  const std::vector<unsigned char> bytes = countingStream(kStreamRate * 4);
  StreamSys sys(AUDX_OUTPUTTYPE_NOSOUND, nullptr);
  SoundI* sound = openCountingStream(sys, bytes, 0);
  ASSERT_NE(sound, nullptr);
  Channel* c = nullptr;
  ASSERT_EQ(sys.handle->playSound(-1, reinterpret_cast<Sound*>(sound), false, &c), AUDX_OK);
  for (int i = 0; i < 40; ++i) {
    const unsigned int target = static_cast<unsigned int>(i * 4801 % (kStreamRate * 3));
    ASSERT_EQ(c->setPosition(target, AUDX_TIMEUNIT_PCM), AUDX_OK);
    unsigned int at = 0;
    ASSERT_EQ(c->getPosition(&at, AUDX_TIMEUNIT_PCM), AUDX_OK);
    EXPECT_EQ(at, target);
    bool paused = true;
    ASSERT_EQ(c->getPaused(&paused), AUDX_OK);
    EXPECT_FALSE(paused);
    std::this_thread::sleep_for(std::chrono::milliseconds(3));
  }
  ASSERT_EQ(c->setPaused(true), AUDX_OK);
  ASSERT_EQ(c->setPosition(1000, AUDX_TIMEUNIT_PCM), AUDX_OK);
  bool paused = false;
  ASSERT_EQ(c->getPaused(&paused), AUDX_OK);
  EXPECT_TRUE(paused);
}

// A stream never plays backwards: a negative or tiny rate plays it forwards
// at 100 Hz (a quarter second of mixing moves it 25 frames on), and returns.
TEST(AudxStreamVoice, AStreamsRateHasA100HzFloor) {
  const std::vector<unsigned char> bytes = countingStream(kStreamRate * 2);
  for (float rate : {-48000.0f, -100.0f, 0.0f, 40.0f}) {
    SCOPED_TRACE(rate);
    StreamSys sys(AUDX_OUTPUTTYPE_NOSOUND_NRT, nullptr);
    SoundI* sound = openCountingStream(sys, bytes, 0);
    ASSERT_NE(sound, nullptr);
    Channel* c = nullptr;
    ASSERT_EQ(sys.handle->playSound(-1, reinterpret_cast<Sound*>(sound), true, &c), AUDX_OK);
    ASSERT_EQ(c->setPosition(24000, AUDX_TIMEUNIT_PCM), AUDX_OK);
    ASSERT_EQ(c->setFrequency(rate), AUDX_OK);
    ASSERT_EQ(c->setPaused(false), AUDX_OK);
    for (int i = 0; i < 26; ++i) ASSERT_EQ(sys.handle->update(), AUDX_OK);
    unsigned int at = 0;
    ASSERT_EQ(c->getPosition(&at, AUDX_TIMEUNIT_PCM), AUDX_OK);
    EXPECT_GE(at, 24000u + 20u);
    EXPECT_LE(at, 24000u + 30u);
  }
}


// A stream playing a sentence tells its place inside the entry it plays:
// entries of subsounds 2 (40,000 frames) then 0 (30,000), the second
// decoded by a refill; past the first entry's end the sentence units count
// from the second's start. A stream without a sentence refuses them.
TEST(AudxStreamVoice, ASentencesPlaceIsToldInsideItsEntry) {
  std::vector<audxtest::RawTestSubSound> subs(3);
  const unsigned int lengths[3] = {30000, 20000, 40000};
  for (int i = 0; i < 3; ++i) {
    subs[i].channels = 1;
    subs[i].frequency = kStreamRate;
    subs[i].samples.assign(lengths[i], static_cast<int16_t>(1000 * (i + 1)));
  }
  const std::vector<unsigned char> bytes = audxtest::RawTestFile(subs);
  StreamSys sys(AUDX_OUTPUTTYPE_NOSOUND_NRT, nullptr);
  SoundI* sentence = openCountingStream(sys, bytes, 0);
  ASSERT_NE(sentence, nullptr);
  const int list[2] = {2, 0};
  ASSERT_EQ(sentence->setSubSoundSentence(list, 2), AUDX_OK);
  Channel* c = nullptr;
  ASSERT_EQ(sys.handle->playSound(-1, reinterpret_cast<Sound*>(sentence), false, &c), AUDX_OK);
  unsigned int pcm = 0;
  for (int i = 0; i < 200 && pcm < 45000; ++i) {
    ASSERT_EQ(sys.handle->update(), AUDX_OK);
    ASSERT_EQ(c->getPosition(&pcm, AUDX_TIMEUNIT_PCM), AUDX_OK);
  }
  ASSERT_GE(pcm, 45000u);
  ASSERT_LT(pcm, 70000u);
  const unsigned int inEntry = pcm - 40000;
  struct Case {
    unsigned int unit;
    unsigned int expected;
  };
  const Case kCases[] = {
      {AUDX_TIMEUNIT_SENTENCE, 1},
      {AUDX_TIMEUNIT_SENTENCE_SUBSOUND, 0},
      {AUDX_TIMEUNIT_SENTENCE_PCM, inEntry},
      {AUDX_TIMEUNIT_SENTENCE_MS, static_cast<unsigned int>(static_cast<double>(inEntry) / kStreamRate * 1000.0)},
      {AUDX_TIMEUNIT_MS, static_cast<unsigned int>(static_cast<double>(pcm) / kStreamRate * 1000.0)},
      {AUDX_TIMEUNIT_SENTENCE_PCMBYTES, inEntry * 2},
      {AUDX_TIMEUNIT_PCMBYTES, pcm * 2},
  };
  for (const Case& k : kCases) {
    SCOPED_TRACE(k.unit);
    unsigned int got = 0;
    ASSERT_EQ(c->getPosition(&got, k.unit), AUDX_OK);
    EXPECT_EQ(got, k.expected);
  }

  const std::vector<unsigned char> plain = countingStream(kStreamRate * 2);
  SoundI* stream = openCountingStream(sys, plain, 0);
  ASSERT_NE(stream, nullptr);
  Channel* p = nullptr;
  ASSERT_EQ(sys.handle->playSound(-1, reinterpret_cast<Sound*>(stream), false, &p), AUDX_OK);
  unsigned int got = 0;
  EXPECT_EQ(p->getPosition(&got, AUDX_TIMEUNIT_SENTENCE), AUDX_ERR_INVALID_PARAM);
  EXPECT_EQ(p->getPosition(&got, AUDX_TIMEUNIT_SENTENCE_PCM), AUDX_ERR_INVALID_PARAM);
}


// A looping stream shorter than its ring plays the ring as a sample looping
// like the stream: four passes of a quarter-second loop and a seek read
// nothing more from its file after the start, and its place stays in it.
TEST(AudxStreamVoice, AStreamThatFitsItsRingLoopsWithoutDecoding) {
  SlowSource source;
  source.bytes = countingStream(12000);
  gSlow = &source;
  {
    StreamSys sys(AUDX_OUTPUTTYPE_NOSOUND_NRT, nullptr);
    AUDX_CREATESOUNDEXINFO info = slowInfo();
    SoundI* sound = nullptr;
    ASSERT_EQ(sys.s->createSound("short", AUDX_CREATESTREAM | AUDX_LOOP_NORMAL, &info, &sound), AUDX_OK);
    sys.sounds.push_back(sound);
    Channel* c = nullptr;
    ASSERT_EQ(sys.handle->playSound(-1, reinterpret_cast<Sound*>(sound), false, &c), AUDX_OK);
    const int reads = source.reads;
    for (int i = 0; i < 100; ++i) {
      if (i == 50) {
        ASSERT_EQ(c->setPosition(6000, AUDX_TIMEUNIT_PCM), AUDX_OK);
      }
      ASSERT_EQ(sys.handle->update(), AUDX_OK);
    }
    EXPECT_EQ(source.reads, reads) << "the stream decoded again after its start";
    bool playing = false;
    ASSERT_EQ(c->isPlaying(&playing), AUDX_OK);
    EXPECT_TRUE(playing);
    unsigned int at = 0;
    ASSERT_EQ(c->getPosition(&at, AUDX_TIMEUNIT_PCM), AUDX_OK);
    EXPECT_LT(at, 12000u);
  }
  gSlow = nullptr;
}


// A stream played again after a second of play starts again from its
// start: its ring, refilled meanwhile, is decoded afresh, never replayed.
TEST(AudxStreamVoice, AStreamPlayedAgainStartsFromItsStart) {
  const std::string path =
      (std::filesystem::temp_directory_path() / ("audx_replay_" + std::to_string(getpid()) + ".wav")).string();
  const std::vector<unsigned char> bytes = countingStream(kStreamRate * 4);
  {
    StreamSys sys(AUDX_OUTPUTTYPE_WAVWRITER_NRT, path.c_str());
    SoundI* sound = openCountingStream(sys, bytes, 0);
    ASSERT_NE(sound, nullptr);
    Channel* c = nullptr;
    ASSERT_EQ(sys.handle->playSound(-1, reinterpret_cast<Sound*>(sound), false, &c), AUDX_OK);
    for (int i = 0; i < 100; ++i) ASSERT_EQ(sys.handle->update(), AUDX_OK);
    ASSERT_EQ(c->stop(), AUDX_OK);
    for (int i = 0; i < 10; ++i) ASSERT_EQ(sys.handle->update(), AUDX_OK);
    ASSERT_EQ(sys.handle->playSound(-1, reinterpret_cast<Sound*>(sound), false, &c), AUDX_OK);
    for (int i = 0; i < 50; ++i) ASSERT_EQ(sys.handle->update(), AUDX_OK);
  }
  const std::vector<float> out = audxtest::ReadFloatWav(path);
  std::remove(path.c_str());
  const size_t frames = out.size() / 2;
  // The second play starts after the silence between the two.
  size_t n = kStreamRate / 2, quiet = 0;
  while (n < frames && quiet < 1000) quiet = out[2 * n++] == 0.0f ? quiet + 1 : 0;
  while (n < frames && out[2 * n] == 0.0f) ++n;
  ASSERT_LT(n + 64 + 960, frames) << "no second play";
  const float level = std::sqrt(0.5f);
  const long first = std::lround(out[2 * (n + 64)] / level * 32768.0f);
  EXPECT_LT(first, 200) << "the second play did not start at the stream's start";
  EXPECT_EQ(countBreaks(out, 0, level, n + 64, frames - 960), 0);
}

}  // namespace
