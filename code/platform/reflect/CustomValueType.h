// Converters of custom values between their storage and their text form:
// the base interface, enumerations by name and flag sets by names joined by "|".
#pragma once

#include <initializer_list>

// Abstract converter. Every converter is a static object built during static
// initialisation and read-only afterwards; texts are 8-bit, zero-terminated.
class CustomValueType {
public:
  virtual ~CustomValueType() {}
  // New storage for one value from the memory category.
  virtual void* alloc(int category) const = 0;
  // Releases storage made by alloc (base: MemoryManager::Free to the category).
  virtual void free(int category, void* data) const;
  // Parses text into the storage; false (and an error log) when it cannot.
  virtual bool read(void* data, const unsigned char* text) const = 0;
  // Makes a new text (from the category) for the stored value in *out; the
  // caller owns it. False, with *out unchanged, when there is no text for it.
  virtual bool write(int category, unsigned char** out, const void* data) const = 0;
  // Copies one stored value into another storage; a null src gives the default.
  virtual void copy(void* dst, const void* src) const = 0;
  // Negative, zero or positive; a null side stands for the default.
  virtual int compare(const void* a, const void* b) const = 0;
  // The converter's name ("CustomValueType" for the base).
  virtual const char* getName() const { return "CustomValueType"; }
};

// An enumeration's names and numbers; a stored value is a signed 32-bit number.
class cvtEnumBase : public CustomValueType {
public:
  struct Entry {
    const char* name;  // a literal, not owned
    int value;
  };

  // enumName: what getName answers (null: "Enum"); def: the default number.
  explicit cvtEnumBase(const char* enumName = nullptr, int def = 0);
  cvtEnumBase(const char* enumName, int def, std::initializer_list<Entry> entries);
  ~cvtEnumBase() override;
  cvtEnumBase(const cvtEnumBase&) = delete;
  cvtEnumBase& operator=(const cvtEnumBase&) = delete;

  // Appends an entry (constructors call it once per enumerator, in order).
  void addEntry(const char* name, int value);

  void* alloc(int category) const override;                                     // 4 bytes
  bool read(void* data, const unsigned char* text) const override;              // exact, case-sensitive
  bool write(int category, unsigned char** out, const void* data) const override;  // first entry equal
  void copy(void* dst, const void* src) const override;
  int compare(const void* a, const void* b) const override;                    // signed -1/0/1
  const char* getName() const override { return m_name ? m_name : "Enum"; }

  int getDefault() const { return m_default; }
  int getEntryCount() const { return m_count; }
  const Entry* getEntries() const { return m_entries; }
  // The number of a name (exact match), or false.
  bool find(const char* name, int* out) const;
  // The first name of a number, or null.
  const char* nameOf(int value) const;

private:
  const char* m_name;
  int m_default;
  Entry* m_entries;   // system allocator, in the order added
  int m_count;
  int m_capacity;
};

// An enumeration's converter typed by its enum.
template <class E>
class cvtEnum : public cvtEnumBase {
public:
  struct TypedEntry {
    const char* name;
    E value;
  };
  cvtEnum(const char* enumName, E def, std::initializer_list<TypedEntry> entries)
      : cvtEnumBase(enumName, static_cast<int>(def)) {
    static_assert(sizeof(E) == sizeof(int), "enum members are stored as 32-bit numbers");
    for (const TypedEntry& e : entries) addEntry(e.name, static_cast<int>(e.value));
  }
};

// A set of named bits in an unsigned 32-bit word.
class cvtFlags : public CustomValueType {
public:
  struct Flag {
    const char* name;
    unsigned int mask;
  };
  explicit cvtFlags(unsigned char bitCount = 32);
  cvtFlags(std::initializer_list<Flag> flags, unsigned char bitCount = 32);
  ~cvtFlags() override {}

  // Names the lowest set bit of mask that lies below the bit count (replacing
  // an earlier name); a mask without such a bit adds nothing.
  void _addFlag(const char* name, unsigned int mask);

  void* alloc(int category) const override;                         // 4 bytes
  bool read(void* data, const unsigned char* text) const override;  // "A | B", "NULL"
  bool write(int category, unsigned char** out, const void* data) const override;
  void copy(void* dst, const void* src) const override;
  int compare(const void* a, const void* b) const override;         // unsigned -1/0/1
  const char* getName() const override { return "Flags"; }

  const char* getFlagName(unsigned bit) const { return bit < m_bitCount ? m_names[bit] : nullptr; }

private:
  unsigned char m_bitCount;
  const char* m_names[32];
};

// The converter of e_ValueType ("e_ValueType"; default VAL_UNKNOWN).
extern const cvtEnumBase s_cvt_e_ValueType_;
