// Named roots: the bucket hash, case-insensitive names, dead entries reused,
// one entry per name, invalid names and the tree notification.
#include <gtest/gtest.h>

#include <string>

#include "GameTestSupport.h"
#include "engine/game/enNamedRoots.h"
#include "platform/object/objTree.h"
#include "platform/reflect/Namespace.h"

namespace {

// Counts the notifications that reach a node below the table's owner.
class Watcher : public objTree {
public:
  int changes = 0;
  void _onNamedRootChanged() override { ++changes; }
};

class NamedRoots : public ::testing::Test {
protected:
  // The watcher hangs below owner and goes with it. a and b stay without a parent, since the table
  // only refers to roots and does not own them, so TearDown has to destroy them itself.
  void SetUp() override {
    ASSERT_TRUE(Namespace::initialize());
    owner = new objTree;
    watcher = new Watcher;
    ASSERT_TRUE(owner->_addChild(watcher, nullptr));
    a = new objTree;
    b = new objTree;
  }
  void TearDown() override {
    // A test that destroys a or b early must set the pointer to nullptr, or the object is
    // destroyed a second time here.
    if (a) a->destroy();
    if (b) b->destroy();
    owner->destroy();
  }
  objTree* owner = nullptr;
  Watcher* watcher = nullptr;
  objTree* a = nullptr;
  objTree* b = nullptr;
};

TEST(NamedRootHash, BucketsOfNames) {
  struct Case { const char* name; unsigned bucket; };
  static const Case kCases[] = {
      {"App", 53},  {"app", 53},     {"Context", 42},      {"Interface", 83}, {"Game", 19},
      {"GameData", 92}, {"a", 63},   {"_", 61},            {"", 46},
      {"\xE9t\xE9", 29},  // bytes above 127 count as negative
      {"root_bc", 19},    // shares the bucket of "Game"
  };
  // bucketOf is static, so the hash is checked without a table. The shared bucket 19 of "Game" and
  // "root_bc" is what AddFindRemove relies on for its collision.
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(enNamedRoots::bucketOf(c.name), c.bucket);
  }
}

TEST_F(NamedRoots, AddFindRemove) {
  enNamedRoots roots(owner);
  EXPECT_TRUE(roots.add("App", a));
  EXPECT_EQ(watcher->changes, 1);
  EXPECT_EQ(roots.find("App"), a);
  EXPECT_EQ(roots.find("aPP"), a) << "names ignore case";
  EXPECT_TRUE(roots.add("app", a)) << "the same root again";
  EXPECT_EQ(roots.getCount(), 1);
  EXPECT_EQ(watcher->changes, 1) << "nothing changed, nobody told";

  // Two names in one bucket are both found.
  EXPECT_TRUE(roots.add("Game", a));
  EXPECT_TRUE(roots.add("root_bc", b));
  EXPECT_EQ(roots.find("Game"), a);
  EXPECT_EQ(roots.find("ROOT_BC"), b);

  // remove compares the object as well as the name, so b cannot take away the entry that a holds.
  EXPECT_FALSE(roots.remove("Game", b)) << "the wrong object keeps the entry";
  EXPECT_EQ(roots.find("Game"), a);
  EXPECT_TRUE(roots.remove("game", a));
  EXPECT_EQ(roots.find("Game"), nullptr);
  EXPECT_EQ(roots.find("root_bc"), b);
  EXPECT_FALSE(roots.remove("game", a)) << "already gone";
  // Three names went in (App, Game, root_bc) and Game came out, which leaves 2. The repeated "app"
  // never counted.
  EXPECT_EQ(roots.getCount(), 2);
}

TEST_F(NamedRoots, ATakenNameIsRefusedWithAnError) {
  enNamedRoots roots(owner);
  ASSERT_TRUE(roots.add("Interface", a));
  gametest::Logs logs;
  EXPECT_FALSE(roots.add("INTERFACE", b));
  EXPECT_EQ(roots.find("Interface"), a);
  // The message carries the spelling the caller passed, not the stored "Interface".
  EXPECT_TRUE(logs.contains("INTERFACE: A root with that name already exists."))
      << logs.text();
  EXPECT_FALSE(roots.add("9lives", b));
  EXPECT_TRUE(logs.contains("9lives: Invalid name.")) << logs.text();
}

TEST_F(NamedRoots, AnEntryWhoseObjectWentAwayIsReused) {
  enNamedRoots roots(owner);
  ASSERT_TRUE(roots.add("Interface", a));
  // The object goes without a remove call, so its entry is left behind and find has to answer
  // nullptr for it.
  a->destroy();
  a = nullptr;
  EXPECT_EQ(roots.find("Interface"), nullptr);
  // Read after the destroy, so the difference of 1 belongs to the add alone.
  const int before = watcher->changes;
  EXPECT_TRUE(roots.add("Interface", b));
  EXPECT_EQ(watcher->changes, before + 1);
  EXPECT_EQ(roots.find("Interface"), b);
  // A second entry beside the dead one would make this 2.
  EXPECT_EQ(roots.getCount(), 1);
}

TEST_F(NamedRoots, InvalidNames) {
  enNamedRoots roots(owner);
  const std::string tooLong(512, 'x');
  // The words true and false are refused in either letter case, and a single colon is refused
  // while the "::" of a scoped name passes. The length limit lies between 511 characters, accepted
  // below, and 512.
  const char* const kInvalid[] = {nullptr, "", "1st", "true", "FALSE", "a b", "a:b", tooLong.c_str()};
  for (const char* name : kInvalid) {
    SCOPED_TRACE(name ? name : "(null)");
    EXPECT_FALSE(roots.add(name, a));
    EXPECT_EQ(roots.find(name), nullptr);
    EXPECT_FALSE(roots.remove(name, a));
  }
  EXPECT_EQ(roots.getCount(), 0);
  const std::string longest(511, 'y');
  EXPECT_TRUE(roots.add(longest.c_str(), a));
  EXPECT_EQ(roots.find(longest.c_str()), a);
  EXPECT_TRUE(roots.add("Game::City", b)) << "scoped names are valid";
}

TEST_F(NamedRoots, ThePoolGrowsBeyondItsFirstChunk) {
  // Without an owner there is no node to notify, and the table must still work.
  enNamedRoots roots(nullptr);
  for (int i = 0; i < 200; ++i) {
    const std::string name = "root" + std::to_string(i);
    // Odd numbers belong to a and even ones to b. The removal loop below therefore passes b for
    // every even name and leaves the 100 odd ones.
    ASSERT_TRUE(roots.add(name.c_str(), (i % 2) ? a : b));
  }
  EXPECT_EQ(roots.getCount(), 200);
  EXPECT_EQ(roots.find("root131"), a);
  EXPECT_EQ(roots.find("root130"), b);
  for (int i = 0; i < 200; i += 2) ASSERT_TRUE(roots.remove(("root" + std::to_string(i)).c_str(), b));
  EXPECT_EQ(roots.getCount(), 100);
  EXPECT_EQ(roots.find("root130"), nullptr);
}

}  // namespace
