// The network codec's byte vectors: message layout and validation, clones,
// the event registry, update deltas, value encoding, connections, transport
// fan-out, the net clock and the handshake responders.
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "platform/memory/MemoryManager.h"
#include "platform/reflect/Namespace.h"
#include "platform/session/SessionTestSupport.h"

using namespace net;
using namespace sesstest;

// An object with networked values (flag 4), a client value (flag 8) and a
// value that never travels.
class NetThing : public objNode {
  HX_CLASS(NetThing)
public:
  int m_score = 0;
  // Owned by the object and allocated from MEM_MAIN; the destructor frees it there, so a test must
  // assign a copy made on that heap, not a literal.
  char* m_label = nullptr;
  int m_hidden = 0;
  unsigned short m_client = 0;
  // Holds 31 characters and a terminator; LongStringIntoAShortArray sends 40 to it.
  char m_short[32] = "";
  int m_after = 0;
  ~NetThing() override { MemoryManager::Free(MEM_MAIN, m_label); }
};
HX_CLASS_IMPL(NetThing, objNode) {
  // REG_FLAGS applies to the value registered just before it. Score and Label make up the flag 4
  // table, in that order, and Hidden, Short and After have no flags.
  REG_VALUE("Score", m_score, 0);
  REG_FLAGS(VALUE_FLAG_SYNC_SERVER);
  REG_VALUE("Label", m_label);
  REG_FLAGS(VALUE_FLAG_SYNC_SERVER);
  REG_VALUE("Hidden", m_hidden, 0);
  REG_VALUE("Client", m_client, (unsigned short)0);
  REG_FLAGS(VALUE_FLAG_SYNC_CLIENT);
  REG_VALUE("Short", m_short);
  REG_VALUE("After", m_after, 0);
}

