// Sounds and handles of the sound-library driver: the repeat guard, samples
// and streams by file size, the spare stream, the channel's volume and
// frequency, loop repeats and ends, managed handles, and what the mixer
// makes of a one-shot.
// Thread-checked: a case here starts a thread (see tw_test in cmake/Tarnwick.cmake).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <thread>
#include <vector>

#include "SoundTestSupport.h"
#include "audx_output_sdl.h"
#include "audx_systemi.h"
#include "platform/object/ClassRef.h"
#include "snd/sndSound.h"
#include "snd_audx/sndHandle_AUDX.h"
#include "snd_audx/sndSound_AUDX.h"
#include "support/LogCapture.h"
#include "support/SmallMidi.h"

namespace {

using sndtest::ModuleFixture;
using snd::Handle;
using snd::Handle_AUDX;
using snd::Module;
using snd::Sound_AUDX;

// Counts the events a handle sends.
class Listener : public Object {
public:
  e_evResult stopped(const snd::evStop*) {
    ++stops;
    return EV_RESULT_HANDLED;
  }
  e_evResult repeated(const snd::evLoopRepeat*) {
    ++repeats;
    return EV_RESULT_HANDLED;
  }
  int stops = 0, repeats = 0;
};

class HandleAUDXTest : public ModuleFixture {
protected:
  void SetUp() override {
    ModuleFixture::SetUp();
    m_dir = twtest::freshDir(::testing::UnitTest::GetInstance()->current_test_info()->name());
  }
  HX_FILE_REF file(const std::string& name, const std::string& bytes) { return sndtest::writeFile(m_dir, name, bytes); }
  Sound_AUDX* soundOf(Handle* h) { return static_cast<Sound_AUDX*>(h->getSound().get()); }
  // Library updates through the module until `done` or `frames` frames.
  template <class Done>
  bool run(float step, int frames, Done done, int sleepMs = 0) {
    for (int i = 0; i < frames; ++i) {
      if (done()) return true;
      m_module->_execute(step);
      if (sleepMs) std::this_thread::sleep_for(std::chrono::milliseconds(sleepMs));
    }
    return done();
  }
  std::string m_dir;
};

TEST_F(HandleAUDXTest, TheRepeatGuardRefusesASecondHandleWithinTheDelay) {
  ASSERT_TRUE(start());
  const HX_FILE_REF f = file("beep.wav", sndtest::wave(22050, sndtest::sine(2205, 440, 22050)));
  Handle* first = m_module->createHandle(f, -1);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->getGroup(), Module::EFFECTS) << "-1 is the effects group";
  first->setRepeatDelay(0.1f);
  EXPECT_EQ(m_module->createHandle(f, -1), nullptr) << "within the repeat delay";
  first->update(DeltaTime(0.05f));
  EXPECT_EQ(m_module->createHandle(f, -1), nullptr);
  first->update(DeltaTime(0.05f));
  Handle* second = m_module->createHandle(f, Module::MUSIC);
  ASSERT_NE(second, nullptr) << "once the delay has passed";
  EXPECT_EQ(soundOf(second), soundOf(first)) << "one sound asset for the file";
  second->setRepeatDelay(10.0f);
  m_module->releaseHandle(second);
  // Released (as the mixer's end of a sound releases a managed handle), the
  // rest of the delay runs out on the module's clock, never on the mixer's.
  EXPECT_EQ(m_module->createHandle(f, -1), nullptr) << "the delay outlives its handle";
  m_module->_execute(9.5f);
  EXPECT_EQ(m_module->createHandle(f, -1), nullptr);
  m_module->_execute(0.5f);
  Handle* third = m_module->createHandle(f, -1);
  EXPECT_NE(third, nullptr) << "once the module's clock has run the delay out";
  m_module->releaseHandle(third);
  m_module->releaseHandle(first);
  EXPECT_EQ(m_module->createHandle(File::registerFilename((m_dir + "/missing.wav").c_str(), false), -1), nullptr);
  EXPECT_EQ(m_module->createHandle(file("text.wav", "no sound in here"), -1), nullptr);
  EXPECT_EQ(m_module->createHandle(file("cut.wav", sndtest::wave(22050, sndtest::sine(2000, 440, 22050)).substr(0, 30)),
                                   -1),
            nullptr);
}

