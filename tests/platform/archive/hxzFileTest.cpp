// The archive reader: entries served as views, buffers and streams, cached
// and not; MD5 checks; and every damaged archive refused with its reason.
// Thread-checked: a case here starts a thread (see tw_test in cmake/Tarnwick.cmake).
#include <string>

#include "ArchiveFixture.h"

namespace {

std::string binaryBytes(size_t n) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = char((i * 131 + 7) & 0xFF);
  return s;
}

const std::string kText = std::string(3000, 'a') + "tail of a compressible text";

std::vector<TestEntry> sampleEntries() {
  return {{"data/plain.txt", "plain bytes", hxzWriter::STORE_PLAIN},
          {"Data/Sub/Packed.TXT", kText, hxzWriter::STORE_ZLIB},
          {"data/empty.bin", "", hxzWriter::STORE_PLAIN},
          {"data/emptyz.bin", "", hxzWriter::STORE_ZLIB},
          {"data/noise.bin", binaryBytes(5000), hxzWriter::STORE_AUTO}};
}

using hxzArchive = ArchiveTest;

TEST_F(hxzArchive, ServesEveryEntryUncachedAndCached) {
  writeArchive("pack.hxz", sampleEntries());
  ASSERT_TRUE(File::_loadArchiveFile("pack.hxz"));
  for (int cached = 0; cached < 2; ++cached) {
    SCOPED_TRACE(cached ? "cached" : "uncached");
    if (cached) {
      ASSERT_TRUE(cacheAndWait());
    }
    for (const TestEntry& e : sampleEntries()) {
      SCOPED_TRACE(e.name);
      EXPECT_EQ(readName(e.name.c_str(), true), e.bytes);
      EXPECT_EQ(readName(e.name.c_str(), false), e.bytes);
    }
    // Kinds: plain entries are streams (or views once cached); compressed ones
    // are always inflated into a buffer.
    EXPECT_EQ(kindOf("data/plain.txt", false), cached ? HX_FILE_KIND_VIEW : HX_FILE_KIND_ARCHIVE);
    EXPECT_EQ(kindOf("data/plain.txt", true), cached ? HX_FILE_KIND_VIEW : HX_FILE_KIND_BUFFER);
    EXPECT_EQ(kindOf("data/sub/packed.txt", false), HX_FILE_KIND_BUFFER);
  }
  EXPECT_EQ(m_log.text().find("Failed"), std::string::npos) << m_log.text();
}

TEST_F(hxzArchive, StreamStaysInsideItsEntry) {
  writeArchive("pack.hxz", {{"a.bin", "first-entry"}, {"b.bin", "0123456789"}, {"c.bin", "last"}});
  ASSERT_TRUE(File::_loadArchiveFile("pack.hxz"));
  HX_FILE* f = File::open(File::registerFilename("b.bin", true), "rb", false);
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(f->kind, unsigned(HX_FILE_KIND_ARCHIVE));
  char buf[16] = {};
  EXPECT_EQ(File::seek(f, static_cast<unsigned long>(-4L), 2), 0);
  EXPECT_EQ(File::read(buf, 1, 16, f), 4ul);
  EXPECT_EQ(std::string(buf, 4), "6789");
  EXPECT_EQ(File::read(buf, 1, 1, f), 0ul);
  File::close(f);
}

TEST_F(hxzArchive, OnlyBinaryReadsComeFromTheArchive) {
  writeArchive("pack.hxz", {{"data/x.txt", "from archive"}});
  writeFile("data/x.txt", "from disk");
  ASSERT_TRUE(File::_loadArchiveFile("pack.hxz"));
  EXPECT_EQ(readName("data/x.txt", true, "rb"), "from archive");
  EXPECT_EQ(readName("data/x.txt", true, "RB"), "from archive");
  EXPECT_EQ(readName("data/x.txt", true, "r"), "from disk");
  EXPECT_NE(m_log.text().find("Only binary reads allowed"), std::string::npos);
}

// A wrong MD5 word on a plain entry is not seen until the archive is cached;
// on a compressed entry it is seen always. A name that fails in the archive
// falls back to the disk.
TEST_F(hxzArchive, EntryChecksumCheckedWhenCachedOrCompressed) {
  writeArchive("plain.hxz", {{"data/p.txt", "plain"}}, hxzWriter::DAMAGE_ENTRY_MD5);
  writeArchive("packed.hxz", {{"data/z.txt", kText, hxzWriter::STORE_ZLIB}}, hxzWriter::DAMAGE_ENTRY_MD5);
  writeFile("data/z.txt", "loose z");
  ASSERT_TRUE(File::_loadArchiveFile("plain.hxz"));
  ASSERT_TRUE(File::_loadArchiveFile("packed.hxz"));

  EXPECT_EQ(readName("data/p.txt"), "plain");
  EXPECT_EQ(readName("data/z.txt"), "loose z");
  ASSERT_TRUE(cacheAndWait());
  EXPECT_EQ(readName("data/p.txt"), "<null>");
  EXPECT_EQ(readName("data/z.txt"), "loose z");
  EXPECT_NE(m_log.text().find("File entry is corrupt for archive: [plain.hxz]"), std::string::npos);
}

