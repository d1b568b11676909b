// Codec units and their pools.
#include "audx_dspcodec.h"

#include <cstring>

#include "audx_codecs.h"
#include "audx_filekinds.h"
#include "audx_memory.h"
#include "audx_os.h"
#include "audx_pluginfactory.h"
#include "audx_sample.h"
#include "audx_soundi.h"
#include "audx_systemi.h"
#include "audx_thread.h"

namespace AUDX {

namespace {

// Plays samples that stay compressed in memory, decoding them as the mixer asks for frames. The
// callbacks only forward to the DSPCodec behind `state->instance`. A voice leaves its seek and
// loop requests in atomics, each with a counter, and readInternal picks them up at the start of
// its next call. updateDSPCodec points the unit's memory file at a sound's data, and _seek turns a
// position in the sound into a sentence entry and an offset in it. DSPCodecPool builds units ahead
// of time, each with its own file and decoder, and lends them out with a flag per unit.
AUDX_RESULT codecUnitRead(AUDX_DSP_STATE* state, float*, float* out, unsigned int length, int, int outch) {
  return static_cast<DSPCodec*>(state->instance)->readInternal(out, length, outch);
}
AUDX_RESULT codecUnitCreate(AUDX_DSP_STATE*) { return AUDX_OK; }
AUDX_RESULT codecUnitSetPosition(AUDX_DSP_STATE* state, unsigned int position) {
  static_cast<DSPCodec*>(state->instance)->requestPosition(position);
  return AUDX_OK;
}
AUDX_RESULT codecUnitNothing(AUDX_DSP_STATE*) { return AUDX_OK; }
AUDX_RESULT codecUnitSetParameter(AUDX_DSP_STATE*, int, float) { return AUDX_OK; }
AUDX_RESULT codecUnitGetParameter(AUDX_DSP_STATE*, int, float*, char*) { return AUDX_OK; }

}  // namespace

const AUDX_DSP_DESCRIPTION_EX* DSPCodec::description() {
  static const AUDX_DSP_DESCRIPTION_EX d = [] {
    AUDX_DSP_DESCRIPTION_EX x{};
    std::strcpy(x.name, "AUDX DSP Codec");
    x.version = 0x10100;
    x.create = codecUnitCreate;
    x.release = codecUnitNothing;
    x.reset = codecUnitNothing;
    x.read = codecUnitRead;
    x.setposition = codecUnitSetPosition;
    x.setparameter = codecUnitSetParameter;
    x.getparameter = codecUnitGetParameter;
    x.type = 1000;
    // The size is that of the whole DSPCodec, because DSPCodecPool::init casts what createDSP
    // makes from this description to that type.
    x.size = sizeof(DSPCodec);
    return x;
  }();
  return &d;
}

// The position is stored before the counter moves, so a reader that sees the new count also finds
// this position or a later one. Counting also makes a second request for the same position take
// effect, while several requests between two reads lead to a single seek to the last.
void DSPCodec::requestPosition(unsigned int position) {
  mSeekPosition = position;
  mSeekCounter.fetch_add(1);
}

void DSPCodec::requestLoopCount(int count) {
  // The same order as for a seek: value first, then counter. A value of -2 means that no request
  // is waiting.
  mLoopCountRequest = count;
  mLoopCounter.fetch_add(1);
}

AUDX_RESULT DSPCodec::release(bool freeThis) {
  if (mCodec) {
    // The decoder and the unit share one file, so the decoder's pointer is cleared first; the file
    // is then released once, by its owner.
    mCodec->mFile = nullptr;  // the unit's own file, freed below
    mCodec->release();
    mCodec = nullptr;
  }
  if (mFile) mFile->release();
  mFile = nullptr;
  // The base part is released without freeing the object, since members are still in use; the
  // destructor and the free come last, and the result is kept in a local for the return.
  AUDX_RESULT r = DSPResampler::release(false);
  if (freeThis) {
    this->~DSPCodec();
    AUDX_Memory_Free(this);
  }
  return r;
}

// Loads new data without resetting the decoder; that is done by _seek. The checks come before any
// change, so a sound of the wrong kind leaves the unit as it was.
AUDX_RESULT DSPCodec::updateDSPCodec(SoundI* sound, int index) {
  if (!sound) return AUDX_ERR_INVALID_PARAM;
  SoundI* sub = sound;
  if (index >= 0 && sound->mSubSound && index < sound->mNumSubSounds && sound->mSubSound[index])
    sub = sound->mSubSound[index];
  // A subsound may have no codec of its own, in which case its parent's is asked. This codec only
  // supplies the wave format; the decoding is done by `mCodec`.
  Codec* from = sub->mCodec ? sub->mCodec : (sub->mSubSoundParent ? sub->mSubSoundParent->mCodec : nullptr);
  if (!from || !mCodec || !mCodec->mState.waveformat) return AUDX_ERR_INTERNAL;
  if (!(sub->mMode & AUDX_CREATECOMPRESSEDSAMPLE)) return AUDX_ERR_FORMAT;
  SampleSoftware* sample = dynamic_cast<SampleSoftware*>(sub);
  if (!sample || !sample->mData) return AUDX_ERR_FORMAT;
  AUDX_CODEC_WAVEFORMAT wave{};
  AUDX_RESULT r = from->mDescription.getwaveformat
                      ? from->mDescription.getwaveformat(&from->mState, sub->mSubSoundParent ? sub->mSubSoundIndex : 0,
                                                         &wave)
                      : Codec::defaultGetWaveFormat(&from->mState, 0, &wave);
  if (r != AUDX_OK) return r;
  // The decoder's state points at `mWave`, as set up by the pool, so this assignment also gives
  // the decoder its new format.
  mWave = wave;
  mFile->close();
  mFile->init(mSystem, 0, 0);
  if ((r = mFile->open(reinterpret_cast<const char*>(sample->mData), sample->mLengthBytes, false, nullptr)) != AUDX_OK)
    return r;
  mFileOffset = 0;
  mData = sample->mData;
  mSound = sound;
  mSentenceCount = sound->mSentenceCount;
  mDecodedPosition = 0;
  return AUDX_OK;
}

AUDX_RESULT DSPCodec::_seek(unsigned int position) {
  if (mSound && mSound->mSentence && mSentenceCount > 0) {
    unsigned int start = 0;
    int entry = 0;
    // Walks the entries until the position falls inside one. With lengths 1000 and 500, position
    // 1200 passes the first entry and becomes offset 200 in the second. Entries of length 0 are
    // passed over, and a position behind the last entry gives AUDX_ERR_FILE_EOF.
    for (; entry < mSentenceCount; ++entry) {
      if (position < start + mSound->mSentence[entry].length) break;
      start += mSound->mSentence[entry].length;
    }
    if (entry >= mSentenceCount) return AUDX_ERR_FILE_EOF;
    // The data is opened again only when the entry changes or nothing is loaded, so seeking within
    // one entry stays cheap.
    if (entry != mSentenceEntry || mData == nullptr) {
      AUDX_RESULT r = updateDSPCodec(mSound, mSound->mSentence[entry].index);
      if (r != AUDX_OK) return r;
      mSentenceEntry = entry;
    }
    position -= start;
  }
  // From here on the position counts from the start of the loaded entry, not from the start of the
  // whole sentence.
  mDecodedPosition = position;
  mInternalSeek = -1;
  if (mCodec->mDescription.reset) mCodec->mDescription.reset(&mCodec->mState);
  mCodec->mPCMBufferOffset = 0;  // a block-buffered decoder starts a new block there
  // A codec without its own positioning is treated as plain PCM16, where a frame is channels * 2
  // bytes: frame 100 in stereo is byte 400.
  return mCodec->mDescription.setposition
             ? mCodec->mDescription.setposition(&mCodec->mState, 0, position, AUDX_TIMEUNIT_PCM)
             : mFile->seek(static_cast<int>(position * static_cast<unsigned int>(mWave.channels) * 2), 0);
}

AUDX_RESULT DSPCodec::readInternal(void* out, unsigned int frames, int channels) {
  const unsigned int frameBytes = 2u * static_cast<unsigned int>(channels);
  unsigned char* at = static_cast<unsigned char*>(out);
  const unsigned int asked = frames;
  // A unit being disconnected, or one without decoder or file, delivers silence and reports
  // success.
  if ((mFlags & kFlagDisconnectPending) || !mCodec || !mFile) {
    std::memset(at, 0, static_cast<size_t>(frames) * frameBytes);
    return AUDX_OK;
  }
  unsigned int seeks = mSeekCounter.load();
  // A voice's seek goes before an internal one, and _seek clears the internal one once it gets
  // past its entry lookup.
  if (seeks != mLastSeekCounter) {
    mLastSeekCounter = seeks;
    _seek(mSeekPosition.load());
  } else if (mInternalSeek >= 0) {
    _seek(static_cast<unsigned int>(mInternalSeek));
  }
  unsigned int loops = mLoopCounter.load();
  if (loops != mLastLoopCounter) {
    mLastLoopCounter = loops;
    // Taking the value and leaving -2 in one step means a request is used once. Counts from -1 up
    // are accepted.
    int count = mLoopCountRequest.exchange(-2);
    if (count >= -1) mLoopCount = count;
  }
  // A loop pass that decodes nothing twice running ends the data.
  int emptyPasses = 0;
  while (frames > 0) {
    // A loop count of -1 repeats without end, and 0 stops looping. With a count of 2 the decoder
    // goes back twice; after that `last` is no longer the loop's end but the sound's, so playback
    // runs on through the part behind the loop.
    const bool looping = (mPlayState->mode & kModeLoopNormal) && mLoopCount != 0;
    // `last` is the final frame to play, itself included. The sum is done in 64 bits, since start
    // plus length could exceed 32.
    unsigned long long last = looping ? static_cast<unsigned long long>(mPlayState->loopstart) + mPlayState->looplength - 1
                              : mLength >= 0 ? static_cast<unsigned long long>(mLength) - 1
                                             : 0xFFFFFFFFFFull;
    unsigned int got = 0;
    AUDX_RESULT r = AUDX_OK;
    if (mDecodedPosition <= last) {
      unsigned long long span = last - mDecodedPosition + 1;
      unsigned int want = frames < span ? frames : static_cast<unsigned int>(span);
      if (!mCodec->mDescription.read) return AUDX_ERR_PLUGIN_MISSING;
      r = mCodec->read(at, want * frameBytes, &got);  // through the codec's block buffer
      // Reaching the end of the file is not a failure yet: the bytes that came with it still
      // count, and the code below decides whether to loop or stop.
      if (r != AUDX_OK && r != AUDX_ERR_FILE_EOF) return r;
      // Keeps a decoder that reports too many bytes from making `frames` wrap below zero.
      if (got > want * frameBytes) got = want * frameBytes;
    }
    const unsigned int gotFrames = got / frameBytes;
    at += static_cast<size_t>(gotFrames) * frameBytes;
    frames -= gotFrames;
    mDecodedPosition += gotFrames;
    emptyPasses = gotFrames ? 0 : emptyPasses + 1;
    if (frames == 0) break;
    if (mDecodedPosition <= last && r != AUDX_ERR_FILE_EOF && gotFrames) continue;
    if (mSound && mSound->mSentence && mSentenceEntry + 1 < mSentenceCount && emptyPasses < 2) {
      int next = mSentenceEntry + 1;
      while (next < mSentenceCount && mSound->mSentence[next].length == 0) ++next;
      if (next < mSentenceCount) {
        AUDX_RESULT u = updateDSPCodec(mSound, mSound->mSentence[next].index);
        if (u != AUDX_OK) return u;
        mSentenceEntry = next;
        _seek(0);
        continue;
      }
    }
    // Playback ends when nothing loops, when two passes in a row gave no frames, or when the seek
    // back fails. The rest of the buffer becomes silence and `mReadFrames` holds the real part: of
    // 256 frames asked with 100 decoded, 156 are zeroed and 100 is stored.
    if (!looping || emptyPasses >= 2 || _seek(mPlayState->loopstart) != AUDX_OK) {
      std::memset(at, 0, static_cast<size_t>(frames) * frameBytes);
      mReadFrames = static_cast<int>(asked - frames);
      return AUDX_ERR_FILE_EOF;
    }
    // Only positive counts run down, so -1 keeps its meaning of endless.
    if (mLoopCount > 0) --mLoopCount;
  }
  return AUDX_OK;
}

// ---------------------------------------------------------------------------
// Pools.

AUDX_RESULT DSPCodecPool::init(SystemI* system, int category, int blockLength, int count) {
  if (!system || !system->mSoftwareOutput) return AUDX_ERR_NEEDSSOFTWARE;
  if (count < 0 || count > kMaxUnits) return AUDX_ERR_INVALID_PARAM;
  if (category != AUDX_DSP_CATEGORY_DSPCODECMPEG && category != AUDX_DSP_CATEGORY_DSPCODECADPCM &&
      category != AUDX_DSP_CATEGORY_DSPCODECRAW)
    return AUDX_ERR_FORMAT;
  CriticalSectionHold lock(system->mCodecPoolCrit);
  // Checked before the zero count below, so asking a filled pool for 0 units is an error and does
  // not empty it.
  if (mNumUnits) return count == mNumUnits ? AUDX_OK : AUDX_ERR_INTERNAL;
  if (count == 0) return AUDX_OK;
  mSystem = system;
  const AUDX_CODEC_DESCRIPTION_EX* codecDesc = nullptr;
  if (category == AUDX_DSP_CATEGORY_DSPCODECRAW) {
    codecDesc = CodecRaw::getDescriptionEx();
  } else if (system->mPluginFactory) {
    AUDX_CODEC_DESCRIPTION_EX* found = nullptr;
    unsigned int handle = category == AUDX_DSP_CATEGORY_DSPCODECMPEG ? system->mCodecHandleMPEG : system->mCodecHandleWAV;
    if (system->mPluginFactory->getCodec(handle, &found) == AUDX_OK) codecDesc = found;
  }
  // The factory is needed for raw PCM too, because it also creates the decoder of each unit.
  if (!codecDesc || !system->mPluginFactory) return AUDX_ERR_PLUGIN_MISSING;
  mUnit = static_cast<DSPCodec**>(
      AUDX_Memory_CallocType(static_cast<unsigned int>(count) * sizeof(DSPCodec*), 0x200000u));
  if (!mUnit) return AUDX_ERR_MEMORY;
  for (int i = 0; i < count; ++i) {
    AUDX_DSP_DESCRIPTION_EX d = *DSPCodec::description();
    d.channels = 2;
    d.format = AUDX_SOUND_FORMAT_PCM16;
    d.category = category;
    // Raw units use blocks of 256 frames whatever the caller passed.
    d.blocklength = category == AUDX_DSP_CATEGORY_DSPCODECRAW ? 256 : blockLength;
    DSPI* made = nullptr;
    AUDX_RESULT r = system->createDSP(&d, &made);
    DSPCodec* unit = static_cast<DSPCodec*>(made);
    if (r == AUDX_OK) {
      unit->mFile = AUDX_File_Create(MemoryFile);
      r = unit->mFile ? system->mPluginFactory->createCodec(codecDesc, &unit->mCodec) : AUDX_ERR_MEMORY;
    }
    if (r != AUDX_OK) {
      // The failed unit is not in `mUnit` yet, so it is released by hand. Setting the count to `i`
      // lets close release those finished before it: if the third fails, close handles units 0 and
      // 1.
      if (unit) unit->release(true);
      mNumUnits = i;
      close();
      return r;
    }
    unit->mCodecFormat = category == AUDX_DSP_CATEGORY_DSPCODECMPEG ? 10 : category == AUDX_DSP_CATEGORY_DSPCODECADPCM ? 7 : 2;
    unit->mCodec->mFile = unit->mFile;
    // This pointer is what lets updateDSPCodec change the decoder's format by assigning `mWave`.
    unit->mCodec->mState.waveformat = &unit->mWave;
    unit->mCodec->mSystem = system;
    unit->mCodec->mFlags |= 0x1;
    unit->mPoolIndex = i;
    unit->mPool = this;
    // A new unit counts as finished, so alloc can lend it out before it has ever played.
    unit->setFinished(true, true);
    mUnit[i] = unit;
    mInUse[i] = 0;
  }
  // Set only once all units are ready; until then alloc finds none.
  mNumUnits = count;
  return AUDX_OK;
}

namespace {
// A unit stopped at once (end tick 0) is free even before the mixer's first
// tick, when its clock unit has no tick yet to be below.
bool unitFree(const DSPCodec* unit) {
  // Starts false, so a unit whose state cannot be read is taken as still playing.
  bool finished = false;
  return unit->mPlayState->endtick == 0 || (unit->getFinished(&finished) == AUDX_OK && finished);
}
}  // namespace

// A unit has to pass both tests: the flag says whether someone holds it, and unitFree whether it
// is still sounding. One that was given back while playing is passed over until it finishes.
AUDX_RESULT DSPCodecPool::alloc(DSPCodec** unit) {
  if (!unit) return AUDX_ERR_INVALID_PARAM;
  *unit = nullptr;
  for (int i = 0; i < mNumUnits; ++i) {
    if (mInUse[i] || !unitFree(mUnit[i])) continue;
    mInUse[i] = 1;
    *unit = mUnit[i];
    return AUDX_OK;
  }
  return AUDX_ERR_CHANNEL_ALLOC;
}

// Makes the same test as alloc but reserves nothing, so an OK here does not hold a unit for the
// caller.
AUDX_RESULT DSPCodecPool::areAnyFree() const {
  for (int i = 0; i < mNumUnits; ++i)
    if (!mInUse[i] && unitFree(mUnit[i])) return AUDX_OK;
  return AUDX_ERR_CHANNEL_ALLOC;
}

// Clears the flag only, without stopping the unit. The pool and index tests keep a unit of another
// pool from clearing a flag here.
void DSPCodecPool::free(DSPCodec* unit) {
  if (unit && unit->mPool == this && unit->mPoolIndex >= 0 && unit->mPoolIndex < mNumUnits) mInUse[unit->mPoolIndex] = 0;
}

AUDX_RESULT DSPCodecPool::close() {
  for (int i = 0; mUnit && i < mNumUnits; ++i) {
    if (!mUnit[i]) continue;
    mUnit[i]->mData = nullptr;
    mUnit[i]->release(true);
    mUnit[i] = nullptr;
  }
  // The array is freed with the same type value it was allocated with.
  if (mUnit) AUDX_Memory_FreeType(mUnit, 0x200000u);
  mUnit = nullptr;
  if (mBuffer) AUDX_Memory_Free(mBuffer);
  mBuffer = nullptr;
  mNumUnits = 0;
  std::memset(mInUse, 0, sizeof mInUse);
  return AUDX_OK;
}

}  // namespace AUDX
