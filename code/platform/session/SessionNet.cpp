// The session's network half: starting the transport, the net clock with its
// ticks and heartbeats, the connection handshake, incoming messages and their
// responders, and sending messages and net events.
#include <cmath>

#include "platform/log/logServer.h"
#include "platform/session/Session.h"
#include "platform/system/TimeFrame.h"

using namespace net;

// Runs the link between host and clients: connections are updated, the messages they deliver are
// queued in m_incoming, and each one is decoded and passed to its responder. In the handshake the
// host sends a protocol init, the client answers with a registration, and the host then sends the
// objects and players the newcomer needs. The host advances the net time in ticks, while a client
// takes it from the host's messages. Peer times and frame times kept on the connections decide
// whether ticks pause for lag and how long they last.
static const float kPeerFrameTime = 1.0f / 30.0f;
// Seconds a closed connection stays in the list before it is removed.
static const float kCloseDelay = 2.0f;
// Largest gap between a peer's net time and ours before the connection counts as lagging.
static const unsigned int kLagLimitMs = 800;

float Session::_getAverageFrameTime() const { return g_systemFrame.averageTime; }

bool Session::_netStartTransport(TransportAddr* address) {
  m_transport = _allocTransport();
  // A transport that could not be allocated is reported as out of memory; otherwise the result of
  // start() is itself the code. The outcome reaches listeners through the event, since the return
  // value is true either way.
  const int code = m_transport ? m_transport->start(m_host, address) : NE_OUT_OF_MEMORY;
  _netError(code);
  return true;
}

// Carries good news as well as errors: NE_CONNECTION_ESTABLISHED goes out the same way as
// NE_CONNECTION_FAILED.
void Session::_netError(int code) {
  Event_Session ev(code);
  _dispatchEvent(&ev);
}

// Sends a heartbeat with the net time to every registered connection.
static void sendHeartbeats(Session* s, ConnectionList& connections, unsigned int netTime, float frameTime) {
  for (Connection* c : connections) {
    if (c->m_state != CONNECTION_REGISTERED) continue;
    c->debugOutput(netTime);
    Msg_Heartbeat hb{netTime, frameTime};
    if (Message* m = Protocol::msgHeartbeat(nullptr, &hb)) c->sendMessage(m);
  }
  (void)s;
}

// Returns true when a tick is due. A client without connections has no host to wait for, so each
// call counts as a tick.
bool Session::_updateNetTime(float frameTime) {
  if (!m_host && m_connections.isEmpty()) return true;
  bool lagging = false;
  for (Connection* c : m_connections) {
    if (c->m_state == CONNECTION_CLOSED) continue;
    if (!c->updateNetTime(frameTime) && m_transport) m_transport->disconnect(c);
    // One lagging connection is enough to hold the ticks back for the whole session.
    if (c->isLagging()) lagging = true;
  }
  m_lagging = lagging;
  if (!lagging) {
    m_tickAccumulator += frameTime;
    if (m_host) {
      // The tick lasts 1.25 times the slowest frame time among the host and its registered peers,
      // but at least 1/30 second. A host at 20 ms would need 25 ms and is raised to about 33 ms; a
      // peer at 40 ms then stretches it to about 50 ms.
      float interval = 1.25f * _getAverageFrameTime();
      if (interval < kPeerFrameTime) interval = kPeerFrameTime;
      for (Connection* c : m_connections) {
        if (c->m_state == CONNECTION_REGISTERED && 1.25f * c->m_peerFrameTime > interval)
          interval = 1.25f * c->m_peerFrameTime;
      }
      m_tickInterval = interval;
    }
    if (m_tickAccumulator >= m_tickInterval) {
      // The remainder is carried over, and one call yields at most one tick: 0.050 s gathered
      // against an interval of 0.033 s leaves 0.017 s.
      m_tickAccumulator -= m_tickInterval;
      // Whole milliseconds: an interval of 1/30 second adds 33.
      m_netTimeBase += (unsigned int)(m_tickInterval * 1000.0f);
      // A client leaves m_netTime alone here, because the host's heartbeats and updates set it.
      if (m_host) m_netTime = m_netTimeBase;
      // A tick restarts the heartbeat wait, so heartbeats fill in when ticks stay away for
      // m_heartbeatInterval, for example while a peer lags.
      m_heartbeatAccumulator = 0.0f;
      return true;
    }
  }
  // Clients do not send heartbeats on a timer; they answer the host's messages in the responders.
  if (!m_host) return false;
  m_heartbeatAccumulator += frameTime;
  if (m_heartbeatAccumulator >= m_heartbeatInterval) {
    m_heartbeatAccumulator = 0.0f;
    sendHeartbeats(this, m_connections, m_netTime, _getAverageFrameTime());
  }
  return false;
}

