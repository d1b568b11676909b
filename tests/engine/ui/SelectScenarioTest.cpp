// Lists, menus, trees and pull-down menus of the selects' layout on the
// headless harness, driven by touches and keys through the host entry.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/ui/uiButton.h"
#include "engine/ui/uiList.h"
#include "engine/ui/uiMenu.h"
#include "engine/ui/uiPulldownMenu.h"
#include "engine/ui/uiToggle.h"
#include "engine/ui/uiTree.h"
#include "engine/ui/uiTreeItem.h"
#include "engine/ui/uiWindow.h"
#include "gfx/gfxModule.h"
#include "support/TestEnv.h"
#include "support/UiHarness.h"

namespace {
// A listener of the selection that destroys the item.
class Destroyer : public Object {
  HX_CLASS(Destroyer)
public:
  e_evResult onSelected(const ceSelected* event) {
    if (event && event->source) event->source->destroy();
    return EV_RESULT_NONE;
  }
};

}  // namespace

HX_CLASS_IMPL(Destroyer, Object) {}

namespace {

using twui::Harness;

// The harness, made before the graphics module goes in TearDown.
struct HarnessRef {
  std::unique_ptr<Harness> p = std::make_unique<Harness>();
  Harness* operator->() const { return p.get(); }
  void reset() { p.reset(); }
};

// The hierarchy realizes on a device-less graphics module and binds its
// cursor input there.
class Selects : public ::testing::Test {
protected:
  void SetUp() override {
    graphics = new gfxModule();
    ASSERT_TRUE(graphics->_initialize());
    std::string error;
    ASSERT_TRUE(h->load(twtest::fixturesDir() + "/ui/widgets/selects.gvf", error)) << error;
    h->listenToControls();
    ASSERT_TRUE(h->frames(3));
    win = h->find<uiWindow>("Win");
    ASSERT_NE(win, nullptr);
  }
  void TearDown() override {
    h.reset();
    graphics->_terminate();
    graphics->destroy();
  }

  // Replays script lines (frame numbers are ignored), then runs a frame.
  void play(const std::string& script) {
    std::vector<twui::ScriptLine> lines;
    std::string error;
    ASSERT_TRUE(twui::parseScript(script, lines, error)) << error;
    for (const twui::ScriptLine& line : lines) ASSERT_TRUE(h->replay(line)) << line.kind << " " << line.detail;
    ASSERT_TRUE(h->frames(1));
  }
  void tap(float x, float y, int taps = 1) {
    const std::string at = std::to_string(x) + " " + std::to_string(y);
    play("0 touch began " + at + " taps " + std::to_string(taps) + "\n");
    play("0 touch ended " + at + " taps " + std::to_string(taps) + "\n");
  }
  void key(const char* name) {
    play(std::string("0 key Keyboard.") + name + " press\n");
    play(std::string("0 key Keyboard.") + name + " release\n");
  }
  // The selection's names, oldest first.
  static std::string selection(const uiSelect* s) {
    LinkedList<uiSelectItem*, MEM_MAIN> out;
    s->getSelection(&out);
    std::string names;
    for (uiSelectItem* i : out) {
      const objNode* named = uiTree::_treeItemOf(i) ? static_cast<const objNode*>(i->getParent()) : i;
      names += (names.empty() ? "" : " ") + std::string(named->getName());
    }
    return names;
  }
  // The recorded lines since the last call that contain `what`.
  std::vector<std::string> recorded(const std::string& what) {
    std::vector<std::string> out;
    for (const std::string& l : h->recorder().lines)
      if (l.find(what) != std::string::npos) out.push_back(l);
    h->recorder().lines.clear();
    return out;
  }
  // A tap at the centre of an element's rectangle, or one phase of it.
  void tapOn(const uiElement* e, int taps = 1) {
    const Vec2f c = centre(e);
    tap(c.x, c.y, taps);
  }
  void touchOn(const uiElement* e, const char* phase) {
    const Vec2f c = centre(e);
    play(std::string("0 touch ") + phase + " " + std::to_string(c.x) + " " + std::to_string(c.y) + "\n");
  }
  static Vec2f centre(const uiElement* e) {
    const Rectf& r = e->getTotalRect();
    const Vec3f c = e->getWsXform().transformPoint({(r.x0 + r.x1) / 2, (r.y0 + r.y1) / 2, 0.0f});
    return {c.x, c.y};
  }
  static ieButton press() {
    ieButton b;
    b.action = INP_ACTION_PRESS;
    return b;
  }
  std::string focused() const { return h->pathOf(win->getFocusedControl()); }
  static Vec2f wsPos(const uiElement* e) { return {e->getWsXform()[12], e->getWsXform()[13]}; }

