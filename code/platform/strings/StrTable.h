// Localised string table: UTF-16 keys to UTF-16 texts for the language in
// use, read from an "hxstr0001" string file, plus entries added at run time
// and named variables taken from data files.
#pragma once

#include <cstdint>
#include <cstring>

#include "common/Map.h"
#include "common/Pool.h"
#include "platform/file/File.h"
#include "platform/memory/MemoryManager.h"
#include "platform/strings/Alphabet.h"

// String file layout (little-endian, no alignment): the 9-byte magic
// "hxstr0001", a 32-bit record count, then the records back to back, each a
// key and a text of UTF-16 units, each ending with a 0 unit.
//
// Entries of a loaded file keep only offsets and lengths; keys and texts are
// read from the table's open file whenever they are needed. Entries added at
// run time hold their key (as UTF-8) and text in memory. Lookups compare
// the full hash and the length of a key before its units, so a chain costs
// one read of the file only for the entry that matches.
//
// No lock: one table must not be used from two threads at the same time.
class StrTable {
  HX_MEMORY_CATEGORY(MEM_STRINGS)
public:
  static constexpr char sc_magic[10] = "hxstr0001";
  static constexpr unsigned sc_magicLength = 9;
  static constexpr unsigned sc_headerSize = 13;
  // The application's table file, resolved through the current language.
  static constexpr const char* sc_translationsFile = "data/translations.str";

  // One entry, a record of the entry pool.
  struct _UniqueString {
    enum { FLAG_IN_MEMORY = 1 };  // key and text are held in memory
    int32_t number = -1;          // index in the entry pool
    union {
      uintptr_t offset;  // file entry: byte offset of the key's first unit
      char* utf8;        // memory entry: the key as UTF-8, NUL-terminated (category 10)
    } key = {0};
    uint32_t keyLength = 0;  // units, without the terminator
    union {
      uintptr_t offset;  // file entry: byte offset of the text's first unit
      uint16_t* utf16;   // memory entry: the text, terminated (category 10)
    } text = {0};
    uint32_t textLength = 0;  // units, without the terminator
    uint32_t hash = 0;        // hash of the key
    uint8_t flags = 0;
    _UniqueString* next = nullptr;  // next entry of the bucket chain

    bool inMemory() const { return (flags & FLAG_IN_MEMORY) != 0; }
  };

  // Orders variable names as strcmp does.
  struct StrLess {
    bool operator()(const char* a, const char* b) const { return strcmp(a, b) < 0; }
  };
  // One named variable: its name (also the map key, category 10) and the
  // entry that holds its text.
  struct StrVariable {
    char* name = nullptr;
    _UniqueString* entry = nullptr;
  };
  typedef Map<const char*, StrVariable, StrLess, MEM_STRINGS> VariableMap;
  // One registered variable file, newest first.
  struct VariableFile {
    HX_MEMORY_CATEGORY(MEM_STRINGS)
  public:
    HX_FILE_REF file = -1;
    VariableMap map;
    VariableFile* next = nullptr;
  };

  // An empty table of `buckets` chains (the application uses 127).
  explicit StrTable(int buckets = 127);
  // Empties the table, releases the buckets and clears g_strTable when it
  // points here.
  virtual ~StrTable();
  StrTable(const StrTable&) = delete;
  StrTable& operator=(const StrTable&) = delete;

  // Replaces the whole table by the contents of a string file (the variable
  // files are dropped too). False, with a log line and an empty table holding
  // no file, on a missing or unreadable file, a wrong magic, a file shorter
  // than 13 bytes, a count the file cannot hold, or an unterminated key or
  // text. A count of 0 loads an empty table. The file stays open until the
  // table is emptied.
  bool load(const HX_FILE_REF& file);

  // djb2 over the units up to the terminator (0 for null); length, when
  // given, receives the unit count.
  static uint32_t hash(const uint16_t* key, uint32_t* length = nullptr);

