// Hunk blocks: 16-byte rounding, exhaustion at exactly the region size,
// rewinding by any release, no resizing and the byte-count format.
#include <gtest/gtest.h>

#include <cstdint>

#include "platform/memory/HunkBlock.h"

namespace {

// Checks a block that hands out consecutive 16-byte steps from one region and can only be emptied
// as a whole. Allocation moves a position forward until the region is full, and a release with or
// without a pointer moves it back to the start. Addresses are therefore predictable, and the tests
// compare them directly.
constexpr uint32_t kHunk = 262144;

TEST(HunkBlock, ExactlyRoundedRequestsFillTheRegion) {
  struct Case { unsigned long request; uint32_t rounded; };
  const Case cases[] = {{16, 16}, {1, 16}, {17, 32}, {4096, 4096}, {4095, 4096}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.request);
    HunkBlock hunk("GFX_CMD_", kHunk, 0);
    ASSERT_TRUE(hunk.initialize());
    const unsigned char* start = hunk.getRegion();
    // Each rounded size divides the region without remainder: a request of 17 takes 32 bytes, so
    // 8192 of them fill 262144 bytes. That is why even one more byte fails below.
    const uint32_t fits = kHunk / c.rounded;
    for (uint32_t i = 0; i < fits; ++i) {
      void* p = hunk.Alloc(c.request);
      ASSERT_EQ(p, start + static_cast<uintptr_t>(i) * c.rounded);
    }
    EXPECT_EQ(hunk.getUsed(), fits * c.rounded);
    EXPECT_EQ(hunk.Alloc(1), nullptr);
    EXPECT_EQ(hunk.getPeakSize(), fits * c.rounded);
    hunk.shutdown();
  }
}

TEST(HunkBlock, AnyReleaseRewindsAndResizeFails) {
  HunkBlock hunk("GFX_CMD_", kHunk, 0);
  ASSERT_TRUE(hunk.initialize());
  void* a = hunk.Alloc(100);
  void* b = hunk.Alloc(100);
  EXPECT_EQ(hunk.Resize(b, 200), nullptr);
  // Each request for 100 bytes is rounded up to 112, so two of them make 224.
  EXPECT_EQ(hunk.getActualMemorySize(), 224u);
  EXPECT_EQ(hunk.getCurrentSize(), 0u);  // the hunk adds nothing to the manager's in-use total
  // Releasing b also gives up a, although a was never released, so the next request returns the
  // address of a.
  hunk.Free(b);
  EXPECT_EQ(hunk.getUsed(), 0u);
  EXPECT_EQ(hunk.Alloc(8), a);
  hunk.Free();
  EXPECT_EQ(hunk.Alloc(kHunk), a);
  EXPECT_EQ(hunk.Alloc(kHunk + 1), nullptr);
  hunk.shutdown();
  EXPECT_FALSE(hunk.isReady());
  EXPECT_EQ(hunk.Alloc(16), nullptr);
}

TEST(HunkBlock, RefusesWithoutRegion) {
  HunkBlock none("EMPTY", 0, 0);
  EXPECT_FALSE(none.initialize());
  EXPECT_EQ(none.Alloc(16), nullptr);
  HunkBlock before("LATER", 1024, 0);
  EXPECT_EQ(before.Alloc(16), nullptr);  // not initialised yet
  EXPECT_EQ(before.getUsed(), 0u);
  ASSERT_TRUE(before.initialize());
  EXPECT_FALSE(before.initialize());
  before.shutdown();
}

TEST(HunkBlock, ByteCountsWithThousandsGroups) {
  struct Case { uint32_t value; const char* text; };
  // 1000001 shows that groups after the first keep their leading zeros, and the last row is the
  // largest 32-bit value.
  const Case cases[] = {{0, "0"}, {999, "999"}, {1000, "1,000"}, {262144, "262,144"},
                        {1000001, "1,000,001"}, {4294967295u, "4,294,967,295"}};
  for (const Case& c : cases) {
    char out[512];
    HunkBlock::formatBytes(out, sizeof out, c.value);
    EXPECT_STREQ(out, c.text);
  }
}

}  // namespace
