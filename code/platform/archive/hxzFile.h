// One loaded ".hxz" archive: its checked entry table, the names it registered
// as virtual files, its optional in-memory copy and each thread's own file on
// it. Created and destroyed only by the archive half of File.
#pragma once

#include <cstdint>
#include <cstdio>

#include "platform/archive/hxzFormat.h"
#include "platform/file/File.h"
#include "platform/memory/MemoryManager.h"
#include "platform_linux/Mutex.h"

// A thread's own system file on one archive (null when the archive was
// already cached the first time the thread used it). The archive keeps every
// one it made so that destroying it closes them all, whatever thread made them.
struct hxzFileData {
  FILE* file;
  hxzFileData* next;  // in the archive's list of thread files
};

class hxzFile {
  HX_MEMORY_CATEGORY(MEM_MAIN)
public:
  hxzFile();
  // Closes the loading file and every thread's file, removes the entries'
  // archive references (the names stay registered) and frees the cached copy.
  ~hxzFile();
  hxzFile(const hxzFile&) = delete;
  hxzFile& operator=(const hxzFile&) = delete;

  // False when the mutex or the thread key could not be made.
  bool isValid() const { return m_threadKey.valid(); }

  // Reads and checks the archive at path, then registers its entries. With
  // cache the whole file is read into memory at once. False (with a log line
  // naming the fault) for any damage; then nothing of it is registered.
  bool openArchive(const char* path, bool cache);
  // Header, name table, entry table and every check; registers nothing.
  bool readArchive(const char* path);

  // Opens one entry of this archive for reading; mode must be "rb" (any case).
  // Null (with a log line) for another mode, a corrupt entry or a failed read.
  HX_FILE* open(const hxzEntry_t* entry, const char* mode, bool whole);

  // Closes and frees the calling thread's file on this archive, if any.
  void unregThread();

  HX_FILE* _getCachedFile();
  void setCachedFile(HX_FILE* file);

  // The archive's name (its path as given; compared without case).
  const char* getName() const { return m_name; }
  // Entries, for listing tools: count, record and registered reference.
  unsigned getEntryCount() const { return m_count; }
  const hxzEntry_t* getEntry(unsigned i) const { return i < m_count ? &m_entries[i] : nullptr; }
  HX_FILE_REF getEntryRef(unsigned i) const { return (m_refs && i < m_count) ? m_refs[i] : -1; }
  // The archive file's length in bytes as measured at load.
  uint64_t getFileLength() const { return m_fileLength; }

  // Links of the archive list (File::s_archiveHead / s_archiveTail).
  hxzFile* m_next = nullptr;
  hxzFile* m_prev = nullptr;

private:
  bool _readHeader(const char* path);
  bool _readStrTable(const char* path);
  bool _readEntries(const char* path);
  bool _checkEntries(const char* path);
  void _getChecksum(const unsigned char* table, unsigned long size, unsigned char digest[16]) const;
  bool _registerFileEntries();
  void _freeNames();
  hxzFileData* __regThread();
  HX_FILE* _openFileEntry(const hxzEntry_t* entry, hxzFileData* data, bool whole);
  HX_FILE* _openCompressedFileEntry(const hxzEntry_t* entry, const unsigned char* stored);
  bool _decompress_ZLIB(const hxzEntry_t* entry, const unsigned char* stored, unsigned char* out);
  bool _checkStored(const hxzEntry_t* entry, const unsigned char* stored) const;

  hxz::Header m_header = {};
  unsigned m_count = 0;                // entry count, once the header passed its checks
  hxzEntry_t* m_entries = nullptr;     // m_count records
  char** m_names = nullptr;            // m_count texts (category _STRINGS), only while loading
  HX_FILE_REF* m_refs = nullptr;       // the reference registered for each entry
  FILE* m_file = nullptr;              // the loading file; open until destroyed
  uint64_t m_fileLength = 0;
  char m_name[File::kMaxPath] = {};
  char m_path[File::kMaxPath] = {};    // reopened by threads and streams
  HX_FILE* m_cached = nullptr;         // whole archive in memory (kind 1), or null
  Mutex m_mutex;                       // guards m_cached and m_threadFiles
  ThreadLocalStorage m_threadKey;      // this thread's hxzFileData
  hxzFileData* m_threadFiles = nullptr;
};
