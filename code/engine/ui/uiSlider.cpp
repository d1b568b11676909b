// Sliders: clamping, knob layout, dragging, steps, snapping and the
// "Sliding" effect.
#include "engine/ui/uiSlider.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "engine/ui/uiButton.h"
#include "engine/ui/uiDragButton.h"
#include "platform/input/InputEvent.h"
#include "platform/log/logServer.h"

namespace {
// Keeps a two-axis value inside a range and keeps a draggable knob in step with it. Both
// directions share one mapping: _updateSlider turns the value into a knob position, and _slide
// turns a dragged knob position back into a value. Keys, held buttons and the wheel add to
// m_pendingStep, and the stick sets m_rate; both are applied later in _update, which runs while
// _keepUpdating finds work left. Value changes from these paths go through setCurrentValue, which
// clamps, lays out the knob and reports. Layout that cannot be done yet stays marked in
// m_layoutPending and is tried again on the next update.
const float kDefaultRange[4] = {0.0f, 0.0f, 1.0f, 1.0f};
const float kDefaultDelta[2] = {1.0f, 1.0f};
const float kDefaultSnap[2] = {0.0f, 0.0f};
constexpr float kStep = 0.1f;  // one step of a key, a held button or a stick unit
}  // namespace

// name         member         setter                            default
HX_CLASS_IMPL(uiSlider, uiValueControl) {
  // A range is stored as x0, y0, x1, y1, so axis a runs from m_range[a] to m_range[a + 2].
  REG_VALUE_SET("Range",     m_range,     &uiSlider::_setRangeValue,     kDefaultRange);
  REG_VALUE_SET("Current",   m_current,   &uiSlider::_setCurrentValue);  REG_FLAGS(VALUE_FLAG_RECORDED);
  REG_VALUE_SET("Delta",     m_delta,     &uiSlider::_setDeltaValue,     kDefaultDelta);
  REG_VALUE_SET("SnapDelta", m_snapDelta, &uiSlider::_setSnapDeltaValue, kDefaultSnap);
  REG_CHILD_MAP_SET(nullptr,      m_slideButton, &uiSlider::_addSlideButton);
  // The four scroll buttons share one setter and one listener; _holdScroll finds the direction by
  // comparing the event's source with these members.
  REG_CHILD_MAP_SET("ScrollLeft",  m_scrollLeft,  &uiSlider::_addScrollButton);
  REG_CHILD_MAP_SET("ScrollRight", m_scrollRight, &uiSlider::_addScrollButton);
  REG_CHILD_MAP_SET("ScrollUp",    m_scrollUp,    &uiSlider::_addScrollButton);
  REG_CHILD_MAP_SET("ScrollDown",  m_scrollDown,  &uiSlider::_addScrollButton);
}

HX_INPUT_CONTEXT_IMPL(uiSlider, inp_cursor, "NULL")
HX_INPUT_CONTEXT_IMPL(uiSlider, inp_control, "NULL")

void uiSlider::s_setupContext_inp_cursor(inpContext* c) {
  c->addItem("Scroll", &uiSlider::_cursorScroll);
  c->addItemBinding("Mouse.Wheel", 1, 0xffff);
}

void uiSlider::s_setupContext_inp_control(inpContext* c) {
  c->addItem("AnalogScroll", &uiSlider::_analogScroll);
  c->addItemBinding("x360Controller.LeftStick", 1, 0xffff);
}

uiSlider::uiSlider()
    : m_range{0.0f, 0.0f, 1.0f, 1.0f},
      m_current{0.0f, 0.0f},
      m_delta{1.0f, 1.0f},
      m_snapDelta{0.0f, 0.0f},
      m_knobSize{0.0f, 0.0f},
      m_slideButton(nullptr),
      m_scrollLeft(nullptr),
      m_scrollRight(nullptr),
      m_scrollUp(nullptr),
      m_scrollDown(nullptr),
      m_pendingStep{0.0f, 0.0f},
      m_rate{0.0f, 0.0f},
      m_sliding(false),
      m_layoutPending(false),
      m_firstLayout(true) {}

