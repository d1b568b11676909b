// Channels, voices, channel groups, play and the system update, on a system
// with the non-real-time no-sound output: units played on channels through
// software voices, and sounds without data kept in time by emulated voices.
// Thread-checked: a case here starts a thread (see tw_test in cmake/Tarnwick.cmake).
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "audx_channelgroupi.h"
#include "audx_channeli.h"
#include "audx_dspconnectioni.h"
#include "audx_dspfft.h"
#include "audx_dspi.h"
#include "audx_geometry.h"
#include "audx_os.h"
#include "audx_memory.h"
#include "audx_output.h"
#include "audx_pluginfactory.h"
#include "audx_profile.h"
#include "audx_reverbi.h"
#include "audx_soundgroupi.h"
#include "audx_soundcreate.h"
#include "audx_soundi.h"
#include "audx_systemi.h"
#include "audx_voice.h"
#include "support/audx_codecfixtures.h"
#include "audx_voice_lowpass.h"
#include "support/audx_rawtestcodec.h"

namespace {

using namespace AUDX;

constexpr int kRate = 48000;

// A unit that writes a constant into every channel.
AUDX_RESULT channelConstantRead(AUDX_DSP_STATE* s, float*, float* out, unsigned int length, int, int outch) {
  const float v = *static_cast<float*>(static_cast<DSPI*>(s->instance)->description().userdata);
  for (unsigned int i = 0; i < length * static_cast<unsigned int>(outch); ++i) out[i] = v;
  return AUDX_OK;
}

struct Sys {
  System* handle = nullptr;
  SystemI* s = nullptr;
  std::vector<DSPI*> units;
  std::vector<SoundI*> sounds;
  std::vector<SoundGroupI*> groups;
  float one = 1.0f;

  explicit Sys(int channels, int software = 64, unsigned int flags = 0, unsigned int block = 768,
               int output = AUDX_OUTPUTTYPE_NOSOUND_NRT, const char* file = nullptr) {
    EXPECT_EQ(AUDX_System_Create(&handle), AUDX_OK);
    SystemI::validate(handle, &s);
    handle->setDSPBufferSize(block, 4);
    handle->setSoftwareFormat(kRate, AUDX_SOUND_FORMAT_PCMFLOAT, 0, 0, 1);
    handle->setOutput(output);
    unsigned int codec = 0;
    EXPECT_EQ(s->mPluginFactory->registerCodec(audxtest::RawTestCodecDescription(), &codec, 1), AUDX_OK);
    s->mMaxSoftwareChannels = software;
    EXPECT_EQ(handle->init(channels, flags, const_cast<char*>(file)), AUDX_OK);
  }
  ~Sys() {
    for (SoundI* snd : sounds) snd->release(true);
    for (SoundGroupI* g : groups) g->release();
    s->closeEx(false);
    for (DSPI* u : units) u->release(true);
    s->mSystemNode.removeNode();
    s->~SystemI();
    AUDX_Memory_Free(s);
  }
  DSPI* unit(float* value = nullptr, int channels = 1) {
    AUDX_DSP_DESCRIPTION_EX d{};
    std::strcpy(d.name, "constant");
    d.channels = channels;
    d.read = channelConstantRead;
    d.userdata = value ? value : &one;
    DSPI* u = nullptr;
    EXPECT_EQ(s->createDSP(&d, &u), AUDX_OK);
    u->setDefaults(static_cast<float>(kRate), 1.0f, 0.0f, 128);
    u->setActive(true);
    units.push_back(u);
    return u;
  }
  // A sound without data: emulated voices keep its time.
  SoundI* sound(unsigned int length, unsigned int mode = AUDX_LOOP_OFF | AUDX_2D) {
    SoundI* snd = AUDX_Sound_Create(SoundI);
    snd->mSystem = s;
    snd->mLength = length;
    snd->mMode = mode;
    snd->mFormat = AUDX_SOUND_FORMAT_PCM16;
    snd->mDefaultFrequency = 44100.0f;
    snd->mLoopLength = length;
    snd->linkToSystem(s);
    sounds.push_back(snd);
    return snd;
  }
  Channel* play(DSPI* u, int index = -1, bool paused = false) {
    Channel* c = nullptr;
    EXPECT_EQ(handle->playDSP(index, u, paused, &c), AUDX_OK);
    return c;
  }
  // Groups "parent" and "child", the second inside the first.
  void nestedGroups(ChannelGroup** parent, ChannelGroup** child) {
    ASSERT_EQ(handle->createChannelGroup("parent", parent), AUDX_OK);
    ASSERT_EQ(handle->createChannelGroup("child", child), AUDX_OK);
    ASSERT_EQ((*parent)->addGroup(*child), AUDX_OK);
  }
  Channel* play(SoundI* snd, int index = -1) {
    Channel* c = nullptr;
    EXPECT_EQ(handle->playSound(index, reinterpret_cast<Sound*>(snd), false, &c), AUDX_OK);
    return c;
  }
};

ChannelI* internal(Channel* c) {
  ChannelI* ci = nullptr;
  EXPECT_EQ(ChannelI::validate(c, &ci), AUDX_OK);
  return ci;
}
// The mix level of a channel's software voice connection.
float mixOf(Channel* c) {
  ChannelI* ci = internal(c);
  ChannelSoftware* v = ci ? dynamic_cast<ChannelSoftware*>(ci->voice()) : nullptr;
  EXPECT_NE(v, nullptr);
  return v && v->mConnection ? v->mConnection->volume() : -1.0f;
}
uint32_t value(Channel* c) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(c)); }
Channel* fromValue(uint32_t v) { return reinterpret_cast<Channel*>(static_cast<uintptr_t>(v)); }

TEST(AudxChannel, StampsThroughRealPlays) {
  Sys sys(4);
  DSPI* u = sys.unit();
  Channel* first = sys.play(u, 2);
  EXPECT_EQ(value(first) & 0xFFFFu, 2u);  // the slot's first handle had stamp 1
  Channel* slot = fromValue(value(first) & 0xFFFF0000u);
  bool playing = false;
  EXPECT_EQ(slot->isPlaying(&playing), AUDX_OK);
  EXPECT_TRUE(playing);
  EXPECT_EQ(first->stop(), AUDX_OK);
  EXPECT_EQ(first->setVolume(0.5f), AUDX_ERR_INVALID_HANDLE);
  Channel* second = sys.play(u, 2);
  EXPECT_NE(value(second), value(first));
  EXPECT_EQ(first->setVolume(0.5f), AUDX_ERR_CHANNEL_STOLEN);
  EXPECT_EQ(second->setVolume(0.5f), AUDX_OK);
  // Made-up values: other systems, indices past the array, stale stamps.
  for (uint32_t v : {0xFFFFFFFFu, 0x1FFF0001u, 0x10040000u | 7u, 0xF0000001u, value(second) + 9u}) {
    float vol = 2.0f;
    AUDX_RESULT r = fromValue(v)->getVolume(&vol);
    EXPECT_NE(r, AUDX_OK) << std::hex << v;
    EXPECT_EQ(vol, 0.0f);
  }
}

TEST(AudxChannel, VolumeAndPriorityAreClampedOrRefused) {
  Sys sys(4);
  Channel* c = sys.play(sys.unit());
  float v = 0;
  c->setVolume(2.0f);
  c->getVolume(&v);
  EXPECT_EQ(v, 1.0f);
  c->setVolume(-1.0f);
  c->getVolume(&v);
  EXPECT_EQ(v, 0.0f);
  EXPECT_EQ(c->setVolume(std::numeric_limits<float>::quiet_NaN()), AUDX_ERR_INVALID_FLOAT);
  EXPECT_EQ(c->setFrequency(std::numeric_limits<float>::quiet_NaN()), AUDX_ERR_INVALID_FLOAT);
  EXPECT_EQ(c->setPan(std::numeric_limits<float>::quiet_NaN()), AUDX_ERR_INVALID_FLOAT);
  EXPECT_EQ(c->setPriority(257), AUDX_ERR_INVALID_PARAM);
  EXPECT_EQ(c->setPriority(-1), AUDX_ERR_INVALID_PARAM);
  EXPECT_EQ(c->setPriority(256), AUDX_OK);
  EXPECT_EQ(mixOf(c), 0.0f);
  Channel* none = nullptr;
  EXPECT_EQ(sys.handle->playDSP(4, sys.unit(), false, &none), AUDX_ERR_INVALID_PARAM);
  EXPECT_EQ(none, nullptr);
  AUDX_VECTOR p{0, 0, 0};
  EXPECT_EQ(sys.handle->set3DListenerAttributes(4, &p, nullptr, nullptr, nullptr), AUDX_ERR_INVALID_PARAM);
}

TEST(AudxChannelGroup, VolumesMultiplyDownAndPauseAndMuteAreFoundUpTheChain) {
  Sys sys(8);
  ChannelGroup *parent = nullptr, *child = nullptr;
  ASSERT_NO_FATAL_FAILURE(sys.nestedGroups(&parent, &child));
  Channel* c = sys.play(sys.unit());
  ASSERT_EQ(c->setChannelGroup(child), AUDX_OK);
  parent->setVolume(0.5f);
  child->setVolume(0.5f);
  EXPECT_FLOAT_EQ(mixOf(c), 0.25f);
  parent->setVolume(1.0f);
  EXPECT_FLOAT_EQ(mixOf(c), 0.5f);
  EXPECT_EQ(child->setPitch(-1.0f), AUDX_ERR_INVALID_PARAM);

  // A muted ancestor silences the channel; its own unmute does not undo that.
  c->setVolume(0.8f);
  parent->setMute(true);
  EXPECT_EQ(mixOf(c), 0.0f);
  float v = 0;
  c->getVolume(&v);
  EXPECT_FLOAT_EQ(v, 0.8f);
  c->setMute(false);
  EXPECT_EQ(mixOf(c), 0.0f);
  parent->setMute(false);
  EXPECT_FLOAT_EQ(mixOf(c), 0.4f);

  // A paused child group keeps its channels paused; the child itself says so
  // only of itself.
  parent->setPaused(true);
  c->setPaused(false);
  bool paused = true;
  child->getPaused(&paused);
  EXPECT_FALSE(paused);
  EXPECT_TRUE(internal(c)->voice()->mState & VOICE_PAUSED);
  c->getPaused(&paused);
  EXPECT_FALSE(paused);
  parent->setPaused(false);
  EXPECT_FALSE(internal(c)->voice()->mState & VOICE_PAUSED);

  // Releasing the parent hands the child to the master group; releasing the
  // child hands its channel there too, and the handles stop answering.
  ChannelGroup* master = nullptr;
  sys.handle->getMasterChannelGroup(&master);
  EXPECT_EQ(master->release(), AUDX_ERR_INVALID_HANDLE);
  ASSERT_EQ(parent->release(), AUDX_OK);
  EXPECT_EQ(parent->setVolume(0.5f), AUDX_ERR_INVALID_HANDLE);
  int groups = 0;
  master->getNumGroups(&groups);
  EXPECT_EQ(groups, 1);
  ASSERT_EQ(child->release(), AUDX_OK);
  EXPECT_EQ(child->stop(), AUDX_ERR_INVALID_HANDLE);
  ChannelGroup* now = nullptr;
  c->getChannelGroup(&now);
  EXPECT_EQ(now, master);
  EXPECT_FLOAT_EQ(mixOf(c), 0.8f);
  ASSERT_EQ(master->stop(), AUDX_OK);
  bool playing = true;
  EXPECT_NE(c->isPlaying(&playing), AUDX_OK);
}

Channel* gReplayed = nullptr;
System* gReplaySystem = nullptr;
DSPI* gReplayUnit = nullptr;
AUDX_RESULT replayOnEnd(Channel* c, int type, void*, void*) {
  if (type != 0) return AUDX_OK;
  int index = 0;
  c->getIndex(&index);
  gReplayed = nullptr;
  return gReplaySystem->playDSP(index, gReplayUnit, false, &gReplayed);
}

