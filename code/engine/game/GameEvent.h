// Game events: events dispatched on a game object (and sent to peers on a
// networked host), the named game command, and the player event base.
#pragma once

#include "platform/event/Event.h"

class GameObject;

// Base of every game event: the game object that dispatched it.
class GameEvent : public Event {
  HX_CLASS(GameEvent)
public:
  GameEvent() : source(nullptr) {}
  GameObject* source;
};

// A named command sent to a game object; its visuals listen to it.
class GameCommand : public GameEvent {
  HX_CLASS(GameCommand)
public:
  explicit GameCommand(const char* command = nullptr);
  // Frees the command text.
  ~GameCommand() override;
  GameCommand(const GameCommand&) = delete;
  GameCommand& operator=(const GameCommand&) = delete;

  const char* getCommand() const { return m_command ? m_command : ""; }
  // Keeps a copy (null or empty: none).
  void setCommand(const char* command);

  char* m_command;
};

// Registered for player events of the game; no operation here raises it.
class PlayerEvent : public Event {
  HX_CLASS(PlayerEvent)
public:
  PlayerEvent() {}
};
