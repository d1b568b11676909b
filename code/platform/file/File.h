// Virtual files: every file the engine reads or writes is registered once by
// name and carried as an HX_FILE_REF; opening looks in the archives, then the
// language folder, then on disk, and hands back one HX_FILE of four kinds.
#pragma once

#include <cstdio>

#include "config/hxLang.h"

// Index of a registered name; -1 means no file. Stays valid until File::shutdown.
typedef int HX_FILE_REF;

class Mutex;
class Thread;
class hxzFile;       // a loaded archive (archive reader)
struct hxzEntry_t;   // one entry record of an archive

// What an HX_FILE holds.
enum e_HxFileKind : unsigned {
  HX_FILE_KIND_STDIO = 0,   // a system FILE; the only kind that writes
  HX_FILE_KIND_BUFFER = 1,  // a whole-file buffer that owns its data
  HX_FILE_KIND_VIEW = 2,    // a buffer over memory owned by a cached archive
  HX_FILE_KIND_ARCHIVE = 3  // a stream over one entry inside an archive file
};

// Bytes in memory read through a cursor (kinds 1 and 2). A whole-file buffer
// holds size + 1 bytes, the last a NUL that size does not count.
struct HX_FILE_BUFFER {
  unsigned char* data;
  unsigned int size;
  unsigned char* cursor;  // always within [data, data + size]
};

// One archive entry read through a system file of its own (kind 3).
struct HX_FILE_ARCHIVE {
  FILE* file;                // opened on the archive file for this stream alone
  const hxzEntry_t* entry;   // the archive's record of the entry
  unsigned long offset;      // where the entry's bytes begin in the archive file
  unsigned int size;         // the entry's byte count
};

// An open file; owned by whoever opened it and released by File::close.
struct HX_FILE {
  unsigned int kind;  // e_HxFileKind
  union {
    void* handle;
    FILE* stdioFile;             // kind 0
    HX_FILE_BUFFER* buffer;      // kinds 1 and 2
    HX_FILE_ARCHIVE* archive;    // kind 3
  };
};

// Static operations and process-wide state only; never instantiated.
class File {
public:
  enum { kMaxPath = 512 };  // registered names keep at most 511 characters

  // The record behind a registered name: its reference and the archives that
  // hold it, newest first.
  struct ArchiveRef {
    hxzFile* archive;
    hxzEntry_t* entry;
    ArchiveRef* next;
  };
  struct Node {
    HX_FILE_REF ref;
    ArchiveRef* archives;
  };

  typedef int (*ScanFilter)(const char* entryName);
  typedef int (*ScanCompare)(const void*, const void*);

  File() = delete;

  // --- Names ---------------------------------------------------------------
  // Interns path (cut to 511 characters) and returns its reference; names
  // compare without case. With normalise, "\" becomes "/" and A-Z lower case
  // before storing. -1 for a null path or when the table cannot grow.
  static HX_FILE_REF registerFilename(const char* path, bool normalise);
  // The stored name; null for -1 or an unknown reference.
  static const char* getFilename(const HX_FILE_REF& ref);
  static bool valid(const HX_FILE_REF& ref) { return ref != -1; }
  static void reset(HX_FILE_REF& ref) { ref = -1; }
  // The node of a reference; null for -1 or an unknown reference.
  static Node* _getFileNode(HX_FILE_REF ref);
  // Registers name normalised and pushes (archive, entry) at the head of its
  // archive references (archives call it while loading); -1 on failure.
  static HX_FILE_REF _registerFilename(const char* name, hxzFile* archive, hxzEntry_t* entry);
  // Removes the first (archive, entry) pair of the name; the name stays.
  static void _removeArchiveReference(HX_FILE_REF ref, hxzFile* archive, hxzEntry_t* entry);
  // True when the text from the last "." of name equals ext (with its dot),
  // compared without case; false when name has no ".".
  static bool hasExt(const char* name, const char* ext);

  // --- Opening and data ------------------------------------------------------
  // Opens ref with a stdio mode; with whole the file is read completely into a
  // whole-file buffer. Null (and a log line) when nothing could be opened.
  static HX_FILE* open(HX_FILE_REF ref, const char* mode, bool whole);
  // The file is in an archive or on disk (opening it would succeed); says
  // nothing when it is not.
  static bool exists(HX_FILE_REF ref);
  // Whole items read, as fread; never reads past a buffer, view or entry.
  static unsigned long read(void* buffer, unsigned long size, unsigned long count, HX_FILE* file);
  // whence 0 start, 1 current, 2 end; offset is taken as signed. 0 or -1.
  // A buffer, view or entry clamps a target past its end to the end and
  // refuses (-1, position unchanged) a target before its start.
  static int seek(HX_FILE* file, unsigned long offset, int whence);
  // Current position from the start (of the entry for kind 3); 0 on failure.
  static unsigned long tell(HX_FILE* file);
  // Size in bytes; a stdio file keeps its position.
  static unsigned long length(HX_FILE* file);
  // fwrite on a stdio file; 0 on any other kind.
  static unsigned long write(const void* data, unsigned long size, unsigned long count, HX_FILE* file);
  // Characters written on a stdio file; 0 on any other kind.
  static int print(HX_FILE* file, const char* text);
  static int print(HX_FILE* file, const unsigned char* text);
  static int print(HX_FILE* file, float value);         // "%f"
  static int print(HX_FILE* file, unsigned int value);  // "%u"
  static int print(HX_FILE* file, int value);           // "%d"
  // Releases the file and what it owns (a view's memory stays the archive's). Null allowed.
  static void close(HX_FILE* file);