// Entries that load but must not open: a finished zlib stream, compressed
// garbage with a correct MD5 word. Both cached and not.
TEST_F(hxzArchive, BadCompressedEntriesRefuseToOpen) {
  const hxzWriter::e_Damage kDamages[] = {hxzWriter::DAMAGE_FINISHED_STREAM, hxzWriter::DAMAGE_BAD_DEFLATE};
  for (hxzWriter::e_Damage d : kDamages) {
    SCOPED_TRACE(hxzWriter::damageName(d));
    File::shutdown();
    ASSERT_TRUE(File::initialize(false));
    std::string arc = std::string(hxzWriter::damageName(d)) + ".hxz";
    writeArchive(arc, {{"data/bad.txt", kText, hxzWriter::STORE_ZLIB}, {"data/good.txt", kText, hxzWriter::STORE_ZLIB}},
                 d);
    ASSERT_TRUE(File::_loadArchiveFile(arc.c_str()));
    for (int cached = 0; cached < 2; ++cached) {
      if (cached) {
        ASSERT_TRUE(cacheAndWait());
      }
      EXPECT_EQ(readName("data/bad.txt"), "<null>");
      EXPECT_EQ(readName("data/good.txt"), kText);
    }
    EXPECT_NE(m_log.text().find("Failed to decompress entry for archive: [" + arc + "]"), std::string::npos);
  }
}

// Every damaged archive is refused at load, with a log line that names the
// archive and the fault, and contributes no name.
TEST_F(hxzArchive, DamagedArchivesAreRefusedWithTheirReason) {
  struct Case {
    hxzWriter::e_Damage damage;
    const char* reason;
  };
  const Case kCases[] = {
      {hxzWriter::DAMAGE_SHORT_HEADER, "Failed to read header from archive"},
      {hxzWriter::DAMAGE_BAD_MAGIC, "File is not a *.hxz archive"},
      {hxzWriter::DAMAGE_NO_ENTRIES, "Archive has no entries"},
      {hxzWriter::DAMAGE_CHECKSUM, "Checksum failed for archive"},
      {hxzWriter::DAMAGE_HUGE_COUNT, "Entry table of 134217728 entries"},
      {hxzWriter::DAMAGE_SHORT_ENTRY_TABLE, "runs past the end"},
      {hxzWriter::DAMAGE_SHORT_NAME_TABLE, "Name table of 3 entries"},
      {hxzWriter::DAMAGE_ZERO_NAME_LENGTH, "Failed to allocate string [0]"},
      {hxzWriter::DAMAGE_HUGE_NAME_LENGTH, "length 2147483632 does not fit"},
      {hxzWriter::DAMAGE_NAME_WITHOUT_NUL, "not NUL-terminated"},
      {hxzWriter::DAMAGE_OFFSET_PAST_END, "Entry [0]"},
      {hxzWriter::DAMAGE_SIZE_PAST_END, "lies outside archive"},
      {hxzWriter::DAMAGE_SIZE_OVER_STORED, "claims"},
  };
  static_assert(sizeof(kCases) / sizeof(kCases[0]) == hxzWriter::DAMAGE_LOAD_COUNT - 1, "one case per damage");
  for (const Case& c : kCases) {
    const std::string arc = std::string(hxzWriter::damageName(c.damage)) + ".hxz";
    SCOPED_TRACE(arc);
    EXPECT_TRUE(hxzWriter::refusedAtLoad(c.damage));
    m_log.clear();
    writeArchive(arc, {{"data/one.txt", "1"}, {"data/two.txt", kText, hxzWriter::STORE_ZLIB}, {"data/three.txt", "3"}},
                 c.damage);
    EXPECT_FALSE(File::_loadArchiveFile(arc.c_str()));
    const std::string log = m_log.text();
    EXPECT_NE(log.find(c.reason), std::string::npos) << log;
    EXPECT_NE(log.find("Failed to openArchive( " + arc + " )"), std::string::npos) << log;
    EXPECT_FALSE(inArchive("data/one.txt"));
    EXPECT_FALSE(inArchive("data/two.txt"));
    EXPECT_EQ(File::_findArchive(arc.c_str()), nullptr);
  }
}

TEST_F(hxzArchive, MissingArchiveReportsTheSystemError) {
  EXPECT_FALSE(File::_loadArchiveFile("absent.hxz"));
  EXPECT_NE(m_log.text().find("Failed to open file: [absent.hxz]: Error: 2"), std::string::npos) << m_log.text();
}

TEST_F(hxzArchive, WriterDamageNamesRoundTrip) {
  for (int i = 0; i < hxzWriter::DAMAGE_COUNT; ++i) {
    hxzWriter::e_Damage d = hxzWriter::DAMAGE_COUNT;
    ASSERT_TRUE(hxzWriter::damageFromName(hxzWriter::damageName(hxzWriter::e_Damage(i)), &d));
    EXPECT_EQ(d, i);
  }
  hxzWriter::e_Damage d;
  EXPECT_FALSE(hxzWriter::damageFromName("no-such-damage", &d));
  // Damages of the first entry need an entry.
  hxzWriter empty;
  unsigned char* bytes = nullptr;
  unsigned long size = 0;
  EXPECT_FALSE(empty.build(&bytes, &size, hxzWriter::DAMAGE_ENTRY_MD5));
  EXPECT_EQ(bytes, nullptr);
}

}  // namespace
