// Data-file conversion and validation over the document's own readers and writers.
#include "platform/serial/gvConvert.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "platform/asset/AssetFactory.h"
#include "platform/file/File.h"
#include "platform/gv/gvFile.h"
#include "platform/log/logServer.h"

namespace {

// The array is 16 bytes long with its NUL, but isBinary compares just the 15 visible characters.
const char kMagic[] = "HX_GVF_BIN_0001";

// Reads a whole file with stdio; null when it cannot (caller frees, category 1).
unsigned char* readAll(const char* path, size_t* size) {
  FILE* f = std::fopen(path, "rb");
  if (!f) return nullptr;
  unsigned char* data = nullptr;
  size_t n = 0, cap = 0;
  for (;;) {
    if (n == cap) {
      // The capacity starts at 65536 and doubles, with one byte more allocated for the closing
      // NUL. A file of 70000 bytes fills the first block, then reads 4464 more into one of 131072.
      // Since n and cap both start at 0, even an empty file gets a buffer, so null means failure
      // and not emptiness.
      cap = cap ? cap * 2 : 65536;
      void* p = MemoryManager::Resize(MEM_TEMP, data, cap + 1);
      if (!p) {
        MemoryManager::Free(MEM_TEMP, data);
        std::fclose(f);
        return nullptr;
      }
      data = static_cast<unsigned char*>(p);
    }
    const size_t got = std::fread(data + n, 1, cap - n, f);
    n += got;
    // Zero bytes can mean the end or an error, as the buffer has room at this point. The ferror
    // call after the loop tells them apart and has to come before fclose.
    if (got == 0) break;
  }
  const bool bad = std::ferror(f) != 0;
  std::fclose(f);
  if (bad) {
    MemoryManager::Free(MEM_TEMP, data);
    return nullptr;
  }
  // The NUL lies past the reported size, in the extra byte allocated above.
  data[n] = 0;
  *size = n;
  return data;
}

bool writeAll(const char* path, const unsigned char* data, size_t size) {
  FILE* f = std::fopen(path, "wb");
  if (!f) return false;
  const bool ok = std::fwrite(data, 1, size, f) == size;
  // fclose stands first so that the file is closed even after a short write. Its result counts
  // too, because buffered bytes may fail to reach the disk only then.
  return std::fclose(f) == 0 && ok;
}

// A document of path read through a private factory, so its messages name
// the file and lines; the caller releases ref and deletes the factory.
struct Loaded {
  // Declared before ref, and released from in the destructor body, so the factory is still alive
  // when the reference goes back. doc points to the asset behind ref and must not be used after
  // this object is gone.
  AssetFactory factory{"gvConvert", 1};
  AssetRef ref;
  gvFile* doc = nullptr;
  bool ok = false;
  bool binary = false;

  ~Loaded() {
    if (!ref.isEmpty()) factory.release(&ref);
  }

