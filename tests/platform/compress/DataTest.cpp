// Compression round trips and the streams the decompressor must refuse.
#include "platform/compress/Data.h"
#include "platform/compress/DataDetail.h"
#include "platform/memory/MemoryManager.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <random>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

Bytes randomBytes(size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  Bytes out(n);
  for (auto& b : out) b = static_cast<unsigned char>(rng());
  return out;
}

Bytes textLike(size_t n) {
  static const char kWords[] = "the city grows along the river where roads meet the rail ";
  Bytes out(n);
  for (size_t i = 0; i < n; ++i) out[i] = static_cast<unsigned char>(kWords[(i * 7 + i / 13) % (sizeof(kWords) - 1)]);
  return out;
}

// Compresses with Data::Compress into a vector (freeing the category buffer).
Bytes compress(Bytes& in) {
  unsigned char* out = nullptr;
  unsigned long outSize = 0;
  EXPECT_TRUE(Data::Compress(in.data(), in.size(), &out, &outSize, MEM_TEMP));
  if (!out) return {};
  Bytes result(out, out + outSize);
  MemoryManager::Free(MEM_TEMP, out);
  return result;
}

// A standard one-shot stream that is finished (final block and checksum).
Bytes compressFinished(const Bytes& in) {
  uLongf size = compressBound(in.size());
  Bytes out(size);
  EXPECT_EQ(compress2(out.data(), &size, in.data(), in.size(), 1), Z_OK);
  out.resize(size);
  return out;
}

}  // namespace

TEST(DataCompress, RoundTrips) {
  struct Case {
    const char* name;
    Bytes data;
  };
  Case cases[] = {
      {"one byte", Bytes{0x42}},
      {"text", textLike(10000)},
      {"zeros", Bytes(200000, 0)},
      {"incompressible small", randomBytes(100, 1)},
      {"incompressible large", randomBytes(1 << 20, 2)},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes packed = compress(c.data);
    ASSERT_FALSE(packed.empty());
    // The form: zlib header, ends at a full-flush point (empty stored block).
    EXPECT_EQ(packed[0], 0x78);
    ASSERT_GE(packed.size(), 6u);
    const unsigned char kFlushMarker[4] = {0x00, 0x00, 0xFF, 0xFF};
    EXPECT_EQ(std::memcmp(packed.data() + packed.size() - 4, kFlushMarker, 4), 0);

    Bytes back(c.data.size(), 0xEE);
    EXPECT_TRUE(Data::Decompress(packed.data(), packed.size(), back.data(), back.size()));
    EXPECT_EQ(back, c.data);
  }
}

TEST(DataCompress, EmptyInputGivesShortStream) {
  Bytes empty;
  Bytes packed = compress(empty);
  ASSERT_FALSE(packed.empty());
  EXPECT_LE(packed.size(), 16u);
  unsigned char untouched = 0x5A;
  EXPECT_TRUE(Data::Decompress(packed.data(), packed.size(), &untouched, 0));
  EXPECT_EQ(untouched, 0x5A);
  EXPECT_TRUE(Data::Decompress(packed.data(), packed.size(), nullptr, 0));
}

// The buffer grows when the starting capacity is too small; the stream is
// still complete and whole.
TEST(DataCompress, GrowsFromTinyCapacity) {
  for (unsigned long capacity : {1ul, 7ul, 100ul}) {
    SCOPED_TRACE(capacity);
    Bytes data = randomBytes(50000, 3);
    unsigned char* out = nullptr;
    unsigned long outSize = 0;
    ASSERT_TRUE(DataDetail::compress(data.data(), data.size(), &out, &outSize, MEM_TEMP, capacity));
    Bytes back(data.size());
    EXPECT_TRUE(Data::Decompress(out, outSize, back.data(), back.size()));
    EXPECT_EQ(back, data);
    Bytes viaDefault = compress(data);
    EXPECT_EQ(Bytes(out, out + outSize), viaDefault);
    MemoryManager::Free(MEM_TEMP, out);
  }
}

