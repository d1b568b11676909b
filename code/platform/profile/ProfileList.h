// The player-profile list: owns every profile of the program, builds them
// from the profile files and hands one to the local user.
#pragma once

#include "platform/object/ClassRef.h"
#include "platform/object/objTree.h"

class Profile;
class Profile_iPhone;

class ProfileList : public objTree {
  HX_CLASS(ProfileList)
  HX_MEMORY_CATEGORY(MEM_OBJECT)
public:
  // Name of the default profile.
  static const char* const sc_defaultProfile;  // "Player"

  // An empty list; the caller allocates it from memory category 9.
  ProfileList();
  ~ProfileList() override;

  // Destroys the profile children and adds one unused profile per profile
  // file of the documents folder ("profile_<name>.dat"). Always true.
  bool initialize();
  // Updates every profile that has a user, in child order; false as soon as
  // one update fails.
  bool update(float dt);
  // The profile of that name (case ignored), or null.
  Profile_iPhone* findProfile(const char* name) const;
  // Gives the named profile to the application's first user, which makes the
  // profile read its file. False for a null or empty name, when there is no
  // user, or when no profile of that name exists.
  bool setProfile(const char* name);
  // A new profile of that name with its file read (defaults written on a
  // first start); null when the name exists already, is invalid, or the
  // profile cannot be added.
  Profile_iPhone* createProfile(const char* name);
  // Selects "Player", creating it when needed; answers "Player", or "" when
  // it could be neither selected nor created.
  const char* setDefaultProfile();

private:
  ClassPtr<Profile> m_profile;  // kept for the platform; nothing sets it here
};
