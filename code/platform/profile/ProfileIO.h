// File and byte helpers of the profile layer: little-endian fields, UTF-8
// decoding with validation, whole-file reads with size checks, and atomic
// writes through "<name>.tmp" and rename so a failed write never destroys
// the previous good file.
#pragma once

#include <cstdint>

class LinkedListBase;
class objSerial;
template <class T, int category>
class LinkedList;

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
// write, the flush and the close, then renames it over path. False (target
// untouched, temporary removed) on any failure.
bool writeFileAtomic(const char* path, const unsigned char* const* parts, const unsigned long* sizes, int count);

// A test seam: when set, called after the temporary file is complete and
// before the rename; false makes the write stop there as if the process
// died (the temporary is left behind, the target untouched).
typedef bool (*BeforeRenameHook)(const char* tmpPath);
void setBeforeRenameHook(BeforeRenameHook hook);

// Size of a regular file, or -1 when it cannot be examined.
long long fileSize(const char* path);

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
// Creates every root object of a data-file buffer and appends it to out.
bool deserialiseObjects(LinkedList<objSerial*, 0>* out, unsigned char* buffer, unsigned long size);

}  // namespace ProfileIO
