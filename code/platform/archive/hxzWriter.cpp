// Writing ".hxz" archives: header, stored bytes, entry table and name table,
// every number little-endian and field by field; and the damaged variants.
#include "platform/archive/hxzWriter.h"

#include <strings.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <new>

#include "platform/archive/hxzFormat.h"
#include "platform/compress/Data.h"
#include "platform/compress/md5.h"
#include "platform/file/File.h"
#include "platform/log/logServer.h"
#include "platform/memory/MemoryManager.h"

// Entries are copied into a growing array by addEntry, and build turns that array into an archive
// image in memory without changing it, so one writer can produce several images. build first
// prepares the stored form of the entries, then computes the offsets, fills in records, header and
// names, and last reports a shorter size if the chosen damage cuts the file. Whether a damage is
// applied before or after a digest is taken decides which check it trips. write puts the image
// from build into a file and frees it.
struct hxzWriter::Entry {
  char* name;              // category __TEMP__
  unsigned char* data;     // category __TEMP__ (null for 0 bytes)
  unsigned long size;
  e_Storage storage;
};

namespace {

// Indexed by e_Damage value, so the order must follow the enum. DAMAGE_LOAD_COUNT takes no slot of
// its own: it shares the value 14 with DAMAGE_ENTRY_MD5.
const char* const kDamageNames[hxzWriter::DAMAGE_COUNT] = {
    "none",          "short-header",    "bad-magic",         "no-entries",       "checksum",
    "huge-count",    "short-entry-table", "short-name-table", "zero-name-length", "huge-name-length",
    "name-without-nul", "offset-past-end", "size-past-end",   "size-over-stored", "entry-md5",
    "finished-stream", "bad-deflate"};

// The bytes an entry occupies in the archive and how they are to be read.
struct Stored {
  // Null for an empty plain entry; build frees it at its end, also after a failure.
  unsigned char* bytes = nullptr;  // category __TEMP__
  unsigned long size = 0;
  bool compressed = false;
  uint32_t contentSize = 0;
};

// Keeps 4 of the 16 digest bytes. They cover the stored form, so a compressed entry can be checked
// before it is inflated.
void md5Word(const unsigned char* data, unsigned long size, unsigned char word[4]) {
  md5_state_t state;
  unsigned char digest[16];
  md5_init(&state);
  md5_append(&state, data, int(size));
  md5_finish(&state, digest);
  memcpy(word, digest, 4);
}

// A complete zlib stream (final block and trailer): what the reader refuses.
bool compressFinished(const unsigned char* data, unsigned long size, Stored& out) {
  // compressBound gives the worst case, so compress2 has room enough; compress2 then replaces
  // capacity with the real length. On failure out.bytes stays set, and the cleanup in build frees
  // it.
  uLongf capacity = compressBound(size);
  out.bytes = static_cast<unsigned char*>(MemoryManager::Alloc(MEM_TEMP, capacity));
  if (!out.bytes) return false;
  if (compress2(out.bytes, &capacity, data ? data : reinterpret_cast<const Bytef*>(""), size, 1) != Z_OK) return false;
  out.size = capacity;
  out.compressed = true;
  return true;
}

}  // namespace

hxzWriter::hxzWriter() = default;

hxzWriter::~hxzWriter() {
  for (unsigned i = 0; i < m_count; ++i) {
    MemoryManager::Free(MEM_TEMP, m_entries[i].name);
    if (m_entries[i].data) MemoryManager::Free(MEM_TEMP, m_entries[i].data);
  }
  if (m_entries) MemoryManager::Free(MEM_TEMP, m_entries);
}

