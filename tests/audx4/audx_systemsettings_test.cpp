// The system's settings usable at any time (3D settings, listeners, drivers,
// reverb sends), its CPU figures and 3D reverb counts, and a sound opened
// through the public handle with the game's four file callbacks, then the
// system released.
// Thread-checked: a case here starts a thread (see tw_test in cmake/Tarnwick.cmake).
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "audx_dspi.h"
#include "audx_memory.h"
#include "audx_output.h"
#include "audx_pluginfactory.h"
#include "audx_soundi.h"
#include "audx_pluginfactory.h"
#include "audx_systemi.h"
#include "support/audx_rawtestcodec.h"

namespace {

using namespace AUDX;

// A new system on the non-real-time no-sound output (released by the test).
SystemI* newSystem(System** handle) {
  // The handle and the returned pointer stand for the same system. Tests use the pointer for
  // internals and release through the handle, after which neither may be used as a live system.
  SystemI* s = nullptr;
  EXPECT_EQ(AUDX_System_Create(handle), AUDX_OK);
  SystemI::validate(*handle, &s);
  EXPECT_EQ(s->setOutput(AUDX_OUTPUTTYPE_NOSOUND_NRT), AUDX_OK);
  return s;
}

TEST(AudxSystemSettings, ThreeDSettingsListenersAndDrivers) {
  System* handle = nullptr;
  SystemI* s = newSystem(&handle);
  // A distance factor of 0 and a negative doppler scale are refused, while a rolloff of 0 is
  // allowed.
  EXPECT_EQ(handle->set3DSettings(1, 0, 1), AUDX_ERR_INVALID_PARAM);
  EXPECT_EQ(s->set3DSettings(-1, 1, 1), AUDX_ERR_INVALID_PARAM);
  EXPECT_EQ(s->set3DSettings(2, 3.5f, 0), AUDX_OK);
  // The starting values differ from the expected ones; rolloff begins at 9 so that a getter which
  // wrote nothing could not pass for the expected 0.
  float doppler = 0, distance = 0, rolloff = 9;
  s->get3DSettings(&doppler, &distance, &rolloff);
  EXPECT_EQ(doppler, 2.0f);
  EXPECT_EQ(distance, 3.5f);
  EXPECT_EQ(rolloff, 0.0f);
  EXPECT_EQ(s->set3DNumListeners(5), AUDX_ERR_INVALID_PARAM);
  EXPECT_EQ(s->set3DNumListeners(0), AUDX_ERR_INVALID_PARAM);
  AUDX_LISTENER* l = nullptr;
  // Index 1 is refused here and accepted once two listeners are set: the limit is the current
  // number of listeners, not the size of mListener.
  EXPECT_EQ(s->getListenerObject(1, &l), AUDX_ERR_INVALID_PARAM);
  ASSERT_EQ(s->set3DNumListeners(2), AUDX_OK);
  EXPECT_EQ(s->getListenerObject(1, &l), AUDX_OK);
  EXPECT_EQ(l, &s->mListener[1]);
  EXPECT_EQ(s->getListenerObject(-1, &l), AUDX_ERR_INVALID_PARAM);

  int drivers = 0;
  ASSERT_EQ(handle->getNumDrivers(&drivers), AUDX_OK);
  EXPECT_EQ(drivers, 1);
  char name[64] = "x";
  EXPECT_EQ(handle->getDriverInfo(1, name, sizeof name), AUDX_ERR_INVALID_PARAM);
  EXPECT_EQ(handle->getDriverInfo(0, name, sizeof name), AUDX_OK);
  EXPECT_STRNE(name, "x");
  unsigned int caps = 0;
  EXPECT_EQ(s->getDriverCaps(0, &caps, nullptr, nullptr, nullptr), AUDX_OK);
  // With one driver, -1 and 0 are the values accepted; -2 and 1 lie just outside on either side.
  EXPECT_EQ(handle->setDriver(-2), AUDX_ERR_INVALID_PARAM);
  EXPECT_EQ(handle->setDriver(1), AUDX_ERR_INVALID_PARAM);
  EXPECT_EQ(handle->setDriver(-1), AUDX_OK);
  ASSERT_EQ(s->init(0, 0, nullptr), AUDX_OK);
  // The capabilities can be asked only before init, whereas setDriver also works on a running
  // system, as the next line shows.
  EXPECT_EQ(s->getDriverCaps(0, &caps, nullptr, nullptr, nullptr), AUDX_ERR_INITIALIZED);
  EXPECT_EQ(handle->setDriver(0), AUDX_OK);  // the device reopened in the same format
  EXPECT_EQ(s->update(), AUDX_OK);
  int hw2d = -1;
  EXPECT_EQ(s->getHardwareChannels(&hw2d, nullptr, nullptr), AUDX_OK);
  EXPECT_EQ(hw2d, 0);
  EXPECT_EQ(handle->release(), AUDX_OK);
  EXPECT_EQ(handle->getNumDrivers(&drivers), AUDX_ERR_INVALID_HANDLE);
}

// A device whose extended callbacks report a range, a speaker mode and
// hardware voices, and whose basic callback must not be asked.
AUDX_RESULT capsEx2(AUDX_OUTPUT_STATE*, int, unsigned int* caps, int* low, int* high, AUDX_SPEAKERMODE* mode,
                    int* num2d, int* num3d, int* total) {
  *caps = 0x1;
  *low = 1;
  *high = 2;
  *mode = AUDX_SPEAKERMODE_MONO;
  *num2d = 8;
  *num3d = 4;
  *total = 12;
  return AUDX_OK;
}
// Adds its bits to caps instead of replacing them, so the result shows whether capsEx2 ran first
// on the same variable. The range and mode differ from those of capsEx2 to show which callback had
// the last word.
AUDX_RESULT capsEx(AUDX_OUTPUT_STATE*, int, unsigned int* caps, int* low, int* high, AUDX_SPEAKERMODE* mode) {
  *caps |= 0x4 | 0x80;
  *low = 8000;
  *high = 48000;
  *mode = AUDX_SPEAKERMODE_5POINT1;
  return AUDX_OK;
}
// Sets bits that the other two never set, so a call made while the extended forms are present
// would show in caps.
AUDX_RESULT capsBasic(AUDX_OUTPUT_STATE*, int, unsigned int* caps) {
  *caps = 0xFFFF;
  return AUDX_OK;
}

TEST(AudxSystemSettings, ExtendedDriverCapsFillEveryValueAndKeepTheHardwareVoices) {
  System* handle = nullptr;
  SystemI* s = newSystem(&handle);
  // A reference to the live output's own description, so changing a callback here takes effect at
  // the next getDriverCaps.
  AUDX_OUTPUT_DESCRIPTION_EX& d = s->mOutput->mDescription;
  d.getdrivercapsex2 = capsEx2;
  d.getdrivercapsex = capsEx;
  d.getdrivercaps = capsBasic;
  unsigned int caps = 0;
  int low = 0, high = 0;
  AUDX_SPEAKERMODE mode = AUDX_SPEAKERMODE_RAW;
  ASSERT_EQ(s->getDriverCaps(0, &caps, &low, &high, &mode), AUDX_OK);
  // 0x1 from capsEx2 joined with 0x4 and 0x80 from capsEx gives 0x85. In the opposite order
  // capsEx2 would overwrite the rest and leave 0x1.
  EXPECT_EQ(caps, 0x85u);
  EXPECT_EQ(low, 8000);
  EXPECT_EQ(high, 48000);
  EXPECT_EQ(mode, AUDX_SPEAKERMODE_5POINT1);
  int hw[3] = {};
  // Only capsEx2 reports voices, so these numbers must have been kept from the getDriverCaps call
  // above.
  ASSERT_EQ(s->getHardwareChannels(&hw[0], &hw[1], &hw[2]), AUDX_OK);
  EXPECT_EQ(hw[0], 8);
  EXPECT_EQ(hw[1], 4);
  EXPECT_EQ(hw[2], 12);
  // Without the extended form the basic callback answers.
  d.getdrivercapsex2 = nullptr;
  d.getdrivercapsex = nullptr;
  ASSERT_EQ(s->getDriverCaps(0, &caps, &low, &high, &mode), AUDX_OK);
  EXPECT_EQ(caps, 0xFFFFu);
  // The basic callback fills caps alone. The variables still held 8000 and 5.1 from the earlier
  // call, so the getter itself must put its defaults, 0 and stereo, in the other outputs.
  EXPECT_EQ(low, 0);
  EXPECT_EQ(mode, AUDX_SPEAKERMODE_STEREO);
  d.getdrivercaps = nullptr;
  EXPECT_EQ(handle->release(), AUDX_OK);
}

TEST(AudxSystemSettings, ReverbSendsAreMadeOnlyWhenAskedFor) {
  System* handle = nullptr;
  SystemI* s = newSystem(&handle);
  ASSERT_EQ(s->init(0, 0, nullptr), AUDX_OK);
  EXPECT_EQ(s->setReverbProperties(nullptr, false), AUDX_ERR_INVALID_PARAM);
  AUDX_REVERB_PROPERTIES p = ReverbI::offPreset(0);
  p.Instance = 4;
  EXPECT_EQ(s->setReverbProperties(&p, false), AUDX_ERR_REVERB_INSTANCE);
  p.Instance = 1;
  ASSERT_EQ(s->setReverbProperties(&p, false), AUDX_OK);  // off: no unit
  EXPECT_EQ(s->mReverbGlobal.unit(1), nullptr);
  // Counted before the reverb is switched on, to show that one unit adds exactly one input.
  const int inputsBefore = s->mChannelGroupTarget->mNumInputs;
  p.Environment = 3;
  p.Room = 50;  // clamped to 0
  ASSERT_EQ(s->setReverbProperties(&p, false), AUDX_OK);
  ASSERT_NE(s->mReverbGlobal.unit(1), nullptr);
  // Connections are queued and not made at once; without this flush the input count could still be
  // the old one.
  s->flushDSPConnectionRequests();
  EXPECT_EQ(s->mChannelGroupTarget->mNumInputs, inputsBefore + 1);
  AUDX_REVERB_PROPERTIES back{};
  // Instance is an input here: it selects which reverb's properties are read back.
  back.Instance = 1;
  ASSERT_EQ(s->getReverbProperties(&back), AUDX_OK);
  EXPECT_EQ(back.Environment, 3);
  EXPECT_EQ(back.Room, 0);
  AUDX_REVERB_PROPERTIES forced = ReverbI::offPreset(0);
  // The same kind of off preset made no unit above with false; with true the unit is made all the
  // same.
  ASSERT_EQ(s->set3DReverbProperties(&forced, true), AUDX_OK);
  EXPECT_NE(s->mReverb3D.unit(0), nullptr);
  EXPECT_EQ(s->update(), AUDX_OK);  // the graph mixes with both sends
  EXPECT_EQ(handle->release(), AUDX_OK);
}

// The bytes that the file callbacks serve, borrowed from the running test. gOpen counts opens less
// closes, so a file left open shows as a value above 0.
std::vector<unsigned char>* gFile = nullptr;
int gOpen = 0;
// The name is ignored, so any name opens the same bytes. The handle is a read position on the
// heap, one for each open, so a sample and a stream can read independently; fileClose deletes it.
AUDX_RESULT fileOpen(const char*, int, unsigned int* size, void** handle, void** userdata) {
  *handle = new unsigned int(0);
  *userdata = nullptr;
  *size = static_cast<unsigned int>(gFile->size());
  ++gOpen;
  return AUDX_OK;
}
AUDX_RESULT fileClose(void* handle, void*) {
  delete static_cast<unsigned int*>(handle);
  --gOpen;
  return AUDX_OK;
}
AUDX_RESULT fileRead(void* handle, void* buffer, unsigned int size, unsigned int* got, void*) {
  unsigned int& pos = *static_cast<unsigned int*>(handle);
  // fileSeek accepts any position, so one past the end has to count as nothing left; the plain
  // unsigned subtraction would wrap to a huge size.
  unsigned int left = pos < gFile->size() ? static_cast<unsigned int>(gFile->size()) - pos : 0;
  unsigned int n = size < left ? size : left;
  std::memcpy(buffer, gFile->data() + pos, n);
  pos += n;
  *got = n;
  // A short read still delivers its bytes along with the end-of-file result: 512 asked with 100
  // left copies 100, sets got to 100 and returns AUDX_ERR_FILE_EOF. Asking for exactly 100 returns
  // AUDX_OK.
  return n < size ? AUDX_ERR_FILE_EOF : AUDX_OK;
}
AUDX_RESULT fileSeek(void* handle, unsigned int pos, void*) {
  *static_cast<unsigned int*>(handle) = pos;
  return AUDX_OK;
}

// The game's own calls: its four callbacks with a block size of 0, a sound
// opened by name through the handle, released, then the system released.
TEST(AudxSystemSettings, TheGamesOpenThroughTheHandle) {
  audxtest::RawTestSubSound a;
  a.channels = 1;
  for (int i = 0; i < 3000; ++i) a.samples.push_back(static_cast<int16_t>(i));
  std::vector<unsigned char> bytes = audxtest::RawTestFile({a});
  gFile = &bytes;
  System* handle = nullptr;
  SystemI* s = newSystem(&handle);
  unsigned int h = 0;
  // The served bytes are in the raw test format despite the .wav names, so its codec must be
  // registered before a sound is opened.
  ASSERT_EQ(s->mPluginFactory->registerCodec(audxtest::RawTestCodecDescription(), &h, 1), AUDX_OK);
  ASSERT_EQ(handle->setDSPBufferSize(1024, 10), AUDX_OK);
  ASSERT_EQ(handle->setSoftwareFormat(48000, AUDX_SOUND_FORMAT_PCMFLOAT, 0, 0, 1), AUDX_OK);
  ASSERT_EQ(handle->init(200, 0, nullptr), AUDX_OK);
  Sound* sound = nullptr;
  EXPECT_EQ(handle->createSound("sounds/click.wav", 0, nullptr, &sound), AUDX_ERR_FILE_NOTFOUND);  // no callbacks yet
  ASSERT_EQ(handle->setFileSystem(fileOpen, fileClose, fileRead, fileSeek, 0), AUDX_OK);
  ASSERT_EQ(handle->createSound("sounds/click.wav", AUDX_CREATESAMPLE, nullptr, &sound), AUDX_OK);
  unsigned int length = 0;
  EXPECT_EQ(sound->getLength(&length, AUDX_TIMEUNIT_PCM), AUDX_OK);
  EXPECT_EQ(length, 3000u);
  Sound* stream = nullptr;
  ASSERT_EQ(handle->createSound("sounds/music.wav", AUDX_CREATESTREAM, nullptr, &stream), AUDX_OK);
  // The sample was read in full and its file closed again, while a stream keeps its file open to
  // read on as it plays.
  EXPECT_EQ(gOpen, 1);  // the stream's file
  EXPECT_EQ(sound->release(), AUDX_OK);
  // A second release of the same handle must be answered with an error and not release anything
  // again.
  EXPECT_EQ(sound->release(), AUDX_ERR_INVALID_HANDLE);
  EXPECT_EQ(stream->release(), AUDX_OK);
  EXPECT_EQ(gOpen, 0);
  EXPECT_EQ(handle->release(), AUDX_OK);
  // bytes is local to this test, so the pointer is cleared once the system that could read through
  // it is gone.
  gFile = nullptr;
}

// The CPU figures while the mixer runs: none negative, the mixer's above 0,
// the total their sum; and the 3D reverbs counted by mode.
TEST(AudxSystemSettings, CPUFiguresAndThe3DReverbCounts) {
  System* handle = nullptr;
  SystemI* s = newSystem(&handle);
  // Replaces the non-real-time output, which mixes only inside update, with one whose mixer runs
  // on its own thread.
  ASSERT_EQ(s->setOutput(AUDX_OUTPUTTYPE_NOSOUND), AUDX_OK);
  ASSERT_EQ(handle->setDSPBufferSize(480, 4), AUDX_OK);
  ASSERT_EQ(handle->setSoftwareFormat(48000, AUDX_SOUND_FORMAT_PCMFLOAT, 0, 0, 1), AUDX_OK);
  ASSERT_EQ(handle->init(4, 0, nullptr), AUDX_OK);
  float dsp = -1, stream = -1, geometry = -1, update = -1, total = -1;
  // A block of 480 frames lasts 10 ms, about one sleep. The loop ends as soon as both figures are
  // above 0 and gives up after 40 turns, about 400 ms of sleeping.
  for (int i = 0; i < 40 && !(dsp > 0.0f && update > 0.0f); ++i) {
    ASSERT_EQ(handle->update(), AUDX_OK);
    AUDX_OS_Time_Sleep(10);
    ASSERT_EQ(handle->getCPUUsage(&dsp, &stream, &geometry, &update, &total), AUDX_OK);
  }
  EXPECT_GT(dsp, 0.0f);
  EXPECT_GT(update, 0.0f);
  EXPECT_GE(stream, 0.0f);
  EXPECT_EQ(geometry, 0.0f);  // no geometry: its thread never runs
  EXPECT_NEAR(total, dsp + stream + geometry + update, 1e-4f);
  // Four figures of at most 100 percent each.
  EXPECT_LE(total, 400.0f);
  EXPECT_EQ(handle->getCPUUsage(nullptr, nullptr, nullptr, nullptr, &total), AUDX_OK);  // each out optional

  EXPECT_EQ(s->count3DPhysicalReverbs(), 0);
  EXPECT_EQ(s->count3DVirtualReverbs(), 0);
  ReverbI hall, room, cave;
  ASSERT_EQ(hall.init(s, true, AUDX_REVERB_MODE_3D_VIRTUAL), AUDX_OK);
  ASSERT_EQ(room.init(s, true, AUDX_REVERB_MODE_3D), AUDX_OK);
  ASSERT_EQ(cave.init(s, true, AUDX_REVERB_MODE_3D_VIRTUAL), AUDX_OK);
  // The test links the reverbs into the system's list itself, as the counts cover only what is on
  // that list.
  for (ReverbI* r : {&hall, &room, &cave}) r->mNode.addBefore(&s->m3DReverbHead);
  EXPECT_EQ(s->count3DPhysicalReverbs(), 1);
  EXPECT_EQ(s->count3DVirtualReverbs(), 2);
  // hall lives on the stack, so its release must not free its memory. It leaves the list, and the
  // virtual count falls from 2 to 1. room and cave are still linked, so the system has to be
  // released while they are in scope.
  hall.release(false);
  EXPECT_EQ(s->count3DVirtualReverbs(), 1);
  EXPECT_EQ(handle->release(), AUDX_OK);
}

}  // namespace
