// The session's link to the network: a transport owning its connections, a
// connection per peer with its outgoing queue, handshake state and clocks,
// and transport addresses. Base classes only: this device has no transport.
#pragma once

#include "common/LinkedList.h"
#include "platform/net/NetMessage.h"
#include "platform/object/objTree.h"
#include "platform/reflect/Register.h"

HX_NAMESPACE_DECLARE(net)

namespace net {

// Network error codes; the session raises them as Event_Session codes.
enum e_NetError : int {
  NE_NONE = 0,
  NE_OUT_OF_MEMORY = 3,
  NE_SOCKET_ERROR = 4,
  NE_UNKNOWN_HOST = 5,
  NE_CONNECTION_FAILED = 6,
  NE_CONNECTION_CLOSED = 7,
  NE_CONNECTION_ESTABLISHED = 8,
  NE_SESSION_GENERIC = 9,
  NE_SESSION_CONTINUE = 10,
  NE_SESSION_IS_FULL = 11,
  NE_SESSION_JOIN_PLAYER_LOCAL = 12,
  NE_SESSION_JOIN_PLAYER_REMOTE = 13,
  NE_SESSION_LEAVE_PLAYER = 14,
  NE_SESSION_LOST_PLAYER = 15,
  NE_SESSION_READY = 16,
  NE_SESSION_START = 17,
  NE_SESSION_START_CONTINUE = 18,
  NE_SESSION_TERMINATED = 19,
  NE_SESSION_HOST_TERMINATED = 20,
  NE_SESSION_IS_EMPTY = 21,
  NE_SEARCH_COMPLETE = 22,
  NE_SEARCH_FAILED = 23,
  NE_SEARCH_NO_MATCHES = 24,
  NE_SEARCH_TOO_MANY_PROFILES = 25
};

typedef LinkedList<Message*, 9> MessageList;

// Connection states.
enum e_ConnectionState : unsigned int {
  CONNECTION_CREATED = 0,
  CONNECTION_CONNECTED = 1,
  CONNECTION_INIT_SENT = 2,
  CONNECTION_REGISTERED = 3,
  CONNECTION_CLOSED = 4
};

class Connection : public objNode {
  HX_CLASS(Connection)
public:
  Connection();
  // Releases the queued messages.
  ~Connection() override;

  // Queues the message (taken over); false for none.
  bool sendMessage(Message* message);
  void setLagging(bool lagging) { m_lagging = lagging; }
  // Advances the clocks; false once the peer has been silent too long (more
  // than 10 s in state 0, 7 s otherwise).
  bool updateNetTime(float frameTime);
  // Ends a statistics period.
  void debugOutput(unsigned int netTime);

  // Provided by a transport implementation.
  virtual void _reserved() {}
  // Receives what arrived (messages bound to this connection appended to
  // incoming) and advances the connection's own state.
  virtual void update(MessageList* incoming, float frameTime) {
    (void)incoming;
    (void)frameTime;
  }
  virtual bool isLagging() const { return m_lagging; }

  unsigned int m_state;
  MessageList m_outgoing;
  float m_closeTimer;
  bool m_lagging;
  float m_peerFrameTime;
  unsigned int m_peerNetTime;
  float m_silenceTime;
  unsigned int m_connectedTime;
  unsigned int m_statCounters[2];
  float m_statPeriod;
};

typedef LinkedList<Connection*, 9> ConnectionList;

class TransportAddr : public objSerial {
  HX_CLASS(TransportAddr)
  HX_MEMORY_CATEGORY(MEM_OBJECT)
public:
  TransportAddr() : m_platformData(nullptr) {}
  // Releases the platform's address data (category 9).
  ~TransportAddr() override;
  void* m_platformData;
};

class Transport : public objTree {
  HX_CLASS(Transport)
public:
  Transport() {}
  ~Transport() override;

  // Queues a copy on every child connection in state 3, then releases the
  // message. Nothing for none.
  void sendMessage(Message* message);
  // Whether the transport's own queue or any connection's queue holds messages.
  bool hasOutgoing() const;

  // Provided by a transport implementation; answer an e_NetError (0 = fine).
  virtual int start(bool host, TransportAddr* address) {
    (void)host;
    (void)address;
    return NE_SOCKET_ERROR;
  }
  virtual int update(ConnectionList* connections, float frameTime) {
    (void)connections;
    (void)frameTime;
    return NE_NONE;
  }
  virtual void disconnect(Connection* connection) {
    if (connection) connection->m_state = CONNECTION_CLOSED;
  }

  MessageList m_outgoing;
};

}  // namespace net
