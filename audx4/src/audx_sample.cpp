// Samples: interleaved views of split samples, reading and clearing sample
// memory, and the software sample's data with its loop-end copy.
#include "audx_sample.h"

#include <cstring>

#include "audx_asyncthread.h"
#include "audx_codec.h"
#include "audx_globals.h"
#include "audx_memory.h"
#include "audx_os.h"
#include "audx_systemi.h"

namespace AUDX {

// A failed open counts as settled too, so a sound in the error state can still be released. There
// is no timeout: the thread that is doing the open or the read must not call this, or it waits for
// itself.
void Sound_WaitSettled(SoundI* sound) {
  while ((sound->mOpenState != AUDX_OPENSTATE_READY && sound->mOpenState != AUDX_OPENSTATE_ERROR) ||
         (sound->mFlags & SoundI::FLAG_READING))
    AUDX_OS_Time_Sleep(2);
  // The request goes only after the loop, once neither an open nor a read is under way on the
  // sound.
  AsyncRecord_Free(sound);
}

// ---------------------------------------------------------------------------
// Split samples seen as one interleaved block.

AUDX_RESULT Sample::_interleave(unsigned int offset, unsigned int length, bool toScratch) {
  // Each of the n parts holds one lane, and unit i of lane k sits at (i * n + k) * unit in the
  // scratch. With two 2-byte lanes, the left units land at bytes 0, 4, 8 and the right ones at 2,
  // 6, 10.
  const unsigned int n = static_cast<unsigned int>(mNumSubSamples);
  unsigned int frames = 0;
  getSamplesFromBytes(length, &frames, mChannels, mFormat);
  unsigned int unit = 0, units = 0;
  // `unit` is the number of bytes taken from one lane before the next lane's turn, and `units` how
  // many such turns the region holds per lane.
  switch (static_cast<int>(mFormat)) {
    case 1: case 9: unit = 1; units = frames; break;
    case 2: unit = 2; units = frames; break;
    case 3: unit = 3; units = frames; break;
    case 4: case 5: unit = 4; units = frames; break;
    case 6: unit = 2; units = (length / n) / 2; break;
    case 7:
      if (n == 2) {
        unit = 4;
        units = (length / n) / 4;
        break;
      }
      // Two lanes of this format alternate in 4-byte pieces; with any other number of lanes the
      // unit is the size computed for one sample of one channel.
      [[fallthrough]];
    case 8: {
      getBytesFromSamples(1, &unit, 1, mFormat, true);
      units = (length / n) / unit;
      break;
    }
    default: return AUDX_ERR_FORMAT;
  }
  for (unsigned int k = 0; k < n; ++k) {
    Sample* sub = mSubSample[k];
    if (!sub) continue;
    void* p1 = nullptr;
    void* p2 = nullptr;
    unsigned int l1 = 0, l2 = 0;
    // Offset and length are shared out evenly: bytes 8192 to 12287 of a two-part sample are bytes
    // 4096 to 6143 of each part. A failed lock leaves p1 null, which makes the count below 0, so
    // nothing is copied for that part.
    sub->lock(offset / n, length / n, &p1, &p2, &l1, &l2);
    unsigned char* lane = static_cast<unsigned char*>(p1);
    unsigned int have = lane ? l1 / unit : 0;
    unsigned int count = units < have ? units : have;
    for (unsigned int i = 0; i < count; ++i) {
      unsigned char* scratch = mInterleave + (static_cast<size_t>(i) * n + k) * unit;
      if (toScratch)
        std::memcpy(scratch, lane + static_cast<size_t>(i) * unit, unit);
      else
        std::memcpy(lane + static_cast<size_t>(i) * unit, scratch, unit);
    }
    // Needed even after a mere read into the scratch: a software part may have undone its loop-end
    // copy for the lock, and its unlock puts the copy back.
    sub->unlock(p1, p2, l1, l2);
  }
  return AUDX_OK;
}

// For a split sample, success returns with the sample lock section still held, and each failure
// returns without it. Every successful lock therefore needs its unlock before other split samples
// can use the scratch.
AUDX_RESULT Sample::lock(unsigned int offset, unsigned int length, void** ptr1, void** ptr2, unsigned int* len1,
                         unsigned int* len2) {
  if (!ptr1 || !len1) return AUDX_ERR_INVALID_PARAM;
  if (mNumSubSamples == 0) return lockInternal(offset, length, ptr1, ptr2, len1, len2);
  if (mMode & AUDX_CREATECOMPRESSEDSAMPLE) return AUDX_ERR_FORMAT;
  if (!mInterleave || !mSystem) return AUDX_ERR_INTERNAL;
  unsigned int total = 0;
  AUDX_RESULT r = getBytesFromSamples(mLength, &total, mChannels, mFormat, true);
  if (r != AUDX_OK) return r;
  if (offset >= total) return AUDX_ERR_INVALID_PARAM;
  // A split sample's view is shortened at the end and does not wrap as a plain one does. Callers
  // must go by *len1: asking for 50000 bytes at offset 0 of a long sample yields 16384.
  if (length > total - offset) length = total - offset;
  if (length > kScratchBytes) length = kScratchBytes;
  AUDX_OS_CRITICALSECTION* crit = mSystem->sampleLockCrit();
  if (!crit) return AUDX_ERR_MEMORY;
  AUDX_OS_CriticalSection_Enter(crit);
  r = _interleave(offset, length, true);
  if (r != AUDX_OK) {
    AUDX_OS_CriticalSection_Leave(crit);
    return r;
  }
  // Kept because unlock writes back this region, not the one its arguments describe. Set inside
  // the section, so another thread's lock cannot change it before the unlock.
  mLockLength = length;
  mLockOffset = offset;
  *ptr1 = mInterleave;
  *len1 = length;
  if (ptr2) *ptr2 = nullptr;
  if (len2) *len2 = 0;
  return AUDX_OK;
}

// A split sample's whole locked region is copied back to the parts, even if the caller only read
// it. The section is left after the argument check, so pass the pointer and length that lock gave.
AUDX_RESULT Sample::unlock(void* ptr1, void* ptr2, unsigned int len1, unsigned int len2) {
  if (!ptr1 || !len1) return AUDX_ERR_INVALID_PARAM;
  if (mNumSubSamples == 0) return unlockInternal(ptr1, ptr2, len1, len2);
  AUDX_RESULT r = _interleave(mLockOffset, mLockLength, false);
  // Left whatever the copy returned; the copy must come first, as the scratch belongs to the next
  // locker from here on.
  AUDX_OS_CriticalSection_Leave(mSystem->sampleLockCrit());
  return r;
}

// The base class has no memory of its own to show. Split samples never get here, since lock and
// unlock handle them first, and SampleSoftware overrides this and the next two.
AUDX_RESULT Sample::lockInternal(unsigned int, unsigned int, void**, void**, unsigned int*, unsigned int*) {
  return AUDX_ERR_SUBSOUNDS;
}
AUDX_RESULT Sample::unlockInternal(void*, void*, unsigned int, unsigned int) { return AUDX_OK; }
AUDX_RESULT Sample::setBufferData(void*) { return AUDX_ERR_NEEDSSOFTWARE; }

// ---------------------------------------------------------------------------
// Reading and clearing sample memory.

template <class Fill>
AUDX_RESULT Sample::_walk(Sample* target, unsigned int offset, unsigned int bytes, unsigned int chunk, Fill fill,
                          unsigned int* total) {
  // Takes the range in pieces of at most `chunk` bytes, so 40000 bytes with a chunk of 16384 go as
  // 16384, 16384 and 7232. `total` counts only pieces whose unlock succeeded.
  AUDX_RESULT result = AUDX_OK;
  while (bytes) {
    void* p[2] = {};
    unsigned int l[2] = {};
    AUDX_RESULT r = target->lock(offset, bytes < chunk ? bytes : chunk, &p[0], &p[1], &l[0], &l[1]);
    if (r != AUDX_OK) return r;
    // An empty view cannot move the walk forward, so it is reported as an error and not as a
    // finished range.
    if (l[0] == 0 && l[1] == 0) {
      target->unlock(p[0], p[1], 0, 0);
      return AUDX_ERR_FILE_BAD;
    }
    unsigned int got = 0;
    // The second part is filled only if the first ended well; an end of file in the first leaves
    // the second as it was.
    for (int part = 0; part < 2 && result == AUDX_OK; ++part) {
      if (!l[part]) continue;
      unsigned int partGot = 0;
      result = fill(p[part], l[part], &partGot);
      got += partGot;
    }
    // End of file is let through here, so the bytes that did arrive are still unlocked normally
    // and counted.
    if (result != AUDX_OK && result != AUDX_ERR_FILE_EOF) {
      target->unlock(p[0], p[1], l[0], l[1]);
      return result;
    }
    r = target->unlock(p[0], p[1], l[0], l[1]);
    if (r != AUDX_OK) return r;
    *total += got;
    offset += got;
    // A fill that succeeds with no bytes also ends the walk, which would otherwise repeat the same
    // piece forever.
    if (result == AUDX_ERR_FILE_EOF || got == 0) break;
    // Limited to what is left, so the unsigned count stops at 0 and cannot wrap round.
    bytes -= got < bytes ? got : bytes;
  }
  return result;
}

AUDX_RESULT Sample::read(unsigned int offset, unsigned int length, unsigned int* readSamples) {
  if (readSamples) *readSamples = 0;
  mPosition = offset;
  const bool compressed = (mMode & AUDX_CREATECOMPRESSEDSAMPLE) != 0;
  unsigned int byteOffset = offset, bytes = length;
  // For a compressed sample, offset and length are already bytes and pass unchanged.
  if (!compressed) {
    getBytesFromSamples(offset, &byteOffset, mChannels, mFormat, false);
    getBytesFromSamples(length, &bytes, mChannels, mFormat, false);
  }
  if (!mCodec) return AUDX_ERR_PLUGIN_MISSING;
  AUDX_CODEC_WAVEFORMAT wave{};
  AUDX_RESULT r = mCodec->mDescription.getwaveformat
                      ? mCodec->mDescription.getwaveformat(&mCodec->mState, mCodec->mSubSoundIndex, &wave)
                      : AUDX_ERR_FORMAT;
  if (r != AUDX_OK) return r;
  unsigned int block = (mMode & AUDX_CREATESTREAM) ? mCodec->mBlockSize : static_cast<unsigned int>(wave.blockalign);
  // Pieces of whole decoded blocks go straight from the decoder into the data.
  if (!(mMode & AUDX_CREATESTREAM) && !compressed && mCodec->mDecodeUnit && mCodec->mDecodeUnit <= kScratchBytes)
    block = mCodec->mDecodeUnit;
  // The largest multiple of the block that fits the scratch, so no piece ends inside a block: a
  // block of 4608 gives 13824. A block of 0 gives the full 16384.
  unsigned int chunk = block ? kScratchBytes - kScratchBytes % block : kScratchBytes;
  // A block larger than the scratch leaves 0 above; taking the block itself then makes the next
  // test refuse the read.
  if (chunk == 0) chunk = block;
  if (chunk > kScratchBytes) return AUDX_ERR_INTERNAL;
  auto fromCodec = [this](void* at, unsigned int n, unsigned int* got) { return readData(at, n, got); };
  unsigned int total = 0;
  r = _walk(this, byteOffset, bytes, chunk, fromCodec, &total);
  // Set after a failure or end of file as well, so the caller learns how much arrived before it.
  if (readSamples) {
    if (compressed)
      *readSamples = total;
    else
      getSamplesFromBytes(total, readSamples, mChannels, mFormat);
  }
  return r;
}

AUDX_RESULT Sample::clear(unsigned int offset, unsigned int length) {
  unsigned int byteOffset = 0, bytes = 0, total = 0;
  getBytesFromSamples(offset, &byteOffset, mChannels, mFormat, false);
  getBytesFromSamples(length, &bytes, mChannels, mFormat, false);
  // Reports every byte as filled, which keeps the walk going until the range is used up.
  auto zero = [](void* at, unsigned int n, unsigned int* got) {
    std::memset(at, 0, n);
    *got = n;
    return AUDX_OK;
  };
  // A clear that wraps the end goes on from the start through the second part.
  return _walk(this, byteOffset, bytes, kScratchBytes, zero, &total);
}

// ---------------------------------------------------------------------------
// Settings that reach every sub-sample.

#define AUDX_SAMPLE_FORWARD(call)                                          \
  AUDX_RESULT r = SoundI::call;                                            \
  if (r != AUDX_OK) return r;                                              \
  for (int i = 0; i < mNumSubSamples; ++i)                                 \
    if (mSubSample[i]) mSubSample[i]->call;                                \
  return AUDX_OK

// The setters below apply the setting to the sample itself first; if it is refused there, no part
// is touched. What the parts return is not passed on.
AUDX_RESULT Sample::setDefaults(float frequency, float volume, float pan, int priority) {
  AUDX_SAMPLE_FORWARD(setDefaults(frequency, volume, pan, priority));
}
AUDX_RESULT Sample::setVariations(float frequency, float volume, float pan) {
  AUDX_SAMPLE_FORWARD(setVariations(frequency, volume, pan));
}
AUDX_RESULT Sample::set3DMinMaxDistance(float min, float max) { AUDX_SAMPLE_FORWARD(set3DMinMaxDistance(min, max)); }
AUDX_RESULT Sample::set3DConeSettings(float inside, float outside, float outsideVolume) {
  AUDX_SAMPLE_FORWARD(set3DConeSettings(inside, outside, outsideVolume));
}
AUDX_RESULT Sample::setLoopCount(int count) { AUDX_SAMPLE_FORWARD(setLoopCount(count)); }
AUDX_RESULT Sample::setLoopPoints(unsigned int start, unsigned int startUnit, unsigned int end, unsigned int endUnit) {
  AUDX_SAMPLE_FORWARD(setLoopPoints(start, startUnit, end, endUnit));
}
// The call on each part is virtual, so a software part also redoes its loop-end copy for the new
// mode.
AUDX_RESULT Sample::setMode(unsigned int mode) { AUDX_SAMPLE_FORWARD(setMode(mode)); }

#undef AUDX_SAMPLE_FORWARD

AUDX_RESULT Sample::release(bool freeThis) {
  if (mFlags & FLAG_RELEASED) return AUDX_ERR_INVALID_HANDLE;
  Sound_WaitSettled(this);
  // Channels playing the sample or its parts stop (each under the mixer's
  // section, so no mix is under way on them) before any memory goes.
  if (mSystem) mSystem->stopSound(this);
  // The scratch is shared through the system, so it is handed back there and not freed here.
  if (mSystem && mInterleave) {
    mSystem->releaseInterleaveScratch();
    mInterleave = nullptr;
  }
  // Goes through all 16 slots whatever the count says, by reference so that each slot itself is
  // cleared.
  for (Sample*& sub : mSubSample) {
    if (!sub) continue;
    // Cleared first, so the part's own release has no codec to reach through this pointer.
    sub->mCodec = nullptr;
    sub->release(true);
    sub = nullptr;
  }
  mNumSubSamples = 0;
  return SoundI::release(freeThis);
}

// ---------------------------------------------------------------------------
// The software sample.

AUDX_RESULT SampleSoftware::lockInternal(unsigned int offset, unsigned int length, void** ptr1, void** ptr2,
                                         unsigned int* len1, unsigned int* len2) {
  // Block formats are measured by their stored byte size; PCM formats get it from the sample count
  // below.
  unsigned int total = mLengthBytes;
  if (mFormat >= AUDX_SOUND_FORMAT_PCM8 && mFormat <= AUDX_SOUND_FORMAT_PCMFLOAT) {
    getBytesFromSamples(mLength, &total, mChannels, mFormat, true);
    // A view over any of the loop-end copy sees (and may write) the data
    // under it: the copy is undone first, and the unlock saves what the
    // view leaves there before copying again.
    if (mPatchedOffset) {
      // Worked in 64 bits so the sums cannot overflow. With a 16-byte copy at 1000, a view of 900
      // to 1008 overlaps it. In 4000 bytes of data, a view of 1200 from 3900 wraps on to byte 1100
      // and overlaps it too.
      const unsigned long long from = offset, to = from + length, patch = mPatchedOffset;
      const bool overlaps = from < patch + mGuardBytes && to > patch;
      const bool wrapOverlaps = to > total && to - total > patch;
      if (overlaps || wrapOverlaps) restoreLoopPointData();
    }
  }
  // A view may wrap once at most, hence the limit on length. The outputs are cleared so that a
  // caller ignoring the result, as _interleave does, finds a null pointer.
  if (!mData || offset >= total || length > total) {
    if (ptr1) *ptr1 = nullptr;
    if (ptr2) *ptr2 = nullptr;
    if (len1) *len1 = 0;
    if (len2) *len2 = 0;
    return AUDX_ERR_INVALID_PARAM;
  }
  *ptr1 = mData + offset;
  // A view past the end comes in two parts: 300 bytes at 900 of 1000 are 100 bytes there and 200
  // from the start of the data.
  if (offset + length <= total) {
    *len1 = length;
    if (ptr2) *ptr2 = nullptr;
    if (len2) *len2 = 0;
  } else {
    *len1 = total - offset;
    if (ptr2) *ptr2 = mData;
    if (len2) *len2 = length - (total - offset);
  }
  return AUDX_OK;
}

// Done after every unlock, as the caller may have changed the loop start that the copy repeats, or
// the bytes the copy covers.
AUDX_RESULT SampleSoftware::unlockInternal(void*, void*, unsigned int, unsigned int) { return setLoopPointData(); }

// Only the pointer is kept. Release frees mAllocation alone, so memory given here stays the
// caller's.
AUDX_RESULT SampleSoftware::setBufferData(void* data) {
  mData = static_cast<unsigned char*>(data);
  return AUDX_OK;
}

// An mPatchedOffset of 0 means no copy stands, which makes a second call do nothing. Both callers
// check mData and mLoopSave before coming here.
void SampleSoftware::_restore() {
  if (!mPatchedOffset) return;
  std::memcpy(mData + mPatchedOffset, mLoopSave, mGuardBytes);
  mPatchedOffset = 0;
}

AUDX_RESULT SampleSoftware::restoreLoopPointData() {
  if (mFormat < AUDX_SOUND_FORMAT_PCM8 || mFormat > AUDX_SOUND_FORMAT_PCMFLOAT || !mLoopSave || !mData)
    return AUDX_OK;
  _restore();
  return AUDX_OK;
}

AUDX_RESULT SampleSoftware::setLoopPointData() {
  if (mFormat < AUDX_SOUND_FORMAT_PCM8 || mFormat > AUDX_SOUND_FORMAT_PCMFLOAT || !mLoopSave || !mData)
    return AUDX_OK;
  unsigned int start = 0, end = 0;
  // For mono 16-bit data, a loop of 50 samples from 100 gives start 200 and end 300. A normal loop
  // then repeats bytes 200 to 207 at 300 to 307, so reading on past the end meets the frames that
  // follow the jump back.
  getBytesFromSamples(mLoopStart, &start, mChannels, mFormat, true);
  getBytesFromSamples(mLoopStart + mLoopLength, &end, mChannels, mFormat, true);
  // Whatever copy stands is undone first, so the data under it is never lost
  // when one kind of loop follows another.
  _restore();
  // The caller's own memory has no guard frames after the data: a loop that
  // ends too near the data's end is left unpatched rather than written past it.
  if (!mAllocation && static_cast<unsigned long long>(end) + mGuardBytes > mLengthBytes) return AUDX_OK;
  if (mMode & AUDX_LOOP_BIDI) {
    // The bytes must be saved before the mirror overwrites them; they are the only record of the
    // real data there.
    std::memcpy(mLoopSave, mData + end, mGuardBytes);
    mPatchedOffset = end;
    // The loop's last frames mirrored frame by frame, each frame's channels
    // kept in their places.
    unsigned int frameBytes = 0;
    getBytesFromSamples(1, &frameBytes, mChannels, mFormat, true);
    const unsigned int frames = frameBytes ? mGuardBytes / frameBytes : 0;
    for (unsigned int f = 0; f < frames; ++f) {
      // With the loop end at frame 150, frames 150 to 153 become copies of 149, 148, 147 and 146.
      long long from = static_cast<long long>(end) - static_cast<long long>((f + 1) * frameBytes);
      // A loop ending fewer than 4 frames into the data runs out of frames to mirror, and the
      // first frame is repeated instead.
      if (from < 0) from = 0;
      std::memcpy(mData + end + f * frameBytes, mData + from, frameBytes);
    }
  } else if (mMode & AUDX_LOOP_NORMAL) {
    std::memcpy(mLoopSave, mData + end, mGuardBytes);
    mPatchedOffset = end;
    // In a loop shorter than the guard the source runs into the destination, so memcpy would not
    // do.
    std::memmove(mData + end, mData + start, mGuardBytes);
  }
  return AUDX_OK;
}

// The mode is stored first because setLoopPointData picks the kind of copy from mMode. A refused
// mode leaves the standing copy alone.
AUDX_RESULT SampleSoftware::setMode(unsigned int mode) {
  AUDX_RESULT r = Sample::setMode(mode);
  if (r != AUDX_OK) return r;
  return setLoopPointData();
}

AUDX_RESULT SampleSoftware::release(bool freeThis) {
  if (!mSystem) return AUDX_ERR_UNINITIALIZED;
  // Tested before anything is freed. The flag is not set here, because Sample::release makes the
  // same test and would turn back.
  if (mFlags & FLAG_RELEASED) return AUDX_ERR_INVALID_HANDLE;
  Sound_WaitSettled(this);
  // The mixer may be reading the data on its own thread: the channels
  // playing it stop first.
  mSystem->stopSound(this);
  // Null when the data is the caller's own memory, which is then left alone.
  if (mAllocation) {
    AUDX_Memory_FreeType(mAllocation, mAllocationType);
    mAllocation = nullptr;
  }
  // The inline area is part of the object and must not go to the allocator. Its 8 bytes hold 4
  // frames of mono 16-bit; stereo needs 16 and so a separate block.
  if (mLoopSave && mLoopSave != mLoopSaveInline) AUDX_Memory_Free(mLoopSave);
  // With both pointers null, the loop copy functions return early and a lock is refused during the
  // rest of the release.
  mLoopSave = nullptr;
  mData = nullptr;
  return Sample::release(freeThis);
}

}  // namespace AUDX