  gfxModule* graphics = nullptr;
  HarnessRef h;
  uiWindow* win = nullptr;
};

// --- lists ---------------------------------------------------------------------------

TEST_F(Selects, ListSelectsByTouchWithinItsLimits) {
  uiList* list = h->find<uiList>("Win.List");
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(selection(list), "A");  // the minimum of 1 filled at the first update
  h->recorder().lines.clear();
  tap(60, 54);  // B
  EXPECT_EQ(selection(list), "B");
  // The list hears the item first (it listens since the item joined it).
  EXPECT_EQ(recorded("Win.List"), (std::vector<std::string>{"event ceSelectionChanged Win.List",
                                                            "event ceSelected Win.List.B"}));
  tap(60, 54);  // B again: no change reported
  EXPECT_EQ(recorded("ceSelectionChanged").size(), 0u);
  // Up to three with added selections; a fourth replaces the newest.
  list->setMaxSelection(3);
  for (const char* name : {"Win.List.C", "Win.List.D", "Win.List.A"}) {
    ceAddSelection add;
    h->find<uiSelectItem>(name)->_dispatchControlEvent(&add, nullptr);
  }
  EXPECT_EQ(selection(list), "B C A");
  tap(60, 102);  // D, plainly: only it stays
  EXPECT_EQ(selection(list), "D");
  // A touch that starts and ends off the item selects nothing.
  play("0 touch began 60 78\n");
  play("0 touch moved 300 300\n");
  play("0 touch ended 300 300\n");
  EXPECT_EQ(selection(list), "D");
}

TEST_F(Selects, ListKeysMoveAndPagePastTheEnds) {
  uiList* list = h->find<uiList>("Win.List");
  tap(60, 78);  // C
  ASSERT_EQ(focused(), "Win.List.C");
  h->recorder().lines.clear();
  key("Down");
  EXPECT_EQ(selection(list), "D");
  key("Down");  // past the end
  EXPECT_EQ(selection(list), "D");
  EXPECT_EQ(recorded("ceListPage"), (std::vector<std::string>{"event ceListPageDown Win.List"}));
  key("Home");
  EXPECT_EQ(selection(list), "A");
  key("Up");
  EXPECT_EQ(selection(list), "A");
  EXPECT_EQ(recorded("ceListPage"), (std::vector<std::string>{"event ceListPageUp Win.List"}));
  key("End");
  EXPECT_EQ(selection(list), "D");
  // Hidden items are stepped over.
  h->find<uiListItem>("Win.List.C")->setRender(false, false);
  key("Up");
  EXPECT_EQ(selection(list), "B");
}

// Nothing more is done on an item its listener destroyed (the sanitizer
// would see it).
TEST_F(Selects, ItemsDestroyedByTheirListenersAreLeftAlone) {
  uiList* list = h->find<uiList>("Win.List");
  Destroyer destroyer;
  h->find<uiListItem>("Win.List.B")->addListener<&Destroyer::onSelected>(&destroyer);
  tap(60, 54);  // B goes on its release
  EXPECT_EQ(h->find<uiListItem>("Win.List.B"), nullptr);
  ASSERT_TRUE(h->frames(1));
  EXPECT_EQ(selection(list), "A");
  // Dragging: the touch selects at touch-down, the release ends the drag;
  // an item destroyed by that first selection is not dragged.
  list->setAllowDragging(true);
  uiListItem* c = h->find<uiListItem>("Win.List.C");
  touchOn(c, "began");
  EXPECT_EQ(selection(list), "C");
  EXPECT_EQ(list->getDragItem(), c);
  EXPECT_TRUE(c->isDragged());
  touchOn(c, "ended");
  EXPECT_EQ(list->getDragItem(), nullptr);
  EXPECT_FALSE(c->isDragged());
  uiListItem* d = h->find<uiListItem>("Win.List.D");
  d->addListener<&Destroyer::onSelected>(&destroyer);
  const Vec2f at = centre(d);
  touchOn(d, "began");
  EXPECT_EQ(h->find<uiListItem>("Win.List.D"), nullptr);
  EXPECT_EQ(list->getDragItem(), nullptr);
  play("0 touch ended " + std::to_string(at.x) + " " + std::to_string(at.y) + "\n");
}

// --- menus ---------------------------------------------------------------------------

TEST_F(Selects, MenusMoveTheFocusWrapAndCloseBackToTheirSubMenu) {
  uiList* bar = h->find<uiList>("Win.Bar");
  uiMenu* file = h->find<uiMenu>("Win.FileMenu");
  uiMenu* recentMenu = h->find<uiMenu>("Win.RecentMenu");
  uiSubMenu* recent = h->find<uiSubMenu>("Win.FileMenu.Recent");
  ASSERT_TRUE(bar && file && recentMenu && recent);
  EXPECT_FALSE(file->isRenderOn());
  // By keys only: a first key makes the keyboard the active device (which
  // takes the control focus from triggers), then File is focused and Down,
  // the way its menu opens, opens it at its bottom-left corner.
  key("Tab");
  ASSERT_TRUE(h->find<uiSubMenu>("Win.Bar.File")->select());
  ASSERT_EQ(focused(), "Win.Bar.File");
  key("Down");
  EXPECT_TRUE(file->isRenderOn());
  EXPECT_EQ(selection(bar), "File");
  EXPECT_EQ(wsPos(file), (Vec2f{160.0f, 40.0f}));
  EXPECT_EQ(win->getMenuStack().getCount(), 1);
  // The focus moves, nothing is selected, and it wraps.
  EXPECT_EQ(focused(), "Win.FileMenu.New");
  for (const char* next : {"Open", "Recent", "Quit", "New", "Open", "Recent"}) {
    key("Down");
    EXPECT_EQ(focused(), std::string("Win.FileMenu.") + next);
  }
  EXPECT_EQ(selection(file), "");
  // "MenuPos" (1, 0): the horizontal keys open and close it, at the item's
  // top-right corner; the vertical ones move in the menu.
  ieButton down = press();
  EXPECT_EQ(recent->_expandDown(&down), EV_RESULT_NONE);
  EXPECT_FALSE(recentMenu->isRenderOn());
  key("Right");
  ASSERT_TRUE(recentMenu->isRenderOn());
  EXPECT_EQ(wsPos(recentMenu), (Vec2f{260.0f, 80.0f}));
  EXPECT_EQ(win->getMenuStack().getCount(), 2);
  EXPECT_EQ(selection(file), "Recent");
  EXPECT_EQ(focused(), "Win.RecentMenu.One");
  key("Down");
  key("Down");  // wraps
  EXPECT_EQ(focused(), "Win.RecentMenu.One");
  // (Up would reach File first, whose menu opens downwards: see below.)
  recentMenu->_movePrev(nullptr);  // wraps back
  EXPECT_EQ(focused(), "Win.RecentMenu.Two");
  EXPECT_EQ(selection(recentMenu), "");
  // Escape closes the sub-menu's menu and gives the focus back to the item,
  // which leaves the selection once its menu has gone.
  key("Escape");
  EXPECT_FALSE(recentMenu->isRenderOn());
  EXPECT_EQ(focused(), "Win.FileMenu.Recent");
  EXPECT_TRUE(file->isRenderOn());
  ASSERT_TRUE(h->frames(1));
  EXPECT_EQ(selection(file), "");
  EXPECT_FALSE(recent->isOpen());
  key("Right");
  EXPECT_TRUE(recentMenu->isRenderOn());
  key("Left");
  EXPECT_FALSE(recentMenu->isRenderOn());
  EXPECT_EQ(selection(file), "");
  // Up, against the way File's menu opens, closes it.
  key("Up");
  EXPECT_FALSE(file->isRenderOn());
  EXPECT_EQ(selection(bar), "");
  ASSERT_EQ(focused(), "Win.Bar.File");
  key("Down");
  ASSERT_TRUE(file->isRenderOn());
  // Choosing an item closes every menu; the bar's sub-menu leaves its selection.
  h->recorder().lines.clear();
  tap(200, 50);  // New
  EXPECT_FALSE(file->isRenderOn());
  EXPECT_TRUE(win->getMenuStack().isEmpty());
  ASSERT_TRUE(h->frames(1));
  EXPECT_EQ(selection(bar), "");
  EXPECT_EQ(recorded("ceDeselected"), (std::vector<std::string>{"event ceDeselected Win.Bar.File"}));
}

TEST_F(Selects, ShownMenusMoveTheSelectionOnceSomethingIsSelected) {
  uiMenu* view = h->find<uiMenu>("Win.ViewMenu");
  ASSERT_TRUE(view->setPopup(false));
  ASSERT_TRUE(h->frames(2));
  tap(270, 50);  // Zoom
  ASSERT_EQ(selection(view), "Zoom");
  key("Down");
  EXPECT_EQ(selection(view), "Grid");
  key("Down");  // wraps, still selecting
  EXPECT_EQ(selection(view), "Zoom");
  key("Escape");  // a shown menu only trims its selection to the minimum
  EXPECT_EQ(selection(view), "");
  EXPECT_TRUE(view->isRenderOn());
}

TEST_F(Selects, SubMenusWithoutAMenuStayClosed) {
  uiSubMenu* viewItem = h->find<uiSubMenu>("Win.Bar.View");
  uiList* bar = h->find<uiList>("Win.Bar");
  ASSERT_TRUE(viewItem->setMenuName("Missing"));
  tap(254, 30);
  EXPECT_EQ(selection(bar), "");
  EXPECT_FALSE(viewItem->isOpen());
  ASSERT_TRUE(viewItem->setMenuName(""));
  ASSERT_TRUE(h->frames(1));
  EXPECT_FALSE(viewItem->isEnabled());
  ASSERT_TRUE(viewItem->setMenuName("ViewMenu"));
  ASSERT_TRUE(h->frames(1));
  EXPECT_TRUE(viewItem->isEnabled());
  tap(254, 30);
  EXPECT_TRUE(viewItem->isOpen());
  tap(254, 30);  // selected again: it closes
  EXPECT_FALSE(viewItem->isOpen());
  EXPECT_FALSE(h->find<uiMenu>("Win.ViewMenu")->isRenderOn());
  // A bar that keeps one item selected refills with File, which opens its
  // menu; when that menu closes, File stays selected but closed, and says so once.
  ASSERT_TRUE(bar->setMinSelection(1));
  ASSERT_TRUE(h->frames(1));
  uiSubMenu* fileItem = h->find<uiSubMenu>("Win.Bar.File");
  uiMenu* fileMenu = h->find<uiMenu>("Win.FileMenu");
  ASSERT_EQ(selection(bar), "File");
  ASSERT_TRUE(fileItem->isOpen());
  h->recorder().lines.clear();
  ieButton escape = press();
  fileMenu->_closeMenu(&escape);
  ASSERT_TRUE(h->frames(2));
  EXPECT_EQ(selection(bar), "File");
  EXPECT_FALSE(fileItem->isOpen());
  EXPECT_FALSE(fileItem->_keepUpdating());
  EXPECT_EQ(recorded("ceDeselected").size(), 1u);
}

// --- trees ---------------------------------------------------------------------------

class TreeScene : public Selects {
protected:
  void SetUp() override {
    Selects::SetUp();
    tree = h->find<uiTree>("Win.Tree");
    ASSERT_NE(tree, nullptr);
  }
  // A tree item by name anywhere below the tree.
  uiTreeItem* item(const char* name) const {
    return static_cast<uiTreeItem*>(tree->_find((std::string("...") + name).c_str(), &uiTreeItem::s_typeInfo, tree, nullptr));
  }
  // Dispatches a range selection from the tree item's selectable part.
  void range(const char* name) {
    ceSelectRange event;
    item(name)->getItem()->_dispatchControlEvent(&event, nullptr);
  }
  uiTree* tree = nullptr;
};

TEST_F(TreeScene, KeysMoveInVisibleOrder) {
  uiTreeItem* roads = item("Roads");
  ASSERT_NE(roads, nullptr);
  EXPECT_FALSE(roads->isExpanded());
  tapOn(roads->getItem());
  ASSERT_EQ(selection(tree), "Roads");
  struct Step {
    const char* key;
    const char* selected;
  };
  const Step steps[] = {
      {"Right", "Roads"},    // expands
      {"Right", "Streets"},  // into the first child
      {"Down", "Avenues"},   {"Right", "Avenues"}, {"Down", "Bridges"}, {"Down", "Zones"},
      {"Up", "Bridges"},     // the previous sibling's last visible descendant
      {"Left", "Bridges"},   // no toggle: always expanded, nothing to collapse
      {"Up", "Avenues"},     {"Left", "Avenues"},  // collapses
      {"Left", "Roads"},     // a collapsed item goes to its parent
      {"Down", "Streets"},   {"Down", "Avenues"}, {"Down", "Zones"},
      {"End", "Lakes"},      // the last in tree order, its branch expanded
      {"Home", "Roads"},     {"Escape", ""},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.key);
    key(s.key);
    EXPECT_EQ(selection(tree), s.selected);
  }
  EXPECT_TRUE(roads->isExpanded());
  EXPECT_FALSE(item("Avenues")->isExpanded());
  EXPECT_TRUE(item("Water")->isExpanded());
  EXPECT_TRUE(item("Water")->getChildFrame()->isRenderOn());
}

