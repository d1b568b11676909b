// What the profile and saved-game readers accept and what their writers leave
// behind: payloads of exactly one object, stored sizes that must match the
// stream, unusable profile files kept aside, folders synced after a rename,
// and the storage test.
// Thread-checked: a case here starts a thread (see tw_test in cmake/Tarnwick.cmake).
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <zlib.h>

#include <atomic>
#include <thread>

#include "common/LinkedList.h"
#include "platform/compress/Data.h"
#include "platform/object/objSerial.h"
#include "platform/profile/ProfileTestEnv.h"

using namespace proftest;

// Folder syncs seen by the whole program, and whether a watched file existed
// at the moment of the last one.
static std::atomic<int> s_folderSyncs{0};
static std::string s_watched;
static bool s_watchedExisted = false;

// Every fsync of this program passes here on its way to the system.
extern "C" int fsync(int fd) {
  struct stat st;
  if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    if (!s_watched.empty()) s_watchedExisted = ::access(s_watched.c_str(), F_OK) == 0;
    ++s_folderSyncs;
  }
  return static_cast<int>(::syscall(SYS_fsync, fd));
}

namespace {

const char kRobustnessId[37] = "12121212-3434-5656-7878-909090909090";

std::string bytesOf(const unsigned char* p, unsigned long n) { return std::string(reinterpret_cast<const char*>(p), n); }

// The binary data-file form of the objects (the list takes no ownership).
std::string payload(std::initializer_list<objSerial*> objects) {
  LinkedList<objSerial*, 0> list;
  for (objSerial* o : objects) EXPECT_TRUE(list.append(o));
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  EXPECT_TRUE(objSerial::save(&list, true, &buffer, &size, MEM_TEMP));
  std::string out = bytesOf(buffer, size);
  MemoryManager::Free(MEM_TEMP, buffer);
  return out;
}

std::string packed(std::string raw) {
  unsigned char* out = nullptr;
  unsigned long size = 0;
  EXPECT_TRUE(Data::Compress(reinterpret_cast<unsigned char*>(raw.data()), raw.size(), &out, &size, MEM_TEMP));
  std::string s = bytesOf(out, size);
  MemoryManager::Free(MEM_TEMP, out);
  return s;
}

std::string u32(uint32_t v) {
  unsigned char b[4];
  ProfileIO::putU32LE(b, v);
  return bytesOf(b, 4);
}

// A profile file around a payload; rawSize overrides the stated size.
std::string profileFile(const std::string& raw, long rawSize = -1) {
  const std::string p = packed(raw);
  return "HXPR" + u32(rawSize < 0 ? uint32_t(raw.size()) : uint32_t(rawSize)) + u32(uint32_t(p.size())) + p;
}

// A saved game of mode 0, version 0 (the base profile data's).
std::string saveFile(const std::string& header, const std::string& game, long gameSize = -1) {
  const std::string stored = packed(game);
  const uint32_t crc = uint32_t(crc32(0L, reinterpret_cast<const Bytef*>(stored.data()), uInt(stored.size())));
  return u32(0) + u32(0) + u32(uint32_t(header.size())) + u32(uint32_t(stored.size())) +
         u32(gameSize < 0 ? uint32_t(game.size()) : uint32_t(gameSize)) + u32(crc) + header + stored;
}

class ProfileRobustness : public ProfileTest {
protected:
  void SetUp() override {
    ProfileTest::SetUp();
    ASSERT_STREQ(m_list->setDefaultProfile(), "Player");
    m_profile = static_cast<Profile_iPhone*>(m_user->getProfile());
    ASSERT_NE(m_profile, nullptr);
    m_probe.listen(m_profile);
  }
  void TearDown() override {
    s_watched.clear();
    if (m_probe.loaded) m_probe.loaded->destroy();
    ProfileTest::TearDown();
  }

