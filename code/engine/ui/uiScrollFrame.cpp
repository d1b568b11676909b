// Scroll frames: layout of the clip frame and the scroll bars, touch drags
// with resistance, fling, damping and spring-back, wheel scrolling and
// bringing elements into view.
#include "engine/ui/uiScrollFrame.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "engine/ui/uiClipFrame.h"
#include "engine/ui/uiHierarchy.h"
#include "engine/ui/uiSlider.h"
#include "platform/input/InputEvent.h"
#include "platform/input/inpDevice.h"
#include "platform/system/TimeFrame.h"

// name         member      set function
HX_CLASS_IMPL(uiScrollFrame, uiFrame) {
  REG_CHILD_MAP_SET("Horizontal", m_hScroll, &uiScrollFrame::_addHScroll);
  REG_CHILD_MAP_SET("Vertical",   m_vScroll, &uiScrollFrame::_addVScroll);
  REG_CONTAINER_MAP(m_clipFrame);
}

HX_INPUT_CONTEXT_IMPL(uiScrollFrame, inp_cursor, "NULL")

namespace {
// With a view 400 high, a wheel value of 1 moves the content by 30.
constexpr float kWheelShare = 0.075f;  // of the view per wheel unit
// A step of 0.05 s halves the velocity and one of 0.1 s takes all of it, so kMaxPhysicsStep is the
// longest step that cannot reverse the motion.
constexpr float kDamping = 10.0f;      // velocity lost per second, as a factor
// A step of 0.1 s pulls back the whole overshoot. Raising this without shortening kMaxPhysicsStep
// would throw the content past the edge it returns to.
constexpr float kSpring = 10.0f;       // pull back per unit of overshoot and second
// Together with kMaxPhysicsStep this simulates at most one second per update; the rest of a longer
// frame is dropped.
constexpr int kMaxPhysicsSteps = 10;   // a longer stall settles within one step anyway

// A node counts as inside itself, and a null node is inside nothing.
bool isInside(const objNode* node, const objNode* ancestor) {
  for (const objNode* n = node; n; n = n->getParent())
    if (n == ancestor) return true;
  return false;
}

float axisOf(const Vec3f& v, int axis) { return axis == 0 ? v.x : v.y; }
void setAxis(Vec3f& v, int axis, float value) { (axis == 0 ? v.x : v.y) = value; }
float extentOf(const Rectf& r, int axis) { return axis == 0 ? r.width() : r.height(); }
}  // namespace

// The plain wheel tries the vertical bar first and the wheel with Alt the horizontal one; see the
// two handlers for what happens without bars.
void uiScrollFrame::s_setupContext_inp_cursor(inpContext* c) {
  c->addItem("Scroll", &uiScrollFrame::_cursorScroll);
  c->addItemBinding("Mouse.Wheel", 1, 0xffff);
  c->addItem("AltScroll", &uiScrollFrame::_cursorAltScroll);
  c->addItemBinding("Keyboard.Alt+Mouse.Wheel", 1, 0xffff);
  c->addItem("TouchScreen", &uiScrollFrame::_touchScreen);
  c->addItemBinding("iPhone.Screen", 1, 0xffff);
}

uiScrollFrame::uiScrollFrame()
    : m_clipFrame(nullptr),
      m_hScroll(nullptr),
      m_vScroll(nullptr),
      m_layoutDirty(false),
      m_scrolling(false),
      m_touchState(0),
      m_touchPoint{0.0f, 0.0f},
      m_dragStartContent{0.0f, 0.0f, 0.0f},
      m_velocity{0.0f, 0.0f} {
  uiClipFrame* clip = new uiClipFrame;
  // _updateLayout gives the clip frame its size explicitly.
  clip->setLayoutFlag(false);
  // Added through the base class because this class's own _addChild passes ordinary children on to
  // the clip frame. If the tree refuses it, the pointer stays null, which the other methods test
  // for.
  if (uiFrame::_addChild(clip, nullptr)) m_clipFrame = clip;
  else clip->destroy();
}

uiScrollFrame::~uiScrollFrame() {}

void uiScrollFrame::destroy() {
  // Cleared first, so that calls arriving while the base class tears down take the paths for a
  // missing clip frame.
  m_clipFrame = nullptr;
  uiFrame::destroy();
}

