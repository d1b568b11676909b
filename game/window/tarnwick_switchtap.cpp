// On/off switches that take taps as well as drags.
#include "game/window/tarnwick_switchtap.h"

#include <algorithm>
#include <cmath>

#include "engine/ui/uiDragButton.h"
#include "engine/ui/uiSlider.h"
#include "game/core/Tarnwick.h"
#include "platform/input/InputEvent.h"
#include "platform/input/inpDevice.h"

namespace Tarnwick {

// Turns touches on a button laid over a slider into taps and drags of that slider. _touchScreen
// notes the finger's x and the slider's value when a press begins, moves the value while the
// finger moves, and settles it at one end on the lift. m_startX, m_startValue and m_moved carry
// one gesture from phase to phase. The begin and the end of a press also go to uiButton.
HX_CLASS_IMPL_EX(SwitchTap, "SwitchTap", &Tarnwick::s_typeInfo, &uiButton::s_typeInfo, HX_ALLOC, 0) {}

uiSlider* SwitchTap::getSwitch() const { return findAncestor<uiSlider>(); }

bool SwitchTap::s_isOn(const uiSlider* slider) {
  if (!slider) return false;
  const Rectf range = slider->getRange();
  return slider->getCurrentValue().x >= (range.x0 + range.x1) * 0.5f;
}

void SwitchTap::s_rest(uiSlider* slider, bool on) {
  if (!slider) return;
  const Rectf range = slider->getRange();
  slider->setCurrentValue({on ? range.x1 : range.x0, slider->getCurrentValue().y});
}

bool SwitchTap::_fingerX(const uiSlider* slider, const Vec2f& device, float& x) const {
  Vec2f local;
  if (!slider || !slider->transformDvPoint(local, device)) return false;
  x = local.x;
  return true;
}

e_evResult SwitchTap::_touchScreen(const ieTouchScreen* event) {
  if (!event || event->handled) return EV_RESULT_NONE;
  const inpTouch* touch = event->getPrimaryTouch();
  uiSlider* slider = getSwitch();
  if (!touch || !slider || !isEnabled()) return uiButton::_touchScreen(event);
  float x = 0.0f;
  const bool located = _fingerX(slider, touch->m_location, x);
  if (touch->m_phase == INP_TOUCH_BEGAN && !isPressed()) {
    m_moved = false;
    m_startX = located ? x : 0.0f;
    m_startValue = slider->getCurrentValue().x;
    return uiButton::_touchScreen(event);
  }
  if (touch->m_phase == INP_TOUCH_MOVED && isPressed() && located) {
    // Moves only ever set the flag: a finger that goes 5 units out and comes back to its start
    // still counts as a drag.
    if (std::fabs(x - m_startX) > kTapSlop) m_moved = true;
    if (m_moved) {
      // The knob follows the finger across the track it can travel.
      Rectf inner, knob;
      slider->getInnerRect(inner);
      float travel = inner.width();
      if (const uiDragButton* k = slider->getSlideButton()) {
        k->getXformedRect(knob);
        travel -= knob.width();
      }
      const Rectf range = slider->getRange();
      if (travel > 0.0f) {
        // Worked out from the press, not from the last move, so nothing accumulates. With range
        // 0..1, start value 0 and travel 60, a finger 45 to the right gives 0.75, and one 90 to
        // the right gives 1.5, clamped to 1.
        const float v = m_startValue + (x - m_startX) / travel * (range.x1 - range.x0);
        slider->setCurrentValue({std::clamp(v, range.x0, range.x1), slider->getCurrentValue().y});
      }
    }
    return EV_RESULT_HANDLED;
  }
  if (touch->m_phase == INP_TOUCH_ENDED && isPressed()) {
    const bool inside = hasState(STATE_CURSOR_INSIDE);
    const bool moved = m_moved;
    // The button's own handling of the lift can destroy this object, so the flags are copied first
    // and nothing of it is touched once the pointer is empty.
    ClassPtr<SwitchTap> alive(this);
    const e_evResult result = uiButton::_touchScreen(event);
    if (!alive.get()) return result;
    // Lifted after a drag the switch rests at the nearer end; a tap flips it.
    if (moved) s_rest(slider, s_isOn(slider));
    else if (inside) s_rest(slider, !s_isOn(slider));
    m_moved = false;
    return result;
  }
  return uiButton::_touchScreen(event);
}

}  // namespace Tarnwick
