// Custom value converters: the base release, enumerations by name, flag sets
// by names joined with "|", and the converter of e_ValueType.
#include "platform/reflect/CustomValueType.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/log/logServer.h"
#include "platform/memory/MemoryManager.h"
#include "platform/reflect/Value.h"

namespace {

// A new text of the name from the category, bytes of 0x80 and above widened
// to their two-byte UTF-8 form.
unsigned char* widenName(int category, const char* name) {
  // Two passes over the name: the first counts one byte for each byte below 0x80 and two for the
  // others, so the allocation fits exactly with its terminator; the second writes the bytes. The
  // byte 0xE9 becomes 0xC3 0xA9. Null when the allocation fails.
  size_t n = 0;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(name); *p; ++p) n += (*p >= 0x80) ? 2 : 1;
  unsigned char* out = static_cast<unsigned char*>(MemoryManager::Alloc(category, n + 1));
  if (!out) return nullptr;
  unsigned char* o = out;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(name); *p; ++p) {
    if (*p >= 0x80) {
      *o++ = (unsigned char)(0xC0 | (*p >> 6));
      *o++ = (unsigned char)(0x80 | (*p & 0x3F));
    } else {
      *o++ = *p;
    }
  }
  *o = 0;
  return out;
}

}  // namespace

// Null is ignored here. The category has to be the one given to alloc, since it is handed on to
// MemoryManager::Free.
void CustomValueType::free(int category, void* data) const {
  if (data) MemoryManager::Free(category, data);
}

// ---------------------------------------------------------------------------
// cvtEnumBase

cvtEnumBase::cvtEnumBase(const char* enumName, int def)
    : m_name(enumName), m_default(def), m_entries(nullptr), m_count(0), m_capacity(0) {}

// The delegated constructor has to finish first, because addEntry reads the count and capacity it
// sets to zero.
cvtEnumBase::cvtEnumBase(const char* enumName, int def, std::initializer_list<Entry> entries)
    : cvtEnumBase(enumName, def) {
  // The entries are copied but their name pointers are not duplicated, so the strings must outlive
  // the converter.
  for (const Entry& e : entries) addEntry(e.name, e.value);
}

// The table comes from std::realloc, so it goes back through std::free and not through
// MemoryManager.
cvtEnumBase::~cvtEnumBase() { std::free(m_entries); }

// Capacity starts at 8 and doubles when full: the sixteen entries of s_cvt_e_ValueType_ take one
// doubling and fill it exactly. Growing may move the table, so a pointer from getEntries does not
// survive a later call. Duplicates are kept, and the searches then answer the earliest.
void cvtEnumBase::addEntry(const char* name, int value) {
  if (!name) return;
  if (m_count == m_capacity) {
    int cap = m_capacity ? m_capacity * 2 : 8;
    Entry* e = static_cast<Entry*>(std::realloc(m_entries, sizeof(Entry) * cap));
    // m_entries is replaced only after realloc succeeds; on failure the old table stays valid and
    // just the new entry is dropped.
    if (!e) return;
    m_entries = e;
    m_capacity = cap;
  }
  m_entries[m_count++] = Entry{name, value};
}

void* cvtEnumBase::alloc(int category) const {
  int* p = static_cast<int*>(MemoryManager::Alloc(category, sizeof(int)));
  if (p) *p = m_default;
  return p;
}

// On failure *out is left untouched, so a caller may use it only after a true result.
bool cvtEnumBase::find(const char* name, int* out) const {
  if (!name) return false;
  for (int i = 0; i < m_count; ++i)
    if (strcmp(m_entries[i].name, name) == 0) {
      *out = m_entries[i].value;
      return true;
    }
  return false;
}

// When several names share a number, the one added first wins. The pointer is the entry's own
// string and must not be freed.
const char* cvtEnumBase::nameOf(int value) const {
  for (int i = 0; i < m_count; ++i)
    if (m_entries[i].value == value) return m_entries[i].name;
  return nullptr;
}

// The number is parsed into a local first, so a failed read leaves the storage as it was, unlike
// cvtFlags::read. With null data the text is only checked.
bool cvtEnumBase::read(void* data, const unsigned char* text) const {
  int v;
  const char* t = reinterpret_cast<const char*>(text);
  if (!find(t, &v)) {
    // Null text also ends up here, and %s must not be given a null pointer.
    TW_LOG_ERROR("Unknown enum '^Y%s^^'.\f", t ? t : "");
    return false;
  }
  if (data) copy(data, &v);
  return true;
}

