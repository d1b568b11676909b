// The session's life cycle, players and data: create, join, ready, start, end,
// leave and terminate expressed as net events on its own handler, and the
// game data, search data and platform-data hooks.
#include "platform/session/Session.h"

#include "platform/log/logServer.h"
#include "platform/memory/MemoryManager.h"
#include "platform/profile/Profile.h"
#include "platform/user/User.h"

// Maps each session type to the text it is read and written as, with ST_NORMAL as the default. A
// new e_SessionType value needs its own pair here, or it has no name for the Type value of
// SearchData.
cvtEnum<Session::e_SessionType> Session::cvt_e_SessionType_("e_SessionType", Session::ST_NORMAL,
                                                            {{"ST_NORMAL", Session::ST_NORMAL},
                                                             {"ST_RANKED", Session::ST_RANKED}});

HX_CLASS_IMPL(Event_Session, Event) {}

// Session has pure virtual functions, so it is registered without an allocator; a concrete
// subclass has to be the one instantiated.
HX_CLASS_IMPL_EX(Session, "Session", nullptr, &objNamedTree::s_typeInfo, HX_NO_ALLOC, CLASS_FLAG_NOT_SAVED) {
  REG_CHILD_FILTER("Player", CHILD_FILTER_ALLOW);
  REG_CHILD_FILTER("Session::PlatformData", CHILD_FILTER_ALLOW);
  REG_CHILD_FILTER("Session::SearchData", CHILD_FILTER_ALLOW);
}
HX_CLASS_IMPL_EX(Session::PlayerJoin, "PlayerJoin", &Session::s_typeInfo, &Event::s_typeInfo, HX_ALLOC, 0) {}
HX_CLASS_IMPL_EX(Session::PlayerLeave, "PlayerLeave", &Session::s_typeInfo, &Event::s_typeInfo, HX_ALLOC, 0) {}
HX_CLASS_IMPL_EX(Session::Data, "Data", &Session::s_typeInfo, &objTree::s_typeInfo, HX_ALLOC, 0) {}
// Registered without an allocator, so the class handed to createSearchData() should be a derived
// one that can be allocated. The defaults below repeat those of the SearchData constructor (-1, 1,
// ST_NORMAL, 1); change both together.
HX_CLASS_IMPL_EX(Session::SearchData, "SearchData", &Session::s_typeInfo, &Session::Data::s_typeInfo, HX_NO_ALLOC,
                 CLASS_FLAG_NOT_SAVED) {
  // name                 member              default
  REG_VALUE("DevMode",          m_devMode,          -1);
  REG_VALUE("MaxSearchResults", m_maxSearchResults, 1);
  // m_type is a plain int. It can go through the enum converter because e_SessionType is declared
  // with int as its underlying type.
  REG_ENUM ("Type",             m_type,             Session::cvt_e_SessionType_, Session::ST_NORMAL);
  REG_VALUE("LocalPlayerCount", m_localPlayerCount, 1);
}
HX_CLASS_IMPL_EX(Session::SearchResult, "SearchResult", &Session::s_typeInfo, &objNode::s_typeInfo, HX_ALLOC, 0) {}
HX_CLASS_IMPL_EX(Session::PlatformData, "PlatformData", &Session::s_typeInfo, &objNode::s_typeInfo, HX_ALLOC, 0) {}

static const char* const kGameDataRoot = "GameData";

// ---------------------------------------------------------------------------
// Construction

Session::Session()
    : EventHandler(this),
      m_user(nullptr),
      m_host(true),
      m_online(false),
      m_state(STATE_CONSTRUCTED),
      m_lagging(false),
      m_refreshRequested(false),
      m_invited(false),
      m_nextPlayerId(0),
      m_publicPlayers(0),
      m_privatePlayers(0),
      m_platformData(nullptr),
      m_gameData(nullptr),
      m_searchData(nullptr),
      m_transport(nullptr),
      m_transportAddr(nullptr),
      m_netTime(0),
      m_netTimeBase(0),
      m_tickAccumulator(0.0f),
      m_tickInterval(1.0f / 30.0f),
      m_heartbeatAccumulator(0.0f),
      m_heartbeatInterval(1.0f) {}

