// Visual objects bound to game objects: command listening, binding changes,
// removal that waits for effects and child visuals, and the visual tree that
// a visual root builds for a game-object tree.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/visual/voRoot.h"
#include "platform/effect/EffectTestSupport.h"

using namespace fxtest;

namespace {
class VisTestObject : public GameObject {
  HX_CLASS(VisTestObject)
public:
  VisTestObject() {}
};

// A scene node that is a visual: records what it is told.
class VisTestVisual : public enScene, public VisualObject {
  HX_CLASS(VisTestVisual)
public:
  // The class is scene node and visual in one object, so this and _getScene() both return it, each
  // as a different base.
  VisualObject* getGameVisual() override { return this; }
  enScene* _getScene() override { return this; }
  bool _setupVisual() override {
    // Counted before the result is returned, so refused bindings are counted too.
    ++setups;
    return setupResult;
  }
  void _clearVisual() override { ++clears; }
  // The names are copied into strings, so the lists can be compared whatever happens to the game
  // objects later.
  void _addGameObject(GameObject* obj) override { shown.push_back(obj->getName()); }
  void _removeGameObject(GameObject* obj) override { removed.push_back(obj->getName()); }
  e_evResult _onGameCommand(const GameCommand* command) override {
    commands.push_back(command->getCommand());
    return EV_RESULT_NONE;
  }
  float m_alpha = 0.0f;
  bool setupResult = true;
  int setups = 0, clears = 0;
  std::vector<std::string> shown, removed, commands;
};

// A visual root that wraps game objects whose name starts with 'W'.
class VisTestRoot : public VisTestVisual, public voRoot {
  HX_CLASS(VisTestRoot)
public:
  // The cast takes the way to VisualObject that leads through voRoot, so callers reach the root's
  // side of the object.
  VisualObject* getGameVisual() override { return static_cast<voRoot*>(this); }
  enScene* _getScene() override { return this; }
  // Binding and visualizing go to voRoot, which builds the tree, while the four hooks below go to
  // VisTestVisual, which records them. Both bases have these functions, so each override names the
  // one it means.
  bool setGameObject(const GameObject* obj) override { return voRoot::setGameObject(obj); }
  bool visualize(enScene* scene, const GameObject* obj) override { return voRoot::visualize(scene, obj); }
  bool _setupVisual() override { return VisTestVisual::_setupVisual(); }
  void _clearVisual() override { VisTestVisual::_clearVisual(); }
  void _addGameObject(GameObject* obj) override { VisTestVisual::_addGameObject(obj); }
  void _removeGameObject(GameObject* obj) override { VisTestVisual::_removeGameObject(obj); }
  // Returning null means that the object gets no node of its own and is shown by the node it would
  // have hung under. "W1" gets a visual that accepts its binding, "W!3" one whose _setupVisual()
  // returns false, and "b" or an empty name gets none.
  enScene* _wrapGameObject(const GameObject* obj) override {
    if (obj->getName()[0] != 'W') return nullptr;
    VisTestVisual* v = new VisTestVisual;
    v->setupResult = obj->getName()[1] != '!';  // "W!..." refuses its binding
    return v;
  }
};
}  // namespace

HX_CLASS_IMPL(VisTestObject, GameObject) {}
// name       member    default
HX_CLASS_IMPL(VisTestVisual, enScene) {
  REG_VALUE("Alpha", m_alpha, 0.0f);
}
HX_CLASS_IMPL(VisTestRoot, VisTestVisual) {
  REG_INTERFACE(voRoot);
}

namespace {
class Visuals : public EffectFixture {
protected:
  void SetUp() override {
    EffectFixture::SetUp();
    game = obj(nullptr, "Game");
  }
  void TearDown() override {
    // The visuals are destroyed before the game objects they are bound to. A test whose scene
    // destroys itself must take it out of `scenes` first, or it would be destroyed a second time
    // here.
    for (enScene* s : scenes) {
      if (s) s->destroy();
    }
    if (game) game->destroy();
    EffectFixture::TearDown();
  }
  // With a null parent the object stands alone and the caller has to destroy it; with a parent it
  // joins the "Game" tree, which TearDown() destroys from its top.
  VisTestObject* obj(GameObject* parent, const char* name) {
    VisTestObject* o = new VisTestObject;
    o->_setName(name);
    if (parent) {
      EXPECT_TRUE(parent->_addChild(o, nullptr));
    }
    return o;
  }
  template <class T>
  T* scene() {
    T* s = new T;
    scenes.push_back(s);
    return s;
  }
  static void command(GameObject* o, const char* name) {
    // The command lives on the stack for this call only, so a listener must copy what it wants to
    // keep, as _onGameCommand() does with the name.
    GameCommand c(name);
    o->_dispatchGameEvent(&c);
  }
  // An effect on the node's "Alpha" that runs for `seconds`.
  static void effectMap(enScene* node, const char* mapName, float seconds) {
    Effect* fx = new Effect;
    keyframe(anim(fx, "Alpha"), seconds, 0.0f, 0.0f, 1.0f);
    map(node, mapName, fx);
  }