TEST(AudxChannel, AStopWhoseCallbackReplaysLeavesTheNewPlayWhole) {
  Sys sys(4);
  gReplaySystem = sys.handle;
  gReplayUnit = sys.unit();
  Channel* c = sys.play(gReplayUnit);
  c->setCallback(replayOnEnd);
  ASSERT_EQ(c->stop(), AUDX_OK);
  ASSERT_NE(gReplayed, nullptr);
  bool playing = false;
  EXPECT_EQ(gReplayed->isPlaying(&playing), AUDX_OK);
  EXPECT_TRUE(playing);
  EXPECT_NE(internal(gReplayed)->voice(), nullptr);
  EXPECT_EQ(gReplayed->setVolume(0.5f), AUDX_OK);
  EXPECT_FLOAT_EQ(mixOf(gReplayed), 0.5f);
}

TEST(AudxChannel, SoundsPositionsAndSentences) {
  Sys sys(4);
  SoundI* snd = sys.sound(1000);
  Channel* c = sys.play(snd);
  bool isVirtual = false;
  c->isVirtual(&isVirtual);
  EXPECT_TRUE(isVirtual);  // no data: an emulated voice keeps its time
  EXPECT_EQ(c->setPosition(1000, AUDX_TIMEUNIT_PCM), AUDX_ERR_INVALID_POSITION);
  EXPECT_EQ(c->setPosition(999, AUDX_TIMEUNIT_PCM), AUDX_OK);
  EXPECT_EQ(c->setPosition(0, 8), AUDX_ERR_FORMAT);
  SoundI* parent = sys.sound(1000);
  ASSERT_EQ(parent->allocSubSoundSlots(2), AUDX_OK);
  parent->mNumSubSounds = 2;
  Channel* none = nullptr;
  EXPECT_EQ(sys.handle->playSound(-1, reinterpret_cast<Sound*>(parent), false, &none), AUDX_ERR_SUBSOUNDS);
  EXPECT_EQ(none, nullptr);
  parent->mNumSubSounds = 0;
}

TEST(AudxVoice, PoolAllocationAndRollBack) {
  Sys sys(4, 3);
  ChannelPool* pool = sys.s->mSoftwarePool;
  ChannelReal* v[3] = {};
  EXPECT_EQ(pool->allocateChannel(v, 1, 1, nullptr), AUDX_OK);
  EXPECT_EQ(v[0], pool->mChannel[1]);
  EXPECT_EQ(pool->allocateChannel(v, 1, 1, nullptr), AUDX_OK);  // the same voice again, no complaint
  EXPECT_EQ(pool->allocateChannel(v, 1, 2, nullptr), AUDX_ERR_CHANNEL_ALLOC);
  EXPECT_EQ(pool->allocateChannel(v, 3, 1, nullptr), AUDX_ERR_CHANNEL_ALLOC);
  int got = -1;
  EXPECT_EQ(pool->allocateChannel(v, -1, 3, &got), AUDX_ERR_CHANNEL_ALLOC);
  EXPECT_EQ(got, 2);
  EXPECT_EQ(pool->freeCount(), 2);  // the two taken were given back
  pool->mChannel[0]->mState |= VOICE_HELD;
  EXPECT_EQ(pool->allocateChannel(v, -1, 1, &got), AUDX_OK);
  EXPECT_EQ(v[0], pool->mChannel[2]);
  pool->mChannel[1]->mState = VOICE_STOPPED;
  EXPECT_EQ(pool->allocateChannel(v, -1, 1, &got, true), AUDX_OK);
  EXPECT_EQ(v[0], pool->mChannel[0]);
  EXPECT_EQ(pool->allocateChannel(nullptr, -1, 1, &got), AUDX_ERR_INVALID_PARAM);
  EXPECT_EQ(got, 0);
  // A voice that finished but was not stopped still plays: not reused.
  ChannelReal* fake = pool->mChannel[1];
  fake->mState = VOICE_PLAYING;
  EXPECT_EQ(pool->allocateChannel(v, -1, 1, &got), AUDX_ERR_CHANNEL_ALLOC);
  fake->mState = VOICE_STOPPED;
}

TEST(AudxVoice, EmulatedVoicesKeepTimeAndLoop) {
  Sys sys(4);
  SoundI* oneShot = sys.sound(1000);
  Channel* c = sys.play(oneShot);
  ChannelI* ci = internal(c);
  ChannelReal* v = ci->voice();
  v->update(10);
  EXPECT_EQ(v->mPosition, 441u);
  v->update(10);
  v->update(10);
  EXPECT_EQ(v->mPosition, 1000u);  // stops exactly at its length
  EXPECT_FALSE(v->mState & VOICE_PLAYING);

  SoundI* looped = sys.sound(1000, AUDX_LOOP_NORMAL | AUDX_2D);
  Channel* l = sys.play(looped);
  ChannelReal* lv = internal(l)->voice();
  internal(l)->mFrequency = 2000.0f;
  lv->mPosition = 990;
  lv->update(10);  // 20 samples
  EXPECT_EQ(lv->mPosition, 10u);
  EXPECT_TRUE(lv->mState & VOICE_PLAYING);
}

TEST(AudxPlay, StealingAndReuse) {
  Sys sys(3);
  DSPI* u = sys.unit();
  Channel* low = sys.play(u);
  low->setPriority(200);
  Channel* a = sys.play(sys.unit());
  Channel* b = sys.play(sys.unit());
  a->setPriority(10);
  b->setPriority(20);
  Channel* d = sys.play(sys.unit());
  EXPECT_EQ(low->setVolume(1.0f), AUDX_ERR_CHANNEL_STOLEN);
  EXPECT_EQ(a->setVolume(1.0f), AUDX_OK);
  EXPECT_EQ(d->setVolume(1.0f), AUDX_OK);
  // -2 restarts a playing channel under the same handle.
  Channel* again = a;
  DSPI* onA = nullptr;
  internal(a)->getCurrentDSP(&onA);
  ASSERT_EQ(sys.handle->playDSP(-2, onA, false, &again), AUDX_OK);
  EXPECT_EQ(again, a);
  int priority = 0;
  a->getPriority(&priority);
  EXPECT_EQ(priority, 128);  // the defaults again
  Channel* fresh = nullptr;
  ASSERT_EQ(sys.handle->playDSP(-2, u, false, &fresh), AUDX_OK);
  EXPECT_NE(fresh, nullptr);
}

TEST(AudxPlay, SoundGroupBehaviours) {
  for (int behaviour : {0, 1, 2}) {
    SCOPED_TRACE(behaviour);
    Sys sys(8);
    SoundGroupI* g = nullptr;
    ASSERT_EQ(sys.s->createSoundGroup("g", &g), AUDX_OK);
    sys.groups.push_back(g);
    g->setMaxAudible(1, behaviour);
    SoundI* s1 = sys.sound(100000);
    SoundI* s2 = sys.sound(100000);
    s1->setSoundGroup(g);
    s2->setSoundGroup(g);
    Channel* first = sys.play(s1);
    if (behaviour == 2) first->setVolume(0.3f);
    Channel* second = nullptr;
    AUDX_RESULT r = sys.handle->playSound(-1, reinterpret_cast<Sound*>(s2), false, &second);
    if (behaviour == 0) {
      EXPECT_EQ(r, AUDX_ERR_MAXAUDIBLE);
      EXPECT_EQ(second, nullptr);
      continue;
    }
    ASSERT_EQ(r, AUDX_OK);
    if (behaviour == 2) {
      // The quieter channel of the group was taken.
      EXPECT_EQ(value(second) & 0xFFFF0000u, value(first) & 0xFFFF0000u);
      EXPECT_EQ(first->setVolume(1.0f), AUDX_ERR_CHANNEL_STOLEN);
      continue;
    }
    EXPECT_EQ(internal(second)->mFadeVolume, 0.0f);
    EXPECT_EQ(sys.handle->update(), AUDX_OK);
    EXPECT_EQ(internal(second)->mFadeTarget, 0.0f);  // the excess stays faded out
    first->stop();
    g->mFadeSpeed = 0.032f;  // 16 ms a block: half way each update
    EXPECT_EQ(sys.handle->update(), AUDX_OK);
    EXPECT_EQ(internal(second)->mFadeTarget, 1.0f);
    EXPECT_FLOAT_EQ(internal(second)->mFadeVolume, 0.5f);
    // A group that stops holding its count still ends the fade under way.
    g->setMaxAudible(-1, behaviour);
    EXPECT_EQ(sys.handle->update(), AUDX_OK);
    EXPECT_FLOAT_EQ(internal(second)->mFadeVolume, 1.0f);
  }
}

TEST(AudxUpdate, VoicesGoToTheMostImportantChannelsAcrossUpdates) {
  Sys sys(8, 4, 0x80);
  std::vector<Channel*> c;
  for (int i = 0; i < 8; ++i) {
    c.push_back(sys.play(sys.unit()));
    c.back()->setPriority(100 - 10 * i);  // later channels more important
  }
  auto realOnes = [&] {
    std::vector<int> real;
    for (int i = 0; i < 8; ++i) {
      bool v = true;
      c[i]->isVirtual(&v);
      if (!v) real.push_back(i);
    }
    return real;
  };
  EXPECT_EQ(realOnes(), (std::vector<int>{0, 1, 2, 3}));
  for (int i = 0; i < 10; ++i) ASSERT_EQ(sys.handle->update(), AUDX_OK);
  EXPECT_EQ(realOnes(), (std::vector<int>{4, 5, 6, 7}));
  // A silent channel (virtual by audibility) is never promoted, however
  // important.
  c[0]->setPriority(0);
  c[0]->setVolume(0.0f);
  for (int i = 0; i < 10; ++i) ASSERT_EQ(sys.handle->update(), AUDX_OK);
  EXPECT_EQ(realOnes(), (std::vector<int>{4, 5, 6, 7}));
  c[0]->setVolume(1.0f);
  for (int i = 0; i < 10; ++i) ASSERT_EQ(sys.handle->update(), AUDX_OK);
  EXPECT_EQ(realOnes(), (std::vector<int>{0, 5, 6, 7}));
  // Handles, settings and groups survive the moves.
  float v = 0;
  c[0]->getVolume(&v);
  EXPECT_EQ(v, 1.0f);
  EXPECT_FLOAT_EQ(mixOf(c[0]), 1.0f);
}

// Channels whose priority moves up, down, onto another's and to both ends
// keep the sorted list in key order, a channel joining a key going after the
// channels already there.
TEST(AudxUpdate, TheSortedListFollowsEveryPriorityChange) {
  Sys sys(8, 8);
  std::vector<Channel*> c;
  std::vector<std::pair<int, int>> model;  // (priority, when it was last set) per channel
  int when = 0;
  auto set = [&](int i, int priority) {
    ASSERT_EQ(c[static_cast<size_t>(i)]->setPriority(priority), AUDX_OK);
    model[static_cast<size_t>(i)] = {priority, ++when};
  };
  for (int i = 0; i < 8; ++i) {
    c.push_back(sys.play(sys.unit()));
    model.emplace_back(0, 0);
    set(i, 10 * (i + 1));
  }
  const int moves[][2] = {{0, 75}, {7, 5},  {3, 75}, {5, 0},   {2, 256}, {6, 75},
                          {0, 20}, {4, 40}, {1, 40}, {7, 256}, {3, 1},   {5, 75}};
  for (const auto& m : moves) {
    set(m[0], m[1]);
    std::vector<int> expected(8);
    for (int i = 0; i < 8; ++i) expected[static_cast<size_t>(i)] = i;
    std::sort(expected.begin(), expected.end(), [&](int a, int b) { return model[a] < model[b]; });
    std::vector<int> listed;
    for (LinkedListNode* n = sys.s->mChannelSortedHead.next; n != &sys.s->mChannelSortedHead; n = n->next)
      for (int i = 0; i < 8; ++i)
        if (static_cast<ChannelI*>(n->data) == internal(c[static_cast<size_t>(i)])) listed.push_back(i);
    EXPECT_EQ(listed, expected) << "after channel " << m[0] << " took priority " << m[1];
  }
}

