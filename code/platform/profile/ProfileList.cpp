// The profile list: profiles built from the profile files of the documents
// folder, found, created and handed to the application's user.
#include "platform/profile/ProfileList.h"

#include <strings.h>

#include <cstdio>
#include <cstring>

#include "platform/log/logServer.h"
#include "platform/profile/Profile_iPhone.h"
#include "platform/user/User.h"
#include "platform_linux/iPhonePaths.h"

// Turns file names into child nodes: a scan of the documents folder gives names, each usable and
// new name becomes one Profile_iPhone child, and later lookups walk those children. findProfile
// therefore decides both whether a name is taken and which profile gets selected. Selection climbs
// to the root of the tree and searches for a User from there, so setProfile can succeed only once
// the list hangs in a tree that holds one.
HX_CLASS_IMPL(ProfileList, objTree) {
  REG_CHILD_FILTER("Profile", CHILD_FILTER_ALLOW);
}

const char* const ProfileList::sc_defaultProfile = "Player";

ProfileList::ProfileList() {}
ProfileList::~ProfileList() {}

// "profile_<name>.dat": not hidden, extension "dat" (case ignored).
static int filterProfileFile(const char* name) {
  if (!name || name[0] == '.') return 0;
  const char* dot = std::strrchr(name, '.');
  if (!dot || strcasecmp(dot + 1, "dat") != 0) return 0;
  // The dot must lie beyond index 8, so the name part has at least one character: "profile_.dat"
  // has its dot at 8 and is refused, "profile_a.dat" has it at 9 and passes.
  return strncasecmp(name, "profile_", 8) == 0 && dot > name + 8 ? 1 : 0;
}

bool ProfileList::initialize() {
  destroyChildren();
  const char* folder = g_iPhone_Paths[IPHONE_PATH_DOCUMENTS];
  if (!folder[0]) return true;
  char (*names)[File::kMaxPath] = nullptr;
  const int count = File::scanDir(folder, &names, &filterProfileFile, nullptr);
  for (int i = 0; i < count; ++i) {
    const char* path = names[i];
    const char* base = std::strrchr(path, '/');
    base = base ? base + 1 : path;
    char name[File::kMaxPath];
    std::snprintf(name, sizeof(name), "%s", base);
    if (char* dot = std::strrchr(name, '.')) *dot = 0;
    const char* profileName = strncasecmp(name, "profile_", 8) == 0 ? name + 8 : name;
    // Names compare without case, so "profile_Bob.dat" and "profile_bob.dat" yield one profile,
    // that of the file listed first.
    if (findProfile(profileName)) continue;
    Profile_iPhone* profile = new Profile_iPhone;
    if (!profile) break;
    if (!profile->setProfileName(profileName)) {
      TW_LOG_WARNING("^Gignoring profile file '%s'^^\f", path);
      // Not yet a child of the list, so it has to be destroyed here.
      profile->destroy();
      continue;
    }
    _addDisposableChild(profile, nullptr);
  }
  if (count > 0) File::scanDirFree(names);
  return true;
}

bool ProfileList::update(float dt) {
  for (objNode* c = getChildren(); c;) {
    // Taken before the update, so the walk does not depend on the child still being linked
    // afterwards.
    objNode* next = c->getNext();
    if (hxIsA<Profile>(c)) {
      Profile* p = static_cast<Profile*>(c);
      if (p->getUser() && !p->update(dt)) return false;
    }
    c = next;
  }
  return true;
}

Profile_iPhone* ProfileList::findProfile(const char* name) const {
  if (!name) return nullptr;
  for (objNode* c = getChildren(); c; c = c->getNext()) {
    if (!hxIsA<Profile_iPhone>(c)) continue;
    Profile_iPhone* p = static_cast<Profile_iPhone*>(c);
    if (strcasecmp(p->getProfileNameUtf8(), name) == 0) return p;
  }
  return nullptr;
}

bool ProfileList::setProfile(const char* name) {
  if (!name || !*name) return false;
  const objNode* root = this;
  while (root->getParent()) root = root->getParent();
  User* user = static_cast<User*>(root->_find(&User::s_typeInfo, root, nullptr));
  if (!user) return false;
  Profile_iPhone* profile = findProfile(name);
  if (!profile) return false;
  user->setProfile(profile);
  return true;
}

Profile_iPhone* ProfileList::createProfile(const char* name) {
  if (!name || findProfile(name)) return nullptr;
  Profile_iPhone* profile = new Profile_iPhone;
  if (!profile) return nullptr;
  if (!profile->setProfileName(name)) {
    TW_LOG_ERROR("^Rinvalid profile name^^\f");
    profile->destroy();
    return nullptr;
  }
  if (!_addDisposableChild(profile, nullptr)) return nullptr;
  profile->readProfileData(true);
  return profile;
}

const char* ProfileList::setDefaultProfile() {
  if (setProfile(sc_defaultProfile)) return sc_defaultProfile;
  // When there is no user, a missing "Player" is still created and stays in the list, although the
  // answer is "".
  if (createProfile(sc_defaultProfile) && setProfile(sc_defaultProfile)) return sc_defaultProfile;
  return "";
}
