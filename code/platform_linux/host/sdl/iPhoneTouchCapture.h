// Touch capture of the windowed host: SDL's fingers and the mouse become
// the handheld's touch reports. Every report carries every finger down (the
// ones that changed with their phase, the others stationary) and goes to the
// active input frame's event manager on "iPhone.Screen" with action 16
// (began), 64 (moved) or 32 (ended); nothing is sent, tracked or flagged
// while no input frame is active. g_iPhoneHasTouches goes up before a began
// report (the frame updates before it is queued) and down after an ended
// report that leaves no finger (the frame updates after it).
//
// Fingers: SDL's finger id is the identity, positions map through the
// picture's placement, taps are counted (a new touch near the last lift,
// soon after it, counts one more). Mouse events SDL makes from fingers are
// ignored. The mouse is a finger: the left button with a fixed identity and
// SDL's click count as tap count; with Ctrl two fingers mirrored about the
// press point (a pinch), with Ctrl and Shift three fingers moving together;
// a wheel notch is a short pinch about the pointer. A press in the bars is
// ignored; a drag leaving the picture is clamped and still ends. At most 10
// fingers are tracked; more are ignored.
#pragma once

#include "math/Vec2f.h"

union SDL_Event;

class iPhoneTouchCapture {
public:
  enum { kMaxFingers = 10 };
  // Half the distance between the two fingers of a Ctrl pinch at its press,
  // and the spacing of the three Ctrl+Shift fingers, in points.
  static constexpr float kPinchSpan = 20.0f;
  static constexpr float kTrioSpacing = 24.0f;
  // A wheel notch moves the two fingers of its pinch this far apart (up) or
  // together (down), starting kWheelSpan from the pointer.
  static constexpr float kWheelSpan = 40.0f;
  static constexpr float kWheelStep = 10.0f;
  // A new finger within this many seconds and points of the last lift-off
  // counts one tap more.
  static constexpr float kTapSeconds = 0.35f;
  static constexpr float kTapDistance = 12.0f;

  // Handles an event if it is a finger, mouse-button, motion or wheel event
  // of the view's window; true when it was one (consumed).
  static bool s_handle(const SDL_Event& event);
  // Ends every finger down in one ended report (the window was hidden).
  static void s_endAll();
  // Fingers down now.
  static int s_fingersDown();
};
