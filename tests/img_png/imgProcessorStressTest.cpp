// The processor under load: two threads decoding and converting at once,
// a generated corpus of broken images, and a mutation smoke test. Every
// broken file must be refused with the processor's message or read by the
// decoder that fits, without reading outside its bytes (run under the
// sanitizers).
// Thread-checked: a case here starts a thread (see tw_test in cmake/Tarnwick.cmake).
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "gfx/img/imgConverter_Texture.h"
#include "gfx/img/imgEncoder.h"
#include "img_jpg/imgEncoder_JPG.h"
#include "img_png/ImgFixture.h"
#include "img_png/PngFixture.h"
#include "img_png/imgEncoder_PNG.h"
#include "platform/memory/MemoryManager.h"

namespace {

using imgtest::ImgTest;

// Feeds the processor intact, cut, misnamed and altered images and checks that each is either
// refused with an empty record or read into a consistent one. samples() builds the seeds in
// memory, PNG and JPG through the encoders and TGA and PVR by hand; the corpus and mutation tests
// derive variants and hand them to decodeChecked, which judges the result. The thread test lets
// two workers share one processor and read-only sources, each with its own output records. Buffers
// from the encoders belong to the caller and come from MEM_TEMP, so they pass through this helper,
// which copies and frees them.
std::string take(uint8_t* bytes, uint64_t size) {
  std::string s(reinterpret_cast<char*>(bytes), size);
  MemoryManager::Free(MEM_TEMP, bytes);
  return s;
}

// Returns an empty string when the encoder fails; the pointer and size start unset and are read
// only after success.
std::string pngOf(const img::Data& d) {
  uint8_t* b;
  uint64_t n;
  return img::encodePNGToMemory(d, b, n) ? take(b, n) : std::string();
}
std::string jpgOf(const img::Data& d) {
  uint8_t* b;
  uint64_t n;
  return img::encodeJPGToMemory(d, 90, b, n) ? take(b, n) : std::string();
}

std::string tgaOf(uint8_t type, uint16_t w, uint16_t h, uint8_t depth, const std::string& rest, uint8_t mapType = 0,
                  uint16_t mapLength = 0) {
  // The 18-byte TGA header, with 16-bit fields stored low byte first. A colour map, when present,
  // has 24-bit entries, so the data must start with 3 bytes for each one.
  std::string s = {0, char(mapType), char(type), 0, 0, char(mapLength), char(mapLength >> 8), char(mapType ? 24 : 0),
                   0, 0, 0, 0, char(w), char(w >> 8), char(h), char(h >> 8), char(depth), 0x20};
  return s + rest;
}

std::string pvrOf(uint32_t w, uint32_t h, uint32_t levels, uint8_t type, size_t data) {
  std::string s(52, '\0');
  // Stores a 32-bit value low byte first whatever the host's byte order: 16 becomes 10 00 00 00.
  auto put = [&s](size_t at, uint32_t v) {
    for (int k = 0; k < 4; ++k) s[at + k] = char(v >> (8 * k));
  };
  put(0, 52);
  // The height comes before the width in this header.
  put(4, h);
  put(8, w);
  put(12, levels);
  s[16] = char(type);
  s.replace(44, 4, "PVR!");
  for (size_t i = 0; i < data; ++i) s.push_back(char(i * 29 + 3));
  return s;
}

struct Sample {
  const char* ext;
  std::string bytes;
  std::vector<size_t> boundaries;  // header field ends worth cutting at
  std::vector<size_t> sizeFields;  // offsets of 32-bit (or 16-bit for TGA) size fields
  int sizeBytes;
};

std::vector<Sample> samples() {
  img::Data rgba, pal, grey;
  imgtest::fillPattern(rgba, img::FMT_R8G8B8A8, 16, 16);
  imgtest::fillPattern(grey, img::FMT_GRAY8, 16, 16);
  imgtest::fillPattern(pal, img::FMT_INDEXED8, 16, 16);
  pal.paletteFormat = img::FMT_R8G8B8A8;
  pal.reservePalette(1024);
  std::memset(pal.palette, 0x40, 1024);
  // The first packet repeats one 3-byte colour (0x83 & 0x7F) + 1 = 4 times; the second announces
  // 128 literal pixels, hence 384 bytes. Together they hold 132 pixels, four more than the 16 x 8
  // image, so the last packet runs past its end.
  const std::string rle = std::string("\x83\x01\x02\x03\x7f", 5) + std::string(128 * 3, 'x');
  // Four 3-byte map entries, then 16 pixels that all use index 2.
  const std::string mapped = std::string(3 * 4, 'm') + std::string(16, '\x02');
  // PNG offsets 16 and 20 are the IHDR width and height. The PVR data is 128 bytes for 16 x 16 at
  // 4 bits, then 32 for each of the four smaller levels.
  return {
      {"png", pngOf(rgba), {8, 16, 29, 33, 37}, {16, 20}, 4},
      {"png", pngOf(pal), {8, 16, 29, 33, 37}, {16, 20}, 4},
      {"jpg", jpgOf(grey), {2, 4, 20}, {}, 0},
      {"tga", tgaOf(10, 16, 8, 24, rle), {3, 5, 7, 8, 12, 14, 16, 17, 18}, {12, 14}, 2},
      {"tga", tgaOf(1, 4, 4, 8, mapped, 1, 4), {3, 5, 7, 8, 12, 14, 16, 17, 18}, {5, 12, 14}, 2},
      {"pvr", pvrOf(16, 16, 4, 0x19, 128 + 4 * 32), {4, 8, 12, 16, 44, 48, 52}, {0, 4, 8, 12}, 4},
  };
}

// Decodes under the name; a success must leave a record whose rows fit its buffer.
void decodeChecked(img::Processor* proc, const std::string& name, const std::string& bytes) {
  img::Data out;
  // The bytes are passed directly and no file is written; the registered name only supplies the
  // extension.
  const bool ok = proc->_decode(&out, reinterpret_cast<const uint8_t*>(bytes.data()), uint32_t(bytes.size()),
                                File::registerFilename(name.c_str(), false));
  if (!ok) {
    ASSERT_EQ(out.format, img::FMT_NONE);
    return;
  }
  ASSERT_NE(out.format, img::FMT_NONE) << name;
  // Compressed formats report 0 bytes per pixel and have no byte rows to measure.
  if (out.getBytesPerPixel()) {
    // Multiplied in 64 bits, so that a huge pitch and height cannot wrap to a small number and
    // pass.
    ASSERT_LE(uint64_t(out.pitch) * out.height, out.dataSize) << name;
  }
  ASSERT_LE(out.width, img::kMaxSide);
}

TEST_F(ImgTest, BrokenCorpusIsRefusedOrReadSafely) {
  static const char* kExts[] = {"png", "jpg", "tga", "pvr", "bin"};
  int variants = 0;
  for (const Sample& s : samples()) {
    ASSERT_FALSE(s.bytes.empty());
    // The whole file under every name (misnamed extensions).
    for (const char* ext : kExts) decodeChecked(m_proc, std::string("whole.") + ext, s.bytes), ++variants;
    // Cut at every header boundary, and at every byte of the first 64.
    std::vector<size_t> cuts = s.boundaries;
    // Starts at 0, so empty input is tried too.
    for (size_t i = 0; i < 64 && i < s.bytes.size(); ++i) cuts.push_back(i);
    cuts.push_back(s.bytes.size() / 2);
    cuts.push_back(s.bytes.size() - 1);
    for (size_t cut : cuts) decodeChecked(m_proc, std::string("cut.") + s.ext, s.bytes.substr(0, cut)), ++variants;
    // Wrong magic.
    std::string bad = s.bytes;
    bad[0] ^= 0x5A;
    // PVR keeps its magic at bytes 44 to 47 and not at the start, so byte 45 is changed as well.
    if (bad.size() > 45) bad[45] ^= 0x5A;
    decodeChecked(m_proc, std::string("magic.") + s.ext, bad), ++variants;
    // Lying and huge sizes in every size field.
    for (size_t at : s.sizeFields)
      for (uint32_t v : {0u, 1u, 3u, 255u, 8193u, 65535u, 0x7FFFFFFFu, 0xFFFFFFFFu}) {
        std::string lie = s.bytes;
        // Writes the value in the byte order of the format: 8193 becomes 00 00 20 01 in a PNG and
        // 01 20 in a TGA, whose two-byte fields drop the upper half of larger values.
        for (int k = 0; k < s.sizeBytes; ++k)
          lie[at + k] = char(s.ext[1] == 'n' ? v >> (8 * (s.sizeBytes - 1 - k)) : v >> (8 * k));  // PNG big-endian
        decodeChecked(m_proc, std::string("lie.") + s.ext, lie), ++variants;
      }
  }
  // Guards against loops that silently run over too few variants.
  EXPECT_GT(variants, 300);
}

TEST_F(ImgTest, MutationSmoke) {
  static const char* kExts[] = {"png", "jpg", "tga", "pvr", "x"};
  const std::vector<Sample> base = samples();
  // The fixed seed makes each run produce the same mutations, so a failure can be repeated.
  std::mt19937 rng(20240523u);
  for (int round = 0; round < 3000; ++round) {
    const Sample& s = base[rng() % base.size()];
    std::string m = s.bytes;
    const int flips = 1 + int(rng() % 4);
    for (int f = 0; f < flips; ++f) {
      // Most flips land in the first 64 bytes, where the headers are.
      const size_t at = (rng() % 4 ? rng() % std::min<size_t>(64, m.size()) : rng() % m.size());
      m[at] = char(rng());
    }
    // About one round in eight also cuts the file, possibly down to nothing.
    if (rng() % 8 == 0) m.resize(rng() % m.size());
    // The extension is drawn independently of the sample, so the name often does not fit the
    // content.
    decodeChecked(m_proc, std::string("m.") + kExts[rng() % 5], m);
    // A failed ASSERT in the helper only leaves the helper; without this check the remaining
    // rounds would go on.
    if (HasFatalFailure()) return;
  }
}

TEST_F(ImgTest, TwoThreadsDecodeAndConvertAtOnce) {
  img::Data rgb, grey;
  imgtest::fillPattern(rgb, img::FMT_R8G8B8, 24, 12, 1);
  imgtest::fillPattern(grey, img::FMT_GRAY8, 16, 16, 2);
  const std::string png = pngOf(rgb), jpg = jpgOf(grey);
  img::Data jpgRef;
  // JPEG is lossy, so the workers compare with this single-threaded decode and not with the
  // original pattern.
  ASSERT_TRUE(m_proc->_decode(&jpgRef, reinterpret_cast<const uint8_t*>(jpg.data()), uint32_t(jpg.size()), -1));
  std::atomic<int> failures{0};
  auto worker = [&](bool swap) {
    // Each worker holds its own reference and gives it back at the end, so neither depends on the
    // other's.
    img::Processor* proc = img::Processor::s_instance();
    // The shared counter also stops the other worker once one has failed.
    for (int round = 0; round < 300 && failures == 0; ++round) {
      img::Data a, b, c;
      bool ok = proc->_decode(&a, reinterpret_cast<const uint8_t*>(png.data()), uint32_t(png.size()), -1) &&
                std::memcmp(a.data, rgb.data, rgb.pitch * rgb.height) == 0;
      ok = ok && proc->_decode(&b, reinterpret_cast<const uint8_t*>(jpg.data()), uint32_t(jpg.size()), -1) &&
           std::memcmp(b.data, jpgRef.data, jpgRef.pitch * jpgRef.height) == 0;
      img::Converter_Texture::Data r;
      r.src = &a;
      r.dst = &c;
      r.x1 = a.width;
      r.y1 = a.height;
      // The workers ask for different conversions, 24-bit with red and blue swapped or 32-bit in
      // the original order, so a mix-up between the threads would show in the format or in bytes 0
      // and 2.
      r.swapRB = swap;
      r.force32 = !swap;
      ok = ok && proc->convert(&r) && c.format == (swap ? img::FMT_B8G8R8 : img::FMT_R8G8B8A8) &&
           c.data[0] == rgb.data[swap ? 2 : 0] && c.data[2] == rgb.data[swap ? 0 : 2];
      if (!ok) ++failures;
    }
    proc->destroy();
  };
  std::thread t1(worker, false), t2(worker, true);
  t1.join();
  t2.join();
  EXPECT_EQ(failures, 0);
}

}  // namespace
