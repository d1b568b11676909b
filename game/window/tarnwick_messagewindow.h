// The alert window of a message from the game's service: its title, its text
// and one or two buttons, shown as a layer over whatever screen is up while
// the game runs on beneath it. A button's press is the player's answer.
#pragma once

#include "engine/ui/uiWindow.h"
#include "platform/state/State.h"

namespace Tarnwick {

class MessageWindow : public uiWindow {
  HX_CLASS(MessageWindow)
public:
  MessageWindow() {}
  // Fills "...Header", "...Body" and the buttons' labels from the alert that
  // is up; a one-button alert shows "...Only" (answering as the first
  // button), a two-button one "...Button1" and "...Button2".
  // 0 (logged) when an element is missing.
  e_evResult Setup(const StateEvent* ev);
  // The answers: the button's index goes to the device host.
  e_evResult Button1(const StateEvent* ev);
  e_evResult Button2(const StateEvent* ev);
};

}  // namespace Tarnwick
