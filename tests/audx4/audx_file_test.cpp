// The file layer and its kinds: windows, direct and buffered reads, the double
// buffer with its file thread, byte swapping, descrambling, sources that
// cannot seek or end early, and the disk, memory, null and user kinds.
// Thread-checked: a case here starts a thread (see tw_test in cmake/Tarnwick.cmake).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "audx_file.h"
#include "audx_filekinds.h"
#include "audx_memory.h"

namespace {

using AUDX::File;

// A source behind the user callbacks: bytes in memory, optionally unable to
// seek, optionally claiming another size, counting the reads it served.
struct FakeSource {
  std::vector<unsigned char> bytes;
  unsigned int pos = 0;
  bool canSeek = true;
  unsigned int reportedSize = 0;  // 0: the real size
  unsigned int maxPerRead = 0;    // 0: all asked
  int reads = 0;
  File* cancelOnRead = nullptr;
  bool closed = false;
  AUDX_RESULT seekError = AUDX_ERR_FILE_COULDNOTSEEK;
};

FakeSource* gOpening = nullptr;

AUDX_RESULT fakeOpen(const char*, int, unsigned int* size, void** handle, void** userdata) {
  if (!gOpening) return AUDX_ERR_FILE_NOTFOUND;
  *handle = gOpening;
  *userdata = nullptr;
  *size = gOpening->reportedSize ? gOpening->reportedSize : static_cast<unsigned int>(gOpening->bytes.size());
  return AUDX_OK;
}
AUDX_RESULT fakeClose(void* handle, void*) {
  static_cast<FakeSource*>(handle)->closed = true;
  return AUDX_OK;
}
AUDX_RESULT fakeRead(void* handle, void* buffer, unsigned int size, unsigned int* got, void*) {
  FakeSource* s = static_cast<FakeSource*>(handle);
  ++s->reads;
  if (s->cancelOnRead) s->cancelOnRead->cancel();
  unsigned int left = static_cast<unsigned int>(s->bytes.size()) - s->pos;
  unsigned int n = size < left ? size : left;
  if (s->maxPerRead && n > s->maxPerRead) n = s->maxPerRead;
  std::memcpy(buffer, s->bytes.data() + s->pos, n);
  s->pos += n;
  *got = n;
  return n < size && s->pos == s->bytes.size() ? AUDX_ERR_FILE_EOF : AUDX_OK;
}
AUDX_RESULT fakeSeek(void* handle, unsigned int position, void*) {
  FakeSource* s = static_cast<FakeSource*>(handle);
  if (!s->canSeek) return s->seekError;
  s->pos = position < s->bytes.size() ? position : static_cast<unsigned int>(s->bytes.size());
  return AUDX_OK;
}

std::vector<unsigned char> pattern(unsigned int n) {
  std::vector<unsigned char> v(n);
  for (unsigned int i = 0; i < n; ++i) v[i] = static_cast<unsigned char>(i * 7 + (i >> 8));
  return v;
}

// Files are released at the end of each test.
struct Owned {
  File* f = nullptr;
  ~Owned() {
    if (f) f->release();
  }
};

AUDX::UserFile* openUser(FakeSource& src, int blockSize, AUDX_RESULT* result = nullptr, const char* key = nullptr) {
  AUDX::UserFile* f = AUDX_File_Create(AUDX::UserFile);
  f->init(nullptr, 0, blockSize);
  AUDX::FileCallbacks cb{fakeOpen, fakeClose, fakeRead, fakeSeek};
  f->setCallbacks(cb, AUDX::FileCallbacks{});
  gOpening = &src;
  AUDX_RESULT r = f->open("fake", 0, false, key);
  gOpening = nullptr;
  if (result) *result = r;
  return f;
}

AUDX::MemoryFile* openMemory(const std::vector<unsigned char>& bytes, int blockSize) {
  AUDX::MemoryFile* f = AUDX_File_Create(AUDX::MemoryFile);
  f->init(nullptr, 0, blockSize);
  EXPECT_EQ(f->open(reinterpret_cast<const char*>(bytes.data()), static_cast<unsigned int>(bytes.size()), false,
                    nullptr),
            AUDX_OK);
  return f;
}

unsigned char reversed(unsigned char b) {
  unsigned char r = 0;
  for (int i = 0; i < 8; ++i)
    if (b & (1 << i)) r = static_cast<unsigned char>(r | (0x80 >> i));
  return r;
}

// ---------------------------------------------------------------------------

// Windows and seeks, unbuffered (the game's block size 0) and block-buffered.
TEST(AudxFile, WindowsSeeksAndClampsTheSameUnbufferedAndBuffered) {
  std::vector<unsigned char> bytes = pattern(300);
  for (int block : {0, 16, 64}) {
    SCOPED_TRACE(block);
    Owned o{openMemory(bytes, block)};
    File* f = o.f;
    ASSERT_EQ(f->length(), 300u);
    f->setStartOffset(100);
    f->seek(0, 0);
    unsigned int size = 0;
    f->getSize(&size);
    EXPECT_EQ(size, 200u);  // the requested length limited to what follows the offset

    // A window of 50 bytes from 100: its end, and a read there.
    AUDX::MemoryFile* w = openMemory(bytes, block);
    Owned ow{w};
    w->open(reinterpret_cast<const char*>(bytes.data()), 150, false, nullptr);
    w->setStartOffset(100);
    ASSERT_EQ(w->length(), 50u);
    EXPECT_EQ(w->seek(0, 2), AUDX_OK);
    unsigned int pos = 0;
    w->tell(&pos);
    EXPECT_EQ(pos, 50u);
    unsigned char buf[64];
    unsigned int got = 99;
    EXPECT_EQ(w->read(buf, 1, 10, &got), AUDX_ERR_FILE_EOF);
    EXPECT_EQ(got, 0u);

    // Seeks before the window's start (never mind the bytes before it) are
    // refused and leave the position where it was.
    w->seek(5, 0);
    EXPECT_EQ(w->seek(-10, 1), AUDX_ERR_FILE_COULDNOTSEEK);
    w->tell(&pos);
    EXPECT_EQ(pos, 5u);
    EXPECT_EQ(w->read(buf, 1, 4, &got), AUDX_OK);
    EXPECT_EQ(std::memcmp(buf, bytes.data() + 105, 4), 0);
    EXPECT_EQ(w->seek(-1000, 0), AUDX_ERR_FILE_COULDNOTSEEK);
    EXPECT_EQ(w->seek(-51, 2), AUDX_ERR_FILE_COULDNOTSEEK);
    EXPECT_EQ(w->seek(-50, 2), AUDX_OK);
    w->tell(&pos);
    EXPECT_EQ(pos, 0u);
    EXPECT_EQ(w->read(buf, 1, 4, &got), AUDX_OK);
    EXPECT_EQ(std::memcmp(buf, bytes.data() + 100, 4), 0);
    EXPECT_EQ(w->seek(1000, 0), AUDX_OK);  // past the end: clamped to it
    w->tell(&pos);
    EXPECT_EQ(pos, 50u);
    EXPECT_EQ(w->seek(0, 3), AUDX_ERR_INVALID_PARAM);

    // A read across the window's end: the bytes up to it, then the end.
    w->seek(40, 0);
    EXPECT_EQ(w->read(buf, 2, 10, &got), AUDX_ERR_FILE_EOF);
    EXPECT_EQ(got, 5u);
    EXPECT_EQ(std::memcmp(buf, bytes.data() + 140, 10), 0);
  }
}

// On a start offset of 0, -10 from position 5 is refused (position 5
// stays), and so is a position past 2 GiB passed as a negative offset.
TEST(AudxFile, SeeksBeforeTheStartAreRefused) {
  std::vector<unsigned char> bytes = pattern(64);
  Owned o{openMemory(bytes, 0)};
  o.f->seek(5, 0);
  EXPECT_EQ(o.f->seek(-10, 1), AUDX_ERR_FILE_COULDNOTSEEK);
  unsigned int pos = 1;
  o.f->tell(&pos);
  EXPECT_EQ(pos, 5u);
  EXPECT_EQ(o.f->seek(static_cast<int>(0x80000014u), 0), AUDX_ERR_FILE_COULDNOTSEEK);
  o.f->tell(&pos);
  EXPECT_EQ(pos, 5u);
}

// Byte swapping of 16- and 32-bit items, then descrambling of every byte
// delivered (not only as many bytes as items), in both orders.
TEST(AudxFile, SwapsItemsAndDescramblesEveryByteDelivered) {
  std::vector<unsigned char> bytes = pattern(64);
  struct Case {
    unsigned int size, count;
    bool swap;
    const char* key;
    bool xorFirst;
  };
  const Case cases[] = {{2, 3, true, nullptr, false}, {4, 2, true, nullptr, false}, {2, 3, false, "abc", false},
                        {2, 3, true, "abc", false},   {4, 3, false, "k3y", true},    {1, 5, true, "xy", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size * 100 + c.count);
    for (int block : {0, 16}) {
      AUDX::MemoryFile* f = AUDX_File_Create(AUDX::MemoryFile);
      Owned o{f};
      f->init(nullptr, 0, block);
      ASSERT_EQ(f->open(reinterpret_cast<const char*>(bytes.data()), 64, false, c.key), AUDX_OK);
      if (c.swap) f->setFlags(File::FLAG_SWAPBYTES);
      if (c.xorFirst) f->setFlags(File::FLAG_XORFIRST);
      unsigned char buf[16] = {};
      unsigned int got = 0;
      ASSERT_EQ(f->read(buf, c.size, c.count, &got), AUDX_OK);
      EXPECT_EQ(got, c.count);
      unsigned int n = c.size * c.count;
      std::vector<unsigned char> want(bytes.begin(), bytes.begin() + n);
      if (c.swap && c.size > 1)
        for (unsigned int i = 0; i < n; i += c.size) std::reverse(want.begin() + i, want.begin() + i + c.size);
      if (c.key) {
        unsigned int klen = static_cast<unsigned int>(std::strlen(c.key));
        for (unsigned int i = 0; i < n; ++i) {
          unsigned char k = static_cast<unsigned char>(c.key[i % klen]);
          want[i] = c.xorFirst ? reversed(static_cast<unsigned char>(want[i] ^ k))
                               : static_cast<unsigned char>(reversed(want[i]) ^ k);
        }
        EXPECT_EQ(f->keyPosition(), n % klen);
      }
      EXPECT_EQ(std::vector<unsigned char>(buf, buf + n), want);
    }
  }
}

TEST(AudxFile, GetByteWordDwordFillDestinationsOfAnyWidth) {
  std::vector<unsigned char> bytes = {0x81, 0x34, 0x12, 0x78, 0x56, 0x34, 0x12, 0xFF, 0xEE};
  Owned o{openMemory(bytes, 0)};
  File* f = o.f;
  signed char sb = 0;
  EXPECT_EQ(f->getByte(&sb), AUDX_OK);
  EXPECT_EQ(sb, -127);
  unsigned int w = 0;
  EXPECT_EQ(f->getWord(&w), AUDX_OK);
  EXPECT_EQ(w, 0x1234u);
  int d = 0;
  EXPECT_EQ(f->getDword(&d), AUDX_OK);
  EXPECT_EQ(d, 0x12345678);
  EXPECT_EQ(f->getByte(static_cast<int*>(nullptr)), AUDX_OK);  // consumed all the same
  unsigned short tail = 0;
  EXPECT_EQ(f->getWord(&tail), AUDX_ERR_FILE_EOF);  // one byte left
  f->seek(1, 0);
  f->setFlags(File::FLAG_SWAPBYTES);
  EXPECT_EQ(f->getWord(&w), AUDX_OK);
  EXPECT_EQ(w, 0x3412u);
}

// A source that cannot seek: before any read, a seek below the block size is
// served, one at it refused; with no block size it reads straight through
// (nothing divides by the block size) and refuses seeks away from its position.
TEST(AudxFile, NonSeekableSourcesReadDirectlyAndRefuseSeeksTheyCannotServe) {
  FakeSource src;
  src.bytes = pattern(500);
  src.canSeek = false;
  AUDX_RESULT r;
  Owned o{openUser(src, 64, &r)};
  ASSERT_EQ(r, AUDX_OK);
  File* f = o.f;
  EXPECT_FALSE(f->flags() & File::FLAG_CANSEEK);
  EXPECT_EQ(f->seek(64, 0), AUDX_ERR_FILE_COULDNOTSEEK);
  EXPECT_EQ(f->seek(63, 0), AUDX_OK);
  EXPECT_EQ(f->seek(0, 0), AUDX_OK);
  std::vector<unsigned char> buf(500);
  unsigned int got = 0;
  EXPECT_EQ(f->read(buf.data(), 1, 200, &got), AUDX_OK);
  EXPECT_EQ(got, 200u);
  EXPECT_EQ(std::vector<unsigned char>(buf.begin(), buf.begin() + 200), std::vector<unsigned char>(src.bytes.begin(), src.bytes.begin() + 200));
  EXPECT_EQ(f->seek(0, 0), AUDX_ERR_FILE_COULDNOTSEEK);  // long gone from the buffer
  unsigned int pos = 0;
  f->tell(&pos);
  EXPECT_EQ(pos, 200u);

  FakeSource direct;
  direct.bytes = pattern(300);
  direct.canSeek = false;
  Owned o2{openUser(direct, 0, &r)};
  ASSERT_EQ(r, AUDX_OK);
  EXPECT_EQ(o2.f->seek(10, 0), AUDX_ERR_FILE_COULDNOTSEEK);
  EXPECT_EQ(o2.f->seek(0, 0), AUDX_OK);  // where it stands
  EXPECT_EQ(o2.f->read(buf.data(), 1, 100, &got), AUDX_OK);
  EXPECT_EQ(o2.f->read(buf.data() + 100, 1, 300, &got), AUDX_ERR_FILE_EOF);
  EXPECT_EQ(got, 200u);
  EXPECT_EQ(std::vector<unsigned char>(buf.begin(), buf.begin() + 300), direct.bytes);
  EXPECT_EQ(direct.reads, 2);  // straight to the source, no block reads
}

// The game's path: block size 0 reads go straight to the callbacks, one
// callback read per file read.
TEST(AudxFile, BlockSizeZeroReadsStraightThroughTheCallbacks) {
  FakeSource src;
  src.bytes = pattern(1000);
  AUDX_RESULT r;
  Owned o{openUser(src, 0, &r)};
  ASSERT_EQ(r, AUDX_OK);
  std::vector<unsigned char> buf(1000);
  unsigned int got = 0;
  int before = src.reads;
  for (unsigned int at : {0u, 3u, 900u, 17u}) {
    ASSERT_EQ(o.f->seek(static_cast<int>(at), 0), AUDX_OK);
    ASSERT_EQ(o.f->read(buf.data(), 1, 50, &got), AUDX_OK);
    EXPECT_EQ(std::memcmp(buf.data(), src.bytes.data() + at, 50), 0);
  }
  EXPECT_EQ(src.reads - before, 4);
}

// A source shorter than it claims, or of unknown length, ends where its bytes
// end: later reads answer the end, and no stale buffer bytes are delivered.
TEST(AudxFile, EndlessAndTruncatedSourcesLearnTheirLengthAtTheirEnd) {
  for (int block : {0, 64}) {
    for (unsigned int claimed : {File::kLengthUnknown, 1000u}) {
      SCOPED_TRACE(block * 10000000000LL + claimed);
      FakeSource src;
      src.bytes = pattern(300);
      src.reportedSize = claimed;
      AUDX_RESULT r;
      Owned o{openUser(src, block, &r)};
      ASSERT_EQ(r, AUDX_OK);
      EXPECT_EQ(o.f->length(), claimed);
      std::vector<unsigned char> buf(1000, 0xAA);
      unsigned int got = 0;
      EXPECT_EQ(o.f->read(buf.data(), 1, 1000, &got), AUDX_ERR_FILE_EOF);
      EXPECT_EQ(got, 300u);
      EXPECT_EQ(std::vector<unsigned char>(buf.begin(), buf.begin() + 300), src.bytes);
      EXPECT_EQ(buf[300], 0xAA);
      EXPECT_EQ(o.f->length(), 300u);
      EXPECT_EQ(o.f->read(buf.data(), 1, 10, &got), AUDX_ERR_FILE_EOF);
      EXPECT_EQ(got, 0u);
    }
  }
}

// enableDoubleBuffer(1000) on a 2,048-byte block keeps the block and doubles
// the buffer; random reads and seeks then deliver the source's exact bytes
// while the file thread fills in the background.
TEST(AudxFile, DoubleBufferFilledByTheFileThreadDeliversExactBytes) {
  std::vector<unsigned char> bytes = pattern(50000);
  for (bool viaCallbacks : {false, true}) {
    SCOPED_TRACE(viaCallbacks);
    FakeSource src;
    src.bytes = bytes;
    src.maxPerRead = 700;  // fills take several device reads
    AUDX_RESULT r = AUDX_OK;
    Owned o{viaCallbacks ? static_cast<File*>(openUser(src, 2048, &r)) : openMemory(bytes, 2048)};
    ASSERT_EQ(r, AUDX_OK);
    File* f = o.f;
    unsigned char head[10];
    unsigned int got = 0;
    ASSERT_EQ(f->read(head, 1, 10, &got), AUDX_OK);
    ASSERT_EQ(f->enableDoubleBuffer(1000, nullptr), AUDX_OK);
    EXPECT_EQ(f->blockSize(), 2048u);
    EXPECT_EQ(f->bufferSize(), 4096u);
    ASSERT_NE(f->fileThread(), nullptr);
    std::mt19937 rng(7);
    std::vector<unsigned char> buf(5000);
    unsigned int pos = 10;
    for (int i = 0; i < 400; ++i) {
      if (i % 50 == 49) {
        pos = rng() % 50000;
        ASSERT_EQ(f->seek(static_cast<int>(pos), 0), AUDX_OK);
      }
      unsigned int n = 1 + rng() % 3000;
      AUDX_RESULT rr = f->read(buf.data(), 1, n, &got);
      unsigned int want = pos + n > 50000 ? 50000 - pos : n;
      ASSERT_EQ(got, want);
      ASSERT_EQ(rr, want < n ? AUDX_ERR_FILE_EOF : AUDX_OK);
      ASSERT_EQ(std::memcmp(buf.data(), bytes.data() + pos, got), 0) << "at " << pos;
      pos += got;
      if (pos >= 50000) {
        pos = 0;
        f->seek(0, 0);
      }
    }
  }
  EXPECT_EQ(File::shutDown(), AUDX_OK);
}

// A fill stops after the device read during which a cancel came.
TEST(AudxFile, CancelStopsAFillAfterItsCurrentRead) {
  FakeSource src;
  src.bytes = pattern(4096);
  src.maxPerRead = 8;
  AUDX_RESULT r;
  Owned o{openUser(src, 256, &r)};
  ASSERT_EQ(r, AUDX_OK);
  src.cancelOnRead = o.f;
  unsigned char buf[4];
  unsigned int got = 0;
  int before = src.reads;
  o.f->read(buf, 1, 4, &got);
  EXPECT_EQ(src.reads - before, 1);
  src.cancelOnRead = nullptr;
  before = src.reads;
  o.f->seek(1000, 0);
  o.f->read(buf, 1, 4, &got);
  EXPECT_EQ(src.reads - before, 256 / 8);  // a whole block once no cancel is pending
  EXPECT_EQ(std::memcmp(buf, src.bytes.data() + 1000, 4), 0);
}

// ---------------------------------------------------------------------------

TEST(AudxFileKinds, MemoryAndNullPrimitivesClampAtTheirEnds) {
  std::vector<unsigned char> bytes = pattern(100);
  Owned o{openMemory(bytes, 0)};
  unsigned char buf[100];
  unsigned int got = 0;
  ASSERT_EQ(o.f->reallySeek(50), AUDX_OK);
  EXPECT_EQ(o.f->reallyRead(buf, 60, &got), AUDX_ERR_FILE_EOF);
  EXPECT_EQ(got, 50u);
  EXPECT_EQ(o.f->reallySeek(500), AUDX_OK);
  EXPECT_EQ(o.f->reallyRead(buf, 1, &got), AUDX_ERR_FILE_EOF);
  EXPECT_EQ(got, 0u);  // the offset stands at 100
  char* name = nullptr;
  o.f->getName(&name);
  EXPECT_STREQ(name, "");  // the address is not taken as a name

  AUDX::NullFile* n = AUDX_File_Create(AUDX::NullFile);
  Owned on{n};
  n->init(nullptr, 0, 0);
  ASSERT_EQ(n->open(nullptr, 10, false, nullptr), AUDX_OK);
  EXPECT_EQ(n->length(), 10u);
  n->reallySeek(8);
  std::memset(buf, 0x5A, 4);
  EXPECT_EQ(n->reallyRead(buf, 4, &got), AUDX_ERR_INVALID_PARAM);
  EXPECT_EQ(got, 2u);
  EXPECT_EQ(buf[0], 0x5A);  // nothing written
}

TEST(AudxFileKinds, UserFileThatCannotSeekOpensAndAFailedSeekClosesIt) {
  FakeSource src;
  src.bytes = pattern(10);
  src.canSeek = false;
  AUDX_RESULT r;
  Owned o{openUser(src, 0, &r)};
  EXPECT_EQ(r, AUDX_OK);
  EXPECT_FALSE(o.f->flags() & File::FLAG_CANSEEK);

  // Any other seek failure fails the open and closes what the callback opened.
  FakeSource broken;
  broken.canSeek = false;
  broken.seekError = AUDX_ERR_FILE_BAD;
  Owned ob2{openUser(broken, 0, &r)};
  EXPECT_EQ(r, AUDX_ERR_FILE_BAD);
  EXPECT_TRUE(broken.closed);

  // No callbacks at all: reads deliver nothing and succeed.
  AUDX::UserFile* bare = AUDX_File_Create(AUDX::UserFile);
  Owned ob{bare};
  bare->init(nullptr, 0, 0);
  ASSERT_EQ(bare->open("x", 5, false, nullptr), AUDX_OK);
  unsigned int got = 9;
  unsigned char buf[4];
  EXPECT_EQ(bare->reallyRead(buf, 4, &got), AUDX_OK);
  EXPECT_EQ(got, 0u);
}

TEST(AudxFileKinds, DiskFileRefusesEmptyNamesAndReadsItsFile) {
  AUDX::DiskFile* d = AUDX_File_Create(AUDX::DiskFile);
  Owned od{d};
  d->init(nullptr, 0, 0);
  const short empty16[1] = {0};
  EXPECT_EQ(d->open(reinterpret_cast<const char*>(empty16), 0, true, nullptr), AUDX_ERR_FILE_NOTFOUND);
  EXPECT_EQ(d->open("", 0, false, nullptr), AUDX_ERR_FILE_NOTFOUND);

  std::string path = ::testing::TempDir() + "audx_file_disk.bin";
  std::vector<unsigned char> bytes = pattern(5000);
  FILE* out = std::fopen(path.c_str(), "wb");
  ASSERT_NE(out, nullptr);
  std::fwrite(bytes.data(), 1, bytes.size(), out);
  std::fclose(out);
  for (int block : {0, 2048}) {
    AUDX::DiskFile* f = AUDX_File_Create(AUDX::DiskFile);
    Owned of{f};
    f->init(nullptr, 0, block);
    ASSERT_EQ(f->open(path.c_str(), 0, false, nullptr), AUDX_OK);
    EXPECT_EQ(f->length(), 5000u);
    char* name = nullptr;
    f->getName(&name);
    EXPECT_EQ(std::string(name), path);
    std::vector<unsigned char> buf(5000);
    unsigned int got = 0;
    f->seek(123, 0);
    EXPECT_EQ(f->read(buf.data(), 1, 4877, &got), AUDX_OK);
    EXPECT_EQ(std::memcmp(buf.data(), bytes.data() + 123, 4877), 0);
  }
  std::remove(path.c_str());
}

}  // namespace
