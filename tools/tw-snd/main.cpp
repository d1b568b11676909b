// tw-snd: drives the sound library without the game. "tone" plays a sine
// from a unit of its own through a system on the chosen output and reports
// the format, the DSP buffer, the latency and the system's CPU figures; "graph"
// mixes a small graph of units into the non-real-time WAV writer.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "../tool_help.h"
#include "cmd_files.h"
#include "audx.h"
#include "audx_dspconnectioni.h"
#include "audx_dspi.h"
#include "audx_output.h"
#include "audx_output_sdl.h"
#include "audx_systemi.h"
#include "play.h"

namespace {

// main prints this on stdout for a help request and on stderr for an unknown command, and tone and
// graph add it to their argument errors, so keep it in step with the options parseTone accepts.
const char kUsage[] =
    "usage: tw-snd tone [--freq F] [--seconds S] [--rate R] --output sdl|nosound|wav:FILE|nrt-wav:FILE\n"
    "       tw-snd graph FILE\n"
    "       tw-snd play tone|FILE [--loop] [--volume V] [--pan P] [--pitch X] [--freq F] [--pos X Y Z]\n"
    "                             [--seconds S] [--dls COLLECTION] --output OUT\n"
    "       tw-snd script FILE [--output OUT]\n"
    "       tw-snd info FILE\n"
    "       tw-snd decode FILE OUT.wav\n"
    "       tw-snd fx TYPE [NAME=VALUE ...] IN.wav OUT.wav\n"
    "tone   plays a sine of F Hz (default 440) for S seconds (default 2) at amplitude 0.5 in both\n"
    "       channels, mixed at R Hz (default 48000) with the game's DSP buffer (1024 x 10), and\n"
    "       prints the format, the DSP buffer, the latency and the system's CPU figures (mixer,\n"
    "       streams, geometry, update and their total).\n"
    "       sdl: the audio device (SDL_AUDIODRIVER chooses the driver); nosound: mixed in real\n"
    "       time and discarded; wav:FILE: written in real time; nrt-wav:FILE: written as fast\n"
    "       as it mixes.\n"
    "play   plays a tone (a 0.5 sine of F Hz, default 440, on a channel) or a sound file for S\n"
    "       seconds (default 2) with the channel's volume, pan, pitch factor and 3D position\n"
    "       (listener at the origin facing +z); OUT as for tone, or nrt-nosound. A MIDI file\n"
    "       plays through the DLS collection COLLECTION.\n"
    "script runs FILE: lines 'MS COMMAND ...' in time order ('#' starts a comment). Commands:\n"
    "       play NAME tone F | play NAME FILE, stop NAME, volume NAME V, pan NAME P, pitch NAME HZ,\n"
    "       pause NAME 0|1, priority NAME P, group NAME GROUP, pos NAME X Y Z, listener X Y Z,\n"
    "       groupvolume GROUP V, grouppause GROUP 0|1, groupmute GROUP 0|1, end. The system is\n"
    "       updated every 10 ms; OUT defaults to nrt-nosound, where runs repeat exactly.\n"
    "graph  mixes one second of a small graph (440 Hz and 660 Hz sines at volumes 0.5 and\n"
    "       0.25 into a submix, the submix pulled by two outputs) into the WAV file FILE.\n"
    "info   opens FILE and prints its reader, format, length, loop, sync points and tags.\n"
    "decode opens FILE as a decoded sample of its exact length and writes its PCM unchanged (its\n"
    "       own rate, channels and format; 8-bit samples stored unsigned as WAV holds them) to\n"
    "       OUT.wav.\n"
    "fx     runs IN.wav through one effect at the file's rate and channels and writes 32-bit\n"
    "       float OUT.wav. TYPE: oscillator lowpass itlowpass lowpasssimple highpass echo delay\n"
    "       flange tremolo distortion normalize parameq pitchshift chorus reverb itecho\n"
    "       compressor sfxreverb. NAME is a parameter's name (case and spaces ignored, e.g.\n"
    "       \"Cutoff freq\" or cutofffreq); values are clamped to the parameter's range.\n";

// A sine of its own: phase counted in frames, so every run writes the same samples.
struct SineUnit {
  double freq;
  float amplitude;
  int rate;
  // Carries over from one read call to the next, so a block starts at the phase where the last one
  // ended.
  unsigned long long frame;
  static AUDX_RESULT read(AUDX::AUDX_DSP_STATE* state, float*, float* out, unsigned int length, int, int outch) {
    // The callback gets no pointer to its sine directly: it goes from the state to the unit and
    // from there to the userdata that makeSine stored.
    SineUnit* s = static_cast<SineUnit*>(static_cast<AUDX::DSPI*>(state->instance)->description().userdata);
    for (unsigned int f = 0; f < length; ++f, ++s->frame) {
      // The phase is worked out in double from the frame count, so no rounding error builds up
      // over a long run. At 12000 Hz and a rate of 48000, frame 1 is a quarter turn and gives the
      // full amplitude.
      const float v = s->amplitude *
                      static_cast<float>(std::sin(2.0 * 3.14159265358979323846 * s->freq * s->frame / s->rate));
      // Samples are interleaved and each channel gets the same value: with two channels, frame 3
      // fills out[6] and out[7].
      for (int c = 0; c < outch; ++c) out[f * outch + c] = v;
    }
    return AUDX_OK;
  }
};

// Returns null when the unit cannot be created. The unit holds a pointer to `sine`, which must
// therefore outlive it; tone and graph keep theirs as locals and release the units before they
// return.
AUDX::DSPI* makeSine(AUDX::SystemI* sys, SineUnit* sine) {
  // The braces zero every field, so the callbacks not set below stay null.
  AUDX::AUDX_DSP_DESCRIPTION_EX d{};
  std::strcpy(d.name, "tw-snd sine");
  d.version = 0x10100;
  d.channels = 2;
  d.read = SineUnit::read;
  d.userdata = sine;
  AUDX::DSPI* unit = nullptr;
  if (sys->createDSP(&d, &unit) != AUDX_OK) return nullptr;
  unit->setActive(true);
  return unit;
}

const char* formatName(AUDX_SOUND_FORMAT f) {
  static const char* kNames[] = {"none", "PCM8", "PCM16", "PCM24", "PCM32", "float"};
  // The range test comes before the lookup, so a value outside the six names prints as "?".
  return f >= 0 && f <= 5 ? kNames[f] : "?";
}

struct Args {
  double freq = 440.0;
  double seconds = 2.0;
  int rate = 48000;
  // Stays empty until --output is given, which is how parseTone notices that it is missing.
  std::string output;
};

// Starts at 2, past the program and the command name. Each option here takes a value, so one that
// stands last is refused, and an option given twice keeps its later value.
bool parseTone(int argc, char** argv, Args* a) {
  for (int i = 2; i < argc; ++i) {
    std::string k = argv[i];
    if (i + 1 >= argc) return false;
    std::string v = argv[++i];
    char* end = nullptr;
    if (k == "--freq") {
      a->freq = std::strtod(v.c_str(), &end);
      // A nonzero *end means text was left over, as in "440x". An empty value converts to 0 and
      // fails the range test, and the negated comparison also refuses NaN, which a plain `<= 0.0`
      // would let through.
      if (*end || !(a->freq > 0.0) || a->freq > 24000.0) return false;
    } else if (k == "--seconds") {
      a->seconds = std::strtod(v.c_str(), &end);
      if (*end || !(a->seconds > 0.0) || a->seconds > 3600.0) return false;
    } else if (k == "--rate") {
      a->rate = static_cast<int>(std::strtol(v.c_str(), &end, 10));
      if (*end || a->rate < 8000 || a->rate > 192000) return false;
    } else if (k == "--output") {
      a->output = v;
    } else {
      return false;
    }
  }
  return !a->output.empty();
}

// Gives two views of one system: the public handle, used for settings, init and update, and the
// SystemI behind it, whose fields such as mDSPClock the commands read directly.
AUDX::SystemI* createSystem(AUDX::System** handle) {
  AUDX::SystemI* sys = nullptr;
  if (AUDX_System_Create(handle) != AUDX_OK || AUDX::SystemI::validate(*handle, &sys) != AUDX_OK) return nullptr;
  return sys;
}

// Returns 2 for a bad command line, 1 when the system or the sine cannot be set up, and 0 after a
// full run.
int tone(int argc, char** argv) {
  Args a;
  if (!parseTone(argc, argv, &a)) {
    std::fprintf(stderr, "tw-snd tone: bad arguments\n%s", kUsage);
    return 2;
  }
  twsnd::Output out;
  // parseOutput is shared with play and script and also knows nrt-nosound, which this command does
  // not offer.
  if (!twsnd::parseOutput(a.output, &out) || out.type == AUDX::AUDX_OUTPUTTYPE_NOSOUND_NRT) {
    std::fprintf(stderr, "tw-snd tone: unknown output '%s'\n%s", a.output.c_str(), kUsage);
    return 2;
  }
  const int type = out.type;
  const std::string& file = out.file;
  AUDX::System* handle = nullptr;
  AUDX::SystemI* sys = createSystem(&handle);
  if (!sys) return 1;
  // The buffer, the format and the output type are set before init, so that init starts with them.
  handle->setDSPBufferSize(1024, 10);
  handle->setSoftwareFormat(a.rate, AUDX_SOUND_FORMAT_PCM16, 0, 0, 1);
  handle->setOutput(type);
  AUDX_RESULT r = handle->init(32, 0, file.empty() ? nullptr : const_cast<char*>(file.c_str()));
  if (r != AUDX_OK) {
    std::fprintf(stderr, "tw-snd tone: init failed (%s)\n", twsnd::resultText(r).c_str());
    return 1;
  }
  // Takes the rate from the system after init instead of a.rate, so the pitch is right for the
  // rate actually in use.
  SineUnit sine{a.freq, 0.5f, sys->mOutputRate, 0};
  AUDX::DSPI* unit = makeSine(sys, &sine);
  // The unit feeds the target directly, without a channel, so no channel volume, pan or frequency
  // acts on it.
  if (!unit || sys->mChannelGroupTarget->addInput(unit, nullptr) != AUDX_OK) return 1;
  unsigned int block = 0;
  int count = 0;
  handle->getDSPBufferSize(&block, &count);
  // The device output reports the size of its own ring. For the others the latency is the whole
  // DSP buffer: 1024 x 10 is 10240 frames, or 213.3 ms at 48000 Hz.
  const unsigned int ring = type == AUDX::AUDX_OUTPUTTYPE_DEVICE ? AUDX::OutputSDL::ringFrames() : block * count;
  std::printf("format: %d Hz, %d channels, %s\n", sys->mOutputRate, sys->mOutputChannels,
              formatName(sys->mSoftwareFormat));
  std::printf("dsp buffer: %u frames x %d blocks\n", block, count);
  std::printf("latency: %u frames (%.1f ms)\n", ring, 1000.0 * ring / sys->mOutputRate);
  // Adding 0.5 before the cast rounds to the nearest frame, so a product of 13229.9999 gives 13230
  // and not 13229.
  const unsigned long long frames = static_cast<unsigned long long>(a.seconds * sys->mOutputRate + 0.5);
  // Without real time the run is measured in mixed frames, not by a clock on the wall. mDSPClock
  // is tested between updates, so the run ends with the first update that reaches or passes
  // `frames`.
  if (type == AUDX::AUDX_OUTPUTTYPE_WAVWRITER_NRT) {
    const auto t0 = std::chrono::steady_clock::now();
    while (sys->mDSPClock < frames) handle->update();
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    // Compares the time taken with the length of the audio made: 0.04 s spent on 96000 frames at
    // 48000 Hz, which is 2 s of sound, prints 2.00%.
    std::printf("mixer cpu: %.2f%% of real time\n", 100.0 * wall / (static_cast<double>(sys->mDSPClock.load()) / sys->mOutputRate));
  } else {
    // The steady clock is not moved by changes to the system time. The run is timed by it and not
    // by mDSPClock, so the frames printed at the end need not equal seconds times rate.
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(a.seconds);
    while (std::chrono::steady_clock::now() < until) {
      handle->update();
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (type == AUDX::AUDX_OUTPUTTYPE_DEVICE) std::printf("underruns: %u\n", AUDX::OutputSDL::underruns());
  }
  // The figures are read while the system is still open, before the release and close below.
  float dsp = 0.0f, stream = 0.0f, geometry = 0.0f, update = 0.0f, total = 0.0f;
  handle->getCPUUsage(&dsp, &stream, &geometry, &update, &total);
  std::printf("cpu: dsp %.2f%%, stream %.2f%%, geometry %.2f%%, update %.2f%%, total %.2f%%\n", dsp, stream,
              geometry, update, total);
  std::printf("mixed: %llu frames\n", sys->mDSPClock.load());
  // The unit has to go before the function returns, because its callback reads the local `sine`.
  unit->release(true);
  sys->closeEx(false);
  return 0;
}

int graph(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "tw-snd graph: one FILE\n%s", kUsage);
    return 2;
  }
  AUDX::System* handle = nullptr;
  AUDX::SystemI* sys = createSystem(&handle);
  if (!sys) return 1;
  handle->setDSPBufferSize(1024, 10);
  handle->setSoftwareFormat(48000, AUDX_SOUND_FORMAT_PCM16, 0, 0, 1);
  handle->setOutput(AUDX::AUDX_OUTPUTTYPE_WAVWRITER_NRT);
  AUDX_RESULT r = handle->init(0, 0, argv[2]);
  if (r != AUDX_OK) {
    std::fprintf(stderr, "tw-snd graph: cannot write '%s' (%s)\n", argv[2], twsnd::resultText(r).c_str());
    return 1;
  }
  // Both sines run at full amplitude; the levels are set on the connections further down. The rate
  // matches the one asked for above.
  SineUnit low{440.0, 1.0f, 48000, 0}, high{660.0, 1.0f, 48000, 0};
  AUDX::DSPI* a = makeSine(sys, &low);
  AUDX::DSPI* b = makeSine(sys, &high);
  // Only the name is filled in. With no read callback these units make no samples of their own and
  // serve to join their inputs; one description does for all three.
  AUDX::AUDX_DSP_DESCRIPTION_EX mixer{};
  std::strcpy(mixer.name, "tw-snd submix");
  AUDX::DSPI* submix = nullptr;
  AUDX::DSPI* left = nullptr;
  AUDX::DSPI* right = nullptr;
  sys->createDSP(&mixer, &submix);
  sys->createDSP(&mixer, &left);
  sys->createDSP(&mixer, &right);
  AUDX::DSPConnectionI* ca = nullptr;
  AUDX::DSPConnectionI* cb = nullptr;
  AUDX::DSPConnectionI* cl = nullptr;
  AUDX::DSPConnectionI* cr = nullptr;
  for (AUDX::DSPI* u : {submix, left, right}) u->setActive(true);
  submix->addInput(a, &ca);
  submix->addInput(b, &cb);
  // left and right both pull submix. A sine's frame counter moves on with each read call, so the
  // pitches hold only if submix is mixed once per block and that result is shared.
  left->addInput(submix, &cl);
  right->addInput(submix, &cr);
  sys->mChannelGroupTarget->addInput(left, nullptr);
  sys->mChannelGroupTarget->addInput(right, nullptr);
  // Comes after the last addInput and before the first use of ca, cb, cl and cr. Keep it between
  // the two when adding a connection.
  sys->flushDSPConnectionRequests();
  // Traced to the target, 440 Hz arrives as 0.5 x 0.5 by each of two paths, 0.5 in all, and 660 Hz
  // as 0.25 x 0.5 twice, 0.25 in all. The sum peaks at no more than 0.75, below full scale.
  ca->setUnity();
  ca->setMix(0.5f);
  cb->setUnity();
  cb->setMix(0.25f);
  // Each path at half volume: the two pulls of the submix add up to it once.
  cl->setUnity();
  cl->setMix(0.5f);
  cr->setUnity();
  cr->setMix(0.5f);
  while (sys->mDSPClock < 48000) handle->update();
  std::printf("graph: target <- {left, right} <- submix <- {440 Hz x 0.5, 660 Hz x 0.25}\n");
  std::printf("wrote %llu frames to %s\n", sys->mDSPClock.load(), argv[2]);
  // Releases from the outputs back to the sources, while the locals `low` and `high` that the
  // sines read still exist.
  for (AUDX::DSPI* u : {left, right, submix, a, b}) u->release(true);
  sys->closeEx(false);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // Checked before the commands, so a request for help does not start one.
  if (twToolAsksForHelp(argc, argv)) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  // Each command gets the whole argument list and finds its own arguments from argv[2] on. The
  // argc test keeps strcmp away from a missing argv[1].
  if (argc >= 2 && !std::strcmp(argv[1], "tone")) return tone(argc, argv);
  if (argc >= 2 && !std::strcmp(argv[1], "graph")) return graph(argc, argv);
  if (argc >= 2 && !std::strcmp(argv[1], "play")) return twsnd::play(argc, argv);
  if (argc >= 2 && !std::strcmp(argv[1], "script")) return twsnd::script(argc, argv);
  if (argc >= 2 && !std::strcmp(argv[1], "info")) return twSndInfo(argc, argv);
  if (argc >= 2 && !std::strcmp(argv[1], "decode")) return twSndDecode(argc, argv);
  if (argc >= 2 && !std::strcmp(argv[1], "fx")) return twSndFx(argc, argv);
  std::fputs(kUsage, stderr);
  return 2;
}