// Connections are only unlinked, since the session does not own them, while queued messages and
// search results are owned and freed. The platform, game and search data are not touched here;
// they were attached as children.
Session::~Session() {
  net::Connection* c = nullptr;
  while (m_connections.removeHead(&c)) {}
  net::Message* m = nullptr;
  while (m_incoming.removeHead(&m)) delete m;
  SearchResult* r = nullptr;
  while (m_searchResults.removeHead(&r)) r->destroy();
  if (m_transport) m_transport->destroy();
  m_transport = nullptr;
  if (m_transportAddr) m_transportAddr->destroy();
  m_transportAddr = nullptr;
  // Listeners registered with this session as their target must go before the object does, or a
  // later dispatch would call into freed memory.
  removeListeners(this);
}

Session::SearchResult::~SearchResult() {
  if (data) data->destroy();
  if (address) address->destroy();
  data = nullptr;
  address = nullptr;
}

Session::PlatformData* Session::_allocatePlatformData() { return new PlatformData; }

// ---------------------------------------------------------------------------
// Life cycle

bool Session::initialize(const User* user) {
  // The platform data is attached and stored before _initialize() runs, so a subclass can already
  // use it there. A null or unattachable object fails the whole call, and one that could not be
  // attached is destroyed here because no parent took it.
  m_user = user;
  PlatformData* data = _allocatePlatformData();
  if (!data) return false;
  if (!_addChild(data, nullptr)) {
    data->destroy();
    return false;
  }
  m_platformData = data;
  return _initialize();
}

void Session::_addOwnListeners() {
  addUniqueListener<&Session::_NetEvent_SessionIsFull>(this);
  addUniqueListener<&Session::_NetEvent_SessionIsEmpty>(this);
  addUniqueListener<&Session::_NetEvent_SessionPlayerJoin>(this);
  addUniqueListener<&Session::_NetEvent_SessionPlayerLeave>(this);
  addUniqueListener<&Session::_NetEvent_SessionPlayerReady>(this);
  addUniqueListener<&Session::_NetEvent_SessionStart>(this);
  addUniqueListener<&Session::_NetEvent_SessionEnd>(this);
  addUniqueListener<&Session::_NetEvent_SessionTerminate>(this);
  addUniqueListener<&Session::_NetEvent_PlayerMute>(this);
  // The role is read once, here: a host listens for join requests, a client for the host's create
  // event. setHost() therefore has to be called before create().
  if (m_host) addUniqueListener<&Session::_NetEvent_SessionJoinRequest>(this);
  else addUniqueListener<&Session::_NetEvent_SessionCreate>(this);
}

// A host reaches this directly, a client through setTransportAddress(). The two functions call
// each other, but on opposite values of m_host, so they cannot recurse: the host goes create() to
// setTransportAddress(), the client goes the other way round.
bool Session::create() {
  m_state = STATE_CREATED;
  _addOwnListeners();
  if (m_platformData) {
    // A host without game data skips the hook, because it has nothing to describe the session
    // with. A client has usually not received any data yet, so it passes null instead.
    if (m_gameData) m_platformData->_create(m_user, m_gameData);
    else if (!m_host) m_platformData->_create(m_user, nullptr);
  }
  if (m_online && m_host) setTransportAddress(_createLocalAddr());
  _netError(net::NE_SESSION_CONTINUE);
  return true;
}

