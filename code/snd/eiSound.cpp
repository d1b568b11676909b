// The sound effect item and its instance.
#include "snd/eiSound.h"

#include <strings.h>

#include "platform/effect/Effect.h"
#include "platform/effect/EffectTarget.h"
#include "platform/object/objVariable.h"
#include "platform/reflect/ClassValue.h"
#include "platform/reflect/Value.h"
#include "snd/sndHandle.h"
#include "snd/sndModule.h"

namespace {
// Plays a sound file as one item of an effect. The eiSound item holds the registered settings and
// may keep the sound cached, while each Instance goes through _setup, start and repeated _update
// calls with a handle obtained from the sound module g_snd. The handle either stays with the
// instance, which paces it by the effect's time steps, or is passed to the module to play out. A
// null m_handle means the instance has no sound of its own to control, and the methods test for it
// because the module or the file may be absent.
const float kDefRange[2] = {1.0f, 1.0f};
}

HX_CLASS_IMPL(eiSound, eiTargeted) {
  // name                member              default / setter
  REG_VALUE("CacheSound",      m_cacheSound,      true);
  REG_FILE_SET("Sound",        m_sound,           &eiSound::setSound);
  REG_VALUE("Loop",            m_loop,            false);
  REG_VALUE("RandomizeOnLoop", m_randomizeOnLoop, false);
  REG_VALUE("FadeOutOnStop",   m_fadeOutOnStop,   false);
  REG_VALUE("FrequencyRange",  m_frequencyRange,  kDefRange);
  REG_VALUE("VolumeRange",     m_volumeRange,     kDefRange);
  REG_VALUE("Global",          m_global,          true);
  REG_VALUE("NoDuration",      m_noDuration,      true);
  REG_VALUE_SET("HandleGroup", m_handleGroup,     &eiSound::setHandleGroup, "effects");
  REG_VALUE("RepeatDelay",     m_repeatDelay,     0.1f);
}
HX_CLASS_IMPL_EX(eiSound::Instance, "Instance", &eiSound::s_typeInfo, &eiTargeted::Instance::s_typeInfo, HX_ALLOC,
                 0) {}

// The group name is duplicated rather than pointed at the literal, because setHandleGroup and the
// destructor free it.
eiSound::eiSound()
    : m_cacheSound(true),
      m_sound(kNoFile),
      m_loop(false),
      m_randomizeOnLoop(false),
      m_fadeOutOnStop(false),
      m_frequencyRange{1.0f, 1.0f},
      m_volumeRange{1.0f, 1.0f},
      m_global(true),
      m_noDuration(true),
      m_handleGroup(ValueData::dupString("effects", MEM_MAIN)),
      m_repeatDelay(0.1f) {}

eiSound::~eiSound() {
  if (g_snd && !m_cached.isEmpty()) g_snd->releaseSound(m_cached);
  // A module gone first left the reference orphaned: let it go.
  else m_cached.release();
  MemoryManager::Free(MEM_MAIN, m_handleGroup);
}

bool eiSound::setSound(HX_FILE_REF file) {
  if (file == m_sound) return true;
  // The old sound is given back before m_cached is filled again, and with caching off or no valid
  // file m_cached is not refilled.
  if (g_snd && !m_cached.isEmpty()) g_snd->releaseSound(m_cached);
  m_sound = file;
  if (m_cacheSound && File::valid(file) && g_snd) g_snd->createSound(file, m_cached);
  return true;
}

bool eiSound::setHandleGroup(const char* name) {
  if (!name || !*name) return false;
  // The copy is made before the old name is freed, so a failed allocation keeps the old name and
  // the argument may even point into it.
  char* copy = ValueData::dupString(name, MEM_MAIN);
  if (!copy) return false;
  MemoryManager::Free(MEM_MAIN, m_handleGroup);
  m_handleGroup = copy;
  return true;
}