TEST_F(TreeScene, RangesSelectInVisibleOrderFromTheAnchor) {
  item("Roads")->setExpanded(true, nullptr);
  struct Case {
    const char* anchor;
    const char* to;
    const char* selected;
  };
  const Case cases[] = {
      {"Streets", "Zones", "Streets Avenues Zones"},  // Bridges lies in a collapsed branch
      {"Zones", "Streets", "Zones Avenues Streets"},  // upwards, anchor first
      {"Zones", "Zones", "Zones"},
      {"Streets", "Lakes", ""},  // not visible either way: nothing stays
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.to);
    tree->clearSelection();
    tree->_selectTreeItem(item(c.anchor), nullptr);
    range(c.to);
    EXPECT_EQ(selection(tree), c.selected);
  }
  // Outside "MinSelection" 0 and no maximum a range is a plain selection.
  tree->setMaxSelection(2);
  tree->_selectTreeItem(item("Roads"), nullptr);
  range("Zones");
  EXPECT_EQ(selection(tree), "Zones");
  // Selecting an item deep in collapsed branches expands them.
  tree->setMaxSelection(-1);
  item("Roads")->setExpanded(false, nullptr);
  tree->_selectTreeItem(item("Bridges"), nullptr);
  EXPECT_TRUE(item("Roads")->isExpanded());
  EXPECT_TRUE(item("Avenues")->isExpanded());
}

