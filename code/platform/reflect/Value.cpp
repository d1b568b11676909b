// Value types and value data: storage set-up, release, deep copy, element
// reads and the comparison rules shared by values, class values and data files.
#include "platform/reflect/Value.h"

#include <cstring>
#include <strings.h>
#include <new>

#include "platform/memory/MemoryManager.h"
#include "platform/reflect/CustomValueType.h"
#include "platform/reflect/ValueConvert.h"
#include "platform/reflect/ValueElement.h"

using hxValueElement::isPlainScalar;
using hxValueElement::readIntegral;

// ---------------------------------------------------------------------------
// ValueType

unsigned ValueType::elementSize(e_ValueType t) {
  // Zero marks types that have no fixed-size elements here, such as strings, objects and buffers.
  // A buffer's count is used directly as a byte size, without this function.
  switch (t) {
    case VAL_BOOL:
    case VAL_INT8:
    case VAL_UINT8: return 1;
    case VAL_UINT16: return 2;
    case VAL_INT32:
    case VAL_UINT32:
    case VAL_FLOAT32:
    case VAL_FILE: return 4;
    case VAL_INT64: return 8;
    default: return 0;
  }
}

// Integral types match each other whatever their width or sign, so numeric comparison must convert
// the other side before comparing.
bool ValueType::compatableTypes(e_ValueType a, e_ValueType b) {
  return a == b || (isIntegralValueType(a) && isIntegralValueType(b));
}

// A custom type without a converter matches any other custom type, because a value of that kind
// holds plain text. Other types need equal stored counts, so 0 and 1 do not match here even though
// setup gives both one element.
bool ValueType::compatableTypes(const ValueType* a, const ValueType* b) {
  if (!a || !b || !compatableTypes(a->type, b->type)) return false;
  if (a->type == VAL_CUSTOM) {
    if (b->type != VAL_CUSTOM) return false;
    return a->converter == b->converter || !a->converter || !b->converter;
  }
  return a->count == b->count;
}

// The relation is one-way. A stored VAL_BOOL may be read as VAL_INT32, but a stored VAL_INT32 may
// not be read as VAL_BOOL; likewise VAL_UTF16 may be read as VAL_STRING and not the reverse.
bool ValueType::compatableTypes_Cast(e_ValueType stored, e_ValueType wanted) {
  switch (stored) {
    case VAL_BOOL:
      return wanted == VAL_BOOL || wanted == VAL_INT8 || wanted == VAL_UINT8 || wanted == VAL_UINT16 ||
             wanted == VAL_INT32 || wanted == VAL_UINT32;
    case VAL_UINT16:
    case VAL_UINT8: return wanted == VAL_UINT16 || wanted == VAL_UINT8;
    case VAL_INT32:
    case VAL_UINT32:
    case VAL_FLOAT32:
      return wanted == VAL_INT8 || wanted == VAL_UINT8 || wanted == VAL_UINT16 || wanted == VAL_INT32 ||
             wanted == VAL_UINT32 || wanted == VAL_FLOAT32 || wanted == VAL_INT64;
    case VAL_UTF16: return wanted == VAL_STRING || wanted == VAL_UTF16;
    default: return stored == wanted;
  }
}

const char* ValueType::getTypeName(e_ValueType t) {
  // The table is indexed by the enum value, so its order must follow e_ValueType exactly; a new
  // type needs its name at the matching position.
  static const char* const kNames[VAL_TYPE_COUNT] = {
      "VAL_UNKNOWN", "VAL_BOOL",   "VAL_INT8",  "VAL_UINT16", "VAL_INT32",  "VAL_UINT32",
      "VAL_FLOAT32", "VAL_INT64",  "VAL_STRING", "VAL_UTF16", "VAL_FILE",   "VAL_CUSTOM",
      "VAL_OBJECT",  "VAL_VALUE",  "VAL_BUFFER", "VAL_UINT8"};
  // The unsigned cast turns a negative value into a large one, so a single test rejects both ends
  // of the range.
  return (unsigned)t < VAL_TYPE_COUNT ? kNames[t] : nullptr;
}

// ---------------------------------------------------------------------------
// Helpers

