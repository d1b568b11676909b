// Variables of a state-machine step, as screen data gives them to the
// context's state-event functions: a text or a single boolean.
#pragma once

#include "platform/object/objVariable.h"
#include "platform/reflect/Value.h"

namespace steptest {

inline objVariable* stringVar(const char* name, const char* text) {
  objVariable* v = new objVariable;
  v->_setName(name);
  ValueType t(VAL_STRING, 0);
  v->value().setup(&t, MEM_OBJECT);
  v->value().data.data.str = ValueData::dupString(text, MEM_OBJECT);
  return v;
}

inline objVariable* boolVar(const char* name, bool value) {
  objVariable* v = new objVariable;
  v->_setName(name);
  ValueType t(VAL_BOOL, 1);
  v->value().setup(&t, MEM_OBJECT);
  v->value().data.data.u8 = value ? 1 : 0;
  return v;
}

}  // namespace steptest
