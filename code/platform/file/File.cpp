// Portable half of the virtual files: the names table, opening, and reading,
// seeking and sizing that work the same on every kind of HX_FILE.
#include "platform/file/File.h"

#include <climits>
#include <cstdint>
#include <cstring>
#include <new>

#include "common/HashTable.h"
#include "platform/log/logServer.h"
#include "platform/memory/MemoryManager.h"
#include "platform_linux/Mutex.h"
#include "platform_linux/Thread.h"

namespace {

// Names table: 997 buckets over entries from a pool of 2000 growing by 500;
// an entry's pool index is its reference. Entries are never removed before
// File::shutdown, so a reference keeps its meaning while the program runs.
typedef HashTable<File::Node, MEM_MAIN> NameTable;
constexpr unsigned kBucketCount = 997;
constexpr int kPoolInit = 2000;
constexpr int kPoolGrow = 500;

NameTable* s_table = nullptr;
char s_langPath[File::kMaxPath] = {};

// Folds A to Z only, so bytes of multi-byte characters pass through unchanged and the result does
// not depend on the locale.
inline char foldAscii(char c) { return (c >= 'A' && c <= 'Z') ? char(c + ('a' - 'A')) : c; }

bool equalNoCase(const char* a, const char* b) { return hxKeyEquals(a, b, ~0u); }

// The output must have room for kMaxPath bytes. A longer name is cut to kMaxPath - 1 characters
// and is still terminated.
void copyName(char* out, const char* in) {
  size_t n = strnlen(in, File::kMaxPath - 1);
  memcpy(out, in, n);
  out[n] = '\0';
}

// Creates the table on first need; the caller must hold the file mutex. The table is published in
// s_table only once it is valid, so a failed attempt leaves null and a later call tries again.
bool ensureTable() {
  if (s_table) return true;
  auto* t = new NameTable(kBucketCount, kPoolInit, kPoolGrow);
  if (!t) return false;
  if (!t->isValid()) {
    delete t;
    return false;
  }
  s_table = t;
  return true;
}

// Turns a reference into its table entry, or null for a negative or unknown one. Call it with the
// file mutex held, and keep the mutex while using the entry.
NameTable::Entry* entryOf(HX_FILE_REF ref) {
  if (!s_table || ref < 0) return nullptr;
  NameTable::Entry* e = s_table->getEntry(ref);
  return (e && e->record) ? e : nullptr;
}

void freeArchiveRefs(File::Node& node) {
  for (File::ArchiveRef* r = node.archives; r;) {
    File::ArchiveRef* next = r->next;
    MemoryManager::Free(MEM_MAIN, r);
    r = next;
  }
  node.archives = nullptr;
}

HX_FILE* newFile(unsigned kind) {
  void* p = MemoryManager::Alloc(MEM_MAIN, sizeof(HX_FILE));
  if (!p) return nullptr;
  auto* f = new (p) HX_FILE{};
  f->kind = kind;
  return f;
}

// Target position of a seek in [0, size]: a target before the start fails,
// one past the end is clamped to the end.
bool seekTarget(unsigned long size, long current, unsigned long offset, int whence, unsigned long& target) {
  // The offset arrives unsigned but is read as signed, so callers can step backwards. With size
  // 100 and current 30, an offset of -10 from SEEK_CUR gives 20, -40 fails, and +500 is clamped to
  // 100.
  long base;
  switch (whence) {
    case SEEK_SET: base = 0; break;
    case SEEK_CUR: base = current; break;
    case SEEK_END: base = long(size); break;
    default: return false;
  }
  long t;
  // A huge positive offset could wrap round to a negative sum and look like a target before the
  // start; it is treated as past the end instead.
  if (__builtin_add_overflow(base, static_cast<long>(offset), &t)) {
    if (static_cast<long>(offset) < 0) return false;
    t = long(size);
  }
  if (t < 0) return false;
  target = (static_cast<unsigned long>(t) > size) ? size : static_cast<unsigned long>(t);
  return true;
}

// Position of a stream inside its entry, clamped to [0, size]; -1 when the
// system cannot tell.
long streamPosition(const HX_FILE_ARCHIVE* a) {
  // The position is kept by the stream itself and counts from the start of the archive. For an
  // entry at 1000 with size 50, a raw 1020 gives 20, 1060 gives 50 and 990 gives 0.
  long pos = ftell(a->file);
  if (pos < 0) return -1;
  long rel = pos - long(a->offset);
  if (rel < 0) return 0;
  return rel > long(a->size) ? long(a->size) : rel;
}

int printText(HX_FILE* file, const char* text, size_t n) {
  if (!file || file->kind != HX_FILE_KIND_STDIO || !file->stdioFile || !text) return 0;
  return int(fwrite(text, 1, n, file->stdioFile));
}

template <class T>
int printNumber(HX_FILE* file, const char* format, T value) {
  char buffer[128];
  int n = snprintf(buffer, sizeof(buffer), format, value);
  if (n < 0) return 0;
  // snprintf answers the length it wanted, which may exceed what it stored; the buffer holds at
  // most 127 characters before the terminator.
  if (n > 127) n = 127;
  return printText(file, buffer, size_t(n));
}

}  // namespace