namespace {

class NetCodec : public ::testing::Test {
protected:
  void SetUp() override {
    // The namespace is set up once per process, but the event registry is rebuilt for each test,
    // because EventRegistryAndEventBytes fills it to its limit and other tests rely on the ids of
    // one registration.
    static std::once_flag once;
    std::call_once(once, [] { Namespace::initialize(); });
    Protocol::resetEventRegistry();
    Protocol::registerNetEvents();
  }
  static std::vector<unsigned char> bytes(const Message* m) {
    return std::vector<unsigned char>(m->getData(), m->getData() + m->getWritePos());
  }
  // A received copy of a message (as a connection would hand it over).
  static Message* received(const std::vector<unsigned char>& b) {
    // The message belongs to no connection, and the caller deletes it.
    Message* m = new Message(nullptr);
    m->append(b.data(), b.size());
    return m;
  }
};

TEST_F(NetCodec, ProtocolInitIsFifteenBytes) {
  Msg_ProtocolInit init{PROTOCOL_MAGIC_INIT, PROTOCOL_VERSION, 0x04030201u};
  Message* m = Protocol::msgProtocolInit(nullptr, &init);
  ASSERT_NE(m, nullptr);
  // Two bytes of length (15), the type byte 0, the four magic characters, then version 65537
  // (0x00010001) and the time 0x04030201, both low byte first: 3 + 4 + 4 + 4 = 15.
  const std::vector<unsigned char> expected = {15, 0, 0, 'H', 'X', 'P', 'R', 1, 0, 1, 0, 1, 2, 3, 4};
  EXPECT_EQ(bytes(m), expected);
  Message* in = received(bytes(m));
  ASSERT_TRUE(Protocol::translate(in));
  // translate leaves the read position just past the three header bytes, which is where the type's
  // reader begins.
  EXPECT_EQ(in->getReadPos(), 3u);
  Msg_ProtocolInit back{};
  // The same function works both ways: with a null message it builds and returns one from the
  // struct, with a received message it fills the struct and returns null.
  EXPECT_EQ(Protocol::msgProtocolInit(in, &back), nullptr);
  EXPECT_EQ(back.magic, PROTOCOL_MAGIC_INIT);
  EXPECT_EQ(back.version, 65537u);
  EXPECT_EQ(back.netTime, 0x04030201u);
  delete in;
  delete m;
}

TEST_F(NetCodec, MessageLayoutAndValidation) {
  Msg_Heartbeat hb{7, 0.5f};
  Message* m = Protocol::msgHeartbeat(nullptr, &hb);
  ASSERT_NE(m, nullptr);
  // Three header bytes, a four-byte time and a four-byte float.
  EXPECT_EQ(m->getWritePos(), 11u);
  EXPECT_EQ(m->getData()[0], 11);
  EXPECT_EQ(m->getData()[1], 0);
  EXPECT_EQ(m->getData()[2], MSG_HEARTBEAT);

  Message open;
  ASSERT_TRUE(open.begin(MSG_UPDATE));
  // Until the message is ended its length field holds 0xFFFF as a placeholder; the real length is
  // known only once the body is complete.
  EXPECT_EQ(open.getData()[0], 0xFF);
  EXPECT_EQ(open.getData()[1], 0xFF);

  struct Case { size_t size; bool accepted; };
  // The stated length stays 11 in all four cases. Ten bytes are fewer than stated and are refused,
  // a twelfth byte past the end is tolerated, and two bytes cannot even hold the header.
  const Case cases[] = {{10, false}, {11, true}, {12, true}, {2, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    std::vector<unsigned char> b = bytes(m);
    b.resize(c.size, 0xEE);
    Message* in = received(b);
    EXPECT_EQ(Protocol::translate(in), c.accepted);
    delete in;
  }
  delete m;

  Message empty;
  // A null source is fine for zero bytes but refused as soon as a length is given.
  EXPECT_TRUE(empty.append(nullptr, 0));
  EXPECT_FALSE(empty.append(nullptr, 4));
}

TEST_F(NetCodec, CloneCapacities) {
  struct Case { unsigned long used; unsigned long capacity; };
  // The step lies between 510 and 511 used bytes: 511 would still fit in 512, yet the copy is
  // expected to get 1024.
  const Case cases[] = {{511, 1024}, {510, 512}, {3, 512}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.used);
    Message m;
    std::vector<unsigned char> b(c.used, 7);
    ASSERT_TRUE(m.append(b.data(), b.size()));
    // Moved off zero so that the check below proves the clone carries the read position over and
    // does not start again.
    m.setReadPos(3);
    Message* copy = m.clone(nullptr);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->getCapacity(), c.capacity);
    EXPECT_EQ(copy->getWritePos(), c.used);
    EXPECT_EQ(copy->getReadPos(), 3u);
    EXPECT_EQ(bytes(copy), b);
    delete copy;
  }
  Message none;
  // A message that has no buffer yet clones into one without a buffer, not into an empty
  // allocation.
  Message* copy = none.clone(nullptr);
  EXPECT_EQ(copy->getData(), nullptr);
  delete copy;
}

