// Shared fixture of the virtual-file tests: a fresh names table and a fresh
// scratch folder that is the working directory for the test's duration.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/file/File.h"
#include "support/TestEnv.h"

class FileTest : public ::testing::Test {
protected:
  void SetUp() override {
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof(cwd)), nullptr);
    m_oldCwd = cwd;
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    m_dir = twtest::freshDir(std::string("file_") + info->test_suite_name() + "_" + info->name());
    ASSERT_EQ(chdir(m_dir.c_str()), 0);
    ASSERT_TRUE(File::initialize(false));
  }
  void TearDown() override {
    File::_setLanguagePath(nullptr);
    File::shutdown();
    ASSERT_EQ(chdir(m_oldCwd.c_str()), 0);
  }

  // Writes bytes to a path relative to the scratch folder, creating folders.
  void writeFile(const std::string& rel, const std::string& bytes) {
    std::filesystem::path p = std::filesystem::path(m_dir) / rel;
    std::filesystem::create_directories(p.parent_path());
    FILE* f = std::fopen(p.c_str(), "wb");
    ASSERT_NE(f, nullptr) << p;
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
  std::string readFile(const std::string& rel) {
    std::string out;
    FILE* f = std::fopen((m_dir + "/" + rel).c_str(), "rb");
    if (!f) return "<missing>";
    char buf[256];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof(buf), f)) > 0) out.append(buf, n);
    std::fclose(f);
    return out;
  }
  std::string path(const std::string& rel) const { return m_dir + "/" + rel; }

  std::string m_dir;
  std::string m_oldCwd;
};
