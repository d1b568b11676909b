// The MPEG audio decoder's tables: the bit rates and sampling frequencies,
// the Layer III Huffman codes (as code and length pairs, with the decoding
// trees built from them), the scale-factor bands, the Layer II allocation
// tables and the synthesis window, and the derived tables built once.
#pragma once

#include <cstdint>

namespace AUDX {
namespace mpeg {

// Sampling frequencies by index (MPEG-1, MPEG-2, MPEG 2.5 rows of three).
extern const int kFreqs[9];
// Bit rates in kbit/s by [low sampling frequencies][layer - 2][index]; the
// indices 0 and 15 hold 0.
extern const short kBitRates[2][2][16];

// One Layer III Huffman table of the standard: `dim` x `dim` values, each
// value pair x * dim + y coded by `codes` with `lengths` bits.
struct HuffmanCodeTable {
  int dim;
  int linbits;
  const uint16_t* codes;
  const uint8_t* lengths;
};
// Tables 0 to 31 (0, 4 and 14 are empty) and the two count1 tables (32, 33:
// 16 quadruples v * 8 + w * 4 + x * 2 + y).
extern const HuffmanCodeTable kHuffman[34];

// Scale-factor band boundaries: 23 long and 14 short (per window) for each
// of the nine sampling frequencies.
struct BandBounds {
  short longBand[23];
  short shortBand[14];
};
extern const BandBounds kBands[9];
// The preemphasis added to long-band scale factors when preflag is set.
extern const uint8_t kPretab[22];
// The Layer III LSF scale-factor counts by table, block kind (long, short,
// mixed) and group.
extern const uint8_t kLsfBandCounts[6][3][4];

// The Layer II allocation table of a subband range: the allocation field's
// bits and the quantisation levels of each allocation (0: not sent).
struct Layer2Alloc {
  int sblimit;
  // Per subband: allocation bits and an index into kLayer2Levels.
  uint8_t nbal[32];
  uint8_t levelRow[32];
};
// Rows of up to 16 level counts (3, 5 and 9 are grouped).
extern const int kLayer2Levels[8][16];
// Tables a, b, c, d of MPEG-1 and the low-sampling-frequency table.
extern const Layer2Alloc kLayer2Tables[5];
// The MPEG-1 table for a sampling-frequency index (0..2), channels and
// bit-rate index.
int Layer2TableFor(int freqIndex, int channels, int bitrateIndex);

// The synthesis window's 257 first coefficients x 65536 (the rest mirror).
extern const int kWindowBase[257];

// A Huffman decoding table: an 8-bit first step, then 4-bit steps for
// longer codes. An entry > 0 is a leaf, value << 8 | the bits its step
// takes; < 0 is -(n + 1): the step takes all its bits and the code goes on
// in step n (16 entries at steps + 16 n); 0 is no code. A pair's value is
// x << 4 | y, a quadruple's its four bits v w x y.
struct HuffmanDecoder {
  int32_t first[256];
  const int32_t* steps;
  int count;
};

// Tables computed once at the first use.
struct DerivedTables {
  float window[512];          // D[i] of the synthesis
  // The DCT's halving factors 1 / (2 cos(pi (2n + 1) / (64 >> i))).
  float dctScale[5][16];
  float pow43[8207];          // i^(4/3)
  float gainPow2[378];        // 2^(-(n - 46) / 4)
  float aaCs[8], aaCa[8];     // alias-reduction butterflies
  float imdctWin[4][36];      // block types 0..3 (2: 12 values)
  float imdctWinLanes[4][36][8];  // the same, each value in eight lanes
  // The long IMDCT as an 18-point DCT-IV by way of a DCT-II: the lines'
  // factors 2 cos(pi (2k + 1) / 72), the DCT-II's halving factors
  // 1 / (2 cos(pi (2n + 1) / 36)), and its 9-point halves' cosines
  // cos(pi k (2n + 1) / 18) for n = 0..4.
  float imdctPre[18];
  float imdctHalf[9];
  float dct9[9][5];
  // The short IMDCT's unique outputs: cos(pi/24 (2i + 7)(2k + 1)) for
  // i = 0..2 and 6..8; [k][i].
  float imdct12[6][6];
  float tan1[16], tan2[16];   // MPEG-1 intensity ratios
  float pow1[2][32], pow2[2][32];  // LSF intensity factors
  float layer2Scale[64];      // 2^((3 - j) / 3), 0 at 63
  // Layer II samples grouped three to a code of 3, 5 or 9 levels, each
  // 2 (q - (levels - 1) / 2) / levels for its digit q: [code][sample].
  float layer2Group3[32][3];
  float layer2Group5[128][3];
  float layer2Group9[1024][3];
  HuffmanDecoder huff[34];
  // LSF scale-factor compression decoded: slen 4 x 3 bits, table << 12,
  // preflag << 15; [0] plain, [1] the right channel under intensity.
  uint16_t lsfSlen[2][512];
};
// Built once, safely from any thread.
const DerivedTables& Tables();

}  // namespace mpeg
}  // namespace AUDX
