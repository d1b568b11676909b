// The low-memory answer on Linux: TARNWICK_LOW_MEMORY when it says, else
// /proc/meminfo's "MemAvailable" against a fixed threshold.
#include "platform_linux/iPhoneLowMemory.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/log/logServer.h"

namespace {

const char* const kMemInfo = "/proc/meminfo";
char s_path[512] = "";

std::atomic<bool> s_badOverrideLogged{false};

bool isSpace(char c) { return c == ' ' || c == '\t'; }

// TARNWICK_LOW_MEMORY's answer into low; false when it is unset, empty or
// neither "1" nor "0".
bool overridden(bool* low) {
  const char* env = std::getenv("TARNWICK_LOW_MEMORY");
  if (!env || !*env) return false;
  if (std::strcmp(env, "1") == 0 || std::strcmp(env, "0") == 0) {
    *low = env[0] == '1';
    return true;
  }
  if (!s_badOverrideLogged.exchange(true))
    TW_LOG_WARNING("^YTARNWICK_LOW_MEMORY must be 1 or 0^^; ignored\f");
  return false;
}

}  // namespace

bool iphone_parseMemAvailable(const char* text, uint64_t* kib) {
  if (!text || !kib) return false;
  static const char kKey[] = "MemAvailable:";
  for (const char* line = text; *line;) {
    if (std::strncmp(line, kKey, sizeof(kKey) - 1) == 0) {
      const char* p = line + sizeof(kKey) - 1;
      while (isSpace(*p)) ++p;
      if (*p < '0' || *p > '9') return false;
      uint64_t value = 0;
      for (; *p >= '0' && *p <= '9'; ++p) {
        const uint64_t digit = static_cast<uint64_t>(*p - '0');
        if (value > (UINT64_MAX - digit) / 10u) return false;
        value = value * 10u + digit;
      }
      *kib = value;
      return true;
    }
    const char* next = std::strchr(line, '\n');
    if (!next) break;
    line = next + 1;
  }
  return false;
}

bool iphone_isLowMemory() {
  bool low = false;
  if (overridden(&low)) return low;
  FILE* f = std::fopen(s_path[0] ? s_path : kMemInfo, "rb");
  if (!f) return false;
  // The line sits near the top; a few KiB hold it on every kernel that has it.
  char text[8192];
  const size_t n = std::fread(text, 1, sizeof(text) - 1, f);
  std::fclose(f);
  text[n] = '\0';
  uint64_t kib = 0;
  return iphone_parseMemAvailable(text, &kib) && kib < IPHONE_LOW_MEMORY_KIB;
}

bool iphone_setMemInfoPath(const char* path) {
  const size_t length = path ? std::strlen(path) : 0;
  if (length >= sizeof(s_path)) {
    s_path[0] = '\0';
    return false;
  }
  std::memcpy(s_path, length ? path : "", length + 1);
  return true;
}
