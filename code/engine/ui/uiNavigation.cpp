// Window control navigation: tab order, the four directional moves with the
// band search, blockers and wrap-around, and the analog stick.
#include <cfloat>

#include "engine/ui/uiWindow.h"

namespace {
// The control's rectangle through its world transform; empty when absent.
Rectf controlRect(const uiControl* c) {
  // A missing or empty control gets an inverted rectangle, its low edges above its high ones,
  // which no real control has.
  if (!c) return {FLT_MAX, FLT_MAX, -FLT_MAX, -FLT_MAX};
  if (c->getTotalRect().isEmpty()) return {FLT_MAX, FLT_MAX, -FLT_MAX, -FLT_MAX};
  Rectf r;
  // World coordinates make controls under different parents comparable.
  c->getXformedRect(r, c->getWsXform());
  return r;
}

float maxf(float a, float b) { return a > b ? a : b; }
float minf(float a, float b) { return a < b ? a : b; }

// The next uiControl after n in depth-first pre-order below root (null at the end).
uiControl* nextControl(const uiWindow* root, const objNode* n) {
  return static_cast<uiControl*>(uiWindow::_nextOfClass(root, n, &uiControl::s_typeInfo));
}

// Every control of the window and each ancestor up to the window are shown.
bool shownInWindow(const uiControl* c, const uiWindow* window) {
  // The walk starts at the control itself, so its own flag counts too. An ancestor that is not an
  // element ends the check as shown.
  for (const objNode* n = c; n && n != window; n = n->getParent()) {
    if (!hxNodeIsA(n, &uiElement::s_typeInfo)) return true;
    if (!static_cast<const uiElement*>(n)->isRenderOn()) return false;
  }
  return true;
}

bool isPress(const ieButton* event) { return event && (event->action == 2 || event->action == 4); }

// A tab move's target may be a control enclosing the current one, already in
// the focus stack: selecting it would leave the stack as it is, so the
// controls above it leave first and the move lands on it.
void selectTabTarget(uiWindow* window, uiControl* target) {
  if (target->hasControlFocus() && target != window->getFocusedControl()) window->_addControlFocus(target);
  window->selectControl(target);
}
}  // namespace

// The gap between two controls along x, negative when they overlap: 0..10 and 15..20 give 15 - 10
// = 5, while 0..10 and 4..20 give 4 - 10 = -6.
float DistX(const uiControl* a, const uiControl* b) {
  const Rectf ra = controlRect(a), rb = controlRect(b);
  return maxf(ra.x0, rb.x0) - minf(ra.x1, rb.x1);
}

float DistY(const uiControl* a, const uiControl* b) {
  const Rectf ra = controlRect(a), rb = controlRect(b);
  return maxf(ra.y0, rb.y0) - minf(ra.y1, rb.y1);
}

// --- tab order ----------------------------------------------------------------

e_evResult uiWindow::_controlNext(const ieButton* event) {
  // Other actions are answered as handled but move nothing.
  if (!isPress(event)) return EV_RESULT_HANDLED;
  uiControl* current = getFocusedControl();
  if (!current || current == this) return EV_RESULT_NONE;
  // One full cycle at most: back at the current control, nothing qualifies.
  bool wrapped = false;
  for (uiControl* c = nextControl(this, current);; c = nextControl(this, c)) {
    if (!c) {
      // A second end of the walk stops the search even if the current control was never met on the
      // way round.
      if (wrapped) break;
      wrapped = true;
      c = nextControl(this, nullptr);
      if (!c) break;
    }
    if (c->isSelectable() && shownInWindow(c, this)) {
      selectTabTarget(this, c);
      return EV_RESULT_HANDLED;
    }
    // Tested after the selection above, so a current control that is the only one to qualify is
    // selected again and the key counts as handled.
    if (c == current) break;
  }
  return EV_RESULT_NONE;
}

e_evResult uiWindow::_controlPrev(const ieButton* event) {
  if (!isPress(event)) return EV_RESULT_HANDLED;
  uiControl* current = getFocusedControl();
  if (!current || current == this) return EV_RESULT_NONE;
  uiControl* found = nullptr;
  // The walk only runs forward, so the previous control is the last one that qualifies before the
  // current one.
  for (uiControl* c = nextControl(this, nullptr); c && c != current; c = nextControl(this, c))
    if (c->isSelectable() && shownInWindow(c, this)) found = c;
  // Nothing before the current control: wrap to the last one that qualifies in the whole window,
  // which may be the current one.
  if (!found)
    for (uiControl* c = nextControl(this, nullptr); c; c = nextControl(this, c))
      if (c->isSelectable() && shownInWindow(c, this)) found = c;
  if (found) selectTabTarget(this, found);
  return EV_RESULT_HANDLED;
}

