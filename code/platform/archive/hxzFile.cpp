// Loading an archive: the header, name table and entry table are read field by
// field and every offset, size and count is checked against the file's length
// before it sizes an allocation or a read; then the entries become names.
#include "platform/archive/hxzFile.h"

#include <cerrno>
#include <cstring>

#include "platform/compress/md5.h"
#include "platform/log/logServer.h"

namespace {

// Smallest name record: a length word and one byte (the NUL of an empty name).
constexpr uint64_t kMinNameRecord = 5;

// Loads a packed archive, publishes its entries as virtual files and keeps a separate system file
// for each thread that reads it. openArchive runs readArchive, whose steps go header, names,
// entries, because the later ones rely on the count and file length fixed before them; then it
// registers the entries and may cache the whole file. A failed load leaves the members as they
// stand, and the destructor releases whatever was built. The thread key finds the caller's own
// record, while the list under m_mutex reaches the records of all threads.
bool readExact(FILE* fp, void* out, size_t n) { return n == 0 || fread(out, 1, n, fp) == n; }

// Cuts the text to size - 1 characters and terminates it: "abcdef" into 4 bytes gives "abc". size
// must be at least 1, or size - 1 wraps.
void copyText(char* out, const char* in, size_t size) {
  size_t n = strnlen(in, size - 1);
  memcpy(out, in, n);
  out[n] = '\0';
}

}  // namespace

hxzFile::hxzFile() = default;

hxzFile::~hxzFile() {
  if (m_file) fclose(m_file);
  m_file = nullptr;
  if (m_refs) {
    // The references point into m_entries, so they go before that table is freed. After a
    // registration that stopped halfway the remaining slots are still -1, and the call must accept
    // that.
    for (unsigned i = 0; i < m_count; ++i) File::_removeArchiveReference(m_refs[i], this, &m_entries[i]);
    MemoryManager::Free(MEM_MAIN, m_refs);
    m_refs = nullptr;
  }
  _freeNames();
  if (m_entries) MemoryManager::Free(MEM_MAIN, m_entries);
  m_entries = nullptr;
  MutexLock lock(m_mutex);
  File::close(m_cached);
  m_cached = nullptr;
  // Every thread's file on this archive, not only the caller's: a thread that
  // never called unregThread must not keep a file open on an unloaded archive.
  for (hxzFileData* d = m_threadFiles; d;) {
    hxzFileData* next = d->next;
    if (d->file) fclose(d->file);
    MemoryManager::Free(MEM_SYSTEM, d);
    d = next;
  }
  m_threadFiles = nullptr;
  m_threadKey.set(nullptr);
}

HX_FILE* hxzFile::_getCachedFile() {
  MutexLock lock(m_mutex);
  return m_cached;
}

// Takes ownership of file and closes the copy held before. Passing the same pointer again must do
// nothing, or the copy being kept would be closed.
void hxzFile::setCachedFile(HX_FILE* file) {
  MutexLock lock(m_mutex);
  if (m_cached == file) return;
  File::close(m_cached);
  m_cached = file;
}

bool hxzFile::openArchive(const char* path, bool cache) {
  if (!path || !path[0]) return false;
  copyText(m_path, path, sizeof(m_path));
  copyText(m_name, path, sizeof(m_name));  // the root folder is empty: the name is the path as given
  // The archive's own name gets a reference too, so that the caching step can read the whole file
  // through File::open.
  HX_FILE_REF self = File::registerFilename(m_name, false);

  if (!readArchive(path)) return false;
  if (!_registerFileEntries()) return false;
  TW_LOG_INFO("^G%s^^%s loaded archive...\f", m_name, cache ? ", cached" : "");

  if (cache) {
    HX_FILE* whole = File::open(self, "rb", true);
    // Entry offsets were checked against m_fileLength, so a shorter buffer cannot stand in for the
    // file. Failing to cache is not an error: m_file stays open and openArchive still answers
    // true.
    if (whole && whole->buffer && whole->buffer->size >= m_fileLength) {
      setCachedFile(whole);
      fclose(m_file);
      m_file = nullptr;
    } else {
      File::close(whole);  // served from the disk instead
    }
  }
  return true;
}

