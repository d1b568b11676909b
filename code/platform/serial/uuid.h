// Textual identifiers of 36 characters ("00000000-0000-0000-0000-000000000000")
// stored as 37 bytes, and their custom value type.
#pragma once

#include "platform/reflect/CustomValueType.h"

class cvtUUID;

struct uuid {
  static constexpr unsigned kLength = 36;
  char text[kLength + 1];

  static const uuid zero;
  static const cvtUUID cvt_UUID;
};
static_assert(sizeof(uuid) == 37, "a uuid is 37 bytes");

// Converter of uuid values: text in and out, 37-byte storage.
class cvtUUID : public CustomValueType {
public:
  // 37 zero bytes from the category.
  void* alloc(int category) const override;
  // The first 36 characters of text and a terminator; the rest zero-filled. True.
  bool read(void* data, const unsigned char* text) const override;
  // The stored text as UTF-8 (bytes of 0x80 and above become two bytes). True.
  bool write(int category, unsigned char** out, const void* data) const override;
  // The 37 bytes; a null source gives uuid::zero.
  void copy(void* dst, const void* src) const override;
  // Byte comparison of the 37 bytes; 1 when either side is null.
  int compare(const void* a, const void* b) const override;
  const char* getName() const override { return "cvtUUID"; }
};
