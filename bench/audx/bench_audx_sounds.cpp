// Sounds opened the game's way (a WAV file through user file callbacks over
// memory, block size 0) beside the plain copy of the same bytes through the
// same callbacks: refilling a 60 s 16-bit stereo stream from its start to its
// end, and opening a 10 s sample whole.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "audx.h"
#include "audx_memory.h"
#include "audx_output.h"
#include "audx_sample.h"
#include "audx_soundgroupi.h"
#include "audx_soundi.h"
#include "audx_stream.h"
#include "audx_systemi.h"

namespace {

// Compares opening and refilling sounds through the library with copying the same WAV bytes
// through the same file callbacks, so the gap between the two is the library's own work. Each
// benchmark builds its file once, points gFile at it and only then opens anything, since memOpen
// serves whatever gFile refers to. Library runs also build a BenchSystem, which installs the
// callbacks and takes the system down when it leaves scope, so sounds have to be released before
// that.
constexpr int kRate = 44100;

// A 16-bit stereo WAV file of `seconds` in memory.
std::vector<unsigned char> wavFile(unsigned int seconds) {
  // Four bytes per frame, so 60 s come to 10,584,000 bytes of data after the 44-byte header.
  const uint32_t data = seconds * kRate * 4;
  std::vector<unsigned char> f(44 + data);
  auto put = [&f](size_t at, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) f[at + i] = static_cast<unsigned char>(v >> (8 * i));
  };
  std::memcpy(&f[0], "RIFF", 4);
  // A RIFF size leaves out its own first 8 bytes, hence 36 plus the data and not 44.
  put(4, 36 + data, 4);
  std::memcpy(&f[8], "WAVEfmt ", 8);
  put(16, 16, 4);
  put(20, 1, 2);
  put(22, 2, 2);
  put(24, kRate, 4);
  put(28, kRate * 4, 4);
  put(32, 4, 2);
  put(34, 16, 2);
  std::memcpy(&f[36], "data", 4);
  put(40, data, 4);
  // One 16-bit value per channel sample; the cast wraps the product at 65,536, giving a repeating
  // ramp.
  for (uint32_t i = 0; i < data / 2; ++i) put(44 + 2 * i, static_cast<uint16_t>(i * 7), 2);
  return f;
}

// The callbacks: every name opens the one file in memory.
struct MemFile {
  // Borrowed, not owned: memClose frees only this handle. Each open gets its own position, so
  // handles on the same file do not disturb one another.
  const std::vector<unsigned char>* bytes;
  size_t pos;
};
const std::vector<unsigned char>* gFile = nullptr;
AUDX_RESULT memOpen(const char*, int, unsigned int* size, void** handle, void**) {
  *handle = new MemFile{gFile, 0};
  *size = static_cast<unsigned int>(gFile->size());
  return AUDX_OK;
}
AUDX_RESULT memClose(void* handle, void*) {
  delete static_cast<MemFile*>(handle);
  return AUDX_OK;
}
AUDX_RESULT memRead(void* handle, void* buffer, unsigned int size, unsigned int* got, void*) {
  MemFile* m = static_cast<MemFile*>(handle);
  const size_t left = m->bytes->size() - m->pos;
  const size_t n = size < left ? size : left;
  std::memcpy(buffer, m->bytes->data() + m->pos, n);
  m->pos += n;
  *got = static_cast<unsigned int>(n);
  // A short read still delivers its bytes and sets got. Reading exactly the last 100 bytes returns
  // OK, and the next read reports end of file with 0 bytes.
  return n < size ? AUDX_ERR_FILE_EOF : AUDX_OK;
}
AUDX_RESULT memSeek(void* handle, unsigned int pos, void*) {
  static_cast<MemFile*>(handle)->pos = pos;
  return AUDX_OK;
}

struct BenchSystem {
  AUDX::System* handle = nullptr;
  AUDX::SystemI* s = nullptr;
  bool ok = false;
  BenchSystem() {
    // An early return leaves ok false, which the benchmarks check before using the system.
    if (AUDX_System_Create(&handle) != AUDX_OK || AUDX::SystemI::validate(handle, &s) != AUDX_OK) return;
    handle->setOutput(AUDX::AUDX_OUTPUTTYPE_NOSOUND_NRT);
    handle->setFileSystem(memOpen, memClose, memRead, memSeek, 0);
    ok = handle->init(32, 0, nullptr) == AUDX_OK;
  }
  ~BenchSystem() {
    if (!s) return;
    // The system closes first, then the master group goes while the system object still exists.
    // The node is unlinked before the destructor so that the system list does not keep an entry in
    // freed memory.
    s->closeEx(false);
    if (s->mMasterSoundGroup) s->mMasterSoundGroup->releaseInternal();
    s->mMasterSoundGroup = nullptr;
    s->mSystemNode.removeNode();
    s->~SystemI();
    AUDX_Memory_Free(s);
  }
};