TEST_F(NetCodec, EventRegistryAndEventBytes) {
  // One registration hands out ids 0 to 11 in order, so the ids checked in this test depend on the
  // order inside registerNetEvents.
  EXPECT_EQ(Protocol::getEventClassCount(), 12u);
  EXPECT_EQ(Protocol::getEvIdFromClass(&NetEvent_SessionStart::s_typeInfo), 9);
  NetEvent_SessionStart start;
  Msg_Event d{Protocol::getEvIdFromClass(start.getClass()), &start};
  Message* m = Protocol::msgEvent(nullptr, &d);
  ASSERT_NE(m, nullptr);
  // Length 4, type 6 and event id 9; this event has no values of its own, so nothing follows the
  // id.
  EXPECT_EQ(bytes(m), (std::vector<unsigned char>{4, 0, 6, 9}));
  Message* in = received(bytes(m));
  ASSERT_TRUE(Protocol::translate(in));
  Msg_Event back{};
  Protocol::msgEvent(in, &back);
  ASSERT_NE(back.event, nullptr);
  EXPECT_EQ(back.event->getClass(), &NetEvent_SessionStart::s_typeInfo);
  // The reader created this event and handed it over, so the caller has to delete it.
  delete back.event;
  delete in;
  delete m;

  // A second registration adds ids 12 to 23; lookups keep the lowest.
  Protocol::registerNetEvents();
  EXPECT_EQ(Protocol::getEventClassCount(), 24u);
  EXPECT_EQ(Protocol::getEvIdFromClass(&NetEvent_PlayerMute::s_typeInfo), 11);
  while (Protocol::getEventClassCount() < 255) Protocol::registerEventClass(&NetEvent::s_typeInfo);
  proftest::LogCapture log;
  Protocol::registerEventClass(&NetEvent_SessionEnd::s_typeInfo);
  // With 255 classes the ids 0 to 254 are taken; the further class is logged and dropped, which
  // leaves id 255 unassigned for the check below.
  EXPECT_EQ(Protocol::getEventClassCount(), 255u);
  EXPECT_TRUE(log.contains("Attempt to register more than 255 classes."));

  // An unknown id gives no event.
  const std::vector<unsigned char> unknown = {4, 0, 6, 255};
  in = received(unknown);
  // Validation looks at the layout, not at the event id, so this message passes and the reader has
  // to deal with the id.
  ASSERT_TRUE(Protocol::translate(in));
  // back.event still holds the pointer deleted above, so the null check also proves that the
  // reader overwrites the field when it finds no class.
  Protocol::msgEvent(in, &back);
  EXPECT_EQ(back.event, nullptr);
  delete in;
}

TEST_F(NetCodec, ProfileIdEventsCannotBeBuilt) {
  NetEvent_SessionPlayerReady ready;
  Msg_Event d{8, &ready};
  // When an event's own writer fails, the builder returns null instead of a half-written message.
  EXPECT_EQ(Protocol::msgEvent(nullptr, &d), nullptr) << "the profile id's writer refuses";
}

TEST_F(NetCodec, UpdateDeltaRollsBackUnchangedObjects) {
  NetThing thing;
  thing.m_score = 5;
  thing.m_label = ValueData::dupString("ab", MEM_MAIN);
  const Class* cls = thing.getClass();
  ASSERT_EQ(cls->getFlag4Count(), 2);
  // One slot for each flag 4 value, in table order, holding what the receiver is assumed to know.
  // Starting from the defaults makes both the score 5 and the label count as changes.
  std::vector<ValueData> previous(2);
  for (int i = 0; i < 2; ++i) cls->getFlag4Table()[i].value->getDefault(&previous[i], (unsigned int)-1, MEM_OBJECT);

  Msg_Update u{100};
  Message* m = Protocol::msgUpdate_Begin(&u);
  ASSERT_NE(m, nullptr);
  Msg_ObjDelta delta{3, &thing, previous.data()};
  // Append writes the values that differ from their slot in previous and then stores the new value
  // there, which is why the same call repeated below finds nothing to send.
  ASSERT_TRUE(Protocol::msgUpdate_Append(m, &delta));
  const unsigned short scoreId = (unsigned short)cls->getValue("Score")->getIndex();
  const unsigned short labelId = (unsigned short)cls->getValue("Label")->getIndex();
  // The open length field, the type, the time 100 in four bytes, then the object id 3 in two. The
  // entries follow as a value id and its data, and 0xFFFF in place of a value id closes the
  // object.
  std::vector<unsigned char> expected = {0xFF, 0xFF, MSG_UPDATE, 100, 0, 0, 0, 3, 0};
  expected.insert(expected.end(), {(unsigned char)scoreId, 0, 5, 0, 0, 0});
  expected.insert(expected.end(), {(unsigned char)labelId, 0, 2, 0, 'a', 'b', 0xFF, 0xFF});
  EXPECT_EQ(bytes(m), expected);

  const unsigned long length = m->getWritePos();
  ASSERT_TRUE(Protocol::msgUpdate_Append(m, &delta));
  // The object id goes in before any difference is known, so an object without changes has to be
  // taken back out by resetting the write position.
  EXPECT_EQ(m->getWritePos(), length) << "an unchanged object leaves no trace";
  thing.m_score = 6;
  ASSERT_TRUE(Protocol::msgUpdate_Append(m, &delta));
  // Object id 2, value id 2, the int 4 and the closing marker 2 make 10 bytes; the unchanged label
  // is left out.
  EXPECT_EQ(m->getWritePos(), length + 2 + 2 + 4 + 2);
  ASSERT_TRUE(Protocol::msgUpdate_Append(m, &delta));
  EXPECT_EQ(m->getWritePos(), length + 10);
  ASSERT_TRUE(Protocol::msgUpdate_End(m));

  // The receiver applies the entries to its object of that id.
  NetThing mirror;
  TestSession session;
  // The session finds objects by the id in the message, so the mirror has to be entered under 3,
  // the id the delta was written with.
  session.objects[3] = &mirror;
  Message* in = received(bytes(m));
  ASSERT_TRUE(Protocol::translate(in));
  Msg_Update back{};
  Protocol::msgUpdate(in, &back, &session);
  EXPECT_EQ(back.netTime, 100u);
  // The message holds two entries for object 3, first with score 5 and then with 6. They are
  // applied in order, so the later one wins, while the label comes from the first alone.
  EXPECT_EQ(mirror.m_score, 6);
  EXPECT_STREQ(mirror.m_label, "ab");
  delete in;
  delete m;
  // The slots hold copies made on MEM_OBJECT, so they are reset with the same heap and with the
  // type of the value they belong to.
  for (int i = 0; i < 2; ++i) previous[i].reset(&cls->getFlag4Table()[i].value->getType(), MEM_OBJECT);
}