Mutex& File::_fileMutex() {
  // Being local to the function, the mutex is built on first use, so code that runs during static
  // initialisation can already lock it.
  static Mutex s_fileMutex;
  return s_fileMutex;
}

// --- Names -------------------------------------------------------------------

HX_FILE_REF File::registerFilename(const char* path, bool normalise) {
  // Gives a path its reference, reusing the existing one when the name is known. With normalise,
  // "Data\Maps\A.txt" becomes "data/maps/a.txt", while "\Home\Me" only has its slashes turned and
  // becomes "/Home/Me". The answer is -1 when the path is null or memory runs out.
  if (!path) return -1;
  char name[kMaxPath];
  copyName(name, path);
  if (normalise) {
    // Bundle names are lower case on disk; an absolute path (the documents
    // folder, a path given by the user) keeps its spelling.
    const bool absolute = name[0] == '/' || name[0] == '\\';
    for (char* c = name; *c; ++c) *c = (*c == '\\') ? '/' : (absolute ? *c : foldAscii(*c));
  }
  MutexLock lock(_fileMutex());
  if (!ensureTable()) return -1;
  if (NameTable::Entry* e = s_table->findEntry(name)) {
    if (e->record && e->record->ref != -1) return e->record->ref;
  }
  auto* node = static_cast<Node*>(MemoryManager::Alloc(MEM_MAIN, sizeof(Node)));
  if (!node) return -1;
  // The reference is known only after the insertion, so the node starts with -1 and is completed
  // below, still under the lock.
  node->ref = -1;
  node->archives = nullptr;
  int ref = s_table->insert(name, node);
  if (ref < 0) {
    MemoryManager::Free(MEM_MAIN, node);
    return -1;
  }
  node->ref = ref;
  return ref;
}

const char* File::getFilename(const HX_FILE_REF& ref) {
  MutexLock lock(_fileMutex());
  NameTable::Entry* e = entryOf(ref);
  return e ? e->key : nullptr;
}

File::Node* File::_getFileNode(HX_FILE_REF ref) {
  MutexLock lock(_fileMutex());
  NameTable::Entry* e = entryOf(ref);
  return e ? e->record : nullptr;
}

// Ties a name to one more archive entry that holds it. The new pair goes to the front of the
// node's list, so the archive registered last comes first. If the pair cannot be allocated the
// answer is -1, but the name stays registered.
HX_FILE_REF File::_registerFilename(const char* name, hxzFile* archive, hxzEntry_t* entry) {
  MutexLock lock(_fileMutex());
  // registerFilename locks the same mutex again, so this relies on a mutex that its holder may
  // lock repeatedly.
  HX_FILE_REF ref = registerFilename(name, true);
  NameTable::Entry* e = entryOf(ref);
  if (!e) return -1;
  auto* pair = static_cast<ArchiveRef*>(MemoryManager::Alloc(MEM_MAIN, sizeof(ArchiveRef)));
  if (!pair) return -1;
  pair->archive = archive;
  pair->entry = entry;
  pair->next = e->record->archives;
  e->record->archives = pair;
  return ref;
}

