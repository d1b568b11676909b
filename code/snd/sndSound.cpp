// Sound assets, their description and factory, and the handle events.
#include "snd/sndSound.h"

#include "snd/sndDriver.h"
#include "snd/sndHandle.h"
#include "snd/sndModule.h"

// Turns a sound file into an asset of the driver's own kind, shared by the handles that play it.
// The factory lends its driver to the info as client, the base class allocates through the info,
// and the info asks that driver for the sound. The factory then has the sound load its file. A
// file that fails to load goes on a list under a mutex, and later requests for it stop before the
// load.
HX_CLASS_IMPL_EX(snd::evStop, "evStop", &snd::s_typeInfo, &Event::s_typeInfo, HX_ALLOC, 0) {}
HX_CLASS_IMPL_EX(snd::evLoopRepeat, "evLoopRepeat", &snd::s_typeInfo, &Event::s_typeInfo, HX_ALLOC, 0) {}
HX_CLASS_IMPL_EX(snd::Sound, "Sound", &snd::s_typeInfo, &objNamedTree::s_typeInfo, HX_NO_ALLOC, 0) {}
HX_CLASS_IMPL_EX(snd::Sound::Info, "Info", &snd::Sound::s_typeInfo, &AssetInfo::s_typeInfo, HX_ALLOC, 0) {
  REG_FILE("File", m_file);
}
HX_CLASS_IMPL_EX(snd::SoundFactory, "SoundFactory", &snd::s_typeInfo, &AssetFactory::s_typeInfo, HX_ALLOC, 0) {}

namespace snd {

Sound::~Sound() { m_lastHandle = nullptr; }

bool Sound::__load(Driver*, HX_FILE_REF) { return false; }

Asset* Sound::Info::_allocate() { return m_client ? _allocateWithClient(m_client) : new Sound; }

Asset* Sound::Info::_allocateWithClient(Object* client) {
  if (!client || !hxNodeIsA(client, &Driver::s_typeInfo)) return nullptr;
  return static_cast<Driver*>(client)->allocSound();
}

void Sound::Info::_release(Asset* asset) {
  if (Sound* s = dynamic_cast<Sound*>(asset)) s->destroy();
}

const Class* Sound::Info::_getAssetClass() const { return &Sound::s_typeInfo; }

SoundFactory::SoundFactory() : AssetFactory("SoundFactory", 163) {}

Asset* SoundFactory::_createAsset(AssetInfo* info) {
  if (!info || !hxNodeIsA(info, &Sound::Info::s_typeInfo)) return nullptr;
  Sound::Info* soundInfo = static_cast<Sound::Info*>(info);
  if (!m_driver) return nullptr;
  // The base links the asset to its info, so whatever destroys the factory
  // finds how to release it.
  soundInfo->m_client = m_driver;
  Asset* asset = AssetFactory::_createAsset(info);
  // The loan ends before the returns below, so the info keeps no pointer to the driver once the
  // allocation is over.
  soundInfo->m_client = nullptr;
  Sound* sound = dynamic_cast<Sound*>(asset);
  if (!sound) {
    if (asset) soundInfo->_release(asset);
    return nullptr;
  }
  sound->m_file = soundInfo->m_file;
  // Asked after the allocation: a file on the list costs a short-lived sound, but no load.
  if (hasFailed(soundInfo->m_file)) {
    sound->destroy();
    return nullptr;
  }
  if (!sound->__load(m_driver, soundInfo->m_file)) {
    // Kept (while memory allows) so the file is neither opened nor logged
    // again.
    MutexLock lock(m_failedMutex);
    const int n = m_failed.getCount();
    // If the list cannot grow, the file goes unrecorded and the next request tries to load it
    // again.
    if (m_failed.resize(n + 1)) m_failed[n] = soundInfo->m_file;
    sound->destroy();
    return nullptr;
  }
  return sound;
}

bool SoundFactory::hasFailed(HX_FILE_REF file) {
  MutexLock lock(m_failedMutex);
  for (HX_FILE_REF f : m_failed)
    if (f == file) return true;
  return false;
}

void SoundFactory::_releaseAsset(Asset* asset) {
  if (Sound* s = dynamic_cast<Sound*>(asset)) s->destroy();
}

}  // namespace snd
