// The engine session: the object table, game creation and continuation, player
// data, the game step of each frame and the local side of replication.
#include "engine/game/enSession.h"

#include <cstring>
#include <new>

#include "engine/game/GameData.h"
#include "engine/game/GameObject.h"
#include "engine/game/enGame.h"
#include "platform/log/logServer.h"
#include "platform/memory/MemoryManager.h"
#include "platform/net/NetMessage.h"
#include "platform/profile/Profile.h"
#include "platform/reflect/Value.h"
#include "platform/state/State.h"
#include "platform/user/User.h"

using namespace net;

HX_CLASS_IMPL(Event_CreateGameSuccess, Event) {}
HX_CLASS_IMPL(Event_CreateGameFailure, Event) {}

// name                    what
HX_CLASS_IMPL_EX(enSession, "enSession", nullptr, &Session::s_typeInfo, HX_ALLOC, 0) {
  REG_CHILD_FILTER("enGame",   CHILD_FILTER_ALLOW);
  REG_CHILD_FILTER("GameData", CHILD_FILTER_ALLOW);
  // m_game follows the child list: it is filled when a game becomes a child and cleared when that
  // child leaves, which is why later code tests it again after calls that may change the children.
  REG_CHILD_MAP(nullptr, m_game);
  REG_CHILD_MAP_SET(nullptr, m_gameDataChild, &enSession::_setGameData);
  REG_EVENT_FUNC("SetPaused", StateEvent, &enSession::SetPaused);
}

namespace {
const char* const kGameDataRoot = "GameData";

inline bool isGameObjectNode(const objNode* n) { return hxIsA<GameObject>(n); }

// Depth-first pre-order over the game objects of a subtree (the root included
// when it is one); descends only through game objects.
template <class F>
bool forEachGameObject(objNode* root, F&& fn) {
  // A root that is no game object counts as success and its subtree is skipped; false comes only
  // from the callback and ends the whole walk. The callback must not unlink the node it is given,
  // because getNext is read from that node afterwards.
  if (!isGameObjectNode(root)) return true;
  if (!fn(static_cast<GameObject*>(root))) return false;
  for (objNode* c = root->getChildren(); c; c = c->getNext())
    if (!forEachGameObject(c, fn)) return false;
  return true;
}

// Gives 0 for a node that is not a game object. In a hierarchy message a parent id of 0 makes the
// receiver attach the object to its session.
inline unsigned short idOf(const objNode* n) {
  return isGameObjectNode(n) ? static_cast<const GameObject*>(n)->getObjectId() : 0;
}
}  // namespace

enSession::enSession()
    : m_gameDataChild(nullptr),
      m_game(nullptr),
      m_paused(false),
      m_updateReceived(false),
      m_objects(nullptr),
      m_freeIds(nullptr),
      m_searchHint(0) {
  // Either allocation may fail and leave a null pointer, so the table methods test these pointers
  // before using them.
  m_objects = static_cast<GameObject**>(MemoryManager::Alloc(MEM_OBJECT, sizeof(GameObject*) * kCapacity));
  m_freeIds = static_cast<unsigned int*>(MemoryManager::Alloc(MEM_OBJECT, sizeof(unsigned int) * kFreeWords));
  if (m_objects) memset(m_objects, 0, sizeof(GameObject*) * kCapacity);
  if (m_freeIds) {
    // A set bit marks a free id and a clear bit one in use. Id n lives in word n / 32 at bit n %
    // 32, so id 70 is bit 6 of word 2.
    for (unsigned i = 0; i < kFreeWords; ++i) m_freeIds[i] = 0xFFFFFFFFu;
    m_freeIds[0] &= ~1u;  // id 0 means no id
  }
}

// Frees the two tables but none of the objects in them; destroying the objects is the work of
// destroy, which has to run first.
enSession::~enSession() {
  _stopLoadListening();
  MemoryManager::Free(MEM_OBJECT, m_objects);
  MemoryManager::Free(MEM_OBJECT, m_freeIds);
  m_objects = nullptr;
  m_freeIds = nullptr;
}

