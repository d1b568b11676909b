// Saved games: written and read on the save thread with results delivered by
// the profile list's update; the file layout, damage, versions and modes,
// listing, selection by file, autosaves, atomic replacement and thread faults.
// Thread-checked: a case here starts a thread (see tw_test in cmake/Tarnwick.cmake).
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

#include "platform/compress/Data.h"
#include "platform/profile/ProfileTestEnv.h"

using namespace proftest;

// A saved game's content and header, restored by class name.
class TestSaveGame : public objTree {
  HX_CLASS(TestSaveGame)
public:
  int m_score = 0;
  char m_city[32] = "";
};
HX_CLASS_IMPL(TestSaveGame, objTree) {
  REG_VALUE("Score", m_score, 0);
  REG_VALUE("City", m_city);
}
class TestSaveHeader : public objTree {
  HX_CLASS(TestSaveHeader)
public:
  char m_title[32] = "";
};
HX_CLASS_IMPL(TestSaveHeader, objTree) { REG_VALUE("Title", m_title); }

// Profile data of a game with two modes.
class TestSaveData : public Profile::Data {
  HX_CLASS(TestSaveData)
public:
  // Static, so a test can change the version after the profile has allocated its data; SetUp puts
  // it back to 3.
  static unsigned int s_version;
  // Any mode other than 1 counts as "city". The name becomes the front of the file name, which
  // savePath rebuilds.
  const char* getModeName(int mode) const override { return mode == 1 ? "scenario" : "city"; }
  unsigned int getSavegameVersion() const override { return s_version; }
};
unsigned int TestSaveData::s_version = 3;
HX_CLASS_IMPL(TestSaveData, Profile::Data) {}

// Exposes the image builder.
class ImageProfile : public Profile_iPhone {
public:
  // Passes no header payload (null, length 0), so in the finished image the game payload follows
  // the 24-byte head directly.
  bool prepare(SavegameData* image, unsigned char* game, unsigned long size) {
    return _prepareSavegame(image, nullptr, 0, game, size);
  }
};

namespace {

// Each id is 36 characters and a closing zero, which fills the char[37] the calls take by
// reference. Their first characters differ, so sorting gives kId3, kId1, kId2.
const char kId1[37] = "11111111-2222-3333-4444-555555555555";
const char kId2[37] = "aaaaaaaa-bbbb-cccc-dddd-eeeeeeeeeeee";
const char kId3[37] = "01234567-89ab-cdef-0123-456789abcdef";

class Savegame : public ProfileTest {
protected:
  void SetUp() override {
    ProfileTest::SetUp();
    TestSaveData::s_version = 3;
    // Both hooks are installed before the default profile is set, so that its data is a
    // TestSaveData with the modes and version used here. The base TearDown removes them.
    Profile_iPhone::setFindApplication([](const objNode* n) {
      while (n->getParent()) n = n->getParent();
      return const_cast<objNode*>(n);
    });
    Profile_iPhone::setAllocProfileData([](objNode*) -> Profile::Data* { return new TestSaveData; });
    ASSERT_STREQ(m_list->setDefaultProfile(), "Player");
    m_profile = m_user->getProfile();
    ASSERT_NE(m_profile, nullptr);
    m_probe.listen(m_profile);
  }
  void TearDown() override {
    // A game tree still held by the probe is destroyed before the base class takes the file layers
    // down.
    if (m_probe.loaded) m_probe.loaded->destroy();
    Profile::s_refuseThreadStart = false;
    ProfileTest::TearDown();
  }

