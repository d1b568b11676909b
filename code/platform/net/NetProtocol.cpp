// The network protocol: event-class registry, the builders and readers of
// every message type, typed value encoding and change detection.
#include "platform/net/NetProtocol.h"

#include <cstring>

#include "platform/file/File.h"
#include "platform/log/logServer.h"
#include "platform/memory/MemoryManager.h"
#include "platform/net/NetEvent.h"
#include "platform/reflect/ClassValue.h"
#include "platform/session/Session.h"

namespace net {

// Turns session messages into bytes and back. Values pass through writeValue() and readValue()
// without type tags, so both peers need the same class tables in the same order, and the registry
// likewise makes an event class's position its id on the wire. Many of the msg functions work both
// ways: given a message they fill the descriptor and return null, without one they build a
// finished message. Updates and syncs can be built in steps, Begin, Append per object, End, where
// a failing Append or End deletes the message. Their readers look objects up in the session and
// write into them directly.
const Class* Protocol::s_eventRegistry[PROTOCOL_MAX_EVENT_CLASSES];
// Number of filled registry slots and also the next id to hand out. Slots from here on are not
// valid ids.
unsigned char Protocol::s_evIdCount = 0;

// Compression flag per message type: none is compressed.
static const unsigned char sc_msgSettings[MSG_TYPE_COUNT] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};

// The pointer refers to the static table and must not be freed. An unknown type gives null, so
// callers test the type or the pointer before reading the flag.
const unsigned char* Protocol::getMessageSettings(unsigned char type) {
  return type < MSG_TYPE_COUNT ? &sc_msgSettings[type] : nullptr;
}

// Has to succeed before a reader below is given the message, because it moves the read position
// past the header. A null message counts as a failed one.
bool Protocol::translate(Message* message) { return message && message->translateMsgId() != MSG_INVALID; }

// ---------------------------------------------------------------------------
// Event-class registry

void Protocol::registerEventClass(const Class* cls) {
  // A full registry drops the class with a warning, so its events get no id. Duplicates are not
  // filtered; a class registered twice is found under its first id.
  if (s_evIdCount >= PROTOCOL_MAX_EVENT_CLASSES) {
    TW_LOG_WARNING("Attempt to register more than 255 classes.\f");
    return;
  }
  s_eventRegistry[s_evIdCount++] = cls;
}

// The order of these calls is part of the protocol. Starting from an empty registry, NetEvent gets
// id 0, NetEvent_SessionCreate 1 and NetEvent_PlayerMute 11; inserting a class in the middle
// shifts the ids after it and breaks agreement with peers that use the old order.
void Protocol::registerNetEvents() {
  registerEventClass(&NetEvent::s_typeInfo);
  registerEventClass(&NetEvent_SessionCreate::s_typeInfo);
  registerEventClass(&NetEvent_SessionTerminate::s_typeInfo);
  registerEventClass(&NetEvent_SessionJoinRequest::s_typeInfo);
  registerEventClass(&NetEvent_SessionIsFull::s_typeInfo);
  registerEventClass(&NetEvent_SessionIsEmpty::s_typeInfo);
  registerEventClass(&NetEvent_SessionPlayerJoin::s_typeInfo);
  registerEventClass(&NetEvent_SessionPlayerLeave::s_typeInfo);
  registerEventClass(&NetEvent_SessionPlayerReady::s_typeInfo);
  registerEventClass(&NetEvent_SessionStart::s_typeInfo);
  registerEventClass(&NetEvent_SessionEnd::s_typeInfo);
  registerEventClass(&NetEvent_PlayerMute::s_typeInfo);
}

// Compares class pointers exactly, so a subclass of a registered class is not found under its
// parent's id. A miss is logged and gives 0, which is also the id of the first registered class.
unsigned char Protocol::getEvIdFromClass(const Class* cls) {
  for (unsigned int i = 0; i < s_evIdCount; ++i) {
    if (s_eventRegistry[i] == cls) return (unsigned char)i;
  }
  char name[256];
  name[0] = 0;
  if (cls) std::snprintf(name, sizeof(name), "%s", cls->getScopedName(nullptr));
  TW_LOG_ERROR("^RNetEvent class not found: ^B%s^^^^\f", name);
  return 0;
}

