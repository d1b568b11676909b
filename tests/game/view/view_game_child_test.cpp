// The occupant view and the terrain layer view follow the game children of
// the object they show: a child added gets its visual from the owner root
// below the view, a child removed takes its visual with it, and a view that
// no longer shows the object follows it no more.
#include <gtest/gtest.h>

#include <functional>

#include "engine/visual/voRoot.h"
#include "game/view/tarnwick_vooccupantmanager.h"
#include "game/view/tarnwick_voterrainlayer.h"

using namespace Tarnwick;

namespace {
class GameChildTestObject : public GameObject {
  HX_CLASS(GameChildTestObject)
};

// The visual the root makes for a GameChildTestObject.
class GameChildTestVisual : public enScene, public VisualObject {
  HX_CLASS(GameChildTestVisual)
public:
  VisualObject* getGameVisual() override { return this; }
  enScene* _getScene() override { return this; }
  void _addGameObject(GameObject*) override {}
  void _removeGameObject(GameObject*) override {}
};

// An owner root that wraps every GameChildTestObject.
class GameChildTestRoot : public enScene, public voRoot {
  HX_CLASS(GameChildTestRoot)
public:
  VisualObject* getGameVisual() override { return this; }
  enScene* _getScene() override { return this; }
  void _addGameObject(GameObject*) override {}
  void _removeGameObject(GameObject*) override {}
  enScene* _wrapGameObject(const GameObject* obj) override {
    return hxIsA<GameChildTestObject>(obj) ? new GameChildTestVisual : nullptr;
  }
};
}  // namespace

HX_CLASS_IMPL(GameChildTestObject, GameObject) {}
HX_CLASS_IMPL(GameChildTestVisual, enScene) {}
HX_CLASS_IMPL(GameChildTestRoot, enScene) { REG_INTERFACE(voRoot); }

namespace {

struct ViewKind {
  const char* name;
  std::function<enScene*()> make;
};

// The visual below view bound to obj, or null.
GameChildTestVisual* visualOf(enScene* view, const GameObject* obj) {
  for (GameChildTestVisual* v = view->findChild<GameChildTestVisual>(); v; v = view->findChild<GameChildTestVisual>(v))
    if (v->getGameObject() == obj) return v;
  return nullptr;
}

TEST(ViewGameChildTest, AChildAddedIsShownBelowTheViewAndItsVisualGoesWithIt) {
  const ViewKind kinds[] = {
      {"occupant view", [] { return static_cast<enScene*>(new voOccupantManager()); }},
      {"terrain layer view", [] { return static_cast<enScene*>(new voTerrainLayer()); }},
  };
  for (const ViewKind& kind : kinds) {
    SCOPED_TRACE(kind.name);
    GameChildTestRoot* root = new GameChildTestRoot;
    GameChildTestObject* shown = new GameChildTestObject;
    enScene* view = kind.make();
    VisualObject* visual = view->getGameVisual();
    ASSERT_NE(visual, nullptr);
    visual->_setOwnerRoot(root);
    // The root tells the view of the object it shows, as the visual tree is
    // built; twice listens once.
    visual->_addGameObject(shown);
    visual->_addGameObject(shown);
    // A scene child without a visual is passed over.
    enScene* plain = new enScene;
    ASSERT_TRUE(view->_addChild(plain, nullptr));

    GameChildTestObject* first = new GameChildTestObject;
    GameChildTestObject* second = new GameChildTestObject;
    ASSERT_TRUE(shown->_addChild(first, nullptr));
    ASSERT_TRUE(shown->_addChild(second, first));
    EXPECT_EQ(view->getChildCount(&GameChildTestVisual::s_typeInfo, false), 2);
    GameChildTestVisual* v1 = visualOf(view, first);
    ASSERT_NE(v1, nullptr);
    EXPECT_EQ(v1->getOwnerRoot(), static_cast<voRoot*>(root));
    ASSERT_NE(visualOf(view, second), nullptr);

    first->destroy();  // leaves its parent: its visual goes, the other stays
    EXPECT_EQ(visualOf(view, first), nullptr);
    EXPECT_EQ(view->getChildCount(&GameChildTestVisual::s_typeInfo, false), 1);
    EXPECT_NE(visualOf(view, second), nullptr);
    EXPECT_EQ(plain->getParent(), view);

    // No longer shown: a child added or removed changes nothing below the view.
    visual->_removeGameObject(shown);
    GameChildTestObject* third = new GameChildTestObject;
    ASSERT_TRUE(shown->_addChild(third, nullptr));
    EXPECT_EQ(visualOf(view, third), nullptr);
    second->destroy();
    EXPECT_EQ(view->getChildCount(&GameChildTestVisual::s_typeInfo, false), 1);

    view->destroy();
    shown->destroy();
    root->destroy();
  }
}

}  // namespace
