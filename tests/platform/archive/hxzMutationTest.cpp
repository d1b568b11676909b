// Mutation smoke test of the archive reader: thousands of damaged copies of a
// valid archive, made from a seed (bit flips, byte changes, cuts, insertions,
// header, entry and name-length fields set to extremes, with the entry-table
// digest and entry checksums resealed so the damage reaches past them), go
// through the engine's loader. Every entry a loaded archive still lists opens
// and reads within its stated size, cached and not, or is refused; nothing
// crashes, hangs, leaks or reads outside the file.
// Thread-checked: a case here starts a thread (see tw_test in cmake/Tarnwick.cmake).
#include <unistd.h>

#include <random>
#include <string>
#include <vector>

#include "ArchiveFixture.h"
#include "platform/compress/md5.h"

namespace {

using hxzMutation = ArchiveTest;

uint32_t getU32(const std::string& s, size_t at) {
  if (at + 4 > s.size()) return 0;
  return hxz::readU32LE(reinterpret_cast<const unsigned char*>(s.data() + at));
}
void putU32(std::string& s, size_t at, uint32_t v) {
  if (at + 4 <= s.size()) hxz::writeU32LE(reinterpret_cast<unsigned char*>(&s[at]), v);
}

void md5Of(const char* data, size_t n, unsigned char digest[16]) {
  md5_state_t state;
  md5_init(&state);
  md5_append(&state, data, int(n));
  md5_finish(&state, digest);
}

// Recomputes the header's digest over the entry table it names, when the
// table lies inside the image: damage behind a right digest reaches the
// entry checks instead of the checksum.
void resealTable(std::string& s) {
  if (s.size() < hxz::kHeaderSize) return;
  const uint64_t count = getU32(s, 8), at = getU32(s, 16);
  const uint64_t bytes = count * hxz::kEntrySize;
  if (count == 0 || at + bytes > s.size()) return;
  unsigned char digest[16];
  md5Of(s.data() + at, size_t(bytes), digest);
  memcpy(&s[24], digest, 16);
}

// Recomputes every entry's MD5 word over the stored bytes it names (when they
// lie inside the image), so that damaged stored bytes reach the inflater.
void resealEntries(std::string& s) {
  if (s.size() < hxz::kHeaderSize) return;
  const uint64_t count = getU32(s, 8), table = getU32(s, 16);
  for (uint64_t i = 0; i < count && table + (i + 1) * hxz::kEntrySize <= s.size(); ++i) {
    const size_t rec = size_t(table + i * hxz::kEntrySize);
    const uint64_t offset = getU32(s, rec + 4), stored = getU32(s, rec + 8);
    if (offset + stored > s.size()) continue;
    unsigned char digest[16];
    md5Of(s.data() + offset, size_t(stored), digest);
    memcpy(&s[rec + 16], digest, 4);
  }
  resealTable(s);
}

// Offsets of the length words of the name table, as the reader walks it.
std::vector<size_t> nameLengthFields(const std::string& s) {
  std::vector<size_t> out;
  if (s.size() < hxz::kHeaderSize) return out;
  const uint32_t count = getU32(s, 8);
  uint64_t at = getU32(s, 12);
  for (uint32_t i = 0; i < count && at + 4 <= s.size(); ++i) {
    out.push_back(size_t(at));
    at += 4 + uint64_t(getU32(s, size_t(at)));
  }
  return out;
}

uint32_t extreme(std::mt19937& rng, size_t fileSize) {
  const uint32_t n = uint32_t(fileSize);
  const uint32_t kValues[] = {0u, 1u, 2u, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu, 0xFFFFFFF0u, n, n - 1, n + 1,
                              n / 2, hxz::kHeaderSize, 0x10000u, uint32_t(rng())};
  return kValues[rng() % (sizeof(kValues) / sizeof(kValues[0]))];
}

std::string mutate(const std::string& in, std::mt19937& rng) {
  std::string s = in;
  const int edits = 1 + int(rng() % 4);
  for (int e = 0; e < edits; ++e) {
    if (s.empty()) s.push_back('\0');
    const size_t at = rng() % s.size();
    switch (rng() % 11) {
      case 0: s[at] = char(s[at] ^ (1 << (rng() % 8))); break;             // bit flip
      case 1: s[at] = char(rng()); break;                                 // random byte
      case 2: s.insert(at, 1 + rng() % 8, char(rng())); break;            // insertion
      case 3: s.erase(at, 1 + rng() % 8); break;                          // deletion
      case 4: s.resize(at); break;                                        // truncation
      case 5: {                                                           // a header word set to an extreme
        const size_t kWords[] = {4, 8, 12, 16, 20};
        putU32(s, kWords[rng() % 5], extreme(rng, s.size()));
        break;
      }
      case 6: {                                                           // an entry field set to an extreme
        const uint32_t count = getU32(s, 8);
        if (count == 0 || count > 64) break;
        const size_t rec = size_t(getU32(s, 16)) + (rng() % count) * hxz::kEntrySize;
        const size_t kFields[] = {0, 4, 8, 12};
        const size_t field = kFields[rng() % 4];
        if (field == 0 && rec + 2 <= s.size()) {
          s[rec] = char(rng() % 4);      // flags
          s[rec + 1] = char(rng() % 3);  // method
        } else {
          putU32(s, rec + field, extreme(rng, s.size()));
        }
        break;
      }
      case 7: {                                                           // a name length set to an extreme
        const std::vector<size_t> fields = nameLengthFields(s);
        if (!fields.empty()) putU32(s, fields[rng() % fields.size()], extreme(rng, s.size()));
        break;
      }
      case 8: {                                                           // a name grown far past a path
        const std::vector<size_t> fields = nameLengthFields(s);
        if (fields.empty()) break;
        const size_t f = fields[rng() % fields.size()];
        const uint32_t grow = 1 + rng() % 1500;
        if (f + 4 > s.size()) break;
        s.insert(f + 4, grow, char('a' + rng() % 26));
        putU32(s, f, getU32(s, f) + grow);
        break;
      }
      case 9: {                                                           // stored bytes damaged, checksums right
        const uint32_t count = getU32(s, 8);
        if (count == 0 || count > 64) break;
        const size_t rec = size_t(getU32(s, 16)) + (rng() % count) * hxz::kEntrySize;
        const uint64_t offset = getU32(s, rec + 4), stored = getU32(s, rec + 8);
        if (stored == 0 || offset + stored > s.size()) break;
        s[size_t(offset + rng() % stored)] = char(rng());
        resealEntries(s);
        break;
      }
      case 10: s.insert(at, s.substr(rng() % s.size(), rng() % 24)); break;  // a run duplicated
    }
  }
  // Most copies get a right digest: the checksum alone would refuse them.
  if (rng() % 4 != 0) resealTable(s);
  return s;
}

std::string noise(size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::string s(n, '\0');
  for (char& c : s) c = char(rng());
  return s;
}

// Every way of reading one opened entry: its length, the whole content in
// pieces, and seeks to both ends and past them. A stream over a file that
// changed since it was checked may end early (exact false).
void readThrough(HX_FILE* f, const hxzEntry_t* entry, bool exact = true) {
  const unsigned long length = File::length(f);
  if (entry) {
    EXPECT_EQ(length, entry->size);
  }
  std::vector<char> buffer(4096);
  unsigned long total = 0;
  for (;;) {
    const unsigned long n = File::read(buffer.data(), 1, 1 + total % 1000, f);
    if (n == 0) break;
    total += n;
    ASSERT_LE(total, length);
  }
  if (exact) {
    EXPECT_EQ(total, length);
  }
  EXPECT_EQ(File::seek(f, 0, SEEK_SET), 0);
  File::seek(f, length + 10, SEEK_SET);
  EXPECT_EQ(File::read(buffer.data(), 1, 16, f), 0ul);
  File::seek(f, static_cast<unsigned long>(-1L), SEEK_END);
  EXPECT_LE(File::read(buffer.data(), 1, 16, f), 1ul);
}

class Exerciser {
public:
  explicit Exerciser(const std::string& dir) : m_path("mut.hxz"), m_full(dir + "/mut.hxz") {}

