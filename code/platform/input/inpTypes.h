// The two enumerations the whole input system shares: the kinds of device
// input and the action bits a binding's mask is tested against.
#pragma once

// The kind of a device input and of a context item.
enum e_inpType : int {
  INP_TYPE_BUTTON = 0,
  INP_TYPE_DIGITAL = 1,
  INP_TYPE_ANALOG = 2,
  INP_TYPE_DIGITAL_AXES = 3,
  INP_TYPE_ANALOG_AXES = 4,
  INP_TYPE_CHAR = 5,
  INP_TYPE_TOUCHSCREEN = 6,
  INP_TYPE_ACCELEROMETER = 7,
  INP_TYPE_NONE = 8  // no type; an item of this type accepts any input
};

// Action bits; a binding's action mask is a set of them (0xffff: all).
enum e_inpAction : int {
  INP_ACTION_NONE = 0,
  INP_ACTION_RELEASE = 1,
  INP_ACTION_PRESS = 2,
  INP_ACTION_ALT_PRESS = 4,  // treated like a press; no device here produces it
  INP_ACTION_VALUE = 8,      // carried by queued character and accelerometer events
  INP_ACTION_TOUCH_BEGAN = 16,
  INP_ACTION_TOUCH_ENDED = 32,  // also cancelled touches
  INP_ACTION_TOUCH_MOVED = 64,
  INP_ACTION_ALL = 0xffff
};
