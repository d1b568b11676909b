// Value controls: the base of every control that holds one typed value, reads
// its on-screen state into it and reports changes with ceValueChanged and
// ceValueReset.
#pragma once

#include "engine/ui/uiControl.h"
#include "platform/reflect/Value.h"

class User;

class uiValueControl : public uiControl {
  HX_CLASS(uiValueControl)
  HX_MEMORY_CATEGORY(MEM_OBJECT)
public:
  uiValueControl() : m_readOnly(false) {}
  ~uiValueControl() override;

  // Takes the value (index -1: all of it) or one element of an array value.
  // True when taken; an index past the value's count is refused.
  virtual bool setValue(const Value* value, unsigned int index);
  // Frees the held value's data and keeps its type.
  virtual void clearValue();
  // Reads the on-screen state into the held value; whether that state was valid.
  virtual bool _updateValue() { return true; }
  // Gives the held value its type and default contents.
  virtual void _setupDefaultValue() {}
  // Shows a value without taking it.
  virtual void _setValueRender(const Value* value, bool render, bool animate);
  // The on-screen state changed: reads it and dispatches the value events.
  virtual void _onValueChanged(const User* user);
  virtual void _onReadOnlyChanged() { uiControl::setEnabled(!m_readOnly); }

  // The setter of "Value": null or VAL_UNKNOWN empties the held value.
  bool _setValue(const Value* value);
  void setReadOnly(bool readOnly);
  bool isReadOnly() const { return m_readOnly; }
  const Value& getValue() const { return m_value; }

  bool _update(float seconds) override;

  Value m_value;  // the "Value"; data in MEM_OBJECT
  bool m_readOnly;
};
