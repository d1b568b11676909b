// The main thread plays, stops and changes groups while the update thread
// streams 20 sounds (this program also runs under ThreadSanitizer).
// Thread-checked: a case here starts a thread (see tw_test in cmake/Tarnwick.cmake).
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "OalTestSupport.h"
#include "snd/sndModule.h"

namespace {

using oaltest::OalFixture;

class ThreadsOALTest : public OalFixture {};

TEST_F(ThreadsOALTest, MainThreadChangesWhileTwentyStreamsPlay) {
  // Short pieces (stereo, 0.37 s each) so the update thread refills often.
  const std::string stereo = oaltest::waveFile(1, 2, 44100, 16,
                                               oaltest::pcm16(oaltest::sweep(2 * 30000, 44100, 200, 900, 2000)));
  const HX_FILE_REF f = oaltest::writeFile(m_dir, "stereo.wav", stereo);
  std::vector<snd::Handle*> handles;
  for (int i = 0; i < 20; ++i) {
    snd::Handle* h = handle(f, i % 2 ? snd::Module::EFFECTS : snd::Module::AMBIENT);
    ASSERT_NE(h, nullptr);
    h->setLoop(true);
    ASSERT_TRUE(h->play());
    handles.push_back(h);
  }
  EXPECT_EQ(m_driver->lentSources(), 20);
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
  for (int step = 0; std::chrono::steady_clock::now() < end; ++step) {
    snd::Handle* h = handles[size_t(step) % handles.size()];
    switch (step % 5) {
      case 0:
        h->stop();
        break;
      case 1:
        h->play();
        break;
      case 2:
        m_driver->setHandleGroupPaused(snd::Module::AMBIENT, step % 2 == 0);
        break;
      case 3:
        m_driver->setHandleGroupVol(snd::Module::EFFECTS, float(step % 7) / 7.0f, 0.1f);
        h->setFrequency(1.0f + float(step % 3) / 10.0f);
        break;
      default:
        h->setVolume(0.5f, 0.0f);
        h->setLoop(step % 2 == 0);
        break;
    }
    frame(0.005f);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_LE(m_driver->lentSources(), 20);
}

}  // namespace
