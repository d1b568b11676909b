// The session: players join, become ready, start, play, end and leave through
// net events dispatched on the session itself (and sent to peers when a
// transport exists, which this device never has). It carries the game data,
// the search data and results, and the platform-data hooks.
#pragma once

#include "common/LinkedList.h"
#include "platform/event/EventHandler.h"
#include "platform/net/NetEvent.h"
#include "platform/net/NetProtocol.h"
#include "platform/net/NetTransport.h"
#include "platform/object/objNamedNode.h"
#include "platform/profile/ProfileUId.h"
#include "platform/session/Player.h"

class Profile;
class User;

// An outcome of the session: a net::e_NetError code.
class Event_Session : public Event {
  HX_CLASS(Event_Session)
public:
  // The default code 0 lets the class system create the event without arguments.
  explicit Event_Session(int c = 0) : code(c) {}
  int code;
};

// Tree node and event handler in one: players and data hang below it as children, while requests
// such as join(), leave() and ready() become events dispatched on it. The owner calls initialize()
// and sets role and online flag before create(). After that update() drives network and start
// requests, and _postUpdate() ends the session once it is in STATE_ENDING.
class Session : public objNamedTree, public EventHandler {
  HX_CLASS(Session)
public:
  class Data;
  class SearchData;
  class SearchResult;
  class PlatformData;
  class PlayerJoin;
  class PlayerLeave;

  enum e_SessionType : int { ST_NORMAL = 0, ST_RANKED = 1 };
  static cvtEnum<e_SessionType> cvt_e_SessionType_;

  // create() sets STATE_CREATED and start() sets STATE_START_REQUESTED, from which update() goes
  // back to STATE_CREATED if the players are not ready. leave() sets STATE_ENDING when the last
  // local player is gone, and terminateObject() sets STATE_TERMINATED.
  enum e_State : int {
    STATE_CONSTRUCTED = 0,
    STATE_CREATED = 1,
    STATE_START_REQUESTED = 2,
    STATE_IN_GAME = 3,
    STATE_ENDING = 4,
    STATE_TERMINATED = 5
  };

  typedef LinkedList<SearchResult*, 9> SearchResultList;

  Session();
  // Empties the connection, message and search-result lists, destroys the
  // transport and its address, removes every listener.
  ~Session() override;
  bool _settingsEnabled() const override { return false; }

  // --- life cycle ------------------------------------------------------------
  bool initialize(const User* user);
  bool create();
  // Only calls the platform data's _destroy() hook; players, game data, transport and state stay
  // as they are.
  bool reset();
  // Can be called directly to end without waiting. It tears down transport, connections and search
  // results but leaves the session object and its children in place.
  bool terminateObject();
  bool setTransportAddress(net::TransportAddr* address);
  bool search();
  void cancelSearch();
  bool getSearchResults(SearchResultList& out);
  bool selectSearchResult(const SearchResult* result);
  bool quickGame();
  bool join(const User* user);
  bool leave(const User* user);
  bool ready(const User* user, bool flag);
  bool readyAll(bool flag);
  bool readyToggle(const User* user);
  bool start();
  bool end();
  bool update(float dt);

  Player* getPlayer(signed char id) const;
  Player* _findPlayer(const ProfileUId& uid) const;
  bool _isLocalPlayer(User* user, const ProfileUId& uid) const;
  // Deferred: the hook runs in the next update() that has platform data.
  void _refresh() { m_refreshRequested = true; }
  // The same limit join() applies on the host: 2 public and 1 private player give 3 < 4, so one
  // more fits.
  bool _canJoinNewPlayer() const { return m_publicPlayers + m_privatePlayers < getMaxPlayers(); }

