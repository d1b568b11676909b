// One registered, serialised member of a class: its type, where it lies in an
// object, its default and optional set function, and the operations that
// read, write, copy, compare and default that member on a given object.
#pragma once

#include "platform/reflect/Value.h"

class Base;
class Class;

class ClassValue {
public:
  // Address of the member inside an object of the owning class (or a derived one).
  typedef void* (*Accessor)(Base* object);
  // A type-erased set function: called on the object with the new value in
  // place of a direct store; its answer is the result of the operation.
  // The argument by kind: masked bool (mask, arg.b); single scalars, 64-bit
  // values and single file references inline in arg (arg.i64 / arg.i32 ...);
  // arrays and texts as arg.p (pointer to the new elements / text); VAL_VALUE
  // as arg.value; VAL_CUSTOM nothing (the member already holds the new value).
  typedef bool (*SetThunk)(Base* object, const u_ValueData& arg, unsigned int mask);

  // A value of `type` at `access`, with a default datum (see the registration
  // helpers for how each type keeps its default).
  ClassValue(const char* name, const ValueType& type, Accessor access, u_ValueData def);
  ~ClassValue();
  ClassValue(const ClassValue&) = delete;
  ClassValue& operator=(const ClassValue&) = delete;

  // Registration-time set-up (before Namespace::initialize).
  ClassValue* setSetFunc(SetThunk fn) { m_setFunc = fn; return this; }
  // A bool held as bits of an integer member of `width` bytes (1, 2 or 4).
  ClassValue* setMask(unsigned int mask, unsigned char width) { m_mask = mask; m_width = width; return this; }
  ClassValue* setDefault(u_ValueData def) { m_default = def; return this; }
  ClassValue* setFlags(unsigned short flags) { m_flags |= flags; return this; }
  // Takes ownership of a system-allocated default block (freed with the value).
  void ownDefault(void* block) { m_ownedDefault = block; }

  // Whether the value has a default (false for VAL_FILE and VAL_VALUE).
  bool hasDefault() const;
  // The default into out (set up for this value's type); index -1 the whole
  // default, another index one element of a default array. Always true.
  bool getDefault(ValueData* out, unsigned int index, int category) const;
  // Whether the object's member equals the default (VAL_FILE: first reference
  // none; VAL_VALUE: nested type unknown).
  bool isDefault(const Base* object) const;
  // datum against the object's member: negative, zero or positive.
  int compare(const u_ValueData& datum, const Base* object, unsigned int index) const;
  // a's member against b's member.
  int compare(const Base* a, const Base* b, unsigned int index) const;
  // Reads the member (or element index) into out.
  void get(const Base* object, ValueData* out, unsigned int index, int category) const;
  // Writes the member from a datum of this value's layout (set function if any).
  bool set(Base* object, const u_ValueData& datum) const;
  // Writes the member from a Value after a compatibility check; a custom value
  // in text form is parsed by this value's converter. False leaves the member.
  bool set(Base* object, const Value* value) const;
  // Copies the member from source to destination (objects of the value's class).
  bool copy(Base* destination, const Base* source) const;

  const char* getName() const { return m_name; }
  const ValueType& getType() const { return m_type; }
  e_ValueType getValueType() const { return m_type.type; }
  unsigned int getCount() const { return m_type.getCount(); }
  const CustomValueType* getConverter() const { return m_type.getConverter(); }
  int getIndex() const { return m_index; }
  unsigned int getMask() const { return m_mask; }
  unsigned char getMemberWidth() const { return m_width; }
  const u_ValueData& getDefaultData() const { return m_default; }
  bool hasSetFunc() const { return m_setFunc != nullptr; }
  SetThunk getSetFunc() const { return m_setFunc; }
  ClassValue* getNext() const { return m_next; }
  const Class* getOwner() const { return m_owner; }
  unsigned short getFlags() const { return m_flags; }
  // The member's address in an object.
  void* getMemberAddress(Base* object) const { return m_access(object); }
  const void* getMemberAddress(const Base* object) const { return m_access(const_cast<Base*>(object)); }
  // Name length and folded hash (used by the class's name index).
  unsigned int getNameHash() const { return m_nameHash; }
  unsigned int getNameLength() const { return m_nameLength; }

  // The case-folded hash of a name (as used by the value name index), and its length.
  // One short dependency chain per byte (h * 33 + c); OR-ing 0x20 maps A-Z
  // onto a-z, so names that differ only in case hash alike (namesEqual then
  // decides exactly).
  static unsigned int hashName(const char* name, unsigned int* length) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(name);
    unsigned h = 5381;
    unsigned n = 0;
    for (unsigned char c; (c = p[n]) != 0; ++n) h = h * 33u + (c | 0x20u);
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    if (length) *length = n;
    return h;
  }
  // Whether the first `length` bytes of a and b are equal ignoring the case of A-Z.
  static bool namesEqual(const char* a, const char* b, unsigned int length) {
    const unsigned char* x = reinterpret_cast<const unsigned char*>(a);
    const unsigned char* y = reinterpret_cast<const unsigned char*>(b);
    for (unsigned k = 0; k < length; ++k)
      if (x[k] != y[k] && s_fold[x[k]] != s_fold[y[k]]) return false;
    return true;
  }
  // Byte -> byte with A-Z folded to a-z.
  static const unsigned char s_fold[256];

private:
  friend class Class;

  bool _isMasked() const { return m_type.type == VAL_BOOL && m_mask != 0; }
  bool _isArray() const;
  unsigned int _readMaskWord(const void* member) const;
  void _writeMaskWord(void* member, unsigned int word) const;
  // The datum that stands for an object's member (texts, arrays and storage by address).
  u_ValueData _memberDatum(const Base* object) const;
  bool _callSet(Base* object, const u_ValueData& arg) const { return m_setFunc(object, arg, m_mask); }

  ValueType m_type;
  const char* m_name;
  int m_index = -1;
  Accessor m_access;
  unsigned int m_mask = 0;
  unsigned char m_width = 0;
  u_ValueData m_default;
  SetThunk m_setFunc = nullptr;
  ClassValue* m_next = nullptr;
  const Class* m_owner = nullptr;
  unsigned short m_flags = 0;
  unsigned int m_nameHash;
  unsigned int m_nameLength;
  void* m_ownedDefault = nullptr;
};
