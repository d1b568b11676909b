// A control with a checked state (a check box or an on/off switch).
#pragma once

#include "engine/ui/uiControl.h"

class User;

class uiToggle : public uiControl {
  HX_CLASS(uiToggle)
  HX_MEMORY_CATEGORY(MEM_OBJECT)
public:
  uiToggle() : m_checked(false) {}
  bool isChecked() const { return m_checked; }
  void setChecked(bool checked) { m_checked = checked; }
  // The toggled state as the option screens set and read it; `user` is the
  // player on whose behalf it changes (null: code).
  void setToggled(bool state, const User* user) {
    (void)user;
    m_checked = state;
  }
  bool isToggled() const { return m_checked; }

  bool m_checked;
};
