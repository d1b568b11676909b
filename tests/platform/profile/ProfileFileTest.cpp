// The profile file and the profile list: round trip, the read-failure table,
// atomic writes, achievements, names and the list's operations.
#include <cstring>

#include "platform/compress/Data.h"
#include "platform/profile/ProfileTestEnv.h"

using namespace proftest;

// Profile data whose required version a test can change.
class TestVersionedData : public Profile::Data {
  HX_CLASS(TestVersionedData)
public:
  // Static, so it applies to every instance and outlasts a test; a test that raises it sets it
  // back to 0 at the end.
  static unsigned int s_required;
  unsigned int getRequiredVersion() const override { return s_required; }
};
unsigned int TestVersionedData::s_required = 0;
HX_CLASS_IMPL(TestVersionedData, Profile::Data) {}

// Matches the allocation hook of Profile_iPhone. The application node it receives is not needed.
static Profile::Data* allocVersioned(objNode*) { return new TestVersionedData; }
// Climbs to the topmost node, which stands in for the application; a node without a parent is its
// own answer.
static objNode* findRoot(const objNode* n) {
  while (n->getParent()) n = n->getParent();
  return const_cast<objNode*>(n);
}

namespace {

class ProfileFile : public ProfileTest {
protected:
  // A profile in the list without a user yet, so a probe can listen first.
  Profile_iPhone* addProfile(const char* name) {
    Profile_iPhone* p = new Profile_iPhone;
    EXPECT_TRUE(p->setProfileName(name));
    EXPECT_TRUE(m_list->_addChild(p, nullptr));
    return p;
  }
  // Checks the file is a well-formed profile file; answers its payload size.
  static void expectWellFormed(const std::string& bytes) {
    // The head takes 12 bytes: four of magic, then the unpacked and the packed size as
    // little-endian 32-bit numbers. The payload follows. A fatal check here leaves just this
    // helper, and the calling test goes on.
    ASSERT_GE(bytes.size(), 12u);
    EXPECT_EQ(bytes.substr(0, 4), "HXPR");
    const unsigned char* b = reinterpret_cast<const unsigned char*>(bytes.data());
    const unsigned long raw = ProfileIO::getU32LE(b + 4);
    const unsigned long packed = ProfileIO::getU32LE(b + 8);
    // The sizes must account for every byte, so trailing data fails as well as a cut file.
    EXPECT_EQ(bytes.size(), 12 + packed);
    // At least one byte is allocated, so that the output pointer is usable even for an empty
    // payload.
    std::vector<unsigned char> out(raw ? raw : 1);
    EXPECT_TRUE(Data::Decompress(const_cast<unsigned char*>(b + 12), packed, out.data(), raw));
  }
};

TEST_F(ProfileFile, DefaultProfileRoundTrip) {
  ASSERT_STREQ(m_list->setDefaultProfile(), "Player");
  Profile* p = m_user->getProfile();
  ASSERT_NE(p, nullptr);
  ASSERT_NE(p->getData(), nullptr);
  EXPECT_FALSE(p->hasReadFailed()) << "the second read finds the file the first start wrote";
  expectWellFormed(readAll(profilePath("Player")));

  p->getData()->m_everythingUnlocked = true;
  p->getData()->m_lastGameMode = 4;
  EXPECT_TRUE(p->awardAchievement(3));
  // Awarding marks the profile as changed without writing the file; the list's update does the
  // write and clears the mark.
  EXPECT_TRUE(p->isWritePending());
  EXPECT_TRUE(m_list->update(0.1f));
  EXPECT_FALSE(p->isWritePending());

  // A fresh list reads the same data back (the old profile gave up its user,
  // which cleared FirstRun and wrote it).
  ASSERT_TRUE(m_list->initialize());
  EXPECT_EQ(m_user->getProfile(), nullptr);
  // The profile is looked up again, ignoring case, because initialize rebuilt the list; p is not
  // used after that.
  ASSERT_NE(m_list->findProfile("player"), nullptr);
  ASSERT_TRUE(m_list->setProfile("Player"));
  Profile::Data* d = m_user->getProfile()->getData();
  ASSERT_NE(d, nullptr);
  EXPECT_TRUE(d->m_everythingUnlocked);
  EXPECT_EQ(d->m_lastGameMode, 4);
  // Achievement ids start at 1 and the array at 0, so id 3 is stored at index 2.
  EXPECT_TRUE(d->m_achievements[2]);
  EXPECT_FALSE(d->m_achievements[0]);
  EXPECT_FALSE(d->m_firstRun);
  EXPECT_TRUE(m_user->getProfile()->hasAchievement(3));
}

TEST_F(ProfileFile, ReadFailureTable) {
  struct Case {
    const char* label;
    std::string bytes;
    const char* events;  // a file that is there but unusable is reported
  };
  // The lengths in this head are consistent: 16 packed bytes are announced and 16 follow. The read
  // therefore gets as far as unpacking before it fails.
  std::string badDeflate("HXPR", 4);
  {
    unsigned char h[8];
    ProfileIO::putU32LE(h, 100);
    ProfileIO::putU32LE(h + 4, 16);
    badDeflate.append(reinterpret_cast<char*>(h), 8);
    badDeflate.append("\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\x0c\x0d\x0e\x0f\x10", 16);
  }
  // Here the head announces 100000 packed bytes but 20 follow, so the length check has to stop the
  // read.
  std::string tooLong("HXPR", 4);
  {
    unsigned char h[8];
    ProfileIO::putU32LE(h, 100);
    ProfileIO::putU32LE(h + 4, 100000);  // more than the file holds
    tooLong.append(reinterpret_cast<char*>(h), 8);
    tooLong.append(20, 'x');
  }
  // The missing and the empty file have the same bytes; the expected event tells them apart, since
  // a file is written just for rows that expect one. The wrong-magic row gives its length, 15,
  // because the literal contains zero bytes.
  const Case cases[] = {
      {"missing file", "", ""},
      {"wrong magic", std::string("XXXX\0\0\0\0\0\0\0\0abc", 15), "ReadError"},
      {"short head", "HXP", "ReadError"},
      {"empty file", std::string(), "ReadError"},
      {"corrupt deflate", badDeflate, "ReadError"},
      {"lengths beyond the file", tooLong, "ReadError"},
  };
  int i = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string name = "case" + std::to_string(i++);
    const bool present = *c.events != 0;
    if (present) writeAll(profilePath(name), c.bytes);
    Profile_iPhone* p = addProfile(name.c_str());
    // The probe must listen before setProfile, as the read, and with it the event, happens inside
    // that call.
    Probe probe;
    probe.listen(p);
    LogCapture log;
    ASSERT_TRUE(m_list->setProfile(name.c_str()));
    EXPECT_EQ(probe.joined(), c.events);
    EXPECT_NE(p->getData(), nullptr);
    // The unusable file is logged and kept beside the fresh one.
    EXPECT_EQ(log.contains("readProfileFile(): "), present) << log.text();
    EXPECT_EQ(std::filesystem::exists(profilePath(name) + ".bad"), present);
    if (present) {
      EXPECT_EQ(readAll(profilePath(name) + ".bad"), c.bytes);
    }
    // A fresh default profile is on disk and reads back cleanly.
    const std::string bytes = readAll(profilePath(name));
    expectWellFormed(bytes);
    // The second profile joins the list under its own name and then takes the first one's name.
    // Both objects now refer to the same file, so this read tests what is really on disk.
    Profile_iPhone* again = addProfile((name + "b").c_str());
    ASSERT_TRUE(again->setProfileName(name.c_str()));
    Probe probe2;
    probe2.listen(again);
    EXPECT_TRUE(again->readProfileData(false));
    EXPECT_FALSE(again->hasReadFailed());
    EXPECT_EQ(probe2.joined(), "");
    // The user lets go of the profile, so the next row starts without a selected one.
    m_user->setProfile(nullptr);
  }
}

