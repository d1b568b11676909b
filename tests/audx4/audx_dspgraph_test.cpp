// The mixing graph's pull and edits on small graphs of constant and ramp
// units, checked sample for sample.
// Thread-checked: a case here starts a thread (see tw_test in cmake/Tarnwick.cmake).
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "audx_dspconnectioni.h"
#include "audx_dspi.h"
#include "audx_dspresampler.h"
#include "audx_systemi.h"

namespace {

using AUDX::DSPI;
using AUDX::DSPConnectionI;
using AUDX::AUDX_DSP_DESCRIPTION_EX;
using AUDX::AUDX_DSP_STATE;

// Builds small DSP graphs and pulls blocks of eight frames through their root, checking samples,
// flags, call counts and tree levels. The fixture creates units whose read callbacks find their
// own UnitData through the description's userdata, so a test can set what a unit plays and count
// how often it ran. Edits take two paths: link connects at once, while addInput, disconnectFrom
// and disconnectAll go through a queue of requests that a flush applies. Each pull uses a fresh
// tick, and its samples are read from wherever execute says the block lies, which need not be the
// buffer passed in.
constexpr unsigned int kBlock = 8;

// What a test unit does: its constant (ramp base), its call count.
struct UnitData {
  float value = 0.0f;
  int calls = 0;
};
UnitData* dataOf(AUDX_DSP_STATE* s) {
  return static_cast<UnitData*>(static_cast<DSPI*>(s->instance)->description().userdata);
}
// Every sample = the constant.
AUDX_RESULT constantRead(AUDX_DSP_STATE* s, float*, float* out, unsigned int length, int, int outch) {
  UnitData* d = dataOf(s);
  ++d->calls;
  for (unsigned int i = 0; i < length * static_cast<unsigned int>(outch); ++i) out[i] = d->value;
  return AUDX_OK;
}
// Sample of frame f, channel c = base + f + 100 c.
AUDX_RESULT rampRead(AUDX_DSP_STATE* s, float*, float* out, unsigned int length, int, int outch) {
  UnitData* d = dataOf(s);
  ++d->calls;
  for (unsigned int f = 0; f < length; ++f)
    for (int c = 0; c < outch; ++c) out[f * outch + c] = d->value + static_cast<float>(f) + 100.0f * c;
  return AUDX_OK;
}
// Doubles its input.
AUDX_RESULT doubleRead(AUDX_DSP_STATE* s, float* in, float* out, unsigned int length, int inch, int) {
  ++dataOf(s)->calls;
  // The loop counts the input's channels and leaves outch unread, so it needs an output as wide as
  // its input.
  for (unsigned int i = 0; i < length * static_cast<unsigned int>(inch); ++i) out[i] = 2.0f * in[i];
  return AUDX_OK;
}

struct Graph : ::testing::Test {
  AUDX::SystemI sys;
  std::vector<DSPI*> units;
  std::vector<UnitData*> datas;
  unsigned int tick = 1;