// A file that cannot be a sound logs one line naming it at its first
// attempt and is never opened again: played a hundred times (a button's
// click) it adds nothing to the log, and mended on disk it stays refused.
TEST_F(HandleAUDXTest, AFileThatFailsLogsOnceAndIsNeverReopened) {
  ASSERT_TRUE(start());
  const std::string good = sndtest::wave(22050, sndtest::sine(2205, 440, 22050));
  struct Case {
    const char* name;
    std::string bytes;  // empty: no such file
  } cases[] = {{"damaged.caf", "no sound in here"}, {"cut.wav", good.substr(0, 30)}, {"missing.wav", ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const HX_FILE_REF f = c.bytes.empty() ? File::registerFilename((m_dir + "/" + c.name).c_str(), false)
                                          : file(c.name, c.bytes);
    twtest::LogCapture log;
    for (int i = 0; i < 100; ++i) {
      EXPECT_EQ(m_module->createHandle(f, -1), nullptr);
      AssetPtr<snd::Sound> sound;
      EXPECT_FALSE(m_module->createSound(f, sound));
      m_module->_execute(0.2f);
    }
    // (A busy machine may add the device's line about its buffering.)
    EXPECT_EQ(twtest::logLines(log.text(), c.name), 1) << log.text();
    file(c.name, good);
    EXPECT_EQ(m_module->createHandle(f, -1), nullptr) << "the failure is remembered, the file not reopened";
  }
}

TEST_F(HandleAUDXTest, ShortFilesAreSharedSamplesAndLongOnesStreamsWithASpare) {
  ASSERT_TRUE(start());
  const auto frames = sndtest::sine(22050, 300, 22050);
  const HX_FILE_REF below = file("below.wav", sndtest::wave(22050, frames, 0, 0, 65535));
  const HX_FILE_REF at = file("at.wav", sndtest::wave(22050, frames, 0, 0, 65536));
  Handle* a = m_module->createHandle(below, -1);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(soundOf(a)->m_mode, 0x08u | 0x40u | 0x100u);
  EXPECT_FALSE(soundOf(a)->m_isStream);
  EXPECT_EQ(static_cast<Handle_AUDX*>(a)->getInstance(), soundOf(a)->m_sound) << "the handle plays the sample";
  Handle* b = m_module->createHandle(at, -1);
  ASSERT_NE(b, nullptr);
  Sound_AUDX* stream = soundOf(b);
  EXPECT_EQ(stream->m_mode, 0x08u | 0x40u | 0x80u);
  EXPECT_TRUE(stream->m_isStream);
  EXPECT_EQ(stream->m_sound, nullptr) << "the first handle took the spare";
  b->setRepeatDelay(0.0f);
  Handle* c = m_module->createHandle(at, -1);
  ASSERT_NE(c, nullptr);
  AUDX::Sound* bInstance = static_cast<Handle_AUDX*>(b)->getInstance();
  AUDX::Sound* cInstance = static_cast<Handle_AUDX*>(c)->getInstance();
  ASSERT_NE(cInstance, nullptr) << "a second handle opens a stream of its own";
  EXPECT_NE(bInstance, cInstance);
  EXPECT_TRUE(b->play());
  EXPECT_TRUE(c->play());
  m_module->releaseHandle(b);
  EXPECT_EQ(stream->m_sound, bInstance) << "kept as the spare";
  m_module->releaseHandle(c);
  EXPECT_EQ(stream->m_sound, bInstance) << "a spare is kept already: the other is released";
  m_module->releaseHandle(a);
  // A song streams however small its file: a MIDI file of a few hundred
  // bytes (played through the game's instruments) plays for seconds.
  twtest::InBundle bundle;
  twtest::writeSmallMidi(m_dir + "/tune.mid");
  Handle* song = m_module->createHandle(File::registerFilename((m_dir + "/tune.mid").c_str(), false), -1);
  ASSERT_NE(song, nullptr);
  EXPECT_EQ(soundOf(song)->m_mode, 0x08u | 0x40u | 0x80u | 0x4000u) << "a stream with its exact length";
  EXPECT_TRUE(soundOf(song)->m_isStream);
  EXPECT_GT(song->getDuration(), 1.0f);
  EXPECT_TRUE(song->play());
  m_module->releaseHandle(song);
}

TEST_F(HandleAUDXTest, StreamsPlayWhileTheMainThreadReadsTheSameFiles) {
  // The library's stream and mixer threads read through the engine's file
  // layer and allocate from its memory while the main thread does the same.
  ASSERT_TRUE(start());
  const std::string bytes = sndtest::wave(22050, sndtest::sine(44100, 220, 22050), 0, 44099);
  const HX_FILE_REF f = file("stream.wav", bytes);
  Handle* h = m_module->createHandle(f, Module::AMBIENT);
  ASSERT_NE(h, nullptr);
  ASSERT_TRUE(soundOf(h)->m_isStream);
  h->setLoop(true);
  ASSERT_TRUE(h->play());
  m_module->manageHandle(h);
  std::vector<char> buffer(bytes.size());
  for (int frame = 0; frame < 40; ++frame) {
    HX_FILE* same = File::open(f, "rb", false);
    ASSERT_NE(same, nullptr);
    EXPECT_EQ(File::read(buffer.data(), 1, buffer.size(), same), bytes.size());
    File::close(same);
    m_module->_execute(0.01f);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(m_module->getManagedCount(), 1) << "the loop plays on";
}

TEST_F(HandleAUDXTest, AHandleSetsItsChannelsVolumeAndFrequency) {
  ASSERT_TRUE(start());
  const HX_FILE_REF f = file("long.wav", sndtest::wave(22050, sndtest::sine(22050, 300, 22050), 0, 22049));
  Handle_AUDX* h = static_cast<Handle_AUDX*>(m_module->createHandle(f, -1));
  ASSERT_NE(h, nullptr);
  EXPECT_FLOAT_EQ(h->getDuration(), 1.0f);
  ASSERT_TRUE(h->setFrequency(2.0f));
  EXPECT_FLOAT_EQ(h->getDuration(), 0.5f);
  ASSERT_TRUE(h->setFrequency(0.0f));
  EXPECT_EQ(h->getDuration(), 0.0f) << "a rate of 0 has no length, not NaN";
  ASSERT_TRUE(h->setFrequency(1.0f));
  h->setLoop(true);
  ASSERT_TRUE(h->play());
  AUDX::Channel* ch = h->getChannel();
  ASSERT_NE(ch, nullptr);
  ASSERT_TRUE(h->setVolume(0.5f, 0.0f));
  float volume = 0.0f, frequency = 0.0f;
  ch->getVolume(&volume);
  EXPECT_FLOAT_EQ(volume, 0.175f) << "0.5 x the default 1.0 x 0.35";
  // A fade reaches the channel through the updates.
  h->setVolume(0.0f, 1.0f);
  h->update(DeltaTime(0.5f));
  ch->getVolume(&volume);
  EXPECT_NEAR(volume, 0.25f * 0.35f, 1e-6f);
  // Time scale 0 pauses; the next step at scale 1 resumes at the rate again.
  h->update(DeltaTime(0.1f, 0.0f));
  bool paused = false;
  ch->getPaused(&paused);
  EXPECT_TRUE(paused);
  h->setFrequency(1.5f);
  h->update(DeltaTime(0.1f, 2.0f));
  ch->getPaused(&paused);
  ch->getFrequency(&frequency);
  EXPECT_FALSE(paused);
  EXPECT_FLOAT_EQ(frequency, 22050.0f * 1.5f * 2.0f);
  h->update(DeltaTime(0.1f, 1.0f));
  ch->getFrequency(&frequency);
  EXPECT_FLOAT_EQ(frequency, 22050.0f * 1.5f) << "a step back at scale 1 reaches the channel";
  // Priority kept within 0..256; distances and cones stay in the handle.
  h->setPriority(-5);
  EXPECT_EQ(h->getPriority(), 0);
  h->setPriority(1000);
  EXPECT_EQ(h->getPriority(), 256);
  EXPECT_TRUE(h->setDistances(1.0f, 2.0f));
  EXPECT_TRUE(h->setSoundCone(90.0f, 180.0f, 0.5f));
  m_module->releaseHandle(h);
}

TEST_F(HandleAUDXTest, OneLoopRepeatPerPassAndOneStopPerEnd) {
  // The non-real-time output mixes one block a frame, so passes are counted
  // exactly.
  ASSERT_TRUE(start(AUDX::AUDX_OUTPUTTYPE_NOSOUND_NRT));
  const HX_FILE_REF f = file("tick.wav", sndtest::wave(22050, sndtest::sine(2205, 440, 22050), 0, 2204));
  Listener listener;
  Handle_AUDX* loop = static_cast<Handle_AUDX*>(m_module->createHandle(f, -1));
  ASSERT_NE(loop, nullptr);
  loop->addListener<&Listener::repeated>(&listener);
  loop->addListener<&Listener::stopped>(&listener);
  loop->setLoop(true);
  ASSERT_TRUE(loop->play());
  for (int frame = 0; frame < 60; ++frame) {
    m_module->_execute(0.02f);
    loop->update(DeltaTime(0.02f));
  }
  // Passes so far by the mixer's clock: 2,205 source frames each.
  AUDX::SystemI* system = nullptr;
  ASSERT_EQ(AUDX::SystemI::validate(driver()->getSystem(), &system), AUDX_OK);
  const double consumed = double(system->mDSPClock.load()) * 22050.0 / system->mOutputRate;
  EXPECT_GT(listener.repeats, 3);
  EXPECT_NEAR(listener.repeats, std::floor(consumed / 2205.0), 1.0);
  const int before = listener.repeats;
  // The loop ends after its pass: one evStop, then the handle is done.
  loop->setLoop(false);
  ASSERT_TRUE(run(0.02f, 400, [&] { return loop->isDone(); }));
  EXPECT_EQ(listener.stops, 1);
  EXPECT_LE(listener.repeats, before + 1);
  EXPECT_EQ(loop->getChannel(), nullptr);
  // A stop by the handle raises none.
  loop->setRepeatDelay(0.0f);
  Handle* once = m_module->createHandle(f, -1);
  ASSERT_NE(once, nullptr);
  once->addListener<&Listener::stopped>(&listener);
  ASSERT_TRUE(once->play());
  EXPECT_FALSE(once->isDone());
  EXPECT_TRUE(once->stop());
  EXPECT_TRUE(once->isDone());
  EXPECT_EQ(listener.stops, 1);
  m_module->releaseHandle(once);
  m_module->releaseHandle(loop);
}

// The module's frame over a managed loop: its quiet frames still count one
// repeat per pass, a fade started between frames reaches the channel, and a
// channel taken by another owner releases the handle in that frame.
TEST_F(HandleAUDXTest, AManagedLoopsFramesRepeatFadeAndEnd) {
  ASSERT_TRUE(start(AUDX::AUDX_OUTPUTTYPE_NOSOUND_NRT));
  const HX_FILE_REF f = file("tick.wav", sndtest::wave(22050, sndtest::sine(2205, 440, 22050), 0, 2204));
  Listener listener;
  Handle_AUDX* loop = static_cast<Handle_AUDX*>(m_module->createHandle(f, -1));
  ASSERT_NE(loop, nullptr);
  ClassPtr<Handle> weak(loop);
  loop->addListener<&Listener::repeated>(&listener);
  loop->addListener<&Listener::stopped>(&listener);
  loop->setLoop(true);
  ASSERT_TRUE(loop->play());
  m_module->manageHandle(loop);
  for (int frame = 0; frame < 60; ++frame) m_module->_execute(0.02f);
  AUDX::SystemI* system = nullptr;
  ASSERT_EQ(AUDX::SystemI::validate(driver()->getSystem(), &system), AUDX_OK);
  const double consumed = double(system->mDSPClock.load()) * 22050.0 / system->mOutputRate;
  EXPECT_GT(listener.repeats, 3);
  EXPECT_NEAR(listener.repeats, std::floor(consumed / 2205.0), 1.0);
  // A fade between frames: half of it after half its time.
  AUDX::Channel* ch = loop->getChannel();
  ASSERT_NE(ch, nullptr);
  loop->setVolume(0.0f, 1.0f);
  for (int frame = 0; frame < 25; ++frame) m_module->_execute(0.02f);
  float volume = 0.0f;
  ch->getVolume(&volume);
  EXPECT_NEAR(volume, 0.5f * 0.35f, 1e-5f);
  loop->setVolume(1.0f, 0.0f);
  m_module->_execute(0.02f);
  ASSERT_EQ(m_module->getManagedCount(), 1);
  // Another owner's user data: released in the next frame, with no evStop.
  int other = 0;
  ASSERT_EQ(ch->setUserData(&other), AUDX_OK);
  m_module->_execute(0.02f);
  EXPECT_EQ(weak.get(), nullptr);
  EXPECT_EQ(m_module->getManagedCount(), 0);
  EXPECT_EQ(listener.stops, 0);
  ch->setUserData(nullptr);
}

// Manages more looping handles from inside a frame, at a loop's first
// repeat.
class Grower : public Object {
public:
  e_evResult repeated(const snd::evLoopRepeat*) {
    if (grown.empty())
      for (int i = 0; i < 12; ++i) {
        auto* h = static_cast<Handle_AUDX*>(module->createHandle(file, -1));
        if (!h) break;
        h->setLoop(true);
        h->play();
        module->manageHandle(h);
        grown.push_back(h);
      }
    return EV_RESULT_HANDLED;
  }
  Module* module = nullptr;
  HX_FILE_REF file = kNoFile;
  std::vector<Handle_AUDX*> grown;
};

// The module's records move as handles end before them and as the array
// grows inside a frame: a quiet handle's age (which the repeat guard reads)
// and a setter's change reach the handle's record wherever it went.
TEST_F(HandleAUDXTest, ManagedRecordsFollowTheirHandles) {
  ASSERT_TRUE(start(AUDX::AUDX_OUTPUTTYPE_NOSOUND_NRT));
  const HX_FILE_REF tick = file("tick.wav", sndtest::wave(22050, sndtest::sine(2205, 440, 22050), 0, 2204));
  const HX_FILE_REF tock = file("tock.wav", sndtest::wave(22050, sndtest::sine(2205, 660, 22050), 0, 2204));
  const HX_FILE_REF blip = file("blip.wav", sndtest::wave(22050, sndtest::sine(441, 880, 22050)));
  // One-shots first: the handles behind them move down as they end.
  for (int i = 0; i < 6; ++i) {
    Handle* h = m_module->createHandle(blip, -1);
    ASSERT_NE(h, nullptr);
    ASSERT_TRUE(h->play());
    m_module->manageHandle(h);
  }
  Listener listener;
  Grower grower;
  grower.module = m_module;
  grower.file = tock;
  Handle_AUDX* guarded = static_cast<Handle_AUDX*>(m_module->createHandle(tick, -1));
  ASSERT_NE(guarded, nullptr);
  guarded->addListener<&Listener::repeated>(&listener);
  guarded->addListener<&Listener::stopped>(&listener);
  guarded->addListener<&Grower::repeated>(&grower);
  guarded->setRepeatDelay(0.5f);
  guarded->setLoop(true);
  ASSERT_TRUE(guarded->play());
  m_module->manageHandle(guarded);
  // The age as the frames add it.
  float age = 0.0f;
  auto frames = [&](int n) {
    for (int i = 0; i < n; ++i) {
      m_module->_execute(0.02f);
      age += 0.02f;
    }
  };
  frames(10);
  ASSERT_EQ(grower.grown.size(), 12u) << "the loop repeated within 0.2 s";
  EXPECT_EQ(m_module->getManagedCount(), 13) << "the one-shots ended and went";
  EXPECT_EQ(guarded->getAge(), age);
  EXPECT_EQ(m_module->createHandle(tick, -1), nullptr) << "within the repeat delay";
  frames(20);
  EXPECT_EQ(guarded->getAge(), age);
  Handle* again = m_module->createHandle(tick, -1);
  EXPECT_NE(again, nullptr) << "the delay has passed";
  m_module->releaseHandle(again);
  AUDX::SystemI* system = nullptr;
  ASSERT_EQ(AUDX::SystemI::validate(driver()->getSystem(), &system), AUDX_OK);
  const double consumed = double(system->mDSPClock.load()) * 22050.0 / system->mOutputRate;
  EXPECT_NEAR(listener.repeats, std::floor(consumed / 2205.0), 1.0);
  // Fades started between frames on handles whose records moved.
  for (Handle_AUDX* h : {guarded, grower.grown.front(), grower.grown.back()}) h->setVolume(0.0f, 1.0f);
  frames(25);
  for (Handle_AUDX* h : {guarded, grower.grown.front(), grower.grown.back()}) {
    float volume = 0.0f;
    ASSERT_NE(h->getChannel(), nullptr);
    h->getChannel()->getVolume(&volume);
    EXPECT_NEAR(volume, 0.5f * 0.35f, 1e-5f);
  }
  EXPECT_EQ(m_module->getManagedCount(), 13);
  EXPECT_EQ(listener.stops, 0);
}

TEST_F(HandleAUDXTest, AManagedHandleGoesInTheFrameItIsDone) {
  ASSERT_TRUE(start());
  const HX_FILE_REF f = file("blip.wav", sndtest::wave(22050, sndtest::sine(441, 880, 22050)));
  Handle* h = m_module->createHandle(f, -1);
  ASSERT_NE(h, nullptr);
  ClassPtr<Handle> weak(h);
  ASSERT_TRUE(h->play());
  m_module->manageHandle(h);
  m_module->manageHandle(nullptr);
  EXPECT_EQ(m_module->getManagedCount(), 1);
  bool released = false;
  for (int frame = 0; frame < 500 && !released; ++frame) {
    const bool doneBefore = weak.get() && weak->isDone();
    m_module->_execute(0.005f);
    released = weak.get() == nullptr;
    // Done before this frame's walk: gone after it.
    if (doneBefore) {
      EXPECT_TRUE(released);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_TRUE(released) << "the 20 ms blip ended within 2.5 s";
  EXPECT_EQ(m_module->getManagedCount(), 0);
}

// A channel once seen to be the handle's stops being it the moment the
// library gives it other user data or stops it without a callback to tell
// the handle.
TEST_F(HandleAUDXTest, IsDoneSeesTheChannelChangeHandsAtOnce) {
  ASSERT_TRUE(start());
  const HX_FILE_REF f = file("hum.wav", sndtest::wave(22050, sndtest::sine(2205, 220, 22050)));
  Handle* h = m_module->createHandle(f, -1);
  ASSERT_NE(h, nullptr);
  ASSERT_TRUE(h->setLoop(true));
  ASSERT_TRUE(h->play());
  AUDX::Channel* channel = static_cast<Handle_AUDX*>(h)->getChannel();
  EXPECT_FALSE(h->isDone());
  EXPECT_FALSE(h->isDone()) << "asked again with nothing changed";
  int other = 0;
  ASSERT_EQ(channel->setUserData(&other), AUDX_OK);
  EXPECT_TRUE(h->isDone()) << "another owner's user data";
  ASSERT_EQ(channel->setUserData(h), AUDX_OK);
  EXPECT_FALSE(h->isDone());
  ASSERT_EQ(channel->setCallback(nullptr), AUDX_OK);
  ASSERT_EQ(channel->stop(), AUDX_OK);
  EXPECT_TRUE(h->isDone()) << "stopped with no callback to tell the handle";
  m_module->releaseHandle(h);
}

TEST_F(HandleAUDXTest, AOneShotReachesTheDeviceAtTheGroupsVolume) {
  // SDL's disk driver writes what the device plays into a file.
  const std::string capture = m_dir + "/device.raw";
  const char* was = std::getenv("SDL_AUDIODRIVER");
  const std::string previous = was ? was : "";
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", capture.c_str(), 1);
  const bool started = start();
  if (was) setenv("SDL_AUDIODRIVER", previous.c_str(), 1);
  else unsetenv("SDL_AUDIODRIVER");
  ASSERT_TRUE(started);
  int rate = 0;
  AUDX::SystemI* system = nullptr;
  ASSERT_EQ(AUDX::SystemI::validate(driver()->getSystem(), &system), AUDX_OK);
  system->getSoftwareFormat(&rate, nullptr, nullptr, nullptr, nullptr, nullptr);
  // A ramp of distinct values at the mixer's own rate: no resampling.
  std::vector<int16_t> frames(4800);
  for (size_t i = 0; i < frames.size(); ++i) frames[i] = int16_t(8000 - int(i) * 3);
  const HX_FILE_REF f = file("ramp.wav", sndtest::wave(uint32_t(rate), frames));
  Handle* h = m_module->createHandle(f, -1);
  ASSERT_NE(h, nullptr);
  ASSERT_TRUE(h->play());
  m_module->manageHandle(h);
  ASSERT_TRUE(run(0.01f, 300, [&] { return m_module->getManagedCount() == 0; }, 10));
  // The device plays what the mixer queued before the capture stops: its
  // fill, grown on a busy machine, and 200 ms more.
  const int settle = 20 + int(uint64_t(AUDX::OutputSDL::ringFrames()) * 100u / uint64_t(rate > 0 ? rate : 1));
  for (int i = 0; i < settle; ++i) m_module->_execute(0.01f), std::this_thread::sleep_for(std::chrono::milliseconds(10));
  stop();
  std::ifstream in(capture, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<int16_t> out(bytes.size() / 2);
  std::memcpy(out.data(), bytes.data(), out.size() * 2);
  size_t first = 0;
  while (first < out.size() && out[first] == 0) ++first;
  first &= ~size_t(1);
  // A device that ran dry on a busy machine played silence where the mixer
  // was late, then the rest of the sound: runs of 16 or more silent frames
  // inside the sound are such gaps (the ramp itself is silent for at most
  // two frames, where it crosses zero) and are taken out.
  std::vector<int16_t> played(out.begin() + std::ptrdiff_t(first), out.end());
  for (size_t i = 0; i + 1 < played.size() && i < 2 * frames.size();) {
    size_t run = 0;
    while (i + 2 * run + 1 < played.size() && played[i + 2 * run] == 0 && played[i + 2 * run + 1] == 0) ++run;
    if (run >= 16 && i + 2 * run + 1 < played.size()) played.erase(played.begin() + std::ptrdiff_t(i), played.begin() + std::ptrdiff_t(i + 2 * run));
    else i += 2 * (run ? run : 1);
  }
  out.swap(played);
  first = 0;
  ASSERT_LT(first + 2 * frames.size(), out.size()) << "the one-shot was captured whole";
  const double gain = 0.75 * 0.35 * std::sqrt(0.5);  // effects group, handle scale, centre pan
  // The mixer fades a new voice in over its first 64 frames; from there on
  // every frame is the file's at the group's and the handle's volume, to
  // the mixer's rounding (it lands up to 2 below), but for the last frame,
  // which the mixer ends at rest.
  int worst = 0;
  for (size_t i = 0; i + 1 < frames.size(); ++i)
    for (int side = 0; side < 2; ++side) {
      const int got = out[first + 2 * i + side], want = int(std::lround(frames[i] * gain));
      if (i < 64) EXPECT_LE(std::abs(got), std::abs(want) + 1) << "the fade-in stays under the sound";
      else worst = std::max(worst, std::abs(got - want));
    }
  EXPECT_LE(worst, 2) << "the file x 0.75 x 0.35 on each side";
}

}  // namespace