uiSlider::~uiSlider() { m_slidingEffect = nullptr; }

// --- values ---------------------------------------------------------------------

float uiSlider::_axisMax(int axis) const {
  const float lo = m_range[axis], hi = m_range[axis + 2], knob = axis == 0 ? m_knobSize.x : m_knobSize.y;
  // The knob size is in range units and takes up room at the far end: a range of 0 to 10 with a
  // knob of 4 lets the value reach 6. A knob as large as the range, or larger, pins the value to
  // the start. The result is not below the start, as std::clamp needs.
  return knob < hi - lo ? hi - knob : lo;
}

bool uiSlider::setCurrentValue(const Vec2f& value) {
  if (!std::isfinite(value.x) || !std::isfinite(value.y)) return _refuseValue("setCurrentValue", "Current");
  float next[2] = {value.x, value.y};
  for (int a = 0; a < 2; ++a) next[a] = std::clamp(next[a], m_range[a], _axisMax(a));
  // Compared after clamping, so pushing against an end counts as success but lays out nothing and
  // reports nothing.
  if (next[0] == m_current[0] && next[1] == m_current[1]) return true;
  m_current[0] = next[0];
  m_current[1] = next[1];
  // The members must hold the new value by now, because _updateSlider places the knob from them.
  _setSliding(_updateSlider());
  _onValueChanged(nullptr);
  return true;
}

bool uiSlider::_setCurrentValue(const float* v) { return v && setCurrentValue({v[0], v[1]}); }

bool uiSlider::setRange(const Rectf& range) {
  const float r[4] = {range.x0, range.y0, range.x1, range.y1};
  for (float v : r)
    if (!std::isfinite(v)) return _refuseValue("setRange", "Range");
  // An axis of zero length is accepted and simply cannot move; only an end before its start is
  // refused, and the old range then stays.
  if (r[2] < r[0] || r[3] < r[1]) {
    TW_LOG_ERROR("^R[ ^Y%s^^ ] refused the inverted range (%g, %g, %g, %g)^^\f",
                          getName() ? getName() : "", (double)r[0], (double)r[1], (double)r[2], (double)r[3]);
    return false;
  }
  if (std::equal(r, r + 4, m_range)) return true;
  std::copy(r, r + 4, m_range);
  // Sends the old value through the clamp again: at 0.8 in a range of 0 to 1, a new range of 0 to
  // 0.5 brings it to 0.5.
  setCurrentValue(getCurrentValue());
  return true;
}

bool uiSlider::_setRangeValue(const float* v) { return v && setRange({v[0], v[1], v[2], v[3]}); }

bool uiSlider::_acceptStepPair(const float* v, const char* function, const char* key) const {
  if (!v) return false;
  // Zero is allowed: a SnapDelta of 0 turns snapping off for that axis. NaN fails the finite test,
  // so it is refused too.
  if (std::isfinite(v[0]) && std::isfinite(v[1]) && v[0] >= 0.0f && v[1] >= 0.0f) return true;
  TW_LOG_ERROR("uiSlider::%s(): ^R[ ^Y%s^^ ] refused %s (%g, %g) (not finite numbers of at least 0)^^\f",
                        function, getName() ? getName() : "", key, (double)v[0], (double)v[1]);
  return false;
}

bool uiSlider::_setDeltaValue(const float* v) {
  if (!_acceptStepPair(v, "_setDeltaValue", "Delta")) return false;
  m_delta[0] = v[0];
  m_delta[1] = v[1];
  return true;
}

bool uiSlider::_setSnapDeltaValue(const float* v) {
  if (!_acceptStepPair(v, "_setSnapDeltaValue", "SnapDelta")) return false;
  m_snapDelta[0] = v[0];
  m_snapDelta[1] = v[1];
  return true;
}