bool eiSound::Instance::_targetVolume(float& volume) const {
  if (!m_target) return false;
  const ClassValue* cv = m_target->getClass()->getValue("SoundVol");
  // The value is read through the f32 member below, so any other type or an array is refused. On
  // false the volume is untouched, which is why callers set it to 1.0 first.
  if (!cv || cv->getType().type != VAL_FLOAT32 || cv->getType().isArray()) return false;
  ValueData d;
  cv->get(m_target, &d, ~0u, MEM_TEMP);
  volume = d.data.f32;
  return true;
}

// Pitch and volume are drawn from the sound module's own numbers (a handle
// exists only with the module), never from the effect's: whether and when a
// sound plays leaves the simulation's sequence alone.
void eiSound::Instance::_setupFrequency() {
  const eiSound* item = static_cast<const eiSound*>(m_item);
  m_frequency = fxDrawRange(item->m_frequencyRange, g_snd->getRandomState());
  if (m_target) {
    // The search resumes after the previous variable until one named "SoundFreq", in any letter
    // case, yields a value; only that one counts. A draw of 1.2 with a variable of 0.5 gives 0.6.
    for (const objNode* v = m_target->_find(&objVariable::s_typeInfo, nullptr); v;
         v = m_target->_find(&objVariable::s_typeInfo, v)) {
      float scale = 1.0f;
      if (v->getName() && strcasecmp(v->getName(), "SoundFreq") == 0 && static_cast<const objVariable*>(v)->get(scale)) {
        m_frequency *= scale;
        break;
      }
    }
  }
  if (snd::Handle* h = m_handle.get()) h->setFrequency(m_frequency);
}

void eiSound::Instance::_setupVolume() {
  const eiSound* item = static_cast<const eiSound*>(m_item);
  m_volume = fxDrawRange(item->m_volumeRange, g_snd->getRandomState());
  float target = 1.0f;
  _targetVolume(target);
  // m_volume keeps the draw without the target's factor, so _update can apply a changing factor
  // without compounding it. A draw of 0.8 with a target of 0.5 plays at 0.4, and returns to 0.8
  // when the target goes back to 1.
  if (snd::Handle* h = m_handle.get()) h->setVolume(target * m_volume, 0.0f);
}

bool eiSound::Instance::_setup() {
  m_elapsed = 0.0f;
  m_duration = 0.0f;
  m_frequency = 1.0f;
  const eiSound* item = static_cast<const eiSound*>(m_item);
  m_noDuration = item->m_noDuration;
  m_handle = nullptr;
  if (g_snd) {
    const int group = g_snd->getHandleGroup(item->m_handleGroup);
    if (File::valid(item->m_sound)) m_handle = g_snd->createHandle(item->m_sound, group);
  }
  snd::Handle* h = m_handle.get();
  // Lacking a handle is not a failure: the instance is still set up, with a duration of 0.
  if (!h) return true;
  h->setRepeatDelay(item->m_repeatDelay);
  _setupFrequency();
  _setupVolume();
  m_fading = false;
  // Music is marked here because _update fades it out after a stop instead of ending it by its
  // length.
  m_musicGroup = item->m_handleGroup && *item->m_handleGroup && strcasecmp(item->m_handleGroup, "music") == 0;
  h->setGlobal(item->m_global);
  m_duration = h->getDuration();
  return true;
}

void eiSound::Instance::start() {
  eiTargeted::Instance::start();
  const eiSound* item = static_cast<const eiSound*>(m_item);
  snd::Handle* h = m_handle.get();
  if (!h) return;
  // The handle starts paused, and _update lifts the pause at the first step that is not zero.
  h->setPaused(true);
  h->setLoop(item->m_loop);
  h->addUniqueListener<&Instance::_snd_evLoopRepeat>(this);
  h->play();
  const Effect::Instance* effect = getEffect();
  const bool effectLoops = effect && effect->getEffectObject() && effect->getEffectObject()->m_loop;
  // Keeping the handle matters when the item loops or a running effect loops, since the instance
  // must then still be able to control it.
  if (item->m_noDuration && (!effectLoops || isStopped()) && !item->m_loop && g_snd) {
    // Fire and forget: the module plays the sound to its end.
    h->setPaused(false);
    g_snd->manageHandle(h);
    // Cleared before finish, which would otherwise release the handle the module has just taken
    // over.
    m_handle = nullptr;
    finish(0.0f);
  }
}

