// Players of a session: state, host-given id, profile id and display name.
#include "platform/session/Player.h"

#include "platform/memory/MemoryManager.h"
#include "platform/profile/Profile.h"
#include "platform/reflect/Value.h"
#include "platform/user/User.h"

// Holds a player's state and owned name, and passes a local player's achievements on to the
// profile of its user. The classes have no allocator and carry CLASS_FLAG_NOT_SAVED, so saving an
// object tree passes over them.
HX_CLASS_IMPL_EX(Player, "Player", nullptr, &objNode::s_typeInfo, HX_NO_ALLOC, CLASS_FLAG_NOT_SAVED) {}
HX_CLASS_IMPL_EX(PlayerLocal, "PlayerLocal", nullptr, &Player::s_typeInfo, HX_NO_ALLOC, CLASS_FLAG_NOT_SAVED) {}
HX_CLASS_IMPL_EX(PlayerRemote, "PlayerRemote", nullptr, &Player::s_typeInfo, HX_NO_ALLOC, CLASS_FLAG_NOT_SAVED) {}

Player::Player(bool isPrivate) : m_state(STATE_PRESENT), m_id(-1), m_name(nullptr), m_private(isPrivate) {}

Player::~Player() {
  MemoryManager::Free(MEM_MAIN, m_name);
  m_name = nullptr;
}

bool Player::setName(const unsigned short* name) {
  unsigned short* copy = nullptr;
  if (name) {
    // Copying before freeing keeps the old name when memory runs out, and lets the current name
    // itself be passed in.
    copy = ValueData::dupUtf16(name, MEM_MAIN);
    if (!copy) return false;
  }
  MemoryManager::Free(MEM_MAIN, m_name);
  m_name = copy;
  return true;
}

bool PlayerLocal::awardAchievement(unsigned int achievement) {
  Profile* profile = m_user ? m_user->getProfile() : nullptr;
  return profile ? profile->awardAchievement(achievement) : false;
}