bool hxzWriter::addEntry(const char* name, const void* data, unsigned long size, e_Storage storage) {
  // The size fields of an entry record have 32 bits, hence the upper limit.
  if (!name || !name[0] || (!data && size) || size > 0xFFFFFFFFul) return false;
  if (m_count == m_capacity) {
    // Grows 16, 32, 64 and so on. The members change only once Resize has succeeded, so m_capacity
    // keeps matching the array.
    unsigned capacity = m_capacity ? m_capacity * 2 : 16;
    auto* grown = static_cast<Entry*>(MemoryManager::Resize(MEM_TEMP, m_entries, sizeof(Entry) * capacity));
    if (!grown) return false;
    m_entries = grown;
    m_capacity = capacity;
  }
  // A longer name is cut to 511 characters, so two names that differ only after that point are
  // stored alike.
  size_t nameLen = strnlen(name, hxz::kMaxName - 1);
  Entry e = {static_cast<char*>(MemoryManager::Alloc(MEM_TEMP, nameLen + 1)), nullptr, size, storage};
  if (!e.name) return false;
  memcpy(e.name, name, nameLen);
  e.name[nameLen] = '\0';
  if (size) {
    e.data = static_cast<unsigned char*>(MemoryManager::Alloc(MEM_TEMP, size));
    if (!e.data) {
      MemoryManager::Free(MEM_TEMP, e.name);
      return false;
    }
    memcpy(e.data, data, size);
  }
  // The entry counts only from here on, so the failures above have no count to undo. The copy of e
  // hands its name and data over to the array, which the destructor frees.
  m_entries[m_count++] = e;
  return true;
}