  void SetUp() override {
    sys.mDSPBlockSize = kBlock;
    ASSERT_EQ(sys.initMixer(), AUDX_OK);
  }
  void TearDown() override {
    // Newest units go first, and the UnitData only after all of them, because each description
    // still points at its data until the unit is gone. sys is a member and outlives both.
    for (auto it = units.rbegin(); it != units.rend(); ++it) (*it)->release(true);
    for (UnitData* d : datas) delete d;
  }
  // Adds one datas entry per call, in call order, so in a test that calls root() first the root is
  // datas[0] and the next unit datas[1]. A null read gives a unit that only passes on or mixes its
  // inputs; with channels 0 its output is as wide as what they deliver.
  DSPI* make(AUDX::AUDX_DSP_READCALLBACK read, int channels, float value = 0.0f) {
    AUDX_DSP_DESCRIPTION_EX d{};
    std::strcpy(d.name, "test unit");
    d.read = read;
    d.channels = channels;
    d.format = AUDX_SOUND_FORMAT_PCMFLOAT;
    UnitData* data = new UnitData;
    data->value = value;
    datas.push_back(data);
    d.userdata = data;
    DSPI* u = nullptr;
    EXPECT_EQ(sys.createDSP(&d, &u), AUDX_OK);
    u->setActive(true);
    units.push_back(u);
    return u;
  }
  DSPI* root() {
    DSPI* r = make(nullptr, 0);
    EXPECT_EQ(r->updateTreeLevel(0), AUDX_OK);
    return r;
  }
  // Connects at once without the request queue, so numInputs and treeLevel are up to date on the
  // next line.
  void link(DSPI* out, DSPI* in) { ASSERT_EQ(out->addInputInternal(in, true, nullptr, nullptr, true), AUDX_OK); }
  // One pull of the root for 2 channels.
  std::vector<float> pull(DSPI* r, int* outch, float** data = nullptr) {
    // The buffer has room for eight channels and starts at -7, so a frame that nobody wrote shows
    // up as a wrong sample.
    std::vector<float> caller(kBlock * 8 + 4, -7.0f);
    float* d = nullptr;
    unsigned int length = kBlock;
    // The tick must change from pull to pull: a unit already run for a tick is not run again in
    // it, as the two-output case shows.
    EXPECT_EQ(r->execute(caller.data(), &d, &length, 2, outch, AUDX_SPEAKERMODE_STEREO, tick++), AUDX_OK);
    EXPECT_EQ(length, kBlock);
    if (data) *data = d;
    return std::vector<float>(d, d + kBlock * static_cast<unsigned int>(*outch));
  }
};

TEST_F(Graph, AUnitWithoutInputsIsSilentAndCountsAsProducingNothing) {
  DSPI* r = root();
  DSPI* empty = make(nullptr, 0);
  link(r, empty);
  float* lb = sys.levelBuffer(0);
  for (unsigned int i = 0; i < kBlock * 2; ++i) lb[i] = 5.0f;
  int ch = 0;
  std::vector<float> out = pull(r, &ch);
  EXPECT_EQ(ch, 2);
  for (float v : out) EXPECT_EQ(v, 0.0f);
  EXPECT_TRUE(r->flags() & DSPI::kFlagIdle);
  // pull raises tick after using it, so tick - 1 is the tick of the last pull.
  EXPECT_EQ(empty->mLastTick, tick - 1);
}

TEST_F(Graph, OneInputAtUnityIsPassedThroughWithItsOwnChannelCount) {
  DSPI* r = root();
  DSPI* ramp = make(rampRead, 1, 10.0f);
  link(r, ramp);
  int ch = 0;
  float* data = nullptr;
  std::vector<float> out = pull(r, &ch, &data);
  EXPECT_EQ(ch, 1);
  EXPECT_EQ(data, sys.mScratch[0]) << "the input's block itself, not a copy";
  for (unsigned int f = 0; f < kBlock; ++f) EXPECT_EQ(out[f], 10.0f + f);
  EXPECT_FALSE(r->flags() & DSPI::kFlagIdle);
}

TEST_F(Graph, TwoInputsMixIntoATargetClearedOnce) {
  DSPI* r = root();
  DSPI* a = make(constantRead, 2, 0.25f);
  DSPI* b = make(rampRead, 2, 1.0f);
  link(r, a);
  link(r, b);
  float* lb = sys.levelBuffer(0);
  for (unsigned int i = 0; i < kBlock * 2; ++i) lb[i] = 99.0f;
  int ch = 0;
  float* data = nullptr;
  std::vector<float> out = pull(r, &ch, &data);
  EXPECT_EQ(data, lb);
  ASSERT_EQ(ch, 2);
  for (unsigned int f = 0; f < kBlock; ++f) {
    // Frame 0 gives 0.25 + 1 = 1.25 left and 0.25 + 101 = 101.25 right. Without clearing, the 99s
    // would be added in; clearing before each input would lose a's 0.25.
    EXPECT_EQ(out[2 * f], 1.25f + f);
    EXPECT_EQ(out[2 * f + 1], 101.25f + f);
  }
}

TEST_F(Graph, AUnitWithTwoOutputsRunsOnceAndServesItsProcessedBlockToTheSecondPull) {
  DSPI* r = root();
  DSPI* left = make(nullptr, 0);
  DSPI* right = make(nullptr, 0);
  DSPI* doubler = make(doubleRead, 0);
  DSPI* ramp = make(rampRead, 2, 0.0f);
  link(r, left);
  link(r, right);
  link(left, doubler);
  link(right, doubler);
  link(doubler, ramp);
  EXPECT_EQ(doubler->numOutputs(), 2);
  // Having two outputs gives the doubler a block of its own, from which the second pull in the
  // same tick is served.
  EXPECT_NE(doubler->mPrivateBufferMem, nullptr);
  EXPECT_EQ(doubler->treeLevel(), 2);
  int ch = 0;
  std::vector<float> out = pull(r, &ch);
  EXPECT_EQ(datas[3]->calls, 1) << "the doubler";
  EXPECT_EQ(datas[4]->calls, 1) << "the ramp";
  ASSERT_EQ(ch, 2);
  // Both paths carry the doubled ramp: 2 x 2 x ramp.
  for (unsigned int f = 0; f < kBlock; ++f) {
    // Frame 1, left: the ramp gives 1, the doubler 2, and the two paths add up to 4; right gives 2
    // x 2 x 101 = 404.
    EXPECT_EQ(out[2 * f], 4.0f * f);
    EXPECT_EQ(out[2 * f + 1], 4.0f * (100.0f + f));
  }
}

TEST_F(Graph, InactiveAndPendingInputsGiveNothingButStillGetTheTick) {
  DSPI* r = root();
  DSPI* a = make(constantRead, 2, 1.0f);
  DSPI* b = make(constantRead, 2, 2.0f);
  link(r, a);
  link(r, b);
  a->setActive(false);
  b->mFlags |= DSPI::kFlagDisconnectPending;
  int ch = 0;
  std::vector<float> out = pull(r, &ch);
  for (float v : out) EXPECT_EQ(v, 0.0f);
  EXPECT_EQ(datas[1]->calls + datas[2]->calls, 0);
  EXPECT_EQ(a->mLastTick, tick - 1);
  EXPECT_EQ(b->mLastTick, tick - 1);
  // An inactive second input after a mixed first one keeps the mix's channel
  // count: a mono leftover must not relabel a stereo mix.
  b->mFlags &= ~DSPI::kFlagDisconnectPending;
  a->setActive(true);
  b->setActive(false);
  b->mLastChannels = 1;
  out = pull(r, &ch);
  EXPECT_EQ(ch, 2);
  for (float v : out) EXPECT_EQ(v, 1.0f);
}

TEST_F(Graph, TreeDeeperThanLevel127AndCyclesAreRefused) {
  // A static needs no capture, which keeps the lambda convertible to a plain function pointer; its
  // counts survive a repeated run, hence the reset below.
  static int seen[5];
  seen[3] = seen[4] = 0;
  sys.mCallback = [](AUDX::System*, int type, void*, void*) {
    ++seen[type];
    return AUDX_OK;
  };
  DSPI* r = root();
  DSPI* last = r;
  for (int level = 1; level <= 127; ++level) {
    DSPI* u = make(nullptr, 0);
    link(last, u);
    last = u;
  }
  EXPECT_EQ(last->treeLevel(), 127);
  DSPI* deep = make(nullptr, 0);
  EXPECT_EQ(last->addInputInternal(deep, true, nullptr, nullptr, true), AUDX_ERR_DSP_CONNECTION);
  EXPECT_EQ(seen[4], 1);

  // A cycle queued through addInput is refused by the flush, its connection
  // returned, and the graph unchanged.
  DSPI* a = make(nullptr, 0);
  DSPI* b = make(nullptr, 0);
  link(a, b);
  DSPConnectionI* c = nullptr;
  // Queueing succeeds and hands out a connection even though b is already an input of a. The check
  // comes in the flush, which itself returns AUDX_OK, so the refusal shows only in the callback
  // count and the unchanged graph.
  ASSERT_EQ(b->addInput(a, &c), AUDX_OK);
  ASSERT_NE(c, nullptr);
  ASSERT_EQ(sys.flushDSPConnectionRequests(), AUDX_OK);
  EXPECT_EQ(seen[3], 1);
  EXPECT_EQ(b->numInputs(), 0);
  EXPECT_EQ(a->numOutputs(), 0);
  DSPConnectionI* again = nullptr;
  ASSERT_EQ(sys.mConnectionPool.alloc(&again), AUDX_OK);
  EXPECT_EQ(again, c) << "the refused connection is the next one out";
  sys.mConnectionPool.free(again);
}

TEST_F(Graph, QueuedEditsWaitForTheFlushAndDisconnectAllOfNothingQueuesNothing) {
  DSPI* r = root();
  DSPI* a = make(constantRead, 2, 0.5f);
  EXPECT_EQ(r->disconnectAll(false, false), AUDX_OK);
  EXPECT_TRUE(sys.mRequestUsedHead.isEmpty());
  ASSERT_EQ(r->addInput(a, nullptr), AUDX_OK);
  EXPECT_EQ(r->numInputs(), 0);
  int n = 0;
  // numInputs reads the graph as it stands, while getNumInputs has the queued edit applied before
  // it counts: 0 turns into 1 without a flush in the test.
  EXPECT_EQ(r->getNumInputs(&n), AUDX_OK);
  EXPECT_EQ(n, 1);
  EXPECT_EQ(a->treeLevel(), 1);

  ASSERT_EQ(r->disconnectFrom(a), AUDX_OK);
  EXPECT_TRUE(a->flags() & DSPI::kFlagDisconnectPending);
  int ch = 0;
  std::vector<float> out = pull(r, &ch);
  for (float v : out) EXPECT_EQ(v, 0.0f) << "pending disconnection is silent";
  sys.flushDSPConnectionRequests();
  EXPECT_FALSE(a->flags() & DSPI::kFlagDisconnectPending);
  EXPECT_EQ(r->numInputs(), 0);

  // More than the pool's 1,024 requests: the queue flushes itself.
  for (int i = 0; i < 1500; ++i) ASSERT_EQ(r->disconnectAll(true, false), AUDX_OK);
  sys.flushDSPConnectionRequests();
  EXPECT_TRUE(sys.mRequestUsedHead.isEmpty());
}

TEST_F(Graph, AnInsertedUnitIsSplicedOutAgainByRemove) {
  DSPI* r = root();
  DSPI* src = make(rampRead, 2, 0.0f);
  DSPI* dbl = make(doubleRead, 0);
  link(r, src);
  ASSERT_EQ(r->insertInputBetween(dbl, 0, false, nullptr), AUDX_OK);
  sys.flushDSPConnectionRequests();
  DSPI* in = nullptr;
  ASSERT_EQ(r->getInput(0, &in, nullptr), AUDX_OK);
  EXPECT_EQ(in, dbl);
  EXPECT_TRUE(dbl->flags() & DSPI::kFlagInChain);
  int ch = 0;
  std::vector<float> out = pull(r, &ch);
  // out[2] is frame 1, left: ramp value 1, doubled to 2 while dbl is in between, and 1 again once
  // it is removed.
  EXPECT_EQ(out[2], 2.0f);
  ASSERT_EQ(dbl->remove(), AUDX_OK);
  ASSERT_EQ(r->getInput(0, &in, nullptr), AUDX_OK);
  EXPECT_EQ(in, src);
  out = pull(r, &ch);
  EXPECT_EQ(out[2], 1.0f);
}

TEST_F(Graph, ParametersAndDefaultsAreCheckedAndClamped) {
  DSPI* u = make(nullptr, 0);
  EXPECT_EQ(u->setParameter(0, 1.0f), AUDX_ERR_UNSUPPORTED);
  u->setDefaults(48000.0f, 2.0f, -3.0f, 300);
  float f, v, p;
  int prio;
  u->getDefaults(&f, &v, &p, &prio);
  EXPECT_EQ(v, 1.0f);
  EXPECT_EQ(p, -1.0f);
  EXPECT_EQ(prio, 256);
  AUDX_DSP_DESCRIPTION_EX d{};
  d.channels = 3;
  DSPI* refused = nullptr;
  EXPECT_EQ(sys.createDSP(&d, &refused), AUDX_ERR_TOOMANYCHANNELS);
  EXPECT_EQ(refused, nullptr);
}

// A second thread queues edits while this one mixes; the locks keep the
// graph whole (the thread sanitiser run checks the sharing).
TEST_F(Graph, EditsQueuedFromAnotherThreadWhileMixing) {
  DSPI* r = root();
  std::vector<DSPI*> leaves;
  for (int i = 0; i < 4; ++i) leaves.push_back(make(constantRead, 2, 0.125f));
  std::atomic<bool> stop{false};
  std::thread editor([&] {
    for (int round = 0; round < 300; ++round) {
      DSPI* u = leaves[static_cast<size_t>(round) % leaves.size()];
      if (round % 2 == 0)
        r->addInput(u, nullptr);
      else
        r->disconnectFrom(u);
    }
    stop = true;
  });
  int pulls = 0;
  while (!stop || pulls < 10) {
    // The queue is flushed before lockDSP, and only the pull runs under the lock; pull returns a
    // copy, so the samples can be checked after unlocking.
    sys.flushDSPConnectionRequests(false);
    sys.lockDSP();
    int ch = 0;
    std::vector<float> out = pull(r, &ch);
    sys.unlockDSP();
    for (float v : out) {
      ASSERT_GE(v, 0.0f);
      // How the edits interleave is not fixed, so only bounds can hold: four leaves at 0.125, each
      // counted for all 300 rounds, give 150 at most.
      ASSERT_LE(v, 0.125f * 4 * 300);
    }
    ++pulls;
  }
  // Joining first means no request can be queued after the last flush.
  editor.join();
  sys.flushDSPConnectionRequests();
  int n = 0;
  r->getNumInputs(&n);
  EXPECT_GE(n, 0);
}

}  // namespace

