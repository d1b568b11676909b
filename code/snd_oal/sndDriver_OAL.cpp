// The 3D-audio driver: OpenAL set-up and release, the update thread, the
// lending of sources, handle groups and the listener.
#include "snd_oal/sndDriver_OAL.h"

#include <strings.h>

#include <cstring>

#include "math/Mat4x4f.h"
#include "platform/log/logServer.h"
#include "platform_linux/Platform.h"
#include "snd/sndModule.h"
#include "snd_oal/snd_OAL.h"
#include "snd_oal/sndHandle_OAL.h"

// Lends a fixed pool of OpenAL sources on one device and context to sound instances.
// playSoundInstance puts an instance on a free slot, the update thread then keeps lent slots
// going, and _execute on the main thread hands noted ends to the handles, retries a lost device
// and recomputes the groups. The slots, m_playing and the quit, active and lost flags are shared
// between the threads under m_lock. That lock must be recursive, as playSoundInstance calls
// stopSoundInstance while holding it. The groups and the listener take no lock here.
HX_CLASS_IMPL_EX(snd::Driver_OAL, "Driver_OAL", &snd::s_typeInfo, &snd::Driver::s_typeInfo, HX_ALLOC, 0) {
  REG_FLAGS(0x04);
}

namespace snd {

namespace {

// The translation, forward (row 2) and up (row 1) of a row-major matrix,
// divided by its element 15 when that is neither 1 nor 0.
void listenerFrame(const Mat4x4f& m, float position[3], float orientation[6]) {
  position[0] = m.m[12], position[1] = m.m[13], position[2] = m.m[14];
  const float w = m.m[15] != 1.0f && m.m[15] != 0.0f ? m.m[15] : 1.0f;
  // AL_ORIENTATION wants six floats, the forward vector first and the up vector after it.
  for (int i = 0; i < 3; ++i) {
    orientation[i] = m.m[8 + i] / w;
    orientation[3 + i] = m.m[4 + i] / w;
  }
}

// alcGetError clears the error it returns, so this has to follow directly on the call it names.
bool reportAlc(ALCdevice* device, const char* call) {
  const ALCenum error = alcGetError(device);
  if (error == ALC_NO_ERROR) return true;
  TW_LOG_ERROR("OAL->%s(): ^R%s^^\f", call, alcGetString(device, error));
  return false;
}

}  // namespace

Driver_OAL::Driver_OAL() : Driver("OpenAL"), m_groups(0, 16) { m_groups.initialize(); }

// _terminate comes first: it joins the update thread, so the slots and m_playing can then be
// cleared without the lock.
Driver_OAL::~Driver_OAL() {
  _terminate();
  delete m_listener;
  m_listener = nullptr;
  for (_SourceSlot& s : m_slots) s.instance = nullptr;
  m_playing.clear();
  for (int i = 0; i < m_groups.getSize(); ++i)
    if (_HandleGroup* g = m_groups.get(i)) g->instances.clear();
}

bool Driver_OAL::_initialize() {
  // A failed start releases what it made: the manager terminates only the
  // drivers it initialised.
  auto fail = [this]() {
    _terminate();
    return false;
  };
  // This host has no audio session: nothing else is playing and no
  // interruption arrives.
  m_otherAudioPlaying = false;
  m_lost = false;
  // Equal counts mean that no loss is pending; _execute relies on this to announce a loss once.
  m_deviceLosses = m_deviceReturns = 0;
  if (!s_openDevice(m_device, m_context)) {
    // The manager names the failure as it falls back: this line is detail.
    TW_LOG_INFO("snd::Driver_OAL found no OpenAL device\f");
    return fail();
  }
  // The version string is only answered with a current context.
  if (!OAL_VersionSupported(alGetString(AL_VERSION))) {
    TW_LOG_ERROR("^Rsnd::Driver_OAL requires Version %d.%d or later of OpenAL^^\f",
                          1, 1);
    return fail();
  }
  _reportSystem();
  MutexLock lock(m_lock);
  for (_SourceSlot& s : m_slots) {
    s.flags = 0;
    s.instance = nullptr;
    alGenSources(1, &s.source);
    ReportError_OAL("Driver_OAL", "alGenSources");
  }
  // A quit flag left true by an earlier _terminate would end the thread after one pass. The lock
  // is still held when the thread starts, so its first pass waits until this method returns.
  m_quit = false;
  m_active = true;
  // A thread that cannot start leaves streams unfed; the driver still runs.
  if (m_thread.start(s_updateSoundSourcesCb, this) != 0)
    TW_LOG_ERROR("^Rthe source update thread could not start^^\f");
  return true;
}

// Opens the default device. On success the new context is left current; on failure nothing stays
// open and both references are null.
bool Driver_OAL::s_openDevice(ALCdevice*& device, ALCcontext*& context) {
  device = alcOpenDevice(nullptr);
  if (!device) return false;
  // The mixer runs at 44,100 Hz.
  const ALCint attributes[] = {ALC_FREQUENCY, kMixerRate, 0};
  context = alcCreateContext(device, attributes);
  if (context && reportAlc(device, "alcCreateContext") && alcMakeContextCurrent(context) &&
      reportAlc(device, "alcMakeContextCurrent"))
    return true;
  // The context goes before its device, since alcCloseDevice fails on a device that still has one.
  if (context) alcDestroyContext(context);
  alcCloseDevice(device);
  device = nullptr;
  context = nullptr;
  return false;
}

// Moves the driver to a new device while holding the lock throughout, so the update thread never
// sees half-replaced slots. Streams go on from the data not yet heard, while static sounds are cut
// off. On false the old device and sources are still in place, and _execute tries again later.
bool Driver_OAL::_reopenDevice() {
  MutexLock lock(m_lock);
  ALCdevice* oldDevice = m_device;
  ALCcontext* oldContext = m_context;
  ALCdevice* device = nullptr;
  ALCcontext* context = nullptr;
  // The new context is current once made: the old one again until its
  // objects are gone.
  if (!s_openDevice(device, context)) {
    alcMakeContextCurrent(oldContext);
    return false;
  }
  alcMakeContextCurrent(oldContext);
  // Where each stream goes on, and in which state; then the old device's
  // sources and buffers go.
  unsigned long offsets[kSources] = {};
  // OpenAL's source states are all non-zero, so 0 marks a slot with no stream to resume.
  int states[kSources] = {};
  ALuint oldSources[kSources] = {};
  for (int k = 0; k < kSources; ++k) {
    _SourceSlot& s = m_slots[k];
    Sound_OAL::Instance* i = s.instance.get();
    if (i && i->m_source == s.source && (s.flags & kSlotInUse) && (s.flags & kSlotStreaming)) {
      Sound_OAL::StreamingBuffer* stream = static_cast<Sound_OAL::StreamingBuffer*>(i);
      // Offset and state are taken before _dropBuffers, with the old context current; _fillFrom
      // and setState need them further down.
      offsets[k] = stream->_unheardOffset();
      states[k] = stream->m_state;
      stream->_dropBuffers();
    }
    // The old name is kept because alGenSources overwrites it below, and the next loop must still
    // tell which instances were on it.
    oldSources[k] = s.source;
    if (s.source && alIsSource(s.source)) alDeleteSources(1, &s.source);
    alGetError();
  }
  // The old context must no longer be current when it is destroyed, and its device can only be
  // closed after that.
  alcMakeContextCurrent(context);
  alcDestroyContext(oldContext);
  alcCloseDevice(oldDevice);
  m_device = device;
  m_context = context;
  m_lost = false;
  for (int k = 0; k < kSources; ++k) {
    _SourceSlot& s = m_slots[k];
    alGenSources(1, &s.source);
    ReportError_OAL("Driver_OAL", "alGenSources");
    Sound_OAL::Instance* i = s.instance.get();
    // An instance that is not resumed gives up its source name, which would mean nothing in the
    // new context or could match another slot's new source. _execute then drops it from m_playing.
    if (i && !states[k] && i->m_source == oldSources[k]) i->m_source = 0;
    if (!i || !states[k]) continue;
    Sound_OAL::StreamingBuffer* stream = static_cast<Sound_OAL::StreamingBuffer*>(i);
    i->m_source = s.source;
    if (!stream->_makeBuffers()) {
      // No buffers: the instance ends at the next frame.
      stream->m_ended = true;
      s.flags = 0;
      continue;
    }
    stream->_fillFrom(offsets[k]);
    stream->_queue();
    // A stream in another state, such as AL_STOPPED, is refilled and queued but not started.
    if (states[k] == AL_PLAYING || states[k] == AL_PAUSED) stream->setState(states[k], true);
  }
  // The handles give the new sources their settings.
  for (_SourceSlot& s : m_slots)
    if (Sound_OAL::Instance* i = s.instance.get())
      if (i->m_handle && i->m_source == s.source) i->m_handle->_applyAll();
  return true;
}

void Driver_OAL::_reportSystem() {
  TW_LOG_INFO("^WOpenAL Version:^^ ^G%s^^\f", alGetString(AL_VERSION));
  logServer::s_logPush();
  TW_LOG_INFO("Vendor       ^G%s^^\f", alGetString(AL_VENDOR));
  TW_LOG_INFO("Renderer     ^G%s^^\f", alGetString(AL_RENDERER));
  TW_LOG_INFO("Extensions:\f");
  logServer::s_logPush();
  TW_LOG_INFO("%s\f", alGetString(AL_EXTENSIONS));
  logServer::s_logPop();
  logServer::s_logPop();
}

// Also runs after a failed start and from the destructor, so each step checks that there is
// something to release.
bool Driver_OAL::_terminate() {
  {
    MutexLock lock(m_lock);
    m_quit = true;
  }
  // Joined with the lock released: the thread needs the lock for its last pass, and holding it
  // here would deadlock.
  if (m_thread.hasHandle()) m_thread.join();
  {
    MutexLock lock(m_lock);
    m_active = false;
    for (_SourceSlot& s : m_slots) {
      // Instances still playing lose their source with the context.
      if (Sound_OAL::Instance* i = s.instance.get())
        if (i->m_source == s.source) i->m_source = 0;
      s.instance = nullptr;
      s.flags = 0;
      // Sources can only be deleted while their context is current, so this comes before the
      // context is released below.
      if (s.source && m_context && alIsSource(s.source)) {
        alDeleteSources(1, &s.source);
        ReportError_OAL("Driver_OAL", "alDeleteSources");
      }
      s.source = 0;
    }
  }
  if (m_context) {
    alcMakeContextCurrent(nullptr);
    alcDestroyContext(m_context);
    reportAlc(m_device, "alcDestroyContext");
    m_context = nullptr;
  }
  if (m_device) {
    if (!alcCloseDevice(m_device)) TW_LOG_ERROR("^RalcCloseDevice() Failed.^^\f");
    m_device = nullptr;
  }
  return true;
}

// One round of the update thread; false ends its loop. Once m_lost is set the slots are left alone
// until _reopenDevice clears it.
bool Driver_OAL::_updatePass() {
  MutexLock lock(m_lock);
  const bool quit = m_quit;
  if (m_active && !m_lost) {
    // Without the disconnect extension the answer stays connected.
    ALCint connected = ALC_TRUE;
    alcGetIntegerv(m_device, ALC_CONNECTED, 1, &connected);
    // Clears the error an unknown query leaves behind, which the next reportAlc would otherwise
    // blame on its own call.
    alcGetError(m_device);
    m_lost = connected == ALC_FALSE;
  }
  if (m_active && !m_lost)
    for (_SourceSlot& s : m_slots) {
      Sound_OAL::Instance* i = s.instance.get();
      // The slot can be lent again at once, but it keeps its instance pointer, so
      // stopSoundInstance still finds the slot and playSoundInstance can detach the old instance.
      if ((s.flags & kSlotInUse) && i && !i->update()) s.flags &= (unsigned char)~kSlotInUse;
    }
  return !quit;
}

// The sleep is outside the lock, which leaves the main thread room to take it between passes.
int Driver_OAL::s_updateSoundSourcesCb(void* driver) {
  Thread::setName("OpenAL SourceMgr");
  Driver_OAL* d = static_cast<Driver_OAL*>(driver);
  while (d->_updatePass()) Platform::Sleep(0.03f);
  return 0;
}

int Driver_OAL::lentSources() {
  MutexLock lock(m_lock);
  int n = 0;
  for (const _SourceSlot& s : m_slots) n += (s.flags & kSlotInUse) ? 1 : 0;
  return n;
}

// False for null, for an instance that is neither static nor streaming, without a context, or when
// every slot is lent; no playing sound is displaced to make room.
bool Driver_OAL::playSoundInstance(Sound_OAL::Instance* instance, bool paused) {
  const bool isStatic = instance && hxNodeIsA(instance, &Sound_OAL::StaticBuffer::s_typeInfo);
  const bool isStream = instance && hxNodeIsA(instance, &Sound_OAL::StreamingBuffer::s_typeInfo);
  if (!isStatic && !isStream) return false;
  MutexLock lock(m_lock);
  if (!m_context) return false;
  // An instance plays on one source at a time.
  if (instance->m_source) stopSoundInstance(instance);
  _SourceSlot* slot = nullptr;
  for (_SourceSlot& s : m_slots)
    if (!(s.flags & kSlotInUse)) {
      slot = &s;
      break;
    }
  if (!slot) return false;
  // An instance whose end the main thread has not handled yet loses the
  // source it still names.
  if (Sound_OAL::Instance* old = slot->instance.get())
    if (old != instance && old->m_source == slot->source) old->m_source = 0;
  slot->flags = kSlotInUse | (isStream ? kSlotStreaming : 0);
  slot->instance = instance;
  // An end left from the previous playback would otherwise make _execute stop the new one.
  instance->m_ended = false;
  instance->setNewSource(slot->source);
  // Updated here so that a stream need not wait for the thread's next pass before it starts.
  if (isStream) instance->update();
  if (isStatic) {
    // OpenAL refuses a new AL_BUFFER on a playing or paused source, so the source is rewound
    // first.
    instance->setState(AL_INITIAL, true);
    alSourcei(instance->m_source, AL_BUFFER, ALint(static_cast<Sound_OAL::StaticBuffer*>(instance)->m_buffer));
    ReportError_OAL("StaticBuffer", "alSourcei( AL_BUFFER )");
  }
  instance->setState(paused ? AL_PAUSED : AL_PLAYING, true);
  m_playing.push_back(ClassPtr<Sound_OAL::Instance>(instance));
  return true;
}

// Takes the source back and cancels an end that _execute has not collected yet. An instance
// without a source is otherwise left as it is.
void Driver_OAL::stopSoundInstance(Sound_OAL::Instance* instance) {
  if (!instance) return;
  MutexLock lock(m_lock);
  instance->m_ended = false;
  if (!instance->m_source) return;
  for (_SourceSlot& s : m_slots) {
    // Both must match: the slot may have been lent to another instance since.
    if (s.source != instance->m_source || s.instance.get() != instance) continue;
    instance->setState(AL_STOPPED, true);
    // Detaches the queued pieces; an error here is of no use to anyone and
    // would otherwise be read by the next report.
    alSourcei(s.source, AL_BUFFER, 0);
    alGetError();
    if (hxNodeIsA(instance, &Sound_OAL::StreamingBuffer::s_typeInfo))
      for (Sound_OAL::StreamingBuffer::Piece& p : static_cast<Sound_OAL::StreamingBuffer*>(instance)->m_pieces)
        if (p.state == Sound_OAL::StreamingBuffer::PIECE_QUEUED) p.state = Sound_OAL::StreamingBuffer::PIECE_FREE;
    s.flags = 0;
    s.instance = nullptr;
    break;
  }
  instance->m_source = 0;
}

// Ends are collected under the lock but delivered after it is released, so evStop listeners do not
// hold up the update thread.
bool Driver_OAL::_execute(float seconds) {
  bool active = false, lost = false;
  std::vector<ClassPtr<Sound_OAL::Instance>> ended;
  {
    MutexLock lock(m_lock);
    active = m_active;
    lost = m_lost;
    for (size_t k = 0; k < m_playing.size();) {
      Sound_OAL::Instance* i = m_playing[k].get();
      if (i && i->m_ended) {
        // An instance replayed before its old entry was dropped is listed twice; clearing the flag
        // at the first entry delivers its end once. The entry stays until a later call finds the
        // source gone.
        i->m_ended = false;
        ended.push_back(m_playing[k]);
        ++k;
        continue;
      }
      if (!i || !i->m_source) {
        // The last entry fills the gap and k stays put so that it is examined too: with A
        // finished, A B C becomes C B and C is next. The order of m_playing therefore means
        // nothing.
        m_playing[k] = m_playing.back();
        m_playing.pop_back();
        continue;
      }
      ++k;
    }
  }
  // Ends noted by the update thread reach the handles here, on the main
  // thread: evStop first, then the handle stops. An evStop listener may
  // release other handles and instances: each is looked at again.
  for (ClassPtr<Sound_OAL::Instance>& e : ended) {
    if (Sound_OAL::Instance* i = e.get())
      if (Handle_OAL* h = i->m_handle) h->endSoundInstance(i);
    // The pointer is read again because the listener may have released the instance. One without a
    // handle has nobody else to return its source.
    if (Sound_OAL::Instance* i = e.get())
      if (!i->m_handle) stopSoundInstance(i);
  }
  if (!active) return true;
  if (lost) {
    // From 0 losses and 0 returns, the first frame makes it 1 and 0, so the warning is not
    // repeated; a successful reopening makes it 1 and 1, ready for the next loss.
    if (m_deviceLosses == m_deviceReturns) {
      ++m_deviceLosses;
      m_reopenWait = 0.0f;
      TW_LOG_WARNING("the sound device was ^Ylost^^: the sound resumes when a "
                              "device returns.\f");
    }
    m_reopenWait += seconds;
    // Spaces the attempts kReopenSeconds apart instead of opening a device each frame.
    if (m_reopenWait >= kReopenSeconds) {
      m_reopenWait = 0.0f;
      if (_reopenDevice()) {
        ++m_deviceReturns;
        TW_LOG_WARNING("the sound device ^Greturned^^: the sound plays again.\f");
      }
    }
  }
  // While other audio plays, the music group and its whole subtree are
  // silent.
  for (int id = 0; id < m_groups.getSize(); ++id)
    if (_HandleGroup* g = m_groups.get(id)) {
      bool music = false;
      // The search climbs from the group itself to the root, so a group nested at any depth below
      // the music group is found.
      for (const _HandleGroup* a = g; a && m_otherAudioPlaying && !music; a = a->parent)
        music = strcasecmp(a->name, snd::Module::MUSIC_NAME) == 0;
      g->updateGroup(seconds, music);
    }
  return true;
}

Sound* Driver_OAL::allocSound() { return new Sound_OAL; }

Handle* Driver_OAL::allocHandle(const AssetPtr<Sound>& sound, int group) { return new Handle_OAL(sound, group, this); }

// ---- Handle groups ----

void Driver_OAL::_HandleGroup::updateGroup(float seconds, bool forceMute) {
  // The fade advances first, then the effective values are rebuilt from this group up to the root.
  // Volumes and frequencies multiply: 0.5 inside a parent at 0.8 gives 0.4. Pause and mute apply
  // as soon as one group on the way has them.
  volume.step(seconds);
  const float lastVolume = effectiveVolume, lastFrequency = effectiveFrequency, lastPause = effectivePause;
  effectiveVolume = 1.0f;
  effectiveFrequency = 1.0f;
  effectiveMute = forceMute ? 1.0f : 0.0f;
  effectivePause = 0.0f;
  for (const _HandleGroup* g = this; g; g = g->parent) {
    effectiveVolume *= g->volume.value;
    effectiveFrequency *= g->frequency;
    if (g->paused) effectivePause = 1.0f;
    if (g->muted) effectiveMute = 1.0f;
  }
  // Mute is folded into the volume, so volumeChanged also covers muting and unmuting, and the
  // handles need no separate flag.
  if (effectiveMute != 0.0f) effectiveVolume = 0.0f;
  const bool volumeChanged = effectiveVolume != lastVolume, frequencyChanged = effectiveFrequency != lastFrequency,
             pauseChanged = effectivePause != lastPause;
  for (size_t k = 0; k < instances.size();) {
    Sound_OAL::Instance* i = instances[k].get();
    if (!i) {
      // The instance is gone; k stays, as the next entry has moved into its place.
      instances.erase(instances.begin() + long(k));
      continue;
    }
    ++k;
    if (Handle_OAL* h = i->m_handle) h->_applyGroup(volumeChanged, frequencyChanged, pauseChanged);
  }
}

Driver_OAL::_HandleGroup* Driver_OAL::_getGroupPtr(int group) const { return group < 0 ? nullptr : m_groups.get(group); }

// The check comes before the allocation, so a refused name uses up no group. An empty name gives a
// group outside the tree, with no parent affecting it.
int Driver_OAL::createHandleGroup(const char* name, int parent) {
  _HandleGroup* p = _getGroupPtr(parent);
  if (!_HandleGroup::s_mayCreate(p, name)) return -1;
  int id = -1;
  _HandleGroup* g = m_groups.alloc(&id);
  if (!g) return -1;
  *g = _HandleGroup();
  // Set after the reset above, which would wipe it.
  g->id = id;
  g->updateGroup(0.0f, false);
  if (!*name) return id;
  g->attach(p, name);
  // Repeated now that the parents count, so the group has its inherited values before the next
  // frame.
  g->updateGroup(0.0f, false);
  return id;
}

// The path is looked up from the root group, whose own name matches in any case; -1 when nothing
// is found.
int Driver_OAL::getHandleGroup(const char* path) {
  _HandleGroup* root = _getGroupPtr(snd::Module::ALL);
  if (!path || !root) return -1;
  if (strcasecmp(path, snd::Module::ALL_NAME) == 0) return root->id;
  const _HandleGroup* found = root->find(path);
  return found ? found->id : -1;
}

void Driver_OAL::releaseHandleGroup(int group) {
  _HandleGroup* g = _getGroupPtr(group);
  if (!g) return;
  // Detached before the reset, which would erase the links that detaching needs.
  g->detach();
  *g = _HandleGroup();
  m_groups.free(g);
}

// Only stores the target, like the other group setters; playing sounds follow when _execute next
// runs updateGroup.
void Driver_OAL::setHandleGroupVol(int group, float volume, float fadeSeconds) {
  _HandleGroup* g = _getGroupPtr(group);
  if (!g) return;
  g->volume.set(volume, fadeSeconds);
}

void Driver_OAL::setHandleGroupMute(int group, bool mute) {
  if (_HandleGroup* g = _getGroupPtr(group)) g->muted = mute;
}

void Driver_OAL::setHandleGroupFreq(int group, float frequency) {
  if (_HandleGroup* g = _getGroupPtr(group)) g->frequency = frequency;
}

void Driver_OAL::setHandleGroupPaused(int group, bool paused) {
  if (_HandleGroup* g = _getGroupPtr(group)) g->paused = paused;
}

// The getters return the group's own setting, not the one combined with its parents. An unknown
// group reads as silent: volume 0, muted and paused, at frequency 1.
float Driver_OAL::getHandleGroupVol(int group) {
  _HandleGroup* g = _getGroupPtr(group);
  return g ? g->volume.value : 0.0f;
}

bool Driver_OAL::getHandleGroupMute(int group) {
  _HandleGroup* g = _getGroupPtr(group);
  return g ? g->muted : true;
}

float Driver_OAL::getHandleGroupFreq(int group) {
  _HandleGroup* g = _getGroupPtr(group);
  return g ? g->frequency : 1.0f;
}

bool Driver_OAL::getHandleGroupPaused(int group) {
  _HandleGroup* g = _getGroupPtr(group);
  return g ? g->paused : true;
}

// Adding an instance twice has no effect. Stopping does not remove it; updateGroup drops the entry
// once its pointer reads null.
void Driver_OAL::addHandleGroupSoundInstance(int group, Sound_OAL::Instance* instance) {
  _HandleGroup* g = _getGroupPtr(group);
  if (!g || !instance) return;
  for (const ClassPtr<Sound_OAL::Instance>& i : g->instances)
    if (i.get() == instance) return;
  g->instances.push_back(ClassPtr<Sound_OAL::Instance>(instance));
}

// ---- The listener ----

int Driver_OAL::createListener() {
  if (m_listener) return -1;
  m_listener = new _Listener;
  return m_listener ? 0 : -1;
}

// The matrix is kept by pointer and read at each update, so it must outlive its use here. Storing
// the position first keeps the first velocity from being a jump from a stale place.
void Driver_OAL::manageListener(int listener, const Mat4x4f* matrix) {
  if (!matrix || listener != 0 || !m_listener) return;
  m_listener->index = m_listenerCount++;
  m_listener->lastPosition[0] = matrix->m[12];
  m_listener->lastPosition[1] = matrix->m[13];
  m_listener->lastPosition[2] = matrix->m[14];
  m_listener->matrix = matrix;
  updateListener(listener, 0.0f);
}

void Driver_OAL::updateListener(int listener, float seconds) {
  if (listener != 0 || !m_listener || !m_listener->matrix || m_listener->index < 0 || !m_context) return;
  _Listener* l = m_listener;
  float position[3], orientation[6];
  listenerFrame(*l->matrix, position, orientation);
  float velocity[3] = {0.0f, 0.0f, 0.0f};
  // Velocity is the distance moved since the last update over the time passed: from 10 to 12 in
  // 0.5 seconds gives 4 units a second. Zero seconds gives no velocity instead of a division by
  // zero.
  if (seconds != 0.0f)
    for (int k = 0; k < 3; ++k) velocity[k] = (position[k] - l->lastPosition[k]) / seconds;
  alListenerfv(AL_POSITION, position);
  alListenerfv(AL_VELOCITY, velocity);
  alListenerfv(AL_ORIENTATION, orientation);
  ReportError_OAL("Driver_OAL", "alListenerfv");
  for (int k = 0; k < 3; ++k) l->lastPosition[k] = position[k];
}

void Driver_OAL::releaseListener(int listener) {
  if (listener != 0 || !m_listener) return;
  // Only a listener that manageListener has numbered was counted.
  if (m_listener->index >= 0) --m_listenerCount;
  delete m_listener;
  m_listener = nullptr;
}

}  // namespace snd
