// The device output over SDL2's audio: the library initialises and quits
// SDL's audio subsystem itself, opens the default device (SDL_AUDIODRIVER
// picks the driver) and plays a ring whose only writer is the mixer thread
// and whose only reader is SDL's callback. The system's update asks SDL
// whether the device still plays; a lost one is closed and the default
// device opened again, at most twice a second, until one opens. The mixer
// refills the ring to its fill at each wake (starting grown on a machine
// already busy as the device opens); after an underrun, or a wake
// that finds the ring nearly dry, it keeps about 200 ms queued, twice as
// much after each more, up to 800 ms, and after each two minutes of play
// with neither on a machine no longer busy half as much, down to the ring
// it started with (OutputFill). The system's streams keep twice the most
// decoded ahead.
#include "audx_output_sdl.h"

#include <SDL.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "audx_globals.h"
#include "audx_memory.h"
#include "audx_os.h"
#include "audx_outputfill.h"
#include "audx_pluginfactory.h"
#include "audx_systemi.h"
#include "audx_thread.h"

namespace AUDX {

namespace {

// The fewest frames a device callback asks for: each callback's frames stand
// between a sound's start and its being heard.
constexpr int kMinDeviceFrames = 256;
// Milliseconds between two tries to open a device again after a loss.
constexpr Uint32 kReopenMs = 500;
// What the mixer keeps queued after its first underrun (a fifth of a
// second) and at most (four fifths: a mixer at ordinary priority on a
// machine at a load of 30 to 40 was seen held off the processor for over a
// third of a second), as fractions of a second's frames, and the seconds of
// play without one after which it keeps half as much: a machine busy enough
// to stall the mixer once does so again within a minute or two.
constexpr unsigned int kFirstGrowthPer5Seconds = 1;
constexpr unsigned int kMostQueuedPer5Seconds = 4;
constexpr unsigned int kQuietSeconds = 120;
// Milliseconds between two looks at the machine's load average.
constexpr Uint32 kLoadCheckMs = 2000;

// Threads running for each processor of the machine (its one-minute load
// average over its processors; 0 when unknown).
double loadPerProcessor() {
  double load = 0.0;
  const long processors = sysconf(_SC_NPROCESSORS_ONLN);
  return getloadavg(&load, 1) == 1 && processors > 0 ? load / static_cast<double>(processors) : 0.0;
}

struct DeviceData {
  SDL_AudioDeviceID device;
  bool audioInitialised;
  unsigned char* ring;
  // Frames the ring holds (the most it is kept filled to), and frames the
  // mixer keeps it filled to now (its policy's, the mixer's alone; the copy
  // for other threads): all whole blocks.
  unsigned int ringLength;
  alignas(OutputFill) unsigned char fillMemory[sizeof(OutputFill)];
  OutputFill* fill;
  std::atomic<unsigned int> fillFrames;
  unsigned int blockLength;
  unsigned int frameBytes;
  unsigned int deviceFrames;
  // Frames taken by the device and written by the mixer since the start
  // (the ring's place is a count modulo its length): their difference is
  // what is queued, so an empty ring differs from a full one.
  std::atomic<unsigned long long> readPos;
  std::atomic<unsigned long long> writePos;
  // Underruns of this output (the callback's count).
  std::atomic<unsigned int> underruns;
  // The machine runs as many threads as it has processors (the system's
  // update looks each kLoadCheckMs; SDL ticks of the last look).
  std::atomic<bool> busy;
  Uint32 lastLoadCheck;
  Thread* mixer;
  alignas(Thread) unsigned char mixerMemory[sizeof(Thread)];
  // What the device was opened with, asked again after a loss.
  SDL_AudioSpec want;
  // Between start and stop: the device is meant to play.
  bool started;
  // The device was lost and is not open; the last try to open one (SDL ticks).
  bool lost;
  Uint32 lastReopen;
};

// The one live device output.
std::atomic<Output*> gOutput{nullptr};
std::atomic<unsigned int> gUnderruns{0};
std::atomic<unsigned long long> gPlayedFrames{0};
std::atomic<int> gPlayedRate{0};
std::atomic<unsigned int> gDeviceLosses{0};
std::atomic<unsigned int> gDeviceReturns{0};
std::atomic<unsigned int> gBufferGrowths{0};

// SDL's stream role for a session category (null: the role stays).
const char* streamRoleOf(int category) {
  switch (category) {
    case 1:
    case 2: return "Game";
    case 3: return "Music";
    case 4: return "Communication";
    default: return nullptr;
  }
}

DeviceData* deviceDataOf(AUDX_OUTPUT_STATE* s) { return static_cast<DeviceData*>(s->plugindata); }

// Undoes whatever init reached: device closed, subsystem quit, global cleared.
void closeDevice(DeviceData* d) {
  if (d->device) SDL_CloseAudioDevice(d->device);
  d->device = 0;
  if (d->audioInitialised) SDL_QuitSubSystem(SDL_INIT_AUDIO);
  d->audioInitialised = false;
  if (d->ring) AUDX_Memory_Free(d->ring);
  d->ring = nullptr;
}

// Copies `frames` frames from the ring at frame count `from` into `to`,
// across the ring's end.
void copyOut(const DeviceData* d, unsigned long long from, unsigned int frames, Uint8* to) {
  const unsigned int at = static_cast<unsigned int>(from % d->ringLength);
  const unsigned int first = frames < d->ringLength - at ? frames : d->ringLength - at;
  std::memcpy(to, d->ring + static_cast<size_t>(at) * d->frameBytes, static_cast<size_t>(first) * d->frameBytes);
  if (frames > first)
    std::memcpy(to + static_cast<size_t>(first) * d->frameBytes, d->ring,
                static_cast<size_t>(frames - first) * d->frameBytes);
}

// Plays what the mixer has queued; when it has not kept up, the rest of the
// request is silence (never a lap of old frames), and the ring is empty, so
// what the mixer writes next is played next.
void SDLCALL deviceCallback(void* userdata, Uint8* stream, int len) {
  DeviceData* d = static_cast<DeviceData*>(userdata);
  const unsigned int frames = static_cast<unsigned int>(len) / d->frameBytes;
  const unsigned long long read = d->readPos.load(std::memory_order_relaxed);
  const unsigned long long queued = d->writePos.load(std::memory_order_acquire) - read;
  const unsigned int take = queued < frames ? static_cast<unsigned int>(queued) : frames;
  if (take < frames) {
    gUnderruns.fetch_add(1, std::memory_order_relaxed);
    d->underruns.fetch_add(1, std::memory_order_relaxed);
    std::memset(stream + static_cast<size_t>(take) * d->frameBytes, 0,
                static_cast<size_t>(frames - take) * d->frameBytes);
  }
  copyOut(d, read, take, stream);
  d->readPos.store(read + take, std::memory_order_release);
  gPlayedFrames.fetch_add(frames, std::memory_order_relaxed);
  d->mixer->wakeupThread();
}

// The fill the mixer keeps (mixer thread), its growths counted for the host.
unsigned int nextFill(DeviceData* d, unsigned long long read, unsigned long long write) {
  OutputFill* f = d->fill;
  const unsigned int growths = f->growths();
  const unsigned int fill = f->next(read, write - read, d->underruns.load(std::memory_order_relaxed),
                                    d->busy.load(std::memory_order_relaxed));
  gBufferGrowths.fetch_add(f->growths() - growths, std::memory_order_relaxed);
  d->fillFrames.store(fill, std::memory_order_relaxed);
  return fill;
}

AUDX_RESULT updateMixer(void* userdata) {
  Output* o = static_cast<Output*>(userdata);
  DeviceData* d = deviceDataOf(&o->mState);
  const unsigned long long read = d->readPos.load(std::memory_order_acquire);
  unsigned long long write = d->writePos.load(std::memory_order_relaxed);
  const unsigned int fill = nextFill(d, read, write);
  o->mSystem->mMixerTimeStamp.stampIn();
  while (write - read + d->blockLength <= fill) {
    if (o->mix(d->ring + static_cast<size_t>(write % d->ringLength) * d->frameBytes, d->blockLength) != AUDX_OK) break;
    write += d->blockLength;
    d->writePos.store(write, std::memory_order_release);
  }
  o->mSystem->mMixerTimeStamp.stampOut(95);
  return AUDX_OK;
}

AUDX_RESULT deviceNumDrivers(AUDX_OUTPUT_STATE*, int* count) {
  if (!count) return AUDX_ERR_INVALID_PARAM;
  *count = 1;
  return AUDX_OK;
}

AUDX_RESULT driverName(AUDX_OUTPUT_STATE*, int, char* name, int namelen) {
  if (name && namelen > 0) {
    std::strncpy(name, "SDL audio output", static_cast<size_t>(namelen));
    name[namelen - 1] = '\0';
  }
  return AUDX_OK;
}

AUDX_RESULT deviceInit(AUDX_OUTPUT_STATE* s, int, unsigned int, int* rate, int channels, AUDX_SOUND_FORMAT* format,
                       int blocklength, int numblocks, void* driverdata) {
  Output* expected = nullptr;
  if (!gOutput.compare_exchange_strong(expected, s->output)) return AUDX_ERR_OUTPUT_INIT;
  DeviceData* d = deviceDataOf(s);
  new (&d->readPos) std::atomic<unsigned long long>(0);
  new (&d->writePos) std::atomic<unsigned long long>(0);  // the fill once made: that much silence queued
  new (&d->underruns) std::atomic<unsigned int>(0);
  new (&d->fillFrames) std::atomic<unsigned int>(0);
  new (&d->busy) std::atomic<bool>(false);
  d->started = d->lost = false;
  d->lastReopen = 0;
  if (driverdata) {
    const AUDX_DEVICE_DRIVERDATA* dd = static_cast<const AUDX_DEVICE_DRIVERDATA*>(driverdata);
    // Read by SDL when it opens the device.
    if (const char* role = streamRoleOf(dd->sessionCategory)) SDL_SetHint(SDL_HINT_AUDIO_DEVICE_STREAM_ROLE, role);
    if (dd->otherAudioPlaying) *dd->otherAudioPlaying = 0;
  }
  auto fail = [d]() {
    closeDevice(d);
    gOutput.store(nullptr);
    return AUDX_ERR_OUTPUT_INIT;
  };
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return fail();
  d->audioInitialised = true;
  SDL_AudioSpec want{}, have{};
  want.freq = *rate;
  want.format = AUDIO_S16SYS;
  want.channels = static_cast<Uint8>(channels);
  // At least 256 frames a callback (about 11 ms at the game's 24,000 Hz):
  // few enough wakes on a desktop's sound server, short enough to answer a
  // tap quickly.
  want.samples = static_cast<Uint16>(blocklength >= kMinDeviceFrames && blocklength <= 32768 ? blocklength
                                                                                             : kMinDeviceFrames);
  want.callback = deviceCallback;
  want.userdata = d;
  d->want = want;
  d->device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (!d->device) return fail();
  *format = AUDX_SOUND_FORMAT_PCM16;
  d->deviceFrames = have.samples;
  unsigned int block = static_cast<unsigned int>(blocklength);
  unsigned int ring = block * static_cast<unsigned int>(numblocks);
  // A ring the device drains whole in one callback could be refilled only
  // once it ran dry: it holds the device's buffer and one block more, in
  // whole blocks.
  const unsigned int needed = have.samples + block;
  if (ring < needed) {
    int blocks = static_cast<int>((needed + block - 1) / block);
    if (s->output->mSystem->setDSPBufferSize(block, blocks) != AUDX_OK) return fail();
    ring = block * static_cast<unsigned int>(blocks);
  }
  // Room for the most the mixer keeps queued after underruns.
  auto blocksOf = [&](unsigned int fifths) {
    return (static_cast<unsigned int>(have.freq) * fifths / 5 + block - 1) / block * block;
  };
  const unsigned int first = blocksOf(kFirstGrowthPer5Seconds), most = blocksOf(kMostQueuedPer5Seconds);
  d->ringLength = most > ring ? most : ring;
  d->fill = new (d->fillMemory)
      OutputFill(ring, first, d->ringLength, block, static_cast<unsigned int>(have.freq), kQuietSeconds);
  // A machine already running more threads than it has processors (the
  // load average) holds an ordinary-priority mixer off the processor soon,
  // the longer the more threads: the fill starts grown rather than after
  // the first gap.
  const double load = loadPerProcessor();
  d->fill->startFor(load);
  gBufferGrowths.fetch_add(d->fill->growths(), std::memory_order_relaxed);
  d->busy.store(load >= 1.0);
  d->lastLoadCheck = SDL_GetTicks();
  d->fillFrames.store(d->fill->fill());
  d->blockLength = block;
  d->frameBytes = 2u * static_cast<unsigned int>(channels);
  d->ring = static_cast<unsigned char*>(AUDX_Memory_Calloc(static_cast<size_t>(d->ringLength) * d->frameBytes));
  d->writePos.store(ring);
  if (!d->ring) {
    fail();
    return AUDX_ERR_MEMORY;
  }
  d->mixer = new (d->mixerMemory) Thread();
  s->output->mSystem->mOutputMostQueuedMs = static_cast<unsigned int>(
      static_cast<unsigned long long>(d->ringLength) * 1000 / static_cast<unsigned int>(have.freq));
  gPlayedFrames.store(0);
  gPlayedRate.store(have.freq);
  return AUDX_OK;
}

AUDX_RESULT deviceStart(AUDX_OUTPUT_STATE* s) {
  DeviceData* d = deviceDataOf(s);
  AUDX_RESULT r = d->mixer->initThread("AUDX mixer thread", updateMixer, s->output, AUDX_THREAD_PRIORITY_HIGH,
                                       nullptr, 0, true, 0, s->output->mSystem);
  if (r != AUDX_OK) return r;
  d->started = true;
  if (d->device) SDL_PauseAudioDevice(d->device, 0);
  return AUDX_OK;
}

AUDX_RESULT deviceStop(AUDX_OUTPUT_STATE* s) {
  DeviceData* d = deviceDataOf(s);
  d->started = false;
  if (d->device) SDL_PauseAudioDevice(d->device, 1);
  return d->mixer ? d->mixer->closeThread() : AUDX_OK;
}

// Run by the system's update: a device SDL reports stopped while the output
// plays was lost (unplugged, or its server went away). It is closed, and the
// default device is opened again with the same format; the ring and its
// positions stay, so the mixer goes on where it was once the new device's
// callback drains it. The mixer thread sleeps meanwhile: no callback wakes it.
AUDX_RESULT deviceUpdate(AUDX_OUTPUT_STATE* s) {
  DeviceData* d = deviceDataOf(s);
  if (!d->started) return AUDX_OK;
  if (SDL_GetTicks() - d->lastLoadCheck >= kLoadCheckMs) {
    d->lastLoadCheck = SDL_GetTicks();
    d->busy.store(loadPerProcessor() >= 1.0, std::memory_order_relaxed);
  }
  if (!d->lost) {
    if (SDL_GetAudioDeviceStatus(d->device) != SDL_AUDIO_STOPPED) return AUDX_OK;
    SDL_CloseAudioDevice(d->device);
    d->device = 0;
    d->lost = true;
    d->lastReopen = SDL_GetTicks();
    gDeviceLosses.fetch_add(1);
    return AUDX_OK;
  }
  const Uint32 now = SDL_GetTicks();
  if (now - d->lastReopen < kReopenMs) return AUDX_OK;
  d->lastReopen = now;
  SDL_AudioSpec have{};
  const SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &d->want, &have, 0);
  if (!device) return AUDX_OK;
  d->device = device;
  d->deviceFrames = have.samples;
  d->lost = false;
  gDeviceReturns.fetch_add(1);
  SDL_PauseAudioDevice(device, 0);
  return AUDX_OK;
}

AUDX_RESULT deviceClose(AUDX_OUTPUT_STATE* s) {
  DeviceData* d = deviceDataOf(s);
  if (d->mixer) {
    d->mixer->closeThread();
    d->mixer->~Thread();
    d->mixer = nullptr;
  }
  closeDevice(d);
  s->output->mSystem->mOutputMostQueuedMs = 0;
  Output* self = s->output;
  if (gOutput.compare_exchange_strong(self, nullptr)) gPlayedRate.store(0);
  return AUDX_OK;
}

AUDX_RESULT deviceHandle(AUDX_OUTPUT_STATE* s, void** handle) {
  if (handle) *handle = reinterpret_cast<void*>(static_cast<uintptr_t>(deviceDataOf(s)->device));
  return AUDX_OK;
}

}  // namespace