namespace {

void* allocZeroed(int category, unsigned long size) {
  void* p = MemoryManager::Alloc(category, size);
  if (p) memset(p, 0, size);
  return p;
}

// Compares a (of type mine) with b converted to mine's type as a C
// assignment would, with mine's signedness.
int compareConverted(e_ValueType mine, long long a, long long b) {
  // The result depends on which side supplies the type. With mine as VAL_UINT8, a stored 300 on
  // the other side becomes 44 and equals 44; with mine as VAL_INT32 the same pair compares 300
  // with 44 and differs.
  switch (mine) {
    case VAL_INT8: return hxCompare3(hxConvert<signed char>(a), hxConvert<signed char>(b));
    case VAL_UINT8:
    case VAL_BOOL: return hxCompare3(hxConvert<unsigned char>(a), hxConvert<unsigned char>(b));
    case VAL_UINT16: return hxCompare3(hxConvert<unsigned short>(a), hxConvert<unsigned short>(b));
    case VAL_INT32: return hxCompare3(hxConvert<int>(a), hxConvert<int>(b));
    case VAL_UINT32: return hxCompare3(hxConvert<unsigned>(a), hxConvert<unsigned>(b));
    default: return 0;
  }
}

// Element i of an array datum (null pointer: nullptr).
const void* elementAt(const void* base, e_ValueType t, unsigned i) {
  // The index is not checked here, so callers must keep it below the element count. Widening to
  // size_t before multiplying keeps a large offset from wrapping at 32 bits where size_t is wider.
  if (!base) return nullptr;
  return static_cast<const unsigned char*>(base) + (size_t)i * ValueType::elementSize(t);
}

// Compares element ia of a (type ta) with element ib of b (type tb); both
// arrays may be null (zeros / none).
int compareElements(e_ValueType ta, const void* a, e_ValueType tb, const void* b) {
  // Only the small integral cases use tb to read b. The float, 64-bit and file cases read b as ta,
  // so the caller must have made sure that both types are the same, as Value::compare does.
  switch (ta) {
    case VAL_BOOL: {
      unsigned char x = a ? *static_cast<const unsigned char*>(a) : 0;
      unsigned char y = b ? *static_cast<const unsigned char*>(b) : 0;
      return hxCompare3(x, y);
    }
    case VAL_INT8:
    case VAL_UINT8:
    case VAL_UINT16:
    case VAL_INT32:
    case VAL_UINT32:
      return compareConverted(ta, a ? readIntegral(ta, a) : 0, b ? readIntegral(tb, b) : 0);
    case VAL_FLOAT32: {
      float x = 0, y = 0;
      if (a) memcpy(&x, a, 4);
      if (b) memcpy(&y, b, 4);
      return hxCompare3(x, y);
    }
    case VAL_INT64: {
      long long x = 0, y = 0;
      if (a) memcpy(&x, a, 8);
      if (b) memcpy(&y, b, 8);
      return hxCompare3(x, y);
    }
    case VAL_FILE: {
      HX_FILE_REF x = kNoFile, y = kNoFile;
      if (a) memcpy(&x, a, 4);
      if (b) memcpy(&y, b, 4);
      return ValueData::compareFiles(x, y);
    }
    default: return 0;
  }
}

// The address of a single inline scalar.
const void* inlineAddr(const u_ValueData& d) { return &d; }

int compareStrings(const char* a, const char* b) {
  // Null and empty text count as equal and sort before any other text. The result of strcmp is
  // passed on as it is, so callers may rely on its sign only.
  const bool ea = !a || !*a, eb = !b || !*b;
  if (ea || eb) return ea == eb ? 0 : (ea ? -1 : 1);
  return strcmp(a, b);
}

int compareUtf16(const unsigned short* a, const unsigned short* b) {
  const bool ea = !a || !*a, eb = !b || !*b;
  if (ea || eb) return ea == eb ? 0 : (ea ? -1 : 1);
  // Ordering is by 16-bit code unit. The terminator is the smallest unit, so a string that is a
  // prefix of the other sorts first, and the loop ends at the first difference or at the shared
  // terminator.
  for (;; ++a, ++b) {
    if (*a != *b) return *a < *b ? -1 : 1;
    if (!*a) return 0;
  }
}

// Shared by every file comparison in the process. Changing it changes how files order, so anything
// sorted under the earlier function may no longer be in order.
ValueData::FileNameFunc s_fileNameFunc = nullptr;

}  // namespace

int ValueData::compareElement(e_ValueType ta, const void* a, e_ValueType tb, const void* b) {
  return compareElements(ta, a, tb, b);
}
int ValueData::compareText(const char* a, const char* b) { return compareStrings(a, b); }
int ValueData::compareText(const unsigned short* a, const unsigned short* b) { return compareUtf16(a, b); }

// ---------------------------------------------------------------------------
// ValueData

