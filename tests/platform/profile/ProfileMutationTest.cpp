// Mutation smoke test of the profile-file and saved-game readers: damaged
// copies of valid files, made from a seed (bit flips, byte changes, cuts,
// insertions, head lengths set to extremes, and damage inside the payloads
// behind a right checksum or a fresh compression), are read back. A read
// either loads objects or fails cleanly; a failed profile read leaves the
// file as it was; nothing crashes, hangs, leaks or reads outside the file.
// Thread-checked: a case here starts a thread (see tw_test in cmake/Tarnwick.cmake).
#include <unistd.h>
#include <zlib.h>

#include <random>
#include <string>

#include "platform/compress/Data.h"
#include "platform/profile/ProfileTestEnv.h"

using namespace proftest;

// A saved game's content and header for this test (names of their own: the
// class registry is shared by the whole test program).
class MutSaveGame : public objTree {
  HX_CLASS(MutSaveGame)
public:
  int m_score = 0;
  float m_rate = 0.0f;
  bool m_open = false;
  char m_city[32] = "";
};
HX_CLASS_IMPL(MutSaveGame, objTree) {
  REG_VALUE("Score", m_score, 0);
  REG_VALUE("Rate", m_rate, 0.0f);
  REG_VALUE("Open", m_open, false);
  REG_VALUE("City", m_city);
}
class MutSaveHeader : public objTree {
  HX_CLASS(MutSaveHeader)
public:
  char m_title[32] = "";
};
HX_CLASS_IMPL(MutSaveHeader, objTree) { REG_VALUE("Title", m_title); }

class MutSaveData : public Profile::Data {
  HX_CLASS(MutSaveData)
public:
  const char* getModeName(int) const override { return "city"; }
  unsigned int getSavegameVersion() const override { return 5; }
};
HX_CLASS_IMPL(MutSaveData, Profile::Data) {}

namespace {

const char kMutationId[37] = "0badf00d-2222-3333-4444-555555555555";

unsigned char* bytesOf(std::string& s) { return reinterpret_cast<unsigned char*>(s.data()); }

uint32_t getU32(const std::string& s, size_t at) {
  return at + 4 <= s.size() ? ProfileIO::getU32LE(reinterpret_cast<const unsigned char*>(s.data()) + at) : 0;
}
void putU32(std::string& s, size_t at, uint32_t v) {
  if (at + 4 <= s.size()) ProfileIO::putU32LE(bytesOf(s) + at, v);
}

std::string compress(std::string raw) {
  unsigned char* packed = nullptr;
  unsigned long size = 0;
  EXPECT_TRUE(Data::Compress(bytesOf(raw), raw.size(), &packed, &size, MEM_TEMP));
  std::string out(reinterpret_cast<const char*>(packed), size);
  MemoryManager::Free(MEM_TEMP, packed);
  return out;
}
std::string decompress(std::string packed, size_t rawSize) {
  std::string raw(rawSize, '\0');
  EXPECT_TRUE(Data::Decompress(bytesOf(packed), packed.size(), bytesOf(raw), raw.size()));
  return raw;
}

uint32_t extreme(std::mt19937& rng, size_t fileSize) {
  const uint32_t n = uint32_t(fileSize);
  const uint32_t kValues[] = {0u, 1u, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu, 0x10000000u, 0x10000001u,
                              n, n - 1, n + 1, n * 2000u, uint32_t(rng())};
  return kValues[rng() % (sizeof(kValues) / sizeof(kValues[0]))];
}

// Byte-level damage.
std::string damage(const std::string& in, std::mt19937& rng) {
  std::string s = in;
  const int edits = 1 + int(rng() % 4);
  for (int e = 0; e < edits; ++e) {
    if (s.empty()) s.push_back('\0');
    const size_t at = rng() % s.size();
    switch (rng() % 6) {
      case 0: s[at] = char(s[at] ^ (1 << (rng() % 8))); break;
      case 1: s[at] = char(rng()); break;
      case 2: s.insert(at, 1 + rng() % 8, char(rng())); break;
      case 3: s.erase(at, 1 + rng() % 8); break;
      case 4: s.resize(at); break;
      case 5: s.insert(at, s.substr(rng() % s.size(), rng() % 24)); break;
    }
  }
  return s;
}

class ProfileMutation : public ProfileTest {
protected:
  void SetUp() override {
    ProfileTest::SetUp();
    Profile_iPhone::setFindApplication([](const objNode* n) {
      while (n->getParent()) n = n->getParent();
      return const_cast<objNode*>(n);
    });
    Profile_iPhone::setAllocProfileData([](objNode*) -> Profile::Data* { return new MutSaveData; });
    ASSERT_STREQ(m_list->setDefaultProfile(), "Player");
    m_profile = static_cast<Profile_iPhone*>(m_user->getProfile());
    ASSERT_NE(m_profile, nullptr);
    m_probe.listen(m_profile);
  }
  void TearDown() override {
    if (m_probe.loaded) m_probe.loaded->destroy();
    ProfileTest::TearDown();
  }

