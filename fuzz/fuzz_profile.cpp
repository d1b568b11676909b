// Profile files: the input is written as the default profile's file and read
// back as the game reads it at start-up (a refused file falls back to the
// defaults, as the caller does).
#include <cstdlib>

#include "FuzzSupport.h"
#include "platform/profile/Profile_iPhone.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::ProfileWorld& world = fuzz::profileWorld();
  const std::string path = world.documents + "profile_Player.dat";
  fuzz::writeFile("profile.tmp", data, size);
  if (std::rename("profile.tmp", path.c_str()) != 0) std::abort();
  if (!world.profile->readProfileData(false) && !world.profile->readProfileData(true)) std::abort();
  if (!world.profile->getData()) std::abort();
  return 0;
}