// --- directional moves ----------------------------------------------------------

e_evResult uiWindow::_controlMove(const ieButton* event, int axis, float dir) {
  uiControl* current = getFocusedControl();
  if (!current || current == this) {
    for (uiControl* c = nextControl(this, nullptr); c; c = nextControl(this, c))
      if (c->isSelectable()) {
        selectControl(c);
        return EV_RESULT_HANDLED;
      }
    return EV_RESULT_NONE;
  }
  const User* user = event ? event->user : nullptr;
  bool moved;
  // The focused control has the first say, so it can move within itself; the window searches for a
  // neighbour only when it declines.
  if (axis == 0) moved = dir < 0 ? current->_moveLeft(user) : current->_moveRight(user);
  else moved = dir < 0 ? current->_moveUp(user) : current->_moveDown(user);
  if (moved) return EV_RESULT_HANDLED;
  const Rectf r = controlRect(current);
  // The search starts at the centre and not at the edge, so a neighbour that overlaps the current
  // control is still found: moving right from 0..100 starts at 50, and a control beginning at 90
  // is 40 away.
  uiControl* found = axis == 0 ? _traceControlX(current, (r.x0 + r.x1) / 2, r.y0, r.y1, dir, true, false)
                               : _traceControlY(current, (r.y0 + r.y1) / 2, r.x0, r.x1, dir, true, false);
  if (!found) return EV_RESULT_NONE;
  selectControl(found);
  return EV_RESULT_HANDLED;
}

e_evResult uiWindow::_controlLeft(const ieButton* event) { return _controlMove(event, 0, -1.0f); }
e_evResult uiWindow::_controlRight(const ieButton* event) { return _controlMove(event, 0, 1.0f); }
e_evResult uiWindow::_controlUp(const ieButton* event) { return _controlMove(event, 1, -1.0f); }
e_evResult uiWindow::_controlDown(const ieButton* event) { return _controlMove(event, 1, 1.0f); }

// --- geometric search -------------------------------------------------------------

