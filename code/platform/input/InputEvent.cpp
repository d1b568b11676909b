// Registration of the input events.
#include "platform/input/InputEvent.h"

#include "platform/input/inpDevice.h"

// Registers the input event classes, each under its base, and picks the first primary touch out of
// a touch report.
HX_CLASS_IMPL(InputEvent, Event) {}
HX_CLASS_IMPL(ieButton, InputEvent) {}
HX_CLASS_IMPL(ieAnalog, InputEvent) {}
HX_CLASS_IMPL(ieAnalogAxes, InputEvent) {}
HX_CLASS_IMPL(ieChar, InputEvent) {}
HX_CLASS_IMPL(ieTouchScreen, InputEvent) {}
HX_CLASS_IMPL(ieAccelerometer, InputEvent) {}

inpTouch* ieTouchScreen::getPrimaryTouch() const {
  // A report built without a touch list has no primary touch.
  if (!touches) return nullptr;
  for (inpTouch* t : *touches)
    if (t && t->m_primary) return t;
  return nullptr;
}
