// The system's life (settings, init, close) and the device-less outputs: WAV
// headers byte for byte and a sine mixed sample for sample.
// Thread-checked: a case here starts a thread (see tw_test in cmake/Tarnwick.cmake).
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "audx_dspi.h"
#include "audx_globals.h"
#include "audx_memory.h"
#include "audx_output.h"
#include "audx_output_nosound.h"
#include "audx_pluginfactory.h"
#include "audx_systemi.h"

namespace {

using AUDX::SystemI;

// A file that cannot be opened yields an empty vector rather than an error, so callers assert the
// size before they index into the bytes.
std::vector<unsigned char> readFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::vector<unsigned char>((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}
// Reads four bytes lowest first, as WAV stores them: 24 04 00 00 gives 0x424, or 1060. The top
// byte is widened to unsigned before its shift, because a value of 0x80 or more would otherwise
// move into the sign bit of an int. Nothing checks the range, so at + 3 must lie inside b.
unsigned int u32(const std::vector<unsigned char>& b, size_t at) {
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<unsigned int>(b[at + 3]) << 24);
}
unsigned int u16(const std::vector<unsigned char>& b, size_t at) { return b[at] | (b[at + 1] << 8); }

// The process id keeps test programs running side by side from sharing a file. Within one process
// the same name gives the same path again, so each test removes what it wrote.
std::string tempPath(const char* name) {
  return (std::filesystem::temp_directory_path() / (std::string("audx_") + std::to_string(getpid()) + "_" + name))
      .string();
}

// A system made through the C entry point, closed at the end.
struct ApiSystem {
  AUDX::System* handle = nullptr;
  SystemI* s = nullptr;
  ApiSystem() {
    EXPECT_EQ(AUDX_System_Create(&handle), AUDX_OK);
    SystemI::validate(handle, &s);
  }
  // The order matters: the close comes while the object is whole, and the list node, which lies
  // inside the object, is unlinked before its storage goes. The destructor is called by hand
  // because the memory goes back through the library's allocator and not through delete. A test
  // may already have closed the system, so closeEx has to accept a second call.
  ~ApiSystem() {
    s->closeEx(false);
    s->mSystemNode.removeNode();
    s->~SystemI();
    AUDX_Memory_Free(s);
  }
};

// Each row gives the inputs and the fields that follow from them: 6 channels of 32 bits make
// frames of 24 bytes, and at 48000 frames a second that is 1152000 bytes. Only the six-channel
// float row expects the extensible tag 0xFFFE with 22 extra bytes; six channels of PCM16 keep tag
// 1.
TEST(AudxWavHeader, FieldsByFormat) {
  struct Case {
    AUDX_SOUND_FORMAT format;
    int channels, rate, bits;
    unsigned int tag, perSecond, align, ext, valid;
  };
  const Case cases[] = {
      {AUDX_SOUND_FORMAT_PCM16, 2, 44100, 16, 1, 176400, 4, 0, 0},
      {AUDX_SOUND_FORMAT_PCMFLOAT, 6, 48000, 32, 0xFFFE, 1152000, 24, 22, 32},
      {AUDX_SOUND_FORMAT_PCMFLOAT, 2, 48000, 32, 3, 384000, 8, 0, 0},
      {AUDX_SOUND_FORMAT_PCM16, 6, 48000, 16, 1, 576000, 12, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.channels);
    std::vector<unsigned char> h(AUDX::kWavHeaderBytes);
    AUDX::makeWavHeader(h.data(), c.format, c.channels, c.rate, c.bits, 1000);
    EXPECT_EQ(std::string(h.begin(), h.begin() + 4), "RIFF");
    // The RIFF size leaves out its own first 8 bytes: 68 header bytes plus 1000 of data, less 8,
    // is 1060.
    EXPECT_EQ(u32(h, 4), 1060u);
    EXPECT_EQ(std::string(h.begin() + 8, h.begin() + 16), "WAVEfmt ");
    EXPECT_EQ(u32(h, 16), 40u);
    EXPECT_EQ(u16(h, 20), c.tag);
    EXPECT_EQ(u16(h, 22), static_cast<unsigned int>(c.channels));
    EXPECT_EQ(u32(h, 24), static_cast<unsigned int>(c.rate));
    EXPECT_EQ(u32(h, 28), c.perSecond);
    EXPECT_EQ(u16(h, 32), c.align);
    EXPECT_EQ(u16(h, 34), static_cast<unsigned int>(c.bits));
    EXPECT_EQ(u16(h, 36), c.ext);
    EXPECT_EQ(u16(h, 38), c.valid);
    EXPECT_EQ(u32(h, 40), 0u);
    const unsigned char guid[16] = {3, 0, 0, 0, 0, 0, 0x10, 0, 0x80, 0, 0, 0xAA, 0, 0x38, 0x9B, 0x71};
    // The 16 bytes at 44 must match for the extensible tag and must differ for the others. The
    // format chunk is 40 bytes long in either case, so "data" stands at 60 and the samples start
    // at 68.
    EXPECT_EQ(std::memcmp(h.data() + 44, guid, 16) == 0, c.tag == 0xFFFE);
    EXPECT_EQ(std::string(h.begin() + 60, h.begin() + 64), "data");
    EXPECT_EQ(u32(h, 64), 1000u);
  }
}

TEST(AudxWavHeader, ThePolledPositionDoesNotWrapWithTheProduct) {
  // 48 kHz x 89,500 ms passes 2^32: a 32-bit product would jump back.
  EXPECT_EQ(AUDX::clockPosition(48000, 89500), 4296000u);
  // The two times lie on either side of the limit: 48000 x 89400 is 4291200000, just below 2^32,
  // while 48000 x 89500 is above it. A wrapped product would give 1032 for the later time, less
  // than 4291200 for the earlier one.
  EXPECT_GT(AUDX::clockPosition(48000, 89500), AUDX::clockPosition(48000, 89400));
  // The three blocks last about 23.2, 10.7 and 5.3 ms. Each expected sleep, read as milliseconds,
  // is under half its block, which lets a polling loop look more than once in a block.
  EXPECT_EQ(AUDX::OutputPolled::sleepPeriod(1024, 44100), 10);
  EXPECT_EQ(AUDX::OutputPolled::sleepPeriod(512, 48000), 3);
  EXPECT_EQ(AUDX::OutputPolled::sleepPeriod(256, 48000), 1);
}

TEST(AudxSystem, SettingsAreCheckedAndFixedByInit) {
  ApiSystem sys;
  SystemI* s = sys.s;
  EXPECT_EQ(s->setSoftwareFormat(7999, AUDX_SOUND_FORMAT_PCM16, 0, 0, 1), AUDX_ERR_INVALID_PARAM);
  EXPECT_EQ(s->setSoftwareFormat(48000, AUDX_SOUND_FORMAT_PCM16, 3, 0, 1), AUDX_ERR_TOOMANYCHANNELS);
  EXPECT_EQ(s->setDSPBufferSize(1024, 1), AUDX_ERR_INVALID_PARAM);
  ASSERT_EQ(s->setDSPBufferSize(1024, 10), AUDX_OK);
  // The stored size covers all the blocks, 1024 x 10, while the getter reports the length of one
  // block and the count apart.
  EXPECT_EQ(s->mDSPBufferSize, 10240u);
  unsigned int length = 0;
  int count = 0;
  s->getDSPBufferSize(&length, &count);
  EXPECT_EQ(length, 1024u);
  EXPECT_EQ(count, 10);

  ASSERT_EQ(s->setSpeakerMode(AUDX_SPEAKERMODE_QUAD), AUDX_OK);
  // The speakers are expected by rising angle and not by id, so position 0 holds speaker 1 at 45
  // degrees and speaker 0 comes last at 315.
  const int order[] = {1, 5, 4, 0};
  const int angle[] = {45, 135, 225, 315};
  for (int i = 0; i < 4; ++i) {
    ASSERT_NE(s->sortedSpeaker(i), nullptr);
    EXPECT_EQ(s->sortedSpeaker(i)->id, order[i]);
    EXPECT_EQ(s->sortedSpeaker(i)->angle, angle[i]);
  }
  EXPECT_EQ(SystemI::speakerAngle(1, 0), 90);
  // The point (0, 0) has no direction; it must still give a defined angle, 0.
  EXPECT_EQ(SystemI::speakerAngle(0, 0), 0);
  // Stereo is set first, so the raw mode read back below can only come from the channel count
  // given to setSoftwareFormat.
  ASSERT_EQ(s->setSpeakerMode(AUDX_SPEAKERMODE_STEREO), AUDX_OK);
  ASSERT_EQ(s->setSoftwareFormat(48000, AUDX_SOUND_FORMAT_PCMFLOAT, 2, 0, 1), AUDX_OK);
  AUDX_SPEAKERMODE mode;
  sys.handle->getSpeakerMode(&mode);
  EXPECT_EQ(mode, AUDX_SPEAKERMODE_RAW) << "an output channel count means raw";

  EXPECT_EQ(s->setOutput(77), AUDX_ERR_PLUGIN_MISSING);
  ASSERT_EQ(s->setOutput(AUDX::AUDX_OUTPUTTYPE_NOSOUND_NRT), AUDX_OK);
  // A refused channel count must leave the system uninitialised, or the init on the next line
  // would answer AUDX_ERR_INITIALIZED.
  EXPECT_EQ(s->init(4096, 0, nullptr), AUDX_ERR_INVALID_PARAM);
  ASSERT_EQ(s->init(0, 0, nullptr), AUDX_OK);
  EXPECT_EQ(s->numChannels(), 0);
  EXPECT_EQ(s->init(0, 0, nullptr), AUDX_ERR_INITIALIZED);
  EXPECT_EQ(s->setDSPBufferSize(512, 4), AUDX_ERR_INITIALIZED);
  EXPECT_EQ(s->setSoftwareFormat(44100, AUDX_SOUND_FORMAT_PCM16, 0, 0, 1), AUDX_ERR_INITIALIZED);
  // The refused call above asked for 44100, so this shows that it failed before it changed
  // anything.
  EXPECT_EQ(s->mOutputRate, 48000);
  AUDX::DSPI* head = nullptr;
  ASSERT_EQ(s->getDSPHead(&head), AUDX_OK);
  EXPECT_EQ(head->treeLevel(), 0);
  EXPECT_EQ(s->update(), AUDX_OK);
}

TEST(AudxSystem, PluginsAreRegisteredInTheirFixedOrder) {
  ApiSystem sys;
  // The factory is in place once an output is chosen, without init; other tests rely on this to
  // register a codec before they start the system.
  ASSERT_EQ(sys.s->setOutput(AUDX::AUDX_OUTPUTTYPE_NOSOUND), AUDX_OK);
  AUDX::PluginFactory* f = sys.s->mPluginFactory;
  int outputs = 0, codecs = 0, dsps = 0;
  f->getNumOutputs(&outputs);
  f->getNumCodecs(&codecs);
  f->getNumDSPs(&dsps);
  EXPECT_EQ(outputs, 5);
  EXPECT_EQ(codecs, 16);
  EXPECT_EQ(dsps, 18);
  // Types are compared by position, through index, handle and description, so a plugin added in
  // the middle shifts each one after it.
  const int outputTypes[] = {15, 3, 5, 2, 4};
  for (int i = 0; i < outputs; ++i) {
    unsigned int h;
    AUDX::AUDX_OUTPUT_DESCRIPTION_EX* d;
    f->getOutputHandle(i, &h);
    f->getOutput(h, &d);
    EXPECT_EQ(d->type, outputTypes[i]) << i;
  }
  const int soundTypes[] = {1000, 8, 20, 14, 2, 7, 12, 17, 21, 10, 11, 6, 13, 15, 16, 19};
  for (int i = 0; i < codecs; ++i) {
    unsigned int h;
    AUDX::AUDX_CODEC_DESCRIPTION_EX* d;
    f->getCodecHandle(i, &h);
    f->getCodec(h, &d);
    EXPECT_EQ(d->type, soundTypes[i]) << i;
  }
  const int effectTypes[] = {2, 3, 4, 19, 5, 6, 20, 7, 21, 8, 9, 10, 11, 12, 13, 16, 17, 18};
  // The loop below indexes effectTypes up to dsps, so a count other than its 18 entries has to
  // stop the test here.
  ASSERT_EQ(dsps, 18);
  for (int i = 0; i < dsps; ++i) {
    unsigned int h;
    AUDX::AUDX_DSP_DESCRIPTION_EX* d;
    f->getDSPHandle(i, &h);
    f->getDSP(h, &d);
    EXPECT_EQ(d->type, effectTypes[i]) << d->name;
    EXPECT_NE(d->read, nullptr) << d->name;
  }
  EXPECT_NE(sys.s->mCodecHandleWAV, 0xFFFFFFFFu);
}

// Sine at 1 kHz in both channels, amplitude 0.5, phase from the frames made.
struct Sine {
  // Counts frames over all calls, which keeps the phase unbroken from block to block and tells a
  // test how many frames were mixed.
  unsigned int frame = 0;
  // A callback without captures, so it finds its Sine through the unit's userdata. It ignores the
  // input and writes interleaved samples; frame advances once for each frame and not for each
  // channel, which gives every channel the same value.
  static AUDX_RESULT read(AUDX::AUDX_DSP_STATE* st, float*, float* out, unsigned int length, int, int outch) {
    Sine* s = static_cast<Sine*>(static_cast<AUDX::DSPI*>(st->instance)->description().userdata);
    for (unsigned int f = 0; f < length; ++f, ++s->frame)
      for (int c = 0; c < outch; ++c) out[f * outch + c] = value(s->frame);
    return AUDX_OK;
  }
  // Depends on n alone, so a test can work out any expected sample afterwards. One cycle takes 48
  // frames, and frame 12 is the peak, 0.5.
  static float value(unsigned int n) {
    return 0.5f * static_cast<float>(std::sin(2.0 * 3.14159265358979 * 1000.0 * n / 48000.0));
  }
};

// No channel plays this unit, so it is made active and joined to the target group's input
// directly. The unit keeps only a pointer to sine, so the caller must release the unit before the
// Sine goes out of scope.
AUDX::DSPI* addSine(SystemI* s, Sine* sine) {
  AUDX::AUDX_DSP_DESCRIPTION_EX d{};
  std::strcpy(d.name, "test sine");
  d.channels = 2;
  d.read = Sine::read;
  d.userdata = sine;
  AUDX::DSPI* u = nullptr;
  EXPECT_EQ(s->createDSP(&d, &u), AUDX_OK);
  u->setActive(true);
  EXPECT_EQ(s->mChannelGroupTarget->addInput(u, nullptr), AUDX_OK);
  return u;
}

TEST(AudxSystem, TheGamesCallsMixASineIntoTheWavWriterSampleForSample) {
  const std::string path = tempPath("sine.wav");
  {
    ApiSystem sys;
    SystemI* s = sys.s;
    ASSERT_EQ(sys.handle->setDSPBufferSize(960, 10), AUDX_OK);
    ASSERT_EQ(sys.handle->setSoftwareFormat(48000, AUDX_SOUND_FORMAT_PCM16, 0, 0, 1), AUDX_OK);
    ASSERT_EQ(sys.handle->setOutput(AUDX::AUDX_OUTPUTTYPE_WAVWRITER_NRT), AUDX_OK);
    ASSERT_EQ(sys.handle->init(200, 0, const_cast<char*>(path.c_str())), AUDX_OK);
    EXPECT_EQ(s->numChannels(), 200);
    Sine sine;
    AUDX::DSPI* unit = addSine(s, &sine);
    // Each update on this output mixes one block, so 50 updates of 960 frames make 48000 frames,
    // exactly one second. No thread sets the pace, and the result is the same on each run.
    for (int i = 0; i < 50; ++i) ASSERT_EQ(sys.handle->update(), AUDX_OK);
    EXPECT_EQ(s->mDSPClock.load(), 48000u);
    unit->release(true);
  }
  std::vector<unsigned char> wav = readFile(path);
  // The block above has ended, so the system is closed and the file finished. It holds the 68-byte
  // header and 4 bytes for each 16-bit stereo frame.
  ASSERT_EQ(wav.size(), 68u + 48000u * 4u);
  EXPECT_EQ(u32(wav, 64), 192000u);
  EXPECT_EQ(u32(wav, 4), 192060u);
  int mismatches = 0;
  for (unsigned int n = 0; n < 48000; ++n) {
    // Repeats the expected conversion: scale by 32768, drop the fraction towards zero, then clamp,
    // as 32768 itself does not fit in 16 bits. The peak of 0.5 becomes 16384.
    float v = std::clamp(std::trunc(Sine::value(n) * 32768.0f), -32768.0f, 32767.0f);
    int16_t want = static_cast<int16_t>(v);
    for (int c = 0; c < 2; ++c) {
      int16_t got = static_cast<int16_t>(u16(wav, 68 + n * 4 + c * 2));
      // Every mismatch is counted but only the first four are printed, so a wrong mix does not
      // flood the log.
      if (got != want && ++mismatches < 5) ADD_FAILURE() << "frame " << n << ": " << got << " != " << want;
    }
  }
  EXPECT_EQ(mismatches, 0);
  std::remove(path.c_str());
}

TEST(AudxSystem, TheGamesOwnCallsOnTheNonRealTimeOutputs) {
  for (int type : {AUDX::AUDX_OUTPUTTYPE_NOSOUND_NRT, AUDX::AUDX_OUTPUTTYPE_WAVWRITER_NRT}) {
    SCOPED_TRACE(type);
    const std::string path = tempPath("game.wav");
    ApiSystem sys;
    ASSERT_EQ(sys.handle->setDSPBufferSize(1024, 10), AUDX_OK);
    ASSERT_EQ(sys.handle->setSoftwareFormat(48000, AUDX_SOUND_FORMAT_PCMFLOAT, 0, 0, 1), AUDX_OK);
    ASSERT_EQ(sys.handle->setOutput(type), AUDX_OK);
    ASSERT_EQ(sys.handle->init(200, 0, const_cast<char*>(path.c_str())), AUDX_OK);
    Sine sine;
    AUDX::DSPI* unit = addSine(sys.s, &sine);
    for (int i = 0; i < 3; ++i) ASSERT_EQ(sys.handle->update(), AUDX_OK);
    EXPECT_EQ(sine.frame, 3u * 1024u);
    unit->release(true);
    // Closed by hand because the file is read while sys is still in scope; its destructor then
    // closes the system again.
    sys.s->closeEx(false);
    if (type == AUDX::AUDX_OUTPUTTYPE_WAVWRITER_NRT) {
      std::vector<unsigned char> wav = readFile(path);
      ASSERT_EQ(wav.size(), 68u + 3u * 1024u * 8u);
      EXPECT_EQ(u16(wav, 20), 3u) << "float stereo";
      float v;
      // Takes the first channel of frame 5, at 68 + 8 * 5 = 108. Float output is written without
      // scaling, so the value must match exactly.
      std::memcpy(&v, wav.data() + 68 + 8 * 5, 4);
      EXPECT_EQ(v, Sine::value(5));
    }
    std::remove(path.c_str());
  }
}

TEST(AudxSystem, EightBitSilenceIsWrittenUnsignedAndTheDefaultNameIsUsed) {
  const std::filesystem::path dir = tempPath("cwd");
  std::filesystem::create_directories(dir);
  const std::filesystem::path before = std::filesystem::current_path();
  // With no name given to init the writer uses a relative default, so the test moves into a
  // directory of its own to find the file and remove it.
  std::filesystem::current_path(dir);
  {
    ApiSystem sys;
    ASSERT_EQ(sys.s->setDSPBufferSize(256, 4), AUDX_OK);
    ASSERT_EQ(sys.s->setSoftwareFormat(22050, AUDX_SOUND_FORMAT_PCM8, 0, 0, 1), AUDX_OK);
    ASSERT_EQ(sys.s->setOutput(AUDX::AUDX_OUTPUTTYPE_WAVWRITER_NRT), AUDX_OK);
    ASSERT_EQ(sys.s->init(0, 0, nullptr), AUDX_OK);
    sys.s->update();
  }
  std::vector<unsigned char> wav = readFile((dir / "audxoutput.wav").string());
  // Goes back before the assertions, so that a failing one does not leave later tests in this
  // directory.
  std::filesystem::current_path(before);
  ASSERT_EQ(wav.size(), 68u + 256u * 2u);
  EXPECT_EQ(u16(wav, 34), 8u);
  // Eight-bit WAV samples are unsigned, so silence is the midpoint 0x80; zero bytes would be full
  // negative level.
  for (size_t i = 68; i < wav.size(); ++i) ASSERT_EQ(wav[i], 0x80) << i;
  std::filesystem::remove_all(dir);
}

TEST(AudxSystem, AWavPathThatCannotBeWrittenFailsInitAndLeavesTheSystemReusable) {
  ApiSystem sys;
  char bad[] = "/nonexistent-dir/out.wav";
  ASSERT_EQ(sys.s->setOutput(AUDX::AUDX_OUTPUTTYPE_WAVWRITER), AUDX_OK);
  EXPECT_EQ(sys.s->init(0, 0, bad), AUDX_ERR_FILE_NOTFOUND);
  EXPECT_FALSE(sys.s->initialised());
  // A failed init also drops the output and the factory, which is why an output is chosen again
  // before each further init.
  EXPECT_EQ(sys.s->mOutput, nullptr);
  EXPECT_EQ(sys.s->mPluginFactory, nullptr);
  ASSERT_EQ(sys.s->setOutput(AUDX::AUDX_OUTPUTTYPE_WAVWRITER_NRT), AUDX_OK);
  EXPECT_EQ(sys.s->init(0, 0, bad), AUDX_ERR_FILE_NOTFOUND) << "the non-real-time writer opens at start";
  ASSERT_EQ(sys.s->setOutput(AUDX::AUDX_OUTPUTTYPE_NOSOUND), AUDX_OK);
  EXPECT_EQ(sys.s->init(16, 0, nullptr), AUDX_OK);
}

}  // namespace