unsigned ValueData::utf16Length(const unsigned short* s) {
  // Counts code units without the terminator, so a surrogate pair counts as two.
  unsigned n = 0;
  if (s)
    while (s[n]) ++n;
  return n;
}

char* ValueData::dupString(const char* s, int category) {
  if (!s) return nullptr;
  size_t n = strlen(s) + 1;
  char* d = static_cast<char*>(MemoryManager::Alloc(category, n));
  if (d) memcpy(d, s, n);
  return d;
}

unsigned short* ValueData::dupUtf16(const unsigned short* s, int category) {
  if (!s) return nullptr;
  // The size is in bytes and includes the terminator: three units give (3 + 1) * 2 = 8.
  size_t n = (utf16Length(s) + 1) * 2;
  unsigned short* d = static_cast<unsigned short*>(MemoryManager::Alloc(category, n));
  if (d) memcpy(d, s, n);
  return d;
}

void ValueData::setFileNameFunc(FileNameFunc fn) { s_fileNameFunc = fn; }

int ValueData::compareFiles(HX_FILE_REF a, HX_FILE_REF b) {
  // A missing file equals another missing file and sorts before a present one. The name function
  // is therefore never asked about kNoFile.
  if (a == kNoFile || b == kNoFile) return (a == kNoFile) == (b == kNoFile) ? 0 : (a == kNoFile ? -1 : 1);
  if (!s_fileNameFunc) return hxCompare3(a, b);
  const char* na = s_fileNameFunc(a);
  const char* nb = s_fileNameFunc(b);
  // References without a name tie with each other, even when the references differ, and sort
  // before named ones.
  if (!na || !nb) return (!na) == (!nb) ? 0 : (!na ? -1 : 1);
  return strcmp(na, nb);
}

void ValueData::setup(const ValueType* type, int category) {
  // The old contents are released as the given type, so the data must be zero or already hold
  // storage of that type. Value::setup releases under the old type first when the type changes.
  reset(type, category);
  const e_ValueType t = type->type;
  switch (t) {
    case VAL_CUSTOM:
      if (type->converter) data.p = type->converter->alloc(category);
      return;
    // File references and 64-bit integers live in allocated storage even for a single element,
    // unlike the smaller scalars, which sit in the data word when count is 0 or 1.
    case VAL_FILE: {
      unsigned n = type->count ? type->count : 1;
      HX_FILE_REF* refs = static_cast<HX_FILE_REF*>(MemoryManager::Alloc(category, n * sizeof(HX_FILE_REF)));
      if (refs)
        for (unsigned i = 0; i < n; ++i) refs[i] = kNoFile;
      data.file = refs;
      return;
    }
    case VAL_INT64:
      data.p = allocZeroed(category, (unsigned long)(type->count ? type->count : 1) * 8);
      return;
    case VAL_VALUE: {
      // The nested value is constructed in place on memory from MemoryManager, so it must be given
      // back through reset and not with delete.
      void* mem = MemoryManager::Alloc(category, sizeof(Value));
      data.value = mem ? new (mem) Value() : nullptr;
      return;
    }
    case VAL_BUFFER:
      // The bytes are not cleared, so they hold no defined content until something is copied in.
      data.p = type->count ? MemoryManager::Alloc(category, type->count) : nullptr;
      return;
    default:
      // Only arrays need storage: three VAL_UINT16 elements allocate 6 zeroed bytes, while one
      // stays inline. Strings and objects also leave here with a zero word, and strings get
      // storage on the first copy.
      if (type->count >= 2 && isPlainScalar(t))
        data.p = allocZeroed(category, (unsigned long)type->count * ValueType::elementSize(t));
      return;
  }
}

void ValueData::reset(const ValueType* type, int category) {
  const e_ValueType t = type->type;
  // The type must be the one the storage was made with, since it alone tells whether the word is a
  // pointer to free or an inline number.
  if (data.word) {
    switch (t) {
      case VAL_CUSTOM:
        if (type->converter) type->converter->free(category, data.p);
        else MemoryManager::Free(category, data.p);
        break;
      case VAL_VALUE:
        // The nested value's own storage goes first, while its type still says how to release it;
        // freeing the outer block first would lose that pointer.
        data.value->data.reset(&data.value->type, category);
        data.value->type = ValueType();
        MemoryManager::Free(category, data.value);
        break;
      case VAL_INT64:
      case VAL_STRING:
      case VAL_UTF16:
      case VAL_FILE:
      case VAL_BUFFER: MemoryManager::Free(category, data.p); break;
      default:
        // Inline scalars and object pointers are not storage.
        if (type->count >= 2 && isPlainScalar(t)) MemoryManager::Free(category, data.p);
        break;
    }
  }
  // Clearing the word makes a second reset harmless and also zeroes inline scalars.
  data.word = 0;
}