// For a client this is the real entry point: it keeps the address, creates the session and then
// starts the transport. A host gets here from create() and goes on to the transport, without its
// address being stored.
bool Session::setTransportAddress(net::TransportAddr* address) {
  if (m_platformData) {
    if (!m_host && address && hxIsA<net::TransportAddr>(address)) {
      // The client keeps its own duplicate, because the address passed in may belong to a search
      // result that the next search() destroys. The duplicate is made before the previous one is
      // released.
      objSerial* copy = address->_duplicate(address->getClass(), address->getClass(), 0);
      if (m_transportAddr) m_transportAddr->destroy();
      m_transportAddr = static_cast<net::TransportAddr*>(copy);
      m_platformData->_setTransportAddress(address);
    }
    if (m_gameData) m_platformData->_writeSessionData(m_gameData);
  }
  // A client is created before its transport starts, so that its state and listeners are in place
  // when the first net events come in.
  if (!m_host && !create()) return false;
  return _netStartTransport(address);
}

// Results of the previous search are destroyed first, even when the call then returns false for
// want of search data or platform data. Pointers obtained from getSearchResults() are invalid from
// here on.
bool Session::search() {
  SearchResult* r = nullptr;
  while (m_searchResults.removeHead(&r)) r->destroy();
  if (m_searchData && m_platformData) return m_platformData->_search(m_searchData);
  return false;
}

void Session::cancelSearch() {
  if (m_platformData) m_platformData->_cancelSearch();
}

// Appends to the list without clearing it. The session still owns the results, so the caller must
// not destroy them.
bool Session::getSearchResults(SearchResultList& out) {
  for (SearchResult* r : m_searchResults) out.append(r);
  return true;
}

bool Session::selectSearchResult(const SearchResult* result) {
  if (!result) return false;
  // The values of the found session go through the platform hooks first, so they are known there
  // before the client's create() runs.
  if (m_platformData && result->data) m_platformData->_writeSessionData(result->data);
  return setTransportAddress(result->address);
}

// Takes the head of the existing result list and does not search by itself; with an empty list it
// returns false.
bool Session::quickGame() {
  SearchResult* first = nullptr;
  for (SearchResult* r : m_searchResults) {
    first = r;
    break;
  }
  return first ? selectSearchResult(first) : false;
}

// A null user means any local player at all, which is how leave() asks whether this device still
// takes part.
bool Session::_hasLocalPlayer(const User* user) const {
  for (objNode* c = getChildren(); c; c = c->getNext()) {
    if (hxIsA<PlayerLocal>(c) && (!user || static_cast<PlayerLocal*>(c)->getUser() == user)) return true;
  }
  return false;
}

// The host decides at once and announces the join; a client can only ask, so its true means that
// the request was handed over, not that the player is in. A user who already has a player here
// gets true and no second event. A null user joins without profile id or name.
bool Session::join(const User* user) {
  if (user && _hasLocalPlayer(user)) return true;
  Profile* profile = user ? user->getProfile() : nullptr;
  if (m_host) {
    // Both kinds of slot count against one total: with the default maximum of 4, two public and
    // two private players make 4 >= 4 and the join is refused. The full event is dispatched
    // locally and not sent.
    if (m_publicPlayers + m_privatePlayers >= getMaxPlayers()) {
      NetEvent_SessionIsFull full;
      _dispatchEvent(&full);
      return false;
    }
    NetEvent_SessionPlayerJoin ev;
    ev.playerId = (signed char)m_nextPlayerId++;
    if (profile) {
      ev.uid = profile->getUId();
      profile->getProfileName(&ev.name);
    }
    // Private slots are filled first. With the default limit of 2, a join is private while 0 or 1
    // are taken and public once m_privatePlayers is 2.
    ev.join_private = m_privatePlayers < getMaxPrivatePlayers();
    // join() itself neither creates a player nor raises the counters; that is left to the
    // listeners of this event. The same event then goes out to the peers.
    _dispatchEvent(&ev);
    _sendEvent(nullptr, &ev);
    return true;
  }
  NetEvent_SessionJoinRequest request;
  if (profile) {
    request.uid = profile->getUId();
    profile->getProfileName(&request.name);
  }
  request.invited = m_invited;
  _sendEvent(nullptr, &request);
  return true;
}

