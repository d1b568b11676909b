// A system's release: it closes while completion callbacks of non-blocking
// opens queue more opens, and releases the sounds its caller left; a
// completion callback sees its sound ready.
#include <gtest/gtest.h>

#include <atomic>
#include <vector>

#include "audx_globals.h"
#include "audx_memory.h"
#include "audx_pluginfactory.h"
#include "audx_soundcreate.h"
#include "audx_soundi.h"
#include "audx_systemi.h"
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

std::vector<unsigned char> releaseTestFile() {
  audxtest::RawTestSubSound a;
  a.channels = 1;
  a.samples.assign(4800, 100);
  return audxtest::RawTestFile({a});
}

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
  const std::vector<unsigned char> bytes = releaseTestFile();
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
  const std::vector<unsigned char> bytes = releaseTestFile();
  const unsigned int before = settledPoolBytes(bytes);
  System* system = startedSystem();
  AUDX_CREATESOUNDEXINFO info{};
  info.cbsize = sizeof info;
  info.length = static_cast<unsigned int>(bytes.size());
  const char* data = reinterpret_cast<const char*>(bytes.data());
  const unsigned int modes[] = {AUDX_CREATESAMPLE, AUDX_CREATESAMPLE, AUDX_CREATESTREAM,
                                AUDX_CREATESAMPLE | AUDX_NONBLOCKING, AUDX_CREATESTREAM | AUDX_NONBLOCKING};
  for (unsigned int mode : modes) {
    Sound* sound = nullptr;
    ASSERT_EQ(system->createSound(data, AUDX_OPENMEMORY | mode, &info, &sound), AUDX_OK);
  }
  Channel* channel = nullptr;
  Sound* played = nullptr;
  ASSERT_EQ(system->createSound(data, AUDX_OPENMEMORY | AUDX_CREATESTREAM, &info, &played), AUDX_OK);
  ASSERT_EQ(system->playSound(-1, played, false, &channel), AUDX_OK);
  EXPECT_EQ(system->release(), AUDX_OK);
  EXPECT_EQ(poolBytes(), before);
}

}  // namespace
