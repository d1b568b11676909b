// Class values: reading, writing, copying, comparing and defaulting one
// registered member of an object, by the rules of its value type.
#include "platform/reflect/ClassValue.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/memory/MemoryManager.h"
#include "platform/reflect/CustomValueType.h"
#include "platform/reflect/ValueConvert.h"
#include "platform/reflect/ValueElement.h"

using hxValueElement::isPlainScalar;
using hxValueElement::readIntegral;
using hxValueElement::writeIntegral;

namespace {

// An unsigned index of -1 has all bits set, so this is the "whole value" index. It has to be
// tested before any range check, since it is larger than every real element index.
constexpr unsigned kAll = ~0u;
// Texts that a member points to are allocated and freed under this one category, so a text placed
// in such a member by other code must come from it too.
constexpr int kTextCategory = MEM_MAIN;     // member texts
constexpr int kNestedCategory = MEM_OBJECT; // member values

}  // namespace

// Folds one byte at a time for namesEqual: 'A' (65) becomes 97, while '[' (91) and bytes from 128
// up map to themselves. The macros build the 256 entries at compile time.
const unsigned char ClassValue::s_fold[256] = {
#define R(b) (unsigned char)((b) >= 'A' && (b) <= 'Z' ? (b) + 32 : (b))
#define R4(b) R(b), R(b + 1), R(b + 2), R(b + 3)
#define R16(b) R4(b), R4(b + 4), R4(b + 8), R4(b + 12)
#define R64(b) R16(b), R16(b + 16), R16(b + 32), R16(b + 48)
    R64(0), R64(64), R64(128), R64(192)
#undef R64
#undef R16
#undef R4
#undef R
};


// The name pointer is kept, not copied, so the text must outlive this object. A null name becomes
// "" because hashName reads at least the terminator.
ClassValue::ClassValue(const char* name, const ValueType& type, Accessor access, u_ValueData def)
    : m_type(type), m_name(name ? name : ""), m_access(access), m_default(def) {
  m_nameHash = hashName(m_name, &m_nameLength);
}

// Uses std::free because an owned default block comes from the system allocator, not from
// MemoryManager. Without an owned block the pointer is null and nothing happens.
ClassValue::~ClassValue() { std::free(m_ownedDefault); }

// Counts 0 and 1 both mean a single value. Custom types are never arrays here, whatever their
// count says.
bool ClassValue::_isArray() const { return m_type.type != VAL_CUSTOM && m_type.count >= 2; }

// Zero-extends the member to 32 bits so that one mask test serves each width. The memcpy calls
// avoid alignment and aliasing trouble with the member's real type.
unsigned int ClassValue::_readMaskWord(const void* member) const {
  switch (m_width) {
    case 1: return *static_cast<const unsigned char*>(member);
    case 2: { unsigned short v; memcpy(&v, member, 2); return v; }
    default: { unsigned v; memcpy(&v, member, 4); return v; }
  }
}

// Stores just the member's own width, so neighbouring fields stay untouched; higher bits of the
// word are dropped.
void ClassValue::_writeMaskWord(void* member, unsigned int word) const {
  switch (m_width) {
    case 1: *static_cast<unsigned char*>(member) = (unsigned char)word; break;
    case 2: { unsigned short v = (unsigned short)word; memcpy(member, &v, 2); break; }
    default: memcpy(member, &word, 4); break;
  }
}

bool ClassValue::hasDefault() const { return m_type.type != VAL_FILE && m_type.type != VAL_VALUE; }

// Builds a borrowed view of the member in the same layout that set and compare expect. Nothing is
// duplicated: pointers in the result refer into the object, so the datum is valid only while the
// object lives and must not be freed.
u_ValueData ClassValue::_memberDatum(const Base* object) const {
  u_ValueData d;
  // A one- or two-byte scalar fills only the first bytes of the datum, so the rest is cleared
  // first.
  d.word = 0;
  const void* mem = getMemberAddress(object);
  const e_ValueType t = m_type.type;
  if (_isMasked()) {
    // With a mask of several bits, one set bit is enough for true: word 0x04 under mask 0x06 gives
    // 1.
    d.u8 = (_readMaskWord(mem) & m_mask) != 0;
  } else if (isPlainScalar(t) && !_isArray()) {
    memcpy(&d, mem, ValueType::elementSize(t));
  } else if (t == VAL_STRING || t == VAL_UTF16) {
    // Count 0 means the member is a pointer to its text, so the pointer is read out. Otherwise the
    // member is the character buffer itself and its address is the text.
    if (m_type.count == 0) memcpy(&d.p, mem, sizeof(void*));
    else d.p = const_cast<void*>(mem);
  } else {
    d.p = const_cast<void*>(mem);  // arrays, 64-bit, files, custom storage, nested value
  }
  return d;
}