// More lenient than setRange: non-finite input is dropped without a log, a negative knob size
// becomes 0, and an inverted range such as 5 to 2 becomes 5 to 5.
void uiSlider::setSliderData(const Rectf& range, const Vec2f& knobSize) {
  const float r[4] = {range.x0, range.y0, range.x1, range.y1};
  for (float v : r)
    if (!std::isfinite(v)) return;
  if (!std::isfinite(knobSize.x) || !std::isfinite(knobSize.y)) return;
  const Vec2f knob = {std::max(knobSize.x, 0.0f), std::max(knobSize.y, 0.0f)};
  // Has to be worked out before the copy overwrites the old range.
  const bool changed = !std::equal(r, r + 4, m_range) || knob != m_knobSize;
  std::copy(r, r + 4, m_range);
  // An inverted axis collapses onto its start.
  m_range[2] = std::max(m_range[2], m_range[0]);
  m_range[3] = std::max(m_range[3], m_range[1]);
  m_knobSize = knob;
  setCurrentValue(getCurrentValue());
  // setCurrentValue returns early when the value stays the same, yet a new range or knob size
  // still changes the knob's size and place.
  if (changed) _setSliding(_updateSlider());
}

float uiSlider::snapCoordinate(float c, float s, float lo, float hi) {
  if (!(s > 0.0f)) return c;
  // Steps are counted from lo, not from zero: with lo 1 and s 0.5, 1.7 is 1.4 steps away, rounds
  // to 1 step and gives 1.5.
  const float snapped = lo + std::round((c - lo) / s) * s;
  // A very small s can overflow the division; the coordinate is then left unsnapped.
  if (!std::isfinite(snapped)) return c;
  // Rounding can pass the end: in 0 to 10 with s 4, 10 is 2.5 steps, rounds to 3 and gives 12,
  // which is cut to 10. The inner max keeps the bounds in order for std::clamp.
  return std::clamp(snapped, lo, std::max(lo, hi));
}

bool uiSlider::setValue(const Value* value, unsigned int index) {
  // Only a whole value of floats is taken; an index that picks a single component is refused.
  if (!value || index != (unsigned int)-1 || value->getType() != VAL_FLOAT32) return false;
  Vec2f v;
  if (value->getCount() <= 1) {
    // A single number is offered to both axes, and an axis without length clamps it back to its
    // start. _updateValue reads the matching axis back.
    v = {value->data.data.f32, value->data.data.f32};
  } else if (value->getCount() == 2 && value->data.data.p) {
    const float* f = static_cast<const float*>(value->data.data.p);
    v = {f[0], f[1]};
  } else {
    return false;
  }
  setCurrentValue(v);
  return uiValueControl::setValue(value, (unsigned int)-1);
}

bool uiSlider::_updateValue() {
  if (m_value.getType() != VAL_FLOAT32) return false;
  if (m_value.getCount() <= 1) {
    // A single number holds the horizontal value, unless the horizontal range is empty, as on a
    // purely vertical slider.
    m_value.data.data.f32 = m_range[0] == m_range[2] ? m_current[1] : m_current[0];
  } else if (m_value.getCount() == 2 && m_value.data.data.p) {
    float* f = static_cast<float*>(m_value.data.data.p);
    f[0] = m_current[0];
    f[1] = m_current[1];
  } else {
    return false;
  }
  return true;
}

void uiSlider::_setupDefaultValue() {
  const ValueType t(VAL_FLOAT32, 2);
  m_value.setup(&t, MEM_OBJECT);
  // Must follow the setup, since _updateValue fills the value according to the type and count it
  // already has.
  _updateValue();
}

// --- knob -------------------------------------------------------------------------

void uiSlider::_setSliding(bool on) {
  if (on != m_sliding) {
    m_sliding = on;
    // Guarantees another update after sliding starts; an update in which nothing moves switches it
    // off again.
    if (on) _addToWindowUpdateList();
  }
  if (m_sliding && !m_slidingEffect.get()) m_slidingEffect = addEffect("Sliding", "Slider");
  else removeEffect("Sliding", "Slider");
}