void File::_removeArchiveReference(HX_FILE_REF ref, hxzFile* archive, hxzEntry_t* entry) {
  MutexLock lock(_fileMutex());
  NameTable::Entry* e = entryOf(ref);
  if (!e) return;
  // Walking the links rather than the nodes lets the first pair be unlinked just like a later one.
  // Only the pair is freed; the archive and its entry belong to others.
  for (ArchiveRef** link = &e->record->archives; *link; link = &(*link)->next) {
    ArchiveRef* r = *link;
    if (r->archive == archive && r->entry == entry) {
      *link = r->next;
      MemoryManager::Free(MEM_MAIN, r);
      return;
    }
  }
}

bool File::hasExt(const char* name, const char* ext) {
  if (!name || !ext) return false;
  // Only the last dot counts and ext must include it: "a.tar.gz" matches ".gz" but neither "gz"
  // nor ".tar.gz".
  const char* dot = strrchr(name, '.');
  return dot && equalNoCase(dot, ext);
}

// --- Opening -----------------------------------------------------------------

// The file of `ref` on disk (the language folder first when reading), with
// its registered name in `name`; null when it opens nowhere.
static FILE* openOnDisk(HX_FILE_REF ref, const char* mode, char (&name)[File::kMaxPath]) {
  char langPath[File::kMaxPath];
  {
    // Name and language folder are copied under the lock, so the slower disk access below runs
    // without holding up other threads.
    MutexLock lock(File::_fileMutex());
    NameTable::Entry* e = entryOf(ref);
    if (!e) return nullptr;
    copyName(name, e->key);
    memcpy(langPath, s_langPath, sizeof(langPath));
  }
  FILE* fp = nullptr;
  // Modes without an 'r' skip the language folder, so files being created go to the plain name.
  if (langPath[0] && strchr(mode, 'r')) {
    char joined[1024];
    int n = snprintf(joined, sizeof(joined), "%s/%s", langPath, name);
    // A joined path that did not fit was cut short and could name a different file, so it is not
    // tried.
    if (n > 0 && size_t(n) < sizeof(joined)) fp = File::_p_fopen(joined, mode);
  }
  if (!fp) fp = File::_p_fopen(name, mode);
  return fp;
}

bool File::exists(HX_FILE_REF ref) {
  if (HX_FILE* f = _ar_fopen(ref, "rb", false)) {
    close(f);
    return true;
  }
  char name[kMaxPath] = "";
  FILE* fp = openOnDisk(ref, "rb", name);
  if (!fp) return false;
  fclose(fp);
  return true;
}

