// Shared test helpers of the data-file tests: a scratch working folder with
// the file layer and the identifier table up, a log capture, and tree lookups.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <mutex>
#include <string>

#include "platform/file/File.h"
#include "platform/gv/gvFile.h"
#include "platform/log/logClient.h"
#include "platform/reflect/Namespace.h"
#include "support/LogCapture.h"
#include "support/TestEnv.h"

namespace gvtest {

using LogCapture = twtest::LogCapture;

// Fixture: fresh scratch folder as working directory, file names table and
// process-wide identifier table ready, classes set up once.
class GvTest : public ::testing::Test {
protected:
  void SetUp() override {
    static std::once_flag once;
    std::call_once(once, [] { Namespace::initialize(); });
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof(cwd)), nullptr);
    m_oldCwd = cwd;
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    m_dir = twtest::freshDir(std::string("gv_") + info->test_suite_name() + "_" + info->name());
    ASSERT_EQ(chdir(m_dir.c_str()), 0);
    ASSERT_TRUE(File::initialize(false));
    ASSERT_TRUE(gvFile::Initialize());
  }
  void TearDown() override {
    File::shutdown();
    ASSERT_EQ(chdir(m_oldCwd.c_str()), 0);
  }

  void writeFile(const std::string& rel, const std::string& bytes) {
    std::filesystem::path p = std::filesystem::path(m_dir) / rel;
    if (p.has_parent_path()) std::filesystem::create_directories(p.parent_path());
    FILE* f = std::fopen(p.c_str(), "wb");
    ASSERT_NE(f, nullptr) << p;
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
  std::string readFile(const std::string& rel) {
    std::string out;
    FILE* f = std::fopen((std::filesystem::path(m_dir) / rel).c_str(), "rb");
    if (!f) return out;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof(buf), f)) > 0) out.append(buf, n);
    std::fclose(f);
    return out;
  }

  // Absolute path of a checked-in fixture (the test runs in its scratch folder).
  std::string fixture(const std::string& rel) const {
    std::filesystem::path base(twtest::fixturesDir());
    if (base.is_relative()) base = std::filesystem::path(m_oldCwd) / base;
    return (base / rel).string();
  }

  std::string m_oldCwd;
  std::string m_dir;
};

// Loads text (or a binary image) from a std::string.
inline bool loadText(gvFile& doc, const std::string& text) {
  std::string copy = text;
  copy.push_back('\0');
  return doc.load(reinterpret_cast<const unsigned char*>(copy.data()), copy.size());
}
inline bool loadBinary(gvFile& doc, const std::string& image) {
  return doc.load(reinterpret_cast<const unsigned char*>(image.data()), image.size());
}
inline std::string saveText(gvFile& doc, bool* ok = nullptr) {
  unsigned char* out = nullptr;
  unsigned long size = 0;
  const bool r = doc.save(false, &out, &size, MEM_TEMP);
  if (ok) *ok = r;
  std::string s = r && size ? std::string(reinterpret_cast<char*>(out), size - 1) : std::string();
  MemoryManager::Free(MEM_TEMP, out);
  return s;
}
inline std::string saveBinary(gvFile& doc, bool* ok = nullptr) {
  unsigned char* out = nullptr;
  unsigned long size = 0;
  const bool r = doc.save(true, &out, &size, MEM_TEMP);
  if (ok) *ok = r;
  std::string s = r ? std::string(reinterpret_cast<char*>(out), size) : std::string();
  MemoryManager::Free(MEM_TEMP, out);
  return s;
}

inline const char* text(Identifier id) { return gvFile::GetIdentifierValue(id); }

inline gvValue* findValue(gvFile& doc, gvGroup* g, const char* name) {
  Identifier id;
  gvFile::GetIdentifier(id, name);
  return doc._findValue(g, id);
}
inline gvGroup* findGroup(gvFile& doc, gvGroup* parent, const char* type, const char* name = nullptr) {
  Identifier t, n = kIdentifierNone;
  gvFile::GetIdentifier(t, type);
  if (name) gvFile::GetIdentifier(n, name);
  return doc._findGroup(parent, t, n);
}
inline int countValues(const gvGroup* g) {
  int n = 0;
  for (const gvValue* v = g->firstValue; v; v = v->next) ++n;
  return n;
}
inline int countChildren(const gvGroup* g) {
  int n = 0;
  for (const gvGroup* c = g->firstChild; c; c = c->next) ++n;
  return n;
}

// Deep comparison of two trees: names, spellings, types, counts and data
// (floats exactly unless `floatTolerance` is given).
bool treesEqual(const gvGroup* a, const gvGroup* b, std::string* why, float floatTolerance = 0.0f);

// A test's UTF-16 text as the string tables' 16-bit units.
inline const uint16_t* units16(const std::u16string& s) { return reinterpret_cast<const uint16_t*>(s.c_str()); }

}  // namespace gvtest