TEST_F(NetCodec, LongStringIntoAShortArray) {
  NetThing source, target;
  const ClassValue* shortValue = target.getClass()->getValue("Short");
  const ClassValue* afterValue = target.getClass()->getValue("After");
  source.m_after = 77;
  Message m;
  ASSERT_TRUE(m.begin(MSG_OBJ_SYNC));
  const std::string forty(40, 'x');
  // The text is appended by hand because the 32-byte member of a real object could not supply 40
  // characters.
  ASSERT_TRUE(m.appendString(forty.data(), forty.size()));
  ASSERT_TRUE(Protocol::writeValue(&m, afterValue, &source));
  ASSERT_TRUE(m.end());
  // This message does not pass through translate, so the read position is moved past the header by
  // hand.
  m.setReadPos(3);
  ASSERT_TRUE(Protocol::readValue(&m, shortValue, &target));
  // 31 characters and the terminator fill the 32 bytes; the other nine are consumed but not
  // stored.
  EXPECT_EQ(std::string(target.m_short), std::string(31, 'x'));
  ASSERT_TRUE(Protocol::readValue(&m, afterValue, &target));
  EXPECT_EQ(target.m_after, 77) << "reading goes on after all 40 characters";
}

TEST_F(NetCodec, ObjSyncClientStopsAtAnUnknownId) {
  NetThing a, b, mirrorA;
  a.m_client = 11;
  b.m_client = 22;
  Message* m = Protocol::msgObjSyncClient_Begin();
  Msg_ObjSyncClient ea{1, &a}, eb{9, &b};
  ASSERT_TRUE(Protocol::msgObjSyncClient_Append(m, &ea));
  ASSERT_TRUE(Protocol::msgObjSyncClient_Append(m, &eb));
  ASSERT_TRUE(Protocol::msgObjSyncClient_End(m));
  // Each entry is a two-byte object id and the two-byte client value, with no value id and no
  // closing marker. The reader therefore needs the object's class to know how long an entry is,
  // and cannot skip one whose id it does not know.
  EXPECT_EQ(m->getWritePos(), 3u + 4u + 4u);
  TestSession session;
  // Only id 1 is known here, so reading applies the first entry and ends at id 9.
  session.objects[1] = &mirrorA;
  Message* in = received(bytes(m));
  ASSERT_TRUE(Protocol::translate(in));
  Msg_ObjSyncClient d{};
  Protocol::msgObjSyncClient(in, &d, &session);
  EXPECT_EQ(mirrorA.m_client, 11);
  delete in;
  delete m;
}

