// The 3D-audio driver: start-up by name and its fallback, the version check,
// lending the 20 sources, the group tree folded into handles, and the
// listener.
// Thread-checked: a case here starts a thread (see tw_test in cmake/Tarnwick.cmake).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>

#include "OalTestSupport.h"
#include "audx_output.h"
#include "math/Mat4x4f.h"
#include "platform/reflect/Namespace.h"
#include "snd/sndModule.h"
#include "snd_oal/snd_OAL.h"
#include "snd_audx/sndDriver_AUDX.h"
#include "snd_oal/sndHandle_OAL.h"
#include "support/LogCapture.h"
#include "support/SmallMidi.h"

namespace {

using oaltest::OalFixture;
using snd::Driver_OAL;
using snd::Handle;
using snd::Handle_OAL;
using snd::Module;

// Half a second of a quiet tone at 44,100 Hz, mono 16-bit.
std::string tone(size_t frames = 22050) {
  // The sweep rises from 300 to 600 Hz at an amplitude of 3000, under a tenth of full scale. The
  // default 22050 frames at 44100 Hz last 0.5 s, which the duration test counts on; tests that
  // need the sound to outlast several frames pass 88200 for two seconds.
  return oaltest::waveFile(1, 1, 44100, 16, oaltest::pcm16(oaltest::sweep(frames, 44100, 300, 600, 3000)));
}

// The cast is unchecked, so it holds only for handles allocated by the OpenAL driver, as the
// fixture's are.
snd::Sound_OAL::Instance* instanceOf(Handle* h) { return static_cast<Handle_OAL*>(h)->getInstance(); }

// Both numbers must be read whole: "10.0" passes because 10 is above 1, though its first two
// digits alone would look like 1.0. Words before or after the version do not matter, a lone "1"
// without a minor number is refused, and so are empty and null text.
TEST(OalVersion, OneOneOrLaterPasses) {
  struct Case {
    const char* text;
    bool ok;
  } cases[] = {{"1.0", false},         {"1.1", true},   {"2.0", true},  {"1.1 ALSOFT 1.19.1", true},
               {"OpenAL 1.1", true},   {"0.9", false},  {"1", false},   {"", false},
               {"no digits", false},   {nullptr, false}, {"10.0", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text ? c.text : "(null)");
    EXPECT_EQ(snd::OAL_VersionSupported(c.text), c.ok);
  }
}

class DriverOALTest : public OalFixture {};

TEST_F(DriverOALTest, StartsByNameWithTwentySourcesAndItsThread) {
  EXPECT_STREQ(m_driver->getModuleName(), "OpenAL");
  EXPECT_TRUE(m_driver->m_active);
  EXPECT_TRUE(m_driver->m_thread.isRunning());
  for (const Driver_OAL::_SourceSlot& s : m_driver->m_slots) EXPECT_TRUE(alIsSource(s.source));
  ALCint rate = 0;
  // The rate is read back from the open device, so a device that came up at another rate than the
  // mixer constant is caught here.
  alcGetIntegerv(m_driver->m_device, ALC_FREQUENCY, 1, &rate);
  EXPECT_EQ(rate, Driver_OAL::kMixerRate);
  EXPECT_FALSE(snd::OAL_HasBufferDataStatic()) << "OpenAL Soft fills buffers by copy";
  // This also clears m_driver, so nothing below may use it; the second stopDriver() in TearDown
  // finds no manager and returns at once.
  stopDriver();
  EXPECT_EQ(alcGetCurrentContext(), nullptr) << "terminate releases the context";
}

TEST_F(DriverOALTest, TheTwentyFirstPlayFailsAndAStoppedSlotIsLentAgain) {
  const HX_FILE_REF f = oaltest::writeFile(m_dir, "tone.wav", tone());
  std::vector<Handle*> handles;
  // Looping, so no half-second tone ends and gives its source back while a
  // busy machine is still starting the others.
  for (int i = 0; i < 21; ++i) {
    handles.push_back(handle(f));
    handles.back()->setLoop(true);
  }
  // Started in order on an empty table, handle i takes slot i, which the slot check at the end
  // relies on.
  for (int i = 0; i < 20; ++i) ASSERT_TRUE(handles[size_t(i)]->play()) << i;
  EXPECT_EQ(m_driver->lentSources(), 20);
  EXPECT_FALSE(handles[20]->play()) << "every source is lent";
  EXPECT_TRUE(handles[20]->isDone());
  ASSERT_TRUE(handles[5]->stop());
  EXPECT_TRUE(handles[5]->isDone());
  // No frame is run between the stop and this count, so the source has to come back within stop()
  // itself and not at the next _execute().
  EXPECT_EQ(m_driver->lentSources(), 19);
  ASSERT_TRUE(handles[20]->play());
  // Slot 5 is the one free slot after handle 5 stopped, so the late handle must land there and
  // play on that slot's source.
  EXPECT_EQ(m_driver->m_slots[5].instance.get(), instanceOf(handles[20])) << "the lowest free slot";
  EXPECT_EQ(instanceOf(handles[20])->m_source, m_driver->m_slots[5].source);
}

TEST_F(DriverOALTest, UnknownGroupsAnswerTheDriversOwnDefaults) {
  // The fixture makes just four groups, so 99 names none. The answers together describe silence:
  // volume 0, muted and paused, with the frequency left at a neutral 1.
  EXPECT_EQ(m_driver->getHandleGroupVol(99), 0.0f);
  EXPECT_TRUE(m_driver->getHandleGroupMute(99));
  EXPECT_EQ(m_driver->getHandleGroupFreq(99), 1.0f);
  EXPECT_TRUE(m_driver->getHandleGroupPaused(99));
  // A dot separates the levels of a group path, as in the lookup of "Effects.SFX" below, so it is
  // refused inside a single name.
  EXPECT_EQ(m_driver->createHandleGroup("a.b", Module::ALL), -1);
  EXPECT_EQ(m_driver->createHandleGroup("MUSIC", Module::ALL), -1) << "names are unique among siblings";
  const int sfx = m_driver->createHandleGroup("sfx", Module::EFFECTS);
  // The path starts below the ALL group and ignores case: the group was made as "sfx" and is found
  // as "SFX".
  EXPECT_EQ(m_driver->getHandleGroup("Effects.SFX"), sfx);
  EXPECT_EQ(m_driver->getHandleGroup("effects.none"), -1);
}

TEST_F(DriverOALTest, AParentPauseReachesEveryHandleAndItsResumeOnlyUnpausedOnes) {
  const HX_FILE_REF f = oaltest::writeFile(m_dir, "tone.wav", tone(88200));
  Handle* free = handle(f);
  Handle* own = handle(f);
  // Paused before play(), so play() must succeed and lend a source without that source starting to
  // sound.
  own->setPaused(true);
  ASSERT_TRUE(free->play());
  ASSERT_TRUE(own->play());
  EXPECT_EQ(sourceState(free), AL_PLAYING);
  EXPECT_NE(sourceState(own), AL_PLAYING);
  // The driver's frames alone: a handle's own update with time running
  // resumes it (the game's pause is the time scale).
  m_driver->setHandleGroupPaused(Module::ALL, true);
  EXPECT_EQ(sourceState(free), AL_PLAYING) << "groups reach handles at the next frame";
  m_driver->_execute(0.01f);
  EXPECT_EQ(sourceState(free), AL_PAUSED);
  // Clearing a handle's own pause is not enough to start it: the group pause folded in at the last
  // frame still counts.
  free->setPaused(false);
  EXPECT_EQ(sourceState(free), AL_PAUSED) << "the group's pause holds";
  // Only the group's flag is lifted. The handle that paused itself keeps its own flag, so the next
  // frame may restart just the other one.
  m_driver->setHandleGroupPaused(Module::ALL, false);
  m_driver->_execute(0.01f);
  EXPECT_EQ(sourceState(free), AL_PLAYING);
  EXPECT_NE(sourceState(own), AL_PLAYING) << "its own pause holds";
}

TEST_F(DriverOALTest, AGroupFadeReachesHalfwayAndHandleVolumesFollow) {
  const HX_FILE_REF f = oaltest::writeFile(m_dir, "tone.wav", tone(88200));
  // A fade time of zero sets the volume without a ramp, which gives the checks below a known start
  // of 1.0.
  m_driver->setHandleGroupVol(Module::EFFECTS, 1.0f, 0.0f);
  Handle* h = handle(f);
  h->setVolume(0.8f, 0.0f);
  ASSERT_TRUE(h->play());
  frame(0.0f);
  // A mono sound's own volume and the share of full scale of every handle.
  const float unit = Handle::kVolumeScale * snd::Sound_OAL::StreamingBuffer::kMonoCentre;
  EXPECT_FLOAT_EQ(sourceGain(h), 0.8f * unit);
  m_driver->setHandleGroupVol(Module::EFFECTS, 0.0f, 2.0f);
  // The fade from 1 to 0 over 2 s falls by 0.5 a second. The steps add up to 1 s, so the group
  // stands at 0.5; the uneven steps show that the result depends on elapsed time and not on the
  // number of frames.
  for (float step : {0.25f, 0.5f, 0.25f}) m_driver->_execute(step);
  EXPECT_FLOAT_EQ(m_driver->getHandleGroupVol(Module::EFFECTS), 0.5f);
  EXPECT_FLOAT_EQ(sourceGain(h), 0.4f * unit) << "group 0.5 x handle 0.8";
  // A parent's volume and mute fold in too.
  m_driver->setHandleGroupVol(Module::ALL, 0.5f, 0.0f);
  // A frame of zero seconds folds the tree again without moving the effects fade, which is still
  // at 0.5. The gain is therefore 0.5 for the parent x 0.5 for the group x 0.8 for the handle =
  // 0.2.
  m_driver->_execute(0.0f);
  EXPECT_FLOAT_EQ(sourceGain(h), 0.2f * unit);
  m_driver->setHandleGroupMute(Module::ALL, true);
  m_driver->_execute(0.0f);
  EXPECT_FLOAT_EQ(sourceGain(h), 0.0f);
}

TEST_F(DriverOALTest, AGroupChangeLeavesAHandlesOwnFadeRunning) {
  const HX_FILE_REF f = oaltest::writeFile(m_dir, "tone.wav", tone(88200));
  Handle* h = handle(f);
  ASSERT_TRUE(h->play());
  // Fading from 1 to 0 in one second gives a rate of -1 per second. The group change that follows
  // must reach the source's gain without replacing that rate or the fade's target.
  h->setVolume(0.0f, 1.0f);
  m_driver->setHandleGroupVol(Module::EFFECTS, 0.5f, 0.0f);
  frame(0.5f);
  EXPECT_FLOAT_EQ(h->getVolume(), 0.5f);
  EXPECT_FLOAT_EQ(h->getVolumeRate(), -1.0f) << "still fading";
  // Half a second into the fade the handle is at 0.5, and the group is at 0.5, so their product is
  // 0.25 before the mono scaling.
  EXPECT_FLOAT_EQ(sourceGain(h), 0.25f * Handle::kVolumeScale * snd::Sound_OAL::StreamingBuffer::kMonoCentre);
}

TEST_F(DriverOALTest, OtherAudioSilencesOnlyTheMusicSubtree) {
  const int theme = m_driver->createHandleGroup("theme", Module::MUSIC);
  // The flag is set directly, so the test does not depend on what else is playing on the machine.
  m_driver->m_otherAudioPlaying = true;
  // With the music group at full volume, a folded volume of 0 can come only from the flag and not
  // from a low starting level.
  m_driver->setHandleGroupVol(Module::MUSIC, 1.0f, 0.0f);
  m_driver->_execute(0.0f);
  EXPECT_EQ(m_driver->_getGroupPtr(Module::MUSIC)->effectiveVolume, 0.0f);
  EXPECT_EQ(m_driver->_getGroupPtr(theme)->effectiveVolume, 0.0f) << "children of music too";
  EXPECT_GT(m_driver->_getGroupPtr(Module::EFFECTS)->effectiveVolume, 0.0f);
  EXPECT_FALSE(m_driver->getHandleGroupMute(Module::MUSIC)) << "the group's own flag is untouched";
}

TEST_F(DriverOALTest, TheOneListenerFollowsItsMatrix) {
  EXPECT_EQ(m_driver->createListener(), 0);
  EXPECT_EQ(m_driver->createListener(), -1) << "one listener";
  Mat4x4f m = Mat4x4f::Identity;
  // Elements 12 to 14 are the translation, the fourth row of a matrix stored row by row; rows 1
  // and 2, read further down as up and forward, start at elements 4 and 8.
  m.m[12] = 1.0f, m.m[13] = 2.0f, m.m[14] = 3.0f;
  // The driver keeps the pointer and does not copy the matrix: the later change to m.m[12] reaches
  // OpenAL through updateListener() alone. The matrix must therefore stay alive until
  // releaseListener().
  m_driver->manageListener(0, &m);
  ALfloat position[3] = {}, velocity[3] = {}, orientation[6] = {};
  alGetListenerfv(AL_POSITION, position);
  EXPECT_EQ(position[2], 3.0f);
  m.m[12] = 2.0f;
  m_driver->updateListener(0, 0.5f);
  alGetListenerfv(AL_POSITION, position);
  alGetListenerfv(AL_VELOCITY, velocity);
  // OpenAL gives six floats, forward in 0 to 2 and up in 3 to 5, so index 2 is forward's z and
  // index 4 is up's y; the identity matrix makes both 1.
  alGetListenerfv(AL_ORIENTATION, orientation);
  EXPECT_EQ(position[0], 2.0f);
  EXPECT_FLOAT_EQ(velocity[0], 2.0f) << "moved 1 in half a second";
  EXPECT_EQ(orientation[2], 1.0f) << "forward is row 2";
  EXPECT_EQ(orientation[4], 1.0f) << "up is row 1";
  m_driver->releaseListener(0);
  EXPECT_EQ(m_driver->createListener(), 0);
  m_driver->releaseListener(0);
}

TEST_F(DriverOALTest, AGlobalHandlePlaysRelativeToTheListener) {
  const HX_FILE_REF f = oaltest::writeFile(m_dir, "tone.wav", tone());
  Handle* h = handle(f);
  h->setGlobal(true);
  ASSERT_TRUE(h->play());
  ALint relative = 0;
  alGetSourcei(instanceOf(h)->m_source, AL_SOURCE_RELATIVE, &relative);
  EXPECT_EQ(relative, AL_TRUE);
  // Changed while the handle holds a source, the flag must reach that source at once, with no
  // frame in between.
  h->setGlobal(false);
  alGetSourcei(instanceOf(h)->m_source, AL_SOURCE_RELATIVE, &relative);
  EXPECT_EQ(relative, AL_FALSE);
}

TEST_F(DriverOALTest, ADurationAtFrequencyZeroIsZero) {
  const HX_FILE_REF f = oaltest::writeFile(m_dir, "tone.wav", tone());
  Handle* h = handle(f);
  // The length is known without playing: 22050 / 44100 = 0.5 s, divided by the frequency, so 0.25
  // s at 2. At frequency 0 the division has no finite answer, and the handle must answer 0.
  EXPECT_NEAR(h->getDuration(), 0.5f, 1e-6f);
  h->setFrequency(2.0f);
  EXPECT_NEAR(h->getDuration(), 0.25f, 1e-6f);
  h->setFrequency(0.0f);
  EXPECT_EQ(h->getDuration(), 0.0f);
}

// Music the driver's own reader leaves to the sound library's: the game's
// tracker music, and a MIDI file (through the game's instruments), each
// heard in the mix.
class LibraryMusicOAL : public OalFixture {
protected:
  // The RMS of the mix while `file` plays 1.5 s, looping, in the music group.
  double loopedRms(HX_FILE_REF file) {
    // Each failure returns -1, which is below the callers' threshold of 0.01 and so fails their
    // check too.
    Handle* h = handle(file, Module::MUSIC);
    if (!h) return -1.0;
    h->setGlobal(true);
    h->setLoop(true);
    if (!h->play()) return -1.0;
    // The condition is never true, so this simply runs frames for 1.5 s of clock time.
    runUntil(1.5, [] { return false; });
    EXPECT_FALSE(h->isDone()) << "a looping song plays on";
    // The device has to be closed before its file is read, or the end of the mix could still be
    // unwritten.
    stopDriver();
    oaltest::Rendered mix;
    if (!oaltest::readRendered(oaltest::mixPath(), mix)) return -1.0;
    EXPECT_GT(mix.left.size(), 44100u / 2);
    double sum = 0.0;
    for (float v : mix.left) sum += double(v) * v;
    return mix.left.empty() ? 0.0 : std::sqrt(sum / double(mix.left.size()));
  }
};

TEST_F(LibraryMusicOAL, TheGamesTrackerMusicIsHeard) {
  const char* data = std::getenv("TARNWICK_DATA");
  // The test must end here when the variable is unset, because a std::string may not be built from
  // a null pointer.
  ASSERT_NE(data, nullptr);
  EXPECT_GT(loopedRms(File::registerFilename((std::string(data) + "/sound/music/menu.caf").c_str(), false)), 0.01);
}

TEST_F(LibraryMusicOAL, AMidiFileIsHeard) {
  twtest::InBundle bundle;
  const std::string path = m_dir + "/tune.mid";
  twtest::writeSmallMidi(path);
  EXPECT_GT(loopedRms(File::registerFilename(path.c_str(), false)), 0.01);
}

// The same sound through both drivers, each recorded to a file: the RMS of
// the two mixes' left channels (the sound-library driver's in dB beside the
// OpenAL driver's).
class LevelOAL : public OalFixture {
protected:
  // Taking 10 log10 of the mean square equals 20 log10 of the RMS. The 1e-4 limit is about three
  // steps of a 16-bit sample, and a mix with nothing above it reads -200.
  static double rmsDb(const std::vector<float>& mix) {
    double sum = 0.0;
    size_t n = 0;
    // The loud part only: the lead-in and the tail are silence.
    for (float v : mix)
      if (std::fabs(v) > 1e-4f) sum += double(v) * v, ++n;
    return n ? 10.0 * std::log10(sum / double(n)) : -200.0;
  }
  // A fatal failure inside playAlone() leaves only that function, so this still returns; the mix
  // is then empty and reads -200.
  double oalDb(const std::string& path) {
    oaltest::Rendered mix;
    playAlone(path, 1.0f, mix);
    return rmsDb(mix.left);
  }
  double audxDb(const std::string& path) {
    const std::string out = m_dir + "/audx.wav";
    // The output settings are static and must be in place before the module starts its driver. A
    // result of -300 means no mix could be read, which keeps it apart from the -200 of a silent
    // one.
    snd::Driver_AUDX::s_outputType = AUDX::AUDX_OUTPUTTYPE_WAVWRITER_NRT;
    snd::Driver_AUDX::s_outputFile = out.c_str();
    Module* m = new Module;
    double db = -300.0;
    if (m->_initialize()) {
      // The effects at full volume, as the OpenAL driver's are here.
      m->setHandleGroupVol(Module::EFFECTS, 1.0f, 0.0f);
      Handle* h = m->createHandle(File::registerFilename(path.c_str(), false), Module::EFFECTS);
      if (h && h->setGlobal(true) && h->play()) {
        // The limit of 200 frames of 0.02 s is 4 s of module time, well over the one-second
        // sounds. It keeps a sound that never ends from hanging the test.
        for (int k = 0; k < 200 && !h->isDone(); ++k) m->_execute(0.02f);
        m->releaseHandle(h);
      }
      m->_terminate();
      oaltest::Rendered mix;
      if (oaltest::readRendered(out, mix)) db = rmsDb(mix.left);
    }
    m->destroy();
    // Put back for later tests in this process; the file name also points into a local string that
    // ends with this function.
    snd::Driver_AUDX::s_outputType = AUDX::AUDX_OUTPUTTYPE_AUTODETECT;
    snd::Driver_AUDX::s_outputFile = nullptr;
    return db;
  }
};

// A mono effect and a stereo one play as loud through the OpenAL driver as
// through the sound-library driver, within a decibel.
TEST_F(LevelOAL, BothDriversPlayASoundAtOneLevel) {
  const std::vector<int16_t> mono = oaltest::sweep(44100, 44100, 440, 440, 16000);
  std::vector<int16_t> stereo;
  // Each sample is written twice, once for each side, so the left channel of the stereo file
  // carries exactly the mono signal.
  for (int16_t v : mono) stereo.insert(stereo.end(), {v, v});
  const std::string monoPath = m_dir + "/mono.wav", stereoPath = m_dir + "/stereo.wav";
  std::ofstream(monoPath, std::ios::binary) << oaltest::waveFile(1, 1, 44100, 16, oaltest::pcm16(mono));
  std::ofstream(stereoPath, std::ios::binary) << oaltest::waveFile(1, 2, 44100, 16, oaltest::pcm16(stereo));
  const double oalMono = oalDb(monoPath);
  // The first playAlone() ended the fixture's driver, so this call starts a new one, and its
  // device rewrites the mix file that has already been measured.
  const double oalStereo = oalDb(stereoPath);
  const double audxMono = audxDb(monoPath), audxStereo = audxDb(stereoPath);
  EXPECT_NEAR(oalMono, audxMono, 1.0) << "mono: OpenAL " << oalMono << " dB, library " << audxMono << " dB";
  EXPECT_NEAR(oalStereo, audxStereo, 1.0) << "stereo: OpenAL " << oalStereo << " dB, library " << audxStereo << " dB";
}

// The player's word for the driver (TARNWICK_SOUND_DRIVER) starts the sound
// module on it.
TEST(OalChoice, TheModuleStartsTheDriverThePlayerNames) {
  ASSERT_TRUE(Namespace::initialize());
  // An empty word picks the default driver quietly, while an unknown word picks the same driver
  // but must leave a warning.
  struct Case {
    const char* word;
    const char* driver;
    bool warned;
  } cases[] = {{"oal", "snd::Driver_OAL", false},  {"OpenAL", "snd::Driver_OAL", false},
               {"audx", "snd::Driver_AUDX", false}, {"", "snd::Driver_AUDX", false},
               {"pulse", "snd::Driver_AUDX", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.word);
    setenv("TARNWICK_SOUND_DRIVER", c.word, 1);
    // A new capture for each case keeps one case's warning from counting in the next.
    twtest::LogCapture log;
    Module* m = new Module;
    EXPECT_TRUE(m->_initialize());
    ASSERT_NE(m->getDriver(), nullptr);
    EXPECT_STREQ(m->getDriver()->getClass()->getScopedName(), c.driver);
    EXPECT_EQ(log.contains("names no sound driver"), c.warned) << log.text();
    m->_terminate();
    m->destroy();
  }
  unsetenv("TARNWICK_SOUND_DRIVER");
}

// Run with no OpenAL backend (ALSOFT_DRIVERS=none): the driver fails and
// releases what it made, and the manager gives the sound-library driver
// with one warning line.
TEST(OalNoDevice, FallsBackToTheSoundLibraryDriver) {
  ASSERT_TRUE(Namespace::initialize());
  snd::DriverMgr* mgr = new snd::DriverMgr;
  ASSERT_TRUE(mgr->_initialize());
  // Capturing starts after the manager is up, so the single line counted below can only come from
  // createDriver().
  twtest::LogCapture log;
  snd::Driver* d = mgr->createDriver("snd::Driver_OAL");
  ASSERT_NE(d, nullptr);
  EXPECT_STREQ(d->getClass()->getScopedName(), "snd::Driver_AUDX");
  EXPECT_EQ(twtest::logLines(log.text()), 1) << log.text();
  EXPECT_TRUE(log.contains("snd::Driver_OAL") && log.contains("could not start")) << log.text();
  for (objNode* c = mgr->getChildren(); c; c = c->getNext())
    if (hxNodeIsA(c, &Driver_OAL::s_typeInfo)) {
      // The driver that failed can remain a child of the manager after the fallback, so its
      // device, context and thread must already be released at this point.
      Driver_OAL* oal = static_cast<Driver_OAL*>(c);
      EXPECT_FALSE(oal->m_initialized);
      EXPECT_EQ(oal->m_device, nullptr);
      EXPECT_EQ(oal->m_context, nullptr);
      EXPECT_FALSE(oal->m_thread.hasHandle());
    }
  mgr->_terminate();
  mgr->destroy();
}

}  // namespace
