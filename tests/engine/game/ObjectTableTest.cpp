// The session's object table: the first id is 1, freed ids come back, the
// search goes on from the word of the last allocation, explicit ids are kept
// unless another object holds them, and a full table hands out 0.
#include "GameTestSupport.h"

using namespace gametest;

namespace {

class ObjectTable : public GameFixture {
protected:
  GameObject* make(unsigned short id = 0) {
    return session->CreateGameObject(&TickObject::s_typeInfo, nullptr, nullptr, -1, id);
  }
};

TEST_F(ObjectTable, IdsAreHandedOutAndReused) {
  // Each step: destroy the objects made at the listed step (0-based), then
  // make one and expect its id.
  struct Case { int destroyStep; unsigned short expected; };
  static const Case kCases[] = {
      {-1, 1}, {-1, 2}, {-1, 3},
      {0, 1},   // id 1 free again: the lowest free id of the current word
      {1, 2},
      {-1, 4},
  };
  std::vector<GameObject*> made;
  for (size_t i = 0; i < sizeof(kCases) / sizeof(kCases[0]); ++i) {
    const Case& c = kCases[i];
    SCOPED_TRACE(i);
    if (c.destroyStep >= 0) {
      made[c.destroyStep]->destroy();
      made[c.destroyStep] = nullptr;
    }
    GameObject* o = make();
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->getObjectId(), c.expected);
    EXPECT_EQ(session->getObject(c.expected), o);
    EXPECT_TRUE(session->objectExists(c.expected));
    EXPECT_EQ(o->getSession(), session);
    made.push_back(o);
  }
  EXPECT_TRUE(session->objectExists(0)) << "id 0 is never free";
  EXPECT_FALSE(session->objectExists(5));
  EXPECT_EQ(session->getObject(5), nullptr);
}

TEST_F(ObjectTable, SearchContinuesFromTheWordOfTheLastId) {
  // An explicit id does not move the search; fresh ids fill word 0 first,
  // then the search stays in the word where it last found one.
  GameObject* far = make(40);
  EXPECT_EQ(far->getObjectId(), 40);
  for (unsigned short id = 1; id < 32; ++id) ASSERT_EQ(make()->getObjectId(), id);
  EXPECT_EQ(make()->getObjectId(), 32) << "word 0 full: on to word 1";
  session->getObject(5)->destroy();
  EXPECT_EQ(make()->getObjectId(), 33) << "the hint stays in word 1";
  for (unsigned short id = 34; id < 40; ++id) ASSERT_EQ(make()->getObjectId(), id);
  EXPECT_EQ(make()->getObjectId(), 41) << "40 is taken";
}

TEST_F(ObjectTable, ExplicitIdKeptOrReplacedWhenTaken) {
  Logs logs;
  GameObject* first = make(7);
  EXPECT_EQ(first->getObjectId(), 7);
  EXPECT_TRUE(session->objectExists(7));
  // A second object claiming 7 (a damaged save): logged, and a fresh id.
  GameObject* second = make(7);
  EXPECT_NE(second->getObjectId(), 7);
  EXPECT_EQ(second->getObjectId(), 1);
  EXPECT_EQ(session->getObject(7), first);
  EXPECT_EQ(session->getObject(1), second);
  EXPECT_TRUE(logs.contains("already in use")) << logs.text();
  // Entering an object again under its own id changes nothing.
  session->addToObjTable(first);
  EXPECT_EQ(first->getObjectId(), 7);
  EXPECT_EQ(session->getObject(7), first);
  // Destroying the second leaves the first in place.
  second->destroy();
  EXPECT_EQ(session->getObject(7), first);
  EXPECT_FALSE(session->objectExists(1));
}

TEST_F(ObjectTable, AFullTableHandsOutZero) {
  for (unsigned i = 1; i < enSession::kCapacity; ++i) ASSERT_NE(session->_takeFreeId(), 0) << i;
  EXPECT_EQ(session->_takeFreeId(), 0);
  GameObject* o = make();
  ASSERT_NE(o, nullptr);
  EXPECT_EQ(o->getObjectId(), 0);
  EXPECT_EQ(o->getSession(), session);
  o->destroy();
  session->_releaseId(65535);
  EXPECT_EQ(session->_takeFreeId(), 65535);
}

TEST_F(ObjectTable, CreationNeedsAGameObjectClassWithAnAllocator) {
  Logs logs;
  EXPECT_EQ(session->CreateGameObject(nullptr, nullptr, nullptr, -1, 0), nullptr);
  EXPECT_EQ(session->CreateGameObject(&objTree::s_typeInfo, nullptr, nullptr, -1, 0), nullptr);
  EXPECT_EQ(session->CreateGameObject(&GameObject::s_typeInfo, nullptr, nullptr, -1, 0), nullptr);
  EXPECT_EQ(session->CreateGameObject(&enGame::s_typeInfo, nullptr, nullptr, -1, 0), nullptr);
  EXPECT_FALSE(session->objectExists(1));
}

TEST_F(ObjectTable, WholeTreesAreEnteredAndTheSessionEmptiesTheTable) {
  enGame* game = makeGame();
  ASSERT_NE(game, nullptr);
  EXPECT_EQ(game->getObjectId(), 1);
  TickObject* a = tick(game, "a");
  TickObject* b = tick(a, "b");
  EXPECT_EQ(a->getObjectId(), 2);
  EXPECT_EQ(b->getObjectId(), 3);
  // Objects attached without the table get the session but no id until entered.
  TickObject* loose = new TickObject;
  ASSERT_TRUE(b->_addChild(loose, nullptr));
  EXPECT_EQ(loose->getSession(), session);
  EXPECT_EQ(loose->getObjectId(), 0);
  session->_buildObjTable(game);
  EXPECT_EQ(loose->getObjectId(), 4);
  // An object left unattached goes with the session.
  make();
  session->destroy();
  session = nullptr;  // the sanitizer checks that nothing leaked or was freed twice
}

}  // namespace
