// Bundle (working directory), user folders and the preferred language.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "platform_linux/iPhonePaths.h"
#include "support/TestEnv.h"

namespace {

// Sets environment variables for one test and puts them back afterwards.
class EnvGuard {
public:
  // Remembers whether each variable was set apart from its value, so one that was set but empty
  // comes back empty and not unset. The value is copied because a later setenv may overwrite the
  // text getenv points to.
  explicit EnvGuard(std::initializer_list<const char*> names) {
    for (const char* n : names) {
      const char* v = std::getenv(n);
      m_saved.push_back({n, v != nullptr, v ? v : ""});
    }
  }
  // Runs on an early return from a failed ASSERT too, so a test's changes don't reach the next
  // one.
  ~EnvGuard() {
    for (const Saved& s : m_saved) {
      if (s.set) setenv(s.name, s.value.c_str(), 1);
      else unsetenv(s.name);
    }
  }
  // Saves nothing itself: a guard that lists the name must already be alive, or the change
  // outlasts the test. Null unsets the variable, which the cases below keep distinct from an empty
  // value.
  static void put(const char* name, const char* value) {
    if (value) setenv(name, value, 1);
    else unsetenv(name);
  }

private:
  struct Saved {
    // Not copied, so the name must outlive the guard; the tests pass string literals.
    const char* name;
    bool set;
    std::string value;
  };
  std::vector<Saved> m_saved;
};

// Unpacks a packed code from the highest byte down, so 0x656E2020 gives 'e', 'n' and two spaces.
std::string code(uint32_t c) {
  std::string s;
  for (int shift = 24; shift >= 0; shift -= 8) s += static_cast<char>((c >> shift) & 0xFF);
  return s;
}

bool isDirectory(const std::string& p) {
  struct stat st;
  return stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

TEST(LanguageTest, LocaleTextsMapToCodes) {
  struct Case {
    const char* locale;
    const char* code;
  };
  // Codes are padded with spaces to four characters. Chinese splits in two: TW, HK or Hant gives
  // "zh", while CN, SG, Hans or a bare "zh" gives "cn". C and POSIX count as English, and a
  // language part that isn't two letters, such as "eng" or "1a", gives four spaces.
  static const Case kCases[] = {
      {"fr_FR.UTF-8", "fr  "}, {"DE", "de  "},         {"en", "en  "},         {"pt_BR", "pt  "},
      {"ja_JP@euro", "ja  "},  {"zh_TW.UTF-8", "zh  "}, {"zh_HK", "zh  "},      {"zh-Hant", "zh  "},
      {"zh_Hant_TW", "zh  "},  {"zh_CN.GB2312", "cn  "}, {"zh_SG", "cn  "},     {"zh-Hans", "cn  "},
      {"zh", "cn  "},          {"C", "en  "},          {"C.UTF-8", "en  "},    {"POSIX", "en  "},
      {"", "    "},            {"x", "    "},           {"eng_GB", "    "},     {"1a_XX", "    "},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.locale);
    EXPECT_EQ(code(iphone_languageCode(c.locale)), c.code);
  }
  // Checks the number directly, without code(), so a matching byte-order mistake in the helper
  // can't hide one in the packing.
  EXPECT_EQ(iphone_languageCode("en"), 0x656E2020u);  // first character in the highest byte
}

TEST(LanguageTest, VariablesAreReadInOrder) {
  EnvGuard guard({"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"});
  struct Case {
    const char *language, *lcAll, *lcMessages, *lang, *code;
  };
  // The first usable variable wins, in the order of the fields. LANGUAGE may be a list whose first
  // entry counts: "it:fr" gives Italian, but ":fr" starts with an empty entry and falls through to
  // LANG, not to "fr".
  static const Case kCases[] = {
      {"it:fr", "de_DE", "es_ES", "ru_RU", "it  "},
      {"", "de_DE", "es_ES", "ru_RU", "de  "},
      {nullptr, nullptr, "es_ES", "ru_RU", "es  "},
      {nullptr, "", "", "ko_KR.UTF-8", "ko  "},
      {":fr", nullptr, nullptr, "pl_PL", "pl  "},
      {nullptr, nullptr, nullptr, "C", "en  "},
      {nullptr, nullptr, nullptr, nullptr, "    "},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.code);
    // All four are set or unset for every row, so nothing from the previous row shows through.
    EnvGuard::put("LANGUAGE", c.language);
    EnvGuard::put("LC_ALL", c.lcAll);
    EnvGuard::put("LC_MESSAGES", c.lcMessages);
    EnvGuard::put("LANG", c.lang);
    EXPECT_EQ(code(iphone_getCurrentLanguage()), c.code);
  }
}

