// A control with a checked state (a check box or an on/off switch).
#pragma once

#include "engine/ui/uiControl.h"

class uiToggle : public uiControl {
  HX_CLASS(uiToggle)
  HX_MEMORY_CATEGORY(MEM_OBJECT)
public:
  uiToggle() : m_checked(false) {}
  bool isChecked() const { return m_checked; }
  void setChecked(bool checked) { m_checked = checked; }

  bool m_checked;
};
