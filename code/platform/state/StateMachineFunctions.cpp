// The state-event functions that a machine registers on its own class, so
// that the data of states and commands can drive the machine itself.
#include "platform/log/logServer.h"
#include "platform/object/objVariable.h"
#include "platform/state/StateMachine.h"

namespace {
// The machine compares a step's result with 0 to decide whether the command goes on, so a failed
// request must not be reported as handled.
e_evResult ok(bool b) { return b ? EV_RESULT_HANDLED : EV_RESULT_NONE; }
}  // namespace

e_evResult StateMachine::sef_navigate(const StateEvent* ev) {
  const char* state = ev->getString("state");
  // Just a missing value is refused. An empty string reaches navigate(), which takes it as having
  // no target and returns to the outermost ancestor.
  if (!state) return EV_RESULT_NONE;
  unsigned int flags = 0;
  bool b = false;
  if (ev->getBool("clear", b) && b) flags |= NAV_CLEAR;
  // Reset so that a true "clear" cannot be taken for "instant".
  b = false;
  if (ev->getBool("instant", b) && b) flags |= NAV_INSTANT;
  // A null user is fine: navigate() then takes the one of the state it starts from.
  return ok(navigate(state, flags, ev->user));
}

e_evResult StateMachine::sef_pushState(const StateEvent* ev) {
  const char* state = ev->getString("state");
  // Success means that the request was accepted, which may be before the state has been entered.
  return ok(state && pushState(state, ev->user));
}

e_evResult StateMachine::sef_setState(const StateEvent* ev) {
  const char* state = ev->getString("state");
  return ok(state && setState(state, ev->user));
}

e_evResult StateMachine::sef_popState(const StateEvent*) { return ok(popState()); }

// Runs _setup on a state ahead of time, without navigating to it. The path is relative to the
// machine, not to the current state.
e_evResult StateMachine::sef_setupState(const StateEvent* ev) {
  const char* path = ev->getString("state");
  if (!path) return EV_RESULT_NONE;
  State* s = findState(path);
  if (!s) {
    TW_LOG_ERROR("StateMachine[ %s ]: state '^Y%s^^' does not exist.\f", getName(), path);
    return EV_RESULT_NONE;
  }
  s->_setup();
  return EV_RESULT_HANDLED;
}

e_evResult StateMachine::sef_isReady(const StateEvent* ev) {
  const char* path = ev->getString("state");
  if (!path) return EV_RESULT_NONE;
  State* s = findState(path);
  if (!s) {
    TW_LOG_ERROR("StateMachine[ %s ]: state '^Y%s^^' does not exist.\f", getName(), path);
    return EV_RESULT_NONE;
  }
  // The named state is tested, but the chosen command goes to the current state, which may be
  // another one. With Command_Ready set to "go", a ready state makes the current state process
  // "go".
  const char* outcome = ev->getString(s->ready() ? "Command_Ready" : "Command_NotReady");
  // An outcome that the data gives no command for is accepted and does nothing.
  if (!outcome) return EV_RESULT_HANDLED;
  State* current = getCurrentState();
  if (!current) return EV_RESULT_NONE;
  UserCommand cmd(outcome, ev->user);
  // Here the result of the fired command becomes the result of the step, unlike in
  // sef_fireCommand.
  return ok(current->_processCommand(&cmd, _getSession(), current));
}

e_evResult StateMachine::sef_terminateState(const StateEvent* ev) {
  bool instant = false;
  if (ev->getBool("Instant", instant) && instant) return EV_RESULT_NONE;
  // Asks each layer from the navigation layer down to leave. Nothing comes back from the call, so
  // the step counts as handled.
  terminateObject();
  return EV_RESULT_HANDLED;
}

e_evResult StateMachine::sef_pushStateLayer(const StateEvent* ev) {
  const char* state = ev->getString("state");
  return ok(state && pushStateLayer(state, ev->user));
}

e_evResult StateMachine::sef_popStateLayer(const StateEvent* ev) {
  // The command may be missing; the layer then goes without sending one to the layer below.
  return ok(popStateLayer(ev->getString("Command"), ev->user));
}

e_evResult StateMachine::sef_queueStateLayer(const StateEvent* ev) {
  const char* state = ev->getString("state");
  return ok(state && queueStateLayer(state, ev->user));
}

e_evResult StateMachine::sef_setGlobals(const StateEvent* ev) {
  // The variables to set are children of the step itself. setGlobal stores copies, so the step
  // keeps its own and can run again.
  if (ev->step)
    for (objNode* c = ev->step->getChildren(); c; c = c->getNext())
      if (hxNodeIsA(c, &objVariable::s_typeInfo)) setGlobal(static_cast<objVariable*>(c));
  return EV_RESULT_HANDLED;
}

// Works on the state that is current at the time of the call, which an earlier step may have
// changed since ev->state was filled in. Without a command or a current state it still counts as
// handled.
e_evResult StateMachine::sef_enableCommand(const StateEvent* ev) {
  const char* command = ev->getString("Command");
  if (command)
    if (State* s = getCurrentState()) s->_setCommandEnabled(command, true);
  return EV_RESULT_HANDLED;
}

e_evResult StateMachine::sef_disableCommand(const StateEvent* ev) {
  const char* command = ev->getString("Command");
  if (command)
    if (State* s = getCurrentState()) s->_setCommandEnabled(command, false);
  return EV_RESULT_HANDLED;
}

e_evResult StateMachine::sef_showCommand(const StateEvent* ev) {
  const char* command = ev->getString("Command");
  // Starts as false because the result of getBool is ignored.
  bool effects = false;
  ev->getBool("Effects", effects);
  if (command)
    if (State* s = getCurrentState()) s->_setCommandVisible(command, true, effects);
  return EV_RESULT_HANDLED;
}

e_evResult StateMachine::sef_hideCommand(const StateEvent* ev) {
  const char* command = ev->getString("Command");
  bool effects = false;
  ev->getBool("Effects", effects);
  if (command)
    if (State* s = getCurrentState()) s->_setCommandVisible(command, false, effects);
  return EV_RESULT_HANDLED;
}

e_evResult StateMachine::sef_fireCommand(const StateEvent* ev) {
  const char* command = ev->getString("Command");
  if (!command) return EV_RESULT_NONE;
  if (State* s = getCurrentState()) {
    UserCommand cmd(command, ev->user);
    // Processed at once, inside the step that fires it. Its result is ignored, so a command that
    // nobody answers does not fail this step.
    s->_processCommand(&cmd, _getSession(), s);
  }
  return EV_RESULT_HANDLED;
}

e_evResult StateMachine::sef_debug_force_break(const StateEvent*) { return EV_RESULT_HANDLED; }
