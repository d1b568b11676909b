// Parsing and formatting of UTF-8 source tables.
#include "platform/strings/StrSource.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "platform/memory/MemoryManager.h"
#include "platform/strings/StrTableWriter.h"

namespace {

// Turns source lines into writer entries and entries back into lines. StrSource::parse cuts each
// line at its first raw tab, has readField decode both halves into reused UTF-16 buffers, shows
// the pair to the optional check and adds it to the writer; the first failure ends the run with a
// message. StrSource::format goes the other way through formatField and an output that counts
// bytes. Both directions must agree: what the parser treats specially, formatField has to escape.
void setError(char* error, unsigned long size, const char* format, ...) __attribute__((format(printf, 3, 4)));
void setError(char* error, unsigned long size, const char* format, ...) {
  // Without an error buffer the false result is the only sign of a failure.
  if (!error || !size) return;
  va_list args;
  va_start(args, format);
  vsnprintf(error, size, format, args);
  va_end(args);
  error[size - 1] = 0;
}

int hexValue(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Decodes one UTF-8 sequence strictly. Answers the byte count (0: invalid)
// and the code point.
unsigned decodeStrict(const unsigned char* p, unsigned long avail, uint32_t* cp) {
  const unsigned char c = p[0];
  if (c < 0x80) {
    *cp = c;
    return 1;
  }
  unsigned len;
  uint32_t v, min;
  // min is the smallest code point that needs this length: C0 80 gives v = 0, below 0x80, and is
  // refused as overlong. A continuation byte in the lead position matches no case.
  if ((c & 0xE0) == 0xC0) { len = 2; v = c & 0x1F; min = 0x80; }
  else if ((c & 0xF0) == 0xE0) { len = 3; v = c & 0x0F; min = 0x800; }
  else if ((c & 0xF8) == 0xF0) { len = 4; v = c & 0x07; min = 0x10000; }
  else return 0;
  // Tested before the following bytes are read, so a sequence cut off by the end of the field is
  // not read past it.
  if (avail < len) return 0;
  for (unsigned k = 1; k < len; ++k) {
    if ((p[k] & 0xC0) != 0x80) return 0;
    v = (v << 6) | (p[k] & 0x3F);
  }
  if (v < min || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) return 0;
  *cp = v;
  return len;
}

// Growable unit buffer of one field.
struct Units {
  uint16_t* data = nullptr;
  unsigned long size = 0;
  unsigned long capacity = 0;
  ~Units() { MemoryManager::Free(MEM_TEMP, data); }
  bool push(uint16_t u) {
    // Leaves room for the unit and its terminator: at size 255 of 256 the buffer grows to 512
    // units, 1024 bytes. When Resize fails, size and capacity stay as they were.
    if (size + 1 >= capacity) {
      const unsigned long cap = capacity ? capacity * 2 : 256;
      void* p = MemoryManager::Resize(MEM_TEMP, data, cap * 2);
      if (!p) return false;
      data = static_cast<uint16_t*>(p);
      capacity = cap;
    }
    data[size++] = u;
    data[size] = 0;
    return true;
  }
  // Keeps the memory, so the next line's field can reuse it.
  void reset() {
    size = 0;
    if (data) data[0] = 0;
  }
  // Gives a terminated text even before the first push. The pointer holds until the next push,
  // which may move the buffer.
  const uint16_t* text() {
    static const uint16_t kEmpty[1] = {0};
    return data ? data : kEmpty;
  }
};

// Reads the field bytes [begin, end) of a line into out; false with error.
bool readField(const unsigned char* line, unsigned long begin, unsigned long end, unsigned lineNo,
               const char* what, Units& out, char* error, unsigned long errorSize) {
  out.reset();
  unsigned long i = begin;
  while (i < end) {
    const unsigned char c = line[i];
    // Counted in bytes from 1 at the start of the line, so a column in the text includes the key
    // and the tab.
    const unsigned long column = i + 1;
    if (c == 0) {
      setError(error, errorSize, "line %u, column %lu: NUL byte in the %s", lineNo, column, what);
      return false;
    }
    if (c == '\\') {
      if (i + 1 >= end) {
        setError(error, errorSize, "line %u, column %lu: incomplete escape at the end of the %s", lineNo, column,
                 what);
        return false;
      }
      const unsigned char e = line[i + 1];
      uint16_t u = 0;
      unsigned long used = 2;
      switch (e) {
        case 't': u = '\t'; break;
        case 'n': u = '\n'; break;
        case 'r': u = '\r'; break;
        case '\\': u = '\\'; break;
        case '#': u = '#'; break;
        case 'u': {
          // The escape takes six bytes, backslash and u included, and must lie wholly inside the
          // field.
          if (i + 6 > end) {
            setError(error, errorSize, "line %u, column %lu: \\u needs four hex digits", lineNo, column);
            return false;
          }
          uint32_t v = 0;
          for (int k = 0; k < 4; ++k) {
            const int h = hexValue(line[i + 2 + k]);
            if (h < 0) {
              setError(error, errorSize, "line %u, column %lu: \\u needs four hex digits", lineNo, column);
              return false;
            }
            v = (v << 4) | static_cast<uint32_t>(h);
          }
          if (v == 0) {
            setError(error, errorSize, "line %u, column %lu: \\u0000 is not allowed (it ends a string)", lineNo,
                     column);
            return false;
          }
          // Stored as a bare unit, so a lone surrogate passes here, while decodeStrict refuses one
          // written as raw UTF-8.
          u = static_cast<uint16_t>(v);
          used = 6;
          break;
        }
        default:
          setError(error, errorSize, "line %u, column %lu: unknown escape '\\%c'", lineNo, column,
                   e >= 0x20 && e < 0x7F ? static_cast<char>(e) : '?');
          return false;
      }
      if (!out.push(u)) {
        setError(error, errorSize, "line %u: out of memory", lineNo);
        return false;
      }
      i += used;
      continue;
    }
    uint32_t cp = 0;
    const unsigned n = decodeStrict(line + i, end - i, &cp);
    if (n == 0) {
      setError(error, errorSize, "line %u, column %lu: invalid UTF-8 in the %s", lineNo, column, what);
      return false;
    }
    bool ok;
    if (cp >= 0x10000) {
      // U+1F600 leaves 0xF600: the upper bits 0x3D give 0xD83D and the lower ten bits 0x200 give
      // 0xDE00.
      cp -= 0x10000;
      ok = out.push(static_cast<uint16_t>(0xD800 | (cp >> 10))) && out.push(static_cast<uint16_t>(0xDC00 | (cp & 0x3FF)));
    } else {
      ok = out.push(static_cast<uint16_t>(cp));
    }
    if (!ok) {
      setError(error, errorSize, "line %u: out of memory", lineNo);
      return false;
    }
    i += n;
  }
  return true;
}

// Appends to a bounded output, counting every byte.
struct Out {
  char* buffer;
  unsigned long size;
  unsigned long length = 0;
  void put(char c) {
    // One byte stays reserved for the terminator: with size 4, "abcdef" stores "abc" while length
    // still reaches 6.
    if (buffer && length + 1 < size) buffer[length] = c;
    ++length;
  }
  void put(const char* s) {
    while (*s) put(*s++);
  }
};

void formatField(Out& out, const uint16_t* s, bool isKey) {
  static const char kHex[] = "0123456789ABCDEF";
  for (unsigned long i = 0; s && s[i]; ++i) {
    const uint16_t c = s[i];
    if (c == '\t') { out.put("\\t"); continue; }
    if (c == '\n') { out.put("\\n"); continue; }
    if (c == '\r') { out.put("\\r"); continue; }
    if (c == '\\') { out.put("\\\\"); continue; }
    // Only a # that opens a line marks a comment, so it needs the escape just at the start of a
    // key.
    if (c == '#' && isKey && i == 0) { out.put("\\#"); continue; }
    uint32_t cp = c;
    // s[i] is not 0 here, so s[i + 1] is at worst the terminator, which fails the low-surrogate
    // test.
    if (c >= 0xD800 && c <= 0xDBFF && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
      cp = 0x10000 + ((static_cast<uint32_t>(c) - 0xD800) << 10) + (s[i + 1] - 0xDC00);
      ++i;
    } else if (c < 0x20 || c == 0x7F || (c >= 0xD800 && c <= 0xDFFF) || (c == 0xFEFF && isKey && i == 0)) {
      // A raw U+FEFF opening a key would read back as the byte-order mark.
      out.put("\\u");
      // Writes four digits from the highest nibble down: 0x7F becomes 007F.
      for (int k = 3; k >= 0; --k) out.put(kHex[(c >> (4 * k)) & 0xF]);
      continue;
    }
    if (cp < 0x80) {
      out.put(static_cast<char>(cp));
    } else if (cp < 0x800) {
      out.put(static_cast<char>(0xC0 | (cp >> 6)));
      out.put(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
      out.put(static_cast<char>(0xE0 | (cp >> 12)));
      out.put(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.put(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
      out.put(static_cast<char>(0xF0 | (cp >> 18)));
      out.put(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
      out.put(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.put(static_cast<char>(0x80 | (cp & 0x3F)));
    }
  }
}

}  // namespace

bool StrSource::parse(const unsigned char* data, unsigned long size, StrTableWriter& out, char* error,
                      unsigned long errorSize, EntryCheck check, void* context) {
  if (error && errorSize) error[0] = 0;
  if (!data && size) {
    setError(error, errorSize, "no data");
    return false;
  }
  unsigned long at = 0;
  if (size >= 3 && data[0] == 0xEF && data[1] == 0xBB && data[2] == 0xBF) at = 3;
  // Declared outside the loop so that one pair of buffers serves the whole source.
  Units key, text;
  unsigned lineNo = 0;
  while (at < size) {
    ++lineNo;
    const unsigned char* line = data + at;
    unsigned long length = 0;
    while (at + length < size && line[length] != '\n') ++length;
    // Must run before the CR is dropped: for a, tab, b, CR, LF it moves on by 5, and only then
    // does length fall from 4 to 3.
    at += length + (at + length < size ? 1 : 0);
    if (length && line[length - 1] == '\r') --length;
    // Looks at the raw byte, so a key starting with an escaped # is not skipped. Skipped lines
    // still count in lineNo.
    if (length == 0 || line[0] == '#') continue;

    unsigned long tab = 0;
    while (tab < length && line[tab] != '\t') ++tab;
    if (tab == length) {
      setError(error, errorSize, "line %u: missing tab between key and text", lineNo);
      return false;
    }
    // Testing the raw bytes is enough, since each accepted escape or sequence yields at least one
    // unit.
    if (tab == 0) {
      setError(error, errorSize, "line %u: empty key", lineNo);
      return false;
    }
    if (!readField(line, 0, tab, lineNo, "key", key, error, errorSize)) return false;
    if (!readField(line, tab + 1, length, lineNo, "text", text, error, errorSize)) return false;
    if (check && !check(context, key.text(), text.text(), lineNo, error, errorSize)) return false;
    if (!out.add(key.text(), text.text())) {
      setError(error, errorSize, "line %u: the table cannot hold this entry", lineNo);
      return false;
    }
  }
  return true;
}

unsigned long StrSource::format(const uint16_t* key, const uint16_t* text, char* buffer, unsigned long size) {
  Out out{buffer, size};
  formatField(out, key, true);
  out.put('\t');
  formatField(out, text, false);
  out.put('\n');
  // The terminator goes after the text or, when it was cut, into the last byte. A result of size
  // or more tells the caller that it was cut.
  if (buffer && size) buffer[out.length < size ? out.length : size - 1] = 0;
  return out.length;
}
