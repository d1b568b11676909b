// The sound-library driver: set-up of the library, output driver choice,
// handle groups with their fades, listeners and the foreground.
#include "snd_audx/sndDriver_AUDX.h"

#include <strings.h>

#include <cstring>

#include "audx_output_sdl.h"
#include "audx_output.h"
#include "audx_soundi.h"
#include "math/Mat4x4f.h"
#include "platform/log/logServer.h"
#include "snd/sndModule.h"
#include "snd_audx/sndHandle_AUDX.h"
#include "snd_audx/sndSound_AUDX.h"
#include "snd_audx/snd_AUDX.h"

// Runs the sound library for the engine: it picks the output driver with the best capability
// score, opens the output, and keeps the handle groups and listeners on top of the library's own
// objects. _initialize sets the output type, file callbacks, driver and buffer size before the
// library's init, and a failure once the system exists ends in _terminate. Each frame _execute
// updates the library, logs changes in the device's counters and steps the group fades while
// m_groupFading is set. Without a system, groups and listeners can no longer be created or placed,
// though their records remain.
HX_CLASS_IMPL_EX(snd::Driver_AUDX, "Driver_AUDX", &snd::s_typeInfo, &snd::Driver::s_typeInfo, HX_ALLOC, 0) {
  REG_FLAGS(0x04);
}

