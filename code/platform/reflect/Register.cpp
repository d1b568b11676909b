// Type-erased value registration: builds the ClassValue of each registration
// macro with its type, count, accessor and default.
#include "platform/reflect/Register.h"

#include <cstdlib>
#include <cstring>

namespace hxReg {

namespace {
// The shared last step of the add functions below; they return what _addValue answers, so
// ownDefault and setMask act on that value.
ClassValue* make(Class& c, const char* name, const ValueType& t, Accessor a, u_ValueData def) {
  ClassValue* v = new ClassValue(name, t, a, def);
  return c._addValue(v);
}
u_ValueData ptrDatum(const void* p) {
  u_ValueData d;
  // Clears the word before the pointer is stored in the datum.
  d.word = 0;
  d.p = const_cast<void*>(p);
  return d;
}
}  // namespace

ClassValue* addScalar(Class& c, const char* name, Accessor a, e_ValueType t, u_ValueData def) {
  return make(c, name, ValueType(t, 1), a, def);
}

// The default is passed by pointer, so the number is copied to the heap and the copy handed over
// through ownDefault. If malloc fails, the value is still registered, with a null default.
ClassValue* addInt64(Class& c, const char* name, Accessor a, long long def) {
  long long* copy = static_cast<long long*>(std::malloc(sizeof(long long)));
  if (copy) *copy = def;
  ClassValue* v = make(c, name, ValueType(VAL_INT64, 1), a, ptrDatum(copy));
  v->ownDefault(copy);
  return v;
}

ClassValue* addArray(Class& c, const char* name, Accessor a, e_ValueType t, unsigned count, const void* def) {
  return make(c, name, ValueType(t, count), a, ptrDatum(def));
}

// The default is passed on as a pointer without copying here, in contrast to the 8-bit overload of
// addUtf16.
ClassValue* addString(Class& c, const char* name, Accessor a, unsigned count, const char* def) {
  return make(c, name, ValueType(VAL_STRING, count), a, ptrDatum(def));
}

ClassValue* addUtf16(Class& c, const char* name, Accessor a, unsigned count, const char16_t* def) {
  return make(c, name, ValueType(VAL_UTF16, count), a, ptrDatum(def));
}

ClassValue* addUtf16(Class& c, const char* name, Accessor a, unsigned count, const char* defUtf8) {
  // An 8-bit default is read as UTF-8 and kept as UTF-16.
  unsigned short* w = nullptr;
  if (defUtf8) {
    size_t n = strlen(defUtf8);
    // One unit per input byte is enough, as only a four-byte sequence produces two units.
    w = static_cast<unsigned short*>(std::malloc((n + 1) * sizeof(unsigned short)));
    if (w) {
      size_t o = 0;
      const unsigned char* p = reinterpret_cast<const unsigned char*>(defUtf8);
      while (*p) {
        unsigned cp = *p++;
        int extra = cp >= 0xF0 ? 3 : cp >= 0xE0 ? 2 : cp >= 0xC0 ? 1 : 0;
        // Strips the length bits of the lead byte. For E2 82 AC, extra is 2 and cp becomes 2, then
        // 0x82, then 0x20AC.
        if (extra) cp &= (0x3Fu >> extra);
        // Stops at any byte that is not a continuation, the terminator included, so a truncated
        // sequence cannot run past the end.
        for (int k = 0; k < extra && (*p & 0xC0) == 0x80; ++k) cp = (cp << 6) | (*p++ & 0x3F);
        // Beyond 16 bits a surrogate pair is needed: 0x1F600 leaves 0xF600 and becomes D83D DE00.
        if (cp >= 0x10000) {
          cp -= 0x10000;
          w[o++] = (unsigned short)(0xD800 + (cp >> 10));
          w[o++] = (unsigned short)(0xDC00 + (cp & 0x3FF));
        } else {
          w[o++] = (unsigned short)cp;
        }
      }
      w[o] = 0;
    }
  }
  ClassValue* v = make(c, name, ValueType(VAL_UTF16, count), a, ptrDatum(w));
  v->ownDefault(w);
  return v;
}

ClassValue* addMask(Class& c, const char* name, Accessor a, unsigned mask, unsigned char width, bool def) {
  // Drops bits outside the member: with width 1, 0x1FF becomes 0xFF. Width 4 is excluded because
  // shifting by 32 is undefined.
  if (width < 4) mask &= (1u << (8 * width)) - 1u;
  u_ValueData d;
  d.word = 0;
  d.u8 = def ? 1 : 0;
  ClassValue* v = make(c, name, ValueType(VAL_BOOL, 1), a, d);
  v->setMask(mask, width);
  return v;
}

ClassValue* addFile(Class& c, const char* name, Accessor a, unsigned count, const char* path) {
  return make(c, name, ValueType(VAL_FILE, count), a, ptrDatum(path));
}

ClassValue* addCustom(Class& c, const char* name, Accessor a, const CustomValueType* cvt, const void* def) {
  return make(c, name, ValueType(cvt), a, ptrDatum(def));
}

// A custom value takes its default by pointer, so the int gets a heap copy, released to the value
// by ownDefault; addCustom passes the caller's pointer instead.
ClassValue* addEnum(Class& c, const char* name, Accessor a, const CustomValueType* cvt, int def) {
  int* copy = static_cast<int*>(std::malloc(sizeof(int)));
  if (copy) *copy = def;
  ClassValue* v = make(c, name, ValueType(cvt), a, ptrDatum(copy));
  v->ownDefault(copy);
  return v;
}

ClassValue* addNested(Class& c, const char* name, Accessor a) {
  return make(c, name, ValueType(VAL_VALUE, 1), a, ptrDatum(nullptr));
}

}  // namespace hxReg