TEST(UserDirectoriesTest, FoldersComeFromXdgVariablesAndAreCreated) {
  EnvGuard guard({"XDG_DATA_HOME", "XDG_CACHE_HOME", "HOME"});
  const std::string root = twtest::freshDir("user_dirs");
  // The trailing slash must not be doubled in the result. Neither base folder exists yet, so the
  // call has to create the parents as well.
  setenv("XDG_DATA_HOME", (root + "/data/").c_str(), 1);
  setenv("XDG_CACHE_HOME", (root + "/cache").c_str(), 1);
  ASSERT_TRUE(iphone_setupUserDirectories());
  EXPECT_EQ(std::string(g_iPhone_Paths[IPHONE_PATH_DOCUMENTS]), root + "/data/tarnwick/");
  EXPECT_EQ(std::string(g_iPhone_Paths[IPHONE_PATH_TEMPORARY]), root + "/cache/tarnwick/");
  EXPECT_TRUE(isDirectory(g_iPhone_Paths[0]));
  EXPECT_TRUE(isDirectory(g_iPhone_Paths[1]));

  // Unset or relative variables fall back to HOME.
  setenv("HOME", (root + "/home").c_str(), 1);
  unsetenv("XDG_DATA_HOME");
  setenv("XDG_CACHE_HOME", "relative/cache", 1);
  ASSERT_TRUE(iphone_setupUserDirectories());
  EXPECT_EQ(std::string(g_iPhone_Paths[0]), root + "/home/.local/share/tarnwick/");
  EXPECT_EQ(std::string(g_iPhone_Paths[1]), root + "/home/.cache/tarnwick/");
  EXPECT_TRUE(isDirectory(g_iPhone_Paths[1]));
}

TEST(UserDirectoriesTest, PathTooLongIsRefusedAndBufferKept) {
  EnvGuard guard({"XDG_DATA_HOME", "XDG_CACHE_HOME"});
  const std::string root = twtest::freshDir("user_dirs_long");
  setenv("XDG_DATA_HOME", (root + "/d").c_str(), 1);
  setenv("XDG_CACHE_HOME", (root + "/c").c_str(), 1);
  ASSERT_TRUE(iphone_setupUserDirectories());
  const std::string before = g_iPhone_Paths[IPHONE_PATH_DOCUMENTS];

  // "<base>/tarnwick/" would need exactly 512 bytes with its NUL: refused.
  const std::string tail = "/tarnwick/";
  std::string base = root + "/";
  // Pads the base until base and tail together take IPHONE_PATH_SIZE characters, leaving no room
  // for the NUL. With a size of 512 and a tail of 10, the base is 502 long. The root must be short
  // enough, as the subtraction is unsigned and would wrap.
  base += std::string(IPHONE_PATH_SIZE - tail.size() - base.size(), 'x');
  ASSERT_EQ(base.size() + tail.size(), static_cast<size_t>(IPHONE_PATH_SIZE));
  setenv("XDG_DATA_HOME", base.c_str(), 1);
  EXPECT_FALSE(iphone_setupUserDirectories());
  EXPECT_EQ(std::string(g_iPhone_Paths[IPHONE_PATH_DOCUMENTS]), before);
  EXPECT_EQ(std::string(g_iPhone_Paths[IPHONE_PATH_TEMPORARY]), root + "/c/tarnwick/");
  // The refusal leaves no folder behind at the long path.
  EXPECT_FALSE(isDirectory(base));
}