void enSession::destroy() {
  _stopLoadListening();
  if (m_game) m_game->destroy();
  m_game = nullptr;
  destroyGameData();
  // Whatever is left (objects created by id and never attached, or attached elsewhere).
  if (m_objects) {
    for (unsigned id = 1; id < kCapacity; ++id) {
      GameObject* o = m_objects[id];
      if (!o) continue;
      // The slot, the id and the session link are cleared before the object is destroyed. If its
      // destruction leads back into removeFromObjTable, that finds id 0, releases nothing twice
      // and sends no destroy message.
      m_objects[id] = nullptr;
      _releaseId(static_cast<unsigned short>(id));
      o->_setObjectId(0);
      o->_setSession(nullptr);
      o->destroy();
    }
  }
  Session::destroy();
}

// ---------------------------------------------------------------------------
// Frame

bool enSession::execute(float dt) {
  if (!update(dt)) return false;
  if (objTree* data = m_gameData) {
    for (objNode* c = getChildren(); c; c = c->getNext()) {
      if (!hxIsA<PlayerLocal>(c)) continue;
      PlayerLocal* p = static_cast<PlayerLocal*>(c);
      // Player data may not exist yet, for instance before createPlayerData has run for this
      // player; such a player is passed over in this frame.
      PlayerData* pd = _getPlayerData(p->getId());
      if (!pd) continue;
      Value v;
      v.type = ValueType(VAL_BOOL, 1);
      v.data.data.b = _isHeadsetConnected(p);
      _setPlayerValue(p, pd, "HeadsetConnected", &v);
      v.data.data.b = _isTalking(p);
      _setPlayerValue(p, pd, "IsTalking", &v);
    }
    (void)data;
  }
  if (m_state != STATE_IN_GAME) return _postUpdate();
  if (!m_game) return true;
  // The pause flag stops time only on the host. A client ignores its own flag and depends on the
  // updates it receives.
  const float chosen = (m_host && m_paused) ? 0.0f : dt;
  float time = 0.0f;
  // A host that is not lagging passes on the frame time in every frame. Otherwise time moves only
  // in a frame that follows a received update, and the flag is used up, so several updates
  // arriving between two frames still give one step. With none received the game is still updated,
  // but with time 0.
  if (m_host && !m_lagging) {
    time = chosen;
  } else if (m_updateReceived) {
    m_updateReceived = false;
    time = chosen;
  }
  if (!_stepGame(time)) return false;
  return _postUpdate();
}

bool enSession::_stepGame(float time) {
  enGame* game = m_game;
  return game->update(DeltaTime(time, 1.0f));
}

// An event without a "Paused" value leaves the flag as it was and is reported as not handled.
e_evResult enSession::SetPaused(const StateEvent* event) {
  bool paused = false;
  if (!event || !event->getBool("Paused", paused)) return EV_RESULT_NONE;
  m_paused = paused;
  return EV_RESULT_HANDLED;
}

// ---------------------------------------------------------------------------
// Object table

unsigned short enSession::_takeFreeId() {
  if (!m_freeIds) return 0;
  unsigned word = m_searchHint / 32;
  for (unsigned n = 0; n < kUsedWords; ++n, ++word) {
    if (word >= kUsedWords) word = 0;
    const unsigned int bits = m_freeIds[word];
    if (!bits) continue;
    const unsigned bit = static_cast<unsigned>(__builtin_ctz(bits));
    m_freeIds[word] = bits & ~(1u << bit);
    m_searchHint = word * 32;
    return static_cast<unsigned short>(word * 32 + bit);
  }
  return 0;
}

// The hint stays where it is, so an id released in an earlier word is not handed out again until
// the search wraps round to it.
void enSession::_releaseId(unsigned short id) {
  if (!id || !m_freeIds) return;
  m_freeIds[id / 32] |= 1u << (id % 32);
}

