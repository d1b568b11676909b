// The wave reader's parts that other readers use: the RIFF chunk parser and
// the IMA ADPCM block decoders.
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

// The standard IMA ADPCM tables.
inline constexpr int IMAAdpcm_StepTab[89] = {
    7,     8,     9,     10,    11,    12,    13,    14,    16,    17,    19,    21,    23,    25,    28,
    31,    34,    37,    41,    45,    50,    55,    60,    66,    73,    80,    88,    97,    107,   118,
    130,   143,   157,   173,   190,   209,   230,   253,   279,   307,   337,   371,   408,   449,   494,
    544,   598,   658,   724,   796,   876,   963,   1060,  1166,  1282,  1411,  1552,  1707,  1878,  2066,
    2272,  2499,  2749,  3024,  3327,  3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845,  8630,
    9493,  10442, 11487, 12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};
inline constexpr int IMAAdpcm_IndexTab[16] = {-1, -1, -1, -1, 2, 4, 6, 8, -1, -1, -1, -1, 2, 4, 6, 8};

// One 4-bit code: the new sample from the previous one; the step index (in
// 0..88) moves and stays in 0..88.
int IMAAdpcm_DecodeSample(int nibble, int previous, int* stepIndex);
// Mono blocks: a 4-byte header (first sample, step index, unused), then one
// code per sample, low nibble first; samples are written `stride` apart. A
// step index above 88 or a block too small for its samples: AUDX_ERR_FILE_BAD.
AUDX_RESULT IMAAdpcm_DecodeM16(const unsigned char* source, short* destination, unsigned int blocks,
                               unsigned int blockBytes, unsigned int samplesPerBlock, int stride);
// Mono blocks decoded to two places (samples adjacent): the first
// `firstBlocks` one after another at `first`, the rest at `rest`. Errors as
// IMAAdpcm_DecodeM16.
AUDX_RESULT IMAAdpcm_DecodeM16Split(const unsigned char* source, unsigned int blocks, unsigned int blockBytes,
                                    unsigned int samplesPerBlock, short* first, unsigned int firstBlocks,
                                    short* rest);
// How many mono blocks the decoder works on side by side at most: a call
// with fewer leaves some of its work unused.
unsigned int IMAAdpcm_MonoBlocksTogether();
// Stereo blocks: both headers, then 4-byte groups of 8 codes alternating left
// and right; samples are written interleaved.
AUDX_RESULT IMAAdpcm_DecodeS16(const unsigned char* source, short* destination, unsigned int blocks,
                               unsigned int blockBytes, unsigned int samplesPerBlock);

}  // namespace AUDX