bool uiSlider::_updateSlider() {
  // Set first and cleared only at the end, so each early return below leaves the layout due for
  // another try.
  m_layoutPending = true;
  _addToWindowUpdateList();
  Rectf inner;
  getInnerRect(inner);
  if (!m_slideButton || inner.width() < 0.0f || inner.height() < 0.0f) return false;
  uiDragButton* knob = m_slideButton;
  const float rangeW = m_range[2] - m_range[0], rangeH = m_range[3] - m_range[1];
  // The knob covers the same share of the inner rectangle as its size does of the range: 2 out of
  // 10 in a width of 200 gives 40. A relative width, an empty range or a knob size of 0 leaves the
  // button's own width alone.
  if (!knob->hasLayoutFlag(LAYOUT_WIDTH_REL) && rangeW != 0.0f && m_knobSize.x != 0.0f)
    knob->setWidth(std::clamp(m_knobSize.x / rangeW, 0.0f, 1.0f) * inner.width());
  if (!knob->hasLayoutFlag(LAYOUT_HEIGHT_REL) && rangeH != 0.0f && m_knobSize.y != 0.0f)
    knob->setHeight(std::clamp(m_knobSize.y / rangeH, 0.0f, 1.0f) * inner.height());
  // Brings the rectangle up to date with the new size before it is measured below.
  knob->updateTotalRect();
  Rectf kr;
  knob->getXformedRect(kr);
  const float kw = kr.width(), kh = kr.height();
  if (kw <= 0.0f && kh <= 0.0f) return false;

  // An axis can move when the knob leaves room in it and its range is not empty. If neither axis
  // can, the knob is hidden and the whole slider disabled.
  const bool moveX = kw < inner.width() && rangeW != 0.0f, moveY = kh < inner.height() && rangeH != 0.0f;
  const bool show = moveX || moveY;
  if (knob->isRenderOn() != show) knob->setRender(show, !m_firstLayout);
  setEnabled(show);

  Vec3f pos = {0.0f, 0.0f, 0.0f};
  // Both the value and the knob travel over what the knob leaves free. With a range of 0 to 10, a
  // knob of 2, an inner width of 200 and a knob width of 40, the value 4 gives 4 / 8 * 160 = 80.
  // The test also prevents a division by zero.
  if (rangeW > m_knobSize.x) pos.x = (m_current[0] - m_range[0]) / (rangeW - m_knobSize.x) * (inner.width() - kw);
  if (rangeH > m_knobSize.y) pos.y = (m_current[1] - m_range[1]) / (rangeH - m_knobSize.y) * (inner.height() - kh);
  knob->setPosition(pos);

  m_layoutPending = false;
  const bool first = m_firstLayout;
  m_firstLayout = false;
  // The first successful layout merely puts the knob in place, so it does not count as sliding.
  return !first;
}

void uiSlider::_addSlideButton(uiDragButton* button) {
  if (!button) return;
  button->addUniqueListener<&uiSlider::_dragSlider>(this);
  button->addUniqueListener<&uiSlider::_dragSliderStop>(this);
  // Anchored at the top left with absolute positions, which is what the formulas in _updateSlider
  // and _slide assume.
  button->setFlag(LAYOUT_ANCHOR_X_REL | LAYOUT_ANCHOR_Y_REL, true);
  button->setFlag(LAYOUT_POS_X_REL | LAYOUT_POS_Y_REL, false);
  button->setAnchorPoint({0.0f, 0.0f});
  _setSliding(_updateSlider());
}

void uiSlider::_addScrollButton(uiButton* button) {
  if (button) button->addUniqueListener<&uiSlider::_holdScroll>(this);
}

