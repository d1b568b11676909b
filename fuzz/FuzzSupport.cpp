// Start-up shared by the fuzz harnesses (see FuzzSupport.h).
#include "FuzzSupport.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "platform/file/File.h"
#include "platform/gv/gvFile.h"
#include "platform/profile/Profile.h"
#include "platform/profile/ProfileList.h"
#include "platform/profile/Profile_iPhone.h"
#include "platform/reflect/Namespace.h"
#include "platform/serial/gvObjSerial.h"
#include "platform/user/User.h"
#include "platform_linux/iPhonePaths.h"

namespace fuzz {

namespace {

// Brings the engine up once per process inside a private scratch folder and builds an object tree
// whose profile reports saved-game results. The folder's path doubles as the mark that start() has
// run, and writeFile() builds its paths from it, so start() must come before writeFile().
// profileWorld() calls start() itself and pumpProfile() goes through profileWorld(), so those two
// need no earlier call. Results pass from the profile's events through the listener into the
// shared world and a counter that pumpProfile() watches.
std::string s_dir;

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "fuzz: %s\n", what);
  std::abort();
}

// Saved-game results heard on the profile.
class Listener : public Object {
public:
  // The listener is attached only after world.app is set, so profileWorld() returns at once here
  // instead of building a second tree.
  e_evResult loadOk(const Event_LoadgameSuccess* e) {
    profileWorld().loaded = e->game;
    ++results;
    return EV_RESULT_NONE;
  }
  e_evResult loadErr(const Event_LoadgameError*) {
    profileWorld().loadError = true;
    ++results;
    return EV_RESULT_NONE;
  }
  int results = 0;
};
Listener s_listener;

}  // namespace

void start() {
  if (!s_dir.empty()) return;
  // Quiet unless asked otherwise: every refused input logs.
  setenv("TARNWICK_LOG", std::getenv("TW_FUZZ_LOG") ? std::getenv("TW_FUZZ_LOG") : "none", 1);
  // mkdtemp replaces the X's in place, so this must be a writable array and not a pointer to a
  // literal.
  char pattern[] = "/tmp/tw_fuzz_XXXXXX";
  const char* dir = mkdtemp(pattern);
  if (!dir) fail("no scratch folder");
  s_dir = dir;
  std::filesystem::create_directories(s_dir + "/xdg_data");
  std::filesystem::create_directories(s_dir + "/xdg_cache");
  setenv("XDG_DATA_HOME", (s_dir + "/xdg_data").c_str(), 1);
  setenv("XDG_CACHE_HOME", (s_dir + "/xdg_cache").c_str(), 1);
  if (chdir(s_dir.c_str()) != 0) fail("cannot enter the scratch folder");
  Namespace::initialize();
  if (!File::initialize(false) || !gvFile::Initialize()) fail("the file layers did not start");
  gvObjSerial::install();
  // The scratch folder goes away with the process.
  std::atexit([] {
    std::error_code ec;
    std::filesystem::remove_all(s_dir, ec);
  });
}

std::string writeFile(const char* name, const uint8_t* data, size_t size) {
  const std::string path = s_dir + "/" + name;
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) fail("cannot write a scratch file");
  // An empty input skips the write, since fwrite would return 0 and data may be null; the file is
  // still created, empty.
  if (size && std::fwrite(data, 1, size, f) != size) fail("short write of a scratch file");
  std::fclose(f);
  return path;
}

ProfileWorld& profileWorld() {
  static ProfileWorld world;
  if (world.app) return world;
  start();
  if (!iphone_setupUserDirectories()) fail("no documents folder");
  world.documents = g_iPhone_Paths[IPHONE_PATH_DOCUMENTS];
  Profile::s_saveGameMinTime = 0;
  Profile_iPhone::setFindApplication([](const objNode* n) {
    while (n->getParent()) n = n->getParent();
    return const_cast<objNode*>(n);
  });
  world.app = new objTree;
  User* user = new User(0);
  ProfileList* list = new ProfileList;
  if (!world.app->_addChild(user, nullptr) || !world.app->_addChild(list, nullptr)) fail("no user");
  if (!list->setDefaultProfile()) fail("no default profile");
  world.profile = static_cast<Profile_iPhone*>(user->getProfile());
  if (!world.profile) fail("the user holds no profile");
  world.profile->addListener<&Listener::loadOk>(&s_listener);
  world.profile->addListener<&Listener::loadErr>(&s_listener);
  return world;
}

bool pumpProfile() {
  ProfileWorld& world = profileWorld();
  // Taken before the join and the updates, so a result counts whenever it arrives after this
  // point. The counter tells a new result from the loaded and loadError values an earlier read
  // left behind.
  const int before = s_listener.results;
  Profile::s_saveThread.join();
  // 40,000 rounds with a 100 microsecond sleep make at least 4 seconds of waiting when nothing
  // arrives, while the profile is told that 400 seconds have passed.
  for (int i = 0; i < 40000 && s_listener.results == before; ++i) {
    world.profile->update(0.01f);
    if (s_listener.results == before) usleep(100);
  }
  return s_listener.results != before;
}

}  // namespace fuzz