TEST(AudxUpdate, DeltaComesFromTheMillisecondClock) {
  Sys sys(4);  // 768 frames at 48 kHz: each update mixes 16 ms
  Channel* c = sys.play(sys.sound(100000));
  ASSERT_EQ(sys.handle->update(), AUDX_OK);  // the first update counts 0
  unsigned int pos = 1;
  c->getPosition(&pos, AUDX_TIMEUNIT_PCM);
  EXPECT_EQ(pos, 0u);
  ASSERT_EQ(sys.handle->update(), AUDX_OK);
  c->getPosition(&pos, AUDX_TIMEUNIT_PCM);
  EXPECT_EQ(pos, 705u);  // trunc(44100 x 16 / 1000)
}

struct PanCase {
  int channels;
  float left, right;
};

TEST(AudxVoice, PanLevelsAndAngles) {
  Sys sys(4);
  for (PanCase pc : {PanCase{1, 0.70710677f, 0.70710677f}, PanCase{2, 1.0f, 1.0f}}) {
    Channel* c = sys.play(sys.unit(nullptr, pc.channels));
    c->setPan(0.0f);
    ChannelSoftware* v = dynamic_cast<ChannelSoftware*>(internal(c)->voice());
    ASSERT_NE(v, nullptr);
    EXPECT_NEAR(v->mConnection->target(0, 0), pc.left, 1e-6f) << pc.channels;
    EXPECT_NEAR(v->mConnection->target(1, pc.channels - 1), pc.right, 1e-6f) << pc.channels;
  }
  struct Angle {
    int x, y, degrees;
  };
  for (Angle a : {Angle{0, 0, 0}, Angle{0, 256, 0}, Angle{256, 0, 90}, Angle{0, -256, 180}, Angle{-256, 0, 270},
                  Angle{181, 181, 45}})
    EXPECT_EQ(AUDX_Cart2Angle(a.x, a.y), a.degrees) << a.x << "," << a.y;
}

}  // namespace

namespace {

struct RolloffCase {
  const char* name;
  unsigned int mode;
  float minDistance, maxDistance, rolloffScale, distance, volume;
};

// Explicit speaker levels: refusals by speaker mode and count, levels
// clamped, rows written into the voice's matrix and kept when the channel
// moves to another group.
TEST(AudxVoice, SpeakerLevelsSetTheVoicesRows) {
  Sys sys(4);
  Channel* c = sys.play(sys.unit());
  ChannelI* ci = internal(c);
  ChannelSoftware* v = dynamic_cast<ChannelSoftware*>(ci->voice());
  ASSERT_NE(v, nullptr);
  const float quarter[1] = {0.25f}, loud[1] = {2.0f};
  float many[32] = {};
  EXPECT_EQ(ci->setSpeakerLevels(0, nullptr, 1), AUDX_ERR_INVALID_PARAM);
  EXPECT_EQ(ci->setSpeakerLevels(8, quarter, 1), AUDX_ERR_INVALID_PARAM);
  EXPECT_EQ(ci->setSpeakerLevels(2, quarter, 1), AUDX_ERR_INVALID_SPEAKER);  // stereo has two
  EXPECT_EQ(ci->setSpeakerLevels(0, many, 32), AUDX_ERR_TOOMANYCHANNELS);
  ASSERT_EQ(ci->setSpeakerLevels(0, quarter, 1), AUDX_OK);
  ASSERT_EQ(ci->setSpeakerLevels(1, loud, 1), AUDX_OK);
  float got = 0.0f;
  ASSERT_EQ(ci->getSpeakerLevels(1, &got, 1), AUDX_OK);
  EXPECT_FLOAT_EQ(got, 1.0f);
  EXPECT_FLOAT_EQ(v->mConnection->target(0, 0), 0.25f);
  EXPECT_FLOAT_EQ(v->mConnection->target(1, 0), 1.0f);
  ChannelGroup* g = nullptr;
  ASSERT_EQ(sys.handle->createChannelGroup("moved", &g), AUDX_OK);
  ASSERT_EQ(c->setChannelGroup(g), AUDX_OK);
  ASSERT_NE(v->mConnection, nullptr);
  EXPECT_FLOAT_EQ(v->mConnection->target(0, 0), 0.25f);
  EXPECT_FLOAT_EQ(v->mConnection->target(1, 0), 1.0f);
}

TEST(Audx3D, DistanceRolloffConeAndDoppler) {
  Sys sys(4);
  Channel* c = sys.play(sys.unit());
  AUDX_VECTOR at{0, 0, 5};
  EXPECT_EQ(c->set3DAttributes(&at, nullptr), AUDX_ERR_NEEDS3D);  // 2D channel: nothing stored
  ChannelI* ci = internal(c);
  EXPECT_EQ(ci->mPosition3D.z, 0.0f);
  ASSERT_EQ(c->setMode(AUDX_3D), AUDX_OK);
  const RolloffCase cases[] = {
      {"at the minimum", AUDX_3D_LOGROLLOFF, 1, 100, 1, 1, 1.0f},
      {"below the minimum", AUDX_3D_LOGROLLOFF, 1, 100, 1, 0.5f, 1.0f},
      {"log beyond the maximum", AUDX_3D_LOGROLLOFF, 1, 10, 1, 20, 0.1f},
      {"linear at the maximum", AUDX_3D_LINEARROLLOFF, 1, 10, 1, 10, 0.0f},
      {"linear beyond the maximum", AUDX_3D_LINEARROLLOFF, 1, 10, 1, 30, 0.0f},
      {"linear half way", AUDX_3D_LINEARROLLOFF, 0, 10, 1, 5, 0.5f},
      {"linear minimum equal to maximum", AUDX_3D_LINEARROLLOFF, 4, 4, 1, 2, 1.0f},
      {"rolloff scale 2 at 3 units", AUDX_3D_LOGROLLOFF, 1, 100, 2, 3, 0.2f},
  };
  for (const RolloffCase& rc : cases) {
    SCOPED_TRACE(rc.name);
    ASSERT_EQ(c->setMode(rc.mode), AUDX_OK);
    ASSERT_EQ(c->set3DMinMaxDistance(rc.minDistance, rc.maxDistance), AUDX_OK);
    ASSERT_EQ(sys.handle->set3DSettings(1.0f, 1.0f, rc.rolloffScale), AUDX_OK);
    AUDX_VECTOR p{0, 0, rc.distance};
    ASSERT_EQ(c->set3DAttributes(&p, nullptr), AUDX_OK);
    ASSERT_EQ(ci->update(16, false), AUDX_OK);
    EXPECT_NEAR(ci->mDistanceVolume, rc.volume, 1e-6f);
    EXPECT_EQ(ci->mConeVolume, 1.0f);  // a 360 degree cone never changes it
  }
  sys.handle->set3DSettings(1.0f, 1.0f, 1.0f);
  c->setMode(AUDX_3D_LOGROLLOFF);
  c->set3DMinMaxDistance(1, 1000);
  // Doppler with one listener; a 0 ms delta counts as one second.
  AUDX_VECTOR p{0, 0, 10}, v{0, 0, 34};
  c->set3DAttributes(&p, &v);
  ASSERT_EQ(ci->calcVolumeAndPitchFor3D(0), AUDX_OK);
  EXPECT_NEAR(ci->mDopplerPitch, (340.0f - (10.0f - 24.0f)) / 340.0f, 1e-5f);
  // Two listeners: the nearer decides the distance and there is no Doppler.
  ASSERT_EQ(sys.handle->set3DNumListeners(2), AUDX_OK);
  AUDX_VECTOR l1{0, 0, 8};
  sys.handle->set3DListenerAttributes(1, &l1, nullptr, nullptr, nullptr);
  p.z = 11;
  c->set3DAttributes(&p, &v);
  ASSERT_EQ(ci->calcVolumeAndPitchFor3D(16), AUDX_OK);
  EXPECT_FLOAT_EQ(ci->mDistance, 3.0f);
  EXPECT_EQ(ci->mDopplerPitch, 1.0f);
  // A cone pointing away from the listener gives the outside volume.
  sys.handle->set3DNumListeners(1);
  ASSERT_EQ(c->set3DConeSettings(90, 180, 0.25f), AUDX_OK);
  AUDX_VECTOR away{0, 0, 1};
  ASSERT_EQ(c->set3DConeOrientation(&away), AUDX_OK);
  ASSERT_EQ(ci->calcVolumeAndPitchFor3D(16), AUDX_OK);
  EXPECT_FLOAT_EQ(ci->mConeVolume, 0.25f);
  AUDX_VECTOR toward{0, 0, -1};
  c->set3DConeOrientation(&toward);
  ci->calcVolumeAndPitchFor3D(16);
  EXPECT_FLOAT_EQ(ci->mConeVolume, 1.0f);
  // Vectors that are not numbers are refused and never reach the mix.
  AUDX_VECTOR bad{std::numeric_limits<float>::quiet_NaN(), 0, 0};
  EXPECT_EQ(c->set3DAttributes(&bad, nullptr), AUDX_ERR_INVALID_VECTOR);
  EXPECT_EQ(sys.handle->set3DListenerAttributes(0, &bad, nullptr, nullptr, nullptr), AUDX_ERR_INVALID_VECTOR);
  EXPECT_EQ(c->set3DMinMaxDistance(5, 1), AUDX_ERR_INVALID_PARAM);
  EXPECT_FLOAT_EQ(ci->mPosition3D.z, 11.0f);
}

TEST(Audx3D, DirectionsBecomeEqualPowerSpeakerPairs) {
  Sys sys(4);
  Channel* c = sys.play(sys.unit());
  c->setMode(AUDX_3D);
  ChannelI* ci = internal(c);
  ChannelSoftware* v = dynamic_cast<ChannelSoftware*>(ci->voice());
  struct Case {
    AUDX_VECTOR position;
    float left, right;
  };
  const float h = std::sqrt(0.5f);
  for (Case k : {Case{{1, 0, 0}, 0.0f, 1.0f}, Case{{-1, 0, 0}, 1.0f, 0.0f}, Case{{0, 0, 1}, h, h}}) {
    c->set3DAttributes(&k.position, nullptr);
    ASSERT_EQ(ci->update(16, false), AUDX_OK);
    EXPECT_NEAR(v->mConnection->target(0, 0), k.left, 0.02f) << k.position.x << "," << k.position.z;
    EXPECT_NEAR(v->mConnection->target(1, 0), k.right, 0.02f) << k.position.x << "," << k.position.z;
  }
}

// Positions and directions far from the origin: the angle of any int
// direction, speakers placed far out, and a channel and a listener at the
// two ends of the float range, which the update mixes without a fault.
TEST(Audx3D, FarPositionsGiveAnglesAndLevelsNotFaults) {
  struct Angle {
    int x, y, degrees;
  };
  const int big = std::numeric_limits<int>::max();
  for (Angle a : {Angle{1 << 24, 0, 90}, Angle{0, -(1 << 24), 180}, Angle{big, big, 45}, Angle{-big, 0, 270},
                  Angle{0, big, 0}, Angle{big, -big, 135}})
    EXPECT_EQ(AUDX_Cart2Angle(a.x, a.y), a.degrees) << a.x << "," << a.y;

  Sys sys(4);
  const SystemI::Speaker first = sys.s->mSpeakers[0];
  struct Place {
    float x, z;
    int degrees;
  };
  for (Place p : {Place{8192.0f, 0.0f, 90}, Place{1e7f, 0.0f, 90}, Place{-1e7f, 1e7f, 315}, Place{0.0f, -3e38f, 180}}) {
    ASSERT_EQ(sys.s->set3DSpeakerPosition(0, p.x, p.z, true), AUDX_OK) << p.x;
    EXPECT_EQ(sys.s->mSpeakers[0].angle, p.degrees) << p.x << "," << p.z;
  }
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  EXPECT_EQ(sys.s->set3DSpeakerPosition(0, nan, 1.0f, true), AUDX_ERR_INVALID_PARAM);
  EXPECT_EQ(sys.s->set3DSpeakerPosition(0, 1.0f, inf, true), AUDX_ERR_INVALID_PARAM);
  EXPECT_EQ(sys.s->mSpeakers[0].angle, 180) << "a refused place changes nothing";
  ASSERT_EQ(sys.s->set3DSpeakerPosition(0, first.x, first.z, first.active), AUDX_OK);

  Channel* c = sys.play(sys.unit());
  ASSERT_EQ(c->setMode(AUDX_3D), AUDX_OK);
  ChannelI* ci = internal(c);
  ChannelSoftware* v = dynamic_cast<ChannelSoftware*>(ci->voice());
  ASSERT_NE(v, nullptr);
  const AUDX_VECTOR listener{-2e38f, 0.0f, 0.0f}, fast{3e38f, 0.0f, 0.0f};
  ASSERT_EQ(sys.handle->set3DListenerAttributes(0, &listener, &fast, nullptr, nullptr), AUDX_OK);
  struct Far {
    AUDX_VECTOR at;
    float left;
  };
  for (Far f : {Far{{2e38f, 0.0f, 0.0f}, 0.0f}, Far{{-2e38f, 0.0f, 3e38f}, std::sqrt(0.5f)}}) {
    const AUDX_VECTOR at = f.at;
    ASSERT_EQ(c->set3DAttributes(&at, &fast), AUDX_OK);
    ASSERT_EQ(sys.handle->update(), AUDX_OK) << at.x;
    EXPECT_TRUE(std::isfinite(ci->mDistance)) << at.x;
    EXPECT_TRUE(std::isfinite(ci->mDopplerPitch)) << at.x;
    EXPECT_GE(ci->mDopplerPitch, 0.0f) << at.x;
    for (int row = 0; row < 2; ++row) EXPECT_TRUE(std::isfinite(v->mConnection->target(row, 0))) << at.x;
    EXPECT_NEAR(v->mConnection->target(0, 0), f.left, 0.02f) << at.x;
  }
}

}  // namespace

