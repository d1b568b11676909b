// The state-machine test fixture: recording listener and machine builders.
#include "StateFixture.h"

#include <cstring>

// The names given here are what a step refers to, as in "TestStateListener::rec".
HX_CLASS_IMPL(TestStateListener, Object) {
  REG_EVENT_FUNC("rec", StateEvent, &TestStateListener::rec);
  REG_EVENT_FUNC("flaky", StateEvent, &TestStateListener::flaky);
  REG_EVENT_FUNC("recUser", StateEvent, &TestStateListener::recUser);
}
// The same method under a second name, owned by the derived class. A step that uses rec2 needs a
// TestStateListener2 in the listener list; a plain TestStateListener does not serve it.
HX_CLASS_IMPL(TestStateListener2, TestStateListener) {
  REG_EVENT_FUNC("rec2", StateEvent, &TestStateListener::rec);
}

// A step without a "tag" still leaves a "?" in the trace. HANDLED is what makes the step count as
// a success.
e_evResult TestStateListener::rec(const StateEvent* ev) {
  const char* tag = ev->getString("tag");
  trace.push_back(tag ? tag : "?");
  return EV_RESULT_HANDLED;
}

// The "!" marks each call, the successful one included. With failuresLeft = 1, two calls record
// "i2!" twice: the first returns NONE, the second HANDLED.
e_evResult TestStateListener::flaky(const StateEvent* ev) {
  const char* tag = ev->getString("tag");
  trace.push_back(std::string(tag ? tag : "?") + "!");
  if (failuresLeft > 0) {
    --failuresLeft;
    return EV_RESULT_NONE;
  }
  return EV_RESULT_HANDLED;
}

// The user pointer is printed as a decimal number, so a small integer cast to a pointer can be
// recognised in the trace.
e_evResult TestStateListener::recUser(const StateEvent* ev) {
  const char* tag = ev->getString("tag");
  trace.push_back(std::string(tag ? tag : "?") + "@" + std::to_string(reinterpret_cast<uintptr_t>(ev->user)));
  return EV_RESULT_HANDLED;
}

std::string TestStateListener::joined() const {
  std::string s;
  for (const std::string& t : trace) {
    if (!s.empty()) s += ", ";
    s += t;
  }
  return s;
}

namespace sm {
objVariable* stringVar(const char* name, const char* text) {
  objVariable* v = new objVariable;
  v->_setName(name);
  ValueType t(VAL_STRING, 0);
  v->value().setup(&t, MEM_OBJECT);
  size_t n = strlen(text) + 1;
  // The variable gets its own copy, terminator included, from the same memory category that setup
  // was given. The caller's text may go away afterwards.
  char* s = static_cast<char*>(MemoryManager::Alloc(MEM_OBJECT, n));
  memcpy(s, text, n);
  v->value().data.data.str = s;
  return v;
}

objVariable* boolVar(const char* name, bool value) {
  objVariable* v = new objVariable;
  v->_setName(name);
  ValueType t(VAL_BOOL, 1);
  v->value().setup(&t, MEM_OBJECT);
  v->value().data.data.u8 = value ? 1 : 0;
  return v;
}

objVariable* intVar(const char* name, int value) {
  objVariable* v = new objVariable;
  v->_setName(name);
  ValueType t(VAL_INT32, 1);
  v->value().setup(&t, MEM_OBJECT);
  v->value().data.data.i32 = value;
  return v;
}

// Pass a state to add one of a derived class; otherwise a plain State is made. The helpers that
// return a value use EXPECT because ASSERT works only in functions returning void.
State* addState(objNode* parent, const char* name, State* state) {
  if (!state) state = new State;
  state->_setName(name);
  EXPECT_TRUE(parent->_addChild(state, nullptr));
  return state;
}

State::Function* func(State* state, const char* which) {
  // The class must match exactly, so a State::Command of the same name is not taken for a
  // function. Repeated calls return the same function, and their steps add up in call order.
  for (objNode* c = state->getChildren(); c; c = c->getNext())
    if (c->getClass() == &State::Function::s_typeInfo && strcmp(c->getName(), which) == 0)
      return static_cast<State::Function*>(c);
  State::Function* f = new State::Function;
  f->_setName(which);
  EXPECT_TRUE(state->_addChild(f, nullptr));
  return f;
}

State::Function::Step* step(State::Function* fn, const char* function, const Params& params) {
  State::Function::Step* s = new State::Function::Step;
  const EventFunction* ef = Class::GetEventFunction(function);
  EXPECT_NE(ef, nullptr) << function;
  s->setFunction(ef);
  // The parameters are attached before the step joins its function, so the function receives a
  // complete step.
  for (const auto& p : params) s->_addChild(stringVar(p.first, p.second), nullptr);
  EXPECT_TRUE(fn->_addChild(s, nullptr));
  return s;
}

State::Function::Step* rec(State::Function* fn, const char* tag) {
  return step(fn, "TestStateListener::rec", {{"tag", tag}});
}

// Steps are appended to functions that already exist. For a state B the tags are "Init B",
// "FirstUpdate B" and so on.
void recordAll(State* state) {
  static const char* const kFns[] = {"Init", "FirstUpdate", "Update", "Resume", "Term"};
  for (const char* f : kFns) {
    std::string tag = std::string(f) + " " + state->getName();
    // The tag text is copied into the variable.
    rec(func(state, f), tag.c_str());
  }
}

// Makes a new command on each call, unlike func, so a test can give one owner several commands of
// the same name.
State::Command* command(objNode* owner, const char* name, bool inherited, bool hostOnly) {
  State::Command* c = new State::Command;
  c->_setName(name);
  c->m_inherited = inherited;
  c->m_hostOnly = hostOnly;
  EXPECT_TRUE(owner->_addChild(c, nullptr));
  return c;
}

StateMachine::Command* machineCommand(StateMachine* m, const char* name, bool hostOnly) {
  StateMachine::Command* c = new StateMachine::Command;
  c->_setName(name);
  c->m_hostOnly = hostOnly;
  EXPECT_TRUE(m->_addChild(c, nullptr));
  return c;
}

// Failures of earlier updates are not reported. With n = 0 nothing runs and the answer is true.
bool run(StateMachine* m, int n) {
  bool r = true;
  for (int i = 0; i < n; ++i) r = m->update();
  return r;
}
}  // namespace sm