// Gives the object an id and a slot, keeping an id it already carries if that slot is empty.
// Adding the same object twice changes nothing. On a host with a transport the new object is also
// announced.
void enSession::addToObjTable(GameObject* object) {
  if (!object || !m_objects || !m_freeIds) return;
  unsigned short id = object->getObjectId();
  if (id != 0) {
    GameObject* held = m_objects[id];
    if (held == object) return;
    if (held) {
      // Two objects claiming one id (a damaged save, a bad message): keep the
      // first and give the newcomer an id of its own.
      TW_LOG_ERROR(
          "^RObject id ^Y%u^^ of type[ ^Y%s^^ ] is already in use; assigning a new id.^^\f",
          unsigned(id), object->getClass()->getScopedName());
      id = 0;
    } else {
      // An id that came with the object is marked as used, or _takeFreeId could later hand the
      // same one to another object.
      m_freeIds[id / 32] &= ~(1u << (id % 32));
    }
  }
  if (id == 0) id = _takeFreeId();
  object->_setObjectId(id);
  object->_setSession(this);
  if (!id) return;  // every id in use
  m_objects[id] = object;
  // The create message goes out before the sync message, because the sync names the object by an
  // id the receiver first has to know.
  if (m_host && m_transport) {
    Msg_ObjCreate create{id, const_cast<char*>(object->getClass()->getScopedName()),
                         const_cast<char*>(object->getName())};
    sendMessage(nullptr, Protocol::msgObjCreate(nullptr, &create));
    Msg_ObjSync sync{id, object};
    sendMessage(nullptr, Protocol::msgObjSync(nullptr, &sync, this));
  }
}

void enSession::removeFromObjTable(GameObject* object) {
  if (!object || !m_objects) return;
  const unsigned short id = object->getObjectId();
  // The slot is compared with the object itself, so an object that merely carries the same number
  // cannot push out the real holder.
  if (id && m_objects[id] == object) {
    if (m_host && m_transport) {
      Msg_ObjDestroy d{id};
      sendMessage(nullptr, Protocol::msgObjDestroy(nullptr, &d));
    }
    m_objects[id] = nullptr;
    _releaseId(id);
  }
  object->_setObjectId(0);
}

bool enSession::objectExists(unsigned short id) const {
  if (!m_freeIds) return false;
  return (m_freeIds[id / 32] & (1u << (id % 32))) == 0;
}

Object* enSession::getObject(unsigned short id) { return m_objects ? m_objects[id] : nullptr; }
const Object* enSession::getObject(unsigned short id) const { return m_objects ? m_objects[id] : nullptr; }

unsigned short enSession::getObjectId(Object* object) { return idOf(static_cast<objNode*>(object)); }

bool enSession::_buildObjTable(objTree* tree) {
  forEachGameObject(tree, [this](GameObject* o) {
    addToObjTable(o);
    return true;
  });
  // The hierarchy is sent in a second pass, when the first has given out the ids and sent the
  // create messages that these parent and sibling ids refer to. Objects left without an id are
  // passed over.
  if (m_host && m_transport) {
    forEachGameObject(tree, [this](GameObject* o) {
      if (!o->getObjectId()) return true;
      Msg_ObjHier h{o->getObjectId(), idOf(o->getParent()), idOf(o->getPrev())};
      sendMessage(nullptr, Protocol::msgObjHier(nullptr, &h));
      return true;
    });
  }
  return true;
}

// Builds an object and enters it in the table, but gives it no parent; the caller or a later
// hierarchy message attaches it. An objectId of 0 asks for a free id, while another value is kept
// unless its slot is taken. Returns null for a missing or unsuitable class.
GameObject* enSession::CreateGameObject(const Class* cls, const char* name, const char* style, signed char ownerId,
                                        unsigned short objectId) {
  if (!cls || !cls->isA(&GameObject::s_typeInfo)) {
    TW_LOG_ERROR("^RNot a game object class: ^Y%s^^^^\f",
                          cls ? cls->getScopedName() : "(none)");
    return nullptr;
  }
  Base* b = cls->allocate();
  if (!b) {
    TW_LOG_ERROR("^RClass ^Y%s^^ cannot be created.^^\f", cls->getScopedName());
    return nullptr;
  }
  GameObject* o = static_cast<GameObject*>(b);
  // Name, style and owner are set before addToObjTable, since on a host that call already sends
  // the object's name and state.
  if (name && *name) o->_setName(name);
  if (style && *style) o->setStyle(style);
  o->_setObjectId(objectId);
  o->_setSession(this);
  o->__setOwnerId(ownerId);
  addToObjTable(o);
  return o;
}

