// A state of the game state machine: before it runs, its Sync function runs
// and the user-interface machines are sent to the state of the same name; it
// stays synchronising until they have arrived.
#pragma once

#include "platform/state/State.h"

class GameState : public State {
  HX_CLASS(GameState)
public:
  GameState() : m_fnSync(nullptr) {}

  // False while a visual machine of the game state machine is not in step.
  bool isSynced() override;
  // Runs Sync, then sends the visual machines here (a state without a name
  // synchronises as its parent). False on another kind of machine or when
  // Sync fails.
  bool _sync() override;

  Function* m_fnSync;
};
