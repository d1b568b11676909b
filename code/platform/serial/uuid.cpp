// The uuid value and its converter.
#include "platform/serial/uuid.h"

#include <cstring>

#include "platform/memory/MemoryManager.h"

// Stores identifiers as fixed 37-byte text and converts them for the value system. Nothing checks
// the form of the text: read cuts or zero-pads it, and uuid::zero stands in for a null source.
const uuid uuid::zero = {"00000000-0000-0000-0000-000000000000"};
const cvtUUID uuid::cvt_UUID;

void* cvtUUID::alloc(int category) const {
  void* p = MemoryManager::Alloc(category, sizeof(uuid));
  if (p) memset(p, 0, sizeof(uuid));
  return p;
}

bool cvtUUID::read(void* data, const unsigned char* text) const {
  if (!data) return false;
  char* d = static_cast<char*>(data);
  unsigned n = 0;
  if (text)
    for (; n < uuid::kLength && text[n]; ++n) d[n] = static_cast<char>(text[n]);
  // Clearing the whole tail matters because compare looks at all 37 bytes: after 8 characters the
  // other 29 become zero.
  memset(d + n, 0, sizeof(uuid) - n);
  return true;
}

bool cvtUUID::write(int category, unsigned char** out, const void* data) const {
  if (!out) return false;
  const unsigned char* s = static_cast<const unsigned char*>(data ? data : uuid::zero.text);
  // Room for 36 characters doubled plus the terminator, 73 bytes. Byte 0xE9, for example, becomes
  // 0xC3 0xA9.
  unsigned char* t = static_cast<unsigned char*>(MemoryManager::Alloc(category, uuid::kLength * 2 + 1));
  if (!t) return false;
  unsigned o = 0;
  for (unsigned i = 0; i < uuid::kLength && s[i]; ++i) {
    if (s[i] >= 0x80) {
      t[o++] = static_cast<unsigned char>(0xC0 | (s[i] >> 6));
      t[o++] = static_cast<unsigned char>(0x80 | (s[i] & 0x3F));
    } else {
      t[o++] = s[i];
    }
  }
  t[o] = 0;
  *out = t;
  return true;
}

void cvtUUID::copy(void* dst, const void* src) const {
  if (dst) memcpy(dst, src ? src : uuid::zero.text, sizeof(uuid));
}

int cvtUUID::compare(const void* a, const void* b) const {
  if (!a || !b) return 1;
  return memcmp(a, b, sizeof(uuid));
}