// The id may come straight from a received message, so it is checked against the filled slots.
// Callers must handle the null for an unknown id, as msgEvent() does.
const Class* Protocol::getClassFromEvId(unsigned char id) {
  if (id >= s_evIdCount) {
    TW_LOG_ERROR("^RNetEvent id not found: ^B%d^^^^\f", (int)id);
    return nullptr;
  }
  return s_eventRegistry[id];
}

// ---------------------------------------------------------------------------
// Values

static bool writeText(Message* m, const char* s) {
  // Null is sent as length 0, the same as an empty text, and readText() returns null for both. A
  // text over 65535 bytes makes the write fail.
  const unsigned long n = s ? std::strlen(s) : 0;
  return m->appendString(s, n);
}

// Writes only the content of the member, with no type or element count, so readValue() must be
// called with a matching ClassValue. On false a part of the value may already be in the message;
// the builders here then delete the whole message.
bool Protocol::writeValue(Message* m, const ClassValue* cv, const Base* object) {
  const e_ValueType type = cv->getValueType();
  const unsigned int count = cv->getCount();
  switch (type) {
    case VAL_BOOL:
    case VAL_INT8:
    case VAL_UINT8:
    case VAL_UINT16:
    case VAL_INT32:
    case VAL_UINT32:
    case VAL_FLOAT32:
    case VAL_INT64:
    case VAL_FILE: {
      // For these types count is the number of elements, and a count of 0 puts nothing on the
      // wire. readValue() skips the same case, which keeps the two in step.
      if (count == 0) return true;
      const unsigned char* member = static_cast<const unsigned char*>(cv->getMemberAddress(object));
      // Has to be caught before the loop, which would take the flag word's first byte for the
      // bool. get() picks out the masked bits instead.
      if (type == VAL_BOOL && cv->getMask()) {
        // A bool bound to bits of a flag word.
        ValueData d;
        cv->get(object, &d, (unsigned int)-1, MEM_TEMP);
        return m->appendU8(d.data.b ? 1 : 0);
      }
      for (unsigned int i = 0; i < count; ++i) {
        bool ok;
        switch (type) {
          case VAL_BOOL: ok = m->appendU8(member[i] ? 1 : 0); break;
          case VAL_INT8:
          case VAL_UINT8: ok = m->appendU8(member[i]); break;
          case VAL_UINT16: {
            unsigned short v;
            // memcpy takes the element whatever the member's alignment or declared type;
            // appendU16() then fixes the byte order.
            std::memcpy(&v, member + 2 * i, 2);
            ok = m->appendU16(v);
            break;
          }
          case VAL_INT32:
          case VAL_UINT32:
          case VAL_FLOAT32: {
            unsigned int v;
            // Signed, unsigned and float elements share this path because only their 32 bits
            // matter: an INT32 of -1 goes out as FF FF FF FF.
            std::memcpy(&v, member + 4 * i, 4);
            ok = m->appendU32(v);
            break;
          }
          case VAL_INT64: {
            unsigned long long v;
            std::memcpy(&v, member + 8 * i, 8);
            ok = m->appendU64(v);
            break;
          }
          default: {
            // A file reference travels as its filename, and readValue() registers that name to
            // obtain its own reference. An invalid reference goes out as an empty text and comes
            // back as -1.
            HX_FILE_REF ref;
            std::memcpy(&ref, member + sizeof(HX_FILE_REF) * i, sizeof(ref));
            ok = writeText(m, File::valid(ref) ? File::getFilename(ref) : nullptr);
            break;
          }
        }
        if (!ok) return false;
      }
      return true;
    }
    case VAL_STRING: {
      const void* member = cv->getMemberAddress(object);
      // Count 0 means the member is a pointer to the text; otherwise the member itself is an array
      // of count characters.
      if (count == 0) {
        const char* s;
        std::memcpy(&s, member, sizeof(s));
        return writeText(m, s);
      }
      const char* s = static_cast<const char*>(member);
      // The array may be filled to the last character without a terminator, so the search for the
      // end stops at count.
      return m->appendString(s, strnlen(s, count));
    }
    case VAL_UTF16: {
      const void* member = cv->getMemberAddress(object);
      const unsigned short* s;
      unsigned long n;
      if (count == 0) {
        std::memcpy(&s, member, sizeof(s));
        n = ValueData::utf16Length(s);
      } else {
        s = static_cast<const unsigned short*>(member);
        n = 0;
        while (n < count && s[n]) ++n;
      }
      // The prefix counts 16-bit units, not bytes: a name of 5 units takes 2 + 10 = 12 bytes.
      if (n > 0xFFFF || !m->appendU16((unsigned short)n)) return false;
      for (unsigned long i = 0; i < n; ++i) {
        if (!m->appendU16(s[i])) return false;
      }
      return true;
    }
    case VAL_CUSTOM: {
      // A custom value travels as the text its converter produces. That text is a MEM_TEMP block
      // owned here, and it is released on the failure path as well.
      const CustomValueType* cvt = cv->getConverter();
      if (!cvt) return false;
      unsigned char* text = nullptr;
      if (!cvt->write(MEM_TEMP, &text, cv->getMemberAddress(object))) {
        MemoryManager::Free(MEM_TEMP, text);
        return false;
      }
      const bool ok = writeText(m, reinterpret_cast<const char*>(text));
      MemoryManager::Free(MEM_TEMP, text);
      return ok;
    }
    default:
      // Other types write nothing yet succeed, and readValue() likewise consumes nothing for them.
      return true;
  }
}