TEST_F(TreeScene, DoubleTapsFlipTheExpansionAndTogglesFollowTheChildren) {
  uiTreeItem* zones = item("Zones");
  tapOn(zones->getItem(), 2);
  EXPECT_TRUE(zones->isExpanded());
  EXPECT_TRUE(zones->getChildFrame()->isRenderOn());
  tapOn(zones->getItem(), 2);
  EXPECT_FALSE(zones->isExpanded());
  EXPECT_FALSE(zones->getChildFrame()->isRenderOn());
  // The expand toggle shows only while the item has children.
  uiTreeItem* avenues = item("Avenues");
  ASSERT_TRUE(avenues->getExpand()->isRenderOn());
  item("Bridges")->destroy();
  EXPECT_FALSE(avenues->hasChildren());
  EXPECT_FALSE(avenues->getExpand()->isRenderOn());
  uiTreeItem* tunnel = new uiTreeItem;
  tunnel->_setName("Tunnels");
  ASSERT_TRUE(avenues->_addChild(tunnel, nullptr));
  EXPECT_TRUE(avenues->getExpand()->isRenderOn());
  EXPECT_EQ(tunnel->m_parentItem, avenues);
  EXPECT_EQ(tunnel->getItem()->getSelect(), tree);
  EXPECT_EQ(tunnel->getParent(), avenues->getChildFrame());
}

