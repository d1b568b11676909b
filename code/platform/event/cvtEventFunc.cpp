// The "EventFunc" converter.
#include "platform/event/cvtEventFunc.h"

#include <cstdio>
#include <cstring>

#include "platform/log/logServer.h"
#include "platform/memory/MemoryManager.h"

// Moves a slot that holds one EventFunction pointer between its binary form and text. Reading
// looks the name up among the registered functions, and writing joins the owning class's scope and
// the function name in a newly allocated buffer. Copying and comparing touch only the pointer, so
// the record itself is shared.
const cvtEventFunc cvt_EventFunc;

void* cvtEventFunc::alloc(int category) const {
  void* p = MemoryManager::Alloc(category, sizeof(const EventFunction*));
  if (p) *static_cast<const EventFunction**>(p) = nullptr;
  return p;
}

bool cvtEventFunc::read(void* data, const unsigned char* text) const {
  const char* t = reinterpret_cast<const char*>(text);
  const EventFunction* fn = t ? Class::GetEventFunction(t) : nullptr;
  if (data) *static_cast<const EventFunction**>(data) = fn;
  if (!fn) {
    TW_LOG_ERROR("Failed to find event function: ^Y%s^^\f", t ? t : "");
    return false;
  }
  return true;
}

bool cvtEventFunc::write(int category, unsigned char** out, const void* data) const {
  if (!out) return true;
  *out = nullptr;
  const EventFunction* fn = data ? *static_cast<const EventFunction* const*>(data) : nullptr;
  // A function without an owner class or name cannot be spelled, so it counts as an empty slot.
  if (!fn || !fn->ownerClass || !fn->name || !*fn->name) return true;
  const char* scope = fn->ownerClass->getScopedName();
  if (!scope) scope = fn->ownerClass->getName();
  // The 3 extra bytes are the two colons and the terminator: "A::B" with "run" needs 4 + 3 + 3 =
  // 10.
  size_t n = strlen(scope) + strlen(fn->name) + 3;
  char* buf = static_cast<char*>(MemoryManager::Alloc(category, n));
  if (!buf) return true;
  snprintf(buf, n, "%s::%s", scope, fn->name);
  *out = reinterpret_cast<unsigned char*>(buf);
  return true;
}

void cvtEventFunc::copy(void* dst, const void* src) const {
  if (!dst) return;
  *static_cast<const EventFunction**>(dst) = src ? *static_cast<const EventFunction* const*>(src) : nullptr;
}

int cvtEventFunc::compare(const void* a, const void* b) const {
  const EventFunction* fa = a ? *static_cast<const EventFunction* const*>(a) : nullptr;
  const EventFunction* fb = b ? *static_cast<const EventFunction* const*>(b) : nullptr;
  // The -1 means only "different" and gives no ordering; two empty slots are equal.
  return fa == fb ? 0 : -1;
}
