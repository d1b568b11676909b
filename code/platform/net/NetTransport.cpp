// Transport, connection and address base classes of the network layer.
#include "platform/net/NetTransport.h"

// Holds outgoing messages in owned queues and fans one message out to the registered connections
// as separate copies. Whoever hands a message to sendMessage gives it up, whether or not it could
// be queued, and the destructors release whatever is still waiting. The clocks that a connection
// advances with each frame time decide when its peer counts as silent.
HX_NAMESPACE_DEFINE(net)

namespace net {

HX_CLASS_IMPL_EX(Connection, "Connection", &net::s_typeInfo, &objNode::s_typeInfo, HX_NO_ALLOC,
                 CLASS_FLAG_NOT_SAVED) {}
HX_CLASS_IMPL_EX(TransportAddr, "TransportAddr", &net::s_typeInfo, &objSerial::s_typeInfo, HX_ALLOC, 0) {}
HX_CLASS_IMPL_EX(Transport, "Transport", &net::s_typeInfo, &objTree::s_typeInfo, HX_NO_ALLOC, CLASS_FLAG_NOT_SAVED) {
  REG_CHILD_FILTER("net::Connection", CHILD_FILTER_ALLOW);
}

static void releaseMessages(MessageList& list) {
  Message* m = nullptr;
  while (list.removeHead(&m)) delete m;
}

Connection::Connection()
    : m_state(CONNECTION_CREATED),
      m_closeTimer(0.0f),
      m_lagging(false),
      m_peerFrameTime(1.0f / 30.0f),
      m_peerNetTime(0),
      m_silenceTime(0.0f),
      m_connectedTime(0),
      m_statCounters{0, 0},
      m_statPeriod(0.0f) {}

Connection::~Connection() { releaseMessages(m_outgoing); }

bool Connection::sendMessage(Message* message) {
  if (!message) return false;
  // A failed append consumes the message too, so the caller must not use or delete it after either
  // result.
  if (!m_outgoing.append(message)) {
    delete message;
    return false;
  }
  return true;
}

bool Connection::updateNetTime(float frameTime) {
  m_statPeriod += frameTime;
  m_silenceTime += frameTime;
  // Seconds become whole milliseconds, truncated on each call: a frame of 0.0167 s adds 16.
  m_connectedTime += (unsigned int)(frameTime * 1000.0f);
  const float limit = m_state == CONNECTION_CREATED ? 10.0f : 7.0f;
  return m_silenceTime <= limit;
}

void Connection::debugOutput(unsigned int) {
  m_statCounters[0] = m_statCounters[1] = 0;
  m_statPeriod = 0.0f;
}

TransportAddr::~TransportAddr() {
  MemoryManager::Free(MEM_OBJECT, m_platformData);
  m_platformData = nullptr;
}

Transport::~Transport() { releaseMessages(m_outgoing); }

void Transport::sendMessage(Message* message) {
  if (!message) return;
  for (objNode* c = getChildren(); c; c = c->getNext()) {
    if (!hxIsA<Connection>(c)) continue;
    Connection* connection = static_cast<Connection*>(c);
    if (connection->m_state != CONNECTION_REGISTERED) continue;
    // The queue that takes a message also deletes it, so connections cannot share one. A failed
    // clone skips that connection and the rest still get theirs.
    if (Message* copy = message->clone(connection)) connection->sendMessage(copy);
  }
  // The original was never queued, so it is released here even when no connection was registered.
  delete message;
}

bool Transport::hasOutgoing() const {
  if (!m_outgoing.isEmpty()) return true;
  for (objNode* c = getChildren(); c; c = c->getNext()) {
    if (hxIsA<Connection>(c) && !static_cast<Connection*>(c)->m_outgoing.isEmpty()) return true;
  }
  return false;
}

}  // namespace net
