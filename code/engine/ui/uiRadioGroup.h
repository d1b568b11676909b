// Radio groups: value controls whose value is the value of the chosen radio
// toggle below them; setting the value chooses the toggle that carries it.
#pragma once

#include "engine/ui/uiRadioToggle.h"
#include "platform/object/ClassRef.h"

class uiRadioGroup : public uiValueControl {
  HX_CLASS(uiRadioGroup)
  HX_MEMORY_CATEGORY(MEM_OBJECT)
public:
  uiRadioGroup() : m_valuePending(false) {}

  uiRadioToggle* getChosen() const;
  bool isValuePending() const { return m_valuePending; }

  // A member toggle was selected (it has switched itself on already).
  e_evResult onRadioToggleSelected(const ceSelected* event);
  // The first member toggle in tree order whose value equals the value.
  uiRadioToggle* _findRadioToggle(const Value* value) const;

  bool _update(float seconds) override;
  bool _keepUpdating() const override;
  bool setValue(const Value* value, unsigned int index) override;
  void clearValue() override;
  bool _updateValue() override;
  void _setupDefaultValue() override;
  void _setValueRender(const Value* value, bool render, bool animate) override;

  ClassPtr<uiRadioToggle> m_chosen;
  bool m_valuePending;

private:
  // Switches the chosen toggle off and clears the choice.
  void _unchoose();
};
