// Mutation smoke test of the net message readers: valid messages of every
// type, made from a seed, are damaged (bit flips, byte changes, cuts,
// insertions, the stated length, the type and 16-bit lengths and ids set to
// extremes) and go through validation and the reader of the type they claim,
// directly and through a session's incoming queue. A reader reads only what
// the message holds, keeps fixed buffers terminated and leaves nothing
// allocated behind; nothing crashes, hangs or reads outside the message.
#include <gtest/gtest.h>

#include <mutex>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "platform/memory/MemoryManager.h"
#include "platform/net/NetEvent.h"
#include "platform/reflect/Namespace.h"
#include "platform/session/SessionTestSupport.h"

using namespace net;
using namespace sesstest;

// An object with a value of every kind the wire carries: server values
// (flag 4), client values (flag 8) and one behind a set function.
class MutNetThing : public objNode {
  HX_CLASS(MutNetThing)
public:
  bool m_bool = false;
  signed char m_i8 = 0;
  unsigned short m_u16 = 0;
  int m_i32 = 0;
  float m_f32 = 0.0f;
  long long m_i64 = 0;
  char* m_text = nullptr;
  // Kept at four units, like m_wbuf, so that even short texts from the wire have to be cut to
  // leave room for the terminator.
  char m_buf[4] = {};
  char16_t* m_wtext = nullptr;
  char16_t m_wbuf[4] = {};
  HX_FILE_REF m_file = kNoFile;
  int m_ints[3] = {};
  unsigned int m_word = 0;
  char m_setBuf[6] = {};
  int m_sets = 0;
  // The set function through which SetBuf is stored. Null becomes an empty text, and snprintf cuts
  // longer input to five characters and a terminator.
  bool setBuf(const char* t) {
    ++m_sets;
    std::snprintf(m_setBuf, sizeof(m_setBuf), "%s", t ? t : "");
    return true;
  }
  ~MutNetThing() override {
    MemoryManager::Free(MEM_MAIN, m_text);
    MemoryManager::Free(MEM_MAIN, m_wtext);
  }
};
// Twelve values carry the server flag and four the client flag; Int32 and Text carry both, so they
// appear in deltas as well as in client syncs.
HX_CLASS_IMPL(MutNetThing, objNode) {
  REG_VALUE("Bool", m_bool, false);
  REG_FLAGS(VALUE_FLAG_SYNC_SERVER);
  REG_VALUE("Int8", m_i8, (signed char)0);
  REG_FLAGS(VALUE_FLAG_SYNC_SERVER);
  REG_VALUE("UInt16", m_u16, (unsigned short)0);
  REG_FLAGS(VALUE_FLAG_SYNC_CLIENT);
  REG_VALUE("Int32", m_i32, 0);
  REG_FLAGS(VALUE_FLAG_SYNC_SERVER | VALUE_FLAG_SYNC_CLIENT);
  REG_VALUE("Float32", m_f32, 0.0f);
  REG_FLAGS(VALUE_FLAG_SYNC_SERVER);
  REG_VALUE("Int64", m_i64, 0LL);
  REG_FLAGS(VALUE_FLAG_SYNC_SERVER);
  REG_VALUE("Text", m_text);
  REG_FLAGS(VALUE_FLAG_SYNC_SERVER | VALUE_FLAG_SYNC_CLIENT);
  REG_VALUE("Buf", m_buf);
  REG_FLAGS(VALUE_FLAG_SYNC_SERVER);
  REG_VALUE("WText", m_wtext);
  REG_FLAGS(VALUE_FLAG_SYNC_SERVER);
  REG_VALUE("WBuf", m_wbuf);
  REG_FLAGS(VALUE_FLAG_SYNC_CLIENT);
  REG_FILE("File", m_file);
  REG_FLAGS(VALUE_FLAG_SYNC_SERVER);
  REG_VALUE("Ints", m_ints);
  REG_FLAGS(VALUE_FLAG_SYNC_SERVER);
  // Wrap is a single bit of m_word, not a member of its own; fill sets exactly that bit so that it
  // differs from its default of false.
  REG_MASK("Wrap", m_word, 0x4, false);
  REG_FLAGS(VALUE_FLAG_SYNC_SERVER);
  REG_VALUE_SET("SetBuf", m_setBuf, &MutNetThing::setBuf);
  REG_FLAGS(VALUE_FLAG_SYNC_SERVER);
}

