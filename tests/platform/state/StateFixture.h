// Small state machines built in code, and a listener whose state-event
// functions record a call trace, for the state-machine tests.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "platform/object/objVariable.h"
#include "platform/state/StateMachine.h"

// Records every call of its functions as "tag" (the step's "tag" parameter).
class TestStateListener : public Object {
  HX_CLASS(TestStateListener)
public:
  std::vector<std::string> trace;
  int failuresLeft = 0;  // calls of "flaky" that fail before it succeeds
  // "rec": records the tag.
  e_evResult rec(const StateEvent* ev);
  // "flaky": records "tag!" and fails while failuresLeft > 0.
  e_evResult flaky(const StateEvent* ev);
  // "recUser": records the tag and the event's user pointer as "tag@N".
  e_evResult recUser(const StateEvent* ev);
  std::string joined() const;
  void clear() { trace.clear(); }
};

// A second listener class deriving from the first (listener look-up by class).
class TestStateListener2 : public TestStateListener {
  HX_CLASS(TestStateListener2)
public:
};

namespace sm {
typedef std::vector<std::pair<const char*, const char*>> Params;

// A string or bool variable named `name`.
objVariable* stringVar(const char* name, const char* text);
objVariable* boolVar(const char* name, bool value);
objVariable* intVar(const char* name, int value);

State* addState(objNode* parent, const char* name, State* state = nullptr);
// A function child ("Init", "Update", ...) of the state, created when missing.
State::Function* func(State* state, const char* which);
// A step calling "Class::function" with string parameters.
State::Function::Step* step(State::Function* fn, const char* function, const Params& params = {});
// Shorthand: a step of TestStateListener::rec with the tag.
State::Function::Step* rec(State::Function* fn, const char* tag);
// Every function of the state records "<Fn> <state name>".
void recordAll(State* state);
State::Command* command(objNode* owner, const char* name, bool inherited = false, bool hostOnly = false);
StateMachine::Command* machineCommand(StateMachine* m, const char* name, bool hostOnly = false);
// Runs update n times; answers the result of the last one.
bool run(StateMachine* m, int n = 1);
}  // namespace sm
