// MD5 (RFC 1321): block function, streaming append and final padding.
#include "platform/compress/md5.h"

#include <cstring>

namespace {

// n must lie between 1 and 31, because a shift by 32 is undefined; the steps below use 4 to 23.
inline uint32_t rotl(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

// Reads low byte first, so the bytes 01 02 03 04 give 0x04030201. The copy through memcpy lets p
// be unaligned, which happens when md5_append passes blocks straight from the caller's data.
inline uint32_t loadLE32(const unsigned char* p) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
#else
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
#endif
}

// Writes byte by byte, so the result is the same on any host and p needs no alignment.
inline void storeLE32(unsigned char* p, uint32_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
  p[2] = uint8_t(v >> 16);
  p[3] = uint8_t(v >> 24);
}

// The four auxiliary functions; F and G in the forms with one operation less.
#define MD5_F(x, y, z) ((z) ^ ((x) & ((y) ^ (z))))
// Takes x where a bit of z is 1 and y where it is 0, the same as (x & z) | (y & ~z).
#define MD5_G(x, y, z) ((y) ^ ((z) & ((x) ^ (y))))
#define MD5_H(x, y, z) ((x) ^ (y) ^ (z))
#define MD5_I(x, y, z) ((y) ^ ((x) | ~(z)))
// Expands to two statements, so it cannot be the unbraced body of an if or a loop. Only a changes;
// callers rotate the four names instead of moving the values.
#define MD5_STEP(f, a, b, c, d, xk, s, t) \
  (a) += f((b), (c), (d)) + (xk) + uint32_t(t); \
  (a) = rotl((a), (s)) + (b)

}  // namespace

