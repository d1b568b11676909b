// Identifier table: case-insensitive names, kept spellings, reference counts,
// slot order and placing names under given identifiers.
#include <gtest/gtest.h>

#include <string>

#include "platform/gv/IdentifierTable.h"

namespace {

typedef IdentifierTable<MEM_GVF> Table;

TEST(IdentifierTable, SpellingsShareAnIndexAndKeepTheirTags) {
  Table t(509, 1024, 256);
  const Identifier a = t.insert("Width");
  const Identifier b = t.insert("width");
  EXPECT_EQ(identIndex(a), identIndex(b));
  EXPECT_EQ(identTag(a), 0u);
  EXPECT_EQ(identTag(b), 1u);
  EXPECT_EQ(identIndex(a), 1023u);  // a fresh block hands out its last slot first
  EXPECT_EQ(t.get("WIDTH"), b);     // unknown spelling: the newest one
  EXPECT_EQ(t.get("Width"), a);
  EXPECT_STREQ(t.getText(a), "Width");
  EXPECT_STREQ(t.getText(b), "width");
  EXPECT_EQ(t.getSpellingCount(), 2u);
  EXPECT_EQ(identIndex(t.insert("Height")), 1022u);
}

TEST(IdentifierTable, ReferencesKeepSpellingsAndNodesAlive) {
  Table t(97, 4, 4);
  Identifier a = t.insert("Width");
  Identifier a2 = t.insert("Width");
  ASSERT_EQ(a, a2);
  const Identifier saved = a;
  t.remove(a);
  EXPECT_EQ(a, kIdentifierNone);
  EXPECT_STREQ(t.getText(saved), "Width");
  t.remove(a2);
  EXPECT_EQ(t.getText(saved), nullptr);
  EXPECT_EQ(t.getNodeCount(), 0u);
  EXPECT_EQ(t.get("Width"), kIdentifierNone);
  // Removing an identifier that is already gone still clears it.
  Identifier gone = saved;
  t.remove(gone);
  EXPECT_EQ(gone, kIdentifierNone);
  // The freed slot goes to the back of the queue.
  const Identifier next = t.insert("Other");
  EXPECT_NE(identIndex(next), identIndex(saved));
}

TEST(IdentifierTable, EmptyAndNullTextsGiveNone) {
  Table t(97, 4, 4);
  EXPECT_EQ(t.insert(""), kIdentifierNone);
  EXPECT_EQ(t.insert(static_cast<const char*>(nullptr)), kIdentifierNone);
  EXPECT_EQ(t.get(""), kIdentifierNone);
  EXPECT_EQ(t.getSpellingCount(), 0u);
}

TEST(IdentifierTable, The256thSpellingFoldsOntoTheNewest) {
  Table t(97, 4, 4);
  std::string name(8, 'a');
  Identifier last = kIdentifierNone;
  for (int i = 0; i < 255; ++i) {
    for (int bit = 0; bit < 8; ++bit) name[bit] = (i >> bit) & 1 ? 'A' : 'a';
    last = t.insert(name.c_str());
    ASSERT_EQ(identTag(last), static_cast<uint32_t>(i));
  }
  // Tags 0..254 are taken: the spelling of 255 is new and has no tag left.
  name = "AAAAAAAA";
  const Identifier folded = t.insert(name.c_str());
  EXPECT_EQ(folded, last);
  EXPECT_EQ(t.getSpellingCount(), 255u);
}

TEST(IdentifierTable, InsertUnderGivenIdentifier) {
  Table t(97, 128, 32);
  const Identifier far = identMake(5000, 3);
  ASSERT_TRUE(t.insert(far, "Name"));
  EXPECT_EQ(t.getSlotCount(), 5001u);  // one block up to the slot
  EXPECT_STREQ(t.getText(far), "Name");
  EXPECT_FALSE(t.insert(far, "NAME"));               // same index and tag
  EXPECT_FALSE(t.insert(identMake(5000, 4), "Name"));  // same text under another tag
  EXPECT_TRUE(t.insert(identMake(5000, 1), "NAME"));
  EXPECT_FALSE(t.insert(identMake(17, 0), "name"));    // the same name under a second index
  EXPECT_FALSE(t.insert(identMake(5000, 2), "Other"));  // another name under the same index
  EXPECT_FALSE(t.insert(kIdentifierNone, "x"));
  EXPECT_EQ(t.get("name"), identMake(5000, 1));
  // New spellings continue above every tag asked for (4 was asked, refused).
  EXPECT_EQ(identTag(t.insert("nAme")), 5u);
}

TEST(IdentifierTable, TableOrderVisitsEverySpelling) {
  Table t(509, 1024, 256);
  t.insert("a");
  t.insert("A");
  t.insert("b");
  int n = 0;
  t.forEachSpelling([&](Identifier id, const Table::Spelling& s) {
    EXPECT_STREQ(t.getText(id), s.text);
    ++n;
  });
  EXPECT_EQ(n, 3);
}

}  // namespace
