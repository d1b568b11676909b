// The whole life of the headless application on a fixture bundle: start-up on
// the first frame, running frames with the archive cache, a language switch
// that serves the French archive and reloads the string table, closing the
// windows, the wind-down, a second termination and a clean memory shut-down.
// Thread-checked: a case here starts a thread (see tw_test in cmake/Tarnwick.cmake).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/app/HeadlessApp.h"
#include "platform/archive/hxzWriter.h"
#include "platform/file/File.h"
#include "platform/log/logClient_Capture.h"
#include "platform/log/logServer.h"
#include "platform/net/NetProtocol.h"
#include "platform/strings/StrSource.h"
#include "platform/strings/StrTable.h"
#include "platform/strings/StrTableWriter.h"
#include "platform/wx/InputFrame.h"
#include "support/LogCapture.h"
#include "platform/wx/WindowMgr.h"
#include "platform_linux/Platform.h"
#include "platform_linux/host/iPhoneHooks.h"
#include "support/TestEnv.h"

namespace fs = std::filesystem;

namespace {

std::string readText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A string table image compiled from a fixture source.
std::string compileTable(const fs::path& source) {
  const std::string text = readText(source);
  StrTableWriter writer;
  char error[256] = {};
  EXPECT_TRUE(StrSource::parse(reinterpret_cast<const unsigned char*>(text.data()), text.size(), writer, error,
                               sizeof(error)))
      << error;
  unsigned char* image = nullptr;
  unsigned long size = 0;
  EXPECT_TRUE(writer.build(&image, &size, MEM_TEMP));
  std::string bytes(reinterpret_cast<const char*>(image), size);
  MemoryManager::Free(MEM_TEMP, image);
  return bytes;
}

void writeFile(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

void writeArchive(const fs::path& path, const char* const* names, const std::string* contents, int count) {
  hxzWriter writer;
  for (int i = 0; i < count; ++i)
    ASSERT_TRUE(writer.addEntry(names[i], contents[i].data(), contents[i].size(), hxzWriter::STORE_AUTO));
  fs::create_directories(path.parent_path());
  ASSERT_TRUE(writer.write(path.c_str()));
}

// The text of the key in the application's table (empty on a miss).
std::u16string translate(const char16_t* key) {
  uint16_t* text = nullptr;
  if (!Application::strTable ||
      !Application::strTable->translate(reinterpret_cast<const uint16_t*>(key), text, MEM_TEMP))
    return u"";
  std::u16string out(reinterpret_cast<const char16_t*>(text));
  MemoryManager::Free(MEM_TEMP, text);
  return out;
}

std::string readVirtual(const char* name) {
  HX_FILE* f = File::open(File::registerFilename(name, true), "rb", true);
  if (!f) return "";
  std::string out(File::length(f), '\0');
  out.resize(File::read(out.data(), 1, out.size(), f));
  File::close(f);
  return out;
}

// Managed regions for the categories the start-up uses, so that memory not
// given back shows in the final report as a leak.
void managedHeadlessTable(MemoryBlockData (&table)[MEM_CATEGORY_COUNT]) {
  std::memcpy(table, s_MemoryBlocks, sizeof(table));
  for (int c : {MEM_MAIN, MEM_TEMP, MEM_GVF, MEM_OBJECT, MEM_STRINGS}) {
    table[c].size = 16u << 20;
    table[c].flags = MEMBLOCK_MANAGED;
  }
}

class HeadlessAppTest : public ::testing::Test {
protected:
  void SetUp() override {
    m_bundle = twtest::freshDir("headless_bundle");
    const fs::path fixture = fs::path(twtest::fixturesDir()) / "app";
    fs::copy(fixture / "data", m_bundle / "data", fs::copy_options::recursive);
    m_english = compileTable(fixture / "data" / "translations.txt");
    m_french = compileTable(fixture / "locale" / "french" / "translations.txt");
    writeFile(m_bundle / "data" / "translations.str", m_english);

    static const char* const kBase[] = {"data/hello.txt"};
    const std::string baseText[] = {"hello from the bundle archive"};
    writeArchive(m_bundle / "base.hxz", kBase, baseText, 1);
    static const char* const kFrench[] = {"data/translations.str", "data/hello.txt"};
    const std::string frenchText[] = {m_french, "bonjour de l'archive"};
    writeArchive(m_bundle / "locale" / "french.hxz", kFrench, frenchText, 2);

    char cwd[4096];
    m_cwd = getcwd(cwd, sizeof(cwd)) ? cwd : ".";
    const char* data = std::getenv("TARNWICK_DATA");
    m_oldData = data ? data : "";
    setenv("TARNWICK_DATA", (m_bundle / "data").c_str(), 1);
  }

  void TearDown() override {
    if (chdir(m_cwd.c_str()) != 0) ADD_FAILURE() << "cannot go back to " << m_cwd;
    if (m_oldData.empty()) unsetenv("TARNWICK_DATA");
    else setenv("TARNWICK_DATA", m_oldData.c_str(), 1);
  }

  fs::path m_bundle;
  std::string m_cwd, m_oldData, m_english, m_french;
};

TEST_F(HeadlessAppTest, RunsFromStartUpToACleanShutDown) {
  logClient_Capture capture;
  twtest::LogLevel level(logServer::LEVEL_INFORMATION);  // the timer lines come at this level
  MemoryBlockData table[MEM_CATEGORY_COUNT];
  managedHeadlessTable(table);

  // The host's set-up calls, in the host's order.
  HeadlessApp* app = new HeadlessApp("MainThread", MEM_CATEGORY_COUNT);
  ASSERT_NE(app, nullptr);
  app->setFullTitle("Tarnwick Test");
  app->setTitle("Tarnwick");
  app->setTitlePrefix("TwHeadless");
  app->setVersion("0.1");
  app->setLanguageOverride("ENGLISH");
  ASSERT_TRUE(app->initLogger(false, false));
  EXPECT_EQ(fs::canonical(fs::current_path()), fs::canonical(m_bundle));
  ASSERT_TRUE(app->initMemory(table, MEM_CATEGORY_COUNT));
  const char* argv[] = {"tarnwick"};
  app->initCmdLine(1, argv);

  // First frame: start-up.
  bool done = true;
  ASSERT_TRUE(app->singleFrame(done));
  ASSERT_FALSE(done);
  ASSERT_EQ(app->getFrameState(), sysModule::FRAME_RUN);
  EXPECT_TRUE(app->isPrimaryThread());
  EXPECT_EQ(app->getLanguage(), hxLang::ENGLISH);
  ASSERT_NE(Application::strTable, nullptr);
  EXPECT_EQ(g_strTable, Application::strTable);
  EXPECT_EQ(translate(u"Hello"), u"Hello");
  ASSERT_NE(app->getAppSetup(), nullptr);
  EXPECT_TRUE(app->getAppSetup()->requiresDefaultProfile());
  EXPECT_NE(app->getWindowMgr(), nullptr);
  EXPECT_NE(app->getInputModule(), nullptr);
  EXPECT_NE(app->getProfileList(), nullptr);
  ASSERT_NE(app->getMainWindow(), nullptr);
  EXPECT_NE(app->getUser(0), nullptr);
  ASSERT_NE(app->getCurrentProfile(), nullptr);
  EXPECT_STREQ(app->getCurrentProfile(), "Player");  // the setup requires the default profile
  EXPECT_GE(net::Protocol::getEventClassCount(), 12u);
  EXPECT_NE(Application::ffx, nullptr);
  EXPECT_NE(Application::styleMaps, nullptr);
  EXPECT_NE(Application::instanceObjects, nullptr);
  EXPECT_EQ(readVirtual("data/hello.txt"), "hello from the bundle archive");

  // 100 running frames; the archives are cached on their own thread meanwhile.
  for (int i = 0; i < 100; ++i) {
    ASSERT_TRUE(app->singleFrame(done));
    ASSERT_FALSE(done) << "frame " << i;
  }
  for (int i = 0; i < 500 && !app->isArchiveCacheComplete(); ++i) {
    Platform::msSleep(10);
    ASSERT_TRUE(app->singleFrame(done));
  }
  EXPECT_TRUE(app->isArchiveCacheComplete());
  EXPECT_NE(capture.text().find("CacheArchive"), std::string::npos);
  EXPECT_NE(capture.text().find("(): Total Time"), std::string::npos);
  EXPECT_GE(app->getFrameCount(), 100u);

  // French: the language archive serves the string table and its files.
  ASSERT_TRUE(app->switchLanguage(hxLang::FRENCH));
  EXPECT_EQ(app->getLanguage(), hxLang::FRENCH);
  EXPECT_EQ(File::getLanguage(), hxLang::FRENCH);
  EXPECT_EQ(readVirtual("data/translations.str"), m_french);
  EXPECT_EQ(readVirtual("data/hello.txt"), "bonjour de l'archive");
  EXPECT_EQ(translate(u"Hello"), u"Bonjour");
  EXPECT_EQ(translate(u"City"), u"Ville");
  ASSERT_TRUE(app->singleFrame(done));

  // Closing every window stops the application within a few frames.
  app->getWindowMgr()->closeAllWindows();
  int frames = 0;
  while (!done && frames < 50) {
    ASSERT_TRUE(app->singleFrame(done));
    ++frames;
  }
  ASSERT_TRUE(done);
  EXPECT_EQ(Application::strTable, nullptr);
  EXPECT_EQ(Application::ffx, nullptr);
  EXPECT_EQ(Application::eventQueue, nullptr);

  // The host's own termination finds everything released.
  EXPECT_TRUE(app->_terminate());
  EXPECT_EQ(app->getChildren(), nullptr);
  capture.clear();
  EXPECT_TRUE(app->shutdownMemory());
  EXPECT_EQ(capture.text().find("Leak"), std::string::npos) << capture.text();
  app->destroy();

  // The log file holds the timer lines.
  const std::string log = readText(Application::s_getLogFilePath());
  EXPECT_NE(log.find("TIMER"), std::string::npos);
  EXPECT_NE(log.find("Application Startup Time"), std::string::npos);
  EXPECT_NE(log.find("(): Total Time"), std::string::npos);
}

}  // namespace

namespace {

TEST_F(HeadlessAppTest, TerminatesWithItsWindowStillOpen) {
  HeadlessApp* app = new HeadlessApp("MainThread", MEM_CATEGORY_COUNT);
  app->setLanguageOverride("ENGLISH");
  ASSERT_TRUE(app->initLogger(false, false));
  bool done = true;
  ASSERT_TRUE(app->singleFrame(done));
  ASSERT_NE(app->getMainWindow(), nullptr);
  ASSERT_TRUE(app->getMainWindow()->realize());
  ASSERT_TRUE(app->singleFrame(done));
  app->setFrameState(sysModule::FRAME_TERMINATE);
  ASSERT_TRUE(app->singleFrame(done));
  EXPECT_TRUE(done);
  EXPECT_EQ(iphone_getActiveInputFrame(), nullptr);
  EXPECT_TRUE(app->shutdownMemory());
  app->destroy();
}

}  // namespace