// Only announces a move; the tree itself is not changed here. A null parent or sibling is sent as
// id 0.
void enSession::ReparentGameObject(GameObject* child, GameObject* parent, GameObject* after) {
  if (!m_host || !m_transport || !child || !child->getObjectId()) return;
  Msg_ObjHier h{child->getObjectId(), parent ? parent->getObjectId() : (unsigned short)0,
                after ? after->getObjectId() : (unsigned short)0};
  sendMessage(nullptr, Protocol::msgObjHier(nullptr, &h));
}

void enSession::_sendObjectEvent(GameObject* object, Event* event) {
  if (!m_host || !m_transport || !object) return;
  Msg_ObjEvent e{object->getObjectId(), event};
  sendMessage(nullptr, Protocol::msgObjEvent(nullptr, &e));
}

// ---------------------------------------------------------------------------
// Game data and player data

GameData* enSession::_getGameData() const {
  // The game data is held as a plain tree, so its type is checked on each call. When it is not a
  // GameData the getters below fall back to fixed defaults: 2 public and 2 private players, hence
  // 4 in all, and at least 1.
  return hxIsA<GameData>(m_gameData) ? static_cast<GameData*>(m_gameData) : nullptr;
}

void enSession::_setGameData(GameData* data) {
  if (data) {
    if (!m_host) addNamedRoot(kGameDataRoot, data);
    return;
  }
  // The child left: forget it unless another tree is the game data now.
  if (m_gameData && m_gameData->getParent() != this) m_gameData = nullptr;
}

bool enSession::isContinuing() const {
  const GameData* d = _getGameData();
  return d ? d->isContinuing() : false;
}
int enSession::getMaxPublicPlayers() const {
  const GameData* d = _getGameData();
  return d ? d->m_maxPublicPlayers : 2;
}
int enSession::getMaxPrivatePlayers() const {
  const GameData* d = _getGameData();
  return d ? d->m_maxPrivatePlayers : 2;
}
int enSession::getMinPlayers() const {
  const GameData* d = _getGameData();
  return d ? d->m_minPlayers : 1;
}
bool enSession::allowJoinInProgress() const {
  const GameData* d = _getGameData();
  return d ? d->m_allowJoinInProgress : false;
}
int enSession::getMaxPlayers() const {
  const GameData* d = _getGameData();
  return d ? d->m_maxPublicPlayers + d->m_maxPrivatePlayers : 4;
}

void enSession::_setContinuing(bool continuing) {
  if (GameData* d = _getGameData()) d->setContinuing(continuing);
}

// Matches on the owner id and looks only at direct children of the game data, which is where
// createPlayerData puts them.
PlayerData* enSession::_getPlayerData(signed char id) const {
  const GameData* d = _getGameData();
  if (!d) return nullptr;
  for (objNode* c = d->getChildren(); c; c = c->getNext())
    if (hxIsA<PlayerData>(c) && static_cast<PlayerData*>(c)->getOwnerId() == id) return static_cast<PlayerData*>(c);
  return nullptr;
}

// Can be called again for the same player: data that already exists for the id is returned and no
// second object is made.
objSerial* enSession::createPlayerData(const Player* player) {
  GameData* data = _getGameData();
  if (!data || !m_platformData || !player) return nullptr;
  if (PlayerData* existing = _getPlayerData(player->getId())) return existing;
  const Class* cls = data->getPlayerDataClass();
  // Without a player data class the game data itself is returned, so a result that is not null
  // need not be a PlayerData.
  if (!cls) return data;
  GameObject* o = CreateGameObject(cls, nullptr, nullptr, player->getId(), 0);
  if (!o) return nullptr;
  // CreateGameObject only makes sure of a GameObject, so the narrower type is checked here. Until
  // addChild succeeds this method owns the object and must destroy it on failure.
  if (!hxIsA<PlayerData>(o)) {
    o->destroy();
    return nullptr;
  }
  if (!data->addChild(o, nullptr)) {
    o->destroy();
    return nullptr;
  }
  // Only local players take this step; one without a user is written under index 0.
  if (hxIsA<PlayerLocal>(player)) {
    const User* user = static_cast<const PlayerLocal*>(player)->getUser();
    _writePlayerData(user ? user->getIndex() : 0, o);
  }
  return o;
}

