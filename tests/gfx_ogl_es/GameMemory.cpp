// The renderer's tests run with the game's memory categories, set up as the
// game sets them up: the submitter records into the fixed command hunk, not
// into system memory, so a frame sees the limits a game frame sees.
#include <gtest/gtest.h>

#include "platform/memory/MemoryManager.h"

namespace {

class GameMemory : public ::testing::Environment {
public:
  void SetUp() override {
    m_manager = new MemoryManager(MEM_CATEGORY_COUNT);
    ASSERT_TRUE(MemoryManager::initMemoryBlocks(s_MemoryBlocks, MEM_CATEGORY_COUNT));
  }
  void TearDown() override { delete m_manager; }

private:
  MemoryManager* m_manager = nullptr;
};

[[maybe_unused]] ::testing::Environment* const g_gameMemory = ::testing::AddGlobalTestEnvironment(new GameMemory);

}  // namespace
