// The city's sounds on a recording sound driver: each handle takes its
// repeat delay and a paused start before it plays, so a sound asked for
// again within a tenth of a second of the sound's clock makes no second
// handle, and an unmanaged loop is one handle that loops until released.
#include "tests/game/city/CityTestSupport.h"

#include "snd/sndModule.h"
#include "tests/snd/SoundDriverDouble.h"

namespace citytest {

namespace {

class CitySoundTest : public CityTest {
protected:
  void SetUp() override {
    CityTest::SetUp();
    writeFile("click.wav", "a sound the test driver loads");
    const HX_FILE_REF file = File::registerFilename("click.wav", true);
    city->m_sounds[kRaroUiBulldoze] = file;
    city->m_sounds[kRaroDisasterFire] = file;
  }
  void TearDown() override {
    stop();
    CityTest::TearDown();
  }
  void start() {
    stop();
    module = new snd::Module;
    driver = snd::Driver_Test::startModule(*module);
    ASSERT_NE(driver, nullptr);
  }
  void stop() {
    if (!module) return;
    module->_terminate();
    module->destroy();
    module = nullptr;
    driver = nullptr;
  }
  snd::Module* module = nullptr;
  snd::Driver_Test* driver = nullptr;
};

TEST_F(CitySoundTest, HandlesTakeTheRepeatDelayAndAPausedStart) {
  struct Case {
    const char* what;
    bool unmanagedLoop;
    float apart;  // seconds between two plays; below 0: played once
    size_t handles;
  } const cases[] = {
      {"a second play within the delay", false, 0.05f, 1},
      {"a second play after the delay", false, 0.15f, 2},
      {"an unmanaged loop", true, -1.0f, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    start();
    snd::Handle* loop = nullptr;
    if (c.unmanagedLoop) {
      loop = city->playUnmanagedSound(kRaroDisasterFire, true);
      ASSERT_NE(loop, nullptr);
      EXPECT_TRUE(loop->isLooping());
    } else {
      city->playManagedSound(kRaroUiBulldoze);
    }
    if (c.apart >= 0.0f) {
      ASSERT_TRUE(module->_execute(c.apart));
      city->playManagedSound(kRaroUiBulldoze);
    }
    ASSERT_EQ(driver->m_handles.size(), c.handles);
    const std::vector<std::string> started{"repeat 0.1", "pause", c.unmanagedLoop ? "loop on" : "loop off", "resume",
                                           "play"};
    for (const snd::Driver_Test::Record& r : driver->m_handles) {
      EXPECT_EQ(r.group, snd::Module::EFFECTS);
      EXPECT_EQ(r.calls, started);
    }
    if (loop) {
      city->releaseUnmanagedSound(loop);
      EXPECT_EQ(driver->m_handles[0].calls.back(), "stop");
    }
  }
}

}  // namespace

}  // namespace citytest