bool enSession::_addPlayerToGame(Player* player) {
  if (!Session::_addPlayerToGame(player)) return false;
  if (m_host && !hxIsA<PlayerRemote>(player)) {
    Value ping;
    ping.type = ValueType(VAL_INT32, 1);
    ping.data.data.i32 = 0;
    setPlayerValueData(player->getId(), "Ping", &ping);
  }
  // With no game yet the player is still accepted; _finishCreateGame hands the players already in
  // the session to the game once it exists.
  if (m_game) return m_game->addPlayer(player);
  return true;
}

// The player's data is found by the player's id, so it is destroyed before the base class lets the
// player go.
void enSession::_removePlayerFromGame(Player* player) {
  if (m_host && player)
    if (PlayerData* pd = _getPlayerData(player->getId())) pd->destroy();
  Session::_removePlayerFromGame(player);
}

bool enSession::setPlayerValueData(signed char id, const char* name, const Value* value) {
  PlayerData* pd = _getPlayerData(id);
  if (!pd || !value) return false;
  // The player may be remote or absent; the value is then still set on the data, with null passed
  // for the local player.
  Player* p = getPlayer(id);
  return _setPlayerValue(hxIsA<PlayerLocal>(p) ? static_cast<PlayerLocal*>(p) : nullptr, pd, name, value);
}

// ---------------------------------------------------------------------------
// Creating, continuing and destroying the game

bool enSession::createGame(HX_FILE_REF file) {
  if (_createGame(file, nullptr, false)) return true;
  const char* name = File::getFilename(file);
  TW_LOG_ERROR("^RFailed to create game from file: ^Y%s^^^^\f", name ? name : "");
  return false;
}

bool enSession::continueGame(const User* user) {
  if (_createGame(kNoFile, user, true)) return true;
  TW_LOG_ERROR("^RFailed to continue game.^^\f");
  return false;
}

// Takes one of two paths. Continuing with a user only starts a read of the saved game: true then
// means the read has begun, and the outcome comes later through _onLoadgameSuccess or
// _onLoadgameError. Loading from a file finishes before the call returns.
bool enSession::_createGame(HX_FILE_REF file, const User* user, bool continuing) {
  if (!m_host) return true;  // a client's objects arrive from the host
  if (user && continuing) {
    Profile* profile = user->getProfile();
    if (!profile) return false;
    // An earlier load still being listened to is dropped first, and both listeners are in place
    // before the read starts, so its answer cannot be missed.
    _stopLoadListening();
    profile->addUniqueListener<&enSession::_onLoadgameSuccess>(this);
    profile->addUniqueListener<&enSession::_onLoadgameError>(this);
    m_loadProfile = profile;
    if (profile->savegameRead()) return true;
    _stopLoadListening();
    return false;
  }
  if (!File::valid(file)) return false;
  objSerial* loaded = objSerial::_load(file, &enGame::s_typeInfo);
  if (!loaded) return false;
  if (!hxIsA<enGame>(loaded)) {
    loaded->destroy();
    return false;
  }
  return _finishCreateGame(static_cast<enGame*>(loaded), user, false);
}

// Does nothing when no load is being listened to, so the destructor, destroy and both load answers
// can call it without a test.
void enSession::_stopLoadListening() {
  Profile* p = m_loadProfile.get();  // weak: null once the profile is gone
  m_loadProfile = nullptr;
  if (!p) return;
  p->removeListener<&enSession::_onLoadgameSuccess>(this);
  p->removeListener<&enSession::_onLoadgameError>(this);
}