// --- content --------------------------------------------------------------------

void uiScrollFrame::setContentPosition(const Vec3f& position) {
  if (m_clipFrame) m_clipFrame->setContentPosition(position);
}

Vec3f uiScrollFrame::getContentPosition() const {
  Vec3f p = {0.0f, 0.0f, 0.0f};
  if (m_clipFrame) m_clipFrame->getContentPosition(p);
  return p;
}

bool uiScrollFrame::_contentRect(Rectf& out) const {
  if (!m_clipFrame) return false;
  // The rectangle is written even when the answer is false, so callers that go on without content
  // put zeros in its place.
  m_clipFrame->getContentRect(out);
  return !out.isEmpty();
}

void uiScrollFrame::_scrollContentAxis(int axis, float amount) {
  Rectf content;
  if (!m_clipFrame) return;
  const float view = extentOf(m_clipFrame->getTotalRect(), axis);
  // Positions run from 0 at the start of the content down to a negative end. A view of 300 over
  // content of 1000 gives -700, so moving by -100 from -650 stops at -700. Content that fits, or
  // none, leaves 0 as the only position.
  const float lowest = _contentRect(content) ? std::min(0.0f, view - extentOf(content, axis)) : 0.0f;
  Vec3f p = getContentPosition();
  const float moved = axisOf(p, axis) + amount;
  // An amount that makes the sum infinite or not a number leaves the axis where it was, since
  // clamping would not catch the latter.
  setAxis(p, axis, std::isfinite(moved) ? std::clamp(moved, lowest, 0.0f) : axisOf(p, axis));
  setContentPosition(p);
}

bool uiScrollFrame::setPadding(const Rectf& padding) {
  // The clip frame is asked first; if it refuses, the frame keeps its old padding and the two stay
  // in step.
  if (m_clipFrame && !m_clipFrame->setPadding(padding)) return false;
  return uiFrame::setPadding(padding);
}

// --- children -----------------------------------------------------------------------

bool uiScrollFrame::_addChild(objNode* child, objNode* after) {
  // Ordinary children become content of the clip frame. The mapped scroll bars and the clip frame
  // itself stay direct children, so they do not move with the content.
  if (m_clipFrame && child && child != m_clipFrame && !_isMappedChild(child))
    return m_clipFrame->_addChild(child, after);
  return uiFrame::_addChild(child, after);
}

void uiScrollFrame::_removeChild(objNode* child) {
  uiFrame::_removeChild(child);
  // The pointer is dropped only once the clip frame has really left, so a removal that did not
  // take effect keeps it valid.
  if (child == m_clipFrame && child->getParent() != this) m_clipFrame = nullptr;
}

void uiScrollFrame::_addHScroll(uiSlider* slider) { _attachScrollBar(slider, 0); }

void uiScrollFrame::_addVScroll(uiSlider* slider) { _attachScrollBar(slider, 1); }

void uiScrollFrame::_attachScrollBar(uiSlider* slider, int axis) {
  if (!slider) return;
  // A horizontal bar hangs along the bottom edge, a vertical one along the right.
  const bool h = axis == 0;
  // The bar's length must be absolute, because _updateLayout sets it to the view's size in units.
  // Only the position and anchor across the bar are relative: 1 for both puts the bar's far edge
  // on the frame's far edge.
  slider->setFlag(h ? LAYOUT_WIDTH_REL : LAYOUT_HEIGHT_REL, false);
  slider->setFlag(h ? LAYOUT_POS_Y_REL | LAYOUT_ANCHOR_Y_REL : LAYOUT_POS_X_REL | LAYOUT_ANCHOR_X_REL, true);
  slider->setPosition(h ? Vec3f{0.0f, 1.0f, 0.0f} : Vec3f{1.0f, 0.0f, 0.0f});
  slider->setAnchorPoint(h ? Vec2f{0.0f, 1.0f} : Vec2f{1.0f, 0.0f});
  slider->setLayoutFlag(false);
  slider->addUniqueListener<&uiScrollFrame::_sliderChanged>(this);
  _updateLayout();
}

