// Bundle, user folders and preferred language on Linux.
#include "platform_linux/iPhonePaths.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/log/logServer.h"

// Finds the folder that holds data/ and makes it the working directory, builds the two per-user
// folders, and turns locale text into a packed language code. iphone_fixWorkingDir asks
// findBundle, which settles the matter from TARNWICK_DATA when that is set and otherwise passes
// the executable's path to iphone_findBundleFrom. iphone_setupUserDirectories runs userFolder once
// per folder, and iphone_getCurrentLanguage picks one environment variable for iphone_languageCode
// to map. Paths are built in fixed buffers of IPHONE_PATH_SIZE bytes, and the shared
// g_iPhone_Paths and g_bundlePath are written only after the matching step has succeeded.
char g_iPhone_Paths[2][IPHONE_PATH_SIZE];

namespace {

char g_bundlePath[IPHONE_PATH_SIZE];

bool isDirectory(const char* path) {
  struct stat st;
  // stat follows symbolic links, so a link that leads to a folder counts as a folder.
  return stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

bool isFile(const char* path) {
  struct stat st;
  return stat(path, &st) == 0 && S_ISREG(st.st_mode);
}

// Joins two parts with one "/"; false when the result would not fit.
bool joinPath(char* out, size_t size, const char* a, const char* b) {
  // Trailing slashes of the first part are left out so that "/a//" and "data" give "/a/data". A
  // lone "/" is kept, which gives "//data".
  size_t la = std::strlen(a);
  while (la > 1 && a[la - 1] == '/') --la;
  int n = std::snprintf(out, size, "%.*s/%s", static_cast<int>(la), a, b);
  // snprintf returns the length it wanted to write, so a value of size or more means the text was
  // cut.
  return n >= 0 && static_cast<size_t>(n) < size;
}

// Cuts the last component of a path in place ("/a/b" -> "/a"); false at the root.
bool parentOf(char* path) {
  // Trailing slashes go first, otherwise "/a/b/" would lose only its last slash instead of the
  // component "b".
  size_t n = std::strlen(path);
  while (n > 1 && path[n - 1] == '/') path[--n] = 0;
  char* slash = std::strrchr(path, '/');
  if (!slash) return false;
  // The only slash left is the leading one: "/a" becomes "/", while "/" itself has no parent and
  // is refused.
  if (slash == path) {
    if (path[1] == 0) return false;
    path[1] = 0;
    return true;
  }
  *slash = 0;
  return true;
}

// Creates a folder and its parents; true when it exists afterwards.
bool makeDirectories(const char* path) {
  // The walk puts a temporary terminator at each slash, so it needs a copy it may write to.
  char work[IPHONE_PATH_SIZE];
  if (std::snprintf(work, sizeof work, "%s", path) >= static_cast<int>(sizeof work)) return false;
  // Starting at the second character keeps the leading "/" from being cut to an empty path. For
  // "/a/b/" the loop creates "/a" and "/a/b", and the call after it covers the whole path.
  for (char* p = work + 1; *p; ++p) {
    if (*p != '/') continue;
    *p = 0;
    if (mkdir(work, 0755) != 0 && errno != EEXIST) {
      *p = '/';
      return false;
    }
    *p = '/';
  }
  if (mkdir(work, 0755) != 0 && errno != EEXIST) return false;
  // EEXIST is also reported when a plain file has that name, so the result is checked to be a
  // folder.
  return isDirectory(work);
}

// The bundle root: the folder that holds data/.
bool findBundle(char* out, size_t size) {
  const char* env = std::getenv("TARNWICK_DATA");
  // Once the variable is set and not empty it is binding: a bad value returns false and the other
  // places are not tried.
  if (env && *env) {
    // realpath resolves relative names and links, so the bundle is the parent of the real folder,
    // not of a link to it. The buffer it allocates is freed below, and free accepts null.
    char* resolved = realpath(env, nullptr);
    char data[IPHONE_PATH_SIZE];
    bool fits = resolved && std::snprintf(data, sizeof data, "%s", resolved) < static_cast<int>(sizeof data);
    std::free(resolved);
    if (!fits || !isDirectory(data)) {
      TW_LOG_ERROR("TARNWICK_DATA '%s' is not a folder (or its path is too long)\f", env);
      return false;
    }
    std::snprintf(out, size, "%s", data);
    if (!parentOf(out)) return false;
    const char* last = std::strrchr(data, '/');
    if (last && std::strcmp(last + 1, "data") != 0)
      TW_LOG_WARNING("TARNWICK_DATA '%s' is not named 'data'\f", env);
    return true;
  }
  char exe[IPHONE_PATH_SIZE];
  // readlink adds no terminator and cuts a long path silently. A result that fills all 511 bytes
  // may therefore be cut and is treated as unknown.
  ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  const bool known = n > 0 && n < static_cast<ssize_t>(sizeof exe - 1);
  if (known) exe[n] = 0;
  return iphone_findBundleFrom(known ? exe : nullptr, out, size);
}

// "<base>/tarnwick/" from an XDG variable or its default under HOME.
bool userFolder(char* out, size_t size, const char* xdgVar, const char* homeDefault, const char* what) {
  const char* xdg = std::getenv(xdgVar);
  int n;
  // Only an absolute value is used; a relative or empty one falls back to the default under HOME.
  if (xdg && xdg[0] == '/') {
    n = std::snprintf(out, size, "%s/tarnwick/", xdg);
  } else {
    const char* home = std::getenv("HOME");
    if (!home || home[0] != '/') {
      TW_LOG_ERROR("no %s folder: neither %s nor HOME is set\f", what, xdgVar);
      return false;
    }
    n = std::snprintf(out, size, "%s/%s/tarnwick/", home, homeDefault);
  }
  // One test serves both snprintf calls above: negative is an error, and size or more means the
  // path was cut.
  if (n < 0 || static_cast<size_t>(n) >= size) {
    TW_LOG_ERROR("the %s folder path is longer than %d bytes\f", what,
                          static_cast<int>(size) - 1);
    return false;
  }
  // Collapse doubled slashes left by a base ending with "/".
  char* w = out;
  // The text is compacted in place. The write position never passes the read position, so
  // "/x//tarnwick/" becomes "/x/tarnwick/" without a second buffer.
  for (const char* r = out; *r; ++r)
    if (!(*r == '/' && w > out && w[-1] == '/')) *w++ = *r;
  *w = 0;
  if (!makeDirectories(out)) {
    TW_LOG_ERROR("cannot create the %s folder '%s'\f", what, out);
    return false;
  }
  return true;
}

// The first character lands in the highest byte, so 'e', 'n' and two blanks give 0x656E2020. Going
// through unsigned char keeps a negative char from spreading its sign bits over the other bytes.
uint32_t pack(char a, char b, char c, char d) {
  return (static_cast<uint32_t>(static_cast<unsigned char>(a)) << 24) |
         (static_cast<uint32_t>(static_cast<unsigned char>(b)) << 16) |
         (static_cast<uint32_t>(static_cast<unsigned char>(c)) << 8) | static_cast<uint32_t>(static_cast<unsigned char>(d));
}

bool isAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

std::string iphone_absolutePath(const std::string& path) {
  if (path.empty() || path[0] == '/') return path;
  // With a null buffer getcwd allocates one of the needed size, which has to be freed here.
  char* here = getcwd(nullptr, 0);
  if (!here) return path;
  std::string full = here;
  std::free(here);
  // The slash is added only when missing, so a working directory of "/" gives "/out.png".
  // Components such as ".." are kept as typed.
  return full + (full.back() == '/' ? "" : "/") + path;
}

bool iphone_fixWorkingDir() {
  char root[IPHONE_PATH_SIZE];
  if (!findBundle(root, sizeof root)) {
    TW_LOG_ERROR("no data folder found (set TARNWICK_DATA)\f");
    return false;
  }
  if (chdir(root) != 0) {
    TW_LOG_ERROR("cannot enter '%s': %s\f", root, std::strerror(errno));
    return false;
  }
  // Recorded only after chdir has succeeded, so a failed call leaves the earlier path in place.
  std::snprintf(g_bundlePath, sizeof g_bundlePath, "%s", root);
  return true;
}

const char* iphone_getBundlePath() { return g_bundlePath; }

const char* iphone_sourceBundlePath() {
#ifdef TW_SOURCE_DIR
  return TW_SOURCE_DIR;
#else
  return "";
#endif
}

bool iphone_findBundleFrom(const char* exePath, char* out, size_t size) {
  char exe[IPHONE_PATH_SIZE];
  char probe[IPHONE_PATH_SIZE];
  // parentOf removes the program's file name here, leaving the folder that contains it.
  if (exePath && std::snprintf(exe, sizeof exe, "%s", exePath) < static_cast<int>(sizeof exe) && parentOf(exe)) {
    if (joinPath(probe, sizeof probe, exe, "data") && isDirectory(probe)) {
      std::snprintf(out, size, "%s", exe);
      return true;
    }
    // An executable inside a build folder of the source tree.
    for (int level = 0; level < 6 && parentOf(exe); ++level) {
      // Parents must also hold CMakeLists.txt so that an unrelated data/ folder higher up is not
      // taken. For "/src/build/bin/app" the loop tries "/src/build", then "/src", going up six
      // levels at most.
      char marker[IPHONE_PATH_SIZE];
      if (joinPath(probe, sizeof probe, exe, "data") && isDirectory(probe) &&
          joinPath(marker, sizeof marker, exe, "CMakeLists.txt") && isFile(marker)) {
        std::snprintf(out, size, "%s", exe);
        return true;
      }
    }
  }
  // A build folder elsewhere: the source tree it was built from.
  const char* source = iphone_sourceBundlePath();
  if (*source && joinPath(probe, sizeof probe, source, "data") && isDirectory(probe) &&
      std::snprintf(out, size, "%s", source) < static_cast<int>(size))
    return true;
  return false;
}

bool iphone_setupUserDirectories() {
  // The folders are independent: when the first one fails the second is still set up, and the
  // result only reports that something failed.
  bool ok = true;
  // userFolder writes to its buffer before it can fail, so it works on this one and the shared
  // entry is copied over only on success.
  char path[IPHONE_PATH_SIZE];
  if (userFolder(path, sizeof path, "XDG_DATA_HOME", ".local/share", "documents"))
    std::memcpy(g_iPhone_Paths[IPHONE_PATH_DOCUMENTS], path, sizeof path);
  else
    ok = false;
  if (userFolder(path, sizeof path, "XDG_CACHE_HOME", ".cache", "temporary"))
    std::memcpy(g_iPhone_Paths[IPHONE_PATH_TEMPORARY], path, sizeof path);
  else
    ok = false;
  g_iPhone_Paths[0][IPHONE_PATH_SIZE - 1] = 0;
  g_iPhone_Paths[1][IPHONE_PATH_SIZE - 1] = 0;
  return ok;
}

uint32_t iphone_languageCode(const char* locale) {
  const uint32_t none = pack(' ', ' ', ' ', ' ');
  if (!locale || !*locale) return none;
  // "C", "POSIX" and their variants ("C.UTF-8").
  size_t base = std::strcspn(locale, ".@");
  // Comparing the length before "." or "@" accepts "C.UTF-8" (length 1) but not a longer name that
  // merely starts with "C".
  if ((base == 1 && locale[0] == 'C') || (base == 5 && std::strncmp(locale, "POSIX", 5) == 0))
    return pack('e', 'n', ' ', ' ');
  size_t lang = std::strcspn(locale, "_-.@");
  // Only two-letter languages are mapped; "fil_PH" has a language part of three letters and gives
  // four blanks.
  if (lang != 2 || !isAsciiLetter(locale[0]) || !isAsciiLetter(locale[1])) return none;
  const char a = lower(locale[0]);
  const char b = lower(locale[1]);
  if (a == 'z' && b == 'h') {
    // Script or region after the language: Hant, TW, HK and MO are traditional.
    const char* rest = locale + 2;
    size_t restLength = std::strcspn(rest, ".@");
    // Each separator starts a part that is compared whole. In "zh_TW.UTF-8" the scan covers "_TW",
    // and the part "TW" has length 2 and matches; "zh_CN" matches nothing and falls through to
    // "cn".
    for (size_t i = 0; i < restLength; ++i) {
      if (rest[i] != '_' && rest[i] != '-') continue;
      const char* part = rest + i + 1;
      size_t partLength = std::strcspn(part, "_-.@");
      if ((partLength == 4 && strncasecmp(part, "hant", 4) == 0) ||
          (partLength == 2 && (strncasecmp(part, "tw", 2) == 0 || strncasecmp(part, "hk", 2) == 0 ||
                               strncasecmp(part, "mo", 2) == 0)))
        return pack('z', 'h', ' ', ' ');
    }
    return pack('c', 'n', ' ', ' ');
  }
  return pack(a, b, ' ', ' ');
}

uint32_t iphone_getCurrentLanguage() {
  static const char* const kVariables[] = {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"};
  for (const char* name : kVariables) {
    const char* value = std::getenv(name);
    if (!value || !*value) continue;
    char first[128];
    size_t n = std::strcspn(value, ":");
    // A value that starts with ":" has an empty first entry, so the next variable is tried.
    if (n == 0) continue;
    if (n >= sizeof first) n = sizeof first - 1;
    std::memcpy(first, value, n);
    first[n] = 0;
    // The first usable variable decides, even when its text is not recognised and gives four
    // blanks.
    return iphone_languageCode(first);
  }
  return pack(' ', ' ', ' ', ' ');
}