void Session::_removeConnection(Connection* connection) {
  m_connections.remove(connection);
  // Its remote players are gone; the host removes them through leave events.
  signed char ids[256];
  ProfileUId uids[256];
  int n = 0;
  for (objNode* p = getChildren(); p && n < 256; p = p->getNext()) {
    if (!hxIsA<PlayerRemote>(p)) continue;
    PlayerRemote* r = static_cast<PlayerRemote*>(p);
    if (r->getConnection() != connection) continue;
    // Marked gone and detached before the connection is destroyed, so no player keeps a pointer to
    // it.
    r->setState(Player::STATE_GONE);
    r->setConnection(nullptr);
    ids[n] = r->getId();
    uids[n] = r->getUId();
    ++n;
  }
  if (m_host) {
    // Works from the copied ids because the leave handler destroys players, which would upset a
    // walk over the children.
    for (int i = 0; i < n; ++i) {
      NetEvent_SessionPlayerLeave ev;
      ev.playerId = ids[i];
      ev.uid = uids[i];
      // Losing a peer counts as an error unless the session was already ending.
      ev.error = m_state != STATE_ENDING;
      _dispatchEvent(&ev);
      _sendEvent(nullptr, &ev);
    }
  }
  connection->destroy();
}

void Session::_updateConnections(float frameTime) {
  bool removed = false;
  Connection* c = nullptr;
  // Walk a snapshot: a removal changes the list.
  Connection* snapshot[256];
  int count = 0;
  for (Connection* x : m_connections) {
    if (count < 256) snapshot[count++] = x;
  }
  for (int i = 0; i < count; ++i) {
    c = snapshot[i];
    // Messages that arrive are queued in m_incoming and handled later by _processIncomingMessages.
    c->update(&m_incoming, frameTime);
    // The host opens the handshake on a fresh connection, or turns it away when the session is
    // ending. Moving to CONNECTION_INIT_SENT keeps the init from being sent again on the next
    // pass, and it is the state a registration requires.
    if (c->m_state == CONNECTION_CONNECTED && m_host) {
      if (m_state == STATE_ENDING || m_state == STATE_TERMINATED) {
        if (m_transport) m_transport->disconnect(c);
      } else {
        // Starting from our own net time makes the lag difference below zero until the peer
        // reports its time.
        c->m_peerNetTime = m_netTime;
        c->m_silenceTime = 0.0f;
        c->m_peerFrameTime = kPeerFrameTime;
        Msg_ProtocolInit init{PROTOCOL_MAGIC_INIT, PROTOCOL_VERSION, m_netTime};
        if (Message* m = Protocol::msgProtocolInit(nullptr, &init)) c->sendMessage(m);
        c->m_state = CONNECTION_INIT_SENT;
      }
    }
    if (c->m_state == CONNECTION_CLOSED) {
      // At 0.5 s a frame and a timer at 0, four passes fill the 2 seconds and the fifth removes
      // the connection.
      if (c->m_closeTimer < kCloseDelay) {
        c->m_closeTimer += frameTime;
        continue;
      }
      _removeConnection(c);
      removed = true;
      continue;
    }
    // The times are unsigned, so the smaller is taken from the larger to avoid wrapping. A peer at
    // 1000 against our 1900 gives 900 and lags; a gap of exactly 800 does not.
    const unsigned int diff = c->m_peerNetTime > m_netTime ? c->m_peerNetTime - m_netTime : m_netTime - c->m_peerNetTime;
    c->setLagging(diff > kLagLimitMs);
  }
  // Reported in the pass that removes a client's last connection, not again on later passes with
  // an empty list.
  if (!m_host && removed && m_connections.isEmpty()) _netError(NE_CONNECTION_CLOSED);
}

void Session::_processIncomingMessages() {
  Message* m = nullptr;
  while (m_incoming.removeHead(&m)) {
    // A message that fails translation is dropped. Either way it is deleted here, so responders
    // must not keep it.
    if (Protocol::translate(m)) _processSingleMessage(m);
    delete m;
  }
}

