// Archive half of the virtual files: the list of loaded archives, the first
// step of File::open, the language archive or folder, per-thread release and
// the "CacheArchive" thread that reads every archive whole into memory.
#include <strings.h>

#include <atomic>
#include <cstdio>
#include <cstring>

#include "platform/archive/hxzFile.h"
#include "platform/file/File.h"
#include "platform/log/logServer.h"
#include "platform/system/Timer.h"
#include "platform_linux/Mutex.h"
#include "platform_linux/Platform.h"
#include "platform_linux/Thread.h"

hxzFile* File::s_archiveHead = nullptr;
hxzFile* File::s_archiveTail = nullptr;
int File::_language = -1;

namespace {

int startThread(Thread& thread, int (*body)(void*), void* userData) { return thread.start(body, userData); }

Thread s_cacheArchivesThread;
// Set by termArchives: the cache thread stops at its next step.
std::atomic<bool> s_cacheStop{false};
// The caching ran on the calling thread (no thread could start): the next
// completion poll answers true.
std::atomic<bool> s_cacheDoneInline{false};

constexpr int kCacheAttempts = 7;

int s_filterArchiveFile(const char* entryName) { return File::hasExt(entryName, ".hxz") ? 1 : 0; }

int compareNames(const void* a, const void* b) {
  return strcmp(static_cast<const char*>(a), static_cast<const char*>(b));
}

// Waits up to seconds, waking early when the cache thread is asked to stop.
void sleepUnlessStopped(float seconds) {
  for (float waited = 0.0f; waited < seconds && !s_cacheStop.load(); waited += 0.05f) Platform::msSleep(50);
}

void unlink(hxzFile* archive) {
  if (archive->m_prev) archive->m_prev->m_next = archive->m_next;
  else File::s_archiveHead = archive->m_next;
  if (archive->m_next) archive->m_next->m_prev = archive->m_prev;
  else File::s_archiveTail = archive->m_prev;
  archive->m_next = archive->m_prev = nullptr;
}

hxzFile* firstUncached(const char* name) {
  for (hxzFile* a = File::s_archiveHead; a; a = a->m_next)
    if (!a->_getCachedFile() && (!name || strcasecmp(a->getName(), name) == 0)) return a;
  return nullptr;
}

// Reads every uncached archive whole, in list order, until none is left.
// Archives appended meanwhile are reached too; one that was unloaded while it
// was read is dropped. Gives up (leaving the rest uncached) after 7 failed
// reads of one archive.
void cacheArchives() {
  Timer total;
  total.begin();
  for (;;) {
    if (s_cacheStop.load()) return;
    HX_FILE_REF ref = -1;
    {
      MutexLock lock(File::_archiveMutex());
      hxzFile* next = firstUncached(nullptr);
      if (!next) break;
      ref = File::registerFilename(next->getName(), false);
    }
    char name[File::kMaxPath] = {};
    if (const char* stored = File::getFilename(ref)) std::memcpy(name, stored, strnlen(stored, sizeof(name) - 1));

    Timer load;
    HX_FILE* whole = nullptr;
    for (int attempt = 0; attempt < kCacheAttempts && !s_cacheStop.load(); ++attempt) {
      if (attempt > 0) sleepUnlessStopped(1.0f);
      load.begin();
      whole = File::open(ref, "rb", true);
      load.end();
      if (whole) break;
    }
    if (!whole) return;

    MutexLock lock(File::_archiveMutex());
    hxzFile* archive = firstUncached(name);
    // The file may have changed on disk since its tables were checked: a copy
    // shorter than what was checked is not used.
    if (!archive) {  // unloaded while it was read
      File::close(whole);
      continue;
    }
    if (!whole->buffer || whole->buffer->size < archive->getFileLength()) {
      File::close(whole);
      TW_LOG_ERROR("^RArchive file changed on disk: [^G%s^^]^^\f", name);
      return;
    }
    archive->setCachedFile(whole);
    TW_LOG_SPECIAL(logServer::LOG_INFORMATION,
                            "Cached archive file: [^Y%s^^] Load Time: [^B%d us^^]\f", name,
                            int(load.m_elapsed));
  }
  total.end();
  TW_LOG_SPECIAL(logServer::LOG_INFORMATION, "Total Time: [^B%d us^^]\f",
                          int(total.m_elapsed));
}

int s_startCacheArchives(void*) {
  Platform::GetCoreFromId(CORE_ID_3);
  Thread::setName("CacheArchive");
  cacheArchives();
  // The file layer cannot reach the application: release this thread's file
  // and log state directly.
  File::unregThread();
  logServer::s_unregThread();
  return 0;
}

}  // namespace

File::ThreadStarter File::_cacheThreadStarter = &startThread;

Mutex& File::_archiveMutex() {
  static Mutex s_archiveMutex;
  return s_archiveMutex;
}

namespace {
char s_archiveFailure[File::kMaxPath] = "";
}  // namespace

const char* File::getArchiveFailure() { return s_archiveFailure; }

bool File::initArchives() {
  MutexLock lock(_archiveMutex());
  s_archiveFailure[0] = 0;
  char dir[kMaxPath];
  getCurrentDirectory(dir, sizeof(dir));
  char(*list)[kMaxPath] = nullptr;
  // Name order, as the device lists its bundle: which archive hides another
  // must not depend on the file system.
  int count = scanDir(dir, &list, &s_filterArchiveFile, &compareNames);
  bool ok = true;
  for (int i = 0; i < count; ++i) {
    if (!_loadArchiveFile(list[i])) {
      TW_LOG_ERROR("Failed to load archive file: [^G%s^^]\f", list[i]);
      if (ok) {
        const char* slash = std::strrchr(list[i], '/');
        std::snprintf(s_archiveFailure, sizeof(s_archiveFailure), "%s", slash ? slash + 1 : list[i]);
      }
      ok = false;
    }
  }
  scanDirFree(count > 0 ? list : nullptr);
  return ok;
}

