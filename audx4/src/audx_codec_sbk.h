// The sample-bank reader's state and its process-wide cache of parsed
// version-4 sample headers.
#pragma once

#include <atomic>

#include "audx_codec.h"

namespace AUDX {

struct MpegReader;

// One cache entry: the bank's header block and per-sample arrays, keyed by
// the file header with the included sample count. `users` counts openers
// beyond the first; an opener that fails while loading marks it failed.
struct SbkCacheEntry {
  SbkCacheEntry* next = nullptr;
  unsigned char key[48] = {};
  unsigned char* block = nullptr;
  unsigned int* headers = nullptr;
  unsigned int* offsets = nullptr;
  int users = 0;
  std::atomic<bool> loading{false};
  bool failed = false;
  bool privateArrays = false;
  AUDX_RESULT error = AUDX_OK;
};

// What one included sample needs at play time.
struct SbkSample {
  unsigned int flags;
  int channels;
  unsigned int dataOffset;
  unsigned int dataBytes;
  float volume, pan;
  int priority;
  float minDistance, maxDistance;
  int syncCount;
  unsigned int syncAt;  // in the header block
};

struct SbkReader {
  int total;  // samples in the bank
  int count;  // samples exposed
  unsigned int blockSize;
  unsigned int bankFlags;
  unsigned int mode;
  bool stream;
  bool keepCompressed;
  bool ownsLoading;
  int largest;
  unsigned int dataStart;
  unsigned int dataBytes;
  unsigned char* block;
  // Per exposed sample: its header's offset in the block, its data offset.
  unsigned int* headers;
  unsigned int* offsets;
  SbkSample* samples;
  AUDX_CODEC_WAVEFORMAT* waves;
  unsigned char* compressed;
  MpegReader* mpeg;
  SbkCacheEntry* entry;
};

// Entries in the bank cache (for the memory report and tests).
int SbkCache_Count();

}  // namespace AUDX
