// The sound object: format arithmetic, lengths, defaults, loop region, mode,
// subsound slots, sentences, sync points and release.
#include "audx_soundi.h"

#include <cassert>
#include <cstring>

#include "audx_asyncthread.h"
#include "audx_codec.h"
#include "audx_file.h"
#include "audx_globals.h"
#include "audx_memory.h"
#include "audx_os.h"
#include "audx_string.h"
#include "audx_systemi.h"
#include "audx_thread.h"

namespace AUDX {

std::atomic<AUDX_OS_CRITICALSECTION*> SystemI::gSoundListCrit{nullptr};

// One static lock serves every system. Looking up handles, linking and releasing sounds and moving
// them between groups all hold it while they touch the lists.
AUDX_OS_CRITICALSECTION* SystemI::soundListCrit() { return CriticalSection_Once(gSoundListCrit); }

namespace {

// Holds the sound-list lock for a scope.
class SoundListLock : public CriticalSectionHold {
 public:
  SoundListLock() : CriticalSectionHold(SystemI::soundListCrit()) {}
};

// A NaN fails both comparisons and comes back unchanged.
float clampf(float v, float lo, float hi) { return v < lo ? lo : v > hi ? hi : v; }

}  // namespace

// The nodes get their `data` when the sound is linked to a system and put into a group.
SoundI::SoundI() {
  mSoundNode.data = nullptr;
  mGroupNode.data = nullptr;
}

SoundI::~SoundI() {}

// ---------------------------------------------------------------------------
// Format arithmetic.

AUDX_RESULT SoundI::getBitsFromFormat(AUDX_SOUND_FORMAT format, int* bits) {
  // Formats 6 to 10 are accepted but have no fixed number of bits per sample. The 0 they give must
  // not be used as a divisor, which is why the converters below treat them apart.
  static const int kBits[11] = {0, 8, 16, 24, 32, 32, 0, 0, 0, 0, 0};
  if (format < 0 || format > 10) return AUDX_ERR_FORMAT;
  if (bits) *bits = kBits[format];
  return AUDX_OK;
}

AUDX_RESULT SoundI::getBytesFromSamples(unsigned int samples, unsigned int* bytes, int channels,
                                        AUDX_SOUND_FORMAT format, bool roundUp) {
  if (!bytes) return AUDX_ERR_INVALID_PARAM;
  unsigned int c = static_cast<unsigned int>(channels);
  // A block holds perBlock samples of one channel in blockBytes bytes. For format 6, 100 stereo
  // samples make 7 blocks or 112 bytes rounded down, and 8 blocks or 128 bytes rounded up.
  auto blocks = [&](unsigned int perBlock, unsigned int blockBytes) {
    unsigned int n = roundUp ? (samples + perBlock - 1) / perBlock : samples / perBlock;
    // Close to 0xFFFFFFFF the addition above would wrap to a tiny count, so the quotient plus one
    // is taken instead.
    if (roundUp && samples > 0xFFFFFFFFu - perBlock) n = samples / perBlock + 1;
    return n * blockBytes * c;
  };
  int bits = 0;
  if (getBitsFromFormat(format, &bits) != AUDX_OK) return AUDX_ERR_FORMAT;
  switch (static_cast<int>(format)) {
    case 0: *bytes = 0; break;
    case 6: *bytes = blocks(14, 8); break;
    case 7: *bytes = blocks(64, 36); break;
    case 8: *bytes = blocks(28, 16); break;
    // For these two formats samples and bytes are counted one to one, whatever the number of
    // channels.
    case 9:
    case 10: *bytes = samples; break;
    // The product is formed in 64 bits before it is divided by 8. For 1000 stereo samples of 24
    // bits it gives 1000 * 24 / 8 * 2 = 6000 bytes.
    default:
      *bytes = static_cast<unsigned int>(static_cast<unsigned long long>(samples) * static_cast<unsigned int>(bits) / 8 * c);
  }
  return AUDX_OK;
}

AUDX_RESULT SoundI::getSamplesFromBytes(unsigned int bytes, unsigned int* samples, int channels,
                                        AUDX_SOUND_FORMAT format) {
  if (!samples) return AUDX_ERR_INVALID_PARAM;
  int bits = 0;
  if (getBitsFromFormat(format, &bits) != AUDX_OK) return AUDX_ERR_FORMAT;
  // Checked here because the channel count divides below.
  if (channels <= 0) return AUDX_ERR_INVALID_PARAM;
  unsigned int c = static_cast<unsigned int>(channels);
  switch (static_cast<int>(format)) {
    case 0: *samples = 0; break;
    case 6: *samples = bytes * 14 / 8 / c; break;
    case 7: *samples = bytes * 64 / 36 / c; break;
    case 8: *samples = bytes * 28 / 16 / c; break;
    case 9:
    case 10: *samples = bytes; break;
    // Formats 1 to 5 get here, and their bits are non-zero. 6000 bytes of 24-bit stereo give 6000
    // * 8 / 24 / 2 = 1000 samples; a partial sample at the end is dropped.
    default:
      *samples = static_cast<unsigned int>(static_cast<unsigned long long>(bytes) * 8 / static_cast<unsigned int>(bits) / c);
  }
  return AUDX_OK;
}

// False means an unsupported unit and nothing else. If the byte conversion fails, *pcm keeps its
// value, so callers set it to 0 beforehand. 500 ms at 44100 Hz gives 22050.
bool SoundI::_toPCM(unsigned int value, unsigned int unit, unsigned int* pcm) const {
  if (unit == AUDX_TIMEUNIT_PCM) {
    *pcm = value;
  } else if (unit == AUDX_TIMEUNIT_PCMBYTES) {
    getSamplesFromBytes(value, pcm, mChannels, mFormat);
  } else if (unit == AUDX_TIMEUNIT_MS) {
    *pcm = static_cast<unsigned int>(static_cast<float>(value) / 1000.0f * mDefaultFrequency);
  } else {
    return false;
  }
  return true;
}

// Reverse of _toPCM. Byte values are rounded up to whole blocks, and a default frequency of zero
// or less gives 0 ms.
bool SoundI::_fromPCM(unsigned int pcm, unsigned int unit, unsigned int* value) const {
  if (unit == AUDX_TIMEUNIT_PCM) {
    *value = pcm;
  } else if (unit == AUDX_TIMEUNIT_PCMBYTES) {
    getBytesFromSamples(pcm, value, mChannels, mFormat, true);
  } else if (unit == AUDX_TIMEUNIT_MS) {
    *value = mDefaultFrequency > 0 ? static_cast<unsigned int>(static_cast<float>(pcm) * 1000.0f / mDefaultFrequency) : 0;
  } else {
    return false;
  }
  return true;
}

// ---------------------------------------------------------------------------
// Handles.

AUDX_RESULT SoundI::validate(Sound* handle, SoundI** out) {
  if (!out) return AUDX_ERR_INVALID_PARAM;
  *out = nullptr;
  if (!handle) return AUDX_ERR_INVALID_HANDLE;
  // The handle is only compared with listed sounds and not dereferenced, so a stale or made-up
  // pointer is refused without being read. A sound being released is refused as well, although it
  // stays listed until the end of its release.
  SoundListLock lock;
  LinkedListNode* systems = &gGlobal->systemHead;
  for (LinkedListNode* s = systems->next; s != systems; s = s->next) {
    LinkedListNode* head = &static_cast<SystemI*>(s->data)->mSoundHead;
    for (LinkedListNode* n = head->next; n != head; n = n->next) {
      SoundI* sound = static_cast<SoundI*>(n->data);
      if (reinterpret_cast<Sound*>(sound) == handle && !(sound->mFlags & FLAG_RELEASED)) {
        *out = sound;
        return AUDX_OK;
      }
    }
  }
  return AUDX_ERR_INVALID_HANDLE;
}

AUDX_RESULT SoundI::linkToSystem(SystemI* system) {
  SoundListLock lock;
  // A closing system takes no new sounds, but one already in its list may be linked again, which
  // moves it to the end.
  const bool listed = mSystem == system && !mSoundNode.isEmpty();
  if (system->mClosing && !listed) return AUDX_ERR_UNINITIALIZED;
  // Written only when it changes: a release waiting for a background open
  // reads it meanwhile.
  if (mSystem != system) mSystem = system;
  mSoundNode.removeNode();
  mSoundNode.data = this;
  mSoundNode.addBefore(&system->mSoundHead);
  return AUDX_OK;
}

AUDX_RESULT Sound::release() {
  SoundI* s = nullptr;
  // `this` is an opaque handle here, so no member may be touched before validate has turned it
  // into a SoundI.
  AUDX_RESULT r = SoundI::validate(this, &s);
  return r != AUDX_OK ? r : s->release(true);
}

AUDX_RESULT Sound::getLength(unsigned int* length, unsigned int unit) {
  SoundI* s = nullptr;
  AUDX_RESULT r = SoundI::validate(this, &s);
  if (r != AUDX_OK) return r;
  // Until the sound is open its fields are still being filled in by the opener. A sound that is
  // merely seeking has them settled and may answer.
  if (s->mOpenState != AUDX_OPENSTATE_READY && s->mOpenState != AUDX_OPENSTATE_SETPOSITION) return AUDX_ERR_NOTREADY;
  return s->getLength(length, unit);
}

AUDX_RESULT Sound::getDefaults(float* frequency, float* volume, float* pan, int* priority) {
  SoundI* s = nullptr;
  AUDX_RESULT r = SoundI::validate(this, &s);
  if (r != AUDX_OK) return r;
  // Same rule as for getLength: ready or seeking sounds answer.
  if (s->mOpenState != AUDX_OPENSTATE_READY && s->mOpenState != AUDX_OPENSTATE_SETPOSITION) return AUDX_ERR_NOTREADY;
  return s->getDefaults(frequency, volume, pan, priority);
}

// ---------------------------------------------------------------------------
// Plain settings.

AUDX_RESULT SoundI::setPosition(unsigned int position) {
  // Records the number without moving the codec; seek is what repositions the data.
  mPosition = position;
  return AUDX_OK;
}

AUDX_RESULT SoundI::getPosition(unsigned int* position) {
  if (!position) return AUDX_ERR_INVALID_PARAM;
  *position = mPosition;
  return AUDX_OK;
}

AUDX_RESULT SoundI::setDefaults(float frequency, float volume, float pan, int priority) {
  // The frequency is stored as given, while the other three are brought into range: a volume of
  // 1.5 becomes 1 and a priority of 300 becomes 256.
  mDefaultFrequency = frequency;
  mDefaultVolume = clampf(volume, 0.0f, 1.0f);
  mDefaultPan = clampf(pan, -1.0f, 1.0f);
  mDefaultPriority = priority < 0 ? 0 : priority > 256 ? 256 : priority;
  return AUDX_OK;
}

AUDX_RESULT SoundI::getDefaults(float* frequency, float* volume, float* pan, int* priority) {
  if (frequency) *frequency = mDefaultFrequency;
  if (volume) *volume = mDefaultVolume;
  if (pan) *pan = mDefaultPan;
  if (priority) *priority = mDefaultPriority;
  return AUDX_OK;
}

AUDX_RESULT SoundI::setVariations(float frequency, float volume, float pan) {
  // A negative value leaves that variation as it was, so a caller can change one of the three by
  // passing -1 for the others.
  if (frequency >= 0) mFrequencyVariation = frequency;
  if (volume >= 0) mVolumeVariation = volume;
  if (pan >= 0) mPanVariation = pan;
  return AUDX_OK;
}

AUDX_RESULT SoundI::getVariations(float* frequency, float* volume, float* pan) {
  if (frequency) *frequency = mFrequencyVariation;
  if (volume) *volume = mVolumeVariation;
  if (pan) *pan = mPanVariation;
  return AUDX_OK;
}

AUDX_RESULT SoundI::set3DMinMaxDistance(float min, float max) {
  if (min < 0 || max < 0 || min > max) return AUDX_ERR_INVALID_PARAM;
  mMinDistance = min;
  mMaxDistance = max;
  return AUDX_OK;
}

AUDX_RESULT SoundI::get3DMinMaxDistance(float* min, float* max) {
  if (min) *min = mMinDistance;
  if (max) *max = mMaxDistance;
  return AUDX_OK;
}

AUDX_RESULT SoundI::set3DConeSettings(float inside, float outside, float outsideVolume) {
  // Values out of range are clamped and not refused, unlike the distances above.
  mConeInside = clampf(inside, 0.0f, 360.0f);
  mConeOutside = clampf(outside, 0.0f, 360.0f);
  mConeOutsideVolume = clampf(outsideVolume, 0.0f, 1.0f);
  return AUDX_OK;
}

AUDX_RESULT SoundI::get3DConeSettings(float* inside, float* outside, float* outsideVolume) {
  if (inside) *inside = mConeInside;
  if (outside) *outside = mConeOutside;
  if (outsideVolume) *outsideVolume = mConeOutsideVolume;
  return AUDX_OK;
}

AUDX_RESULT SoundI::set3DCustomRolloff(AUDX_VECTOR* points, int count) {
  if (count < 0) return AUDX_ERR_INVALID_PARAM;
  // Distances (x) must rise strictly and volumes (y) lie in 0 to 1, so (0, 1), (10, 0.5), (10, 0)
  // is refused for its repeated 10. Nothing is stored unless the whole curve passes.
  if (points) {
    for (int i = 0; i < count; ++i) {
      if (points[i].y < 0 || points[i].y > 1) return AUDX_ERR_INVALID_PARAM;
      if (i > 0 && points[i].x <= points[i - 1].x) return AUDX_ERR_INVALID_PARAM;
    }
  }
  // The array is not copied: the caller must keep it alive and unchanged while the sound uses it.
  // A null pointer removes the curve whatever the count says.
  mRolloffPoints = points;
  mNumRolloffPoints = points ? count : 0;
  return AUDX_OK;
}

AUDX_RESULT SoundI::get3DCustomRolloff(AUDX_VECTOR** points, int* count) {
  if (points) *points = mRolloffPoints;
  if (count) *count = mNumRolloffPoints;
  return AUDX_OK;
}

AUDX_RESULT SoundI::setLoopCount(int count) {
  if (count < -1) return AUDX_ERR_INVALID_PARAM;
  mLoopCount = count;
  return AUDX_OK;
}

AUDX_RESULT SoundI::getLoopCount(int* count) {
  if (!count) return AUDX_ERR_INVALID_PARAM;
  *count = mLoopCount;
  return AUDX_OK;
}

AUDX_RESULT SoundI::setUserData(void* data) {
  mUserData = data;
  return AUDX_OK;
}

AUDX_RESULT SoundI::getUserData(void** data) {
  if (!data) return AUDX_ERR_INVALID_PARAM;
  *data = mUserData;
  return AUDX_OK;
}

AUDX_RESULT SoundI::getMode(unsigned int* mode) {
  if (!mode) return AUDX_ERR_INVALID_PARAM;
  *mode = mMode;
  return AUDX_OK;
}

AUDX_RESULT SoundI::setNameBuffer(const char* name) {
  // The buffer is made on the first call and reused afterwards. Once it exists, a null name stores
  // an empty string, and getName returns that in place of "(null)".
  if (!mName) {
    mName = static_cast<char*>(AUDX_Memory_Calloc(kNameLength));
    if (!mName) return AUDX_ERR_MEMORY;
  }
  AUDX_strncpy(mName, name ? name : "", kNameLength - 1);
  mName[kNameLength - 1] = 0;
  return AUDX_OK;
}

AUDX_RESULT SoundI::getName(char* name, int length) {
  if (!name) return AUDX_ERR_INVALID_PARAM;
  if (length <= 0) return AUDX_OK;
  // The copy is held to the smaller of the caller's room and the name buffer, with the last byte
  // kept for the terminator.
  int n = length < kNameLength ? length : kNameLength;
  AUDX_strncpy(name, mName ? mName : "(null)", n - 1);
  name[n - 1] = 0;
  return AUDX_OK;
}

AUDX_RESULT SoundI::getFormat(int* type, AUDX_SOUND_FORMAT* format, int* channels, int* bits) {
  if (type) *type = mType;
  if (format) *format = mFormat;
  if (channels) *channels = mChannels;
  // The bits come last, so the other values are already written if the format is refused.
  if (bits) return getBitsFromFormat(mFormat, bits);
  return AUDX_OK;
}

AUDX_RESULT SoundI::getLength(unsigned int* length, unsigned int unit) {
  if (!length) return AUDX_ERR_INVALID_PARAM;
  switch (unit) {
    case AUDX_TIMEUNIT_SENTENCE:
      *length = static_cast<unsigned int>(mSentenceCount);
      return AUDX_OK;
    case AUDX_TIMEUNIT_PCM:
      *length = mLength;
      return AUDX_OK;
    case AUDX_TIMEUNIT_MS: {
      // Uses whole hertz and 64-bit integers: 88200 samples at 44100 Hz give 2000 ms. A frequency
      // below 1 truncates to 0 and is reported as an unknown length, which avoids the division.
      unsigned int hz = static_cast<unsigned int>(mDefaultFrequency);
      if (hz == 0 || mLength == kLengthUnknown)
        *length = kLengthUnknown;
      else
        *length = static_cast<unsigned int>(static_cast<unsigned long long>(mLength) * 1000 / hz);
      return AUDX_OK;
    }
    case AUDX_TIMEUNIT_PCMBYTES:
      if (mLength == kLengthUnknown) {
        *length = kLengthUnknown;
        return AUDX_OK;
      }
      // A compressed sample reports its size once decoded to 16 bits, not its stored size: 1000
      // stereo samples give 4000 bytes.
      if (mMode & AUDX_CREATECOMPRESSEDSAMPLE) {
        *length = mLength * static_cast<unsigned int>(mChannels) * 2;
        return AUDX_OK;
      }
      return getBytesFromSamples(mLength, length, mChannels, mFormat, true);
    default:
      // Units that the sound cannot work out itself are left to the codec, if it has a length
      // callback.
      if (!mCodec || !mCodec->mDescription.getlength) return AUDX_ERR_INVALID_PARAM;
      return mCodec->mDescription.getlength(&mCodec->mState, length, unit);
  }
}

// ---------------------------------------------------------------------------
// Loop region and mode.

AUDX_RESULT SoundI::setLoopPoints(unsigned int start, unsigned int startUnit, unsigned int end, unsigned int endUnit) {
  // The end point is inclusive, and the members change only after the checks have passed. With a
  // length of 1000, a start of 100 and an end of 0 give e = 999 and a loop of 900 samples; a start
  // of 1200 falls back to 0.
  unsigned int s = 0, e = 0;
  if (!_toPCM(start, startUnit, &s) || !_toPCM(end, endUnit, &e)) return AUDX_ERR_FORMAT;
  if (mLength == 0) return AUDX_ERR_INVALID_PARAM;  // nothing to loop over
  if (s >= mLength) s = 0;
  if (e >= mLength || e == 0) e = mLength - 1;
  if (s >= e) return AUDX_ERR_INVALID_PARAM;
  mLoopStart = s;
  mLoopLength = e - s + 1;
  // A stream whose loop covers its whole length needs no flag; one with a partial region and
  // looping switched on is marked.
  if (isStream() && (mLoopStart > 0 || mLoopLength != mLength) && (mMode & (AUDX_LOOP_NORMAL | AUDX_LOOP_BIDI)))
    mFlags |= FLAG_NOTFLUSHED;
  return AUDX_OK;
}

AUDX_RESULT SoundI::getLoopPoints(unsigned int* start, unsigned int startUnit, unsigned int* end,
                                  unsigned int endUnit) {
  // Both points are converted before either output is written, so an unsupported unit leaves the
  // caller's values alone. The end is the last sample inside the loop: start 100 and length 900
  // give 999.
  unsigned int s = 0, e = 0;
  if (start && !_fromPCM(mLoopStart, startUnit, &s)) return AUDX_ERR_FORMAT;
  if (end && !_fromPCM(mLoopStart + mLoopLength - 1, endUnit, &e)) return AUDX_ERR_FORMAT;
  if (start) *start = s;
  if (end) *end = e;
  return AUDX_OK;
}

AUDX_RESULT SoundI::setMode(unsigned int mode) {
  const unsigned int loops = AUDX_LOOP_OFF | AUDX_LOOP_NORMAL | AUDX_LOOP_BIDI;
  // Without a loop bit the current loop mode stays. With several, off beats normal, which beats
  // bidirectional.
  if (mode & loops) {
    mMode &= ~loops;
    mMode |= (mode & AUDX_LOOP_OFF) ? AUDX_LOOP_OFF : (mode & AUDX_LOOP_NORMAL) ? AUDX_LOOP_NORMAL : AUDX_LOOP_BIDI;
    // A stream that had reached its end is no longer finished once it loops, so the flags are
    // cleared here and on the parent whose subsound it is. A fully buffered stream keeps them.
    if (isStream() && (mMode & (AUDX_LOOP_NORMAL | AUDX_LOOP_BIDI)) && !(mFlags & FLAG_FULLYBUFFERED)) {
      mFlags &= ~(FLAG_FINISHED | FLAG_THREADFINISHED);
      if (mSubSoundParent) mSubSoundParent->mFlags &= ~(FLAG_FINISHED | FLAG_THREADFINISHED);
    }
  }
  // Head-relative wins if both bits are given; with neither, the present setting stays.
  if (mode & AUDX_3D_HEADRELATIVE) {
    mMode = (mMode | AUDX_3D_HEADRELATIVE) & ~AUDX_3D_WORLDRELATIVE;
  } else if (mode & AUDX_3D_WORLDRELATIVE) {
    mMode = (mMode | AUDX_3D_WORLDRELATIVE) & ~AUDX_3D_HEADRELATIVE;
  }
  const unsigned int rolloffs = AUDX_3D_LOGROLLOFF | AUDX_3D_LINEARROLLOFF | AUDX_3D_CUSTOMROLLOFF;
  // The first bit found in the order log, linear, custom replaces the old rolloff, so one at most
  // is set by this call.
  for (unsigned int bit : {static_cast<unsigned int>(AUDX_3D_LOGROLLOFF), static_cast<unsigned int>(AUDX_3D_LINEARROLLOFF),
                           static_cast<unsigned int>(AUDX_3D_CUSTOMROLLOFF)}) {
    if (mode & bit) {
      mMode = (mMode & ~rolloffs) | bit;
      break;
    }
  }
  // Unlike the groups above, these two bits are copied as they are: leaving one out of `mode`
  // switches it off.
  const unsigned int copied = AUDX_3D_IGNOREGEOMETRY | AUDX_VIRTUAL_PLAYFROMSTART;
  mMode = (mMode & ~copied) | (mode & copied);
  // A hardware sound keeps the 2D or 3D kind it has; for others 2D wins if both bits are given.
  if (!(mMode & AUDX_HARDWARE)) {
    if (mode & AUDX_2D)
      mMode = (mMode | AUDX_2D) & ~AUDX_3D;
    else if (mode & AUDX_3D)
      mMode = (mMode | AUDX_3D) & ~AUDX_2D;
  }
  return AUDX_OK;
}

AUDX_RESULT SoundI::getOpenState(AUDX_OPENSTATE* state, unsigned int* percentBuffered, bool* starving) {
  // Copied once, so that the decisions below rest on one value even if the opener changes the
  // state meanwhile.
  AUDX_OPENSTATE s = mOpenState;
  // While the background thread opens the sound, its codec is not read here.
  const bool opening = s == AUDX_OPENSTATE_LOADING || s == AUDX_OPENSTATE_CONNECTING || s == AUDX_OPENSTATE_BUFFERING;
  // A ready sound with a read under way is reported as buffering, yet its file may still be asked
  // for its fill level.
  if (s == AUDX_OPENSTATE_READY && (mFlags & FLAG_READING)) s = AUDX_OPENSTATE_BUFFERING;
  File* file = !opening && mCodec ? mCodec->mFile : nullptr;
  if (state) *state = s;
  if (percentBuffered)
    *percentBuffered = file && (s == AUDX_OPENSTATE_READY || s == AUDX_OPENSTATE_BUFFERING)
                           ? static_cast<unsigned int>(file->percentBuffered())
                           : 0;
  if (starving) *starving = file && (file->flags() & File::FLAG_STARVING);
  // The return value is the result of the background open when there is one, not of this query.
  return mAsyncRecord ? mAsyncRecord->result.load() : AUDX_OK;
}

// ---------------------------------------------------------------------------
// Reading decoded data.

AUDX_RESULT SoundI::readData(void* buffer, unsigned int length, unsigned int* read) {
  // Cleared first, so an early error leaves the caller with 0 bytes read.
  if (read) *read = 0;
  if (!mCodec) return AUDX_ERR_PLUGIN_MISSING;
  if (!buffer) return AUDX_ERR_INVALID_PARAM;
  int bits = 0;
  AUDX_RESULT r = getBitsFromFormat(mFormat, &bits);
  if (r != AUDX_OK) return r;
  if (!mCodec->mFile) return AUDX_ERR_UNSUPPORTED;
  // While this flag is set getOpenState reports buffering and release waits, so each way out below
  // has to clear it.
  mFlags |= FLAG_READING;
  // Only the channels and the block alignment are needed: a codec keeping the
  // default getter has them in its own table (no copy of the whole record for
  // every piece read).
  const AUDX_CODEC_WAVEFORMAT* format = nullptr;
  AUDX_CODEC_WAVEFORMAT wave;
  const AUDX_CODEC_GETWAVEFORMATCALLBACK getter = mCodec->mDescription.getwaveformat;
  const int index = mCodec->mSubSoundIndex, count = mCodec->mNumSubSounds;
  // The index is checked before the table is used directly: a codec with subsounds has a record
  // for each, one without has a single record at 0.
  if (getter == Codec::defaultGetWaveFormat && mCodec->mState.waveformat && index >= 0 &&
      (count > 0 ? index < count : index == 0)) {
    format = mCodec->mState.waveformat + index;
  } else {
    wave = AUDX_CODEC_WAVEFORMAT{};
    r = getter ? getter(&mCodec->mState, index, &wave) : AUDX_ERR_FORMAT;
    format = &wave;
  }
  if (r != AUDX_OK) {
    mFlags &= ~FLAG_READING;
    return r;
  }
  // A mono sound on a codec with more channels keeps one part in `divisor` of what is read. From
  // stereo, 8192 bytes read move the output on by 4096, after mReadCallback has seen the full
  // 8192.
  unsigned int divisor = mChannels == 1 && format->channels > 1 ? static_cast<unsigned int>(format->channels) : 1;
  unsigned int block = (mMode & AUDX_CREATESTREAM) ? mCodec->mBlockSize : static_cast<unsigned int>(format->blockalign);
  // Pieces of whole decoded blocks go straight from the decoder to the caller.
  if (!(mMode & (AUDX_CREATESTREAM | AUDX_CREATECOMPRESSEDSAMPLE)) && divisor == 1 && mCodec->mDecodeUnit &&
      mCodec->mDecodeUnit <= 16384)
    block = mCodec->mDecodeUnit;
  // Block is a divisor on the next line and must not be 0.
  if (block == 0) block = 1;
  // The chunk is the largest multiple of the block that fits in 16384: a block of 4608 gives
  // 13824. A block of 20000 gives 0 here and is then read whole.
  unsigned int chunk = 16384 - 16384 % block;
  if (chunk == 0) chunk = block;
  unsigned char* at = static_cast<unsigned char*>(buffer);
  unsigned int remaining = length;
  unsigned int total = 0;
  while (remaining) {
    unsigned int want = chunk / divisor;
    // The last piece is cut to what the caller still has room for. If the divisor is larger than
    // the chunk, `want` would be 0 and the rest is asked for instead.
    if (want > remaining) want = remaining;
    if (want == 0) want = remaining;
    unsigned int bytes = 0;
    // A compressed sample is loaded as stored, straight from the file, without going through the
    // decoder.
    if (mMode & AUDX_CREATECOMPRESSEDSAMPLE)
      r = mCodec->mFile->read(at, 1, want, &bytes);
    else if (mCodec->mDescription.read)
      r = mCodec->read(at, want, &bytes);  // through the codec's block buffer
    else
      r = AUDX_ERR_PLUGIN_MISSING;
    // End of file does not leave the loop here, because bytes delivered along with it still count.
    // They are added below, `remaining` becomes 0, and the caller gets both the total and
    // AUDX_ERR_FILE_EOF.
    if (r != AUDX_OK && r != AUDX_ERR_FILE_EOF) break;
    if (bytes > want) bytes = want;  // a codec claiming more than was asked is held to the request
    if (mReadCallback && bytes) mReadCallback(mReadCallbackData, at, bytes);
    unsigned int got = bytes / divisor;
    total += got;
    remaining = r == AUDX_ERR_FILE_EOF ? 0 : remaining - got;
    at += got;
    unsigned int samples = 0;
    getSamplesFromBytes(got, &samples, mChannels, mFormat);
    // Added in 64 bits so that the sum cannot wrap before it is capped at the length.
    unsigned long long position = static_cast<unsigned long long>(mPosition) + samples;
    mPosition = position > mLength ? mLength : static_cast<unsigned int>(position);
    if (got == 0 && r == AUDX_OK) {
      r = AUDX_ERR_FILE_EOF;  // a codec that delivers nothing would loop for ever
      break;
    }
  }
  if (read) *read = total;
  mFlags &= ~FLAG_READING;
  return r;
}

AUDX_RESULT SoundI::seek(int subsound, unsigned int position) {
  if (!mCodec || !mCodec->mFile) return AUDX_ERR_FILE_COULDNOTSEEK;
  if (!mCodec->mDescription.setposition) return AUDX_ERR_FILE_COULDNOTSEEK;
  AUDX_RESULT r = mCodec->setPosition(subsound, position, AUDX_TIMEUNIT_PCM);
  // A codec may land elsewhere than asked, so the position it reports is what is recorded and
  // passed to the callback. This happens even if the move failed; the failure is still returned.
  unsigned int actual = position;
  if (mCodec->mDescription.getposition) mCodec->mDescription.getposition(&mCodec->mState, &actual, AUDX_TIMEUNIT_PCM);
  mPosition = actual;
  if (mSetPositionCallback) mSetPositionCallback(this, subsound, actual, AUDX_TIMEUNIT_PCM);
  return r;
}

// ---------------------------------------------------------------------------
// Subsounds and sentences.

AUDX_RESULT SoundI::allocSubSoundSlots(int count) {
  unsigned int bytes = 0;
  if (count <= 0 || !Memory_TableBytes(count, sizeof(SoundI*), &bytes)) return AUDX_ERR_INVALID_PARAM;
  // The slots start out null, and getSubSound returns AUDX_OK with a null pointer for one not yet
  // filled.
  mSubSound = static_cast<SoundI**>(AUDX_Memory_Calloc(bytes));
  if (!mSubSound) return AUDX_ERR_MEMORY;
  mNumSubSounds = count;
  mNumActiveSubSounds = 0;
  return AUDX_OK;
}

AUDX_RESULT SoundI::setSubSound(int index, SoundI* subsound) { return setSubSoundInternal(index, subsound, false); }

AUDX_RESULT SoundI::setSubSoundInternal(int index, SoundI* subsound, bool fromRelease) {
  (void)fromRelease;
  // The checks come before the first change, so a refused call leaves both sounds as they were. A
  // null subsound empties the slot.
  if (index < 0 || index >= mNumSubSounds || !mSubSound) return AUDX_ERR_INVALID_PARAM;
  // A subsound that already has a parent, this one included, must be taken out of its slot first.
  if (subsound && subsound->mSubSoundParent) return AUDX_ERR_SUBSOUND_ALLOCATED;
  if (mSubSoundShared) return AUDX_ERR_SUBSOUND_SHARED;
  if (subsound && mSentence) {
    // In a sentence the parent's single format and channel count describe the entries, so a
    // newcomer has to match them.
    if (subsound->isStream() != isStream() ||
        (subsound->mMode & AUDX_CREATECOMPRESSEDSAMPLE) != (mMode & AUDX_CREATECOMPRESSEDSAMPLE))
      return AUDX_ERR_SUBSOUND_KIND;
    if (subsound->mFormat != mFormat || subsound->mChannels != mChannels) return AUDX_ERR_FORMAT;
    if (!(subsound->mMode & AUDX_SOFTWARE) && !subsound->isStream()) return AUDX_ERR_NEEDSSOFTWARE;
  }
  SoundI* old = mSubSound[index];
  unsigned int oldLength = old ? old->mLength : 0;
  unsigned int newLength = 0;
  if (subsound) {
    if (old) subsound->mOwnerSound = old->mOwnerSound;
    subsound->mSubSoundParent = this;
    subsound->mSubSoundIndex = index;
    newLength = subsound->mLength;
  }
  if (old) {
    old->mSubSoundParent = nullptr;
    // The old subsound loses its pointer to a codec it shared with this sound. With no parent
    // left, its own release could not tell that the codec is shared and would free it while it is
    // still in use here.
    if (!isStream() && mCodec && old->mCodec == mCodec) old->mCodec = nullptr;
  }
  if (!old && subsound) ++mNumActiveSubSounds;
  if (old && !subsound) --mNumActiveSubSounds;
  mSubSound[index] = subsound;
  if (mSentence) {
    if (!mCodec || !(mCodec->mFlags & 0x10)) mLength += newLength - oldLength;
    for (int i = 0; i < mSentenceCount; ++i)
      if (mSentence[i].index == index) mSentence[i].length = newLength;
  }
  // The loop region goes back to the whole sound, so loop points set earlier have to be set again
  // after a slot changes.
  mLoopStart = 0;
  mLoopLength = mLength;
  if (isStream() && subsound) mFlags |= FLAG_NOTFLUSHED;
  return AUDX_OK;
}

AUDX_RESULT SoundI::getSubSound(int index, SoundI** subsound) {
  if (!subsound || index < 0 || index >= mNumSubSounds || !mSubSound) return AUDX_ERR_INVALID_PARAM;
  *subsound = mSubSound[index];
  return AUDX_OK;
}

AUDX_RESULT SoundI::setSubSoundSentence(const int* list, int count) {
  unsigned int bytes = 0;
  if (!mSubSound || mNumSubSounds == 0 || count <= 0 || !Memory_TableBytes(count, sizeof(AUDX_SENTENCEENTRY), &bytes))
    return AUDX_ERR_INVALID_PARAM;
  if (!(mMode & AUDX_SOFTWARE) && !isStream()) return AUDX_ERR_NEEDSSOFTWARE;
  // A sample given a list takes its format anew from the first filled slot the list names, and the
  // later ones must agree with it. A null list stands for the slots 0 to count - 1 in order.
  if (list && !isStream()) {
    mFormat = AUDX_SOUND_FORMAT_NONE;
    mChannels = 0;
  }
  for (int i = 0; i < count; ++i) {
    int index = list ? list[i] : i;
    if (index < 0 || index >= mNumSubSounds) return AUDX_ERR_INVALID_PARAM;
    SoundI* s = mSubSound[index];
    // Empty slots are allowed and count as length 0; setSubSoundInternal fills in the length when
    // one is filled later.
    if (!s) continue;
    if (s->isStream() != isStream() || (s->mMode & AUDX_CREATECOMPRESSEDSAMPLE) != (mMode & AUDX_CREATECOMPRESSEDSAMPLE))
      return AUDX_ERR_SUBSOUND_KIND;
    if (mFormat == AUDX_SOUND_FORMAT_NONE && mChannels == 0) {
      mFormat = s->mFormat;
      mChannels = s->mChannels;
    }
    if (s->mFormat != mFormat || s->mChannels != mChannels) return AUDX_ERR_FORMAT;
    if (!(s->mMode & AUDX_SOFTWARE) && !s->isStream()) return AUDX_ERR_NEEDSSOFTWARE;
  }
  if (mSentence) AUDX_Memory_Free(mSentence);
  // Set to 0 before the allocation, so that a failure leaves an empty sentence and not a count
  // without a table.
  mSentenceCount = 0;
  mSentence = static_cast<AUDX_SENTENCEENTRY*>(AUDX_Memory_Calloc(bytes));
  if (!mSentence) return AUDX_ERR_MEMORY;
  // An index may occur more than once and counts each time: with subsounds of 100 and 50 samples,
  // the list 0, 1, 0 gives 250.
  unsigned int total = 0;
  for (int i = 0; i < count; ++i) {
    int index = list ? list[i] : i;
    mSentence[i].index = index;
    mSentence[i].length = mSubSound[index] ? mSubSound[index]->mLength : 0;
    total += mSentence[i].length;
  }
  mSentenceCount = count;
  if (!mCodec || !(mCodec->mFlags & 0x10)) {
    mLength = total;
    mLoopStart = 0;
    mLoopLength = total;
  }
  if (isStream()) mFlags &= ~FLAG_FULLYBUFFERED;
  return AUDX_OK;
}

// ---------------------------------------------------------------------------
// Sync points.

bool SoundI::_matchesSharedFilter(const AUDX_SYNCPOINT* p) const {
  // When one sound object stands for several subsounds, their points share one list, and only
  // those of the current mSubSoundIndex are visible.
  return !mSubSoundShared || p->subsound == static_cast<unsigned short>(mSubSoundIndex);
}

AUDX_RESULT SoundI::addSyncPoint(unsigned int offset, unsigned int unit, const char* name, AUDX_SYNCPOINT** point,
                                 int subsound, bool fixIndices) {
  // Clearing the pointer makes the internal method allocate a new record; passed on as it came, a
  // non-null value would be taken for a record to reuse.
  if (point) *point = nullptr;
  return addSyncPointInternal(offset, unit, name, point, subsound, fixIndices);
}

AUDX_RESULT SoundI::addSyncPointInternal(unsigned int offset, unsigned int unit, const char* name,
                                         AUDX_SYNCPOINT** point, int subsound, bool fixIndices) {
  unsigned int pcm = 0;
  if (!_toPCM(offset, unit, &pcm)) return AUDX_ERR_INVALID_PARAM;
  // Channels playing the sound now have points to pass.
  if (mSystem) mSystem->noteChannelEdit();
  // The head and tail markers share one allocation and are linked in a ring, so inserting and
  // removing need no special case at either end.
  if (!mSyncPointHead) {
    mSyncPointHead = static_cast<AUDX_SYNCPOINT*>(AUDX_Memory_Calloc(2 * sizeof(AUDX_SYNCPOINT)));
    if (!mSyncPointHead) return AUDX_ERR_MEMORY;
    AUDX_SYNCPOINT* tail = _syncTail();
    mSyncPointHead->next = tail;
    mSyncPointHead->prev = tail;
    tail->next = mSyncPointHead;
    tail->prev = mSyncPointHead;
    mSyncPointHead->sortKey = tail->sortKey = 0xFFFFFFFFu;
    mSyncPointHead->offset = 0;
    tail->offset = 0xFFFFFFFFu;
  }
  AUDX_SYNCPOINT* p;
  if (point && *point) {
    p = *point;
    // Marks a record supplied by the caller, which deleteSyncPointInternal then unlinks without
    // freeing.
    p->flags[0] = 1;
  } else {
    // The name lies directly behind the record in the same allocation, so a single free disposes
    // of both.
    unsigned int size = sizeof(AUDX_SYNCPOINT) + (name ? kNameLength : 0);
    p = static_cast<AUDX_SYNCPOINT*>(AUDX_Memory_Calloc(size));
    if (!p) return AUDX_ERR_MEMORY;
    p->name = name ? reinterpret_cast<char*>(p + 1) : nullptr;
    p->flags[0] = 0;
    if (point) *point = p;
  }
  p->flags[1] = p->flags[2] = p->flags[3] = 0;
  p->owner = nullptr;
  p->offset = pcm;
  if (name && p->name) {
    AUDX_strncpy(p->name, name, kNameLength - 1);
    p->name[kNameLength - 1] = 0;
  }
  p->sortKey = pcm;
  // The list is kept sorted by offset. Walking past equal keys puts a new point at 200 behind one
  // already there, so points at the same place keep the order in which they were added.
  AUDX_SYNCPOINT* tail = _syncTail();
  AUDX_SYNCPOINT* at = mSyncPointHead->next;
  while (at != tail && at->sortKey <= pcm) at = at->next;
  p->next = at;
  p->prev = at->prev;
  at->prev->next = p;
  at->prev = p;
  p->sound = this;
  p->subsound = static_cast<unsigned short>(subsound == -1 ? mSubSoundIndex : subsound);
  ++mNumSyncPoints;
  // A caller adding many points can pass false and call syncPointFixIndicies once at the end,
  // which saves renumbering the list for each.
  if (fixIndices) syncPointFixIndicies();
  return AUDX_OK;
}

AUDX_RESULT SoundI::getNumSyncPoints(int* count) {
  if (!count) return AUDX_ERR_INVALID_PARAM;
  // Without sharing the stored count is the answer; otherwise the matching points have to be
  // counted.
  if (!mSubSoundShared || !mSyncPointHead) {
    *count = mNumSyncPoints;
    return AUDX_OK;
  }
  int n = 0;
  for (AUDX_SYNCPOINT* p = mSyncPointHead->next; p != _syncTail(); p = p->next)
    if (_matchesSharedFilter(p)) ++n;
  *count = n;
  return AUDX_OK;
}

AUDX_RESULT SoundI::getSyncPoint(int index, AUDX_SYNCPOINT** point) {
  int count = 0;
  getNumSyncPoints(&count);
  // This also covers a sound without a list: its count is 0, so every index is refused before
  // mSyncPointHead is used below.
  if (!point || index < 0 || index >= count) return AUDX_ERR_INVALID_PARAM;
  int i = 0;
  for (AUDX_SYNCPOINT* p = mSyncPointHead->next; p != _syncTail(); p = p->next) {
    // Points of other subsounds do not use up an index, so the numbering matches getNumSyncPoints.
    if (!_matchesSharedFilter(p)) continue;
    if (i++ == index) {
      *point = p;
      return AUDX_OK;
    }
  }
  return AUDX_ERR_INVALID_PARAM;
}

AUDX_RESULT SoundI::getSyncPointInfo(AUDX_SYNCPOINT* point, char* name, int nameLength, unsigned int* offset,
                                     unsigned int unit) {
  if (!point || (!name && !offset)) return AUDX_ERR_INVALID_PARAM;
  if (name && nameLength > 0) {
    AUDX_strncpy(name, point->name ? point->name : "", nameLength - 1);
    name[nameLength - 1] = 0;
  }
  if (offset) _fromPCM(point->offset, unit, offset);
  return AUDX_OK;
}

AUDX_RESULT SoundI::deleteSyncPoint(AUDX_SYNCPOINT* point) { return deleteSyncPointInternal(point, false); }

AUDX_RESULT SoundI::deleteSyncPointInternal(AUDX_SYNCPOINT* point, bool fromRelease) {
  if (!point) return AUDX_ERR_INVALID_PARAM;
  if (point->sound != this) return AUDX_ERR_INVALID_SYNCPOINT;
  point->prev->next = point->next;
  point->next->prev = point->prev;
  // The record is linked to itself so that it no longer points into the list.
  point->next = point->prev = point;
  point->sortKey = 0xFFFFFFFFu;
  --mNumSyncPoints;
  // Freed only when no flag is set, which means addSyncPointInternal allocated it singly.
  if (!(point->flags[0] | point->flags[1] | point->flags[2] | point->flags[3])) AUDX_Memory_Free(point);
  // Release deletes the points one after another, where renumbering the rest each time would be
  // wasted work.
  if (!fromRelease) syncPointFixIndicies();
  return AUDX_OK;
}

AUDX_RESULT SoundI::syncPointFixIndicies() {
  int count = 0;
  getNumSyncPoints(&count);
  // Each lookup walks from the head, so the cost grows with the square of the count. Only points
  // visible through the shared filter are numbered.
  for (int i = 0; i < count; ++i) {
    AUDX_SYNCPOINT* p = nullptr;
    if (getSyncPoint(i, &p) == AUDX_OK) p->index = static_cast<unsigned short>(i);
  }
  return AUDX_OK;
}

// ---------------------------------------------------------------------------
// Release.

AUDX_RESULT SoundI::release(bool freeThis) {
  // The flag refuses a second release and makes validate turn the handle away from here on,
  // although the sound is still listed.
  if (mFlags & FLAG_RELEASED) return AUDX_ERR_INVALID_HANDLE;
  mFlags |= FLAG_RELEASED;
  // A stream's voices wake a refill waiting on its file's device as they
  // stop (ChannelStream::end), once the mixer no longer reads their ring.
  if (mSystem) mSystem->stopSound(this);
  // Work under way on another thread (a non-blocking open, a decode) finishes
  // first; waits this long point at a fault.
  [[maybe_unused]] unsigned int waited = 0;
  // Only ready and error count as settled, so a sound that is seeking is waited for too. The
  // assertion fires after about ten seconds where assertions are enabled; otherwise the wait goes
  // on.
  while ((mOpenState != AUDX_OPENSTATE_READY && mOpenState != AUDX_OPENSTATE_ERROR) || (mFlags & FLAG_READING)) {
    AUDX_OS_Time_Sleep(2);
    waited += 2;
    assert(waited < 10000 && "a sound's pending work never finished");
  }
  if (mCodec && mCodec->mFile) mCodec->mFile->cancel();

  if (mSyncPointHead) {
    while (mSyncPointHead->next != _syncTail()) deleteSyncPointInternal(mSyncPointHead->next, true);
    AUDX_Memory_Free(mSyncPointHead);
    mSyncPointHead = nullptr;
  }
  // Comes after the loop, which still reads and writes the links of points that it does not free.
  if (mSyncPointBlock) {
    AUDX_Memory_Free(mSyncPointBlock);
    mSyncPointBlock = nullptr;
  }

  if (mSubSound) {
    for (int i = 0; i < mNumSubSounds; ++i) {
      SoundI* s = mSubSound[i];
      if (!s) continue;
      // A subsound on this sound's codec gives up its pointer, so that the codec is released once,
      // further down, and not by the child.
      if (s->mCodec == mCodec) s->mCodec = nullptr;
      // The same subsound may sit in several slots; the later ones are cleared so that it is not
      // released twice.
      for (int j = i + 1; j < mNumSubSounds; ++j)
        if (mSubSound[j] == s) mSubSound[j] = nullptr;
      // The child's release calls back into setSubSoundInternal to empty its slot here, so the
      // table has to exist until the loop is done.
      s->release(true);
      mSubSound[i] = nullptr;
    }
    AUDX_Memory_Free(mSubSound);
    mSubSound = nullptr;
    mNumSubSounds = 0;
  }
  // Decided before mCodec is cleared: a subsound released on its own must leave the codec it
  // shares to its parent.
  bool parentsCodec = mSubSoundParent && mSubSoundParent->mCodec == mCodec;
  if (mCodec && !parentsCodec) mCodec->release();
  mCodec = nullptr;
  // The parent drops its pointer before this object goes, and corrects its count of active
  // subsounds.
  if (mSubSoundParent) mSubSoundParent->setSubSoundInternal(mSubSoundIndex, nullptr, true);
  if (mSentence) AUDX_Memory_Free(mSentence);
  mSentence = nullptr;
  if (mName) AUDX_Memory_Free(mName);
  mName = nullptr;
  {
    // validate walks the system's list under this lock, so the sound leaves the lists under it
    // before its memory is freed.
    SoundListLock lock;
    mSoundNode.removeNode();
    mGroupNode.removeNode();
  }
  // With freeThis false the object is emptied and unlisted, but its storage stays with the caller.
  if (freeThis) {
    this->~SoundI();
    AUDX_Memory_Free(this);
  }
  return AUDX_OK;
}

}  // namespace AUDX