AUDX_OUTPUT_DESCRIPTION_EX* OutputSDL::getDescriptionEx() {
  static AUDX_OUTPUT_DESCRIPTION_EX d = [] {
    AUDX_OUTPUT_DESCRIPTION_EX x{};
    x.name = "AUDX SDL Audio Output";
    x.version = 0x10200;
    x.type = AUDX_OUTPUTTYPE_DEVICE;
    x.size = sizeof(DeviceData);
    x.getnumdrivers = deviceNumDrivers;
    x.getdrivername = driverName;
    x.init = deviceInit;
    x.close = deviceClose;
    x.start = deviceStart;
    x.stop = deviceStop;
    x.update = deviceUpdate;
    x.gethandle = deviceHandle;
    return x;
  }();
  return &d;
}

unsigned int OutputSDL::underruns() { return gUnderruns.load(); }

unsigned int OutputSDL::ringFrames() {
  Output* o = gOutput.load();
  return o ? deviceDataOf(&o->mState)->fillFrames.load() : 0;
}

unsigned int OutputSDL::deviceFrames() {
  Output* o = gOutput.load();
  return o ? deviceDataOf(&o->mState)->deviceFrames : 0;
}

unsigned long long OutputSDL::playedFrames() { return gPlayedRate.load() ? gPlayedFrames.load() : 0; }

int OutputSDL::playedRate() { return gPlayedRate.load(); }

unsigned int OutputSDL::deviceLosses() { return gDeviceLosses.load(); }

unsigned int OutputSDL::deviceReturns() { return gDeviceReturns.load(); }

unsigned int OutputSDL::bufferGrowths() { return gBufferGrowths.load(); }

}  // namespace AUDX

AUDX_RESULT AUDX_OS_Output_Register(AUDX::PluginFactory* factory) {
  if (!factory) return AUDX_ERR_INVALID_PARAM;
  return factory->registerOutput(AUDX::OutputSDL::getDescriptionEx(), nullptr);
}
