// A control: a command handler that the player can operate while it is enabled.
#pragma once

#include "engine/ui/uiCommandHandler.h"

class uiControl : public uiCommandHandler {
  HX_CLASS(uiControl)
  HX_MEMORY_CATEGORY(MEM_OBJECT)
public:
  uiControl() : m_enabled(true) {}

  void setEnabled(bool enabled) { m_enabled = enabled; }
  bool isEnabled() const { return m_enabled; }

  bool m_enabled;
};
