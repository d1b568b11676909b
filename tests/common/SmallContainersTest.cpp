// The small helpers: counted arrays, bit fields and object tables.
#include "common/BitField.h"
#include "common/LazyArray.h"
#include "common/ObjectTable.h"

#include <string>

#include "common/ContainerFixture.h"

namespace {

using SmallContainersTest = ContainerTest;

TEST_F(SmallContainersTest, LazyArrayKeepsElementsAcrossResize) {
  LazyArray<std::string, kCat> array;
  ASSERT_TRUE(array.resize(2));
  array[0] = "zero";
  // 64 characters are normally too long for the string's inline buffer, so the resize has to carry
  // over a string that owns heap memory.
  array[1] = std::string(64, 'y');
  ASSERT_TRUE(array.resize(5));
  EXPECT_EQ(array[0], "zero");
  EXPECT_EQ(array[1].size(), 64u);
  // Elements added by a resize are default-constructed.
  EXPECT_EQ(array[4], "");
  EXPECT_TRUE(fromCat(array.getData()));
  ASSERT_TRUE(array.resize(1));
  EXPECT_EQ(array.getCount(), 1);
  EXPECT_EQ(array[0], "zero");
  array.clear();
  EXPECT_EQ(array.getCount(), 0);
  EXPECT_EQ(array.getData(), nullptr);
}

TEST_F(SmallContainersTest, BitFieldWordsAndBits) {
  BitField<kCat> bits;
  struct Case { unsigned bit; unsigned word; uint32_t mask; };
  // The word is bit / 32 and the mask is 1 << (bit % 32): bit 69 falls in word 2 at position 5.
  const Case cases[] = {{0, 0, 1u}, {31, 0, 0x80000000u}, {32, 1, 1u}, {69, 2, 1u << 5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bit);
    ASSERT_TRUE(bits.set(c.bit));
    EXPECT_TRUE(bits.test(c.bit));
    EXPECT_NE(bits.getWords()[c.word] & c.mask, 0u);
  }
  EXPECT_FALSE(bits.test(1));
  // A bit far beyond the stored words reads as clear.
  EXPECT_FALSE(bits.test(100000));
  EXPECT_EQ(bits.findFirstClear(), 1u);
  bits.clear(31);
  // The search starts at the given bit, so the result is 2 and not 1, which is clear too.
  EXPECT_EQ(bits.findFirstClear(2), 2u);
  for (unsigned i = 0; i < 96; ++i) bits.set(i);
  // 96 bits fill three words completely, so the answer is the first bit after them.
  EXPECT_EQ(bits.findFirstClear(), 96u);
  bits.clearAll();
  EXPECT_FALSE(bits.test(69));
}

TEST_F(SmallContainersTest, ObjectTableById) {
  ObjectTable<int, kCat> table;
  int a = 1, b = 2;
  EXPECT_EQ(table.get(0), nullptr);
  ASSERT_TRUE(table.set(3, &a));
  ASSERT_TRUE(table.set(65535, &b));
  EXPECT_EQ(table.get(3), &a);
  EXPECT_EQ(table.get(65535), &b);
  EXPECT_EQ(table.get(4), nullptr);
  EXPECT_EQ(table.getCount(), 2u);
  table.remove(3);
  // Removing an empty slot must not lower the count a second time.
  table.remove(3);
  EXPECT_EQ(table.getCount(), 1u);
  // The size follows the highest id stored, 65535 + 1, not the number of entries.
  EXPECT_EQ(table.getSize(), 65536u);
}

}  // namespace
