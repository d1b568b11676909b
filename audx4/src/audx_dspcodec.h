// Codec units: resamplers whose source is a sample kept compressed in memory,
// decoded block by block by a codec of their own over a memory file; they are
// made in advance in pools and lent to voices.
#pragma once

#include <atomic>

#include "audx_codec.h"
#include "audx_dspresampler.h"

namespace AUDX {

class DSPCodecPool;
class MemoryFile;
class SoundI;
class SystemI;

class DSPCodec : public DSPResampler {
 public:
  // The codec unit's description ("AUDX DSP Codec", type 1000).
  static const AUDX_DSP_DESCRIPTION_EX* description();

  AUDX_RESULT release(bool freeThis) override;
  using DSPResampler::release;
  // Points the unit at one subsound's compressed data (`index` -1: the sound
  // itself).
  AUDX_RESULT updateDSPCodec(SoundI* sound, int index);
  // The resampler's read: `frames` PCM16 frames decoded into `out`, through
  // seeks, loops and sentence entries; AUDX_ERR_FILE_EOF at the end.
  AUDX_RESULT readInternal(void* out, unsigned int frames, int channels);
  // Asks the next read to start at `position` (frames), as a voice's seek.
  void requestPosition(unsigned int position);
  // Asks for a new loop count, as a voice does.
  void requestLoopCount(int count);

  DSPCodecPool* mPool = nullptr;
  MemoryFile* mFile = nullptr;
  unsigned int mFileOffset = 0;
  const void* mData = nullptr;
  unsigned int mDecodedPosition = 0;
  int mInternalSeek = -1;
  unsigned int mLastSeekCounter = 0;
  unsigned int mLastLoopCounter = 0;
  int mPoolIndex = 0;
  int mSentenceEntry = 0;
  int mSentenceCount = 0;
  AUDX_CODEC_WAVEFORMAT mWave{};
  int mCodecFormat = 0;
  Codec* mCodec = nullptr;
  // The sound being played (its sentence and loop), set with updateDSPCodec.
  SoundI* mSound = nullptr;
  // Requests from the voice: a position with its counter, a loop count with its.
  std::atomic<unsigned int> mSeekPosition{0};
  std::atomic<unsigned int> mSeekCounter{0};
  std::atomic<int> mLoopCountRequest{-2};
  std::atomic<unsigned int> mLoopCounter{0};

 private:
  AUDX_RESULT _seek(unsigned int position);
};

class DSPCodecPool {
 public:
  static constexpr int kMaxUnits = 255;

  // Makes `count` units of a category (1 MPEG, 2 IMA ADPCM, 4 raw PCM16)
  // decoding `blockLength` frames per fill. A pool that has units answers OK
  // for the same count and AUDX_ERR_INTERNAL for another.
  AUDX_RESULT init(SystemI* system, int category, int blockLength, int count);
  // The first unit neither in use nor playing, now in use; none:
  // AUDX_ERR_CHANNEL_ALLOC.
  AUDX_RESULT alloc(DSPCodec** unit);
  AUDX_RESULT areAnyFree() const;
  // Gives a unit back.
  void free(DSPCodec* unit);
  // Releases every unit.
  AUDX_RESULT close();
  int count() const { return mNumUnits; }

  SystemI* mSystem = nullptr;
  int mNumUnits = 0;
  DSPCodec** mUnit = nullptr;
  unsigned char mInUse[256] = {};
  void* mBuffer = nullptr;
};

}  // namespace AUDX
