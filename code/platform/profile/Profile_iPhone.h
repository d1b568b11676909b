// The device's profile: named by "ProfileName", stored in
// "<documents>/profile_<name>.dat" (magic "HXPR", raw and compressed lengths,
// the compressed data-file form of the profile data).
#pragma once

#include "platform/profile/Profile.h"

class Profile_iPhone : public Profile {
  HX_CLASS(Profile_iPhone)
  HX_MEMORY_CATEGORY(MEM_OBJECT)
public:
  enum : unsigned int { PROFILE_HEAD_SIZE = 12 };

  Profile_iPhone();
  ~Profile_iPhone() override;

  // The registered name of the documents folder.
  static HX_FILE_REF GetProfileDirectory();

  // A copy of the name (category 0); null clears it. False for a name that
  // is not valid UTF-8 or holds a path separator (the name becomes part of
  // file names).
  bool setProfileName(const char* name);
  const char* getProfileNameUtf8() const { return m_profileName ? m_profileName : ""; }
  // The path of the profile file ("" without a name).
  const char* getProfileFilename();

  bool isCheating() const override { return false; }
  bool readProfileData(bool reset) override;
  void removeProfileLeftover() override;
  // Achievement ids 1 to 12; other ids are refused (false).
  bool awardAchievement(unsigned int id) override;
  bool getProfileName(unsigned short** out) const override;

  // Whether a profile name can be used in file names: non-empty valid UTF-8
  // without "/", "\\" or control characters, not "." or "..".
  static bool IsValidName(const char* name);

  // The application's default profile data for a fresh profile: the window
  // application installs this (its allocProfileData); it receives the
  // nearest application above the profile. Null installs nothing.
  typedef Profile::Data* (*AllocProfileDataFn)(objNode* application);
  static void setAllocProfileData(AllocProfileDataFn fn) { s_allocProfileData = fn; }
  // How the application above a profile is found (the nearest ancestor whose
  // class is "wx::Application" or derives from it, by default).
  typedef objNode* (*FindApplicationFn)(const objNode* profile);
  static void setFindApplication(FindApplicationFn fn) { s_findApplication = fn; }

protected:
  bool _writeProfileData(bool) override;
  // The documents folder is gone, is no folder or cannot be written.
  bool _storageDeviceMissing() const override;
  const char* _getSaveProfileName() const override { return getProfileNameUtf8(); }

private:
  char* m_profileName;
  char m_fileName[512];

  static AllocProfileDataFn s_allocProfileData;
  static FindApplicationFn s_findApplication;
};
