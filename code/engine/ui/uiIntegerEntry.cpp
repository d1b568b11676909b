// Integer entries: digits and the minus sign, the value type by the flags,
// and the number read with clamping to the held type's range.
#include "engine/ui/uiIntegerEntry.h"

#include <cerrno>
#include <cinttypes>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/reflect/Register.h"

// name       member      setter                      default
HX_CLASS_IMPL(uiIntegerEntry, uiTextEntry) {
  REG_VALUE_SET("Unsigned", m_unsigned, &uiIntegerEntry::setUnsigned, false);
  REG_VALUE_SET("Is64Bit",  m_64bit,    &uiIntegerEntry::set64Bit,    false);
}

bool uiIntegerEntry::setUnsigned(bool on) {
  if (on == m_unsigned) return true;
  if (on) {
    // A 64-bit value has no unsigned counterpart here, so the switch is refused before the flag
    // changes.
    if (m_value.getType() == VAL_INT64) return false;
    // Only the type tag changes; the stored data is neither converted nor cleared, unlike in
    // set64Bit.
    if (m_value.getType() == VAL_INT32) m_value.type.type = VAL_UINT32;
  } else if (m_value.getType() == VAL_UINT32) {
    m_value.type.type = VAL_INT32;
  }
  m_unsigned = on;
  return true;
}

bool uiIntegerEntry::set64Bit(bool on) {
  if (on == m_64bit) return true;
  if (on && m_unsigned) return false;
  m_64bit = on;
  const ValueType type(on ? VAL_INT64 : (m_unsigned ? VAL_UINT32 : VAL_INT32), 1);
  // The value is rebuilt for the new width, so the number held before the switch is dropped.
  m_value.reset(MEM_OBJECT);
  m_value.setup(&type, MEM_OBJECT);
  return true;
}

void uiIntegerEntry::_setupDefaultValue() {
  // No value type is chosen for both flags together; m_value then stays as it is.
  if (m_unsigned && m_64bit) return;
  const ValueType type(m_64bit ? VAL_INT64 : (m_unsigned ? VAL_UINT32 : VAL_INT32), 1);
  m_value.reset(MEM_OBJECT);
  m_value.setup(&type, MEM_OBJECT);
}

bool uiIntegerEntry::_isValidChar(unsigned short ch) {
  bool ok = false;
  if (!_minusBlocks()) {
    if (ch < 256 && ch >= '0' && ch <= '9') ok = true;
    else if (ch == '-' && !m_unsigned) ok = _minusAllowed();
  }
  // A character has to pass this filter and the base entry's own test, so the base can still
  // refuse a digit.
  return ok && uiTextEntry::_isValidChar(ch);
}

bool uiIntegerEntry::_setValueText(const Value* value, unsigned int index) {
  bool ok = false;
  const void* element = _numberElement(value, index, ok);
  if (!ok) return false;
  char buffer[kNumberBuffer];
  buffer[0] = 0;
  const e_ValueType type = value->getType();
  if (type != VAL_INT8 && type != VAL_INT32 && type != VAL_UINT8 && type != VAL_UINT16 && type != VAL_UINT32 &&
      type != VAL_INT64)
    return false;
  // A null element with ok set is not a failure: the buffer stays empty and the entry shows an
  // empty text.
  if (element) {
    union {
      int8_t i8;
      uint8_t u8;
      uint16_t u16;
      int32_t i32;
      uint32_t u32;
      long long i64;
    } v;
    // Copies just the bytes of one element; each union member starts at the same address, so the
    // member matching the type reads them correctly.
    memcpy(&v, element, ValueType::elementSize(type));
    switch (type) {
      case VAL_INT8: snprintf(buffer, sizeof buffer, "%d", v.i8); break;
      case VAL_INT32: snprintf(buffer, sizeof buffer, "%d", v.i32); break;
      case VAL_UINT8: snprintf(buffer, sizeof buffer, "%u", v.u8); break;
      case VAL_UINT16: snprintf(buffer, sizeof buffer, "%u", v.u16); break;
      case VAL_UINT32: snprintf(buffer, sizeof buffer, "%u", v.u32); break;
      default: snprintf(buffer, sizeof buffer, "%lld", v.i64); break;
    }
  }
  _setByteText(buffer);
  return true;
}

bool uiIntegerEntry::_updateValue() {
  // Other value types are left untouched and reported as success.
  const e_ValueType type = m_value.getType();
  if (type != VAL_INT8 && type != VAL_UINT8 && type != VAL_UINT16 && type != VAL_INT32 && type != VAL_UINT32 &&
      type != VAL_INT64)
    return true;
  // One text can't stand for several numbers, so a value with more than one element is refused.
  if (m_value.getCount() > 1) return false;
  char text[kNumberBuffer];
  narrowText(m_text, text, sizeof text);
  // The number, clamped into the held type's range; an empty or unreadable
  // text gives 0 and false.
  const bool isSigned = type == VAL_INT8 || type == VAL_INT32 || type == VAL_INT64;
  long long s = 0;
  unsigned long long u = 0;
  bool read = false;
  if (text[0]) {
    char* end = nullptr;
    errno = 0;
    // Both functions stop at their own 64-bit limits on overflow, so a too long number arrives
    // below as an extreme and is clamped like other large ones.
    if (isSigned) s = strtoll(text, &end, 10);
    else u = strtoull(text, &end, 10);
    // With no digits, as in a lone "-", end stays at text and the read counts as failed.
    // Characters behind the digits don't matter: "12x" reads as 12.
    read = end != text;
  }
  if (!read) s = 0, u = 0;
  if (type == VAL_INT64) {
    // An emptied value has lost its block: it gets one again.
    if (!m_value.data.data.i64p) m_value.setup(&m_value.type, MEM_OBJECT);
    // The 64-bit number lives in a separate block reached by pointer, while the smaller types
    // below are stored in the value itself.
    if (m_value.data.data.i64p) *m_value.data.data.i64p = s;
    // Also false when no block could be had, since the number was then not stored.
    return read && m_value.data.data.i64p;
  }
  auto clamp = [](long long x, long long lo, long long hi) { return x < lo ? lo : x > hi ? hi : x; };
  switch (type) {
    case VAL_INT8: m_value.data.data.i8 = (signed char)clamp(clamp(s, INT_MIN, INT_MAX), -128, 127); break;
    // For example 3000000000 is stored as 2147483647, and the result is still true: clamping does
    // not count as a failure.
    case VAL_INT32: m_value.data.data.i32 = (int)clamp(s, INT_MIN, INT_MAX); break;
    // The unsigned types need only an upper bound: 300 becomes 255.
    case VAL_UINT8: m_value.data.data.u8 = (unsigned char)(u > 255 ? 255 : u); break;
    case VAL_UINT16: m_value.data.data.u16 = (unsigned short)(u > 65535 ? 65535 : u); break;
    default: m_value.data.data.u32 = (unsigned)(u > UINT_MAX ? UINT_MAX : u); break;
  }
  return read;
}
