// Usage events kept in memory, the opt-out and the dimming flag (SDL's
// screen saver).
#include "platform_linux/iPhoneUsageHooks.h"

#include <SDL2/SDL.h>

#include <cstdio>

#include "platform_linux/Mutex.h"

namespace {

Mutex s_lock;
iPhoneUsageEvent s_events[kMaxUsageEvents];
size_t s_first = 0;  // index of the oldest event in the ring
size_t s_count = 0;
bool s_disabled = false;
bool s_dim = true;

void copyText(char (&out)[64], const char* text) { std::snprintf(out, sizeof out, "%s", text ? text : ""); }

}  // namespace

void iphone_logVantoEvent(int code, int keyType1, const char* text1, int keyType2, const char* text2) {
  MutexLock lock(s_lock);
  if (s_disabled) return;
  if (s_count == kMaxUsageEvents) {
    s_first = (s_first + 1) % kMaxUsageEvents;
    --s_count;
  }
  iPhoneUsageEvent& e = s_events[(s_first + s_count) % kMaxUsageEvents];
  e.code = code;
  e.keyType1 = keyType1;
  copyText(e.text1, text1);
  e.keyType2 = keyType2;
  copyText(e.text2, text2);
  ++s_count;
}

void iphone_disableVantoEvents(bool disable) {
  MutexLock lock(s_lock);
  s_disabled = disable;
}

bool iphone_areVantoEventsDisabled() {
  MutexLock lock(s_lock);
  return s_disabled;
}

size_t iphone_getVantoEventCount() {
  MutexLock lock(s_lock);
  return s_count;
}

bool iphone_getVantoEvent(size_t index, iPhoneUsageEvent* out) {
  MutexLock lock(s_lock);
  if (index >= s_count || !out) return false;
  *out = s_events[(s_first + index) % kMaxUsageEvents];
  return true;
}

void iphone_clearVantoEvents() {
  MutexLock lock(s_lock);
  s_first = s_count = 0;
}

void iphone_setDimSetting(bool dim) {
  {
    MutexLock lock(s_lock);
    s_dim = dim;
  }
  iphone_applyDimSetting();
}

bool iphone_getDimSetting() {
  MutexLock lock(s_lock);
  return s_dim;
}

void iphone_applyDimSetting() {
  if (!SDL_WasInit(SDL_INIT_VIDEO)) return;
  if (iphone_getDimSetting()) SDL_EnableScreenSaver();
  else SDL_DisableScreenSaver();
}
