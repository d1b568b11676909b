// The sound effect item: its values, the wave header it times a sound by, and
// the silent instance's clock.
#include "snd/eiSound.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "platform/effect/EffectTarget.h"
#include "platform/object/objVariable.h"
#include "platform/reflect/Value.h"
#include <strings.h>

namespace {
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

eiSound::~eiSound() { MemoryManager::Free(MEM_MAIN, m_handleGroup); }

bool eiSound::setSound(HX_FILE_REF file) {
  m_sound = file;
  return true;
}

bool eiSound::setHandleGroup(const char* name) {
  if (!name || !*name) return false;
  char* copy = ValueData::dupString(name, MEM_MAIN);
  if (!copy) return false;
  MemoryManager::Free(MEM_MAIN, m_handleGroup);
  m_handleGroup = copy;
  return true;
}

namespace {
uint32_t u32le(const unsigned char* b) { return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24; }
}  // namespace

float eiSound::s_readWaveDuration(HX_FILE_REF file) {
  if (!File::valid(file)) return 0.0f;
  HX_FILE* f = File::open(file, "rb", false);
  if (!f) return 0.0f;
  unsigned char head[12];
  float seconds = 0.0f;
  if (File::read(head, 1, 12, f) == 12 && std::memcmp(head, "RIFF", 4) == 0 && std::memcmp(head + 8, "WAVE", 4) == 0) {
    const unsigned long length = File::length(f);
    unsigned long at = 12;
    uint32_t byteRate = 0;
    bool haveFormat = false;
    // Chunks in order, each an id, a 32-bit size and its bytes (padded to even).
    for (int chunk = 0; chunk < 64 && at + 8 <= length; ++chunk) {
      unsigned char h[8];
      if (File::seek(f, at, SEEK_SET) != 0 || File::read(h, 1, 8, f) != 8) break;
      const uint32_t size = u32le(h + 4);
      if (std::memcmp(h, "fmt ", 4) == 0 && size >= 16) {
        unsigned char fmt[16];
        if (File::read(fmt, 1, 16, f) != 16) break;
        byteRate = u32le(fmt + 8);
        haveFormat = true;
      } else if (std::memcmp(h, "data", 4) == 0) {
        if (haveFormat && byteRate > 0) {
          const unsigned long available = length - (at + 8);
          const double bytes = double(size < available ? size : available);
          seconds = float(bytes / double(byteRate));
        }
        break;
      }
      at += 8ul + size + (size & 1u);
    }
  }
  File::close(f);
  return seconds;
}

bool eiSound::Instance::_setup() {
  m_elapsed = 0.0f;
  m_duration = 0.0f;
  m_frequency = 1.0f;
  const eiSound* item = static_cast<const eiSound*>(m_item);
  m_noDuration = item->m_noDuration;
  // The stand-in for a sound handle: a readable wave file.
  m_duration = s_readWaveDuration(item->m_sound);
  m_hasSound = m_duration > 0.0f;
  if (!m_hasSound) return true;
  RandomState& random = getRandomState();
  m_frequency = fxDrawRange(item->m_frequencyRange, random);
  if (m_target) {
    const objNode* v = m_target->_find(&objVariable::s_typeInfo, nullptr);
    for (; v; v = m_target->_find(&objVariable::s_typeInfo, v)) {
      float scale = 1.0f;
      if (v->getName() && strcasecmp(v->getName(), "SoundFreq") == 0 && static_cast<const objVariable*>(v)->get(scale)) {
        m_frequency *= scale;
        break;
      }
    }
  }
  m_volume = fxDrawRange(item->m_volumeRange, random);
  return true;
}

void eiSound::Instance::start() {
  eiTargeted::Instance::start();
  const eiSound* item = static_cast<const eiSound*>(m_item);
  const Effect::Instance* effect = getEffect();
  const bool effectLoops = effect && effect->getEffectObject() && effect->getEffectObject()->m_loop;
  if (m_hasSound && m_noDuration && (!effectLoops || isStopped()) && !item->m_loop) {
    // Handed over: the sound plays on by itself and takes no effect time.
    m_hasSound = false;
    finish(0.0f);
  }
}

void eiSound::Instance::_update(const DeltaTime& dt) {
  const eiSound* item = static_cast<const eiSound*>(m_item);
  m_elapsed += dt.step * m_frequency;
  if (!m_hasSound) {
    if (m_elapsed >= (dt.step == 0.0f ? 0.0f : m_frequency * dt.scale * m_duration)) finish(dt.step);
    return;
  }
  if (isStopped()) {
    if (item->m_fadeOutOnStop) {
      finish(dt.step);
      return;
    }
    if (item->m_loop && m_passEnd < 0.0f && m_duration > 0.0f)
      m_passEnd = std::ceil(m_elapsed / m_duration) * m_duration;
  }
  const bool looping = item->m_loop && m_passEnd < 0.0f;
  if (!looping && m_elapsed >= (m_passEnd >= 0.0f ? m_passEnd : m_duration)) finish(dt.step);
}

float eiSound::Instance::getDuration() const {
  if (m_noDuration) return 0.0f;
  if (m_item && static_cast<const eiSound*>(m_item)->m_loop) return -1.0f;
  return m_duration * m_frequency;
}