  VisTestObject* game = nullptr;
  std::vector<enScene*> scenes;
};

TEST_F(Visuals, BindingFollowsCommandsOnceAndRebindingClears) {
  VisTestVisual* v = scene<VisTestVisual>();
  VisTestObject* other = obj(nullptr, "Other");
  EXPECT_TRUE(v->setGameObject(game));
  EXPECT_TRUE(v->setGameObject(game));  // the same object: nothing more
  EXPECT_EQ(v->setups, 1);
  command(game, "Flash");
  EXPECT_EQ(v->commands, (std::vector<std::string>{"Flash"}));

  EXPECT_TRUE(v->setGameObject(other));
  // Binding to another object clears the old binding once. The commands below show that listening
  // moved along: "Ignored", sent to the old object, does not arrive.
  EXPECT_EQ(v->clears, 1);
  command(game, "Ignored");
  command(other, "Wave");
  EXPECT_EQ(v->commands, (std::vector<std::string>{"Flash", "Wave"}));

  other->destroy();  // the weak reference clears
  EXPECT_EQ(v->getGameObject(), nullptr);
  EXPECT_TRUE(v->setGameObject(nullptr));
  // Still one: the object was already gone when null was set, so there was no binding left to
  // clear.
  EXPECT_EQ(v->clears, 1);
}

TEST_F(Visuals, RemovalWaitsForRunningEffectsAndChildVisuals) {
  VisTestVisual* v = scene<VisTestVisual>();
  effectMap(v, "Fade", 0.5f);
  v->_visualUpdate();
  EXPECT_FALSE(v->_canDestroy());  // not requested
  v->_requestRemoval();
  // An effect started after the removal request still holds the removal back.
  ASSERT_NE(v->addEffect("Fade"), nullptr);
  EXPECT_FALSE(v->_canDestroy());
  VisTestVisual* child = new VisTestVisual;
  ASSERT_TRUE(v->_addChild(child, nullptr));
  // A scene drops finished effects at the start of its next update.
  for (int i = 0; i < 5; ++i) {
    // Five steps of 0.25 s make 1.25 s, well past the 0.5 s of the effect, which leaves updates
    // over in which the finished effect is dropped.
    ASSERT_TRUE(v->update(DeltaTime(0.25f)));
    v->_visualUpdate();  // the effect (0.5 s) ends, but the child visual stays
  }
  EXPECT_EQ(v->countEffects(nullptr, nullptr, 0), 0u);
  // No effect is left, so the child visual alone blocks the removal here.
  EXPECT_FALSE(v->_canDestroy());
  child->_requestRemoval();
  // The child need not be gone: its own removal request is enough to free the parent.
  EXPECT_TRUE(v->_canDestroy());
  // The next call destroys v, so TearDown() must no longer hold a pointer to it.
  scenes.clear();
  v->_visualUpdate();  // destroyed now (sanitizers check that it is gone)
}

TEST_F(Visuals, RootWrapsSomeObjectsAndShowsTheRestInTheParentsNode) {
  GameObject* w1 = obj(game, "W1");
  obj(w1, "a");
  GameObject* b = obj(game, "b");
  obj(b, "W2");
  obj(game, "W!3");  // its visual refuses the binding: shown by the root
  VisTestRoot* root = scene<VisTestRoot>();
  ASSERT_TRUE(root->setGameObject(game));
  // "a" and "W2" are missing because nodes of their own show them: "a" by the one for "W1", "W2"
  // by its own.
  EXPECT_EQ(root->shown, (std::vector<std::string>{"Game", "b", "W!3"}));

  VisTestVisual* n1 = static_cast<VisTestVisual*>(root->_find("W1", &VisTestVisual::s_typeInfo, root, nullptr));
  ASSERT_NE(n1, nullptr);
  EXPECT_EQ(n1->getGameObject(), w1);
  EXPECT_EQ(n1->getOwnerRoot(), static_cast<voRoot*>(root));
  EXPECT_EQ(n1->shown, (std::vector<std::string>{"W1", "a"}));
  VisTestVisual* n2 = static_cast<VisTestVisual*>(root->_find("W2", &VisTestVisual::s_typeInfo, root, nullptr));
  ASSERT_NE(n2, nullptr);
  EXPECT_EQ(n2->getParent(), root);  // "b" has no node: its child hangs in the root's
  EXPECT_EQ(root->_find("W!3", &VisTestVisual::s_typeInfo, root, nullptr), nullptr);
  // The nodes of "W1" and "W2". The visual made for "W!3" was not kept.
  EXPECT_EQ(root->getChildCount(&VisTestVisual::s_typeInfo, false), 2);

  command(w1, "Hello");
  EXPECT_EQ(n1->commands, (std::vector<std::string>{"Hello"}));

  // The root is told of each object it showed itself, and the wrapped nodes are removed from under
  // it.
  root->_destroyVisuals(root);
  EXPECT_EQ(root->removed, (std::vector<std::string>{"Game", "b", "W!3"}));
  EXPECT_EQ(root->getChildCount(&VisTestVisual::s_typeInfo, false), 0);
}

TEST_F(Visuals, DetachReachesTheNodeOfEachWrappedChild) {
  GameObject* w1 = obj(game, "W1");
  obj(w1, "a");
  VisTestRoot* root = scene<VisTestRoot>();
  ASSERT_TRUE(root->setGameObject(game));
  VisTestVisual* n1 = static_cast<VisTestVisual*>(root->_find("W1", &VisTestVisual::s_typeInfo, root, nullptr));
  ASSERT_NE(n1, nullptr);
  // The call starts at the root, but "W1" and "a" are reported to the node that shows them. Unlike
  // _destroyVisuals(), this leaves the nodes in place, so n1 can still be read below.
  root->_detatchVisuals_r(root, game);
  EXPECT_EQ(root->removed, (std::vector<std::string>{"Game"}));
  EXPECT_EQ(n1->removed, (std::vector<std::string>{"W1", "a"}));
}

TEST_F(Visuals, VisualClassMapKeepsRegistrationOrderPerGameClass) {
  // Two orders are checked: the game classes are listed newest first, but the visual classes of
  // one game class in the order they were added. The two calls for VisTestObject therefore share
  // one entry, with VisTestVisual ahead of VisTestRoot.
  VisualObject::AddVisualClass(&VisTestVisual::s_typeInfo, &VisTestObject::s_typeInfo);
  VisualObject::AddVisualClass(&VisTestRoot::s_typeInfo, &VisTestObject::s_typeInfo);
  VisualObject::AddVisualClass(&VisTestVisual::s_typeInfo, &GameObject::s_typeInfo);
  const VisualObject::VisualClassEntry* e = VisualObject::GetVisualClasses();
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->gameClass, &GameObject::s_typeInfo);  // newest entry first
  e = e->next;
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->gameClass, &VisTestObject::s_typeInfo);
  ASSERT_NE(e->first, nullptr);
  EXPECT_EQ(e->first->visualClass, &VisTestVisual::s_typeInfo);
  ASSERT_NE(e->first->next, nullptr);
  EXPECT_EQ(e->first->next->visualClass, &VisTestRoot::s_typeInfo);
}

