// Device half: paths made absolute, folder listing, creating folders,
// removing files and telling folders from files.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "FileFixture.h"

namespace {

using FileDir = FileTest;

int onlyArchives(const char* name) { return File::hasExt(name, ".hxz") ? 1 : 0; }
int nothing(const char*) { return 0; }
int byName(const void* a, const void* b) { return std::strcmp(static_cast<const char*>(a), static_cast<const char*>(b)); }

std::vector<std::string> listing(char (*list)[File::kMaxPath], int count) {
  std::vector<std::string> out;
  for (int i = 0; i < count; ++i) out.emplace_back(list[i]);
  return out;
}

TEST_F(FileDir, AbsolutePaths) {
  char out[File::kMaxPath];
  File::getCurrentDirectory(out, sizeof(out));
  EXPECT_EQ(std::string(out), m_dir + "/");
  char small[5];
  File::getCurrentDirectory(small, sizeof(small));
  EXPECT_EQ(std::string(small), m_dir.substr(0, 4));

  struct Case {
    std::string in;
    std::string expected;
  };
  const Case kCases[] = {
      {"data/app.gvf", m_dir + "/data/app.gvf"},
      {"data\\sprites\\a.png", m_dir + "/data/sprites/a.png"},
      {"/etc/x", "/etc/x"},
      {m_dir + "/data/b", m_dir + "/data/b"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.in);
    ASSERT_TRUE(File::_absolutePath(c.in.c_str(), out, sizeof(out)));
    EXPECT_EQ(std::string(out), c.expected);
  }
  // A path that does not fit is refused, never cut into another name.
  std::string tooLong(600, 'y');
  EXPECT_FALSE(File::_absolutePath(tooLong.c_str(), out, sizeof(out)));
  EXPECT_STREQ(out, "");
  EXPECT_FALSE(File::_absolutePath(nullptr, out, sizeof(out)));
}

TEST_F(FileDir, ScanDir) {
  writeFile("data/b.hxz", "");
  writeFile("data/A.HXZ", "");
  writeFile("data/notes.txt", "");
  std::filesystem::create_directories(path("data/sub"));

  char (*list)[File::kMaxPath] = nullptr;
  int n = File::scanDir("data/", &list, onlyArchives, byName);
  ASSERT_EQ(n, 2);
  EXPECT_EQ(listing(list, n), (std::vector<std::string>{"data/A.HXZ", "data/b.hxz"}));
  File::scanDirFree(list);

  // Unfiltered: every entry with "." and "..", in listing order.
  list = nullptr;
  n = File::scanDir("data/", &list);
  ASSERT_EQ(n, 6);
  std::vector<std::string> all = listing(list, n);
  std::sort(all.begin(), all.end());
  EXPECT_EQ(all, (std::vector<std::string>{"data/.", "data/..", "data/A.HXZ", "data/b.hxz", "data/notes.txt",
                                           "data/sub"}));
  File::scanDirFree(list);

  // Nothing kept, or no folder: 0 and the list pointer left as it was.
  auto* sentinel = reinterpret_cast<char(*)[File::kMaxPath]>(0x1);
  list = sentinel;
  EXPECT_EQ(File::scanDir("data/", &list, nothing), 0);
  EXPECT_EQ(list, sentinel);
  EXPECT_EQ(File::scanDir("missing/", &list), 0);
  EXPECT_EQ(list, sentinel);
  File::scanDirFree(nullptr);

  // Listing by reference lists nothing on this platform.
  HX_FILE_REF folder = File::registerFilename("data", true);
  std::vector<HX_FILE_REF*> out;
  EXPECT_EQ(File::scanDir(folder, &out, nullptr), 0);
}

TEST_F(FileDir, CreateDirectory) {
  std::filesystem::create_directories(path("one"));
  EXPECT_TRUE(File::createDirectory("one/two/three"));
  EXPECT_TRUE(File::isDirectory("one/two/three"));
  EXPECT_TRUE(File::createDirectory("one/two/three"));  // again: it exists
  EXPECT_TRUE(File::createDirectory(path("abs/a/").c_str()));
  EXPECT_TRUE(File::isDirectory("abs/a"));

  writeFile("plain", "x");
  EXPECT_FALSE(File::createDirectory("plain"));        // a file stands there
  EXPECT_FALSE(File::createDirectory("plain/inner"));  // and along the way
  EXPECT_FALSE(File::createDirectory(""));
  EXPECT_FALSE(File::createDirectory(nullptr));
}

// A folder that may not be written: the answer is whether the folder exists,
// not whether mkdir complained with a tolerated error.
TEST_F(FileDir, CreateDirectoryWithoutPermission) {
  if (geteuid() == 0) GTEST_SKIP() << "permissions do not bind the super-user";
  std::filesystem::create_directories(path("locked/existing"));
  ASSERT_EQ(chmod(path("locked").c_str(), 0555), 0);
  EXPECT_FALSE(File::createDirectory("locked/new"));
  EXPECT_FALSE(File::isDirectory("locked/new"));
  EXPECT_TRUE(File::createDirectory("locked/existing"));
  EXPECT_FALSE(File::createDirectory("locked/existing/deeper/still"));
  chmod(path("locked").c_str(), 0755);
}

// mkdir under /sys fails with EPERM even for the super-user: that is no
// success, the folder does not exist.
TEST_F(FileDir, CreateDirectoryRefusedWithEperm) {
  if (!File::isDirectory("/sys/kernel")) GTEST_SKIP() << "no /sys here";
  EXPECT_FALSE(File::createDirectory("/sys/tarnwick_never_created"));
  EXPECT_FALSE(File::createDirectory("/sys/tarnwick_never_created/inner"));
  EXPECT_FALSE(File::isDirectory("/sys/tarnwick_never_created"));
}

TEST_F(FileDir, RemoveAndIsDirectory) {
  writeFile("data/old.sav", "x");
  std::filesystem::create_directories(path("data/folder"));
  struct Case {
    const char* path;
    bool isDirectory;
  };
  static const Case kCases[] = {{"data/old.sav", false}, {"data/folder", true}, {"data/none", false}, {"data", true}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(File::isDirectory(c.path), c.isDirectory);
  }
  EXPECT_TRUE(File::removeFile("data/old.sav"));
  EXPECT_EQ(readFile("data/old.sav"), "<missing>");
  EXPECT_FALSE(File::removeFile("data/old.sav"));
  EXPECT_FALSE(File::removeFile(nullptr));
}

TEST_F(FileDir, InitializeLoadsArchivesOfTheWorkingDirectory) {
  // No archives here: initialising with archive loading succeeds and every
  // name resolves on disk.
  File::shutdown();
  ASSERT_TRUE(File::initialize(true));
  writeFile("data/a.txt", "a");
  HX_FILE* f = File::open(File::registerFilename("data/a.txt", true), "rb", false);
  ASSERT_NE(f, nullptr);
  File::close(f);
  File::unregThread();
}

}  // namespace
