// Building game windows in tests: named elements added under a parent, and
// state-function steps holding typed variables (a file variable among them).
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "engine/ui/uiText.h"
#include "platform/file/File.h"
#include "platform/object/objVariable.h"
#include "platform/state/State.h"
#include "platform/state/StateMachine.h"

namespace wintest {

// A new element of class T named `name`, added as the last child of parent.
template <class T>
T* add(objNode* parent, const char* name) {
  T* e = new T;
  e->_setName(name);
  EXPECT_TRUE(parent->_addChild(e, nullptr));
  return e;
}

// A started state machine in its one state "Window", so that globals can be
// set and read; the caller destroys it.
inline StateMachine* newMachine() {
  StateMachine* m = new StateMachine;
  m->_setName("Windows");
  State* state = new State;
  state->_setName("Window");
  EXPECT_TRUE(m->_addChild(state, nullptr));
  EXPECT_TRUE(m->initialize());
  EXPECT_TRUE(m->navigate("Window", StateMachine::NAV_CLEAR, nullptr));
  m->update();
  m->update();
  return m;
}

// A state-function step holding one file variable `name` naming `file`;
// the caller destroys it.
inline State::Function::Step* newFileStep(const char* name, const char* file) {
  State::Function::Step* step = new State::Function::Step;
  objVariable* v = new objVariable;
  v->_setName(name);
  ValueType t(VAL_FILE, 1);
  v->value().setup(&t, MEM_OBJECT);
  *v->value().data.data.file = File::registerFilename(file, true);
  EXPECT_TRUE(step->_addChild(v, nullptr));
  return step;
}

// A text's shown characters as 8-bit text (the low byte of each).
inline std::string text8(const uiText* t) {
  std::string s;
  for (const unsigned short* c = t ? t->getText() : nullptr; c && *c; ++c) s += char(*c);
  return s;
}

}  // namespace wintest
