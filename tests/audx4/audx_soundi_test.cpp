// Sounds: format arithmetic, lengths, settings and their clamps, loop points,
// mode rules, handles of released sounds, subsound slots, sentences and sync
// points.
// Thread-checked: a case here starts a thread (see tw_test in cmake/Tarnwick.cmake).
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "audx_dspi.h"
#include "audx_memory.h"
#include "audx_soundgroupi.h"
#include "audx_soundi.h"
#include "audx_systemi.h"

namespace {

using AUDX::SoundI;

// A listed system for the sounds of a test, unlisted and freed at its end.
class AudxSoundTest : public ::testing::Test {
 protected:
  // Builds a bare system without initialising it, so no output or mixer runs. The public handle is
  // only a retyped SystemI pointer, which gives the tests direct access to its fields.
  void SetUp() override {
    AUDX::System* handle = nullptr;
    ASSERT_EQ(AUDX_System_Create(&handle), AUDX_OK);
    mSystem = reinterpret_cast<AUDX::SystemI*>(handle);
  }
  // Each release must unlink its object from the list whose head is tested, or the loops would not
  // end. Sounds go before groups. The system is unlisted before it is destroyed, and because its
  // memory comes from the pool it is ended by an explicit destructor call and a pool free, not by
  // delete.
  void TearDown() override {
    while (!mSystem->mSoundHead.isEmpty()) static_cast<SoundI*>(mSystem->mSoundHead.next->data)->release(true);
    while (!mSystem->mSoundGroupHead.isEmpty())
      static_cast<AUDX::SoundGroupI*>(mSystem->mSoundGroupHead.next->data)->releaseInternal();
    mSystem->mSystemNode.removeNode();
    mSystem->~SystemI();
    AUDX_Memory_Free(mSystem);
  }
  // Makes a sound with no data and no codec by writing its fields directly. Linking it to the
  // system is what lets handle checks find it and lets TearDown release it, so a test need not
  // release its sounds.
  SoundI* sound(unsigned int length, AUDX_SOUND_FORMAT format = AUDX_SOUND_FORMAT_PCM16, int channels = 2) {
    SoundI* s = AUDX_Sound_Create(SoundI);
    s->mLength = length;
    s->mFormat = format;
    s->mChannels = channels;
    s->mMode = AUDX::AUDX_SOFTWARE;
    s->linkToSystem(mSystem);
    return s;
  }
  AUDX::SystemI* mSystem = nullptr;
};

TEST(AudxSoundFormat, ConvertsBetweenSamplesAndBytesInEveryFormat) {
  struct Case {
    unsigned int samples;
    int channels;
    int format;
    bool roundUp;
    unsigned int bytes;
  };
  // Block formats count whole blocks per channel. Format 7 holds 64 samples in 36 bytes, so one
  // stereo sample rounded up costs 2 x 36 = 72. In format 8, 27 samples do not fill a block and
  // give 0 rounded down or 16 rounded up. Formats 9 and 10 return the sample count itself,
  // whatever the channels.
  const Case cases[] = {
      {1, 2, 7, true, 72},          {64, 1, 7, false, 36},       {27, 1, 8, false, 0},
      {27, 1, 8, true, 16},         {15, 1, 6, true, 16},        {1000, 6, 9, true, 1000},
      {1000, 2, 10, false, 1000},   {100, 2, 2, true, 400},      {100, 1, 3, true, 300},
      {0x40000000u, 2, 4, true, 0}, {3, 2, 1, false, 6},         {5, 2, 0, true, 0},
  };
  for (const Case& c : cases) {
    // The trace number joins format and sample count: 7064 is format 7 with 64 samples.
    SCOPED_TRACE(c.format * 1000 + c.samples);
    // Starts at 1 so that the rows expecting 0 pass only if the call writes its result.
    unsigned int bytes = 1;
    ASSERT_EQ(SoundI::getBytesFromSamples(c.samples, &bytes, c.channels, static_cast<AUDX_SOUND_FORMAT>(c.format),
                                          c.roundUp),
              AUDX_OK);
    EXPECT_EQ(bytes, c.bytes);  // 2^30 stereo 32-bit samples wrap to 0 in 32 bits, computed without overflow
  }
  unsigned int samples = 0;
  EXPECT_EQ(SoundI::getSamplesFromBytes(72, &samples, 2, static_cast<AUDX_SOUND_FORMAT>(7)), AUDX_OK);
  EXPECT_EQ(samples, 64u);
  EXPECT_EQ(SoundI::getSamplesFromBytes(0xFFFFFFFFu, &samples, 1, AUDX_SOUND_FORMAT_PCM8), AUDX_OK);
  EXPECT_EQ(samples, 0xFFFFFFFFu);  // the product is formed in 64 bits
  // Bytes are shared out among the channels, so a count of zero has no answer and is refused.
  EXPECT_EQ(SoundI::getSamplesFromBytes(10, &samples, 0, AUDX_SOUND_FORMAT_PCM16), AUDX_ERR_INVALID_PARAM);
  // Format 11 is refused by all three conversions, while the table above passes with 10.
  EXPECT_EQ(SoundI::getSamplesFromBytes(10, &samples, 1, static_cast<AUDX_SOUND_FORMAT>(11)), AUDX_ERR_FORMAT);
  EXPECT_EQ(SoundI::getBytesFromSamples(10, &samples, 1, static_cast<AUDX_SOUND_FORMAT>(11)), AUDX_ERR_FORMAT);
  int bits = 0;
  EXPECT_EQ(SoundI::getBitsFromFormat(static_cast<AUDX_SOUND_FORMAT>(11), &bits), AUDX_ERR_FORMAT);
  EXPECT_EQ(SoundI::getBitsFromFormat(AUDX_SOUND_FORMAT_PCM24, &bits), AUDX_OK);
  EXPECT_EQ(bits, 24);
}

TEST_F(AudxSoundTest, ReportsLengthsInEachUnit) {
  // No rate is set here, so 1000 ms for 44,100 samples rests on the rate a new sound starts with.
  SoundI* s = sound(44100);
  unsigned int v = 0;
  EXPECT_EQ(s->getLength(&v, AUDX::AUDX_TIMEUNIT_MS), AUDX_OK);
  EXPECT_EQ(v, 1000u);
  EXPECT_EQ(s->getLength(&v, AUDX::AUDX_TIMEUNIT_PCMBYTES), AUDX_OK);
  // 44,100 samples x 2 channels x 2 bytes.
  EXPECT_EQ(v, 176400u);
  s->mMode |= AUDX::AUDX_CREATECOMPRESSEDSAMPLE;
  // By the plain conversion format 10 would give 44,100 bytes, one per sample. With the
  // compressed-sample bit set, the length must not change from the PCM figure above.
  s->mFormat = static_cast<AUDX_SOUND_FORMAT>(10);
  EXPECT_EQ(s->getLength(&v, AUDX::AUDX_TIMEUNIT_PCMBYTES), AUDX_OK);
  EXPECT_EQ(v, 176400u);  // counted as 16-bit PCM
  EXPECT_EQ(s->getLength(&v, 0x40), AUDX_ERR_INVALID_PARAM);  // no codec for other units
  // The unknown length is a marker, not a count, so it comes back as it is in either unit. Scaling
  // it to bytes would wrap to a number that looks real.
  SoundI* endless = sound(SoundI::kLengthUnknown);
  EXPECT_EQ(endless->getLength(&v, AUDX::AUDX_TIMEUNIT_MS), AUDX_OK);
  EXPECT_EQ(v, 0xFFFFFFFFu);
  EXPECT_EQ(endless->getLength(&v, AUDX::AUDX_TIMEUNIT_PCMBYTES), AUDX_OK);
  EXPECT_EQ(v, 0xFFFFFFFFu);
  EXPECT_EQ(s->getLength(nullptr, AUDX::AUDX_TIMEUNIT_PCM), AUDX_ERR_INVALID_PARAM);
}

TEST_F(AudxSoundTest, SettersClampAndLeaveNegativeVariationsAlone) {
  SoundI* s = sound(100);
  // The frequency is kept as given, while volume 2 becomes 1, pan -3 becomes -1 and priority 300
  // becomes 256.
  s->setDefaults(22050, 2.0f, -3.0f, 300);
  float f, vol, pan;
  int prio;
  s->getDefaults(&f, &vol, &pan, &prio);
  EXPECT_EQ(f, 22050.0f);
  EXPECT_EQ(vol, 1.0f);
  EXPECT_EQ(pan, -1.0f);
  EXPECT_EQ(prio, 256);
  s->setVariations(3, 0.2f, 0.1f);
  // Only the volume changes here: the two values of -1 leave the earlier 3 and 0.1 in place.
  s->setVariations(-1, 0.5f, -1);
  s->getVariations(&f, &vol, &pan);
  EXPECT_EQ(f, 3.0f);
  EXPECT_EQ(vol, 0.5f);
  EXPECT_EQ(pan, 0.1f);
  // A maximum below the minimum is an error. It is neither clamped nor swapped.
  EXPECT_EQ(s->set3DMinMaxDistance(5, 1), AUDX_ERR_INVALID_PARAM);
  s->set3DConeSettings(-5, 400, 2);
  float in, out, ov;
  s->get3DConeSettings(&in, &out, &ov);
  EXPECT_EQ(in, 0.0f);
  EXPECT_EQ(out, 360.0f);
  EXPECT_EQ(ov, 1.0f);
  // The x values must rise from point to point: good goes from 0 to 10, while bad repeats 0 and is
  // refused.
  AUDX::AUDX_VECTOR good[2] = {{0, 1, 0}, {10, 0, 0}};
  AUDX::AUDX_VECTOR bad[2] = {{0, 1, 0}, {0, 0.5f, 0}};
  EXPECT_EQ(s->set3DCustomRolloff(good, 2), AUDX_OK);
  EXPECT_EQ(s->set3DCustomRolloff(bad, 2), AUDX_ERR_INVALID_PARAM);
  EXPECT_EQ(s->setLoopCount(-2), AUDX_ERR_INVALID_PARAM);
  char name[16];
  EXPECT_EQ(s->getName(name, sizeof name), AUDX_OK);
  EXPECT_STREQ(name, "(null)");
  s->setNameBuffer("a rather long name");
  // The size counts the terminator, so 6 leaves room for five characters.
  s->getName(name, 6);
  EXPECT_STREQ(name, "a rat");
}

TEST_F(AudxSoundTest, LoopPointsTakeTheWholeSoundForAnEndOfZeroAndRefuseEmptyRegions) {
  SoundI* s = sound(1000);
  struct Case {
    unsigned int start, end;
    AUDX_RESULT result;
    unsigned int wantStart, wantEnd;
  };
  // The rows share one sound, so each starts from the points the last one left. The end is
  // inclusive: 0 means 999 for 1000 samples, and 5000 is cut to 999. The refused 10 to 10 must
  // leave 0 and 999 standing. A start of 2000 lies past the sound and falls back to 0.
  const Case cases[] = {{0, 0, AUDX_OK, 0, 999},   {10, 10, AUDX_ERR_INVALID_PARAM, 0, 999},
                        {100, 5000, AUDX_OK, 100, 999}, {2000, 50, AUDX_OK, 0, 50}};
  for (const Case& c : cases) {
    EXPECT_EQ(s->setLoopPoints(c.start, AUDX::AUDX_TIMEUNIT_PCM, c.end, AUDX::AUDX_TIMEUNIT_PCM), c.result);
    unsigned int a = 0, b = 0;
    s->getLoopPoints(&a, AUDX::AUDX_TIMEUNIT_PCM, &b, AUDX::AUDX_TIMEUNIT_PCM);
    EXPECT_EQ(a, c.wantStart);
    EXPECT_EQ(b, c.wantEnd);
  }
  // The refused unit must also leave the points alone, since the next check still expects the end
  // at 50.
  EXPECT_EQ(s->setLoopPoints(0, 3, 5, 2), AUDX_ERR_FORMAT);
  unsigned int bytes = 0;
  // Either output may be null. The end is converted as a plain count: 50 samples x 4 bytes = 200.
  EXPECT_EQ(s->getLoopPoints(nullptr, 2, &bytes, AUDX::AUDX_TIMEUNIT_PCMBYTES), AUDX_OK);
  EXPECT_EQ(bytes, 50u * 4);
  // A sound of no samples has no last sample to end on, and length - 1 would wrap to 0xFFFFFFFF.
  SoundI* empty = sound(0);
  EXPECT_EQ(empty->setLoopPoints(0, 2, 0, 2), AUDX_ERR_INVALID_PARAM);
}

TEST_F(AudxSoundTest, SetModeKeepsOneLoopBitOneSpaceBitAndOneRolloff) {
  struct Case {
    unsigned int before, given, after;
  };
  using namespace AUDX;
  // Where the given mode holds two rival bits, one wins: 0x6 ends as the normal loop, 0x18 as 2D,
  // and head-relative beats world-relative. A software sound may turn from 2D to 3D, but the
  // hardware one keeps its 3D. The geometry bit does not stick: it is dropped when the new mode
  // lacks it.
  const Case cases[] = {
      {AUDX_SOFTWARE | AUDX_LOOP_OFF, 0x6, AUDX_SOFTWARE | AUDX_LOOP_NORMAL},
      {AUDX_SOFTWARE | AUDX_3D, 0x18, AUDX_SOFTWARE | AUDX_2D},
      {AUDX_SOFTWARE | AUDX_2D, AUDX_3D, AUDX_SOFTWARE | AUDX_3D},
      {AUDX_HARDWARE | AUDX_3D, AUDX_2D, AUDX_HARDWARE | AUDX_3D},
      {AUDX_3D_WORLDRELATIVE, AUDX_3D_HEADRELATIVE | AUDX_3D_WORLDRELATIVE, AUDX_3D_HEADRELATIVE},
      {AUDX_3D_LOGROLLOFF, AUDX_3D_CUSTOMROLLOFF, AUDX_3D_CUSTOMROLLOFF},
      {AUDX_3D_IGNOREGEOMETRY, AUDX_LOOP_BIDI, AUDX_LOOP_BIDI},
  };
  SoundI* s = sound(10);
  for (const Case& c : cases) {
    // Written directly, so that each row starts from its own mode and not from the result of the
    // row before.
    s->mMode = c.before;
    EXPECT_EQ(s->setMode(c.given), AUDX_OK);
    EXPECT_EQ(s->mMode, c.after) << std::hex << c.before << " + " << c.given;
  }
}

// A released sound's handle is no longer a sound: the check looks it up in
// the systems' sound lists rather than trusting any non-null address.
TEST_F(AudxSoundTest, AReleasedSoundsHandleIsInvalid) {
  SoundI* s = sound(100);
  AUDX::Sound* handle = reinterpret_cast<AUDX::Sound*>(s);
  unsigned int length = 0;
  EXPECT_EQ(handle->getLength(&length, AUDX::AUDX_TIMEUNIT_PCM), AUDX_OK);
  EXPECT_EQ(length, 100u);
  // A loading sound is still found in the list but is refused with a different error, so callers
  // can tell "wait" from "gone".
  s->mOpenState = AUDX::AUDX_OPENSTATE_LOADING;
  EXPECT_EQ(handle->getLength(&length, AUDX::AUDX_TIMEUNIT_PCM), AUDX_ERR_NOTREADY);
  s->mOpenState = AUDX::AUDX_OPENSTATE_READY;
  EXPECT_EQ(handle->release(), AUDX_OK);
  EXPECT_EQ(handle->release(), AUDX_ERR_INVALID_HANDLE);
  EXPECT_EQ(handle->getLength(&length, AUDX::AUDX_TIMEUNIT_PCM), AUDX_ERR_INVALID_HANDLE);
  SoundI* out = nullptr;
  EXPECT_EQ(SoundI::validate(nullptr, &out), AUDX_ERR_INVALID_HANDLE);
  EXPECT_EQ(SoundI::validate(handle, nullptr), AUDX_ERR_INVALID_PARAM);
  // An int is far smaller than a sound, so the check has to compare the address with the listed
  // sounds and must not read through it.
  int local = 0;
  EXPECT_EQ(SoundI::validate(reinterpret_cast<AUDX::Sound*>(&local), &out), AUDX_ERR_INVALID_HANDLE);
}

TEST_F(AudxSoundTest, SyncPointsStaySortedAndRenumbered) {
  SoundI* s = sound(44100);
  // This rate turns milliseconds into samples: 500 ms becomes offset 22,050.
  s->mDefaultFrequency = 44100;
  AUDX::AUDX_SYNCPOINT *a = nullptr, *b = nullptr, *c = nullptr, *d = nullptr;
  // The points go in at offsets 22,050, 100, 100 and 200, so sorting has to place later arrivals
  // ahead of the first one.
  ASSERT_EQ(s->addSyncPoint(500, AUDX::AUDX_TIMEUNIT_MS, "half", &a), AUDX_OK);
  ASSERT_EQ(s->addSyncPoint(100, AUDX::AUDX_TIMEUNIT_PCM, "first", &b), AUDX_OK);
  ASSERT_EQ(s->addSyncPoint(100, AUDX::AUDX_TIMEUNIT_PCM, nullptr, &c), AUDX_OK);
  ASSERT_EQ(s->addSyncPoint(800, AUDX::AUDX_TIMEUNIT_PCMBYTES, "bytes", &d), AUDX_OK);
  // A refused unit must add nothing: the count below is still 4.
  EXPECT_EQ(s->addSyncPoint(1, 0x40, "bad", nullptr), AUDX_ERR_INVALID_PARAM);
  unsigned int offset = 0;
  char name[8];
  ASSERT_EQ(s->getSyncPointInfo(a, name, sizeof name, &offset, AUDX::AUDX_TIMEUNIT_PCM), AUDX_OK);
  EXPECT_EQ(offset, 22050u);
  EXPECT_STREQ(name, "half");
  // The offset pointer may be null. An unnamed point reads as an empty string, unlike an unnamed
  // sound, which reads as "(null)".
  s->getSyncPointInfo(c, name, sizeof name, nullptr, 2);
  EXPECT_STREQ(name, "");
  int count = 0;
  s->getNumSyncPoints(&count);
  ASSERT_EQ(count, 4);
  AUDX::AUDX_SYNCPOINT* order[4];
  for (int i = 0; i < 4; ++i) {
    ASSERT_EQ(s->getSyncPoint(i, &order[i]), AUDX_OK);
    EXPECT_EQ(order[i]->index, i);
  }
  EXPECT_EQ(order[0], b);  // equal offsets keep their insertion order
  EXPECT_EQ(order[1], c);
  EXPECT_EQ(order[2], d);  // 800 bytes of 16-bit stereo: offset 200
  EXPECT_EQ(order[3], a);
  SoundI* other = sound(10);
  // A point can be deleted only through the sound that holds it. The refusal leaves it intact, so
  // the right sound can still delete it next.
  EXPECT_EQ(other->deleteSyncPoint(b), AUDX_ERR_INVALID_SYNCPOINT);
  EXPECT_EQ(s->deleteSyncPoint(b), AUDX_OK);
  // Indexes close up after a deletion: c goes from 1 to 0, d from 2 to 1 and a from 3 to 2, so
  // index 3 no longer exists.
  EXPECT_EQ(c->index, 0);
  EXPECT_EQ(d->index, 1);
  EXPECT_EQ(s->getSyncPoint(3, &a), AUDX_ERR_INVALID_PARAM);

  // A caller's record is used in place and never freed by the sound.
  char storage[sizeof(AUDX::AUDX_SYNCPOINT) + 256] = {};
  AUDX::AUDX_SYNCPOINT* mine = reinterpret_cast<AUDX::AUDX_SYNCPOINT*>(storage);
  // The caller supplies the name's space too, here the 256 bytes straight after the record, and
  // must set the pointer before adding the point.
  mine->name = storage + sizeof(AUDX::AUDX_SYNCPOINT);
  // The argument works both ways: it passes the caller's record in, and must come back unchanged
  // and not point to a new one.
  AUDX::AUDX_SYNCPOINT* in = mine;
  ASSERT_EQ(s->addSyncPointInternal(5, AUDX::AUDX_TIMEUNIT_PCM, "cue", &in, 0, true), AUDX_OK);
  EXPECT_EQ(in, mine);
  // The storage began zeroed, so the 1 was set by the call.
  EXPECT_EQ(mine->flags[0], 1);
  EXPECT_STREQ(mine->name, "cue");
  EXPECT_EQ(s->deleteSyncPoint(mine), AUDX_OK);
}

TEST_F(AudxSoundTest, SentencesSumTheirSubsoundsAndFollowReplacements) {
  SoundI* parent = sound(0);
  ASSERT_EQ(parent->allocSubSoundSlots(3), AUDX_OK);
  SoundI* zero = sound(3000);
  SoundI* two = sound(1000);
  ASSERT_EQ(parent->setSubSound(0, zero), AUDX_OK);
  ASSERT_EQ(parent->setSubSound(2, two), AUDX_OK);
  // A sound can fill only one slot at a time, and this one is already in slot 0.
  EXPECT_EQ(parent->setSubSound(1, zero), AUDX_ERR_SUBSOUND_ALLOCATED);
  // Starts non-null so that the empty slot must be reported by writing null.
  SoundI* slot = parent;
  EXPECT_EQ(parent->getSubSound(1, &slot), AUDX_OK);
  EXPECT_EQ(slot, nullptr);
  EXPECT_EQ(parent->getSubSound(3, &slot), AUDX_ERR_INVALID_PARAM);

  // Entries are slot numbers in playing order: slot 2 gives 1000 samples and slot 0 gives 3000.
  // The parent's length becomes 4000 and its loop spans 0 to 3999.
  const int list[2] = {2, 0};
  ASSERT_EQ(parent->setSubSoundSentence(list, 2), AUDX_OK);
  EXPECT_EQ(parent->mLength, 4000u);
  unsigned int a = 1, b = 0;
  parent->getLoopPoints(&a, 2, &b, 2);
  EXPECT_EQ(a, 0u);
  EXPECT_EQ(b, 3999u);
  unsigned int count = 0;
  parent->getLength(&count, AUDX::AUDX_TIMEUNIT_SENTENCE);
  EXPECT_EQ(count, 2u);

  // Sentence entry 1 names slot 0, so the swap changes its length from 3000 to 500 and the total
  // to 1000 + 500. The replaced sound is detached but not released.
  SoundI* shorter = sound(500);
  ASSERT_EQ(parent->setSubSound(0, shorter), AUDX_OK);
  EXPECT_EQ(parent->mLength, 1500u);
  EXPECT_EQ(parent->mSentence[1].length, 500u);
  EXPECT_EQ(zero->mSubSoundParent, nullptr);

  // Mono does not match the stereo parent, so it is refused although slot 1 is free.
  SoundI* mono = sound(10, AUDX_SOUND_FORMAT_PCM16, 1);
  EXPECT_EQ(parent->setSubSound(1, mono), AUDX_ERR_FORMAT);
  EXPECT_EQ(parent->setSubSoundSentence(list, 0), AUDX_ERR_INVALID_PARAM);
  const int outside[1] = {3};
  EXPECT_EQ(parent->setSubSoundSentence(outside, 1), AUDX_ERR_INVALID_PARAM);

  // Releasing a subsound empties its slot; releasing the parent releases the rest.
  ASSERT_EQ(two->release(true), AUDX_OK);
  // The sentence entry for the emptied slot now adds nothing, which leaves only the 500 samples of
  // slot 0.
  EXPECT_EQ(parent->mNumActiveSubSounds, 1);
  EXPECT_EQ(parent->mLength, 500u);
  EXPECT_EQ(parent->release(true), AUDX_OK);
  AUDX::SoundI* out = nullptr;
  EXPECT_EQ(SoundI::validate(reinterpret_cast<AUDX::Sound*>(shorter), &out), AUDX_ERR_INVALID_HANDLE);
  // This sound outlives the parent because it was replaced earlier and no longer belonged to it.
  EXPECT_EQ(SoundI::validate(reinterpret_cast<AUDX::Sound*>(zero), &out), AUDX_OK);
}

// Tables whose size does not fit the pool's 32-bit sizes are refused, not
// cut short: a subsound table, a sentence and a unit's history.
TEST_F(AudxSoundTest, TablesTooLargeForThePoolAreRefused) {
  // With 8-byte pointers, 0x20000001 slots need 0x100000008 bytes, which 32 bits would cut to 8,
  // room for a single slot. Negative and zero counts are refused as well.
  const int counts[] = {0x20000001, 0x7FFFFFFF, -1, 0};
  for (int count : counts) {
    SoundI* parent = sound(0);
    EXPECT_NE(parent->allocSubSoundSlots(count), AUDX_OK) << count;
    EXPECT_EQ(parent->mSubSound, nullptr) << count;
    EXPECT_EQ(parent->mNumSubSounds, 0) << count;
    // A parent whose table was refused must still release normally.
    EXPECT_EQ(parent->release(true), AUDX_OK);
  }
  SoundI* parent = sound(0);
  ASSERT_EQ(parent->allocSubSoundSlots(2), AUDX_OK);
  EXPECT_EQ(parent->setSubSoundSentence(nullptr, 0x20000001), AUDX_ERR_INVALID_PARAM);
  EXPECT_EQ(parent->mSentence, nullptr);
  EXPECT_EQ(parent->release(true), AUDX_OK);

  ASSERT_EQ(mSystem->initMixer(), AUDX_OK);
  AUDX::DSPFilter unit;
  unit.mSystem = mSystem;
  // At 4 bytes a float, 0x40000001 floats take 0x100000004 bytes, which 32 bits would cut to 4.
  const unsigned int lengths[] = {0x40000001u, 0xFFFFFFFFu};
  for (unsigned int length : lengths) {
    EXPECT_EQ(unit.startBuffering(length), AUDX_ERR_INVALID_PARAM) << length;
    float* history = nullptr;
    unit.getHistoryBuffer(&history, nullptr, nullptr);
    EXPECT_EQ(history, nullptr) << length;
  }
  // The refusals must leave the unit usable, so an ordinary length still works afterwards.
  ASSERT_EQ(unit.startBuffering(64), AUDX_OK);
  // The unit lives on the stack, so this release must not free the object itself.
  unit.release(false);
}

// Releasing a group keeps its sounds, in the master group; the master group
// itself cannot be released.
TEST_F(AudxSoundTest, ReleasingAGroupMovesItsSoundsToTheMasterGroup) {
  AUDX::SoundGroupI* music = nullptr;
  ASSERT_EQ(mSystem->createSoundGroup("Music", &music), AUDX_OK);
  char name[16];
  music->getName(name, sizeof name);
  EXPECT_STREQ(name, "Music");
  SoundI* sounds[3] = {sound(10), sound(20), sound(30)};
  for (SoundI* s : sounds) ASSERT_EQ(s->setSoundGroup(music), AUDX_OK);
  int n = -1;
  music->getNumSounds(&n);
  EXPECT_EQ(n, 3);
  EXPECT_EQ(music->getNumPlaying(&n), AUDX_OK);
  EXPECT_EQ(n, 0);
  // Set by hand in place of real playback. The group adds up the counts of its sounds, so one
  // sound playing twice counts as 2.
  sounds[1]->mPlayingCount = 2;
  music->getNumPlaying(&n);
  EXPECT_EQ(n, 2);
  ASSERT_EQ(music->release(), AUDX_OK);
  AUDX::SoundGroupI* master = nullptr;
  ASSERT_EQ(mSystem->getMasterSoundGroup(&master), AUDX_OK);
  master->getNumSounds(&n);
  EXPECT_EQ(n, 3);
  // The group's count and each sound's own link to its group are separate records, so both are
  // checked after the move.
  for (SoundI* s : sounds) {
    AUDX::SoundGroupI* g = nullptr;
    s->getSoundGroup(&g);
    EXPECT_EQ(g, master);
  }
  EXPECT_EQ(master->release(), AUDX_ERR_INVALID_HANDLE);
  sounds[0]->release(true);  // a released sound leaves its group
  master->getNumSounds(&n);
  EXPECT_EQ(n, 2);
}

// Sounds opened on several threads at once ask for the master group together
// (a MIDI sound opens its collection on its own thread): it is made once.
TEST_F(AudxSoundTest, ThreadsAskingForTheMasterGroupTogetherShareOne) {
  constexpr int kThreads = 8;
  std::atomic<int> ready{0};
  // Each thread writes only its own element, and the array is read after the joins, so it needs no
  // lock.
  AUDX::SoundGroupI* got[kThreads] = {};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      ready.fetch_add(1);
      // Spins until all eight threads have arrived, so that their calls overlap and do not run one
      // after another.
      while (ready.load() < kThreads) {
      }
      mSystem->getMasterSoundGroup(&got[t]);
    });
  for (std::thread& t : threads) t.join();
  int groups = 0;
  // The list is a ring through its head, so the walk ends on returning there. The count also
  // catches a call that failed in every thread, which would leave all the pointers null and equal.
  for (auto* n = mSystem->mSoundGroupHead.next; n != &mSystem->mSoundGroupHead; n = n->next) ++groups;
  EXPECT_EQ(groups, 1);
  for (AUDX::SoundGroupI* g : got) EXPECT_EQ(g, got[0]);
}

}  // namespace
