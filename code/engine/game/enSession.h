// The engine's session: owns the game root and the game data, maps 16-bit
// object ids to game objects, creates game objects and player data, and each
// frame runs the session and steps the game root (with no time while paused
// or while it waits for its host).
#pragma once

#include "platform/file/File.h"
#include "platform/object/ClassRef.h"
#include "platform/session/Session.h"

class enGame;
class GameData;
class GameObject;
class PlayerData;
class StateEvent;
class Event_LoadgameSuccess;
class Event_LoadgameError;

// A continued game was created (dispatched on the session).
class Event_CreateGameSuccess : public Event {
  HX_CLASS(Event_CreateGameSuccess)
public:
  Event_CreateGameSuccess() {}
};

// A continued game could not be created.
class Event_CreateGameFailure : public Event {
  HX_CLASS(Event_CreateGameFailure)
public:
  Event_CreateGameFailure() {}
};

class enSession : public Session {
  HX_CLASS(enSession)
  HX_MEMORY_CATEGORY(MEM_OBJECT)
public:
  static constexpr unsigned kCapacity = 65536;         // every u16 id
  static constexpr unsigned kFreeWords = 2049;         // free-id bitmap, a set bit is free
  static constexpr unsigned kUsedWords = kCapacity / 32;

  enSession();
  // Frees the table and the bitmap.
  ~enSession() override;
  // Destroys every object still in the table, then the session.
  void destroy() override;

  // The session's frame: Session::update, then (in game) one step of the game root.
  bool execute(float dt);

  // Creates an object of the class (not added to any parent), names and styles
  // it, sets owner and session and enters it in the table (objectId 0: a new
  // id). Null for a class without an allocator or not a game object.
  GameObject* CreateGameObject(const Class* cls, const char* name, const char* style, signed char ownerId,
                               unsigned short objectId);
  // Enters the object: an explicit id is kept unless another object holds it
  // (then logged and replaced by a fresh id); no id takes the first free one
  // from the word of the last allocation on. All ids in use leave it 0.
  void addToObjTable(GameObject* object);
  void removeFromObjTable(GameObject* object);
  // Takes the next free id (0 when every id is in use) and marks it used.
  unsigned short _takeFreeId();
  void _releaseId(unsigned short id);

  bool objectExists(unsigned short id) const override;
  Object* getObject(unsigned short id) override;
  const Object* getObject(unsigned short id) const override;
  unsigned short getObjectId(Object* object) override;
  bool isContinuing() const override;
  int getMaxPublicPlayers() const override;
  int getMaxPrivatePlayers() const override;
  int getMinPlayers() const override;
  bool allowJoinInProgress() const override;
  int getMaxPlayers() const override;
  // The player's data (existing or new); null on failure. Without a player-data
  // class there is nothing to create: the game data stands for success.
  objSerial* createPlayerData(const Player* player) override;
  bool _addPlayerToGame(Player* player) override;
  void _removePlayerFromGame(Player* player) override;
  void _syncGameObjects() override;
  void _sendGameObjects(net::Connection* connection) override;
  bool _buildObjTable(objTree* tree) override;
  bool _initialize() override { return true; }
  void _setContinuing(bool continuing) override;

  void _respond_msgClientState(net::Connection* c, net::Msg_ClientState* m) override;
  void _respond_msgUpdate(net::Connection* c, net::Msg_Update* m) override;
  void _respond_msgObjCreate(net::Connection* c, net::Msg_ObjCreate* m) override;
  void _respond_msgObjDestroy(net::Connection* c, net::Msg_ObjDestroy* m) override;
  void _respond_msgObjEvent(net::Connection* c, net::Msg_ObjEvent* m) override;
  void _respond_msgObjHier(net::Connection* c, net::Msg_ObjHier* m) override;

  // Tells the peers of a re-parenting (host with a transport only).
  void ReparentGameObject(GameObject* child, GameObject* parent, GameObject* after);
  // Sends a game event of an object to the peers (host with a transport only).
  void _sendObjectEvent(GameObject* object, Event* event);

  // A new game from the game's data file.
  bool createGame(HX_FILE_REF file);
  // Starts reading the user's saved game; Event_CreateGameSuccess or
  // Event_CreateGameFailure follows on this session.
  bool continueGame(const User* user);
  // On the host, destroys the game root.
  void destroyGame();
  bool setPlayerValueData(signed char id, const char* name, const Value* value);
  // State-event function "SetPaused": the step's one BOOL "Paused".
  e_evResult SetPaused(const StateEvent* event);
  PlayerData* _getPlayerData(signed char id) const;
  // The game data when it is a GameData, else null.
  GameData* _getGameData() const;

  // Child-map set function of the game data.
  void _setGameData(GameData* data);

  enGame* getGame() const { return m_game; }
  bool isPaused() const { return m_paused; }
  void setPaused(bool paused) { m_paused = paused; }
  bool isUpdateReceived() const { return m_updateReceived; }

  // Finishes creating a game: adds it, enters its objects, restores them
  // (read from a save), initialises it and adds the players.
  bool _finishCreateGame(enGame* game, const User* user, bool restored);
  e_evResult _onLoadgameSuccess(const Event_LoadgameSuccess* event);
  e_evResult _onLoadgameError(const Event_LoadgameError* event);

  // The game-data child map's member (public for the registration).
  GameData* m_gameDataChild;
  enGame* m_game;

private:
  bool _createGame(HX_FILE_REF file, const User* user, bool continuing);
  void _stopLoadListening();
  bool _stepGame(float time);

  bool m_paused;
  bool m_updateReceived;
  ClassPtr<Profile> m_loadProfile;  // the profile listened to while a saved game is read
  GameObject** m_objects;
  unsigned int* m_freeIds;
  unsigned int m_searchHint;
};
