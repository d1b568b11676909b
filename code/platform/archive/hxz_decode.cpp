// Opening one entry of an archive: a view into the cached copy, a whole-file
// buffer or a stream over the archive file, and inflating compressed entries
// (an unfinished full-flush zlib stream, the engine's one compressed form).
#include <strings.h>

#include <cstring>

#include "platform/archive/hxzFile.h"
#include "platform/compress/Data.h"
#include "platform/compress/md5.h"
#include "platform/log/logServer.h"

// Opens one archive entry for reading, taking its bytes from the cached archive when there is one
// and from disk otherwise. A plain entry becomes a view into the cache, or through _openFileEntry
// a buffer or a stream; a compressed one goes through _openCompressedFileEntry and comes out as a
// buffer with the inflated content. _checkStored compares the start of the MD5 of the stored bytes
// with the record, before cached bytes are used and before compressed bytes are inflated. A
// failure on the way yields null, and what was allocated until then is freed.
bool hxzFile::_checkStored(const hxzEntry_t* entry, const unsigned char* stored) const {
  md5_state_t state;
  unsigned char digest[16];
  md5_init(&state);
  // Stored sizes are below 2^32; md5_append takes an int count.
  const unsigned char* p = stored;
  uint32_t left = entry->storedSize;
  while (left > 0) {
    // Pieces of at most 2^30 bytes fit an int: 3 GiB (0xC0000000) goes in as three pieces. An
    // empty entry skips the loop and is compared with the MD5 of no data.
    int piece = left > (1u << 30) ? (1 << 30) : int(left);
    md5_append(&state, p, piece);
    p += piece;
    left -= uint32_t(piece);
  }
  md5_finish(&state, digest);
  return memcmp(digest, entry->md5, 4) == 0;
}

// The flag whole matters just for a plain entry read from disk; the other routes ignore it.
HX_FILE* hxzFile::open(const hxzEntry_t* entry, const char* mode, bool whole) {
  if (!entry) return nullptr;
  if (!mode || strcasecmp(mode, "rb") != 0) {
    TW_LOG_ERROR("^ROnly binary reads allowed for archive: [^G%s^^]^^\f", m_name);
    return nullptr;
  }
  hxzFileData* data = __regThread();
  if (!data) return nullptr;

  if (HX_FILE* cached = _getCachedFile()) {
    // The cached memory never changes once set, so the view needs no lock.
    const HX_FILE_BUFFER* b = cached->buffer;
    // The sum is taken in 64 bits: offset 0xFFFFFFF0 plus 0x20 bytes gives 0x100000010, where 32
    // bits would wrap to 0x10 and pass.
    if (!b || uint64_t(entry->offset) + entry->storedSize > b->size) {
      TW_LOG_ERROR("^RFile entry is corrupt for archive: [^G%s^^]^^\f", m_name);
      return nullptr;
    }
    unsigned char* stored = b->data + entry->offset;
    if (!_checkStored(entry, stored)) {
      TW_LOG_ERROR("^RFile entry is corrupt for archive: [^G%s^^]^^\f", m_name);
      return nullptr;
    }
    if (entry->isCompressed()) return _openCompressedFileEntry(entry, stored);
    // The view points straight into the cached archive, so nothing is copied and the cache has to
    // outlive it.
    HX_FILE* view = File::_createBuffer(HX_FILE_KIND_VIEW, stored, entry->size);
    if (!view)
      TW_LOG_ERROR("^RFailed to allocate an HX_FILE for archive: [^G%s^^]^^\f",
                            m_name);
    return view;
  }

  if (!entry->isCompressed()) return _openFileEntry(entry, data, whole);

  if (!data->file || fseek(data->file, long(entry->offset), SEEK_SET) != 0) {
    TW_LOG_ERROR("^RFailed to read an entry for archive: [^G%s^^]^^\f", m_name);
    return nullptr;
  }
  // The extra byte keeps the request above zero for an entry that stores nothing.
  auto* staging = static_cast<unsigned char*>(MemoryManager::Alloc(MEM_TEMP, entry->storedSize + 1ul));
  if (!staging) {
    TW_LOG_ERROR("^RFailed to allocate a staging buffer for archive: [^G%s^^]^^\f", m_name);
    return nullptr;
  }
  HX_FILE* result = nullptr;
  if (fread(staging, 1, entry->storedSize, data->file) != entry->storedSize) {
    TW_LOG_ERROR("^RFailed to read an entry for archive: [^G%s^^]^^\f", m_name);
  } else if (!_checkStored(entry, staging)) {
    TW_LOG_ERROR("^RFile entry is corrupt for archive: [^G%s^^]^^\f", m_name);
  } else {
    result = _openCompressedFileEntry(entry, staging);
  }
  // Runs after success and failure alike; an opened result holds its own inflated copy and does
  // not need the staging bytes.
  MemoryManager::Free(MEM_TEMP, staging);
  return result;
}

