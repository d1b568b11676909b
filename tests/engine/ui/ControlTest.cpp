// Controls: the enabled state passed down one level of controls per update,
// its effects and events, selectable and trace rules, moves passed upwards,
// and a ceSelected that makes its window select the control before the
// listeners run.
#include "WindowTestSupport.h"

using namespace wintest;

namespace {

class Control : public WindowFixture {};

TEST_F(Control, EnabledReachesOneLevelPerUpdate) {
  WinControl* a = add("a");
  WinControl* b = add("b", a);
  WinControl* c = add("c", b);
  uiFrame* f = add<uiFrame>("f", c);  // controls below plain frames count as children
  WinControl* d = add("d", f);
  WinEventLog log;
  for (uiControl* x : {(uiControl*)a, (uiControl*)b, (uiControl*)c, (uiControl*)d})
    x->addListener<&WinEventLog::onEvent>(&log);
  frames();
  g_log.clear();

  // Each row: the call or update, the events it sent, then b, c and d.
  struct Step {
    void (*call)(WinControl* a, WinControl* c);
    const char* events;
    bool b, c, d;
  };
  const auto update = [](WinControl*, WinControl*) {};
  const Step steps[] = {
      {[](WinControl* a, WinControl*) { a->setEnabled(false); }, "ceDisabled:a ", true, true, true},
      {update, "ceDisabled:b ", false, true, true},
      {update, "ceDisabled:c ", false, false, true},
      {update, "ceDisabled:d ", false, false, false},  // through the plain frame
      {[](WinControl* a, WinControl*) { a->setEnabled(false); }, "", false, false, false},  // same value
      {[](WinControl*, WinControl* c) { c->setEnabled(false); }, "", false, false, false},  // c's own setting
      {[](WinControl* a, WinControl*) { a->setEnabled(true); }, "ceEnabled:a ", false, false, false},
      {update, "ceEnabled:b ", true, false, false},
      {update, "", true, false, false},  // c stays off by its own setting, so d does too
      {update, "", true, false, false},
  };
  for (size_t i = 0; i < sizeof(steps) / sizeof(steps[0]); ++i) {
    g_log.clear();
    if (steps[i].call == +update) ASSERT_TRUE(window->update(DeltaTime(1.0f / 30.0f)));
    else steps[i].call(a, c);
    EXPECT_EQ(g_log, steps[i].events) << "step " << i;
    EXPECT_EQ(b->isEnabled(), steps[i].b) << "step " << i;
    EXPECT_EQ(c->isEnabled(), steps[i].c) << "step " << i;
    EXPECT_EQ(d->isEnabled(), steps[i].d) << "step " << i;
  }
}

TEST_F(Control, SelectedMakesTheWindowSelectBeforeListeners) {
  WinControl* a = add("a");
  WinControl* b = add("b");
  b->setTabStop(false);
  WinEventLog log;
  a->addListener<&WinEventLog::onEvent>(&log);
  b->addListener<&WinEventLog::onEvent>(&log);
  frames();

  ceSelected sel;
  a->_dispatchControlEvent(&sel, nullptr);
  EXPECT_EQ(sel.source, a);
  EXPECT_EQ(log.focusedAtEvent, a);  // focused before the listener ran
  EXPECT_EQ(g_log, "+a ceSelected:a ");

  // Without TabStop the control is not selectable: the focus returns to the window.
  g_log.clear();
  ceSelected sel2;
  b->_dispatchControlEvent(&sel2, nullptr);
  EXPECT_FALSE(b->isSelectable());
  EXPECT_EQ(log.focusedAtEvent, window);
  EXPECT_EQ(g_log, "-a ceSelected:b ");
}

TEST_F(Control, SelectableAndTrace) {
  WinControl* a = add("a", nullptr, 0, 0, 20, 20);
  uiControl* plain = add<uiControl>("plain", nullptr, 30, 0, 20, 20);
  frames();
  EXPECT_TRUE(a->isSelectable());
  EXPECT_FALSE(plain->isSelectable());  // no "inp_control" context: cannot focus

  struct Case {
    const char* what;
    void (*change)(WinControl*);
    bool selectable;
    bool traced;
  };
  const Case cases[] = {
      {"as built", [](WinControl*) {}, true, true},
      {"disabled", [](WinControl* c) { c->setEnabled(false); }, false, false},
      {"hidden", [](WinControl* c) { c->setRender(false, false); }, false, false},
      {"no tab stop", [](WinControl* c) { c->setTabStop(false); }, false, true},
      {"input off", [](WinControl* c) { c->setInputFlag(false); }, false, false},
  };
  for (const Case& k : cases) {
    WinControl* c = add(k.what, nullptr, 100, 100, 20, 20);
    k.change(c);
    frames();
    EXPECT_EQ(c->isSelectable(), k.selectable) << k.what;
    EXPECT_EQ(c->trace({110.0f, 110.0f}) == c, k.traced) << k.what;
    EXPECT_EQ(c->canCursorFocus(), c->isEnabled()) << k.what;
    c->destroy();
  }
}

TEST_F(Control, MovesPassUpToTheWindowAndStop) {
  WinControl* list = add("list");
  WinControl* item = add("item", list);
  EXPECT_FALSE(list->_moveDown(nullptr));  // directly inside the window
  EXPECT_FALSE(item->_moveDown(nullptr));
  list->takesMoveDown = true;
  EXPECT_TRUE(item->_moveDown(nullptr));   // the enclosing list takes it
  EXPECT_FALSE(item->_moveLeft(nullptr));
}

TEST_F(Control, HiddenDisabledOrDetachedControlsLoseFocus) {
  struct Case {
    const char* what;
    void (*change)(WinControl*);
  };
  const Case cases[] = {
      {"hidden", [](WinControl* c) { c->setRender(false, false); }},
      {"disabled", [](WinControl* c) { c->setEnabled(false); }},
      {"input off", [](WinControl* c) { c->setInputFlag(false); }},
  };
  for (const Case& k : cases) {
    WinControl* c = add(k.what);
    frames();
    c->select();
    ASSERT_EQ(window->getFocusedControl(), c) << k.what;
    k.change(c);
    EXPECT_FALSE(c->hasControlFocus()) << k.what;
    EXPECT_EQ(window->getFocusedControl(), window) << k.what;
    c->destroy();
  }
  WinControl* c = add("detached");
  c->select();
  c->_detatchFromParent();
  EXPECT_FALSE(c->hasControlFocus());
  EXPECT_EQ(window->getFocusedControl(), window);
  c->destroy();
}

}  // namespace