// ---------------------------------------------------------------------------
// Comparison

int ClassValue::compare(const u_ValueData& datum, const Base* object, unsigned int index) const {
  const e_ValueType t = m_type.type;
  const void* mem = getMemberAddress(object);
  const unsigned n = m_type.getCount();

  if (index != kAll && (t == VAL_CUSTOM || n >= 2)) {
    // A custom value has no elements to pick, and an index past the end has nothing to compare;
    // both count as equal.
    if (t == VAL_CUSTOM || index >= n) return 0;
    // For texts the count is a buffer capacity, not a number of elements, so they cannot be
    // compared by index.
    if (!(isPlainScalar(t) || t == VAL_INT64 || t == VAL_FILE)) return 0;
    const unsigned sz = ValueType::elementSize(t);
    const void* l = datum.p ? static_cast<const unsigned char*>(datum.p) + (size_t)index * sz : nullptr;
    const void* r = static_cast<const unsigned char*>(mem) + (size_t)index * sz;
    return ValueData::compareElement(t, l, t, r);
  }

  if (_isMasked()) {
    // Both sides are reduced to 0 or 1 first, so the result is -1, 0 or 1 whatever bits the mask
    // covers.
    int l = datum.u8 != 0, r = (_readMaskWord(mem) & m_mask) != 0;
    return l - r;
  }
  switch (t) {
    case VAL_BOOL:
    case VAL_INT8:
    case VAL_UINT8:
    case VAL_UINT16:
    case VAL_INT32:
    case VAL_UINT32:
    case VAL_FLOAT32:
    case VAL_INT64: {
      // Single small scalars sit in the datum itself. A 64-bit value is reached through a pointer
      // even when single, as arrays are.
      const bool inlineDatum = t != VAL_INT64 && n < 2;
      const unsigned sz = ValueType::elementSize(t);
      const unsigned m = n ? n : 1;
      for (unsigned i = 0; i < m; ++i) {
        const void* l = inlineDatum ? static_cast<const void*>(&datum)
                                    : (datum.p ? static_cast<const unsigned char*>(datum.p) + (size_t)i * sz : nullptr);
        const void* r = static_cast<const unsigned char*>(mem) + (size_t)i * sz;
        int c = ValueData::compareElement(t, l, t, r);
        // The first differing element decides the order of the whole array.
        if (c) return c;
      }
      return 0;
    }
    case VAL_STRING: {
      const char* r;
      if (n == 0) memcpy(&r, mem, sizeof r);
      else r = static_cast<const char*>(mem);
      return ValueData::compareText(datum.str, r);
    }
    case VAL_UTF16: {
      const unsigned short* r;
      if (n == 0) memcpy(&r, mem, sizeof r);
      else r = static_cast<const unsigned short*>(mem);
      return ValueData::compareText(datum.utf16, r);
    }
    case VAL_FILE: {
      const HX_FILE_REF* r = static_cast<const HX_FILE_REF*>(mem);
      if (n < 2) return ValueData::compareFiles(datum.file ? *datum.file : kNoFile, *r);
      for (unsigned i = 0; i < n; ++i) {
        HX_FILE_REF x = datum.file ? datum.file[i] : kNoFile;
        // A shared empty reference ends both lists, and later slots are ignored: {5, none, 7}
        // equals {5, none, 9}.
        if (x == kNoFile && r[i] == kNoFile) return 0;
        int c = ValueData::compareFiles(x, r[i]);
        if (c) return c;
      }
      return 0;
    }
    case VAL_CUSTOM:
      return m_type.converter ? m_type.converter->compare(datum.p, mem) : 0;
    case VAL_VALUE:
      // A missing nested value sorts before an existing one.
      if (!datum.value) return -1;
      return datum.value->compare(static_cast<const Value*>(mem), index);
    default: return 0;
  }
}

// Views a's member as a datum and compares it with b's, so no temporary copy has to be released.
int ClassValue::compare(const Base* a, const Base* b, unsigned int index) const {
  return compare(_memberDatum(a), b, index);
}

// File and nested values have no stored default, so each is tested for its own empty state; the
// other types are compared whole with m_default.
bool ClassValue::isDefault(const Base* object) const {
  if (m_type.type == VAL_FILE) return *static_cast<const HX_FILE_REF*>(getMemberAddress(object)) == kNoFile;
  if (m_type.type == VAL_VALUE) return static_cast<const Value*>(getMemberAddress(object))->type.type == VAL_UNKNOWN;
  return compare(m_default, object, kAll) == 0;
}