  enum e_Cache { CACHE_NONE, CACHE_OWN, CACHE_BOTH };

  // Writes the image, loads it through the engine's loader (with CACHE_BOTH
  // cached by the engine's cache thread; with CACHE_OWN or CACHE_BOTH also a
  // second time as a cached archive of its own) and reads every entry it
  // accepted. True when the loader accepted it.
  bool run(const std::string& image, e_Cache cache) {
    FILE* fp = fopen(m_full.c_str(), "wb");
    if (!fp) {
      ADD_FAILURE() << m_full;
      return false;
    }
    fwrite(image.data(), 1, image.size(), fp);
    fclose(fp);

    if (!File::_loadArchiveFile(m_path)) {
      EXPECT_EQ(File::_findArchive(m_path), nullptr) << "a refused archive is not listed";
      return false;
    }
    hxzFile* archive = File::_findArchive(m_path);
    if (!archive) {
      ADD_FAILURE() << "a loaded archive is listed";
      return false;
    }
    EXPECT_EQ(archive->getFileLength(), image.size());
    if (cache == CACHE_BOTH) {
      // The engine's cache thread reads it whole; entries are then views.
      bool done = File::startCacheArchives() != 0 && File::isCacheArchivesComplete();
      for (int k = 0; k < 2500 && !done; ++k) {
        done = File::isCacheArchivesComplete();
        if (!done) usleep(2000);
      }
      EXPECT_TRUE(done);
      EXPECT_NE(archive->_getCachedFile(), nullptr);
    }
    for (unsigned i = 0; i < archive->getEntryCount(); ++i) {
      const hxzEntry_t* entry = archive->getEntry(i);
      EXPECT_LE(uint64_t(entry->offset) + entry->storedSize, image.size());
      EXPECT_NE(archive->getEntryRef(i), -1);
      for (int whole = 0; whole < 2; ++whole) {
        if (HX_FILE* f = archive->open(entry, "rb", whole != 0)) {
          readThrough(f, entry);
          File::close(f);
          ++m_opened;
        } else {
          ++m_refused;
        }
      }
      // By name, as the game opens it: the newest archive holding the name
      // serves it (a damaged entry falls back to the disk, where a renamed
      // entry may find another file).
      if (HX_FILE* f = File::open(archive->getEntryRef(i), "rb", i % 2 == 0)) {
        readThrough(f, nullptr);
        File::close(f);
      }
    }
    File::_unloadArchiveFile(m_path);
    EXPECT_EQ(File::_findArchive(m_path), nullptr);

    if (cache != CACHE_NONE) {
      // The same through a cached archive of its own.
      hxzFile direct;
      if (direct.isValid() && direct.openArchive(m_path, true)) {
        for (unsigned i = 0; i < direct.getEntryCount(); ++i) {
          if (HX_FILE* f = direct.open(direct.getEntry(i), "rb", true)) {
            readThrough(f, direct.getEntry(i));
            File::close(f);
          }
        }
        direct.unregThread();
      }
    }
    return true;
  }

