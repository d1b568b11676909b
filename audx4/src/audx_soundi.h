// The internal object behind a sound handle: format arithmetic, lengths and
// positions in each time unit, defaults, loop region and mode, subsound slots
// and sentences, and sync points.
#pragma once

#include <atomic>
#include <new>

#include "audx.h"
#include "audx_linkedlist.h"
#include "audx_memory.h"

namespace AUDX {

class Codec;
class SystemI;
class SoundI;
class SoundGroupI;
class MemoryTracker;
class Sound;

// Mode bits of a sound (the word given to createSound).
enum : unsigned int {
  AUDX_LOOP_OFF = 0x1,
  AUDX_LOOP_NORMAL = 0x2,
  AUDX_LOOP_BIDI = 0x4,
  AUDX_2D = 0x8,
  AUDX_3D = 0x10,
  AUDX_HARDWARE = 0x20,
  AUDX_SOFTWARE = 0x40,
  AUDX_CREATESTREAM = 0x80,
  AUDX_CREATESAMPLE = 0x100,
  AUDX_CREATECOMPRESSEDSAMPLE = 0x200,
  AUDX_OPENUSER = 0x400,
  AUDX_OPENMEMORY = 0x800,
  AUDX_OPENRAW = 0x1000,
  AUDX_OPENONLY = 0x2000,
  AUDX_ACCURATETIME = 0x4000,  // exact lengths where a reader would estimate
  AUDX_NONBLOCKING = 0x10000,
  AUDX_3D_HEADRELATIVE = 0x40000,
  AUDX_3D_WORLDRELATIVE = 0x80000,
  AUDX_3D_LOGROLLOFF = 0x100000,
  AUDX_3D_LINEARROLLOFF = 0x200000,
  AUDX_3D_CUSTOMROLLOFF = 0x4000000,
  AUDX_UNICODE = 0x1000000,
  AUDX_LOWMEM = 0x8000000,
  AUDX_OPENMEMORY_POINT = 0x10000000,
  AUDX_3D_IGNOREGEOMETRY = 0x40000000,
  AUDX_VIRTUAL_PLAYFROMSTART = 0x80000000u,
};

// Open states of a sound.
enum AUDX_OPENSTATE : int {
  AUDX_OPENSTATE_READY = 0,
  AUDX_OPENSTATE_LOADING = 1,
  AUDX_OPENSTATE_ERROR = 2,
  AUDX_OPENSTATE_CONNECTING = 3,
  AUDX_OPENSTATE_BUFFERING = 4,
  AUDX_OPENSTATE_SEEKING = 5,
  AUDX_OPENSTATE_STREAMING = 6,
  AUDX_OPENSTATE_SETPOSITION = 7,
};

// A named marker at a PCM offset; its address is the public handle.
struct AUDX_SYNCPOINT {
  AUDX_SYNCPOINT* next;
  AUDX_SYNCPOINT* prev;
  void* owner;
  unsigned int sortKey;
  char* name;
  SoundI* sound;
  unsigned int offset;
  unsigned short subsound;
  unsigned short index;
  // The first byte marks storage the caller supplied (never freed here).
  unsigned char flags[4];
};

// One entry of a sentence: a subsound and its length in PCM samples.
struct AUDX_SENTENCEENTRY {
  int index;
  unsigned int length;
};

class SoundI {
 public:
  // Internal flag bits.
  enum : unsigned int {
    FLAG_READING = 0x1,
    FLAG_PLAYING = 0x4,
    FLAG_FINISHED = 0x8,
    FLAG_NOTFLUSHED = 0x10,
    FLAG_RELEASED = 0x20,
    FLAG_THREADFINISHED = 0x40,
    FLAG_FULLYBUFFERED = 0x80,
    // The file ends before the data its header promises: what it holds plays.
    FLAG_TRUNCATED = 0x100,
    // A stream's update held off while a seek waits for the background thread.
    FLAG_SEEKHELD = 0x400,
  };
  static constexpr unsigned int kLengthUnknown = 0xFFFFFFFFu;
  static constexpr int kNameLength = 256;

  SoundI();
  virtual ~SoundI();

  static AUDX_RESULT getBitsFromFormat(AUDX_SOUND_FORMAT format, int* bits);
  static AUDX_RESULT getBytesFromSamples(unsigned int samples, unsigned int* bytes, int channels,
                                         AUDX_SOUND_FORMAT format, bool roundUp = true);
  static AUDX_RESULT getSamplesFromBytes(unsigned int bytes, unsigned int* samples, int channels,
                                         AUDX_SOUND_FORMAT format);
  // The sound behind a handle: AUDX_ERR_INVALID_HANDLE unless it is listed by
  // one of the systems (a released sound no longer is).
  static AUDX_RESULT validate(Sound* handle, SoundI** out);