  // --- the object table of a game session (the engine session gives it) -----
  virtual bool objectExists(unsigned short id) const = 0;
  virtual Object* getObject(unsigned short id) = 0;
  virtual const Object* getObject(unsigned short id) const = 0;
  virtual unsigned short getObjectId(Object* object) = 0;
  virtual bool isContinuing() const { return false; }
  // join() does not consult this limit; it tests the total against getMaxPlayers() and the private
  // count against getMaxPrivatePlayers(). A subclass that changes one should keep all three in
  // step, as 2 + 2 = 4 here.
  virtual int getMaxPublicPlayers() const { return 2; }
  virtual int getMaxPrivatePlayers() const { return 2; }
  // Compared with the number of ready players when a start is requested. At 1, a session without
  // players cannot start.
  virtual int getMinPlayers() const { return 1; }
  virtual bool allowJoinInProgress() const { return false; }
  virtual int getMaxPlayers() const { return 4; }
  // The base returns null, which makes _addPlayerToGame() fail on a host. A game session that
  // hosts has to override one of the two.
  virtual objSerial* createPlayerData(const Player* player) {
    (void)player;
    return nullptr;
  }
  virtual bool _postUpdate();
  virtual bool _addPlayerToGame(Player* player);
  virtual void _removePlayerFromGame(Player*) {}
  virtual void _syncGameObjects() {}
  virtual void _sendGameObjects(net::Connection*) {}
  // The base returns false, and setGameData() and createGameData() then destroy the tree they were
  // given or made. A session that carries game data must override this.
  virtual bool _buildObjTable(objTree*) { return false; }
  // Called last by initialize(), with the platform data already attached; its result becomes that
  // of initialize().
  virtual bool _initialize() { return true; }
  // Called by setGameData() once the tree is attached and its object table built, so an override
  // can rely on both.
  virtual void _setContinuing(bool) {}

  // --- message responders ------------------------------------------------------
  virtual void _respond_msgPeerConnect(net::Connection* c, net::Msg_PeerConnect* m);
  virtual void _respond_msgRegisterClient(net::Connection* c, net::Msg_RegisterClient* m);
  virtual void _respond_msgClientState(net::Connection* c, net::Msg_ClientState* m);
  virtual void _respond_msgProtocolInit(net::Connection* c, net::Msg_ProtocolInit* m);
  virtual void _respond_msgUpdate(net::Connection* c, net::Msg_Update* m);
  virtual void _respond_msgHeartbeat(net::Connection* c, net::Msg_Heartbeat* m);
  virtual void _respond_msgObjCreate(net::Connection* c, net::Msg_ObjCreate* m);
  virtual void _respond_msgObjDestroy(net::Connection*, net::Msg_ObjDestroy*) {}
  virtual void _respond_msgObjEvent(net::Connection* c, net::Msg_ObjEvent* m);
  virtual void _respond_msgObjHier(net::Connection*, net::Msg_ObjHier*) {}
  virtual void _respond_msgObjSync(net::Connection*, net::Msg_ObjSync*) {}
  virtual void _respond_msgObjSyncClient(net::Connection*, net::Msg_ObjSyncClient*) {}
  virtual void _respond_msgObjDelta(net::Connection*) {}
  virtual void _writeLeaderboards() {}

  // --- data (game data, search data, values) ----------------------------------
  bool setGameData(objTree* tree, bool continuing);
  bool createGameData(const Class* cls);
  void destroyGameData();
  bool createSearchData(const Class* cls);
  bool setGameValueData(const char* name, const Value* value);
  bool setSearchValueData(const char* name, const Value* value);
  bool _setSessionValue(objSerial* object, const char* name, const Value* value);
  bool _setPlayerValue(PlayerLocal* player, objSerial* object, const char* name, const Value* value);
  bool _setValueData(objSerial* object, const ClassValue* classValue, const Value* value);
  void _updateSessionValue(const objSerial* object, const ClassValue* classValue) const;
  void _updatePlayerValue(PlayerLocal* player, const objSerial* object, const ClassValue* classValue) const;
  void _writePlayerData(int index, const objSerial* object);

  // --- device functions -----------------------------------------------------------
  virtual net::Transport* _allocTransport() { return nullptr; }
  // Asked for by create() on an online host only. With the base's null the transport is started
  // without an address.
  virtual net::TransportAddr* _createLocalAddr() { return nullptr; }
  // Returning null makes initialize() fail, so a platform without a session service should return
  // the plain PlatformData, as the base does.
  virtual PlatformData* _allocatePlatformData();
  virtual bool _isHeadsetConnected(PlayerLocal*) const { return false; }
  virtual bool _isTalking(PlayerLocal*) const { return false; }
  virtual void setLocalPlayerMute(PlayerLocal*, Player*, bool) {}
  virtual void updateMuteLists() {}