// ---------------------------------------------------------------------------
// Reading

bool ClassValue::getDefault(ValueData* out, unsigned int index, int category) const {
  const e_ValueType t = m_type.type;
  const unsigned n = m_type.getCount();
  if (t == VAL_FILE) {
    const unsigned m = (index == kAll && n >= 2) ? n : 1;
    // Storage already in out is reused, so it must have room for m references. A failed allocation
    // still returns true and leaves the pointer null.
    if (!out->data.file) out->data.file = static_cast<HX_FILE_REF*>(MemoryManager::Alloc(category, m * sizeof(HX_FILE_REF)));
    if (out->data.file)
      for (unsigned i = 0; i < m; ++i) out->data.file[i] = kNoFile;
    return true;
  }
  if (t == VAL_VALUE) {
    // An existing nested value is reset, but none is created when out has none.
    if (out->data.value) out->data.value->reset(category);
    return true;
  }
  if (t == VAL_OBJECT || t == VAL_BUFFER || t == VAL_UNKNOWN) return true;

  // The datum type: texts are one pointer whatever the member's count; a
  // masked bool is one byte.
  ValueType dt = m_type;
  // A text member with a 32-character buffer has count 32, yet its default is one pointer.
  // Clearing the count keeps the code below from treating that pointer as an array of 32 elements.
  if (t == VAL_STRING || t == VAL_UTF16 || _isMasked()) dt.count = (t == VAL_BOOL) ? 1 : 0;

  if (index == kAll && dt.isArray() && !m_default.p) {
    // No default array: the default is all zeros.
    const unsigned long bytes = (unsigned long)n * ValueType::elementSize(t);
    // A buffer supplied by the caller must hold the whole array: four 32-bit elements need 16
    // bytes.
    if (!out->data.p) out->data.p = MemoryManager::Alloc(category, bytes);
    if (out->data.p) memset(out->data.p, 0, bytes);
    return true;
  }
  ValueData def;
  // Wraps the stored default without duplicating it; dt, not m_type, tells get how to read it.
  def.data = m_default;
  def.get(&dt, out, index, category);
  return true;
}

void ClassValue::get(const Base* object, ValueData* out, unsigned int index, int category) const {
  const e_ValueType t = m_type.type;
  const unsigned n = m_type.getCount();
  const void* mem = getMemberAddress(object);

  if (index != kAll && _isArray()) {
    // Types without indexable elements leave out as it was.
    if (!(isPlainScalar(t) || t == VAL_INT64 || t == VAL_FILE)) return;
    ValueData src;
    // The member's address serves as an array datum, so the element is picked by the same code
    // that reads any other array value.
    src.data.p = const_cast<void*>(mem);
    src.get(&m_type, out, index, category);
    return;
  }
  if (_isMasked()) {
    out->data.word = 0;
    out->data.u8 = (_readMaskWord(mem) & m_mask) != 0;
    return;
  }
  switch (t) {
    case VAL_BOOL:
    case VAL_INT8:
    case VAL_UINT8:
    case VAL_UINT16:
    case VAL_INT32:
    case VAL_UINT32:
    case VAL_FLOAT32:
    case VAL_INT64:
    case VAL_FILE: {
      const unsigned sz = ValueType::elementSize(t);
      if (!_isArray() && t != VAL_INT64 && t != VAL_FILE) {
        out->data.word = 0;
        memcpy(&out->data, mem, sz);
        return;
      }
      // Arrays, 64-bit values and file references live in a block behind out's pointer. An
      // existing block is reused and must be large enough; count 0 still needs one element.
      const unsigned long bytes = (unsigned long)(n ? n : 1) * sz;
      if (!out->data.p) out->data.p = MemoryManager::Alloc(category, bytes);
      if (out->data.p) memcpy(out->data.p, mem, bytes);
      return;
    }
    case VAL_STRING: {
      const char* s;
      if (n == 0) memcpy(&s, mem, sizeof s);
      else s = static_cast<const char*>(mem);
      // An empty text is returned as null, the same as a missing one. The previous text in out is
      // then freed, so it must have been allocated under the category passed in.
      char* d = (s && *s) ? ValueData::dupString(s, category) : nullptr;
      MemoryManager::Free(category, out->data.str);
      out->data.str = d;
      return;
    }
    case VAL_UTF16: {
      const unsigned short* s;
      if (n == 0) memcpy(&s, mem, sizeof s);
      else s = static_cast<const unsigned short*>(mem);
      unsigned short* d = (s && *s) ? ValueData::dupUtf16(s, category) : nullptr;
      MemoryManager::Free(category, out->data.utf16);
      out->data.utf16 = d;
      return;
    }
    case VAL_CUSTOM:
      if (!m_type.converter) return;
      if (!out->data.p) out->data.p = m_type.converter->alloc(category);
      if (out->data.p) m_type.converter->copy(out->data.p, mem);
      return;
    case VAL_VALUE:
      if (!out->data.value) {
        void* p = MemoryManager::Alloc(category, sizeof(Value));
        if (!p) return;
        // Alloc gives raw memory, so the Value has to be constructed in place before copy can work
        // on it.
        out->data.value = new (p) Value();
      }
      out->data.value->copy(static_cast<const Value*>(mem), category);
      return;
    default: return;
  }
}

