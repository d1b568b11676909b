// Archive half of the virtual files: the archive list, the first step of
// File::open and the per-thread release. This build has no archive reader
// yet, so the list stays empty and every name resolves on disk.
#include "platform/file/File.h"

#include "platform_linux/Mutex.h"

hxzFile* File::s_archiveHead = nullptr;
hxzFile* File::s_archiveTail = nullptr;

Mutex& File::_archiveMutex() {
  static Mutex s_archiveMutex;
  return s_archiveMutex;
}

bool File::initArchives() {
  MutexLock lock(_archiveMutex());
  // The archive reader lists the working directory here (scanDir with a
  // ".hxz" filter) and loads each archive, appending it to the list.
  return true;
}

void File::termArchives() {
  MutexLock lock(_archiveMutex());
  // The archive reader destroys every archive of the list here; each one
  // removes its pairs from the names (File::_removeArchiveReference).
  s_archiveHead = nullptr;
  s_archiveTail = nullptr;
}

void File::unregThread() {
  MutexLock lock(_archiveMutex());
  // The archive reader releases the calling thread's open archive files
  // (one per archive it read on this thread) here.
}

HX_FILE* File::_ar_fopen(HX_FILE_REF ref, const char* mode, bool whole) {
  hxzFile* archive = nullptr;
  hxzEntry_t* entry = nullptr;
  {
    MutexLock lock(_fileMutex());
    Node* node = _getFileNode(ref);
    if (!node || !node->archives) return nullptr;
    archive = node->archives->archive;  // the newest archive holding the name wins
    entry = node->archives->entry;
  }
  // The names lock is released before the archive is asked: the archive
  // reader opens (archive, entry) with mode and whole here.
  (void)archive;
  (void)entry;
  (void)mode;
  (void)whole;
  return nullptr;
}
