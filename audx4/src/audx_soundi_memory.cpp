// The memory report of sounds, samples and streams: each class adds its own
// object and what it owns to a tally by category, then its base's count.
#include "audx_codec.h"
#include "audx_globals.h"
#include "audx_memory.h"
#include "audx_sample.h"
#include "audx_soundi.h"
#include "audx_stream.h"

namespace AUDX {

namespace {
// Tally categories of the sound objects.
constexpr int kSoundMemName = 1;
constexpr int kSoundMemObject = 9;
// Same category as the objects, so ordinary sample data and object sizes add up in one counter;
// only the special data below is told apart.
constexpr int kSoundMemData = 9;
constexpr int kSoundMemDataSpecial = 10;
constexpr int kSoundMemSyncPoints = 21;

unsigned int soundMemSize(size_t bytes) { return static_cast<unsigned int>(bytes); }
}  // namespace

// A null tracker makes this the reset pass, which walks the same tree as a count and clears
// mMemoryTracked along the way.
AUDX_RESULT SoundI::getMemoryUsed(MemoryTracker* tracker) {
  return getMemoryUsedOnce(mMemoryTracked, tracker, [this](MemoryTracker* t) { return getMemoryUsedImpl(t); });
}

AUDX_RESULT SoundI::getMemoryUsedImpl(MemoryTracker* tracker) {
  MemoryTracker::add(tracker, kSoundMemObject, soundMemSize(sizeof(SoundI)));
  if (mName) MemoryTracker::add(tracker, kSoundMemName, kNameLength);
  if (mSyncPointHead) {
    // The head and tail sentinels sit side by side in one two-record block, so both are counted
    // here and the loop covers only the points between them. A named point adds a flat
    // kNameLength, 256 bytes, however short its name is.
    MemoryTracker::add(tracker, kSoundMemSyncPoints, soundMemSize(2 * sizeof(AUDX_SYNCPOINT)));
    for (AUDX_SYNCPOINT* p = mSyncPointHead->next; p && p != _syncTail(); p = p->next)
      MemoryTracker::add(tracker, kSoundMemSyncPoints, soundMemSize(sizeof(AUDX_SYNCPOINT)) + (p->name ? kNameLength : 0u));
  }
  AUDX_RESULT r;
  // A subsound's codec is its parent's, counted there.
  if (mCodec && !(mSubSoundParent && mSubSoundParent->mCodec == mCodec) && (r = mCodec->getMemoryUsed(tracker)) != AUDX_OK)
    return r;
  if (mSubSound) {
    // Empty slots cost a pointer too: 4 slots of 8-byte pointers add 32 bytes even if none is
    // filled.
    MemoryTracker::add(tracker, kSoundMemObject, soundMemSize(sizeof(SoundI*)) * static_cast<unsigned int>(mNumSubSounds));
    for (int i = 0; i < mNumSubSounds; ++i) {
      SoundI* sub = mSubSound[i];
      // The shared subsound may fill many slots, so the loop passes over it and it is counted
      // after the loop.
      if (sub && sub != mSubSoundShared && (r = sub->getMemoryUsed(tracker)) != AUDX_OK) return r;
    }
    if (mSubSoundShared && (r = mSubSoundShared->getMemoryUsed(tracker)) != AUDX_OK) return r;
  }
  if (mAsyncRecord) MemoryTracker::add(tracker, kSoundMemObject, soundMemSize(sizeof(void*)));
  if (mSentence)
    MemoryTracker::add(tracker, kSoundMemObject, soundMemSize(sizeof(AUDX_SENTENCEENTRY)) * static_cast<unsigned int>(mSentenceCount));
  return AUDX_OK;
}

AUDX_RESULT SoundI::getMemoryInfo(unsigned int bits, unsigned int eventBits, unsigned int* used,
                                  unsigned int* details) {
  // The reset must come before the count: marks left by an earlier tally would make sounds look
  // already counted. If either pass fails, `used` and `details` stay unwritten.
  AUDX_RESULT r = getMemoryUsed(nullptr);
  if (r != AUDX_OK) return r;
  MemoryTracker tally;
  if ((r = getMemoryUsed(&tally)) != AUDX_OK) return r;
  if (details)
    for (int i = 0; i < MemoryTracker::kCounters; ++i) details[i] = tally.counter(i);
  if (used) *used = tally.getMemUsedFromBits(bits, eventBits);
  return AUDX_OK;
}

AUDX_RESULT Sound::getMemoryInfo(unsigned int bits, unsigned int eventBits, unsigned int* used,
                                 unsigned int* details) {
  SoundI* s = nullptr;
  AUDX_RESULT r = SoundI::validate(this, &s);
  return r == AUDX_OK ? s->getMemoryInfo(bits, eventBits, used, details) : r;
}

AUDX_RESULT Sample::getMemoryUsedImpl(MemoryTracker* tracker) {
  // Each class adds only what it has beyond its base, so the steps down to SoundI sum to the size
  // of the full object.
  MemoryTracker::add(tracker, kSoundMemObject, soundMemSize(sizeof(Sample) - sizeof(SoundI)));
  for (int i = 0; i < mNumSubSamples; ++i)
    if (mSubSample[i] && mSubSample[i] != this) {
      AUDX_RESULT r = mSubSample[i]->getMemoryUsed(tracker);
      if (r != AUDX_OK) return r;
    }
  return SoundI::getMemoryUsedImpl(tracker);
}

AUDX_RESULT SampleSoftware::getMemoryUsedImpl(MemoryTracker* tracker) {
  MemoryTracker::add(tracker, kSoundMemObject, soundMemSize(sizeof(SampleSoftware) - sizeof(Sample)));
  if (mAllocation && !(mMode & AUDX_OPENMEMORY_POINT)) {
    const bool special = (mMode & 0x20000000u) && (gGlobal->memoryTypeFlags & 0x400000u);
    // With mLengthBytes 1000 and mGuardBytes 64 this adds 1000 + 128 + 16 = 1144 bytes.
    MemoryTracker::add(tracker, special ? kSoundMemDataSpecial : kSoundMemData,
                       mLengthBytes + 2 * mGuardBytes + 16);
  }
  if (mLoopSave && mLoopSave != mLoopSaveInline) MemoryTracker::add(tracker, kSoundMemObject, mGuardBytes);
  return Sample::getMemoryUsedImpl(tracker);
}

AUDX_RESULT Stream::getMemoryUsedImpl(MemoryTracker* tracker) {
  MemoryTracker::add(tracker, kSoundMemObject, soundMemSize(sizeof(Stream) - sizeof(SoundI)));
  const Stream* parent = dynamic_cast<const Stream*>(mSubSoundParent);
  // A sample shared with the parent stream is left to the parent's count. Without a parent, or
  // with one that is no Stream, the cast gives null and the sample is counted here.
  if (mSample && !(parent && parent->mSample == mSample)) {
    AUDX_RESULT r = mSample->getMemoryUsed(tracker);
    if (r != AUDX_OK) return r;
  }
  return SoundI::getMemoryUsedImpl(tracker);
}

}  // namespace AUDX
