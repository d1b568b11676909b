// Net messages: the input is a received message; it is validated and, when
// accepted, read by the reader of the type it claims. Object messages find
// their object in a small session, whose object carries a value of every
// kind the wire holds. What a reader hands out is released as its owner would.
#include <cstdlib>
#include <cstring>

#include "FuzzSupport.h"
#include "platform/net/NetEvent.h"
#include "platform/net/NetMessage.h"
#include "platform/net/NetProtocol.h"
#include "platform/session/Session.h"

// Drives the net protocol with one message per run. The bytes are appended to a fresh Message and
// translated, and only an accepted message reaches the switch that picks its reader. Readers of
// updates, syncs and deltas also get the session, through which ids become things. That session is
// built once and kept for the whole process, so values one input writes into its things are still
// there for the next. After a read the run aborts if the message was overrun or a narrow fixed
// buffer lost its terminator.
class FuzzNetThing : public objNode {
  HX_CLASS(FuzzNetThing)
public:
  ~FuzzNetThing() override {
    // The thing owns both pointer strings, so whatever sets them must allocate from MEM_MAIN.
    MemoryManager::Free(MEM_MAIN, m_text);
    MemoryManager::Free(MEM_MAIN, m_wtext);
  }
  bool m_bool = false;
  unsigned short m_u16 = 0;
  int m_i32 = 0;
  float m_f32 = 0.0f;
  long long m_i64 = 0;
  char* m_text = nullptr;
  // Room for three characters and the terminator, so even a short text reaches the limit.
  char m_buf[4] = {};
  char16_t* m_wtext = nullptr;
  char16_t m_wbuf[4] = {};
  HX_FILE_REF m_file = kNoFile;
  int m_ints[3] = {};
};
// The flags split the values by direction: UInt16 and WBuf carry only the client flag, Int32 and
// Text carry both, and the rest only the server flag.
HX_CLASS_IMPL(FuzzNetThing, objNode) {
  REG_VALUE("Bool", m_bool, false);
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
}

using namespace net;

namespace {

// Objects 1 and 2 are things; every other id is unknown.
class FuzzSession : public Session {
public:
  FuzzNetThing things[2];
  // Ids start at 1, so id 2 is things[1]. Both getObject forms rely on this test to keep id - 1
  // inside the array.
  bool objectExists(unsigned short id) const override { return id == 1 || id == 2; }
  Object* getObject(unsigned short id) override { return objectExists(id) ? &things[id - 1] : nullptr; }
  const Object* getObject(unsigned short id) const override {
    return objectExists(id) ? &things[id - 1] : nullptr;
  }
  unsigned short getObjectId(Object* object) override {
    for (unsigned short i = 0; i < 2; ++i)
      if (object == &things[i]) return i + 1;
    // 0 is an id that objectExists refuses, so it can stand for an object outside the session.
    return 0;
  }
};

FuzzSession* session() {
  // The lambda runs on the first call only, and the events are registered before any message can
  // be read.
  static FuzzSession* s = [] {
    fuzz::start();
    Protocol::resetEventRegistry();
    Protocol::registerNetEvents();
    return new FuzzSession;
  }();
  return s;
}

void read(Message* m, FuzzSession* s) {
  // Each record is value-initialised, so a reader that stops early does not leave stray pointers
  // for the release that follows it.
  switch (m->getType()) {
    case MSG_PROTOCOL_INIT: { Msg_ProtocolInit d{}; Protocol::msgProtocolInit(m, &d); break; }
    case MSG_UPDATE: { Msg_Update d{}; Protocol::msgUpdate(m, &d, s); break; }
    case MSG_PEER_CONNECT: { Msg_PeerConnect d{}; Protocol::msgPeerConnect(m, &d); break; }
    case MSG_REGISTER_CLIENT: { Msg_RegisterClient d{}; Protocol::msgRegisterClient(m, &d); break; }
    case MSG_CLIENT_STATE: {
      Msg_ClientState d{};
      Protocol::msgClientState(m, &d);
      MemoryManager::Free(MEM_MAIN, d.stateName);
      break;
    }
    case MSG_HEARTBEAT: { Msg_Heartbeat d{}; Protocol::msgHeartbeat(m, &d); break; }
    case MSG_EVENT: { Msg_Event d{}; Protocol::msgEvent(m, &d); delete d.event; break; }
    case MSG_OBJ_CREATE: {
      Msg_ObjCreate d{};
      Protocol::msgObjCreate(m, &d);
      MemoryManager::Free(MEM_MAIN, d.className);
      MemoryManager::Free(MEM_MAIN, d.objectName);
      break;
    }
    case MSG_OBJ_DESTROY: { Msg_ObjDestroy d{}; Protocol::msgObjDestroy(m, &d); break; }
    case MSG_OBJ_EVENT: { Msg_ObjEvent d{}; Protocol::msgObjEvent(m, &d); delete d.event; break; }
    case MSG_OBJ_HIER: { Msg_ObjHier d{}; Protocol::msgObjHier(m, &d); break; }
    case MSG_OBJ_SYNC: { Msg_ObjSync d{}; Protocol::msgObjSync(m, &d, s); break; }
    case MSG_OBJ_SYNC_CLIENT: { Msg_ObjSyncClient d{}; Protocol::msgObjSyncClient(m, &d, s); break; }
    // A delta has no record to fill: its reader works from the message and the session alone.
    case MSG_OBJ_DELTA: Protocol::msgObjDelta(m, s); break;
    default: std::abort();  // validation let an unknown type through
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzSession* s = session();
  Message* m = new Message(nullptr);
  if (size) m->append(data, size);
  if (Protocol::translate(m)) {
    read(m, s);
    // A read position past the write position means a reader consumed bytes that were never
    // received.
    if (m->getReadPos() > m->getWritePos()) std::abort();
    // Fixed buffers stay terminated.
    for (const FuzzNetThing& t : s->things)
      if (strnlen(t.m_buf, sizeof(t.m_buf)) == sizeof(t.m_buf)) std::abort();
  }
  delete m;
  return 0;
}