// Looks in the archives first and then on disk. With whole set, a disk file is read completely
// into memory and its stream closed at once; otherwise the returned file owns the stream until
// close.
HX_FILE* File::open(HX_FILE_REF ref, const char* mode, bool whole) {
  if (!mode) return nullptr;
  if (HX_FILE* f = _ar_fopen(ref, mode, whole)) return f;

  char name[kMaxPath] = "";
  FILE* fp = openOnDisk(ref, mode, name);
  if (!fp) {
    // The name is still empty when the reference is unknown, and then nothing is logged.
    if (name[0]) TW_LOG_ERROR("^RFailed to open file: [^Y%s^^]^^\f", name);
    return nullptr;
  }

  if (!whole) {
    HX_FILE* f = newFile(HX_FILE_KIND_STDIO);
    if (!f) {
      fclose(fp);
      TW_LOG_ERROR("^RFailed to allocate a HX_FILE for file: [^Y%s^^]^^\f", name);
      return nullptr;
    }
    f->stdioFile = fp;
    return f;
  }

  long end = -1;
  if (fseek(fp, 0, SEEK_END) == 0) end = ftell(fp);
  // Buffer sizes are kept in an unsigned int, so files of 0xFFFFFFFF bytes or more are refused.
  // The seek back to the start is needed because measuring left the stream at its end.
  if (end < 0 || static_cast<unsigned long>(end) >= 0xFFFFFFFFul || fseek(fp, 0, SEEK_SET) != 0) {
    fclose(fp);
    TW_LOG_ERROR("^RFailed to read buffer for file: [^Y%s^^]^^\f", name);
    return nullptr;
  }
  unsigned size = unsigned(end);
  // The extra byte holds a closing zero, so text can be parsed in place. It is not part of size,
  // so read and length do not see it; an empty file still gets a one-byte buffer.
  auto* data = static_cast<unsigned char*>(MemoryManager::Alloc(MEM_MAIN, size + 1ul));
  if (!data) {
    fclose(fp);
    TW_LOG_ERROR("^RFailed to allocate a buffer for file: [^Y%s^^]^^\f", name);
    return nullptr;
  }
  if (fread(data, 1, size, fp) != size) {
    fclose(fp);
    MemoryManager::Free(MEM_MAIN, data);
    TW_LOG_ERROR("^RFailed to read buffer for file: [^Y%s^^]^^\f", name);
    return nullptr;
  }
  fclose(fp);
  data[size] = 0;
  HX_FILE* f = _createBuffer(HX_FILE_KIND_BUFFER, data, size);
  if (!f) {
    // _createBuffer takes the data over only when it succeeds, so it must be freed here.
    MemoryManager::Free(MEM_MAIN, data);
    TW_LOG_ERROR("^RFailed to allocate a HX_FILE_BUFFER for file: [^Y%s^^]^^\f", name);
    return nullptr;
  }
  return f;
}

// Wraps memory as a file with the cursor at its start. The kind settles ownership: close frees the
// data of a BUFFER, which must therefore come from MEM_MAIN, but leaves the data of a VIEW to its
// owner. Null data is accepted only with size 0.
HX_FILE* File::_createBuffer(unsigned int kind, unsigned char* data, unsigned int size) {
  if ((kind != HX_FILE_KIND_BUFFER && kind != HX_FILE_KIND_VIEW) || (!data && size)) return nullptr;
  void* p = MemoryManager::Alloc(MEM_MAIN, sizeof(HX_FILE_BUFFER));
  if (!p) return nullptr;
  auto* b = new (p) HX_FILE_BUFFER{data, size, data};
  HX_FILE* f = newFile(kind);
  if (!f) {
    MemoryManager::Free(MEM_MAIN, b);
    return nullptr;
  }
  f->buffer = b;
  return f;
}

HX_FILE* File::_createStream(FILE* file, const hxzEntry_t* entry, unsigned long offset, unsigned int size) {
  // Written as a subtraction so that the check itself cannot overflow; it ensures that every
  // position in the entry fits the long that fseek takes.
  if (!file || offset > static_cast<unsigned long>(LONG_MAX) - size) return nullptr;
  // Places the stream at the entry's first byte, where reading starts. On this or a later failure
  // the stream remains the caller's; on success close ends it.
  if (fseek(file, long(offset), SEEK_SET) != 0) return nullptr;
  void* p = MemoryManager::Alloc(MEM_MAIN, sizeof(HX_FILE_ARCHIVE));
  if (!p) return nullptr;
  auto* a = new (p) HX_FILE_ARCHIVE{file, entry, offset, size};
  HX_FILE* f = newFile(HX_FILE_KIND_ARCHIVE);
  if (!f) {
    MemoryManager::Free(MEM_MAIN, a);
    return nullptr;
  }
  f->archive = a;
  return f;
}

// --- Data --------------------------------------------------------------------