void uiSlider::_slide(const Vec2f& movement, const User* user, bool force) {
  if (!m_slideButton) return;
  Rectf inner;
  getInnerRect(inner);
  const Vec3f pos = m_slideButton->getPosition();
  Rectf kr;
  m_slideButton->getXformedRect(kr);
  const float kw = kr.width(), kh = kr.height();
  // The knob's edges in the inner rectangle's units (anchor at its top left).
  auto cut = [](float m, float start, float size, float room) {
    // Limits the movement to the room left. With a room of 200, a knob of 40 and a start of 150, a
    // move of 30 becomes 10. The outer max keeps a knob already past the end from being thrown
    // backwards; the line below does the same for negative moves.
    if (m > 0.0f) return std::max(0.0f, std::min(m, room - size - start));
    return std::min(0.0f, std::max(m, -start));
  };
  const Vec3f moved = {pos.x + cut(movement.x, pos.x, kw, inner.width()),
                       pos.y + cut(movement.y, pos.y, kh, inner.height()), 0.0f};
  m_slideButton->setPosition(moved);

  const float rangeW = m_range[2] - m_range[0], rangeH = m_range[3] - m_range[1];
  Vec2f value = {0.0f, 0.0f};
  // The inverse of the placement in _updateSlider: 80 of 160 free units, with 8 free range units,
  // gives the start plus 4.
  if (inner.width() > kw && rangeW > m_knobSize.x)
    value.x = m_range[0] + moved.x / (inner.width() - kw) * (rangeW - m_knobSize.x);
  if (inner.height() > kh && rangeH > m_knobSize.y)
    value.y = m_range[1] + moved.y / (inner.height() - kh) * (rangeH - m_knobSize.y);
  if (!force && value == getCurrentValue()) return;
  setCurrentValue(value);
  _onValueChanged(user);
}

// --- listeners ----------------------------------------------------------------------

e_evResult uiSlider::_dragSlider(const ceDrag* event) {
  if (!event) return EV_RESULT_NONE;
  Vec2f movement;
  // The drag arrives as a world-space vector, while _slide adds it to a knob position in the
  // slider's own space.
  transformWsVector(movement, event->delta);
  select();
  _slide(movement, event->user, false);
  return EV_RESULT_HANDLED;
}

e_evResult uiSlider::_dragSliderStop(const ceDragStop*) {
  // Snapping waits for the release, so the knob follows the pointer smoothly during the drag.
  // Writing m_current directly keeps it in bounds, because snapCoordinate clamps to the same
  // limits as setCurrentValue.
  for (int a = 0; a < 2; ++a)
    if (m_snapDelta[a] > 0.0f) m_current[a] = snapCoordinate(m_current[a], m_snapDelta[a], m_range[a], _axisMax(a));
  _setSliding(_updateSlider());
  _onValueChanged(nullptr);
  return EV_RESULT_HANDLED;
}

void uiSlider::_addStep(const Vec2f& step) {
  // Steps add up until _update applies them, so opposite steps made between two updates cancel
  // out.
  m_pendingStep += step;
  if (m_pendingStep != Vec2f::Zero) _addToWindowUpdateList();
}

void uiSlider::scroll(const Vec2f& step, const User*) { _addStep(step); }

e_evResult uiSlider::_holdScroll(const ceHeldDown* event) {
  select();
  const uiControl* from = event ? event->source : nullptr;
  // An event without a source names no direction, yet it still counts as handled.
  if (!from) return EV_RESULT_HANDLED;
  if (from == m_scrollLeft) _addStep({-kStep, 0.0f});
  else if (from == m_scrollRight) _addStep({kStep, 0.0f});
  else if (from == m_scrollUp) _addStep({0.0f, -kStep});
  else if (from == m_scrollDown) _addStep({0.0f, kStep});
  return EV_RESULT_HANDLED;
}

bool uiSlider::_moveLeft(const User* user) {
  // A slider with no horizontal range leaves the key to the base class. Otherwise the key is
  // consumed, even when the value is already at its end.
  if (!(m_range[2] - m_range[0] > 0.0f)) return uiValueControl::_moveLeft(user);
  _addStep({-kStep, 0.0f});
  return true;
}

bool uiSlider::_moveRight(const User* user) {
  if (!(m_range[2] - m_range[0] > 0.0f)) return uiValueControl::_moveRight(user);
  _addStep({kStep, 0.0f});
  return true;
}

bool uiSlider::_moveUp(const User* user) {
  // Same rule for the vertical axis: a purely horizontal slider passes up and down on to the base
  // class.
  if (!(m_range[3] - m_range[1] > 0.0f)) return uiValueControl::_moveUp(user);
  _addStep({0.0f, -kStep});
  return true;
}

