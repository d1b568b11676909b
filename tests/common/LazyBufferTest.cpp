// Growable byte buffers: the growth formula, the trailing zero byte, refusals
// and appends from the buffer's own content.
#include "common/LazyBuffer.h"

#include <string>

#include "common/ContainerFixture.h"

namespace {

using Buffer = LazyBuffer<unsigned char, ContainerTest::kCat>;
using LazyBufferTest = ContainerTest;

// The expected capacities fit one rule. Storage grows only when size + n + 1 bytes, the 1 being
// the trailing zero, exceed the capacity, and the new capacity is ((size + n + 1) / 512 + 1) *
// 512. For 0+510 that is 511 / 512 + 1 = 1 step, for 0+511 it is 512 / 512 + 1 = 2 steps.
TEST_F(LazyBufferTest, CapacityFollowsStepFormula) {
  struct Case { unsigned long before; unsigned long n; unsigned long capacity; };
  // 511 bytes in one append give 1024, but 510+1 stays at 512: the second append needs exactly 512
  // bytes and still fits.
  const Case cases[] = {{0, 511, 1024}, {0, 510, 512}, {0, 0, 512}, {0, 1, 512},
                        {511, 0, 1024}, {510, 1, 512}, {511, 1, 1024}, {100, 300, 512},
                        {100, 411, 512}, {100, 412, 1024}};
  const std::string bytes(2048, 'b');
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.before) + "+" + std::to_string(c.n));
    Buffer buffer(512);
    if (c.before) {
      ASSERT_TRUE(buffer.append(bytes.data(), c.before));
    }
    ASSERT_TRUE(buffer.append(bytes.data(), c.n));
    EXPECT_EQ(buffer.getCapacity(), c.capacity);
    EXPECT_EQ(buffer.getSize(), c.before + c.n);
    EXPECT_EQ(buffer.getData()[buffer.getSize()], 0);
    EXPECT_TRUE(fromCat(buffer.getData()));
  }
}

TEST_F(LazyBufferTest, ContentReadsAsText) {
  // A step of 4 is smaller than "hello", so the parts cannot all fit in the first step.
  Buffer buffer(4);
  EXPECT_STREQ(buffer.getText(), "");
  const char* parts[] = {"hello", ", ", "world"};
  for (const char* p : parts) ASSERT_TRUE(buffer.append(p, std::char_traits<char>::length(p)));
  EXPECT_STREQ(buffer.getText(), "hello, world");
  buffer.clear();
  EXPECT_STREQ(buffer.getText(), "");
  EXPECT_GT(buffer.getCapacity(), 0u);
  ASSERT_TRUE(buffer.append("abc", 3));
  ASSERT_TRUE(buffer.append(buffer.getData(), 3));  // own content, across a growth
  EXPECT_STREQ(buffer.getText(), "abcabc");
}

TEST_F(LazyBufferTest, RefusalsKeepContent) {
  Buffer buffer(16);
  ASSERT_TRUE(buffer.append("keep", 4));
  EXPECT_TRUE(buffer.append(nullptr, 0));
  EXPECT_FALSE(buffer.append(nullptr, 1));
  // 4 + ~0ul wraps round to 3, so an unchecked sum would look as if it fitted.
  EXPECT_FALSE(buffer.append("x", ~0ul));
  HalvexMemoryBlock* block = MemoryManager::getBlock(kCat);
  block->setOverflow(false);
  EXPECT_FALSE(buffer.append("x", 8u << 20));  // the category refuses
  // The block belongs to the category, not to this buffer, so the setting would otherwise stay in
  // force for later allocations.
  block->setOverflow(true);
  EXPECT_STREQ(buffer.getText(), "keep");
  EXPECT_EQ(buffer.getSize(), 4u);
  // A growth step of 0 must not end in a division by zero or a buffer without room.
  Buffer zeroStep(0);
  EXPECT_TRUE(zeroStep.append("ab", 2));
  EXPECT_STREQ(zeroStep.getText(), "ab");
}

}  // namespace