unsigned long File::read(void* buffer, unsigned long size, unsigned long count, HX_FILE* file) {
  if (!file || !buffer || size == 0 || count == 0) return 0;
  switch (file->kind) {
    case HX_FILE_KIND_STDIO:
      return file->stdioFile ? fread(buffer, size, count, file->stdioFile) : 0;
    case HX_FILE_KIND_BUFFER:
    case HX_FILE_KIND_VIEW: {
      HX_FILE_BUFFER* b = file->buffer;
      if (!b) return 0;
      uintptr_t at = reinterpret_cast<uintptr_t>(b->cursor) - reinterpret_cast<uintptr_t>(b->data);
      if (b->cursor < b->data || at > b->size) return 0;
      unsigned long remaining = b->size - at;
      // Only whole items are delivered: with 10 bytes left, size 4 and count 5, two items are
      // copied and 2 bytes stay unread. Dividing avoids the overflow that count * size could cause
      // before the limit is applied.
      if (count > remaining / size) count = remaining / size;
      if (count) {
        memcpy(buffer, b->cursor, count * size);
        b->cursor += count * size;
      }
      return count;
    }
    case HX_FILE_KIND_ARCHIVE: {
      HX_FILE_ARCHIVE* a = file->archive;
      if (!a || !a->file) return 0;
      long pos = ftell(a->file);
      if (pos < 0) return 0;
      long rel = pos - long(a->offset);
      if (rel < 0 || rel > long(a->size)) return 0;
      unsigned long remaining = a->size - static_cast<unsigned long>(rel);
      // The stream runs on into the rest of the archive, so the count must be limited here or the
      // read would go past the entry.
      if (count > remaining / size) count = remaining / size;
      return count ? fread(buffer, size, count, a->file) : 0;
    }
    default:
      return 0;
  }
}

int File::seek(HX_FILE* file, unsigned long offset, int whence) {
  if (!file) return -1;
  unsigned long target = 0;
  switch (file->kind) {
    case HX_FILE_KIND_STDIO:
      // Plain files follow fseek's own rules, without the clamping to the end that the other kinds
      // get.
      return file->stdioFile ? fseek(file->stdioFile, static_cast<long>(offset), whence) : -1;
    case HX_FILE_KIND_BUFFER:
    case HX_FILE_KIND_VIEW: {
      HX_FILE_BUFFER* b = file->buffer;
      if (!b) return -1;
      long current = long(b->cursor - b->data);
      if (!seekTarget(b->size, current, offset, whence, target)) return -1;
      b->cursor = b->data + target;
      return 0;
    }
    case HX_FILE_KIND_ARCHIVE: {
      HX_FILE_ARCHIVE* a = file->archive;
      if (!a || !a->file) return -1;
      long current = 0;
      // The current position matters only for SEEK_CUR, so a failing ftell does not prevent an
      // absolute seek.
      if (whence == SEEK_CUR && (current = streamPosition(a)) < 0) return -1;
      if (!seekTarget(a->size, current, offset, whence, target)) return -1;
      return fseek(a->file, long(a->offset + target), SEEK_SET);
    }
    default:
      return -1;
  }
}

// Positions are relative to the start of the file or entry. A failure also gives 0, so callers
// cannot tell it from the beginning.
unsigned long File::tell(HX_FILE* file) {
  if (!file) return 0;
  switch (file->kind) {
    case HX_FILE_KIND_STDIO: {
      long pos = file->stdioFile ? ftell(file->stdioFile) : -1;
      return pos < 0 ? 0 : static_cast<unsigned long>(pos);
    }
    case HX_FILE_KIND_BUFFER:
    case HX_FILE_KIND_VIEW:
      return file->buffer ? static_cast<unsigned long>(file->buffer->cursor - file->buffer->data) : 0;
    case HX_FILE_KIND_ARCHIVE: {
      long pos = (file->archive && file->archive->file) ? streamPosition(file->archive) : -1;
      return pos < 0 ? 0 : static_cast<unsigned long>(pos);
    }
    default:
      return 0;
  }
}