namespace {

// Sample of frame f = the frames produced before it (a ramp across pulls).
AUDX_RESULT runningRead(AUDX_DSP_STATE* s, float*, float* out, unsigned int length, int, int outch) {
  UnitData* d = dataOf(s);
  ++d->calls;
  for (unsigned int f = 0; f < length; ++f)
    for (int c = 0; c < outch; ++c) out[f * outch + c] = d->value + static_cast<float>(f);
  // The next block starts where this one ended: 0 to 7, then 8 to 15.
  d->value += static_cast<float>(length);
  return AUDX_OK;
}

// The multi-input resampler pulls its inputs block by block into its ring:
// at speed 1 it copies them, at speed 2 every second source frame comes out,
// both continuing across pulls; it answers with its inputs' channel count.
TEST_F(Graph, TheMultiInputResamplerResamplesItsInputsAcrossPulls) {
  for (float rate : {24000.0f, 48000.0f, 12000.0f}) {
    SCOPED_TRACE(rate);
    DSPI* r = root();
    AUDX_DSP_DESCRIPTION_EX d{};
    std::strcpy(d.name, "AUDX Resampler Unit");
    d.category = AUDX::AUDX_DSP_CATEGORY_RESAMPLER;
    DSPI* unit = nullptr;
    ASSERT_EQ(sys.createDSP(&d, &unit), AUDX_OK);
    units.push_back(unit);
    auto* m = dynamic_cast<AUDX::DSPResamplerMultiInput*>(unit);
    ASSERT_NE(m, nullptr);
    m->setActive(true);
    DSPI* ramp = make(runningRead, 1);
    link(r, m);
    link(m, ramp);
    int ch = 0;
    std::vector<float> silent = pull(r, &ch);  // a new resampler is finished
    for (float v : silent) EXPECT_EQ(v, 0.0f);
    // The silent pull above must not have used up any of the source: expect still starts at 0.
    m->setFinished(false, false);
    m->setFrequency(rate);
    // 24000 Hz counts as speed 1 here, so the rates step 1, 2 and 0.5 source frames. At 48000 the
    // second pull starts at frame 16; at 12000 every other sample lies halfway between two frames.
    const float step = rate / 24000.0f;
    float expect = 0.0f;
    for (int p = 0; p < 3; ++p) {
      std::vector<float> out = pull(r, &ch);
      ASSERT_EQ(ch, 1);
      for (unsigned int i = 0; i < kBlock; ++i, expect += step) ASSERT_EQ(out[i], expect) << p << " " << i;
    }
  }
}

}  // namespace