TEST_F(NetCodec, ClientStateNames) {
  for (const char* name : {(const char*)nullptr, "", "Lobby"}) {
    SCOPED_TRACE(name ? name : "null");
    Msg_ClientState s{const_cast<char*>(name)};
    Message* m = Protocol::msgClientState(nullptr, &s);
    ASSERT_NE(m, nullptr);
    Message* in = received(bytes(m));
    ASSERT_TRUE(Protocol::translate(in));
    Msg_ClientState back{};
    Protocol::msgClientState(in, &back);
    // Null and the empty string look the same after the trip: both come back as null, not as an
    // empty allocation.
    if (name && *name) EXPECT_STREQ(back.stateName, name);
    else EXPECT_EQ(back.stateName, nullptr);
    // The reader allocates the name on MEM_MAIN and leaves it to the caller to free.
    MemoryManager::Free(MEM_MAIN, back.stateName);
    delete in;
    delete m;
  }
}

class TestConnection : public Connection {};
class TestTransport : public Transport {};

TEST_F(NetCodec, ConnectionSilenceLimits) {
  struct Case { unsigned int state; float silent; bool alive; };
  // The limit itself still counts as alive: 10 seconds before registration, 7 once registered.
  const Case cases[] = {{CONNECTION_CREATED, 10.0f, true}, {CONNECTION_CREATED, 10.01f, false},
                        {CONNECTION_REGISTERED, 7.0f, true}, {CONNECTION_REGISTERED, 7.01f, false}};
  for (const Case& c : cases) {
    // A new connection for each case, so that silence from one case is not added to the next.
    TestConnection conn;
    conn.m_state = c.state;
    EXPECT_EQ(conn.updateNetTime(c.silent), c.alive) << c.state << " " << c.silent;
  }
  TestConnection conn;
  EXPECT_FALSE(conn.sendMessage(nullptr));
  EXPECT_TRUE(conn.m_outgoing.isEmpty());
}

TEST_F(NetCodec, TransportSendsToRegisteredConnections) {
  TestTransport* t = new TestTransport;
  EXPECT_FALSE(t->hasOutgoing());
  TestConnection* c[3];
  for (int i = 0; i < 3; ++i) {
    c[i] = new TestConnection;
    c[i]->m_state = i < 2 ? CONNECTION_REGISTERED : CONNECTION_INIT_SENT;
    ASSERT_TRUE(t->_addChild(c[i], nullptr));
  }
  Msg_Heartbeat hb{1, 0.5f};
  // The transport takes over the message, so the test does not delete it. The third connection is
  // not registered yet and must get nothing.
  t->sendMessage(Protocol::msgHeartbeat(nullptr, &hb));
  EXPECT_EQ(c[0]->m_outgoing.getCount(), 1u);
  EXPECT_EQ(c[1]->m_outgoing.getCount(), 1u);
  EXPECT_EQ(c[2]->m_outgoing.getCount(), 0u);
  EXPECT_TRUE(t->hasOutgoing());
  t->destroy();
}

// A session with connections but no transport object, to drive the clock.
class ClockSession : public TestSession {
public:
  void addConnection(Connection* c) { m_connections.append(c); }
  void setTickInterval(float s) { m_tickInterval = s; }
};

TEST_F(NetCodec, HostTickInterval) {
  ClockSession s;
  s.averageFrame = 1.0f / 60.0f;
  s._updateNetTime(0.001f);
  // Without peers the interval is twice the average frame of 1/60 second.
  EXPECT_FLOAT_EQ(s.getTickInterval(), 1.0f / 30.0f);
  TestConnection peer;
  peer.m_state = CONNECTION_REGISTERED;
  peer.m_peerFrameTime = 0.1f;
  s.addConnection(&peer);
  s._updateNetTime(0.001f);
  // The slow peer now decides: its frames take 0.1 second, so the interval grows to 0.125, longer
  // than one of them.
  EXPECT_FLOAT_EQ(s.getTickInterval(), 0.125f);
  // The peer is destroyed before the session, being declared later, so it has to leave the list
  // while both still exist.
  s.getConnections().remove(&peer);
}

