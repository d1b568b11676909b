// A sound decoded piece by piece into a small looping sample (its ring) while
// it plays: fills follow the loop region and sentences and pad with silence,
// positions are set through the codec, and the stream ends with flag 0x8.
#pragma once

#include "audx_sample.h"
#include "audx_soundi.h"

namespace AUDX {

class Stream : public SoundI {
 public:
  Stream() { mStreamNode.data = nullptr; }

  bool isStream() const override { return true; }
  // Its own size and its ring (unless it is its parent's), then the sound's count.
  AUDX_RESULT getMemoryUsedImpl(MemoryTracker* tracker) override;
  AUDX_RESULT release(bool freeThis = true) override;
  AUDX_RESULT setLoopCount(int count) override;
  using SoundI::getPosition;
  using SoundI::setPosition;

  // Decodes `length` PCM samples into the ring at PCM `offset` (wrapping at
  // its end); `filled` receives the samples decoded. What was not decoded is
  // silence. Returns OK, AUDX_ERR_FILE_EOF at the end, or a decode error.
  AUDX_RESULT fill(unsigned int offset, unsigned int length, unsigned int* filled, bool fromSentence);
  // Fills the whole ring from the current position.
  AUDX_RESULT flush();
  // Seeks the stream (PCM past the last playable sample: 38).
  AUDX_RESULT setPosition(unsigned int position, unsigned int unit);
  AUDX_RESULT getPosition(unsigned int* position, unsigned int unit);
  // `pcm`, a place in the stream, in `unit`: ms, PCM or PCM bytes; the
  // sentence units the same measured inside the sentence entry holding it,
  // or that entry's index or subsound index (AUDX_ERR_INVALID_PARAM without a
  // sentence); any other unit the stream's getPosition answers.
  AUDX_RESULT positionIn(unsigned int pcm, unsigned int unit, unsigned int* out);
  // Makes the shared subsound object stand for subsound `index` of the codec.
  AUDX_RESULT updateSubSound(int index);
  // The ring: its own, or its parent's for a subsound.
  Sample* ring() const;

  bool mStreamTracked = false;
  LinkedListNode mStreamNode;
  // The stream voice made for the stream by the channel layer (opaque here);
  // its current sentence entry and finished mark live on the stream.
  void* mStreamVoice = nullptr;
  int mSentenceEntry = 0;
  bool mVoiceFinished = false;
  Sample* mSample = nullptr;
  unsigned int mStreamPosition = 0;
  unsigned int mFillSize = 1;
  int mStreamLoopCount = -1;
  unsigned int mInitialPosition = 0;

 private:
  AUDX_RESULT _fillSentence(Sample* ring, unsigned int* offset, unsigned int* remaining, unsigned int* total);
  void _ended(Stream* source);
  Stream* _entrySource(int entry);
};

}  // namespace AUDX
