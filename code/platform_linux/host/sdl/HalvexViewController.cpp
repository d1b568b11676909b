// The view controller's bridge to the marketing client and its device defaults.
#include "platform_linux/host/sdl/HalvexViewController.h"

#include <cstdlib>
#include <string>

#include "App/MTX.h"
#include "engine/app/enApplication.h"
#include "engine/app/enCoreModule.h"
#include "engine/context/enContext.h"
#include "engine/ui/uiHierarchy.h"
#include "platform/log/logServer.h"
#include "platform/state/StateLayer.h"
#include "platform/state/StateMachine.h"
#include "platform_linux/host/iPhoneHooks.h"
#include "platform_linux/host/sdl/iPhoneSDLTextField.h"
#include "platform_linux/iPhonePaths.h"
#include "snd/sndModule.h"

namespace {

// The client's text goes in as an argument of %s, never as the format itself, so a percent sign
// inside it is printed as it stands.
void hostLog(void*, const char* text) { TW_LOG_INFO("MTX: %s\f", text); }
void hostWarn(void*, const char* text) { TW_LOG_WARNING("MTX: %s\f", text); }

// The screens' state machine of the game's first context; null before the
// game has one.
StateMachine* screenMachine() {
  // Each step of this walk can come up empty while the game is still starting, so a null is
  // carried down the chain and callers must test the result.
  enApplication* app = hxCast<enApplication>(g_platformApp);
  enCoreModule* core = app ? app->getCoreModule() : nullptr;
  enContext* context = core ? core->findChild<enContext>() : nullptr;
  uiHierarchy* hierarchy = context ? context->getHierarchy() : nullptr;
  return hierarchy ? hierarchy->getStateMachine() : nullptr;
}

}  // namespace

int HalvexViewController::showAlert(void*, const char* title, const char* text, const char* but1, const char* but2) {
  return showAlertOn(screenMachine(), title, text, but1, but2);
}

// Shows the alert without blocking: kAlertWaiting only means it is up, and the button pressed
// reaches the client later through alertAnswered(). kAlertNotShown means no answer will follow
// from this call.
int HalvexViewController::showAlertOn(StateMachine* machine, const char* title, const char* text, const char* but1,
                                      const char* but2) {
  iPhoneAlert alert;
  alert.title = title ? title : "";
  alert.text = text ? text : "";
  alert.buttons[0] = but1 ? but1 : "";
  if (but2) alert.buttons[1] = but2;
  // The count follows but2 alone: a null but1 still gives one button, with an empty label.
  alert.buttonCount = but2 ? 2 : 1;
  // Read before the new alert is stored. When an alert is already up, its layer stays and only the
  // content is replaced; a second layer is not pushed.
  const bool layerUp = iphone_isAlertShown();
  // Leaves before iphone_setAlert(), so an alert that no screen can show is not left stored.
  if (!machine) return mtx::kAlertNotShown;
  iphone_setAlert(alert);
  if (!layerUp && !machine->pushStateLayer(kAlertState, nullptr)) {
    // The alert was stored ahead of the push, so a failed push has to take it back.
    iphone_clearAlert();
    TW_LOG_WARNING("MTX: the alert window could not be shown\f");
    return mtx::kAlertNotShown;
  }
  return mtx::kAlertWaiting;
}

namespace {

bool hostOpenURL(void*, const char* url) { return iphone_openURL(url); }

// The error code arrives as decimal text in data; a null data is logged as code 0.
void callback(MTX_EventID id, void* data) {
  if (id == MTX_EVENT_POSTING_DONE) TW_LOG_INFO("Posting Done\f");
  else if (id == MTX_EVENT_POSTING_ERROR)
    TW_LOG_INFO("Posting Error Code: %d\f", data ? std::atoi(static_cast<const char*>(data)) : 0);
}

}  // namespace