// ---------------------------------------------------------------------------
// Writing

bool ClassValue::set(Base* object, const u_ValueData& datum) const {
  const e_ValueType t = m_type.type;
  const unsigned n = m_type.getCount();
  void* mem = getMemberAddress(object);

  if (_isMasked()) {
    if (m_setFunc) {
      u_ValueData arg;
      arg.word = 0;
      arg.b = datum.u8 != 0;
      return _callSet(object, arg);
    }
    // Read, change and write back, so that flags sharing the word survive. With mask 0x04, setting
    // turns 0x0B into 0x0F and clearing turns it back into 0x0B.
    unsigned w = _readMaskWord(mem);
    w = datum.u8 ? (w | m_mask) : (w & ~m_mask);
    _writeMaskWord(mem, w);
    return true;
  }

  switch (t) {
    case VAL_BOOL:
    case VAL_INT8:
    case VAL_UINT8:
    case VAL_UINT16:
    case VAL_INT32:
    case VAL_UINT32:
    case VAL_FLOAT32:
    case VAL_INT64:
    case VAL_FILE: {
      const unsigned sz = ValueType::elementSize(t);
      if (!_isArray()) {
        // Brings a single value inline, whether the datum held it directly or by pointer, because
        // a set function expects it that way. A null pointer gives 0, or kNoFile for a file.
        u_ValueData v;
        v.word = 0;
        if (t == VAL_INT64) v.i64 = datum.i64p ? *datum.i64p : 0;
        else if (t == VAL_FILE) v.i32 = datum.file ? *datum.file : kNoFile;
        else if (t == VAL_BOOL) v.b = datum.u8 != 0;
        else memcpy(&v, &datum, sz);
        if (m_setFunc) return _callSet(object, v);
        memcpy(mem, &v, sz);
        return true;
      }
      if (!datum.p) {
        // Empty file slots are written as kNoFile, the value that isDefault and compare look for.
        if (t == VAL_FILE) {
          HX_FILE_REF* r = static_cast<HX_FILE_REF*>(mem);
          for (unsigned i = 0; i < n; ++i) r[i] = kNoFile;
        } else {
          memset(mem, 0, (size_t)n * sz);
        }
        return true;
      }
      if (m_setFunc) return _callSet(object, datum);
      // Source and member may overlap, hence memmove.
      if (datum.p != mem) memmove(mem, datum.p, (size_t)n * sz);
      return true;
    }
    case VAL_STRING: {
      if (m_setFunc) return _callSet(object, datum);
      if (n == 0) {
        char* old;
        memcpy(&old, mem, sizeof old);
        // Storing the member's own pointer again must stop here, or the text would be freed while
        // still in use.
        if (datum.str == old) return true;
        // Duplicated before the old text is freed, so a datum pointing into the old text is still
        // readable.
        char* d = ValueData::dupString(datum.str, kTextCategory);
        MemoryManager::Free(kTextCategory, old);
        memcpy(mem, &d, sizeof d);
      } else {
        char* buf = static_cast<char*>(mem);
        // The buffer is being assigned to itself: strncpy must not get overlapping ranges, so only
        // the terminator is ensured.
        if (datum.str == buf) {
          buf[n - 1] = 0;
          return true;
        }
        if (!datum.str) {
          memset(buf, 0, n);
          return true;
        }
        // strncpy pads short texts with zeros but leaves long ones unterminated, so the last byte
        // is forced to 0: "abcde" in a buffer of 4 becomes "abc".
        strncpy(buf, datum.str, n);
        buf[n - 1] = 0;
      }
      return true;
    }
    case VAL_UTF16: {
      if (m_setFunc) return _callSet(object, datum);
      if (n == 0) {
        unsigned short* old;
        memcpy(&old, mem, sizeof old);
        if (datum.utf16 == old) return true;
        unsigned short* d = ValueData::dupUtf16(datum.utf16, kTextCategory);
        MemoryManager::Free(kTextCategory, old);
        memcpy(mem, &d, sizeof d);
      } else {
        unsigned short* buf = static_cast<unsigned short*>(mem);
        if (datum.utf16 == buf) {
          buf[n - 1] = 0;
          return true;
        }
        // Copying stops one unit early and the fill loop clears the rest, so at least one
        // terminator is written.
        unsigned i = 0;
        if (datum.utf16)
          for (; i + 1 < n && datum.utf16[i]; ++i) buf[i] = datum.utf16[i];
        for (; i < n; ++i) buf[i] = 0;
      }
      return true;
    }
    case VAL_CUSTOM:
      // The storage is updated before the set function runs, since that function gets an empty
      // argument and has to read the new value from the member.
      if (m_type.converter && datum.p != mem) m_type.converter->copy(mem, datum.p);
      if (m_setFunc) {
        u_ValueData none;
        none.word = 0;
        return _callSet(object, none);
      }
      return true;
    case VAL_VALUE: {
      if (m_setFunc) return _callSet(object, datum);
      Value* v = static_cast<Value*>(mem);
      if (!datum.value) v->reset(kNestedCategory);
      else v->copy(datum.value, kNestedCategory);
      return true;
    }
    default: return true;
  }
}