e_evResult uiScrollFrame::_sliderChanged(const ceValueChanged* event) {
  if (!m_clipFrame || !event) return EV_RESULT_NONE;
  // Slider values count up from the start while content positions count down, hence the sign: a
  // value of 120 puts the content at -120. The axis that did not change keeps its position.
  Vec3f p = getContentPosition();
  if (event->source == m_hScroll && m_hScroll) p.x = -m_hScroll->getCurrentValue().x;
  else if (event->source == m_vScroll && m_vScroll) p.y = -m_vScroll->getCurrentValue().y;
  setContentPosition(p);
  return EV_RESULT_HANDLED;
}

// --- layout -------------------------------------------------------------------------

void uiScrollFrame::_buildTotalRect() {
  // The base class must run first, as _updateLayout reads the total rectangle it builds.
  uiFrame::_buildTotalRect();
  _updateLayout();
}

void uiScrollFrame::_updateLayout() {
  // Set before the early return, so a frame that is still empty or lacks its clip frame stays
  // dirty and _update tries again. Only a complete pass clears it.
  m_layoutDirty = true;
  _addToWindowUpdateList();
  const Rectf& own = m_totalRect;
  if (own.isEmpty() || !m_clipFrame) return;
  Rectf content;
  if (!_contentRect(content)) content = {0.0f, 0.0f, 0.0f, 0.0f};
  Vec2f view = {own.width(), own.height()};
  Rectf r;
  if (m_hScroll) {
    m_hScroll->getXformedRect(r);
    // Each bar takes its thickness from the view across its own direction, and an empty bar takes
    // nothing. A 400 by 300 frame with a bottom bar 20 high and a right bar 16 wide leaves a view
    // of 384 by 280.
    if (!r.isEmpty()) view.y -= r.height();
  }
  if (m_vScroll) {
    m_vScroll->getXformedRect(r);
    if (!r.isEmpty()) view.x -= r.width();
  }
  // Bars thicker than the frame would otherwise give a negative size.
  view = {std::max(view.x, 0.0f), std::max(view.y, 0.0f)};
  m_clipFrame->setDimensions(view);
  const Rectf range = {0.0f, 0.0f, content.x1, content.y1};
  if (m_hScroll) {
    m_hScroll->setWidth(view.x);
    m_hScroll->setSliderData(range, view);
  }
  if (m_vScroll) {
    m_vScroll->setHeight(view.y);
    m_vScroll->setSliderData(range, view);
  }
  m_layoutDirty = false;
}

void uiScrollFrame::_onChildRectChanged(const uiElement* child) {
  if (child && child == m_clipFrame) _markRectDirty();
  else uiFrame::_onChildRectChanged(child);
}

// --- update ---------------------------------------------------------------------------

bool uiScrollFrame::_update(float seconds) {
  // Also ends the state that _ensureVisibility sets, which lets the next request through. The
  // layout comes before the physics so that the scroll range is worked out from current sizes.
  if (m_touchState == 0) m_scrolling = false;
  if (m_layoutDirty) _updateLayout();
  if (m_touchState == 0) _updateScrollingPhysics(seconds);
  return uiFrame::_update(seconds);
}

// An untouched frame keeps updating even at rest. A touched one may drop out of the update list,
// which is why the ends of a touch register it again.
bool uiScrollFrame::_keepUpdating() const { return uiFrame::_keepUpdating() || m_layoutDirty || m_touchState == 0; }

void uiScrollFrame::_updateScrollingPhysics(float seconds) {
  // Written as a negation so that a time that is not a number is turned away too.
  if (!(seconds > 0.0f)) return;
  for (int i = 0; i < kMaxPhysicsSteps && seconds > 0.0f; ++i) {
    // A frame of 0.25 s runs as steps of 0.1, 0.1 and 0.05 s.
    const float dt = std::min(seconds, kMaxPhysicsStep);
    _physicsStep(dt);
    seconds -= dt;
  }
}

