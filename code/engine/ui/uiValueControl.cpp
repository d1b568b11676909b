// Value controls: the current value and how it is replaced.
#include "engine/ui/uiValueControl.h"

// name     member    default
HX_CLASS_IMPL(uiValueControl, uiControl) {
  REG_VALUE("Value", m_value);
}

uiValueControl::~uiValueControl() { m_value.reset(MEM_OBJECT); }

bool uiValueControl::setValue(const Value* value, unsigned int index) {
  if (!value || index != (unsigned int)-1) return false;
  m_value.copy(value, MEM_OBJECT);
  return true;
}