// Reads a u16-prefixed text into a new terminated block of the category; null
// (with *ok) for length 0.
static char* readText(Message* m, int category, bool* ok, unsigned short* lengthOut = nullptr) {
  unsigned short n = 0;
  *ok = m->readU16(n);
  // Set even when the read fails, in which case it is 0.
  if (lengthOut) *lengthOut = n;
  if (!*ok || n == 0) return nullptr;
  // Checked before allocating, so a length larger than the rest of the message costs no memory.
  if (m->remaining() < n) {
    *ok = false;
    return nullptr;
  }
  char* s = static_cast<char*>(MemoryManager::Alloc(category, (unsigned long)n + 1));
  if (!s) {
    // Steps over the text so that the position still stands at the next field although this one is
    // lost.
    m->skip(n);
    *ok = false;
    return nullptr;
  }
  m->readBytes(s, n);
  // The wire carries no terminator, hence the extra byte allocated above.
  s[n] = 0;
  return s;
}

namespace {

// Releases the owned text a member holds (an 8- or 16-bit text pointer) and
// leaves the member null.
void releaseOwnedText(void* member) {
  void* old;
  // The pointer is copied as raw bytes because the member may be declared as a pointer to 8-bit or
  // to 16-bit text.
  std::memcpy(&old, member, sizeof(old));
  MemoryManager::Free(MEM_MAIN, old);
  old = nullptr;
  std::memcpy(member, &old, sizeof(old));
}

}  // namespace