  // Runs frames until the profile has delivered a result (5 s at most).
  std::string pump() {
    const size_t before = m_probe.seen.size();
    for (int i = 0; i < 1000 && m_probe.seen.size() == before; ++i) {
      EXPECT_TRUE(m_list->update(0.01f));
      if (m_probe.seen.size() == before) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return m_probe.seen.size() > before ? m_probe.seen.back() : std::string("<none>");
  }

  // Starts a save of a small tree and answers whether it was accepted; the outcome itself arrives
  // later through pump. Score 42 gives the city "city42" and a child with score 43, so a test can
  // tell whether the children were stored too.
  bool write(int mode, const char (&id)[37], int score, const char* title = "Town") {
    TestSaveHeader* header = new TestSaveHeader;
    std::snprintf(header->m_title, sizeof(header->m_title), "%s", title);
    TestSaveGame* game = new TestSaveGame;
    game->m_score = score;
    std::snprintf(game->m_city, sizeof(game->m_city), "city%d", score);
    TestSaveGame* child = new TestSaveGame;
    child->m_score = score + 1;
    game->_addChild(child, nullptr);
    const bool ok = m_profile->savegameWrite(mode, header, game, id);
    // The trees are serialised before savegameWrite returns.
    header->destroy();
    game->destroy();
    return ok;
  }

  // Selects mode and id, then reads; answers the score read or -1.
  int readBack(int mode, const char (&id)[37]) {
    objNode* header = nullptr;
    // This call also selects the save that the next savegameRead loads. The header it hands out
    // belongs to the caller.
    if (!m_profile->savegameExists(mode, id, &header)) return -1;
    if (header) header->destroy();
    return readSelected();
  }
  int readSelected() {
    // The previous tree is destroyed and the pointer cleared, so that a load without a result
    // cannot be mistaken for the earlier one.
    if (m_probe.loaded) m_probe.loaded->destroy();
    m_probe.loaded = nullptr;
    if (!m_profile->savegameRead()) return -1;
    if (pump() != "LoadOk" || !m_probe.loaded) return -1;
    // An EXPECT, because ASSERT needs a function returning void. The class must match for the cast
    // below to be valid.
    EXPECT_EQ(m_probe.loaded->getClass(), &TestSaveGame::s_typeInfo);
    return static_cast<TestSaveGame*>(m_probe.loaded)->m_score;
  }

  std::string savePath(const char* mode, const char* id) const {
    return m_docs + "savegames/Player/" + mode + "_" + id + ".sav";
  }

  Profile* m_profile = nullptr;
  Probe m_probe;
};

TEST_F(Savegame, WriteAndReadOnTheThread) {
  ASSERT_TRUE(write(0, kId1, 42, "Harbour"));
  EXPECT_EQ(pump(), "SaveOk");
  EXPECT_EQ(m_probe.joined(), "SaveOk") << "a write dispatches only its success";

  // Layout: head, raw header payload, checksummed game payload.
  const std::string bytes = readAll(savePath("city", kId1));
  // The fields below are read at fixed offsets up to byte 23, so a shorter file has to stop the
  // test here.
  ASSERT_GE(bytes.size(), 24u);
  const unsigned char* b = reinterpret_cast<const unsigned char*>(bytes.data());
  // H is the length of the header payload, C the stored length of the game payload and U its
  // length once inflated. The header payload starts at byte 24 and the game payload at 24 + H.
  const unsigned int H = ProfileIO::getU32LE(b + 8), C = ProfileIO::getU32LE(b + 12), U = ProfileIO::getU32LE(b + 16);
  EXPECT_EQ(ProfileIO::getU32LE(b + 0), 0u);
  EXPECT_EQ(ProfileIO::getU32LE(b + 4), 3u);
  EXPECT_EQ(bytes.size(), 24u + H + C);
  // The checksum covers the C bytes as stored, so damage can be found before anything is inflated.
  EXPECT_EQ(ProfileIO::getU32LE(b + 20), (unsigned int)crc32(0L, b + 24 + H, C));
  EXPECT_LT(C, U);

  // The profile remembers the save (written on the main thread).
  EXPECT_EQ(m_profile->getData()->m_lastGameMode, 0);

  objNode* header = nullptr;
  ASSERT_TRUE(m_profile->savegameExists(0, kId1, &header));
  ASSERT_NE(header, nullptr);
  EXPECT_STREQ(static_cast<TestSaveHeader*>(header)->m_title, "Harbour");
  header->destroy();
  // Cleared so that the joined text below holds the events of the load alone.
  m_probe.seen.clear();
  EXPECT_EQ(readSelected(), 42);
  EXPECT_EQ(m_probe.joined(), "LoadOk");
  EXPECT_STREQ(static_cast<TestSaveGame*>(m_probe.loaded)->m_city, "city42");
  TestSaveGame* child = static_cast<TestSaveGame*>(m_probe.loaded->getChildren());
  ASSERT_NE(child, nullptr);
  EXPECT_EQ(child->m_score, 43);
}

// A list walk reads every save's header, on another thread, between the
// player's choice and the load: the load still reads the save chosen.
TEST_F(Savegame, ListWalkLeavesTheChosenSave) {
  ASSERT_TRUE(write(0, kId1, 11));
  ASSERT_EQ(pump(), "SaveOk");
  ASSERT_TRUE(write(0, kId2, 22));
  ASSERT_EQ(pump(), "SaveOk");
  objNode* header = nullptr;
  // Makes kId1 the chosen save before the walk starts.
  ASSERT_TRUE(m_profile->savegameExists(0, kId1, &header));
  header->destroy();
  std::thread walk([this] {
    for (int round = 0; round < 20; ++round)
      for (const char(*id)[37] : {&kId1, &kId2}) {
        objNode* h = nullptr;
        EXPECT_TRUE(m_profile->savegameHeader(0, *id, &h));
        if (h) h->destroy();
      }
  });
  // The walk has ended before the load begins. The last header it read was that of kId2, so a load
  // giving 22 instead of 11 would mean that savegameHeader had moved the selection.
  walk.join();
  EXPECT_EQ(readSelected(), 11);
  objNode* missing = nullptr;
  EXPECT_FALSE(m_profile->savegameHeader(1, kId2, &missing)) << "another mode's save is not there";
  EXPECT_EQ(missing, nullptr);
}

TEST_F(Savegame, OneSaveOrLoadAtATime) {
  // The unit is microseconds: 150000 is the 150 ms checked below. The long run also keeps the
  // first save busy while the next two calls are tried.
  Profile::s_saveGameMinTime = 150000;
  // Taken before the write, so the measured time includes the whole run of the thread.
  const auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(write(0, kId1, 1));
  EXPECT_FALSE(write(0, kId2, 2)) << "a second save while one runs is refused";
  EXPECT_FALSE(m_profile->savegameRead());
  EXPECT_EQ(pump(), "SaveOk");
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
  EXPECT_GE(ms.count(), 150) << "every run lasts the minimum time";
  // The refused save and load report through their return values only and leave no event behind.
  EXPECT_EQ(m_probe.joined(), "SaveOk");
  Profile::s_saveGameMinTime = 0;
  ASSERT_TRUE(write(0, kId2, 2)) << "idle again once the result was delivered";
  EXPECT_EQ(pump(), "SaveOk");
}

TEST_F(Savegame, DamagedPayloadFailsTheLoad) {
  ASSERT_TRUE(write(0, kId1, 7));
  ASSERT_EQ(pump(), "SaveOk");
  std::string bytes = readAll(savePath("city", kId1));
  // Flips one bit three bytes before the end. The game payload closes the file, so its checksum no
  // longer fits while the head and the header payload keep their bytes.
  bytes[bytes.size() - 3] ^= 0x01;
  writeAll(savePath("city", kId1), bytes);
  objNode* header = nullptr;
  ASSERT_TRUE(m_profile->savegameExists(0, kId1, &header)) << "the header payload is intact";
  header->destroy();
  // The load still starts; the damage is found during the run and arrives as an event.
  ASSERT_TRUE(m_profile->savegameRead());
  EXPECT_EQ(pump(), "LoadError");
  EXPECT_EQ(m_probe.loaded, nullptr);
}

TEST_F(Savegame, RawPayloadWithCEqualU) {
  // Incompressible bytes are stored as they are.
  ImageProfile p;
  std::vector<unsigned char> noise(4096);
  unsigned int x = 12345;
  // A generator with a fixed seed gives the same bytes on every run. The unsigned multiplication
  // wraps by definition, and the top byte of each state is kept.
  for (unsigned char& c : noise) c = (unsigned char)((x = x * 1103515245u + 12345u) >> 24);
  Profile::SavegameData image;
  ASSERT_TRUE(p.prepare(&image, noise.data(), noise.size()));
  // Equal sizes are the mark of a payload stored raw; there is no separate flag.
  EXPECT_EQ(image.compressedSize, image.dataSize);
  EXPECT_EQ(0, std::memcmp(image.image + 24, noise.data(), noise.size()));
  EXPECT_EQ(image.crc, (unsigned int)crc32(0L, noise.data(), noise.size()));
  // The builder allocates the image from MEM_TEMP and leaves it to the caller to free.
  MemoryManager::Free(MEM_TEMP, image.image);

  // A file whose game payload is stored raw (C = U) loads without inflating.
  ASSERT_TRUE(write(0, kId1, 9));
  ASSERT_EQ(pump(), "SaveOk");
  std::string bytes = readAll(savePath("city", kId1));
  unsigned char* b = reinterpret_cast<unsigned char*>(bytes.data());
  const unsigned int H = ProfileIO::getU32LE(b + 8), C = ProfileIO::getU32LE(b + 12), U = ProfileIO::getU32LE(b + 16);
  std::vector<unsigned char> raw(U);
  ASSERT_TRUE(Data::Decompress(b + 24 + H, C, raw.data(), U));
  // Keeps the head and the header payload. Only C and the checksum have to change, since U already
  // holds the raw length.
  std::string rewritten = bytes.substr(0, 24 + H);
  unsigned char* r = reinterpret_cast<unsigned char*>(rewritten.data());
  // Both fields are patched before the append below, which may move the string's storage and leave
  // r pointing at the old one.
  ProfileIO::putU32LE(r + 12, U);
  ProfileIO::putU32LE(r + 20, (unsigned int)crc32(0L, raw.data(), U));
  rewritten.append(reinterpret_cast<char*>(raw.data()), U);
  writeAll(savePath("city", kId1), rewritten);
  EXPECT_EQ(readBack(0, kId1), 9);
}

TEST_F(Savegame, VersionAndModeMustMatch) {
  ASSERT_TRUE(write(0, kId1, 5));
  ASSERT_EQ(pump(), "SaveOk");
  // The same bytes under the other mode's name: the head's mode decides.
  writeAll(savePath("scenario", kId1), readAll(savePath("city", kId1)));
  objNode* header = nullptr;
  // The file scenario_ plus kId1 exists, but its head still says mode 0, so the look-up fails and
  // gives out no header.
  EXPECT_FALSE(m_profile->savegameExists(1, kId1, &header));
  EXPECT_EQ(header, nullptr);

  TestSaveData::s_version = 4;
  EXPECT_FALSE(m_profile->savegameExists(0, kId1, &header));
  // The call is accepted even after a failed look-up; the version mismatch comes back as an event,
  // not as a false return.
  ASSERT_TRUE(m_profile->savegameRead());
  EXPECT_EQ(pump(), "LoadError") << "another saved-game version is not read";
  // With the old version back the same file loads again, so the refused read did not alter it.
  TestSaveData::s_version = 3;
  EXPECT_EQ(readBack(0, kId1), 5);
}

TEST_F(Savegame, LengthsBeyondTheFileAreCorrupt) {
  ASSERT_TRUE(write(0, kId1, 5));
  ASSERT_EQ(pump(), "SaveOk");
  std::string bytes = readAll(savePath("city", kId1));
  // Offset 12 holds C. With 0x7FFFFFFF there, 24 + H + C lies far past the end of the file. Unlike
  // a damaged payload byte, this already makes savegameExists fail.
  ProfileIO::putU32LE(reinterpret_cast<unsigned char*>(bytes.data()) + 12, 0x7FFFFFFFu);
  writeAll(savePath("city", kId1), bytes);
  objNode* header = nullptr;
  EXPECT_FALSE(m_profile->savegameExists(0, kId1, &header));
  ASSERT_TRUE(m_profile->savegameRead());
  EXPECT_EQ(pump(), "LoadError");
}

TEST_F(Savegame, EnumerationMatchesExactNames) {
  for (const char* id : {kId1, kId2, kId3}) {
    // The loop sees plain pointers, which have lost the array size, so the id is copied into a
    // char[37] that can be passed by reference.
    char copy[37];
    std::memcpy(copy, id, 37);
    // Null for header and game is accepted and still produces a file, which is enough for a test
    // of names.
    ASSERT_TRUE(m_profile->savegameWrite(0, nullptr, nullptr, copy));
    ASSERT_EQ(pump(), "SaveOk");
  }
  // A save of the other mode with an id already used; it must not add to the count for mode 0.
  ASSERT_TRUE(write(1, kId1, 1));
  ASSERT_EQ(pump(), "SaveOk");
  const std::string folder = m_docs + "savegames/Player/";
  // Near misses: an id too short, a suffix after .sav, another extension, a name with the right
  // length but a shifted front, and one that begins with "city" without the underscore after it.
  writeAll(folder + "city_short.sav", "x");
  writeAll(folder + "city_" + kId1 + ".sav.tmp", "x");
  writeAll(folder + "city_" + kId1 + ".txt", "x");
  writeAll(folder + "xcity_" + std::string(kId1).substr(1) + ".sav", "x");
  writeAll(folder + "citysav_" + std::string(kId1) + ".sav", "x");

  int count = 0;
  // A null array asks for the number alone; the count passed in is then no capacity.
  ASSERT_TRUE(m_profile->savegameEnumerateUniqueIds(0, nullptr, count));
  EXPECT_EQ(count, 3);
  char ids[3][37];
  // The filler shows whether the call wrote to the array.
  std::memset(ids, 'z', sizeof(ids));
  // On entry count is the capacity, on return the number of saves. With room for 2 and 3 saves
  // found, nothing is copied.
  count = 2;
  ASSERT_TRUE(m_profile->savegameEnumerateUniqueIds(0, ids, count));
  EXPECT_EQ(count, 3) << "too small: only the number";
  EXPECT_EQ(ids[0][0], 'z');
  count = 3;
  ASSERT_TRUE(m_profile->savegameEnumerateUniqueIds(0, ids, count));
  ASSERT_EQ(count, 3);
  std::vector<std::string> got;
  for (auto& id : ids) {
    // The filler left a 'z' here, so a zero proves that the call closes each text, which the
    // string built next relies on.
    EXPECT_EQ(id[36], 0);
    got.emplace_back(id);
  }
  // Sorted first, so the test does not depend on the order in which the folder is listed.
  std::sort(got.begin(), got.end());
  EXPECT_EQ(got, (std::vector<std::string>{kId3, kId1, kId2}));
  count = 0;
  ASSERT_TRUE(m_profile->savegameEnumerateUniqueIds(1, nullptr, count));
  EXPECT_EQ(count, 1);
}

TEST_F(Savegame, SelectByFileReference) {
  ASSERT_TRUE(write(0, kId1, 11));
  ASSERT_EQ(pump(), "SaveOk");
  ASSERT_TRUE(write(0, kId2, 22));
  ASSERT_EQ(pump(), "SaveOk");
  // Lies outside the savegames folder and carries the content of kId2, so the score tells which
  // file was read.
  const std::string other = m_docs + "bundled_scenario.sav";
  writeAll(other, readAll(savePath("city", kId2)));

  objNode* header = nullptr;
  ASSERT_TRUE(m_profile->savegameExists(0, kId1, &header));
  header->destroy();
  // The reference takes precedence over kId1 for one load. The first read gives 22 from this file,
  // and the second falls back to the earlier choice and gives 11.
  ASSERT_TRUE(m_profile->savegameExists(File::registerFilename(other.c_str(), false), &header));
  header->destroy();
  EXPECT_EQ(readSelected(), 22) << "the file chosen by reference";
  EXPECT_EQ(readSelected(), 11) << "then by mode and id again";
}

TEST_F(Savegame, AutosaveReplacesOneFile) {
  ASSERT_TRUE(write(0, uuid_zero, 1));
  ASSERT_EQ(pump(), "SaveOk");
  // The zero id leads to the same file name, so the second write replaces the first instead of
  // adding a save.
  ASSERT_TRUE(write(0, uuid_zero, 2));
  ASSERT_EQ(pump(), "SaveOk");
  int count = 0;
  m_profile->savegameEnumerateUniqueIds(0, nullptr, count);
  EXPECT_EQ(count, 1);
  EXPECT_TRUE(std::filesystem::exists(savePath("city", "00000000-0000-0000-0000-000000000000")));
  EXPECT_EQ(readBack(0, uuid_zero), 2);
}

TEST_F(Savegame, InterruptedWriteKeepsThePreviousSave) {
  ASSERT_TRUE(write(0, kId1, 1));
  ASSERT_EQ(pump(), "SaveOk");
  const std::string before = readAll(savePath("city", kId1));
  // A hook answering false stops the writer after the temporary file is written and before it
  // takes the real name.
  ProfileIO::setBeforeRenameHook([](const char*) { return false; });
  // The write is accepted, since the stop happens during the run; only the event tells of it.
  ASSERT_TRUE(write(0, kId1, 2));
  EXPECT_EQ(pump(), "SaveError");
  ProfileIO::setBeforeRenameHook(nullptr);
  EXPECT_EQ(readAll(savePath("city", kId1)), before);
  EXPECT_TRUE(std::filesystem::exists(savePath("city", kId1) + ".tmp"));
  int count = 0;
  m_profile->savegameEnumerateUniqueIds(0, nullptr, count);
  // The .tmp file left behind is not counted as a save.
  EXPECT_EQ(count, 1);
  EXPECT_EQ(readBack(0, kId1), 1);
}

TEST_F(Savegame, LeftoversOfStoppedWritesGoWhenTheProfileIsTakenAgain) {
  ASSERT_TRUE(write(0, kId1, 1));
  ASSERT_EQ(pump(), "SaveOk");
  // A save and a profile write stopped before their renames, as a kill does.
  ProfileIO::setBeforeRenameHook([](const char*) { return false; });
  ASSERT_TRUE(write(0, kId1, 2));
  EXPECT_EQ(pump(), "SaveError");
  m_profile->writeProfileData(true);
  // Removed before the profile is taken again, so later writes can finish their renames.
  ProfileIO::setBeforeRenameHook(nullptr);
  const std::string saveTmp = savePath("city", kId1) + ".tmp";
  const std::string profileTmp = profilePath("Player") + ".tmp";
  ASSERT_TRUE(std::filesystem::exists(saveTmp));
  ASSERT_TRUE(std::filesystem::exists(profileTmp));
  // Names the writers never give, and another profile's leftover, stay.
  const std::string folder = m_docs + "savegames/Player/";
  // In order: a name without mode and id, a suffix after .tmp, an id too short, and two leftovers
  // of a profile that is not the one taken.
  const std::vector<std::string> kept = {folder + "notes.tmp", folder + "city_" + kId2 + ".sav.tmp.old",
                                         folder + "city_short.sav.tmp", m_docs + "savegames/Other/city_" + kId2 + ".sav.tmp",
                                         m_docs + "profile_Other.dat.tmp"};
  for (const std::string& k : kept) writeAll(k, "x");

  // Letting the profile go and setting it again is what triggers the clearing.
  m_user->setProfile(nullptr);
  m_user->setProfile(m_profile);
  EXPECT_FALSE(std::filesystem::exists(saveTmp));
  EXPECT_FALSE(std::filesystem::exists(profileTmp));
  for (const std::string& k : kept) EXPECT_TRUE(std::filesystem::exists(k)) << k;
  // The finished save survives the clearing and still holds the score from before the stopped
  // write.
  EXPECT_EQ(readBack(0, kId1), 1);
  EXPECT_EQ(m_probe.joined().find("ReadError"), std::string::npos);
}

TEST_F(Savegame, ThreadThatCannotStartReportsItsError) {
  Profile::s_refuseThreadStart = true;
  // The call returns true although no thread will run; the failure comes through the same update
  // as other results.
  ASSERT_TRUE(write(0, kId1, 1));
  EXPECT_EQ(pump(), "SaveError");
  ASSERT_TRUE(m_profile->savegameRead());
  EXPECT_EQ(pump(), "LoadError");
  Profile::s_refuseThreadStart = false;
  // Succeeds only if the two failed starts left the profile idle.
  ASSERT_TRUE(write(0, kId1, 1));
  EXPECT_EQ(pump(), "SaveOk");
}

TEST_F(Savegame, ResultsWaitForTheProfilesUpdate) {
  ASSERT_TRUE(write(0, kId1, 1));
  // Without updates nothing is delivered, however long the thread took.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  // Listeners are called from update on the test's own thread, which is why the probe needs no
  // lock.
  EXPECT_TRUE(m_probe.seen.empty());
  EXPECT_EQ(pump(), "SaveOk");
}

TEST_F(Savegame, ResetDeletesOneSave) {
  // With no file to delete the answer is false.
  EXPECT_FALSE(m_profile->savegameReset(0, kId1));
  ASSERT_TRUE(write(0, kId1, 1));
  ASSERT_EQ(pump(), "SaveOk");
  EXPECT_TRUE(m_profile->savegameReset(0, kId1));
  EXPECT_FALSE(std::filesystem::exists(savePath("city", kId1)));
}

TEST_F(Savegame, LastSavegameOfAMode) {
  // The base data names the zero id as the last save of every mode.
  objNode* header = nullptr;
  // The zero id is named before any such file exists, so the answer depends on the file being
  // there, not on the name alone.
  EXPECT_FALSE(m_profile->savegameLastSavegameExists(0, &header));
  ASSERT_TRUE(write(0, uuid_zero, 3));
  ASSERT_EQ(pump(), "SaveOk");
  ASSERT_TRUE(m_profile->savegameLastSavegameExists(0, &header));
  ASSERT_NE(header, nullptr);
  header->destroy();
}

}  // namespace
