// The root game object of a running game: the one child of the engine session
// under which the whole game-object tree hangs. It turns frame time into game
// steps bounded by two frame rates, scales them (zero while paused), runs the
// game state machine and, while that machine is ready, steps its children.
#pragma once

#include "engine/game/GameObject.h"
#include "math/RandomState.h"
#include "platform/file/File.h"
#include "platform/input/inpContext.h"
#include "platform/style/StyleRoot.h"

class GameStateMachine;
class State;
class StateEvent;
class StateMachine;
namespace net { class Connection; }

class enGame : public GameObject, public StyleRoot {
  HX_CLASS(enGame)
  HX_INPUT_CONTEXT(s_input)
public:
  // The longest frame time taken in one update: after a stall the game goes
  // on from where it was instead of running hundreds of steps in one frame.
  static constexpr float kMaxFrameTime = 0.25f;

  explicit enGame(const char* name = nullptr);
  ~enGame() override;

  // One frame of the game.
  bool update(const DeltaTime& dt) override;
  // Seeds the random state, registers the named root "Game", links the game
  // state machine to the interface machine and restores the current state.
  bool initialize() override;
  // Unregisters "Game", drops the state machine, then destroys the tree.
  void destroy() override;
  void _getStyle(const Class* cls, const char* name, StylePtr& out) override;
  void _updateStyleMap() override { StyleRoot::_updateStyleMap(this); }

  virtual bool canUpdateGameObjects(GameObject*) const { return true; }
  virtual bool isStarted() const { return false; }
  // The hook where a game drives its music (state-event function "GameUpdateMusic").
  virtual e_evResult GameUpdateMusic(const StateEvent*) { return EV_RESULT_HANDLED; }
  virtual float _getGameTimeScale() { return m_paused ? 0.0f : m_timeScale; }
  virtual void _onPlayerJoin(Player*) {}

  void setMinFrameRate(float rate);
  void setMaxFrameRate(float rate);
  bool setStyleMap(HX_FILE_REF file);
  bool _setStateMachine(HX_FILE_REF file);
  bool _setCurrentState(const char* name);
  void _setRemoteState(net::Connection* connection, const char* name);
  bool addPlayer(Player* player);
  // Host only: sends the command to the game state machine.
  bool processCommand(const char* name, const User* user);
  bool _updateStateMachine();
  bool _updateGameObjects(const DeltaTime& step);

  // State-event functions.
  e_evResult GameCommand(const StateEvent* event);
  e_evResult GameTestForFirstPlay(const StateEvent* event);
  e_evResult _GameUpdateMusic(const StateEvent* event) { return GameUpdateMusic(event); }
  e_evResult _onAwardAchievement(const class geAwardAchievement* event);

  GameStateMachine* getStateMachine() const { return m_stateMachine; }
  const char* getCurrentState() const { return m_currentState ? m_currentState : ""; }
  bool isPaused() const { return m_paused; }
  void setPaused(bool paused) { m_paused = paused; }
  float getTimeScale() const { return m_timeScale; }
  void setTimeScale(float scale) { m_timeScale = scale; }
  float getAccumulator() const { return m_accumulator; }
  float getShortestStep() const { return m_shortestStep; }
  float getLongestStep() const { return m_longestStep; }
  RandomState& getRandomState() { return m_random; }

  // Registered values.
  HX_FILE_REF m_styleMapFile;
  bool m_paused;
  float m_timeScale;
  float m_minFrameRate;
  float m_maxFrameRate;
  HX_FILE_REF m_stateMachineFile;
  char* m_currentState;

protected:
  // The interface hierarchy's state machine reached through the named root
  // "Interface" (the machine itself, or its first StateMachine child).
  StateMachine* _findInterfaceMachine() const;

  float m_accumulator;
  float m_step;
  RandomState m_random;
  float m_shortestStep;
  float m_longestStep;
  GameStateMachine* m_stateMachine;
  State* m_lastReported;
  ClassPtr<StateMachine> m_interfaceMachine;  // the interface machine listened to
  bool m_prepared;  // the one-time part of initialize has run
};

// Awards an achievement to a local player (dispatched on the game root).
class geAwardAchievement : public GameEvent {
  HX_CLASS(geAwardAchievement)
public:
  geAwardAchievement() : m_achievement(-1), m_playerId(-1) {}
  int m_achievement;
  signed char m_playerId;
};
