// Value types and value data: the typed datum that members, data-file values,
// variables and messages share, with set-up, copy, reset and comparison.
#pragma once

#include <cstddef>
#include <cstdint>

class Base;
class Value;
class CustomValueType;

// A registered file name (a small integer of the virtual file layer); -1 is none.
typedef int HX_FILE_REF;
static constexpr HX_FILE_REF kNoFile = -1;

// The sixteen value types. The integral family (INT8, UINT16, INT32, UINT32,
// UINT8) is the bit mask kIntegralValueTypes.
enum e_ValueType {
  VAL_UNKNOWN = 0,
  VAL_BOOL = 1,
  VAL_INT8 = 2,
  VAL_UINT16 = 3,
  VAL_INT32 = 4,
  VAL_UINT32 = 5,
  VAL_FLOAT32 = 6,
  VAL_INT64 = 7,
  VAL_STRING = 8,
  VAL_UTF16 = 9,
  VAL_FILE = 10,
  VAL_CUSTOM = 11,
  VAL_OBJECT = 12,
  VAL_VALUE = 13,
  VAL_BUFFER = 14,
  VAL_UINT8 = 15,
  VAL_TYPE_COUNT = 16
};
static constexpr unsigned kIntegralValueTypes = 0x803C;

// Whether t is one of the integral family.
inline bool isIntegralValueType(e_ValueType t) {
  return (unsigned)t < 16 && ((kIntegralValueTypes >> (unsigned)t) & 1u) != 0;
}

// A value type: the e_ValueType and, for VAL_CUSTOM, the converter (null while
// the value is still text), for every other type the element count (0 and 1
// both mean a single value).
struct ValueType {
  e_ValueType type = VAL_UNKNOWN;
  union {
    unsigned int count;
    const CustomValueType* converter;
    uintptr_t word = 0;   // the whole second word, for equality tests
  };

  ValueType() {}
  ValueType(e_ValueType t, unsigned int n) : type(t) { word = 0; count = n; }
  ValueType(const CustomValueType* cvt) : type(VAL_CUSTOM) { word = 0; converter = cvt; }

  // Element count, 0 for VAL_CUSTOM.
  unsigned int getCount() const { return type == VAL_CUSTOM ? 0u : count; }
  // The converter of a VAL_CUSTOM type, else null.
  const CustomValueType* getConverter() const { return type == VAL_CUSTOM ? converter : nullptr; }
  // Whether the type is held as an array (count 2 or more; never for VAL_CUSTOM).
  bool isArray() const { return type != VAL_CUSTOM && count >= 2; }
  // Same type and same count (or converter).
  bool sameAs(const ValueType& o) const { return type == o.type && word == o.word; }

  // Size in bytes of one element of a scalar type (1, 2, 4 or 8); 0 otherwise.
  static unsigned elementSize(e_ValueType t);
  // True when both are integral, or a equals b.
  static bool compatableTypes(e_ValueType a, e_ValueType b);
  // The type test above, then: VAL_CUSTOM needs equal converters or a null one
  // on either side; every other type needs equal counts.
  static bool compatableTypes(const ValueType* a, const ValueType* b);
  // Whether a value stored as `stored` may be read into a target of `wanted`.
  static bool compatableTypes_Cast(e_ValueType stored, e_ValueType wanted);
  // The type's name ("VAL_INT32"), or null for a number outside the enumeration.
  static const char* getTypeName(e_ValueType t);
};

// One pointer-sized datum: a scalar inline, or a pointer to owned storage.
// Single 8/16/32-bit scalars and floats live in the word; arrays, 64-bit
// values, texts, file references, buffers, nested values and custom storage
// are pointers. The i64 member is used only for set-function arguments.
union u_ValueData {
  bool b;
  signed char i8;
  unsigned char u8;
  unsigned short u16;
  int i32;
  unsigned int u32;
  float f32;
  long long i64;
  void* p;
  char* str;
  unsigned short* utf16;
  HX_FILE_REF* file;
  long long* i64p;
  Value* value;
  Base* object;
  unsigned char* bytes;
  uintptr_t word;
};
static_assert(sizeof(u_ValueData) == sizeof(void*), "value data is one pointer-sized word");

// A u_ValueData with the operations of its type. It never knows its own type:
// every call names the ValueType and the memory category of its storage.
class ValueData {
public:
  u_ValueData data;

  ValueData() { data.word = 0; }

  // Releases whatever the datum holds, then allocates what `type` needs.
  void setup(const ValueType* type, int category);
  // Releases the storage; the word becomes zero.
  void reset(const ValueType* type, int category);
  // Deep copy of src into this datum, which is set up for the same type.
  void copy(const ValueType* type, const ValueData* src, int category);
  // index -1: out becomes a deep copy of this datum (out set up for `type`);
  // another index: element index of this array into out (single form).
  void get(const ValueType* type, ValueData* out, unsigned int index, int category) const;

  // Text helpers shared with class values (null counts as empty).
  static unsigned utf16Length(const unsigned short* s);
  static char* dupString(const char* s, int category);                    // null for null
  static unsigned short* dupUtf16(const unsigned short* s, int category); // null for null

  // File names for VAL_FILE comparisons. The file layer sits beside this one,
  // so the program installs its name lookup at start-up; without one,
  // references compare by number (none is less than any file).
  typedef const char* (*FileNameFunc)(const HX_FILE_REF& ref);
  static void setFileNameFunc(FileNameFunc fn);
  // Compares element a (type ta) with element b (type tb), b converted to ta's
  // type as a C assignment would; null pointers read as zero / none. Scalar
  // types, VAL_INT64 and VAL_FILE; 0 for others. Result -1, 0, 1 (files: strcmp).
  static int compareElement(e_ValueType ta, const void* a, e_ValueType tb, const void* b);
  // Texts: null equals empty, empty is less, else strcmp (8-bit, result
  // unchanged) or unit by unit (UTF-16, -1/0/1).
  static int compareText(const char* a, const char* b);
  static int compareText(const unsigned short* a, const unsigned short* b);
  // Compares two file references by their names: both none 0, none is less,
  // two names by strcmp (result unchanged).
  static int compareFiles(HX_FILE_REF a, HX_FILE_REF b);
};

// A stand-alone typed value. Nothing is released implicitly: the owner calls
// reset with the category it used.
class Value {
public:
  ValueType type;
  ValueData data;

  Value() {}

  // Retypes the value and allocates fresh (zeroed) storage.
  void setup(const ValueType* t, int category);
  // Releases the data; type and count become 0.
  void reset(int category);
  // Releases the data, keeps type and count.
  void resetData(int category);
  // Deep copy of src (retyping when needed); a copy onto itself does nothing.
  void copy(const Value* src, int category);
  // ValueData::get on this value's own data and type.
  void get(ValueData* out, unsigned int index, int category) const;
  // Negative, zero or positive; index -1 compares whole values, another
  // index one element of two arrays. Incompatible types order by type number,
  // unequal counts by count; the other side is converted to this side's type
  // the way a C assignment converts; NaN pairs compare equal.
  int compare(const Value* other, unsigned int index) const;

  e_ValueType getType() const { return type.type; }
  unsigned int getCount() const { return type.getCount(); }
};
