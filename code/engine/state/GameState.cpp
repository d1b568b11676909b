// Game states: synchronisation with the user-interface machines.
#include "engine/state/GameState.h"

#include "engine/state/GameStateMachine.h"

// A state is synchronised once its own check passes and the visual machines are in step. _sync
// runs the state's function first, so its failure stops the state before those machines are sent
// anywhere.
HX_CLASS_IMPL(GameState, State) {
  REG_CHILD_MAP("Sync", m_fnSync);
}

bool GameState::isSynced() {
  StateMachine* m = getMachine();
  if (hxNodeIsA(m, &GameStateMachine::s_typeInfo) && !static_cast<GameStateMachine*>(m)->areVisualMachinesInStep())
    return false;
  return State::isSynced();
}

bool GameState::_sync() {
  StateMachine* m = getMachine();
  if (!hxNodeIsA(m, &GameStateMachine::s_typeInfo)) return false;
  if (m_fnSync && !_callFunc(m_fnSync)) return false;
  // Without a name there is no target to send.
  if (!*getName()) return State::_sync();
  static_cast<GameStateMachine*>(m)->_syncVisualStateMachines(this);
  return true;
}
