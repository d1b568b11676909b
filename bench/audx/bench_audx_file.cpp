// The sound library's file layer beside plain anchors: block-buffered small
// random reads of a disk file (2,048-byte blocks) against stdio's fread on the
// same file and pattern, and reading 60 s of 16-bit stereo through user
// callbacks over memory with no block size (the game's path) against calling
// the same callbacks directly.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

#include "audx_file.h"
#include "audx_filekinds.h"

namespace {

constexpr unsigned int kFileBytes = 1u << 20;

// Read sizes and the seeks between them, the same for both sides.
struct ReadPattern {
  std::vector<unsigned int> sizes;
  std::vector<int> seeks;  // -1: no seek before this read
  ReadPattern() {
    std::mt19937 rng(11);
    for (int i = 0; i < 4096; ++i) {
      sizes.push_back(1 + rng() % 200);
      seeks.push_back(i % 64 == 0 ? static_cast<int>(rng() % (kFileBytes - 4096)) : -1);
    }
  }
};

const std::string& benchFile() {
  static std::string path = [] {
    std::string p = "/tmp/bench_audx_file_" + std::to_string(::getpid()) + ".bin";
    std::vector<unsigned char> bytes(kFileBytes);
    for (unsigned int i = 0; i < kFileBytes; ++i) bytes[i] = static_cast<unsigned char>(i * 31);
    FILE* f = std::fopen(p.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    return p;
  }();
  return path;
}

void BM_FileBufferedSmallReads(benchmark::State& state) {
  ReadPattern p;
  AUDX::DiskFile* f = AUDX_File_Create(AUDX::DiskFile);
  f->init(nullptr, 0, 2048);
  if (f->open(benchFile().c_str(), 0, false, nullptr) != AUDX_OK) state.SkipWithError("open");
  unsigned char buf[256];
  unsigned int got = 0;
  for (auto _ : state) {
    f->seek(0, 0);
    for (size_t i = 0; i < p.sizes.size(); ++i) {
      if (p.seeks[i] >= 0) f->seek(p.seeks[i], 0);
      f->read(buf, 1, p.sizes[i], &got);
      benchmark::DoNotOptimize(buf[0]);
    }
  }
  f->release();
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(p.sizes.size()));
}

void BM_FreadSmallReads(benchmark::State& state) {
  ReadPattern p;
  FILE* f = std::fopen(benchFile().c_str(), "rb");
  unsigned char buf[256];
  for (auto _ : state) {
    std::fseek(f, 0, SEEK_SET);
    for (size_t i = 0; i < p.sizes.size(); ++i) {
      if (p.seeks[i] >= 0) std::fseek(f, p.seeks[i], SEEK_SET);
      benchmark::DoNotOptimize(std::fread(buf, 1, p.sizes[i], f));
    }
  }
  std::fclose(f);
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(p.sizes.size()));
}

// 60 s of 16-bit stereo at 44.1 kHz in memory, behind callbacks of the game's
// contract (short reads answer AUDX_ERR_FILE_EOF, seeks are absolute).
struct MemSource {
  std::vector<unsigned char> bytes = std::vector<unsigned char>(60u * 44100 * 4, 7);
  unsigned int pos = 0;
};
MemSource* gBenchSource = nullptr;

AUDX_RESULT benchOpen(const char*, int, unsigned int* size, void** handle, void**) {
  *handle = gBenchSource;
  *size = static_cast<unsigned int>(gBenchSource->bytes.size());
  return AUDX_OK;
}
AUDX_RESULT benchClose(void*, void*) { return AUDX_OK; }
AUDX_RESULT benchRead(void* handle, void* buffer, unsigned int size, unsigned int* got, void*) {
  MemSource* s = static_cast<MemSource*>(handle);
  unsigned int left = static_cast<unsigned int>(s->bytes.size()) - s->pos;
  unsigned int n = size < left ? size : left;
  std::memcpy(buffer, s->bytes.data() + s->pos, n);
  s->pos += n;
  *got = n;
  return n < size ? AUDX_ERR_FILE_EOF : AUDX_OK;
}
AUDX_RESULT benchSeek(void* handle, unsigned int pos, void*) {
  static_cast<MemSource*>(handle)->pos = pos;
  return AUDX_OK;
}

constexpr unsigned int kPiece = 16384;

void BM_UserFileStreamRead(benchmark::State& state) {
  MemSource src;
  gBenchSource = &src;
  AUDX::UserFile* f = AUDX_File_Create(AUDX::UserFile);
  f->init(nullptr, 0, 0);
  f->setCallbacks(AUDX::FileCallbacks{benchOpen, benchClose, benchRead, benchSeek}, AUDX::FileCallbacks{});
  f->open("stream", 0, false, nullptr);
  std::vector<unsigned char> ring(kPiece);
  unsigned int got = 0;
  for (auto _ : state) {
    f->seek(0, 0);
    while (f->read(ring.data(), 1, kPiece, &got) == AUDX_OK) benchmark::DoNotOptimize(ring[0]);
  }
  f->release();
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(src.bytes.size()));
}

void BM_CallbacksDirectRead(benchmark::State& state) {
  MemSource src;
  std::vector<unsigned char> ring(kPiece);
  unsigned int got = 0;
  for (auto _ : state) {
    benchSeek(&src, 0, nullptr);
    while (benchRead(&src, ring.data(), kPiece, &got, nullptr) == AUDX_OK) benchmark::DoNotOptimize(ring[0]);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(src.bytes.size()));
}

}  // namespace

BENCHMARK(BM_FileBufferedSmallReads);
BENCHMARK(BM_FreadSmallReads);
BENCHMARK(BM_UserFileStreamRead);
BENCHMARK(BM_CallbacksDirectRead);
BENCHMARK_MAIN();