// Counterpart of writeValue(): each case consumes exactly what the same case there wrote. After
// false the read position may be inside a value, so the callers here stop reading the message.
bool Protocol::readValue(Message* m, const ClassValue* cv, Base* object) {
  const e_ValueType type = cv->getValueType();
  const unsigned int count = cv->getCount();
  bool ok = true;
  switch (type) {
    case VAL_BOOL:
    case VAL_INT8:
    case VAL_UINT8:
    case VAL_UINT16:
    case VAL_INT32:
    case VAL_UINT32:
    case VAL_FLOAT32:
    case VAL_INT64:
    case VAL_FILE: {
      if (count == 0) break;
      // The bits of a flag word are changed through set(), because storing a byte at the member
      // would overwrite neighbouring flags.
      if (type == VAL_BOOL && cv->getMask()) {
        unsigned char b;
        if (!m->readU8(b)) return false;
        u_ValueData d;
        d.word = 0;
        d.u8 = b ? 1 : 0;
        ok = cv->set(object, d);
        break;
      }
      const unsigned int size = type == VAL_FILE ? (unsigned int)sizeof(HX_FILE_REF) : ValueType::elementSize(type);
      unsigned char scratch[64];
      // Small values stay on the stack: 16 floats take 64 bytes and fit, 17 take 68 and need a
      // MEM_TEMP block.
      unsigned char* elements = count * size <= sizeof(scratch)
                                    ? scratch
                                    : static_cast<unsigned char*>(MemoryManager::Alloc(MEM_TEMP, count * size));
      if (!elements) return false;
      // Elements are collected outside the object first, so an array cut short by the end of the
      // message leaves the member as it was.
      for (unsigned int i = 0; ok && i < count; ++i) {
        unsigned char* e = elements + i * size;
        switch (type) {
          case VAL_BOOL: {
            unsigned char b;
            ok = m->readU8(b);
            *reinterpret_cast<bool*>(e) = b != 0;
            break;
          }
          case VAL_INT8:
          case VAL_UINT8: ok = m->readU8(*e); break;
          case VAL_UINT16: {
            unsigned short v;
            ok = m->readU16(v);
            std::memcpy(e, &v, 2);
            break;
          }
          case VAL_INT32:
          case VAL_UINT32:
          case VAL_FLOAT32: {
            unsigned int v;
            ok = m->readU32(v);
            std::memcpy(e, &v, 4);
            break;
          }
          case VAL_INT64: {
            unsigned long long v;
            ok = m->readU64(v);
            std::memcpy(e, &v, 8);
            break;
          }
          default: {
            char* name = readText(m, MEM_TEMP, &ok);
            // Stays -1 when the name is empty or could not be read, which marks the absence of a
            // file.
            HX_FILE_REF ref = -1;
            if (ok && name && *name) ref = File::registerFilename(name, false);
            MemoryManager::Free(MEM_TEMP, name);
            std::memcpy(e, &ref, sizeof(ref));
            break;
          }
        }
      }
      if (ok) {
        u_ValueData d;
        d.word = 0;
        // A single small value is placed in the union itself. Arrays, 64-bit integers and file
        // references are passed by address instead.
        if (count > 1 || type == VAL_INT64 || type == VAL_FILE) d.p = elements;
        else std::memcpy(&d, elements, size);
        ok = cv->set(object, d);
      }
      // Released only after set(), since d.p may point into this block.
      if (elements != scratch) MemoryManager::Free(MEM_TEMP, elements);
      break;
    }
    case VAL_STRING: {
      unsigned short length = 0;
      // An empty text gives a null s with ok still true, so the branches below test length before
      // using s.
      char* s = readText(m, MEM_TEMP, &ok, &length);
      if (!ok) return false;
      void* member = cv->getMemberAddress(object);
      if (count > 0) {
        // A fixed character array keeps what fits and is terminated.
        if (length > 0) {
          char* a = static_cast<char*>(member);
          // One character is kept back for the terminator: with count 16, a text of 20 keeps 15
          // characters and one of 15 fits whole.
          const unsigned long keep = length < count ? length : count - 1;
          // With a set function the shortened text is prepared in a separate buffer, so the
          // function gets a terminated string and decides itself how the member changes.
          if (cv->hasSetFunc()) {
            char tmp[1024];
            char* buffer = count <= sizeof(tmp) ? tmp : static_cast<char*>(MemoryManager::Alloc(MEM_TEMP, count));
            if (buffer) {
              std::memcpy(buffer, s, keep);
              buffer[keep] = 0;
              u_ValueData d;
              d.word = 0;
              d.str = buffer;
              ok = cv->set(object, d);
              if (buffer != tmp) MemoryManager::Free(MEM_TEMP, buffer);
            }
          } else {
            std::memcpy(a, s, keep);
            a[keep] = 0;
          }
        }
      } else if (length == 0) {
        // An empty text for a pointer member frees the old text and stores null directly, without
        // going through set().
        releaseOwnedText(member);
      } else {
        u_ValueData d;
        d.word = 0;
        // s is temporary and freed below, so a set function that kept this pointer would leave the
        // member dangling.
        d.str = s;
        ok = cv->set(object, d);
      }
      MemoryManager::Free(MEM_TEMP, s);
      break;
    }
    case VAL_UTF16: {
      unsigned short n = 0;
      // n counts units, so 2 * n bytes must be present. After this test the reads in the loop
      // below cannot run short.
      if (!m->readU16(n) || m->remaining() < 2ul * n) return false;
      unsigned short* s = static_cast<unsigned short*>(MemoryManager::Alloc(MEM_TEMP, 2ul * n + 2));
      if (!s) return false;
      for (unsigned short i = 0; i < n; ++i) m->readU16(s[i]);
      s[n] = 0;
      void* member = cv->getMemberAddress(object);
      if (count > 0) {
        if (n > 0) {
          unsigned short* a = static_cast<unsigned short*>(member);
          // Same rule as for 8-bit text: with count 8, a text of 10 units keeps 7 (14 bytes) and
          // a[7] becomes 0.
          const unsigned int keep = n < count ? n : count - 1;
          std::memcpy(a, s, 2ul * keep);
          a[keep] = 0;
          if (cv->hasSetFunc()) {
            u_ValueData d;
            d.word = 0;
            d.utf16 = a;
            ok = cv->set(object, d);
          }
        }
      } else if (n == 0) {
        // As with 8-bit text, length 0 frees the old block and leaves the pointer null.
        releaseOwnedText(member);
      } else {
        u_ValueData d;
        d.word = 0;
        d.utf16 = s;
        ok = cv->set(object, d);
      }
      MemoryManager::Free(MEM_TEMP, s);
      break;
    }
    case VAL_CUSTOM: {
      const CustomValueType* cvt = cv->getConverter();
      char* text = readText(m, MEM_TEMP, &ok);
      if (!ok) return false;
      // The text has been consumed even when there is no converter, so the next value still lines
      // up. An empty text arrives as null and leaves the member untouched.
      if (cvt && text) ok = cvt->read(cv->getMemberAddress(object), reinterpret_cast<const unsigned char*>(text));
      MemoryManager::Free(MEM_TEMP, text);
      break;
    }
    default:
      break;
  }
  // Lets the object react to the new value. It also runs when ok turned false inside the switch,
  // but not after the early returns above.
  object->onValueRead(cv);
  return ok;
}

