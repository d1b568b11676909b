// Game objects: the order of a step, deferred destruction while the tree is
// being stepped, initialisation retries, the active flag, owners, the child
// events and game events that reach only their own object's listeners.
#include "GameTestSupport.h"

#include <cstring>
#include <map>

#include "platform/object/objTree.h"
#include "platform/session/Player.h"

using namespace gametest;

namespace {

const DeltaTime kStep(1.0f / 60.0f, 1.0f);

class GameObjects : public GameFixture {
protected:
  void SetUp() override {
    GameFixture::SetUp();
    game = makeGame();
    ASSERT_NE(game, nullptr);
    game->setMaxFrameRate(0.0f);  // one step per frame: the tests count steps
    game->setMinFrameRate(0.0f);
  }
  // One game frame of 1/60 s.
  bool frame() { return session->execute(1.0f / 60.0f); }
  enGame* game = nullptr;
};

TEST_F(GameObjects, ParentsStepBeforeChildrenSiblingsInOrder) {
  TickObject* a = tick(game, "a");
  tick(a, "a1");
  tick(a, "a2");
  tick(game, "b");
  ASSERT_TRUE(frame());
  EXPECT_EQ(joined(journal), "a a1 a2 b");
  EXPECT_FLOAT_EQ(a->lastStep, 1.0f / 60.0f);
}

TEST_F(GameObjects, AFailingObjectStopsItsSiblingsAndAncestorsSiblings) {
  TickObject* a = tick(game, "a");
  TickObject* a1 = tick(a, "a1");
  tick(a, "a2");
  tick(game, "b");
  a1->updateOk = false;
  Logs logs;
  EXPECT_FALSE(frame());
  EXPECT_EQ(joined(journal), "a a1");
  EXPECT_TRUE(logs.contains("Failed to update object type[ TickObject ]")) << logs.text();
}

TEST_F(GameObjects, DestructionDuringTheStepIsDeferred) {
  // Who destroys whom inside whose update; what the frame steps; what is left.
  struct Case {
    const char* actor;
    const char* victim;
    const char* stepped;
    const char* left;
  };
  static const Case kCases[] = {
      {"b", "b", "a a1 a2 b c", "a a1 a2 c"},  // itself
      {"b", "c", "a a1 a2 b", "a a1 a2 b"},    // its next sibling: not stepped, no dangling pointer
      {"b", "a", "a a1 a2 b c", "b c"},        // its previous sibling, with that one's children
      {"a1", "a", "a a1 a2 b c", "b c"},       // its parent
      {"a1", "a2", "a a1 b c", "a a1 b c"},    // its parent's next child
      {"c", "game", "a a1 a2 b c", ""},        // the game root itself
  };
  // Cold: on the first walk over the children; warm: on a later one, when
  // the walk knows its children from the walks before.
  for (const bool warm : {false, true})
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.actor) + " destroys " + c.victim + (warm ? " (warm)" : " (cold)"));
    if (!game) game = makeGame();
    game->setMaxFrameRate(0.0f);
    journal.clear();
    std::map<std::string, GameObject*> byName;
    TickObject* a = tick(game, "a");
    byName["a"] = a;
    byName["a1"] = tick(a, "a1");
    byName["a2"] = tick(a, "a2");
    byName["b"] = tick(game, "b");
    byName["c"] = tick(game, "c");
    byName["game"] = game;
    GameObject* victim = byName[c.victim];
    if (warm) {
      ASSERT_TRUE(frame());
      journal.clear();
    }
    static_cast<TickObject*>(byName[c.actor])->action = [victim](TickObject*) { victim->destroy(); };
    ASSERT_TRUE(frame());
    EXPECT_EQ(joined(journal), c.stepped);
    if (!*c.left) {
      EXPECT_EQ(session->getGame(), nullptr);
      game = nullptr;
      continue;
    }
    std::vector<std::string> left;
    for (objNode* n = game->getChildren(); n; n = n->getNext()) {
      left.push_back(n->getName());
      for (objNode* m = n->getChildren(); m; m = m->getNext()) left.push_back(m->getName());
    }
    EXPECT_EQ(joined(left), c.left);
    // Everything destroyed left the table.
    for (unsigned short id = 2; id < 16; ++id) {
      GameObject* o = static_cast<GameObject*>(session->getObject(id));
      if (o) {
        EXPECT_FALSE(o->isDestroyRequested()) << o->getName();
      }
    }
    game->destroyChildren();
  }
}

