// An integer entry: a text entry that takes digits and a leading minus sign
// and holds a signed or unsigned 32-bit or a 64-bit integer.
#pragma once

#include "engine/ui/uiTextEntry.h"

class uiIntegerEntry : public uiTextEntry {
  HX_CLASS(uiIntegerEntry)
  HX_MEMORY_CATEGORY(MEM_OBJECT)
public:
  uiIntegerEntry() : m_unsigned(false), m_64bit(false) {}

  // Unsigned and 64-bit exclude each other: turning one on while the other
  // holds is refused (the flag stays false, false).
  bool setUnsigned(bool on);
  bool set64Bit(bool on);
  bool isUnsigned() const { return m_unsigned; }
  bool is64Bit() const { return m_64bit; }

  bool _isValidChar(unsigned short ch) override;
  bool _setValueText(const Value* value, unsigned int index) override;
  bool _updateValue() override;
  void _setupDefaultValue() override;

  bool m_unsigned;  // "Unsigned"
  bool m_64bit;     // "Is64Bit"
};
