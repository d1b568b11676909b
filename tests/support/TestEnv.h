// Shared test environment: a private scratch folder per test program, so no
// test ever writes into a home folder.
#pragma once
#include <string>

namespace twtest {
// Scratch folder of this test program (created on first use, emptied at start).
const std::string& tempDir();
// A fresh, empty sub-folder of tempDir() for one test.
std::string freshDir(const std::string& name);
// Folder of the checked-in test fixtures: TW_FIXTURES when set, else the
// source tree's tests/fixtures, wherever the test program runs.
std::string fixturesDir();
// The game's data folder: TARNWICK_DATA when set, else the source tree's
// data, wherever the test program runs.
std::string dataDir();
}
