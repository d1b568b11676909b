// The device's profile file: "profile_<name>.dat" in the documents folder,
// written atomically, read with every length checked before allocation; a
// file that cannot be used is reported and kept as "profile_<name>.dat.bad".
#include "platform/profile/Profile_iPhone.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/compress/Data.h"
#include "platform/log/logServer.h"
#include "platform/memory/MemoryManager.h"
#include "platform/profile/ProfileIO.h"
#include "platform_linux/iPhonePaths.h"

// name           member          default
HX_CLASS_IMPL_EX(Profile_iPhone, "Profile_iPhone", nullptr, &Profile::s_typeInfo, HX_NO_ALLOC, CLASS_FLAG_NOT_SAVED) {
  REG_VALUE("ProfileName", m_profileName);
}

// Four separate bytes with no terminating NUL, so the head is copied and compared with memcpy and
// memcmp, not with string calls.
static const unsigned char kProfileMagic[4] = {'H', 'X', 'P', 'R'};

Profile_iPhone::AllocProfileDataFn Profile_iPhone::s_allocProfileData = nullptr;
Profile_iPhone::FindApplicationFn Profile_iPhone::s_findApplication = nullptr;

Profile_iPhone::Profile_iPhone() : m_profileName(nullptr) { m_fileName[0] = 0; }

Profile_iPhone::~Profile_iPhone() {
  // The category must match the one setProfileName passes to dupString.
  MemoryManager::Free(MEM_MAIN, m_profileName);
  m_profileName = nullptr;
}

HX_FILE_REF Profile_iPhone::GetProfileDirectory() {
  char buffer[512];
  std::snprintf(buffer, sizeof(buffer), "%s", g_iPhone_Paths[IPHONE_PATH_DOCUMENTS]);
  return File::registerFilename(buffer, false);
}

// The limit of 200 counts bytes, not characters. "profile_" and ".dat" add 12, so the longest file
// name is 212 bytes, which leaves room for a suffix under the usual 255-byte limit of a file
// system.
bool Profile_iPhone::IsValidName(const char* name) {
  if (!name || !*name || !ProfileIO::isValidUtf8(name)) return false;
  if (!std::strcmp(name, ".") || !std::strcmp(name, "..")) return false;
  if (std::strlen(name) > 200) return false;
  // The bytes are read as unsigned so that UTF-8 bytes from 0x80 up do not turn negative and fail
  // the control character test.
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(name); *p; ++p) {
    if (*p < 0x20 || *p == '/' || *p == '\\' || *p == 0x7F) return false;
  }
  return true;
}

// The copy is made before the old name is freed. A failed allocation therefore keeps the old name,
// and the caller may pass the pointer from getProfileNameUtf8. An empty string is refused; null is
// the way to clear the name.
bool Profile_iPhone::setProfileName(const char* name) {
  if (name && !IsValidName(name)) return false;
  char* copy = nullptr;
  if (name) {
    copy = ValueData::dupString(name, MEM_MAIN);
    if (!copy) return false;
  }
  MemoryManager::Free(MEM_MAIN, m_profileName);
  m_profileName = copy;
  m_fileName[0] = 0;
  return true;
}

// The path is built anew in m_fileName on each call, so the returned pointer belongs to this
// object and changes with the next call or rename. The folder must already end in a slash:
// "/docs/" and "Ann" give "/docs/profile_Ann.dat".
const char* Profile_iPhone::getProfileFilename() {
  if (!m_profileName || !*m_profileName || !g_iPhone_Paths[IPHONE_PATH_DOCUMENTS][0]) return "";
  const int n = std::snprintf(m_fileName, sizeof(m_fileName), "%sprofile_%s.dat",
                              g_iPhone_Paths[IPHONE_PATH_DOCUMENTS], m_profileName);
  // snprintf returns the length it wanted to write. A result of 512 would need 513 bytes with the
  // NUL, so it is refused rather than letting a shortened path name a different file.
  if (n <= 0 || n >= (int)sizeof(m_fileName)) {
    m_fileName[0] = 0;
    return "";
  }
  return m_fileName;
}

// Clears the temporary file that an interrupted atomic write can leave beside the profile. No
// path, no temporary name or no such file ends the call quietly.
void Profile_iPhone::removeProfileLeftover() {
  char tmp[600];
  const char* path = getProfileFilename();
  if (!*path || !ProfileIO::temporaryName(path, tmp, sizeof(tmp)) || ProfileIO::fileSize(tmp) < 0) return;
  if (std::remove(tmp) == 0) TW_LOG_INFO("^Gremoved the leftover '%s'^^\f", tmp);
  else TW_LOG_WARNING("^Ycannot remove the leftover '%s': %s^^\f", tmp, std::strerror(errno));
}

bool Profile_iPhone::awardAchievement(unsigned int id) {
  if (id < 1 || id > Data::ACHIEVEMENT_COUNT) {
    TW_LOG_WARNING("^Ginvalid achievement id %u^^\f", id);
    return false;
  }
  // Callers count from 1 and the base class from 0, so id 12 is passed on as 11.
  return Profile::awardAchievement(id - 1);
}

