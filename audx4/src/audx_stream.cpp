// Streams: filling the ring from the codec along loops and sentences, the
// flush before playback, positions and release.
#include "audx_stream.h"

#include "audx_codec.h"
#include "audx_file.h"
#include "audx_memory.h"
#include "audx_os.h"
#include "audx_systemi.h"

namespace AUDX {

namespace {

// Decodes a sound piece by piece into a ring sample, following loops, subsounds and sentences, and
// keeps the positions in step. fill does the central work: without a sentence it decodes chunk by
// chunk itself, with one it hands over to _fillSentence, which calls fill on each entry's subsound
// with fromSentence set. That inner call leaves looping and end marks to the sentence. A subsound
// without its own ring decodes into its parent's, so the two share the ring's codec. A finished
// stream only gets silence from fill until setPosition or updateSubSound clears its mark. Results
// accepted by isFillEnd end a read normally; others abort the fill.
bool isFillEnd(AUDX_RESULT r) { return r == AUDX_OK || r == AUDX_ERR_FILE_EOF || r == AUDX_ERR_FILE_DISKEJECTED; }

}  // namespace

// Looks one level up and no further. The result is null when neither this stream nor a streaming
// parent has a ring, so callers have to check it.
Sample* Stream::ring() const {
  if (mSample) return mSample;
  const Stream* parent = mSubSoundParent && mSubSoundParent->isStream() ? static_cast<Stream*>(mSubSoundParent) : nullptr;
  return parent ? parent->mSample : nullptr;
}

// Puts the end on both the outer stream and the subsound that was decoded. Without subsounds the
// source is this stream itself and is marked once. The source's parent gets the mark too, so a
// subsound filled directly also finishes its parent.
void Stream::_ended(Stream* source) {
  if (source != this) {
    mPosition = mLength;
    mFlags |= FLAG_FINISHED;
  }
  source->mPosition = source->mLength;
  source->mFlags |= FLAG_FINISHED;
  if (source->mSubSoundParent) source->mSubSoundParent->mFlags |= FLAG_FINISHED;
}

// Null stands for an entry that cannot be decoded: out of range, without a subsound, or with one
// that is not a stream. _fillSentence skips such entries and setPosition counts them as length 0.
Stream* Stream::_entrySource(int entry) {
  if (!mSentence || entry < 0 || entry >= mSentenceCount || !mSubSound) return nullptr;
  int index = mSentence[entry].index;
  if (index < 0 || index >= mNumSubSounds || !mSubSound[index] || !mSubSound[index]->isStream()) return nullptr;
  return static_cast<Stream*>(mSubSound[index]);
}

AUDX_RESULT Stream::fill(unsigned int offset, unsigned int length, unsigned int* filled, bool fromSentence) {
  if (filled) *filled = 0;
  Sample* B = ring();
  if (!B || B->mLength == 0) return AUDX_ERR_INTERNAL;
  // Offsets past the end wrap: in a ring of 1000 samples, 1200 becomes 200.
  offset %= B->mLength;
  unsigned int remaining = length, total = 0;
  AUDX_RESULT result = AUDX_OK;
  // An inner call from _fillSentence must decode the subsound directly, so fromSentence keeps it
  // out of this branch.
  if (!(mFlags & FLAG_FINISHED) && mSentence && mSentenceCount > 0 && !fromSentence) {
    result = _fillSentence(B, &offset, &remaining, &total);
    if (!isFillEnd(result)) return result;
  } else if (!(mFlags & FLAG_FINISHED)) {
    // A loop pass that decodes nothing twice running (a truncated file whose
    // loop lies past its data) ends the fill instead of spinning.
    int emptyPasses = 0;
    while (remaining) {
      const bool looping = (mMode & AUDX_LOOP_NORMAL) && mStreamLoopCount != 0 && !fromSentence;
      Stream* src = this;
      if (mNumSubSounds > 0 && mSubSound) {
        int i = mSubSoundIndex >= 0 && mSubSoundIndex < mNumSubSounds ? mSubSoundIndex : 0;
        if (!mSubSound[i] || !mSubSound[i]->isStream()) break;
        src = static_cast<Stream*>(mSubSound[i]);
      }
      const bool lengthKnown = B->mCodec && (B->mCodec->mFlags & 0x1) && src->mLength != kLengthUnknown;
      // The last sample to decode, inclusive: loop start 100 with loop length 50 gives 149. The
      // sum is made in 64 bits so it cannot wrap. With an unknown length the limit is out of the
      // way and the codec's end of file stops the fill.
      unsigned long long end = looping ? static_cast<unsigned long long>(src->mLoopStart) + src->mLoopLength - 1
                               : lengthKnown ? (src->mLength ? src->mLength - 1ull : 0ull)
                                             : 0xFFFFFFFFull;
      // A chunk is cut by three limits: what is still wanted, the room before the ring wraps, and
      // the samples left up to the end. With 300 wanted, 100 before the wrap, position 140 and end
      // 149, it is 10 samples. Past the end the span is 0, so nothing is read and r stays at end
      // of file, which leads into the end handling below.
      unsigned int amount = remaining;
      if (amount > B->mLength - offset) amount = B->mLength - offset;
      unsigned long long span = src->mPosition > end ? 0 : end - src->mPosition + 1;
      if (amount > span) amount = static_cast<unsigned int>(span);
      unsigned int got = 0;
      AUDX_RESULT r = AUDX_ERR_FILE_EOF;
      if (amount) {
        r = B->read(offset, amount, &got);
        if (!isFillEnd(r)) return r;
        // A read that succeeds without samples would repeat forever, so the fill stops and the
        // rest becomes silence.
        if (r == AUDX_OK && got == 0) break;
      }
      result = r;
      total += got;
      remaining -= got < remaining ? got : remaining;
      offset = (offset + got) % B->mLength;
      unsigned int before = src->mPosition;
      src->mPosition += got;
      // mPosition is where decoding continues, while mStreamPosition keeps the start of the chunk
      // just decoded. getPosition reports the latter.
      src->mStreamPosition = before;
      emptyPasses = got ? 0 : emptyPasses + 1;
      if (src->mPosition > end || r == AUDX_ERR_FILE_EOF) {
        // Returns before the silence is written, because the next sentence entry goes on in the
        // ring right after the last decoded sample.
        if (fromSentence) {
          if (filled) *filled = total;
          return AUDX_ERR_FILE_EOF;
        }
        if (!looping || emptyPasses >= 2) {
          _ended(src);
          break;
        }
        src->mPosition = mLoopStart;
        if (mLength != kLengthUnknown) {
          int subsound = src == this ? (B->mCodec ? B->mCodec->mSubSoundIndex : 0) : src->mSubSoundIndex;
          AUDX_RESULT s = B->seek(subsound, mLoopStart);
          if (s != AUDX_OK) return s;
          src->mPosition = B->mPosition;
        }
        // A negative count is never lowered, so it loops without end. A count of 2 allows two
        // jumps back; then looping turns false and the next pass runs on to the end of the sound
        // instead of the loop end.
        if (mStreamLoopCount > 0) --mStreamLoopCount;
        if (mStreamLoopCount == 0) src->mLoopCount = mLoopCount = 0;
      } else if (got == 0) {
        break;
      }
    }
  }
  if (filled) *filled = total;
  // Whatever was not decoded is overwritten, or old samples left in the ring would be heard again.
  // A failed clear is reported only if decoding gave no result of its own to report.
  if (remaining) {
    AUDX_RESULT c = B->clear(offset, remaining);
    if (c != AUDX_OK && result == AUDX_OK) result = c;
  }
  return result;
}

AUDX_RESULT Stream::_fillSentence(Sample* B, unsigned int* offset, unsigned int* remaining, unsigned int* total) {
  int emptyEntries = 0;
  while (*remaining) {
    const bool looping = (mMode & AUDX_LOOP_NORMAL) && mStreamLoopCount != 0;
    // These limits count along the whole sentence, as mPosition does here, while each entry's
    // source counts from its own start.
    const unsigned long long end =
        looping ? static_cast<unsigned long long>(mLoopStart) + mLoopLength - 1 : (mLength ? mLength - 1ull : 0ull);
    Stream* src = _entrySource(mSentenceEntry);
    unsigned int got = 0;
    AUDX_RESULT r = AUDX_ERR_FILE_EOF;
    // The subsound writes into the same ring at the running offset. It can stop short at its own
    // end, and got then tells how far the offset moves before the next entry starts.
    if (src) r = src->fill(*offset, *remaining, &got, true);
    if (!isFillEnd(r)) return r;
    *total += got;
    *remaining -= got < *remaining ? got : *remaining;
    *offset = (*offset + got) % B->mLength;
    mPosition += got;
    emptyEntries = got ? 0 : emptyEntries + 1;
    if (mPosition > end) {
      if (!looping) {
        mPosition = mLength;
        mFlags |= FLAG_FINISHED;
        return AUDX_ERR_FILE_EOF;
      }
      // setPosition finds the entry that holds the loop start, switches the codec to it and clears
      // the finished marks, so decoding can go straight on.
      AUDX_RESULT s = setPosition(mLoopStart, AUDX_TIMEUNIT_PCM);
      if (s != AUDX_OK) return s;
      if (mStreamLoopCount > 0) --mStreamLoopCount;
      continue;
    }
    if (r != AUDX_ERR_FILE_EOF) continue;
    // The entry ended: on to the next one with a subsound.
    int next = mSentenceEntry + 1;
    while (next < mSentenceCount && !_entrySource(next)) ++next;
    if (next >= mSentenceCount) {
      // Ends a looping sentence that yields nothing. With 3 entries that are all empty, starting
      // from the first, the count is 3 at the first wrap, which is let through, and 6 at the
      // second, which ends the stream.
      if (!looping || emptyEntries > mSentenceCount) {
        mPosition = mLength;
        mFlags |= FLAG_FINISHED;
        return AUDX_ERR_FILE_EOF;
      }
      next = 0;
      mPosition = 0;
    }
    mSentenceEntry = next;
    Stream* n = _entrySource(next);
    // After a wrap the first entry may have no source. The next round then treats it as ended and
    // moves on.
    if (!n) continue;
    int index = mSentence[next].index;
    // One shared object can stand for several subsounds of the codec, so it has to take on this
    // entry's length and format before it is filled.
    if (n == mSubSoundShared) n->updateSubSound(index);
    // Reads go through the ring's codec, so it must be the one of the new entry before the codec
    // is set back to the start.
    if (n->mCodec) B->mCodec = n->mCodec;
    if (B->mCodec && B->mCodec->mDescription.setposition)
      B->mCodec->setPosition(n->mCodec == mCodec ? index : -1, 0, AUDX_TIMEUNIT_PCM);
    // The same subsound may appear in several entries. Without this reset a repeat would start at
    // its old end and, still marked finished, add no samples.
    n->mPosition = 0;
    n->mFlags &= ~FLAG_FINISHED;
  }
  return AUDX_OK;
}

AUDX_RESULT Stream::flush() {
  Sample* B = ring();
  if (!B) return AUDX_OK;
  unsigned int length = B->mLength;
  // A stream that fits its ring fills just its length; with subsounds the
  // one playing may be longer than the stream's own length, so all of it.
  if (!(mMode & AUDX_OPENUSER) && !mSentence && !mSubSound && mLength <= B->mLength && (B->mMode & AUDX_SOFTWARE))
    length = mLength;
  // For a sound of 3000 samples in a ring of 8000, 3000 are decoded here and the other 5000 are
  // cleared below.
  AUDX_RESULT r = fill(0, length, nullptr, false);
  // End of file is normal for a sound shorter than the request. Other results leave
  // FLAG_NOTFLUSHED set, so the stream still counts as not flushed.
  if (r != AUDX_OK && r != AUDX_ERR_FILE_EOF) return r;
  if (length < B->mLength) B->clear(length, B->mLength - length);
  mFlags &= ~FLAG_NOTFLUSHED;
  return AUDX_OK;
}

AUDX_RESULT Stream::setPosition(unsigned int position, unsigned int unit) {
  if (unit == AUDX_TIMEUNIT_PCM) {
    // Unless looping is switched off, the loop end is the limit: with loop start 100 and length
    // 50, position 149 is accepted and 150 refused. An unknown length skips the test.
    unsigned long long last = (mMode & AUDX_LOOP_OFF) ? mLength - 1ull : mLoopStart + mLoopLength - 1ull;
    if (mLength != kLengthUnknown && position > last) return AUDX_ERR_INVALID_POSITION;
  }
  // fill checks FLAG_FINISHED first, so a mark left from an earlier end would turn everything
  // after the seek into silence.
  mFlags &= ~(FLAG_FINISHED | FLAG_THREADFINISHED);
  if (mSubSoundParent) mSubSoundParent->mFlags &= ~(FLAG_FINISHED | FLAG_THREADFINISHED);
  File* file = mCodec ? mCodec->mFile : nullptr;
  // A file that cannot seek accepts only a move to 0 while the reported position is still 0, and
  // then nothing has to be done.
  if (file && !(file->flags() & File::FLAG_CANSEEK)) {
    if (position == 0 && mStreamPosition == 0) return AUDX_OK;
    return AUDX_ERR_FILE_COULDNOTSEEK;
  }
  AUDX_RESULT r = AUDX_OK;
  if (mSubSound && mNumSubSounds > 0 && mSentence && mSentenceCount > 0 && unit == AUDX_TIMEUNIT_PCM) {
    unsigned int start = 0;
    int entry = 0;
    for (; entry < mSentenceCount; ++entry) {
      // Walks the entries until one holds the position: with lengths 1000 and 500, position 1200
      // gives entry 1 and a seek to 200 inside it. An entry without a source has length 0 and so
      // is never chosen, which is why src below is not null.
      unsigned int len = _entrySource(entry) ? mSentence[entry].length : 0;
      if (position < start + len) break;
      start += len;
    }
    if (entry >= mSentenceCount) return AUDX_ERR_INVALID_PARAM;
    mSentenceEntry = entry;
    Stream* src = _entrySource(entry);
    Sample* B = ring();
    if (B && src->mCodec) B->mCodec = src->mCodec;
    if (src == mSubSoundShared) src->updateSubSound(mSentence[entry].index);
    r = src->setPosition(position - start, AUDX_TIMEUNIT_PCM);
  } else if (mSubSound && mNumSubSounds > 0) {
    int i = mSubSoundIndex >= 0 && mSubSoundIndex < mNumSubSounds ? mSubSoundIndex : 0;
    if (!mSubSound[i] || !mSubSound[i]->isStream()) return AUDX_ERR_INVALID_PARAM;
    r = static_cast<Stream*>(mSubSound[i])->setPosition(position, unit);
  } else if (mCodec && mCodec->mDescription.setposition) {
    int subsound = mSubSoundParent ? mSubSoundIndex : 0;
    r = mCodec->setPosition(subsound, position, unit);
    // The parent's fill picks its source by this index, so it must follow the subsound that was
    // sought.
    if (r == AUDX_OK && mSubSoundParent) mSubSoundParent->mSubSoundIndex = mSubSoundIndex;
  }
  Sample* B = ring();
  if (B && B->mSetPositionCallback) B->mSetPositionCallback(this, mSubSoundIndex, position, unit);
  unsigned int pcm = 0;
  // A unit that cannot be turned into PCM sets both positions to 0.
  if (!_toPCM(position, unit, &pcm)) pcm = 0;
  mPosition = mStreamPosition = pcm;
  return r;
}

AUDX_RESULT Stream::getPosition(unsigned int* position, unsigned int unit) {
  if (mOpenState != AUDX_OPENSTATE_READY && mOpenState != AUDX_OPENSTATE_SETPOSITION) return AUDX_ERR_NOTREADY;
  if (!position) return AUDX_ERR_INVALID_PARAM;
  if (unit == 0x10100000u) {
    *position = static_cast<unsigned int>(mSentenceEntry);
    return AUDX_OK;
  }
  // The stream's own position answers first; the codec is asked only for units that cannot be
  // worked out from PCM.
  if (_fromPCM(mStreamPosition, unit, position)) return AUDX_OK;
  if (mCodec && mCodec->mDescription.getposition)
    return mCodec->mDescription.getposition(&mCodec->mState, position, unit);
  return AUDX_ERR_FORMAT;
}

AUDX_RESULT Stream::positionIn(unsigned int pcm, unsigned int unit, unsigned int* out) {
  if (!out) return AUDX_ERR_INVALID_PARAM;
  unit &= ~0x10000000u;
  constexpr unsigned int kInEntry =
      AUDX_TIMEUNIT_SENTENCE_MS | AUDX_TIMEUNIT_SENTENCE_PCM | AUDX_TIMEUNIT_SENTENCE_PCMBYTES;
  const bool inEntry = unit == AUDX_TIMEUNIT_SENTENCE_MS || unit == AUDX_TIMEUNIT_SENTENCE_PCM ||
                       unit == AUDX_TIMEUNIT_SENTENCE_PCMBYTES;
  // Milliseconds in double precision: a float holds no more than 24 bits of
  // frames.
  auto inUnit = [this](unsigned int frames, unsigned int base, unsigned int* value) {
    if (base != AUDX_TIMEUNIT_MS) return _fromPCM(frames, base, value);
    *value = mDefaultFrequency > 0 ? static_cast<unsigned int>(static_cast<double>(frames) / mDefaultFrequency * 1000.0)
                                   : 0;
    return true;
  };
  if (!inEntry && unit != AUDX_TIMEUNIT_SENTENCE && unit != AUDX_TIMEUNIT_SENTENCE_SUBSOUND) {
    if (inUnit(pcm, unit, out)) return AUDX_OK;
    return getPosition(out, unit);
  }
  if (!mSentence || mSentenceCount <= 0 || !mSubSound) return AUDX_ERR_INVALID_PARAM;
  // Each entry's length is its subsound's, or the codec's for the subsound
  // the shared object stands for.
  int entry = 0;
  // The search stops at the last entry, so a place beyond the end counts as inside it. With
  // lengths 1000 and 500, pcm 1200 leaves the loop at entry 1 with 200 remaining.
  for (; entry < mSentenceCount - 1; ++entry) {
    const int index = mSentence[entry].index;
    const SoundI* sub = index >= 0 && index < mNumSubSounds ? mSubSound[index] : nullptr;
    unsigned int length = 0;
    // The shared object holds the length of one subsound at a time, so the codec is asked for the
    // length belonging to this index.
    if (sub && sub == mSubSoundShared && mCodec && mCodec->mDescription.getwaveformat) {
      AUDX_CODEC_WAVEFORMAT wave{};
      AUDX_RESULT r = mCodec->mDescription.getwaveformat(&mCodec->mState, index, &wave);
      if (r != AUDX_OK) return r;
      length = wave.lengthpcm;
    } else if (sub) {
      length = sub->mLength;
    }
    if (pcm < length) break;
    pcm -= length;
  }
  if (unit == AUDX_TIMEUNIT_SENTENCE) {
    *out = static_cast<unsigned int>(entry);
  } else if (unit == AUDX_TIMEUNIT_SENTENCE_SUBSOUND) {
    *out = static_cast<unsigned int>(mSentence[entry].index);
  } else {
    // The sentence units map onto MS, PCM and PCMBYTES (1, 2, 4).
    inUnit(pcm, (unit & kInEntry) >> 16, out);
  }
  return AUDX_OK;
}

AUDX_RESULT Stream::setLoopCount(int count) {
  if (mOpenState != AUDX_OPENSTATE_READY && mOpenState != AUDX_OPENSTATE_SETPOSITION) return AUDX_ERR_NOTREADY;
  AUDX_RESULT r = SoundI::setLoopCount(count);
  // fill counts this copy down, while the base class keeps its own; it changes only when the base
  // accepted the count.
  if (r == AUDX_OK) mStreamLoopCount = count;
  return r;
}

AUDX_RESULT Stream::updateSubSound(int index) {
  if (!mCodec || !mCodec->mDescription.getwaveformat) return AUDX_ERR_INTERNAL;
  AUDX_CODEC_WAVEFORMAT wave{};
  // The format is fetched before any field is changed, so a failure leaves the object describing
  // its previous subsound.
  AUDX_RESULT r = mCodec->mDescription.getwaveformat(&mCodec->mState, index, &wave);
  if (r != AUDX_OK) return r;
  mFlags &= ~(FLAG_PLAYING | FLAG_FINISHED | FLAG_THREADFINISHED);
  if (mSubSoundParent) mSubSoundParent->mFlags &= ~(FLAG_FINISHED | FLAG_THREADFINISHED);
  mVoiceFinished = false;
  mSubSoundIndex = index;
  if (mName) setNameBuffer(wave.name);
  mFormat = wave.format;
  mChannels = wave.channels;
  mDefaultFrequency = static_cast<float>(wave.frequency);
  mLength = wave.lengthpcm;
  mChannelMask = wave.channelmask;
  if (Sample* B = ring()) B->mChannelMask = wave.channelmask;
  // Loop points are set only for a known length above 0; otherwise the earlier ones stay.
  if (mLength && mLength != kLengthUnknown)
    setLoopPoints(static_cast<unsigned int>(wave.loopstart), AUDX_TIMEUNIT_PCM,
                  static_cast<unsigned int>(wave.loopend), AUDX_TIMEUNIT_PCM);
  return AUDX_OK;
}

AUDX_RESULT Stream::release(bool freeThis) {
  if (mFlags & FLAG_RELEASED) return AUDX_ERR_INVALID_HANDLE;
  Sound_WaitSettled(this);
  if (mSystem) mSystem->unlinkStream(this);
  // The ring pointer and the sharing test are taken before the base release, while mSample and the
  // parent are still in place.
  Sample* ownRing = mSample;
  const bool parentShares = mSubSoundParent && mSubSoundParent->isStream() &&
                            static_cast<Stream*>(mSubSoundParent)->mSample == mSample;
  // Subsounds sharing the ring see it still set and leave it to this stream.
  AUDX_RESULT r = SoundI::release(false);
  mSample = nullptr;
  // A ring shared with the parent belongs to the parent and must outlive this subsound.
  if (ownRing && !parentShares) {
    ownRing->mCodec = nullptr;  // the stream's codec, released with the stream
    for (Sample* sub : ownRing->mSubSample)
      if (sub) sub->mCodec = nullptr;
    ownRing->release(true);
  }
  if (freeThis) {
    // The object came from the library's allocator, so it is destroyed and freed by hand. No
    // member may be used after this; r is a local for that reason.
    this->~Stream();
    AUDX_Memory_Free(this);
  }
  return r;
}

}  // namespace AUDX