mtx::Platform HalvexViewController::hostPlatform() {
  // The paths copied below are read from these globals, so they must be filled first; an already
  // filled documents path is left alone.
  if (!g_iPhone_Paths[IPHONE_PATH_DOCUMENTS][0]) iphone_setupUserDirectories();
  mtx::Platform p;
  p.log = hostLog;
  p.warn = hostWarn;
  p.showAlert = showAlert;
  p.openURL = hostOpenURL;
  p.documentsDir = g_iPhone_Paths[IPHONE_PATH_DOCUMENTS];
  p.temporaryDir = g_iPhone_Paths[IPHONE_PATH_TEMPORARY];
  if (!iphone_getBundlePath()[0]) iphone_fixWorkingDir();
  p.bundleDir = iphone_getBundlePath();
  // The bundle directory is handed over with a closing slash, so "/opt/game" becomes "/opt/game/";
  // an empty path stays empty rather than turning into the root.
  if (!p.bundleDir.empty() && p.bundleDir.back() != '/') p.bundleDir += '/';
  if (const char* info = std::getenv("TARNWICK_INFO"); info && *info) p.infoPath = iphone_absolutePath(info);
  return p;
}

HalvexViewController::HalvexViewController(const mtx::Platform& platform) {
  // The platform is installed before this object makes itself reachable through the usage and
  // music hooks.
  MTX_SetPlatform(platform);
  iphone_setUsageTarget(this);
  iphone_setMusicTarget(this);
}

HalvexViewController::~HalvexViewController() {
  // A target is cleared only while it is still this object, so one installed later by someone else
  // survives this destructor.
  if (iphone_getUsageTarget() == this) iphone_setUsageTarget(nullptr);
  if (iphone_getMusicTarget() == this) iphone_setMusicTarget(nullptr);
  if (m_setUp) CleanupVantoEvents();
}

