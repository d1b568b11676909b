// Disaster warnings, vibration and shared looping sounds.
#include "game/disaster/tarnwick_disastereffects.h"

#include <cstdio>

#include "game/advisor/tarnwick_ticker.h"
#include "game/core/tarnwick_random.h"
#include "game/core/tarnwick_stringgroups.h"
#include "game/shell/tarnwick_game.h"
#include "game/shell/tarnwick_profiledata.h"
#include "math/Math.h"
#include "platform/strings/StrTable.h"
#include "platform_linux/host/iPhoneHooks.h"
#include "snd/sndModule.h"

namespace Tarnwick {

// Gives the disasters their shared side effects: ticker lines, vibration and looping sounds. A
// stage's news id is drawn from its table row, posted only when the string table has the text, and
// later ended through the uid the caller kept. A sound goes from start through volume changes to
// stop, and since the caller's reference is weak, the later steps test it first.
uint32_t PostDisasterTickerMessage(uint32_t key, uint32_t id, uint32_t none) {
  if (!StringExists(key, id)) return none;
  if (g_city) g_city->_trace("day %u ticker %08X %u", g_city->GetSimDate().DayNumber(), key, id);
  return Ticker::AddMessage(key, id, nullptr, false);
}

uint32_t DrawDisasterNewsIdFrom(const DisasterNewsStage* table, size_t count, int stage) {
  // The first matching row wins. With first 0x100 and count 3 the id is 0x100 to 0x102; a count of
  // 1, or no matching row, leaves the shared random state untouched.
  for (size_t i = 0; i < count; ++i)
    if (table[i].stage == stage) return table[i].first + RandomUint32Uniform(table[i].count, Math::mtState);
  return 0;
}

void RemoveDisasterTickerMessage(uint32_t& slot, uint32_t none) {
  if (slot == none) return;
  Ticker::EndMessage(slot);
  slot = none;
}

void VibrateForDisaster() {
  const ProfileData* profile = g_game ? g_game->GetProfileData() : nullptr;
  if (!profile || !profile->m_vibrate) return;
  if (g_city) g_city->_trace("day %u vibrate", g_city->GetSimDate().DayNumber());
  iphone_vibrate();
}

namespace {
void traceVolume(const snd::Handle* h, float volume) {
  if (!g_city || !g_city->IsTracing()) return;
  // A handle knows only its file, so the sound's name is found by comparing files; the first id
  // using that file is traced.
  for (int id = 0; id < kSoundIdCount; ++id)
    if (g_city->GetSoundFile(e_SoundId(id)) == h->getFile()) {
      g_city->_trace("day %u volume %s %.2f", g_city->GetSimDate().DayNumber(), goCity::s_soundNames[id],
                     double(volume < 0.0f ? 0.0f : (volume > 1.0f ? 1.0f : volume)));
      return;
    }
}
}  // namespace

void StartDisasterLoop(DisasterSound& sound, e_SoundId id) {
  snd::Handle* h = g_city ? g_city->playUnmanagedSound(id, true) : nullptr;
  sound = h;
  if (h && g_snd) g_snd->manageHandle(h);
  else if (h) g_city->releaseUnmanagedSound(h);  // no module to own it
}

void SetDisasterVolume(DisasterSound& sound, float volume, float fadeSeconds) {
  if (snd::Handle* h = sound.get()) {
    h->setVolume(volume, fadeSeconds);
    traceVolume(h, volume);
  }
}

void StopDisasterLoop(DisasterSound& sound, float fadeSeconds) {
  if (snd::Handle* h = sound.get()) {
    h->setLoop(false);
    h->setVolume(0.0f, fadeSeconds);
    traceVolume(h, 0.0f);
  }
  // Let go at once, while the fade still runs, so later volume calls on this reference do nothing.
  sound = nullptr;
}

}  // namespace Tarnwick