// The working directory belongs to the whole process, so each test must put it back. TearDown does
// so before m_guard is destroyed and restores TARNWICK_DATA.
class WorkingDirTest : public ::testing::Test {
protected:
  void SetUp() override {
    // With a null buffer glibc allocates the result, so the caller frees it.
    char* cwd = getcwd(nullptr, 0);
    m_cwd = cwd ? cwd : "";
    free(cwd);
  }
  void TearDown() override { ASSERT_EQ(chdir(m_cwd.c_str()), 0); }
  std::string m_cwd;
  EnvGuard m_guard{"TARNWICK_DATA"};
};

TEST_F(WorkingDirTest, BundleIsTheParentOfTarnwickData) {
  const std::string root = twtest::freshDir("bundle");
  ASSERT_EQ(mkdir((root + "/data").c_str(), 0755), 0);
  setenv("TARNWICK_DATA", (root + "/data/").c_str(), 1);
  ASSERT_TRUE(iphone_fixWorkingDir());
  char* cwd = getcwd(nullptr, 0);
  // getcwd returns a path with symbolic links resolved, so the expected path is resolved too
  // before comparing.
  char* expected = realpath(root.c_str(), nullptr);
  EXPECT_STREQ(cwd, expected);
  EXPECT_STREQ(iphone_getBundlePath(), expected);
  // A relative path, so this passes only if the process really moved into the bundle.
  EXPECT_TRUE(isDirectory("data"));
  free(cwd);
  free(expected);
}

TEST_F(WorkingDirTest, MissingDataFolderIsRefused) {
  setenv("TARNWICK_DATA", (twtest::tempDir() + "/no_such_folder/data").c_str(), 1);
  EXPECT_FALSE(iphone_fixWorkingDir());
  char* cwd = getcwd(nullptr, 0);
  // A refused folder must leave the process where it was.
  EXPECT_EQ(std::string(cwd), m_cwd);
  free(cwd);
}

// True when folder is this source tree (it holds this test's source).
bool isThisSourceTree(const std::string& folder) {
  struct stat st;
  return isDirectory(folder + "/data") && stat((folder + "/tests/platform_linux/iPhonePathsTest.cpp").c_str(), &st) == 0;
}

// Wherever the build folder is (inside the source tree or not), the test
// program finds the source tree's data.
TEST_F(WorkingDirTest, SourceTreeDataIsFoundFromABuildFolder) {
  // With the variable set, the search from the executable would not be what is tested.
  unsetenv("TARNWICK_DATA");
  ASSERT_TRUE(iphone_fixWorkingDir());
  char* cwd = getcwd(nullptr, 0);
  EXPECT_TRUE(isThisSourceTree(cwd)) << cwd;
  free(cwd);
}

// The executable's folder, then a source tree around it, then the source
// tree the build compiled in.
TEST_F(WorkingDirTest, BundleSearchOrderFromTheExecutable) {
  const std::string root = twtest::freshDir("exe_search");
  for (const char* dir : {"/beside/data", "/tree/data", "/tree/out/bin", "/elsewhere/bin"})
    ASSERT_TRUE(std::filesystem::create_directories(root + dir));
  // The file is empty: its presence is enough for /tree to be taken as a source tree.
  std::fclose(std::fopen((root + "/tree/CMakeLists.txt").c_str(), "w"));
  struct Case {
    const char* exe;
    std::string bundle;
  };
  const std::string source = iphone_sourceBundlePath();
  ASSERT_TRUE(isThisSourceTree(source)) << source;
  // One row per step of the search: data beside the program, then a tree two levels above it, then
  // neither, which ends at the compiled-in source folder.
  const Case cases[] = {
      {"/beside/prog", root + "/beside"},
      {"/tree/out/bin/prog", root + "/tree"},
      {"/elsewhere/bin/prog", source},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.exe);
    char out[IPHONE_PATH_SIZE] = {};
    // No prog file is ever created, so the search must work from the path's text and the folders
    // around it.
    ASSERT_TRUE(iphone_findBundleFrom((root + c.exe).c_str(), out, sizeof out));
    EXPECT_EQ(std::string(out), c.bundle);
  }
  char out[IPHONE_PATH_SIZE] = {};
  ASSERT_TRUE(iphone_findBundleFrom(nullptr, out, sizeof out));  // executable unknown
  EXPECT_EQ(std::string(out), source);
}

}  // namespace
