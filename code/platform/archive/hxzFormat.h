// The ".hxz" archive layout: header and entry records read and written field
// by field in little-endian order; the one definition the reader and the
// writer share.
#pragma once

#include <cstdint>
#include <cstring>

namespace hxz {

constexpr char kMagic[4] = {'H', 'X', 'Z', 'C'};
constexpr const char* kExtension = ".hxz";
constexpr unsigned kHeaderSize = 40;
constexpr unsigned kEntrySize = 32;
constexpr unsigned kMaxName = 512;  // a stored path keeps at most 511 characters

// Entry flag and method bits.
constexpr uint8_t kFlagCompressed = 0x02;
constexpr uint8_t kMethodZlib = 0x01;

// A deflate stream cannot expand data by more than this factor; a compressed
// entry that claims more is damaged (and must not size an allocation).
constexpr uint64_t kMaxInflateRatio = 1032;

inline uint32_t readU32LE(const unsigned char* p) {
  return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
inline void writeU32LE(unsigned char* p, uint32_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
  p[2] = uint8_t(v >> 16);
  p[3] = uint8_t(v >> 24);
}

// Header, 40 bytes at offset 0.
struct Header {
  char magic[4];
  uint32_t reserved0;
  uint32_t count;          // entry count N (at least 1)
  uint32_t nameOffset;     // offset of the name table
  uint32_t entryOffset;    // offset of the entry table (N x 32 bytes)
  uint32_t reserved1;
  unsigned char digest[16];  // MD5 of the entry table's raw bytes

  void decode(const unsigned char* p) {
    memcpy(magic, p, 4);
    reserved0 = readU32LE(p + 4);
    count = readU32LE(p + 8);
    nameOffset = readU32LE(p + 12);
    entryOffset = readU32LE(p + 16);
    reserved1 = readU32LE(p + 20);
    memcpy(digest, p + 24, 16);
  }
  void encode(unsigned char* p) const {
    memcpy(p, magic, 4);
    writeU32LE(p + 4, reserved0);
    writeU32LE(p + 8, count);
    writeU32LE(p + 12, nameOffset);
    writeU32LE(p + 16, entryOffset);
    writeU32LE(p + 20, reserved1);
    memcpy(p + 24, digest, 16);
  }
  bool hasMagic() const { return memcmp(magic, kMagic, 4) == 0; }
};

}  // namespace hxz

// One 32-byte entry record: where the entry's stored bytes lie and how to
// turn them into its content.
struct hxzEntry_t {
  uint8_t flags;        // kFlagCompressed
  uint8_t method;       // kMethodZlib
  uint16_t reserved0;
  uint32_t offset;      // of the stored bytes in the archive file
  uint32_t storedSize;  // bytes occupied in the archive
  uint32_t size;        // bytes of content (after inflating)
  unsigned char md5[4]; // first four digest bytes of the stored bytes
  unsigned char reserved1[12];

  bool isCompressed() const { return (flags & hxz::kFlagCompressed) != 0; }

  void decode(const unsigned char* p) {
    flags = p[0];
    method = p[1];
    reserved0 = uint16_t(p[2] | (p[3] << 8));
    offset = hxz::readU32LE(p + 4);
    storedSize = hxz::readU32LE(p + 8);
    size = hxz::readU32LE(p + 12);
    memcpy(md5, p + 16, 4);
    memcpy(reserved1, p + 20, 12);
  }
  void encode(unsigned char* p) const {
    p[0] = flags;
    p[1] = method;
    p[2] = uint8_t(reserved0);
    p[3] = uint8_t(reserved0 >> 8);
    hxz::writeU32LE(p + 4, offset);
    hxz::writeU32LE(p + 8, storedSize);
    hxz::writeU32LE(p + 12, size);
    memcpy(p + 16, md5, 4);
    memcpy(p + 20, reserved1, 12);
  }
};
