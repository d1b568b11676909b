// Text the engine's tests hand to objects that own it: a copy from the value
// allocator, which the state machines, sessions and windows free with
// themselves.
#pragma once

#include "platform/memory/MemoryManager.h"
#include "platform/reflect/Value.h"

namespace enginetest {

inline char* dup(const char* s) { return ValueData::dupString(s, MEM_MAIN); }

}  // namespace enginetest