namespace {

// A sine of 500 Hz at amplitude 0.5 on the frame the unit is asked for.
struct SineSource {
  unsigned int frame = 0;
  static float at(unsigned int n) { return 0.5f * static_cast<float>(std::sin(2.0 * 3.14159265358979 * 500.0 * n / kRate)); }
  static AUDX_RESULT read(AUDX_DSP_STATE* st, float*, float* out, unsigned int length, int, int outch) {
    SineSource* s = static_cast<SineSource*>(static_cast<DSPI*>(st->instance)->description().userdata);
    for (unsigned int f = 0; f < length; ++f, ++s->frame)
      for (int c = 0; c < outch; ++c) out[f * outch + c] = at(s->frame);
    return AUDX_OK;
  }
  // A mono unit of the system playing this sine at the mixer's rate.
  DSPI* unit(Sys& sys) {
    AUDX_DSP_DESCRIPTION_EX d{};
    std::strcpy(d.name, "sine");
    d.channels = 1;
    d.read = read;
    d.userdata = this;
    DSPI* u = nullptr;
    EXPECT_EQ(sys.s->createDSP(&d, &u), AUDX_OK);
    if (!u) return nullptr;
    u->setDefaults(static_cast<float>(kRate), 1.0f, 0.0f, 128);
    u->setActive(true);
    sys.units.push_back(u);
    return u;
  }
};

TEST(AudxEndToEnd, APitchedPannedGroupedUnitIntoTheWavWriter) {
  const std::string path =
      (std::filesystem::temp_directory_path() / ("audx_chan_" + std::to_string(getpid()) + ".wav")).string();
  SineSource sine;
  {
    Sys sys(16, 8, 0, 480, AUDX_OUTPUTTYPE_WAVWRITER_NRT, path.c_str());
    AUDX_DSP_DESCRIPTION_EX d{};
    std::strcpy(d.name, "sine");
    d.channels = 1;
    d.read = SineSource::read;
    d.userdata = &sine;
    DSPI* u = nullptr;
    ASSERT_EQ(sys.s->createDSP(&d, &u), AUDX_OK);
    sys.units.push_back(u);
    u->setActive(true);
    u->setDefaults(static_cast<float>(kRate), 1.0f, 0.0f, 128);
    ChannelGroup* g = nullptr;
    ASSERT_EQ(sys.handle->createChannelGroup("effects", &g), AUDX_OK);
    g->setVolume(0.5f);
    Channel* c = sys.play(u, -1, true);
    c->setChannelGroup(g);
    c->setVolume(0.8f);
    c->setPan(-0.5f);
    c->setFrequency(2.0f * kRate);  // an octave up
    c->setPaused(false);
    for (int i = 0; i < 100; ++i) ASSERT_EQ(sys.handle->update(), AUDX_OK);  // one second
  }
  std::ifstream f(path, std::ios::binary);
  std::vector<unsigned char> wav((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  std::remove(path.c_str());
  ASSERT_EQ(wav.size(), 68u + 48000u * 8u);  // stereo 32-bit float
  auto sample = [&](unsigned int frame, int ch) {
    float v;
    std::memcpy(&v, wav.data() + 68 + frame * 8 + ch * 4, 4);
    return v;
  };
  // Equal-power pan of a mono source at -0.5: sqrt(0.75) left, 0.5 right;
  // volume 0.8 under a group at 0.5; the source read twice as fast. The
  // first block ramps in.
  const float left = 0.8f * 0.5f * std::sqrt(0.75f), right = 0.8f * 0.5f * 0.5f;
  int bad = 0;
  for (unsigned int n = 480; n < 48000; ++n) {
    const float s = SineSource::at(2 * n);
    if (std::abs(sample(n, 0) - s * left) > 1e-5f || std::abs(sample(n, 1) - s * right) > 1e-5f)
      if (++bad < 4) ADD_FAILURE() << "frame " << n << ": " << sample(n, 0) << " " << sample(n, 1);
  }
  EXPECT_EQ(bad, 0);
  // The resampler reads one block ahead of what it plays.
  EXPECT_EQ(sine.frame, 2u * 48000u + 480u);
}

}  // namespace

namespace {

// A mono 16-bit sample at the output rate from memory through the raw test
// codec: frame n holds (n % 100) x 100.
SoundI* rampSample(Sys& sys, unsigned int frames, unsigned int mode) {
  audxtest::RawTestSubSound a;
  a.channels = 1;
  a.frequency = kRate;
  for (unsigned int n = 0; n < frames; ++n) a.samples.push_back(static_cast<int16_t>((n % 100) * 100));
  std::vector<unsigned char> bytes = audxtest::RawTestFile({a});
  AUDX_CREATESOUNDEXINFO info{};
  info.cbsize = sizeof info;
  info.length = static_cast<unsigned int>(bytes.size());
  SoundI* sound = nullptr;
  EXPECT_EQ(sys.s->createSound(reinterpret_cast<const char*>(bytes.data()), AUDX_OPENMEMORY | AUDX_CREATESAMPLE | mode,
                               &info, &sound),
            AUDX_OK);
  if (sound) sys.sounds.push_back(sound);
  return sound;
}

TEST(AudxEndToEnd, ASamplesPositionIsWhereItWasSetThenWhereTheMixerLeftIt) {
  Sys sys(8, 8, 0, 480);
  SoundI* sound = rampSample(sys, 100000, AUDX_LOOP_NORMAL);
  ASSERT_NE(sound, nullptr);
  Channel* c = nullptr;
  ASSERT_EQ(sys.handle->playSound(-1, reinterpret_cast<Sound*>(sound), true, &c), AUDX_OK);
  unsigned int position = 0;
  // Set before the mixer has taken it, then moved by what was mixed.
  ASSERT_EQ(c->setPosition(1234, AUDX_TIMEUNIT_PCM), AUDX_OK);
  ASSERT_EQ(c->getPosition(&position, AUDX_TIMEUNIT_PCM), AUDX_OK);
  EXPECT_EQ(position, 1234u);
  c->setPaused(false);
  const unsigned long long before = sys.s->mDSPClock.load();
  for (int i = 0; i < 3; ++i) ASSERT_EQ(sys.handle->update(), AUDX_OK);
  const unsigned long long mixed = sys.s->mDSPClock.load() - before;
  ASSERT_GT(mixed, 0u);
  ASSERT_EQ(c->getPosition(&position, AUDX_TIMEUNIT_PCM), AUDX_OK);
  EXPECT_EQ(position, 1234u + mixed);
  // Across the loop's end the place comes round to the start.
  ASSERT_EQ(c->setPosition(99990, AUDX_TIMEUNIT_PCM), AUDX_OK);
  ASSERT_EQ(c->getPosition(&position, AUDX_TIMEUNIT_PCM), AUDX_OK);
  EXPECT_EQ(position, 99990u);
  const unsigned long long again = sys.s->mDSPClock.load();
  ASSERT_EQ(sys.handle->update(), AUDX_OK);
  ASSERT_EQ(c->getPosition(&position, AUDX_TIMEUNIT_PCM), AUDX_OK);
  EXPECT_EQ(position, (99990u + (sys.s->mDSPClock.load() - again)) % 100000u);
}

// A caller watching many channels reads each position where the voice
// publishes it, trusting the place while the channel state count stays put:
// a channel that moves to another voice keeps its handle and user data but
// must move the count.
TEST(AudxChannel, APositionSourceAnswersAsGetPositionUntilTheStateCountMoves) {
  Sys sys(8, 4, 0x80, 480);
  SoundI* sound = rampSample(sys, 100000, AUDX_LOOP_NORMAL);
  ASSERT_NE(sound, nullptr);
  Channel* c = sys.play(sound);
  ASSERT_NE(c, nullptr);
  const PublishedPosition* source = nullptr;
  EXPECT_EQ(c->getPositionSource(nullptr), AUDX_ERR_INVALID_PARAM);
  ASSERT_EQ(c->getPositionSource(&source), AUDX_OK);
  ASSERT_NE(source, nullptr);
  unsigned int position = 0;
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(sys.handle->update(), AUDX_OK);
    ASSERT_EQ(c->getPosition(&position, AUDX_TIMEUNIT_PCM), AUDX_OK);
    EXPECT_EQ(source->load(), position);
  }
  EXPECT_GT(position, 0u);
  const unsigned int count = AUDX_Channel_GetStateCount();
  ASSERT_EQ(internal(c)->forceVirtual(true), AUDX_OK);
  bool isVirtual = false;
  ASSERT_EQ(c->isVirtual(&isVirtual), AUDX_OK);
  ASSERT_TRUE(isVirtual);
  EXPECT_NE(AUDX_Channel_GetStateCount(), count) << "moved to an emulated voice";
  ASSERT_EQ(c->getPositionSource(&source), AUDX_OK);
  EXPECT_EQ(source, nullptr) << "an emulated voice keeps its own time";
  EXPECT_EQ(c->getPosition(&position, AUDX_TIMEUNIT_PCM), AUDX_OK);
  ASSERT_EQ(c->stop(), AUDX_OK);
  source = reinterpret_cast<const PublishedPosition*>(&count);
  EXPECT_EQ(c->getPositionSource(&source), AUDX_ERR_INVALID_HANDLE);
  EXPECT_EQ(source, nullptr);
}

TEST(AudxEndToEnd, AOneShotAndALoopingSampleIntoTheWavWriter) {
  struct Case {
    const char* name;
    unsigned int mode;
    int loopCount;
    unsigned int sounding;
  };
  for (Case k : {Case{"one shot", AUDX_LOOP_OFF, 0, 1000}, Case{"looped twice", AUDX_LOOP_NORMAL, 2, 3000}}) {
    SCOPED_TRACE(k.name);
    const std::string path =
        (std::filesystem::temp_directory_path() / ("audx_sample_" + std::to_string(getpid()) + ".wav")).string();
    bool stopped = false;
    {
      Sys sys(8, 8, 0, 480, AUDX_OUTPUTTYPE_WAVWRITER_NRT, path.c_str());
      SoundI* sound = rampSample(sys, 1000, k.mode);
      ASSERT_NE(sound, nullptr);
      if (k.loopCount) sound->setLoopCount(k.loopCount);
      Channel* c = sys.play(sound);
      bool isVirtual = true;
      c->isVirtual(&isVirtual);
      EXPECT_FALSE(isVirtual);
      c->setVolume(0.5f);
      for (int i = 0; i < 10; ++i) ASSERT_EQ(sys.handle->update(), AUDX_OK);  // 100 ms
      bool playing = true;
      stopped = c->isPlaying(&playing) == AUDX_ERR_INVALID_HANDLE;
    }
    EXPECT_TRUE(stopped);  // the update stopped the finished channel
    std::vector<float> out = audxtest::ReadFloatWav(path);
    std::remove(path.c_str());
    ASSERT_EQ(out.size(), 4800u * 2u);
    const float level = 0.5f * std::sqrt(0.5f);
    int bad = 0;
    for (unsigned int n = 0; n < 4800; ++n) {
      const float want = n < k.sounding ? static_cast<float>((n % 100) * 100) / 32768.0f * level : 0.0f;
      if (n < DSPConnectionI::kRampFrames) continue;  // the connection ramps in
      if (n >= k.sounding && n < k.sounding + DSPTail::kFrames) {
        // The end falls away instead of stopping dead.
        if (std::abs(out[n * 2] - out[n * 2 - 2]) > 0.02f && ++bad < 4) ADD_FAILURE() << "jump at frame " << n;
        continue;
      }
      for (int ch = 0; ch < 2; ++ch)
        if (std::abs(out[n * 2 + ch] - want) > 1e-5f && ++bad < 4)
          ADD_FAILURE() << "frame " << n << " channel " << ch << ": " << out[n * 2 + ch] << " != " << want;
    }
    EXPECT_EQ(bad, 0);
  }
}

}  // namespace

namespace {

struct StreamCase {
  const char* name;
  unsigned int frames;  // the stream's length
  unsigned int mode;
  unsigned int seekTo;  // before it sounds
  bool endless;
  bool fallsAway;  // played from memory: its end falls away (a stream's ring is cut where its data ends)
};

// Streams played on a channel into the WAV writer: one that fits its ring
// (played as a sample), one longer than its ring (refilled behind the
// reader), an endless looping one longer than its ring, and one seeked
// before it sounds.
TEST(AudxEndToEnd, StreamsIntoTheWavWriter) {
  for (StreamCase k : {StreamCase{"static", 4800, AUDX_LOOP_OFF, 0, false, true},
                       StreamCase{"refilled", 48000, AUDX_LOOP_OFF, 0, false, false},
                       StreamCase{"endless", 45000, AUDX_LOOP_NORMAL, 0, true, false},
                       StreamCase{"seeked", 48000, AUDX_LOOP_OFF, 24037, false, false}}) {
    SCOPED_TRACE(k.name);
    const std::string path =
        (std::filesystem::temp_directory_path() / ("audx_stream_" + std::to_string(getpid()) + ".wav")).string();
    const unsigned int seconds = 2;
    bool stillPlaying = false;
    {
      Sys sys(8, 8, 0, 480, AUDX_OUTPUTTYPE_WAVWRITER_NRT, path.c_str());
      audxtest::RawTestSubSound a;
      a.channels = 1;
      a.frequency = kRate;
      for (unsigned int n = 0; n < k.frames; ++n) a.samples.push_back(static_cast<int16_t>((n % 100) * 100));
      std::vector<unsigned char> bytes = audxtest::RawTestFile({a});
      AUDX_CREATESOUNDEXINFO info{};
      info.cbsize = sizeof info;
      info.length = static_cast<unsigned int>(bytes.size());
      SoundI* sound = nullptr;
      ASSERT_EQ(sys.s->createSound(reinterpret_cast<const char*>(bytes.data()),
                                   AUDX_OPENMEMORY | AUDX_CREATESTREAM | k.mode, &info, &sound),
                AUDX_OK);
      sys.sounds.push_back(sound);
      Channel* c = nullptr;
      ASSERT_EQ(sys.handle->playSound(-1, reinterpret_cast<Sound*>(sound), true, &c), AUDX_OK);
      if (k.seekTo) {
        ASSERT_EQ(c->setPosition(k.seekTo, AUDX_TIMEUNIT_PCM), AUDX_OK);
      }
      c->setPaused(false);
      for (unsigned int i = 0; i < seconds * 100; ++i) ASSERT_EQ(sys.handle->update(), AUDX_OK);
      bool playing = false;
      stillPlaying = c->isPlaying(&playing) == AUDX_OK && playing;
      if (k.endless) {
        // The position is in the sound: the frames played (the reader is a
        // block behind the mix), round the loop.
        unsigned int position = 0;
        ASSERT_EQ(c->getPosition(&position, AUDX_TIMEUNIT_PCM), AUDX_OK);
        EXPECT_EQ(position, (seconds * 48000u - 480u) % k.frames);
      }
    }
    EXPECT_EQ(stillPlaying, k.endless);
    std::vector<float> out = audxtest::ReadFloatWav(path);
    std::remove(path.c_str());
    ASSERT_EQ(out.size(), seconds * 48000u * 2u);
    const float level = std::sqrt(0.5f);
    const unsigned int sounding = k.endless ? seconds * 48000u : k.frames - k.seekTo;
    int bad = 0;
    for (unsigned int n = DSPConnectionI::kRampFrames; n < seconds * 48000u; ++n) {
      const unsigned int at = n + k.seekTo;
      const float want = n < sounding ? static_cast<float>((at % 100) * 100) / 32768.0f * level : 0.0f;
      if (n >= sounding && n < sounding + DSPTail::kFrames) {
        if (k.fallsAway && std::abs(out[n * 2] - out[n * 2 - 2]) > 0.02f && ++bad < 4)
          ADD_FAILURE() << "jump at frame " << n;
        continue;
      }
      if (std::abs(out[n * 2] - want) > 1e-5f) {
        if (++bad < 4) ADD_FAILURE() << "frame " << n << ": " << out[n * 2] << " != " << want;
      }
    }
    EXPECT_EQ(bad, 0);
  }
}

std::vector<int> gSyncFired;
AUDX_RESULT recordSync(Channel*, int type, void* data1, void*) {
  if (type == 2) gSyncFired.push_back(static_cast<int>(reinterpret_cast<uintptr_t>(data1)));
  return AUDX_OK;
}

// Sync points fire in order as playback passes them, round each loop, the
// last ones when the channel ends; two at one offset fire in the order added.
TEST(AudxChannel, SyncPointsFireAsPlaybackPassesThem) {
  Sys sys(8, 8, 0, 480);
  SoundI* sound = rampSample(sys, 1000, AUDX_LOOP_NORMAL);
  ASSERT_NE(sound, nullptr);
  for (unsigned int offset : {500u, 0u, 500u, 999u})
    ASSERT_EQ(sound->addSyncPoint(offset, AUDX_TIMEUNIT_PCM, "p", nullptr), AUDX_OK);
  sound->setLoopCount(2);
  gSyncFired.clear();
  Channel* c = sys.play(sound);
  c->setCallback(recordSync);
  for (int i = 0; i < 10; ++i) ASSERT_EQ(sys.handle->update(), AUDX_OK);  // 4,800 frames: the three passes end
  bool playing = true;
  EXPECT_EQ(c->isPlaying(&playing), AUDX_ERR_INVALID_HANDLE);
  EXPECT_EQ(gSyncFired, (std::vector<int>{0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3}));
}

// Updates with nothing to do leave the channels alone; what changes a
// quiet channel reaches the next update: a sync point added to its sound, a
// switch to 3D, and its end found by the mixer.
TEST(AudxChannel, AQuietChannelStillMeetsWhatChangesIt) {
  Sys sys(8, 8, 0, 480);
  SoundI* sound = rampSample(sys, 1000, AUDX_LOOP_NORMAL);
  ASSERT_NE(sound, nullptr);
  gSyncFired.clear();
  Channel* c = sys.play(sound);
  c->setCallback(recordSync);
  for (int i = 0; i < 3; ++i) ASSERT_EQ(sys.handle->update(), AUDX_OK);
  EXPECT_TRUE(sys.s->mChannelsQuiet);
  ASSERT_EQ(sound->addSyncPoint(500, AUDX_TIMEUNIT_PCM, "p", nullptr), AUDX_OK);
  for (int i = 0; i < 3; ++i) ASSERT_EQ(sys.handle->update(), AUDX_OK);  // 1,440 frames: the point is passed
  EXPECT_FALSE(gSyncFired.empty());
  EXPECT_FALSE(sys.s->mChannelsQuiet);
  ASSERT_EQ(sound->deleteSyncPoint(sound->mSyncPointHead->next), AUDX_OK);
  ASSERT_EQ(sys.handle->update(), AUDX_OK);
  EXPECT_TRUE(sys.s->mChannelsQuiet);
  // Made 3D and moved away: the next update sets its distance volume.
  ASSERT_EQ(c->setMode(AUDX_3D), AUDX_OK);
  const AUDX_VECTOR far{100.0f, 0.0f, 0.0f};
  ASSERT_EQ(c->set3DAttributes(&far, nullptr), AUDX_OK);
  ASSERT_EQ(sys.handle->update(), AUDX_OK);
  EXPECT_NEAR(internal(c)->mDistanceVolume, 0.01f, 1e-6f);
  // Back to 2D with its loop cut short: the end comes from the mixer alone.
  ASSERT_EQ(c->setMode(AUDX_2D), AUDX_OK);
  ASSERT_EQ(c->setLoopCount(0), AUDX_OK);
  bool playing = false;
  for (int i = 0; i < 6 && c->isPlaying(&playing) == AUDX_OK; ++i) ASSERT_EQ(sys.handle->update(), AUDX_OK);
  EXPECT_EQ(c->isPlaying(&playing), AUDX_ERR_INVALID_HANDLE);
}

// A unit that halves what passes through it.
AUDX_RESULT halveRead(AUDX_DSP_STATE*, float* in, float* out, unsigned int length, int inch, int) {
  for (unsigned int i = 0; i < length * static_cast<unsigned int>(inch); ++i) out[i] = in[i] * 0.5f;
  return AUDX_OK;
}

// Loop points, a start delay and an added unit on a playing channel, heard
// in the WAV writer; and the loop points' refusals.
TEST(AudxEndToEnd, LoopPointsDelayAndAnAddedUnit) {
  const std::string path =
      (std::filesystem::temp_directory_path() / ("audx_loop_" + std::to_string(getpid()) + ".wav")).string();
  unsigned long long startAt = 0;
  {
    Sys sys(8, 8, 0, 480, AUDX_OUTPUTTYPE_WAVWRITER_NRT, path.c_str());
    SoundI* sound = rampSample(sys, 1000, AUDX_LOOP_NORMAL);
    ASSERT_NE(sound, nullptr);
    AUDX_DSP_DESCRIPTION_EX d{};
    std::strcpy(d.name, "halve");
    d.read = halveRead;
    DSPI* halve = nullptr;
    ASSERT_EQ(sys.s->createDSP(&d, &halve), AUDX_OK);
    sys.units.push_back(halve);
    halve->setActive(true);
    Channel* c = nullptr;
    ASSERT_EQ(sys.handle->playSound(-1, reinterpret_cast<Sound*>(sound), true, &c), AUDX_OK);
    EXPECT_EQ(c->setLoopPoints(150, AUDX_TIMEUNIT_PCM, 150, AUDX_TIMEUNIT_PCM), AUDX_ERR_INVALID_PARAM);
    EXPECT_EQ(c->setLoopPoints(150, 3, 199, AUDX_TIMEUNIT_PCM), AUDX_ERR_FORMAT);
    EXPECT_EQ(c->setDelay(4, 0, 0), AUDX_ERR_INVALID_PARAM);
    ASSERT_EQ(c->setLoopPoints(150, AUDX_TIMEUNIT_PCM, 199, AUDX_TIMEUNIT_PCM), AUDX_OK);
    startAt = sys.s->mDSPClock.load() + 960;
    ASSERT_EQ(c->setDelay(1, static_cast<unsigned int>(startAt >> 32), static_cast<unsigned int>(startAt)), AUDX_OK);
    c->setPaused(false);
    for (int i = 0; i < 10; ++i) ASSERT_EQ(sys.handle->update(), AUDX_OK);
    ASSERT_EQ(c->addDSP(halve, nullptr), AUDX_OK);
    for (int i = 0; i < 10; ++i) ASSERT_EQ(sys.handle->update(), AUDX_OK);
    EXPECT_EQ(c->addDSP(nullptr, nullptr), AUDX_ERR_INVALID_PARAM);
  }
  std::vector<float> out = audxtest::ReadFloatWav(path);
  std::remove(path.c_str());
  ASSERT_EQ(out.size(), 9600u * 2u);
  const float level = std::sqrt(0.5f);
  int bad = 0;
  for (unsigned int n = 0; n < 9600; ++n) {
    float want = 0.0f;
    if (n >= startAt) {
      const unsigned int played = static_cast<unsigned int>(n - startAt);
      const unsigned int at = played < 200 ? played : 150 + (played - 150) % 50;
      want = static_cast<float>(at % 100 * 100) / 32768.0f * level * (n >= 4800 ? 0.5f : 1.0f);
    }
    // The play and the inserted unit each ramp in.
    if ((n >= startAt && n < startAt + DSPConnectionI::kRampFrames) || (n >= 4800 && n < 4800 + 480)) continue;
    if (std::abs(out[n * 2] - want) > 1e-5f && ++bad < 4)
      ADD_FAILURE() << "frame " << n << ": " << out[n * 2] << " != " << want;
  }
  EXPECT_EQ(bad, 0);
}

// A reverb instance with a unit takes a send from each playing voice at the
// voice's volume times its group's; a voice kept out of the sends (as the
// music players' are) has none, and a stopped voice's send goes away.
TEST(AudxChannel, VoicesSendToTheReverbUnlessKeptOut) {
  Sys sys(8, 8);
  AUDX_REVERB_PROPERTIES props = ReverbI::offPreset(0);
  props.Environment = 0;
  ASSERT_EQ(sys.s->setReverbProperties(&props, false), AUDX_OK);
  DSPI* reverb = sys.s->mReverbGlobal.unit(0);
  ASSERT_NE(reverb, nullptr);
  DSPI* u = sys.unit();
  ChannelGroup* g = nullptr;
  ASSERT_EQ(sys.handle->createChannelGroup("sounds", &g), AUDX_OK);
  g->setVolume(0.5f);
  Channel* c = sys.play(u, -1, true);
  c->setChannelGroup(g);
  c->setVolume(0.5f);
  c->setPaused(false);
  ASSERT_EQ(sys.handle->update(), AUDX_OK);
  ChannelSoftware* v = dynamic_cast<ChannelSoftware*>(internal(c)->voice());
  ASSERT_NE(v, nullptr);
  ASSERT_NE(v->mSend[0], nullptr);
  EXPECT_FLOAT_EQ(v->mSend[0]->volume(), 0.25f);
  int inputs = 0;
  ASSERT_EQ(reverb->getNumInputs(&inputs, true), AUDX_OK);
  EXPECT_EQ(inputs, 1);
  c->setMute(true);
  EXPECT_FLOAT_EQ(v->mSend[0]->volume(), 0.0f);
  c->stop();
  ASSERT_EQ(reverb->getNumInputs(&inputs, true), AUDX_OK);
  EXPECT_EQ(inputs, 0);
  // A voice marked out of the sends plays without one.
  Channel* kept = sys.play(u, -1, true);
  ChannelSoftware* kv = dynamic_cast<ChannelSoftware*>(internal(kept)->voice());
  ASSERT_NE(kv, nullptr);
  kv->removeFromReverbs();
  kv->mState |= VOICE_NOREVERB;
  kept->setVolume(0.8f);
  kept->setPaused(false);
  ASSERT_EQ(sys.handle->update(), AUDX_OK);
  EXPECT_EQ(kv->mSend[0], nullptr);
  ASSERT_EQ(reverb->getNumInputs(&inputs, true), AUDX_OK);
  EXPECT_EQ(inputs, 0);
  // Nor does it join an instance turned on while it plays.
  props.Instance = 1;
  ASSERT_EQ(sys.s->setReverbProperties(&props, false), AUDX_OK);
  ASSERT_NE(sys.s->mReverbGlobal.unit(1), nullptr);
  EXPECT_EQ(kv->mSend[1], nullptr);
}

// A 500 Hz sine plays for 200 ms into the WAV writer, with the global
// reverb turned on before it starts or 50 ms after; once the channel stops,
// what remains is the reverb's tail, which the channel already playing when
// the reverb came on must feed as well.
TEST(AudxEndToEnd, AReverbTurnedOnReachesTheChannelsAlreadyPlaying) {
  double tail[2] = {};
  for (int late = 0; late < 2; ++late) {
    SCOPED_TRACE(late ? "turned on while playing" : "turned on first");
    const std::string path =
        (std::filesystem::temp_directory_path() / ("audx_revsend_" + std::to_string(getpid()) + ".wav")).string();
    SineSource sine;
    unsigned long long stoppedAt = 0;
    {
      Sys sys(8, 8, 0, 480, AUDX_OUTPUTTYPE_WAVWRITER_NRT, path.c_str());
      DSPI* u = sine.unit(sys);
      ASSERT_NE(u, nullptr);
      AUDX_REVERB_PROPERTIES props = ReverbI::offPreset(0);
      props.Environment = 0;
      props.Room = 0;
      if (!late) {
        ASSERT_EQ(sys.s->setReverbProperties(&props, false), AUDX_OK);
      }
      Channel* c = sys.play(u);
      for (int i = 0; i < 5; ++i) ASSERT_EQ(sys.handle->update(), AUDX_OK);
      if (late) {
        ASSERT_EQ(sys.s->setReverbProperties(&props, false), AUDX_OK);
      }
      for (int i = 0; i < 15; ++i) ASSERT_EQ(sys.handle->update(), AUDX_OK);
      stoppedAt = sys.s->mDSPClock.load();
      ASSERT_EQ(c->stop(), AUDX_OK);
      for (int i = 0; i < 15; ++i) ASSERT_EQ(sys.handle->update(), AUDX_OK);
    }
    std::vector<float> out = audxtest::ReadFloatWav(path);
    std::remove(path.c_str());
    // 100 ms from 10 ms after the stop: the direct sound has ramped out.
    const size_t from = static_cast<size_t>(stoppedAt) + 480;
    ASSERT_GE(out.size(), (from + 4800) * 2);
    for (size_t i = from * 2; i < (from + 4800) * 2; ++i) tail[late] += static_cast<double>(out[i]) * out[i];
    tail[late] /= 9600.0;
  }
  EXPECT_GT(tail[0], 1e-5) << "the reverb rings on after the channel stops";
  EXPECT_GT(tail[1], 0.25 * tail[0]) << "a reverb turned on late hears the channel too";
}

// A constant 0.5 played on a channel into the WAV writer; 100 ms in, a
// change is made to the channel or its group. No sample may step further
// from the last than a 64-frame fall of the level does (a cut steps by the
// whole level), and 100 ms later the change has taken the expected effect.
TEST(AudxEndToEnd, ChangesToAPlayingChannelRampInsteadOfClicking) {
  struct Case {
    const char* name;
    void (*change)(Channel*, ChannelGroup*);
    float left, right;  // the levels at the end
  };
  const float centre = 0.5f * std::sqrt(0.5f);
  const Case cases[] = {
      {"stop", [](Channel* c, ChannelGroup*) { c->stop(); }, 0.0f, 0.0f},
      {"pause", [](Channel* c, ChannelGroup*) { c->setPaused(true); }, 0.0f, 0.0f},
      {"mute", [](Channel* c, ChannelGroup*) { c->setMute(true); }, 0.0f, 0.0f},
      {"volume", [](Channel* c, ChannelGroup*) { c->setVolume(0.2f); }, 0.2f * centre, 0.2f * centre},
      {"pan", [](Channel* c, ChannelGroup*) { c->setPan(1.0f); }, 0.0f, 0.5f},
      {"group pause", [](Channel*, ChannelGroup* g) { g->setPaused(true); }, 0.0f, 0.0f},
      {"group mute", [](Channel*, ChannelGroup* g) { g->setMute(true); }, 0.0f, 0.0f},
      {"group volume", [](Channel*, ChannelGroup* g) { g->setVolume(0.0f); }, 0.0f, 0.0f},
      {"pause and resume",
       [](Channel* c, ChannelGroup*) {
         c->setPaused(true);
         c->setPaused(false);
       },
       centre, centre},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    const std::string path =
        (std::filesystem::temp_directory_path() / ("audx_click_" + std::to_string(getpid()) + ".wav")).string();
    {
      Sys sys(8, 8, 0, 480, AUDX_OUTPUTTYPE_WAVWRITER_NRT, path.c_str());
      float half = 0.5f;
      DSPI* u = sys.unit(&half);
      ChannelGroup* g = nullptr;
      ASSERT_EQ(sys.handle->createChannelGroup("sounds", &g), AUDX_OK);
      Channel* c = sys.play(u, -1, true);
      c->setChannelGroup(g);
      c->setPaused(false);
      for (int i = 0; i < 10; ++i) ASSERT_EQ(sys.handle->update(), AUDX_OK);
      k.change(c, g);
      // The resumed case pauses over a whole block before it resumes.
      if (std::strcmp(k.name, "pause and resume") == 0) {
        c->setPaused(true);
        for (int i = 0; i < 3; ++i) ASSERT_EQ(sys.handle->update(), AUDX_OK);
        c->setPaused(false);
      }
      for (int i = 0; i < 10; ++i) ASSERT_EQ(sys.handle->update(), AUDX_OK);
    }
    std::vector<float> out = audxtest::ReadFloatWav(path);
    std::remove(path.c_str());
    ASSERT_GE(out.size(), 9600u * 2u);
    const float bound = centre * 3.15f / DSPTail::kFrames;
    int bad = 0;
    for (size_t n = 1; n < out.size() / 2; ++n)
      for (int ch = 0; ch < 2; ++ch)
        if (std::abs(out[n * 2 + ch] - out[n * 2 + ch - 2]) > bound && ++bad < 4)
          ADD_FAILURE() << "frame " << n << " channel " << ch << ": " << out[n * 2 + ch - 2] << " to "
                        << out[n * 2 + ch];
    EXPECT_EQ(bad, 0);
    const size_t last = out.size() / 2 - 1;
    EXPECT_NEAR(out[last * 2], k.left, 1e-4f);
    EXPECT_NEAR(out[last * 2 + 1], k.right, 1e-4f);
  }
}

}  // namespace

namespace {

TEST(AudxGeometry, AnEmptyWorldOccludesNothingAndResultsAreTakenOnce) {
  Sys sys(4);
  GeometryMgr& g = sys.s->mGeometry;
  EXPECT_FALSE(g.hasGeometry());
  EXPECT_FALSE(g.mThread.mStarted);  // nothing asks for it in an empty world
  float direct = 1, reverb = 1;
  for (AUDX_VECTOR to : {AUDX_VECTOR{0, 0, 0}, AUDX_VECTOR{1e6f, -3, 7}}) {
    ASSERT_EQ(g.lineTestAll({0, 0, 0}, to, &direct, &reverb), AUDX_OK);
    EXPECT_EQ(direct, 0.0f);
    EXPECT_EQ(reverb, 0.0f);
  }
  EXPECT_EQ(g.mThread.retrieveOcclusion(1), nullptr);
  ASSERT_EQ(g.mThread.enqueue(1, 0x10010002u, {0, 0, 5}), AUDX_OK);
  OcclusionThread::Slot* s = nullptr;
  for (int i = 0; i < 500 && !s; ++i) {
    s = g.mThread.retrieveOcclusion(1);
    if (!s) AUDX_OS_Time_Sleep(2);
  }
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->handle, 0x10010002u);
  EXPECT_EQ(s->direct, 0.0f);
  EXPECT_EQ(s->reverbTransmission, 1.0f);
  EXPECT_EQ(g.mThread.retrieveOcclusion(1), nullptr);  // taken once
  EXPECT_EQ(g.mThread.enqueue(4, 1, {0, 0, 0}), AUDX_ERR_INVALID_PARAM);
}

// Occlusion moves toward its target at 0.002 a millisecond without passing
// it, stays with a 0 ms update, jumps with an immediate one, and reaches the
// voice's mix; a channel that ignores the geometry keeps its values.
TEST(AudxGeometry, OcclusionMovesTowardItsTargetOverHalfASecond) {
  Sys sys(4);
  Channel* c = sys.play(sys.unit());
  ChannelI* ci = internal(c);
  ASSERT_EQ(c->setMode(AUDX_3D), AUDX_OK);
  ASSERT_EQ(ci->update(0, false), AUDX_OK);
  ChannelSoftware* voice = static_cast<ChannelSoftware*>(ci->voice());
  ASSERT_NE(voice->mConnection, nullptr);
  const float open = voice->mConnection->volume();
  ASSERT_GT(open, 0.0f);
  ci->mTargetDirectOcclusion = 1.0f;
  ci->mTargetReverbOcclusion = 0.5f;
  struct Step {
    int ms;
    bool now;
    float direct, reverb;
  };
  const Step steps[] = {{100, false, 0.2f, 0.2f}, {0, false, 0.2f, 0.2f}, {200, false, 0.6f, 0.5f},
                        {400, false, 1.0f, 0.5f}};
  for (const Step& st : steps) {
    ASSERT_EQ(ci->update(st.ms, st.now), AUDX_OK);
    EXPECT_NEAR(ci->mDirectOcclusion, st.direct, 1e-6f) << st.ms;
    EXPECT_NEAR(ci->mReverbOcclusion, st.reverb, 1e-6f) << st.ms;
    EXPECT_NEAR(voice->mConnection->volume(), open * (1.0f - st.direct), 1e-6f) << st.ms;
  }
  ci->mTargetDirectOcclusion = ci->mTargetReverbOcclusion = 0.0f;
  ASSERT_EQ(ci->update(16, true), AUDX_OK);
  EXPECT_EQ(ci->mDirectOcclusion, 0.0f);
  EXPECT_EQ(ci->mReverbOcclusion, 0.0f);
  ASSERT_EQ(c->setMode(AUDX_3D | AUDX_3D_IGNOREGEOMETRY), AUDX_OK);
  ci->mTargetDirectOcclusion = 1.0f;
  ASSERT_EQ(ci->update(100, false), AUDX_OK);
  EXPECT_EQ(ci->mDirectOcclusion, 0.0f);
}

}  // namespace

