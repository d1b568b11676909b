// Converter of "EventFunc" values: a pointer to a registered event function,
// written as "Scope::Class::function".
#pragma once

#include "platform/reflect/Class.h"

class cvtEventFunc : public CustomValueType {
public:
  // Room for one pointer (not 4 bytes: the slot holds a record pointer).
  void* alloc(int category) const override;
  // Finds "Class::function"; on failure stores null, logs and answers false.
  bool read(void* data, const unsigned char* text) const override;
  // "%s::%s" of the owning class's scoped name and the function name; null
  // (and true) for an empty slot.
  bool write(int category, unsigned char** out, const void* data) const override;
  void copy(void* dst, const void* src) const override;
  // 0 when both hold the same function, -1 otherwise.
  int compare(const void* a, const void* b) const override;
  const char* getName() const override { return "EventFunc"; }
};

extern const cvtEventFunc cvt_EventFunc;