bool uiSlider::_moveDown(const User* user) {
  if (!(m_range[3] - m_range[1] > 0.0f)) return uiValueControl::_moveDown(user);
  _addStep({0.0f, kStep});
  return true;
}

e_evResult uiSlider::_cursorScroll(const ieAnalog* event) {
  // One wheel unit is a whole Delta, ten times a key press, with the sign turned round. It goes to
  // both axes, and clamping holds an empty one in place.
  if (event) _addStep({-event->value, -event->value});
  return EV_RESULT_HANDLED;
}

e_evResult uiSlider::_analogScroll(const ieAnalogAxes* event) {
  // Cleared first, so an event this slider does not use also stops an earlier movement.
  m_rate = Vec2f::Zero;
  if (!event) return EV_RESULT_NONE;
  const Vec2f s = event->value;
  const bool canX = m_range[2] - m_range[0] > 0.0f, canY = m_range[3] - m_range[1] > 0.0f;
  // Equal amounts count as vertical. On a horizontal slider, a stick at (0.8, 0.3) gives a rate of
  // 0.08, while (0.3, 0.8) and a centred stick return EV_RESULT_NONE with the rate at zero.
  const bool horizontal = std::fabs(s.x) > std::fabs(s.y);
  if (canX && canY) m_rate = {s.x * kStep, s.y * kStep};
  else if (canX && horizontal) m_rate.x = s.x * kStep;
  else if (canY && !canX && !horizontal) m_rate.y = s.y * kStep;
  else return EV_RESULT_NONE;
  if (m_rate != Vec2f::Zero) _addToWindowUpdateList();
  return EV_RESULT_HANDLED;
}

void uiSlider::_onControlFocusLose() {
  uiValueControl::_onControlFocusLose();
  // The rate lasts until it is replaced, so without this reset the value would go on moving after
  // the focus has left.
  m_rate = Vec2f::Zero;
}

// --- update -------------------------------------------------------------------------

bool uiSlider::_update(float seconds) {
  bool moved = false;
  if (m_layoutPending) {
    moved = _updateSlider();
    _setSliding(moved);
  }
  if (m_pendingStep != Vec2f::Zero) {
    // The pending step counts in steps: it is scaled here each time, so a step
    // that does not move the value yet is never multiplied twice.
    const float step[2] = {m_pendingStep.x, m_pendingStep.y};
    float candidate[2];
    for (int a = 0; a < 2; ++a) {
      candidate[a] = m_current[a] + step[a] * m_delta[a];
      // Snapping the sum lets small steps build up. From 0 with a Delta of 1 and a snap of 0.5,
      // pending steps of 0.1 and 0.2 round back to 0, and 0.3 reaches 0.5.
      if (m_snapDelta[a] > 0.0f) candidate[a] = snapCoordinate(candidate[a], m_snapDelta[a], m_range[a], _axisMax(a));
    }
    if (candidate[0] != m_current[0] || candidate[1] != m_current[1]) {
      // Cleared before the value is set, so that a step added in response to the change is not
      // wiped out.
      m_pendingStep = Vec2f::Zero;
      setCurrentValue({candidate[0], candidate[1]});
    }
    moved = true;
  }
  // The rate stays set between updates, so a stick held still keeps the value moving without new
  // events.
  if (m_rate != Vec2f::Zero) {
    setCurrentValue({m_current[0] + m_rate.x * m_delta[0], m_current[1] + m_rate.y * m_delta[1]});
    moved = true;
  }
  _setSliding(moved);
  return uiValueControl::_update(seconds);
}

bool uiSlider::_keepUpdating() const {
  // m_sliding belongs here because the update after the last movement is the one that ends the
  // sliding state.
  return uiValueControl::_keepUpdating() || m_layoutPending || m_pendingStep != Vec2f::Zero || m_rate != Vec2f::Zero ||
         m_sliding;
}

void uiSlider::_onRectChanged() {
  // Only marks the layout as due; _update does it later, so several changes in a row cost one
  // layout.
  m_layoutPending = true;
  _addToWindowUpdateList();
  uiValueControl::_onRectChanged();
}