// Writes a value index and value for each networked value that differs from previous, and returns
// how many, or -1 when the message cannot take one. previous must hold one entry per flag-4 value,
// in the order of that table, and becomes the basis for the next comparison.
int Protocol::writeDelta(Message* m, const Class* cls, const Object* object, ValueData* previous) {
  const ValueTableEntry* table = cls->getFlag4Table();
  int written = 0;
  for (int i = 0; i < cls->getFlag4Count(); ++i) {
    const ClassValue* cv = table[i].value;
    if (cv->compare(previous[i].data, object, (unsigned int)-1) == 0) continue;
    // The stored copy is brought to the value's type before get() fills it. Without the update the
    // same change would be sent again in every delta.
    previous[i].reset(&cv->getType(), MEM_OBJECT);
    cv->get(object, &previous[i], (unsigned int)-1, MEM_OBJECT);
    // The reader uses this index to look up the class's full value table, not the flag-4 table.
    // 0xFFFF must not occur as an index because it ends the list.
    if (!m->appendU16((unsigned short)cv->getIndex()) || !writeValue(m, cv, object)) return -1;
    ++written;
  }
  return written;
}

// Writes the values of an object's class carrying the flag, in table order.
static bool writeFlagged(Message* m, const Base* object, unsigned short flag) {
  // No index is written, so the reader must walk the same table with the same flag. A class
  // without a table writes nothing and succeeds.
  const Class* cls = object->getClass();
  const ValueTableEntry* table = cls->getValueTable();
  for (int i = 0; table && i < cls->getValueCount(); ++i) {
    if ((table[i].flags & flag) && !Protocol::writeValue(m, table[i].value, object)) return false;
  }
  return true;
}
static bool readFlagged(Message* m, Base* object, unsigned short flag) {
  // Values read before a failure have already been stored in the object and are not rolled back.
  const Class* cls = object->getClass();
  const ValueTableEntry* table = cls->getValueTable();
  for (int i = 0; table && i < cls->getValueCount(); ++i) {
    if ((table[i].flags & flag) && !Protocol::readValue(m, table[i].value, object)) return false;
  }
  return true;
}

// ---------------------------------------------------------------------------
// Building helpers

namespace {
// The message is returned open, with its header written and no connection set. The caller owns it
// and passes it to finish() or to an Append and End sequence.
Message* beginMessage(unsigned char type) {
  Message* m = new Message(nullptr);
  if (!m) return nullptr;
  if (!m->begin(type)) {
    delete m;
    return nullptr;
  }
  return m;
}
// Takes over the message: it returns it closed, or deletes it when an append failed or end() did.
// Callers must use only the returned pointer.
Message* finish(Message* m, bool ok) {
  if (ok && m->end()) return m;
  delete m;
  return nullptr;
}
}  // namespace

