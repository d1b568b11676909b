// The background thread's work against its callers: a system's release while
// completion callbacks of non-blocking opens queue more opens, the sounds its
// caller left, a completion callback that finds its sound ready, and a pause
// asked for as a background seek ends.
// Thread-checked: a case here starts a thread (see tw_test in cmake/Tarnwick.cmake).
#include <gtest/gtest.h>

#include <atomic>
#include <vector>

#include "audx_channeli.h"
#include "audx_dspi.h"
#include "audx_globals.h"
#include "audx_memory.h"
#include "audx_pluginfactory.h"
#include "audx_soundcreate.h"
#include "audx_soundi.h"
#include "audx_systemi.h"
#include "audx_voice.h"
#include "audx_voice_stream.h"
#include "support/audx_rawtestcodec.h"

namespace {

using namespace AUDX;

// A started system on the no-sound output that opens the raw test files;
// the test releases it through its handle.
System* startedSystem() {
  System* handle = nullptr;
  SystemI* s = nullptr;
  EXPECT_EQ(AUDX_System_Create(&handle), AUDX_OK);
  SystemI::validate(handle, &s);
  EXPECT_EQ(s->setOutput(AUDX_OUTPUTTYPE_NOSOUND), AUDX_OK);
  unsigned int codec = 0;
  EXPECT_EQ(s->mPluginFactory->registerCodec(audxtest::RawTestCodecDescription(), &codec, 1), AUDX_OK);
  EXPECT_EQ(handle->init(8, 0, nullptr), AUDX_OK);
  return handle;
}

std::vector<unsigned char> testFile(size_t frames) {
  audxtest::RawTestSubSound a;
  a.channels = 1;
  a.samples.assign(frames, 100);
  return audxtest::RawTestFile({a});
}

std::vector<unsigned char> shortTestFile() { return testFile(4800); }

struct Chain {
  System* system = nullptr;
  const std::vector<unsigned char>* bytes = nullptr;
  std::atomic<int> completed{0};
  std::atomic<int> refused{0};
  // What getLength answered inside each callback of a ready sound.
  std::atomic<int> lengthFaults{0};
};
Chain* gChain = nullptr;

AUDX_RESULT openNext(void* sound, AUDX_RESULT result);

AUDX_RESULT openChained(unsigned int mode, Sound** out) {
  AUDX_CREATESOUNDEXINFO info{};
  info.cbsize = sizeof info;
  info.length = static_cast<unsigned int>(gChain->bytes->size());
  info.nonblockcallback = openNext;
  return gChain->system->createSound(reinterpret_cast<const char*>(gChain->bytes->data()),
                                     AUDX_OPENMEMORY | AUDX_NONBLOCKING | mode, &info, out);
}

// Every completion opens one more sound in the background, for ever, and
// every other one a sound at once as well.
AUDX_RESULT openNext(void* sound, AUDX_RESULT result) {
  const int n = ++gChain->completed;
  if (result == AUDX_OK) {
    unsigned int length = 0;
    if (reinterpret_cast<Sound*>(sound)->getLength(&length, AUDX_TIMEUNIT_PCM) != AUDX_OK || length != 4800)
      ++gChain->lengthFaults;
  }
  Sound* next = nullptr;
  if (openChained(n % 3 ? AUDX_CREATESAMPLE : AUDX_CREATESTREAM, &next) != AUDX_OK) ++gChain->refused;
  if (n % 2) {
    AUDX_CREATESOUNDEXINFO info{};
    info.cbsize = sizeof info;
    info.length = static_cast<unsigned int>(gChain->bytes->size());
    if (gChain->system->createSound(reinterpret_cast<const char*>(gChain->bytes->data()),
                                    AUDX_OPENMEMORY | AUDX_CREATESAMPLE, &info, &next) != AUDX_OK)
      ++gChain->refused;
  }
  return AUDX_OK;
}

unsigned int poolBytes() { return gGlobal->memPool->currentAllocated(0); }

// The pool's bytes in use once a system has opened a sound in the background
// and closed: what the library keeps for the process from then on.
unsigned int settledPoolBytes(const std::vector<unsigned char>& bytes) {
  System* system = startedSystem();
  AUDX_CREATESOUNDEXINFO info{};
  info.cbsize = sizeof info;
  info.length = static_cast<unsigned int>(bytes.size());
  Sound* sound = nullptr;
  EXPECT_EQ(system->createSound(reinterpret_cast<const char*>(bytes.data()),
                                AUDX_OPENMEMORY | AUDX_CREATESTREAM | AUDX_NONBLOCKING, &info, &sound),
            AUDX_OK);
  EXPECT_EQ(sound->release(), AUDX_OK);
  EXPECT_EQ(system->release(), AUDX_OK);
  return poolBytes();
}

// Closing the system while each completion callback queues another open
// (and opens one blocking) finishes, refuses what the callbacks ask once it
// has begun, and leaves no sound behind.
TEST(AudxSystemRelease, ClosesWhileCompletionCallbacksQueueMoreOpens) {
  const std::vector<unsigned char> bytes = shortTestFile();
  const unsigned int before = settledPoolBytes(bytes);
  for (int run = 0; run < 3; ++run) {
    SCOPED_TRACE(run);
    Chain chain;
    chain.system = startedSystem();
    chain.bytes = &bytes;
    gChain = &chain;
    Sound* first = nullptr;
    ASSERT_EQ(openChained(AUDX_CREATESAMPLE, &first), AUDX_OK);
    while (chain.completed < 2 + run * 3) AUDX_OS_Time_Sleep(1);
    EXPECT_EQ(chain.system->release(), AUDX_OK);
    EXPECT_EQ(chain.lengthFaults, 0);
    EXPECT_GE(chain.refused, 1);  // the chain was still going
    gChain = nullptr;
    EXPECT_EQ(poolBytes(), before);
  }
}

// Sounds the caller never released go with the system: samples, a stream
// with its file, and a sound whose open is still queued.
TEST(AudxSystemRelease, ReleasesTheSoundsLeftOpen) {
  const std::vector<unsigned char> bytes = shortTestFile();
  const unsigned int before = settledPoolBytes(bytes);
  System* system = startedSystem();
  AUDX_CREATESOUNDEXINFO info{};
  info.cbsize = sizeof info;
  info.length = static_cast<unsigned int>(bytes.size());
  const char* data = reinterpret_cast<const char*>(bytes.data());
  Channel* channel = nullptr;
  Sound* played = nullptr;
  ASSERT_EQ(system->createSound(data, AUDX_OPENMEMORY | AUDX_CREATESTREAM, &info, &played), AUDX_OK);
  ASSERT_EQ(system->playSound(-1, played, false, &channel), AUDX_OK);
  // The opens in the background come last: the test codec counts its opens
  // on one thread at a time.
  const unsigned int modes[] = {AUDX_CREATESAMPLE, AUDX_CREATESAMPLE, AUDX_CREATESTREAM,
                                AUDX_CREATESAMPLE | AUDX_NONBLOCKING, AUDX_CREATESTREAM | AUDX_NONBLOCKING};
  for (unsigned int mode : modes) {
    Sound* sound = nullptr;
    ASSERT_EQ(system->createSound(data, AUDX_OPENMEMORY | mode, &info, &sound), AUDX_OK);
  }
  EXPECT_EQ(system->release(), AUDX_OK);
  EXPECT_EQ(poolBytes(), before);
}

// Pause and resume alternate as fast as the caller can while each seek is
// pending, the last one chosen in turn; once the seek is done the voice
// sounds exactly when the channel is not paused.
TEST(AudxSeekPause, APauseAskedForAsASeekEndsHolds) {
  System* handle = startedSystem();
  SystemI* s = nullptr;
  SystemI::validate(handle, &s);
  // Longer than a stream's ring, so that it plays through a stream voice
  // (one that fits its ring plays as a sample).
  const std::vector<unsigned char> bytes = testFile(96000);
  AUDX_CREATESOUNDEXINFO info{};
  info.cbsize = sizeof info;
  info.length = static_cast<unsigned int>(bytes.size());
  SoundI* stream = nullptr;
  ASSERT_EQ(s->createSound(reinterpret_cast<const char*>(bytes.data()),
                           AUDX_OPENMEMORY | AUDX_CREATESTREAM | AUDX_LOOP_NORMAL | AUDX_NONBLOCKING, &info, &stream),
            AUDX_OK);
  AUDX_OPENSTATE state = AUDX_OPENSTATE_LOADING;
  for (int i = 0; i < 2000 && state != AUDX_OPENSTATE_READY; ++i) {
    stream->getOpenState(&state, nullptr, nullptr);
    AUDX_OS_Time_Sleep(1);
  }
  ASSERT_EQ(state, AUDX_OPENSTATE_READY);
  Channel* c = nullptr;
  ASSERT_EQ(handle->playSound(-1, reinterpret_cast<Sound*>(stream), false, &c), AUDX_OK);
  ChannelI* ci = nullptr;
  ASSERT_EQ(ChannelI::validate(c, &ci), AUDX_OK);
  ChannelSoftware* voice = dynamic_cast<ChannelSoftware*>(ci->voice());
  ASSERT_NE(voice, nullptr);
  ASSERT_NE(voice->mStreamVoice, nullptr);
  int lost = 0;
  for (int seek = 0; seek < 150; ++seek) {
    ASSERT_EQ(c->setPaused(false), AUDX_OK);
    ASSERT_EQ(c->setPosition(static_cast<unsigned int>(seek % 4) * 1000, AUDX_TIMEUNIT_PCM), AUDX_OK);
    bool paused = false;
    for (int i = 0; i < 100000 && (voice->mStreamVoice->state() & VOICE_SEEKPENDING); ++i) {
      paused = (i + seek) % 2 != 0;
      c->setPaused(paused);
    }
    for (int i = 0; i < 2000; ++i) {
      stream->getOpenState(&state, nullptr, nullptr);
      if (state == AUDX_OPENSTATE_READY) break;
      AUDX_OS_Time_Sleep(1);
    }
    ASSERT_EQ(state, AUDX_OPENSTATE_READY);
    const bool sounding = (voice->mHead->flags() & DSPI::kFlagActive) != 0;
    if (sounding == paused) ++lost;
  }
  EXPECT_EQ(lost, 0);
  EXPECT_EQ(handle->release(), AUDX_OK);
}

}  // namespace
