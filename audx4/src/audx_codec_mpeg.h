// The MPEG reader's state, shared with the sample-bank reader, which plays
// the MPEG samples of a bank through it.
#pragma once

#include "audx_codec.h"
#include "audx_mpeg_decoder.h"

namespace AUDX {

class File;
struct WavCuePoint;

struct MpegReader {
  AUDX_CODEC_WAVEFORMAT wave;
  // One decoder per stream: a bank sample of more than two channels holds
  // several mono or stereo streams, frame after frame.
  mpeg::Decoder* decoders;
  int streams;
  // The layer of the last accepted frame (0: none).
  int layerLock;
  int layer;
  bool bankMode;
  // Bank frames are padded to a multiple of this many bytes (0, 2, 4, 16).
  int bankPad;
  // Set while a seek completes: the first frame needs a valid successor.
  bool checkNext;
  unsigned int pcmPerFrame;
  unsigned int dataOffset;
  unsigned int byteLength;
  unsigned int* frameTable;
  int frameCount;
  int frameCapacity;
  // Seeks without the frame table: a variable-rate stream's Xing table of
  // contents (entry i: the byte at i% of the frames, in 256ths of tocBytes
  // counted from the Xing frame, which is tocBase bytes long), else a
  // constant rate's frames of rateBytes / rateDivisor bytes (0: unknown).
  bool haveToc;
  unsigned char toc[100];
  unsigned long long tocBytes;
  unsigned int tocBase;
  unsigned long long rateBytes;
  unsigned int rateDivisor;
  WavCuePoint* cues;
  int numCues;
  // Gapless play of a sound whose Xing frame gives the encoder's delay and
  // padding: of the decoded samples (per channel, counted by `decoded` from
  // the stream's first frame) only [trimStart, trimEnd) are played; the
  // wave format's pcmdecoded holds the whole decode's samples.
  bool trim;
  unsigned long long trimStart;
  unsigned long long trimEnd;
  unsigned long long decoded;
  unsigned char body[mpeg::kMaxBody + 4];
};

// A reader state with `streams` decoders (0 or 1: a plain stream).
MpegReader* MpegReader_Create(int streams);
void MpegReader_Free(MpegReader* reader);
// Fresh decoders: silence in the filterbanks, no reservoir, no layer lock.
void MpegReader_Reset(MpegReader* reader);
// Decodes the next frame (one per stream) from the file's position into
// `out`, skipping damage and ID3v1 tags. AUDX_ERR_FILE_EOF at the end.
AUDX_RESULT MpegReader_ReadFrame(MpegReader* reader, File* file, short* out, unsigned int room,
                                 unsigned int* produced);

}  // namespace AUDX
