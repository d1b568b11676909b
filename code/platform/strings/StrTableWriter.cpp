// Writer of "hxstr0001" string files.
#include "platform/strings/StrTableWriter.h"

#include <cstdio>
#include <cstring>

#include "platform/file/File.h"
#include "platform/log/logServer.h"
#include "platform/strings/StrTable.h"
#include "platform/strings/str.h"

namespace {

// add() refuses a record that would take the header and all the records together past this size.
constexpr unsigned long kMaxImage = 0xFFFFFFFFul;

// Splits the value by shifts, so the bytes come out the same on any host and p needs no alignment:
// the count sits at the odd offset 9. A count of 258 (0x0102) becomes 02 01 00 00.
inline void writeU32LE(unsigned char* p, uint32_t v) {
  p[0] = static_cast<unsigned char>(v);
  p[1] = static_cast<unsigned char>(v >> 8);
  p[2] = static_cast<unsigned char>(v >> 16);
  p[3] = static_cast<unsigned char>(v >> 24);
}

// Writes 2 * n + 2 bytes, which the caller must have reserved, and returns the position just past
// the terminator. add() uses that to put the text directly behind its key.
inline unsigned char* writeUnitsLE(unsigned char* p, const uint16_t* units, uint32_t n) {
  for (uint32_t i = 0; i < n; ++i) {
    *p++ = static_cast<unsigned char>(units[i]);
    *p++ = static_cast<unsigned char>(units[i] >> 8);
  }
  *p++ = 0;
  *p++ = 0;
  return p;
}

}  // namespace

StrTableWriter::~StrTableWriter() { clear(); }

void StrTableWriter::clear() {
  if (m_records) MemoryManager::Free(MEM_STRINGS, m_records);
  m_records = nullptr;
  m_size = m_capacity = 0;
  m_count = 0;
}

// Doubles the capacity, starting at 4096, until the new bytes fit: 5000 bytes in all give 8192.
// The members change only once Resize has succeeded, so a refusal leaves size, count and capacity
// as they were.
bool StrTableWriter::_reserve(unsigned long more) {
  if (m_size + more <= m_capacity) return true;
  unsigned long cap = m_capacity ? m_capacity : 4096;
  while (cap < m_size + more) cap *= 2;
  void* p = MemoryManager::Resize(MEM_STRINGS, m_records, cap);
  if (!p) return false;
  m_records = static_cast<unsigned char*>(p);
  m_capacity = cap;
  return true;
}

bool StrTableWriter::add(const uint16_t* key, const uint16_t* text) {
  if (!key || m_count == 0xFFFFFFFFu) return false;
  const unsigned long keyUnits = str::length(key), textUnits = str::length(text);
  // The 2 stands for the two terminators. A key of 2 units and a text of 1 give (2 + 1 + 2) * 2 =
  // 10 bytes.
  const unsigned long bytes = (keyUnits + textUnits + 2) * 2;
  if (StrTable::sc_headerSize + m_size + bytes > kMaxImage) return false;
  if (!_reserve(bytes)) return false;
  // Taken after _reserve, because growing may move the block.
  unsigned char* p = m_records + m_size;
  p = writeUnitsLE(p, key, static_cast<uint32_t>(keyUnits));
  static const uint16_t kEmpty[1] = {0};
  writeUnitsLE(p, text ? text : kEmpty, static_cast<uint32_t>(textUnits));
  // Size and count advance together once the record is complete; build() and save() write m_count
  // next to exactly m_size bytes and rely on the two agreeing.
  m_size += bytes;
  ++m_count;
  return true;
}

unsigned long StrTableWriter::getImageSize() const { return StrTable::sc_headerSize + m_size; }

bool StrTableWriter::build(unsigned char** out, unsigned long* size, int category) const {
  if (!out || !size) return false;
  const unsigned long total = getImageSize();
  unsigned char* image = static_cast<unsigned char*>(MemoryManager::Alloc(category, total));
  if (!image) return false;
  memcpy(image, StrTable::sc_magic, StrTable::sc_magicLength);
  writeU32LE(image + StrTable::sc_magicLength, m_count);
  if (m_size) memcpy(image + StrTable::sc_headerSize, m_records, m_size);
  *out = image;
  *size = total;
  return true;
}

// Writes the header and then the record buffer straight to the file, without the second copy of
// the records that build() would allocate.
bool StrTableWriter::save(const char* path) const {
  if (!path || !*path) return false;
  FILE* f = File::_p_fopen(path, "wb");
  if (!f) {
    TW_LOG_ERROR("^Y%s^^: ^RCannot create the file.^^\f", path);
    return false;
  }
  unsigned char header[StrTable::sc_headerSize];
  memcpy(header, StrTable::sc_magic, StrTable::sc_magicLength);
  writeU32LE(header + StrTable::sc_magicLength, m_count);
  bool ok = fwrite(header, 1, sizeof(header), f) == sizeof(header);
  if (ok && m_size) ok = fwrite(m_records, 1, m_size, f) == m_size;
  // Buffered bytes may reach the disk only at the close, so a full disk can show up here after
  // both fwrite calls succeeded.
  if (fclose(f) != 0) ok = false;
  if (!ok) {
    TW_LOG_ERROR("^Y%s^^: ^RWrite failed.^^\f", path);
    // A partly written file would carry a count that its records do not match, so it is removed.
    // Whatever the path held before is already gone, since "wb" truncates on opening.
    File::removeFile(path);
  }
  return ok;
}