  bool load(const char* path) {
    size_t size = 0;
    unsigned char* data = readAll(path, &size);
    if (!data) {
      TW_LOG_ERROR("^Y%s^^: cannot be read.\f", path);
      return false;
    }
    binary = gvConvert::isBinary(data, size);
    const HX_FILE_REF file = File::registerFilename(path, false);
    if (!File::valid(file) || !factory.create(new gvFile::Info(file), &ref) || !ref.getAsset()) {
      MemoryManager::Free(MEM_TEMP, data);
      TW_LOG_ERROR("^Y%s^^: no document could be made.\f", path);
      return false;
    }
    doc = static_cast<gvFile*>(ref.getAsset());
    // The parser may log errors and still return true, so the error count before and after decides
    // as well. Any error logged in between makes the load fail.
    const int errorsBefore = logServer::s_logCount(logServer::LOG_ERROR);
    ok = size > 0 && doc->load(data, size) && logServer::s_logCount(logServer::LOG_ERROR) == errorsBefore;
    if (size == 0) TW_LOG_ERROR("^Y%s^^: the file is empty.\f", path);
    // This works on the raw text because a one-element list can no longer be told from a single
    // value once read. It runs even when the document had errors, and must come before the buffer
    // is freed.
    if (!binary) gvConvert::warnSingleLists(reinterpret_cast<const char*>(data), size, path);
    MemoryManager::Free(MEM_TEMP, data);
    return ok;
  }
};

// "a.b[name]" path of a group for messages.
void groupPath(const gvGroup* g, char* out, size_t size) {
  // Collects the groups from the innermost outwards, leaving out the root, and the second loop
  // prints them in reverse. A group b named x inside a gives "a/b(x)". Beyond 64 levels the
  // outermost groups are dropped.
  const gvGroup* chain[64];
  int n = 0;
  for (; g && g->parent && n < 64; g = g->parent) chain[n++] = g;
  size_t o = 0;
  out[0] = 0;
  for (int i = n - 1; i >= 0 && o + 1 < size; --i) {
    const char* t = gvFile::GetIdentifierValue(chain[i]->type);
    const char* nm = gvFile::GetIdentifierValue(chain[i]->name);
    const int w = nm ? snprintf(out + o, size - o, "%s%s(%s)", o ? "/" : "", t ? t : "?", nm)
                     : snprintf(out + o, size - o, "%s%s", o ? "/" : "", t ? t : "?");
    if (w < 0) break;
    // snprintf returns the length it wanted, not what fitted, so o may pass size. With size 512, o
    // 500 and w 20 it becomes 520, and the loop test ends the path there, cut short but
    // terminated.
    o += static_cast<size_t>(w);
  }
  if (o == 0) snprintf(out, size, "<root>");
}

// Whether the float survives "%f" with six decimals and a read back.
bool floatExact(float f) {
  if (!std::isfinite(f)) return false;
  char buf[64];
  // The largest float has 39 digits before the point, so with sign, point and six decimals 47
  // characters are enough. 0.5 becomes "0.500000" and returns equal; 0.0000001 becomes "0.000000",
  // reads back as 0 and is reported as inexact.
  const std::to_chars_result r = std::to_chars(buf, buf + sizeof(buf), static_cast<double>(f), std::chars_format::fixed, 6);
  if (r.ec != std::errc()) return false;
  float back = 0.0f;
  const std::from_chars_result p = std::from_chars(buf, r.ptr, back, std::chars_format::fixed);
  return p.ec == std::errc() && back == f;
}

// Returns 1 when a warning was logged and 0 otherwise, so that warnInexact can add the results up.
int warnValue(const gvValue* v, const gvGroup* g, const char* path) {
  const char* name = gvFile::GetIdentifierValue(v->name);
  char where[512];
  const Value& val = v->value;
  const e_ValueType t = val.type.type;
  const unsigned count = val.type.getCount();
  const char* problem = nullptr;
  switch (t) {
    case VAL_INT8: case VAL_UINT8: case VAL_UINT16:
      problem = "reads back as a 32-bit integer";
      break;
    case VAL_FLOAT32: {
      const unsigned n = count > 1 ? count : 1;
      const unsigned char* base =
          count > 1 ? val.data.data.bytes : reinterpret_cast<const unsigned char*>(&val.data.data);
      // Two or more floats sit in separate storage, a single one in the data word itself; base
      // covers both. An array without storage is skipped, and the first inexact element is enough
      // for the one warning.
      for (unsigned i = 0; base && i < n; ++i) {
        float f;
        memcpy(&f, base + static_cast<size_t>(i) * 4, 4);
        if (!floatExact(f)) {
          problem = "holds a float that \"%f\" does not write exactly";
          break;
        }
      }
      break;
    }
    case VAL_STRING: case VAL_UTF16:
      if (count > 1) problem = "is a text list, which the text form cannot hold";
      break;
    case VAL_BUFFER: case VAL_VALUE: case VAL_OBJECT: case VAL_UNKNOWN:
      // An unknown type with count 0 or 1 passes without a warning; with a larger count it is
      // reported like the others.
      if (!(t == VAL_UNKNOWN && count <= 1)) problem = "has a type the text form cannot hold";
      break;
    default:
      break;
  }
  if (!problem) return 0;
  groupPath(g, where, sizeof(where));
  TW_LOG_WARNING("^Y%s^^: value '^B%s^^' in %s %s.\f", path, name ? name : "?", where, problem);
  return 1;
}

}  // namespace

bool gvConvert::isBinary(const unsigned char* data, size_t size) {
  return data && size >= 15 && memcmp(data, kMagic, 15) == 0;
}