extern "C" {

void md5_init(md5_state_t* state) {
  std::memset(state, 0, sizeof(*state));
  state->abcd[0] = 0x67452301u;
  state->abcd[1] = 0xefcdab89u;
  state->abcd[2] = 0x98badcfeu;
  state->abcd[3] = 0x10325476u;
}

// Leaves count and buf alone: a block passed here directly is not part of the length that
// md5_finish appends.
void md5_process(md5_state_t* state, const unsigned char* block) {
  uint32_t x[16];
  for (int i = 0; i < 16; ++i) x[i] = loadLE32(block + 4 * i);

  uint32_t a = state->abcd[0], b = state->abcd[1], c = state->abcd[2], d = state->abcd[3];

  // Round 1
  MD5_STEP(MD5_F, a, b, c, d, x[0], 7, 0xd76aa478);
  MD5_STEP(MD5_F, d, a, b, c, x[1], 12, 0xe8c7b756);
  MD5_STEP(MD5_F, c, d, a, b, x[2], 17, 0x242070db);
  MD5_STEP(MD5_F, b, c, d, a, x[3], 22, 0xc1bdceee);
  MD5_STEP(MD5_F, a, b, c, d, x[4], 7, 0xf57c0faf);
  MD5_STEP(MD5_F, d, a, b, c, x[5], 12, 0x4787c62a);
  MD5_STEP(MD5_F, c, d, a, b, x[6], 17, 0xa8304613);
  MD5_STEP(MD5_F, b, c, d, a, x[7], 22, 0xfd469501);
  MD5_STEP(MD5_F, a, b, c, d, x[8], 7, 0x698098d8);
  MD5_STEP(MD5_F, d, a, b, c, x[9], 12, 0x8b44f7af);
  MD5_STEP(MD5_F, c, d, a, b, x[10], 17, 0xffff5bb1);
  MD5_STEP(MD5_F, b, c, d, a, x[11], 22, 0x895cd7be);
  MD5_STEP(MD5_F, a, b, c, d, x[12], 7, 0x6b901122);
  MD5_STEP(MD5_F, d, a, b, c, x[13], 12, 0xfd987193);
  MD5_STEP(MD5_F, c, d, a, b, x[14], 17, 0xa679438e);
  MD5_STEP(MD5_F, b, c, d, a, x[15], 22, 0x49b40821);

  // Round 2
  MD5_STEP(MD5_G, a, b, c, d, x[1], 5, 0xf61e2562);
  // The word index advances by 5 modulo 16 in this round: 1, 6, 11, 0, 5 and so on.
  MD5_STEP(MD5_G, d, a, b, c, x[6], 9, 0xc040b340);
  MD5_STEP(MD5_G, c, d, a, b, x[11], 14, 0x265e5a51);
  MD5_STEP(MD5_G, b, c, d, a, x[0], 20, 0xe9b6c7aa);
  MD5_STEP(MD5_G, a, b, c, d, x[5], 5, 0xd62f105d);
  MD5_STEP(MD5_G, d, a, b, c, x[10], 9, 0x02441453);
  MD5_STEP(MD5_G, c, d, a, b, x[15], 14, 0xd8a1e681);
  MD5_STEP(MD5_G, b, c, d, a, x[4], 20, 0xe7d3fbc8);
  MD5_STEP(MD5_G, a, b, c, d, x[9], 5, 0x21e1cde6);
  MD5_STEP(MD5_G, d, a, b, c, x[14], 9, 0xc33707d6);
  MD5_STEP(MD5_G, c, d, a, b, x[3], 14, 0xf4d50d87);
  MD5_STEP(MD5_G, b, c, d, a, x[8], 20, 0x455a14ed);
  MD5_STEP(MD5_G, a, b, c, d, x[13], 5, 0xa9e3e905);
  MD5_STEP(MD5_G, d, a, b, c, x[2], 9, 0xfcefa3f8);
  MD5_STEP(MD5_G, c, d, a, b, x[7], 14, 0x676f02d9);
  MD5_STEP(MD5_G, b, c, d, a, x[12], 20, 0x8d2a4c8a);

  // Round 3
  MD5_STEP(MD5_H, a, b, c, d, x[5], 4, 0xfffa3942);
  // Here the index advances by 3 modulo 16: 5, 8, 11, 14, 1.
  MD5_STEP(MD5_H, d, a, b, c, x[8], 11, 0x8771f681);
  MD5_STEP(MD5_H, c, d, a, b, x[11], 16, 0x6d9d6122);
  MD5_STEP(MD5_H, b, c, d, a, x[14], 23, 0xfde5380c);
  MD5_STEP(MD5_H, a, b, c, d, x[1], 4, 0xa4beea44);
  MD5_STEP(MD5_H, d, a, b, c, x[4], 11, 0x4bdecfa9);
  MD5_STEP(MD5_H, c, d, a, b, x[7], 16, 0xf6bb4b60);
  MD5_STEP(MD5_H, b, c, d, a, x[10], 23, 0xbebfbc70);
  MD5_STEP(MD5_H, a, b, c, d, x[13], 4, 0x289b7ec6);
  MD5_STEP(MD5_H, d, a, b, c, x[0], 11, 0xeaa127fa);
  MD5_STEP(MD5_H, c, d, a, b, x[3], 16, 0xd4ef3085);
  MD5_STEP(MD5_H, b, c, d, a, x[6], 23, 0x04881d05);
  MD5_STEP(MD5_H, a, b, c, d, x[9], 4, 0xd9d4d039);
  MD5_STEP(MD5_H, d, a, b, c, x[12], 11, 0xe6db99e5);
  MD5_STEP(MD5_H, c, d, a, b, x[15], 16, 0x1fa27cf8);
  MD5_STEP(MD5_H, b, c, d, a, x[2], 23, 0xc4ac5665);

  // Round 4
  MD5_STEP(MD5_I, a, b, c, d, x[0], 6, 0xf4292244);
  // Here it advances by 7 modulo 16: 0, 7, 14, 5, 12.
  MD5_STEP(MD5_I, d, a, b, c, x[7], 10, 0x432aff97);
  MD5_STEP(MD5_I, c, d, a, b, x[14], 15, 0xab9423a7);
  MD5_STEP(MD5_I, b, c, d, a, x[5], 21, 0xfc93a039);
  MD5_STEP(MD5_I, a, b, c, d, x[12], 6, 0x655b59c3);
  MD5_STEP(MD5_I, d, a, b, c, x[3], 10, 0x8f0ccc92);
  MD5_STEP(MD5_I, c, d, a, b, x[10], 15, 0xffeff47d);
  MD5_STEP(MD5_I, b, c, d, a, x[1], 21, 0x85845dd1);
  MD5_STEP(MD5_I, a, b, c, d, x[8], 6, 0x6fa87e4f);
  MD5_STEP(MD5_I, d, a, b, c, x[15], 10, 0xfe2ce6e0);
  MD5_STEP(MD5_I, c, d, a, b, x[6], 15, 0xa3014314);
  MD5_STEP(MD5_I, b, c, d, a, x[13], 21, 0x4e0811a1);
  MD5_STEP(MD5_I, a, b, c, d, x[4], 6, 0xf7537e82);
  MD5_STEP(MD5_I, d, a, b, c, x[11], 10, 0xbd3af235);
  MD5_STEP(MD5_I, c, d, a, b, x[2], 15, 0x2ad7d2bb);
  MD5_STEP(MD5_I, b, c, d, a, x[9], 21, 0xeb86d391);

  // The words from before the block are added back, modulo 2^32, so the rounds must work on copies
  // and leave state->abcd untouched until here.
  state->abcd[0] += a;
  state->abcd[1] += b;
  state->abcd[2] += c;
  state->abcd[3] += d;
}

// Tops up a partial block first, then processes whole blocks straight from data and keeps the rest
// in buf. With 10 bytes buffered and 150 given, 54 complete the buffer, 64 go through directly and
// 32 are kept.
void md5_append(md5_state_t* state, const void* data, int size) {
  if (size <= 0 || !data) return;
  const unsigned char* p = static_cast<const unsigned char*>(data);
  size_t left = size_t(size);
  // The fill of buf is not stored but derived from the bit count, so it must be read before the
  // count changes below.
  size_t used = (state->count[0] >> 3) & 63;

  // Bit count, carried into the high word.
  const uint32_t bits = uint32_t(left) << 3;
  // The bits that left * 8 pushes past 32: left >> 29, at most 3 for an int size.
  state->count[1] += uint32_t(left >> 29);
  state->count[0] += bits;
  // An unsigned sum smaller than what was added has wrapped, which means a carry.
  if (state->count[0] < bits) ++state->count[1];

  if (used) {
    size_t take = 64 - used;
    if (take > left) take = left;
    std::memcpy(state->buf + used, p, take);
    p += take;
    left -= take;
    if (used + take < 64) return;
    md5_process(state, state->buf);
  }
  for (; left >= 64; p += 64, left -= 64) md5_process(state, p);
  // buf is empty at this point, so the remainder goes to its start.
  if (left) std::memcpy(state->buf, p, left);
}

void md5_finish(md5_state_t* state, unsigned char digest[16]) {
  static const unsigned char kPad[64] = {0x80};
  unsigned char length[8];
  // Saved before padding, because md5_append counts the padding bytes too.
  storeLE32(length, state->count[0]);
  storeLE32(length + 4, state->count[1]);

  // Pad to 56 bytes mod 64, then append the original bit count.
  const uint32_t used = (state->count[0] >> 3) & 63;
  // Between 1 and 64 bytes: 55 used gives 1, 56 gives 64 and 0 gives 56.
  md5_append(state, kPad, int(((55 - used) & 63) + 1));
  // These 8 bytes fill the last block exactly, so md5_append processes it and abcd is final
  // afterwards.
  md5_append(state, length, 8);
  for (int i = 0; i < 4; ++i) storeLE32(digest + 4 * i, state->abcd[i]);
}

}  // extern "C"
