// The archive list: precedence of later archives, the language archive and
// folder, the cache thread and its completion, and per-thread files.
// Thread-checked: a case here starts a thread (see tw_test in cmake/Tarnwick.cmake).
#include <dirent.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <thread>

#include "ArchiveFixture.h"
#include "platform_linux/Thread.h"

namespace {

using FileArchive = ArchiveTest;

int openDescriptors() {
  int n = 0;
  if (DIR* d = opendir("/proc/self/fd")) {
    while (readdir(d)) ++n;
    closedir(d);
  }
  return n;
}

TEST_F(FileArchive, LaterArchiveHidesEarlierUntilUnloaded) {
  writeArchive("first.hxz", {{"data/a.txt", "first a"}, {"data/only1.txt", "one"}});
  writeArchive("second.hxz", {{"DATA/A.TXT", "second a", hxzWriter::STORE_ZLIB}});
  writeFile("data/a.txt", "disk a");
  ASSERT_TRUE(File::_loadArchiveFile("first.hxz"));
  ASSERT_TRUE(File::_loadArchiveFile("second.hxz"));
  EXPECT_EQ(readName("data/a.txt"), "second a");
  EXPECT_EQ(readName("data/only1.txt"), "one");

  File::_unloadArchiveFile("SECOND.HXZ");
  EXPECT_EQ(File::_findArchive("second.hxz"), nullptr);
  EXPECT_EQ(readName("data/a.txt"), "first a");
  File::_unloadArchiveFile("first.hxz");
  EXPECT_EQ(readName("data/a.txt"), "disk a");
  EXPECT_EQ(readName("data/only1.txt"), "<null>");
  File::_unloadArchiveFile("never-loaded.hxz");  // nothing happens
}

// The bundle's archives load in name order, so the later name wins whatever
// the file system lists first; a damaged one fails the whole call but not the others.
TEST_F(FileArchive, InitArchivesLoadsTheWorkingDirectory) {
  writeArchive("b.hxz", {{"data/x.txt", "from b"}});
  writeArchive("a.HXZ", {{"data/x.txt", "from a"}, {"data/y.txt", "y"}});
  writeArchive("c.hxz", {{"data/z.txt", "z"}}, hxzWriter::DAMAGE_CHECKSUM);
  writeFile("notes.txt", "not an archive");
  EXPECT_FALSE(File::initArchives());
  EXPECT_EQ(readName("data/x.txt"), "from b");
  EXPECT_EQ(readName("data/y.txt"), "y");
  EXPECT_FALSE(inArchive("data/z.txt"));
  EXPECT_NE(m_log.text().find("Failed to load archive file: [" + path("c.hxz") + "]"), std::string::npos);

  File::termArchives();
  EXPECT_EQ(File::s_archiveHead, nullptr);
  EXPECT_FALSE(inArchive("data/x.txt"));
}

TEST_F(FileArchive, LanguageArchiveComesBeforeBundleArchives) {
  writeArchive("bundle.hxz", {{"data/t.txt", "english"}, {"data/u.txt", "bundle u"}});
  writeArchive("locale/french.hxz", {{"data/t.txt", "francais"}});
  ASSERT_TRUE(File::_loadArchiveFile("bundle.hxz"));
  EXPECT_EQ(File::getLanguage(), hxLang::NONE);

  ASSERT_TRUE(File::setLanguage(hxLang::FRENCH));
  EXPECT_EQ(File::getLanguage(), hxLang::FRENCH);
  EXPECT_NE(File::_findArchive("locale/french.hxz"), nullptr);
  EXPECT_EQ(readName("data/t.txt"), "francais");
  EXPECT_EQ(readName("data/u.txt"), "bundle u");

  // The same language again reloads it.
  ASSERT_TRUE(File::setLanguage(hxLang::FRENCH));
  EXPECT_EQ(readName("data/t.txt"), "francais");

  ASSERT_TRUE(File::setLanguage(hxLang::NONE));
  EXPECT_EQ(File::getLanguage(), hxLang::NONE);
  EXPECT_EQ(File::_findArchive("locale/french.hxz"), nullptr);
  EXPECT_EQ(readName("data/t.txt"), "english");
}

// A folder serves a language only after the archives: a name a bundle archive
// holds still comes from it, others come from the folder before the bundle folder.
TEST_F(FileArchive, LanguageFolderComesAfterArchivesBeforeDisk) {
  writeArchive("bundle.hxz", {{"data/t.txt", "archived"}});
  writeFile("locale/GERMAN/data/t.txt", "folder t");
  writeFile("locale/GERMAN/data/v.txt", "folder v");
  writeFile("data/v.txt", "disk v");
  ASSERT_TRUE(File::_loadArchiveFile("bundle.hxz"));

  ASSERT_TRUE(File::setLanguage(hxLang::GERMAN));
  EXPECT_STREQ(File::_getLanguagePath(), "locale/GERMAN");
  EXPECT_EQ(readName("data/t.txt"), "archived");
  EXPECT_EQ(readName("data/v.txt"), "folder v");

  // Neither archive nor folder: false, the previous language is gone all the same.
  EXPECT_FALSE(File::setLanguage(hxLang::ITALIAN));
  EXPECT_EQ(File::getLanguage(), hxLang::NONE);
  EXPECT_STREQ(File::_getLanguagePath(), "");
  EXPECT_EQ(readName("data/v.txt"), "disk v");
  EXPECT_FALSE(File::setLanguage(hxLang::e_Id(42)));
}

TEST_F(FileArchive, CacheCompletionAnswersTrueExactlyOnce) {
  logClient_Capture special;  // the cache lines are always delivered
  writeArchive("one.hxz", {{"data/1.txt", "1"}});
  writeArchive("two.hxz", {{"data/2.txt", "2", hxzWriter::STORE_ZLIB}});
  ASSERT_TRUE(File::_loadArchiveFile("one.hxz"));
  ASSERT_TRUE(File::_loadArchiveFile("two.hxz"));
  EXPECT_FALSE(File::isCacheArchivesComplete());  // never started

  ASSERT_TRUE(cacheAndWait());
  EXPECT_FALSE(File::isCacheArchivesComplete());
  EXPECT_NE(File::_findArchive("one.hxz")->_getCachedFile(), nullptr);
  EXPECT_NE(File::_findArchive("two.hxz")->_getCachedFile(), nullptr);
  const std::string log = special.text();
  EXPECT_NE(log.find("Cached archive file: [one.hxz] Load Time: ["), std::string::npos) << log;
  EXPECT_NE(log.find("Cached archive file: [two.hxz]"), std::string::npos) << log;
  EXPECT_NE(log.find("Total Time: ["), std::string::npos) << log;

  // A language archive loaded later is cached by the next run.
  writeArchive("locale/french.hxz", {{"data/1.txt", "un"}});
  ASSERT_TRUE(File::setLanguage(hxLang::FRENCH));
  ASSERT_TRUE(cacheAndWait());
  EXPECT_NE(File::_findArchive("locale/french.hxz")->_getCachedFile(), nullptr);
  EXPECT_EQ(kindOf("data/1.txt", false), HX_FILE_KIND_VIEW);
  EXPECT_EQ(readName("data/1.txt"), "un");
}

// While the thread runs, completion is not reported; once it ended, it is.
std::atomic<bool> s_release{false};
int (*s_body)(void*) = nullptr;
int heldBody(void* arg) {
  while (!s_release.load()) usleep(1000);
  return s_body(arg);
}

TEST_F(FileArchive, CacheCompletionWaitsForTheRunningThread) {
  writeArchive("one.hxz", {{"data/1.txt", "1"}});
  ASSERT_TRUE(File::_loadArchiveFile("one.hxz"));
  s_release = false;
  File::_cacheThreadStarter = [](Thread& thread, int (*body)(void*), void* arg) {
    s_body = body;
    return thread.start(&heldBody, arg);
  };
  ASSERT_EQ(File::startCacheArchives(), 0);
  EXPECT_EQ(File::startCacheArchives(), 0);  // already running: no second thread
  usleep(20000);
  EXPECT_FALSE(File::isCacheArchivesComplete());
  s_release = true;
  bool done = false;
  for (int i = 0; i < 400 && !done; ++i) {
    done = File::isCacheArchivesComplete();
    if (!done) usleep(5000);
  }
  EXPECT_TRUE(done);
  EXPECT_NE(File::_findArchive("one.hxz")->_getCachedFile(), nullptr);
}

// Without a thread, start-up must not wait forever: the archives are cached
// on the caller and completion is reported once.
TEST_F(FileArchive, CacheThreadThatCannotStartStillCompletes) {
  writeArchive("one.hxz", {{"data/1.txt", "1"}});
  ASSERT_TRUE(File::_loadArchiveFile("one.hxz"));
  File::_cacheThreadStarter = [](Thread&, int (*)(void*), void*) { return EAGAIN; };
  EXPECT_EQ(File::startCacheArchives(), EAGAIN);
  EXPECT_TRUE(File::isCacheArchivesComplete());
  EXPECT_FALSE(File::isCacheArchivesComplete());
  EXPECT_EQ(kindOf("data/1.txt", false), HX_FILE_KIND_VIEW);
}

// Every thread reads through a file of its own; unloading the archive closes
// the files of threads that never released them.
TEST_F(FileArchive, UnloadClosesOtherThreadsFiles) {
  writeArchive("pack.hxz", {{"data/z.txt", "zz", hxzWriter::STORE_ZLIB}});
  ASSERT_TRUE(File::_loadArchiveFile("pack.hxz"));
  const int before = openDescriptors();
  std::atomic<int> opened{0};
  for (int t = 0; t < 3; ++t) {
    std::thread([&] {
      if (readName("data/z.txt") == "zz") ++opened;  // no unregThread on purpose
    }).join();
  }
  EXPECT_EQ(opened.load(), 3);
  EXPECT_EQ(openDescriptors(), before + 3);

  // A thread that releases its files leaves none behind.
  std::thread([] {
    readName("data/z.txt");
    File::unregThread();
  }).join();
  EXPECT_EQ(openDescriptors(), before + 3);

  File::_unloadArchiveFile("pack.hxz");
  EXPECT_EQ(openDescriptors(), before - 1);  // the loading file went too
}

// A thread started through the engine's starter releases its own files when
// its body ends: the file system installs the release when it starts.
TEST_F(FileArchive, EngineThreadsReleaseTheirFilesWhenTheyEnd) {
  writeArchive("pack.hxz", {{"data/z.txt", "zz", hxzWriter::STORE_ZLIB}});
  ASSERT_TRUE(File::_loadArchiveFile("pack.hxz"));
  const int before = openDescriptors();
  Thread t;
  for (int i = 0; i < 2; ++i) {
    ASSERT_EQ(t.start([](void*) { return readName("data/z.txt") == "zz" ? 1 : 0; }, nullptr), 0);
    ASSERT_TRUE(t.join());
    EXPECT_EQ(t.result(), 1);
    EXPECT_EQ(openDescriptors(), before);
  }
}

}  // namespace