HX_FILE* hxzFile::_openFileEntry(const hxzEntry_t* entry, hxzFileData* data, bool whole) {
  if (whole) {
    // One byte more than the content, for the NUL written below. The size given to the HX_FILE
    // does not count it.
    auto* bytes = static_cast<unsigned char*>(MemoryManager::Alloc(MEM_MAIN, entry->size + 1ul));
    if (!bytes || !data->file || fseek(data->file, long(entry->offset), SEEK_SET) != 0 ||
        fread(bytes, 1, entry->size, data->file) != entry->size) {
      if (bytes) MemoryManager::Free(MEM_MAIN, bytes);
      TW_LOG_ERROR("^RFailed to allocate file buffer for archive: [^G%s^^]^^\f",
                            m_name);
      return nullptr;
    }
    bytes[entry->size] = '\0';
    HX_FILE* f = File::_createBuffer(HX_FILE_KIND_BUFFER, bytes, entry->size);
    if (!f) {
      // When _createBuffer fails, the bytes still belong to this method and must be freed here.
      MemoryManager::Free(MEM_MAIN, bytes);
      TW_LOG_ERROR(
          "^RFailed to allocate an HX_FILE_BUFFER for archive: [^G%s^^]^^\f", m_name);
    }
    return f;
  }
  // The stream gets a FILE of its own, because later calls to open move the position of
  // data->file.
  FILE* fp = File::_p_fopen(m_path, "rb");
  if (!fp) {
    TW_LOG_ERROR("^RFailed to open file pointer for archive: [^G%s^^]^^\f", m_name);
    return nullptr;
  }
  HX_FILE* f = File::_createStream(fp, entry, entry->offset, entry->size);
  if (!f) {
    fclose(fp);
    TW_LOG_ERROR("^RFailed to allocate an HX_FILE_ARCHIVE for archive: [^G%s^^]^^\f",
                          m_name);
  }
  return f;
}

// stored stays the caller's: open passes either its staging buffer, which it frees afterwards, or
// a place inside the cached archive.
HX_FILE* hxzFile::_openCompressedFileEntry(const hxzEntry_t* entry, const unsigned char* stored) {
  auto* bytes = static_cast<unsigned char*>(MemoryManager::Alloc(MEM_MAIN, entry->size + 1ul));
  if (!bytes) {
    TW_LOG_ERROR(
        "^RFailed to allocate a decompress buffer for archive: [^G%s^^]^^\f",
        m_name);
    return nullptr;
  }
  if (!_decompress_ZLIB(entry, stored, bytes)) {
    MemoryManager::Free(MEM_MAIN, bytes);
    TW_LOG_ERROR(
        "^RFailed to decompress entry for archive: [^G%s^^]^^\f", m_name);
    return nullptr;
  }
  bytes[entry->size] = '\0';
  HX_FILE* f = File::_createBuffer(HX_FILE_KIND_BUFFER, bytes, entry->size);
  if (!f) {
    MemoryManager::Free(MEM_MAIN, bytes);
    TW_LOG_ERROR("^RFailed to allocate an HX_FILE_BUFFER for archive: [^G%s^^]^^\f",
                          m_name);
  }
  return f;
}

bool hxzFile::_decompress_ZLIB(const hxzEntry_t* entry, const unsigned char* stored, unsigned char* out) {
  // The compressed flag and the method bit are separate fields, so a record can be flagged
  // compressed without naming zlib; such an entry is refused.
  if ((entry->method & hxz::kMethodZlib) == 0) return false;
  // The engine's one compressed form: the stream must yield exactly the
  // entry's size, neither cut nor longer, and must not be finished.
  if (!::Data::Decompress(const_cast<unsigned char*>(stored), entry->storedSize, out, entry->size)) {
    TW_LOG_ERROR("^RinflateEnd() is not Z_OK for archive: [^G%s^^]^^\f", m_name);
    return false;
  }
  return true;
}
