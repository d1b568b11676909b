// Registration and typed reads of variables.
#include "platform/object/objVariable.h"

// Gives typed access to the one stored value. The getters test the stored type first and return
// false, with the output untouched, on a mismatch; apart from the unsigned read, they do not
// convert between types.
HX_CLASS_IMPL(objVariable, objNamedNode) {
  // name     member
  REG_VALUE("Value", m_value);
}

bool objVariable::get(bool& out) const {
  if (m_value.getType() != VAL_BOOL || m_value.type.count > 1) return false;
  out = m_value.data.data.u8 != 0;
  return true;
}

bool objVariable::get(float& out) const {
  if (m_value.getType() != VAL_FLOAT32 || m_value.type.count > 1) return false;
  out = m_value.data.data.f32;
  return true;
}

bool objVariable::get(const char*& out) const {
  if (m_value.getType() != VAL_STRING) return false;
  // The pointer refers to the variable's own storage, so it must not be used after the value
  // changes or is destroyed.
  out = m_value.data.data.str ? m_value.data.data.str : "";
  return true;
}

bool objVariable::getFile(HX_FILE_REF& out) const {
  if (m_value.getType() != VAL_FILE) return false;
  out = m_value.data.data.file ? m_value.data.data.file[0] : kNoFile;
  return true;
}

bool objVariable::get(unsigned int& out) const {
  if (m_value.type.count > 1) return false;
  if (m_value.getType() == VAL_UINT32) {
    out = m_value.data.data.u32;
    return true;
  }
  // A signed value is accepted only above zero: 5 is read as 5, while 0 and -1 fail.
  if (m_value.getType() == VAL_INT32 && m_value.data.data.i32 > 0) {
    out = (unsigned int)m_value.data.data.i32;
    return true;
  }
  return false;
}

bool objVariable::get(int& out) const {
  if (m_value.getType() != VAL_INT32 || m_value.type.count > 1) return false;
  out = m_value.data.data.i32;
  return true;
}

bool objVariable::get(const unsigned short*& out) const {
  if (m_value.getType() != VAL_UTF16) return false;
  static const unsigned short kEmpty[1] = {0};
  out = m_value.data.data.utf16 ? m_value.data.data.utf16 : kEmpty;
  return true;
}

bool objVariable::getColour(float out[4]) const {
  if (m_value.getType() != VAL_FLOAT32) return false;
  unsigned n = m_value.type.count;
  // The count is checked before the pointer because a single float is stored in place, not behind
  // data.p.
  if ((n != 3 && n != 4) || !m_value.data.data.p) return false;
  const float* f = static_cast<const float*>(m_value.data.data.p);
  out[0] = f[0];
  out[1] = f[1];
  out[2] = f[2];
  // Three floats get full alpha: 0.2, 0.4, 0.6 gives 0.2, 0.4, 0.6, 1.0.
  out[3] = n == 4 ? f[3] : 1.0f;
  return true;
}