int gvConvert::warnInexact(const gvGroup* root, const char* path) {
  int warnings = 0;
  // Iterative pre-order walk: depth costs no stack.
  const gvGroup* g = root;
  // For a root with children A and B, where A holds A1, the order is root, A, A1, B.
  while (g) {
    for (const gvValue* v = g->firstValue; v; v = v->next) warnings += warnValue(v, g, path);
    if (g->firstChild) {
      g = g->firstChild;
      continue;
    }
    while (g && g != root && !g->next) g = g->parent;
    // The climb above stops at a group with a next sibling or at root. Reaching root ends the
    // walk, so siblings of root are not visited when it is part of a larger tree.
    g = (g && g != root) ? g->next : nullptr;
  }
  return warnings;
}

int gvConvert::warnSingleLists(const char* text, size_t size, const char* path) {
  int warnings = 0;
  unsigned line = 1;
  for (size_t i = 0; i < size; ++i) {
    const char c = text[i];
    if (c == '\n') {
      ++line;
    } else if (c == '/' && i + 1 < size && text[i + 1] == '/') {
      while (i < size && text[i] != '\n') ++i;
      // Steps back so that the loop's own increment lands on the newline, which is then counted by
      // the first branch.
      --i;
    } else if (c == '"') {
      // Brackets and slashes inside quotes must not count as syntax. A backslash skips the
      // character after it, so an escaped quote does not end the text; an unclosed text ends at
      // its line.
      for (++i; i < size && text[i] != '"' && text[i] != '\n'; ++i)
        if (text[i] == '\\') ++i;
      if (i < size && text[i] == '\n') ++line;
    } else if (c == '[') {
      // Keeps the line of the opening bracket for the message, since the scan below advances line
      // through a list that spans several.
      const unsigned at = line;
      bool element = false, comma = false;
      size_t j = i + 1;
      for (; j < size && text[j] != ']' && text[j] != '[' && text[j] != ';' && text[j] != '{' && text[j] != '}'; ++j) {
        if (text[j] == ',') comma = true;
        else if (text[j] == '\n') ++line;
        else if (text[j] != ' ' && text[j] != '\t' && text[j] != '\r') element = true;
      }
      // "[ 5 ]" is reported. "[ ]" has no element, "[ 1, 2 ]" has a comma, and a list broken off
      // by another bracket, a brace or a semicolon does not end in "]", so none of these are.
      if (j < size && text[j] == ']' && element && !comma) {
        TW_LOG_WARNING("^Y%s[%u]^^: a one-element list reads back as a single value.\f", path, at);
        ++warnings;
      }
      i = j < size ? j : size;
      if (i < size && text[i] == '\n') ++line;
    }
  }
  return warnings;
}

bool gvConvert::convert(const char* inPath, const char* outPath, e_Form form) {
  if (!inPath || !outPath) return false;
  Loaded in;
  // Returning here leaves the output path untouched, because the file is opened only in writeAll
  // at the end.
  if (!in.load(inPath)) {
    TW_LOG_ERROR("^Y%s^^: not converted, the input has errors.\f", inPath);
    return false;
  }
  const bool binary = form == FORM_OTHER ? !in.binary : form == FORM_BINARY;
  // Needed only for text output, and done before saving, so the warnings appear even if the save
  // then fails.
  if (!binary) warnInexact(in.doc->getRoot(), inPath);
  unsigned char* out = nullptr;
  unsigned long size = 0;
  if (!in.doc->save(binary, &out, &size, MEM_TEMP)) {
    TW_LOG_ERROR("^Y%s^^: the %s form cannot be written.\f", inPath, binary ? "binary" : "text");
    MemoryManager::Free(MEM_TEMP, out);
    return false;
  }
  // Text comes with a terminating NUL that the file does not carry.
  const size_t bytes = (!binary && size > 0) ? size - 1 : size;
  // The size test above keeps an empty result from wrapping below zero; a text save of 101 bytes
  // writes 100.
  const bool ok = writeAll(outPath, out, bytes);
  MemoryManager::Free(MEM_TEMP, out);
  if (!ok) TW_LOG_ERROR("^Y%s^^: cannot be written.\f", outPath);
  return ok;
}

bool gvConvert::validate(const char* path) {
  if (!path) return false;
  Loaded in;
  const bool ok = in.load(path);
  // doc is set before parsing, so a binary file with errors still gets its warnings, while an
  // unreadable one leaves it null. Text files had their list warnings inside load. Warnings do not
  // change the result.
  if (in.doc && in.binary) warnInexact(in.doc->getRoot(), path);
  return ok;
}
