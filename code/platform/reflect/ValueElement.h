// Element access shared by values and class values: which types are plain
// inline scalars, and integral elements read and written through the defined
// conversions.
#pragma once

#include <cstring>

#include "platform/reflect/Value.h"
#include "platform/reflect/ValueConvert.h"

namespace hxValueElement {

// Types held inline as one fixed-size element (lists of them as arrays).
inline bool isPlainScalar(e_ValueType t) {
  switch (t) {
    case VAL_BOOL:
    case VAL_INT8:
    case VAL_UINT8:
    case VAL_UINT16:
    case VAL_INT32:
    case VAL_UINT32:
    case VAL_FLOAT32: return true;
    default: return false;
  }
}

// An integral element of type t as a 64-bit number (sign- or zero-extended).
inline long long readIntegral(e_ValueType t, const void* p) {
  switch (t) {
    case VAL_INT8: return *static_cast<const signed char*>(p);
    case VAL_UINT8:
    case VAL_BOOL: return *static_cast<const unsigned char*>(p);
    case VAL_UINT16: { unsigned short v; std::memcpy(&v, p, 2); return v; }
    case VAL_INT32: { int v; std::memcpy(&v, p, 4); return v; }
    case VAL_UINT32: { unsigned v; std::memcpy(&v, p, 4); return v; }
    default: return 0;
  }
}

// Writes v, converted as a C assignment to type t, at p.
inline void writeIntegral(e_ValueType t, void* p, long long v) {
  switch (t) {
    case VAL_INT8: { signed char x = hxConvert<signed char>(v); std::memcpy(p, &x, 1); break; }
    case VAL_UINT8: { unsigned char x = hxConvert<unsigned char>(v); std::memcpy(p, &x, 1); break; }
    case VAL_UINT16: { unsigned short x = hxConvert<unsigned short>(v); std::memcpy(p, &x, 2); break; }
    case VAL_INT32: { int x = hxConvert<int>(v); std::memcpy(p, &x, 4); break; }
    case VAL_UINT32: { unsigned x = hxConvert<unsigned>(v); std::memcpy(p, &x, 4); break; }
    default: break;
  }
}

}  // namespace hxValueElement
