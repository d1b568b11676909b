// The network protocol: the registry that numbers the net event classes, one
// builder-and-reader per message type, the wire encoding of typed values and
// the change detection behind the periodic object updates.
#pragma once

#include "platform/net/NetMessage.h"

class Base;
class Class;
class ClassValue;
class Event;
class NetEvent;
class Object;
class Session;
class ValueData;

namespace net {

// Payload structures, one per message type (fields in wire order).
struct Msg_ProtocolInit { unsigned int magic; unsigned int version; unsigned int netTime; };
struct Msg_Update { unsigned int netTime; };
struct Msg_PeerConnect { unsigned int magic; unsigned int version; };
struct Msg_RegisterClient { unsigned int magic; unsigned int netTime; };
struct Msg_ClientState { char* stateName; };  // owned by whoever reads it (category 0)
struct Msg_Heartbeat { unsigned int netTime; float frameTime; };
struct Msg_Event { unsigned char eventClassId; NetEvent* event; };
struct Msg_ObjCreate { unsigned short objectId; char* className; char* objectName; };
struct Msg_ObjDestroy { unsigned short objectId; };
struct Msg_ObjEvent { unsigned short objectId; Event* event; };
struct Msg_ObjHier { unsigned short objectId; unsigned short parentId; unsigned short siblingId; };
struct Msg_ObjSync { unsigned short objectId; Object* object; };
struct Msg_ObjSyncClient { unsigned short objectId; Object* object; };
// previous: one stored value per entry of the object's networked-value list.
struct Msg_ObjDelta { unsigned short objectId; Object* object; ValueData* previous; };

// Protocol constants.
enum : unsigned int {
  PROTOCOL_MAGIC_INIT = 0x52505848u,      // "HXPR"
  PROTOCOL_MAGIC_CLIENT = 0x43505848u,    // "HXPC"
  PROTOCOL_MAGIC_PEER = 0x50505848u,      // "HXPP"
  PROTOCOL_VERSION = 0x00010001u,         // 65537
  PROTOCOL_MAX_EVENT_CLASSES = 255
};

// Every message function with a payload structure works in two modes: given a
// message it reads the payload at the read position into the structure and
// answers null; given none it builds a new message from the structure and
// answers it (null on any failure, nothing left allocated).
class Protocol {
public:
  // Registers the twelve net event classes (ids 0 to 11 on the first call).
  static void registerNetEvents();
  // Registers one class; refused with a warning once 255 are registered.
  static void registerEventClass(const Class* cls);
  // The lowest id of exactly this class; 0 (logged) when it is not registered.
  static unsigned char getEvIdFromClass(const Class* cls);
  // The class of an id, or null (logged) when the id is not registered.
  static const Class* getClassFromEvId(unsigned char id);
  static unsigned int getEventClassCount() { return s_evIdCount; }
  // Forgets every registered class (tests and shutdown).
  static void resetEventRegistry() { s_evIdCount = 0; }

  // The compression flag of a message type (0 to 13).
  static const unsigned char* getMessageSettings(unsigned char type);
  // Whether the message validates (translateMsgId does not answer 255).
  static bool translate(Message* message);

  static Message* msgProtocolInit(Message* message, Msg_ProtocolInit* data);
  static Message* msgPeerConnect(Message* message, Msg_PeerConnect* data);
  static Message* msgRegisterClient(Message* message, Msg_RegisterClient* data);
  static Message* msgClientState(Message* message, Msg_ClientState* data);
  static Message* msgHeartbeat(Message* message, Msg_Heartbeat* data);
  static Message* msgEvent(Message* message, Msg_Event* data);
  static Message* msgObjCreate(Message* message, Msg_ObjCreate* data);
  static Message* msgObjDestroy(Message* message, Msg_ObjDestroy* data);
  static Message* msgObjEvent(Message* message, Msg_ObjEvent* data);
  static Message* msgObjHier(Message* message, Msg_ObjHier* data);

  // Update: begin holds the net time; each append adds one object's changed
  // networked values (nothing when none changed); end closes it. Append and
  // End release the message when they fail.
  static Message* msgUpdate_Begin(Msg_Update* data);
  static bool msgUpdate_Append(Message* message, Msg_ObjDelta* data);
  static bool msgUpdate_End(Message* message);
  // Reads an Update: the net time, then every object entry into the session's objects.
  static void msgUpdate(Message* message, Msg_Update* data, Session* session);
  // Reads an ObjDelta message the same way.
  static void msgObjDelta(Message* message, Session* session);

  static Message* msgObjSync_Begin();
  static bool msgObjSync_Append(Message* message, Msg_ObjSync* data);
  static bool msgObjSync_End(Message* message);
  static Message* msgObjSync(Message* message, Msg_ObjSync* data, Session* session);
  static Message* msgObjSyncClient_Begin();
  static bool msgObjSyncClient_Append(Message* message, Msg_ObjSyncClient* data);
  static bool msgObjSyncClient_End(Message* message);
  static Message* msgObjSyncClient(Message* message, Msg_ObjSyncClient* data, Session* session);

  // One value of an object on the wire (exposed for the session layer and tests).
  static bool writeValue(Message* message, const ClassValue* value, const Base* object);
  static bool readValue(Message* message, const ClassValue* value, Base* object);
  // Appends the changed networked values of an object as (id, value) pairs and
  // refreshes previous; the count written, or -1 on failure.
  static int writeDelta(Message* message, const Class* cls, const Object* object, ValueData* previous);

private:
  static const Class* s_eventRegistry[PROTOCOL_MAX_EVENT_CLASSES];
  static unsigned char s_evIdCount;
};

}  // namespace net
