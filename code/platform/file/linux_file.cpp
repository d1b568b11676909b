// Device half of the virtual files on Linux: engine paths made absolute
// against the working directory (the folder holding data/), and the system
// calls for opening, listing, creating and removing.
#include "platform/file/File.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/log/logServer.h"
#include "platform/memory/MemoryManager.h"

namespace {

// Absolute paths may be longer than registered names: the working directory
// comes in front of them.
constexpr size_t kAbsPathMax = 1024;

void slashes(char* s) {
  for (; *s; ++s)
    if (*s == '\\') *s = '/';
}

// The working directory with "/" separators and a trailing "/"; false when it
// cannot be read or does not fit.
bool workingDir(char* out, size_t size) {
  if (size < 2 || !getcwd(out, size - 1)) {
    if (size) out[0] = '\0';
    return false;
  }
  slashes(out);
  size_t n = strlen(out);
  if (n == 0 || out[n - 1] != '/') {
    out[n] = '/';
    out[n + 1] = '\0';
  }
  return true;
}

bool isFolder(const char* absolute) {
  struct stat st;
  return stat(absolute, &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

void File::getCurrentDirectory(char* buffer, unsigned long size) {
  if (!buffer || size == 0) return;
  char dir[kAbsPathMax];
  if (!workingDir(dir, sizeof(dir))) {
    buffer[0] = '\0';
    return;
  }
  size_t n = strnlen(dir, size - 1);
  memcpy(buffer, dir, n);
  buffer[n] = '\0';
}

bool File::_absolutePath(const char* path, char* out, unsigned long size) {
  if (!out || size == 0) return false;
  out[0] = '\0';
  if (!path) return false;
  char dir[kAbsPathMax];
  if (!workingDir(dir, sizeof(dir))) return false;
  int n;
  if (path[0] == '/' || strstr(path, dir)) {
    n = snprintf(out, size, "%s", path);
  } else {
    n = snprintf(out, size, "%s%s", dir, path);
  }
  if (n < 0 || static_cast<unsigned long>(n) >= size) {
    // A cut path would name another file: refuse it.
    out[0] = '\0';
    return false;
  }
  slashes(out);
  return true;
}

FILE* File::_p_fopen(const char* path, const char* mode) {
  if (!mode) return nullptr;
  char absolute[kAbsPathMax];
  if (!_absolutePath(path, absolute, sizeof(absolute))) return nullptr;
  FILE* fp = fopen(absolute, mode);
  if (!fp) return nullptr;
  // A folder opens for reading on Linux but is no file.
  struct stat st;
  if (fstat(fileno(fp), &st) == 0 && S_ISDIR(st.st_mode)) {
    fclose(fp);
    errno = EISDIR;
    return nullptr;
  }
  return fp;
}

int File::scanDir(const char* folder, char (**list)[kMaxPath], ScanFilter filter, ScanCompare compare) {
  if (!folder || !list) return 0;
  char absolute[kAbsPathMax];
  if (!_absolutePath(folder, absolute, sizeof(absolute))) return 0;
  struct dirent** entries = nullptr;
  int n = scandir(absolute, &entries, nullptr, nullptr);
  if (n <= 0) {
    free(entries);
    return 0;
  }
  auto* names = static_cast<char(*)[kMaxPath]>(MemoryManager::Alloc(MEM_TEMP, sizeof(char[kMaxPath]) * size_t(n)));
  int kept = 0;
  for (int i = 0; i < n; ++i) {
    const char* entryName = entries[i]->d_name;
    if (names && (!filter || filter(entryName) != 0)) {
      int len = snprintf(names[kept], kMaxPath, "%s%s", folder, entryName);
      if (len >= 0 && len < kMaxPath) {
        ++kept;
      } else {
        TW_LOG_WARNING("^YName too long, skipped: [^G%s%s^^]^^\f", folder, entryName);
      }
    }
    free(entries[i]);
  }
  free(entries);
  if (kept == 0) {
    if (names) MemoryManager::Free(MEM_TEMP, names);
    return 0;
  }
  if (compare && kept > 1) qsort(names, size_t(kept), sizeof(names[0]), compare);
  *list = names;
  return kept;
}

void File::scanDirFree(char (*list)[kMaxPath]) {
  if (list) MemoryManager::Free(MEM_TEMP, list);
}

bool File::removeFile(const char* path) {
  char absolute[kAbsPathMax];
  if (!_absolutePath(path, absolute, sizeof(absolute))) return false;
  return remove(absolute) == 0;
}

bool File::isDirectory(const char* path) {
  char absolute[kAbsPathMax];
  if (!_absolutePath(path, absolute, sizeof(absolute))) return false;
  if (access(absolute, F_OK) != 0) return false;
  return isFolder(absolute);
}

bool File::createDirectory(const char* path) {
  if (!path || !path[0]) return false;
  char absolute[kAbsPathMax];
  if (!_absolutePath(path, absolute, sizeof(absolute))) return false;
  // Every folder along the path, then the path itself. A prefix that mkdir
  // refuses is fine only when it is a folder already (EEXIST over a file, or
  // EPERM/EACCES on a folder we may not write, must not pass for success).
  for (char* c = absolute + 1; *c; ++c) {
    if (*c != '/') continue;
    *c = '\0';
    bool ok = mkdir(absolute, 0777) == 0 || isFolder(absolute);
    *c = '/';
    if (!ok) return false;
  }
  mkdir(absolute, 0777);
  return isFolder(absolute);
}
