// The application through its frame machine: start-up, the single-threaded
// frame, the application setup file, and the termination order (children,
// which may hold assets of the factories and texts of the string table, are
// released while those still exist; a second termination finds nothing left).
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>

#include "platform/app/Application.h"
#include "platform/asset/AssetFactory.h"
#include "platform/effect/EffectsFactory.h"
#include "platform/event/GlobalEventManager.h"
#include "platform/strings/StrTable.h"
#include "platform/style/StyleMapFactory.h"
#include "math/Math.h"
#include "platform_linux/iPhoneRandomSeed.h"
#include "support/TestEnv.h"

namespace {

// Filled by the asset callbacks and the holder's destructor, which run deep inside the application
// and have no other way to reach the test.
struct Counters {
  int assetsMade = 0;
  int assetsReleased = 0;
  int heldWhileFactoriesLived = 0;
  int heldAfterFactoriesWent = 0;
};
Counters s_counters;

class TestAsset : public Asset {};

// Describes one asset by its file.
class TestAssetInfo : public AssetInfo {
  HX_CLASS(TestAssetInfo)
public:
  HX_FILE_REF m_file = -1;
  Asset* _allocate() override {
    ++s_counters.assetsMade;
    return new TestAsset();
  }
  // The info that allocated the asset also deletes it, so the cast back to TestAsset is exact.
  void _release(Asset* asset) override {
    ++s_counters.assetsReleased;
    delete static_cast<TestAsset*>(asset);
  }
};

// A child of the application holding one asset of each application factory.
class AssetHolder : public objTree {
  HX_CLASS(AssetHolder)
public:
  AssetRef m_refs[3];
  ~AssetHolder() override {
    // The application clears these pointers as it releases the objects, so a null one here means
    // that the children went too late. This is sampled before the references are dropped.
    const bool factoriesLive = Application::instanceObjects && Application::styleMaps && Application::ffx &&
                               Application::strTable;
    ++(factoriesLive ? s_counters.heldWhileFactoriesLived : s_counters.heldAfterFactoriesWent);
    for (AssetRef& r : m_refs) r.release();
  }
};

class PlainApp : public Application {
public:
  PlainApp() : Application("ShutdownApp", MEM_CATEGORY_COUNT) {}
  bool failUsers = false;
  int singleFrames = 0, multiFrames = 0;
  // Counts the call and answers true, so the frame machine keeps running.
  bool _updateSingleThreaded() override { return ++singleFrames > 0; }
  bool _updateMultiThreaded() override { return ++multiFrames > 0; }
  // Start-up does not depend on archives: the tests reach FRAME_RUN with this answer.
  bool _loadArchives() const override { return false; }
  bool _requireUsers() const override { return false; }
  bool _initUsers() override { return failUsers ? false : Application::_initUsers(); }
};

// Taken by reference to keep the array type: with a plain pointer, sizeof would give the pointer's
// size and the copy would stop after the first few bytes. Five categories then become managed
// blocks of 8 MiB each.
void managedTable(MemoryBlockData (&table)[MEM_CATEGORY_COUNT]) {
  std::memcpy(table, s_MemoryBlocks, sizeof(table));
  for (int c : {MEM_MAIN, MEM_TEMP, MEM_GVF, MEM_OBJECT, MEM_STRINGS}) {
    table[c].size = 8u << 20;
    table[c].flags = MEMBLOCK_MANAGED;
  }
}

// The new info is handed to the factory and not deleted here; the caller only keeps the reference
// written to out.
bool takeAsset(AssetFactory* factory, const char* file, AssetRef* out) {
  TestAssetInfo* info = new TestAssetInfo();
  info->m_file = File::registerFilename(file, true);
  return factory->create(info, out);
}

}  // namespace

HX_CLASS_IMPL(TestAssetInfo, AssetInfo) { REG_FILE("File", m_file); }
HX_CLASS_IMPL(AssetHolder, objTree) {}

TEST(ApplicationLifecycle, ChildrenGoBeforeTheFactoriesAndMemoryComesBackWhole) {
  // The counters are static, so they are reset in case the test is repeated in one process.
  s_counters = Counters();
  MemoryBlockData table[MEM_CATEGORY_COUNT];
  managedTable(table);
  PlainApp* app = new PlainApp();
  // Must come before the first frame, which builds the factories. The application object itself is
  // created before the blocks are installed and destroyed after they are shut down.
  ASSERT_TRUE(app->initMemory(table, MEM_CATEGORY_COUNT));

  bool done = true;
  // The first frame does the start-up and leaves the machine in FRAME_RUN.
  ASSERT_TRUE(app->singleFrame(done));
  ASSERT_EQ(app->getFrameState(), sysModule::FRAME_RUN);
  ASSERT_NE(Application::instanceObjects, nullptr);
  EXPECT_STREQ(Application::instanceObjects->getName(), "InstanceObjects");
  EXPECT_EQ(Application::instanceObjects->getBucketCount(), 101);
  EXPECT_EQ(Application::ffx->getBucketCount(), 491);
  EXPECT_EQ(Application::styleMaps->getBucketCount(), 163);
  EXPECT_FALSE(g_mtEnabled);

  AssetHolder* holder = new AssetHolder();
  // From here the application owns the holder; its termination, not the test, destroys it.
  ASSERT_TRUE(app->_addChild(holder, nullptr));
  ASSERT_TRUE(takeAsset(Application::instanceObjects, "data/a.bin", &holder->m_refs[0]));
  ASSERT_TRUE(takeAsset(Application::ffx, "data/b.bin", &holder->m_refs[1]));
  ASSERT_TRUE(takeAsset(Application::instanceObjects, "data/c.bin", &holder->m_refs[2]));
  EXPECT_EQ(s_counters.assetsMade, 3);

  for (int i = 0; i < 3; ++i) ASSERT_TRUE(app->singleFrame(done));
  // Only requests the end: the next frame does the work and reports it through done.
  app->setFrameState(sysModule::FRAME_TERMINATE);
  ASSERT_TRUE(app->singleFrame(done));
  ASSERT_TRUE(done);
  // The holder's destructor ran exactly once, with the factories and the string table still there
  // to take its assets back.
  EXPECT_EQ(s_counters.heldWhileFactoriesLived, 1);
  EXPECT_EQ(s_counters.heldAfterFactoriesWent, 0);
  EXPECT_EQ(s_counters.assetsReleased, 3);
  EXPECT_EQ(GlobalEventManager::get(), nullptr);
  EXPECT_EQ(g_strTable, nullptr);

  EXPECT_TRUE(app->_terminate());  // the second run finds everything released
  EXPECT_TRUE(app->shutdownMemory());
  app->destroy();
}