bool hxzFile::readArchive(const char* path) {
  m_file = File::_p_fopen(path, "rb");
  if (!m_file) {
    TW_LOG_ERROR("^RFailed to open file: [^G%s^^]: Error: ^P%d^^^^\f", path, errno);
    return false;
  }
  // Starting at -1 lets one test catch both a failed seek and a failed ftell.
  long end = -1;
  if (fseek(m_file, 0, SEEK_END) == 0) end = ftell(m_file);
  if (end < 0 || fseek(m_file, 0, SEEK_SET) != 0) {
    TW_LOG_ERROR("^RFailed to measure file: [^G%s^^]^^\f", path);
    return false;
  }
  m_fileLength = uint64_t(end);

  if (!_readHeader(path)) {
    TW_LOG_ERROR("^RFailed to read header for file: [^G%s^^]^^\f", path);
    return false;
  }
  if (!_readStrTable(path)) {
    TW_LOG_ERROR("^RFailed to read string table for file: [^G%s^^]^^\f", path);
    return false;
  }
  if (!_readEntries(path) || !_checkEntries(path)) {
    TW_LOG_ERROR("^RFailed to read entries for file: [^G%s^^]^^\f", path);
    return false;
  }
  return true;
}

bool hxzFile::_readHeader(const char* path) {
  unsigned char raw[hxz::kHeaderSize];
  if (!readExact(m_file, raw, sizeof(raw))) {
    TW_LOG_ERROR("^RFailed to read header from archive: [^G%s^^]^^\f", path);
    return false;
  }
  m_header.decode(raw);
  if (!m_header.hasMagic()) {
    TW_LOG_ERROR("^RFile is not a *%s archive: [^G%s^^]^^\f", hxz::kExtension, path);
    return false;
  }
  const uint64_t n = m_header.count;
  if (n == 0) {
    TW_LOG_ERROR("^RArchive has no entries: [^G%s^^]^^\f", path);
    return false;
  }
  // The count sizes two tables: both must fit in the file before anything is
  // allocated for them.
  if (uint64_t(m_header.entryOffset) + n * hxz::kEntrySize > m_fileLength) {
    TW_LOG_ERROR(
        "^REntry table of %llu entries at %u runs past the end (%llu bytes) of archive: "
        "[^G%s^^]^^\f",
        (unsigned long long)n, m_header.entryOffset, (unsigned long long)m_fileLength, path);
    return false;
  }
  // This is only a lower bound, at 5 bytes a name: 1000 names at offset 100 need a file of at
  // least 5100 bytes. _readStrTable still checks each real length.
  if (uint64_t(m_header.nameOffset) + n * kMinNameRecord > m_fileLength) {
    TW_LOG_ERROR(
        "^RName table of %llu entries at %u runs past the end (%llu bytes) of archive: "
        "[^G%s^^]^^\f",
        (unsigned long long)n, m_header.nameOffset, (unsigned long long)m_fileLength, path);
    return false;
  }
  // Set only after the checks. Until then it is 0, so loops over the entries, the destructor's
  // included, do nothing.
  m_count = m_header.count;
  return true;
}

// Each name is a 4-byte little-endian length followed by that many bytes, the closing NUL counted.
// "a.txt" is stored as length 6 and 6 bytes, which moves pos on by 10.
bool hxzFile::_readStrTable(const char* path) {
  m_names = static_cast<char**>(MemoryManager::Alloc(MEM_STRINGS, sizeof(char*) * m_count));
  if (!m_names) {
    TW_LOG_ERROR("^RFailed to allocate the string table for archive: [^G%s^^]^^\f",
                          path);
    return false;
  }
  // Null slots tell _freeNames which names were never read when loading stops halfway.
  memset(m_names, 0, sizeof(char*) * m_count);
  if (fseek(m_file, long(m_header.nameOffset), SEEK_SET) != 0) {
    TW_LOG_ERROR("^RFailed to seek to the string table of archive: [^G%s^^]^^\f",
                          path);
    return false;
  }
  uint64_t pos = m_header.nameOffset;
  for (unsigned i = 0; i < m_count; ++i) {
    unsigned char word[4];
    if (!readExact(m_file, word, 4)) {
      TW_LOG_ERROR("^RFailed to read string length [%d] for archive: [^G%s^^]^^\f",
                            int(i), path);
      return false;
    }
    pos += 4;
    const uint32_t len = hxz::readU32LE(word);
    // A length is trusted for an allocation only once it fits in what is left.
    if (len == 0) {
      TW_LOG_ERROR(
          "^RFailed to allocate string [%d] for archive: [^G%s^^]: length 0^^\f", int(i),
          path);
      return false;
    }
    // pos counts only bytes already read, so it does not pass the measured length and the
    // subtraction cannot wrap. With 100 bytes in the file and pos at 90, length 10 is accepted and
    // 11 refused.
    if (uint64_t(len) > m_fileLength - pos) {
      TW_LOG_ERROR(
          "^RFailed to allocate string [%d] for archive: [^G%s^^]: length %u does not fit "
          "the %llu bytes left^^\f",
          int(i), path, len, (unsigned long long)(m_fileLength - pos));
      return false;
    }
    m_names[i] = static_cast<char*>(MemoryManager::Alloc(MEM_STRINGS, len));
    if (!m_names[i]) {
      TW_LOG_ERROR("^RFailed to allocate string [%d] for archive: [^G%s^^]^^\f",
                            int(i), path);
      return false;
    }
    if (!readExact(m_file, m_names[i], len)) {
      TW_LOG_ERROR("^RFailed to read string [%d] for archive: [^G%s^^]^^\f", int(i),
                            path);
      return false;
    }
    pos += len;
    // The name is used as a C string from here on, so its last byte must be NUL. A NUL in the
    // middle passes and simply ends the name early.
    if (m_names[i][len - 1] != '\0' || m_names[i][0] == '\0') {
      TW_LOG_ERROR(
          "^RString [%d] is empty or not NUL-terminated in archive: [^G%s^^]^^\f", int(i),
          path);
      return false;
    }
  }
  return true;
}

