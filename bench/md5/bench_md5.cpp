// md5_append/md5_finish beside a plain textbook MD5 loop (table of sines,
// shift table, one generic step) on the same input.
#include "platform/compress/md5.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// Straightforward reference: 64 steps driven by tables, byte-wise loads.
struct RefMd5 {
  static constexpr uint32_t K[64] = {
      0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
      0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
      0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
      0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
      0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
      0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
      0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
      0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};
  // Every rotation lies between 4 and 23, so the paired right shift by 32 - S[i] in block() stays
  // within 9 to 28 and is always defined.
  static constexpr int S[64] = {7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22,
                                5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20,
                                4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23,
                                6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21};

  // Folds exactly 64 bytes at p into the running state h, so the caller must have that many
  // readable; p needs no alignment because the bytes are loaded one by one.
  static void block(uint32_t h[4], const unsigned char* p) {
    uint32_t m[16];
    // Building each word low byte first gives the same value on any host byte order. The casts
    // come before the shifts because a byte promoted to int could be shifted into the sign bit.
    for (int i = 0; i < 16; ++i)
      m[i] = uint32_t(p[4 * i]) | uint32_t(p[4 * i + 1]) << 8 | uint32_t(p[4 * i + 2]) << 16 |
             uint32_t(p[4 * i + 3]) << 24;
    uint32_t a = h[0], b = h[1], c = h[2], d = h[3];
    // g picks the message word. Each group of 16 steps visits all 16 words once, in its own order:
    // step 16 takes (5 * 16 + 1) % 16 = 1, step 17 takes 6, step 32 takes 5 and step 48 takes 0.
    for (int i = 0; i < 64; ++i) {
      uint32_t f;
      int g;
      if (i < 16) f = (b & c) | (~b & d), g = i;
      else if (i < 32) f = (d & b) | (~d & c), g = (5 * i + 1) % 16;
      else if (i < 48) f = b ^ c ^ d, g = (3 * i + 5) % 16;
      else f = c ^ (b | ~d), g = (7 * i) % 16;
      // The old d is saved because d is overwritten next, yet a may only receive it after x has
      // used the old a.
      const uint32_t t = d;
      d = c;
      c = b;
      const uint32_t x = a + f + K[i] + m[g];
      b = b + ((x << S[i]) | (x >> (32 - S[i])));
      a = t;
    }
    h[0] += a, h[1] += b, h[2] += c, h[3] += d;
  }

  static void digest(const unsigned char* data, size_t n, unsigned char out[16]) {
    uint32_t h[4] = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476};
    size_t i = 0;
    for (; i + 64 <= n; i += 64) block(h, data + i);
    unsigned char tail[128] = {};
    const size_t rest = n - i;
    std::memcpy(tail, data + i, rest);
    tail[rest] = 0x80;
    // The 0x80 marker and the 8 length bytes must fit behind the rest: 55 + 1 + 8 = 64 still fills
    // one block, while a rest of 56 needs a second.
    const size_t total = rest < 56 ? 64 : 128;
    const uint64_t bits = uint64_t(n) * 8;
    // The length goes in as bits, low byte first: n = 64 gives 512, so tail[56] is 0 and tail[57]
    // is 2.
    for (int k = 0; k < 8; ++k) tail[total - 8 + k] = uint8_t(bits >> (8 * k));
    for (size_t k = 0; k < total; k += 64) block(h, tail + k);
    for (int k = 0; k < 16; ++k) out[k] = uint8_t(h[k / 4] >> (8 * (k % 4)));
  }
};

std::vector<unsigned char> input(size_t n) {
  std::vector<unsigned char> v(n);
  // Depends only on the index, so every run and both sides hash identical bytes.
  for (size_t i = 0; i < n; ++i) v[i] = uint8_t(i * 2654435761u >> 13);
  return v;
}

void BM_Md5_Ours(benchmark::State& state) {
  const std::vector<unsigned char> in = input(size_t(state.range(0)));
  unsigned char digest[16];
  for (auto _ : state) {
    // A fresh state in each iteration makes every pass hash one complete message.
    md5_state_t s;
    md5_init(&s);
    md5_append(&s, in.data(), int(in.size()));
    md5_finish(&s, digest);
    benchmark::DoNotOptimize(digest);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}

void BM_Md5_Anchor(benchmark::State& state) {
  const std::vector<unsigned char> in = input(size_t(state.range(0)));
  unsigned char digest[16];
  for (auto _ : state) {
    RefMd5::digest(in.data(), in.size(), digest);
    benchmark::DoNotOptimize(digest);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}

// Checks once that both sides agree, so the comparison is of equal work.
bool agree() {
  // 100000 bytes make 1562 whole blocks and a 32-byte rest, so both the block loop and the padding
  // are compared.
  const std::vector<unsigned char> in = input(100000);
  unsigned char a[16], b[16];
  md5_state_t s;
  md5_init(&s);
  md5_append(&s, in.data(), int(in.size()));
  md5_finish(&s, a);
  RefMd5::digest(in.data(), in.size(), b);
  return std::memcmp(a, b, 16) == 0;
}

}  // namespace

// At 64 bytes the padding adds a whole second block, doubling the work per input byte; at 1 MiB it
// is one block in 16385.
BENCHMARK(BM_Md5_Ours)->Arg(64)->Arg(4096)->Arg(1 << 20);
BENCHMARK(BM_Md5_Anchor)->Arg(64)->Arg(4096)->Arg(1 << 20);

int main(int argc, char** argv) {
  if (!agree()) {
    std::fprintf(stderr, "bench_md5: our digest differs from the reference\n");
    return 1;
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
