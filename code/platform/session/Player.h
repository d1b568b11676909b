// The participants of a session: a local player stands for one of this
// device's users, a remote player for a participant on another machine.
#pragma once

#include "platform/object/objNode.h"
#include "platform/profile/ProfileUId.h"

class User;
namespace net { class Connection; }

class Player : public objNode {
  HX_CLASS(Player)
  HX_MEMORY_CATEGORY(MEM_OBJECT)
public:
  enum e_State : unsigned int { STATE_PRESENT = 0, STATE_READY = 1, STATE_PLAYING = 2, STATE_GONE = 3 };

  explicit Player(bool isPrivate = false);
  // Releases the name.
  ~Player() override;

  unsigned int getState() const { return m_state; }
  void setState(unsigned int state) { m_state = state; }
  signed char getId() const { return m_id; }
  void setId(signed char id) { m_id = id; }
  const ProfileUId& getUId() const { return m_uid; }
  void setUId(const ProfileUId& uid) { m_uid = uid; }
  const unsigned short* getDisplayName() const { return m_name; }
  // A copy of the UTF-16 name (category 0); null clears it.
  bool setName(const unsigned short* name);
  bool isPrivate() const { return m_private; }

protected:
  unsigned int m_state;
  signed char m_id;
  ProfileUId m_uid;
  unsigned short* m_name;
  bool m_private;
};

class PlayerLocal : public Player {
  HX_CLASS(PlayerLocal)
public:
  explicit PlayerLocal(User* user = nullptr, bool isPrivate = false) : Player(isPrivate), m_user(user) {}
  User* getUser() const { return m_user; }
  // The achievement through the user's profile; false without one.
  bool awardAchievement(unsigned int achievement);

private:
  User* m_user;
};

class PlayerRemote : public Player {
  HX_CLASS(PlayerRemote)
public:
  explicit PlayerRemote(bool isPrivate = false) : Player(isPrivate), m_connection(nullptr) {}
  net::Connection* getConnection() const { return m_connection; }
  void setConnection(net::Connection* connection) { m_connection = connection; }

private:
  net::Connection* m_connection;
};