// Past the argument check, a false return leaves *output null and *outputSize 0.
bool hxzWriter::build(unsigned char** output, unsigned long* outputSize, e_Damage damage) const {
  if (!output || !outputSize || damage < DAMAGE_NONE || damage >= DAMAGE_COUNT) return false;
  *output = nullptr;
  *outputSize = 0;
  // The damages left out here change just the header or the file length, so they also work on a
  // writer without entries.
  const bool touchesFirst = damage != DAMAGE_NONE && damage != DAMAGE_SHORT_HEADER && damage != DAMAGE_BAD_MAGIC &&
                            damage != DAMAGE_NO_ENTRIES && damage != DAMAGE_HUGE_COUNT;
  if (touchesFirst && m_count == 0) return false;
  const unsigned n = damage == DAMAGE_NO_ENTRIES ? 0 : m_count;

  Stored* stored = nullptr;
  if (n) {
    stored = static_cast<Stored*>(MemoryManager::Alloc(MEM_TEMP, sizeof(Stored) * n));
    if (!stored) return false;
    // Alloc returns raw memory. The constructor makes bytes null, which the cleanup relies on when
    // the loop below stops early.
    for (unsigned i = 0; i < n; ++i) new (&stored[i]) Stored();
  }
  bool ok = true;
  uint64_t dataBytes = 0;
  for (unsigned i = 0; i < n && ok; ++i) {
    const Entry& e = m_entries[i];
    Stored& s = stored[i];
    s.contentSize = uint32_t(e.size);
    if (i == 0 && damage == DAMAGE_FINISHED_STREAM) {
      ok = compressFinished(e.data, e.size, s);
    } else if (i == 0 && damage == DAMAGE_BAD_DEFLATE) {
      // A zlib header, then a block of the reserved type: inflate refuses it.
      s.size = 18;
      s.bytes = static_cast<unsigned char*>(MemoryManager::Alloc(MEM_TEMP, s.size));
      ok = s.bytes != nullptr;
      if (ok) {
        // The third byte, 0xFF, sets the final-block bit and block type 3. The two bytes before it
        // pass as a zlib header because 0x7801 = 30721 = 31 x 991.
        memset(s.bytes, 0xFF, s.size);
        s.bytes[0] = 0x78;
        s.bytes[1] = 0x01;
      }
      s.compressed = true;
      if (s.contentSize == 0) s.contentSize = 1;
    } else if (e.storage != STORE_PLAIN) {
      unsigned char* packed = nullptr;
      unsigned long packedSize = 0;
      ok = Data::Compress(e.data ? e.data : reinterpret_cast<unsigned char*>(const_cast<char*>("")), e.size, &packed,
                          &packedSize, MEM_TEMP);
      // STORE_AUTO needs a real gain: 100 bytes that pack to 100 or more are dropped here and
      // copied plain below. STORE_ZLIB keeps the packed form even when it is larger.
      if (ok && (e.storage == STORE_ZLIB || packedSize < e.size)) {
        s.bytes = packed;
        s.size = packedSize;
        s.compressed = true;
      } else if (packed) {
        MemoryManager::Free(MEM_TEMP, packed);
      }
    }
    if (ok && !s.compressed && e.size) {
      s.bytes = static_cast<unsigned char*>(MemoryManager::Alloc(MEM_TEMP, e.size));
      ok = s.bytes != nullptr;
      if (ok) memcpy(s.bytes, e.data, e.size);
      s.size = e.size;
    }
    dataBytes += s.size;
  }

  // Layout: header, stored bytes, entry table, name table (last, so that a
  // cut file ends inside it).
  uint64_t nameBytes = 0;
  for (unsigned i = 0; i < n; ++i) nameBytes += 4 + strlen(m_entries[i].name) + 1;
  // One plain 10-byte entry named "a" puts the entry table at 40 + 10 = 50, the name table at 50 +
  // 32 = 82 and the end at 82 + 4 + 2 = 88.
  const uint64_t entryOffset = hxz::kHeaderSize + dataBytes;
  const uint64_t nameOffset = entryOffset + uint64_t(n) * hxz::kEntrySize;
  const uint64_t total = nameOffset + nameBytes;
  // Offsets are stored in 32 bits; the sums above use 64 bits so that an oversized archive is
  // noticed here instead of wrapping.
  if (total > 0xFFFFFFFFull) ok = false;

  unsigned char* out = nullptr;
  if (ok) {
    out = static_cast<unsigned char*>(MemoryManager::Alloc(MEM_TEMP, total));
    ok = out != nullptr;
  }
  if (ok) {
    memset(out, 0, total);
    uint64_t at = hxz::kHeaderSize;
    unsigned char* table = out + entryOffset;
    for (unsigned i = 0; i < n; ++i) {
      const Stored& s = stored[i];
      hxzEntry_t rec = {};
      rec.flags = s.compressed ? hxz::kFlagCompressed : 0;
      rec.method = s.compressed ? hxz::kMethodZlib : 0;
      rec.offset = uint32_t(at);
      rec.storedSize = uint32_t(s.size);
      rec.size = s.contentSize;
      md5Word(s.bytes, s.size, rec.md5);
      if (s.size) memcpy(out + at, s.bytes, s.size);
      at += s.size;
      // These faults go into the record before the table digest is taken, so the digest still
      // matches and the fault shows in the entry itself.
      if (i == 0) {
        switch (damage) {
          case DAMAGE_ENTRY_MD5: rec.md5[0] ^= 0xFF; break;
          case DAMAGE_OFFSET_PAST_END: rec.offset = uint32_t(total + 100); break;
          // In an 88-byte archive with the entry at 40 this gives 88 - 40 + 1 = 49, so the entry
          // ends at 89, one byte past the end.
          case DAMAGE_SIZE_PAST_END: rec.storedSize = uint32_t(total - rec.offset + 1); break;
          // A plain entry needs just one byte more than it stores. For a compressed one the claim
          // must beat the inflate ratio: 18 stored bytes allow at most 18 x 1032 = 18576.
          case DAMAGE_SIZE_OVER_STORED: rec.size = s.compressed ? 0xFFFFFFF0u : rec.storedSize + 1; break;
          default: break;
        }
      }
      rec.encode(table + size_t(i) * hxz::kEntrySize);
    }

    hxz::Header header = {};
    memcpy(header.magic, hxz::kMagic, 4);
    header.count = n;
    header.nameOffset = uint32_t(nameOffset);
    header.entryOffset = uint32_t(entryOffset);
    md5_state_t state;
    md5_init(&state);
    md5_append(&state, table, int(n * hxz::kEntrySize));
    md5_finish(&state, header.digest);
    if (damage == DAMAGE_BAD_MAGIC) header.magic[3] = 'X';
    // 0x08000000 records of 32 bytes make exactly 2^32 bytes, which is 0 in 32-bit arithmetic.
    if (damage == DAMAGE_HUGE_COUNT) header.count = 0x08000000u;
    // Leaves 16 bytes up to the end of the file, half of one record.
    if (damage == DAMAGE_SHORT_ENTRY_TABLE) header.entryOffset = uint32_t(total - 16);
    // Flips the lowest bit of the first entry's offset field.
    if (damage == DAMAGE_CHECKSUM) table[4] ^= 0x01;  // after the digest was taken
    header.encode(out);

    unsigned char* names = out + nameOffset;
    for (unsigned i = 0; i < n; ++i) {
      const uint32_t len = uint32_t(strlen(m_entries[i].name) + 1);
      uint32_t written = len;
      // Only the written number changes. The name's bytes and the step to the next name use the
      // true len, so the names after it stay in place.
      if (i == 0 && damage == DAMAGE_ZERO_NAME_LENGTH) written = 0;
      if (i == 0 && damage == DAMAGE_HUGE_NAME_LENGTH) written = 0x7FFFFFF0u;
      hxz::writeU32LE(names, written);
      memcpy(names + 4, m_entries[i].name, len);
      if (i == 0 && damage == DAMAGE_NAME_WITHOUT_NUL) names[4 + len - 1] = 'x';
      names += 4 + len;
    }

    unsigned long size = static_cast<unsigned long>(total);
    if (damage == DAMAGE_SHORT_HEADER) size = hxz::kHeaderSize / 2;
    // Keeps the first length field and one byte of the name; even a one-character name needs two
    // with its NUL. The buffer keeps its full allocation, only the reported size shrinks.
    if (damage == DAMAGE_SHORT_NAME_TABLE) size = static_cast<unsigned long>(nameOffset + 5);
    *output = out;
    *outputSize = size;
  }

  for (unsigned i = 0; i < n; ++i)
    if (stored[i].bytes) MemoryManager::Free(MEM_TEMP, stored[i].bytes);
  if (stored) MemoryManager::Free(MEM_TEMP, stored);
  if (!ok && out) MemoryManager::Free(MEM_TEMP, out);
  return ok;
}