// Reads the whole file through the callbacks in pieces of `piece` bytes.
void copyThroughCallbacks(std::vector<unsigned char>& out, unsigned int piece) {
  void* h = nullptr;
  unsigned int size = 0, got = 0;
  memOpen("x", 0, &size, &h, nullptr);
  // The loop ends on the first short read, whose bytes are already in the buffer. The 60 s file
  // takes 645 full pieces of 16,384 bytes and a last one of 16,364.
  size_t at = 0;
  while (memRead(h, out.data() + at, piece, &got, nullptr) == AUDX_OK) at += got;
  memClose(h, nullptr);
}

void BM_StreamRefill60s_Ours(benchmark::State& state) {
  static const std::vector<unsigned char> file = wavFile(60);
  gFile = &file;
  BenchSystem b;
  AUDX::SoundI* sound = nullptr;
  if (!b.ok || b.s->createSound("stream.wav", AUDX::AUDX_CREATESTREAM, nullptr, &sound) != AUDX_OK) {
    state.SkipWithError("the stream could not be opened");
    return;
  }
  AUDX::Stream* stream = static_cast<AUDX::Stream*>(sound);
  const unsigned int ring = stream->ring()->mLength;
  // Uses the stream's own fill size when it is set and at most half the ring, otherwise half the
  // ring, so one refill never spans more than half.
  const unsigned int chunk = stream->mFillSize > 0 && stream->mFillSize <= ring / 2 ? stream->mFillSize : ring / 2;
  unsigned long long frames = 0;
  for (auto _ : state) {
    stream->setPosition(0, AUDX::AUDX_TIMEUNIT_PCM);
    unsigned int at = 0, filled = chunk;
    frames = 0;
    // A fill shorter than the chunk marks the end of the stream; starting filled at chunk lets the
    // first pass run.
    while (filled == chunk) {
      const AUDX_RESULT r = stream->fill(at, chunk, &filled, false);
      frames += filled;
      if (r != AUDX_OK) break;
      at = (at + chunk) % ring;
    }
  }
  // Checks the last iteration against 2,646,000 frames, so a refill that stopped early cannot pass
  // as a fast one.
  if (frames != 60ull * kRate) state.SkipWithError("the refills did not deliver the whole stream");
  sound->release(true);
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(file.size() - 44));
}

void BM_StreamRefill60s_Anchor(benchmark::State& state) {
  static const std::vector<unsigned char> file = wavFile(60);
  gFile = &file;
  std::vector<unsigned char> out(file.size() + 16384);
  for (auto _ : state) {
    copyThroughCallbacks(out, 16384);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(file.size() - 44));
}

void BM_OpenSample10s_Ours(benchmark::State& state) {
  static const std::vector<unsigned char> file = wavFile(10);
  gFile = &file;
  BenchSystem b;
  if (!b.ok) {
    state.SkipWithError("no system");
    return;
  }
  for (auto _ : state) {
    AUDX::SoundI* sound = nullptr;
    if (b.s->createSound("sample.wav", AUDX::AUDX_CREATESAMPLE, nullptr, &sound) != AUDX_OK) {
      state.SkipWithError("the sample could not be opened");
      return;
    }
    // Release is part of the timed work, so each iteration covers a sample's whole life and starts
    // with none left open.
    sound->release(true);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(file.size()));
}

void BM_OpenSample10s_Anchor(benchmark::State& state) {
  static const std::vector<unsigned char> file = wavFile(10);
  gFile = &file;
  for (auto _ : state) {
    // Allocated inside the loop on purpose: every iteration pays for a fresh buffer as well as the
    // copy, unlike the stream anchor, which reuses one.
    std::vector<unsigned char> out(file.size() + 16384);
    copyThroughCallbacks(out, 16384);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(file.size()));
}

}  // namespace

BENCHMARK(BM_StreamRefill60s_Ours);
BENCHMARK(BM_StreamRefill60s_Anchor);
BENCHMARK(BM_OpenSample10s_Ours);
BENCHMARK(BM_OpenSample10s_Anchor);
BENCHMARK_MAIN();
