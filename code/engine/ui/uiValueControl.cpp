// Value controls: taking a value or one element of it, reading the on-screen
// state into it and reporting the change.
#include "engine/ui/uiValueControl.h"

// The value events come first, then the control.
HX_CLASS_IMPL(ceValueChanged, ControlEvent) {}
HX_CLASS_IMPL(ceValueReset, ControlEvent) {}

// name     member    setter
HX_CLASS_IMPL(uiValueControl, uiControl) {
  REG_VALUE_SET("Value", m_value, &uiValueControl::_setValue);
}

uiValueControl::~uiValueControl() { m_value.reset(MEM_OBJECT); }

bool uiValueControl::setValue(const Value* value, unsigned int index) {
  if (!value) return false;
  if (index == ~0u) {
    m_value.reset(MEM_OBJECT);
    m_value.copy(value, MEM_OBJECT);
    return true;
  }
  const e_ValueType t = value->getType();
  // Only types with fixed-size elements can give one of them.
  if (ValueType::elementSize(t) == 0) return false;
  if (!value->type.isArray()) {
    m_value.reset(MEM_OBJECT);
    m_value.copy(value, MEM_OBJECT);
    return true;
  }
  // An element past the array is refused rather than read.
  if (index >= value->getCount()) return false;
  const ValueType single(t, 1);
  m_value.reset(MEM_OBJECT);
  m_value.setup(&single, MEM_OBJECT);
  if (value->data.data.p) value->get(&m_value.data, index, MEM_OBJECT);
  return true;
}

void uiValueControl::clearValue() { m_value.resetData(MEM_OBJECT); }

bool uiValueControl::_setValue(const Value* value) {
  if (!value || value->getType() == VAL_UNKNOWN) {
    clearValue();
    m_value.reset(MEM_OBJECT);
    return true;
  }
  return setValue(value, ~0u);
}

void uiValueControl::_setValueRender(const Value*, bool, bool) {}

void uiValueControl::setReadOnly(bool readOnly) {
  if (readOnly == m_readOnly) return;
  m_readOnly = readOnly;
  _onReadOnlyChanged();
}

bool uiValueControl::_update(float seconds) {
  if (m_value.getType() == VAL_UNKNOWN) _setupDefaultValue();
  return uiControl::_update(seconds);
}

void uiValueControl::_onValueChanged(const User* user) {
  if (m_value.getType() == VAL_UNKNOWN) {
    _setupDefaultValue();
    if (m_value.getType() == VAL_UNKNOWN) {
      ceValueChanged changed;
      _dispatchControlEvent(&changed, user);
      return;
    }
  }
  if (!_updateValue()) {
    // A listener of the reset may destroy the control: nothing follows then.
    ClassPtr<uiValueControl> alive(this);
    ceValueReset reset;
    if (_dispatchControlEvent(&reset, user) == EV_RESULT_HANDLED || !alive.get()) return;
  }
  ceValueChanged changed;
  _dispatchControlEvent(&changed, user);
}
