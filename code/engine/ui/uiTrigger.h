// A control that fires its command (a name, which may be empty) when it is
// selected; the command goes to the window that holds the trigger.
#pragma once

#include "engine/ui/uiControl.h"

class User;

class uiTrigger : public uiControl {
  HX_CLASS(uiTrigger)
  HX_MEMORY_CATEGORY(MEM_OBJECT)
public:
  uiTrigger() : m_command(nullptr), m_takesInput(true) {}
  ~uiTrigger() override;

  // Fires the trigger's command for the user on the nearest window above.
  // False when there is no command or no window, or the window refused it.
  bool trigger(const User* user);

  const char* getCommand() const { return m_command; }
  // Whether the trigger currently takes input.
  bool takesInput() const { return m_takesInput; }
  void setTakesInput(bool on) { m_takesInput = on; }

  char* m_command;
  bool m_takesInput;
};