TEST_F(GameObjects, ANextSiblingTakenOutAndDestroyedIsSkipped) {
  tick(game, "a");
  TickObject* b = tick(game, "b");
  TickObject* c = tick(game, "c");
  tick(game, "d");
  b->action = [c](TickObject*) {
    c->_detatchFromParent();  // no longer a child: its destruction is not deferred
    c->destroy();
  };
  ASSERT_TRUE(frame());
  EXPECT_EQ(joined(journal), "a b d");
}

TEST_F(GameObjects, ANextSiblingTakenOutOnALaterStepIsSkipped) {
  tick(game, "a");
  TickObject* b = tick(game, "b");
  TickObject* c = tick(game, "c");
  tick(game, "d");
  ASSERT_TRUE(frame());
  journal.clear();
  b->action = [c](TickObject*) {
    c->_detatchFromParent();
    c->destroy();
  };
  ASSERT_TRUE(frame());
  EXPECT_EQ(joined(journal), "a b d");
}

TEST_F(GameObjects, OtherNodesAmongTheChildrenAreSkippedOnEveryStep) {
  // The step remembers that all children were game objects; every insertion,
  // by a child during a step or between steps, makes it look at them again.
  tick(game, "a");
  TickObject* b = tick(game, "b");
  tick(game, "c");
  ASSERT_TRUE(frame());
  ASSERT_TRUE(frame());
  b->action = [this](TickObject* self) {
    game->_addChild(new objTree, nullptr);  // behind c: met later in this very walk
    game->_addChild(new objTree, self);     // right behind b, once b's next was taken
    self->action = nullptr;
  };
  journal.clear();
  ASSERT_TRUE(frame());
  ASSERT_TRUE(frame());
  EXPECT_EQ(joined(journal), "a b c a b c");

  ASSERT_TRUE(game->_addChildBefore(new objTree, b));
  journal.clear();
  ASSERT_TRUE(frame());
  ASSERT_TRUE(frame());
  EXPECT_EQ(joined(journal), "a b c a b c");
  int others = 0;
  for (objNode* n = game->getChildren(); n; n = n->getNext()) others += hxIsA<GameObject>(n) ? 0 : 1;
  EXPECT_EQ(others, 3);
}

TEST_F(GameObjects, AnObjectDestroyingItselfOutsideATreeGoesWhenItsUpdateReturns) {
  TickObject* solo = static_cast<TickObject*>(
      session->CreateGameObject(&TickObject::s_typeInfo, "solo", nullptr, -1, 0));
  const unsigned short id = solo->getObjectId();
  solo->updateOk = false;
  solo->action = [](TickObject* self) { self->destroy(); };
  Logs logs;
  EXPECT_FALSE(solo->update(kStep)) << "the update still answers its result";
  EXPECT_EQ(session->getObject(id), nullptr);
}

TEST_F(GameObjects, InitialisationRunsOnceAndIsRetriedAfterAFailure) {
  TickObject* a = tick(game, "a");
  TickObject* a1 = tick(a, "a1");
  TickObject* a2 = tick(a, "a2");
  a1->initOk = false;
  Logs logs;
  EXPECT_FALSE(frame());
  EXPECT_TRUE(logs.contains("Failed to initialize object type[ TickObject ]"));
  EXPECT_EQ(a2->inits, 1) << "every child is tried even after one failed";
  EXPECT_FALSE(a->isInitialized());
  EXPECT_EQ(a->steps, 0);
  a1->initOk = true;
  ASSERT_TRUE(frame());
  EXPECT_TRUE(a->isInitialized());
  EXPECT_EQ(a->inits, 2);
  EXPECT_EQ(a2->inits, 1) << "an initialised child is not initialised again";
  ASSERT_TRUE(frame());
  EXPECT_EQ(a->inits, 2);
  EXPECT_EQ(a->steps, 2);
}

TEST_F(GameObjects, AnInactiveObjectIsInitialisedButNotStepped) {
  TickObject* a = tick(game, "a");
  TickObject* a1 = tick(a, "a1");
  a->setActive(false);
  ASSERT_TRUE(frame());
  EXPECT_TRUE(a->isInitialized());
  EXPECT_TRUE(a1->isInitialized());
  EXPECT_EQ(a->steps + a1->steps, 0);
}

