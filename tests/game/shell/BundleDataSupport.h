// Shared set-up of the shell tests: the occupant tests' scratch folder with
// the bundle's data folder linked into it and a data-file factory, so that a
// city comes from the game data as a session loads it.
#pragma once

#include <filesystem>
#include <system_error>

#include "game/occupant/OccupantTestSupport.h"
#include "platform/gv/gvFileFactory.h"
#include "support/TestEnv.h"

namespace shelltest {

class BundleDataTest : public occtest::OccupantTest {
protected:
  void SetUp() override {
    OccupantTest::SetUp();
    // The data folder the test run names, else the source tree's.
    const std::filesystem::path data = std::filesystem::absolute(twtest::dataDir());
    std::error_code ec;
    std::filesystem::create_directory_symlink(data, std::filesystem::path(m_dir) / "data", ec);
    ASSERT_FALSE(ec) << ec.message();
    m_files = new gvFileFactory;
  }
  // Objects made from the data go first: call after destroying them.
  void TearDown() override {
    delete m_files;
    m_files = nullptr;
    OccupantTest::TearDown();
  }

  gvFileFactory* m_files = nullptr;
};

}  // namespace shelltest
