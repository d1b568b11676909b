// The autoplay robot: state nodes and their command and trigger steps.
#include "engine/robot/enAutoplay.h"

#include <strings.h>

#include "engine/ui/uiTrigger.h"
#include "engine/ui/uiWindow.h"
#include "platform/state/State.h"
#include "platform/state/StateLayer.h"
#include "platform/state/StateMachine.h"

// Works through scripted steps for whichever state the screens' state machine is running, with at
// most one attempt per call. The robot's update finds the hierarchy, machine and state, picks the
// node for that state and hands it the hierarchy and the user. The node runs its current step, and
// the step's result decides between moving on and trying again. Each node keeps its own position,
// so a state that is left and entered again resumes at the step it had reached.
HX_CLASS_IMPL(enAutoplay, objNamedTree) {
  REG_CHILD_FILTER("enAutoplay::StateNode", CHILD_FILTER_ALLOW);
}
// name         member     default
HX_CLASS_IMPL_EX(enAutoplay::StateNode, "StateNode", &enAutoplay::s_typeInfo, &objTree::s_typeInfo, HX_ALLOC, 0) {
  REG_VALUE("State", m_state);
  REG_CHILD_FILTER("enAutoplay::StateNode::Step", CHILD_FILTER_ALLOW);
}
HX_CLASS_IMPL_EX(enAutoplay::StateNode::Step, "Step", &enAutoplay::StateNode::s_typeInfo, &objNamedTree::s_typeInfo,
                 HX_ALLOC, 0) {}
HX_CLASS_IMPL_EX(enAutoplay::StateNode::Command, "Command", &enAutoplay::StateNode::s_typeInfo,
                 &enAutoplay::StateNode::Step::s_typeInfo, HX_ALLOC, 0) {}
// name         member      default
HX_CLASS_IMPL_EX(enAutoplay::StateNode::Trigger, "Trigger", &enAutoplay::StateNode::s_typeInfo,
                 &enAutoplay::StateNode::Step::s_typeInfo, HX_ALLOC, 0) {
  REG_VALUE("Control", m_control);
}
HX_CLASS_IMPL_EX(AutoCommand, "AutoCommand", nullptr, &Command::s_typeInfo, HX_ALLOC, 4) {}

// ---------------------------------------------------------------------------
// Steps

bool enAutoplay::StateNode::Step::update(uiHierarchy*, const User*, float) { return true; }

// A step without a name counts as done, so it cannot hold up the list. A missing window or an
// unsupported command keeps this step current, with no time limit.
bool enAutoplay::StateNode::Command::update(uiHierarchy* hierarchy, const User* user, float) {
  const char* name = getName();
  if (!name || !*name) return true;
  uiWindow* window = hierarchy ? hierarchy->getActiveWindow() : nullptr;
  if (!window || !window->isCommandSupported(name)) return false;  // wait for it
  // The command lives on the stack and ends with this call.
  AutoCommand command(name, user);
  window->processCommand(&command);
  return true;
}

enAutoplay::StateNode::Trigger::~Trigger() { MemoryManager::Free(MEM_MAIN, m_control); }

// The order of the tests decides between waiting and skipping. No active window waits, even for a
// step without a control name; a control that is absent, not rendered or closed to input is passed
// over; one that is only disabled is waited for.
bool enAutoplay::StateNode::Trigger::update(uiHierarchy* hierarchy, const User* user, float) {
  uiWindow* window = hierarchy ? hierarchy->getActiveWindow() : nullptr;
  if (!window) return false;
  if (!m_control || !*m_control) return true;
  uiTrigger* control = static_cast<uiTrigger*>(window->_find(m_control, &uiTrigger::s_typeInfo, window, nullptr));
  if (!control) return true;                                          // skipped
  if (!control->isRendered() || !control->isInputEnabled()) return true;  // skipped
  if (!control->isEnabled()) return false;                            // wait until enabled
  control->trigger(user);
  return true;
}

// ---------------------------------------------------------------------------
// State nodes

enAutoplay::StateNode::~StateNode() { MemoryManager::Free(MEM_MAIN, m_state); }

void enAutoplay::StateNode::update(uiHierarchy* hierarchy, const User* user, float step) {
  Step* current = m_current.get();
  if (!current) {
    current = static_cast<Step*>(_find(&Step::s_typeInfo));
    if (!current) return;
    // Stored before the step runs, so that the weak pointer can show afterwards whether the step
    // was destroyed by its own action.
    m_current = current;
  }
  if (!current->update(hierarchy, user, step)) return;
  // The step may have changed the tree: read the next step only now.
  if (m_current.get() != current) return;
  // After the last step the search gives null, which makes the next call start from the first.
  // With steps A and B that all succeed, successive calls run A, B, A.
  m_current = static_cast<Step*>(_find(&Step::s_typeInfo, current));
}

// ---------------------------------------------------------------------------
// Robot

enAutoplay::StateNode* enAutoplay::findNode(const char* state) const {
  if (!state) return nullptr;
  for (objNode* child = _find(&StateNode::s_typeInfo); child; child = _find(&StateNode::s_typeInfo, child)) {
    StateNode* node = static_cast<StateNode*>(child);
    // A node without a state name never matches, and of two nodes with the same name only the
    // first is used.
    if (node->m_state && strcasecmp(node->m_state, state) == 0) return node;
  }
  return nullptr;
}

void enAutoplay::update(objNode* context, float step) {
  uiHierarchy* hierarchy = context ? static_cast<uiHierarchy*>(context->_find(&uiHierarchy::s_typeInfo)) : nullptr;
  StateMachine* machine = hierarchy ? hierarchy->getStateMachine() : nullptr;
  if (!machine) return;
  StateLayer* layer = machine->getCurrentLayer();
  State* state = layer ? layer->getCurrentState() : nullptr;
  // Outside the run phase no step is attempted, and the node's position stays as it is.
  if (!state || state->getPhase() != State::PHASE_RUN) return;
  if (StateNode* node = findNode(state->getName())) node->update(hierarchy, m_user, step);
}