TEST(ApplicationLifecycle, AFailedStartUpTerminatesOnTheNextFrame) {
  PlainApp* app = new PlainApp();
  app->failUsers = true;
  // Starts as true so that the check for false proves the frame wrote it.
  bool done = true;
  // A failed start-up does not make the frame itself fail; it shows only in the state, and done
  // stays false until the clean-up has run.
  ASSERT_TRUE(app->singleFrame(done));
  EXPECT_FALSE(done);
  EXPECT_EQ(app->getFrameState(), sysModule::FRAME_TERMINATE);
  EXPECT_NE(Application::ffx, nullptr);  // built before the failing step
  // Termination has to cope with a half-built application and still clear what was created before
  // the user step.
  ASSERT_TRUE(app->singleFrame(done));
  EXPECT_TRUE(done);
  EXPECT_EQ(Application::ffx, nullptr);
  EXPECT_EQ(Application::eventQueue, nullptr);
  EXPECT_TRUE(app->_terminate());
  app->shutdownMemory();
  app->destroy();
}

TEST(ApplicationLifecycle, FramesRunSingleThreadedAndTheSetupFileIsOptional) {
  // Switched on beforehand so that the false below shows that start-up turned it off.
  g_mtEnabled = true;
  PlainApp* app = new PlainApp();
  bool done = true;
  ASSERT_TRUE(app->singleFrame(done));
  ASSERT_EQ(app->getFrameState(), sysModule::FRAME_RUN);
  EXPECT_TRUE(app->isPrimaryThread());
  EXPECT_FALSE(g_mtEnabled);
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(app->singleFrame(done));
  // The start-up frame did not count as an update: only the three frames after it did.
  EXPECT_EQ(app->singleFrames, 3);
  EXPECT_EQ(app->multiFrames, 0);

  // Missing, foreign and good setup files: the first two give an empty setup.
  const std::string dir = twtest::freshDir("appsetup");
  std::ofstream(dir + "/foreign.gvf") << "wx::Font\n{\n\tHeight = 12.0;\n}\n";
  std::ofstream(dir + "/broken.gvf") << "Application::AppSetup { RequireDefaultProfile = ;";
  std::ofstream(dir + "/good.gvf") << "Application::AppSetup\n{\n\tRequireDefaultProfile = true;\n}\n";
  struct Case {
    std::string file;
    bool required;
  };
  // The broken file comes right after the good one, so a value of true left over from the earlier
  // load would be caught.
  const Case kCases[] = {{dir + "/missing.gvf", false},
                         {dir + "/foreign.gvf", false},
                         {dir + "/good.gvf", true},
                         {dir + "/broken.gvf", false}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.file);
    EXPECT_TRUE(app->_loadAppSetup(File::registerFilename(c.file.c_str(), false)));
    ASSERT_NE(app->getAppSetup(), nullptr);
    EXPECT_EQ(app->getAppSetup()->requiresDefaultProfile(), c.required);
    // Each load replaces the setup of the one before; without that the count would grow to 4 over
    // these cases.
    EXPECT_EQ(app->getChildCount(&Application::AppSetup::s_typeInfo, false), 1);
  }
  app->setFrameState(sysModule::FRAME_TERMINATE);
  ASSERT_TRUE(app->singleFrame(done));
  EXPECT_TRUE(done);
  EXPECT_EQ(app->getAppSetup(), nullptr);
  app->shutdownMemory();
  app->destroy();
}

// The program-wide stream, which the simulation draws from, starts from the
// program's seed when it was given one, so a seeded run repeats itself.
TEST(ApplicationLifecycle, StartUpSeedsTheProgramStreamFromTheGivenSeed) {
  // Set before the application starts, because start-up is where the seed is read.
  iphone_setRandomSeed(4242u);
  PlainApp* app = new PlainApp();
  bool done = true;
  ASSERT_TRUE(app->singleFrame(done));
  RandomState expected;
  mt_srand(4242u, expected);
  // A copy, so that drawing from it does not advance the program's own stream. It is taken right
  // after start-up: any number drawn during start-up would shift the sequence and fail the
  // comparison.
  RandomState drawn = Math::mtState;
  for (int i = 0; i < 4; ++i) EXPECT_EQ(mt_rand(drawn), mt_rand(expected)) << i;
  app->setFrameState(sysModule::FRAME_TERMINATE);
  ASSERT_TRUE(app->singleFrame(done));
  EXPECT_TRUE(done);
  app->shutdownMemory();
  app->destroy();
}
