// A control with a current value (a slider, a check box, a text field): the
// value that option screens read and that profile values are shown in.
#pragma once

#include "engine/ui/uiControl.h"
#include "platform/reflect/Value.h"

class uiValueControl : public uiControl {
  HX_CLASS(uiValueControl)
  HX_MEMORY_CATEGORY(MEM_OBJECT)
public:
  uiValueControl() {}
  ~uiValueControl() override;

  // Sets the value; index -1 replaces all entries (any type). Setting a
  // single entry is not offered by this control: false.
  virtual bool setValue(const Value* value, unsigned int index);
  const Value& getValue() const { return m_value; }

  Value m_value;  // the "Value"; storage in MEM_OBJECT
};