TEST_F(ProfileFile, VersionMismatchResetsToTheApplicationDefaults) {
  Profile_iPhone::setFindApplication(&findRoot);
  Profile_iPhone::setAllocProfileData(&allocVersioned);
  // The file is first written while version 0 is required; raising the number later makes that
  // same file outdated.
  TestVersionedData::s_required = 0;
  ASSERT_STREQ(m_list->setDefaultProfile(), "Player");
  Profile* p = m_user->getProfile();
  p->getData()->m_everythingUnlocked = true;
  p->writeProfileData(true);
  // Letting go of the profile means that giving it to the user again triggers a new read.
  m_user->setProfile(nullptr);

  TestVersionedData::s_required = 7;
  Probe probe;
  probe.listen(p);
  m_user->setProfile(p);
  // An outdated file is not reported as a read error, unlike a damaged one.
  EXPECT_EQ(probe.joined(), "");
  ASSERT_NE(p->getData(), nullptr);
  EXPECT_EQ(p->getData()->getClass(), &TestVersionedData::s_typeInfo);
  EXPECT_EQ(p->getData()->m_version, 7u);
  // The saved file held true here, so false shows that the old values were dropped and not carried
  // over.
  EXPECT_FALSE(p->getData()->m_everythingUnlocked);
  TestVersionedData::s_required = 0;
}