// Both sides must already be of this type, which Value::copy arranges. Existing destination
// storage is reused where possible, so a failed allocation or a null source can leave the old
// contents in place, depending on the type.
void ValueData::copy(const ValueType* type, const ValueData* src, int category) {
  const e_ValueType t = type->type;
  const u_ValueData& s = src->data;
  switch (t) {
    case VAL_CUSTOM:
      if (type->converter) {
        if (!data.p) data.p = type->converter->alloc(category);
        if (data.p) type->converter->copy(data.p, s.p);
      } else if (s.str) {
        if (s.str == data.str) return;
        // The duplicate is made before the old text is freed. If that allocation fails, the
        // destination ends up null.
        char* d = dupString(s.str, category);
        MemoryManager::Free(category, data.p);
        data.str = d;
      }
      return;
    case VAL_BUFFER:
      if (s.p && type->count) {
        if (!data.p) data.p = MemoryManager::Alloc(category, type->count);
        if (data.p && data.p != s.p) memcpy(data.p, s.p, type->count);
      }
      return;
    case VAL_STRING: {
      if (s.str == data.str) return;
      // The block may move when resized, so data.str is replaced only after success. An empty or
      // null source keeps the allocated block and just shortens the text to nothing.
      if (s.str && *s.str) {
        size_t n = strlen(s.str) + 1;
        char* d = data.str ? static_cast<char*>(MemoryManager::Resize(category, data.str, n))
                           : static_cast<char*>(MemoryManager::Alloc(category, n));
        if (d) {
          memcpy(d, s.str, n);
          data.str = d;
        }
      } else if (data.str) {
        data.str[0] = 0;
      }
      return;
    }
    case VAL_UTF16: {
      if (s.utf16 == data.utf16) return;
      // Unlike VAL_STRING, an empty source frees the destination and leaves it null; comparison
      // treats both forms as equal.
      unsigned short* d = (s.utf16 && *s.utf16) ? dupUtf16(s.utf16, category) : nullptr;
      MemoryManager::Free(category, data.utf16);
      data.utf16 = d;
      return;
    }
    case VAL_VALUE: {
      if (!s.value) {
        // A null source empties the nested value but keeps its block for later copies.
        if (data.value) {
          data.value->data.reset(&data.value->type, category);
          data.value->type = ValueType();
        }
        return;
      }
      if (s.value == data.value) return;
      if (!data.value) {
        void* mem = MemoryManager::Alloc(category, sizeof(Value));
        if (!mem) return;
        data.value = new (mem) Value();
      }
      // This recurses through Value::copy, so nested values are duplicated to their full depth and
      // take over the source's type.
      data.value->copy(s.value, category);
      return;
    }
    case VAL_FILE:
    case VAL_INT64: {
      const unsigned n = type->count ? type->count : 1;
      const unsigned long bytes = (unsigned long)n * ValueType::elementSize(t);
      if (!data.p) {
        // For a fresh destination, setup fills in none or zero, so a null source still leaves
        // defined elements.
        setup(type, category);
        if (!data.p) return;
      }
      if (data.p == s.p) return;
      if (s.p) {
        memcpy(data.p, s.p, bytes);
      } else if (n == 1) {
        // A null source copies as none / zero (arrays keep their elements).
        if (t == VAL_FILE) *data.file = kNoFile;
        else *data.i64p = 0;
      }
      return;
    }
    default:
      if (type->count >= 2 && isPlainScalar(t)) {
        if (!s.p) return;
        const unsigned long bytes = (unsigned long)type->count * ValueType::elementSize(t);
        if (!data.p) data.p = MemoryManager::Alloc(category, bytes);
        if (data.p && data.p != s.p) memcpy(data.p, s.p, bytes);
        return;
      }
      if (type->count >= 2 && t != VAL_OBJECT) return;
      // An object pointer is shared by the copy, and reset never frees it, so its lifetime has to
      // be managed elsewhere.
      data.word = s.word;  // inline scalars and object pointers
      return;
  }
}