// Removes the players of one user, or with null every local player. When no local player remains
// the state becomes STATE_ENDING, and _postUpdate() finishes the session later, which leaves time
// for the leave events to go out.
bool Session::leave(const User* user) {
  if (!_hasLocalPlayer(nullptr)) {
    m_state = STATE_ENDING;
    return true;
  }
  // Collect first: each leave destroys its player.
  signed char ids[256];
  ProfileUId uids[256];
  int n = 0;
  for (objNode* c = getChildren(); c && n < 256; c = c->getNext()) {
    if (!hxIsA<PlayerLocal>(c)) continue;
    PlayerLocal* p = static_cast<PlayerLocal*>(c);
    if (user && p->getUser() != user) continue;
    // Id and profile id are copied by value, since the player pointer is dead once its leave event
    // has been handled.
    ids[n] = p->getId();
    uids[n] = p->getUId();
    ++n;
  }
  for (int i = 0; i < n; ++i) {
    NetEvent_SessionPlayerLeave ev;
    ev.playerId = ids[i];
    ev.uid = uids[i];
    ev.error = false;
    _dispatchEvent(&ev);
    _sendEvent(nullptr, &ev);
  }
  // Asked again after the dispatches: if another user of this device is still playing, the session
  // carries on.
  if (!_hasLocalPlayer(nullptr)) m_state = STATE_ENDING;
  return true;
}

// Unlike _hasLocalPlayer(), a null user is no wildcard here; it matches only a player that was
// created without a user.
static PlayerLocal* localPlayerOf(const Session* s, const User* user) {
  for (objNode* c = s->getChildren(); c; c = c->getNext()) {
    if (hxIsA<PlayerLocal>(c) && static_cast<PlayerLocal*>(c)->getUser() == user) return static_cast<PlayerLocal*>(c);
  }
  return nullptr;
}

// The host applies the change to itself by dispatching; a client only sends the event and leaves
// its own player untouched here. A user without a player is not an error and gives true.
bool Session::ready(const User* user, bool flag) {
  PlayerLocal* p = localPlayerOf(this, user);
  if (!p) return true;
  NetEvent_SessionPlayerReady ev;
  ev.uid = p->getUId();
  ev.ready = flag;
  if (m_host) _dispatchEvent(&ev);
  _sendEvent(nullptr, &ev);
  return true;
}

bool Session::readyToggle(const User* user) {
  PlayerLocal* p = localPlayerOf(this, user);
  if (!p) return true;
  const unsigned int s = p->getState();
  // Playing counts as ready, so toggling a playing user asks for not ready, just as for a ready
  // one.
  return ready(user, s != Player::STATE_READY && s != Player::STATE_PLAYING);
}

bool Session::readyAll(bool flag) {
  // The ids are gathered before the first dispatch, so that handlers may change the child list
  // without disturbing the walk. At most 256 players are taken, the size of the array.
  ProfileUId uids[256];
  int n = 0;
  for (objNode* c = getChildren(); c && n < 256; c = c->getNext()) {
    if (hxIsA<PlayerLocal>(c)) uids[n++] = static_cast<PlayerLocal*>(c)->getUId();
  }
  for (int i = 0; i < n; ++i) {
    NetEvent_SessionPlayerReady ev;
    ev.uid = uids[i];
    ev.ready = flag;
    if (m_host) _dispatchEvent(&ev);
    _sendEvent(nullptr, &ev);
  }
  return true;
}

// Only records the request. On a host, the next update() checks the players and either starts the
// game or drops the request, so the caller has to call again after a refusal.
bool Session::start() {
  m_state = STATE_START_REQUESTED;
  return true;
}