// Shared end of both ways to get a game. The order matters: the game joins the session, its
// objects get ids, saved objects are restored, the game is initialized, and only then are its
// objects synchronized and the players added.
bool enSession::_finishCreateGame(enGame* game, const User* user, bool restored) {
  if (!game) return false;
  if (m_game && m_game != game) destroyGame();
  if (!_addChild(game, nullptr)) {
    game->destroy();
    return false;
  }
  if (!_buildObjTable(game)) return false;
  if (restored) {
    // The walk stops at the first object whose _restore fails. Parents are restored before their
    // children.
    const bool ok = forEachGameObject(game, [](GameObject* o) { return o->_restore(); });
    if (!ok) return false;
  }
  if (!game->initialize()) {
    game->destroy();
    if (m_game == game) m_game = nullptr;
    return false;
  }
  _syncGameObjects();
  for (objNode* c = getChildren(); c;) {
    // The next child is read first, because adding a player to the game may change the session's
    // child list.
    objNode* next = c->getNext();
    if (hxIsA<Player>(c) && m_game) m_game->addPlayer(static_cast<Player*>(c));
    c = next;
  }
  // A saved game may have been stored while paused; it resumes at once only for a host that is
  // offline and has a user.
  if (restored && m_host && user && !m_online && m_game) m_game->setPaused(false);
  return true;
}

// Reports the real outcome of continueGame, whose own return value says only that the read was
// started. Listening ends first, so a new load begun by a receiver of the events below is not
// cancelled here.
e_evResult enSession::_onLoadgameSuccess(const Event_LoadgameSuccess* event) {
  _stopLoadListening();
  objNode* loaded = event ? event->game : nullptr;
  bool ok = false;
  if (hxIsA<enGame>(loaded)) {
    ok = _finishCreateGame(static_cast<enGame*>(loaded), event->user, true);
  } else if (loaded) {
    // Not a game root: the listener owns it, so it goes here.
    TW_LOG_ERROR("^RThe saved game holds a ^Y%s^^, not a game.^^\f",
                          loaded->getClass()->getScopedName());
    loaded->destroy();
  }
  if (ok) {
    Event_CreateGameSuccess success;
    _dispatchEvent(&success);
  } else {
    Event_CreateGameFailure failure;
    _dispatchEvent(&failure);
  }
  return EV_RESULT_HANDLED;
}

e_evResult enSession::_onLoadgameError(const Event_LoadgameError*) {
  _stopLoadListening();
  Event_CreateGameFailure failure;
  _dispatchEvent(&failure);
  return EV_RESULT_HANDLED;
}

// Does nothing on a client, whose game goes when the host's destroy message for it arrives.
void enSession::destroyGame() {
  if (!m_host || !m_game) return;
  // Leaving the session clears m_game through the child map (at once, or
  // when a game that is updating finishes its frame).
  m_game->destroy();
}

// ---------------------------------------------------------------------------
// Replication (only with a transport)

void enSession::_syncGameObjects() {
  if (!m_transport) return;
  if (m_host) {
    Msg_Update u{m_netTime};
    Message* msg = Protocol::msgUpdate_Begin(&u);
    if (!msg) return;
    bool ok = true;
    for (objNode* c = getChildren(); c && ok; c = c->getNext()) {
      ok = forEachGameObject(c, [&msg](GameObject* o) {
        // The delta is taken against the object's previous values, which must therefore exist;
        // they are set up the first time an object comes by.
        if (!o->getPreviousValues()) o->__setupPreviousValues();
        Msg_ObjDelta d{o->getObjectId(), o, o->getPreviousValues()};
        return Protocol::msgUpdate_Append(msg, &d);  // releases the message when it fails
      });
    }
    // After a failed append the message is already released, so ok must be tested before the
    // message is touched again.
    if (ok && Protocol::msgUpdate_End(msg)) sendMessage(nullptr, msg);
    return;
  }
  for (objNode* p = getChildren(); p; p = p->getNext()) {
    if (!hxIsA<PlayerLocal>(p)) continue;
    const signed char owner = static_cast<Player*>(p)->getId();
    Message* msg = nullptr;
    bool ok = true;
    for (objNode* c = getChildren(); c && ok; c = c->getNext()) {
      ok = forEachGameObject(c, [&](GameObject* o) {
        if (o->getOwnerId() != owner) return true;
        // The message is begun at the first object this player owns, so a player who owns none
        // sends nothing.
        if (!msg && !(msg = Protocol::msgObjSyncClient_Begin())) return false;
        Msg_ObjSyncClient d{o->getObjectId(), o};
        if (Protocol::msgObjSyncClient_Append(msg, &d)) return true;
        msg = nullptr;  // released by the failed append
        return false;
      });
    }
    if (ok && msg && Protocol::msgObjSyncClient_End(msg)) sendMessage(nullptr, msg);
  }
}