void ValueData::get(const ValueType* type, ValueData* out, unsigned int index, int category) const {
  // The index ~0u asks for the whole value, and out must then be zero or hold storage of this same
  // type.
  if (index == ~0u) {
    out->copy(type, this, category);
    return;
  }
  const e_ValueType t = type->type;
  // With four VAL_INT32 elements, index 2 reads at byte offset 8, while index 4 has no source and
  // yields 0.
  const unsigned n = type->getCount();
  // An index past the array reads as missing storage.
  const void* src = (index < n && n >= 2) ? elementAt(data.p, t, index)
                    : (n <= 1 && index == 0 && (t == VAL_INT64 || t == VAL_FILE)) ? data.p
                                                                                 : nullptr;
  switch (t) {
    case VAL_BOOL:
    case VAL_INT8:
    case VAL_UINT8:
      // The whole word is cleared because only its first bytes are written below. Whatever it held
      // is overwritten without being freed, so out must not own storage when a small scalar is
      // read.
      out->data.word = 0;
      out->data.u8 = src ? *static_cast<const unsigned char*>(src) : 0;
      return;
    case VAL_UINT16:
      out->data.word = 0;
      if (src) memcpy(&out->data.u16, src, 2);
      return;
    case VAL_INT32:
    case VAL_UINT32:
    case VAL_FLOAT32:
      out->data.word = 0;
      if (src) memcpy(&out->data.u32, src, 4);
      return;
    case VAL_INT64: {
      // An existing block in out is reused and must have room for 8 bytes; otherwise a new one is
      // made, which the caller then has to release.
      if (!out->data.p) out->data.p = allocZeroed(category, 8);
      if (!out->data.p) return;
      long long v = 0;
      if (src) memcpy(&v, src, 8);
      *out->data.i64p = v;
      return;
    }
    case VAL_FILE: {
      if (!out->data.p) out->data.p = MemoryManager::Alloc(category, sizeof(HX_FILE_REF));
      if (!out->data.p) return;
      HX_FILE_REF r = kNoFile;
      if (src) memcpy(&r, src, 4);
      *out->data.file = r;
      return;
    }
    // Strings, buffers, nested values, objects and custom values have no indexed elements, so out
    // is left untouched.
    default: return;
  }
}

// ---------------------------------------------------------------------------
// Value

void Value::setup(const ValueType* t, int category) {
  // Storage must be released under the old type before type is overwritten. When the types match,
  // the reset inside data.setup does that work.
  if (type.type != VAL_UNKNOWN && !type.sameAs(*t)) {
    data.reset(&type, category);
    type = ValueType();
  }
  type = *t;
  data.setup(&type, category);
}

void Value::reset(int category) {
  data.reset(&type, category);
  type = ValueType();
}

// The type stays, so the value can be filled again by a copy, which allocates whatever storage is
// missing.
void Value::resetData(int category) { data.reset(&type, category); }

void Value::copy(const Value* src, int category) {
  // A null source leaves this value as it was; it does not clear it.
  if (!src || src == this) return;
  // With equal types the existing storage is kept and overwritten. Otherwise the old storage is
  // released under the old type before the new type is set up, so data.copy sees matching layouts.
  if (!type.sameAs(src->type)) {
    if (type.type != VAL_UNKNOWN) data.reset(&type, category);
    type = src->type;
    data.setup(&type, category);
  }
  data.copy(&type, &src->data, category);
}

void Value::get(ValueData* out, unsigned int index, int category) const { data.get(&type, out, index, category); }

namespace {

// Custom values: either side may still be text.
int compareCustom(const Value* a, const Value* b) {
  const CustomValueType* ca = a->type.converter;
  const CustomValueType* cb = b->type.converter;
  if (ca && cb) {
    // Storage of two different converters cannot be compared field by field.
    if (ca != cb) return ca < cb ? -1 : 1;
    return ca->compare(a->data.data.p, b->data.data.p);
  }
  if (ca || cb) {
    const CustomValueType* c = ca ? ca : cb;
    const char* text = ca ? b->data.data.str : a->data.data.str;
    // The text side is parsed into a temporary object by the other side's converter, so both can
    // be compared in the same form. If allocation or parsing fails, the text side sorts first.
    void* tmp = c->alloc(MEM_TEMP);
    if (!tmp) return ca ? 1 : -1;
    int r;
    if (!c->read(tmp, reinterpret_cast<const unsigned char*>(text ? text : ""))) r = ca ? 1 : -1;
    else r = ca ? c->compare(a->data.data.p, tmp) : c->compare(tmp, b->data.data.p);
    c->free(MEM_TEMP, tmp);
    return r;
  }
  // With no converter on either side, text is compared without regard to case, unlike VAL_STRING.
  const char* x = a->data.data.str;
  const char* y = b->data.data.str;
  const bool ex = !x || !*x, ey = !y || !*y;
  if (ex || ey) return ex == ey ? 0 : (ex ? -1 : 1);
  return strcasecmp(x, y);
}

}  // namespace