// Ending is the host's decision; on a client the call does nothing and still returns true.
bool Session::end() {
  if (!m_host) return true;
  NetEvent_SessionEnd ev;
  _dispatchEvent(&ev);
  _sendEvent(nullptr, &ev);
  return true;
}

// One frame: platform hooks first, then the network, and last the pending start request, so that
// ready changes received in this frame already count towards it.
bool Session::update(float dt) {
  if (m_platformData) {
    // _refresh() only sets the flag, so several requests within a frame lead to one hook call.
    // Without platform data the flag simply stays set.
    if (m_refreshRequested) {
      m_platformData->_refresh(m_gameData);
      m_refreshRequested = false;
    }
    m_platformData->_update();
  }
  if (m_transport) {
    // Game objects are synchronised only in frames where _updateNetTime() returns true, not on
    // each update.
    if (_updateNetTime(dt)) _syncGameObjects();
    const int code = m_transport->update(&m_connections, dt);
    if (code != net::NE_NONE) _netError(code);
    _updateConnections(dt);
    _processIncomingMessages();
  }
  if (m_host && m_state == STATE_START_REQUESTED) {
    int counted = 0, readyCount = 0;
    for (objNode* c = getChildren(); c; c = c->getNext()) {
      if (!hxIsA<Player>(c)) continue;
      const unsigned int s = static_cast<Player*>(c)->getState();
      // Players that are gone neither count nor block the start.
      if (s == Player::STATE_GONE) continue;
      ++counted;
      if (s == Player::STATE_READY || s == Player::STATE_PLAYING) ++readyCount;
    }
    // All counted players must be ready and there must be enough of them. With one present, one
    // ready and one playing player, counted is 3 and readyCount 2, so the request falls back to
    // STATE_CREATED. An empty session has 0 and 0 and fails on the minimum of 1.
    if (readyCount < counted || readyCount < getMinPlayers()) {
      m_state = STATE_CREATED;
    } else {
      // The state is not changed here. If no handler of this event moves it on from
      // STATE_START_REQUESTED, the next update() sends the start again.
      NetEvent_SessionStart ev;
      _dispatchEvent(&ev);
      _sendEvent(nullptr, &ev);
    }
  }
  return true;
}

// Finishes a session that leave() has put into STATE_ENDING. A host waits until its last
// connection is gone; a client waits until its transport has nothing left to send, since its leave
// event would otherwise be lost with the transport.
bool Session::_postUpdate() {
  if (m_state != STATE_ENDING) return true;
  if (m_host) {
    if (m_connections.isEmpty()) terminateObject();
  } else if (!m_transport || !m_transport->hasOutgoing()) {
    terminateObject();
  }
  return true;
}

bool Session::terminateObject() {
  if (m_platformData) m_platformData->_destroy();
  SearchResult* r = nullptr;
  while (m_searchResults.removeHead(&r)) r->destroy();
  net::Connection* c = nullptr;
  // The list is emptied before the transport is destroyed, so no connection pointer stays behind
  // in it.
  while (m_connections.removeHead(&c)) {}
  if (m_transport) m_transport->destroy();
  m_transport = nullptr;
  // Leaving STATE_ENDING also keeps _postUpdate() from terminating the session a second time.
  m_state = STATE_TERMINATED;
  _netError(net::NE_SESSION_TERMINATED);
  return true;
}

bool Session::reset() {
  if (m_platformData) m_platformData->_destroy();
  return true;
}

// Only the host creates player data; a client accepts the player as it is. On the host, null from
// createPlayerData() counts as failure.
bool Session::_addPlayerToGame(Player* player) {
  if (!m_host) return true;
  if (!createPlayerData(player)) {
    TW_LOG_ERROR("Failed to create player data.\f");
    return false;
  }
  return true;
}

Player* Session::getPlayer(signed char id) const {
  for (objNode* c = getChildren(); c; c = c->getNext()) {
    if (hxIsA<Player>(c) && static_cast<Player*>(c)->getId() == id) return static_cast<Player*>(c);
  }
  return nullptr;
}