bool Profile_iPhone::getProfileName(unsigned short** out) const {
  if (!out) return false;
  // The first pass counts the UTF-16 units so that the buffer fits exactly, with one more unit for
  // the terminator. The caller owns the result and frees it from MEM_MAIN.
  const unsigned long n = ProfileIO::utf16Length(m_profileName);
  unsigned short* s = static_cast<unsigned short*>(MemoryManager::Alloc(MEM_MAIN, (n + 1) * sizeof(unsigned short)));
  if (!s) return false;
  ProfileIO::decodeUtf8(m_profileName, s);
  *out = s;
  return true;
}

bool Profile_iPhone::_writeProfileData(bool) {
  // Set when an unusable file could not be moved aside. Answering true without writing leaves that
  // file untouched; the next readProfileData clears the flag.
  if (m_readErrorReported) return true;
  const char* path = getProfileFilename();
  if (!*path) {
    TW_LOG_ERROR("^RProfile has no file name!^^\f");
    return false;
  }
  // A profile without data has nothing to keep: writing an empty payload
  // would replace the player's file with one that no read accepts.
  if (!m_data) {
    TW_LOG_ERROR("^RNo Profile::Data to save!^^\f");
    return false;
  }
  unsigned char* raw = nullptr;
  unsigned long rawSize = 0;
  if (!ProfileIO::serialiseObject(m_data, &raw, &rawSize, MEM_TEMP)) {
    TW_LOG_ERROR("^RFailed to save Profile::Data!^^\f");
    return false;
  }
  unsigned char* packed = nullptr;
  unsigned long packedSize = 0;
  // The leading :: is needed because plain Data means Profile::Data inside this class.
  const bool compressed = ::Data::Compress(raw, rawSize, &packed, &packedSize, MEM_TEMP);
  MemoryManager::Free(MEM_TEMP, raw);
  // The head stores both lengths in 32 bits, while unsigned long can be 64 bits wide. Without this
  // test the casts below would cut a larger length. The packed buffer is freed here too, since
  // compression itself may have succeeded.
  if (!compressed || rawSize > 0xFFFFFFFFul || packedSize > 0xFFFFFFFFul) {
    MemoryManager::Free(MEM_TEMP, packed);
    TW_LOG_ERROR("^RFailed to compress data!^^\f");
    return false;
  }
  // Bytes 0 to 3 hold the magic, 4 to 7 the raw length and 8 to 11 the packed length, low byte
  // first. A raw length of 1000 (0x3E8) is stored as E8 03 00 00.
  unsigned char head[PROFILE_HEAD_SIZE];
  std::memcpy(head, kProfileMagic, 4);
  ProfileIO::putU32LE(head + 4, (uint32_t)rawSize);
  ProfileIO::putU32LE(head + 8, (uint32_t)packedSize);
  const unsigned char* parts[2] = {head, packed};
  const unsigned long sizes[2] = {PROFILE_HEAD_SIZE, packedSize};
  const bool ok = ProfileIO::writeFileAtomic(path, parts, sizes, 2);
  MemoryManager::Free(MEM_TEMP, packed);
  if (!ok) TW_LOG_ERROR("^RFailed to write '%s'!^^\f", path);
  return ok;
}

static objNode* defaultFindApplication(const objNode* profile) {
  static const Class* appClass = nullptr;
  // A failed lookup is not remembered, so a call made before the class is registered does not
  // spoil later ones.
  if (!appClass) appClass = Class::getClass("wx::Application");
  if (!appClass) return nullptr;
  return profile->_findAncestor(nullptr, appClass);
}

