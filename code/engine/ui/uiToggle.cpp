// Toggles: the checked state, settable from data.
#include "engine/ui/uiToggle.h"

// name       member     default
HX_CLASS_IMPL(uiToggle, uiControl) {
  REG_VALUE("Checked", m_checked, false);
}
