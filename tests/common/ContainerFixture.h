// Fixture for container tests: category 9 becomes a managed heap, so every
// test can check that its container drew its storage from its category and
// gave all of it back.
#pragma once

#include <gtest/gtest.h>

#include <cstring>

#include "platform/memory/HeapBlock.h"
#include "platform/memory/MemoryManager.h"

class ContainerTest : public ::testing::Test {
public:
  static constexpr int kCat = MEM_OBJECT;

protected:
  void SetUp() override {
    m_manager = new MemoryManager(MEM_CATEGORY_COUNT);
    std::memcpy(m_table, s_MemoryBlocks, sizeof m_table);
    m_table[kCat].size = 4u << 20;
    m_table[kCat].flags = MEMBLOCK_MANAGED;
    ASSERT_TRUE(MemoryManager::initMemoryBlocks(m_table, MEM_CATEGORY_COUNT));
  }
  void TearDown() override {
    EXPECT_EQ(inUse(), 0u) << "storage of category " << kCat << " not given back";
    delete m_manager;
  }
  // Bytes of category kCat handed out (headers of live allocations included).
  static uint32_t inUse() {
    return MemoryManager::getBlock(kCat)->getCurrentSize() - kMemNodeHeaderSize;
  }
  static bool fromCat(const void* p) { return MemoryManager::getBlock(kCat)->isFrom(p); }

  MemoryManager* m_manager = nullptr;
  MemoryBlockData m_table[MEM_CATEGORY_COUNT];
};