// The Protocol functions work both ways: given a message they fill the struct, given null they
// build a message from it. The structs start zeroed, so a field that is not filled reads as zero
// or null.
void Session::_processSingleMessage(Message* m) {
  Connection* c = m->getConnection();
  switch (m->getType()) {
    case MSG_PROTOCOL_INIT: {
      Msg_ProtocolInit d{};
      Protocol::msgProtocolInit(m, &d);
      _respond_msgProtocolInit(c, &d);
      break;
    }
    case MSG_UPDATE: {
      Msg_Update d{};
      Protocol::msgUpdate(m, &d, this);
      _respond_msgUpdate(c, &d);
      break;
    }
    case MSG_PEER_CONNECT: {
      Msg_PeerConnect d{};
      Protocol::msgPeerConnect(m, &d);
      _respond_msgPeerConnect(c, &d);
      break;
    }
    case MSG_REGISTER_CLIENT: {
      Msg_RegisterClient d{};
      Protocol::msgRegisterClient(m, &d);
      _respond_msgRegisterClient(c, &d);
      break;
    }
    case MSG_CLIENT_STATE: {
      Msg_ClientState d{};
      Protocol::msgClientState(m, &d);
      _respond_msgClientState(c, &d);
      break;
    }
    case MSG_HEARTBEAT: {
      Msg_Heartbeat d{};
      Protocol::msgHeartbeat(m, &d);
      _respond_msgHeartbeat(c, &d);
      break;
    }
    case MSG_EVENT: {
      Msg_Event d{};
      Protocol::msgEvent(m, &d);
      // The decoded event belongs to this case, which deletes it once dispatched; handlers must
      // not hold on to it.
      if (d.event) {
        _dispatchEvent(d.event);
        delete d.event;
      }
      break;
    }
    case MSG_OBJ_CREATE: {
      Msg_ObjCreate d{};
      Protocol::msgObjCreate(m, &d);
      _respond_msgObjCreate(c, &d);
      break;
    }
    case MSG_OBJ_DESTROY: {
      Msg_ObjDestroy d{};
      Protocol::msgObjDestroy(m, &d);
      _respond_msgObjDestroy(c, &d);
      break;
    }
    case MSG_OBJ_EVENT: {
      Msg_ObjEvent d{};
      Protocol::msgObjEvent(m, &d);
      _respond_msgObjEvent(c, &d);
      break;
    }
    case MSG_OBJ_HIER: {
      Msg_ObjHier d{};
      Protocol::msgObjHier(m, &d);
      _respond_msgObjHier(c, &d);
      break;
    }
    case MSG_OBJ_SYNC: {
      Msg_ObjSync d{};
      Protocol::msgObjSync(m, &d, this);
      _respond_msgObjSync(c, &d);
      break;
    }
    case MSG_OBJ_SYNC_CLIENT: {
      Msg_ObjSyncClient d{};
      Protocol::msgObjSyncClient(m, &d, this);
      _respond_msgObjSyncClient(c, &d);
      break;
    }
    case MSG_OBJ_DELTA:
      Protocol::msgObjDelta(m, this);
      _respond_msgObjDelta(c);
      break;
    // Unknown types are ignored, and the caller still deletes the message.
    default:
      break;
  }
}

// Takes over the message in every case: it is handed to a connection or the transport, or deleted.
// A null player means the transport sends it; a local player, or a remote one without a
// connection, has nowhere to send it.
void Session::sendMessage(Player* player, Message* message) {
  if (!message) return;
  if (player) {
    if (hxIsA<PlayerRemote>(player)) {
      Connection* c = static_cast<PlayerRemote*>(player)->getConnection();
      if (c) {
        c->sendMessage(message);
        return;
      }
    }
    delete message;
    return;
  }
  if (m_transport) m_transport->sendMessage(message);
  else delete message;
}

// A null connection sends through the transport. Callers pass events that live on their stack, so
// the pointer must not be used after this returns.
void Session::_sendEvent(Connection* connection, NetEvent* event) {
  if (!event || (!connection && !m_transport)) return;
  Msg_Event d{Protocol::getEvIdFromClass(event->getClass()), event};
  Message* m = Protocol::msgEvent(nullptr, &d);
  if (!m) return;
  if (connection) connection->sendMessage(m);
  else m_transport->sendMessage(m);
}

// ---------------------------------------------------------------------------
// Responders

void Session::_respond_msgPeerConnect(Connection* c, Msg_PeerConnect* m) {
  // A match needs no reply, because _updateConnections sends the protocol init. A client receiving
  // this message treats it as a failed connection.
  if (m_host && m->magic == PROTOCOL_MAGIC_PEER && m->version == PROTOCOL_VERSION) return;
  _netError(NE_CONNECTION_FAILED);
  if (m_transport && c) m_transport->disconnect(c);
}

