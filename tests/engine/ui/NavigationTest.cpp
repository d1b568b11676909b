// Window control navigation: the band search with its d = 0 reach, the
// overlap tie-break, blockers found across the other axis, wrap-around from
// the far edge, tab order with hidden controls, the analog stick's latch, and
// searches that end when nothing can be selected.
#include <cfloat>

#include "WindowTestSupport.h"

using namespace wintest;

namespace {

// Lays out named boxes in a window, focuses one, sends press or stick events straight to the
// window's control handlers, and compares the newly focused name and the event result with what is
// expected. Every test first replaces the window's children, so boxes from an earlier layout
// cannot take part in a search. Focus carries over from one event to the next within a test, which
// makes the order of the steps in the tab and stick tables part of what they check.
class Navigation : public WindowFixture {
protected:
  struct Box {
    const char* name;
    float x, y, w, h;
  };
  // The order of the list is the child order, which decides the tab order and which of two equal
  // candidates is found first. The frames are run so that the boxes are placed before a search
  // reads them.
  void build(std::initializer_list<Box> boxes) {
    window->destroyChildren();
    for (const Box& b : boxes) add(b.name, nullptr, b.x, b.y, b.w, b.h);
    frames();
  }
  WinControl* get(const char* name) { return window->find<WinControl>(name); }
  static ieButton press() {
    ieButton e;
    e.action = INP_ACTION_PRESS;
    return e;
  }
};

TEST_F(Navigation, DirectionalSearch) {
  enum Dir { LEFT, RIGHT, UP, DOWN };
  struct Case {
    const char* what;
    std::initializer_list<Box> boxes;
    const char* from;
    Dir dir;
    const char* expected;
  };
  // In the first case cur is 20 wide with its centre at 10, and t starts at 10, so the distance is
  // 0 and still counts. In the second, cur spans 0 to 10 in y: less spans 5 to 15 and overlaps by
  // 5, more spans -2 to 8 and overlaps by 8, so more wins at the same x. In the third, both
  // overlap by 8 and child order decides.
  const Case cases[] = {
      {"reaches a left edge on the centre (d = 0)",
       {{"cur", 0, 0, 20, 10}, {"far", 40, 0, 10, 10}, {"t", 10, 0, 10, 10}}, "cur", RIGHT, "t"},
      {"a tie goes to the strictly larger overlap",
       {{"cur", 0, 0, 10, 10}, {"less", 30, 5, 10, 10}, {"more", 30, -2, 10, 10}}, "cur", RIGHT, "more"},
      {"a tie with equal overlap keeps the first found",
       {{"cur", 0, 0, 10, 10}, {"first", 30, 2, 10, 10}, {"second", 30, -2, 10, 10}}, "cur", RIGHT, "first"},
      {"above the band and unblocked: a candidate",
       {{"cur", 0, 40, 10, 10}, {"q", 30, 0, 10, 10}}, "cur", RIGHT, "q"},
      {"above the band with a control below it: blocked",
       {{"cur", 0, 40, 10, 10}, {"q", 30, 0, 10, 10}, {"b", 32, 20, 10, 10}}, "cur", RIGHT, "b"},
      {"below the band, blocked from above by the way down",
       {{"cur", 0, 0, 10, 10}, {"q", 30, 40, 10, 10}, {"b", 28, 20, 10, 10}}, "cur", RIGHT, "b"},
      {"touching the band edge: skipped",
       {{"cur", 0, 0, 10, 10}, {"edge", 30, 10, 10, 10}, {"far", 60, 0, 10, 10}}, "cur", RIGHT, "far"},
      {"right from the rightmost wraps to the leftmost of the band",
       {{"r1", 0, 0, 10, 10}, {"r2", 20, 0, 10, 10}, {"r3", 40, 0, 10, 10}}, "r3", RIGHT, "r1"},
      {"left from the leftmost wraps to the rightmost",
       {{"r1", 0, 0, 10, 10}, {"r2", 20, 0, 10, 10}, {"r3", 40, 0, 10, 10}}, "r1", LEFT, "r3"},
      {"down and up work on the other axis",
       {{"c1", 0, 0, 10, 10}, {"c2", 0, 20, 10, 10}, {"c3", 0, 40, 10, 10}}, "c2", DOWN, "c3"},
      {"up from the top wraps to the bottom",
       {{"c1", 0, 0, 10, 10}, {"c2", 0, 20, 10, 10}, {"c3", 0, 40, 10, 10}}, "c1", UP, "c3"},
      {"alone: nothing to move to", {{"solo", 0, 0, 10, 10}}, "solo", RIGHT, "solo"},
  };
  for (const Case& k : cases) {
    build(k.boxes);
    get(k.from)->select();
    // Stops here if the start control did not take focus, since the move would then begin
    // somewhere else.
    ASSERT_STREQ(focused(), k.from) << k.what;
    ieButton e = press();
    const e_evResult r = k.dir == LEFT    ? window->_controlLeft(&e)
                         : k.dir == RIGHT ? window->_controlRight(&e)
                         : k.dir == UP    ? window->_controlUp(&e)
                                          : window->_controlDown(&e);
    EXPECT_STREQ(focused(), k.expected) << k.what;
    EXPECT_EQ(r, EV_RESULT_HANDLED) << k.what;  // alone, the wrap search finds the control itself
  }
}

// Calls the search directly, without a current control. A start of -FLT_MAX lies left of every box
// and FLT_MAX right of every box, so the first box met in the given direction is the one at the
// far edge; 0 and 10 bound the band in y.
TEST_F(Navigation, WrapSearchFromTheFarEdges) {
  build({{"r1", 0, 0, 10, 10}, {"r2", 20, 0, 10, 10}, {"r3", 40, 0, 10, 10}, {"off", 80, 50, 10, 10}});
  EXPECT_EQ(window->_traceControlX(nullptr, -FLT_MAX, 0, 10, 1, false, false), get("r1"));
  EXPECT_EQ(window->_traceControlX(nullptr, FLT_MAX, 0, 10, -1, false, false), get("off"));  // unblocked, outside
  // The last argument limits the search to the band. The box at y = 50 drops out, and the
  // rightmost of the row is found instead.
  EXPECT_EQ(window->_traceControlX(nullptr, FLT_MAX, 0, 10, -1, false, true), get("r3"));    // band only
}

// With nothing focused the direction has no starting point, so the first child that can be
// selected is taken. The first box is not rendered and is passed over.
TEST_F(Navigation, NoCurrentControlTakesTheFirstSelectable) {
  build({{"hidden", 0, 0, 10, 10}, {"a", 20, 0, 10, 10}});
  get("hidden")->setRender(false, false);
  ieButton e = press();
  EXPECT_EQ(window->_controlDown(&e), EV_RESULT_HANDLED);
  EXPECT_STREQ(focused(), "a");
}

// The second box lies straight below and would be the target of a search. Focus staying put shows
// that the current control is offered the move before the window searches.
TEST_F(Navigation, ControlMovesInsideItselfFirst) {
  build({{"list", 0, 0, 10, 10}, {"below", 0, 20, 10, 10}});
  get("list")->takesMoveDown = true;
  get("list")->select();
  ieButton e = press();
  EXPECT_EQ(window->_controlDown(&e), EV_RESULT_HANDLED);
  EXPECT_STREQ(focused(), "list");
}

TEST_F(Navigation, TabOrder) {
  build({{"t1", 0, 0, 10, 10}, {"t2", 20, 0, 10, 10}, {"t3", 40, 0, 10, 10}, {"t4", 60, 0, 10, 10}});
  get("t3")->setTabStop(false);
  struct Step {
    bool next;
    const char* expected;
  };
  // t3 is not a tab stop, so forward goes t1, t2, t4 and wraps to t1; backward wraps from t1 to
  // t4, then t2 and t1.
  const Step steps[] = {{true, "t2"}, {true, "t4"}, {true, "t1"}, {false, "t4"}, {false, "t2"}, {false, "t1"}};
  get("t1")->select();
  for (const Step& s : steps) {
    ieButton e = press();
    EXPECT_EQ(s.next ? window->_controlNext(&e) : window->_controlPrev(&e), EV_RESULT_HANDLED);
    EXPECT_STREQ(focused(), s.expected) << (s.next ? "next" : "prev");
  }
  // A control inside a hidden frame is skipped by tab; a release moves nothing.
  uiFrame* f = add<uiFrame>("f");
  // The control itself is not hidden, only its parent frame is. It follows t4 in child order, so
  // tab from t4 would land on it if only its own state counted.
  add("inHidden", f);
  f->setRender(false, false);
  get("t4")->select();
  ieButton e = press();
  window->_controlNext(&e);
  EXPECT_STREQ(focused(), "t1");
  e.action = INP_ACTION_RELEASE;
  // A release counts as handled although focus does not move.
  EXPECT_EQ(window->_controlNext(&e), EV_RESULT_HANDLED);
  EXPECT_STREQ(focused(), "t1");
  // Without a current control (the window is on top) tab answers 0.
  get("t1")->deselect();
  e.action = INP_ACTION_PRESS;
  // Differs from _controlDown, which selects the first control when there is no current one.
  EXPECT_EQ(window->_controlNext(&e), EV_RESULT_NONE);
}

// All three boxes lose their tab stop after one has been focused, so a search that wraps must
// notice it has come round instead of looping for ever.
TEST_F(Navigation, SearchesEndWhenNothingIsSelectable) {
  build({{"cur", 0, 0, 10, 10}, {"a", 20, 0, 10, 10}, {"b", 0, 20, 10, 10}});
  get("cur")->select();
  for (const char* n : {"cur", "a", "b"}) get(n)->setTabStop(false);  // the current one stays on top
  ieButton e = press();
  EXPECT_EQ(window->_controlNext(&e), EV_RESULT_NONE);
  // Backward tab answers handled where forward tab answers none; focus stays put in both.
  EXPECT_EQ(window->_controlPrev(&e), EV_RESULT_HANDLED);
  // A control alone in its window is found again by the wrap search and the press is handled. Here
  // the current control cannot be selected either, so even the wrap finds nothing.
  EXPECT_EQ(window->_controlRight(&e), EV_RESULT_NONE);
  EXPECT_EQ(window->_controlDown(&e), EV_RESULT_NONE);
  EXPECT_STREQ(focused(), "cur");
}

TEST_F(Navigation, StickMovesPastPointEightAndRearmsInsidePointSevenFive) {
  build({{"c0", 0, 0, 10, 10}, {"c1", 20, 0, 10, 10}, {"c2", 40, 0, 10, 10}, {"c3", 60, 0, 10, 10}});
  get("c0")->select();
  struct Step {
    float x, y;
    e_evResult result;
    const char* focused;
  };
  // The gap between 0.75 and 0.8 keeps a stick trembling near the limit from moving twice. The
  // second 0.9 does nothing because 0.78 did not release the latch, while 0.81 moves because 0.7
  // did.
  const Step steps[] = {
      {0.9f, 0.0f, EV_RESULT_HANDLED, "c1"},  // a move, latched
      {0.95f, 0.0f, EV_RESULT_NONE, "c1"},    // held: nothing
      {0.78f, 0.0f, EV_RESULT_NONE, "c1"},    // between 0.75 and 0.8: still latched
      {0.9f, 0.0f, EV_RESULT_NONE, "c1"},
      {0.7f, 0.5f, EV_RESULT_NONE, "c1"},     // inside 0.75 on both axes: re-armed
      {0.8f, 0.0f, EV_RESULT_NONE, "c1"},     // exactly 0.8 does not move
      {0.81f, 0.0f, EV_RESULT_HANDLED, "c2"},
      {0.0f, 0.0f, EV_RESULT_NONE, "c2"},
      {-0.9f, 0.0f, EV_RESULT_HANDLED, "c1"},
  };
  for (size_t i = 0; i < sizeof(steps) / sizeof(steps[0]); ++i) {
    ieAnalogAxes a;
    a.value = {steps[i].x, steps[i].y};
    EXPECT_EQ(window->_controlAnalog(&a), steps[i].result) << "step " << i;
    EXPECT_STREQ(focused(), steps[i].focused) << "step " << i;
  }
}

}  // namespace