  // The entry whose key equals `key` unit by unit, or null. Of two records
  // with the same key the later one is found.
  const _UniqueString* find(const uint16_t* key) const;
  // The first entry from head on whose key equals `key`, or null.
  const _UniqueString* _get(const _UniqueString* head, const uint16_t* key) const;
  const _UniqueString* _get(const _UniqueString* head, const uint16_t* key, uint32_t hash,
                            uint32_t length) const;

  // A new copy (terminated, from `category`, the caller frees it there) of
  // the entry's text or key. False with a null output for a null entry, a
  // file entry without an open file, a failed read, or a refused allocation.
  bool _getTranslatedString(const _UniqueString* entry, uint16_t*& text, int category) const;
  bool _getValueString(const _UniqueString* entry, uint16_t*& key, int category) const;

  // find() and _getTranslatedString() in one: false (text null) on a miss.
  bool translate(const uint16_t* key, uint16_t*& text, int category) const;

  // The number of the entry for key, adding one held in memory (with text,
  // or the key itself when text is null) when the key is new; an existing
  // entry keeps its text. -1 for a null key or when no entry could be had.
  int insert(const uint16_t* key, const uint16_t* text);

  // Empties the table: variable files, entries (freeing the texts of memory
  // entries when freeTexts), the open file. The buckets stay.
  void removeAll(bool freeTexts);

  // Registers the named UTF-16 values of a data file's root group as
  // variables. A text that equals a key of the table resolves to that key's
  // entry, any other text becomes its own entry. True at once for a file
  // already registered; false (logged) when it cannot be loaded or an entry
  // cannot be had, the file then being left unregistered.
  bool loadVariableFile(const HX_FILE_REF& file);
  // True when a registered file maps name (exact); false for null or "".
  bool variableExists(const char* name) const;
  // A new copy of the variable's text, stored in text and returned: null for
  // a null or empty name, an empty text for an unknown name or a failed read.
  uint16_t* translateVariable(const char* name, uint16_t*& text, int category) const;

  int getBucketCount() const { return m_bucketCount; }
  _UniqueString* const* getBuckets() const { return m_buckets; }
  int getEntryCount() const { return m_entryCount; }
  // The entry of a pool number, or null.
  const _UniqueString* getEntry(int number) const { return m_pool.get(number); }
  // Calls fn for every entry, bucket by bucket.
  void forEachEntry(void (*fn)(const _UniqueString* entry, void* context), void* context) const;
  // Whether a string file is open (a successful load until the next empty).
  bool isOpen() const { return m_file != nullptr; }
  int getVariableFileCount() const;

  // While set (cleared at first), insert adds the characters of every new
  // text to the alphabet. The alphabet outlives emptying the table.
  void setCollectAlphabet(bool collect) { m_collectAlphabet = collect; }
  bool getCollectAlphabet() const { return m_collectAlphabet; }
  const Alphabet& getAlphabet() const { return m_alphabet; }

private:
  bool _fail(const char* name, const char* why, unsigned char* buffer);
  bool _readUnits(uintptr_t offset, uint32_t length, uint16_t* out) const;
  bool _keyEquals(const _UniqueString* entry, const uint16_t* key, uint32_t length) const;
  _UniqueString* _newEntry(int* number);
  void _pushEntry(_UniqueString* entry);
  void _freeVariableFile(VariableFile* file);

  HX_FILE* m_file = nullptr;
  int m_bucketCount = 0;
  _UniqueString** m_buckets = nullptr;
  int m_entryCount = 0;
  Pool<_UniqueString, MEM_STRINGS> m_pool;
  VariableFile* m_variables = nullptr;
  Alphabet m_alphabet;
  bool m_collectAlphabet = false;
};

// The application's table (Application::strTable); set by the application,
// cleared when that table is destroyed. Null outside its lifetime.
extern StrTable* g_strTable;