void File::termArchives() {
  // The cache thread takes the list lock: stop and join it before taking it.
  s_cacheStop.store(true);
  s_cacheArchivesThread.join();
  s_cacheStop.store(false);
  MutexLock lock(_archiveMutex());
  while (s_archiveHead) {
    hxzFile* archive = s_archiveHead;
    unlink(archive);
    delete archive;
  }
  s_archiveTail = nullptr;
}

bool File::_loadArchiveFile(const char* path) {
  if (!path || !path[0]) return false;
  MutexLock lock(_archiveMutex());
  hxzFile* archive = new hxzFile();
  if (!archive || !archive->isValid()) {
    delete archive;
    TW_LOG_ERROR("^RFailed to allocate ArchiveNode for archive: [^G%s^^]^^\f", path);
    return false;
  }
  if (!archive->openArchive(path, false)) {
    TW_LOG_ERROR("^RFailed to openArchive( ^G%s^^ ) for archive: [^G%s^^]^^\f", path,
                          path);
    delete archive;
    return false;
  }
  archive->m_prev = s_archiveTail;
  if (s_archiveTail) s_archiveTail->m_next = archive;
  else s_archiveHead = archive;
  s_archiveTail = archive;
  return true;
}

void File::_unloadArchiveFile(const char* name) {
  if (!name) return;
  MutexLock lock(_archiveMutex());
  for (hxzFile* a = s_archiveHead; a; a = a->m_next) {
    if (strcasecmp(a->getName(), name) == 0) {
      unlink(a);
      delete a;
      return;
    }
  }
}

hxzFile* File::_findArchive(const char* name) {
  if (!name) return nullptr;
  MutexLock lock(_archiveMutex());
  for (hxzFile* a = s_archiveHead; a; a = a->m_next)
    if (strcasecmp(a->getName(), name) == 0) return a;
  return nullptr;
}

bool File::setLanguage(hxLang::e_Id id) {
  char path[kMaxPath];
  if (_language >= 0 && _language < hxLang::COUNT) {
    snprintf(path, sizeof(path), "locale/%s.hxz", hxLang::Info[_language].name);
    for (char* c = path; *c; ++c)
      if (*c >= 'A' && *c <= 'Z') *c = char(*c - 'A' + 'a');
    _unloadArchiveFile(path);
    _setLanguagePath(nullptr);
  }
  _language = -1;
  if (id == hxLang::NONE) return true;
  if (id < 0 || id >= hxLang::COUNT) {
    TW_LOG_ERROR("^RUnknown language id: %d^^\f", int(id));
    return false;
  }
  snprintf(path, sizeof(path), "locale/%s.hxz", hxLang::Info[id].name);
  for (char* c = path; *c; ++c)
    if (*c >= 'A' && *c <= 'Z') *c = char(*c - 'A' + 'a');
  if (_loadArchiveFile(path)) {
    _language = id;
    return true;
  }
  snprintf(path, sizeof(path), "locale/%s", hxLang::Info[id].name);
  if (isDirectory(path)) {
    _setLanguagePath(path);
    _language = id;
    return true;
  }
  TW_LOG_ERROR("^RNo archive or folder for language: [^G%s^^]^^\f",
                        hxLang::Info[id].name);
  return false;
}

void File::unregThread() {
  MutexLock lock(_archiveMutex());
  for (hxzFile* a = s_archiveHead; a; a = a->m_next) a->unregThread();
}

HX_FILE* File::_ar_fopen(HX_FILE_REF ref, const char* mode, bool whole) {
  // The list lock is held across the open so that no archive is destroyed
  // while an entry of it is being opened; the names lock is not (no I/O under it).
  MutexLock listLock(_archiveMutex());
  hxzFile* archive = nullptr;
  hxzEntry_t* entry = nullptr;
  {
    MutexLock lock(_fileMutex());
    Node* node = _getFileNode(ref);
    if (!node || !node->archives) return nullptr;
    archive = node->archives->archive;  // the newest archive holding the name wins
    entry = node->archives->entry;
  }
  return archive->open(entry, mode, whole);
}

int File::startCacheArchives() {
  if (s_cacheArchivesThread.hasHandle()) {
    if (s_cacheArchivesThread.isRunning()) return 0;  // it reaches newly appended archives itself
    s_cacheArchivesThread.join();
  }
  s_cacheStop.store(false);
  s_cacheDoneInline.store(false);
  int rc = _cacheThreadStarter ? _cacheThreadStarter(s_cacheArchivesThread, &s_startCacheArchives, nullptr) : -1;
  if (rc != 0) {
    // Start-up polls for completion: never leave it waiting on a thread that
    // does not exist. Cache here instead and report completion once.
    TW_LOG_WARNING(
        "^YFailed to start the cache thread (error %d); caching on this thread^^\f", rc);
    cacheArchives();
    s_cacheDoneInline.store(true);
  }
  return rc;
}

bool File::isCacheArchivesComplete() {
  if (s_cacheDoneInline.exchange(false)) return true;
  if (!s_cacheArchivesThread.hasHandle() || s_cacheArchivesThread.isRunning()) return false;
  return s_cacheArchivesThread.join();
}
