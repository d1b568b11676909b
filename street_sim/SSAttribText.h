// What the street simulation's attribute text files share: a reader over
// one open file that counts lines and converts their leading decimal
// numbers, logging one line that names the file and line of a fault, and
// the asset creation every attribute description runs (open the whole
// file, read it into a new attribute, destroy that attribute on failure).
#pragma once

#include <string>

#include "platform/asset/Asset.h"
#include "platform/file/File.h"

class SSAttribText {
public:
  // source names the file in log lines (-1: unnamed).
  SSAttribText(HX_FILE* file, HX_FILE_REF source, const char* reader)
      : m_file(file), m_source(source), m_reader(reader) {}

  // The next line (SSStrtSimLayer::GetTextLine); false at the end of the
  // file, after logging "missing" for what was expected there.
  bool Next(const char* what);
  // Converts up to n leading numbers of the current line ("%d %d ...":
  // blanks skipped, a sign allowed, the rest of the line ignored); answers
  // how many converted. Values beyond 32 bits are clamped.
  int Scan(int* values, int n) const;
  // Next line holding at least n numbers; false (logged) otherwise.
  bool NextInts(int* values, int n, const char* what);
  // Logs "<reader>: '<file>' line <n>: <why>" once per reader.
  bool Fail(const char* why);
  int Line() const { return m_line; }
  const std::string& Text() const { return m_text; }

  // Counts are refused above this (and below the reader's own minimum).
  static constexpr int kMaxCount = 4096;

private:
  HX_FILE* m_file;
  HX_FILE_REF m_source;
  const char* m_reader;
  std::string m_text;
  int m_line = 0;
  bool m_failed = false;
};

// The asset creation of an attribute class A (an Object with an Asset
// base, a SerialRead(HX_FILE*, HX_FILE_REF) and a PostLoad()): null when the file does
// not open or the reading or post-load step fails.
template <class A>
Asset* SSAllocateAttrib(HX_FILE_REF file) {
  HX_FILE* f = File::open(file, "rb", true);
  if (!f) return nullptr;
  A* attrib = new A;
  const bool ok = attrib->SerialRead(f, file) && attrib->PostLoad();
  File::close(f);
  if (!ok) {
    attrib->destroy();
    return nullptr;
  }
  return attrib;
}

// The nested asset description of attribute class A: one "File" value.
#define SS_ATTRIB_INFO(A)                                 \
  class Info : public AssetInfo {                         \
    HX_CLASS(Info)                                        \
    HX_MEMORY_CATEGORY(MEM_OBJECT)                        \
  public:                                                 \
    Info() {}                                             \
    Asset* _allocate() override { return SSAllocateAttrib<A>(m_file); } \
    void _release(Asset* asset) override;                 \
    const Class* _getAssetClass() const override { return &A::s_typeInfo; } \
    HX_FILE_REF m_file = -1; /* "File" */                 \
  };

// Registration and release of A::Info (in A's .cpp).
#define SS_ATTRIB_INFO_IMPL(A)                                                                  \
  void A::Info::_release(Asset* asset) {                                                        \
    if (A* a = dynamic_cast<A*>(asset)) a->destroy();                                           \
  }                                                                                             \
  HX_CLASS_IMPL_EX(A::Info, "Info", &A::s_typeInfo, &AssetInfo::s_typeInfo, HX_ALLOC, 4) {      \
    REG_FILE("File", m_file);                                                                   \
  }
