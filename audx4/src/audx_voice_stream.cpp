// The stream voice: a stream's ring kept ahead of its reader by the stream
// thread, its place, loop and end, and its seeks (in the background for a
// non-blocking stream).
#include "audx_voice_stream.h"

#include "audx_asyncthread.h"
#include "audx_channeli.h"
#include "audx_codec.h"
#include "audx_dspi.h"
#include "audx_file.h"
#include "audx_sample.h"
#include "audx_stream.h"
#include "audx_systemi.h"
#include "audx_voice.h"

namespace AUDX {

ChannelStream::ChannelStream(ChannelSoftware* voice) : mVoice(voice) { mNode.data = this; }

ChannelStream::~ChannelStream() {
  end();
  if (mRefillCrit) AUDX_OS_CriticalSection_Free(mRefillCrit);
}

AUDX_RESULT ChannelStream::begin(SystemI* system, Stream* stream, unsigned int ring) {
  end();
  if (!mRefillCrit && AUDX_OS_CriticalSection_Create(&mRefillCrit) != AUDX_OK) return AUDX_ERR_MEMORY;
  {
    // A walk that took the voice before its last end may still come to it.
    CriticalSectionHold refill(mRefillCrit);
    mSystem = system;
    mStream = stream;
    stream->mStreamVoice = this;
    stream->mFlags &= ~(SoundI::FLAG_THREADFINISHED | SoundI::FLAG_SEEKHELD);
    mState = 0;
    mFinished = false;
    mPausedWanted = false;
    mRing = ring;
    _restartAt(0);
    mEnd = stream->mLength != SoundI::kLengthUnknown && !(stream->mMode & AUDX_LOOP_NORMAL) ? stream->mLength : ~0ull;
    const bool loops = (stream->mMode & AUDX_LOOP_NORMAL) && stream->mStreamLoopCount != 0 && stream->mLoopLength > 0;
    mLoopStart = stream->mLoopStart;
    mLoopLength = loops ? stream->mLoopLength : 0;
    mLoops = stream->mStreamLoopCount;
  }
  CriticalSectionHold list(system->streamListCrit());
  mNode.addBefore(&system->mStreamVoiceHead);
  return AUDX_OK;
}

void ChannelStream::end() {
  if (!mSystem) return;
  {
    // A walk refilling the voice now is waited for below.
    CriticalSectionHold list(mSystem->streamListCrit());
    mNode.removeNode();
  }
  mFinished = true;
  if (Stream* stream = mStream) {
    // A read under way gives up after its current device read, so the wait
    // below is short; a non-blocking stream's background seek stopped from
    // the system's own thread is left to read on (its seek ends by itself).
    uintptr_t self = 0;
    AUDX_OS_Thread_GetCurrentID(&self);
    const bool ownSeek = (stream->mMode & AUDX_NONBLOCKING) && self == mSystem->mMainThread;
    File* file = stream->mCodec ? stream->mCodec->mFile : nullptr;
    if (file && !ownSeek) {
      // The mixer stops reading the ring before the refill writing it is woken.
      mSystem->lockDSP();
      if (mVoice && mVoice->mWaveTable) mVoice->mWaveTable->setActive(false);
      mSystem->unlockDSP();
      file->cancel();
    }
  }
  // A refill or a seek under way ends before the voice lets go.
  CriticalSectionHold refill(mRefillCrit);
  if (mStream) {
    if (mStream->mStreamVoice == this) mStream->mStreamVoice = nullptr;
    mStream->mFlags |= SoundI::FLAG_THREADFINISHED;
  }
  mStream = nullptr;
  mState = 0;
  mSystem = nullptr;
}

void ChannelStream::_restartAt(unsigned long long played) {
  mAhead = mRing;
  mFillAt = 0;
  mPlayed = played;
  mDecoded = false;
}

bool ChannelStream::_ringIsFrom(unsigned int position) {
  Stream* stream = mStream;
  // Nothing decoded since the last seek or flush (nor a loop or subsound
  // change that the ring does not follow yet).
  if (stream->mFlags & SoundI::FLAG_NOTFLUSHED) return false;
  // The codec still stands on the subsound the stream plays: a sentence's
  // entry, or the stream's own subsound.
  if (const Codec* codec = stream->mCodec; codec && stream->mNumSubSounds > 0) {
    int index = stream->mSubSoundIndex;
    if (stream->mSentence && stream->mSentenceCount > 0) {
      const int entry = stream->mSentenceEntry >= 0 && stream->mSentenceEntry < stream->mSentenceCount
                            ? stream->mSentenceEntry
                            : 0;
      index = stream->mSentence[entry].index;
    }
    if (codec->mSubSoundIndex != index) return false;
  }
  CriticalSectionHold hold(mSystem->streamCrit());
  return position == mPlayed && mFillAt == 0 && mAhead == mRing;
}

void ChannelStream::_addReadable(unsigned int frames) {
  // Under the DSP lock: the frames are in the ring before the mixer may read
  // them. A seek handed to the background thread keeps the voice off the ring.
  mSystem->lockDSP();
  if (!(mState & VOICE_SEEKPENDING)) mVoice->mWaveTable->mReadable += static_cast<uint64_t>(frames) << 32;
  mSystem->unlockDSP();
}

AUDX_RESULT ChannelStream::updateStream() {
  Stream* stream = mStream;
  if (!stream || finished()) return AUDX_OK;
  if (stream->mOpenState != AUDX_OPENSTATE_READY) {
    // The background seek waits for this: the update holds off meanwhile.
    if (stream->mOpenState == AUDX_OPENSTATE_SETPOSITION) stream->mFlags |= SoundI::FLAG_SEEKHELD;
    return AUDX_ERR_NOTREADY;
  }
  stream->mFlags &= ~SoundI::FLAG_SEEKHELD;
  if (mState & VOICE_SEEKPENDING) return AUDX_ERR_NOTREADY;
  const unsigned int ring = mRing;
  DSPWaveTable* table = mVoice->mWaveTable;
  // What the reader may still read tells what it consumed: it never reads
  // past the refills, so no count of ring laps is needed.
  mSystem->lockDSP();
  const uint64_t readable = table->mReadable;
  mSystem->unlockDSP();
  AUDX_OS_CRITICALSECTION* crit = mSystem->streamCrit();
  unsigned int fillAt = 0, ahead = 0;
  {
    CriticalSectionHold hold(crit);
    const unsigned long long left = (readable + 0xFFFFFFFFull) >> 32;
    const unsigned int now = left < mAhead ? static_cast<unsigned int>(left) : mAhead;
    mPlayed += mAhead - now;
    mAhead = now;
    if (mPlayed >= mEnd) {
      // The reader passed the stream's end: the voice stops sounding and the
      // update stops its channel.
      table->setActive(false);
      mFinished.store(true, std::memory_order_release);
      stream->mFlags |= SoundI::FLAG_THREADFINISHED;
      return AUDX_OK;
    }
    fillAt = mFillAt;
    ahead = mAhead;
  }
  const unsigned int chunk = stream->mFillSize > 0 && stream->mFillSize <= ring / 2 ? stream->mFillSize : ring / 2;
  AUDX_RESULT result = AUDX_OK;
  while (ring - ahead >= chunk) {
    // Decoded without the stream lock into the ring's part the reader has
    // left and may not read until it is added below.
    unsigned int filled = 0;
    bool ended = false;
    if (!mDecoded) {
      AUDX_RESULT r = stream->fill(fillAt, chunk, &filled, false);
      if (r != AUDX_OK || filled < chunk) {
        ended = true;
        if (r != AUDX_ERR_FILE_EOF && r != AUDX_OK) result = r;
      }
    } else if (Sample* buffer = stream->ring()) {
      buffer->clear(fillAt, chunk);
    }
    // Decoded since the last seek: a seek to the start is no longer a no-op.
    stream->mFlags |= SoundI::FLAG_NOTFLUSHED;
    {
      CriticalSectionHold hold(crit);
      if (ended) {
        mDecoded = true;
        const unsigned long long end = mPlayed + mAhead + filled;
        if (end < mEnd) mEnd = end;
      }
      mFillAt = fillAt = (fillAt + chunk) % ring;
      mAhead = ahead = mAhead + chunk;
    }
    _addReadable(chunk);
  }
  return result;
}

AUDX_RESULT ChannelStream::setPositionEx(unsigned int position, bool fromAsync) {
  Stream* stream = mStream;
  if (!stream) return AUDX_ERR_INVALID_PARAM;
  if (!fromAsync && stream->mOpenState == AUDX_OPENSTATE_SETPOSITION) return AUDX_ERR_NOTREADY;
  if (!fromAsync && !(mVoice->mState & VOICE_PLAYING) && _ringIsFrom(position)) return AUDX_OK;
  if (!fromAsync && (stream->mMode & AUDX_NONBLOCKING) && stream->mAsyncRecord) return _queueSeek(position);
  if (fromAsync) return _seek(position);
  CriticalSectionHold refill(mRefillCrit);
  if (mStream != stream) return AUDX_ERR_INVALID_HANDLE;
  // Paused around the seek, and as it was after it.
  const bool paused = (mVoice->mState & VOICE_PAUSED) != 0;
  mVoice->setPaused(true);
  AUDX_RESULT r = _seek(position);
  mVoice->setPaused(paused);
  return r;
}

AUDX_RESULT ChannelStream::_seek(unsigned int position) {
  Stream* stream = mStream;
  DSPWaveTable* table = mVoice->mWaveTable;
  // The mixer reads none of the ring from here until it is decoded afresh.
  mSystem->lockDSP();
  const uint64_t readable = table->mReadable;
  table->mReadable = 0;
  mSystem->unlockDSP();
  AUDX_RESULT r = stream->setPosition(position, AUDX_TIMEUNIT_PCM);
  if (r != AUDX_OK) {
    // The decoder stayed where it was, and so did the ring.
    mSystem->lockDSP();
    table->mReadable = readable;
    mSystem->unlockDSP();
    return r;
  }
  r = stream->flush();
  {
    CriticalSectionHold hold(mSystem->streamCrit());
    _restartAt(position);
    if (mEnd != ~0ull) mEnd = stream->mLength;
    if (r != AUDX_OK) {
      // A decode fault ends the stream for good, silent where it is.
      stream->mOpenState = AUDX_OPENSTATE_ERROR;
      if (stream->mAsyncRecord) stream->mAsyncRecord->result = r;
      mFinished.store(true, std::memory_order_release);
      return r;
    }
  }
  mSystem->lockDSP();
  r = table->setPendingPosition(0);
  table->mReadable = static_cast<uint64_t>(mRing) << 32;
  mSystem->unlockDSP();
  return r;
}

AUDX_RESULT ChannelStream::_queueSeek(unsigned int position) {
  Stream* stream = mStream;
  // Silent until the background thread has decoded the ring from the new
  // place; the channel's pause is kept for then.
  mPausedWanted = (mVoice->mState & VOICE_PAUSED) != 0;
  mState |= VOICE_SEEKPENDING;
  mVoice->mHead->setActive(false);
  // The ring is left alone: the background seek decodes it afresh under
  // the refill lock, and until then the mixer reads none of it.
  mSystem->lockDSP();
  const uint64_t readable = mVoice->mWaveTable->mReadable;
  mVoice->mWaveTable->mReadable = 0;
  mSystem->unlockDSP();
  AsyncThread* thread = nullptr;
  AUDX_RESULT r = AsyncThread::getAsyncThread(stream, &thread);
  if (r != AUDX_OK) {
    mSystem->lockDSP();
    mVoice->mWaveTable->mReadable = readable;
    mState &= ~VOICE_SEEKPENDING;
    mSystem->unlockDSP();
    mVoice->mHead->setActive(!mPausedWanted);
    return r;
  }
  {
    CriticalSectionHold t(thread->mCrit);
    stream->mFlags &= ~SoundI::FLAG_SEEKHELD;
    stream->mAsyncRecord->positionTarget = position;
    stream->mAsyncRecord->positionUnit = AUDX_TIMEUNIT_PCM;
    stream->mOpenState = AUDX_OPENSTATE_SETPOSITION;
    if (stream->mSubSoundParent) stream->mSubSoundParent->mOpenState = AUDX_OPENSTATE_SETPOSITION;
  }
  return thread->queue(stream);
}

AUDX_RESULT ChannelStream::serveSeek(Stream* stream, unsigned int position, unsigned int unit) {
  if (!stream->mSystem) return AUDX_OK;
  // The voice's refill lock is taken, then the voice is checked to be still
  // this stream's: a stop in between lets go of it.
  ChannelStream* voice = static_cast<ChannelStream*>(stream->mStreamVoice);
  if (!voice || !voice->mRefillCrit) return AUDX_OK;
  CriticalSectionHold refill(voice->mRefillCrit);
  if (voice->mStream != stream) return AUDX_OK;
  unsigned long long pcm = position;
  AUDX_RESULT r = unit == AUDX_TIMEUNIT_PCM ? AUDX_OK : ChannelReal::toPCM(stream, position, unit, &pcm);
  if (r == AUDX_OK) r = voice->setPositionEx(static_cast<unsigned int>(pcm), true);
  if (r == AUDX_ERR_INVALID_HANDLE) r = AUDX_OK;
  // With holdPause's look at the pending mark: a pause asked for as the seek
  // ends is either kept for here or made by its caller after this.
  CriticalSectionHold hold(stream->mSystem->streamCrit());
  voice->mState &= ~VOICE_SEEKPENDING;
  voice->mVoice->mHead->setActive(!voice->mPausedWanted);
  return r;
}

bool ChannelStream::holdPause(bool paused) {
  CriticalSectionHold hold(mSystem ? mSystem->streamCrit() : nullptr);
  if (!(mState & VOICE_SEEKPENDING)) return false;
  mPausedWanted = paused;
  return true;
}

unsigned int ChannelStream::position() {
  CriticalSectionHold hold(mSystem ? mSystem->streamCrit() : nullptr);
  return _positionOf(mPlayed);
}

AUDX_RESULT ChannelStream::getPosition(unsigned int* out, unsigned int unit) {
  Stream* stream = mStream;
  if (!out || !stream) return AUDX_ERR_INVALID_PARAM;
  return stream->positionIn(position(), unit, out);
}

unsigned int ChannelStream::_positionOf(unsigned long long played) const {
  const unsigned long long start = mLoopStart, length = mLoopLength;
  if (length == 0 || played < start + length) return static_cast<unsigned int>(played);
  // Each pass through the loop end goes back to its start; once a counted
  // loop has run out the reader goes on past it.
  const unsigned long long wraps = (played - start) / length;
  if (mLoops >= 0 && wraps > static_cast<unsigned long long>(mLoops))
    return static_cast<unsigned int>(played - static_cast<unsigned long long>(mLoops) * length);
  return static_cast<unsigned int>(start + (played - start) % length);
}

AUDX_RESULT ChannelStream::setLoopPoints(unsigned int start, unsigned int length) {
  Stream* stream = mStream;
  if (!stream) return AUDX_ERR_INVALID_PARAM;
  CriticalSectionHold refill(mRefillCrit);
  AUDX_RESULT r = stream->setLoopPoints(start, AUDX_TIMEUNIT_PCM, start + length - 1, AUDX_TIMEUNIT_PCM);
  if (r != AUDX_OK) return r;
  CriticalSectionHold hold(mSystem->streamCrit());
  mLoopStart = stream->mLoopStart;
  if (mLoopLength) mLoopLength = stream->mLoopLength;
  return AUDX_OK;
}


AUDX_RESULT ChannelStream::setLooping(bool loop) {
  Stream* stream = mStream;
  if (!stream) return AUDX_ERR_INVALID_PARAM;
  // The decoder is not in use while its mode changes.
  CriticalSectionHold refill(mRefillCrit);
  constexpr unsigned int kLoop = AUDX_LOOP_OFF | AUDX_LOOP_NORMAL | AUDX_LOOP_BIDI;
  stream->mMode = (stream->mMode & ~kLoop) | (loop ? AUDX_LOOP_NORMAL : AUDX_LOOP_OFF);
  CriticalSectionHold hold(mSystem->streamCrit());
  if (mDecoded) return AUDX_OK;
  if (loop) {
    mEnd = ~0ull;
    mLoopStart = stream->mLoopStart;
    mLoopLength = stream->mStreamLoopCount != 0 && stream->mLoopLength > 0 ? stream->mLoopLength : 0;
    mLoops = stream->mStreamLoopCount;
    return AUDX_OK;
  }
  // The passes already made stay counted, so positions keep mapping into
  // the sound; the pass under way is the last.
  unsigned long long wraps = 0;
  if (mLoopLength && mPlayed >= static_cast<unsigned long long>(mLoopStart) + mLoopLength)
    wraps = (mPlayed - mLoopStart) / mLoopLength;
  if (mLoops >= 0 && wraps > static_cast<unsigned long long>(mLoops)) wraps = static_cast<unsigned long long>(mLoops);
  mLoops = static_cast<int>(wraps);
  if (stream->mLength != SoundI::kLengthUnknown) {
    const unsigned long long at = _positionOf(mPlayed);
    const unsigned long long end = mPlayed + (stream->mLength > at ? stream->mLength - at : 0);
    if (end < mEnd) mEnd = end;
  }
  return AUDX_OK;
}

}  // namespace AUDX