// The pattern of the two-way functions: a given message is read into d and null is returned, which
// is no sign of failure; without one a new message is built from d. Fields missing from a short
// message are set to 0, and magic and version are left for the caller to compare.
Message* Protocol::msgProtocolInit(Message* message, Msg_ProtocolInit* d) {
  if (message) {
    message->readU32(d->magic);
    message->readU32(d->version);
    message->readU32(d->netTime);
    return nullptr;
  }
  Message* m = beginMessage(MSG_PROTOCOL_INIT);
  return m ? finish(m, m->appendU32(d->magic) && m->appendU32(d->version) && m->appendU32(d->netTime)) : nullptr;
}

Message* Protocol::msgPeerConnect(Message* message, Msg_PeerConnect* d) {
  if (message) {
    message->readU32(d->magic);
    message->readU32(d->version);
    return nullptr;
  }
  Message* m = beginMessage(MSG_PEER_CONNECT);
  // Appends must keep the order of the reads above, as the fields are told apart only by position.
  // Here 3 + 4 + 4 bytes make a message of 11.
  return m ? finish(m, m->appendU32(d->magic) && m->appendU32(d->version)) : nullptr;
}

Message* Protocol::msgRegisterClient(Message* message, Msg_RegisterClient* d) {
  if (message) {
    message->readU32(d->magic);
    message->readU32(d->netTime);
    return nullptr;
  }
  Message* m = beginMessage(MSG_REGISTER_CLIENT);
  // The time takes the place that the version has in msgPeerConnect(), so the two layouts have
  // equal length and differ by type.
  return m ? finish(m, m->appendU32(d->magic) && m->appendU32(d->netTime)) : nullptr;
}

Message* Protocol::msgClientState(Message* message, Msg_ClientState* d) {
  if (message) {
    bool ok;
    // The text is a new MEM_MAIN block that passes to d, or null when the name was empty or
    // unreadable.
    d->stateName = readText(message, MEM_MAIN, &ok);
    return nullptr;
  }
  Message* m = beginMessage(MSG_CLIENT_STATE);
  return m ? finish(m, writeText(m, d->stateName)) : nullptr;
}

Message* Protocol::msgHeartbeat(Message* message, Msg_Heartbeat* d) {
  if (message) {
    message->readU32(d->netTime);
    // Read as 32 raw bits, so the frame time arrives exactly as the sender held it.
    message->readF32(d->frameTime);
    return nullptr;
  }
  Message* m = beginMessage(MSG_HEARTBEAT);
  return m ? finish(m, m->appendU32(d->netTime) && m->appendF32(d->frameTime)) : nullptr;
}

Message* Protocol::msgEvent(Message* message, Msg_Event* d) {
  if (message) {
    d->event = nullptr;
    // The event is set to null first, so a caller that finds it null knows that nothing was
    // created.
    if (!message->readU8(d->eventClassId)) return nullptr;
    const Class* cls = getClassFromEvId(d->eventClassId);
    // A class without an allocator cannot be instantiated from a message.
    if (!cls || !cls->getAllocator()) return nullptr;
    Base* b = cls->allocate();
    if (!b) return nullptr;
    // The registry takes any class, so the type is checked before the cast to NetEvent below.
    if (!hxIsA<NetEvent>(b)) {
      delete b;
      return nullptr;
    }
    NetEvent* ev = static_cast<NetEvent*>(b);
    // Tells handlers which peer the event came from; the constructor's null stands for an event
    // raised locally.
    ev->connection = message->getConnection();
    d->event = ev;
    // The event is handed over even if its values end early; the remaining ones keep what the
    // constructor gave them.
    readFlagged(message, ev, VALUE_FLAG_SYNC_SERVER);
    return nullptr;
  }
  Message* m = beginMessage(MSG_EVENT);
  if (!m) return nullptr;
  // Without an event only the class id is sent, 4 bytes in all.
  return finish(m, m->appendU8(d->eventClassId) && (!d->event || writeFlagged(m, d->event, VALUE_FLAG_SYNC_SERVER)));
}

