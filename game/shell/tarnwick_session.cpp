// The city game's session and saved-game header.
#include "game/shell/tarnwick_session.h"

#include <cstdio>

#include "game/core/tarnwick_citytypes.h"
#include "platform/memory/MemoryManager.h"

namespace Tarnwick {

// Registers the city session and its saved-game header, and manages the header's strings and
// validity check. The registration table ties each stored name to a field, the constructor gives a
// new header its starting state, and the destructor releases the strings the header owns.
// CheckLoadedValues is a separate step for a header whose fields have already been read: it
// changes nothing in the header and stops at the first bad value.
HX_CLASS_IMPL_EX(Session, "Session", &Tarnwick::s_typeInfo, &enSession::s_typeInfo, HX_ALLOC, 0) {}

// name             member              default                 flags
HX_CLASS_IMPL_EX(Session::GameData, "GameData", &Session::s_typeInfo, &::GameData::s_typeInfo, HX_ALLOC, 4) {
  REG_ENUM ("GameMode",       m_gameMode,       s_cvt_e_GameMode_, GM_TARNWICK); REG_FLAGS(VALUE_FLAG_SYNC_SERVER);
  REG_VALUE("NewGame",        m_newGame,        true);                           REG_FLAGS(VALUE_FLAG_SYNC_SERVER);
  REG_VALUE("CityName",       m_cityName);                                       REG_FLAGS(VALUE_FLAG_SYNC_SERVER);
  REG_VALUE("MayorName",      m_mayorName);                                      REG_FLAGS(VALUE_FLAG_SYNC_SERVER);
  REG_VALUE("DateString",     m_dateString);                                     REG_FLAGS(VALUE_FLAG_SYNC_SERVER);
  REG_VALUE("Population",     m_population,     0);                              REG_FLAGS(VALUE_FLAG_SYNC_SERVER);
  REG_FILE ("TutorialScript", m_tutorialScript);                                 REG_FLAGS(VALUE_FLAG_SYNC_SERVER);
  REG_VALUE("SeasonOrder_1",  m_seasonOrder1,   0);                              REG_FLAGS(VALUE_FLAG_SYNC_SERVER);
  REG_VALUE("SeasonOrder_2",  m_seasonOrder2,   0);                              REG_FLAGS(VALUE_FLAG_SYNC_SERVER);
  REG_VALUE("SeasonOrder_3",  m_seasonOrder3,   0);                              REG_FLAGS(VALUE_FLAG_SYNC_SERVER);
  REG_VALUE("SeasonOrder_4",  m_seasonOrder4,   0);                              REG_FLAGS(VALUE_FLAG_SYNC_SERVER);
}

// The strings start at null so that the destructor never meets a stray pointer. The -1 in
// m_seasonOrder1 is what CheckLoadedValues reads as "unset".
Session::GameData::GameData()
    : m_gameMode(GM_TARNWICK),
      m_newGame(true),
      m_cityName(nullptr),
      m_mayorName(nullptr),
      m_dateString(nullptr),
      m_population(0),
      m_tutorialScript(kNoFile),
      m_seasonOrder1(-1),
      m_seasonOrder2(-1),
      m_seasonOrder3(-1),
      m_seasonOrder4(-1) {}

// The header owns all three strings, so each must come from MEM_MAIN and not be shared with
// another owner.
Session::GameData::~GameData() {
  MemoryManager::Free(MEM_MAIN, m_cityName);
  MemoryManager::Free(MEM_MAIN, m_mayorName);
  MemoryManager::Free(MEM_MAIN, m_dateString);
  m_cityName = m_mayorName = nullptr;
  m_dateString = nullptr;
}

bool Session::GameData::CheckLoadedValues(char* why, unsigned long size) const {
  char scratch[96];
  // Without a usable buffer the messages go to the local one, so the checks below can write to
  // `why` freely. `scratch` is declared outside this block because it must last until the return.
  if (!why || size == 0) {
    why = scratch;
    size = sizeof scratch;
  }
  // Leaves an empty message when the header passes.
  why[0] = 0;
  if (m_gameMode != GM_TARNWICK) {
    snprintf(why, size, "game mode %d", (int)m_gameMode);
    return false;
  }
  if (m_population < 0) {
    snprintf(why, size, "population %d", m_population);
    return false;
  }
  // Only the first entry decides this: with -1 there the other three are not looked at, while a -1
  // in a later entry fails the range test below.
  if (m_seasonOrder1 == -1) return true;  // unset: the city picks its default order
  unsigned seen = 0;
  for (int i = 0; i < kSeasonOrderCount; ++i) {
    const int32_t s = GetSeasonOrder(i);
    // The range tests must precede the shift, which is undefined for a negative count. Bit s of
    // `seen` marks a season already used: for the order 1 0 2 1, `seen` goes 2, 3, 7, and the last
    // 1 finds its bit set and is refused.
    if (s < 0 || s >= kSeasonCount || (seen & (1u << s))) {
      snprintf(why, size, "season order %d %d %d %d", m_seasonOrder1, m_seasonOrder2, m_seasonOrder3,
               m_seasonOrder4);
      return false;
    }
    seen |= 1u << s;
  }
  return true;
}

}  // namespace Tarnwick
