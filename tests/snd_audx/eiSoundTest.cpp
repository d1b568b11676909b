// The sound effect item with the sound-library driver on the non-real-time
// output: fire-and-forget sounds, loops stopped with and without a fade,
// the music group's fade-out, the pause at a step of 0, the drawn ranges
// and the target's volume.
// Thread-checked: a case here starts a thread (see tw_test in cmake/Tarnwick.cmake).
#include <gtest/gtest.h>

#include "SoundTestSupport.h"
#include "platform/effect/EffectTestSupport.h"
#include "snd/eiSound.h"
#include "platform/object/ClassRef.h"
#include "snd/sndHandle.h"

// A target with a sound volume, as the game's objects have.
class SoundTarget : public EffectTarget {
  HX_CLASS(SoundTarget)
public:
  SoundTarget() {}
  float m_soundVol = 1.0f;
};
// The name SoundVol is the tie between this field and the sound item, which has no knowledge of
// this class. The default of 1.0 leaves a sound's drawn volume as it is.
HX_CLASS_IMPL(SoundTarget, EffectTarget) { REG_VALUE("SoundVol", m_soundVol, 1.0f); }

namespace {

using namespace fxtest;

// Each test gets its own factory, module, half-second wave file and target. Teardown runs in a
// fixed order: the target goes first, with the effects still on it, while the module that holds
// their sounds is alive, then the module, then the factory. The base teardown calls stop() again,
// which returns early because m_module is already null.
class eiSoundTest : public sndtest::ModuleFixture {
protected:
  void SetUp() override {
    sndtest::ModuleFixture::SetUp();
    mt_srand(1234u, Effect::randomState());
    m_factory = new EffectsFactory;
    // With this output the mixer advances when the module is executed, not with the wall clock, so
    // the tests decide how far a sound has played.
    ASSERT_TRUE(start(AUDX::AUDX_OUTPUTTYPE_NOSOUND_NRT));
    const std::string dir = twtest::freshDir(::testing::UnitTest::GetInstance()->current_test_info()->name());
    // 11025 frames at 22050 Hz last 0.5 s, the length the step counts below are built on. The loop
    // end is inclusive, so 0 to 11024 loops the whole file.
    m_file = sndtest::writeFile(dir, "half.wav", sndtest::wave(22050, sndtest::sine(11025, 440, 22050), 0, 11024));
    m_target = new SoundTarget;
  }
  void TearDown() override {
    m_target->destroy();
    stop();
    m_factory->destroy();
    sndtest::ModuleFixture::TearDown();
  }
  eiSound* item(Effect* fx) {
    eiSound* s = add<eiSound>(fx);
    s->setSound(m_file);
    return s;
  }
  static eiSound::Instance* soundOf(Effect::Instance* inst) {
    // The cast is unchecked and takes the first child, so it holds only for effects whose first
    // item is the eiSound.
    return static_cast<eiSound::Instance*>(inst->getChildren());
  }
  // A frame of the effects and of the sound module.
  void step(float seconds) {
    // Effects run before the module, so what an item does to its handle in this frame is in place
    // when the module executes.
    frame(m_target, seconds);
    m_module->_execute(seconds);
  }
  EffectsFactory* m_factory = nullptr;
  SoundTarget* m_target = nullptr;
  HX_FILE_REF m_file = kNoFile;
};

TEST_F(eiSoundTest, AOneShotIsHandedToTheModuleAndTakesNoEffectTime) {
  Effect* fx = new Effect;
  eiSound* s = item(fx);
  EXPECT_FALSE(s->m_cached.isEmpty()) << "cached while the item lives";
  map(m_target, "click", fx);
  Effect::Instance* inst = m_target->addEffect("click");
  ASSERT_NE(inst, nullptr);
  EXPECT_EQ(m_module->getManagedCount(), 1) << "the module plays it to its end";
  for (int i = 0; i < 3 && m_target->getFirstEffect(); ++i) step(1.0f / 30.0f);
  EXPECT_EQ(m_target->getFirstEffect(), nullptr) << "the effect did not wait for the sound";
  // 400 steps of 1/30 s are about 13 s, far beyond the half-second sound; the bound makes a sound
  // that is never released fail the test instead of hanging it.
  for (int i = 0; i < 400 && m_module->getManagedCount(); ++i) m_module->_execute(1.0f / 30.0f);
  EXPECT_EQ(m_module->getManagedCount(), 0) << "released once it ended";
}

TEST_F(eiSoundTest, ALoopEndsAtOnceWithFadeOutOnStopAndAfterItsPassWithout) {
  for (bool fadeOut : {true, false}) {
    SCOPED_TRACE(fadeOut);
    Effect* fx = new Effect;
    eiSound* s = item(fx);
    s->m_loop = true;
    s->m_noDuration = false;
    s->m_fadeOutOnStop = fadeOut;
    map(m_target, fadeOut ? "a" : "b", fx);
    Effect::Instance* inst = m_target->addEffect(fadeOut ? "a" : "b");
    ASSERT_NE(inst, nullptr);
    eiSound::Instance* sound = soundOf(inst);
    ASSERT_NE(sound, nullptr);
    EXPECT_EQ(sound->getDuration(), -1.0f);
    snd::Handle* h = sound->m_handle.get();
    ASSERT_NE(h, nullptr);
    // Reads null once the handle is destroyed, so release can be tested without touching the raw
    // pointer h, which dangles from then on.
    ClassPtr<snd::Handle> weak(h);
    EXPECT_EQ(m_module->getManagedCount(), 0) << "the instance keeps a looping handle";
    // Ten steps of 0.05 s add up to the file's half second, one full pass.
    for (int i = 0; i < 10; ++i) step(0.05f);
    EXPECT_FALSE(h->isDone());
    inst->stop();
    step(0.05f);
    if (fadeOut) {
      EXPECT_EQ(weak.get(), nullptr) << "stopped and released at once";
      // The handle is gone in this case, so the checks on h below must not run.
      continue;
    }
    ASSERT_NE(weak.get(), nullptr) << "the pass plays out";
    // Without the fade, stopping only ends the looping; the handle lives on until the current pass
    // is over.
    EXPECT_FALSE(h->isLooping());
    for (int i = 0; i < 400 && weak.get(); ++i) step(0.05f);
    EXPECT_EQ(weak.get(), nullptr) << "released at the end of its pass";
  }
}

TEST_F(eiSoundTest, AMusicGroupSoundFadesForASecondWhenItsEffectStops) {
  Effect* fx = new Effect;
  eiSound* s = item(fx);
  s->m_loop = true;
  EXPECT_TRUE(s->setHandleGroup("MUSIC"));
  // The refused call must leave the group from the line above in place, since the getGroup check
  // below expects MUSIC.
  EXPECT_FALSE(s->setHandleGroup(""));
  map(m_target, "song", fx);
  Effect::Instance* inst = m_target->addEffect("song");
  ASSERT_NE(inst, nullptr);
  snd::Handle* h = soundOf(inst)->m_handle.get();
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(h->getGroup(), snd::Module::MUSIC);
  ClassPtr<snd::Handle> weak(h);
  step(0.1f);
  inst->stop();
  step(0.1f);  // the fade starts
  step(0.5f);
  ASSERT_NE(weak.get(), nullptr);
  // The first step after stop() only starts the fade. Had its 0.1 s counted, the volume here would
  // be 1 - 0.1 - 0.5 = 0.4.
  EXPECT_NEAR(h->getVolume(), 0.5f, 1e-5f) << "halfway through the one-second fade";
  for (int i = 0; i < 8 && weak.get(); ++i) step(0.1f);
  EXPECT_EQ(weak.get(), nullptr) << "released once silent";
}

TEST_F(eiSoundTest, AStepOfZeroPausesAndTheRangesAreDrawnInOrder) {
  Effect* fx = new Effect;
  eiSound* s = item(fx);
  s->m_loop = true;
  // The higher bound comes first, yet the draw must land from 0.5 up to, but not including, 0.8.
  setRange(s->m_volumeRange, 0.8f, 0.5f);
  setRange(s->m_frequencyRange, 1.0f, 1.0f);
  // Set before the effect is added, because the handle's starting volume is checked before any
  // step has run.
  m_target->m_soundVol = 0.5f;
  map(m_target, "hum", fx);
  Effect::Instance* inst = m_target->addEffect("hum");
  ASSERT_NE(inst, nullptr);
  eiSound::Instance* sound = soundOf(inst);
  snd::Handle* h = sound->m_handle.get();
  ASSERT_NE(h, nullptr);
  EXPECT_GE(sound->m_volume, 0.5f);
  EXPECT_LT(sound->m_volume, 0.8f);
  EXPECT_FLOAT_EQ(h->getVolume(), 0.5f * sound->m_volume) << "the target's SoundVol times the drawn factor";
  step(0.0f);
  EXPECT_TRUE(h->isPaused());
  step(0.05f);
  EXPECT_FALSE(h->isPaused());
  m_target->m_soundVol = 0.25f;
  // The factor is drawn once, while the target's value is read again as frames pass: a draw of 0.6
  // gives 0.5 * 0.6 = 0.3 at first and 0.25 * 0.6 = 0.15 now.
  step(0.05f);
  EXPECT_FLOAT_EQ(h->getVolume(), 0.25f * sound->m_volume) << "follows the target";
}

TEST_F(eiSoundTest, AnItemLastsItsSoundsLengthOnTheGameClockWhateverTheMixerDoes) {
  // The mixer behind (never run) or ahead (the sound already played out):
  // the item ends after the same frames, and a sound still to be heard is
  // left to the module.
  for (bool mixerAhead : {false, true}) {
    SCOPED_TRACE(mixerAhead);
    Effect* fx = new Effect;
    eiSound* s = item(fx);
    s->m_noDuration = false;
    map(m_target, mixerAhead ? "ahead" : "behind", fx);
    Effect::Instance* inst = m_target->addEffect(mixerAhead ? "ahead" : "behind");
    ASSERT_NE(inst, nullptr);
    snd::Handle* h = soundOf(inst)->m_handle.get();
    ASSERT_NE(h, nullptr);
    ClassPtr<snd::Handle> weak(h);
    // Ends the handle before the item's time is up; the item must still last its full length.
    if (mixerAhead) h->stop();
    // Calls frame and not step, so the module does not execute. Nine frames reach 0.45 s, inside
    // the 0.5 s sound; the three after them reach 0.6 s, past its end.
    for (int i = 0; i < 9; ++i) frame(m_target, 0.05f);
    EXPECT_EQ(m_target->getFirstEffect(), inst) << "within the sound's half second";
    for (int i = 0; i < 3; ++i) frame(m_target, 0.05f);
    EXPECT_EQ(m_target->getFirstEffect(), nullptr) << "over after it";
    EXPECT_NE(weak.get(), nullptr) << "the module has the handle";
    EXPECT_EQ(m_module->getManagedCount(), 1);
    for (int i = 0; i < 400 && weak.get(); ++i) m_module->_execute(0.05f);
    EXPECT_EQ(weak.get(), nullptr) << "released once played out";
  }
}

TEST_F(eiSoundTest, WhetherASoundPlaysLeavesTheSimulationsNumbersAlone) {
  // Two items drawing pitch and volume, one with a sound and one without:
  // the program's generator gives the same numbers after either.
  unsigned next[2] = {};
  for (int withSound = 0; withSound < 2; ++withSound) {
    Effect* fx = new Effect;
    eiSound* s = item(fx);
    // Takes away the file that item() set, so the two passes differ in the sound alone.
    if (!withSound) s->setSound(kNoFile);
    s->m_loop = true;
    setRange(s->m_volumeRange, 0.8f, 0.5f);
    setRange(s->m_frequencyRange, 0.9f, 1.1f);
    const char* name = withSound ? "heard" : "silent";
    map(m_target, name, fx);
    // Seeded after the set-up and right before the effect is added, so both passes start from the
    // same state.
    mt_srand(99u, Math::mtState);
    Effect::Instance* inst = m_target->addEffect(name);
    ASSERT_NE(inst, nullptr);
    EXPECT_EQ(soundOf(inst)->m_handle.get() != nullptr, withSound == 1);
    frame(m_target, 0.05f);
    // The next number depends on how many were drawn since the seed, so it differs if one pass
    // drew more than the other.
    next[withSound] = mt_rand(Math::mtState);
    inst->stop();
    frame(m_target, 0.05f);
  }
  EXPECT_EQ(next[0], next[1]);
}

TEST_F(eiSoundTest, SettingTheSameSoundAgainKeepsTheCache) {
  eiSound s;
  s.setSound(m_file);
  const AssetNode* node = s.m_cached.node;
  ASSERT_NE(node, nullptr);
  s.setSound(m_file);
  EXPECT_EQ(s.m_cached.node, node);
  s.setSound(kNoFile);
  EXPECT_TRUE(s.m_cached.isEmpty()) << "another file gives the cached sound back";
}

}  // namespace
