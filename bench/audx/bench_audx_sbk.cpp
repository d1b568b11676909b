// Opening a bank of 500 samples: cold (every open parses the headers: the
// first open's cache entry is gone before the next) and cached (a first
// open holds the entry, so later opens take the parsed headers).
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "audx_codec.h"
#include "audx_codecs.h"
#include "audx_file.h"
#include "audx_filekinds.h"
#include "audx_pluginfactory.h"
#include "audx_soundcreate.h"
#include "audx_soundi.h"

namespace {

using Bytes = std::vector<unsigned char>;

// Appends the lowest n bytes of v, least significant first: put(b, 80, 2) adds 0x50 then 0x00.
void put(Bytes& b, uint32_t v, int n) {
  for (int i = 0; i < n; ++i) b.push_back(static_cast<unsigned char>(v >> (8 * i)));
}

// 500 mono 16-bit samples of 256 frames, version 4, full headers.
const Bytes& bank() {
  // The image is a 48-byte header, 500 records of 80 bytes and 500 blocks of 512 data bytes,
  // 296,048 bytes in all. Records and data grow separately because the header needs both total
  // sizes before either is appended.
  static Bytes file = [] {
    Bytes block, data;
    for (int i = 0; i < 500; ++i) {
      // The record's own length, this field included: 2 + 30 for the name + 24 + 8 + 16 = 80.
      // Adding or removing a field below means changing it.
      put(block, 80, 2);
      char name[30] = {};
      std::snprintf(name, sizeof name, "sample%03d", i);
      block.insert(block.end(), name, name + 30);
      put(block, 256, 4);
      // Data bytes of one sample, 256 frames of 2 bytes; it must match the 512 bytes appended to
      // data at the end of the loop.
      put(block, 512, 4);
      put(block, 0, 4);
      put(block, 255, 4);
      put(block, 0x10, 4);
      put(block, 22050, 4);
      put(block, 255, 2);
      put(block, 128, 2);
      put(block, 128, 2);
      put(block, 1, 2);
      put(block, 0x3F800000, 4);
      put(block, 0x461C4000, 4);
      put(block, 0, 4);
      put(block, 0, 4);
      data.insert(data.end(), 512, static_cast<unsigned char>(i));
    }
    Bytes f = {'S', 'B', 'K', '4'};
    put(f, 500, 4);
    put(f, static_cast<uint32_t>(block.size()), 4);
    put(f, static_cast<uint32_t>(data.size()), 4);
    put(f, 0x40000, 4);
    put(f, 0, 4);
    // The fields so far take 24 bytes; zeros fill the header up to 48, where the records begin.
    f.resize(48, 0);
    f.insert(f.end(), block.begin(), block.end());
    f.insert(f.end(), data.begin(), data.end());
    return f;
  }();
  return file;
}

AUDX::Codec* openBank(AUDX::PluginFactory& factory) {
  const Bytes& image = bank();
  AUDX::AUDX_CREATESOUNDEXINFO info{};
  info.cbsize = sizeof info;
  // The image is passed as a bare pointer in place of a file name, so its size has to be given
  // here.
  info.length = static_cast<unsigned int>(image.size());
  unsigned int mode = AUDX::AUDX_OPENMEMORY | AUDX::AUDX_SOFTWARE;
  AUDX::File* file = nullptr;
  if (AUDX::SoundCreate_OpenFile(nullptr, AUDX::FileCallbacks{}, 0, reinterpret_cast<const char*>(image.data()), mode,
                                 &info, &file) != AUDX_OK)
    return nullptr;
  AUDX::Codec* codec = nullptr;
  unsigned int m = mode;
  if (AUDX::SoundCreate_ProbeCodecs(&factory, nullptr, file, &m, mode, &info, &codec) != AUDX_OK) return nullptr;
  return codec;
}

void BM_BankOpenCold(benchmark::State& state) {
  AUDX::PluginFactory factory;
  unsigned int h = 0;
  factory.registerCodec(AUDX::CodecSBK::getDescriptionEx(), &h, 300);
  for (auto _ : state) {
    AUDX::Codec* c = openBank(factory);
    if (!c) return state.SkipWithError("open");
    c->release();
  }
}

void BM_BankOpenCached(benchmark::State& state) {
  AUDX::PluginFactory factory;
  unsigned int h = 0;
  factory.registerCodec(AUDX::CodecSBK::getDescriptionEx(), &h, 300);
  // Opened ahead of the timed loop, so its header parsing is not measured, and released only after
  // the loop so that the parsed headers stay in use throughout.
  AUDX::Codec* holder = openBank(factory);
  if (!holder) return state.SkipWithError("open");
  for (auto _ : state) {
    AUDX::Codec* c = openBank(factory);
    if (!c) return state.SkipWithError("open");
    c->release();
  }
  holder->release();
}

BENCHMARK(BM_BankOpenCold)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BankOpenCached)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