// Takes the first variable that yields a name, LANGUAGE before LANG, and turns it into a tag:
// "de_AT.UTF-8:de" is cut to "de_AT" and returned as "de-AT". "C.UTF-8" is cut to "C" and gives
// "en". With nothing usable set the result is empty, which SetupVantoEvents() takes as no language
// known.
std::string HalvexViewController::preferredLanguage() {
  static const char* const kVariables[] = {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"};
  for (const char* name : kVariables) {
    const char* value = std::getenv(name);
    if (!value || !*value) continue;
    std::string locale(value);
    locale = locale.substr(0, locale.find(':'));  // a list: its first entry
    locale = locale.substr(0, locale.find('.'));  // "en_GB.UTF-8"
    locale = locale.substr(0, locale.find('@'));
    if (locale.empty()) continue;
    if (locale == "C" || locale == "POSIX") return "en";
    for (char& c : locale)
      if (c == '_') c = '-';
    return locale;
  }
  return {};
}

std::string HalvexViewController::twoLetterLanguage(const std::string& language) { return language.substr(0, 2); }

// Each dot becomes a zero digit, so "1.2.3" reads as 10203; reading stops at the first character
// that is not a digit. SetupVantoEvents() only compares two results for equality.
long HalvexViewController::versionNumber(const std::string& version) {
  std::string digits = version;
  for (char& c : digits)
    if (c == '.') c = '0';
  return std::strtol(digits.c_str(), nullptr, 10);
}

std::string HalvexViewController::loadAppLanguage() {
  std::string v;
  return mtx::Defaults::get().getText("TWAppLanguage", v) ? v : std::string();
}
void HalvexViewController::saveAppLanguage(const std::string& language) {
  mtx::Defaults::get().setText("TWAppLanguage", language);
}
std::string HalvexViewController::loadAppVersion() {
  std::string v;
  return mtx::Defaults::get().getText("TWAppVersion", v) ? v : std::string();
}
void HalvexViewController::saveAppVersion(const std::string& version) {
  mtx::Defaults::get().setText("TWAppVersion", version);
}

void HalvexViewController::SetupVantoEvents() {
  m_startDate = mtx::now();
  m_setUp = true;
  // The handler and the logging settings are in place before the first event is logged.
  MTX_RegisterHandler(callback);
  MTX_SetLoggingConfig(180.0, 600.0, 10000.0);
  logVantoEvent(10000, 0, nullptr, 0, nullptr);
  const std::string stored = loadAppVersion();
  const std::string current = mtx::Info::get().text("CFBundleVersion");
  // A stored version that differs logs 10003, no stored version logs 10002, and an equal one logs
  // nothing. Without a CFBundleVersion neither branch runs and the stored value is kept.
  if (!stored.empty() && !current.empty()) {
    if (versionNumber(stored) != versionNumber(current)) {
      saveAppVersion(current);
      logVantoEvent(10003, 0, nullptr, 0, nullptr);
    }
  } else if (!current.empty()) {
    saveAppVersion(current);
    logVantoEvent(10002, 0, nullptr, 0, nullptr);
  }
  const std::string storedLanguage = loadAppLanguage();
  const std::string language = preferredLanguage();
  // The whole tag is compared but only its first two letters are sent: a change from "en-GB" to
  // "en-US" is saved and logs "en".
  if (!language.empty() && storedLanguage != language) {
    saveAppLanguage(language);
    const std::string code = twoLetterLanguage(language);
    logVantoEvent(50012, 15, code.c_str(), 0, nullptr);
  }
}

void HalvexViewController::CleanupVantoEvents() {
  // The player's handle goes back before the sound module ends.
  m_musicPlayer.stop();
  // Music is stopped on every call, but the closing events and MTX_CleanUp() run once per setup,
  // so an explicit call followed by the destructor does not log twice.
  if (!m_setUp) return;
  m_setUp = false;
  // Whole seconds since setup, cut and not rounded: 90.7 is sent as "90". Both events must be
  // logged before MTX_CleanUp().
  const int seconds = static_cast<int>(mtx::now() - m_startDate);
  const std::string text = std::to_string(seconds);
  logVantoEvent(826, 7, text.c_str(), 0, nullptr);
  logVantoEvent(20000, 0, nullptr, 0, nullptr);
  MTX_CleanUp();
}

void HalvexViewController::pause() { MTX_Pause(); }
void HalvexViewController::resume() { MTX_Resume(); }
void HalvexViewController::tick() {
  MTX_Poll();
  // The kept choice waits for the sound module, which _restoreMusicChoice() uses without a check
  // of its own.
  if (!m_musicRestored && g_snd) _restoreMusicChoice();
  // A picker request stays pending across ticks until the screen can take it.
  if (m_musicPickerPending) _pushMusicPicker();
  m_musicPlayer.update();
}

std::vector<std::string> HalvexViewController::loadMusicChoice() {
  std::string v;
  return mtx::Defaults::get().getText(kMusicChoiceKey, v) ? UserMusic::splitChoice(v) : std::vector<std::string>();
}

void HalvexViewController::saveMusicChoice(const std::vector<std::string>& tracks) {
  // The defaults are JSON text: a path that is not UTF-8 plays now but is
  // not kept.
  std::vector<std::string> kept;
  // Only receives the conversion's output; the test is whether the conversion succeeds.
  std::u16string text;
  for (const std::string& track : tracks)
    if (iphone_textFromUtf8(track.c_str(), text)) kept.push_back(track);
  if (kept.size() < tracks.size())
    TW_LOG_WARNING("%u of the chosen tracks' paths are not UTF-8 and are not kept\f",
                            static_cast<unsigned>(tracks.size() - kept.size()));
  // An empty list removes the key, which is how StopMusicPicker() forgets the choice. A list with
  // no path that can be kept also removes any earlier choice.
  if (kept.empty()) mtx::Defaults::get().remove(kMusicChoiceKey);
  else mtx::Defaults::get().setText(kMusicChoiceKey, UserMusic::joinChoice(kept));
}

void HalvexViewController::_restoreMusicChoice() {
  // Set before anything can fail, so the restore is tried once and not on every tick.
  m_musicRestored = true;
  const std::vector<std::string> choice = loadMusicChoice();
  if (choice.empty()) return;
  g_snd->setHandleGroupPaused(snd::Module::MUSIC, true);
  if (!m_musicPlayer.play(choice, 0)) {
    // None of the kept tracks plays any more: the game's music comes back.
    TW_LOG_WARNING("the music chosen earlier no longer plays\f");
    g_snd->setHandleGroupPaused(snd::Module::MUSIC, false);
  }
}

// True means the request was accepted, not that the picker is visible: tick() pushes it later, and
// that push can still fail.
bool HalvexViewController::DisplayMusicPicker() {
  if (!screenMachine()) return false;
  logVantoEvent(50004, 0, nullptr, 0, nullptr);
  m_musicPickerOpen = true;
  m_musicPickerPending = true;
  return true;
}

void HalvexViewController::_pushMusicPicker() {
  StateMachine* machine = screenMachine();
  if (!machine) return;
  // The picker comes over a settled screen, as the device's own picker comes
  // over the game: a navigation under way (a confirmation leaving) ends first.
  const StateLayer* layer = machine->getCurrentLayer();
  // Returning here leaves the request pending, so the next tick tries again.
  if (!layer || layer->getFirstNavNode()) return;
  // Cleared before the push, so a push that fails is reported once and not repeated every tick.
  m_musicPickerPending = false;
  if (!machine->pushStateLayer(kMusicPickerState, nullptr)) {
    m_musicPickerOpen = false;
    TW_LOG_WARNING("the music picker could not be shown\f");
  }
}

void HalvexViewController::StopMusicPicker() {
  m_musicPlayer.stop();
  saveMusicChoice({});
}

void HalvexViewController::musicPicked(const char* const* tracks, int count, int first) {
  m_musicPickerOpen = m_musicPickerPending = false;
  if (count <= 0 || !tracks) return;
  // A start index outside the list falls back to the first track.
  if (first < 0 || first >= count) first = 0;
  std::vector<std::string> list;
  // Kept from the chosen track on, so the next start begins where this one did.
  for (int i = 0; i < count; ++i) {
    // The list is rotated to begin at the chosen track: with count 4 and first 2 the order is 2,
    // 3, 0, 1. That is why play() below starts at index 0. Null and empty paths are left out.
    const char* track = tracks[(first + i) % count];
    if (track && *track) list.emplace_back(track);
  }
  if (list.empty()) return;
  // The player's music takes the game's place.
  if (g_snd) g_snd->setHandleGroupPaused(snd::Module::MUSIC, true);
  // Saved only once playback has started, so a choice that does not play leaves the earlier saved
  // one untouched.
  if (m_musicPlayer.play(list, 0)) saveMusicChoice(list);
}

void HalvexViewController::musicPickerCancelled() {
  m_musicPickerOpen = m_musicPickerPending = false;
  // The question's Yes paused the game's music for the player's: without a
  // choice playing, the game's music comes back.
  if (g_snd && !m_musicPlayer.isPlaying()) g_snd->setHandleGroupPaused(snd::Module::MUSIC, false);
}

// Adds the fixed product values and the current time to every event; callers pass key type 0 with
// a null text for a key they do not use.
void HalvexViewController::logVantoEvent(int code, int keyType1, const char* text1, int keyType2, const char* text2) {
  MTX_LogVantoServer(1, kProductId, kSellId, kAppVersion, code, keyType1, text1, keyType2, text2, mtx::now());
}

// Completes an alert for which showAlertOn() answered kAlertWaiting.
void HalvexViewController::alertAnswered(int button) { MTX_AlertAnswered(button); }

void HalvexViewController::disableVantoEvents(bool disable) { MTX_SetLoggingDisable(disable); }

void HalvexViewController::showMoreGames() {
  const std::string language = twoLetterLanguage(preferredLanguage());
  MTX_ShowMoreGames(1, kProductId, kSellId, language.c_str(), kAppVersion, "menu");
  logVantoEvent(30001, 15, "More Games", 0, nullptr);
}

void HalvexViewController::showInAppMessage() {
  const std::string language = twoLetterLanguage(preferredLanguage());
  MTX_GetMessage(1, kProductId, kSellId, language.c_str(), 4);
}
