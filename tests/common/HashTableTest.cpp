// Hash tables: the key hash, case-insensitive finds, duplicate keys, removal,
// long keys and where entries live.
#include "common/HashTable.h"

#include <string>

#include "common/ContainerFixture.h"

namespace {

// Exercises the key hash and a table that stores pointers to records, so finds and removals are
// checked by record address. The ContainerTest fixture fails a test that leaves storage of kCat in
// use, so each table must be destroyed before its test body ends.
struct Rec {
  int id;
};

using HashTableTest = ContainerTest;

TEST(HashKey, FoldsOnlyAsciiCapitals) {
  EXPECT_EQ(hxHashKey(""), 5381u);
  // The hash starts at 5381 and takes hash * 33 + byte for each character: "a" gives 177573 + 97 =
  // 177670.
  EXPECT_EQ(hxHashKey("a"), 5381u * 33u + 'a');
  EXPECT_EQ(hxHashKey("Name"), hxHashKey("nAME"));
  // Bytes above 127 count as negative and are not folded.
  EXPECT_EQ(hxHashKey("\xC9"), 5381u * 33u + static_cast<unsigned>(-55));
  EXPECT_NE(hxHashKey("\xC9"), hxHashKey("\xE9"));
}

TEST_F(HashTableTest, FindIgnoresCaseAndReturnsNewestDuplicate) {
  HashTable<Rec, kCat> table(97, 4, 2);
  Rec a{1}, b{2}, c{3};
  EXPECT_GE(table.insert("Texture", &a), 0);
  EXPECT_GE(table.insert("Other", &c), 0);
  struct Case { const char* key; Rec* rec; };
  const Case cases[] = {{"Texture", &a}, {"TEXTURE", &a}, {"texture", &a}, {"Textures", nullptr},
                        {"Textur", nullptr}, {"other", &c}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.key);
    EXPECT_EQ(table.find(k.key), k.rec);
  }
  // A duplicate is added beside the old entry, so the count rises to 3; removing the key takes the
  // newer record and uncovers the older one.
  table.insert("TEXTURE", &b);
  EXPECT_EQ(table.find("texture"), &b);
  EXPECT_EQ(table.getCount(), 3);
  EXPECT_EQ(table.remove("Texture"), &b);
  EXPECT_EQ(table.find("texture"), &a);
  EXPECT_EQ(table.remove("absent"), nullptr);
  EXPECT_EQ(table.getCount(), 2);
}

TEST_F(HashTableTest, InsertFailsWhenPoolCannotGrow) {
  HashTable<Rec, kCat> table(7, 2, 0);
  Rec r{1};
  EXPECT_GE(table.insert("a", &r), 0);
  EXPECT_GE(table.insert("b", &r), 0);
  EXPECT_EQ(table.insert("c", &r), -1);
  EXPECT_EQ(table.find("c"), nullptr);
  // Frees one of the two pool entries, so the insert refused above now succeeds.
  table.remove("a");
  const int index = table.insert("c", &r);
  ASSERT_GE(index, 0);
  EXPECT_STREQ(table.getEntry(index)->key, "c");
}

TEST_F(HashTableTest, LongKeysCutTo511) {
  HashTable<Rec, kCat> table(31, 4, 4);
  Rec r{1};
  const std::string prefix(511, 'k');
  const std::string longer = prefix + "tail";
  const int index = table.insert(longer.c_str(), &r);
  ASSERT_GE(index, 0);
  EXPECT_EQ(std::string(table.getEntry(index)->key), prefix);
  EXPECT_EQ(table.find(prefix.c_str()), &r);
  // The stored key is cut but the searched key is not, so the 515-character key misses its own
  // entry.
  EXPECT_EQ(table.find(longer.c_str()), nullptr);
}

TEST_F(HashTableTest, EntriesFromCategoryZeroPoolFromTableCategory) {
  HashTable<Rec, kCat>* table = new HashTable<Rec, kCat>(13, 4, 4);
  EXPECT_FALSE(fromCat(table));  // table object: category 0
  Rec r{1};
  const int index = table->insert("x", &r);
  EXPECT_FALSE(fromCat(table->getEntry(index)));
  EXPECT_GT(inUse(), 0u);  // the pool's chunk records and slots
  int seen = 0;
  table->forEach([&](HashData<Rec, kCat>& e) { seen += e.record == &r; });
  EXPECT_EQ(seen, 1);
  delete table;
}

}  // namespace