namespace {
// The search on one axis; `across` is the other axis's search (for blockers).
// Axis 0 measures x (band on y), axis 1 measures y (band on x).
struct Axis {
  int axis;
  float lo(const Rectf& r) const { return axis == 0 ? r.x0 : r.y0; }
  float hi(const Rectf& r) const { return axis == 0 ? r.x1 : r.y1; }
  float bandLo(const Rectf& r) const { return axis == 0 ? r.y0 : r.x0; }
  float bandHi(const Rectf& r) const { return axis == 0 ? r.y1 : r.x1; }
  float tie(const uiControl* a, const uiControl* b) const { return axis == 0 ? DistY(a, b) : DistX(a, b); }
};

// Finds the nearest selectable control from x in direction dir, within the band b0..b1 on the
// other axis. Controls outside the band also qualify if nothing blocks them on the way to it.
uiControl* traceAxis(uiWindow* window, int axis, const uiControl* from, float x, float b0, float b1, float dir,
                     bool wrap, bool blockerTest) {
  const Axis A{axis};
  // A start at either FLT_MAX extreme means there is no real position: the search then takes the
  // outermost control on that side, the greatest high edge going down the axis, the least low edge
  // going up.
  const bool wrapMode = x >= FLT_MAX || x <= -FLT_MAX;
  float best = (wrapMode && x >= FLT_MAX) ? -FLT_MAX : FLT_MAX;
  uiControl* bestControl = nullptr;
  for (uiControl* p = nextControl(window, nullptr); p; p = nextControl(window, p)) {
    if (p == from || !p->isSelectable()) continue;
    const Rectf r = controlRect(p);
    float d = FLT_MAX;
    // The distance runs to the candidate's facing edge: going left from 50, a control ending at 30
    // is 20 away. Controls behind the start keep FLT_MAX and are dropped further down.
    if (dir < 0 && A.hi(r) <= x) d = x - A.hi(r);
    else if (dir > 0 && A.lo(r) >= x) d = A.lo(r) - x;
    const float top = A.bandLo(r), bottom = A.bandHi(r);
    // Touching is not overlapping: for the band 0..10, a control at 10..20 is outside and is then
    // skipped without a blocker test.
    const bool inBand = !((b0 <= top && b1 <= top) || (b0 >= bottom && b1 >= bottom));
    if (!inBand) {
      // A blocker must lie in the band itself; this also keeps the recursion to one level.
      if (blockerTest) continue;
      // From the candidate's edge facing the band, look along the other axis for any control
      // sharing its extent. The current control can be that blocker: one at x 0..100, y 0..20
      // hides a candidate at x 60..120, y 40..60 from a move to the right.
      uiControl* blocker = nullptr;
      if (bottom < b0)
        blocker = traceAxis(window, 1 - axis, p, bottom, A.lo(r), A.hi(r), 1.0f, false, true);
      else if (top > b1)
        blocker = traceAxis(window, 1 - axis, p, top, A.lo(r), A.hi(r), -1.0f, false, true);
      else
        continue;  // touches the band edge
      if (blocker) continue;
    }
    if (wrapMode) {
      if (dir >= 0) {
        if (A.lo(r) < best) best = A.lo(r), bestControl = p;
      } else if (A.hi(r) > best) {
        best = A.hi(r), bestControl = p;
      }
      continue;
    }
    if (d < 0.0f || d == FLT_MAX) continue;
    // At equal distance the smaller gap on the other axis wins, and since overlaps are negative,
    // the larger overlap does. Without a start control the first one found stays.
    if (d < best || (d == best && bestControl && from && A.tie(from, p) < A.tie(from, bestControl))) {
      best = d;
      bestControl = p;
    }
  }
  // Wraps once to the far side, with the band unchanged and wrap off so it cannot repeat. Passing
  // no start control lets the current one be found again.
  if (!bestControl && wrap)
    return traceAxis(window, axis, nullptr, dir < 0 ? FLT_MAX : -FLT_MAX, b0, b1, dir, false, false);
  return bestControl;
}
}  // namespace

uiControl* uiWindow::_traceControlX(const uiControl* from, float x, float b0, float b1, float dir, bool wrap,
                                   bool blockerTest) {
  return traceAxis(this, 0, from, x, b0, b1, dir, wrap, blockerTest);
}

uiControl* uiWindow::_traceControlY(const uiControl* from, float y, float b0, float b1, float dir, bool wrap,
                                   bool blockerTest) {
  return traceAxis(this, 1, from, y, b0, b1, dir, wrap, blockerTest);
}

// --- analog stick -------------------------------------------------------------------

e_evResult uiWindow::_controlAnalog(const ieAnalogAxes* axes) {
  if (!axes) return EV_RESULT_NONE;
  const float x = axes->value.x, y = axes->value.y;
  if (m_windowFlags & WINDOW_ANALOG_LATCH) {
    // The latch opens only when both axes are back within 0.75, below the 0.8 that triggers a
    // move, so jitter does not repeat it: 0.85 moves, 0.78 stays latched, 0.7 releases, and the
    // next push moves again.
    if (x >= -0.75f && x <= 0.75f && y >= -0.75f && y <= 0.75f) setWindowFlag(WINDOW_ANALOG_LATCH, false);
    return EV_RESULT_NONE;
  }
  ieButton button;
  button.item = axes->item;
  button.binding = axes->binding;
  button.user = axes->user;
  // The action is not read on this path, as _controlMove uses only the event's user.
  button.action = (e_inpAction)0;
  e_evResult (uiWindow::*move)(const ieButton*) = nullptr;
  // The vertical axis is tested first, so a diagonal push of 0.9 on both axes moves up.
  if (y < -0.8f) move = &uiWindow::_controlDown;
  else if (y > 0.8f) move = &uiWindow::_controlUp;
  else if (x < -0.8f) move = &uiWindow::_controlLeft;
  else if (x > 0.8f) move = &uiWindow::_controlRight;
  if (!move) return EV_RESULT_NONE;
  // Latched before the move and whatever its result, so a push that finds no control is not tried
  // again until the stick returns.
  setWindowFlag(WINDOW_ANALOG_LATCH, true);
  return (this->*move)(&button);
}