void uiScrollFrame::_physicsStep(float dt) {
  Rectf content;
  if (!_contentRect(content)) return;
  const Rectf& clip = m_clipFrame->getTotalRect();
  if (!(clip.width() > 0.0f) || !(clip.height() > 0.0f)) return;
  float v[2] = {m_velocity.x, m_velocity.y};
  Vec3f p = getContentPosition();
  for (int a = 0; a < 2; ++a) {
    const float damped = v[a] * (1.0f - kDamping * dt);
    // A change of sign means the damping went past zero, so the axis stops instead of running
    // backwards. Normally a velocity of 200 drops to 160 in 0.02 s.
    v[a] = damped * v[a] < 0.0f ? 0.0f : damped;
    const float c = extentOf(content, a), w = extentOf(clip, a);
    float lower = 0.0f;
    // Content that fits cannot coast; with a lower end of 0 the spring brings it back to the start
    // from either side.
    if (c <= w) v[a] = 0.0f;
    else lower = -(c - w);
    float x = axisOf(p, a) + dt * v[a];
    // The pull grows with the overshoot and acts on the position, not on the velocity. With the
    // end at -700, content at -720 and a step of 0.05 s, the pull is 200 and the content moves to
    // -710.
    const float spring = x < lower ? (lower - x) * kSpring : (x > 0.0f ? -x * kSpring : 0.0f);
    x += dt * spring;
    setAxis(p, a, x);
  }
  m_velocity = {v[0], v[1]};
  setContentPosition(p);
}

// --- touch ------------------------------------------------------------------------------

bool uiScrollFrame::_localMove(const Vec2f& from, const Vec2f& to, Vec2f& out) const {
  const uiHierarchy* root = getRootHierarchy();
  Vec2f a, b;
  if (!root || !root->transformDvPoint(a, from) || !root->transformDvPoint(b, to)) return false;
  // The difference is converted as a vector, so the frame's own position drops out. On failure
  // `out` is left unset and the caller must supply a value.
  transformWsVector(out, b - a);
  return true;
}

