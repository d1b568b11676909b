// The sound module: driver, groups, sound factory and managed handles.
#include "snd/sndModule.h"

#include <cstdlib>

#include "platform/log/logServer.h"
#include "snd/sndDriver.h"
#include "snd/sndDriverMgr.h"
#include "snd/sndHandle.h"
#include "snd/sndSound.h"

HX_NAMESPACE_DEFINE(snd)

// A service (it becomes g_snd): never made from data.
HX_CLASS_IMPL_EX(snd::Module, "Module", &snd::s_typeInfo, &::Module::s_typeInfo, HX_ALLOC, CLASS_FLAG_SERVICE) {
  REG_CHILD_MAP(nullptr, m_driverMgr);
  REG_CHILD_MAP(nullptr, m_soundFactory);
  REG_CHILD_FILTER("snd::DriverMgr", CHILD_FILTER_ALLOW);
  REG_CHILD_FILTER("snd::SoundFactory", CHILD_FILTER_ALLOW);
}

snd::Module* g_snd = nullptr;

namespace snd {

int Module::ALL = -1;
int Module::MUSIC = -1;
int Module::EFFECTS = -1;
int Module::AMBIENT = -1;
const char* const Module::ALL_NAME = "";
const char* const Module::MUSIC_NAME = "music";
const char* const Module::EFFECTS_NAME = "effects";
const char* const Module::AMBIENT_NAME = "ambient";
float Module::s_defaultMusicVolume = 0.75f;
float Module::s_defaultEffectsVolume = 0.75f;
float Module::s_defaultAmbientVolume = 0.75f;

Module::Module() : ::Module("SoundModule") {}

Module::~Module() {
  if (g_snd == this) g_snd = nullptr;
}

bool Module::_initialize() {
  g_snd = this;
  mt_srand(RandomState::kDefaultSeed, m_random);
  m_clock = 0.0;
  auto fail = [this](const char* why) {
    // The game runs silent: nothing reaches a half-made module.
    TW_LOG_ERROR("%s The game runs without sound.\f", why);
    g_snd = nullptr;
    m_driver = nullptr;
    return false;
  };
  DriverMgr* mgr = new DriverMgr;
  if (!_addDisposableChild(mgr, nullptr)) return fail("The sound driver manager could not start.");
  m_driver = m_driverMgr ? m_driverMgr->createDriver(DriverMgr::s_driverForChoice(std::getenv("TARNWICK_SOUND_DRIVER")))
                         : nullptr;
  if (!m_driver) return fail("No valid sound drivers were found.");
  m_stateCount = m_driver->getStateCount();
  ALL = m_driver->createHandleGroup(ALL_NAME, -1);
  MUSIC = m_driver->createHandleGroup(MUSIC_NAME, ALL);
  EFFECTS = m_driver->createHandleGroup(EFFECTS_NAME, ALL);
  AMBIENT = m_driver->createHandleGroup(AMBIENT_NAME, ALL);
  setHandleGroupVol(MUSIC, s_defaultMusicVolume, 0.0f);
  setHandleGroupVol(EFFECTS, s_defaultEffectsVolume, 0.0f);
  setHandleGroupVol(AMBIENT, s_defaultAmbientVolume, 0.0f);
  SoundFactory* factory = new SoundFactory;
  if (!_addDisposableChild(factory, nullptr) || !m_soundFactory) return fail("The sound factory could not start.");
  m_soundFactory->m_driver = m_driver;
  return true;
}

void Module::_keepRepeatGuard(const Handle* handle) {
  const float left = handle->getRepeatDelayLeft();
  const HX_FILE_REF file = handle->getFile();
  if (left <= 0.0f || !File::valid(file)) return;
  const double until = m_clock + double(left);
  RepeatGuard* slot = nullptr;
  for (RepeatGuard& g : m_guards) {
    if (g.file == file) {
      if (g.until < until) g.until = until;
      return;
    }
    if (!slot && g.until <= m_clock) slot = &g;
  }
  if (!slot) {
    // A failed resize leaves the list as it was: the delay is lost, as it
    // was with the handle itself.
    const int n = m_guards.getCount();
    if (!m_guards.resize(n + 1)) return;
    slot = &m_guards[n];
  }
  slot->file = file;
  slot->until = until;
}

bool Module::_isGuarded(HX_FILE_REF file) const {
  for (const RepeatGuard& g : m_guards)
    if (g.file == file) return g.until > m_clock;
  return false;
}

void Module::_releaseManaged(Handle* handle) {
  // The age back in the handle before the repeat guard reads it.
  handle->_wake();
  handle->m_record = nullptr;
  _keepRepeatGuard(handle);
  handle->stop();
  handle->releaseSound(m_soundFactory);
  handle->destroy();
}

void Module::_repointManaged() {
  for (int i = 0; i < m_managedCount; ++i)
    if (Handle* h = m_managed[i].handle) h->m_record = &m_managed[i];
}

bool Module::_execute(float seconds) {
  m_clock += double(seconds);
  if (m_soundFactory && !m_soundFactory->update(true)) return false;
  const DeltaTime dt(seconds, 1.0f);
  const std::atomic<unsigned int>* const state = m_stateCount;
  // Walked by index against the live count, so a handle's update may end
  // sounds (the library raises snd::evStop inside its calls) and its event
  // handlers may manage new handles (appended, and updated this frame too;
  // the storage may move, so no record is held across an update). The
  // records kept move down over the ones released, and a slot left behind
  // holds no handle.
  int kept = 0;
  for (int i = 0; i < m_managedCount; ++i) {
    ManagedHandle* r = &m_managed[i];
    // A quiet handle: its age, and its position watched for a loop's
    // repeat, from the record alone while the driver's state holds.
    bool quiet = r->quiet && state && state->load(std::memory_order_acquire) == r->stateAt;
    if (quiet && r->position) {
      const unsigned int position = r->position->load(std::memory_order_acquire);
      if (position >= r->lastPosition) r->lastPosition = position;
      else quiet = false;
    }
    if (quiet) [[likely]] {
      r->age += seconds;
    } else {
      Handle* h = r->handle;
      h->_wake();
      const bool done = h->updateDone(dt);
      r = &m_managed[i];
      if (done) {
        r->handle = nullptr;
        r->quiet = false;
        _releaseManaged(h);
        continue;
      }
    }
    if (kept != i) {
      ManagedHandle& to = m_managed[kept];
      to = *r;
      to.handle->m_record = &to;
      r->handle = nullptr;
      r->quiet = false;
    }
    ++kept;
  }
  m_managedCount = kept;
  for (objNode* c = getChildren(); c; c = c->getNext()) {
    if (!hxNodeIsA(c, &::Module::s_typeInfo)) continue;
    ::Module* m = static_cast<::Module*>(c);
    if (m->_doExecute() && !m->_execute(seconds)) return false;
  }
  return true;
}

bool Module::_terminate() {
  if (g_snd == this) g_snd = nullptr;
  for (int i = 0; i < m_managedCount; ++i)
    if (Handle* h = m_managed[i].handle) _releaseManaged(h);
  m_managedCount = 0;
  m_managed.clear();
  m_guards.clear();
  m_stateCount = nullptr;
  if (m_driver) {
    m_driver->releaseHandleGroup(MUSIC);
    m_driver->releaseHandleGroup(EFFECTS);
    m_driver->releaseHandleGroup(AMBIENT);
    m_driver->releaseHandleGroup(ALL);
  }
  if (SoundFactory* f = m_soundFactory) {
    f->m_driver = nullptr;
    m_soundFactory = nullptr;
    f->destroy();
  }
  if (DriverMgr* d = m_driverMgr) {
    m_driverMgr = nullptr;
    m_driver = nullptr;
    d->destroy();
  }
  return true;
}

int Module::getHandleGroup(const char* name) { return m_driver && name ? m_driver->getHandleGroup(name) : -1; }

void Module::setHandleGroupVol(int group, float volume, float fadeSeconds) {
  if (m_driver) m_driver->setHandleGroupVol(group, volume, fadeSeconds);
}

void Module::setHandleGroupMute(int group, bool mute) {
  if (m_driver) m_driver->setHandleGroupMute(group, mute);
}

void Module::setHandleGroupMute(const char* name, bool mute) {
  if (m_driver) m_driver->setHandleGroupMute(getHandleGroup(name), mute);
}

void Module::setHandleGroupPaused(int group, bool paused) {
  if (m_driver) m_driver->setHandleGroupPaused(group, paused);
}

float Module::getHandleGroupVol(int group) { return m_driver ? m_driver->getHandleGroupVol(group) : 0.0f; }

bool Module::getHandleGroupPaused(int group) { return m_driver && m_driver->getHandleGroupPaused(group); }

bool Module::getHandleGroupMute(int group) { return m_driver && m_driver->getHandleGroupMute(group); }

void Module::setActive(bool active) {
  if (m_driver) m_driver->setActive(active);
}

bool Module::createSound(HX_FILE_REF file, AssetPtr<Sound>& out) {
  if (!m_driver || !m_soundFactory) return false;
  AssetRef ref;
  if (!m_soundFactory->create(new Sound::Info(file), &ref)) return false;
  static_cast<AssetRef&>(out) = ref;
  return true;
}

void Module::releaseSound(AssetPtr<Sound>& sound) {
  if (m_driver && m_soundFactory) m_soundFactory->release(&sound);
}

Handle* Module::createHandle(HX_FILE_REF file, int group) {
  if (!m_driver || !m_soundFactory) return nullptr;
  AssetPtr<Sound> sound;
  if (!m_soundFactory->create(new Sound::Info(file), &sound)) return nullptr;
  Sound* s = sound.get();
  if (!s) {
    m_soundFactory->release(&sound);
    return nullptr;
  }
  if (group == -1) group = EFFECTS;
  Handle* last = s->m_lastHandle.get();
  if (last ? !last->canRepeat() : _isGuarded(file)) {
    m_soundFactory->release(&sound);
    return nullptr;
  }
  Handle* handle = m_driver->allocHandle(sound, group);
  if (handle) s->m_lastHandle = handle;
  m_soundFactory->release(&sound);
  return handle;
}

void Module::manageHandle(Handle* handle) {
  if (!handle) return;
  if (m_managedCount == m_managed.getCount()) {
    if (!m_managed.resize(m_managedCount ? 2 * m_managedCount : 16)) {
      // No room to keep it: it is released now rather than left playing
      // with no owner.
      TW_LOG_ERROR("No memory for another managed handle.\f");
      releaseHandle(handle);
      return;
    }
    _repointManaged();
  }
  ManagedHandle& r = m_managed[m_managedCount++];
  r = ManagedHandle();
  r.handle = handle;
  handle->m_record = &r;
}

void Module::releaseHandle(Handle* handle) {
  if (handle) _releaseManaged(handle);
}

}  // namespace snd
