// Shared fixture of the archive tests: a scratch working directory with a
// fresh names table, archives written there through the engine's own writer,
// and the error log captured so refusals can be checked by their text.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/archive/hxzFile.h"
#include "platform/archive/hxzWriter.h"
#include "platform/file/FileFixture.h"
#include "platform/log/logClient_Capture.h"
#include "platform/log/logServer.h"

struct TestEntry {
  std::string name;
  std::string bytes;
  hxzWriter::e_Storage storage = hxzWriter::STORE_PLAIN;
};

class ArchiveTest : public FileTest {
protected:
  void SetUp() override {
    FileTest::SetUp();
    m_oldLevel = logServer::s_getLogLevel();
    logServer::s_setLogLevel(logServer::LEVEL_ERROR);
  }
  void TearDown() override {
    File::setLanguage(hxLang::NONE);
    File::shutdown();  // also stops the cache thread
    File::_cacheThreadStarter = m_starter;
    logServer::s_setLogLevel(m_oldLevel);
    FileTest::TearDown();
  }

  // Writes an archive at rel (relative to the scratch folder) through hxzWriter.
  void writeArchive(const std::string& rel, const std::vector<TestEntry>& entries,
                    hxzWriter::e_Damage damage = hxzWriter::DAMAGE_NONE) {
    hxzWriter w;
    for (const TestEntry& e : entries) ASSERT_TRUE(w.addEntry(e.name.c_str(), e.bytes.data(), e.bytes.size(), e.storage));
    writeFile(rel, "");  // creates the folders
    ASSERT_TRUE(w.write(rel.c_str(), damage)) << rel;
  }

  // The whole content of a name as File::open serves it, "<null>" when it does not open.
  static std::string readName(const char* name, bool whole = true, const char* mode = "rb") {
    HX_FILE_REF ref = File::registerFilename(name, true);
    HX_FILE* f = File::open(ref, mode, whole);
    if (!f) return "<null>";
    std::string out(File::length(f), '\0');
    unsigned long n = out.empty() ? 0 : File::read(out.data(), 1, out.size(), f);
    out.resize(n);
    File::close(f);
    return out;
  }

  // The kind of file opening a name yields, -1 when it does not open.
  static int kindOf(const char* name, bool whole) {
    HX_FILE* f = File::open(File::registerFilename(name, true), "rb", whole);
    int kind = f ? int(f->kind) : -1;
    File::close(f);
    return kind;
  }

  // True when some loaded archive holds the name.
  static bool inArchive(const char* name) {
    File::Node* node = File::_getFileNode(File::registerFilename(name, true));
    return node && node->archives;
  }

  // Starts the cache thread and waits (briefly polling) until it reports completion.
  static bool cacheAndWait() {
    if (File::startCacheArchives() != 0) return File::isCacheArchivesComplete();
    for (int i = 0; i < 400; ++i) {
      if (File::isCacheArchivesComplete()) return true;
      usleep(5000);
    }
    return false;
  }

  logClient_Capture m_log;
  int m_oldLevel = 0;
  File::ThreadStarter m_starter = File::_cacheThreadStarter;
};
