// Net event classes and their networked values (all flagged 4, in order).
#include "platform/net/NetEvent.h"

#include "platform/memory/MemoryManager.h"
#include "platform/profile/Profile.h"

// Registers the session and player events together with the fields they carry. NET_VALUE handles
// plain fields and NET_UID passes profile ids through cvt_ProfileUId; both set the same sync flag
// right after the registration. Events with an empty body add no values of their own.
#define NET_VALUE(...) \
  REG_VALUE(__VA_ARGS__);   \
  REG_FLAGS(VALUE_FLAG_SYNC_SERVER)
#define NET_UID(NAME, MEMBER)                                \
  REG_CUSTOM(NAME, MEMBER, cvt_ProfileUId, nullptr);         \
  REG_FLAGS(VALUE_FLAG_SYNC_SERVER)

HX_CLASS_IMPL(NetEvent, Event) {}
HX_CLASS_IMPL(NetEvent_SessionCreate, NetEvent) {}
HX_CLASS_IMPL(NetEvent_SessionTerminate, NetEvent) {}
HX_CLASS_IMPL(NetEvent_SessionJoinRequest, NetEvent) {
  // name           member    default
  NET_UID("uid",     uid);
  NET_VALUE("name",  name);
  NET_VALUE("invited", invited, false);
  NET_UID("inviter", inviter);
}
HX_CLASS_IMPL(NetEvent_SessionIsFull, NetEvent) {}
HX_CLASS_IMPL(NetEvent_SessionIsEmpty, NetEvent) {}
HX_CLASS_IMPL(NetEvent_SessionPlayerJoin, NetEvent) {
  // The cast makes the default a signed char rather than an int; -1 stands until a player id is
  // set.
  NET_VALUE("playerId", playerId, (signed char)-1);
  NET_UID("uid", uid);
  NET_VALUE("name", name);
  NET_VALUE("join_private", join_private, false);
}
HX_CLASS_IMPL(NetEvent_SessionPlayerLeave, NetEvent) {
  NET_VALUE("playerId", playerId, (signed char)-1);
  NET_UID("uid", uid);
  NET_VALUE("error", error, false);
}
HX_CLASS_IMPL(NetEvent_SessionPlayerReady, NetEvent) {
  NET_UID("uid", uid);
  NET_VALUE("ready", ready, false);
}
HX_CLASS_IMPL(NetEvent_SessionStart, NetEvent) {}
HX_CLASS_IMPL(NetEvent_SessionEnd, NetEvent) {}
HX_CLASS_IMPL(NetEvent_PlayerMute, NetEvent) {
  NET_UID("uidMuter", uidMuter);
  NET_UID("uidMutee", uidMutee);
  NET_VALUE("muted", muted, false);
}

NetEvent_SessionJoinRequest::~NetEvent_SessionJoinRequest() {
  // The event owns its name, so whatever is stored there must be memory MemoryManager::Free can
  // release, not a literal. An unset null name is fine, as Free ignores null.
  MemoryManager::Free(MEM_MAIN, name);
  name = nullptr;
}
NetEvent_SessionPlayerJoin::~NetEvent_SessionPlayerJoin() {
  MemoryManager::Free(MEM_MAIN, name);
  name = nullptr;
}
