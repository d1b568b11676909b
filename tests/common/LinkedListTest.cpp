// Linked lists: order, removal, iterator repair while walking, several
// iterators, and iterators that outlive a reset or the list itself.
#include "common/LinkedList.h"

#include <string>
#include <vector>

#include "common/ContainerFixture.h"

namespace {

using IntList = LinkedList<int, ContainerTest::kCat>;
using LinkedListTest = ContainerTest;

// Copies the values from head to tail, so that one comparison checks order, content and length
// together.
std::vector<int> values(const IntList& list) {
  std::vector<int> v;
  for (int x : list) v.push_back(x);
  return v;
}

IntList::Node* nodeOf(IntList& list, int value) { return list.find(value); }

TEST_F(LinkedListTest, AppendPrependAndRemoveByValue) {
  IntList list;
  list.append(2);
  list.append(3);
  list.prepend(1);
  EXPECT_EQ(values(list), (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(list.getCount(), 3u);
  EXPECT_TRUE(fromCat(list.getHead()));
  // Removing the last node must also move the tail back to 2. The next append hangs 4 behind the
  // tail, so a stale tail would lose it.
  EXPECT_EQ(list._removeNodeNoLock(nodeOf(list, 3)), 3);
  EXPECT_EQ(list.getTail()->value(), 2);
  list.append(4);
  EXPECT_EQ(values(list), (std::vector<int>{1, 2, 4}));
  EXPECT_EQ(list._removeHeadNoLock(), 1);
  EXPECT_FALSE(list.remove(9));
  EXPECT_TRUE(list.remove(2));
  EXPECT_EQ(list._removeHeadNoLock(), 4);
  EXPECT_EQ(list._removeHeadNoLock(), 0);  // empty: a default value
  EXPECT_EQ(list.getHead(), nullptr);
  EXPECT_EQ(list.getTail(), nullptr);
  IntList other;
  other.append(7);
  // A node of another list is refused with the default value, and neither its own list nor that
  // list's count changes.
  EXPECT_EQ(list._removeNodeNoLock(other.getHead()), 0);  // not in this list
  EXPECT_EQ(other.getCount(), 1u);
}

// Walks 1..5 with the embedded or an external iterator and removes the nodes
// a predicate picks while standing on them.
struct WalkCase {
  const char* name;
  int removeWhenAt;  // -1: every even value
  // Every case expects all five values here: a removal under the iterator must neither skip nor
  // repeat a node.
  std::vector<int> visited;
  std::vector<int> left;
};

// Removing the node an iterator stands on moves the iterator back to the node before it, or to the
// start if there is none. With 3 removed the walk stands on 2, and its next step leads to 4.
TEST_F(LinkedListTest, RemovingTheNodeAWalkStandsOn) {
  const WalkCase cases[] = {
      {"first node", 1, {1, 2, 3, 4, 5}, {2, 3, 4, 5}},
      {"middle node", 3, {1, 2, 3, 4, 5}, {1, 2, 4, 5}},
      {"last node", 5, {1, 2, 3, 4, 5}, {1, 2, 3, 4}},
      {"every even node", -1, {1, 2, 3, 4, 5}, {1, 3, 5}},
  };
  for (int external = 0; external < 2; ++external) {
    for (const WalkCase& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (external ? " (external)" : " (embedded)"));
      IntList list;
      for (int v = 1; v <= 5; ++v) list.append(v);
      std::vector<int> visited;
      // Both iterators exist in either mode. The one that is not driving the walk stays at the
      // start while nodes disappear.
      IntList::Iterator it(list);
      list.rewind();
      while (external ? it.next() : list.next()) {
        IntList::Node* n = external ? it.node() : list.currentNode();
        visited.push_back(n->value());
        // The value is recorded before this point because the removal destroys the node, so n must
        // not be used afterwards.
        if (c.removeWhenAt == -1 ? n->value() % 2 == 0 : n->value() == c.removeWhenAt)
          list._removeNodeNoLock(n);
      }
      EXPECT_EQ(visited, c.visited);
      EXPECT_EQ(values(list), c.left);
      // The tail is checked apart from the values, since a forward walk would not notice a stale
      // tail pointer. It matters most when 5 is removed.
      EXPECT_EQ(list.getTail()->value(), c.left.back());
    }
  }
}

TEST_F(LinkedListTest, SeveralIteratorsRepairedAtOnce) {
  IntList list;
  for (int v = 1; v <= 4; ++v) list.append(v);
  IntList::Iterator a(list), b(list), c(list);
  a.next();                     // 1
  b.next(), b.next();           // 2
  c.next(), c.next(), c.next(); // 3
  list.rewind();
  list.next(), list.next();     // embedded on 2
  // Two iterators stand on 2, b and the embedded one, and both have to step back to 1. The one on
  // 1 and the one on 3 stay where they are.
  list._removeNodeNoLock(list.find(2));
  EXPECT_EQ(b.node()->value(), 1);
  EXPECT_EQ(list.currentNode()->value(), 1);
  list._removeHeadNoLock();     // 1 goes: everything on it back to the start
  EXPECT_EQ(a.node(), nullptr);
  EXPECT_EQ(b.node(), nullptr);
  EXPECT_EQ(c.node()->value(), 3);
  // An iterator sent back to the start is still attached, so next() takes it to whatever node is
  // first now.
  ASSERT_TRUE(a.next());
  EXPECT_EQ(a.value(), 3);      // the new first node
  ASSERT_TRUE(c.next());
  EXPECT_EQ(c.value(), 4);
  EXPECT_FALSE(c.next());
}

TEST_F(LinkedListTest, PrependDuringWalkIsNotVisited) {
  IntList list;
  list.append(1);
  list.append(2);
  std::vector<int> seen;
  IntList::Iterator it(list);
  while (it.next()) {
    seen.push_back(it.value());
    // The new node goes in before the one the iterator stands on, so the walk goes on from 1 to 2
    // and never meets 0. The value 1 comes up once, hence a single prepend.
    if (it.value() == 1) list.prepend(0);
  }
  EXPECT_EQ(seen, (std::vector<int>{1, 2}));
  EXPECT_EQ(values(list), (std::vector<int>{0, 1, 2}));
}

TEST_F(LinkedListTest, IteratorsOutliveResetAndList) {
  // The survivor lives on the heap because it has to outlast both the list and the block that
  // creates it.
  IntList::Iterator* survivor = nullptr;
  {
    IntList* list = new IntList;
    list->append(1);
    list->append(2);
    IntList::Iterator a(*list);
    IntList::Iterator b(*list);
    a.next();
    // The iterators stay valid objects after the reset, but they hold no node and next() returns
    // false, even once the list is filled again.
    list->reset();  // detaches a and b, frees neither
    EXPECT_FALSE(a.isAttached());
    EXPECT_EQ(a.node(), nullptr);
    EXPECT_FALSE(a.next());
    EXPECT_EQ(list->getCount(), 0u);
    // The list itself remains usable after a reset and accepts new nodes and new iterators.
    list->append(3);
    survivor = new IntList::Iterator(*list);
    survivor->next();
    delete list;  // detaches the survivor
  }  // a and b unregister from nothing
  EXPECT_FALSE(survivor->isAttached());
  EXPECT_FALSE(survivor->next());
  delete survivor;
}

TEST_F(LinkedListTest, IteratorDestroyedMidChainUnregisters) {
  IntList list;
  list.append(1);
  IntList::Iterator first(list);
  {
    IntList::Iterator middle(list);
    // Leaving the block destroys last and then middle, while first stays registered.
    IntList::Iterator last(list);
  }
  first.next();
  // The removal repairs the iterators still registered with the list. If a destroyed one had
  // stayed in the chain, this would write to dead stack memory.
  list._removeHeadNoLock();
  EXPECT_EQ(first.node(), nullptr);
}

// s_live is the number of objects alive. Copy construction counts because it makes an object,
// assignment does not.
struct Counted {
  static int s_live;
  int v = 0;
  Counted() { ++s_live; }
  Counted(const Counted& o) : v(o.v) { ++s_live; }
  ~Counted() { --s_live; }
  Counted& operator=(const Counted&) = default;
  bool operator==(const Counted& o) const { return v == o.v; }
};
int Counted::s_live = 0;

TEST_F(LinkedListTest, NodesDestroyTheirValues) {
  {
    LinkedList<Counted, kCat> list;
    Counted c;
    for (int i = 0; i < 3; ++i) list.append(c);
    // Three copies held by the nodes plus c itself.
    EXPECT_EQ(Counted::s_live, 4);
    list._removeHeadNoLock();
    // A temporary made for the returned value is gone by the end of that statement, so only the
    // node's copy is missing from the count.
    EXPECT_EQ(Counted::s_live, 3);
  }
  EXPECT_EQ(Counted::s_live, 0);
}

}  // namespace