TEST_F(ProfileFile, NoApplicationDataMeansTheReadFails) {
  Profile_iPhone::setFindApplication(&findRoot);
  Profile_iPhone::setAllocProfileData([](objNode*) -> Profile::Data* { return nullptr; });
  LogCapture log;
  Profile_iPhone* p = addProfile("Nobody");
  // True asks for defaults instead of the file. The allocation hook answers null, so there is
  // nothing to fall back on and the profile ends without data.
  EXPECT_FALSE(p->readProfileData(true));
  EXPECT_TRUE(log.contains("Failed to allocate data or add child!"));
  EXPECT_EQ(p->getData(), nullptr);
}

TEST_F(ProfileFile, FailedWriteKeepsThePreviousFile) {
  ASSERT_STREQ(m_list->setDefaultProfile(), "Player");
  Profile* p = m_user->getProfile();
  const std::string before = readAll(profilePath("Player"));
  ASSERT_FALSE(before.empty());

  // The writer "dies" between the complete temporary file and the rename.
  ProfileIO::setBeforeRenameHook([](const char*) { return false; });
  // Listening starts after the first start has written its file, so the one event expected below
  // belongs to the interrupted write.
  Probe probe;
  probe.listen(p);
  p->getData()->m_everythingUnlocked = true;
  p->writeProfileData(true);
  EXPECT_EQ(probe.joined(), "WriteError");
  // Data goes to a temporary file that replaces the real one by a rename. A stop before the rename
  // leaves the old file byte for byte as it was.
  EXPECT_EQ(readAll(profilePath("Player")), before);
  EXPECT_TRUE(std::filesystem::exists(profilePath("Player") + ".tmp"));

  // The leftover temporary is no profile.
  ProfileIO::setBeforeRenameHook(nullptr);
  // The hook is global, so it is taken out first; with it in place later writes would fail too.
  ASSERT_TRUE(m_list->initialize());
  EXPECT_EQ(m_list->getChildCount(&Profile::s_typeInfo, false), 1);
}

TEST_F(ProfileFile, WriteIntoAMissingFolderFailsCleanly) {
  Profile_iPhone* p = addProfile("Ghost");
  ASSERT_TRUE(p->readProfileData(false));
  // The folder goes after the read has succeeded, so the write is the step that fails.
  std::filesystem::remove_all(m_docs);
  Probe probe;
  probe.listen(p);
  p->writeProfileData(true);
  // The fresh defaults of the read set m_readFailed: the failure is reported
  // once as a read error, then the profile stops writing until its next read.
  EXPECT_EQ(probe.joined(), "ReadError");
  p->writeProfileData(true);
  // The probe keeps all events joined, so an unchanged text means the second write reported
  // nothing.
  EXPECT_EQ(probe.joined(), "ReadError");
}