void Session::_respond_msgRegisterClient(Connection* c, Msg_RegisterClient* m) {
  // Requiring CONNECTION_INIT_SENT means a registration is accepted once per handshake; a second
  // one finds CONNECTION_REGISTERED and is disconnected.
  if (!m_host || !c || c->m_state != CONNECTION_INIT_SENT || m->magic != PROTOCOL_MAGIC_CLIENT) {
    _netError(NE_CONNECTION_FAILED);
    if (m_transport && c) m_transport->disconnect(c);
    return;
  }
  c->m_state = CONNECTION_REGISTERED;
  c->m_peerNetTime = m->netTime;
  c->m_silenceTime = 0.0f;
  _netError(NE_CONNECTION_ESTABLISHED);
  // The newcomer is brought up to date in order: game objects, the session, then the players
  // already present.
  _sendGameObjects(c);
  NetEvent_SessionCreate created;
  _sendEvent(c, &created);
  for (objNode* n = getChildren(); n; n = n->getNext()) {
    if (!hxIsA<Player>(n)) continue;
    Player* p = static_cast<Player*>(n);
    if (p->getState() == Player::STATE_GONE) continue;
    NetEvent_SessionPlayerJoin join;
    join.playerId = p->getId();
    join.uid = p->getUId();
    join.name = ValueData::dupUtf16(p->getDisplayName(), MEM_MAIN);
    join.join_private = p->isPrivate();
    _sendEvent(c, &join);
    // Sent after the join because the ready handler looks the player up by uid and ignores one it
    // does not know. A playing player is announced as ready too.
    if (p->getState() == Player::STATE_READY || p->getState() == Player::STATE_PLAYING) {
      NetEvent_SessionPlayerReady r;
      r.uid = p->getUId();
      r.ready = true;
      _sendEvent(c, &r);
    }
  }
}

void Session::_respond_msgClientState(Connection*, Msg_ClientState* m) {
  // The decoded name is ours to free; clearing the pointer keeps the caller's struct from holding
  // freed memory.
  MemoryManager::Free(MEM_MAIN, m->stateName);
  m->stateName = nullptr;
}

void Session::_respond_msgProtocolInit(Connection* c, Msg_ProtocolInit* m) {
  // The client's half of the handshake: it accepts an init just once, while still
  // CONNECTION_CONNECTED, and from a host with the same protocol version.
  if (m_host || !c || c->m_state != CONNECTION_CONNECTED || m->magic != PROTOCOL_MAGIC_INIT ||
      m->version != PROTOCOL_VERSION) {
    _netError(NE_CONNECTION_FAILED);
    if (m_transport && c) m_transport->disconnect(c);
    return;
  }
  Msg_RegisterClient reg{PROTOCOL_MAGIC_CLIENT, m_netTime};
  if (Message* out = Protocol::msgRegisterClient(nullptr, &reg)) c->sendMessage(out);
  c->m_state = CONNECTION_REGISTERED;
  c->m_peerNetTime = m_netTime;
  c->m_silenceTime = 0.0f;
  c->m_peerFrameTime = kPeerFrameTime;
  // From here on the client runs on the host's clock.
  m_netTime = m_netTimeBase = m->netTime;
  _netError(NE_CONNECTION_ESTABLISHED);
}

namespace {
// Longest frame time a peer may report, in seconds.
constexpr float kMaxPeerFrameTime = 1.0f;
}  // namespace

void Session::_respond_msgHeartbeat(Connection* c, Msg_Heartbeat* m) {
  // The frame time comes from the peer: keep it to a sane range so the
  // host's tick interval stays bounded.
  if (std::isnan(m->frameTime) || m->frameTime < 0.0f) m->frameTime = 0.0f;
  // With the cap at 1 second, a peer can stretch the host's tick to 1.25 seconds at most.
  if (m->frameTime > kMaxPeerFrameTime) m->frameTime = kMaxPeerFrameTime;
  if (c) {
    c->m_peerNetTime = m->netTime;
    c->m_silenceTime = 0.0f;
    c->m_peerFrameTime = m->frameTime;
  }
  // The client adopts the host's time and sends it straight back, which lets the host measure the
  // lag. The host does not answer in turn, so the exchange ends there.
  if (!m_host) {
    m_netTime = m_netTimeBase = m->netTime;
    sendHeartbeats(this, m_connections, m_netTime, _getAverageFrameTime());
  }
}

// An update serves the clock like a heartbeat, and the client acknowledges it with one. It carries
// no frame time here, so the stored peer frame time stays.
void Session::_respond_msgUpdate(Connection* c, Msg_Update* m) {
  if (c) {
    c->m_peerNetTime = m->netTime;
    c->m_silenceTime = 0.0f;
  }
  if (!m_host) {
    m_netTime = m_netTimeBase = m->netTime;
    sendHeartbeats(this, m_connections, m_netTime, _getAverageFrameTime());
  }
}

void Session::_respond_msgObjCreate(Connection*, Msg_ObjCreate* m) {
  // Both strings were produced by decoding and are released here; no object is created from them.
  MemoryManager::Free(MEM_MAIN, m->className);
  MemoryManager::Free(MEM_MAIN, m->objectName);
  m->className = m->objectName = nullptr;
}

void Session::_respond_msgObjEvent(Connection*, Msg_ObjEvent* m) {
  // The responder owns the decoded event and deletes it without dispatching it.
  delete m->event;
  m->event = nullptr;
}