// Records the child events and game events of one object.
class Listener : public Object {
public:
  std::vector<std::string> seen;
  e_evResult added(const GameObject::evAddChild* e) {
    seen.push_back(std::string("add ") + e->child->getName() + " after " + (e->after ? e->after->getName() : "-"));
    return EV_RESULT_NONE;
  }
  e_evResult removed(const GameObject::evRemoveChild* e) {
    seen.push_back(std::string("remove ") + e->child->getName());
    return EV_RESULT_NONE;
  }
  e_evResult command(const GameCommand* e) {
    seen.push_back(std::string("command ") + e->getCommand() + " from " + e->source->getName());
    return EV_RESULT_NONE;
  }
};

TEST_F(GameObjects, ChildEventsReportGameObjectsOnly) {
  TickObject* a = tick(game, "a");
  Listener l;
  a->addListener<&Listener::added>(&l);
  a->addListener<&Listener::removed>(&l);
  TickObject* x = tick(a, "x");
  objTree* plain = new objTree;
  ASSERT_TRUE(a->_addChild(plain, nullptr));
  TickObject* y = static_cast<TickObject*>(session->CreateGameObject(&TickObject::s_typeInfo, "y", nullptr, -1, 0));
  ASSERT_TRUE(a->addChild(y, reinterpret_cast<GameObject*>(0)));
  TickObject* z = static_cast<TickObject*>(session->CreateGameObject(&TickObject::s_typeInfo, "z", nullptr, -1, 0));
  // Inserted after a plain node: reported as after none.
  ASSERT_TRUE(a->_addChild(z, plain));
  a->_removeChild(x);
  a->_removeChild(plain);
  x->destroy();
  plain->destroy();
  EXPECT_EQ(joined(l.seen), "add x after - add y after - add z after - remove x");
}

TEST_F(GameObjects, GameEventsReachOnlyTheirOwnObjectsListeners) {
  TickObject* a = tick(game, "a");
  TickObject* a1 = tick(a, "a1");
  Listener onParent, onChild;
  a->addListener<&Listener::command>(&onParent);
  a1->addListener<&Listener::command>(&onChild);
  GameCommand cmd("Flash");
  a1->_dispatchGameEvent(&cmd);
  EXPECT_EQ(cmd.source, a1);
  EXPECT_EQ(joined(onChild.seen), "command Flash from a1");
  EXPECT_TRUE(onParent.seen.empty());
  GameCommand nobody("Quiet");
  EXPECT_EQ(tick(game, "b")->_dispatchGameEvent(&nobody), EV_RESULT_NONE);
}

TEST_F(GameObjects, PreviousValuesStartAtTheRegisteredDefaults) {
  PlayerData* data = new PlayerData;
  data->m_ping = 80;
  data->__setupPreviousValues();
  const Class* cls = data->getClass();
  ASSERT_NE(data->getPreviousValues(), nullptr);
  int found = 0;
  for (int i = 0; i < cls->getFlag4Count(); ++i) {
    const char* name = cls->getFlag4Table()[i].value->getName();
    SCOPED_TRACE(name);
    if (strcmp(name, "Ping") == 0) {
      EXPECT_EQ(data->getPreviousValues()[i].data.i32, -1) << "the default, not the current 80";
      ++found;
    } else if (strcmp(name, "__ownerId") == 0) {
      EXPECT_EQ(data->getPreviousValues()[i].data.i8, -1);
      ++found;
    }
  }
  EXPECT_EQ(found, 2) << "both values are replicated";
  data->destroy();  // the sanitizer checks the array is released
}

// Records owner changes.
class OwnedObject : public TickObject {
public:
  int changes = 0;
  void _onChangeOwner(const Player*, const Player*) override { ++changes; }
};

TEST_F(GameObjects, OwnerChanges) {
  OwnedObject* o = new OwnedObject;
  EXPECT_FALSE(o->__setOwnerId(2)) << "no session: nothing changes";
  EXPECT_EQ(o->getOwnerId(), -1);
  EXPECT_TRUE(o->__setOwnerId(-1)) << "the current id";
  ASSERT_TRUE(game->addChild(o, nullptr));
  EXPECT_EQ(o->getSession(), session);
  EXPECT_TRUE(o->__setOwnerId(-1));
  EXPECT_EQ(o->changes, 0);
  EXPECT_TRUE(o->__setOwnerId(3));
  EXPECT_EQ(o->changes, 1);
  EXPECT_EQ(o->getOwnerId(), 3);
  EXPECT_EQ(o->getOwner(), nullptr) << "no player 3 in the session";
  EXPECT_TRUE(o->_canApplyStyle()) << "on the host";
  TickObject detached;
  EXPECT_FALSE(detached._canApplyStyle()) << "no session, no style";
}

}  // namespace