void hxzFile::_getChecksum(const unsigned char* table, unsigned long size, unsigned char digest[16]) const {
  md5_state_t state;
  md5_init(&state);
  // md5_append takes an int count: feed large tables in pieces.
  while (size > 0) {
    // A piece is at most 2^30 bytes, which fits an int: a table of 2.5 * 2^30 bytes goes in as
    // three calls.
    int piece = size > (1ul << 30) ? (1 << 30) : int(size);
    md5_append(&state, table, piece);
    table += piece;
    size -= static_cast<unsigned long>(piece);
  }
  md5_finish(&state, digest);
}

// Reads the raw table into a temporary block, checks it and decodes it into m_entries. The
// temporary block is freed on every way out; m_entries is left to the destructor on failure.
bool hxzFile::_readEntries(const char* path) {
  const unsigned long bytes = static_cast<unsigned long>(m_count) * hxz::kEntrySize;
  auto* raw = static_cast<unsigned char*>(MemoryManager::Alloc(MEM_TEMP, bytes));
  m_entries = static_cast<hxzEntry_t*>(MemoryManager::Alloc(MEM_MAIN, sizeof(hxzEntry_t) * m_count));
  if (!raw || !m_entries) {
    if (raw) MemoryManager::Free(MEM_TEMP, raw);
    TW_LOG_ERROR("^RFailed to allocate the entry table for archive: [^G%s^^]^^\f",
                          path);
    return false;
  }
  memset(m_entries, 0, sizeof(hxzEntry_t) * m_count);
  if (fseek(m_file, long(m_header.entryOffset), SEEK_SET) != 0 || !readExact(m_file, raw, bytes)) {
    MemoryManager::Free(MEM_TEMP, raw);
    TW_LOG_ERROR("^RFailed to read entry table for archive: [^G%s^^]^^\f", path);
    return false;
  }
  unsigned char digest[16];
  _getChecksum(raw, bytes, digest);
  // The digest covers the bytes as stored in the file, so it is compared before any record is
  // decoded.
  if (memcmp(digest, m_header.digest, 16) != 0) {
    MemoryManager::Free(MEM_TEMP, raw);
    TW_LOG_ERROR("^RChecksum failed for archive: [^G%s^^]^^\f", path);
    return false;
  }
  for (unsigned i = 0; i < m_count; ++i) m_entries[i].decode(raw + size_t(i) * hxz::kEntrySize);
  MemoryManager::Free(MEM_TEMP, raw);
  return true;
}