  int m_opened = 0;   // entries opened and read through
  int m_refused = 0;  // entries of loaded archives refused at open

private:
  const char* m_path;
  std::string m_full;
};

std::vector<TestEntry> seedEntries() {
  std::string text;
  for (int i = 0; i < 200; ++i) text += "line " + std::to_string(i) + " of a compressible text\n";
  return {{"data/plain.txt", "plain bytes of the first entry", hxzWriter::STORE_PLAIN},
          {"Data/Sub/Packed.TXT", text, hxzWriter::STORE_ZLIB},
          {"data/empty.bin", "", hxzWriter::STORE_PLAIN},
          {"data/emptyz.bin", "", hxzWriter::STORE_ZLIB},
          {"data/noise.bin", noise(700, 7), hxzWriter::STORE_AUTO},
          {"art/tiny.png", "x", hxzWriter::STORE_ZLIB}};
}

std::string seedImage() {
  hxzWriter w;
  for (const TestEntry& e : seedEntries()) EXPECT_TRUE(w.addEntry(e.name.c_str(), e.bytes.data(), e.bytes.size(), e.storage));
  unsigned char* bytes = nullptr;
  unsigned long size = 0;
  EXPECT_TRUE(w.build(&bytes, &size));
  std::string image(reinterpret_cast<const char*>(bytes), size);
  MemoryManager::Free(MEM_TEMP, bytes);
  return image;
}

TEST_F(hxzMutation, MutatedArchivesThroughTheLoader) {
  const std::string seed = seedImage();
  ASSERT_GT(seed.size(), hxz::kHeaderSize);
  Exerciser run(m_dir);
  ASSERT_TRUE(run.run(seed, Exerciser::CACHE_BOTH)) << m_log.text();

  std::mt19937 rng(20261212u);
  int loaded = 0;
  const int kMutations = 1500;
  for (int i = 0; i < kMutations; ++i) {
    const Exerciser::e_Cache cache =
        i % 64 == 0 ? Exerciser::CACHE_BOTH : (i % 8 == 0 ? Exerciser::CACHE_OWN : Exerciser::CACHE_NONE);
    if (run.run(mutate(seed, rng), cache)) ++loaded;
    if (i % 256 == 0) m_log.clear();
  }
  // Random bytes behind a valid magic.
  for (int i = 0; i < 200; ++i) {
    std::string junk = std::string("HXZC") + noise(rng() % 160, unsigned(rng()));
    resealTable(junk);
    run.run(junk, Exerciser::CACHE_NONE);
  }
  // The mix reaches both outcomes: some damage is harmless (a renamed entry,
  // a changed reserved word), most is refused.
  EXPECT_GT(loaded, 0);
  EXPECT_LT(loaded, kMutations);
  // Loaded archives still had entries to serve, and damage that only the
  // open finds (stored bytes, inflated sizes) was refused there.
  EXPECT_GT(run.m_opened, 0);
  EXPECT_GT(run.m_refused, 0);
}

// The archive file changes on disk after its tables were checked: cut short
// or overwritten with other bytes, every entry still opens cleanly or is
// refused, and a stream never reads past what its entry states.
TEST_F(hxzMutation, ArchiveChangedOnDiskAfterLoading) {
  const std::string seed = seedImage();
  std::mt19937 rng(99u);
  for (int round = 0; round < 40; ++round) {
    writeFile("changed.hxz", seed);
    ASSERT_TRUE(File::_loadArchiveFile("changed.hxz"));
    hxzFile* archive = File::_findArchive("changed.hxz");
    ASSERT_NE(archive, nullptr);
    std::string now = seed;
    if (round % 2) {
      now.resize(rng() % seed.size());
    } else {
      for (int k = 0; k < 8; ++k) now[rng() % now.size()] = char(rng());
    }
    writeFile("changed.hxz", now);
    for (unsigned i = 0; i < archive->getEntryCount(); ++i) {
      for (int whole = 0; whole < 2; ++whole) {
        if (HX_FILE* f = archive->open(archive->getEntry(i), "rb", whole != 0)) {
          readThrough(f, archive->getEntry(i), false);
          File::close(f);
        }
      }
    }
    File::_unloadArchiveFile("changed.hxz");
  }
}

}  // namespace