namespace {

std::vector<uint8_t> request(uint32_t length, uint8_t type, uint8_t subtype, uint32_t interval) {
  std::vector<uint8_t> p(length, 0);
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(length >> (8 * i));
  if (length >= 14) {
    p[12] = type;
    p[13] = subtype;
  }
  for (int i = 0; i < 4 && 14 + i < static_cast<int>(length); ++i) p[14 + i] = static_cast<uint8_t>(interval >> (8 * i));
  return p;
}

// The graph packet: one effect feeding two channel groups is listed under
// each, its input only under the first; entries carry names, input counts,
// activity and levels.
TEST(AudxProfile, TheGraphListsASharedUnitOnEachPathAndItsInputsOnce) {
  Sys sys(4);
  DSPI* source = sys.unit();
  AUDX_DSP_DESCRIPTION_EX d{};
  std::strcpy(d.name, "shared effect");
  d.read = halveRead;
  DSPI* effect = nullptr;
  ASSERT_EQ(sys.s->createDSP(&d, &effect), AUDX_OK);
  sys.units.push_back(effect);
  effect->setActive(true);
  ChannelGroup* a = nullptr;
  ChannelGroup* b = nullptr;
  ASSERT_EQ(sys.handle->createChannelGroup("a", &a), AUDX_OK);
  ASSERT_EQ(sys.handle->createChannelGroup("b", &b), AUDX_OK);
  ChannelGroupI* ga = nullptr;
  ChannelGroupI* gb = nullptr;
  ASSERT_EQ(ChannelGroupI::validate(a, &ga), AUDX_OK);
  ASSERT_EQ(ChannelGroupI::validate(b, &gb), AUDX_OK);
  ASSERT_EQ(effect->addInput(source, nullptr), AUDX_OK);
  ASSERT_EQ(ga->mDSPMixTarget->addInput(effect, nullptr), AUDX_OK);
  ASSERT_EQ(gb->mDSPMixTarget->addInput(effect, nullptr), AUDX_OK);
  sys.s->flushDSPConnectionRequests(true);
  std::vector<uint8_t> p;
  ASSERT_EQ(Profile::graphPacket(sys.s, p), AUDX_OK);
  ASSERT_GE(p.size(), 16u);
  ASSERT_EQ((p.size() - 16) % 49, 0u);
  auto word = [&](size_t at) {
    return uint32_t(p[at]) | uint32_t(p[at + 1]) << 8 | uint32_t(p[at + 2]) << 16 | uint32_t(p[at + 3]) << 24;
  };
  EXPECT_EQ(word(0), p.size());
  EXPECT_EQ(p[8], 1);
  EXPECT_EQ(p[10], 1);
  std::vector<std::string> names;
  int effectInputs = -1, effectLevel = -1;
  for (size_t at = 16; at < p.size(); at += 49) {
    names.emplace_back(reinterpret_cast<const char*>(&p[at + 4]));
    if (names.back() == "shared effect") {
      effectInputs = static_cast<int>(word(at + 36));
      effectLevel = static_cast<int>(word(at + 41));
      EXPECT_EQ(p[at + 40], 1);
    }
  }
  EXPECT_EQ(names.front(), sys.s->mSoundCard->mDescription.name);
  EXPECT_EQ(std::count(names.begin(), names.end(), "shared effect"), 2);
  EXPECT_EQ(std::count(names.begin(), names.end(), "constant"), 1);
  EXPECT_EQ(effectInputs, 1);
  EXPECT_GT(effectLevel, 0);
  // The constant is listed right after the effect's first entry.
  const auto first = std::find(names.begin(), names.end(), "shared effect");
  ASSERT_NE(first + 1, names.end());
  EXPECT_EQ(*(first + 1), "constant");
  effect->remove();
}

TEST(AudxProfile, SubscriptionsShortRequestsAndVanishingClients) {
  const int port = 20000 + getpid() % 20000;
  System* handle = nullptr;
  SystemI* s = nullptr;
  ASSERT_EQ(AUDX_System_Create(&handle), AUDX_OK);
  SystemI::validate(handle, &s);
  handle->setDSPBufferSize(480, 4);
  handle->setSoftwareFormat(kRate, AUDX_SOUND_FORMAT_PCMFLOAT, 0, 0, 1);
  handle->setOutput(AUDX_OUTPUTTYPE_NOSOUND_NRT);
  s->mProfilePort = port;
  ASSERT_EQ(handle->init(8, 0x20, nullptr), AUDX_OK);
  ASSERT_NE(s->mProfile, nullptr);
  int sock = -1, gone = -1;
  const unsigned int timeout = AUDX_Net_Timeout;
  AUDX_Net_Timeout = 300;  // the last read waits this long for more
  ASSERT_EQ(AUDX_OS_Net_Connect("127.0.0.1", port, &sock), AUDX_OK);
  ASSERT_EQ(AUDX_OS_Net_Connect("127.0.0.1", port, &gone), AUDX_OK);
  for (int i = 0; i < 20; ++i) handle->update();  // 200 ms: both accepted
  ASSERT_EQ(s->mProfile->mClients.size(), 2u);
  unsigned int written = 0;
  // Short requests (every length from 13 to 17) are ignored; the client stays.
  for (uint32_t len = 13; len < 18; ++len) {
    std::vector<uint8_t> shortReq = request(len, 3, 0, 0);
    ASSERT_EQ(AUDX_OS_Net_Write(sock, shortReq.data(), len, &written), AUDX_OK);
  }
  std::vector<uint8_t> cpu = request(18, 3, 0, 100);
  ASSERT_EQ(AUDX_OS_Net_Write(sock, cpu.data(), 18, &written), AUDX_OK);
  // The other client vanishes in the middle of a header.
  ASSERT_EQ(AUDX_OS_Net_Write(gone, cpu.data(), 6, &written), AUDX_OK);
  AUDX_OS_Net_Close(gone);
  for (int i = 0; i < 100; ++i) handle->update();  // one second
  EXPECT_EQ(s->mProfile->mClients.size(), 1u);
  // CPU packets only, 28 bytes each, at most one per 100 ms.
  std::vector<uint8_t> got(4096);
  unsigned int n = 0;
  AUDX_OS_Net_Read(sock, got.data(), static_cast<unsigned int>(got.size()), &n);
  ASSERT_GT(n, 0u);
  ASSERT_EQ(n % 28, 0u);
  EXPECT_LE(n / 28, 10u);
  EXPECT_GE(n / 28, 5u);
  uint32_t last = 0;
  for (unsigned int at = 0; at < n; at += 28) {
    EXPECT_EQ(got[at + 8], 3);
    const uint32_t stamp = got[at + 4] | (got[at + 5] << 8) | (got[at + 6] << 16) | (uint32_t(got[at + 7]) << 24);
    if (at) {
      EXPECT_GT(stamp - last, 100u);
    }
    last = stamp;
  }
  AUDX_OS_Net_Close(sock);
  AUDX_Net_Timeout = timeout;
  s->closeEx(false);
  s->mSystemNode.removeNode();
  s->~SystemI();
  AUDX_Memory_Free(s);
}

}  // namespace