TEST_F(Visuals, SceneShowAndHideFinishWithTheirEffects) {
  VisTestVisual* v = scene<VisTestVisual>();
  effectMap(v, "Show", 0.5f);
  effectMap(v, "Hide", 0.5f);
  // With the second argument false the change is immediate; with true, as below, the "Show" or
  // "Hide" effect runs.
  v->setRender(false, false);
  EXPECT_FALSE(v->isRendered());
  v->setRender(true, true);
  EXPECT_TRUE(v->isRendered());
  EXPECT_TRUE(v->isShowEffectPlaying());
  ASSERT_TRUE(v->update(DeltaTime(0.25f)));
  EXPECT_TRUE(v->isShowEffectPlaying());
  int frames = 0;
  // The cap of 10 makes an effect that does not end fail the checks below and not hang the test.
  while (v->isShowEffectPlaying() && frames < 10) {
    ASSERT_TRUE(v->update(DeltaTime(0.125f)));
    ++frames;
  }
  // 0.25 s have passed already, so two steps of 0.125 s reach 0.5 s. The upper bound allows two
  // more frames for the end to be noticed.
  EXPECT_GE(frames, 2);  // not before the 0.5 s have passed
  EXPECT_LE(frames, 4);
  v->setRender(false, true);
  EXPECT_TRUE(v->isHideEffectPlaying());
  frames = 0;
  while (v->isHideEffectPlaying() && frames < 10) {
    EXPECT_TRUE(v->isRendered());  // drawn until "Hide" ends
    ASSERT_TRUE(v->update(DeltaTime(0.125f)));
    ++frames;
  }
  // "Hide" starts from zero, so its 0.5 s take four steps of 0.125 s, again with two frames to
  // spare.
  EXPECT_GE(frames, 4);
  EXPECT_LE(frames, 6);
  EXPECT_FALSE(v->isRendered());
}
}  // namespace
