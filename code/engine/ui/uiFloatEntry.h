// A float entry: a text entry that takes digits, one decimal point and a
// leading minus sign and holds a 32-bit float.
#pragma once

#include "engine/ui/uiTextEntry.h"

class uiFloatEntry : public uiTextEntry {
  HX_CLASS(uiFloatEntry)
  HX_MEMORY_CATEGORY(MEM_OBJECT)
public:
  uiFloatEntry() {}

  bool _isValidChar(unsigned short ch) override;
  bool _setValueText(const Value* value, unsigned int index) override;
  bool _updateValue() override;
  void _setupDefaultValue() override;
};
