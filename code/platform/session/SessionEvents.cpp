// The session's own handlers of the net events that keep its membership:
// join requests, joins, leaves, ready flags, start, end, terminate, full and
// empty sessions, and muting.
#include "platform/memory/MemoryManager.h"
#include "platform/session/Session.h"
#include "platform/user/User.h"

using namespace net;

// Turns net events into changes of the session's players, counters and state, and reports outcomes
// through _netError. A join request is answered with a full event to the asker, or with a join
// event that is dispatched locally and then sent to the peers. The join handler builds the player
// from that event and the leave handler takes it out again, both adjusting the public and private
// counts that later slot and minimum checks read. Ready and mute events are applied locally first
// and then passed on by the host.
e_evResult Session::_NetEvent_SessionJoinRequest(const NetEvent_SessionJoinRequest* e) {
  if (!_canJoinNewPlayer()) {
    NetEvent_SessionIsFull full;
    if (e->connection) _sendEvent(e->connection, &full);
    return EV_RESULT_HANDLED;
  }
  NetEvent_SessionPlayerJoin join;
  join.connection = e->connection;
  join.playerId = (signed char)m_nextPlayerId++;
  join.uid = e->uid;
  join.name = ValueData::dupUtf16(e->name, MEM_MAIN);
  // An invited player gets a private slot while one is left. With a maximum of 2 and 2 taken, the
  // join goes out as public and is counted there.
  join.join_private = e->invited && m_privatePlayers < getMaxPrivatePlayers();
  _dispatchEvent(&join);
  _sendEvent(nullptr, &join);
  updateMuteLists();
  return EV_RESULT_HANDLED;
}

// A leave with the error flag for a player that could not be added.
static void sendFailedLeave(Session* s, const NetEvent_SessionPlayerJoin* e) {
  NetEvent_SessionPlayerLeave leave;
  leave.playerId = e->playerId;
  leave.uid = e->uid;
  leave.error = true;
  // With a null connection, _sendEvent hands the leave to the transport instead of to one peer.
  s->_sendEvent(e->connection, &leave);
}

e_evResult Session::_NetEvent_SessionPlayerJoin(const NetEvent_SessionPlayerJoin* e) {
  User* user = _findLocalUser(e->uid);
  Player* player;
  if (user) {
    player = new PlayerLocal(user, e->join_private);
  } else {
    PlayerRemote* remote = new PlayerRemote(e->join_private);
    // The host records the connection because _removeConnection finds a lost peer's players by
    // comparing it.
    if (remote && m_host) remote->setConnection(e->connection);
    player = remote;
  }
  if (!player || !_addChild(player, nullptr)) {
    if (player) player->destroy();
    sendFailedLeave(this, e);
    _netError(NE_SESSION_GENERIC);
    return EV_RESULT_HANDLED;
  }
  // The identity is set before the platform data and the game are handed the player.
  player->setId(e->playerId);
  player->setUId(e->uid);
  player->setName(e->name);
  // A refusal by the platform data ends the join only while m_online is set; otherwise the player
  // still goes on to the game.
  if (m_platformData && !m_platformData->_joinPlayer(player, m_gameData) && m_online) {
    _netError(NE_SESSION_GENERIC);
    return EV_RESULT_HANDLED;
  }
  if (!_addPlayerToGame(player)) {
    player->destroy();
    sendFailedLeave(this, e);
    _netError(NE_SESSION_GENERIC);
    return EV_RESULT_HANDLED;
  }
  // Counted after the steps that can fail, so a refused join leaves the counts alone. The leave
  // handler lowers the same counter, chosen again by isPrivate().
  if (player->isPrivate()) ++m_privatePlayers;
  else ++m_publicPlayers;
  PlayerJoin joined(player);
  _dispatchEvent(&joined);
  _netError(user ? NE_SESSION_JOIN_PLAYER_LOCAL : NE_SESSION_JOIN_PLAYER_REMOTE);
  return EV_RESULT_HANDLED;
}

e_evResult Session::_NetEvent_SessionPlayerLeave(const NetEvent_SessionPlayerLeave* e) {
  if (Player* player = getPlayer(e->playerId)) {
    if (player->isPrivate()) --m_privatePlayers;
    else --m_publicPlayers;
    _removePlayerFromGame(player);
    if (m_platformData) m_platformData->_removePlayer(player);
    // Dispatched before destroy(), so listeners can still read the player.
    PlayerLeave left(player);
    _dispatchEvent(&left);
    player->destroy();
    _netError(e->error ? NE_SESSION_LOST_PLAYER : NE_SESSION_LEAVE_PLAYER);
  }
  // The checks below belong to the host and run even when the id matched no player.
  if (!m_host) return EV_RESULT_HANDLED;
  // Without a local player the host ends the session for everybody. Connections still short of
  // registration are disconnected here; registered ones are sent the terminate event.
  if (!_hasLocalPlayer(nullptr)) {
    NetEvent_SessionTerminate terminate;
    _dispatchEvent(&terminate);
    _sendEvent(nullptr, &terminate);
    if (m_transport) {
      for (Connection* c : m_connections) {
        if (c->m_state != CONNECTION_REGISTERED && c->m_state != CONNECTION_CLOSED) m_transport->disconnect(c);
      }
    }
  }
  // With a minimum of 2, going from 2 players to 1 in a running game reports an empty session;
  // exactly 2 does not.
  if (m_state == STATE_IN_GAME && m_publicPlayers + m_privatePlayers < getMinPlayers()) {
    NetEvent_SessionIsEmpty empty;
    _dispatchEvent(&empty);
    _sendEvent(nullptr, &empty);
  }
  return EV_RESULT_HANDLED;
}

