// Selects on a window built in code: the selection between its limits under
// plain, added and removed selections, clearing, "SelectAll", selection by
// value, the refill of a short selection, hidden and destroyed items, limits
// given out of range; lists filled and emptied, toggle list items, menu
// placement, and menu positions and names that do not work.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "WindowTestSupport.h"
#include "engine/ui/uiList.h"
#include "engine/ui/uiListItem.h"
#include "engine/ui/uiMenu.h"
#include "engine/ui/uiPulldownMenu.h"
#include "engine/ui/uiToggle.h"
#include "engine/ui/uiToggleListItem.h"
#include "platform/effect/EffectTarget.h"
#include "support/LogCapture.h"

namespace {

using namespace wintest;

// Fixture for the selection tests. makeList builds a list and records its items, apply drives that
// list from a short script, and selection and g_log show the outcome. The numbers in a script
// index the items vector, so they match the item names only while that vector holds a single
// list's items.
class Select : public WindowFixture {
protected:
  // A list of n items "I0" .. named under the window, with the limits given.
  uiList* makeList(int n, int min, int max, const char* name = "List", uiElement* parent = nullptr) {
    uiList* list = add<uiList>(name, parent, 0, 0, 100, 100);
    EXPECT_TRUE(list->setMinSelection(min));
    // A maximum of -1 sets no upper limit, while 0 allows no selection.
    EXPECT_TRUE(list->setMaxSelection(max));
    for (int i = 0; i < n; ++i) {
      uiListItem* item = add<uiListItem>(("I" + std::to_string(i)).c_str(), list, 0, 20.0f * i, 100, 20);
      items.push_back(item);
    }
    // Attached last, so events sent while the limits and items are being set up do not reach this
    // listener.
    list->addUniqueListener<&WinEventLog::onEvent>(&log);
    return list;
  }
  // The selection's names, oldest first.
  static std::string selection(const uiSelect* s) {
    LinkedList<uiSelectItem*, MEM_MAIN> out;
    s->getSelection(&out);
    std::string names;
    for (uiSelectItem* i : out) names += (names.empty() ? "" : " ") + std::string(i->getName());
    return names;
  }
  // Runs "S2 A3 D1 C ALL" on the list: plain selection, added selection,
  // deselection of item n, clearSelection, "SelectAll".
  void apply(uiList* list, const std::string& ops) {
    size_t p = 0;
    while (p < ops.size()) {
      size_t e = ops.find(' ', p);
      if (e == std::string::npos) e = ops.size();
      const std::string op = ops.substr(p, e - p);
      // After the last operation e is the string's size, so p ends one past it and the loop stops.
      // In "S0 D0", p goes 0, 3, 6 with a size of 5.
      p = e + 1;
      // The whole words are compared before the first letters: "ALL" would otherwise be taken as
      // an 'A' operation, and std::stoi throws on "LL".
      if (op == "C") list->clearSelection();
      else if (op == "ALL") list->processCommand(&all);
      else if (op[0] == 'S') items[std::stoi(op.substr(1))]->_selectItem(nullptr);
      else if (op[0] == 'A') send<ceAddSelection>(items[std::stoi(op.substr(1))]);
      else if (op[0] == 'D') send<ceDeselected>(items[std::stoi(op.substr(1))]);
    }
  }
  template <class E>
  static void send(uiSelectItem* item) {
    // The event lives on the stack, so it is valid only for the duration of the dispatch.
    E event;
    item->_dispatchControlEvent(&event, nullptr);
  }
  static int count(const std::string& text, const std::string& what) {
    int n = 0;
    for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
    return n;
  }