// --- pull-down menus ----------------------------------------------------------------

class PulldownScene : public Selects {
protected:
  static Value intValue(int v) {
    Value value;
    ValueType t(VAL_INT32, 1);
    value.setup(&t, MEM_OBJECT);
    value.data.data.i32 = v;
    return value;
  }
  bool set(uiPulldownMenu* p, int v) {
    Value value = intValue(v);
    const bool taken = p->setValue(&value, (unsigned)-1);
    value.reset(MEM_OBJECT);
    return taken;
  }
  // The value of the copy shown in "Current", or -1 without one.
  static int shown(const uiPulldownMenu* p) {
    const uiSelectItem* copy = p->getCurrentCopy();
    const bool integer = copy && (copy->getValue().getType() == VAL_INT32 || copy->getValue().getType() == VAL_UINT32);
    return integer ? copy->getValue().data.data.i32 : -1;
  }
  int menus() const {
    int n = 0;
    for (objNode* c = win->getChildren(); c; c = c->getNext()) n += hxNodeIsA(c, &uiMenu::s_typeInfo) ? 1 : 0;
    return n;
  }
};

TEST_F(PulldownScene, ValuesOfTheMenuAreTakenAndOthersRefused) {
  uiPulldownMenu* pick = h->find<uiPulldownMenu>("Win.Pick");
  uiMenu* choices = h->find<uiMenu>("Win.Pick.Choices");
  ASSERT_TRUE(pick && choices);
  EXPECT_EQ(shown(pick), -1);
  for (int v : {1, 2, 3}) {
    EXPECT_TRUE(set(pick, v));
    EXPECT_EQ(selection(choices), "V" + std::to_string(v));
    EXPECT_EQ(shown(pick), v);
    EXPECT_EQ(pick->getValue().data.data.i32, v);
  }
  EXPECT_TRUE(set(pick, 2));
  EXPECT_FALSE(set(pick, 4));
  EXPECT_EQ(selection(choices), "");
  EXPECT_EQ(shown(pick), -1);
  EXPECT_EQ(pick->getValue().data.data.i32, 2);
  // With a minimum of 1 the refused value leaves the choice as it was.
  ASSERT_TRUE(choices->setMinSelection(1));
  EXPECT_TRUE(set(pick, 2));
  EXPECT_FALSE(set(pick, 4));
  EXPECT_EQ(selection(choices), "V2");
  EXPECT_EQ(shown(pick), 2);
  // "Current" takes the size of the menu's items.
  EXPECT_EQ(h->find<uiFrame>("Win.Pick.Current")->getWidth(), 100.0f);
  EXPECT_EQ(h->find<uiFrame>("Win.Pick.Current")->getHeight(), 20.0f);
}

