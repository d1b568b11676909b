// Radio toggles: membership of the nearest radio group above and the
// identifying value, which selection and code leave as it is.
#include "engine/ui/uiRadioToggle.h"

#include "engine/ui/uiRadioGroup.h"

HX_CLASS_IMPL(uiRadioToggle, uiToggle) {}

bool uiRadioToggle::_onNewAncestor(objNode* ancestor) {
  if (!m_group) {
    m_group = findAncestor<uiRadioGroup>();
    if (m_group) addUniqueListener<&uiRadioGroup::onRadioToggleSelected>(m_group);
  }
  return uiToggle::_onNewAncestor(ancestor);
}

void uiRadioToggle::_onLeaveAncestor(objNode* ancestor) {
  if (m_group) {
    bool above = false;
    for (const objNode* n = ancestor; n && !above; n = n->getParent()) above = n == m_group;
    if (above) {
      removeListener<&uiRadioGroup::onRadioToggleSelected>(m_group);
      m_group = nullptr;
    }
  }
  uiToggle::_onLeaveAncestor(ancestor);
}

bool uiRadioToggle::setValue(const Value* value, unsigned int index) { return uiValueControl::setValue(value, index); }

void uiRadioToggle::_setupDefaultValue() { m_value.reset(MEM_OBJECT); }
