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

ChannelStream::~ChannelStream() { end(); }

void ChannelStream::begin(SystemI* system, Stream* stream, unsigned int ring) {
  end();
  mSystem = system;
  {
    CriticalSectionHold update(system->streamUpdateCrit());
    mStream = stream;
    stream->mStreamVoice = this;
    stream->mFlags &= ~(SoundI::FLAG_THREADFINISHED | SoundI::FLAG_SEEKHELD);
  }
  mState = 0;
  mFinished = false;
  mPausedWanted = false;
  mRing = ring;
  mAhead = ring;
  mFillAt = 0;
  mLast = 0;
  mPlayed = 0;
  mDecoded = false;
  mEnd = stream->mLength != SoundI::kLengthUnknown && !(stream->mMode & AUDX_LOOP_NORMAL) ? stream->mLength : ~0ull;
  const bool loops = (stream->mMode & AUDX_LOOP_NORMAL) && stream->mStreamLoopCount != 0 && stream->mLoopLength > 0;
  mLoopStart = stream->mLoopStart;
  mLoopLength = loops ? stream->mLoopLength : 0;
  mLoops = stream->mStreamLoopCount;
  CriticalSectionHold list(system->streamListCrit());
  mNode.addBefore(&system->mStreamVoiceHead);
}

void ChannelStream::end() {
  if (!mSystem) return;
  {
    // A walk standing here goes on from the next voice.
    CriticalSectionHold list(mSystem->streamListCrit());
    if (mSystem->mStreamVoiceNext == &mNode) mSystem->mStreamVoiceNext = mNode.next;
    mNode.removeNode();
  }
  // A refill or a background seek under way ends before the voice lets go;
  // one waiting on its file's device is woken first, once the mixer has
  // stopped reading the ring it writes.
  if (mStream && mStream->mCodec && mStream->mCodec->mFile) {
    mSystem->lockDSP();
    if (mVoice && mVoice->mWaveTable) mVoice->mWaveTable->setActive(false);
    mSystem->unlockDSP();
    mStream->mCodec->mFile->cancel();
  }
  CriticalSectionHold update(mSystem->streamUpdateCrit());
  if (mStream) {
    if (mStream->mStreamVoice == this) mStream->mStreamVoice = nullptr;
    mStream->mFlags |= SoundI::FLAG_THREADFINISHED;
  }
  mStream = nullptr;
  mFinished = true;
  mState = 0;
  mSystem = nullptr;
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
  const unsigned int ring = mRing;
  DSPWaveTable* table = mVoice->mWaveTable;
  // The mixer is kept out while the reader's place is read, and again after
  // the fill, so the decoded frames are there before it reads them.
  mSystem->lockDSP();
  const unsigned int pos = static_cast<unsigned int>(table->mPosition >> 32) % ring;
  mSystem->unlockDSP();
  AUDX_OS_CRITICALSECTION* crit = mSystem->streamCrit();
  unsigned int fillAt = 0, ahead = 0;
  {
    CriticalSectionHold hold(crit);
    unsigned int moved = (pos + ring - mLast) % ring;
    if (moved > mAhead) moved = mAhead;
    mLast = pos;
    mPlayed += moved;
    mAhead -= moved;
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
    // Decoded without the stream lock: only this refill writes the ring's
    // part behind the reader.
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
    CriticalSectionHold hold(crit);
    if (ended) {
      mDecoded = true;
      const unsigned long long end = mPlayed + mAhead + filled;
      if (end < mEnd) mEnd = end;
    }
    mFillAt = fillAt = (fillAt + chunk) % ring;
    mAhead = ahead = mAhead + chunk;
  }
  mSystem->lockDSP();
  mSystem->unlockDSP();
  return result;
}

AUDX_RESULT ChannelStream::setPositionEx(unsigned int position, bool fromAsync) {
  Stream* stream = mStream;
  if (!stream) return AUDX_ERR_INVALID_PARAM;
  if (!fromAsync && stream->mOpenState == AUDX_OPENSTATE_SETPOSITION) return AUDX_ERR_NOTREADY;
  if (!fromAsync && !(mVoice->mState & VOICE_PLAYING)) {
    // Before the voice starts, a seek to where its full ring begins changes
    // nothing (the play's own placing at its start).
    CriticalSectionHold hold(mSystem->streamCrit());
    if (position == mPlayed && mFillAt == 0 && mLast == 0 && mAhead == mRing) return AUDX_OK;
  }
  if (!fromAsync && (stream->mMode & AUDX_NONBLOCKING) && stream->mAsyncRecord) return _queueSeek(position);
  CriticalSectionHold update(fromAsync ? nullptr : mSystem->streamUpdateCrit());
  AUDX_RESULT r = stream->setPosition(position, AUDX_TIMEUNIT_PCM);
  if (r == AUDX_OK) r = stream->flush();
  if (r != AUDX_OK) return r;
  {
    CriticalSectionHold hold(mSystem->streamCrit());
    mAhead = mRing;
    mFillAt = mLast = 0;
    mPlayed = position;
    mDecoded = false;
    if (mEnd != ~0ull) mEnd = stream->mLength;
  }
  mSystem->lockDSP();
  r = mVoice->mWaveTable->setPendingPosition(0);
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
  if (Sample* ring = stream->ring()) {
    mSystem->lockDSP();
    ring->clear(0, mRing);
    mSystem->unlockDSP();
  }
  AsyncThread* thread = nullptr;
  AUDX_RESULT r = AsyncThread::getAsyncThread(stream, &thread);
  if (r != AUDX_OK) {
    mState &= ~VOICE_SEEKPENDING;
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
  SystemI* system = stream->mSystem;
  if (!system) return AUDX_OK;
  CriticalSectionHold update(system->streamUpdateCrit());
  ChannelStream* voice = static_cast<ChannelStream*>(stream->mStreamVoice);
  if (!voice || voice->mStream != stream) return AUDX_OK;
  unsigned long long pcm = position;
  AUDX_RESULT r = unit == AUDX_TIMEUNIT_PCM ? AUDX_OK : ChannelReal::toPCM(stream, position, unit, &pcm);
  if (r == AUDX_OK) r = voice->setPositionEx(static_cast<unsigned int>(pcm), true);
  if (r == AUDX_ERR_INVALID_HANDLE) r = AUDX_OK;
  // With holdPause's look at the pending mark: a pause asked for as the seek
  // ends is either kept for here or made by its caller after this.
  CriticalSectionHold hold(system->streamCrit());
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
  CriticalSectionHold update(mSystem->streamUpdateCrit());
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
  CriticalSectionHold update(mSystem->streamUpdateCrit());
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