namespace {

// Channels, groups, the geometry manager and the profiler count themselves
// once per tally (a group its children through their own reports) and count
// again after the reset pass.
TEST(AudxMemory, ChannelsGroupsGeometryAndProfilerReportOncePerTally) {
  Sys sys(8);
  ChannelGroup *parent = nullptr, *child = nullptr;
  ASSERT_NO_FATAL_FAILURE(sys.nestedGroups(&parent, &child));
  ChannelI* c = internal(sys.play(sys.unit()));
  ChannelGroupI *p = nullptr, *ch = nullptr;
  ASSERT_EQ(ChannelGroupI::validate(parent, &p), AUDX_OK);
  ASSERT_EQ(ChannelGroupI::validate(child, &ch), AUDX_OK);
  Profile profile;
  auto tally = [&](MemoryTracker* t) {
    for (AUDX_RESULT r : {c->getMemoryUsed(t), ch->getMemoryUsed(t), p->getMemoryUsed(t),
                          sys.s->mGeometry.getMemoryUsed(t), profile.getMemoryUsed(t)})
      ASSERT_EQ(r, AUDX_OK);
  };
  for (int pass = 0; pass < 2; ++pass) {
    SCOPED_TRACE(pass);
    MemoryTracker t;
    tally(&t);
    tally(&t);  // everything is counted already
    EXPECT_EQ(t.counter(5), sizeof(ChannelI));
    EXPECT_EQ(t.counter(6), 2 * sizeof(ChannelGroupI)) << "the child once, though its parent walks it";
    EXPECT_EQ(t.counter(20), sizeof(GeometryMgr));
    EXPECT_EQ(t.counter(16), sizeof(Profile));
    tally(nullptr);
  }
}

// A unit counts its description and then its description's own count (a
// failing count is returned); the reverb counts each instance's unit with its
// input connections, once per tally.
AUDX_RESULT countFortyBytes(AUDX_DSP_STATE*, MemoryTracker* tracker) {
  MemoryTracker::add(tracker, 30, 40);
  return AUDX_OK;
}
AUDX_RESULT failToCount(AUDX_DSP_STATE*, MemoryTracker*) { return AUDX_ERR_MEMORY; }

TEST(AudxMemory, UnitsAndTheReverbReportOncePerTally) {
  Sys sys(8, 8);
  AUDX_DSP_DESCRIPTION_EX d{};
  std::strcpy(d.name, "counted");
  d.channels = 1;
  d.getmemoryused = countFortyBytes;
  DSPI* u = nullptr;
  ASSERT_EQ(sys.s->createDSP(&d, &u), AUDX_OK);
  MemoryTracker t;
  ASSERT_EQ(u->getMemoryUsed(&t), AUDX_OK);
  ASSERT_EQ(u->getMemoryUsed(&t), AUDX_OK);
  EXPECT_EQ(t.counter(14), sizeof(AUDX_DSP_DESCRIPTION_EX));
  EXPECT_EQ(t.counter(30), 40u) << "the description's own count, once";
  ASSERT_EQ(u->getMemoryUsed(nullptr), AUDX_OK);
  d.getmemoryused = failToCount;
  DSPI* failing = nullptr;
  ASSERT_EQ(sys.s->createDSP(&d, &failing), AUDX_OK);
  EXPECT_EQ(failing->getMemoryUsed(&t), AUDX_ERR_MEMORY);
  EXPECT_EQ(failing->getMemoryUsed(&t), AUDX_ERR_MEMORY) << "a failed count is not marked counted";
  u->release(true);
  failing->release(true);

  AUDX_REVERB_PROPERTIES props = ReverbI::offPreset(0);
  props.Environment = 0;
  ASSERT_EQ(sys.s->setReverbProperties(&props, false), AUDX_OK);
  DSPI* reverb = sys.s->mReverbGlobal.unit(0);
  ASSERT_NE(reverb, nullptr);
  sys.play(sys.unit());
  ASSERT_EQ(sys.handle->update(), AUDX_OK);
  int inputs = 0;
  ASSERT_EQ(reverb->getNumInputs(&inputs), AUDX_OK);
  EXPECT_GT(inputs, 0) << "a playing voice sends to the reverb";
  unsigned int first14 = 0;
  for (int pass = 0; pass < 2; ++pass) {
    SCOPED_TRACE(pass);
    MemoryTracker r;
    ASSERT_EQ(sys.s->mReverbGlobal.getMemoryUsed(&r), AUDX_OK);
    ASSERT_EQ(sys.s->mReverbGlobal.getMemoryUsed(&r), AUDX_OK);
    EXPECT_GE(r.counter(14), sizeof(AUDX_DSP_DESCRIPTION_EX));
    EXPECT_EQ(r.counter(13), inputs * sizeof(DSPConnectionI));
    if (pass == 0) first14 = r.counter(14);
    EXPECT_EQ(r.counter(14), first14) << "the reset pass lets the next tally count the same again";
    ASSERT_EQ(sys.s->mReverbGlobal.getMemoryUsed(nullptr), AUDX_OK);
  }
}

// The voice calls reached through a channel's handle: its head and its
// voices, the low-pass gain, its reverb record, and the spectrum and wave
// data of what it played; a virtual channel's voice has a head of its own
// but does not mix and says so, and a stale handle reaches nothing.
TEST(AudxChannel, VoiceCallsThroughTheHandle) {
  Sys sys(4, 64, kInitFlagOcclusionLowpass);
  SineSource sine;
  DSPI* u = sine.unit(sys);
  ASSERT_NE(u, nullptr);
  Channel* c = sys.play(u);
  ChannelI* ci = internal(c);
  ChannelSoftware* v = dynamic_cast<ChannelSoftware*>(ci->voice());
  ASSERT_NE(v, nullptr);

  DSPI* head = nullptr;
  EXPECT_EQ(c->getDSPHead(nullptr), AUDX_ERR_INVALID_PARAM);
  ASSERT_EQ(c->getDSPHead(&head), AUDX_OK);
  EXPECT_EQ(head, v->mHead);
  ChannelReal* voices[ChannelI::kMaxVoices] = {};
  int count = 0;
  ASSERT_EQ(c->getRealChannel(voices, &count), AUDX_OK);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(voices[0], v);

  // The spectrum and the wave data come from the head's history, kept from
  // the first ask on.
  std::vector<float> spectrum(512, -1.0f), wave(256, -1.0f);
  struct Refused {
    int count, channel;
  };
  for (Refused bad : {Refused{100, 0}, Refused{32, 0}, Refused{16384, 0}, Refused{512, 1}, Refused{512, -1}})
    EXPECT_EQ(c->getSpectrum(spectrum.data(), bad.count, bad.channel, AUDX_DSP_FFT_WINDOW_HANNING),
              AUDX_ERR_INVALID_PARAM)
        << bad.count << " values, channel " << bad.channel;
  EXPECT_EQ(c->getSpectrum(spectrum.data(), 512, 0, AUDX_DSP_FFT_WINDOW_HANNING), AUDX_ERR_INVALID_PARAM)
      << "nothing played since the history started";
  for (int i = 0; i < 4; ++i) ASSERT_EQ(sys.handle->update(), AUDX_OK);
  ASSERT_EQ(c->getSpectrum(spectrum.data(), 512, 0, AUDX_DSP_FFT_WINDOW_HANNING), AUDX_OK);
  // 500 Hz in 1,024 points at 48 kHz lies between bins 10 and 11.
  const int peak = static_cast<int>(std::max_element(spectrum.begin(), spectrum.end()) - spectrum.begin());
  EXPECT_TRUE(peak == 10 || peak == 11) << peak;
  ASSERT_EQ(c->getWaveData(wave.data(), 256, 0), AUDX_OK);
  float loudest = 0.0f;
  for (int i = 0; i < 256; ++i) {
    loudest = std::max(loudest, std::fabs(wave[i]));
    if (i >= 96) {
      EXPECT_NEAR(wave[i], wave[i - 96], 1e-4f) << i;  // one period of 500 Hz
    }
  }
  EXPECT_NEAR(loudest, 0.5f, 0.01f);
  EXPECT_EQ(c->getWaveData(wave.data(), 256, 1), AUDX_ERR_INVALID_PARAM);

  // The low-pass gain closes the voice's filter to gain^2 x 22,050 Hz.
  ASSERT_NE(v->mLowPass, nullptr);
  EXPECT_NE(v->mLowPass->mFlags & DSPI::kFlagBypass, 0u);
  ASSERT_EQ(c->setLowPassGain(0.5f), AUDX_OK);
  float gain = 0.0f, cutoff = 0.0f;
  ASSERT_EQ(c->getLowPassGain(&gain), AUDX_OK);
  EXPECT_FLOAT_EQ(gain, 0.5f);
  EXPECT_EQ(v->mLowPass->mFlags & DSPI::kFlagBypass, 0u);
  ASSERT_EQ(v->mLowPass->getParameter(0, &cutoff, nullptr, 0), AUDX_OK);
  EXPECT_NEAR(cutoff, 0.25f * 22050.0f, 1.0f);
  ASSERT_EQ(c->setLowPassGain(2.0f), AUDX_OK);
  EXPECT_NE(v->mLowPass->mFlags & DSPI::kFlagBypass, 0u);

  // A record for instance 1: the channel's own level falls by its direct
  // level; instance 0 keeps its own record but takes the direct level.
  const float before = mixOf(c);
  AUDX_REVERB_CHANNELPROPERTIES p = ReverbI::channelDefaults();
  p.direct = -2000;
  p.room = -1000;
  p.flags = 0x20;
  EXPECT_EQ(c->setReverbProperties(nullptr), AUDX_ERR_INVALID_PARAM);
  ASSERT_EQ(c->setReverbProperties(&p), AUDX_OK);
  EXPECT_NEAR(mixOf(c), before * 0.1f, 1e-5f);
  AUDX_REVERB_CHANNELPROPERTIES got{};
  got.flags = 0x20;
  ASSERT_EQ(c->getReverbProperties(&got), AUDX_OK);
  EXPECT_EQ(got.direct, -2000);
  EXPECT_EQ(got.room, -1000);
  EXPECT_EQ(got.flags, 0x20u);
  got = {};
  ASSERT_EQ(c->getReverbProperties(&got), AUDX_OK);
  EXPECT_EQ(got.direct, -2000);
  EXPECT_EQ(got.room, 0);
  EXPECT_EQ(got.flags, 0x17u);

  // A channel played again starts with the defaults.
  ASSERT_EQ(c->stop(), AUDX_OK);
  head = v->mHead;
  EXPECT_EQ(c->getDSPHead(&head), AUDX_ERR_INVALID_HANDLE);
  EXPECT_EQ(head, nullptr);
  Channel* again = sys.play(u, ci->index());
  got = {};
  ASSERT_EQ(again->getReverbProperties(&got), AUDX_OK);
  EXPECT_EQ(got.direct, 0);
  ASSERT_EQ(again->getLowPassGain(&gain), AUDX_OK);
  EXPECT_FLOAT_EQ(gain, 1.0f);

  // A sound without data plays on an emulated voice, which does not mix:
  // its own head stands, inactive, under the channel's group while it plays.
  Channel* e = sys.play(sys.sound(44100));
  head = v->mHead;
  ASSERT_EQ(e->getDSPHead(&head), AUDX_OK);
  ASSERT_NE(head, nullptr);
  EXPECT_NE(head, v->mHead);
  EXPECT_STREQ(head->description().name, "EmulatedChannel DSPHead Unit");
  EXPECT_FALSE(head->flags() & DSPI::kFlagActive);
  DSPI* below = nullptr;
  ASSERT_EQ(head->getOutput(0, &below, nullptr), AUDX_OK);
  EXPECT_EQ(below, internal(e)->mGroup->mDSPMixTarget);
  EXPECT_EQ(e->getSpectrum(spectrum.data(), 64, 0, AUDX_DSP_FFT_WINDOW_RECT), AUDX_ERR_NEEDSSOFTWARE);
  EXPECT_EQ(e->getWaveData(wave.data(), 64, 0), AUDX_ERR_NEEDSSOFTWARE);
  EXPECT_EQ(e->setLowPassGain(0.5f), AUDX_OK);
  ASSERT_EQ(e->stop(), AUDX_OK);
  int outputs = -1;
  ASSERT_EQ(head->getNumOutputs(&outputs), AUDX_OK);
  EXPECT_EQ(outputs, 0) << "a stopped emulated voice's head leaves the group";
}

}  // namespace

