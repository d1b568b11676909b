// String helpers of the sound library.
#include "audx_string.h"

#include "audx_globals.h"
#include "audx_memory.h"

namespace {
// Copies, compares and searches byte strings and strings of 16-bit units with plain loops.
// Comparisons return the difference of the first unequal pair, and case folding touches A to Z
// alone. Apart from AUDX_wtoa the functions do not test for null, and those that write do not know
// the size of the destination, so the caller must provide valid strings and enough room.
int lowerAscii(int c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; }
// Whether plain char is signed depends on the platform. The cast fixes the order: byte 0xE9 counts
// as -23 and sorts before 'A', which is 65.
int signedByte(char c) { return static_cast<signed char>(c); }
}  // namespace

char* AUDX_strcpy(char* dst, const char* src) {
  char* d = dst;
  while ((*d++ = *src++) != 0) {
  }
  return dst;
}

char* AUDX_strncpy(char* dst, const char* src, int n) {
  for (int i = 0; i < n; ++i) {
    dst[i] = src[i];
    if (src[i] == 0) break;
  }
  return dst;
}

char* AUDX_strcat(char* dst, const char* src) {
  AUDX_strcpy(dst + AUDX_strlen(dst), src);
  return dst;
}

char* AUDX_strncat(char* dst, const char* src, int n) {
  if (n <= 0) return dst;
  char* d = dst + AUDX_strlen(dst);
  int i = 0;
  for (; i < n && src[i]; ++i) d[i] = src[i];
  // The zero comes on top of the n bytes, so up to n + 1 bytes are written from the old terminator
  // on.
  d[i] = 0;
  return dst;
}

int AUDX_strlen(const char* s) {
  int n = 0;
  while (s[n]) ++n;
  return n;
}

char* AUDX_strupr(char* s) {
  for (char* p = s; *p; ++p)
    if (*p >= 'a' && *p <= 'z') *p = static_cast<char>(*p - ('a' - 'A'));
  return s;
}

int AUDX_strncmp(const char* a, const char* b, int n) {
  for (int i = 0; i < n; ++i) {
    if (a[i] != b[i]) return signedByte(a[i]) - signedByte(b[i]);
    if (!a[i]) break;
  }
  return 0;
}

int AUDX_strcmp(const char* a, const char* b) {
  for (;; ++a, ++b) {
    if (*a != *b) return signedByte(*a) - signedByte(*b);
    if (!*a) return 0;
  }
}

int AUDX_strnicmp(const char* a, const char* b, int n) {
  for (int i = 0; i < n; ++i) {
    int ca = lowerAscii(signedByte(a[i])), cb = lowerAscii(signedByte(b[i]));
    if (ca != cb) return ca - cb;
    if (!ca) break;
  }
  return 0;
}

int AUDX_stricmp(const char* a, const char* b) {
  for (;; ++a, ++b) {
    int ca = lowerAscii(signedByte(*a)), cb = lowerAscii(signedByte(*b));
    if (ca != cb) return ca - cb;
    if (!ca) return 0;
  }
}

char* AUDX_strstr(const char* s, const char* t) {
  if (!*t) return const_cast<char*>(s);
  // Each start is tried afresh: searching "aaab" for "aab" fails at index 0 and succeeds at index
  // 1.
  for (; *s; ++s) {
    const char* a = s;
    const char* b = t;
    while (*a && *b && *a == *b) ++a, ++b;
    if (!*b) return const_cast<char*>(s);
  }
  return nullptr;
}

char* AUDX_strdup(const char* s) {
  int n = AUDX_strlen(s) + 1;
  char* d = static_cast<char*>(AUDX_Memory_Alloc(static_cast<unsigned int>(n)));
  if (d) AUDX_memmove(d, s, static_cast<unsigned int>(n));
  return d;
}

void* AUDX_memmove(void* dst, const void* src, unsigned int n) {
  unsigned char* d = static_cast<unsigned char*>(dst);
  const unsigned char* s = static_cast<const unsigned char*>(src);
  // When the destination lies higher, copying from the back reads each byte before it is
  // overwritten. Moving 4 bytes up by one starts with index 3.
  if (s < d) {
    while (n--) d[n] = s[n];
  } else {
    for (unsigned int i = 0; i < n; ++i) d[i] = s[i];
  }
  return dst;
}

char* AUDX_eatwhite(char* s) {
  while (*s == ' ' || *s == '\t' || *s == '\n') ++s;
  return s;
}

int AUDX_strlenW(const short* s) {
  int n = 0;
  while (s[n]) ++n;
  return n;
}

short* AUDX_strncpyW(short* dst, const short* src, int n) {
  for (int i = 0; i < n; ++i) {
    dst[i] = src[i];
    if (!src[i]) break;
  }
  return dst;
}

char* AUDX_wtoa(short* s) {
  if (!s) return nullptr;
  char* out = reinterpret_cast<char*>(s);
  int i = 0;
  // Narrowing in place works because byte i is written after unit i was read, and later units lie
  // further on. Unit 0x0141 becomes 0x41, 'A'.
  for (; (s[i] & 0xFF) != 0; ++i) out[i] = static_cast<char>(s[i] & 0xFF);
  out[i] = 0;
  return out;
}

int AUDX_strnicmpW(const short* a, const short* b, int n) {
  for (int i = 0; i < n; ++i) {
    // Units are signed, so those from 0x8000 up compare as negative.
    int ca = lowerAscii(a[i]), cb = lowerAscii(b[i]);
    if (ca != cb) return ca - cb;
    if (!ca) break;
  }
  return 0;
}
