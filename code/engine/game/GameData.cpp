// Session data, player data and game data.
#include "engine/game/GameData.h"

#include <cstdio>

#include "engine/game/enSession.h"
#include "math/RandomState.h"
#include "platform/session/Player.h"
#include "platform_linux/SystemClock.h"

// Holds the game and player values of a session and reports changes to it. onValueRead passes a
// value on as a session value or as a local player's value, depending on the owner. The GameData
// setters store their value and then ask the session to refresh. Without a session, values are
// stored and nothing is reported.
HX_CLASS_IMPL(SessionData, GameObject) {}

// name                 member               default  flags
HX_CLASS_IMPL(PlayerData, SessionData) {
  REG_VALUE("Ping",             m_ping,             -1);     REG_FLAGS(VALUE_FLAG_SYNC_SERVER);
  REG_VALUE("HeadsetConnected", m_headsetConnected, false);  REG_FLAGS(VALUE_FLAG_SYNC_SERVER | VALUE_FLAG_SYNC_CLIENT);
  REG_VALUE("IsTalking",        m_isTalking,        false);  REG_FLAGS(VALUE_FLAG_SYNC_SERVER | VALUE_FLAG_SYNC_CLIENT);
}

// name                    member                 set function                         default
HX_CLASS_IMPL(GameData, SessionData) {
  REG_CHILD_FILTER("PlayerData", CHILD_FILTER_ALLOW);
  REG_VALUE    ("DevMode",             m_devMode,             -1);                                                   REG_FLAGS(VALUE_FLAG_SYNC_SERVER);
  REG_CUSTOM   ("UniqueID",            m_uniqueId,            uuid::cvt_UUID, nullptr);                              REG_FLAGS(VALUE_FLAG_SYNC_SERVER);
  REG_ENUM     ("Type",                m_type,                Session::cvt_e_SessionType_, Session::ST_NORMAL);      REG_FLAGS(VALUE_FLAG_SYNC_SERVER);
  // The values from here on are registered with a set function, so that setting them also requests
  // a session refresh.
  REG_VALUE_SET("MaxPublicPlayers",    m_maxPublicPlayers,    &GameData::_setMaxPublicPlayers,     0);               REG_FLAGS(VALUE_FLAG_SYNC_SERVER);
  REG_VALUE_SET("MaxPrivatePlayers",   m_maxPrivatePlayers,   &GameData::_setMaxPrivatePlayers,    1);               REG_FLAGS(VALUE_FLAG_SYNC_SERVER);
  REG_VALUE_SET("MinPlayers",          m_minPlayers,          &GameData::_setMinimumPlayers,       1);               REG_FLAGS(VALUE_FLAG_SYNC_SERVER);
  REG_VALUE_SET("AllowJoinInProgress", m_allowJoinInProgress, &GameData::_setAllowJoinInProgress,  false);           REG_FLAGS(VALUE_FLAG_SYNC_SERVER);
}

void SessionData::onValueRead(const ClassValue* value) {
  if (!m_session) return;
  // An owner id of -1 marks data that belongs to the session as a whole and not to one player.
  if (m_ownerId == -1) {
    m_session->_updateSessionValue(this, value);
    return;
  }
  Player* owner = getOwner();
  // Values of players who are not local are not passed on; the type test also guards the cast.
  if (hxIsA<PlayerLocal>(owner)) m_session->_updatePlayerValue(static_cast<PlayerLocal*>(owner), this, value);
}

GameData::GameData()
    : m_continuing(false),
      m_devMode(0),
      m_type(Session::ST_NORMAL),
      m_maxPublicPlayers(0),
      m_maxPrivatePlayers(1),
      m_minPlayers(1),
      m_allowJoinInProgress(false) {
  // A new object has an id from the start; regenUniqueGameId replaces it later.
  GenerateId(m_uniqueId);
}

void GameData::GenerateId(uuid& out) {
  RandomState* state = new RandomState();
  unsigned char bytes[16];
  for (unsigned char& b : bytes) {
    mt_srand(static_cast<unsigned>(SystemClock::Current()), *state);
    b = static_cast<unsigned char>(mt_rand(*state) & 0xFFu);
  }
  delete state;
  // Puts the UUID version 4 in the high half of byte 6: 0xAB becomes 0x4B.
  bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40);
  // Sets the top two bits of byte 8 to binary 10, the standard UUID variant: 0xFF becomes 0xBF.
  bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);
  // Bytes per group, 16 in total. The text takes 32 hex digits, 4 dashes and a terminator, so
  // out.text must hold at least 37 characters.
  static const int kGroups[5] = {4, 2, 2, 2, 6};
  char* p = out.text;
  int index = 0;
  for (int g = 0; g < 5; ++g) {
    if (g) *p++ = '-';
    for (int i = 0; i < kGroups[g]; ++i, ++index) {
      // Size 3 leaves room for two digits and a terminator, which the next write replaces.
      snprintf(p, 3, "%02x", bytes[index]);
      p += 2;
    }
  }
  *p = 0;
}

// Changes the id alone and requests no refresh.
void GameData::regenUniqueGameId() { GenerateId(m_uniqueId); }

void GameData::_requestRefresh() {
  if (m_session) m_session->_refresh();
}

bool GameData::_setMaxPublicPlayers(int count) {
  // Stored before the refresh, so the new count is in place when the session's _refresh runs. The
  // setter always returns true, and setting an equal value refreshes as well.
  m_maxPublicPlayers = count;
  _requestRefresh();
  return true;
}

bool GameData::_setMaxPrivatePlayers(int count) {
  m_maxPrivatePlayers = count;
  _requestRefresh();
  return true;
}

bool GameData::_setMinimumPlayers(int count) {
  m_minPlayers = count;
  _requestRefresh();
  return true;
}

// Follows the same store, refresh and return true pattern as the player count setters.
bool GameData::_setAllowJoinInProgress(bool allow) {
  m_allowJoinInProgress = allow;
  _requestRefresh();
  return true;
}