  // Adds the sound's memory to a tally by category (null: the reset pass,
  // which forgets every mark below); counted at most once per tally.
  virtual AUDX_RESULT getMemoryUsedImpl(MemoryTracker* tracker);
  AUDX_RESULT getMemoryUsed(MemoryTracker* tracker);
  // Counts the sound afresh: the total of the categories the two masks select
  // (MemoryTracker::getMemUsedFromBits) into `used`, every counter into
  // `details` (MemoryTracker::kCounters values) when given.
  AUDX_RESULT getMemoryInfo(unsigned int bits, unsigned int eventBits, unsigned int* used, unsigned int* details);

  virtual bool isStream() const { return false; }
  virtual AUDX_RESULT setPosition(unsigned int position);
  virtual AUDX_RESULT getPosition(unsigned int* position);
  virtual AUDX_RESULT release(bool freeThis = true);
  virtual AUDX_RESULT setDefaults(float frequency, float volume, float pan, int priority);
  virtual AUDX_RESULT getDefaults(float* frequency, float* volume, float* pan, int* priority);
  virtual AUDX_RESULT setVariations(float frequency, float volume, float pan);
  virtual AUDX_RESULT getVariations(float* frequency, float* volume, float* pan);
  virtual AUDX_RESULT set3DMinMaxDistance(float min, float max);
  virtual AUDX_RESULT get3DMinMaxDistance(float* min, float* max);
  virtual AUDX_RESULT set3DConeSettings(float inside, float outside, float outsideVolume);
  virtual AUDX_RESULT get3DConeSettings(float* inside, float* outside, float* outsideVolume);
  virtual AUDX_RESULT set3DCustomRolloff(AUDX_VECTOR* points, int count);
  virtual AUDX_RESULT get3DCustomRolloff(AUDX_VECTOR** points, int* count);
  virtual AUDX_RESULT setSubSound(int index, SoundI* subsound);
  virtual AUDX_RESULT getSubSound(int index, SoundI** subsound);
  virtual AUDX_RESULT setSubSoundSentence(const int* list, int count);
  // Creates subsound `index` from the sound's codec (kept open for it) and
  // reads it whole unless `mode` opens only; the slot is left as it was on
  // any failure.
  AUDX_RESULT loadSubSound(int index, unsigned int mode);
  virtual AUDX_RESULT getName(char* name, int length);
  virtual AUDX_RESULT getLength(unsigned int* length, unsigned int unit);
  virtual AUDX_RESULT getFormat(int* type, AUDX_SOUND_FORMAT* format, int* channels, int* bits);
  virtual AUDX_RESULT getNumSyncPoints(int* count);
  virtual AUDX_RESULT getSyncPoint(int index, AUDX_SYNCPOINT** point);
  virtual AUDX_RESULT getSyncPointInfo(AUDX_SYNCPOINT* point, char* name, int nameLength, unsigned int* offset,
                                       unsigned int unit);
  virtual AUDX_RESULT addSyncPoint(unsigned int offset, unsigned int unit, const char* name, AUDX_SYNCPOINT** point,
                                   int subsound = -1, bool fixIndices = true);
  virtual AUDX_RESULT addSyncPointInternal(unsigned int offset, unsigned int unit, const char* name,
                                           AUDX_SYNCPOINT** point, int subsound, bool fixIndices);
  virtual AUDX_RESULT deleteSyncPoint(AUDX_SYNCPOINT* point);
  virtual AUDX_RESULT setMode(unsigned int mode);
  virtual AUDX_RESULT getMode(unsigned int* mode);
  virtual AUDX_RESULT setLoopCount(int count);
  virtual AUDX_RESULT getLoopCount(int* count);
  virtual AUDX_RESULT setLoopPoints(unsigned int start, unsigned int startUnit, unsigned int end, unsigned int endUnit);
  virtual AUDX_RESULT getLoopPoints(unsigned int* start, unsigned int startUnit, unsigned int* end,
                                    unsigned int endUnit);
  virtual AUDX_RESULT setUserData(void* data);
  virtual AUDX_RESULT getUserData(void** data);
  virtual AUDX_RESULT getOpenState(AUDX_OPENSTATE* state, unsigned int* percentBuffered, bool* starving);
  // Moves the sound to the tail of a group's list (null: the master group).
  virtual AUDX_RESULT setSoundGroup(SoundGroupI* group);
  virtual AUDX_RESULT getSoundGroup(SoundGroupI** group);

  // Decoded bytes from the codec into `buffer`, in pieces of at most 16 KiB
  // aligned to the codec's block; the position advances by what came.
  virtual AUDX_RESULT readData(void* buffer, unsigned int length, unsigned int* read);
  // Seeks the codec to a PCM position of a subsound and reads the position
  // back; AUDX_ERR_FILE_COULDNOTSEEK without a file behind the codec.
  AUDX_RESULT seek(int subsound, unsigned int position);

