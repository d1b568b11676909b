// The game's own state machine: its states are GameStates, and it leads the
// user-interface machines of its context (navigated to the game state of the
// same name whenever a game state synchronises) and, on a host, the states
// its clients report. It does not move on until they have caught up.
#pragma once

#include "platform/object/ClassRef.h"
#include "platform/state/StateMachine.h"

namespace net { class Connection; }
class GameState;

class GameStateMachine : public StateMachine {
  HX_CLASS(GameStateMachine)
public:
  // A user-interface machine that follows the game's states.
  struct VisualStateMachine {
    HX_MEMORY_CATEGORY(MEM_MAIN)
  public:
    enum { FLAG_IN_STEP = 1 };
    ClassPtr<StateMachine> machine;
    unsigned char flags = FLAG_IN_STEP;
    VisualStateMachine* next = nullptr;
  };
  // The state a client last reported (host only).
  struct RemoteStateMachine {
    HX_MEMORY_CATEGORY(MEM_MAIN)
  public:
    ClassRef connection;
    State* state = nullptr;
    RemoteStateMachine* next = nullptr;
  };

  GameStateMachine();
  // Frees the entries; listeners on visual machines go with this object.
  ~GameStateMachine() override;

  // Drops entries whose machine or connection is gone, then runs the machine.
  bool update() override;
  // Not ready while the current state is not, a client is elsewhere (host)
  // or a visual machine has not reached the last synchronised state.
  bool isReady() override;
  // Only the host navigates; on a client these succeed and do nothing.
  bool navigate(const char* name, unsigned int flags, const User* user) override;
  bool pushState(const char* name, const User* user) override;
  bool setState(const char* name, const User* user) override;
  bool popState() override;
  // The game state machine keeps its base layer only: these fail.
  bool pushStateLayer(const char* name, const User* user) override;
  bool popStateLayer(const char* command, const User* user) override;
  // navigate with the clear flag, whatever the host flag (a client follows the host).
  virtual bool syncState(const char* name, const User* user);

  void addVisualStateMachine(StateMachine* machine);
  void addRemoteStateMachine(net::Connection* connection);
  void setRemoteState(net::Connection* connection, const char* name);

  // Navigates every visual machine to the state's full name (clear, base
  // layer; instant once after setInstantSync).
  void _syncVisualStateMachines(GameState* state);
  e_evResult _onVisualStateChange(const StateMachine::evStateChange* event);

  bool isHost() const { return m_host; }
  void setHost(bool host) { m_host = host; }
  void setInstantSync(bool instant) { m_instantSync = instant; }
  bool getInstantSync() const { return m_instantSync; }
  GameState* getLastSyncedState() const { return m_lastSynced; }
  // Whether every visual machine has reached the last synchronised state.
  bool areVisualMachinesInStep() const;
  int getVisualStateMachineCount() const;
  int getRemoteStateMachineCount() const;

private:
  GameState* m_lastSynced;
  bool m_host;
  RemoteStateMachine* m_remotes;
  VisualStateMachine* m_visuals;
  bool m_instantSync;
};
