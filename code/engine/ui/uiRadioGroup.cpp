// Radio groups: the chosen radio toggle, its value as the group's value, and
// choosing the toggle of a value set by code once such a toggle exists.
#include "engine/ui/uiRadioGroup.h"

// Keeps one chosen toggle among the radio toggles below and uses its value as the group's own. A
// toggle selected by the user replaces the choice at once in onRadioToggleSelected; a value set by
// code only raises m_valuePending, and _update searches for the matching toggle until one exists.
HX_CLASS_IMPL(uiRadioGroup, uiValueControl) {}

uiRadioToggle* uiRadioGroup::getChosen() const { return m_chosen.get(); }

void uiRadioGroup::_unchoose() {
  if (uiRadioToggle* chosen = m_chosen.get()) chosen->setToggled(false, nullptr);
  m_chosen = nullptr;
}

e_evResult uiRadioGroup::onRadioToggleSelected(const ceSelected* event) {
  uiControl* source = event ? event->source : nullptr;
  // Selecting the chosen toggle again must not pass through _unchoose, which would switch it off.
  if (source && source == m_chosen.get()) return EV_RESULT_HANDLED;
  _unchoose();
  m_chosen = source && hxNodeIsA(source, &uiRadioToggle::s_typeInfo) ? static_cast<uiRadioToggle*>(source) : nullptr;
  // A null event leaves no chosen toggle, so event is not dereferenced below.
  if (uiRadioToggle* chosen = m_chosen.get()) {
    m_value.reset(MEM_OBJECT);
    m_value.copy(&chosen->getValue(), MEM_OBJECT);
    _onValueChanged(event->user);
  }
  return EV_RESULT_HANDLED;
}

namespace {
uiRadioToggle* findToggle(const objNode* node, const uiRadioGroup* group, const Value* value) {
  for (objNode* n = node->getChildren(); n; n = n->getNext()) {
    if (hxNodeIsA(n, &uiRadioToggle::s_typeInfo)) {
      uiRadioToggle* toggle = static_cast<uiRadioToggle*>(n);
      // Toggles of a nested group lie in the same subtree; the group test skips them even when
      // their value matches.
      if (toggle->getGroup() == group && toggle->getValue().compare(value, ~0u) == 0) return toggle;
    }
    if (uiRadioToggle* found = findToggle(n, group, value)) return found;
  }
  return nullptr;
}
}  // namespace

uiRadioToggle* uiRadioGroup::_findRadioToggle(const Value* value) const {
  return value ? findToggle(this, this, value) : nullptr;
}

bool uiRadioGroup::_update(float seconds) {
  if (m_valuePending) {
    // Repeated in each update while the value is pending, so the former toggle is off even if no
    // toggle carries the new value yet.
    _unchoose();
    m_chosen = _findRadioToggle(&m_value);
    if (uiRadioToggle* chosen = m_chosen.get()) {
      chosen->setToggled(true, nullptr);
      m_valuePending = false;
    }
  }
  return uiValueControl::_update(seconds);
}

bool uiRadioGroup::_keepUpdating() const { return uiValueControl::_keepUpdating() || m_valuePending; }

bool uiRadioGroup::setValue(const Value* value, unsigned int index) {
  // Compared before the base call, while m_value is still the old value.
  if (value && m_value.compare(value, ~0u) != 0) {
    m_valuePending = true;
    _addToWindowUpdateList();
  }
  return uiValueControl::setValue(value, index);
}

void uiRadioGroup::clearValue() {
  _unchoose();
  uiValueControl::clearValue();
}

bool uiRadioGroup::_updateValue() {
  m_value.reset(MEM_OBJECT);
  if (uiRadioToggle* chosen = m_chosen.get()) m_value.copy(&chosen->getValue(), MEM_OBJECT);
  return true;
}

void uiRadioGroup::_setupDefaultValue() { m_value.reset(MEM_OBJECT); }

void uiRadioGroup::_setValueRender(const Value* value, bool render, bool animate) {
  if (uiRadioToggle* toggle = _findRadioToggle(value)) toggle->setRender(render, animate);
}
