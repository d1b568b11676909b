// The stream voice: keeps a stream's ring decoded ahead of the software voice
// that plays it round and round, and the stream's place, loop and end, which
// the ring's own position cannot tell. The system's stream thread refills
// every stream voice on the system's list every 10 ms (the update does it
// with init flag 0x1, and for the outputs that mix inside the update); a seek
// of a non-blocking stream is done on the background opening thread.
//
// Locks: each voice's refill lock is held across its refill and its seeks,
// so its decoder is used by one thread at a time and a slow source holds up
// no other stream's play, seek or stop; the system's stream lock guards the
// counters, so a position read never waits for a decode; the stream-list
// lock guards the list and the walks' marks on its voices. The software voice reads the
// ring no further than the refills have decoded: a refill that comes late
// leaves it silent where it stands, never replaying what it played.
#pragma once

#include <atomic>

#include "audx.h"
#include "audx_linkedlist.h"
#include "audx_os.h"

namespace AUDX {

class ChannelSoftware;
class Stream;
class SystemI;

class ChannelStream {
 public:
  explicit ChannelStream(ChannelSoftware* voice);
  ~ChannelStream();

  // Starts keeping `stream`'s ring of `ring` frames, full from the stream's
  // start, and joins the system's list of stream voices
  // (AUDX_ERR_MEMORY without a refill lock).
  AUDX_RESULT begin(SystemI* system, Stream* stream, unsigned int ring);
  // Leaves the list, cancels a file read under way (but for a non-blocking
  // stream stopped from the system's own thread, whose background seek may
  // read on) and waits for the voice's refill or seek; once this returns no
  // thread refills or seeks the voice.
  void end();
  // Whether the voice keeps a stream now.
  bool active() const { return mStream != nullptr; }

  // One refill: counts what the reader played since the last one, ends the
  // voice once the reader passed the stream's end, and decodes a fill at a
  // time into what the reader left. The voice's refill lock is held by the
  // caller (SystemI::updateStreams). AUDX_ERR_NOTREADY while a seek is pending.
  AUDX_RESULT updateStream();
  // The lock held across the voice's refill and its seeks.
  AUDX_OS_CRITICALSECTION* refillCrit() const { return mRefillCrit; }
  // Seeks to PCM `position`: a non-blocking stream's seek is handed to the
  // background thread (a second one while it is pending is
  // AUDX_ERR_NOTREADY); any other decodes the ring again from there, the
  // software voice paused and kept off the ring meanwhile. `fromAsync`: the
  // background thread's own call, with the refill lock held.
  AUDX_RESULT setPositionEx(unsigned int position, bool fromAsync);
  // The background thread's part of a handed-over seek: waits out nothing
  // itself (the thread waits for the update to hold off), seeks, and lets the
  // voice play on as its channel's pause says. A stream no longer played is
  // left as it is (OK).
  static AUDX_RESULT serveSeek(Stream* stream, unsigned int position, unsigned int unit);
  // Where in the sound the reader is (PCM).
  unsigned int position();
  // The same in `unit` (Stream::positionIn); no stream: AUDX_ERR_INVALID_PARAM.
  AUDX_RESULT getPosition(unsigned int* out, unsigned int unit);
  // The stream's loop, which the fills follow.
  AUDX_RESULT setLoopPoints(unsigned int start, unsigned int length);
  // The channel's loop mode, taken by the stream: looping, the fills go back
  // to the loop's start and the voice plays on; not looping, the voice ends
  // where the pass under way reaches the stream's end. A stream already
  // decoded to its end stays ended.
  AUDX_RESULT setLooping(bool loop);
  // The pause the channel asks for while a seek is pending: kept for the
  // seek's end. Whether one is pending.
  bool holdPause(bool paused);
  bool finished() const { return mFinished.load(std::memory_order_acquire); }
  unsigned int state() const { return mState.load(std::memory_order_acquire); }

  LinkedListNode mNode;
  // Under the system's stream-list lock: the pass of the walk that last
  // took the voice, and whether a walk is refilling it now.
  unsigned int mWalkPass = 0;
  bool mRefilling = false;

 private:
  // Where in the sound the reader is after `played` frames (stream lock held).
  unsigned int _positionOf(unsigned long long played) const;
  AUDX_RESULT _queueSeek(unsigned int position);
  // The seek itself, refill lock held: the ring decoded afresh from
  // `position` while the software voice reads none of it.
  AUDX_RESULT _seek(unsigned int position);
  // The counters of a ring decoded whole from the place `played` frames in.
  void _restartAt(unsigned long long played);
  // Whether the ring holds the stream decoded from `position` on and the
  // decoder stands right after it: before the voice starts, a seek there
  // (the play's own placing at its start) need not decode.
  bool _ringIsFrom(unsigned int position);
  // Adds `frames` to how far the software voice may read the ring.
  void _addReadable(unsigned int frames);

  ChannelSoftware* mVoice;
  AUDX_OS_CRITICALSECTION* mRefillCrit = nullptr;
  SystemI* mSystem = nullptr;
  Stream* mStream = nullptr;
  // Voice state bits of the stream voice (VOICE_SEEKPENDING).
  std::atomic<unsigned int> mState{0};
  std::atomic<bool> mFinished{false};
  std::atomic<bool> mPausedWanted{false};
  unsigned int mRing = 0;
  // Frames decoded ahead of the reader, where the next fill goes, frames
  // played since the start and the played count at which the stream's data
  // ends (~0: not known).
  unsigned int mAhead = 0;
  unsigned int mFillAt = 0;
  unsigned long long mPlayed = 0;
  unsigned long long mEnd = ~0ull;
  // The stream's data has all been decoded: later fills are silence.
  bool mDecoded = false;
  // The stream's loop when the play started (count -1 for endless): the
  // frames played map back into the sound through it.
  unsigned int mLoopStart = 0;
  unsigned int mLoopLength = 0;
  int mLoops = 0;
};

}  // namespace AUDX
