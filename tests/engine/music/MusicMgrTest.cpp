// The music manager: playing, switching with and without pause, resuming
// through "Unpause", stopping through "Stop", and tracks without transitions.
#include <gtest/gtest.h>

#include "FakeSound.h"
#include "engine/music/MusicMgr.h"
#include "platform/effect/EffectTestSupport.h"

using namespace fxtest;

namespace {

// Builds music tracks out of fake sounds, plays them through a MusicMgr in steps of 0.25 s and
// compares the journal with the expected order of starts and ends. A track has an endless Play
// sound and short transition sounds, mapped under the names "Pause", "Unpause" and "Stop". The
// journal is static and outlives a test, so SetUp empties it before anything plays. Beside the
// journal, the cases check the current track and the state of its play instance.
class MusicMgrTest : public EffectFixture {
protected:
  void SetUp() override {
    EffectFixture::SetUp();
    fxFakeSound::s_journal.clear();
    m_mgr = new MusicMgr;
  }
  void TearDown() override {
    m_mgr->destroy();
    EffectFixture::TearDown();
  }
  // A track with "Play" (endless) and the transitions asked for.
  MusicMgr::Track* track(const char* name, bool withPause = true, bool withStop = true) {
    MusicMgr::Track* t = add<MusicMgr::Track>(m_mgr, name);
    effect(t, "Play", -1.0f, std::string(name) + ".play");
    if (withPause) effect(t, "Pause", 1.0f, std::string(name) + ".pause");
    effect(t, "Unpause", 0.5f, std::string(name) + ".unpause");
    if (withStop) effect(t, "Stop", 1.0f, std::string(name) + ".stop");
    return t;
  }
  static void effect(MusicMgr::Track* t, const char* mapName, float length, const std::string& tag) {
    Effect* fx = new Effect;
    fxFakeSound* sound = add<fxFakeSound>(fx);
    sound->m_tag = tag;
    sound->m_length = length;
    map(t, mapName, fx);
  }
  void run(float seconds) {
    // The time is rounded up to whole steps: run(0.5f) makes 2 updates and run(1.5f) makes 6.
    // Quarters are exact in a float, so the count does not drift.
    for (float t = 0.0f; t < seconds; t += 0.25f) m_mgr->update(DeltaTime(0.25f, 1.0f));
  }
  std::string journal() const { return fxFakeSound::s_journal; }
  MusicMgr* m_mgr = nullptr;
};

TEST_F(MusicMgrTest, SwitchWithPauseThenBackResumesThroughUnpause) {
  MusicMgr::Track* a = track("A");
  MusicMgr::Track* b = track("B");
  EXPECT_TRUE(m_mgr->play("A", false));
  EXPECT_EQ(m_mgr->getCurrent(), a);
  run(0.5f);
  // B starts at once while A's 1 s Pause sound still runs, which puts B.play+ before A.pause- in
  // the journal. A's play instance is paused only when that transition is over.
  EXPECT_TRUE(m_mgr->play("B", true));
  EXPECT_EQ(m_mgr->getCurrent(), b);
  EXPECT_TRUE(a->isPausing());
  EXPECT_FALSE(a->getPlayInstance()->isPaused());  // plays on while "Pause" runs
  run(1.5f);
  EXPECT_FALSE(a->isPausing());
  ASSERT_NE(a->getPlayInstance(), nullptr);
  EXPECT_TRUE(a->getPlayInstance()->isPaused());
  EXPECT_EQ(journal(), "A.play+ A.pause+ B.play+ A.pause- ");

  fxFakeSound::s_journal.clear();
  // A's Unpause lasts 0.5 s and B's Stop 1 s, so A.unpause- comes before B.stop-. B's play
  // instance is kept until its Stop sound has ended, hence B.play- last.
  EXPECT_TRUE(m_mgr->play("A", false));
  EXPECT_EQ(m_mgr->getCurrent(), a);
  EXPECT_TRUE(b->isStopping());
  EXPECT_FALSE(a->getPlayInstance()->isPaused());
  run(1.5f);
  EXPECT_FALSE(b->isStopping());
  EXPECT_EQ(b->getPlayInstance(), nullptr);
  EXPECT_EQ(journal(), "B.stop+ A.unpause+ A.unpause- B.stop- B.play- ");
}

// Naming the current track reports success without resuming it. Only the play() without arguments
// lifts the pause.
TEST_F(MusicMgrTest, UnknownOrCurrentNamesChangeNothing) {
  MusicMgr::Track* a = track("A");
  track("B");
  EXPECT_TRUE(m_mgr->play("A", false));
  EXPECT_FALSE(m_mgr->play("Nope", false));
  EXPECT_EQ(m_mgr->getCurrent(), a);
  m_mgr->pause();
  run(1.5f);
  ASSERT_TRUE(a->getPlayInstance()->isPaused());
  EXPECT_TRUE(m_mgr->play("A", false));  // the current track, even paused
  EXPECT_TRUE(a->getPlayInstance()->isPaused());
  m_mgr->stop("B");  // not the current one
  EXPECT_EQ(m_mgr->getCurrent(), a);
  m_mgr->play();  // resume
  EXPECT_FALSE(a->getPlayInstance()->isPaused());
}

TEST_F(MusicMgrTest, TracksWithoutTransitionsActAtOnce) {
  // Without Pause and Stop effects both calls take hold at once, so no run() is needed. Unpause is
  // still mapped, and as no update follows, its end never reaches the journal.
  MusicMgr::Track* plain = track("Plain", false, false);
  EXPECT_TRUE(m_mgr->play("Plain", false));
  m_mgr->pause();
  ASSERT_NE(plain->getPlayInstance(), nullptr);
  EXPECT_TRUE(plain->getPlayInstance()->isPaused());
  m_mgr->play();
  m_mgr->stop(nullptr);
  EXPECT_EQ(plain->getPlayInstance(), nullptr);
  EXPECT_EQ(m_mgr->getCurrent(), nullptr);
  EXPECT_EQ(journal(), "Plain.play+ Plain.unpause+ Plain.play- ");
}

TEST_F(MusicMgrTest, StoppingAPausedTrackSkipsStop) {
  MusicMgr::Track* a = track("A");
  EXPECT_TRUE(m_mgr->play("A", false));
  m_mgr->pause();
  run(1.5f);
  ASSERT_TRUE(a->getPlayInstance()->isPaused());
  // Emptied after the pause, so the single entry expected below comes from stop(): the play
  // instance goes at once and no Stop sound starts.
  fxFakeSound::s_journal.clear();
  m_mgr->stop("A");
  EXPECT_EQ(a->getPlayInstance(), nullptr);
  EXPECT_FALSE(a->isStopping());
  EXPECT_EQ(journal(), "A.play- ");
}

}  // namespace
