// The MPEG audio frame decoder: header rules, Layer II, Layer III and the
// polyphase synthesis, one frame at a time into interleaved 16-bit PCM.
#pragma once

#include <cstdint>

#include "audx.h"

namespace AUDX {
namespace mpeg {

// The largest frame body a decoder takes; headers claiming more are refused.
constexpr int kMaxBody = 1792;
// Samples by which a Layer III decode lags its encoder's input: the overlap
// of the IMDCT and the synthesis filterbank.
constexpr int kDecoderDelay = 529;

struct FrameHeader {
  int lsf = 0;         // MPEG-2 or 2.5
  int mpeg25 = 0;
  int layer = 0;       // 2 or 3
  int protection = 0;  // a 16-bit CRC follows the header
  int bitrateIndex = 0;
  int freqIndex = 0;   // 0..8
  int padding = 0;
  int mode = 0;        // 0 stereo, 1 joint, 2 dual, 3 single channel
  int modeExt = 0;
  int channels = 0;
  int frequency = 0;
  int bitrate = 0;     // kbit/s
  int bodySize = 0;    // bytes after the 4-byte header
  // Samples per channel one frame yields.
  int samples() const { return layer == 3 && lsf ? 576 : 1152; }
};

// Decodes a big-endian header word. `layerLock` (0: any) must match the
// layer; outside bank mode Layer II bit rates must suit the mode.
// AUDX_ERR_FORMAT for anything else than a frame this decoder plays.
AUDX_RESULT ParseHeader(uint32_t word, int layerLock, bool bankMode, FrameHeader* out);

// What a Xing (or Info) frame tells: the stream's frame count, its bytes
// from the Xing frame's start, its table of contents and, from the
// encoder's extension after it, the samples the encoder added before and
// after the source (-1 for what the frame does not give). An Info frame
// marks a constant bit rate.
struct XingInfo {
  int frames = -1;
  long long bytes = -1;
  bool constantRate = false;
  bool haveToc = false;
  // Entry i: the byte at i% of the play time, in 256ths of `bytes`.
  unsigned char toc[100] = {};
  int delay = -1;
  int padding = -1;
};

// Looks for a Xing header in a whole frame (false without one).
bool ParseXing(const unsigned char* frame, int frameBytes, const FrameHeader& h, XingInfo* info);

// Scales 32 samples by 32768, clips them to the 16-bit range (1.0 gives
// 32767, -1.0 gives -32768) and rounds them to the nearest value.
void ToPcm32(const float* v, short* pcm);

// The synthesis of `steps` steps of one channel: the DCT of each step's 32
// subband samples (rows 32 floats apart) stored as vector `offset - 1 - j`
// (mod 32) of the channel's ring of 32 64-sample vectors for step j, then
// the window's 32 sums over the sixteen newest into `sums` (rows of 32).
// Eight steps are taken side by side; the wide form moves them between rows
// and lanes with eight-lane registers where the processor has AVX and gives
// the same bits; the decoder takes it then.
void SynthBlock_Plain(const float* rows, int steps, float* vectors, int offset, float* sums);
void SynthBlock_Wide(const float* rows, int steps, float* vectors, int offset, float* sums);
// The long blocks of eight subbands, one in each lane of rows 32 floats
// apart: the IMDCT of 18 lines, the window (36 rows of 8 lanes) and the
// overlap with the previous granule; `overlap` takes the second half, `out`
// the first half plus the overlap.
void HybridLong8_Plain(const float* rows, const float* window, float* overlap, float* out);
void HybridLong8_Wide(const float* rows, const float* window, float* overlap, float* out);
bool HaveWideKernels();
// Requantisation of `n` lines: |q|^(4/3) x scale with the sign of q (|q| at
// most 8206). The wide form is eight lanes where the processor has AVX2 and
// gives the same bits.
void Requantise_Plain(const int* q, const float* scale, float* out, int n);
void Requantise_Wide(const int* q, const float* scale, float* out, int n);
bool HaveRequantiseWide();

class Decoder {
 public:
  Decoder();
  // Silence in the filterbanks and no bit reservoir.
  void reset();
  // Decodes one frame whose body (bodySize bytes after the header) is
  // given; writes samples() samples per channel to `pcm`, consecutive
  // frames `stride` samples apart. A damaged Layer III frame gives
  // AUDX_ERR_FILE_BAD and no samples.
  AUDX_RESULT decode(const FrameHeader& h, const unsigned char* body, short* pcm, int stride);

 private:
  AUDX_RESULT decodeLayer2(const FrameHeader& h, const unsigned char* body, int bytes, short* pcm, int stride);
  AUDX_RESULT decodeLayer3(const FrameHeader& h, const unsigned char* body, int bytes, short* pcm, int stride);
  // `steps` synthesis steps (at most 36) of each channel's subband rows to
  // PCM, frames `stride` samples apart.
  void synthesise(const FrameHeader& h, const float* rows0, const float* rows1, int steps, short* pcm, int stride);

  // Each channel's ring of 32 synthesis vectors of 64 samples, the newest at
  // mSynthOffset.
  float mV[2][2048];
  int mSynthOffset = 0;
  // The second halves of the last granule's IMDCTs: 18 rows of 32 subbands.
  float mOverlap[2][576];
  // The bit reservoir: the last frames' main data (at most 511 bytes are
  // reached back) followed by the current frame's.
  unsigned char mReservoir[512 + kMaxBody + 16];
  int mReservoirBytes = 0;
  bool mHaveReservoir = false;
  int mScfL[2][23];
  int mScfS[2][13][3];
  // The right channel's intensity positions that mean none.
  int mIllegalL[23];
  int mIllegalS[13][3];
};

}  // namespace mpeg
}  // namespace AUDX