TEST_F(ProfileFile, AchievementIds) {
  ASSERT_STREQ(m_list->setDefaultProfile(), "Player");
  Profile* p = m_user->getProfile();
  struct Case { unsigned id; bool accepted; };
  // Valid ids run from 1 to 12 and map to indices 0 to 11. Both neighbours of the range are tried,
  // and the largest unsigned value checks that the bound holds without wrapping.
  const Case cases[] = {{0, false}, {1, true}, {12, true}, {13, false}, {0xFFFFFFFFu, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(p->awardAchievement(c.id), c.accepted);
    EXPECT_EQ(p->hasAchievement(c.id), c.accepted);
  }
  EXPECT_TRUE(p->getData()->m_achievements[0]);
  EXPECT_TRUE(p->getData()->m_achievements[11]);
}

TEST_F(ProfileFile, GivingUpTheUserClearsFirstRunAndWrites) {
  ASSERT_STREQ(m_list->setDefaultProfile(), "Player");
  Profile* p = m_user->getProfile();
  EXPECT_TRUE(p->getData()->m_firstRun);
  m_user->setProfile(nullptr);
  EXPECT_FALSE(p->getData()->m_firstRun);
  EXPECT_EQ(p->getUser(), nullptr);
  // A second object reads the file, which shows that the cleared flag reached the disk and not
  // just the memory of p.
  Profile_iPhone* other = addProfile("Reader");
  ASSERT_TRUE(other->setProfileName("Player"));
  ASSERT_TRUE(other->readProfileData(false));
  EXPECT_FALSE(other->getData()->m_firstRun);
}

TEST_F(ProfileFile, ProfileWithoutUserIsNotUpdated) {
  Profile_iPhone* p = addProfile("Idle");
  ASSERT_TRUE(p->readProfileData(false));
  // False marks the write as pending, where true writes at once. The list's update passes over a
  // profile without a user, so the mark is still set afterwards.
  p->writeProfileData(false);
  EXPECT_TRUE(m_list->update(1.0f));
  EXPECT_TRUE(p->isWritePending());
}

TEST_F(ProfileFile, ProfileNamesInUtf16) {
  struct Case {
    const char* utf8;
    std::vector<unsigned short> units;
  };
  // The last row needs a surrogate pair. U+1F600 less 0x10000 is 0xF600; its upper ten bits, 0x3D,
  // give 0xD83D and its lower ten, 0x200, give 0xDE00.
  const Case cases[] = {
      {"Zo\xC3\xAB", {'Z', 'o', 0xEB}},
      {"\xE2\x82\xAC", {0x20AC}},
      {"\xF0\x9F\x98\x80!", {0xD83D, 0xDE00, '!'}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.utf8);
    Profile_iPhone* p = addProfile(c.utf8);
    unsigned short* out = nullptr;
    ASSERT_TRUE(p->getProfileName(&out));
    for (size_t i = 0; i < c.units.size(); ++i) EXPECT_EQ(out[i], c.units[i]) << i;
    EXPECT_EQ(out[c.units.size()], 0);
    // The name is allocated for the caller, who frees it from the same pool, MEM_MAIN.
    MemoryManager::Free(MEM_MAIN, out);
  }
  // Invalid bytes decode as U+FFFD; such names are refused for files.
  unsigned short buf[8];
  // The literal is split after \xFF because the b would otherwise be read as another hex digit.
  // The stray byte and the cut-off sequence at the end count as one unit each. The length leaves
  // out the terminator, so a buffer needs one unit more.
  ASSERT_EQ(ProfileIO::utf16Length("a\xFF" "b\xC3"), 4u);
  ProfileIO::decodeUtf8("a\xFF" "b\xC3", buf);
  EXPECT_EQ(buf[0], 'a');
  EXPECT_EQ(buf[1], 0xFFFD);
  EXPECT_EQ(buf[2], 'b');
  EXPECT_EQ(buf[3], 0xFFFD);
  EXPECT_EQ(buf[4], 0);
  // This is a profile that tries out names, not the event listener used in the other tests.
  Profile_iPhone probe;
  // Besides the empty name, these are names that would point into another folder and malformed
  // UTF-8: a stray byte, an encoded surrogate, and a slash written in two bytes where one is
  // enough.
  for (const char* bad : {"a\xFF", "", "..", "a/b", "\xED\xA0\x80", "\xC0\xAF"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(probe.setProfileName(bad));
  }
}

TEST_F(ProfileFile, ListOperations) {
  ASSERT_STREQ(m_list->setDefaultProfile(), "Player");
  Profile_iPhone* player = m_list->findProfile("PLAYER");
  ASSERT_NE(player, nullptr);
  // Names are unique in the list without regard to case, so a second "player" is refused with
  // null.
  EXPECT_EQ(m_list->createProfile("player"), nullptr);
  EXPECT_EQ(m_list->findProfile("Player"), player);
  EXPECT_FALSE(m_list->setProfile(""));
  EXPECT_FALSE(m_list->setProfile(nullptr));
  EXPECT_FALSE(m_list->setProfile("Nobody"));
  // None of the three failed selections took away the current profile.
  EXPECT_EQ(m_user->getProfile(), player);

  // Without a user nothing can be selected.
  objTree* lonely = new objTree;
  ProfileList* list = new ProfileList;
  ASSERT_TRUE(lonely->_addChild(list, nullptr));
  // Creating a profile needs no user, but selecting one does, and setDefaultProfile then answers
  // an empty string instead of a name.
  ASSERT_NE(list->createProfile("Solo"), nullptr);
  EXPECT_FALSE(list->setProfile("Solo"));
  EXPECT_STREQ(list->setDefaultProfile(), "");
  lonely->destroy();
}

TEST_F(ProfileFile, InitializeListsOnlyProfileFiles) {
  // The content is no valid profile, yet the file is listed: initialize goes by the file name and
  // leaves reading for later.
  writeAll(profilePath("Alice"), "whatever");
  writeAll(m_docs + "profile_Bob.dat.tmp", "x");
  writeAll(m_docs + ".profile_Hidden.dat", "x");
  writeAll(m_docs + "notes.txt", "x");
  // Prefix and ending fit, but the name between them is empty, so this file is passed over like
  // the temporary, the hidden and the unrelated one.
  writeAll(m_docs + "profile_.dat", "x");
  ASSERT_TRUE(m_list->initialize());
  EXPECT_EQ(m_list->getChildCount(&Profile::s_typeInfo, false), 1);
  Profile_iPhone* alice = m_list->findProfile("alice");
  ASSERT_NE(alice, nullptr);
  EXPECT_EQ(std::string(alice->getProfileFilename()), profilePath("Alice"));
  EXPECT_EQ(alice->getUser(), nullptr);
  EXPECT_EQ(alice->getData(), nullptr) << "listed profiles are not read yet";
}

TEST_F(ProfileFile, DataValuesByName) {
  ASSERT_STREQ(m_list->setDefaultProfile(), "Player");
  Profile::Data* d = m_user->getProfile()->getData();
  Value v;
  const ValueType intType(VAL_INT32, 1);
  v.setup(&intType, MEM_TEMP);
  v.data.data.i32 = 9;
  // Members are found by name without regard to case: "lastgamemode" reaches m_lastGameMode.
  EXPECT_TRUE(d->setProfileDataValue("lastgamemode", nullptr, &v));
  EXPECT_EQ(d->m_lastGameMode, 9);
  Value out;
  EXPECT_TRUE(d->getProfileDataValue("LastGameMode", nullptr, &out));
  EXPECT_EQ(out.data.data.i32, 9);
  // The getter filled this value, so it is reset before being used again, with the same pool that
  // the setup of v names.
  out.reset(MEM_TEMP);
  EXPECT_FALSE(d->getProfileDataValue("NoSuchValue", nullptr, &out));
  EXPECT_FALSE(d->setProfileDataValue("NoSuchValue", nullptr, &v));
  v.reset(MEM_TEMP);
}

}  // namespace
