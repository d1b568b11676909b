// File and byte helpers of the profile layer: little-endian fields, UTF-8
// decoding with validation, whole-file reads with size checks, and atomic
// writes through "<name>.tmp" and rename so a failed write never destroys
// the previous good file.
#pragma once

#include <cstdint>

class objSerial;

namespace ProfileIO {

// A deflate stream cannot expand data by more than this factor: a stated
// length that claims more from its compressed bytes is damaged, and must not
// size an allocation.
constexpr unsigned long kMaxInflateRatio = 1032;

inline void putU32LE(unsigned char* p, uint32_t v) {
  p[0] = (unsigned char)(v & 0xFF);
  p[1] = (unsigned char)((v >> 8) & 0xFF);
  p[2] = (unsigned char)((v >> 16) & 0xFF);
  p[3] = (unsigned char)((v >> 24) & 0xFF);
}
inline uint32_t getU32LE(const unsigned char* p) {
  return (uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16) | ((uint32_t)p[3] << 24);
}

// Writes the parts one after the other into "<path>.tmp", checking every
// write, the flush, the sync and the close, then renames it over path and
// syncs the folder so the new name survives a power loss. False (target
// untouched, temporary removed) on any failure before the rename; false
// after it when the folder cannot be synced (the new file is in place but
// may not be durable).
bool writeFileAtomic(const char* path, const unsigned char* const* parts, const unsigned long* sizes, int count);

// Syncs the folder that holds path (its entries: names created, renamed or
// removed there). A file system that cannot sync folders counts as synced.
// False, logged, when the folder cannot be opened or the sync fails.
bool syncFolderOf(const char* path);

// The name writeFileAtomic gives the temporary file of path ("<path>.tmp");
// false when it does not fit out.
bool temporaryName(const char* path, char* out, unsigned long size);

// Renames an unreadable file to "<path>.bad" (replacing an older one) so a
// fresh file can take its name without losing it. True when there was no
// file; false, logged, when the rename fails.
bool keepAside(const char* path);

// A test seam: when set, called after the temporary file is complete and
// before the rename; false makes the write stop there as if the process
// died (the temporary is left behind, the target untouched).
typedef bool (*BeforeRenameHook)(const char* tmpPath);
void setBeforeRenameHook(BeforeRenameHook hook);

// Size of a regular file, or -1 when it cannot be examined.
long long fileSize(const char* path);
// Whether anything (file, folder, link) stands at path.
bool pathExists(const char* path);
// Whether path names a folder the process can create files in.
bool isWritableFolder(const char* path);

// Number of UTF-16 units needed for a UTF-8 text decoded with validation
// (each invalid byte becomes U+FFFD; code points above U+FFFF become pairs).
unsigned long utf16Length(const char* utf8);
// Decodes into out (room for utf16Length + 1 units), ending with 0.
void decodeUtf8(const char* utf8, unsigned short* out);
// Whether the text is well-formed UTF-8 (no overlongs, surrogates or values
// above U+10FFFF).
bool isValidUtf8(const char* utf8);

// Serialises one object (binary data-file form) into a new buffer of the
// category; false on failure.
bool serialiseObject(objSerial* object, unsigned char** buffer, unsigned long* size, int category);
// Loads the one root object of a data-file buffer (the caller owns it).
// False, with *object null and nothing left allocated, when loading fails
// or the buffer holds no object or more than one.
bool deserialiseOne(unsigned char* buffer, unsigned long size, objSerial** object);

}  // namespace ProfileIO
