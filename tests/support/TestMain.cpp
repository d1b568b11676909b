// Entry of every test program: points the documents and cache folders at the
// program's scratch folder before any test runs, then runs the cases.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "support/TestEnv.h"

int main(int argc, char** argv) {
  const std::string& tmp = twtest::tempDir();
  std::filesystem::create_directories(tmp + "/xdg_data");
  std::filesystem::create_directories(tmp + "/xdg_cache");
  setenv("XDG_DATA_HOME", (tmp + "/xdg_data").c_str(), 1);
  setenv("XDG_CACHE_HOME", (tmp + "/xdg_cache").c_str(), 1);
  if (!std::getenv("TARNWICK_LOG")) setenv("TARNWICK_LOG", "none", 1);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
