// Windows: the control-focus stack (nested pushes, sibling pop, a locked
// entry, reactivation), the update lists (order, stale ids, removal during
// each walk, an element ending its own visit, leaving when idle, synced texts
// given work after their update visit, a window inside another placing its
// elements after being hidden), scene children that are not elements, command
// filtering, menus (their walks passing over elements that hold no controls),
// and a window state that waits for the window's ceHidden.
#include "WindowTestSupport.h"

#include <vector>

#include "engine/ui/uiMenu.h"
#include "engine/ui/uiValueText.h"
#include "platform/object/objNamedNode.h"
#include "support/LogCapture.h"

using namespace wintest;

namespace {

class Window : public WindowFixture {};

TEST_F(Window, FocusStack) {
  // win > f (plain frame) > a > b1, b2;  win > c
  uiFrame* f = add<uiFrame>("f");
  WinControl* a = add("a", f);
  WinControl* b1 = add("b1", a);
  WinControl* b2 = add("b2", a);
  WinControl* c = add("c");
  frames();
  g_log.clear();

  struct Step {
    const char* what;
    void (*call)(WinControl* a, WinControl* b1, WinControl* b2, WinControl* c, uiWindow* w);
    const char* log;    // focus gains and losses
    const char* stack;  // top first; "~" marks an entry without ControlFocus
  };
  const Step steps[] = {
      {"nested push, outermost first", [](auto, auto b1, auto, auto, auto) { b1->select(); }, "+a +b1 ", "b1 a win "},
      {"sibling pops only the first", [](auto, auto, auto b2, auto, auto) { b2->select(); }, "-b1 +b2 ", "b2 a win "},
      {"selecting the focused control again", [](auto, auto, auto b2, auto, auto) { b2->select(); }, "", "b2 a win "},
      {"locked entry aborts without pushing",
       [](auto a, auto, auto, auto c, auto) {
         a->_setLockControlFocus(true);
         c->select();
       },
       "-b2 ", "a win "},
      {"deactivation keeps the entries", [](auto, auto, auto, auto, auto w) { w->_setActive(false); }, "-a ",
       "a~ win~ "},
      {"reactivation rebinds without new gains", [](auto, auto, auto, auto, auto w) { w->_setActive(true); }, "",
       "a win "},
      {"removing the locked entry falls back below it",
       [](auto a, auto, auto, auto, auto) { a->_removeControlFocus(a); }, "-a ", "win "},
      {"push without popping", [](auto, auto, auto, auto c, auto w) { w->_pushControlFocus(c); }, "+c ", "c win "},
      {"deselect returns the focus to the window", [](auto, auto, auto, auto c, auto) { c->deselect(); }, "-c ",
       "win "},
  };
  for (const Step& s : steps) {
    g_log.clear();
    s.call(a, b1, b2, c, window);
    EXPECT_EQ(g_log, s.log) << s.what;
    EXPECT_EQ(stack(), s.stack) << s.what;
  }
  // The window stays the locked bottom entry.
  window->_removeControlFocus(window);
  EXPECT_EQ(stack(), "win ");
}

TEST_F(Window, CommandsOnlyWhileShownAndEnabled) {
  WinCommandControl* focusedOne = add<WinCommandControl>("focused");
  WinCommandControl* other = add<WinCommandControl>("other");
  frames();
  // The focused controls are asked top first; the window's own filter comes first.
  EXPECT_FALSE(window->_controlCommandSupported("Ping"));
  focusedOne->select();
  EXPECT_TRUE(window->_controlCommandSupported("Ping"));
  Command ping("Ping");
  EXPECT_EQ(window->_controlHandleCommand(&ping), focusedOne);
  EXPECT_EQ(other->pings, 0);
  EXPECT_EQ(focusedOne->pings, 1);

  struct Case {
    const char* what;
    void (*change)(uiWindow*);
    bool supported;
  };
  const Case cases[] = {
      {"shown and enabled", [](uiWindow*) {}, true},
      {"commands disabled", [](uiWindow* w) { w->_setCommandsEnabled(false); }, false},
      {"enabled again", [](uiWindow* w) { w->_setCommandsEnabled(true); }, true},
      {"hidden", [](uiWindow* w) { w->setRender(false, false); }, false},
  };
  for (const Case& k : cases) {
    k.change(window);
    EXPECT_EQ(window->isCommandSupported("Close"), k.supported) << k.what;
  }
}

TEST_F(Window, UpdateListOrderAndStaleIds) {
  WinElement* e[5];
  const char* names[5] = {"e1", "e2", "e3", "e4", "e5"};
  e[0] = add<WinElement>(names[0]);
  e[1] = add<WinElement>(names[1], e[0]);
  e[2] = add<WinElement>(names[2], e[1]);
  e[3] = add<WinElement>(names[3]);
  e[4] = add<WinElement>(names[4], e[3]);
  // Before numbering, new elements stand at the heads of the lists.
  EXPECT_EQ(window->getUpdateList().head->element, e[4]);
  EXPECT_EQ(window->getPostUpdateList().head->element, e[4]);
  frames();
  for (int i = 0; i < 5; ++i) EXPECT_EQ(e[i]->getTraverseId(), (unsigned)i + 1) << names[i];
  EXPECT_TRUE(window->getUpdateList().isEmpty());  // idle elements left the lists
  EXPECT_TRUE(window->getWsUpdateList().isEmpty());

  WinElement::logging = true;
  for (int i : {3, 0, 4, 2, 1}) {
    e[i]->busy = true;
    e[i]->_addToWindowUpdateList();
    e[i]->_addToWindowUpdateWsList();
  }
  g_log.clear();
  frames(1);
  EXPECT_EQ(g_log,
            "u:e1 u:e2 u:e3 u:e4 u:e5 "
            "p:e5 p:e4 p:e3 p:e2 p:e1 "
            "w:e1 w:e2 w:e3 w:e4 w:e5 ");
  // A newcomer marks the ids stale: it goes to the heads, then the stable
  // re-sort puts it in its place.
  WinElement* late = add<WinElement>("late", e[0]);
  late->busy = true;
  EXPECT_EQ(window->getUpdateList().head->element, late);
  g_log.clear();
  frames(1);
  EXPECT_EQ(g_log,
            "u:e1 u:e2 u:e3 u:late u:e4 u:e5 "
            "p:e5 p:e4 p:late p:e3 p:e2 p:e1 "
            "w:e1 w:e2 w:e3 w:late w:e4 w:e5 ");
  // Idle again: they leave after their post-update and stay out.
  for (WinElement* x : e) x->busy = false;
  late->busy = false;
  frames(1);
  g_log.clear();
  frames(1);
  EXPECT_EQ(g_log, "");
  EXPECT_TRUE(window->getUpdateList().isEmpty());
}

TEST_F(Window, RemovalDuringEachWalk) {
  // In each walk the first element destroys the one visited next; the walk
  // goes on with the one after it.
  struct Case {
    char walk;
    const char* log;
  };
  const Case cases[] = {
      {'u', "u:a u:c p:c p:a w:a w:c "},
      {'p', "u:a u:b u:c p:c p:b w:b w:c "},  // descending: b destroys a
      {'w', "u:a u:b u:c p:c p:b p:a w:a w:c "},
  };
  for (const Case& k : cases) {
    static char s_walk;
    s_walk = k.walk;
    WinElement* a = add<WinElement>("a");
    WinElement* b = add<WinElement>("b");
    WinElement* c = add<WinElement>("c");
    for (WinElement* x : {a, b, c}) x->busy = true;
    frames(1);
    WinElement::logging = true;
    WinElement::onPass = [](WinElement* e, char walk) {
      if (walk != s_walk) return;
      const char* victim = walk == 'p' ? "b" : "a";
      if (std::string(e->getName()) != victim) return;
      objNode* next = walk == 'p' ? e->getPrev() : e->getNext();
      if (next) next->destroy();
    };
    g_log.clear();
    frames(1);
    EXPECT_EQ(g_log, k.log) << k.walk;
    WinElement::logging = false;
    WinElement::onPass = nullptr;
    window->destroyChildren();
  }
}

// An element that ends its own visit in one walk: destroyed, or taken out of
// the tree (kept alive) with a failed update.
class SelfEnder : public WinElement {
public:
  char walk = 0;
  bool detach = false;
  bool _update(float seconds) override {
    if (walk != 'u') return WinElement::_update(seconds);
    pass('u');
    if (detach) {
      _detatchFromParent();
      return false;
    }
    destroy();
    return false;
  }
  void _postUpdate(float seconds) override {
    if (walk != 'p') return WinElement::_postUpdate(seconds);
    pass('p');
    destroy();
  }
  void _updateWs() override {
    if (walk != 'w') return WinElement::_updateWs();
    pass('w');
    destroy();
  }
};

TEST_F(Window, AnElementEndingItsOwnVisit) {
  // A destroyed element is passed over and the walk goes on; one that left
  // the window alive after a failed update ends the window's update.
  struct Case {
    char walk;
    bool detach;
    const char* log;
    bool updated;
  };
  const Case cases[] = {
      {'u', false, "u:a u:b u:c p:c p:a w:a w:c ", true},
      {'p', false, "u:a u:b u:c p:c p:b p:a w:a w:c ", true},
      {'w', false, "u:a u:b u:c p:c p:b p:a w:a w:b w:c ", true},
      {'u', true, "u:a u:b ", false},
  };
  for (const Case& k : cases) {
    WinElement* a = add<WinElement>("a");
    SelfEnder* b = add<SelfEnder>("b");
    WinElement* c = add<WinElement>("c");
    for (WinElement* x : {a, static_cast<WinElement*>(b), c}) x->busy = true;
    frames(1);
    b->walk = k.walk;
    b->detach = k.detach;
    WinElement::logging = true;
    g_log.clear();
    EXPECT_EQ(window->update(DeltaTime(1.0f / 30.0f)), k.updated) << k.walk;
    EXPECT_EQ(g_log, k.log) << k.walk << k.detach;
    WinElement::logging = false;
    if (k.detach) {
      EXPECT_EQ(b->getWindow(), nullptr);
      b->destroy();
    }
    window->destroyChildren();
  }
}

// A scene node that is not an element, counting its updates.
class CountingScene : public enScene {
public:
  bool update(const DeltaTime& dt) override {
    ++updates;
    return enScene::update(dt);
  }
  int updates = 0;
};

TEST_F(Window, SyncedTextsGivenWorkAfterTheirUpdateVisit) {
  // Synced texts stay on the lists; one left clean by its update visit is
  // passed over by the post-update walk. A resize or move given to it after
  // that visit, by a later element's update or by a post-update that runs
  // before its own, is still done in the same frame, alone in the window or
  // beside other synced texts.
  struct Case {
    char walk;
    bool move;
    bool second;
  };
  const Case cases[] = {{'u', false, false}, {'u', true, false}, {'p', false, false},
                        {'p', true, false},  {'u', false, true}, {'p', true, true}};
  for (const Case& k : cases) {
    static uiSyncText* s_text;
    static const Case* s_case;
    s_case = &k;
    s_text = add<uiSyncText>("t");
    uiSyncText* other = k.second ? add<uiSyncText>("t2") : nullptr;
    // After the text: updated after it, post-updated before it.
    WinElement* w = add<WinElement>("w");
    w->busy = true;
    frames(2);
    ASSERT_FALSE(s_text->_postWorkPending());
    WinElement::onPass = [](WinElement*, char walk) {
      if (walk != s_case->walk) return;
      if (s_case->move) s_text->setPosition({5.0f, 7.0f, 0.0f});
      else s_text->setWidth(s_text->getWidth() + 3.0f);
    };
    frames(1);
    WinElement::onPass = nullptr;
    EXPECT_FALSE(s_text->_postWorkPending()) << k.walk << k.move << k.second;
    if (other) {
      EXPECT_FALSE(other->_postWorkPending());
    }
    EXPECT_TRUE(s_text->hasState(uiElement::STATE_ON_UPDATE_LIST));
    // The window alone with its texts: each frame's work is still done.
    w->destroy();
    frames(1);
    s_text->setWidth(s_text->getWidth() + 1.0f);
    frames(1);
    EXPECT_FALSE(s_text->_postWorkPending());
    window->destroyChildren();
  }
}

TEST_F(Window, AWindowInsideAnotherPlacesItsElementsAfterBeingHidden) {
  // The inner window leaves the outer window's lists while it is hidden and
  // idle; an element of it moved meanwhile is placed once it shows again.
  uiWindow* inner = add<uiWindow>("inner", nullptr, 50, 40, 100, 100);
  uiFrame* child = add<uiFrame>("child", inner, 10, 20);
  inner->setRender(false, false);
  frames();
  child->setPosition({30.0f, 60.0f, 0.0f});
  inner->setRender(true, false);
  frames(2);
  const Vec3f at = child->getWsXform().transformPoint({0.0f, 0.0f, 0.0f});
  EXPECT_EQ(at.x, 80.0f);
  EXPECT_EQ(at.y, 100.0f);
}

TEST_F(Window, SceneChildrenThatAreNotElementsUpdateEachFrame) {
  // Only direct children that are scenes but not elements; other objects
  // beside them change nothing.
  add<WinElement>("a");
  objNamedNode* plain = new objNamedNode;
  ASSERT_TRUE(window->_addChild(plain, nullptr));
  frames(2);
  CountingScene* scene = new CountingScene;
  ASSERT_TRUE(window->_addChild(scene, nullptr));
  frames(2);
  EXPECT_EQ(scene->updates, 2);
  scene->destroy();
  plain->destroy();
  frames(1);
}

TEST_F(Window, MenusCloseWhenAnItemIsSelected) {
  uiMenu* menu = add<uiMenu>("menu");
  uiListItem* item = add<uiListItem>("item", menu);
  WinControl* opener = add("opener");
  frames();
  EXPECT_FALSE(menu->isRenderOn());  // a pop-up starts hidden
  ASSERT_TRUE(menu->open(opener));
  EXPECT_TRUE(menu->isRenderOn());
  ASSERT_EQ(window->getMenuStack().getCount(), 1);
  EXPECT_EQ(window->getMenu("menu"), menu);
  EXPECT_TRUE(menu->closeWhenSelected(item));
  window->selectControl(item);
  EXPECT_TRUE(window->getMenuStack().isEmpty());
  EXPECT_FALSE(menu->isOpen());
  // Selecting outside any menu closes the open ones too.
  ASSERT_TRUE(menu->open(opener));
  opener->select();
  EXPECT_TRUE(window->getMenuStack().isEmpty());
  // A menu that is not a pop-up does not open.
  EXPECT_TRUE(menu->setPopup(false));
  EXPECT_FALSE(menu->open(opener));
}

// An element whose children are scene nodes, never controls.
class SceneHolder : public uiFrame {
public:
  bool holdsControls() const override { return false; }
};

TEST_F(Window, MenuWalksPassOverElementsHoldingNoControls) {
  // win > holder > hidden menu;  win > f > nested menu > inner menu;  win > last menu
  SceneHolder* holder = add<SceneHolder>("holder");
  uiMenu* hidden = add<uiMenu>("hidden", holder);
  uiFrame* f = add<uiFrame>("f");
  uiMenu* nested = add<uiMenu>("nested", f);
  uiMenu* inner = add<uiMenu>("inner", nested);
  uiMenu* last = add<uiMenu>("last");
  WinControl* opener = add("opener");
  frames();
  std::vector<objNode*> walked;
  for (objNode* n = uiWindow::_nextControlOfClass(window, nullptr, &uiMenu::s_typeInfo); n;
       n = uiWindow::_nextControlOfClass(window, n, &uiMenu::s_typeInfo))
    walked.push_back(n);
  EXPECT_EQ(walked, (std::vector<objNode*>{nested, inner, last}));
  // From a node inside the holder the walk goes on after it.
  EXPECT_EQ(uiWindow::_nextControlOfClass(window, hidden, &uiMenu::s_typeInfo), nested);
  EXPECT_EQ(uiWindow::_nextControlOfClass(f, inner, &uiMenu::s_typeInfo), nullptr);
  // The full walk still finds the menu inside.
  EXPECT_EQ(uiWindow::_nextOfClass(window, nullptr, &uiMenu::s_typeInfo), hidden);
  // Closing the window's menus reaches the ones after the holder.
  for (uiMenu* m : {inner, last}) {
    ASSERT_TRUE(m->open(opener));
    window->closeMenus();
    EXPECT_FALSE(m->isOpen());
  }
  EXPECT_TRUE(window->getMenuStack().isEmpty());
}

TEST_F(Window, NamedRootAndInputContextName) {
  WinControl* a = add("a");
  EXPECT_EQ(a->findNamedRoot("wInDoW"), window);
  EXPECT_STREQ(window->getInputContextName(), "_inp_win_");
  std::string longName(600, 'x');
  window->_setName(longName.c_str());
  EXPECT_EQ(window->getInputContext(), nullptr);  // too long: no context, logged
}

// "_inp_%s_" must fit 511 characters: a name of 505 does, one of 506 leaves
// the window without a context (the old one dropped), logged; no crash.
TEST_F(Window, ContextNameLengthLimit) {
  struct Case {
    size_t length;
    bool context;
  };
  for (const Case c : {Case{505, true}, Case{506, false}, Case{5000, false}}) {
    window->_setName("win");
    ASSERT_NE(window->getInputContext(), nullptr);
    const std::string name(c.length, 'n');
    twtest::LogCapture log;
    window->_setName(name.c_str());
    if (c.context) {
      ASSERT_NE(window->getInputContextName(), nullptr);
      EXPECT_EQ(std::string(window->getInputContextName()), "_inp_" + name + "_");
      EXPECT_NE(window->getInputContext(), nullptr);
      EXPECT_EQ(log.text().find("too long"), std::string::npos);
    } else {
      EXPECT_EQ(window->getInputContext(), nullptr) << c.length;
      EXPECT_EQ(window->getInputContextName(), nullptr) << c.length;
      EXPECT_NE(log.text().find("too long for a context"), std::string::npos) << c.length;
    }
  }
}

}  // namespace
