// Radio toggles: toggles identified by their value, switched on by the user
// and off through the radio group above them.
#pragma once

#include "engine/ui/uiToggle.h"

class uiRadioGroup;

// A toggle that belongs to the nearest radio group above it: its value
// identifies it; the user can switch it on but not off.
class uiRadioToggle : public uiToggle {
  HX_CLASS(uiRadioToggle)
  HX_MEMORY_CATEGORY(MEM_OBJECT)
public:
  uiRadioToggle() : m_group(nullptr) {}

  uiRadioGroup* getGroup() const { return m_group; }

  bool _onNewAncestor(objNode* ancestor) override;
  void _onLeaveAncestor(objNode* ancestor) override;
  bool setValue(const Value* value, unsigned int index) override;
  bool _updateValue() override { return true; }
  void _setupDefaultValue() override;
  void _onToggled(const User*) override {}
  bool _isUserToggleEnabled() const override { return !m_toggled; }

  uiRadioGroup* m_group;  // not owned
};