// An object event with networked values.
class MutNetEvent : public Event {
  HX_CLASS(MutNetEvent)
public:
  int m_code = 0;
  char* m_note = nullptr;
  // The note is owned by the event, so deleting an event made by the reader also releases the text
  // it read.
  ~MutNetEvent() override { MemoryManager::Free(MEM_MAIN, m_note); }
};
HX_CLASS_IMPL(MutNetEvent, Event) {
  REG_VALUE("Code", m_code, 0);
  REG_FLAGS(VALUE_FLAG_SYNC_SERVER);
  REG_VALUE("Note", m_note);
  REG_FLAGS(VALUE_FLAG_SYNC_SERVER);
}

namespace {

typedef std::vector<unsigned char> Bytes;

Bytes bytesOf(const Message* m) { return Bytes(m->getData(), m->getData() + m->getWritePos()); }
// Copies the bytes out and deletes the message. A null message fails the test but gives an empty
// vector, so the caller can carry on.
Bytes take(Message* m) {
  EXPECT_NE(m, nullptr);
  if (!m) return Bytes();
  Bytes b = bytesOf(m);
  delete m;
  return b;
}

// Gives the object values that depend on the seed, mostly away from their defaults so that deltas
// contain them. Seed 1 gives -70000 and "a longer text", seed 2 gives -140000 and "txt"; with seed
// 2 the bool is false, which is its default.
void fill(MutNetThing& t, int seed) {
  t.m_bool = seed & 1;
  t.m_i8 = (signed char)(-seed);
  t.m_u16 = (unsigned short)(1000 + seed);
  t.m_i32 = -70000 * seed;
  t.m_f32 = 0.25f * float(seed);
  t.m_i64 = -5000000000LL * seed;
  // The old text is freed before the pointer is replaced, so filling an object twice does not
  // leak.
  MemoryManager::Free(MEM_MAIN, t.m_text);
  t.m_text = ValueData::dupString(seed % 2 ? "a longer text" : "txt", MEM_MAIN);
  std::snprintf(t.m_buf, sizeof(t.m_buf), "%s", "xyz");
  MemoryManager::Free(MEM_MAIN, t.m_wtext);
  t.m_wtext = reinterpret_cast<char16_t*>(ValueData::dupUtf16(reinterpret_cast<const unsigned short*>(u"w\u00E9\u65E5"), MEM_MAIN));
  t.m_wbuf[0] = u'q';
  t.m_wbuf[1] = u'r';
  // Depends on File::initialize, which the fixture has run before the seeds are built.
  t.m_file = File::registerFilename("data/net.bin", true);
  for (int i = 0; i < 3; ++i) t.m_ints[i] = seed * 10 + i;
  t.m_word = 0x4;
  std::snprintf(t.m_setBuf, sizeof(t.m_setBuf), "%s", "set");
}

// Events built by hand: the profile-id values cannot be written, an empty
// text stands for them.
Bytes handEvent(unsigned char id, bool withPlayerId, bool withInvite) {
  // The message is a local, so its bytes are copied out before it goes. With a player id the
  // result is 3 + 1 + 1 + 2 + 2 + 8 + 1 = 18 bytes, with an inviter instead 19.
  Message m;
  EXPECT_TRUE(m.begin(MSG_EVENT));
  m.appendU8(id);
  if (withPlayerId) m.appendU8(2);
  m.appendU16(0);  // uid
  const char16_t name[] = u"Ann\u00E9";
  // The length counts UTF-16 units and leaves out the terminator, so four units follow although
  // the array has five.
  m.appendU16(4);
  for (int i = 0; i < 4; ++i) m.appendU16((unsigned short)name[i]);
  m.appendU8(1);
  if (withInvite) m.appendU16(0);  // inviter
  EXPECT_TRUE(m.end());
  return bytesOf(&m);
}

std::vector<Bytes> seedMessages() {
  std::vector<Bytes> out;
  Msg_ProtocolInit init{PROTOCOL_MAGIC_INIT, PROTOCOL_VERSION, 1234};
  out.push_back(take(Protocol::msgProtocolInit(nullptr, &init)));
  Msg_PeerConnect peer{PROTOCOL_MAGIC_PEER, PROTOCOL_VERSION};
  out.push_back(take(Protocol::msgPeerConnect(nullptr, &peer)));
  Msg_RegisterClient reg{PROTOCOL_MAGIC_CLIENT, 99};
  out.push_back(take(Protocol::msgRegisterClient(nullptr, &reg)));
  Msg_ClientState state{const_cast<char*>("Lobby")};
  out.push_back(take(Protocol::msgClientState(nullptr, &state)));
  Msg_Heartbeat hb{77, 1.0f / 30.0f};
  out.push_back(take(Protocol::msgHeartbeat(nullptr, &hb)));
  NetEvent_SessionStart start;
  Msg_Event ev{Protocol::getEvIdFromClass(start.getClass()), &start};
  out.push_back(take(Protocol::msgEvent(nullptr, &ev)));
  out.push_back(handEvent(Protocol::getEvIdFromClass(&NetEvent_SessionPlayerJoin::s_typeInfo), true, false));
  out.push_back(handEvent(Protocol::getEvIdFromClass(&NetEvent_SessionJoinRequest::s_typeInfo), false, true));
  // The struct serves reader and writer alike, so its strings are not const; here the literals are
  // only the source for the message.
  Msg_ObjCreate create{1, const_cast<char*>("MutNetThing"), const_cast<char*>("thing")};
  out.push_back(take(Protocol::msgObjCreate(nullptr, &create)));
  Msg_ObjDestroy destroy{2};
  out.push_back(take(Protocol::msgObjDestroy(nullptr, &destroy)));
  MutNetEvent objEvent;
  objEvent.m_code = 5;
  objEvent.m_note = ValueData::dupString("note", MEM_MAIN);
  Msg_ObjEvent oe{1, &objEvent};
  out.push_back(take(Protocol::msgObjEvent(nullptr, &oe)));
  // Ids 1 and 2 are the ones both mutation tests register in their session, so undamaged messages
  // find their objects.
  Msg_ObjHier hier{1, 2, 0xFFFF};
  out.push_back(take(Protocol::msgObjHier(nullptr, &hier)));

  MutNetThing a, b;
  fill(a, 1);
  fill(b, 2);
  Message* sync = Protocol::msgObjSync_Begin();
  Msg_ObjSync sa{1, &a}, sb{2, &b};
  // The chain stops at the first step that fails, so a broken append is not followed by an end.
  EXPECT_TRUE(Protocol::msgObjSync_Append(sync, &sa) && Protocol::msgObjSync_Append(sync, &sb) &&
              Protocol::msgObjSync_End(sync));
  out.push_back(take(sync));
  Message* syncClient = Protocol::msgObjSyncClient_Begin();
  Msg_ObjSyncClient ca{1, &a}, cb{2, &b};
  EXPECT_TRUE(Protocol::msgObjSyncClient_Append(syncClient, &ca) &&
              Protocol::msgObjSyncClient_Append(syncClient, &cb) && Protocol::msgObjSyncClient_End(syncClient));
  out.push_back(take(syncClient));

  // Update and ObjDelta: every networked value against its default.
  const Class* cls = a.getClass();
  // Kind 0 is an Update, which has a time before its entries; kind 1 is an ObjDelta, begun by hand
  // and without the time. The entries and the ending come from the same functions.
  for (int kind = 0; kind < 2; ++kind) {
    // Appending moves these slots on to the values just sent, so they are built anew for each
    // kind; otherwise the second message would find no differences.
    std::vector<ValueData> previousA(cls->getFlag4Count()), previousB(cls->getFlag4Count());
    for (int i = 0; i < cls->getFlag4Count(); ++i) {
      cls->getFlag4Table()[i].value->getDefault(&previousA[i], (unsigned int)-1, MEM_OBJECT);
      cls->getFlag4Table()[i].value->getDefault(&previousB[i], (unsigned int)-1, MEM_OBJECT);
    }
    Msg_Update u{500};
    Message* m = kind == 0 ? Protocol::msgUpdate_Begin(&u) : new Message(nullptr);
    if (kind == 1) {
      EXPECT_TRUE(m->begin(MSG_OBJ_DELTA));
    }
    Msg_ObjDelta da{1, &a, previousA.data()}, db{2, &b, previousB.data()};
    EXPECT_TRUE(Protocol::msgUpdate_Append(m, &da) && Protocol::msgUpdate_Append(m, &db) &&
                Protocol::msgUpdate_End(m));
    out.push_back(take(m));
    for (int i = 0; i < cls->getFlag4Count(); ++i) {
      // The slots were filled on MEM_OBJECT and have to be released there, with the type of the
      // value they stand for.
      previousA[i].reset(&cls->getFlag4Table()[i].value->getType(), MEM_OBJECT);
      previousB[i].reset(&cls->getFlag4Table()[i].value->getType(), MEM_OBJECT);
    }
  }
  return out;
}

// Writes the value low byte first, as the wire does. A position without room for both bytes is
// ignored, so callers may pass one past the end: with five bytes, position 4 changes nothing.
void putU16(Bytes& b, size_t at, unsigned short v) {
  if (at + 2 > b.size()) return;
  b[at] = (unsigned char)(v & 0xFF);
  b[at + 1] = (unsigned char)(v >> 8);
}

Bytes mutate(const Bytes& in, std::mt19937& rng) {
  // Works on a copy, so the seeds stay valid for later rounds. One to four edits are applied one
  // after another, each to the result of the one before.
  Bytes s = in;
  const int edits = 1 + int(rng() % 4);
  // Set when an edit has chosen the stated length on purpose, so that the step after the loop does
  // not put the true size back over it. Otherwise three copies in four get their true size.
  bool lengthTouched = false;
  for (int e = 0; e < edits; ++e) {
    // An earlier cut may have removed everything; the modulo below needs at least one byte.
    if (s.empty()) s.push_back(0);
    const size_t at = rng() % s.size();
    const unsigned short size = (unsigned short)s.size();
    switch (rng() % 9) {
      case 0: s[at] ^= (unsigned char)(1 << (rng() % 8)); break;
      case 1: s[at] = (unsigned char)rng(); break;
      case 2: s.insert(s.begin() + long(at), 1 + rng() % 6, (unsigned char)rng()); break;
      // The end of the range is held to the size, since up to six bytes are removed and fewer may
      // be left after the position.
      case 3: s.erase(s.begin() + long(at), s.begin() + long(std::min(s.size(), at + 1 + rng() % 6))); break;
      // Position 0 leaves nothing at all; an empty message is a valid result of this function.
      case 4: s.resize(at); break;
      case 5: {  // the stated length set to an extreme
        // The values lie around the header size and around the true size: an 11-byte message may
        // claim 10, 11 or 12.
        const unsigned short kValues[] = {0, 1, 2, 3, (unsigned short)(size - 1), size, (unsigned short)(size + 1),
                                          0xFFFF};
        putU16(s, 0, kValues[rng() % 8]);
        lengthTouched = true;
        break;
      }
      case 6:  // another type's bytes
        // The range runs two past the known types, so type numbers that have no reader also come
        // up.
        if (s.size() > 2) s[2] = (unsigned char)(rng() % (MSG_TYPE_COUNT + 2));
        break;
      case 7: {  // a 16-bit length, id or count set to an extreme
        const unsigned short kValues[] = {0, 1, 0x7FFF, 0xFFFE, 0xFFFF, size, (unsigned short)(size * 2), 12, 13};
        // Picks a position after the header at which two bytes still fit: with 11 bytes that is 3
        // to 9. With four bytes or fewer it yields position 3, where putU16 does nothing.
        putU16(s, MSG_HEADER_SIZE + rng() % (s.size() > 4 ? s.size() - 4 : 1), kValues[rng() % 9]);
        break;
      }
      case 8: s.insert(s.end(), 1 + rng() % 4, (unsigned char)rng()); break;  // bytes past the end
    }
  }
  // Most copies keep a length that validates: the reader is what is tested.
  if (!lengthTouched && rng() % 4 != 0) putU16(s, 0, (unsigned short)std::min<size_t>(s.size(), 0xFFFF));
  return s;
}

void expectTerminated(const MutNetThing& t) {
  // strnlen returns the full array size when it meets no terminator, so a smaller result proves
  // that there is one.
  EXPECT_LT(strnlen(t.m_buf, sizeof(t.m_buf)), sizeof(t.m_buf));
  EXPECT_LT(strnlen(t.m_setBuf, sizeof(t.m_setBuf)), sizeof(t.m_setBuf));
  size_t n = 0;
  while (n < 4 && t.m_wbuf[n]) ++n;
  // The wide buffer is counted by hand, in units and not in bytes; reaching 4 means no terminator
  // was found.
  EXPECT_LT(n, 4u);
}

// Validates the message and hands it to the reader of its type, releasing
// what the reader gave out as its owner would. False when refused.
bool readDirect(const Bytes& bytes, TestSession& session) {
  Message* m = new Message(nullptr);
  // An empty input leaves the message without data, so validation is also tried on a message that
  // was never written to.
  if (!bytes.empty()) m->append(bytes.data(), bytes.size());
  if (!Protocol::translate(m)) {
    delete m;
    return false;
  }
  // Checked after validation and again after the reader, so that a failure tells which of the two
  // went past the end.
  EXPECT_LE(m->getReadPos(), m->getWritePos());
  switch (m->getType()) {
    case MSG_PROTOCOL_INIT: {
      Msg_ProtocolInit d{};
      Protocol::msgProtocolInit(m, &d);
      break;
    }
    case MSG_UPDATE: {
      Msg_Update d{};
      Protocol::msgUpdate(m, &d, &session);
      break;
    }
    case MSG_PEER_CONNECT: {
      Msg_PeerConnect d{};
      Protocol::msgPeerConnect(m, &d);
      break;
    }
    case MSG_REGISTER_CLIENT: {
      Msg_RegisterClient d{};
      Protocol::msgRegisterClient(m, &d);
      break;
    }
    case MSG_CLIENT_STATE: {
      // Cleared first, here and in the other cases, so that a reader which gives up early leaves
      // null pointers for the release and not stray ones.
      Msg_ClientState d{};
      Protocol::msgClientState(m, &d);
      MemoryManager::Free(MEM_MAIN, d.stateName);
      break;
    }
    case MSG_HEARTBEAT: {
      Msg_Heartbeat d{};
      Protocol::msgHeartbeat(m, &d);
      break;
    }
    case MSG_EVENT: {
      Msg_Event d{};
      Protocol::msgEvent(m, &d);
      // The reader may have found no event for the id; deleting null does nothing.
      delete d.event;
      break;
    }
    case MSG_OBJ_CREATE: {
      Msg_ObjCreate d{};
      Protocol::msgObjCreate(m, &d);
      // Both names are separate allocations on MEM_MAIN and are freed one by one, whether or not
      // the reader got as far as the second.
      MemoryManager::Free(MEM_MAIN, d.className);
      MemoryManager::Free(MEM_MAIN, d.objectName);
      break;
    }
    case MSG_OBJ_DESTROY: {
      Msg_ObjDestroy d{};
      Protocol::msgObjDestroy(m, &d);
      break;
    }
    case MSG_OBJ_EVENT: {
      Msg_ObjEvent d{};
      Protocol::msgObjEvent(m, &d);
      delete d.event;
      break;
    }
    case MSG_OBJ_HIER: {
      Msg_ObjHier d{};
      Protocol::msgObjHier(m, &d);
      break;
    }
    case MSG_OBJ_SYNC: {
      Msg_ObjSync d{};
      // The values go straight into the objects the session finds by id, so nothing is handed out
      // that would need releasing.
      Protocol::msgObjSync(m, &d, &session);
      break;
    }
    case MSG_OBJ_SYNC_CLIENT: {
      Msg_ObjSyncClient d{};
      Protocol::msgObjSyncClient(m, &d, &session);
      break;
    }
    case MSG_OBJ_DELTA:
      Protocol::msgObjDelta(m, &session);
      break;
    default:
      // Reaching this means that validation let through a type number for which there is no
      // reader.
      ADD_FAILURE() << "translate accepted type " << int(m->getType());
      break;
  }
  EXPECT_LE(m->getReadPos(), m->getWritePos());
  delete m;
  return true;
}

class NetMutation : public ::testing::Test {
protected:
  void SetUp() override {
    static std::once_flag once;
    std::call_once(once, [] { Namespace::initialize(); });
    // File references in the messages need the file system. It is started for each test and shut
    // down in TearDown, so registered names do not carry over.
    ASSERT_TRUE(File::initialize(false));
    Protocol::resetEventRegistry();
    Protocol::registerNetEvents();
  }
  void TearDown() override { File::shutdown(); }
};

TEST_F(NetMutation, MutatedMessagesThroughTheReaders) {
  proftest::LogCapture log;
  const std::vector<Bytes> seeds = seedMessages();
  // Fourteen message types, with three different events among them.
  ASSERT_EQ(seeds.size(), 16u);

  MutNetThing one, two;
  TestSession session;
  session.objects[1] = &one;
  session.objects[2] = &two;
  // The undamaged seeds go first and must all be accepted. The values checked next then show that
  // the readers really store into the session's objects, without which the damage below would
  // prove little.
  for (const Bytes& b : seeds) EXPECT_TRUE(readDirect(b, session)) << "seed of type " << int(b.size() > 2 ? b[2] : 255);
  EXPECT_EQ(one.m_i32, -70000);
  EXPECT_STREQ(one.m_text, "a longer text");
  EXPECT_STREQ(two.m_text, "txt");

  // A fixed seed, so that a failing run can be repeated.
  std::mt19937 rng(20261212u);
  int accepted = 0;
  const int kMutations = 20000;
  for (int i = 0; i < kMutations; ++i) {
    if (readDirect(mutate(seeds[rng() % seeds.size()], rng), session)) ++accepted;
    // Both objects live through the whole loop, so the texts a reader replaces are ones earlier
    // messages left there. Checking after each message ties a failure to the one that caused it.
    expectTerminated(one);
    expectTerminated(two);
  }
  // Random bytes behind a valid header of every type.
  for (int i = 0; i < 5000; ++i) {
    // 3 to 42 bytes: at least a header, with the true size and a known type written over the
    // noise, so that refusal by the header is ruled out and the readers see the rest.
    Bytes junk(3 + rng() % 40);
    for (unsigned char& c : junk) c = (unsigned char)rng();
    junk[2] = (unsigned char)(rng() % MSG_TYPE_COUNT);
    putU16(junk, 0, (unsigned short)junk.size());
    readDirect(junk, session);
  }
  // Some copies must pass and some must be refused; otherwise the edits would be too harsh or too
  // mild to exercise both paths.
  EXPECT_GT(accepted, 0);
  EXPECT_LT(accepted, kMutations);
}

class MutConnection : public Connection {};

// The same damage through a session's incoming queue, host and client, most
// of it arriving on a connection: the responders and the net clock see only
// what the readers produced.
TEST_F(NetMutation, MutatedMessagesThroughASession) {
  proftest::LogCapture log;
  const std::vector<Bytes> seeds = seedMessages();
  std::mt19937 rng(7u);
  for (int round = 0; round < 2; ++round) {
    MutNetThing one, two;
    MutConnection peer;
    TestSession* session = new TestSession;  // players joined from the wire are its children
    // The first round runs as host and the second as client, since the responders treat the same
    // message differently.
    session->setHost(round == 0);
    session->objects[1] = &one;
    session->objects[2] = &two;
    ASSERT_TRUE(session->create());
    session->getConnections().append(&peer);
    for (int i = 0; i < 3000; ++i) {
      const Bytes b = mutate(seeds[rng() % seeds.size()], rng);
      // Three messages in four arrive on the peer, the others on no connection at all, so the
      // responders also meet a null connection.
      Message* m = new Message(rng() % 4 ? &peer : nullptr);
      if (!b.empty()) m->append(b.data(), b.size());
      // The queue takes over the message; the test does not delete it.
      session->getIncoming().append(m);
      // Four messages are queued before each draining, so a damaged one is followed by others that
      // still have to be handled.
      if (i % 4 == 3) {
        session->_processIncomingMessages();
        session->_updateNetTime(1.0f / 60.0f);
        // Responders may change the state, so it is set anew after each batch: half the time
        // registered, otherwise connected or the state after it. This keeps later messages
        // reaching the paths of all three.
        peer.m_state = rng() % 2 ? unsigned(CONNECTION_REGISTERED) : unsigned(CONNECTION_CONNECTED) + unsigned(rng() % 2);
      }
      expectTerminated(one);
      expectTerminated(two);
    }
    session->_processIncomingMessages();
    EXPECT_TRUE(session->getIncoming().isEmpty());
    // The peer is a local and not the session's to release, so it leaves the list before the
    // session is destroyed.
    session->getConnections().remove(&peer);
    session->destroy();
  }
}


// A peer's reported frame time is kept finite and at most one second, so a
// hostile heartbeat cannot stretch the host's tick interval for ever.
TEST_F(NetMutation, HeartbeatFrameTimeIsBounded) {
  struct Case { float reported; float kept; };
  // 0.5 lies within the range and stays as it is. 1e30 and infinity are cut to 1; a NaN, which
  // compares false with any bound, and a negative time both become 0.
  const Case cases[] = {{0.5f, 0.5f},
                        {1e30f, 1.0f},
                        {std::numeric_limits<float>::infinity(), 1.0f},
                        {std::numeric_limits<float>::quiet_NaN(), 0.0f},
                        {-3.0f, 0.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reported);
    MutConnection peer;
    TestSession* session = new TestSession;
    session->setHost(true);
    ASSERT_TRUE(session->create());
    session->getConnections().append(&peer);
    Msg_Heartbeat hb{5, c.reported};
    const Bytes b = take(Protocol::msgHeartbeat(nullptr, &hb));
    ASSERT_FALSE(b.empty());
    // The message has to name the peer as its connection, because that is where the session stores
    // the reported time.
    Message* in = new Message(&peer);
    in->append(b.data(), b.size());
    session->getIncoming().append(in);
    session->_processIncomingMessages();
    // Compared exactly: 0, 0.5 and 1 have exact float values, and a NaN that slipped through would
    // equal none of them.
    EXPECT_EQ(peer.m_peerFrameTime, c.kept);
    session->getConnections().remove(&peer);
    session->destroy();
  }
}

}  // namespace