  // Plain pointers in creation order, not owned here. A test that builds a second list must clear
  // them first.
  std::vector<uiListItem*> items;
  WinEventLog log;
  Command all{"SelectAll"};
};

TEST_F(Select, SelectionStaysWithinItsLimits) {
  struct Case {
    const char* what;
    int min, max;
    const char* ops;
    const char* selected;
    int changes;  // ceSelectionChanged sent
  };
  // With minimum 2, "S0 S1 S2" gives I0, then I0 I1, then keeps one old item and adds the new one:
  // I0 I2. "S2 ALL ALL" counts three changes although the first ALL adds three items, so a
  // select-all does not report item by item. With maximum 0 both operations still report, though
  // nothing stays selected.
  const Case cases[] = {
      {"a selection replaces the previous; the same again sends nothing", 1, 1, "S0 S1 S1", "I1", 2},
      {"deselecting with no minimum empties", 0, 1, "S0 D0", "", 2},
      {"deselecting at the minimum is ignored", 1, 1, "S0 D0", "I0", 1},
      {"an added fourth replaces the newest at the maximum", 1, 3, "S0 A1 A2 A3", "I0 I1 I3", 4},
      {"a plain selection keeps minimum - 1 of the oldest", 2, -1, "S0 S1 S2", "I0 I2", 3},
      {"a plain selection keeps nothing with minimum 1", 1, -1, "S0 A1 A2 S3", "I3", 4},
      {"clearing keeps the first selected", 1, -1, "S0 A1 A2 C", "I0", 4},
      {"clearing an empty selection reports nothing", 0, -1, "C", "", 0},
      {"select-all adds every member once", 1, -1, "S2 ALL ALL", "I2 I0 I1 I3", 3},
      {"select-all needs no maximum", 1, 3, "S2 ALL", "I2", 1},
      {"no maximum selection at all", 0, 0, "S0 A1", "", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Without this, "S0" in the second case would reach an item of the list destroyed at the end
    // of the first.
    items.clear();
    uiList* list = makeList(4, c.min, c.max);
    // Cleared after the list is built, so the count covers the script's events alone.
    g_log.clear();
    apply(list, c.ops);
    EXPECT_EQ(selection(list), c.selected);
    EXPECT_EQ(count(g_log, "ceSelectionChanged:List"), c.changes);
    const std::string selected = c.selected;
    // Each item name contains exactly one 'I', so counting that letter counts the names: "I0 I1
    // I3" gives 3 and an empty string gives 0.
    EXPECT_EQ(list->getSelectionCount(), (int)std::count(selected.begin(), selected.end(), 'I'));
    // The substring search is exact only while the names have one digit; "I1" would also be found
    // in "I10".
    for (uiListItem* i : items) EXPECT_EQ(i->isSelected(), selected.find(i->getName()) != std::string::npos);
    list->destroy();
  }
}

TEST_F(Select, SelectAllIsACommandOnlyWithoutMaximumAndWithTabStop) {
  uiList* list = makeList(2, 0, -1);
  // The lower-case spelling is deliberate: command names match regardless of case.
  EXPECT_TRUE(list->isCommandSupported("selectall"));
  list->setTabStop(false);
  EXPECT_FALSE(list->isCommandSupported("SelectAll"));
  EXPECT_FALSE(list->processCommand(&all));
  EXPECT_EQ(selection(list), "");
  list->setTabStop(true);
  // Even a maximum equal to the number of items turns the command off.
  list->setMaxSelection(2);
  EXPECT_FALSE(list->isCommandSupported("SelectAll"));
}

TEST_F(Select, SetSelectionPicksTheFirstMatchingMemberAlone) {
  uiList* list = makeList(3, 0, -1);
  Value one, two;
  ValueType t(VAL_INT32, 1);
  one.setup(&t, MEM_OBJECT);
  two.setup(&t, MEM_OBJECT);
  one.data.data.i32 = 1;
  two.data.data.i32 = 2;
  items[0]->setValue(&one, (unsigned)-1);
  items[1]->setValue(&two, (unsigned)-1);
  items[2]->setValue(&two, (unsigned)-1);
  // I2 already holds the wanted value and is selected, yet setSelection must drop both I0 and I2
  // and take I1, the first match in list order.
  apply(list, "S0 A2");
  g_log.clear();
  EXPECT_TRUE(list->setSelection(&two));
  EXPECT_EQ(selection(list), "I1");
  EXPECT_EQ(g_log, "");  // silent
  EXPECT_FALSE(list->setSelection(nullptr));
  Value none;
  ValueType t3(VAL_INT32, 1);
  none.setup(&t3, MEM_OBJECT);
  none.data.data.i32 = 7;
  EXPECT_FALSE(list->setSelection(&none));
  EXPECT_EQ(selection(list), "I1");
  // A single selected item could not meet a minimum of 2, so the call is refused even though I0
  // matches, and the old selection stays.
  list->setMinSelection(2);
  EXPECT_FALSE(list->setSelection(&one));
  EXPECT_EQ(selection(list), "I1");
  one.reset(MEM_OBJECT);
  two.reset(MEM_OBJECT);
  none.reset(MEM_OBJECT);
}

// A short selection refills at the next update from the select's own items:
// the items of a list nested inside it belong to that list.
TEST_F(Select, ShortSelectionRefillsFromMemberItemsOnly) {
  uiList* outer = add<uiList>("Outer", nullptr, 0, 0, 200, 200);
  uiList* inner = add<uiList>("Inner", outer, 0, 0, 100, 50);
  uiListItem* x = add<uiListItem>("X", inner, 0, 0, 100, 20);
  add<uiListItem>("Y", inner, 0, 20, 100, 20);
  uiListItem* p = add<uiListItem>("P", outer, 0, 60, 100, 20);
  uiListItem* q = add<uiListItem>("Q", outer, 0, 80, 100, 20);
  q->setEnabled(false);
  outer->setMaxSelection(-1);
  outer->setMinSelection(2);
  frames(2);
  EXPECT_EQ(selection(outer), "P");  // Q is disabled; X and Y are the inner list's
  // The inner list keeps the limits it was created with, and these already make it pick its first
  // item.
  EXPECT_EQ(selection(inner), "X");
  EXPECT_TRUE(outer->_keepUpdating());  // still short of its minimum
  q->setEnabled(true);
  // Nothing but enabling Q happens before this update. The refill depends on the list still asking
  // for updates while it is short.
  frames(1);
  EXPECT_EQ(selection(outer), "P Q");
  EXPECT_EQ(x->getSelect(), inner);
  EXPECT_EQ(p->getSelect(), outer);
}

TEST_F(Select, HiddenDisabledAndDestroyedItemsLeaveTheSelection) {
  uiList* list = makeList(3, 1, -1);
  apply(list, "S0 A1 A2");
  items[1]->setRender(false, false);
  EXPECT_EQ(selection(list), "I0 I2");
  items[2]->setEnabled(false);
  EXPECT_EQ(selection(list), "I0");
  items[0]->setRender(false, false);  // the minimum holds it
  EXPECT_EQ(selection(list), "I0");
  // Destruction overrides the minimum that kept the hidden item selected. No update runs before
  // the checks, so no refill takes part.
  items[0]->destroy();
  EXPECT_EQ(list->getSelectionCount(), 0);
  EXPECT_EQ(selection(list), "");
  // Leaving the list leaves its selection too.
  items[1]->setRender(true, false);
  items[1]->_selectItem(nullptr);
  ASSERT_EQ(selection(list), "I1");
  // Moving the item under the window takes it out of the list, and the list's minimum of 1 does
  // not hold it back.
  window->_addChild(items[1], nullptr);
  EXPECT_EQ(items[1]->getSelect(), nullptr);
  EXPECT_FALSE(items[1]->isSelected());
  EXPECT_EQ(selection(list), "");
}

TEST_F(Select, LimitsOutOfRangeAreRefusedOrBounded) {
  uiList* list = makeList(3, 1, 1);
  {
    twtest::LogCapture capture;
    EXPECT_FALSE(list->setMinSelection(-2));
    EXPECT_FALSE(list->setMaxSelection(-5));
    EXPECT_NE(capture.text().find("MinSelection -2"), std::string::npos);
  }
  EXPECT_EQ(list->getMinSelection(), 1);
  EXPECT_EQ(list->getMaxSelection(), 1);
  // A minimum above a finite maximum: the maximum holds, and the refill stops there.
  ASSERT_TRUE(list->setMinSelection(3));
  ASSERT_TRUE(list->setMaxSelection(2));
  {
    twtest::LogCapture capture;
    // One update fills two of the three wanted places and logs the conflict between the limits.
    frames(1);
    EXPECT_NE(capture.text().find("MinSelection 3 above MaxSelection 2"), std::string::npos);
  }
  EXPECT_EQ(selection(list), "I0 I1");
  // Two selected is below the minimum of 3, but the maximum leaves no room for more. Asking for
  // further updates would go on without end.
  EXPECT_FALSE(list->_keepUpdating());
  // "S2" keeps I0, the oldest, and replaces I1. "D0" is then ignored, because the minimum in
  // effect is the maximum of 2.
  apply(list, "S2 D0");
  EXPECT_EQ(selection(list), "I0 I2");
}

TEST_F(Select, ListsAddAndRemoveTheirItems) {
  uiList* list = makeList(2, 1, 1);
  // A child that is not a list item, there to show that removeAllItems leaves such children in
  // place.
  uiElement* other = add<uiFrame>("Other", list);
  uiListItem* added = new uiListItem;
  added->_setName("Added");
  ASSERT_TRUE(list->addItem(added));
  EXPECT_EQ(list->getLastChild(), added);
  EXPECT_EQ(added->getSelect(), list);
  EXPECT_FALSE(list->addItem(nullptr));
  // A toggle list item's toggle takes neither input nor focus.
  uiToggleListItem* check = add<uiToggleListItem>("Check", list);
  uiToggle* toggle = add<uiToggle>("Toggle", check);
  EXPECT_EQ(check->getToggle(), toggle);
  EXPECT_FALSE(toggle->getInputFlag());
  EXPECT_FALSE(toggle->getTabStop());
  apply(list, "S1");
  list->removeAllItems();
  // The first and last child are the same element, so I0, I1, the added item and the toggle item
  // are gone.
  EXPECT_EQ(list->getChildren(), other);
  EXPECT_EQ(list->getLastChild(), other);
  EXPECT_EQ(list->getSelectionCount(), 0);
}

TEST_F(Select, MenusArePlacedInWholeUnitsAndRefuseBadPositions) {
  uiFrame* panel = add<uiFrame>("Panel", nullptr, 100, 50, 200, 200);
  uiMenu* menu = add<uiMenu>("Menu", panel);
  frames(1);
  struct Case {
    Vec2f at;
    Vec3f local;
  };
  // Positions are given in window space and read back relative to the panel at (100, 50). 110.5
  // becomes 10.5 and rounds to 11, and -2.5 becomes -102.5 and rounds to -103: halves go away from
  // zero. 49.4 becomes -0.6 and rounds to -1.
  const Case cases[] = {{{110.5f, 52.5f}, {11.0f, 3.0f, 0.0f}}, {{-2.5f, 49.4f}, {-103.0f, -1.0f, 0.0f}}};
  for (const Case& c : cases) {
    menu->setWsPosition(c.at);
    EXPECT_EQ(menu->getPosition(), c.local);
  }
  // One bad coordinate refuses the whole position; the valid y of 10 is not applied either.
  menu->setWsPosition({NAN, 10.0f});
  EXPECT_EQ(menu->getPosition(), (Vec3f{-103.0f, -1.0f, 0.0f}));
  uiSubMenu* sub = add<uiSubMenu>("Sub", panel);
  const float bad[2] = {INFINITY, 0.0f};
  twtest::LogCapture capture;
  EXPECT_FALSE(sub->_setMenuPosValue(bad));
  // The valid second value, 0, is not stored when the first is refused, so the earlier 1 remains.
  EXPECT_EQ(sub->m_menuPos[1], 1.0f);
  EXPECT_NE(capture.text().find("non-finite MenuPos"), std::string::npos);
  // A pull-down whose menu name finds nothing takes any value and opens nothing.
  uiPulldownMenu* pull = add<uiPulldownMenu>("Pull", panel);
  ASSERT_TRUE(pull->_setMenuName("Nowhere"));
  Value seven;
  ValueType t(VAL_INT32, 1);
  seven.setup(&t, MEM_OBJECT);
  seven.data.data.i32 = 7;
  EXPECT_TRUE(pull->setValue(&seven, (unsigned)-1));
  // The event counts as handled even though there is no menu to open.
  EXPECT_EQ(pull->_onExpandSelected(nullptr), EV_RESULT_HANDLED);
  EXPECT_EQ(pull->getActiveMenu(), nullptr);
  EXPECT_FALSE(pull->isMenuOpen());
  seven.reset(MEM_OBJECT);
}

}  // namespace