int Value::compare(const Value* other, unsigned int index) const {
  static const Value kEmpty;
  // A null argument is compared as a default-constructed value.
  if (!other) other = &kEmpty;
  const e_ValueType t = type.type;
  const e_ValueType ot = other->type.type;
  const bool compatible = isIntegralValueType(t) ? isIntegralValueType(ot) : t == ot;
  // Values of unrelated types are ordered by their enum value, so renumbering e_ValueType changes
  // the sort order.
  if (!compatible) return (unsigned)t > (unsigned)ot ? 1 : -1;
  // A differing count decides the result before any data is read, which lets the loops below use
  // one n for both sides. Custom values are exempt.
  if (t != VAL_CUSTOM && type.count != other->type.count) return type.count > other->type.count ? 1 : -1;

  const u_ValueData& a = data.data;
  const u_ValueData& b = other->data.data;
  const unsigned n = type.getCount();

  if (index != ~0u && t == VAL_CUSTOM) return 0;
  // An index only selects from real arrays. With one element it is ignored and the whole value is
  // compared; past the end of an array the result is 0.
  if (index != ~0u && n >= 2) {
    if (index >= n) return 0;
    switch (t) {
      case VAL_BOOL:
      case VAL_INT8:
      case VAL_UINT8:
      case VAL_UINT16:
      case VAL_INT32:
      case VAL_UINT32:
      case VAL_FLOAT32:
      case VAL_INT64:
      case VAL_FILE:
        return compareElements(t, elementAt(a.p, t, index), ot, elementAt(b.p, ot, index));
      default: return 0;
    }
  }

  switch (t) {
    case VAL_BOOL:
    case VAL_INT8:
    case VAL_UINT8:
    case VAL_UINT16:
    case VAL_INT32:
    case VAL_UINT32:
    case VAL_FLOAT32:
      // A single scalar sits in the word itself, so its address is taken; for an array the word is
      // a pointer to the elements.
      if (n <= 1) return compareElements(t, inlineAddr(a), ot, inlineAddr(b));
      for (unsigned i = 0; i < n; ++i) {
        int r = compareElements(t, elementAt(a.p, t, i), ot, elementAt(b.p, ot, i));
        if (r) return r;
      }
      return 0;
    case VAL_INT64: {
      // Even one 64-bit integer is read through the pointer, and a count of 0 still means one
      // element. Null storage reads as zeros, so it equals a stored 0.
      const unsigned m = n ? n : 1;
      for (unsigned i = 0; i < m; ++i) {
        int r = compareElements(t, elementAt(a.p, t, i), t, elementAt(b.p, t, i));
        if (r) return r;
      }
      return 0;
    }
    case VAL_STRING: return compareStrings(a.str, b.str);
    case VAL_UTF16: return compareUtf16(a.utf16, b.utf16);
    case VAL_FILE: {
      if (n <= 1) return compareElements(t, a.p, t, b.p);
      for (unsigned i = 0; i < n; ++i) {
        HX_FILE_REF x = a.file ? a.file[i] : kNoFile;
        HX_FILE_REF y = b.file ? b.file[i] : kNoFile;
        // The list ends at the first position where both sides have no file, and later entries are
        // ignored: {5, none, 7} equals {5, none, 9}.
        if (x == kNoFile && y == kNoFile) return 0;
        int r = ValueData::compareFiles(x, y);
        if (r) return r;
      }
      return 0;
    }
    case VAL_CUSTOM: return compareCustom(this, other);
    case VAL_OBJECT: return hxCompare3(a.word, b.word);
    // A missing nested value is compared as an empty one, so null and a default Value are equal.
    case VAL_VALUE: return (a.value ? a.value : &kEmpty)->compare(b.value ? b.value : &kEmpty, ~0u);
    case VAL_BUFFER: {
      if (!n || a.p == b.p) return 0;
      // A missing buffer sorts before a present one, whatever the bytes are, and memcmp is never
      // given a null pointer.
      if (!a.p || !b.p) return !a.p ? -1 : 1;
      return memcmp(a.p, b.p, n);
    }
    default: return 0;
  }
}
