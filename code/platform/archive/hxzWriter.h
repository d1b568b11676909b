// Builds ".hxz" archives: entries stored plain or as the engine's unfinished
// full-flush zlib stream, the entry-table digest and each entry's MD5 word.
// It can also build deliberately damaged archives, one fault each, so that
// tools and tests check the reader against them.
#pragma once

#include <cstdint>

class hxzWriter {
public:
  // How an entry is stored.
  enum e_Storage {
    STORE_PLAIN = 0,  // the bytes as they are
    STORE_ZLIB = 1,   // always compressed
    STORE_AUTO = 2    // compressed when that makes it smaller
  };

  // One fault per damaged archive. The first group is refused when the
  // archive loads; the second loads but its first entry refuses to open.
  enum e_Damage {
    DAMAGE_NONE = 0,
    DAMAGE_SHORT_HEADER,       // the file ends inside the header
    DAMAGE_BAD_MAGIC,          // the magic is not "HXZC"
    DAMAGE_NO_ENTRIES,         // entry count 0
    DAMAGE_CHECKSUM,           // one byte of the entry table changed after its digest
    DAMAGE_HUGE_COUNT,         // an entry count far beyond what the file holds
    DAMAGE_SHORT_ENTRY_TABLE,  // the entry table runs past the end of the file
    DAMAGE_SHORT_NAME_TABLE,   // the file ends inside the name table
    DAMAGE_ZERO_NAME_LENGTH,   // a name of length 0
    DAMAGE_HUGE_NAME_LENGTH,   // a name length far beyond the file
    DAMAGE_NAME_WITHOUT_NUL,   // a name whose last byte is not NUL
    DAMAGE_OFFSET_PAST_END,    // an entry beginning past the end (digest still right)
    DAMAGE_SIZE_PAST_END,      // an entry's stored bytes running past the end
    DAMAGE_SIZE_OVER_STORED,   // an entry claiming more content than its bytes can give
    DAMAGE_LOAD_COUNT,         // (end of the load-time group)
    DAMAGE_ENTRY_MD5 = DAMAGE_LOAD_COUNT,  // the first entry's MD5 word is wrong
    DAMAGE_FINISHED_STREAM,    // the first entry is a finished zlib stream
    DAMAGE_BAD_DEFLATE,        // the first entry's compressed bytes are garbage (MD5 right)
    DAMAGE_COUNT
  };

  hxzWriter();
  ~hxzWriter();
  hxzWriter(const hxzWriter&) = delete;
  hxzWriter& operator=(const hxzWriter&) = delete;

  // Adds an entry (name and bytes are copied). Names are stored as given and
  // keep at most 511 characters; false for a null or empty name or when
  // memory runs out.
  bool addEntry(const char* name, const void* data, unsigned long size, e_Storage storage);
  unsigned getEntryCount() const { return m_count; }

  // The archive's bytes in a new buffer from category __TEMP__ (the caller
  // frees it there). The damages that touch the first entry need at least
  // one entry. False when compression fails or memory runs out.
  bool build(unsigned char** output, unsigned long* outputSize, e_Damage damage = DAMAGE_NONE) const;
  // build, then writes the bytes to path (an engine path). False on failure.
  bool write(const char* path, e_Damage damage = DAMAGE_NONE) const;

  // The switch name of a damage ("checksum", "short-header", ...); null when out of range.
  static const char* damageName(e_Damage damage);
  // The damage of a switch name; false when none has that name.
  static bool damageFromName(const char* name, e_Damage* damage);
  // True for the damages the reader refuses when the archive loads.
  static bool refusedAtLoad(e_Damage damage) { return damage > DAMAGE_NONE && damage < DAMAGE_LOAD_COUNT; }

private:
  struct Entry;
  Entry* m_entries = nullptr;
  unsigned m_count = 0;
  unsigned m_capacity = 0;
};
