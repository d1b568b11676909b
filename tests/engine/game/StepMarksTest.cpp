// Step marks: the children loop skips the step hooks a class leaves alone and
// calls the base update directly, so every override must still be reached,
// wherever in the hierarchy it is declared and also in classes without a
// class record of their own.
#include "GameTestSupport.h"

#include <string>

using namespace gametest;

namespace {

// Overrides the host hook and may keep its children from stepping.
class HookedObject : public TickObject {
  HX_CLASS(HookedObject)
public:
  bool _updateHost(const DeltaTime&) override {
    if (journal) journal->push_back("host:" + std::string(getName()));
    return true;
  }
  bool _updateGameObjectChildren() const override { return stepChildren; }
  bool stepChildren = true;
};

// Overrides update itself, two classes below GameObject.
class OwnUpdateObject : public TickObject {
  HX_CLASS(OwnUpdateObject)
public:
  bool update(const DeltaTime& dt) override {
    if (journal) journal->push_back("own:" + std::string(getName()));
    return GameObject::update(dt);
  }
};

// A registered class that keeps every hook.
class QuietObject : public GameObject {
  HX_CLASS(QuietObject)
};

// Without a class record of its own: it answers QuietObject's record, whose
// marks say every hook is left alone.
class UnrecordedObject : public QuietObject {
public:
  bool _updateHost(const DeltaTime&) override {
    journal->push_back("host:u");
    return true;
  }
  bool _update(const DeltaTime&) override {
    journal->push_back("u");
    return true;
  }
  std::vector<std::string>* journal = nullptr;
};

// A game root that refuses objects whose name starts with 'x'.
class GateGame : public enGame {
  HX_CLASS(GateGame)
public:
  bool canUpdateGameObjects(GameObject* o) const override { return o->getName()[0] != 'x'; }
};

}  // namespace

HX_CLASS_IMPL(HookedObject, TickObject) {}
HX_CLASS_IMPL(OwnUpdateObject, TickObject) {}
HX_CLASS_IMPL(QuietObject, GameObject) {}
HX_CLASS_IMPL(GateGame, enGame) {}

namespace {

class StepMarks : public GameFixture {
protected:
  // A game root of class G, one step per frame.
  template <class G>
  enGame* start() {
    enGame* g = new G;
    EXPECT_TRUE(session->_finishCreateGame(g, nullptr, false));
    g->setMaxFrameRate(0.0f);
    g->setMinFrameRate(0.0f);
    return g;
  }
  // A game object of class cls under parent.
  template <class T>
  T* add(objNode* parent, const char* name) {
    T* o = static_cast<T*>(session->CreateGameObject(&T::s_typeInfo, name, nullptr, -1, 0));
    EXPECT_TRUE(parent->_addChild(o, nullptr));
    return o;
  }
  bool frame() { return session->execute(1.0f / 60.0f); }
};

TEST_F(StepMarks, EachObjectTakesTheMarksOfItsOwnClass) {
  enGame* game = start<enGame>();
  UnrecordedObject* u = new UnrecordedObject;
  ASSERT_TRUE(game->_addChild(u, nullptr));
  const unsigned char kAllHooks =
      GameObject::STEP_BASE_UPDATE | GameObject::STEP_NO_UPDATE_HOST | GameObject::STEP_ALL_CHILDREN;
  struct Case {
    GameObject* object;
    unsigned char marks;  // without STEP_MARKS_TAKEN
  };
  const Case cases[] = {
      {add<QuietObject>(game, "q"), (unsigned char)(kAllHooks | GameObject::STEP_NO_UPDATE)},
      {tick(game, "t"), kAllHooks},
      {add<HookedObject>(game, "h"), GameObject::STEP_BASE_UPDATE},
      {add<OwnUpdateObject>(game, "o"), GameObject::STEP_NO_UPDATE_HOST | GameObject::STEP_ALL_CHILDREN},
      {u, 0},
      {game, GameObject::STEP_NO_UPDATE_HOST | GameObject::STEP_NO_UPDATE | GameObject::STEP_ALL_CHILDREN |
                 GameObject::STEP_ANY_UPDATABLE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.object->getClass()->getScopedName());
    EXPECT_EQ(c.object->getStepMarks(), c.marks | GameObject::STEP_MARKS_TAKEN);
  }
}

TEST_F(StepMarks, OverridesAreReachedWhereverTheyAreDeclared) {
  enGame* game = start<enGame>();
  OwnUpdateObject* o = add<OwnUpdateObject>(game, "o");
  o->journal = &journal;
  tick(o, "o1")->action = [](TickObject* self) { self->destroy(); };  // deferred inside the loop
  HookedObject* h = add<HookedObject>(game, "h");
  h->journal = &journal;
  h->stepChildren = false;
  tick(h, "h1");
  QuietObject* q = add<QuietObject>(game, "q");
  UnrecordedObject* u = new UnrecordedObject;
  u->journal = &journal;
  ASSERT_TRUE(q->_addChild(u, nullptr));  // below a fast-path parent
  tick(game, "t");
  for (int i = 0; i < 2; ++i) {  // the first frame takes the marks, the second uses them
    SCOPED_TRACE(i);
    journal.clear();
    ASSERT_TRUE(frame());
    EXPECT_EQ(joined(journal), i == 0 ? "own:o o o1 host:h h host:u u t" : "own:o o host:h h host:u u t");
  }
  EXPECT_EQ(o->getChildren(), nullptr) << "o1 went at the end of o's update";
  EXPECT_TRUE(u->isInitialized());
}

TEST_F(StepMarks, AGameRootsOwnPermissionIsAsked) {
  enGame* game = start<GateGame>();
  TickObject* x = tick(game, "x");
  tick(game, "a");
  tick(x, "x1");
  ASSERT_TRUE(frame());
  ASSERT_TRUE(frame());
  EXPECT_EQ(joined(journal), "a a");
  EXPECT_FALSE(x->isUpdating());
}

}  // namespace