namespace snd {

namespace {

const char* speakerModeName(int mode) {
  static const char* const names[] = {"Raw", "Mono", "Stereo", "Quad", "Surround", "5.1", "7.1", "Prologic"};
  return mode >= 0 && mode < 8 ? names[mode] : "Unknown";
}

// One capability of an output driver: its bit, what it adds to the score when set, and the label
// for the report, padded so that the values line up.
struct CapBit {
  unsigned int bit;
  int score;
  const char* label;
};
// Bit 0x2 (emulated hardware) counts only without bit 0x1.
const CapBit kCaps[] = {
    {0x0001, 5, "Hardware:                "}, {0x0004, 1, "Multichannel:            "},
    {0x0008, 1, "PCM8 Output:             "}, {0x0010, 2, "PCM16 Output:            "},
    {0x0020, 3, "PCM24 Output:            "}, {0x0040, 4, "PCM32 Output:            "},
    {0x0080, 1, "PCM Float Output:        "}, {0x0100, 1, "EAX 2 Reverb:            "},
    {0x0200, 2, "EAX 3 Reverb:            "}, {0x0400, 3, "EAX 4 Reverb:            "},
    {0x1000, 1, "I3DL2 Reverb:            "}, {0x2000, 1, "Limited Reverb:          "},
};

// The translation, forward and up of a row-major matrix, divided by its
// element 15 when that is not exactly 1.
void matrixFrame(const Mat4x4f& m, AUDX::AUDX_VECTOR& position, AUDX::AUDX_VECTOR* forward, AUDX::AUDX_VECTOR* up) {
  position = {m.m[12], m.m[13], m.m[14]};
  // A zero in element 15 counts as 1, so the axes are never divided by zero. The position is taken
  // as it stands.
  const float w = m.m[15] != 1.0f && m.m[15] != 0.0f ? m.m[15] : 1.0f;
  if (forward) *forward = {m.m[8] / w, m.m[9] / w, m.m[10] / w};
  if (up) *up = {m.m[4] / w, m.m[5] / w, m.m[6] / w};
}

}  // namespace

int Driver_AUDX::s_outputType = AUDX::AUDX_OUTPUTTYPE_AUTODETECT;
const char* Driver_AUDX::s_outputFile = nullptr;

Driver_AUDX::Driver_AUDX() : Driver("AUDX_Core"), m_groups(0, 16) { m_groups.initialize(); }

Driver_AUDX::~Driver_AUDX() {
  // _terminate does nothing to a system already released, so it may have run before. It leaves the
  // listeners alone, which is why they are deleted here.
  _terminate();
  for (_Listener*& l : m_listeners) {
    delete l;
    l = nullptr;
  }
}

// Adds up the scores of the bits that are set. Caps 0x15 (bits 0x1, 0x4 and 0x10) give 5 + 1 + 2 =
// 8; with 0x2 in place of 0x1, caps 0x16 give 1 + 2 + 2 = 5. Both hardware bits together count 5,
// not 7.
int Driver_AUDX::s_scoreCaps(unsigned int caps) {
  int score = 0;
  for (const CapBit& c : kCaps)
    if (caps & c.bit) score += c.score;
  if ((caps & 0x2) && !(caps & 0x1)) score += 2;
  return score;
}

int Driver_AUDX::_getBestDriverId() {
  int count = 0, best = -1, bestScore = -1;
  m_system->getNumDrivers(&count);
  for (int i = 0; i < count; ++i) {
    // Starts at 0 for each driver, so no bits carry over from the one before.
    unsigned int caps = 0;
    AUDX_SPEAKERMODE mode = AUDX_SPEAKERMODE_STEREO;
    m_system->getDriverCaps(i, &caps, nullptr, nullptr, &mode);
    const int score = s_scoreCaps(caps);
    // The comparison is strict, so the lowest id wins a tie. As bestScore starts at -1, a driver
    // that scores 0 is still chosen over none; -1 comes back only when there are no drivers.
    if (score > bestScore) best = i, bestScore = score;
  }
  return best;
}

// Makes the driver current and fits the library to it, stopping at the first call that fails.
// m_driverId is written last, so it changes only when the whole selection went through; the
// capabilities and speaker mode may already be the new driver's by then.
bool Driver_AUDX::_selectDriverId(int id) {
  if (!ReportError_AUDX(m_system->setDriver(id), "AUDX::System", "setDriver")) return false;
  if (!ReportError_AUDX(m_system->getDriverCaps(id, &m_driverCaps, nullptr, nullptr, &m_speakerMode), "AUDX::System",
                        "getDriverCaps"))
    return false;
  // Takes both the hardware and the multichannel bit; emulated hardware does not count.
  m_hardwareAcceleration = (m_driverCaps & 0x1) && (m_driverCaps & 0x4);
  char name[512] = {};
  if (!ReportError_AUDX(m_system->getDriverInfo(id, name, sizeof name), "AUDX::System", "getDriverInfo")) return false;
  if (!ReportError_AUDX(m_system->setSpeakerMode(m_speakerMode), "AUDX::System", "setSpeakerMode")) return false;
  // Emulated hardware gets ten blocks of 1,024 frames. _initialize tests the same bit and leaves
  // this larger buffer in place, so the two conditions must stay in step.
  if ((m_driverCaps & 0x2) &&
      !ReportError_AUDX(m_system->setDSPBufferSize(1024, 10), "AUDX::System", "setDSPBufferSize"))
    return false;
  // The name is matched with regard to case and anywhere in the string. Such a driver is mixed at
  // 48,000 Hz in floating point.
  if (std::strstr(name, "SigmaTel") &&
      !ReportError_AUDX(m_system->setSoftwareFormat(48000, AUDX_SOUND_FORMAT_PCMFLOAT, 0, 0, 1), "AUDX::System",
                        "setSoftwareFormat"))
    return false;
  m_driverId = id;
  return true;
}

void Driver_AUDX::_reportDriverCaps(int id) {
  char name[512] = {};
  unsigned int caps = 0;
  AUDX_SPEAKERMODE mode = AUDX_SPEAKERMODE_STEREO;
  if (!ReportError_AUDX(m_system->getDriverInfo(id, name, sizeof name), "AUDX::System", "getDriverName") ||
      !ReportError_AUDX(m_system->getDriverCaps(id, &caps, nullptr, nullptr, &mode), "AUDX::System", "getDriverCaps"))
    return;
  TW_LOG_INFO("^WDriver: [^G%s^^]^^\f", name);
  // The early return above comes before this push, so each push still meets its pop.
  logServer::s_logPush();
  for (const CapBit& c : kCaps) {
    const char* value = caps & c.bit ? "^GSupported^^" : "^RUnsupported^^";
    // The same rule as in s_scoreCaps: bit 0x2 matters only while 0x1 is clear.
    if (c.bit == 0x1 && !(caps & 0x1) && (caps & 0x2)) value = "^YEmulated^^";
    TW_LOG_INFO("%s%s\f", c.label, value);
  }
  TW_LOG_INFO("Speaker Mode:            ^G%s^^\f", speakerModeName(mode));
  logServer::s_logPop();
}

// Only informs: the results of the queries are not tested, so a failed one does not stop the
// start. The values begin as stereo and zero channels.
void Driver_AUDX::_reportSystem() {
  AUDX_SPEAKERMODE mode = AUDX_SPEAKERMODE_STEREO;
  int hw2d = 0, hw3d = 0, total = 0;
  ReportError_AUDX(m_system->getSpeakerMode(&mode), "AUDX::System", "getSpeakerMode");
  ReportError_AUDX(m_system->getHardwareChannels(&hw2d, &hw3d, &total), "AUDX::System", "getHardwareChannels");
  TW_LOG_INFO("^WSound System Information:^^\f");
  logServer::s_logPush();
  TW_LOG_INFO("Memory Managment:        ^GHalvexEngine^^\f");
  TW_LOG_INFO("AUDX Channel Count:      ^G%d^^\f", kChannels);
  TW_LOG_INFO("2D Hardware Channels:    ^G%d^^\f", hw2d);
  TW_LOG_INFO("3D Hardware Channels:    ^G%d^^\f", hw3d);
  TW_LOG_INFO("Total Hardware Channels: ^G%d^^\f", total);
  TW_LOG_INFO("Speaker Mode:            ^G%s^^\f", speakerModeName(mode));
  logServer::s_logPop();
}

bool Driver_AUDX::_initialize() {
  // The memory callbacks go in before the system is created, so that its own allocations already
  // pass through them. If either call fails, there is no system to tear down yet and a plain
  // return is enough.
  if (!ReportError_AUDX(AUDX_Memory_Initialize(nullptr, 0, s_allocCb, s_reallocCb, s_freeCb, 0xFFFFFFFFu), "AUDX",
                        "Memory_Initialize") ||
      !ReportError_AUDX(AUDX_System_Create(&m_system), "AUDX", "System_Create"))
    return false;
  // A failed start leaves no half-made system behind: its threads and
  // memory go with it.
  auto fail = [this]() {
    _terminate();
    return false;
  };
  AUDX_Debug_SetLevel(0);
  unsigned int version = 0;
  m_system->getVersion(&version);
  // The parts are printed in hexadecimal, one byte each for the last two: 0x00010203 reads 1.2.3.
  TW_LOG_INFO("^WAUDX Version:^^ ^G%x.%x.%x^^\f", version >> 16, (version >> 8) & 0xFF,
                              version & 0xFF);
  // From here on each way out, failed or not, has to pop the log once; the failing ones do so
  // before fail().
  logServer::s_logPush();
  if (!ReportError_AUDX(m_system->setOutput(s_outputType), "AUDX::System", "setOutput")) {
    logServer::s_logPop();
    return fail();
  }
  if (!ReportError_AUDX(m_system->setFileSystem(s_fsOpenCb, s_fsCloseCb, s_fsReadCb, s_fsSeekCb, 0), "AUDX::System",
                        "setFileSystem")) {
    logServer::s_logPop();
    return fail();
  }
  if (!_selectDriverId(_getBestDriverId())) {
    TW_LOG_ERROR("Valid sound driver not found. Sound will be disabled.\f");
    logServer::s_logPop();
    return fail();
  }
  _reportDriverCaps(m_driverId);
  unsigned char otherAudio = 0;
  // Carries the address of otherAudio, which is read back after the first init below.
  AUDX::AUDX_DEVICE_DRIVERDATA data{1, false, &otherAudio};
  const bool device = s_outputType == AUDX::AUDX_OUTPUTTYPE_AUTODETECT || s_outputType == AUDX::AUDX_OUTPUTTYPE_DEVICE;
  // Other outputs get the file name instead, null when none was set.
  void* driverData = device ? static_cast<void*>(&data) : const_cast<char*>(s_outputFile);
  // The device is fed from a ring the mixer keeps full: a sound started by a
  // tap is heard after what the ring holds and one device callback. Four
  // blocks of 256 frames (43 ms at the mixer's 24,000 Hz) beside the output's
  // 256-frame callbacks put a click about 53 ms after its tap and leave
  // 32 ms of sound queued after each callback for the mixer to refill before
  // the device runs dry; the library's default 4,096 frames lag 170 ms.
  if (device && !(m_driverCaps & 0x2) &&
      !ReportError_AUDX(m_system->setDSPBufferSize(256, 4), "AUDX::System", "setDSPBufferSize")) {
    logServer::s_logPop();
    return fail();
  }
  // A device opened on a busy machine starts with its buffering grown: the
  // first update says so.
  m_bufferGrowths = AUDX::OutputSDL::bufferGrowths();
  AUDX_RESULT r = m_system->init(kChannels, 0, driverData);
  // Kept for the whole run: setActive decides by it what to pause.
  m_otherAudioPlaying = otherAudio != 0;
  ReportError_AUDX(r, "AUDX::System", "init");
  // The output could not make its buffer in the driver's speaker mode, so stereo is tried once.
  // The device gets no driver data this time, and m_otherAudioPlaying keeps the answer of the
  // first try.
  if (r == AUDX_ERR_OUTPUT_CREATEBUFFER) {
    m_speakerMode = AUDX_SPEAKERMODE_STEREO;
    ReportError_AUDX(m_system->setSpeakerMode(m_speakerMode), "AUDX::System", "setSpeakerMode");
    r = m_system->init(kChannels, 0, device ? nullptr : driverData);
    ReportError_AUDX(r, "AUDX::System", "init");
  }
  // r holds the result of the last init tried, so a stereo retry that worked goes on as a normal
  // start.
  if (r != AUDX_OK ||
      !ReportError_AUDX(m_system->set3DSettings(1.0f, 1.0f, 1.0f), "AUDX::System", "set3DSettings")) {
    logServer::s_logPop();
    return fail();
  }
  _reportSystem();
  // Taken after init, unlike the buffer growths: losses and returns counted while the device
  // opened are not logged by the first frame.
  m_deviceLosses = AUDX::OutputSDL::deviceLosses();
  m_deviceReturns = AUDX::OutputSDL::deviceReturns();
  logServer::s_logPop();
  return true;
}

bool Driver_AUDX::_terminate() {
  if (m_system) {
    // The member is cleared before the release, so calls that test m_system already find no system
    // while it closes.
    AUDX::System* system = m_system;
    m_system = nullptr;
    // The groups' records point at channel groups the system owns.
    for (int i = 0; i < m_groups.getSize(); ++i)
      if (_HandleGroup* g = m_groups.get(i)) g->channelGroup = nullptr;
    ReportError_AUDX(system->release(), "AUDX::System", "release");
  }
  return true;
}

bool Driver_AUDX::_execute(float seconds) {
  // When the update fails, the frame ends here and its seconds are not made up: a running fade
  // simply takes that much longer.
  if (!m_system || !ReportError_AUDX(m_system->update(), "AUDX::System", "update")) return false;
  // The update opens a lost device again: one line when it goes, one when
  // it is back.
  if (m_deviceLosses != AUDX::OutputSDL::deviceLosses()) {
    m_deviceLosses = AUDX::OutputSDL::deviceLosses();
    TW_LOG_WARNING("The sound device was ^Ylost^^: the sound resumes when a device returns.\f");
  }
  if (m_deviceReturns != AUDX::OutputSDL::deviceReturns()) {
    m_deviceReturns = AUDX::OutputSDL::deviceReturns();
    TW_LOG_WARNING("The sound device ^Greturned^^: the sound plays again.\f");
  }
  // A gap, a mixer that nearly let the device run dry, or a busy machine as
  // the device opened grows the device's buffering for a while: one line
  // each time, with what it buffers now and the times it ran dry so far.
  if (m_bufferGrowths != AUDX::OutputSDL::bufferGrowths()) {
    m_bufferGrowths = AUDX::OutputSDL::bufferGrowths();
    // Turns frames into milliseconds, rounded down: 1,024 frames at 24,000 Hz print as 42. A rate
    // of zero prints 0 instead of dividing by it.
    const int rate = AUDX::OutputSDL::playedRate();
    TW_LOG_WARNING("the machine is ^Ybusy^^: the sound device buffers %u ms (up to 800 ms) until it is quiet; it "
                   "ran dry %u times so far.\f",
                   rate > 0 ? AUDX::OutputSDL::ringFrames() * 1000u / static_cast<unsigned int>(rate) : 0u,
                   AUDX::OutputSDL::underruns());
  }
  if (!m_groupFading) return true;
  // Cleared first and set again by each group whose rate is still not zero, so the walk stops
  // after the frame in which the last fade ends.
  m_groupFading = false;
  for (int i = 0; i < m_groups.getSize(); ++i) {
    _HandleGroup* g = m_groups.get(i);
    if (!g) continue;
    // Only a running fade moves the channel group: setting its volume
    // reaches every channel in it.
    if (g->volume.step(seconds) && !g->muted && g->channelGroup) g->channelGroup->setVolume(g->volume.value);
    if (g->volume.rate != 0.0f) m_groupFading = true;
  }
  return true;
}

// If other audio was playing when the device opened, leaving the foreground pauses nothing and
// coming back pauses the music group alone. Otherwise the root group is paused and resumed. The
// calls go through g_snd, so nothing happens once it is null.
void Driver_AUDX::setActive(bool active) {
  if (!g_snd) return;
  if (!active) {
    if (!m_otherAudioPlaying) g_snd->setHandleGroupPaused(snd::Module::ALL, true);
  } else if (m_otherAudioPlaying) {
    g_snd->setHandleGroupPaused(snd::Module::MUSIC, true);
  } else {
    g_snd->setHandleGroupPaused(snd::Module::ALL, false);
  }
}

Sound* Driver_AUDX::allocSound() { return new Sound_AUDX; }

Handle* Driver_AUDX::allocHandle(const AssetPtr<Sound>& sound, int group) {
  return new Handle_AUDX(sound, group, this);
}

// ---- Handle groups ----

Driver_AUDX::_HandleGroup* Driver_AUDX::_group(int id) const { return id < 0 ? nullptr : m_groups.get(id); }

// Blanks the record before the pool takes it back, so no old channel group or tree link stays in
// it. A group in the tree must be detached first, since blanking loses its links.
void Driver_AUDX::_freeGroup(_HandleGroup* g) {
  *g = _HandleGroup();
  m_groups.free(g);
}

AUDX::ChannelGroup* Driver_AUDX::getChannelGroup(int group) {
  _HandleGroup* g = _group(group);
  return g ? g->channelGroup : nullptr;
}

int Driver_AUDX::createHandleGroup(const char* name, int parent) {
  _HandleGroup* p = _group(parent);
  // The code below uses the parent of a named group without testing it, so s_mayCreate has to
  // refuse a named group that has none.
  if (!m_system || !_HandleGroup::s_mayCreate(p, name)) return -1;
  int id = -1;
  _HandleGroup* g = m_groups.alloc(&id);
  if (!g) return -1;
  *g = _HandleGroup();
  g->id = id;
  if (!ReportError_AUDX(m_system->createChannelGroup(name, &g->channelGroup), "AUDX::System", "createChannelGroup")) {
    _freeGroup(g);
    return -1;
  }
  // An empty name makes the root: it hangs under the library's master group and is not attached to
  // a parent record.
  if (!*name) {
    AUDX::ChannelGroup* master = nullptr;
    if (!ReportError_AUDX(m_system->getMasterChannelGroup(&master), "AUDX::System", "getMasterChannelGroup")) {
      // The library's group has to go before the record, which holds the only pointer to it here.
      g->channelGroup->release();
      _freeGroup(g);
      return -1;
    }
    master->addGroup(g->channelGroup);
    return id;
  }
  p->channelGroup->addGroup(g->channelGroup);
  // Attached last, so the failures above can free the record without detaching it.
  g->attach(p, name);
  return id;
}

// Gives -1 for a null path, for a path that find does not know, and while the root does not exist.
// The root's own name is compared without regard to case.
int Driver_AUDX::getHandleGroup(const char* path) {
  _HandleGroup* root = _group(snd::Module::ALL);
  if (!path || !root) return -1;
  if (strcasecmp(path, snd::Module::ALL_NAME) == 0) return root->id;
  const _HandleGroup* found = root->find(path);
  return found ? found->id : -1;
}

void Driver_AUDX::releaseHandleGroup(int group) {
  _HandleGroup* g = _group(group);
  if (!g) return;
  // Null after _terminate, when the library has already taken its groups down; then only the
  // record is left to free.
  if (g->channelGroup) {
    g->channelGroup->stop();
    g->channelGroup->release();
  }
  g->detach();
  _freeGroup(g);
}

// A fade of zero seconds reaches the channel group at once. With a longer one the channel group is
// left to _execute, which moves it step by step while m_groupFading is set.
void Driver_AUDX::setHandleGroupVol(int group, float volume, float fadeSeconds) {
  _HandleGroup* g = _group(group);
  if (!g) return;
  g->volume.set(volume, fadeSeconds);
  if (g->volume.rate != 0.0f) m_groupFading = true;
  if (fadeSeconds != 0.0f) return;
  // A muted group only remembers the new volume; setHandleGroupMute applies it when the mute ends.
  if (!g->muted && g->channelGroup) g->channelGroup->setVolume(volume);
}

void Driver_AUDX::setHandleGroupMute(int group, bool mute) {
  _HandleGroup* g = _group(group);
  if (!g || !g->channelGroup) return;
  g->channelGroup->setMute(mute);
  // The volume in the record is untouched by a mute: a group at 0.75 goes to 0 and returns to
  // 0.75, or to wherever a fade has brought it meanwhile.
  g->channelGroup->setVolume(mute ? 0.0f : g->volume.value);
  g->muted = mute;
}

void Driver_AUDX::setHandleGroupFreq(int group, float frequency) {
  if (AUDX::ChannelGroup* c = getChannelGroup(group)) c->setPitch(frequency);
}

void Driver_AUDX::setHandleGroupPaused(int group, bool paused) {
  if (AUDX::ChannelGroup* c = getChannelGroup(group)) c->setPaused(paused);
}

// Asks the library, not the record, so a muted group reads 0 and a fading one its present level.
// Without a channel group, or when the library reports an error, the answer is 1.
float Driver_AUDX::getHandleGroupVol(int group) {
  float v = 1.0f;
  AUDX::ChannelGroup* c = getChannelGroup(group);
  return c && c->getVolume(&v) == AUDX_OK ? v : 1.0f;
}

bool Driver_AUDX::getHandleGroupMute(int group) {
  bool v = false;
  AUDX::ChannelGroup* c = getChannelGroup(group);
  return c && c->getMute(&v) == AUDX_OK && v;
}

float Driver_AUDX::getHandleGroupFreq(int group) {
  float v = 1.0f;
  AUDX::ChannelGroup* c = getChannelGroup(group);
  return c && c->getPitch(&v) == AUDX_OK ? v : 1.0f;
}

bool Driver_AUDX::getHandleGroupPaused(int group) {
  bool v = false;
  AUDX::ChannelGroup* c = getChannelGroup(group);
  return c && c->getPaused(&v) == AUDX_OK && v;
}

// ---- Listeners ----

int Driver_AUDX::createListener() {
  for (int i = 0; i < kMaxListeners; ++i)
    if (!m_listeners[i]) {
      // The slot is the listener's id for callers. The library's own index is separate and stays
      // -1 until manageListener gives one.
      m_listeners[i] = new _Listener;
      return m_listeners[i] ? i : -1;
    }
  return -1;
}

// Gives the listener its library index and follows the matrix from then on. Only the pointer is
// kept, so the matrix must outlive the listener's updates, and each listener is meant to be
// managed once, as every call takes a new index.
void Driver_AUDX::manageListener(int listener, const Mat4x4f* matrix) {
  if (!matrix || listener < 0 || listener >= kMaxListeners || !m_listeners[listener] || !m_system) return;
  _Listener* l = m_listeners[listener];
  l->index = m_listenerCount++;
  ReportError_AUDX(m_system->set3DNumListeners(m_listenerCount), "AUDX::System", "set3DNumListeners");
  l->lastPosition[0] = matrix->m[12];
  l->lastPosition[1] = matrix->m[13];
  l->lastPosition[2] = matrix->m[14];
  l->matrix = matrix;
  // Zero seconds means no velocity, so the first placement does not count as a movement.
  updateListener(listener, 0.0f);
  ReportError_AUDX(m_system->update(), "AUDX::System", "update");
}

void Driver_AUDX::updateListener(int listener, float seconds) {
  if (listener < 0 || listener >= kMaxListeners || !m_listeners[listener] || !m_system) return;
  _Listener* l = m_listeners[listener];
  if (!l->matrix || l->index < 0) return;
  AUDX::AUDX_VECTOR position, forward, up;
  matrixFrame(*l->matrix, position, &forward, &up);
  AUDX::AUDX_VECTOR velocity{0.0f, 0.0f, 0.0f};
  // Velocity is the distance since the last update over the time: from x 2 to x 5 in 0.5 seconds
  // gives 6 per second. A step of zero keeps it at zero and avoids the division.
  if (seconds != 0.0f)
    velocity = {(position.x - l->lastPosition[0]) / seconds, (position.y - l->lastPosition[1]) / seconds,
                (position.z - l->lastPosition[2]) / seconds};
  ReportError_AUDX(m_system->set3DListenerAttributes(l->index, &position, &velocity, &forward, &up), "AUDX::System",
                   "set3DListenerAttributes");
  l->lastPosition[0] = position.x;
  l->lastPosition[1] = position.y;
  l->lastPosition[2] = position.z;
}

void Driver_AUDX::releaseListener(int listener) {
  if (listener < 0 || listener >= kMaxListeners || !m_listeners[listener]) return;
  _Listener* l = m_listeners[listener];
  // A listener that was never managed is not in the count, so the library need not be told.
  if (l->index >= 0 && m_system) {
    --m_listenerCount;
    ReportError_AUDX(m_system->set3DNumListeners(m_listenerCount), "AUDX::System", "set3DNumListeners");
  }
  delete l;
  m_listeners[listener] = nullptr;
}

}  // namespace snd