  // --- networking ---------------------------------------------------------------
  bool _netStartTransport(net::TransportAddr* address);
  void _netError(int code);
  bool _updateNetTime(float frameTime);
  void _updateConnections(float frameTime);
  void _processIncomingMessages();
  void _processSingleMessage(net::Message* message);
  // Takes the message over in every case.
  void sendMessage(Player* player, net::Message* message);
  // Callers pass events that live on their stack, so the event must be used up or copied before
  // this returns.
  void _sendEvent(net::Connection* connection, NetEvent* event);

  // --- membership handlers --------------------------------------------------------
  e_evResult _NetEvent_SessionIsFull(const NetEvent_SessionIsFull* e);
  e_evResult _NetEvent_SessionIsEmpty(const NetEvent_SessionIsEmpty* e);
  e_evResult _NetEvent_SessionPlayerJoin(const NetEvent_SessionPlayerJoin* e);
  e_evResult _NetEvent_SessionPlayerLeave(const NetEvent_SessionPlayerLeave* e);
  e_evResult _NetEvent_SessionPlayerReady(const NetEvent_SessionPlayerReady* e);
  e_evResult _NetEvent_SessionStart(const NetEvent_SessionStart* e);
  e_evResult _NetEvent_SessionEnd(const NetEvent_SessionEnd* e);
  e_evResult _NetEvent_SessionTerminate(const NetEvent_SessionTerminate* e);
  e_evResult _NetEvent_PlayerMute(const NetEvent_PlayerMute* e);
  // Listened for on a host only; it is the counterpart of the request that join() sends from a
  // client.
  e_evResult _NetEvent_SessionJoinRequest(const NetEvent_SessionJoinRequest* e);
  // Listened for on a client only.
  e_evResult _NetEvent_SessionCreate(const NetEvent_SessionCreate* e);
  void _unreadyAllPlayers();

  // --- accessors ----------------------------------------------------------------
  const User* getUser() const { return m_user; }
  bool isHost() const { return m_host; }
  // Has no effect on listeners already registered, so call it before create() or
  // setTransportAddress().
  void setHost(bool host) { m_host = host; }
  bool isOnline() const { return m_online; }
  void setOnline(bool online) { m_online = online; }
  bool isInvited() const { return m_invited; }
  // Travels to the host in the client's join request, so it must be set before join().
  void setInvited(bool invited) { m_invited = invited; }
  int getState() const { return m_state; }
  bool isLagging() const { return m_lagging; }
  int getPublicPlayers() const { return m_publicPlayers; }
  int getPrivatePlayers() const { return m_privatePlayers; }
  unsigned char getNextPlayerId() const { return m_nextPlayerId; }
  PlatformData* getPlatformData() const { return m_platformData; }
  objTree* getGameData() const { return m_gameData; }
  SearchData* getSearchData() const { return m_searchData; }
  net::Transport* getTransport() const { return m_transport; }
  net::ConnectionList& getConnections() { return m_connections; }
  net::MessageList& getIncoming() { return m_incoming; }
  unsigned int getNetTime() const { return m_netTime; }
  unsigned int getNetTimeBase() const { return m_netTimeBase; }
  float getTickInterval() const { return m_tickInterval; }
  float getTickAccumulator() const { return m_tickAccumulator; }
  // The averaged frame time the host publishes (the application's frame
  // clock by default).
  virtual float _getAverageFrameTime() const;

protected:
  // Sets the value as given; it checks no transition and triggers nothing.
  void _setState(int state) { m_state = state; }
  void _addOwnListeners();
  void _removeConnection(net::Connection* connection);
  // The first user of the application above the session whose profile id
  // matches, or null.
  User* _findLocalUser(const ProfileUId& uid) const;
  bool _hasLocalPlayer(const User* user) const;

  // Borrowed: set by initialize(), passed to the platform data in create(), and not destroyed with
  // the session.
  const User* m_user;
  bool m_host;
  bool m_online;
  int m_state;
  bool m_lagging;
  bool m_refreshRequested;
  bool m_invited;
  // Taken and raised by join() on the host. It wraps from 255 to 0, and players hold it as a
  // signed char, so the counter value 200 becomes the id -56.
  unsigned char m_nextPlayerId;
  int m_publicPlayers;
  int m_privatePlayers;
  // This and the next two pointers refer to children of the session. Whoever destroys one of them
  // early must also clear the pointer, as destroyGameData() does, since null is what the other
  // methods test for.
  PlatformData* m_platformData;
  objTree* m_gameData;
  SearchData* m_searchData;
  net::Transport* m_transport;
  // The client's own duplicate of the address it joined. It is replaced by setTransportAddress()
  // and outlives terminateObject(); the destructor frees it.
  net::TransportAddr* m_transportAddr;
  // Lists connections without owning them: they are unlinked here and not deleted.
  net::ConnectionList m_connections;
  // Owns its messages; those still waiting when the session goes are deleted by the destructor.
  net::MessageList m_incoming;
  unsigned int m_netTime;
  unsigned int m_netTimeBase;
  float m_tickAccumulator;
  float m_tickInterval;
  float m_heartbeatAccumulator;
  float m_heartbeatInterval;
  // Owns its results, which live until the next search(), terminateObject() or the destructor.
  SearchResultList m_searchResults;
};