// Null data writes the name of the default. The match goes through the virtual compare, so a
// derived converter that overrides it also changes which entry is chosen here.
bool cvtEnumBase::write(int category, unsigned char** out, const void* data) const {
  int v = data ? *static_cast<const int*>(data) : m_default;
  for (int i = 0; i < m_count; ++i) {
    if (compare(&v, &m_entries[i].value) == 0) {
      unsigned char* text = widenName(category, m_entries[i].name);
      // A failed allocation ends the search without a log, and *out has not been touched yet.
      if (!text) return false;
      *out = text;
      return true;
    }
  }
  // No name for the number: the message shows the number instead.
  char num[16];
  // The longest int, -2147483648, takes 11 characters and a terminator, so 16 bytes are enough.
  snprintf(num, sizeof num, "%d", v);
  TW_LOG_ERROR("Unknown enum '^Y%s^^'.\f", num);
  return false;
}

void cvtEnumBase::copy(void* dst, const void* src) const {
  if (!dst) return;
  *static_cast<int*>(dst) = src ? *static_cast<const int*>(src) : m_default;
}

int cvtEnumBase::compare(const void* a, const void* b) const {
  int x = a ? *static_cast<const int*>(a) : m_default;
  int y = b ? *static_cast<const int*>(b) : m_default;
  // Compared rather than subtracted, because a difference such as INT_MIN - 1 would overflow.
  return x < y ? -1 : (x > y ? 1 : 0);
}

// ---------------------------------------------------------------------------
// cvtFlags

cvtFlags::cvtFlags(unsigned char bitCount) : m_bitCount(bitCount > 32 ? 32 : bitCount) {
  // A null name marks an unnamed bit, which read and write skip. The clamp to 32 above keeps the
  // bit loops inside m_names and their shifts below the word's width.
  memset(m_names, 0, sizeof m_names);
}

cvtFlags::cvtFlags(std::initializer_list<Flag> flags, unsigned char bitCount) : cvtFlags(bitCount) {
  for (const Flag& f : flags) _addFlag(f.name, f.mask);
}

// A mask of 0x0C names bit 2 and leaves bit 3 as it was, since the loop returns at the first hit.
// The name pointer is kept, so its string must outlive the converter.
void cvtFlags::_addFlag(const char* name, unsigned int mask) {
  for (unsigned bit = 0; bit < m_bitCount; ++bit) {
    if (mask & (1u << bit)) {
      m_names[bit] = name;
      return;
    }
  }
}

void* cvtFlags::alloc(int category) const {
  unsigned* p = static_cast<unsigned*>(MemoryManager::Alloc(category, sizeof(unsigned)));
  // Zero is the default of a flag set and is written as "NULL".
  if (p) *p = 0;
  return p;
}

void cvtFlags::copy(void* dst, const void* src) const {
  if (!dst) return;
  *static_cast<unsigned*>(dst) = src ? *static_cast<const unsigned*>(src) : 0u;
}

int cvtFlags::compare(const void* a, const void* b) const {
  unsigned x = a ? *static_cast<const unsigned*>(a) : 0u;
  unsigned y = b ? *static_cast<const unsigned*>(b) : 0u;
  // The order is unsigned: a word with bit 31 set sorts above those without it.
  return x < y ? -1 : (x > y ? 1 : 0);
}

namespace {
// Length in bytes of the UTF-8 sequence that starts with lead byte c.
unsigned utf8Step(unsigned char c) {
  // Continuation bytes 0x80 to 0xBF count as one, so a scan that lands inside a sequence still
  // advances.
  if (c < 0xC0) return 1;
  if (c < 0xE0) return 2;
  if (c < 0xF0) return 3;
  if (c < 0xF8) return 4;
  if (c < 0xFC) return 5;
  return 6;
}
bool isSpace(unsigned char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }
// The unsigned char parameter matters: isalnum is undefined for negative values other than EOF.
bool isWordChar(unsigned char c) { return isalnum(c) || c == '_'; }
}  // namespace