TEST_F(PulldownScene, ChoosingFromTheOpenCopySetsTheValue) {
  uiPulldownMenu* pick = h->find<uiPulldownMenu>("Win.Pick");
  ASSERT_TRUE(set(pick, 1));
  const int before = menus();
  tap(410, 160);  // Expand
  uiMenu* open = pick->getActiveMenu();
  ASSERT_NE(open, nullptr);
  EXPECT_TRUE(pick->isMenuOpen());
  EXPECT_EQ(open->getParent(), win);  // a copy of the template, in the window
  EXPECT_EQ(menus(), before + 1);
  ASSERT_TRUE(h->frames(1));
  EXPECT_EQ(wsPos(open), (Vec2f{300.0f, 170.0f}));  // hanging from the bottom-left corner
  EXPECT_EQ(selection(open), "V1");
  h->recorder().lines.clear();
  tap(350, 220);  // Three
  EXPECT_EQ(recorded("Win.Pick"), (std::vector<std::string>{"event ceValueChanged Win.Pick"}));
  EXPECT_EQ(pick->getValue().data.data.i32, 3);
  EXPECT_EQ(shown(pick), 3);
  EXPECT_FALSE(open->isRenderOn());
  ASSERT_TRUE(h->frames(3));
  EXPECT_FALSE(pick->isMenuOpen());
  EXPECT_EQ(menus(), before);  // the closed copy is gone
  // Expand twice: open, then closed, and its copy removed.
  tap(410, 160);
  EXPECT_TRUE(pick->isMenuOpen());
  tap(410, 160);
  EXPECT_FALSE(pick->isMenuOpen());
  ASSERT_TRUE(h->frames(3));
  EXPECT_EQ(menus(), before);
  // An open copy goes with its pull-down.
  tap(410, 160);
  ASSERT_EQ(menus(), before + 1);
  pick->destroy();
  EXPECT_EQ(menus(), before);
}

TEST_F(PulldownScene, MenusOpenInsideTheWindow) {
  uiPulldownMenu* edge = h->find<uiPulldownMenu>("Win.Edge");
  tap(470, 290);  // Expand, near the bottom-right corner
  uiMenu* open = edge->getActiveMenu();
  ASSERT_NE(open, nullptr);
  ASSERT_TRUE(h->frames(1));
  // 100 x 60 from (420, 300) would leave the window: it ends at the right and bottom edges.
  EXPECT_EQ(wsPos(open), (Vec2f{380.0f, 260.0f}));
}

}  // namespace