Player* Session::_findPlayer(const ProfileUId& uid) const {
  for (objNode* c = getChildren(); c; c = c->getNext()) {
    if (hxIsA<Player>(c) && static_cast<Player*>(c)->getUId() == uid) return static_cast<Player*>(c);
  }
  return nullptr;
}

bool Session::_isLocalPlayer(User* user, const ProfileUId& uid) const {
  const Profile* profile = user ? user->getProfile() : nullptr;
  return profile && profile->getUId() == uid;
}

// Climbs to the topmost parent, as the users live above the session in the tree. Each _find() call
// gets the previous hit and goes on from there until a profile id matches or null ends the search.
User* Session::_findLocalUser(const ProfileUId& uid) const {
  const objNode* root = this;
  while (root->getParent()) root = root->getParent();
  for (objNode* n = root->_find(&User::s_typeInfo, root, nullptr); n;) {
    User* user = static_cast<User*>(n);
    if (_isLocalPlayer(user, uid)) return user;
    n = root->_find(&User::s_typeInfo, root, n);
  }
  return nullptr;
}

// ---------------------------------------------------------------------------
// Data

bool Session::setGameData(objTree* tree, bool continuing) {
  if (!tree) return false;
  destroyGameData();
  m_gameData = tree;
  if (!_addChild(tree, nullptr)) {
    tree->destroy();
    m_gameData = nullptr;
    return false;
  }
  if (!_buildObjTable(tree)) {
    tree->destroy();
    m_gameData = nullptr;
    return false;
  }
  addNamedRoot(kGameDataRoot, tree);
  _setContinuing(continuing);
  if (m_platformData) m_platformData->_writeSessionData(tree);
  return true;
}

// Unlike setGameData(), this refuses to replace existing game data, and it does not touch the
// continuing flag. The class must produce an objTree; any other object is destroyed again.
bool Session::createGameData(const Class* cls) {
  if (m_gameData || !cls) return false;
  Base* b = cls->allocate();
  if (!b) return false;
  if (!hxIsA<objTree>(b)) {
    b->destroy();
    return false;
  }
  objTree* tree = static_cast<objTree*>(b);
  m_gameData = tree;
  if (!_addChild(tree, nullptr) || !_buildObjTable(tree)) {
    tree->destroy();
    m_gameData = nullptr;
    return false;
  }
  addNamedRoot(kGameDataRoot, tree);
  if (m_platformData) m_platformData->_writeSessionData(tree);
  return true;
}

void Session::destroyGameData() {
  if (!m_gameData) return;
  // The named root is removed while the tree still exists, so that the name never leads to a
  // destroyed object.
  removeNamedRoot(kGameDataRoot, m_gameData);
  m_gameData->destroy();
  m_gameData = nullptr;
}

// The old search data goes first in every case, so a null class clears it although the call
// returns false.
bool Session::createSearchData(const Class* cls) {
  if (m_searchData) m_searchData->destroy();
  m_searchData = nullptr;
  if (!cls) return false;
  Base* b = cls->allocate();
  if (!b) return false;
  if (!hxIsA<SearchData>(b)) {
    b->destroy();
    return false;
  }
  SearchData* data = static_cast<SearchData*>(b);
  if (!_addChild(data, nullptr)) {
    data->destroy();
    return false;
  }
  m_searchData = data;
  if (m_platformData) m_platformData->_writeSessionData(data);
  return true;
}

bool Session::setGameValueData(const char* name, const Value* value) {
  return m_gameData ? _setSessionValue(m_gameData, name, value) : false;
}
bool Session::setSearchValueData(const char* name, const Value* value) {
  return m_searchData ? _setSessionValue(m_searchData, name, value) : false;
}

