// The codec base: block-buffered reads, positions and lengths in every unit,
// tags and memory accounting between the core and a reader.
#include "audx_codec.h"

#include <cstdint>
#include <cstring>

#include "audx_file.h"
#include "audx_memory.h"
#include "audx_metadata.h"
#include "audx_soundi.h"

namespace AUDX {

namespace {

// Bits of one sample of a PCM format (0 for others).
unsigned int bitsOf(AUDX_SOUND_FORMAT format) {
  switch (format) {
    case AUDX_SOUND_FORMAT_PCM8: return 8;
    case AUDX_SOUND_FORMAT_PCM16: return 16;
    case AUDX_SOUND_FORMAT_PCM24: return 24;
    case AUDX_SOUND_FORMAT_PCM32:
    case AUDX_SOUND_FORMAT_PCMFLOAT: return 32;
    default: return 0;
  }
}

}  // namespace

// The product is formed in 64 bits before the cast back. PCM goes through bits per sample: 100
// samples of stereo PCM16 give 100 * 16 / 8 * 2 = 400 bytes. On an error return *bytes is left as
// it was.
AUDX_RESULT Codec_SamplesToBytes(unsigned int samples, int channels, AUDX_SOUND_FORMAT format, unsigned int* bytes) {
  if (!bytes || channels <= 0) return AUDX_ERR_INVALID_PARAM;
  unsigned long long b;
  // ADPCM counts in whole blocks, so the division comes first and drops a partial block: 100
  // samples in stereo are one block per channel, 1 * 36 * 2 = 72 bytes.
  if (format == kSoundFormatIMAADPCM)
    b = static_cast<unsigned long long>(samples) / 64 * 36 * static_cast<unsigned int>(channels);
  else if (unsigned int bits = bitsOf(format))
    b = static_cast<unsigned long long>(samples) * bits / 8 * static_cast<unsigned int>(channels);
  else
    return AUDX_ERR_FORMAT;
  *bytes = static_cast<unsigned int>(b);
  return AUDX_OK;
}

// The channel check also guards the divisions below against zero. The input is taken by value, so
// setPosition can pass one variable as both input and result.
AUDX_RESULT Codec_BytesToSamples(unsigned int bytes, int channels, AUDX_SOUND_FORMAT format, unsigned int* samples) {
  if (!samples || channels <= 0) return AUDX_ERR_INVALID_PARAM;
  unsigned long long s;
  // A block here spans all channels, and bytes short of one are dropped: 100 bytes in stereo are
  // 100 / 72 = 1 block, so 64 samples.
  if (format == kSoundFormatIMAADPCM)
    s = static_cast<unsigned long long>(bytes) / (36u * static_cast<unsigned int>(channels)) * 64;
  else if (unsigned int bits = bitsOf(format))
    s = static_cast<unsigned long long>(bytes) * 8 / bits / static_cast<unsigned int>(channels);
  else
    return AUDX_ERR_FORMAT;
  *samples = static_cast<unsigned int>(s);
  return AUDX_OK;
}

// The callbacks get only the state record, so it points back to its codec; through it a reader
// reaches the file, the data offset and the subsound count.
Codec::Codec() {
  mFlags = 0x1;
  mState.codec = this;
}

// The close callback runs first, while the file and the reader's own data still exist. The base
// release comes last because it ends the object, so no member may be touched after it.
AUDX_RESULT Codec::release() {
  if (mDescription.close) mDescription.close(&mState);
  if (mFile) {
    mFile->release();
    mFile = nullptr;
  }
  if (mPCMBuffer) {
    AUDX_Memory_Free(mPCMBuffer);
    mPCMBuffer = nullptr;
  }
  if (mMetadata) {
    mMetadata->release();
    mMetadata = nullptr;
  }
  return Plugin::release();
}

AUDX_RESULT Codec::defaultGetWaveFormat(AUDX_CODEC_STATE* state, int index, AUDX_CODEC_WAVEFORMAT* waveformat) {
  if (!state || !waveformat) return AUDX_ERR_INVALID_PARAM;
  if (!state->waveformat) return AUDX_ERR_INTERNAL;
  // A count of 0 means a single sound without subsounds, for which only index 0 is valid; a count
  // of 3 accepts 0 to 2. The record array must hold that many entries.
  int count = state->codec ? state->codec->mNumSubSounds : 0;
  if (index < 0 || (count == 0 && index > 0) || (count > 0 && index >= count)) return AUDX_ERR_INVALID_PARAM;
  std::memcpy(waveformat, state->waveformat + index, sizeof(AUDX_CODEC_WAVEFORMAT));
  return AUDX_OK;
}

// A request for 0 bytes still allocates one, so that null means only a failed allocation; the
// length stays 0 and read then bypasses the buffer.
AUDX_RESULT Codec::allocBlockBuffer(unsigned int bytes) {
  if (mPCMBuffer) AUDX_Memory_Free(mPCMBuffer);
  // Written by the decoder before any of it is read: not cleared.
  mPCMBuffer = static_cast<unsigned char*>(AUDX_Memory_Alloc(bytes ? bytes : 1));
  mPCMBufferLength = mPCMBuffer ? bytes : 0;
  mPCMBufferOffset = 0;
  mPCMBufferFilledBytes = 0;
  return mPCMBuffer ? AUDX_OK : AUDX_ERR_MEMORY;
}

// Without a block buffer the request goes straight to the reader. With one, each pass either
// decodes whole units into the caller's memory or copies from the buffer, refilling it when its
// offset is 0. The byte count is reported on errors too, so a caller may get data and an error
// together.
AUDX_RESULT Codec::read(void* buffer, unsigned int size, unsigned int* read) {
  if (read) *read = 0;
  if (!buffer || !mDescription.read) return AUDX_ERR_INVALID_PARAM;
  AUDX_RESULT r = AUDX_OK;
  unsigned int done = 0;
  if (!mPCMBuffer || !mPCMBufferLength) {
    r = mDescription.read(&mState, buffer, size, &done);
  } else {
    unsigned char* out = static_cast<unsigned char*>(buffer);
    while (done < size) {
      // (The decoders write whole 16-bit samples: the caller's place must be
      // aligned for them.)
      if (mPCMBufferOffset == 0 && mDecodeUnit && size - done >= mDecodeUnit &&
          reinterpret_cast<uintptr_t>(out + done) % alignof(short) == 0) {
        // The request is capped at the buffer's length and rounded down to whole units: with 10000
        // bytes wanted, a 4096-byte buffer and a unit of 1152, it asks for 4096 - 640 = 3456.
        const unsigned int most = size - done < mPCMBufferLength ? size - done : mPCMBufferLength;
        unsigned int filled = 0;
        r = mDescription.read(&mState, out + done, most - most % mDecodeUnit, &filled);
        done += filled < most ? filled : most;
        getMetadataFromFile();
        // A decode that succeeds with no bytes must also end the loop, since nothing would advance
        // and it would repeat forever.
        if (r != AUDX_OK || filled == 0) break;
        continue;
      }
      if (mPCMBufferOffset == 0) {
        // Less than a block is wanted: a codec that takes any number of
        // blocks decodes one, so the rest of the read goes direct again.
        unsigned int filled = 0;
        r = mDescription.read(&mState, mPCMBuffer, mDecodeUnit ? mDecodeUnit : mPCMBufferLength, &filled);
        mPCMBufferFilledBytes = filled < mPCMBufferLength ? filled : mPCMBufferLength;
        getMetadataFromFile();
        // An error that still brought bytes does not stop here: those bytes are copied first, and
        // the check at the loop's end then returns the error.
        if (r != AUDX_OK && mPCMBufferFilledBytes == 0) break;
      }
      unsigned int left = mPCMBufferFilledBytes > mPCMBufferOffset ? mPCMBufferFilledBytes - mPCMBufferOffset : 0;
      unsigned int copy = size - done < left ? size - done : left;
      // Nothing to copy means the decoder gave no bytes, so the read ends short with its result
      // unchanged.
      if (copy == 0) break;
      std::memcpy(out + done, mPCMBuffer + mPCMBufferOffset, copy);
      done += copy;
      mPCMBufferOffset += copy;
      // Offset 0 stands for "nothing held, decode next", so a drained block must return to it; a
      // partly used block keeps a nonzero offset and is served first on the next read.
      if (mPCMBufferOffset >= mPCMBufferFilledBytes) mPCMBufferOffset = 0;
      if (r != AUDX_OK) break;
    }
  }
  if (r == AUDX_OK) getMetadataFromFile();
  if (read) *read = done;
  return r;
}

AUDX_RESULT Codec::currentWaveFormat(int subsound, AUDX_CODEC_WAVEFORMAT* wave) {
  if (!mDescription.getwaveformat) return AUDX_ERR_INTERNAL;
  return mDescription.getwaveformat(&mState, subsound, wave);
}

// The position is converted step by step towards the first unit the reader lists, then handed to
// its callback. The current subsound changes only once the callback has succeeded, so a refused
// seek leaves the index alone.
AUDX_RESULT Codec::setPosition(int subsound, unsigned int position, unsigned int unit) {
  if (mNumSubSounds && subsound >= mNumSubSounds) return AUDX_ERR_INVALID_POSITION;
  if (!mDescription.setposition) return AUDX_ERR_UNSUPPORTED;
  // A negative index means the current subsound; a sound without subsounds uses record 0 whatever
  // was passed.
  if (subsound < 0) subsound = mSubSoundIndex;
  if (!mNumSubSounds) subsound = 0;
  AUDX_CODEC_WAVEFORMAT wave{};
  AUDX_RESULT r = currentWaveFormat(subsound, &wave);
  if (r != AUDX_OK) return r;
  const unsigned int units = mDescription.timeunits;
  const float rate = static_cast<float>(wave.frequency);
  if (unit != kTimeUnitRawBytes) {
    if (units & AUDX_TIMEUNIT_PCM) {
      if (unit == AUDX_TIMEUNIT_PCMBYTES) {
        r = Codec_BytesToSamples(position, wave.channels, wave.format, &position);
        if (r != AUDX_OK) return r;
        unit = AUDX_TIMEUNIT_PCM;
      } else if (unit == AUDX_TIMEUNIT_MS) {
        // At 44100 Hz, 500 ms become 0.5 * 44100 = 22050 samples.
        position = static_cast<unsigned int>(static_cast<float>(position) / 1000.0f * rate);
        unit = AUDX_TIMEUNIT_PCM;
      }
    } else if (units & AUDX_TIMEUNIT_PCMBYTES) {
      if (unit == AUDX_TIMEUNIT_MS) {
        position = static_cast<unsigned int>(static_cast<float>(position) / 1000.0f * rate);
        unit = AUDX_TIMEUNIT_PCM;
      }
      // Not an else branch: a time in milliseconds has just become samples and goes on to bytes
      // here. 500 ms of 44100 Hz stereo PCM16 turn into 22050 samples, then 88200 bytes.
      if (unit == AUDX_TIMEUNIT_PCM) {
        r = Codec_SamplesToBytes(position, wave.channels, wave.format, &position);
        if (r != AUDX_OK) return r;
        unit = AUDX_TIMEUNIT_PCMBYTES;
      }
    } else if (units & AUDX_TIMEUNIT_MS) {
      if (unit == AUDX_TIMEUNIT_PCMBYTES) {
        r = Codec_BytesToSamples(position, wave.channels, wave.format, &position);
        if (r != AUDX_OK) return r;
        unit = AUDX_TIMEUNIT_PCM;
      }
      // Bytes arrive here as samples after the step above. With a rate of 0 the division is
      // skipped, the unit stays samples, and the check below answers with a format error.
      if (unit == AUDX_TIMEUNIT_PCM && rate > 0.0f) {
        position = static_cast<unsigned int>(static_cast<float>(position) / rate * 1000.0f);
        unit = AUDX_TIMEUNIT_MS;
      }
    }
  }
  if (!(units & unit)) return AUDX_ERR_FORMAT;
  // The held block belongs to the old place. Offset 0 makes the next read decode afresh; without
  // it, old sound would be heard after the seek.
  mPCMBufferOffset = 0;
  r = mDescription.setposition(&mState, subsound, position, unit);
  if (r != AUDX_OK && r != AUDX_ERR_FILE_EOF) return r;
  mSubSoundIndex = subsound;
  return AUDX_OK;
}

AUDX_RESULT Codec::getPosition(unsigned int* position, unsigned int unit) {
  if (!position) return AUDX_ERR_INVALID_PARAM;
  // Raw bytes count from the start of the sound data: a file at 1044 with data from 44 gives 1000.
  // A reader that lists this unit itself overwrites the value below.
  if (unit == kTimeUnitRawBytes && mFile) {
    unsigned int at = 0;
    mFile->tell(&at);
    *position = at - mSrcDataOffset;
  }
  if (!mDescription.getposition) return unit == kTimeUnitRawBytes ? AUDX_OK : AUDX_ERR_UNSUPPORTED;
  if (!(mDescription.timeunits & unit)) return unit == kTimeUnitRawBytes ? AUDX_OK : AUDX_ERR_FORMAT;
  return mDescription.getposition(&mState, position, unit);
}

AUDX_RESULT Codec::getLength(unsigned int* length, unsigned int unit) {
  if (!length) return AUDX_ERR_INVALID_PARAM;
  *length = 0;
  if (unit == kTimeUnitRawBytes) {
    AUDX_CODEC_WAVEFORMAT wave{};
    // Without subsounds the index is not used and record 0 describes the whole sound.
    AUDX_RESULT r = currentWaveFormat(mNumSubSounds ? mSubSoundIndex : 0, &wave);
    if (r == AUDX_OK) *length = wave.lengthbytes;
    return r;
  }
  if (!mDescription.getlength) return AUDX_ERR_UNSUPPORTED;
  return mDescription.getlength(&mState, length, unit);
}

AUDX_RESULT Codec::metaData(AUDX_TAGTYPE type, const char* name, const void* data, unsigned int length,
                            AUDX_TAGDATATYPE datatype, bool unique) {
  if (!mMetadata) {
    mMetadata = Metadata::create();
    if (!mMetadata) return AUDX_ERR_MEMORY;
  }
  return mMetadata->addTag(type, name, data, length, datatype, unique);
}

AUDX_RESULT Codec::getMetadataFromFile() {
  if (!mFile) return AUDX_OK;
  Metadata* fileTags = nullptr;
  // A file that has no tags, or cannot give them, is no error here; only a failure to make or
  // extend the codec's own list is reported.
  if (mFile->getMetadata(&fileTags) != AUDX_OK || !fileTags) return AUDX_OK;
  int count = 0;
  fileTags->getNumTags(&count, nullptr);
  if (count == 0) return AUDX_OK;
  if (!mMetadata) {
    mMetadata = Metadata::create();
    if (!mMetadata) return AUDX_ERR_MEMORY;
  }
  return mMetadata->add(fileTags);
}

AUDX_RESULT Codec::getMemoryUsedImpl(MemoryTracker* tracker) {
  // The description's size is that of the reader's own class (the AIFF reader sets
  // sizeof(CodecAIFF)), so the larger of the two covers the whole object, also when no size was
  // given.
  unsigned int own = static_cast<unsigned int>(mDescription.size > static_cast<int>(sizeof(Codec))
                                                   ? mDescription.size
                                                   : static_cast<int>(sizeof(Codec)));
  MemoryTracker::add(tracker, 7, own + mPCMBufferLength + mReaderMemory);
  if (mDescription.getmemoryused) {
    AUDX_RESULT r = mDescription.getmemoryused(&mState, tracker);
    if (r != AUDX_OK) return r;
  }
  if (mFile) return mFile->getMemoryUsed(tracker);
  return AUDX_OK;
}

AUDX_RESULT Codec::getMemoryUsed(MemoryTracker* tracker) {
  return getMemoryUsedOnce(mMemoryTracked, tracker, [this](MemoryTracker* t) { return getMemoryUsedImpl(t); });
}

}  // namespace AUDX
