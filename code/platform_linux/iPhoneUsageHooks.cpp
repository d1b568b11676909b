// The usage hooks' forwarding to the view controller, and the dimming flag
// (SDL's screen saver).
#include "platform_linux/iPhoneUsageHooks.h"

#include <SDL2/SDL.h>

#include "platform_linux/Mutex.h"

namespace {

// Passes usage calls to one registered target, holds a single alert until it is answered or
// cleared, and keeps the dimming flag for SDL. The target is not owned here, and s_lock guards
// s_dim alone.
Mutex s_lock;
iPhoneUsageTarget* s_target = nullptr;
bool s_dim = true;
iPhoneAlert s_alert;
bool s_alertShown = false;

}  // namespace

void iphone_setUsageTarget(iPhoneUsageTarget* target) { s_target = target; }
iPhoneUsageTarget* iphone_getUsageTarget() { return s_target; }

void iphone_logVantoEvent(int code, int keyType1, const char* text1, int keyType2, const char* text2) {
  if (s_target) s_target->logVantoEvent(code, keyType1, text1, keyType2, text2);
}

void iphone_disableVantoEvents(bool disable) {
  if (s_target) s_target->disableVantoEvents(disable);
}

void iphone_showInAppMessage() {
  if (s_target) s_target->showInAppMessage();
}

void iphone_showMoreGames() {
  if (s_target) s_target->showMoreGames();
}

void iphone_setAlert(const iPhoneAlert& alert) {
  // One alert is held at a time, so a new one replaces an alert still waiting for its answer.
  s_alert = alert;
  s_alertShown = true;
}

bool iphone_isAlertShown() { return s_alertShown; }
iPhoneAlert iphone_getAlert() { return s_alert; }
void iphone_clearAlert() { s_alertShown = false; }

void iphone_answerAlert(int button) {
  if (!s_alertShown || button < 0 || button >= s_alert.buttonCount) return;
  // Marked down before the target is told, so an alert the target raises from alertAnswered stays
  // up.
  s_alertShown = false;
  if (s_target) s_target->alertAnswered(button);
}

void iphone_setDimSetting(bool dim) {
  {
    // The inner block ends the lock before iphone_applyDimSetting runs, because that takes s_lock
    // again through iphone_getDimSetting.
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