Message* Protocol::msgObjCreate(Message* message, Msg_ObjCreate* d) {
  if (message) {
    bool ok;
    message->readU16(d->objectId);
    d->className = readText(message, MEM_MAIN, &ok);
    // If the first text failed, the position no longer marks the start of the second, so that one
    // is not read. Both names are MEM_MAIN blocks passed to d.
    d->objectName = ok ? readText(message, MEM_MAIN, &ok) : nullptr;
    return nullptr;
  }
  Message* m = beginMessage(MSG_OBJ_CREATE);
  return m ? finish(m, m->appendU16(d->objectId) && writeText(m, d->className) && writeText(m, d->objectName))
           : nullptr;
}

Message* Protocol::msgObjDestroy(Message* message, Msg_ObjDestroy* d) {
  if (message) {
    message->readU16(d->objectId);
    return nullptr;
  }
  Message* m = beginMessage(MSG_OBJ_DESTROY);
  // The id alone makes the payload, so the message has 3 + 2 = 5 bytes.
  return m ? finish(m, m->appendU16(d->objectId)) : nullptr;
}

Message* Protocol::msgObjEvent(Message* message, Msg_ObjEvent* d) {
  if (message) {
    bool ok;
    d->event = nullptr;
    message->readU16(d->objectId);
    char* name = readText(message, MEM_TEMP, &ok);
    // Here the class is found by its scoped name instead of a registry id, so an event class can
    // be sent without being registered. A name that could not be read leads to a null class and no
    // event.
    const Class* cls = name ? Class::getClass(name) : nullptr;
    MemoryManager::Free(MEM_TEMP, name);
    // The name may denote any class, so descent from Event is checked before allocation and the
    // cast that follows.
    if (!cls || !cls->getAllocator() || !cls->isA(&Event::s_typeInfo)) return nullptr;
    Base* b = cls->allocate();
    if (!b) return nullptr;
    d->event = static_cast<Event*>(b);
    readFlagged(message, d->event, VALUE_FLAG_SYNC_SERVER);
    return nullptr;
  }
  // Building needs an event, since its class supplies the name; msgEvent() in contrast can send a
  // bare id.
  if (!d->event) return nullptr;
  Message* m = beginMessage(MSG_OBJ_EVENT);
  if (!m) return nullptr;
  return finish(m, m->appendU16(d->objectId) && writeText(m, d->event->getClass()->getScopedName(nullptr)) &&
                       writeFlagged(m, d->event, VALUE_FLAG_SYNC_SERVER));
}

Message* Protocol::msgObjHier(Message* message, Msg_ObjHier* d) {
  if (message) {
    // The three ids are passed on as read and not looked up in the session, so the caller has to
    // check that the objects exist.
    message->readU16(d->objectId);
    message->readU16(d->parentId);
    message->readU16(d->siblingId);
    return nullptr;
  }
  Message* m = beginMessage(MSG_OBJ_HIER);
  return m ? finish(m, m->appendU16(d->objectId) && m->appendU16(d->parentId) && m->appendU16(d->siblingId))
           : nullptr;
}

// ---------------------------------------------------------------------------
// Update and ObjDelta

Message* Protocol::msgUpdate_Begin(Msg_Update* d) {
  // Returned unfinished: the caller adds objects with msgUpdate_Append() and closes it with
  // msgUpdate_End() before sending.
  Message* m = beginMessage(MSG_UPDATE);
  if (!m) return nullptr;
  if (!m->appendU32(d->netTime)) {
    delete m;
    return nullptr;
  }
  return m;
}

bool Protocol::msgUpdate_Append(Message* m, Msg_ObjDelta* d) {
  // Remembered so that the object id can be taken back if no value turns out to have changed.
  const unsigned long mark = m->getWritePos();
  if (!d->object || !m->appendU16(d->objectId)) {
    // On false the message is gone, including the objects appended earlier, and the caller must
    // drop its pointer.
    delete m;
    return false;
  }
  const int written = writeDelta(m, d->object->getClass(), d->object, d->previous);
  // 0xFFFF closes the object's value list, so the reader knows that an object id comes next.
  if (written < 0 || (written > 0 && !m->appendU16(0xFFFF))) {
    delete m;
    return false;
  }
  // An unchanged object leaves no trace: appended first, its id moves the position from 7 to 9,
  // and this sets it back to 7.
  if (written == 0) m->setWritePos(mark);
  return true;
}

bool Protocol::msgUpdate_End(Message* m) {
  // Shared by the sync End functions; a message that cannot be closed is deleted, so the pointer
  // is valid only after true.
  if (!m->end()) {
    delete m;
    return false;
  }
  return true;
}