bool ClassValue::set(Base* object, const Value* value) const {
  if (!value) return false;
  const e_ValueType t = m_type.type;
  // The type this value offers and takes: texts are one pointer, a masked
  // bool one byte; counts 0 and 1 both mean a single value.
  ValueType mine = m_type;
  if (t == VAL_STRING || t == VAL_UTF16) mine.count = 0;
  else if (_isMasked()) mine.count = 1;
  ValueType theirs = value->type;
  if (t != VAL_CUSTOM) {
    // Makes 0 and 1 look alike on both sides before the compatibility check.
    if (mine.count == 0) mine.count = 1;
    if (theirs.type != VAL_CUSTOM && theirs.count == 0) theirs.count = 1;
  }
  if (!ValueType::compatableTypes(&mine, &theirs)) return false;

  if (t == VAL_CUSTOM && !value->type.converter) {
    // A custom value still in text form: parse it with this converter.
    Value tmp;
    // Parsing goes into temporary storage, and the member is touched only once the whole text has
    // been read successfully. tmp is reset on success and failure alike.
    tmp.setup(&m_type, MEM_TEMP);
    const char* text = value->data.data.str;
    bool ok = tmp.data.data.p &&
              m_type.converter->read(tmp.data.data.p, reinterpret_cast<const unsigned char*>(text ? text : ""));
    if (ok) ok = set(object, tmp.data.data);
    tmp.reset(MEM_TEMP);
    return ok;
  }

  if (t != value->type.type && isIntegralValueType(t)) {
    // Another integral type: convert element by element, as C assignment does.
    const unsigned m = mine.count;
    const e_ValueType st = value->type.type;
    const unsigned ssz = ValueType::elementSize(st), dsz = ValueType::elementSize(t);
    if (m < 2) {
      u_ValueData d;
      d.word = 0;
      // The converted scalar is placed inline in d, the layout the datum form of set reads for a
      // single value.
      writeIntegral(t, &d, readIntegral(st, &value->data.data));
      return set(object, d);
    }
    if (!value->data.data.p) {
      u_ValueData none;
      none.word = 0;
      return set(object, none);
    }
    // Element sizes can differ, so source and target advance by their own strides: three 32-bit
    // values going to bytes are read at offsets 0, 4, 8 and written at 0, 1, 2.
    unsigned char* buf = static_cast<unsigned char*>(MemoryManager::Alloc(MEM_TEMP, (unsigned long)m * dsz));
    if (!buf) return false;
    const unsigned char* src = static_cast<const unsigned char*>(value->data.data.p);
    for (unsigned i = 0; i < m; ++i) writeIntegral(t, buf + (size_t)i * dsz, readIntegral(st, src + (size_t)i * ssz));
    u_ValueData d;
    d.p = buf;
    // The buffer is freed right after this call, so a set function must not keep the array pointer
    // it receives.
    bool ok = set(object, d);
    MemoryManager::Free(MEM_TEMP, buf);
    return ok;
  }
  return set(object, value->data.data);
}

bool ClassValue::copy(Base* destination, const Base* source) const {
  if (!destination || !source) return false;
  if (destination == source) return true;
  // The datum borrows from source, and set duplicates pointed-to texts, so the two objects do not
  // end up sharing one. A set function, if present, runs on the destination.
  return set(destination, _memberDatum(source));
}