  // Waits for the save thread, then runs frames until the profile delivers
  // its result (a few seconds at most).
  std::string pump() {
    const size_t before = m_probe.seen.size();
    Profile::s_saveThread.join();
    for (int i = 0; i < 40000 && m_probe.seen.size() == before; ++i) {
      m_list->update(0.01f);
      if (m_probe.seen.size() == before) usleep(100);
    }
    return m_probe.seen.size() > before ? m_probe.seen.back() : std::string("<none>");
  }

  std::string savePath() const { return m_docs + "savegames/Player/city_" + kMutationId + ".sav"; }

  Profile_iPhone* m_profile = nullptr;
  Probe m_probe;
};

// --- Profile file ----------------------------------------------------------------

std::string profileFile(const std::string& raw, const std::string& packed) {
  std::string out("HXPR", 4);
  out.append(8, '\0');
  putU32(out, 4, uint32_t(raw.size()));
  putU32(out, 8, uint32_t(packed.size()));
  return out + packed;
}

TEST_F(ProfileMutation, MutatedProfileFiles) {
  LogCapture log;
  Profile::Data* data = m_profile->getData();
  ASSERT_NE(data, nullptr);
  data->m_everythingUnlocked = true;
  data->m_lastGameMode = 3;
  data->m_achievements[4] = true;
  m_profile->writeProfileData(true);
  const std::string path = profilePath("Player");
  const std::string seed = readAll(path);
  ASSERT_GT(seed.size(), 12u);
  const std::string seedRaw = decompress(seed.substr(12), getU32(seed, 4));

  std::mt19937 rng(20261212u);
  int loaded = 0, refused = 0;
  for (int i = 0; i < 800; ++i) {
    std::string file;
    switch (rng() % 3) {
      case 0: file = damage(seed, rng); break;
      case 1:
        file = seed;
        putU32(file, rng() % 2 ? 4 : 8, extreme(rng, file.size()));
        break;
      case 2: {  // the payload damaged, then compressed again: the object reader sees it
        const std::string raw = damage(seedRaw, rng);
        file = profileFile(raw, compress(raw));
        break;
      }
    }
    writeAll(path, file);
    if (m_profile->readProfileData(false)) {
      ++loaded;
      EXPECT_NE(m_profile->getData(), nullptr);
    } else {
      ++refused;
      EXPECT_EQ(readAll(path), file) << "a failed read leaves the file for the caller to report";
      // The caller's second read falls back to the defaults.
      if (refused % 16 == 1) {
        EXPECT_TRUE(m_profile->readProfileData(true));
        EXPECT_NE(m_profile->getData(), nullptr);
      }
    }
  }
  EXPECT_GT(loaded, 0);
  EXPECT_GT(refused, 0);
  // The seed still reads back after all that.
  writeAll(path, seed);
  ASSERT_TRUE(m_profile->readProfileData(false));
  ASSERT_NE(m_profile->getData(), nullptr);
  EXPECT_TRUE(m_profile->getData()->m_everythingUnlocked);
  EXPECT_EQ(m_profile->getData()->m_lastGameMode, 3);
}

// A size beyond what the compressed bytes can inflate to is refused from the
// head, before it sizes a buffer.
TEST_F(ProfileMutation, ProfileLengthBeyondTheInflateRatio) {
  LogCapture log;
  const std::string path = profilePath("Player");
  const std::string packed = compress("profile bytes");
  std::string file = profileFile(std::string(13, 'x'), packed);
  putU32(file, 4, uint32_t(packed.size() * ProfileIO::kMaxInflateRatio + 1));
  writeAll(path, file);
  EXPECT_FALSE(m_profile->readProfileData(false));
  EXPECT_TRUE(log.contains("lengths do not fit the file")) << log.text();
  EXPECT_FALSE(log.contains("Failed to decompress")) << log.text();
  EXPECT_EQ(readAll(path), file);
}

// --- Saved games -------------------------------------------------------------------

struct SaveParts {
  uint32_t mode = 0, version = 0;
  std::string header, game;  // raw payloads
};

std::string saveFile(const SaveParts& p, bool pack) {
  std::string stored = pack ? compress(p.game) : p.game;
  if (pack && stored.size() == p.game.size()) stored = p.game;  // equal sizes mean "stored raw"
  std::string out(24, '\0');
  putU32(out, 0, p.mode);
  putU32(out, 4, p.version);
  putU32(out, 8, uint32_t(p.header.size()));
  putU32(out, 12, uint32_t(stored.size()));
  putU32(out, 16, uint32_t(p.game.size()));
  putU32(out, 20, uint32_t(crc32(0L, reinterpret_cast<const Bytef*>(stored.data()), uInt(stored.size()))));
  return out + p.header + stored;
}

// Sets the head's checksum right for the stored bytes it names, when they lie
// inside the file.
void resealCrc(std::string& s) {
  if (s.size() < 24) return;
  const uint64_t h = getU32(s, 8), c = getU32(s, 12);
  if (24 + h + c > s.size()) return;
  putU32(s, 20, uint32_t(crc32(0L, reinterpret_cast<const Bytef*>(s.data() + 24 + h), uInt(c))));
}

// A saved game whose stated content size is beyond what its compressed
// payload can inflate to is refused from the head, by the check and the read.
TEST_F(ProfileMutation, SavegameSizeBeyondTheInflateRatio) {
  LogCapture log;
  SaveParts p;
  p.mode = 0;
  p.version = 5;
  p.game = std::string(3000, 'g');
  std::string file = saveFile(p, true);
  const uint32_t stored = getU32(file, 12);
  ASSERT_LT(stored, 3000u);
  putU32(file, 16, stored * uint32_t(ProfileIO::kMaxInflateRatio) + 1);
  writeAll(savePath(), file);
  objNode* header = nullptr;
  EXPECT_FALSE(m_profile->savegameExists(0, kMutationId, &header));
  EXPECT_EQ(header, nullptr);
  ASSERT_TRUE(m_profile->savegameRead());
  EXPECT_EQ(pump(), "LoadError");
  EXPECT_TRUE(log.contains("lengths do not fit the file")) << log.text();
  EXPECT_FALSE(log.contains("Failed to decompress")) << log.text();
}

TEST_F(ProfileMutation, MutatedSavegames) {
  LogCapture log;
  {
    MutSaveHeader* header = new MutSaveHeader;
    std::snprintf(header->m_title, sizeof(header->m_title), "%s", "Harbour");
    MutSaveGame* game = new MutSaveGame;
    game->m_score = 42;
    game->m_rate = 1.5f;
    std::snprintf(game->m_city, sizeof(game->m_city), "%s", "Tarn");
    for (int i = 0; i < 3; ++i) {
      MutSaveGame* child = new MutSaveGame;
      child->m_score = i;
      game->_addChild(child, nullptr);
    }
    ASSERT_TRUE(m_profile->savegameWrite(0, header, game, kMutationId));
    header->destroy();
    game->destroy();
    ASSERT_EQ(pump(), "SaveOk");
  }
  const std::string seed = readAll(savePath());
  ASSERT_GE(seed.size(), 24u);
  SaveParts parts;
  parts.mode = getU32(seed, 0);
  parts.version = getU32(seed, 4);
  const uint32_t H = getU32(seed, 8), C = getU32(seed, 12), U = getU32(seed, 16);
  ASSERT_EQ(seed.size(), 24u + H + C);
  parts.header = seed.substr(24, H);
  parts.game = C == U ? seed.substr(24 + H) : decompress(seed.substr(24 + H), U);

  std::mt19937 rng(20261212u);
  int loaded = 0, failed = 0;
  for (int i = 0; i < 500; ++i) {
    std::string file;
    switch (rng() % 5) {
      case 0: file = damage(seed, rng); break;
      case 1:  // damage behind a right checksum
        file = damage(seed, rng);
        resealCrc(file);
        break;
      case 2: {  // a head word set to an extreme
        file = seed;
        const size_t kWords[] = {0, 4, 8, 12, 16, 20};
        putU32(file, kWords[rng() % 6], extreme(rng, file.size()));
        if (rng() % 2) resealCrc(file);
        break;
      }
      case 3: {  // the game payload damaged, then stored again with a right checksum
        SaveParts p = parts;
        p.game = damage(parts.game, rng);
        file = saveFile(p, rng() % 4 != 0);
        break;
      }
      case 4: {  // the header payload (never checksummed) damaged
        SaveParts p = parts;
        p.header = damage(parts.header, rng);
        file = saveFile(p, true);
        break;
      }
    }
    writeAll(savePath(), file);
    objNode* header = nullptr;
    if (m_profile->savegameExists(0, kMutationId, &header) && header) header->destroy();
    // The read goes by the mode and id selected last, whatever the check said.
    ASSERT_TRUE(m_profile->savegameRead());
    const std::string result = pump();
    if (result == "LoadOk") {
      ++loaded;
      ASSERT_NE(m_probe.loaded, nullptr);
      m_probe.loaded->destroy();
      m_probe.loaded = nullptr;
    } else {
      ASSERT_EQ(result, "LoadError");
      ++failed;
    }
  }
  EXPECT_GT(loaded, 0);
  EXPECT_GT(failed, 0);
}

}  // namespace
