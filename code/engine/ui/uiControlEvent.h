// Control events: small events a control sends to the listeners registered
// on it (source and user are filled in by the dispatching control).
#pragma once

#include "math/Vec2f.h"
#include "platform/event/Event.h"

class User;
class uiControl;

class ControlEvent : public Event {
  HX_CLASS(ControlEvent)
public:
  ControlEvent() : source(nullptr), user(nullptr) {}
  uiControl* source;  // not owned
  const User* user;   // not owned; null for state changes
};

// The player selected the control; its window selects it before the listeners run.
class ceSelected : public ControlEvent {
  HX_CLASS(ceSelected)
public:
  ceSelected() {}
};

class ceDragStart : public ControlEvent {
  HX_CLASS(ceDragStart)
public:
  ceDragStart() : point{0.0f, 0.0f} {}
  Vec2f point;  // where the drag started
};

class ceDragStop : public ControlEvent {
  HX_CLASS(ceDragStop)
public:
  ceDragStop() {}
};

class ceDrag : public ControlEvent {
  HX_CLASS(ceDrag)
public:
  ceDrag() : delta{0.0f, 0.0f}, point{0.0f, 0.0f} {}
  Vec2f delta;  // movement since the last drag event
  Vec2f point;  // the current point
};

// The control's hide transition has finished.
class ceHidden : public ControlEvent {
  HX_CLASS(ceHidden)
public:
  ceHidden() {}
};

class ceEnabled : public ControlEvent {
  HX_CLASS(ceEnabled)
public:
  ceEnabled() {}
};

class ceDisabled : public ControlEvent {
  HX_CLASS(ceDisabled)
public:
  ceDisabled() {}
};

class ceCursorMoved : public ControlEvent {
  HX_CLASS(ceCursorMoved)
public:
  ceCursorMoved() : x(0.0f), y(0.0f) {}
  float x;
  float y;
};

// The events of value controls, buttons, selects and lists carry no fields of
// their own; each is registered by the source file of the control that sends
// it (value controls, buttons, selects, select items, lists).
#define TW_PLAIN_CONTROL_EVENT(X, PARENT) \
  class X : public PARENT {              \
    HX_CLASS(X)                          \
  public:                                \
    X() {}                               \
  };

// A value control's value changed (read from its on-screen state).
TW_PLAIN_CONTROL_EVENT(ceValueChanged, ControlEvent)
// A value control's on-screen state could not be read into its value.
TW_PLAIN_CONTROL_EVENT(ceValueReset, ControlEvent)
// A button was pressed, released, and is held down (once per update).
TW_PLAIN_CONTROL_EVENT(cePressed, ControlEvent)
TW_PLAIN_CONTROL_EVENT(ceReleased, ControlEvent)
TW_PLAIN_CONTROL_EVENT(ceHeldDown, ControlEvent)
// The alternative selection (the right mouse button).
TW_PLAIN_CONTROL_EVENT(ceAltSelected, ControlEvent)
// A select's selection changed.
TW_PLAIN_CONTROL_EVENT(ceSelectionChanged, ControlEvent)
// An item asks to join the selection, to leave it, or to select a range.
TW_PLAIN_CONTROL_EVENT(ceAddSelection, ceSelected)
TW_PLAIN_CONTROL_EVENT(ceDeselected, ControlEvent)
TW_PLAIN_CONTROL_EVENT(ceSelectRange, ceSelected)
// Movement through a list ran past its first or last item.
TW_PLAIN_CONTROL_EVENT(ceListPageUp, ControlEvent)
TW_PLAIN_CONTROL_EVENT(ceListPageDown, ControlEvent)

#undef TW_PLAIN_CONTROL_EVENT
