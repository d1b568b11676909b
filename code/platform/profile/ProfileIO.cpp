// File and byte helpers of the profile layer (see ProfileIO.h).
#include "platform/profile/ProfileIO.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "common/LinkedList.h"
#include "platform/log/logServer.h"
#include "platform/object/objSerial.h"

namespace ProfileIO {

// Replaces files so that a reader finds either the old or the new content, and converts UTF-8 text
// to UTF-16. A write goes to a temporary name, is forced to storage, passes the optional
// s_beforeRename hook, takes the target's name by rename and ends with a sync of the folder. The
// text functions share one decoder, so the length utf16Length counts is exactly what decodeUtf8
// fills, plus the terminator.
static BeforeRenameHook s_beforeRename = nullptr;

void setBeforeRenameHook(BeforeRenameHook hook) { s_beforeRename = hook; }

// snprintf answers the length it wanted, so n >= size means a cut name. With size 8, "abc" fits (7
// characters and the terminator) but "abcd" does not.
bool temporaryName(const char* path, char* out, unsigned long size) {
  const int n = std::snprintf(out, size, "%s.tmp", path ? path : "");
  return path && *path && n > 0 && (unsigned long)n < size;
}

bool writeFileAtomic(const char* path, const unsigned char* const* parts, const unsigned long* sizes, int count) {
  if (!path || !*path) return false;
  char tmp[1024];
  if (!temporaryName(path, tmp, sizeof(tmp))) return false;

  FILE* f = std::fopen(tmp, "wb");
  if (!f) {
    TW_LOG_ERROR("^RCannot create '%s': %s^^\f", tmp, std::strerror(errno));
    return false;
  }
  bool ok = true;
  for (int i = 0; ok && i < count; ++i) {
    // An empty part is skipped before its pointer is looked at, so it may be null.
    if (sizes[i] == 0) continue;
    if (!parts[i] || std::fwrite(parts[i], 1, sizes[i], f) != sizes[i]) ok = false;
  }
  // The order matters: fflush hands the stdio buffer to the system, and only then can fsync push
  // those bytes to the device.
  if (ok && std::fflush(f) != 0) ok = false;
  if (ok && ::fsync(fileno(f)) != 0) ok = false;
  // Closed even after a failure, so the handle is not leaked; a failing close also fails the
  // write.
  if (std::fclose(f) != 0) ok = false;
  if (!ok) {
    TW_LOG_ERROR("^RWriting '%s' failed: %s^^\f", tmp, std::strerror(errno));
    std::remove(tmp);
    return false;
  }
  if (s_beforeRename && !s_beforeRename(tmp)) return false;
  // The temporary lies in the target's own folder, which keeps the rename within one folder and
  // lets it replace the target in one step.
  if (std::rename(tmp, path) != 0) {
    TW_LOG_ERROR("^RCannot replace '%s': %s^^\f", path, std::strerror(errno));
    std::remove(tmp);
    return false;
  }
  return syncFolderOf(path);
}

bool syncFolderOf(const char* path) {
  if (!path || !*path) return false;
  char folder[1024];
  const char* slash = std::strrchr(path, '/');
  // "a.sav" gives ".", "/a.sav" gives "/" and "/x/a.sav" gives "/x".
  const int n = !slash ? std::snprintf(folder, sizeof(folder), ".")
                       : std::snprintf(folder, sizeof(folder), "%.*s", slash == path ? 1 : int(slash - path), path);
  if (n <= 0 || n >= (int)sizeof(folder)) return false;
  const int fd = ::open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    TW_LOG_ERROR("^RCannot open folder '%s': %s^^\f", folder, std::strerror(errno));
    return false;
  }
  // EINVAL: the file system has no way to sync a folder; nothing to wait for.
  const bool synced = ::fsync(fd) == 0 || errno == EINVAL;
  // Kept before close, which may overwrite errno.
  const int syncErrno = errno;
  ::close(fd);
  if (!synced) {
    TW_LOG_ERROR("^RCannot sync folder '%s': %s^^\f", folder,
                          std::strerror(syncErrno));
  }
  return synced;
}