// The value is looked up by name in the object's class, stored, and only then reported. The hook
// receives the object and the class value, not the new value, so it has to find it already stored.
bool Session::_setSessionValue(objSerial* object, const char* name, const Value* value) {
  const ClassValue* cv = (object && name) ? object->getClass()->getValue(name) : nullptr;
  if (!cv) {
    TW_LOG_ERROR("%s: Value not found.\f", name ? name : "");
    return false;
  }
  if (!_setValueData(object, cv, value)) return false;
  if (m_platformData) m_platformData->_writeSessionValue(object, cv);
  return true;
}

bool Session::_setPlayerValue(PlayerLocal* player, objSerial* object, const char* name, const Value* value) {
  const ClassValue* cv = (object && name) ? object->getClass()->getValue(name) : nullptr;
  if (!cv) {
    TW_LOG_ERROR("%s: Value not found.\f", name ? name : "");
    return false;
  }
  if (!_setValueData(object, cv, value)) return false;
  // Without a player or user there is no index to report under; the value is set all the same and
  // the result is true.
  if (m_platformData && player && player->getUser())
    m_platformData->_writePlayerValue(player->getUser()->getIndex(), object, cv);
  return true;
}

bool Session::_setValueData(objSerial* object, const ClassValue* cv, const Value* value) {
  if (!value) return false;
  const char* name = cv->getName();
  bool ok;
  // A custom value that carries no converter of its own is taken as text. It is parsed by the
  // converter of the target value into a temporary, which is then set. Anything else must have a
  // type compatible with the target and is set directly.
  if (value->getType() == VAL_CUSTOM && !value->type.getConverter()) {
    // Text for the class value's converter.
    const CustomValueType* cvt = cv->getConverter();
    if (cv->getValueType() != VAL_CUSTOM || !cvt) {
      TW_LOG_ERROR("%s: Value types are not compatable.\f", name);
      return false;
    }
    void* tmp = cvt->alloc(MEM_TEMP);
    if (!tmp || !cvt->read(tmp, reinterpret_cast<const unsigned char*>(value->data.data.str))) {
      // A failed read still leaves the temporary to free; after a failed allocation there is none.
      if (tmp) cvt->free(MEM_TEMP, tmp);
      TW_LOG_ERROR("%s: Value types are not compatable.\f", name);
      return false;
    }
    u_ValueData d;
    d.word = 0;
    d.p = tmp;
    ok = cv->set(object, d);
    cvt->free(MEM_TEMP, tmp);
  } else {
    if (!ValueType::compatableTypes(&value->type, &cv->getType())) {
      TW_LOG_ERROR("%s: Value types are not compatable.\f", name);
      return false;
    }
    ok = cv->set(object, value);
  }
  if (!ok) {
    TW_LOG_ERROR("%s: Failed to set value.\f", name);
    return false;
  }
  return true;
}

void Session::_updateSessionValue(const objSerial* object, const ClassValue* cv) const {
  if (m_platformData) m_platformData->_writeSessionValue(object, cv);
}
void Session::_updatePlayerValue(PlayerLocal*, const objSerial* object, const ClassValue* cv) const {
  if (m_platformData) m_platformData->_writeSessionValue(object, cv);
}
void Session::_writePlayerData(int index, const objSerial* object) {
  if (m_platformData) m_platformData->_writePlayerData(index, object);
}

void Session::PlatformData::_writeSessionData(const objSerial* object) {
  if (!object) return;
  const Class* cls = object->getClass();
  const ValueTableEntry* table = cls->getValueTable();
  // A class without a value table has nothing to report, hence the null test in the loop
  // condition.
  for (int i = 0; table && i < cls->getValueCount(); ++i) _writeSessionValue(object, table[i].value);
}

void Session::PlatformData::_writePlayerData(int index, const objSerial* object) {
  if (!object) return;
  const Class* cls = object->getClass();
  const ValueTableEntry* table = cls->getValueTable();
  for (int i = 0; table && i < cls->getValueCount(); ++i) _writePlayerValue(index, object, table[i].value);
}