e_evResult Session::_NetEvent_SessionPlayerReady(const NetEvent_SessionPlayerReady* e) {
  Player* player = _findPlayer(e->uid);
  // An unknown or gone player is refused before the relay, so the host does not pass such an event
  // on.
  if (!player || player->getState() == Player::STATE_GONE) return EV_RESULT_NONE;
  player->setState(e->ready ? Player::STATE_READY : Player::STATE_PRESENT);
  if (m_host) _sendEvent(nullptr, const_cast<NetEvent_SessionPlayerReady*>(e));
  _netError(NE_SESSION_READY);
  return EV_RESULT_HANDLED;
}

e_evResult Session::_NetEvent_SessionStart(const NetEvent_SessionStart*) {
  for (objNode* c = getChildren(); c; c = c->getNext()) {
    if (hxIsA<Player>(c) && static_cast<Player*>(c)->getState() != Player::STATE_GONE)
      static_cast<Player*>(c)->setState(Player::STATE_PLAYING);
  }
  if (m_platformData) m_platformData->_start();
  m_state = STATE_IN_GAME;
  // Reported after m_state changes, so listeners already see STATE_IN_GAME.
  _netError(isContinuing() ? NE_SESSION_START_CONTINUE : NE_SESSION_START);
  return EV_RESULT_HANDLED;
}

e_evResult Session::_NetEvent_SessionEnd(const NetEvent_SessionEnd*) {
  // Without platform data just the state goes back; no leaderboards are written and ready flags
  // stay as they are.
  if (!m_platformData) {
    m_state = STATE_CREATED;
    return EV_RESULT_NONE;
  }
  _writeLeaderboards();
  m_platformData->_end();
  m_state = STATE_CREATED;
  _unreadyAllPlayers();
  return EV_RESULT_HANDLED;
}

e_evResult Session::_NetEvent_SessionTerminate(const NetEvent_SessionTerminate*) {
  // A repeated terminate stops here, so a client reports the host's ending once.
  if (m_state == STATE_ENDING || m_state == STATE_TERMINATED) return EV_RESULT_HANDLED;
  if (!m_host) _netError(NE_SESSION_HOST_TERMINATED);
  m_state = STATE_ENDING;
  return EV_RESULT_HANDLED;
}

e_evResult Session::_NetEvent_SessionIsFull(const NetEvent_SessionIsFull*) {
  _netError(NE_SESSION_IS_FULL);
  m_state = STATE_ENDING;
  return EV_RESULT_HANDLED;
}

e_evResult Session::_NetEvent_SessionIsEmpty(const NetEvent_SessionIsEmpty*) {
  _netError(NE_SESSION_IS_EMPTY);
  return EV_RESULT_HANDLED;
}

e_evResult Session::_NetEvent_SessionCreate(const NetEvent_SessionCreate*) { return EV_RESULT_HANDLED; }

e_evResult Session::_NetEvent_PlayerMute(const NetEvent_PlayerMute* e) {
  Player* muter = _findPlayer(e->uidMuter);
  if (!muter || muter->getState() == Player::STATE_GONE) return EV_RESULT_NONE;
  Player* mutee = _findPlayer(e->uidMutee);
  // The mute takes effect where the mutee is a local player; elsewhere the event changes nothing,
  // but the host still relays it.
  if (mutee && hxIsA<PlayerLocal>(mutee)) setLocalPlayerMute(static_cast<PlayerLocal*>(mutee), muter, e->muted);
  if (m_host) _sendEvent(nullptr, const_cast<NetEvent_PlayerMute*>(e));
  return EV_RESULT_HANDLED;
}

// Sends nothing itself: the ready handler, run for each dispatched event, relays it to the peers.
// The uids are copied first, so the child list is not being walked while handlers run.
void Session::_unreadyAllPlayers() {
  if (!m_host) return;
  ProfileUId uids[256];
  int n = 0;
  for (objNode* c = getChildren(); c && n < 256; c = c->getNext()) {
    if (hxIsA<Player>(c)) uids[n++] = static_cast<Player*>(c)->getUId();
  }
  for (int i = 0; i < n; ++i) {
    NetEvent_SessionPlayerReady ev;
    ev.uid = uids[i];
    ev.ready = false;
    _dispatchEvent(&ev);
  }
}