bool keepAside(const char* path) {
  if (!path || !*path) return false;
  if (!pathExists(path)) return true;
  char bad[1024];
  const int n = std::snprintf(bad, sizeof(bad), "%s.bad", path);
  if (n <= 0 || n >= (int)sizeof(bad) || std::rename(path, bad) != 0) {
    TW_LOG_ERROR("^RCannot move '%s' aside: %s^^\f", path,
                          n > 0 && n < (int)sizeof(bad) ? std::strerror(errno) : "name too long");
    return false;
  }
  TW_LOG_WARNING("^Gunreadable '%s' kept as '%s'^^\f", path, bad);
  // Losing the new name to a power loss only brings the old name back; the
  // sync is logged when it fails and the file is aside either way.
  syncFolderOf(path);
  return true;
}

// Follows links. An empty file answers 0, while a folder or device answers -1.
long long fileSize(const char* path) {
  struct stat st;
  if (!path || ::stat(path, &st) != 0 || !S_ISREG(st.st_mode)) return -1;
  return (long long)st.st_size;
}

// lstat looks at the link itself, so a link whose target is gone still counts and keepAside moves
// it away.
bool pathExists(const char* path) {
  struct stat st;
  return path && ::lstat(path, &st) == 0;
}

bool isWritableFolder(const char* path) {
  struct stat st;
  if (!path || !*path || ::stat(path, &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  // Creating a file in a folder takes both write and search permission.
  return ::access(path, W_OK | X_OK) == 0;
}

// Decodes one code point at s; *len receives the bytes used (at least 1).
// Answers 0xFFFD for an invalid sequence (consuming one byte).
static uint32_t decodeOne(const unsigned char* s, int* len) {
  const unsigned char c = s[0];
  *len = 1;
  if (c < 0x80) return c;
  int need;
  uint32_t cp;
  uint32_t min;
  // C0, C1 and F5 upwards can start no valid sequence. min is the smallest code point that needs
  // this many bytes.
  if (c >= 0xC2 && c <= 0xDF) { need = 1; cp = c & 0x1F; min = 0x80; }
  else if (c >= 0xE0 && c <= 0xEF) { need = 2; cp = c & 0x0F; min = 0x800; }
  else if (c >= 0xF0 && c <= 0xF4) { need = 3; cp = c & 0x07; min = 0x10000; }
  else return 0xFFFD;
  for (int i = 1; i <= need; ++i) {
    // The terminating 0 fails this test as well, so a sequence cut off by the end of the text is
    // never read past it.
    if ((s[i] & 0xC0) != 0x80) return 0xFFFD;
    cp = (cp << 6) | (s[i] & 0x3F);
  }
  // Rejects overlong forms, surrogates and values too large. *len is still 1 here, so E0 80 80
  // yields three U+FFFD, one per byte.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0xFFFD;
  *len = need + 1;
  return cp;
}

unsigned long utf16Length(const char* utf8) {
  if (!utf8) return 0;
  const unsigned char* s = reinterpret_cast<const unsigned char*>(utf8);
  unsigned long n = 0;
  while (*s) {
    int len;
    const uint32_t cp = decodeOne(s, &len);
    n += cp > 0xFFFF ? 2 : 1;
    s += len;
  }
  return n;
}

void decodeUtf8(const char* utf8, unsigned short* out) {
  const unsigned char* s = reinterpret_cast<const unsigned char*>(utf8 ? utf8 : "");
  while (*s) {
    int len;
    const uint32_t cp = decodeOne(s, &len);
    if (cp > 0xFFFF) {
      // U+1F600 leaves v = 0xF600, which gives the pair D83D DE00.
      const uint32_t v = cp - 0x10000;
      *out++ = (unsigned short)(0xD800 | (v >> 10));
      *out++ = (unsigned short)(0xDC00 | (v & 0x3FF));
    } else {
      *out++ = (unsigned short)cp;
    }
    s += len;
  }
  *out = 0;
}

bool isValidUtf8(const char* utf8) {
  if (!utf8) return false;
  const unsigned char* s = reinterpret_cast<const unsigned char*>(utf8);
  while (*s) {
    int len;
    const uint32_t cp = decodeOne(s, &len);
    // A genuine U+FFFD in the text (EF BF BD) decodes with length 3, whereas a decoding error has
    // length 1.
    if (cp == 0xFFFD && !(len == 3 && s[0] == 0xEF && s[1] == 0xBF && s[2] == 0xBD)) return false;
    s += len;
  }
  return true;
}

}  // namespace ProfileIO