// A touch passes through three stages: going down only arms the frame, moving far enough starts a
// drag, and later moves shift the content until lifting turns the last move into a fling. Until
// the drag starts the answer is EV_RESULT_NONE, so a tap is not claimed here.
e_evResult uiScrollFrame::_touchScreen(const ieTouchScreen* event) {
  const inpTouch* touch = event ? event->getPrimaryTouch() : nullptr;
  uiHierarchy* root = getRootHierarchy();
  if (!touch || !root || !m_clipFrame) return EV_RESULT_NONE;
  const Rectf& clip = m_clipFrame->getTotalRect();
  if (!(clip.width() > 0.0f) || !(clip.height() > 0.0f)) return EV_RESULT_NONE;

  if (touch->m_phase == INP_TOUCH_BEGAN) {
    m_touchState = 1;
    m_touchPoint = touch->m_prevLocation;
    return EV_RESULT_NONE;
  }
  // Moves without a touch that began here, or after the cursor focus was lost, are ignored.
  if ((touch->m_phase != INP_TOUCH_MOVED && touch->m_phase != INP_TOUCH_ENDED) || m_touchState == 0)
    return EV_RESULT_NONE;
  const bool ended = touch->m_phase == INP_TOUCH_ENDED;
  if (ended) {
    // Clearing the state lets the physics take over again in _update. A touch that never became a
    // drag ends here; a drag goes on below so that its last move still counts.
    m_touchState = 0;
    _addToWindowUpdateList();
    _setLockCursorFocus(false);
    if (!m_scrolling) return EV_RESULT_NONE;
  } else if (!m_scrolling) {
    // Whether the finger has gone far enough along a scrollable direction.
    Rectf content;
    if (event->handled || !_contentRect(content)) return EV_RESULT_NONE;
    Vec2f move;
    if (!_localMove(m_touchPoint, touch->m_location, move)) return EV_RESULT_NONE;
    const float rx = std::max(0.0f, content.width() - clip.width());
    const float ry = std::max(0.0f, content.height() - clip.height());
    if (rx == 0.0f && ry == 0.0f) return EV_RESULT_NONE;
    const float len = std::sqrt(rx * rx + ry * ry);
    // The direction follows how far the content overflows on each axis. Overflows of 300 and 400
    // give (0.6, 0.8), so a move of (10, 0) counts as 6. With only vertical overflow, a sideways
    // move counts as nothing.
    const Vec2f dir = {rx / len, ry / len};
    const float along = move.x * dir.x + move.y * dir.y;
    const Mat4x4f& m = m_wsXform;
    auto toWorld = [&m](float x, float y) {
      Vec2f out = {x * m[0] + y * m[4] + m[12], x * m[1] + y * m[5] + m[13]};
      if (m[15] != 1.0f && m[15] != 0.0f) out /= m[15];
      return out;
    };
    Vec2f d0, d1;
    // The local move is taken through world space back to device points, so the threshold is in
    // device pixels whatever scale the frame is shown at.
    if (!root->transformWsPoint(d0, toWorld(0.0f, 0.0f)) ||
        !root->transformWsPoint(d1, toWorld(along * dir.x, along * dir.y)))
      return EV_RESULT_NONE;
    if ((d1 - d0).length() > kDragStart) {
      // The move that crosses the threshold does not shift the content; following starts with the
      // next event. Locking the cursor focus here is undone when the touch ends.
      m_touchPoint = touch->m_location;
      m_dragStartContent = getContentPosition();
      m_scrolling = true;
      _addCursorFocus(this);
      _setLockCursorFocus(true);
    }
    return EV_RESULT_NONE;
  }

  // Dragging: the content follows the finger, resisting past either end.
  Vec2f d;
  // A move that cannot be converted counts as none, which keeps the drag alive.
  if (!_localMove(touch->m_prevLocation, touch->m_location, d)) d = Vec2f::Zero;
  Rectf content;
  if (!_contentRect(content)) content = {0.0f, 0.0f, 0.0f, 0.0f};
  const Vec3f p = getContentPosition();
  const float moves[2] = {d.x, d.y};
  float factor[2];
  Vec3f next = p;
  for (int a = 0; a < 2; ++a) {
    const float w = extentOf(clip, a), c = extentOf(content, a), at = axisOf(p, a), lowest = -(c - w);
    // Past an end, moving further out is resisted while moving back is not. With a view of 300,
    // content 45 past its end follows at 0.75 - 45/300 = 0.6 of the finger's move; at 225 past,
    // the factor reaches 0 and it goes no further.
    float f = 1.0f;
    if (c <= w) f = 0.0f;
    else if (at < lowest && moves[a] < 0.0f) f = 0.75f - (lowest - at) / w;
    else if (at > 0.0f && moves[a] > 0.0f) f = 0.75f - at / w;
    factor[a] = std::clamp(f, 0.0f, 1.0f);
    setAxis(next, a, at + factor[a] * moves[a]);
  }
  // An axis with a bar is moved through the bar, whose change notice brings the content along in
  // _sliderChanged. Setting only the content would leave the bar behind.
  if (m_hScroll) m_hScroll->setCurrentValue({-next.x, m_hScroll->getCurrentValue().y});
  if (m_vScroll) m_vScroll->setCurrentValue({m_vScroll->getCurrentValue().x, -next.y});
  if (!m_hScroll || !m_vScroll) {
    // Read again because a bar may just have moved the content on its own axis, and writing the
    // old position would undo that.
    Vec3f now = getContentPosition();
    if (!m_hScroll) now.x = next.x;
    if (!m_vScroll) now.y = next.y;
    setContentPosition(now);
  }
  if (ended) {
    m_scrolling = false;
    _setLockCursorFocus(false);
    // A frame time of 0 gives no speed to fling with.
    const float frame = g_systemFrame.frameTime;
    // The resistance carries over, so a release past an end flings less. A full move of 12 in a
    // frame of 0.016 s gives 750 per second.
    m_velocity = frame > 0.0f ? Vec2f{factor[0] * d.x / frame, factor[1] * d.y / frame} : Vec2f::Zero;
  }
  return EV_RESULT_HANDLED;
}

void uiScrollFrame::_onCursorFocusLose() {
  // Later moves of the same touch are now ignored, and the next _update ends the drag and lets the
  // content spring back.
  m_touchState = 0;
  _addToWindowUpdateList();
  uiFrame::_onCursorFocusLose();
}