bool hxzWriter::write(const char* path, e_Damage damage) const {
  unsigned char* bytes = nullptr;
  unsigned long size = 0;
  if (!build(&bytes, &size, damage)) {
    TW_LOG_ERROR("^RFailed to build archive: [^G%s^^]^^\f", path ? path : "");
    return false;
  }
  FILE* fp = File::_p_fopen(path, "wb");
  bool ok = fp && fwrite(bytes, 1, size, fp) == size;
  // Buffered bytes may reach the disk only in fclose, so its failure counts as a failed write.
  if (fp && fclose(fp) != 0) ok = false;
  MemoryManager::Free(MEM_TEMP, bytes);
  if (!ok) TW_LOG_ERROR("^RFailed to write archive: [^G%s^^]^^\f", path ? path : "");
  return ok;
}

const char* hxzWriter::damageName(e_Damage damage) {
  return (damage >= DAMAGE_NONE && damage < DAMAGE_COUNT) ? kDamageNames[damage] : nullptr;
}

bool hxzWriter::damageFromName(const char* name, e_Damage* damage) {
  if (!name || !damage) return false;
  // Case is ignored, and "none" is found as well. Without a match *damage keeps its old value.
  for (int i = 0; i < DAMAGE_COUNT; ++i) {
    if (strcasecmp(name, kDamageNames[i]) == 0) {
      *damage = e_Damage(i);
      return true;
    }
  }
  return false;
}
