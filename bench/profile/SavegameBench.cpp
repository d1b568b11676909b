// Saved-game throughput on a synthetic tree of 100,000 objects: the whole
// save and load, and the compress-and-checksum stage against raw zlib.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "common/LinkedList.h"
#include "platform/compress/Data.h"
#include "platform/file/File.h"
#include "platform/gv/gvFile.h"
#include "platform/profile/ProfileIO.h"
#include "platform/profile/Profile_iPhone.h"
#include "platform/reflect/Namespace.h"
#include "platform_linux/iPhonePaths.h"

// Times four paths over one shared object tree, which env() builds on first use together with its
// serialised bytes. The save path starts from the tree and runs through serialising, image
// building and the file write. The load path first writes its own file, so it does not depend on
// the save benchmark having run. The two compression benchmarks start from the ready bytes. Each
// reports throughput against the uncompressed serialised size, so the figures compare directly.
class benchGameObj : public objTree {
  HX_CLASS(benchGameObj)
public:
  int m_id = 0;
  float m_value = 0.0f;
  unsigned int m_flags = 0;
  char m_tag[16] = "";
};

// name          member    default
HX_CLASS_IMPL(benchGameObj, objTree) {
  REG_VALUE("Id",    m_id,    0);
  REG_VALUE("Value", m_value, 0.0f);
  REG_VALUE("Flags", m_flags, 0u);
  REG_VALUE("Tag",   m_tag);
}

namespace {

constexpr int kGroups = 100;
constexpr int kPerGroup = 999;  // 1 + 100 * (1 + 999) = 100,001 objects

class BenchProfile : public Profile_iPhone {
public:
  // The null pointer and zero size leave the second block empty, so only the game bytes are passed
  // in. The caller frees image->image from MEM_TEMP.
  bool prepare(SavegameData* image, unsigned char* game, unsigned long size) {
    return _prepareSavegame(image, nullptr, 0, game, size);
  }
};

struct Env {
  benchGameObj* tree = nullptr;
  unsigned char* payload = nullptr;
  unsigned long payloadSize = 0;
  std::string path;

  Env() {
    const std::string home = (std::filesystem::temp_directory_path() / "tarnwick_bench_profile").string();
    std::filesystem::create_directories(home);
    // Overwrite is 1 here, so the run replaces an inherited data folder with the temporary one;
    // the log setting below uses 0 and yields to a value already set.
    setenv("XDG_DATA_HOME", home.c_str(), 1);
    setenv("TARNWICK_LOG", "none", 0);
    iphone_setupUserDirectories();
    Namespace::initialize();
    File::initialize(false);
    gvFile::Initialize();
    path = std::string(g_iPhone_Paths[IPHONE_PATH_DOCUMENTS]) + "bench_game.sav";

    tree = new benchGameObj;
    unsigned int seed = 1;
    int id = 0;
    for (int g = 0; g < kGroups; ++g) {
      benchGameObj* group = new benchGameObj;
      // Ids run depth first and the root keeps 0: the first group is 1, its children 2 to 1000,
      // the second group 1001.
      group->m_id = ++id;
      tree->_addChild(group, nullptr);
      for (int i = 0; i < kPerGroup; ++i) {
        benchGameObj* o = new benchGameObj;
        // A fixed seed and wrapping unsigned arithmetic give the same tree each run. The first
        // step makes 1103527590, hence value 168.38, flags 166 and tag "b28".
        seed = seed * 1103515245u + 12345u;
        o->m_id = ++id;
        o->m_value = (float)(seed >> 16) * 0.01f;
        o->m_flags = seed & 0xFF;
        std::snprintf(o->m_tag, sizeof(o->m_tag), "b%u", (seed >> 20) & 0x3FF);
        group->_addChild(o, nullptr);
      }
    }
    ProfileIO::serialiseObject(tree, &payload, &payloadSize, MEM_TEMP);
  }
};

Env& env() {
  // Built on the first call; the benchmarks call env() ahead of their timing loops, so the set-up
  // is not measured.
  static Env e;
  return e;
}

// Serialise, compress, checksum and write the file.
void BM_SaveTree_Ours(benchmark::State& state) {
  Env& e = env();
  BenchProfile profile;
  for (auto _ : state) {
    unsigned char* bytes = nullptr;
    unsigned long size = 0;
    ProfileIO::serialiseObject(e.tree, &bytes, &size, MEM_TEMP);
    Profile::SavegameData image;
    profile.prepare(&image, bytes, size);
    const unsigned char* parts[1] = {image.image};
    const unsigned long sizes[1] = {image.imageSize};
    if (!ProfileIO::writeFileAtomic(e.path.c_str(), parts, sizes, 1)) state.SkipWithError("write failed");
    // Both buffers are made anew in each iteration, so they are freed here, inside the timed loop.
    MemoryManager::Free(MEM_TEMP, image.image);
    MemoryManager::Free(MEM_TEMP, bytes);
  }
  state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)e.payloadSize);
}
BENCHMARK(BM_SaveTree_Ours)->Unit(benchmark::kMillisecond);