uiElement* uiScrollFrame::_trace(const Vec2f& p, ObjectFilter<uiElement>* filter) const {
  uiElement* hit = uiFrame::_trace(p, filter);
  // During a drag the content under the finger is hidden behind the scroll frame, so the touch
  // does not land on a child sliding past. The scroll bars lie outside the clip frame and are
  // still found.
  if (hit && m_clipFrame && m_touchState != 0 && m_scrolling && isInside(hit, m_clipFrame))
    return const_cast<uiScrollFrame*>(this);
  return hit;
}

// --- wheel --------------------------------------------------------------------------------

namespace {
bool takesInput(const uiSlider* slider) { return slider && slider->isEnabled() && slider->isInputEnabled(); }
}  // namespace

e_evResult uiScrollFrame::_cursorScroll(const ieAnalog* event) {
  if (!event) return EV_RESULT_NONE;
  const float v = event->value;
  // A positive wheel value moves toward the start: it lowers a bar's value or raises the content
  // position. The vertical bar is preferred, then the horizontal one, and the content is moved
  // directly only when neither takes input.
  if (takesInput(m_vScroll)) m_vScroll->scroll({0.0f, -v}, event->user);
  else if (takesInput(m_hScroll)) m_hScroll->scroll({-v, 0.0f}, event->user);
  else if (m_clipFrame) _scrollContentAxis(1, v * m_clipFrame->getTotalRect().height() * kWheelShare);
  return EV_RESULT_HANDLED;
}

e_evResult uiScrollFrame::_cursorAltScroll(const ieAnalog* event) {
  if (!event) return EV_RESULT_NONE;
  const float v = event->value;
  if (takesInput(m_hScroll)) {
    m_hScroll->scroll({-v, 0.0f}, event->user);
    return EV_RESULT_HANDLED;
  }
  if (takesInput(m_vScroll)) {
    m_vScroll->scroll({0.0f, -v}, event->user);
    return EV_RESULT_HANDLED;
  }
  if (m_clipFrame) _scrollContentAxis(0, v * m_clipFrame->getTotalRect().width() * kWheelShare);
  return EV_RESULT_NONE;
}

// --- visibility ----------------------------------------------------------------------------

bool uiScrollFrame::_ensureVisibility(const uiElement* element, const Rectf& worldRect) {
  if (m_scrolling) return false;  // retried once the finger is lifted
  if (!m_clipFrame) return true;
  // Elements outside the scrolled content, such as the bars, cannot be brought into view by
  // scrolling and are left to the base class.
  if (!isInside(element, m_clipFrame)) return uiFrame::_ensureVisibility(element, worldRect);
  const Rectf& view = m_clipFrame->getWsClipRect();
  const float v0[2] = {view.x0, view.y0}, v1[2] = {view.x1, view.y1};
  const float t0[2] = {worldRect.x0, worldRect.y0}, t1[2] = {worldRect.x1, worldRect.y1};
  for (int a = 0; a < 2; ++a) {
    float shift = 0.0f;
    if (v1[a] - v0[a] < t1[a] - t0[a]) {
      const bool overlap = v1[a] >= t0[a] && t1[a] >= v0[a];
      // A target larger than the view is left alone if any of it touches the view, and centred
      // otherwise: a view of 0..100 and a target of 300..500 give a shift of 350.
      shift = overlap ? 0.0f : (t0[a] + t1[a]) * 0.5f - (v0[a] + v1[a]) * 0.5f;
    } else if (v0[a] > t0[a]) {
      // Only the nearest edge is brought in. For a view of 50..150, a target of 20..40 gives -30
      // here, and one of 180..200 gives 50 in the branch below.
      shift = t0[a] - v0[a];
    } else if (v1[a] < t1[a]) {
      shift = t1[a] - v1[a];
    }
    if (shift == 0.0f) continue;
    uiSlider* slider = a == 0 ? m_hScroll : m_vScroll;
    if (slider) {
      // A bar's value grows with the shift while the content position falls by it, as the two have
      // opposite signs.
      Vec2f c = slider->getCurrentValue();
      (a == 0 ? c.x : c.y) += shift;
      slider->setCurrentValue(c);
    } else {
      Vec3f p = getContentPosition();
      setAxis(p, a, axisOf(p, a) - shift);
      setContentPosition(p);
    }
    // Holds off further requests until an _update without a touch clears it.
    m_scrolling = true;
  }
  return true;
}