// Object entries up to the end of the message; stops at an unknown object or
// a value that does not read.
static void readObjectEntries(Message* m, Session* session) {
  while (m->remaining() > 0) {
    unsigned short id;
    // An entry carries no length, so one for an unknown object cannot be stepped over and the rest
    // of the message is given up.
    if (!m->readU16(id) || !session || !session->objectExists(id)) return;
    Object* object = session->getObject(id);
    if (!object) return;
    const Class* cls = object->getClass();
    for (;;) {
      unsigned short valueId;
      if (!m->readU16(valueId)) return;
      // An entry with one changed UINT8 reads as id (2), index (2), value (1), 0xFFFF (2): 7
      // bytes.
      if (valueId == 0xFFFF) break;
      // The index comes from the message and must lie inside this class's table before it is used.
      if ((int)valueId >= cls->getValueCount()) return;
      if (!Protocol::readValue(m, cls->getValueTable()[valueId].value, object)) return;
    }
  }
}

void Protocol::msgUpdate(Message* m, Msg_Update* d, Session* session) {
  // The time precedes the entries; without it none are read.
  if (!m->readU32(d->netTime)) return;
  readObjectEntries(m, session);
}

// Same entries as in an update, but they start right after the header with no time before them.
void Protocol::msgObjDelta(Message* m, Session* session) { readObjectEntries(m, session); }

// ---------------------------------------------------------------------------
// ObjSync and ObjSyncClient

static bool appendSync(Message* m, unsigned short id, const Object* object, unsigned short flag) {
  // Writes the object's id and all values with the flag, changed or not. As in msgUpdate_Append(),
  // a failure deletes the whole message.
  if (!object || !m->appendU16(id) || !writeFlagged(m, object, flag)) {
    delete m;
    return false;
  }
  return true;
}

static void readSync(Message* m, Session* session, unsigned short flag) {
  // There is no end marker between objects: the local object's class decides how many bytes belong
  // to it. A class table that differs from the sender's would shift all that follows.
  while (m->remaining() > 0) {
    unsigned short id;
    if (!m->readU16(id) || !session || !session->objectExists(id)) return;
    Object* object = session->getObject(id);
    if (!object || !readFlagged(m, object, flag)) return;
  }
}

Message* Protocol::msgObjSync_Begin() { return beginMessage(MSG_OBJ_SYNC); }
// Sends the values flagged for server sync; the flag must match the one msgObjSync() reads with.
bool Protocol::msgObjSync_Append(Message* m, Msg_ObjSync* d) {
  return appendSync(m, d->objectId, d->object, VALUE_FLAG_SYNC_SERVER);
}
bool Protocol::msgObjSync_End(Message* m) { return msgUpdate_End(m); }
Message* Protocol::msgObjSync(Message* message, Msg_ObjSync* d, Session* session) {
  if (message) {
    readSync(message, session, VALUE_FLAG_SYNC_SERVER);
    return nullptr;
  }
  Message* m = msgObjSync_Begin();
  // Append and End have already deleted the message when they return false, so deleting it here
  // would free it twice.
  if (!m || !msgObjSync_Append(m, d)) return nullptr;
  return msgObjSync_End(m) ? m : nullptr;
}

Message* Protocol::msgObjSyncClient_Begin() { return beginMessage(MSG_OBJ_SYNC_CLIENT); }
// Differs from msgObjSync_Append() in the flag, so a different set of the object's values is sent.
bool Protocol::msgObjSyncClient_Append(Message* m, Msg_ObjSyncClient* d) {
  return appendSync(m, d->objectId, d->object, VALUE_FLAG_SYNC_CLIENT);
}
bool Protocol::msgObjSyncClient_End(Message* m) { return msgUpdate_End(m); }
Message* Protocol::msgObjSyncClient(Message* message, Msg_ObjSyncClient* d, Session* session) {
  if (message) {
    // The flag has to be the client one here too, or the reader would expect other values than
    // were written.
    readSync(message, session, VALUE_FLAG_SYNC_CLIENT);
    return nullptr;
  }
  Message* m = msgObjSyncClient_Begin();
  if (!m || !msgObjSyncClient_Append(m, d)) return nullptr;
  return msgObjSyncClient_End(m) ? m : nullptr;
}

}  // namespace net
