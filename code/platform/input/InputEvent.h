// The input events that input-context handlers receive: one class per kind of
// input, built by a device state once per update and handed to every handler.
#pragma once

#include "common/LinkedList.h"
#include "math/Vec2f.h"
#include "math/Vec3f.h"
#include "platform/event/Event.h"
#include "platform/input/inpContext.h"
#include "platform/input/inpTypes.h"

class User;
class inpTouch;

// Base of every input event: the item whose handler is being called, the
// binding through which the input matched, and the user holding the device
// instance (null when it belongs to no user). Set per handler call.
class InputEvent : public Event {
  HX_CLASS(InputEvent)
public:
  InputEvent() : item(nullptr), binding(nullptr), user(nullptr) {}
  const inpContext::Item* item;
  const inpContext::Binding* binding;
  User* user;
};

// A button input received a release (1) or a press (2).
class ieButton : public InputEvent {
  HX_CLASS(ieButton)
public:
  ieButton() : action(INP_ACTION_RELEASE) {}
  e_inpAction action;
};

// An analog input's new value; 0 is its rest position.
class ieAnalog : public InputEvent {
  HX_CLASS(ieAnalog)
public:
  ieAnalog() : value(0.0f) {}
  float value;
};

// A pair of analog axes: the value before this update and the new one.
class ieAnalogAxes : public InputEvent {
  HX_CLASS(ieAnalogAxes)
public:
  ieAnalogAxes() : prevValue{0.0f, 0.0f}, value{0.0f, 0.0f} {}
  Vec2f prevValue;
  Vec2f value;
};

// One UTF-16 code unit typed on a character input.
class ieChar : public InputEvent {
  HX_CLASS(ieChar)
public:
  ieChar() : character(0) {}
  unsigned short character;
};

// A touch report: the action (16 began, 32 ended, 64 moved), the device
// state's tracked touches (valid only during the handler call; touches that
// end with this update are still listed with the ended phase) and whether an
// earlier handler of the same dispatch answered handled.
class ieTouchScreen : public InputEvent {
  HX_CLASS(ieTouchScreen)
public:
  ieTouchScreen() : action(INP_ACTION_NONE), touches(nullptr), handled(false) {}
  // The first primary touch of the list, or null.
  inpTouch* getPrimaryTouch() const;
  e_inpAction action;
  LinkedList<inpTouch*, MEM_MAIN>* touches;
  bool handled;
};

// An accelerometer sample in units of gravity, the low-pass filtered sample
// (0.1 new + 0.9 previous filtered) and the change (sample - previous filtered).
class ieAccelerometer : public InputEvent {
  HX_CLASS(ieAccelerometer)
public:
  ieAccelerometer() : value{0, 0, 0}, filteredValue{0, 0, 0}, change{0, 0, 0} {}
  Vec3f value;
  Vec3f filteredValue;
  Vec3f change;
};