  // Records for the archive reader. _createBuffer: kind 1 owns data (freed
  // from category 0 on close), kind 2 only views it. _createStream: kind 3
  // over file, positioned at the entry's start; takes the file on success.
  static HX_FILE* _createBuffer(unsigned int kind, unsigned char* data, unsigned int size);
  static HX_FILE* _createStream(FILE* file, const hxzEntry_t* entry, unsigned long offset, unsigned int size);

  // --- Life cycle ------------------------------------------------------------
  // Builds the names table, installs unregThread as the release every ending
  // thread runs (Thread::unregThread) and, with loadArchives, loads the
  // working directory's archives (that result); true otherwise.
  static bool initialize(bool loadArchives);
  // Unloads the archives and drops every name; references become meaningless.
  static void shutdown();
  static void update() {}
  // The folder read before the bundle for reading opens; null or "" clears it.
  static void _setLanguagePath(const char* path);
  static const char* _getLanguagePath();

  // --- Device ----------------------------------------------------------------
  // The one place where files are opened on disk (path made absolute).
  static FILE* _p_fopen(const char* path, const char* mode);
  // The working directory with a trailing "/", cut to size - 1 characters.
  static void getCurrentDirectory(char* buffer, unsigned long size);
  // An engine path as an absolute path: paths beginning with "/" or holding
  // the working directory stay, others are joined to it; "\" becomes "/".
  // False (out empty) when the result does not fit in size - 1 characters.
  static bool _absolutePath(const char* path, char* out, unsigned long size);
  // Lists folder (given with its trailing "/"): *list receives an array of
  // folder + entry names (category 1) in listing order, or sorted with
  // compare; filter sees the entry name alone and drops it on 0. Returns the
  // count; on 0 *list is left as it was. Free with scanDirFree.
  static int scanDir(const char* folder, char (**list)[kMaxPath], ScanFilter filter = nullptr,
                     ScanCompare compare = nullptr);
  static void scanDirFree(char (*list)[kMaxPath]);
  // Listing a folder by reference lists nothing on this platform.
  template <class List>
  static int scanDir(const HX_FILE_REF& /*folder*/, List* /*out*/, ScanFilter /*filter*/) { return 0; }
  static bool removeFile(const char* path);
  static bool isDirectory(const char* path);
  // Creates every missing folder along path; true when path is a folder afterwards.
  static bool createDirectory(const char* path);

  // --- Archive half ----------------------------------------------------------
  // Loads every archive of the working directory, in name order (a later one
  // hides the names of an earlier one); true when all loaded (or none found).
  static bool initArchives();
  // The bundle's first archive that the last initArchives could not open
  // (its name without the folder), "" when every one opened.
  static const char* getArchiveFailure();
  // Stops the cache thread, then destroys every loaded archive.
  static void termArchives();
  // Creates an archive for path, loads its tables (not cached) and appends it
  // to the list. False, with nothing registered, for a damaged archive.
  static bool _loadArchiveFile(const char* path);
  // Destroys the first archive whose name equals name without case (its names
  // fall back to earlier archives, the language folder and the disk) and
  // closes every thread's file on it; nothing when none is loaded.
  static void _unloadArchiveFile(const char* name);
  // The first loaded archive of that name (without case), or null.
  static hxzFile* _findArchive(const char* name);
  // Unloads the current language's archive or folder, then serves id from
  // "locale/<id>.hxz" or, failing that, the folder "locale/<ID>". -1 only
  // unloads. False when neither exists (the language is then -1).
  static bool setLanguage(hxLang::e_Id id);
  static hxLang::e_Id getLanguage() { return hxLang::e_Id(_language); }
  // Starts the "CacheArchive" thread that reads every archive whole into
  // memory. Answers 0, or the error code when the thread could not start; the
  // archives are then cached on the calling thread before this returns.
  static int startCacheArchives();
  // True once after the caching ended (the thread is joined then); false
  // while it runs, before it started and after the first true.
  static bool isCacheArchivesComplete();
  // Starts a thread (the cache thread's starter; tests replace it).
  typedef int (*ThreadStarter)(Thread& thread, int (*body)(void*), void* userData);
  static ThreadStarter _cacheThreadStarter;
  // The hxLang id in use, -1 for none.
  static int _language;
  // Releases the calling thread's file state; every thread calls it (through
  // Thread::unregThread or the application's unregThread) before it ends.
  static void unregThread();
  // First step of open: the newest archive holding ref, or null.
  static HX_FILE* _ar_fopen(HX_FILE_REF ref, const char* mode, bool whole);
  // Guards the archive list; taken before the names lock, never after it.
  static Mutex& _archiveMutex();
  // Guards the names and their archive references; no I/O is done under it.
  static Mutex& _fileMutex();
  // The loaded archives in load order (linked through the archives themselves).
  static hxzFile* s_archiveHead;
  static hxzFile* s_archiveTail;
};