namespace {
// Channels whose end callback stops the others, and a sound a callback
// releases while a later channel still plays it.
std::vector<Channel*> gCompanions;
int gEndCalls = 0;
AUDX_RESULT stopCompanions(Channel* c, int type, void*, void*) {
  if (type != 0) return AUDX_OK;
  ++gEndCalls;
  for (Channel* other : gCompanions)
    if (other != c) other->stop();
  return AUDX_OK;
}
Sound* gReleasedOnEnd = nullptr;
AUDX_RESULT releaseOnEnd(Channel*, int type, void*, void*) {
  if (type != 0 || !gReleasedOnEnd) return AUDX_OK;
  Sound* s = gReleasedOnEnd;
  gReleasedOnEnd = nullptr;
  return s->release();
}
}  // namespace

// The update's walk over the playing channels survives end callbacks that
// stop, or release the sound of, channels it has still to reach: in either
// list order, and whichever channel ends first.
TEST(AudxChannel, EndCallbacksMayStopOrReleaseWhatTheUpdateWalksNext) {
  struct Case {
    const char* name;
    unsigned int lengths[4];  // in play (and list) order
  };
  const Case cases[] = {
      {"all end together", {1000, 1000, 1000, 1000}},
      {"the first ends", {1000, 100000, 100000, 100000}},
      {"the last ends", {100000, 100000, 100000, 1000}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Sys sys(8, 8, 0, 480);
    gCompanions.clear();
    gEndCalls = 0;
    for (unsigned int length : k.lengths) {
      SoundI* sound = rampSample(sys, length, AUDX_LOOP_OFF);
      ASSERT_NE(sound, nullptr);
      Channel* c = sys.play(sound);
      ASSERT_NE(c, nullptr);
      c->setCallback(stopCompanions);
      gCompanions.push_back(c);
    }
    for (int i = 0; i < 6; ++i) ASSERT_EQ(sys.handle->update(), AUDX_OK);
    EXPECT_EQ(gEndCalls, 4);
    int playing = -1;
    ASSERT_EQ(sys.handle->getChannelsPlaying(&playing), AUDX_OK);
    EXPECT_EQ(playing, 0);
    // Every slot is free again: eight plays find eight channels.
    for (int i = 0; i < 8; ++i) EXPECT_NE(sys.play(sys.unit()), nullptr);
  }
  {
    SCOPED_TRACE("a callback releases the sound a later channel plays");
    Sys sys(8, 8, 0, 480);
    SoundI* shortOne = rampSample(sys, 1000, AUDX_LOOP_OFF);
    SoundI* released = rampSample(sys, 100000, AUDX_LOOP_OFF);
    ASSERT_NE(shortOne, nullptr);
    ASSERT_NE(released, nullptr);
    sys.sounds.pop_back();  // the callback releases it
    Channel* first = sys.play(shortOne);
    first->setCallback(releaseOnEnd);
    Channel* second = sys.play(released);
    gReleasedOnEnd = reinterpret_cast<Sound*>(released);
    for (int i = 0; i < 6; ++i) ASSERT_EQ(sys.handle->update(), AUDX_OK);
    EXPECT_EQ(gReleasedOnEnd, nullptr);
    bool playing = true;
    EXPECT_EQ(second->isPlaying(&playing), AUDX_ERR_INVALID_HANDLE);
  }
}