// Each turn of the loop takes one name, looks up its bit and ORs it into word. Names are
// case-sensitive. The storage is cleared at the start and updated after each name, so a failure
// leaves the flags read up to then. Empty text is not the same as "NULL" and goes through the name
// lookup.
bool cvtFlags::read(void* data, const unsigned char* text) const {
  unsigned word = 0;
  unsigned* out = static_cast<unsigned*>(data);
  if (out) *out = 0;
  if (!text || strcmp(reinterpret_cast<const char*>(text), "NULL") == 0) return true;
  const unsigned char* pos = text;
  for (;;) {
    while (*pos && isSpace(*pos)) ++pos;
    // Look for a "|" in the rest, stepping over UTF-8 sequences.
    const unsigned char* bar = nullptr;
    for (const unsigned char* p = pos; *p;) {
      if (*p == '|') {
        bar = p;
        break;
      }
      unsigned step = utf8Step(*p);
      // The test of *p stops a sequence cut short by the end of the text from carrying the scan
      // past the terminator.
      for (unsigned k = 0; k < step && *p; ++k) ++p;
    }
    const unsigned char* tokEnd;
    const unsigned char* next;
    if (bar) {
      // Before a bar the name is everything up to it, less trailing white space, so it may hold
      // inner spaces. The bound at pos keeps an empty piece from stepping backwards.
      tokEnd = bar;
      while (tokEnd > pos && isSpace(tokEnd[-1])) --tokEnd;
      next = bar + 1;
    } else {
      // With no bar left, the name ends at the first non-word character and that one character is
      // skipped. "A B" is therefore read as two names, whereas in "A B | C" the first name is "A
      // B".
      tokEnd = pos;
      while (*tokEnd && isWordChar(*tokEnd)) ++tokEnd;
      next = *tokEnd ? tokEnd + 1 : nullptr;
    }
    const size_t len = (size_t)(tokEnd - pos);
    bool found = false;
    for (unsigned bit = 0; bit < m_bitCount; ++bit) {
      const char* name = m_names[bit];
      // The length test is needed because strncmp alone would accept "Wrap" for a flag called
      // "WrapAll".
      if (name && strlen(name) == len && strncmp(name, reinterpret_cast<const char*>(pos), len) == 0) {
        word |= 1u << bit;
        found = true;
        break;
      }
    }
    if (out) *out = word;
    if (!found) {
      TW_LOG_ERROR("Failed to read flag.\f");
      return false;
    }
    if (!next) return true;
    // Trailing white space after the last name ends the text.
    const unsigned char* rest = next;
    while (*rest && isSpace(*rest)) ++rest;
    // After a bar another name is required: "A |" goes round again with an empty name instead of
    // ending here.
    if (!bar && !*rest) return true;
    pos = next;
  }
}

// One pass measures and a second fills, so both must choose bits by the same condition or the
// buffer size is wrong. Set bits without a name are left out of the text.
bool cvtFlags::write(int category, unsigned char** out, const void* data) const {
  const unsigned word = data ? *static_cast<const unsigned*>(data) : 0u;
  size_t len = 0;
  int named = 0;
  for (unsigned bit = 0; bit < m_bitCount; ++bit) {
    if ((word & (1u << bit)) && m_names[bit]) {
      // The 3 is the " | " in front of every name but the first: "A" and "Bold" need 1 + 4 + 3 = 8
      // bytes, plus the terminator.
      len += strlen(m_names[bit]) + (named ? 3 : 0);
      ++named;
    }
  }
  // Also taken when the only bits set have no name. The 5 bytes include the terminator, and read
  // turns this text back into zero.
  if (!named) {
    unsigned char* t = static_cast<unsigned char*>(MemoryManager::Alloc(category, 5));
    if (!t) return false;
    memcpy(t, "NULL", 5);
    *out = t;
    return true;
  }
  unsigned char* t = static_cast<unsigned char*>(MemoryManager::Alloc(category, len + 1));
  if (!t) return false;
  char* o = reinterpret_cast<char*>(t);
  bool first = true;
  for (unsigned bit = 0; bit < m_bitCount; ++bit) {
    if ((word & (1u << bit)) && m_names[bit]) {
      if (!first) {
        memcpy(o, " | ", 3);
        o += 3;
      }
      size_t n = strlen(m_names[bit]);
      memcpy(o, m_names[bit], n);
      o += n;
      first = false;
    }
  }
  *o = 0;
  *out = t;
  return true;
}

// ---------------------------------------------------------------------------

const cvtEnumBase s_cvt_e_ValueType_("e_ValueType", VAL_UNKNOWN,
                                     {{"VAL_UNKNOWN", VAL_UNKNOWN},
                                      {"VAL_BOOL", VAL_BOOL},
                                      {"VAL_INT8", VAL_INT8},
                                      {"VAL_UINT8", VAL_UINT8},
                                      {"VAL_UINT16", VAL_UINT16},
                                      {"VAL_INT32", VAL_INT32},
                                      {"VAL_UINT32", VAL_UINT32},
                                      {"VAL_FLOAT32", VAL_FLOAT32},
                                      {"VAL_INT64", VAL_INT64},
                                      {"VAL_STRING", VAL_STRING},
                                      {"VAL_UTF16", VAL_UTF16},
                                      {"VAL_FILE", VAL_FILE},
                                      {"VAL_CUSTOM", VAL_CUSTOM},
                                      {"VAL_OBJECT", VAL_OBJECT},
                                      {"VAL_VALUE", VAL_VALUE},
                                      {"VAL_BUFFER", VAL_BUFFER}});