// Points at the player object itself, unlike NetEvent_SessionPlayerJoin, which identifies a player
// by id and profile id and can therefore be sent to peers. The player is not owned by the event.
class Session::PlayerJoin : public Event {
  HX_CLASS(PlayerJoin)
public:
  explicit PlayerJoin(Player* p = nullptr) : player(p) {}
  Player* player;
};

// Like PlayerJoin it borrows the player, so a listener should not keep the pointer after the
// event.
class Session::PlayerLeave : public Event {
  HX_CLASS(PlayerLeave)
public:
  explicit PlayerLeave(Player* p = nullptr) : player(p) {}
  Player* player;
};

// Base of session data trees.
class Session::Data : public objTree {
  HX_CLASS(Data)
  HX_MEMORY_CATEGORY(MEM_OBJECT)
public:
  Data() {}
};

// The search criteria of this device.
class Session::SearchData : public Session::Data {
  HX_CLASS(SearchData)
public:
  // These values must equal the defaults registered for the class in Session.cpp.
  SearchData() : m_devMode(-1), m_maxSearchResults(1), m_type(ST_NORMAL), m_localPlayerCount(1) {}
  int m_devMode;
  int m_maxSearchResults;
  int m_type;
  int m_localPlayerCount;
};

// One found session: its data and address, both owned.
class Session::SearchResult : public objNode {
  HX_CLASS(SearchResult)
  HX_MEMORY_CATEGORY(MEM_OBJECT)
public:
  // Both pointers may stay null; the destructor skips whichever was not set.
  SearchResult() : data(nullptr), address(nullptr) {}
  ~SearchResult() override;
  objSerial* data;
  // selectSearchResult() hands this to setTransportAddress(), where a client stores a duplicate,
  // so the result keeps its own.
  net::TransportAddr* address;
};

// The hooks through which a platform's session service hears of every change;
// this device uses the base, which does nothing.
class Session::PlatformData : public objNode {
  HX_CLASS(PlatformData)
  HX_MEMORY_CATEGORY(MEM_OBJECT)
public:
  PlatformData() {}
  // Called on a client only, with the caller's address and not the session's duplicate.
  virtual void _setTransportAddress(const net::TransportAddr*) {}
  virtual void _update() {}
  // create() ignores the result, so a false from an override does not stop the session.
  virtual bool _create(const User*, const objSerial*) { return true; }
  // The object is the current game data and may be null.
  virtual bool _refresh(const objSerial*) { return true; }
  // Called by both reset() and terminateObject(), so an override must cope with being called more
  // than once. It ends the service's session, not this node, which stays attached.
  virtual void _destroy() {}
  // The result is returned unchanged by Session::search().
  virtual bool _search(const SearchData*) { return true; }
  virtual void _cancelSearch() {}
  virtual bool _joinPlayer(Player*, const objSerial*) { return true; }
  virtual bool _removePlayer(Player*) { return true; }
  virtual bool _start() { return true; }
  virtual bool _end() { return true; }
  virtual void _profileSignIn(const Profile*) {}
  // Calls _writeSessionValue for every value of the object's class, in table order.
  virtual void _writeSessionData(const objSerial* object);
  // The index is passed on to _writePlayerValue() for each value; _setPlayerValue() uses the index
  // of the player's user there.
  virtual void _writePlayerData(int index, const objSerial* object);
  // Gets no value, only where it is stored: an override reads it from the object through the class
  // value.
  virtual void _writeSessionValue(const objSerial*, const ClassValue*) {}
  virtual void _writePlayerValue(int, const objSerial*, const ClassValue*) {}
};