TEST_F(NetCodec, AtMostOneTickPerFrame) {
  ClockSession s;
  s.averageFrame = 1.0f / 60.0f;
  EXPECT_TRUE(s._updateNetTime(0.05f));
  // One interval of 0.0333 is taken from the 0.05 and about 0.0167 stays for later frames. The
  // clock counts whole milliseconds, so it reads 33.
  EXPECT_NEAR(s.getTickAccumulator(), 0.05f - 1.0f / 30.0f, 1e-5f);
  EXPECT_EQ(s.getNetTimeBase(), 33u);
  EXPECT_EQ(s.getNetTime(), 33u);
  // 0.0167 + 0.001 is still below 0.0333, so no tick is due.
  EXPECT_FALSE(s._updateNetTime(0.001f));
}

TEST_F(NetCodec, HandshakeResponders) {
  ClockSession host;
  SessionProbe probe;
  probe.listen(&host);
  TestConnection conn;
  conn.m_state = CONNECTION_CONNECTED;
  Msg_ProtocolInit init{PROTOCOL_MAGIC_INIT, PROTOCOL_VERSION, 500};
  host._respond_msgProtocolInit(&conn, &init);
  EXPECT_EQ(probe.codes, std::vector<int>{NE_CONNECTION_FAILED}) << "a host refuses ProtocolInit";

  ClockSession client;
  client.setHost(false);
  probe.listen(&client);
  probe.codes.clear();
  // One below PROTOCOL_VERSION, which is 65537; the magic is right, so the version alone causes
  // the refusal.
  Msg_ProtocolInit old{PROTOCOL_MAGIC_INIT, 65536, 500};
  client._respond_msgProtocolInit(&conn, &old);
  EXPECT_EQ(probe.codes, std::vector<int>{NE_CONNECTION_FAILED});
  probe.codes.clear();
  // The same connection was refused twice above and its state was not reset, so a refusal must
  // leave it fit for a valid ProtocolInit.
  client._respond_msgProtocolInit(&conn, &init);
  EXPECT_EQ(probe.codes, std::vector<int>{NE_CONNECTION_ESTABLISHED});
  EXPECT_EQ(conn.m_state, CONNECTION_REGISTERED);
  // The client takes over the host's time from the message, both as its current time and as the
  // base it counts on from.
  EXPECT_EQ(client.getNetTime(), 500u);
  EXPECT_EQ(client.getNetTimeBase(), 500u);
  ASSERT_EQ(conn.m_outgoing.getCount(), 1u) << "the client answers with RegisterClient";

  // A RegisterClient from a connection still in state 1 is refused.
  TestConnection early;
  early.m_state = CONNECTION_CONNECTED;
  probe.codes.clear();
  Msg_RegisterClient reg{PROTOCOL_MAGIC_CLIENT, 0};
  host._respond_msgRegisterClient(&early, &reg);
  EXPECT_EQ(probe.codes, std::vector<int>{NE_CONNECTION_FAILED});
}

TEST_F(NetCodec, IncomingMessagesAreDrained) {
  ClockSession client;
  client.setHost(false);
  SessionProbe probe;
  probe.listen(&client);
  client.create();
  // Drops whatever was reported while the session was created, so that only the terminate is
  // counted.
  probe.codes.clear();
  // A terminate arriving as an Event message reaches the session's handler.
  NetEvent_SessionTerminate terminate;
  Msg_Event d{Protocol::getEvIdFromClass(terminate.getClass()), &terminate};
  client.getIncoming().append(Protocol::msgEvent(nullptr, &d));
  Message* broken = new Message(nullptr);
  // States 32 bytes but holds three, so validation refuses it. It must be dropped from the queue
  // without a report and without holding up the draining.
  broken->append("\x20\x00\x06", 3);
  client.getIncoming().append(broken);
  client._processIncomingMessages();
  EXPECT_TRUE(client.getIncoming().isEmpty());
  EXPECT_EQ(probe.codes, std::vector<int>{NE_SESSION_HOST_TERMINATED});
  EXPECT_EQ(client.getState(), Session::STATE_ENDING);
}

}  // namespace
