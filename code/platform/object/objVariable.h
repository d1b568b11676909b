// A named node holding one typed Value, with typed read accessors.
#pragma once

#include "platform/object/objNamedNode.h"

// A named node that holds one Value (its data in memory category 9).
class objVariable : public objNamedNode {
  HX_CLASS(objVariable)
public:
  objVariable() {}
  ~objVariable() override { m_value.reset(MEM_OBJECT); }

  Value& value() { return m_value; }
  const Value& value() const { return m_value; }

  // Each read answers true and writes the output only when the stored value fits.
  bool get(bool& out) const;            // VAL_BOOL, count 1
  bool get(float& out) const;           // VAL_FLOAT32, count 1
  bool get(const char*& out) const;     // VAL_STRING
  bool getFile(HX_FILE_REF& out) const; // VAL_FILE (the first reference)
  bool get(unsigned int& out) const;    // VAL_UINT32 count 1, or VAL_INT32 count 1 above 0
  bool get(int& out) const;             // VAL_INT32, count 1
  bool get(const unsigned short*& out) const;  // VAL_UTF16
  // VAL_FLOAT32 with count 3 (alpha 1) or 4, into r, g, b, a.
  bool getColour(float out[4]) const;

private:
  Value m_value;
};
