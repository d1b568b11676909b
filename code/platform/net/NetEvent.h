// Net events: the session's vocabulary for membership and the course of a
// game. Each is an ordinary event dispatched on the session and, through its
// networked values (flag 4), an Event message for the peers.
#pragma once

#include "platform/event/Event.h"
#include "platform/profile/ProfileUId.h"

namespace net { class Connection; }

class NetEvent : public Event {
  HX_CLASS(NetEvent)
public:
  NetEvent() : connection(nullptr) {}
  // The connection the event arrived on; null when raised on this machine.
  net::Connection* connection;
};

#define TW_NET_EVENT_EMPTY(X)  \
  class X : public NetEvent {  \
    HX_CLASS(X)                \
  public:                      \
    X() {}                     \
  };

TW_NET_EVENT_EMPTY(NetEvent_SessionCreate)
TW_NET_EVENT_EMPTY(NetEvent_SessionTerminate)
TW_NET_EVENT_EMPTY(NetEvent_SessionIsFull)
TW_NET_EVENT_EMPTY(NetEvent_SessionIsEmpty)
TW_NET_EVENT_EMPTY(NetEvent_SessionStart)
TW_NET_EVENT_EMPTY(NetEvent_SessionEnd)
#undef TW_NET_EVENT_EMPTY

// A player asks the host to join. The name (UTF-16, category 0) is owned.
class NetEvent_SessionJoinRequest : public NetEvent {
  HX_CLASS(NetEvent_SessionJoinRequest)
public:
  NetEvent_SessionJoinRequest() : name(nullptr), invited(false) {}
  ~NetEvent_SessionJoinRequest() override;
  ProfileUId uid;
  unsigned short* name;
  bool invited;
  ProfileUId inviter;
};

// The host adds a player. The name (UTF-16, category 0) is owned.
class NetEvent_SessionPlayerJoin : public NetEvent {
  HX_CLASS(NetEvent_SessionPlayerJoin)
public:
  NetEvent_SessionPlayerJoin() : playerId(-1), name(nullptr), join_private(false) {}
  ~NetEvent_SessionPlayerJoin() override;
  signed char playerId;
  ProfileUId uid;
  unsigned short* name;
  bool join_private;
};

class NetEvent_SessionPlayerLeave : public NetEvent {
  HX_CLASS(NetEvent_SessionPlayerLeave)
public:
  NetEvent_SessionPlayerLeave() : playerId(-1), error(false) {}
  signed char playerId;
  ProfileUId uid;
  bool error;
};

class NetEvent_SessionPlayerReady : public NetEvent {
  HX_CLASS(NetEvent_SessionPlayerReady)
public:
  NetEvent_SessionPlayerReady() : ready(false) {}
  ProfileUId uid;
  bool ready;
};

class NetEvent_PlayerMute : public NetEvent {
  HX_CLASS(NetEvent_PlayerMute)
public:
  NetEvent_PlayerMute() : muted(false) {}
  ProfileUId uidMuter;
  ProfileUId uidMutee;
  bool muted;
};
