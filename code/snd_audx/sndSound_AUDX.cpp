// Sounds of the sound-library driver.
#include "snd_audx/sndSound_AUDX.h"

#include <cstring>

#include "audx_codecs.h"
#include "audx_soundi.h"
#include "platform/log/logServer.h"
#include "snd/sndModule.h"
#include "snd_audx/sndDriver_AUDX.h"
#include "snd_audx/snd_AUDX.h"

HX_CLASS_IMPL_EX(snd::Sound_AUDX, "Sound_AUDX", &snd::s_typeInfo, &snd::Sound::s_typeInfo, HX_ALLOC, 0) {}

namespace snd {

namespace {
Driver_AUDX* audxDriver(Driver* driver) {
  return driver && hxNodeIsA(driver, &Driver_AUDX::s_typeInfo) ? static_cast<Driver_AUDX*>(driver) : nullptr;
}

// Whether a file's first bytes begin MPEG audio: an ID3v2 tag or a frame's
// sync word.
bool mpegHead(const unsigned char* head, size_t got) {
  return (got >= 3 && std::memcmp(head, "ID3", 3) == 0) || (got >= 2 && head[0] == 0xFF && (head[1] & 0xE0) == 0xE0);
}
}  // namespace

Sound_AUDX::~Sound_AUDX() {
  if (m_sound) m_sound->release();
  m_sound = nullptr;
}

void Sound_AUDX::destroy() {
  if (m_sound) m_sound->release();
  m_sound = nullptr;
  Sound::destroy();
}

bool Sound_AUDX::__load(Driver* driver, HX_FILE_REF file) {
  Driver_AUDX* d = audxDriver(driver);
  if (!d || !d->getSystem()) return false;
  const char* name = File::valid(file) ? File::getFilename(file) : nullptr;
  // A file that cannot be opened is named by the file layer's own line.
  HX_FILE* f = File::open(file, "rb", false);
  if (!f) return false;
  const unsigned long length = File::length(f);
  // The library opens the file by name through the driver's open callback,
  // which takes this one rather than opening it a second time.
  const Driver_AUDX::HandedFile handed(file, f, length);
  m_mode |= d->hasHardwareAcceleration() ? kModeHardware : kModeSoftware;
  // A song (MIDI or a tracker module) plays for minutes however small its
  // file: decoded whole it would take megabytes and stall its load, so it
  // streams like a long file.
  unsigned char head[1084];
  const size_t got = File::read(head, 1, sizeof head, f);
  const bool song = got > 0 && AUDX::SongHead(head, static_cast<unsigned int>(got));
  if (got > 0) File::seek(f, 0, 0);
  // Played once, a sound ends at its length. A tracker song has one only
  // when it is scanned (up to the first row it comes back to); MPEG audio
  // decoded whole is as long as its header's frame count, which a cut file
  // no longer holds (a stream ends with its frames anyway). Both are opened
  // with their exact length.
  if (song || (length < kStreamBytes && mpegHead(head, got))) m_mode |= kModeExactLength;
  if (length >= kStreamBytes || song) {
    m_mode |= kModeStream;
    m_isStream = true;
  } else {
    m_mode |= kModeSample;
  }
  m_fileName = File::getFilename(file);
  const AUDX_RESULT r = d->getSystem()->createSound(m_fileName, m_mode, Driver_AUDX::s_createInfo(), &m_sound);
  if (r == AUDX_OK) return true;
  const char* why = AUDX_ResultMessage(r);
  TW_LOG_ERROR("'%s': %s\f", name ? name : "", why ? why : "the library refused it");
  return false;
}

AUDX::Sound* Sound_AUDX::createInstance(Driver* driver) {
  if (!m_isStream) return m_sound;
  if (m_sound) {
    AUDX::Sound* spare = m_sound;
    m_sound = nullptr;
    return spare;
  }
  Driver_AUDX* d = audxDriver(driver);
  if (!d || !d->getSystem()) return nullptr;
  AUDX::Sound* fresh = nullptr;
  if (!ReportError_AUDX(d->getSystem()->createSound(m_fileName, m_mode, Driver_AUDX::s_createInfo(), &fresh), "AUDX::System",
                        "createSound"))
    return nullptr;
  return fresh;
}

void Sound_AUDX::destroyInstance(AUDX::Sound* sound) {
  if (!m_isStream || !sound) return;
  if (!m_sound) m_sound = sound;
  else ReportError_AUDX(sound->release(), "AUDX::Sound", "release");
}

}  // namespace snd