// Reads and checks the file; answers 1 with its one profile data object
// (the caller owns it), 0 for a missing file (defaults), -1 for a file that
// is there but cannot be used (logged; the caller reports it).
static int readProfileFile(const char* path, Profile::Data** data) {
  *data = nullptr;
  const long long size = ProfileIO::fileSize(path);
  // Only a path where nothing exists counts as missing. A negative size on an existing path, such
  // as a folder, is an error, so that defaults do not silently replace it.
  if (size < 0 && !ProfileIO::pathExists(path)) return 0;
  if (size < (long long)Profile_iPhone::PROFILE_HEAD_SIZE) {
    TW_LOG_ERROR("^R'%s': %s!^^\f", path,
                          size < 0 ? "not a readable file" : "shorter than its head");
    return -1;
  }
  FILE* f = std::fopen(path, "rb");
  if (!f) {
    TW_LOG_ERROR("^R'%s': cannot be opened: %s!^^\f", path,
                          std::strerror(errno));
    return -1;
  }
  unsigned char head[Profile_iPhone::PROFILE_HEAD_SIZE];
  if (std::fread(head, 1, sizeof(head), f) != sizeof(head) || std::memcmp(head, kProfileMagic, 4) != 0) {
    std::fclose(f);
    TW_LOG_ERROR("^R'%s': not a profile file!^^\f", path);
    return -1;
  }
  const unsigned long rawSize = ProfileIO::getU32LE(head + 4);
  const unsigned long packedSize = ProfileIO::getU32LE(head + 8);
  // The lengths come from the file, so they are bounded before they size an allocation. A file of
  // 112 bytes allows at most 100 packed bytes; extra bytes after the payload are tolerated. The
  // raw length is limited both by the payload maximum and by the ratio to the packed length.
  if (packedSize == 0 || (long long)packedSize > size - (long long)Profile_iPhone::PROFILE_HEAD_SIZE ||
      rawSize == 0 || rawSize > Profile::sc_maxPayload || rawSize > packedSize * ProfileIO::kMaxInflateRatio) {
    std::fclose(f);
    TW_LOG_ERROR("^R'%s': lengths do not fit the file!^^\f", path);
    return -1;
  }
  unsigned char* packed = static_cast<unsigned char*>(MemoryManager::Alloc(MEM_TEMP, packedSize));
  // A failed allocation gives got = 0, which differs from the nonzero packedSize and so joins the
  // short read and the bad stream in one cleanup path.
  const unsigned long got = packed ? std::fread(packed, 1, packedSize, f) : 0;
  std::fclose(f);
  unsigned char* raw = packed ? static_cast<unsigned char*>(MemoryManager::Alloc(MEM_TEMP, rawSize)) : nullptr;
  if (got != packedSize || !raw || !::Data::Decompress(packed, packedSize, raw, rawSize)) {
    TW_LOG_ERROR("^RFailed to decompress data!^^\f");
    MemoryManager::Free(MEM_TEMP, packed);
    MemoryManager::Free(MEM_TEMP, raw);
    return -1;
  }
  MemoryManager::Free(MEM_TEMP, packed);
  objSerial* object = nullptr;
  const bool ok = ProfileIO::deserialiseOne(raw, rawSize, &object);
  MemoryManager::Free(MEM_TEMP, raw);
  if (!ok) {
    TW_LOG_ERROR("^RFailed to load Profile::Data!^^\f");
    return -1;
  }
  // The payload can hold an object of another class, so the type is tested before the static_cast.
  // A wrong object is still owned here and must be destroyed.
  if (!hxIsA<Profile::Data>(object)) {
    TW_LOG_ERROR("^RFailed to add Profile::Data!^^\f");
    object->destroy();
    return -1;
  }
  *data = static_cast<Profile::Data*>(object);
  return 1;
}

// Leaves the profile with the file's data or with defaults, or returns false. A missing file and
// data of another version both lead to defaults, whatever reset says.
bool Profile_iPhone::readProfileData(bool reset) {
  m_readErrorReported = false;
  destroyChildren();

  const char* path = getProfileFilename();
  Profile::Data* loaded = nullptr;
  int result = *path ? readProfileFile(path, &loaded) : 0;
  if (result > 0) {
    if (!_addChild(loaded, nullptr)) {
      TW_LOG_ERROR("^RFailed to add Profile::Data!^^\f");
      // The object did not join the tree, so nobody else will destroy it. From here the file is
      // treated as unusable.
      loaded->destroy();
      result = -1;
    } else if (loaded->m_version == loaded->getRequiredVersion()) {
      m_readFailed = false;
      return true;
    }
    // Data of another version: replaced by the defaults below.
  }
  // An unusable file fails the first read (the caller reports it and asks
  // again with reset); the reset read keeps it aside as "<file>.bad" before
  // any default takes its name. When it cannot be moved the defaults stay in
  // memory and nothing is written over it until the next read.
  bool keptAside = true;
  if (result < 0) {
    if (!reset) return false;
    keptAside = ProfileIO::keepAside(path);
    m_resetNotice = true;
  }

  // Defaults from the application.
  destroyChildren();
  // Stays true even when the defaults succeed and the method returns true: it records that the
  // data did not come from the file.
  m_readFailed = true;
  objNode* app = (s_findApplication ? s_findApplication : &defaultFindApplication)(this);
  // An installed finder must find an application. The default finder may come back empty, which is
  // accepted below as long as no allocator is installed.
  if (!app && s_findApplication) {
    TW_LOG_ERROR("^RFailed to find application!^^\f");
    return false;
  }
  Profile::Data* data = nullptr;
  if (s_allocProfileData && app) {
    data = s_allocProfileData(app);
  } else if (!s_allocProfileData) {
    // No application supplies data (tools and tests): the base data.
    data = new Profile::Data;
  } else {
    TW_LOG_ERROR("^RFailed to find application!^^\f");
    return false;
  }
  if (!data || !_addChild(data, nullptr)) {
    if (data) data->destroy();
    TW_LOG_ERROR("^RFailed to allocate data or add child!^^\f");
    return false;
  }
  // Without this stamp the saved defaults would fail the version comparison at the next read and
  // be replaced again.
  data->m_version = data->getRequiredVersion();
  if (!keptAside) {
    m_readErrorReported = true;
    return true;
  }
  // The result is not used: the defaults are already in place, so a failed write does not fail the
  // read.
  writeProfileData(true);
  return true;
}

bool Profile_iPhone::_storageDeviceMissing() const {
  return !ProfileIO::isWritableFolder(g_iPhone_Paths[IPHONE_PATH_DOCUMENTS]);
}
