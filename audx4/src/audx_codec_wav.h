// The wave reader's parts that other readers use: the RIFF chunk parser and
// the cue points.
#pragma once

#include "audx.h"

namespace AUDX {

class File;

// A "cue " point with its "labl" name.
struct WavCuePoint {
  unsigned int id;
  unsigned int offset;
  char name[256];
};

// What a walk of RIFF chunks found. The format chunk is kept as read (at
// least 40 bytes allocated, zero past what the file held).
struct WavChunks {
  File* file = nullptr;
  unsigned char* fmt = nullptr;
  unsigned int fmtSize = 0;
  bool haveData = false;
  unsigned int dataOffset = 0;
  // The data chunk's bytes that the file holds, and whether its header
  // promised more (a cut file).
  unsigned int dataLength = 0;
  bool dataCut = false;
  unsigned int factSamples = 0;
  bool haveLoop = false;
  unsigned int loopStart = 0;
  unsigned int loopEnd = 0;
  WavCuePoint* cues = nullptr;
  int numCues = 0;

  // Walks the chunks from the file's position: the count starts at 4 (the
  // form type) and grows by each chunk with its pad byte; the walk stops at
  // `limit`, when the count wraps, after "data" on a file that cannot seek, or
  // at the end of the file (success). Other file errors are returned.
  AUDX_RESULT parseChunk(unsigned int limit, int depth = 0);
  // Frees the format copy and the cue points.
  void release();
};

class SoundI;
// Adds each cue point as a sync point of the sound (its sample offset and
// name) and hands the sound the block that holds them.
AUDX_RESULT WavCues_AddSyncPoints(const WavCuePoint* cues, int count, SoundI* sound);

}  // namespace AUDX
