// The IMA ADPCM decoders that the wave and sound-bank readers share (and the
// tools that write such files).
#pragma once

#include "audx.h"

namespace AUDX {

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
// Blocks of `channels` channels whose 16-bit words alternate between the
// channels (each channel's words a mono block, the sound bank's layout):
// each channel is gathered and decoded as mono, the samples written
// interleaved. Errors as
// IMAAdpcm_DecodeM16, and AUDX_ERR_FILE_BAD for a channel's block above
// 64 KiB.
AUDX_RESULT IMAAdpcm_DecodeInterleaved(const unsigned char* source, short* destination, unsigned int blocks,
                                       unsigned int blockBytes, unsigned int samplesPerBlock, int channels);
// Blocks of `channels` channels in the standard layout: each channel's
// header in turn, then 4-byte groups of 8 codes, one group per channel in
// turn; samples are written interleaved. Errors as IMAAdpcm_DecodeM16.
AUDX_RESULT IMAAdpcm_DecodeChannels(const unsigned char* source, short* destination, unsigned int blocks,
                                    unsigned int blockBytes, unsigned int samplesPerBlock, int channels);
// Stereo blocks: IMAAdpcm_DecodeChannels of 2 channels.
AUDX_RESULT IMAAdpcm_DecodeS16(const unsigned char* source, short* destination, unsigned int blocks,
                               unsigned int blockBytes, unsigned int samplesPerBlock);

}  // namespace AUDX