// Read the file, checksum, inflate and rebuild the tree.
void BM_LoadTree_Ours(benchmark::State& state) {
  Env& e = env();
  {
    BenchProfile profile;
    Profile::SavegameData image;
    profile.prepare(&image, e.payload, e.payloadSize);
    const unsigned char* parts[1] = {image.image};
    const unsigned long sizes[1] = {image.imageSize};
    ProfileIO::writeFileAtomic(e.path.c_str(), parts, sizes, 1);
    MemoryManager::Free(MEM_TEMP, image.image);
  }
  for (auto _ : state) {
    FILE* f = std::fopen(e.path.c_str(), "rb");
    unsigned char head[24];
    // A short read also lands here with the file open, hence the conditional close.
    if (!f || std::fread(head, 1, 24, f) != 24) {
      state.SkipWithError("read failed");
      if (f) std::fclose(f);
      break;
    }
    // C is the stored length and U the uncompressed one; equal values mean the data was stored
    // without compression.
    const unsigned int C = ProfileIO::getU32LE(head + 12), U = ProfileIO::getU32LE(head + 16);
    std::vector<unsigned char> stored(C), raw(U);
    const bool ok = std::fread(stored.data(), 1, C, f) == C;
    std::fclose(f);
    // The checksum covers the stored bytes, so it is tested before inflating; when C equals U,
    // Decompress is skipped and raw stays unused.
    if (!ok || (unsigned int)crc32_z(0L, stored.data(), C) != ProfileIO::getU32LE(head + 20) ||
        (C != U && !Data::Decompress(stored.data(), C, raw.data(), U))) {
      state.SkipWithError("damaged");
      break;
    }
    objSerial* loaded = nullptr;
    if (!ProfileIO::deserialiseOne(C == U ? stored.data() : raw.data(), U, &loaded)) {
      state.SkipWithError("not loaded");
      break;
    }
    // Tearing down the rebuilt tree counts towards the load time.
    loaded->destroy();
  }
  state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)e.payloadSize);
}
BENCHMARK(BM_LoadTree_Ours)->Unit(benchmark::kMillisecond);

// The compress-and-checksum stage of a save: the image builder.
void BM_CompressChecksum_Ours(benchmark::State& state) {
  Env& e = env();
  BenchProfile profile;
  for (auto _ : state) {
    Profile::SavegameData image;
    profile.prepare(&image, e.payload, e.payloadSize);
    benchmark::DoNotOptimize(image.crc);
    MemoryManager::Free(MEM_TEMP, image.image);
  }
  state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)e.payloadSize);
}
BENCHMARK(BM_CompressChecksum_Ours)->Unit(benchmark::kMillisecond);

// zlib's own level-1 deflate of the same payload and crc32 of its output.
void BM_CompressChecksum_Anchor(benchmark::State& state) {
  Env& e = env();
  // compressBound gives the worst-case output size, so one buffer serves every iteration.
  std::vector<unsigned char> out(compressBound(e.payloadSize));
  for (auto _ : state) {
    // compress2 reads the capacity from size and overwrites it with the compressed length, so it
    // is reset each time.
    uLongf size = (uLongf)out.size();
    compress2(out.data(), &size, e.payload, e.payloadSize, 1);
    benchmark::DoNotOptimize(crc32_z(0L, out.data(), size));
  }
  state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)e.payloadSize);
}
BENCHMARK(BM_CompressChecksum_Anchor)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