void eiSound::Instance::_update(const DeltaTime& dt) {
  const eiSound* item = static_cast<const eiSound*>(m_item);
  // Progress is scaled by the frequency factor: a step of 0.1 at 1.5 adds 0.15 towards m_duration.
  m_elapsed += dt.step * m_frequency;
  snd::Handle* h = m_handle.get();
  if (!h) {
    if (m_elapsed >= (dt.step == 0.0f ? 0.0f : m_frequency * dt.scale * m_duration)) finish(dt.step);
    return;
  }
  if (isStopped()) {
    // With looping off, the length test below can end a stopped instance.
    h->setLoop(false);
    if (item->m_fadeOutOnStop) {
      h->stop();
      finish(dt.step);
      return;
    }
  }
  // The item lasts the sound's length on the game's clock, never on the
  // mixer's: an effect waiting for it, or asking whether it still runs,
  // sees the same frames however fast the device plays. What the mixer has
  // not played by then, the module plays to its end.
  const bool fadingMusic = m_musicGroup && isStopped();
  // A zero step, fading music and a looping handle are all kept from ending here; the music ends
  // when its volume reaches zero.
  if (dt.step > 0.0f && !fadingMusic && !h->isLooping() && m_elapsed >= m_duration) {
    if (g_snd) {
      // The pause from an earlier step must be lifted before the hand-over, because this instance
      // no longer updates the handle afterwards.
      h->setPaused(false);
      g_snd->manageHandle(h);
      m_handle = nullptr;
    }
    finish(dt.step);
    return;
  }
  // A step of zero means time stands still, so the sound is held and resumes with the next real
  // step.
  h->setPaused(dt.step == 0.0f);
  h->update(dt);
  if (m_musicGroup && isStopped()) {
    // m_fading makes the fade start once rather than on every update, and also stops the target's
    // volume from overriding it below.
    if (!m_fading) {
      h->setVolume(0.0f, 1.0f);
      m_fading = true;
    }
    if (h->getVolume() <= 0.0f) {
      finish(dt.step);
      return;
    }
  }
  float target = 1.0f;
  if (!m_fading && _targetVolume(target)) h->setVolume(target * m_volume, 0.0f);
}

e_evResult eiSound::Instance::_snd_evLoopRepeat(const snd::evLoopRepeat*) {
  const eiSound* item = static_cast<const eiSound*>(m_item);
  if (item && item->m_randomizeOnLoop && g_snd) {
    _setupFrequency();
    _setupVolume();
    // The length is read again after the new draw because _update compares the elapsed time with
    // it.
    if (snd::Handle* h = m_handle.get()) m_duration = h->getDuration();
  }
  return EV_RESULT_HANDLED;
}

float eiSound::Instance::getDuration() const {
  if (m_noDuration) return 0.0f;
  if (m_item && static_cast<const eiSound*>(m_item)->m_loop) return -1.0f;
  return m_duration * m_frequency;
}

void eiSound::Instance::finish(float time) {
  if (g_snd) g_snd->releaseHandle(m_handle.get());
  m_handle = nullptr;
  eiTargeted::Instance::finish(time);
}

void eiSound::Instance::stop() {
  // The handle is released and cleared before the base class runs, so a later finish or destroy
  // has no handle left to give back a second time.
  if (snd::Handle* h = m_handle.get()) {
    if (g_snd) g_snd->releaseHandle(h);
    m_handle = nullptr;
  }
  eiTargeted::Instance::stop();
}

void eiSound::Instance::destroy() {
  // Covers an instance destroyed while it still holds a handle; after finish or stop m_handle is
  // already null.
  if (snd::Handle* h = m_handle.get(); h && g_snd) {
    g_snd->releaseHandle(h);
    m_handle = nullptr;
  }
  eiTargeted::Instance::destroy();
}
