// The 36-character id of a player profile (a UUID in text form) with its NUL;
// players, net events and the session compare all 37 bytes.
#pragma once

#include <cstring>

struct ProfileUId {
  char text[37];

  ProfileUId() { std::memset(text, 0, sizeof(text)); }
  bool operator==(const ProfileUId& o) const { return std::memcmp(text, o.text, sizeof(text)) == 0; }
  bool operator!=(const ProfileUId& o) const { return !(*this == o); }
};