bool hxzFile::_checkEntries(const char* path) {
  // A matching digest proves the table is the one written, not that its writer
  // was sound: no entry may point the reader outside the file.
  for (unsigned i = 0; i < m_count; ++i) {
    const hxzEntry_t& e = m_entries[i];
    // Widened to 64 bits: offset 4294967290 plus 10 bytes would wrap to 4 in 32 bits and look
    // valid.
    if (uint64_t(e.offset) + e.storedSize > m_fileLength) {
      TW_LOG_ERROR(
          "^REntry [%d] (%u bytes at %u) lies outside archive: [^G%s^^] of %llu bytes^^\f",
          int(i), e.storedSize, e.offset, path, (unsigned long long)m_fileLength);
      return false;
    }
    // An uncompressed entry may not claim more than it stores: with 100 stored bytes, size 100
    // passes and 101 is refused. A compressed one may claim up to kMaxInflateRatio times its
    // stored bytes.
    const uint64_t most = e.isCompressed() ? uint64_t(e.storedSize) * hxz::kMaxInflateRatio : e.storedSize;
    if (e.size > most) {
      TW_LOG_ERROR(
          "^REntry [%d] claims %u bytes from %u stored bytes in archive: [^G%s^^]^^\f",
          int(i), e.size, e.storedSize, path);
      return false;
    }
  }
  return true;
}

bool hxzFile::_registerFileEntries() {
  m_refs = static_cast<HX_FILE_REF*>(MemoryManager::Alloc(MEM_MAIN, sizeof(HX_FILE_REF) * m_count));
  if (!m_refs) {
    TW_LOG_ERROR("^RFailed to allocate references for archive: [^G%s^^]^^\f",
                          m_name);
    return false;
  }
  // -1 marks an entry without a reference, and getEntryRef hands it out as such.
  for (unsigned i = 0; i < m_count; ++i) m_refs[i] = -1;
  for (unsigned i = 0; i < m_count; ++i) {
    // File is given the address of the record, so m_entries must not move or be freed while the
    // reference stands.
    m_refs[i] = File::_registerFilename(m_names[i], this, &m_entries[i]);
    if (m_refs[i] == -1) {
      // All or nothing: the destructor removes the pairs registered so far.
      TW_LOG_ERROR("^RFailed to register entry [%d] of archive: [^G%s^^]^^\f",
                            int(i), m_name);
      return false;
    }
  }
  _freeNames();
  return true;
}

// Runs after registration and again from the destructor; the null m_names makes the second call do
// nothing.
void hxzFile::_freeNames() {
  if (!m_names) return;
  for (unsigned i = 0; i < m_count; ++i)
    if (m_names[i]) MemoryManager::Free(MEM_STRINGS, m_names[i]);
  MemoryManager::Free(MEM_STRINGS, m_names);
  m_names = nullptr;
}

// Answers the calling thread's record, making it on first use. Null means that memory, the file or
// the thread key failed; nothing is kept then, so a later call tries again.
hxzFileData* hxzFile::__regThread() {
  if (auto* d = static_cast<hxzFileData*>(m_threadKey.get())) return d;
  auto* d = static_cast<hxzFileData*>(MemoryManager::Alloc(MEM_SYSTEM, sizeof(hxzFileData)));
  if (!d) {
    TW_LOG_ERROR("^RFailed to malloc() hxzFileData for archive: [^G%s^^]^^\f", m_name);
    return nullptr;
  }
  d->file = nullptr;
  d->next = nullptr;
  if (!_getCachedFile()) {
    // Each thread opens its own file because a shared one has a single read position, and one
    // thread's seek would disturb another's read.
    d->file = File::_p_fopen(m_path, "rb");
    if (!d->file) {
      MemoryManager::Free(MEM_SYSTEM, d);
      TW_LOG_ERROR("^RFailed to open duplicate file handle for archive: [^G%s^^]^^\f",
                            m_name);
      return nullptr;
    }
  }
  // The key is set before the record joins the list, so on failure it can be freed here without
  // unlinking.
  if (!m_threadKey.set(d)) {
    if (d->file) fclose(d->file);
    MemoryManager::Free(MEM_SYSTEM, d);
    return nullptr;
  }
  MutexLock lock(m_mutex);
  d->next = m_threadFiles;
  m_threadFiles = d;
  return d;
}

void hxzFile::unregThread() {
  auto* d = static_cast<hxzFileData*>(m_threadKey.get());
  if (!d) return;
  {
    MutexLock lock(m_mutex);
    // link points at the pointer that leads to the record, so the head needs no special case.
    // Removing B from A, B, C stops with link at A's next and stores C there.
    for (hxzFileData** link = &m_threadFiles; *link; link = &(*link)->next) {
      if (*link == d) {
        *link = d->next;
        break;
      }
    }
  }
  // Off the list, the record is out of the destructor's reach, so it can be closed without holding
  // the lock.
  if (d->file) fclose(d->file);
  MemoryManager::Free(MEM_SYSTEM, d);
  // Without this the next __regThread on this thread would return the freed record.
  m_threadKey.set(nullptr);
}
