// Shared test environment: scratch folders and fixture paths.
#include "support/TestEnv.h"

#include <cstdlib>
#include <filesystem>
#include <unistd.h>

namespace fs = std::filesystem;

namespace twtest {

const std::string& tempDir() {
  // The lambda runs once, on the first call, so a later change to TW_TEST_TMP has no effect.
  static const std::string dir = [] {
    const char* env = std::getenv("TW_TEST_TMP");
    fs::path p = env && *env ? fs::path(env)
                             : fs::temp_directory_path() / ("tarnwick_test_" + std::to_string(getpid()));
    std::error_code ec;
    // Deletes everything already in the folder, including one named by TW_TEST_TMP.
    fs::remove_all(p, ec);
    fs::create_directories(p, ec);
    return p.string();
  }();
  return dir;
}

// Asking for the same name twice empties the folder the first caller got, so concurrent users need
// different names.
std::string freshDir(const std::string& name) {
  fs::path p = fs::path(tempDir()) / name;
  std::error_code ec;
  fs::remove_all(p, ec);
  fs::create_directories(p, ec);
  return p.string();
}

std::string fixturesDir() {
  const char* env = std::getenv("TW_FIXTURES");
  // A variable set to an empty string counts as unset.
  return env && *env ? std::string(env) : std::string(TW_FIXTURES_DIR);
}

std::string dataDir() {
  const char* env = std::getenv("TARNWICK_DATA");
  return env && *env ? std::string(env) : std::string(TW_DATA_DIR);
}

}  // namespace twtest