  AUDX_RESULT setSubSoundInternal(int index, SoundI* subsound, bool fromRelease);
  AUDX_RESULT deleteSyncPointInternal(AUDX_SYNCPOINT* point, bool fromRelease);
  AUDX_RESULT syncPointFixIndicies();
  // Makes the slot array for `count` subsounds; AUDX_ERR_MEMORY when it cannot.
  AUDX_RESULT allocSubSoundSlots(int count);
  // Makes the name buffer and copies at most 255 characters into it.
  AUDX_RESULT setNameBuffer(const char* name);
  // Hands the sound a block of sync point records to free at release.
  void setSyncPointBlock(void* block) { mSyncPointBlock = block; }

  // Lists the sound on its system (under the sound-list lock);
  // AUDX_ERR_UNINITIALIZED for a sound not listed yet once the system's
  // release has begun.
  AUDX_RESULT linkToSystem(SystemI* system);

  // Fields (set by sound creation and the subsound operations).
  LinkedListNode mSoundNode;
  bool mMemoryTracked = false;
  AUDX_SOUND_TYPE mType = AUDX_SOUND_TYPE_UNKNOWN;
  AUDX_SOUND_FORMAT mFormat = AUDX_SOUND_FORMAT_NONE;
  unsigned int mMode = 0;
  char* mName = nullptr;
  unsigned int mPosition = 0;
  unsigned int mLength = 0;
  unsigned int mLengthBytes = 0;
  unsigned int mLoopStart = 0;
  unsigned int mLoopLength = 0;
  int mLoopCount = -1;
  // Read and written across threads (the background opening thread).
  std::atomic<unsigned int> mFlags{0};
  Codec* mCodec = nullptr;
  int mChannels = 1;
  float mDefaultVolume = 1.0f;
  float mDefaultFrequency = 44100.0f;
  float mDefaultPan = 0.0f;
  int mDefaultPriority = 128;
  unsigned int mChannelMask = 0;
  float mFrequencyVariation = 0.0f;
  float mVolumeVariation = 0.0f;
  float mPanVariation = 0.0f;
  float mMinDistance = 1.0f;
  float mMaxDistance = 10000.0f;
  float mConeInside = 360.0f;
  float mConeOutside = 360.0f;
  float mConeOutsideVolume = 1.0f;
  AUDX_VECTOR* mRolloffPoints = nullptr;
  int mNumRolloffPoints = 0;
  SoundI** mSubSound = nullptr;
  SoundI* mSubSoundShared = nullptr;
  int mNumSubSounds = 0;
  int mNumActiveSubSounds = 0;
  SoundI* mSubSoundParent = nullptr;
  int mSubSoundIndex = 0;
  AUDX_SENTENCEENTRY* mSentence = nullptr;
  int mSentenceCount = 0;
  SoundI* mOwnerSound = this;
  void* mUserData = nullptr;
  SystemI* mSystem = nullptr;
  int mNumSyncPoints = 0;
  AUDX_SYNCPOINT* mSyncPointHead = nullptr;
  void* mSyncPointBlock = nullptr;
  std::atomic<AUDX_OPENSTATE> mOpenState{AUDX_OPENSTATE_READY};
  // Its request on the background opening thread, or null.
  struct AUDX_NONBLOCKING_RECORD* mAsyncRecord = nullptr;
  SoundGroupI* mSoundGroup = nullptr;
  LinkedListNode mGroupNode;
  // Channels playing the sound; a shared sample (a collection's wave) is
  // played and stopped from several threads' readers.
  std::atomic<int> mPlayingCount{0};
  // The creator's callbacks: decoded data after each codec read (called with
  // the user word first), and each seek.
  AUDX_RESULT (*mReadCallback)(void* user, void* data, unsigned int length) = nullptr;
  AUDX_RESULT (*mSetPositionCallback)(void* sound, int subsound, unsigned int position, unsigned int unit) = nullptr;
  void* mReadCallbackData = nullptr;

 protected:
  // PCM samples from a value in unit 1, 2 or 4; false for another unit.
  bool _toPCM(unsigned int value, unsigned int unit, unsigned int* pcm) const;
  // A PCM value in unit 1, 2 or 4; false for another unit.
  bool _fromPCM(unsigned int pcm, unsigned int unit, unsigned int* value) const;
  AUDX_SYNCPOINT* _syncTail() const { return mSyncPointHead ? mSyncPointHead + 1 : nullptr; }
  bool _matchesSharedFilter(const AUDX_SYNCPOINT* p) const;
};

// Creates a sound of a kind in zeroed pool memory; freed by its release.
#define AUDX_Sound_Create(Kind) AUDX::Memory_New<Kind>(__FILE__, __LINE__)

}  // namespace AUDX
