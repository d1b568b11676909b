// The game objects that describe a session rather than the game world: the
// session data base that forwards every value read into it to the session's
// platform data, the per-player data, and the game data (identity, type and
// player limits) that is saved with the game.
#pragma once

#include "engine/game/GameObject.h"
#include "platform/serial/uuid.h"

// Forwards each value read (from a data file or a net message) to the session.
class SessionData : public GameObject {
  HX_CLASS(SessionData)
  HX_MEMORY_CATEGORY(MEM_OBJECT)
public:
  SessionData() {}
  // Session-level data (no owner) goes to the session; a local player's data
  // goes to its player; a remote player's data goes nowhere.
  void onValueRead(const ClassValue* value) override;
};

// One player's values, owned by the player whose id is the owner id.
class PlayerData : public SessionData {
  HX_CLASS(PlayerData)
public:
  PlayerData() : m_ping(-1), m_headsetConnected(false), m_isTalking(false) {}
  int m_ping;
  bool m_headsetConnected;
  bool m_isTalking;
};

class GameData : public SessionData {
  HX_CLASS(GameData)
public:
  // Generates the unique id.
  GameData();

  virtual const char* getUniqueGameId() const { return m_uniqueId.text; }
  // A new identifier in place.
  virtual void regenUniqueGameId();
  // The class of the per-player data this game creates.
  virtual const Class* getPlayerDataClass() const { return &PlayerData::s_typeInfo; }
  virtual int getGameMode() const { return 0; }

  // Set functions: store, then ask the session to refresh its platform data.
  bool _setMaxPublicPlayers(int count);
  bool _setMaxPrivatePlayers(int count);
  bool _setMinimumPlayers(int count);
  bool _setAllowJoinInProgress(bool allow);

  bool isContinuing() const { return m_continuing; }
  void setContinuing(bool continuing) { m_continuing = continuing; }

  // Writes a version-4 identifier: 16 bytes, each the low byte of the first
  // number of a generator seeded with the clock, as 8-4-4-4-12 lower-case hex.
  static void GenerateId(uuid& out);

  bool m_continuing;
  int m_devMode;
  uuid m_uniqueId;
  int m_type;
  int m_maxPublicPlayers;
  int m_maxPrivatePlayers;
  int m_minPlayers;
  bool m_allowJoinInProgress;

private:
  void _requestRefresh();
};