unsigned long File::length(HX_FILE* file) {
  if (!file) return 0;
  switch (file->kind) {
    case HX_FILE_KIND_STDIO: {
      FILE* fp = file->stdioFile;
      if (!fp) return 0;
      // A plain file is measured by going to its end, so the position is remembered and restored
      // afterwards for the next read or write.
      long current = ftell(fp);
      if (current < 0 || fseek(fp, 0, SEEK_END) != 0) return 0;
      long end = ftell(fp);
      fseek(fp, current, SEEK_SET);
      return end < 0 ? 0 : static_cast<unsigned long>(end);
    }
    case HX_FILE_KIND_BUFFER:
    case HX_FILE_KIND_VIEW:
      return file->buffer ? file->buffer->size : 0;
    case HX_FILE_KIND_ARCHIVE:
      return file->archive ? file->archive->size : 0;
    default:
      return 0;
  }
}

unsigned long File::write(const void* data, unsigned long size, unsigned long count, HX_FILE* file) {
  // Only plain disk files can be written; memory and archive files answer 0.
  if (!file || file->kind != HX_FILE_KIND_STDIO || !file->stdioFile || !data) return 0;
  return fwrite(data, size, count, file->stdioFile);
}

int File::print(HX_FILE* file, const char* text) { return text ? printText(file, text, strlen(text)) : 0; }
int File::print(HX_FILE* file, const unsigned char* text) {
  return print(file, reinterpret_cast<const char*>(text));
}
int File::print(HX_FILE* file, float value) { return printNumber(file, "%f", double(value)); }
int File::print(HX_FILE* file, unsigned int value) { return printNumber(file, "%u", value); }
int File::print(HX_FILE* file, int value) { return printNumber(file, "%d", value); }

// Releases what the kind owns and finally the HX_FILE itself, whose fields are needed until then.
// The pointer is invalid afterwards.
void File::close(HX_FILE* file) {
  if (!file) return;
  switch (file->kind) {
    case HX_FILE_KIND_STDIO:
      if (file->stdioFile) fclose(file->stdioFile);
      break;
    case HX_FILE_KIND_BUFFER:
      if (file->buffer) {
        MemoryManager::Free(MEM_MAIN, file->buffer->data);
        MemoryManager::Free(MEM_MAIN, file->buffer);
      }
      break;
    case HX_FILE_KIND_VIEW:
      // The viewed data is not owned, so only the descriptor goes.
      if (file->buffer) MemoryManager::Free(MEM_MAIN, file->buffer);
      break;
    case HX_FILE_KIND_ARCHIVE:
      if (file->archive) {
        if (file->archive->file) fclose(file->archive->file);
        MemoryManager::Free(MEM_MAIN, file->archive);
      }
      break;
    default:
      break;
  }
  MemoryManager::Free(MEM_MAIN, file);
}

// --- Life cycle --------------------------------------------------------------

bool File::initialize(bool loadArchives) {
  // Threads keep files of their own on the archives: every ending thread
  // releases them through the thread layer.
  Thread::setFileStateRelease(&File::unregThread);
  {
    // The inner block drops the lock before the archives are loaded.
    MutexLock lock(_fileMutex());
    if (!ensureTable()) {
      TW_LOG_ERROR("^RFailed to allocate the file name table^^\f");
      return false;
    }
  }
  return loadArchives ? initArchives() : true;
}

void File::shutdown() {
  termArchives();
  MutexLock lock(_fileMutex());
  if (!s_table) return;
  // Nodes and their archive pairs were allocated separately from the table, so they are freed here
  // before it is deleted. References handed out earlier mean nothing afterwards.
  s_table->forEach([](NameTable::Entry& e) {
    if (e.record) {
      freeArchiveRefs(*e.record);
      MemoryManager::Free(MEM_MAIN, e.record);
      e.record = nullptr;
    }
  });
  delete s_table;
  s_table = nullptr;
}

// Sets the folder that openOnDisk tries first when reading; null or an empty path switches that
// step off. Files already open are not affected.
void File::_setLanguagePath(const char* path) {
  MutexLock lock(_fileMutex());
  if (path) {
    copyName(s_langPath, path);
  } else {
    s_langPath[0] = '\0';
  }
}

const char* File::_getLanguagePath() {
  MutexLock lock(_fileMutex());
  return s_langPath;
}
