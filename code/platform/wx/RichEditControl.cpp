// The rich-edit control's stored settings.
#include "platform/wx/RichEditControl.h"

// Keeps the rich-edit settings and registers two of them as loadable values. Each setter calls its
// underscore hook once the control is realised, then stores the value and answers true.
// Justification has no registered value, so it starts left and changes through setJustification.
HX_CLASS_IMPL_EX(wx::RichEditControl, "RichEditControl", &wx::s_typeInfo, &wx::Control::s_typeInfo, HX_ALLOC, 0) {
  // name          member        set function                          default
  REG_VALUE_SET("Multiline", m_multiline, &wx::RichEditControl::setMultiline, false);
  REG_VALUE_SET("Readonly",  m_readonly,  &wx::RichEditControl::setReadonly,  false);
  REG_CHILD_FILTER("wx::Font", CHILD_FILTER_ALLOW);
}

namespace wx {

RichEditControl::RichEditControl()
    : m_justification(RICHEDIT_LEFT), m_multiline(false), m_readonly(false), m_platformData(nullptr) {
  _ic_RichEditControl();
}

RichEditControl::~RichEditControl() { _dc_RichEditControl(); }

bool RichEditControl::setMultiline(bool on) {
  // Before realize() the value is only stored; the hook runs for changes made afterwards.
  if (m_realized) _setMultiline(on);
  m_multiline = on;
  return true;
}

bool RichEditControl::setReadonly(bool on) {
  if (m_realized) _setReadonly(on);
  m_readonly = on;
  return true;
}

bool RichEditControl::setJustification(e_RichEditJustification justification) {
  if (m_realized) _setJustification(justification);
  m_justification = justification;
  return true;
}

}  // namespace wx