// Sends the whole object state to one connection. Parents and earlier siblings come first in the
// walk, so the ids in each hierarchy message belong to objects already announced.
void enSession::_sendGameObjects(Connection* connection) {
  if (!connection) return;
  for (objNode* c = getChildren(); c; c = c->getNext()) {
    forEachGameObject(c, [connection, this](GameObject* o) {
      const unsigned short id = o->getObjectId();
      Msg_ObjCreate create{id, const_cast<char*>(o->getClass()->getScopedName()), const_cast<char*>(o->getName())};
      if (Message* m = Protocol::msgObjCreate(nullptr, &create)) connection->sendMessage(m);
      Msg_ObjSync sync{id, o};
      if (Message* m = Protocol::msgObjSync(nullptr, &sync, this)) connection->sendMessage(m);
      Msg_ObjHier h{id, idOf(o->getParent()), idOf(o->getPrev())};
      if (Message* m = Protocol::msgObjHier(nullptr, &h)) connection->sendMessage(m);
      return true;
    });
  }
}

void enSession::_respond_msgClientState(Connection* c, Msg_ClientState* m) {
  if (m_game && m) m_game->_setRemoteState(c, m->stateName ? m->stateName : "");
  Session::_respond_msgClientState(c, m);
}

// Leaves a mark for execute, which lets a client's game time advance in the next frame that reads
// it.
void enSession::_respond_msgUpdate(Connection* c, Msg_Update* m) {
  Session::_respond_msgUpdate(c, m);
  if (m_game) m_updateReceived = true;
}

void enSession::_respond_msgObjCreate(Connection* c, Msg_ObjCreate* m) {
  if (m && m->className) {
    const Class* cls = Class::findClass(m->className, nullptr);
    // The host's id is passed on so that later messages find the object under the same number. An
    // unknown class arrives as null and is refused by CreateGameObject. The object stays without a
    // parent until its hierarchy message comes.
    if (!CreateGameObject(cls, m->objectName, nullptr, -1, m->objectId))
      TW_LOG_ERROR("^RCannot create ^Y%s^^^^\f", m->className);
  }
  Session::_respond_msgObjCreate(c, m);
}

void enSession::_respond_msgObjDestroy(Connection* c, Msg_ObjDestroy* m) {
  GameObject* o = m ? static_cast<GameObject*>(getObject(m->objectId)) : nullptr;
  if (o) {
    // Its game-object children stay alive: the host destroys them by their own messages.
    for (objNode* child = o->getChildren(); child;) {
      // The next sibling is read before the removal, which takes the child out of this list.
      objNode* next = child->getNext();
      if (isGameObjectNode(child)) o->_removeChild(child);
      child = next;
    }
    if (o == m_game) m_game = nullptr;
    o->destroy();
  }
  Session::_respond_msgObjDestroy(c, m);
}

void enSession::_respond_msgObjEvent(Connection* c, Msg_ObjEvent* m) {
  GameObject* o = m ? static_cast<GameObject*>(getObject(m->objectId)) : nullptr;
  if (o && m->event) {
    // The source is set to the local object with the sent id before dispatch, so receivers see the
    // object of this session.
    if (hxIsA<GameEvent>(m->event)) static_cast<GameEvent*>(m->event)->source = o;
    o->_dispatchEvent(m->event);
  }
  Session::_respond_msgObjEvent(c, m);
}

void enSession::_respond_msgObjHier(Connection* c, Msg_ObjHier* m) {
  GameObject* child = m ? static_cast<GameObject*>(getObject(m->objectId)) : nullptr;
  if (child) {
    // The message is not null here, since child could not have been found without it. With a
    // parent id of 0, or one that is not in the table, getObject gives null and the child goes
    // directly under the session; if the session refuses it, it is destroyed.
    GameObject* parent = static_cast<GameObject*>(getObject(m->parentId));
    GameObject* after = static_cast<GameObject*>(getObject(m->siblingId));
    if (parent) {
      parent->addChild(child, after);
    } else if (!_addChild(child, nullptr)) {
      child->destroy();
    }
  }
  Session::_respond_msgObjHier(c, m);
}