  // Checks and reads the save of kRobustnessId; answers the result event.
  std::string load(bool* exists) {
    objNode* header = nullptr;
    *exists = m_profile->savegameExists(0, kRobustnessId, &header);
    if (header) header->destroy();
    if (!m_profile->savegameRead()) return "<not started>";
    Profile::s_saveThread.join();
    const size_t before = m_probe.seen.size();
    for (int i = 0; i < 1000 && m_probe.seen.size() == before; ++i) {
      m_list->update(0.01f);
      if (m_probe.seen.size() == before) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    if (m_probe.loaded) m_probe.loaded->destroy();
    m_probe.loaded = nullptr;
    return m_probe.seen.size() > before ? m_probe.seen.back() : "<none>";
  }

  Profile_iPhone* m_profile = nullptr;
  Probe m_probe;
};

// Both readers take exactly one object: none, two, or one of the wrong
// class is a read error, and the file stays as it was for the caller.
TEST_F(ProfileRobustness, ProfilePayloadHoldsExactlyOneDataObject) {
  Profile::Data* a = new Profile::Data;
  a->m_lastGameMode = 1;
  Profile::Data* b = new Profile::Data;
  b->m_lastGameMode = 2;
  objTree* other = new objTree;
  struct Case {
    const char* name;
    std::string raw;
    bool loads;
  };
  const Case cases[] = {
      {"one", payload({b}), true},
      {"two", payload({a, b}), false},
      {"none", payload({}), false},
      {"other class", payload({other}), false},
  };
  a->destroy();
  b->destroy();
  other->destroy();
  const std::string path = profilePath("Player");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LogCapture log;
    const std::string file = profileFile(c.raw);
    writeAll(path, file);
    EXPECT_EQ(m_profile->readProfileData(false), c.loads) << log.text();
    if (c.loads) {
      ASSERT_NE(m_profile->getData(), nullptr);
      EXPECT_EQ(m_profile->getData()->m_lastGameMode, 2);
    } else {
      EXPECT_EQ(m_profile->getData(), nullptr);
      EXPECT_EQ(readAll(path), file);
    }
  }
}

TEST_F(ProfileRobustness, SavegamePayloadsHoldExactlyOneObject) {
  objTree* h1 = new objTree;
  objTree* h2 = new objTree;
  objTree* g1 = new objTree;
  objTree* g2 = new objTree;
  const std::string oneHeader = payload({h1}), twoHeaders = payload({h1, h2});
  const std::string oneGame = payload({g1}), twoGames = payload({g1, g2});
  h1->destroy();
  h2->destroy();
  g1->destroy();
  g2->destroy();
  struct Case {
    const char* name;
    std::string file;
    bool exists;
    const char* result;
  };
  const Case cases[] = {
      {"one and one", saveFile(oneHeader, oneGame), true, "LoadOk"},
      {"two headers", saveFile(twoHeaders, oneGame), false, "LoadOk"},
      {"two games", saveFile(oneHeader, twoGames), true, "LoadError"},
      {"no game", saveFile(oneHeader, payload({})), true, "LoadError"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LogCapture log;
    writeAll(m_profile->getSavegameFilename(0, kRobustnessId), c.file);
    bool exists = false;
    EXPECT_EQ(load(&exists), c.result) << log.text();
    EXPECT_EQ(exists, c.exists);
  }
}

// A stored size smaller than the data is refused by both readers instead of
// loading a cut payload.
TEST_F(ProfileRobustness, StoredSizeSmallerThanTheStreamIsRefused) {
  Profile::Data* d = new Profile::Data;
  const std::string raw = payload({d});
  d->destroy();
  const std::string path = profilePath("Player");
  {
    LogCapture log;
    writeAll(path, profileFile(raw, long(raw.size()) - 1));
    EXPECT_FALSE(m_profile->readProfileData(false));
    EXPECT_TRUE(log.contains("Failed to decompress data!")) << log.text();
  }
  objTree* h = new objTree;
  objTree* g = new objTree;
  const std::string header = payload({h}), game = payload({g});
  h->destroy();
  g->destroy();
  writeAll(m_profile->getSavegameFilename(0, kRobustnessId), saveFile(header, game, long(game.size()) - 2));
  bool exists = false;
  EXPECT_EQ(load(&exists), "LoadError");
}

// When the unusable file cannot be moved aside, the defaults stay in memory
// and nothing is written over it until the next read.
TEST_F(ProfileRobustness, UnmovableBadFileIsNeverOverwritten) {
  const std::string path = profilePath("Player");
  std::filesystem::create_directories(path + ".bad/occupied");
  m_user->setProfile(nullptr);
  writeAll(path, "not a profile");
  m_probe.seen.clear();
  LogCapture log;
  m_user->setProfile(m_profile);
  EXPECT_EQ(m_probe.joined(), "ReadError");
  ASSERT_NE(m_profile->getData(), nullptr);
  EXPECT_TRUE(log.contains("Cannot move")) << log.text();
  EXPECT_EQ(readAll(path), "not a profile");
  m_profile->writeProfileData(true);
  m_user->setProfile(nullptr);
  EXPECT_EQ(readAll(path), "not a profile");
}

// A profile without data writes nothing: an empty payload would replace the
// player's file with one no read accepts.
TEST_F(ProfileRobustness, NoDataIsNoWrite) {
  writeAll(profilePath("Player"), "HXPR");  // unusable: the read leaves no data
  EXPECT_FALSE(m_profile->readProfileData(false));
  ASSERT_EQ(m_profile->getData(), nullptr);
  m_probe.seen.clear();
  LogCapture log;
  m_profile->writeProfileData(true);
  EXPECT_EQ(m_probe.joined(), "WriteError");
  EXPECT_TRUE(log.contains("No Profile::Data to save!"));
  EXPECT_EQ(readAll(profilePath("Player")), "HXPR");
}

// After the rename the folder is synced, with the new file already there.
TEST_F(ProfileRobustness, WritersSyncTheFolderAfterTheRename) {
  s_watched = profilePath("Player");
  std::filesystem::remove(s_watched);
  int before = s_folderSyncs;
  m_profile->writeProfileData(true);
  EXPECT_EQ(s_folderSyncs, before + 1);
  EXPECT_TRUE(s_watchedExisted);

  s_watched = m_profile->getSavegameFilename(0, kRobustnessId);
  before = s_folderSyncs;
  objTree* header = new objTree;
  objTree* game = new objTree;
  ASSERT_TRUE(m_profile->savegameWrite(0, header, game, kRobustnessId));
  header->destroy();
  game->destroy();
  Profile::s_saveThread.join();
  EXPECT_EQ(s_folderSyncs, before + 1);
  EXPECT_TRUE(s_watchedExisted);

  struct Case {
    std::string path;
    bool synced;
  };
  const Case cases[] = {{m_docs + "any.dat", true}, {m_docs + "gone/any.dat", false}, {"relative.dat", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    LogCapture log;
    EXPECT_EQ(ProfileIO::syncFolderOf(c.path.c_str()), c.synced);
  }
}

TEST_F(ProfileRobustness, StorageMissingWhenTheDocumentsFolderIsUnusable) {
  std::string folder = m_docs;
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  EXPECT_FALSE(m_profile->isStorageDeviceMissing());
  std::filesystem::remove_all(folder);
  EXPECT_TRUE(m_profile->isStorageDeviceMissing());
  writeAll(folder, "a file where the folder was");
  EXPECT_TRUE(m_profile->isStorageDeviceMissing());
  std::filesystem::remove(folder);
  std::filesystem::create_directories(m_docs);
  EXPECT_FALSE(m_profile->isStorageDeviceMissing());
}

}  // namespace