TEST(DataCompress, FailureClearsOutputs) {
  unsigned char* out = reinterpret_cast<unsigned char*>(0x1);
  unsigned long outSize = 99;
  EXPECT_FALSE(Data::Compress(nullptr, 10, &out, &outSize, MEM_TEMP));
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(outSize, 0u);
}

TEST(DataDecompress, RefusesBadStreams) {
  Bytes data = textLike(20000);
  Bytes packed = compress(data);
  Bytes finished = compressFinished(data);
  Bytes noise = randomBytes(20000, 5);
  Bytes finishedStored = compressFinished(noise);  // ends in a final stored block
  Bytes cut(packed.begin(), packed.begin() + packed.size() / 2);
  Bytes corrupt = packed;
  corrupt[0] ^= 0xFF;  // broken header
  Bytes garbage = randomBytes(500, 4);

  struct Case {
    const char* name;
    Bytes* stream;
    size_t size;
  };
  Case cases[] = {
      {"finished stream", &finished, finished.size()},
      {"finished stored stream", &finishedStored, finishedStored.size()},
      {"cut stream", &cut, cut.size()},
      {"corrupt header", &corrupt, corrupt.size()},
      {"garbage", &garbage, garbage.size()},
      {"empty input", &packed, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes back(c.stream == &finishedStored ? noise.size() : data.size());
    EXPECT_FALSE(Data::Decompress(c.stream->data(), c.size, back.data(), back.size()));
  }
}

// A stored size larger than the data is a cut stream too.
TEST(DataDecompress, RefusesFewerBytesThanAsked) {
  Bytes data = textLike(1000);
  Bytes packed = compress(data);
  Bytes back(data.size() + 1);
  EXPECT_FALSE(Data::Decompress(packed.data(), packed.size(), back.data(), back.size()));
}

// A stored size smaller than the data: the stream holds more than was asked
// for, so the call refuses instead of answering with a cut copy. Appended
// bytes after the flush point and a flush marker cut short are refused too.
TEST(DataDecompress, RefusesMoreOrLessThanTheStoredSize) {
  Bytes data = textLike(5000);
  Bytes noise = randomBytes(3000, 6);  // stored blocks: the last bytes are literal copies
  Bytes packed = compress(data);
  Bytes packedNoise = compress(noise);
  Bytes trailing = packed;
  trailing.push_back(0x00);  // the start of another block that never comes
  Bytes extraBlock = packed;
  Bytes more = textLike(10);
  Bytes morePacked = compress(more);
  extraBlock.insert(extraBlock.end(), morePacked.begin() + 2, morePacked.end());  // a second flush, no header
  Bytes cutMarker(packed.begin(), packed.end() - 2);

  struct Case {
    const char* name;
    const Bytes* stream;
    size_t size;
  };
  const Case cases[] = {
      {"one byte smaller", &packed, data.size() - 1},
      {"much smaller", &packed, 100},
      {"nothing asked", &packed, 0},
      {"stored blocks, one byte smaller", &packedNoise, noise.size() - 1},
      {"a block begun after the flush", &trailing, data.size()},
      {"a further flushed block", &extraBlock, data.size()},
      {"flush marker cut", &cutMarker, data.size()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes back(c.size ? c.size : 1);
    Bytes stream = *c.stream;
    EXPECT_FALSE(Data::Decompress(stream.data(), stream.size(), back.data(), c.size));
  }
  // The same streams with their right sizes still pass.
  Bytes back(data.size());
  EXPECT_TRUE(Data::Decompress(packed.data(), packed.size(), back.data(), back.size()));
  Bytes backNoise(noise.size());
  EXPECT_TRUE(Data::Decompress(packedNoise.data(), packedNoise.size(), backNoise.data(), backNoise.size()));
  EXPECT_EQ(backNoise, noise);
  Bytes both(data.size() + more.size());
  EXPECT_TRUE(Data::Decompress(extraBlock.data(), extraBlock.size(), both.data(), both.size()));
}
