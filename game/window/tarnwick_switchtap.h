// The touch surface of an on/off switch (a 0..1 `uiSlider` with "Text_On"
// and "Text_Off"): laid over the whole switch as its last child, it takes
// every finger on it. A tap flips the switch; a finger that moves drags it
// along and, when lifted, leaves it at the nearer end.
#pragma once

#include "engine/ui/uiButton.h"
#include "math/Vec2f.h"

class uiSlider;

namespace Tarnwick {

class SwitchTap : public uiButton {
  HX_CLASS(SwitchTap)
public:
  SwitchTap() {}

  e_evResult _touchScreen(const ieTouchScreen* event) override;

  // The switch it lies on (its nearest slider ancestor), or null.
  uiSlider* getSwitch() const;
  // Whether the switch is on (its value in the upper half of its range).
  static bool s_isOn(const uiSlider* slider);
  // Puts the switch at its on or off end.
  static void s_rest(uiSlider* slider, bool on);

  // A finger that moves no further than this (in the slider's units of
  // length) is a tap.
  static constexpr float kTapSlop = 4.0f;

private:
  // The finger's x in the slider's own units; false without one.
  bool _fingerX(const uiSlider* slider, const Vec2f& device, float& x) const;

  float m_startX = 0.0f;
  float m_startValue = 0.0f;
  bool m_moved = false;
};

}  // namespace Tarnwick
