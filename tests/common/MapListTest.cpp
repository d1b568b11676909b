// Sorted maps and multimaps, and the plain list: ordering, duplicates,
// lookups and removal.
#include "common/List.h"
#include "common/Map.h"

#include <cstring>
#include <string>
#include <vector>

#include "common/ContainerFixture.h"

namespace {

using MapTest = ContainerTest;

// Walks the nodes through getFirst() and next, which Map and MultiMap both offer. Duplicate keys
// appear once for each node.
template <class M>
std::vector<unsigned> keys(const M& m) {
  std::vector<unsigned> k;
  for (auto* n = m.getFirst(); n; n = n->next) k.push_back(n->key);
  return k;
}

TEST_F(MapTest, OperatorIndexKeepsKeysAscendingAndUnique) {
  Map<unsigned, int, Less<unsigned>, kCat> map;
  // The keys go in as 5, 1, 3, so neither insertion order nor its reverse would pass for ascending
  // order.
  map[5] = 50;
  map[1] = 10;
  map[3] = 30;
  EXPECT_EQ(keys(map), (std::vector<unsigned>{1, 3, 5}));
  // Indexing a key that exists returns its entry; the count of 3 below shows that no second node
  // was made.
  EXPECT_EQ(map[3], 30);
  EXPECT_EQ(map.getCount(), 3);
  EXPECT_TRUE(fromCat(map.getFirst()));
  EXPECT_EQ(*map.find(5), 50);
  // Unlike operator[], find() adds nothing for a missing key: 4 does not turn up in the later key
  // list.
  EXPECT_EQ(map.find(4), nullptr);
  EXPECT_TRUE(map.remove(3));
  EXPECT_FALSE(map.remove(3));
  EXPECT_EQ(keys(map), (std::vector<unsigned>{1, 5}));
  EXPECT_EQ(map.getCount(), 2);
}

struct StrLess {
  // Compares the text rather than the pointers. strcmp goes by byte value, so 'A' (65) sorts
  // before 'a' (97).
  bool operator()(const char* a, const char* b) const { return std::strcmp(a, b) < 0; }
};

TEST_F(MapTest, TextKeysWithCaseSensitiveOrder) {
  Map<const char*, int, StrLess, kCat> map;
  map["beta"] = 2;
  map["Alpha"] = 1;
  map["alpha"] = 3;
  std::vector<std::string> order;
  for (auto* n = map.getFirst(); n; n = n->next) order.push_back(n->key);
  EXPECT_EQ(order, (std::vector<std::string>{"Alpha", "alpha", "beta"}));
  // The copy has another address than the literal used as key, so the lookup succeeds only by
  // comparing text.
  std::string copy = "beta";
  EXPECT_EQ(*map.find(copy.c_str()), 2);
}

TEST_F(MapTest, MultiMapKeepsDuplicatesInInsertionOrder) {
  MultiMap<unsigned, char, Less<unsigned>, kCat> mm;
  mm.insert(2, 'a');
  mm.insert(1, 'b');
  mm.insert(2, 'c');
  std::string order;
  for (auto* n = mm.getFirst(); n; n = n->next) order += std::to_string(n->key) + n->value;
  EXPECT_EQ(order, "1b2a2c");
  // Among equal keys find() returns the node inserted first.
  EXPECT_EQ(mm.find(2)->value, 'a');
  // remove() takes every node with the key and returns how many there were.
  EXPECT_EQ(mm.remove(2), 2);
  EXPECT_EQ(keys(mm), (std::vector<unsigned>{1}));
}

using ListTest = ContainerTest;

TEST_F(ListTest, RemoveTakesEveryMatchAndKeepsLast) {
  List<int, kCat> list;
  // The 7s sit at the head, in the middle and at the tail, so one call has to relink all three
  // places.
  const int input[] = {7, 1, 7, 2, 7};
  for (int v : input) list.append(v);
  EXPECT_EQ(list.remove(7), 3);
  std::vector<int> left;
  for (int v : list) left.push_back(v);
  EXPECT_EQ(left, (std::vector<int>{1, 2}));
  // The old last node was a 7, so the last pointer must fall back to 2 or the next append would
  // link to a destroyed node.
  EXPECT_EQ(list.getLast()->value, 2);
  list.append(3);
  EXPECT_EQ(list.getLast()->value, 3);
  EXPECT_EQ(list.getCount(), 3);
  int first = 0;
  EXPECT_TRUE(list.removeFirst(&first));
  EXPECT_EQ(first, 1);
  EXPECT_TRUE(fromCat(list.getFirst()));
}

TEST_F(ListTest, ValuesDestroyedWithTheList) {
  List<std::string, kCat>* list = new List<std::string, kCat>;
  EXPECT_TRUE(fromCat(list));
  list->append(std::string(100, 'x'));
  list->append("short");
  EXPECT_TRUE(list->contains("short"));
  delete list;
}

}  // namespace
