// The sound-library driver under the sound module on SDL's dummy device:
// start and stop, handle groups with their paths, names, fades and mute,
// the output driver score, the file callbacks and the result reporter; and
// on the disk driver, a lost device logged as it goes and comes back.
// Thread-checked: a case here starts a thread (see tw_test in cmake/Tarnwick.cmake).
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "SoundTestSupport.h"
#include "support/LogCapture.h"
#include "snd_audx/snd_AUDX.h"

namespace {

using sndtest::ModuleFixture;
using snd::Driver_AUDX;
using snd::Module;

class DriverAUDXTest : public ModuleFixture {};

TEST_F(DriverAUDXTest, StartsWithFourGroupsAndStopsReleasingTheLibrary) {
  ASSERT_TRUE(start());
  EXPECT_EQ(g_snd, m_module);
  ASSERT_NE(driver(), nullptr);
  EXPECT_STREQ(driver()->getModuleName(), "AUDX_Core");
  EXPECT_TRUE(driver()->m_initialized);
  EXPECT_EQ(driver()->m_useCount, 1);
  for (int g : {Module::ALL, Module::MUSIC, Module::EFFECTS, Module::AMBIENT}) EXPECT_GE(g, 0);
  EXPECT_FLOAT_EQ(m_module->getHandleGroupVol(Module::ALL), 1.0f) << "the root keeps the driver's volume";
  for (int g : {Module::MUSIC, Module::EFFECTS, Module::AMBIENT}) EXPECT_FLOAT_EQ(m_module->getHandleGroupVol(g), 0.75f);
  // Paths: "" is the root, names are case-blind, a trailing dot or an
  // unknown segment finds nothing.
  EXPECT_EQ(m_module->getHandleGroup(""), Module::ALL);
  EXPECT_EQ(m_module->getHandleGroup("MUSIC"), Module::MUSIC);
  EXPECT_EQ(m_module->getHandleGroup("Effects"), Module::EFFECTS);
  EXPECT_EQ(m_module->getHandleGroup("music."), -1);
  EXPECT_EQ(m_module->getHandleGroup("voices"), -1);
  EXPECT_EQ(m_module->getHandleGroup(nullptr), -1);
  // While the library system exists, its memory cannot be handed over again.
  EXPECT_EQ(AUDX_Memory_Initialize(nullptr, 0, nullptr, nullptr, nullptr, 0), AUDX_ERR_INITIALIZED);
  stop();
  EXPECT_EQ(g_snd, nullptr);
  // Terminating released the library system (its threads ended with it).
  EXPECT_EQ(AUDX_Memory_Initialize(nullptr, 0, nullptr, nullptr, nullptr, 0), AUDX_OK);
}

TEST_F(DriverAUDXTest, WithoutAnAudioDeviceTheGameRunsSilent) {
  const char* was = std::getenv("SDL_AUDIODRIVER");
  const std::string previous = was ? was : "";
  setenv("SDL_AUDIODRIVER", "no_such_audio_driver", 1);
  EXPECT_FALSE(start());
  EXPECT_EQ(g_snd, nullptr) << "no module is left reachable without a driver";
  EXPECT_EQ(m_module->getDriver(), nullptr);
  EXPECT_EQ(m_module->createHandle(File::registerFilename("any.caf", false), -1), nullptr);
  EXPECT_EQ(m_module->getHandleGroup(""), -1);
  if (was) setenv("SDL_AUDIODRIVER", previous.c_str(), 1);
  else unsetenv("SDL_AUDIODRIVER");
  // The failed start released its half-made system.
  EXPECT_EQ(AUDX_Memory_Initialize(nullptr, 0, nullptr, nullptr, nullptr, 0), AUDX_OK);
}

// A device lost while the game plays (SDL's disk driver writing to a full
// disk reports it gone) gives one line; once the file named takes writes the
// frames open it again, and one more line says so.
TEST_F(DriverAUDXTest, ALostDeviceIsLoggedOnceEachWay) {
  const char* was = std::getenv("SDL_AUDIODRIVER");
  const std::string previous = was ? was : "";
  const std::string path = ::testing::TempDir() + "tw_lost_device_" + std::to_string(getpid()) + ".raw";
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", "/dev/full", 1);
  twtest::LogCapture log;
  ASSERT_TRUE(start());
  auto count = [&](const char* what) { return log.count(what); };
  // The game's frames, 20 ms apart, for up to 20 s.
  auto frames = [&](const char* until) {
    for (int frame = 0; frame < 1000 && count(until) == 0; ++frame) {
      EXPECT_TRUE(m_module->_execute(0.02f));
      usleep(20000);
    }
  };
  frames("was lost");
  EXPECT_EQ(count("was lost"), 1);
  setenv("SDL_DISKAUDIOFILE", path.c_str(), 1);
  frames("device returned");
  EXPECT_EQ(count("device returned"), 1);
  EXPECT_EQ(count("was lost"), 1);
  stop();
  unsetenv("SDL_DISKAUDIOFILE");
  std::remove(path.c_str());
  if (was) setenv("SDL_AUDIODRIVER", previous.c_str(), 1);
  else unsetenv("SDL_AUDIODRIVER");
}

TEST_F(DriverAUDXTest, GroupNamesAndTheTree) {
  ASSERT_TRUE(start());
  Driver_AUDX* d = driver();
  AUDX::ChannelGroup* rootGroup = d->getChannelGroup(Module::ALL);
  int before = 0;
  rootGroup->getNumGroups(&before);
  EXPECT_EQ(d->createHandleGroup("a.b", Module::ALL), -1) << "a dot";
  EXPECT_EQ(d->createHandleGroup("Music", Module::ALL), -1) << "a duplicate sibling, case-blind";
  EXPECT_EQ(d->createHandleGroup("voices", 999), -1) << "an unknown parent";
  int after = 0;
  rootGroup->getNumGroups(&after);
  EXPECT_EQ(after, before) << "a refused group leaves no channel group behind";
  const int nested = d->createHandleGroup("music", Module::EFFECTS);
  EXPECT_GE(nested, 0) << "the same name under another parent";
  EXPECT_EQ(d->getHandleGroup("effects.MUSIC"), nested);
  const std::string longName(40, 'x');
  const int longGroup = d->createHandleGroup(longName.c_str(), Module::AMBIENT);
  ASSERT_GE(longGroup, 0);
  EXPECT_EQ(d->getHandleGroup(("ambient." + longName.substr(0, 31)).c_str()), longGroup);
  char name[64] = {};
  d->getChannelGroup(longGroup)->getName(name, sizeof name);
  EXPECT_EQ(std::string(name), longName) << "the channel group keeps the whole name";
  // Unknown ids are ignored by the setters and read as the defaults.
  for (int bad : {-1, 999}) {
    d->setHandleGroupVol(bad, 0.2f, 0.0f);
    d->setHandleGroupMute(bad, true);
    EXPECT_FLOAT_EQ(d->getHandleGroupVol(bad), 1.0f);
    EXPECT_FALSE(d->getHandleGroupMute(bad));
    EXPECT_FALSE(d->getHandleGroupPaused(bad));
  }
  d->releaseHandleGroup(nested);
  EXPECT_EQ(d->getHandleGroup("effects.music"), -1) << "a released group leaves its parent's list";
}

TEST_F(DriverAUDXTest, AGroupFadeRunsInSecondsOverTheFramesSteps) {
  ASSERT_TRUE(start());
  float volume = -1.0f;
  AUDX::ChannelGroup* music = driver()->getChannelGroup(Module::MUSIC);
  m_module->setHandleGroupVol(Module::MUSIC, 1.0f, 0.0f);
  m_module->setHandleGroupVol(Module::MUSIC, 0.0f, 2.0f);
  // Twenty frames of 0.1 s: halfway after ten, at the target after twenty.
  for (int frame = 1; frame <= 20; ++frame) {
    ASSERT_TRUE(m_module->_execute(0.1f));
    if (frame == 10) {
      EXPECT_NEAR(m_module->getHandleGroupVol(Module::MUSIC), 0.5f, 1e-5f);
    }
  }
  music->getVolume(&volume);
  EXPECT_FLOAT_EQ(volume, 0.0f);
  ASSERT_TRUE(m_module->_execute(0.1f));
  EXPECT_FLOAT_EQ(m_module->getHandleGroupVol(Module::MUSIC), 0.0f) << "stays on its target";
  // One long step ends a fade at once; a mute keeps fading underneath.
  m_module->setHandleGroupVol(Module::AMBIENT, 0.25f, 1.0f);
  m_module->setHandleGroupMute(Module::AMBIENT, true);
  EXPECT_FLOAT_EQ(m_module->getHandleGroupVol(Module::AMBIENT), 0.0f) << "muted at once";
  ASSERT_TRUE(m_module->_execute(3.0f));
  EXPECT_FLOAT_EQ(m_module->getHandleGroupVol(Module::AMBIENT), 0.0f);
  m_module->setHandleGroupMute(Module::AMBIENT, false);
  EXPECT_FLOAT_EQ(m_module->getHandleGroupVol(Module::AMBIENT), 0.25f) << "unmuted at the fade's target";
  // The mute by name addresses the root.
  m_module->setHandleGroupMute(Module::ALL_NAME, true);
  EXPECT_TRUE(driver()->getHandleGroupMute(Module::ALL));
  m_module->setHandleGroupMute(static_cast<const char*>(nullptr), false);  // group -1: ignored
  EXPECT_TRUE(driver()->getHandleGroupMute(Module::ALL));
}

TEST_F(DriverAUDXTest, LeavingTheForegroundPausesTheRoot) {
  ASSERT_TRUE(start());
  m_module->setActive(false);
  EXPECT_TRUE(m_module->getHandleGroupPaused(Module::ALL));
  m_module->setActive(true);
  EXPECT_FALSE(m_module->getHandleGroupPaused(Module::ALL));
}

TEST(DriverAUDXScore, HardwareCountsOnceAndTiesGoToTheLowestIndex) {
  struct Case {
    unsigned int caps;
    int score;
  } cases[] = {
      {0x0, 0},         {0x1, 5},           {0x2, 2},    {0x3, 5},     {0x4 | 0x10, 3}, {0x40 | 0x80, 5},
      {0x100 | 0x200 | 0x400, 6}, {0x800, 0}, {0x1000 | 0x2000, 2}, {0x4000 | 0x80000000u, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(Driver_AUDX::s_scoreCaps(c.caps), c.score) << std::hex << c.caps;
}

TEST(DriverAUDXFiles, CallbacksAnswerWithTheLibrarysCodes) {
  const std::string dir = twtest::freshDir("snd_callbacks");
  const HX_FILE_REF ref = sndtest::writeFile(dir, "hundred.bin", std::string(60, 'x'));
  unsigned int size = 0;
  void* handle = nullptr;
  void* user = reinterpret_cast<void*>(1);
  ASSERT_EQ(Driver_AUDX::s_fsOpenCb(File::getFilename(ref), 0, &size, &handle, &user), AUDX_OK);
  EXPECT_EQ(size, 60u);
  EXPECT_EQ(user, nullptr);
  char buffer[100];
  unsigned int got = 0;
  EXPECT_EQ(Driver_AUDX::s_fsReadCb(handle, buffer, 100, &got, nullptr), AUDX_ERR_FILE_EOF);
  EXPECT_EQ(got, 60u);
  got = 7;
  EXPECT_EQ(Driver_AUDX::s_fsReadCb(handle, buffer, 0, &got, nullptr), AUDX_OK);
  EXPECT_EQ(got, 7u) << "an empty read leaves the count alone";
  EXPECT_EQ(Driver_AUDX::s_fsSeekCb(handle, 10, nullptr), AUDX_OK);
  EXPECT_EQ(Driver_AUDX::s_fsCloseCb(handle, nullptr), AUDX_OK);
  // A sample's file is read whole at open, a stream's as it goes: either way
  // a seek and a read give the file's bytes from there, up to its end.
  for (const unsigned int length : {1000u, 65535u, 65536u, 70000u}) {
    std::string bytes(length, '\0');
    for (unsigned int i = 0; i < length; ++i) bytes[i] = char(i * 7 + i / 251);
    const HX_FILE_REF sized = sndtest::writeFile(dir, "sized" + std::to_string(length) + ".bin", bytes);
    ASSERT_EQ(Driver_AUDX::s_fsOpenCb(File::getFilename(sized), 0, &size, &handle, &user), AUDX_OK);
    EXPECT_EQ(size, length);
    std::string part(300, '\0');
    for (const unsigned int at : {length - 200, 5u, 0u}) {
      ASSERT_EQ(Driver_AUDX::s_fsSeekCb(handle, at, nullptr), AUDX_OK) << length;
      const AUDX_RESULT r = Driver_AUDX::s_fsReadCb(handle, part.data(), 300, &got, nullptr);
      EXPECT_EQ(r, at + 300 > length ? AUDX_ERR_FILE_EOF : AUDX_OK) << length << " at " << at;
      ASSERT_EQ(got, std::min(300u, length - at)) << length << " at " << at;
      EXPECT_EQ(part.substr(0, got), bytes.substr(at, got)) << length << " at " << at;
    }
    EXPECT_EQ(Driver_AUDX::s_fsCloseCb(handle, nullptr), AUDX_OK);
  }
  // A seek the file layer refuses (a pipe cannot seek) is reported as one,
  // not as success.
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  ASSERT_EQ(write(fds[1], "abcd", 4), 4);
  const std::string pipePath = "/proc/self/fd/" + std::to_string(fds[0]);
  HX_FILE* piped = File::open(File::registerFilename(pipePath.c_str(), false), "rb", false);
  ASSERT_NE(piped, nullptr);
  EXPECT_EQ(Driver_AUDX::s_fsSeekCb(piped, 2, nullptr), AUDX_ERR_FILE_COULDNOTSEEK);
  File::close(piped);
  close(fds[0]);
  close(fds[1]);
  for (auto r : {Driver_AUDX::s_fsCloseCb(nullptr, nullptr), Driver_AUDX::s_fsReadCb(nullptr, buffer, 1, &got, nullptr),
                 Driver_AUDX::s_fsSeekCb(nullptr, 0, nullptr)})
    EXPECT_EQ(r, AUDX_ERR_INVALID_PARAM);
  EXPECT_EQ(Driver_AUDX::s_fsOpenCb((dir + "/missing.caf").c_str(), 0, &size, &handle, &user), AUDX_ERR_FILE_NOTFOUND);
  // 16-bit names: below 0x800 their low byte, from 0x800 "?".
  const unsigned short wide[] = {'a', 0xE9, 0x4E2D, 'z', 0};
  char narrow[512];
  Driver_AUDX::s_narrowName(reinterpret_cast<const char*>(wide), 1, narrow);
  EXPECT_EQ(std::string(narrow), std::string("a\xE9?z"));
}

// While a sound's load hands its open file over, the open callback gives
// that file for its name (the very string the load passes, or a copy of it)
// once, and opens any other name itself. The file is handed with a length
// short of its own, so the answers tell which was taken.
TEST(DriverAUDXFiles, AHandedFileServesItsOwnNameOnce) {
  const std::string dir = twtest::freshDir("snd_handed");
  const HX_FILE_REF mine = sndtest::writeFile(dir, "mine.bin", std::string(100, 'm'));
  const HX_FILE_REF other = sndtest::writeFile(dir, "other.bin", std::string(50, 'o'));
  auto openSize = [](const char* name, char* first) {
    unsigned int size = 0, got = 0;
    void* handle = nullptr;
    void* user = nullptr;
    EXPECT_EQ(Driver_AUDX::s_fsOpenCb(name, 0, &size, &handle, &user), AUDX_OK) << name;
    EXPECT_EQ(Driver_AUDX::s_fsReadCb(handle, first, 1, &got, nullptr), AUDX_OK) << name;
    EXPECT_EQ(Driver_AUDX::s_fsCloseCb(handle, nullptr), AUDX_OK);
    return size;
  };
  char first = 0;
  const std::string copy = File::getFilename(mine);
  for (const bool byCopy : {false, true}) {
    HX_FILE* f = File::open(mine, "rb", false);
    ASSERT_NE(f, nullptr);
    const Driver_AUDX::HandedFile handed(mine, f, 40);
    EXPECT_EQ(openSize(File::getFilename(other), &first), 50u);
    EXPECT_EQ(first, 'o');
    EXPECT_EQ(openSize(byCopy ? copy.c_str() : File::getFilename(mine), &first), 40u) << byCopy;
    EXPECT_EQ(first, 'm');
    EXPECT_EQ(openSize(File::getFilename(mine), &first), 100u) << "taken once";
  }
}

TEST(DriverAUDXReport, NamesEveryLibraryResult) {
  EXPECT_TRUE(snd::ReportError_AUDX(AUDX_OK, "AUDX", "test"));
  int named = 0;
  for (int code = 1; code <= 100; ++code) {
    EXPECT_FALSE(snd::ReportError_AUDX(static_cast<AUDX_RESULT>(code), "AUDX", "test"));
    if (const char* n = snd::AUDX_ResultName(code)) {
      ++named;
      const std::string message = snd::AUDX_ResultMessage(code);
      EXPECT_EQ(message.back(), ' ') << code;
      EXPECT_EQ(std::string(n).rfind("AUDX_ERR_", 0), 0u) << code;
    }
  }
  EXPECT_EQ(named, 81);
  for (int unnamed : {38, 40, 43, 55, 60, 67, 70, 71, 75, 76, 92}) EXPECT_EQ(snd::AUDX_ResultName(unnamed), nullptr);
  EXPECT_STREQ(snd::AUDX_ResultMessage(23), "File not found. ");
  EXPECT_STREQ(snd::AUDX_ResultName(58), "AUDX_ERR_OUTPUT_CREATEBUFFER");
}

}  // namespace
