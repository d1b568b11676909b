// The context's state-event functions: music, scenes and effects of the
// current window, banner and button locks, season images, the device host's
// pages, the archive cache, and the answers to other platforms' services and
// to a web host, so that the same screen data runs on this device.
#include "engine/context/enContext.h"

#include "engine/app/enApplication.h"
#include "engine/game/enSession.h"
#include "engine/music/MusicMgr.h"
#include "engine/scene/enScene.h"
#include "engine/ui/uiAutoButton.h"
#include "engine/ui/uiBanner.h"
#include "engine/ui/uiElement.h"
#include "engine/ui/uiHierarchy.h"
#include "engine/ui/uiSprite.h"
#include "engine/ui/uiWindow.h"
#include "engine/window/WindowState.h"
#include "platform/effect/EffectTarget.h"
#include "platform/log/logServer.h"
#include "platform/profile/Profile.h"
#include "platform/state/StateMachine.h"
#include "platform/user/User.h"
#include "platform_linux/host/iPhoneHooks.h"
#include "platform_linux/host/textfield/iPhoneTextField.h"
#include "platform_linux/iPhoneLowMemory.h"
#include "platform_linux/iPhoneUsageHooks.h"

// Connects the event names that screen data uses to member functions of the context, then defines
// those functions. A function reads its parameters from the StateEvent by key, finds the window or
// host service it needs, acts, and returns kDone or kFail to the script step that called it.
// Conditions are answered with commands: _fire sends a command, whose name often comes from the
// event itself, to the event's state machine with the event's user. The helpers in the unnamed
// namespace share the lookup of windows, nodes and effect targets. Some functions form polling
// pairs, where one starts work and another, run again and again, fires its command once the work
// is complete.
void enContext::s_registerEventFunctions() {
  // name                          event        function
  REG_EVENT_FUNC("PlayMusic",                  StateEvent, &enContext::sef_PlayMusic);
  REG_EVENT_FUNC("StopMusic",                  StateEvent, &enContext::sef_StopMusic);
  REG_EVENT_FUNC("TestPrivMultiplayer",        StateEvent, &enContext::sef_TestPrivMultiplayer);
  REG_EVENT_FUNC("HideScene",                  StateEvent, &enContext::sef_HideScene);
  REG_EVENT_FUNC("ShowScene",                  StateEvent, &enContext::sef_ShowScene);
  REG_EVENT_FUNC("AddEffect",                  StateEvent, &enContext::sef_AddEffect);
  REG_EVENT_FUNC("RemoveEffect",               StateEvent, &enContext::sef_RemoveEffect);
  REG_EVENT_FUNC("RemoveAllEffects",           StateEvent, &enContext::sef_RemoveAllEffects);
  REG_EVENT_FUNC("EffectDoesNotExist",         StateEvent, &enContext::sef_EffectDoesNotExist);
  REG_EVENT_FUNC("SetBannerLock",              StateEvent, &enContext::sef_SetBannerLock);
  REG_EVENT_FUNC("SetAutoButtonLock",          StateEvent, &enContext::sef_SetAutoButtonLock);
  REG_EVENT_FUNC("SetSeasonBackgroundImage",   StateEvent, &enContext::sef_SetSeasonBackgroundImage);
  REG_EVENT_FUNC("SetSeasonLoadingImage",      StateEvent, &enContext::sef_SetSeasonLoadingImage);
  REG_EVENT_FUNC("MusicPicker",                StateEvent, &enContext::sef_MusicPicker);
  REG_EVENT_FUNC("ShowMoreGames",              StateEvent, &enContext::sef_ShowMoreGames);
  REG_EVENT_FUNC("ShowInAppMessage",           StateEvent, &enContext::sef_ShowInAppMessage);
  REG_EVENT_FUNC("OpenWebBrowser",             StateEvent, &enContext::sef_OpenWebBrowser);
  REG_EVENT_FUNC("SetTextInputLimit",          StateEvent, &enContext::sef_SetTextInputLimit);
  REG_EVENT_FUNC("HideUIElement3GS",           StateEvent, &enContext::sef_HideUIElement3GS);
  REG_EVENT_FUNC("XLive_DetectSignIn",         StateEvent, &enContext::sef_XLive_DetectSignIn);
  // The names bound to sef_Nothing report kDone and change nothing, so a step that uses one counts
  // as done on this device.
  REG_EVENT_FUNC("XLive_ShowSignIn",           StateEvent, &enContext::sef_Nothing);
  REG_EVENT_FUNC("XLive_Guide",                StateEvent, &enContext::sef_Nothing);
  REG_EVENT_FUNC("XLive_Achievements",         StateEvent, &enContext::sef_Nothing);
  REG_EVENT_FUNC("XLive_Marketplace_Content",  StateEvent, &enContext::sef_Nothing);
  REG_EVENT_FUNC("XLive_Friends",              StateEvent, &enContext::sef_Nothing);
  REG_EVENT_FUNC("XLive_Reboot",               StateEvent, &enContext::sef_Nothing);
  REG_EVENT_FUNC("XLive_TestRegion",           StateEvent, &enContext::sef_Nothing);
  REG_EVENT_FUNC("XLive_EnableInvites",        StateEvent, &enContext::sef_Nothing);
  REG_EVENT_FUNC("XLive_DisableInvites",       StateEvent, &enContext::sef_Nothing);
  REG_EVENT_FUNC("XLive_SelectStorageDevice",  StateEvent, &enContext::sef_XLive_SelectStorageDevice);
  REG_EVENT_FUNC("XLive_StorageDeviceExists",  StateEvent, &enContext::sef_XLive_StorageDeviceExists);
  REG_EVENT_FUNC("XLive_InviteNavigate",       StateEvent, &enContext::sef_XLive_InviteNavigate);
  REG_EVENT_FUNC("PC_InitProfileList",         StateEvent, &enContext::sef_Nothing);
  REG_EVENT_FUNC("PC_UpdateProfileList",       StateEvent, &enContext::sef_Nothing);
  REG_EVENT_FUNC("PC_SelectProfile",           StateEvent, &enContext::sef_Nothing);
  REG_EVENT_FUNC("PC_ClearProfileSelection",   StateEvent, &enContext::sef_Nothing);
  REG_EVENT_FUNC("PC_SwitchProfile",           StateEvent, &enContext::sef_Nothing);
  REG_EVENT_FUNC("PC_DeleteProfile",           StateEvent, &enContext::sef_Nothing);
  REG_EVENT_FUNC("PC_CreateProfile",           StateEvent, &enContext::sef_Nothing);
  REG_EVENT_FUNC("PC_InitCreateProfile",       StateEvent, &enContext::sef_Nothing);
  REG_EVENT_FUNC("PC_UpdateCreateProfile",     StateEvent, &enContext::sef_Nothing);
  REG_EVENT_FUNC("PC_TestProfileExists",       StateEvent, &enContext::sef_Nothing);
  REG_EVENT_FUNC("File_StartCacheArchives",    StateEvent, &enContext::sef_File_StartCacheArchives);
  REG_EVENT_FUNC("File_IsCacheArchivesComplete", StateEvent, &enContext::sef_File_IsCacheArchivesComplete);
  REG_EVENT_FUNC("Web_StartGame",              StateEvent, &enContext::sef_Web_StartGame);
  REG_EVENT_FUNC("Web_IsGameStarted",          StateEvent, &enContext::sef_Web_IsGameStarted);
  REG_EVENT_FUNC("Web_BreakGame",              StateEvent, &enContext::sef_Web_BreakGame);
  REG_EVENT_FUNC("Web_ScoreSubmit",            StateEvent, &enContext::sef_Web_ScoreSubmit);
  REG_EVENT_FUNC("Web_EndGame",                StateEvent, &enContext::sef_Web_EndGame);
}

namespace {

using evListener::kDone;
using evListener::kFail;

// The window of the event's state: the state must be a WindowState with a
// loaded uiWindow.
uiWindow* windowOf(const StateEvent* ev) {
  // A null event, a state of another class and a window of another class give null alike, so a
  // caller needs one test for them.
  WindowState* state = ev ? hxCast<WindowState>(ev->state) : nullptr;
  return state ? hxCast<uiWindow>(state->getWindow()) : nullptr;
}

// A node of the class by name (a path) below the window.
template <class T>
T* findIn(uiWindow* window, const char* name) {
  // A null name is refused here, so callers may pass the result of getString straight in, as
  // sef_HideUIElement3GS does with "Element".
  if (!window || !name) return nullptr;
  // The cast itself checks nothing. It relies on the type info handed to _find, so both must name
  // the same class T.
  return static_cast<T*>(window->_find(name, &T::s_typeInfo, window, nullptr));
}

// The effect target of a script step in the state's window: the node named by
// "Target" when given (null when not found), else the window. With effect
// given, the step must also name its "Effect".
EffectTarget* scriptTarget(const StateEvent* ev, const char** effect) {
  uiWindow* window = windowOf(ev);
  if (!window) return nullptr;
  // A null `effect` argument means that the caller does not need an effect name, as in
  // sef_RemoveAllEffects. Otherwise the name is written through the pointer, and a step without
  // "Effect" gets no target at all.
  if (effect && !(*effect = ev->getString("Effect"))) return nullptr;
  const char* name = ev->getString("Target");
  // A "Target" that is given but not found must not fall back to the window, or an effect meant
  // for one node would land on the whole screen. The window converts to EffectTarget here, so
  // uiWindow has to stay derived from it.
  return name ? findIn<EffectTarget>(window, name) : window;
}

// Shows or hides the scene named by "Name" in the state's window.
e_evResult renderScene(const StateEvent* ev, bool render) {
  uiWindow* window = windowOf(ev);
  const char* name = ev->getString("Name");
  if (!window || !name) return kFail;
  // A scene that is not found is passed over and the step still counts as done; a missing window
  // or "Name" fails it. The second argument is true here, while sef_HideUIElement3GS passes false
  // to hide at once.
  if (enScene* scene = findIn<enScene>(window, name)) scene->setRender(render, true);
  return kDone;
}

// A page or field of the device host that this device does not have: the
// call's target is missing, so the step fails.
e_evResult hostTargetMissing(const char* function, const char* what) {
  // Returning the failure from here lets a caller log and fail in one expression, as
  // sef_MusicPicker does.
  TW_LOG_WARNING("enContext::%s(): ^Ythis device has no %s^^\f", function, what);
  return kFail;
}

// A widget of the window that the step names but the window does not hold.
void widgetMissing(const char* function, const char* what, const char* name, const uiWindow* window) {
  // This only logs; the caller decides the result. seasonImage goes on to kDone, while
  // sef_SetAutoButtonLock fails the step. A window without a name is logged as an empty string,
  // because %s must not receive null.
  TW_LOG_WARNING("enContext::%s(): no %s ^Y%s^^ in window ^Y%s^^\f", function, what, name,
                          window->getName() ? window->getName() : "");
}

// The season image into the sprite `name` of the state's window. The image
// has nowhere to go while the window holds no such sprite (logged): that is
// no failure of the step.
e_evResult seasonImage(const StateEvent* ev, const char* function, HX_FILE_REF image, const char* name) {
  uiWindow* window = windowOf(ev);
  if (!window) return kFail;
  // With no season image set, the step is done before the sprite is looked up, so the sprite keeps
  // what it shows and no warning is logged.
  if (!File::valid(image)) return kDone;
  auto* sprite = static_cast<uiSprite*>(window->_find(name, &uiSprite::s_typeInfo, window, nullptr));
  if (!sprite) widgetMissing(function, "sprite", name, window);
  else sprite->setSprite(image);
  return kDone;
}

}  // namespace

// The result tells whether the machine accepted the command, so a caller that returns it passes a
// refused command on as a failed step. A missing machine or name fails before a command is built.
e_evResult enContext::_fire(const StateEvent* ev, const char* name) {
  if (!ev || !ev->machine || !name) return kFail;
  UserCommand command(name, ev->user);
  return ev->machine->processCommand(&command) ? kDone : kFail;
}

// --- Music ------------------------------------------------------------------------

e_evResult enContext::sef_PlayMusic(const StateEvent* ev) {
  // "Pause" is optional: its result is not tested and the preset false stands when the step does
  // not give it. An empty or missing track, or a context without a music manager, plays nothing
  // and is still kDone, so the screen flow goes on.
  const char* track = ev->getString("Track");
  bool pause = false;
  ev->getBool("Pause", pause);
  if (track && *track && m_musicMgr) m_musicMgr->play(track, pause);
  return kDone;
}

e_evResult enContext::sef_StopMusic(const StateEvent* ev) {
  // The track is handed on as getString returns it, without the test that sef_PlayMusic makes, so
  // stop() receives null when the step names no track.
  if (m_musicMgr) m_musicMgr->stop(ev->getString("Track"));
  return kDone;
}

e_evResult enContext::sef_TestPrivMultiplayer(const StateEvent* ev) {
  const Profile* profile = ev->user ? ev->user->getProfile() : nullptr;
  if (!profile) return kFail;
  // "Allowed" and "NotAllowed" hold names of commands, not flags. If "Allowed" is "GoLobby" and
  // the profile has the privilege, GoLobby is fired. Only the key for the actual outcome is read,
  // so a step that gives just the other one fails.
  const char* command = ev->getString(profile->privMultiplayerAllowed() ? "Allowed" : "NotAllowed");
  if (!command) return kFail;
  return _fire(ev, command);
}

// --- Scenes and effects of the window --------------------------------------------------

e_evResult enContext::sef_HideScene(const StateEvent* ev) { return renderScene(ev, false); }

e_evResult enContext::sef_ShowScene(const StateEvent* ev) { return renderScene(ev, true); }

e_evResult enContext::sef_AddEffect(const StateEvent* ev) {
  const char* effect = nullptr;
  EffectTarget* target = scriptTarget(ev, &effect);
  if (!target) return kFail;
  // The "Script" argument is the same one that sef_RemoveEffect, sef_RemoveAllEffects and
  // sef_EffectDoesNotExist pass. Keep the four alike, so that effects added by a step can be found
  // again by later steps.
  target->addEffect(effect, "Script");
  return kDone;
}

e_evResult enContext::sef_RemoveEffect(const StateEvent* ev) {
  const char* effect = nullptr;
  EffectTarget* target = scriptTarget(ev, &effect);
  if (!target) return kFail;
  target->removeEffect(effect, "Script");
  return kDone;
}

e_evResult enContext::sef_RemoveAllEffects(const StateEvent* ev) {
  EffectTarget* target = scriptTarget(ev, nullptr);
  if (!target) return kFail;
  // A null effect name stands for no particular effect, which is why scriptTarget is called above
  // without asking for "Effect".
  target->removeEffect(nullptr, "Script");
  return kDone;
}

e_evResult enContext::sef_EffectDoesNotExist(const StateEvent* ev) {
  const char* effect = nullptr;
  EffectTarget* target = scriptTarget(ev, &effect);
  if (!target) return kFail;
  // This is a test, not an action: kDone when the count is 0, kFail otherwise. A missing window,
  // target or "Effect" is kFail too, so a failure alone does not prove that the effect exists.
  return target->countEffects(effect, "Script", 1) == 0 ? kDone : kFail;
}

e_evResult enContext::sef_SetBannerLock(const StateEvent* ev) {
  uiWindow* window = windowOf(ev);
  bool lock = false;
  // "Lock" is required, unlike "Pause" in sef_PlayMusic: a step that leaves it out fails rather
  // than unlocking by the preset false.
  if (!window || !ev->getBool("Lock", lock)) return kFail;
  // windowOf accepts any uiWindow, but setLock is called on a uiBanner, so a window of another
  // class is logged and the step fails.
  uiBanner* banner = hxCast<uiBanner>(window);
  if (!banner) {
    TW_LOG_WARNING("window ^Y%s^^ is not a banner\f",
                            window->getName() ? window->getName() : "");
    return kFail;
  }
  banner->setLock(lock);
  return kDone;
}

e_evResult enContext::sef_SetAutoButtonLock(const StateEvent* ev) {
  uiWindow* window = windowOf(ev);
  bool lock = false;
  const char* name = ev->getString("AutoButton");
  // The parameters are checked before the button is looked up, so an incomplete step fails without
  // a misleading warning about a missing widget.
  if (!window || !name || !*name || !ev->getBool("Lock", lock)) return kFail;
  uiAutoButton* button = static_cast<uiAutoButton*>(window->_find(name, &uiAutoButton::s_typeInfo, window, nullptr));
  if (!button) {
    widgetMissing("SetAutoButtonLock", "automatic button", name, window);
    return kFail;
  }
  button->setLocked(lock);
  return kDone;
}

e_evResult enContext::sef_SetSeasonBackgroundImage(const StateEvent* ev) {
  // The image is a static of the class, not a value of the step, so screen data chooses only when
  // it is applied. The sprite name is fixed here and has to match the one in the window's data.
  return seasonImage(ev, "SetSeasonBackgroundImage", s_seasonBackgroundImage, "...SeasonalBackground");
}

e_evResult enContext::sef_SetSeasonLoadingImage(const StateEvent* ev) {
  return seasonImage(ev, "SetSeasonLoadingImage", s_seasonLoadingImage, "...Background");
}

// --- Device host ----------------------------------------------------------------------

e_evResult enContext::sef_MusicPicker(const StateEvent*) {
  // Here the host's answer decides the step: false is logged as a missing music picker and becomes
  // kFail.
  return iphone_displayMusicPicker() ? kDone : hostTargetMissing("MusicPicker", "music picker");
}

// No result is taken from the host, so the step is done whether or not a page appears.
// sef_ShowInAppMessage works the same way.
e_evResult enContext::sef_ShowMoreGames(const StateEvent*) {
  iphone_showMoreGames();
  return kDone;
}

e_evResult enContext::sef_ShowInAppMessage(const StateEvent*) {
  iphone_showInAppMessage();
  return kDone;
}

e_evResult enContext::sef_OpenWebBrowser(const StateEvent* ev) {
  const char* key = "url";
  // Without an application the language counts as NONE, which takes the default branch and keeps
  // the plain "url" key.
  switch (g_platformApp ? g_platformApp->getLanguage() : hxLang::NONE) {
    case hxLang::FRENCH: key = "url_French"; break;
    case hxLang::ITALIAN: key = "url_Italian"; break;
    case hxLang::GERMAN: key = "url_German"; break;
    case hxLang::SPANISH: key = "url_Spanish"; break;
    case hxLang::JAPANESE: key = "url_Japanese"; break;
    case hxLang::KOREAN: key = "url_Korean"; break;
    case hxLang::SCHINESE: key = "url_SChinese"; break;
    default: break;
  }
  const char* url = ev->getString(key);
  // With French set and only "url" in the data, "url_French" gives null and this second lookup
  // finds the general address. An empty "url_French" is not null, so it stops the fallback and
  // then opens nothing.
  if (!url) url = ev->getString("url");
  if (url && *url) iphone_openURL(url);
  return kDone;
}

e_evResult enContext::sef_SetTextInputLimit(const StateEvent* ev) {
  bool state = false;
  // Without a state there is nothing to switch.
  if (!ev->getBool("State", state)) return kDone;
  iphone_setTextInputLimit(state);
  return kDone;
}

e_evResult enContext::sef_HideUIElement3GS(const StateEvent* ev) {
  uiWindow* window = windowOf(ev);
  if (!window) return kFail;
  // A device short of memory leaves the element out, at once and without effect.
  uiElement* element = findIn<uiElement>(window, ev->getString("Element"));
  // Both conditions are needed: a device with enough memory keeps the element as it is, and a name
  // that is not found is ignored. Either way the step is done.
  if (element && iphone_isLowMemory()) element->setRender(false, false);
  return kDone;
}

// --- Other platforms' services ---------------------------------------------------------

e_evResult enContext::sef_XLive_DetectSignIn(const StateEvent* ev) {
  // "RequireCommand" must be present but is never fired: this device answers as if the user were
  // signed in. The result of firing "SignedInCommand" is dropped, so a machine that refuses it
  // does not fail the step.
  const char* require = ev->getString("RequireCommand");
  const char* signedIn = ev->getString("SignedInCommand");
  if (!require || !signedIn) return kFail;
  _fire(ev, signedIn);
  return kDone;
}

e_evResult enContext::sef_Nothing(const StateEvent*) { return kDone; }

e_evResult enContext::sef_XLive_SelectStorageDevice(const StateEvent*) {
  // The command goes to the hierarchy's machine with the session's user, not to the event's
  // machine as _fire would send it. It is processed before this function returns, so the screen
  // has its answer at once. Without a hierarchy nothing is sent and the step is still done.
  StateMachine* machine = m_hierarchy ? m_hierarchy->getStateMachine() : nullptr;
  if (machine) {
    UserCommand command("DeviceSelected", m_session ? m_session->getUser() : nullptr);
    machine->processCommand(&command);
  }
  return kDone;
}

e_evResult enContext::sef_XLive_StorageDeviceExists(const StateEvent* ev) {
  StateMachine* machine = m_hierarchy ? m_hierarchy->getStateMachine() : nullptr;
  if (machine) {
    // The question whether a device exists gets the same "DeviceSelected" answer as a selection,
    // but with the event's own user instead of the session's.
    UserCommand command("DeviceSelected", ev->user);
    machine->processCommand(&command);
  }
  return kDone;
}

e_evResult enContext::sef_XLive_InviteNavigate(const StateEvent* ev) {
  if (!ev->machine) return kFail;
  // The event is const and belongs to the caller, so the user is replaced in a copy, which keeps
  // the other parameters for the navigation.
  StateEvent event = *ev;
  // The value -1 means that no invited user is waiting. An invitation is used once: the index is
  // reset after the user is taken, so the next navigation runs with its event's own user again.
  if (m_invitedUser != -1) {
    event.user = g_platformApp ? g_platformApp->getUser(m_invitedUser) : nullptr;
    m_invitedUser = -1;
  }
  // The machine's ordinary "navigate" function is found by name and called with the adjusted
  // event, so an invitation follows the same route as a normal navigation. If no such function is
  // registered, the step fails.
  const EventFunction* navigate = StateMachine::s_typeInfo.findEventFunction("navigate");
  return navigate ? static_cast<e_evResult>(navigate->call(ev->machine, &event)) : kFail;
}

// --- Archive cache -----------------------------------------------------------------------

e_evResult enContext::sef_File_StartCacheArchives(const StateEvent*) {
  File::startCacheArchives();
  return kDone;
}

e_evResult enContext::sef_File_IsCacheArchivesComplete(const StateEvent* ev) {
  const char* command = ev->getString("Command");
  if (!command) return kFail;
  // Unfinished work is kDone without a command, so the step has to be run again until the cache is
  // complete. Nothing remembers that the command was sent: each later call fires it again. A
  // missing "Command" fails even while the work is still going on.
  if (!File::isCacheArchivesComplete()) return kDone;
  return _fire(ev, command);
}

// --- Web host ------------------------------------------------------------------------------

e_evResult enContext::sef_Web_StartGame(const StateEvent*) {
  if (m_web) m_web->startGame();
  return kDone;
}

e_evResult enContext::sef_Web_IsGameStarted(const StateEvent* ev) {
  const char* command = ev->getString("Command");
  if (!command) return kFail;
  // Without a web host the game counts as started and the command is fired at once, so a screen
  // that waits here does not hang. With a host, the step stays kDone and silent until
  // isGameStarted is true.
  if (m_web && !m_web->isGameStarted()) return kDone;
  return _fire(ev, command);
}

e_evResult enContext::sef_Web_BreakGame(const StateEvent*) {
  // The game is paused only when the host answers breakGame with true; a refusal or a missing host
  // leaves it running.
  if (m_web && m_web->breakGame()) _pauseGame(true);
  return kDone;
}

e_evResult enContext::sef_Web_ScoreSubmit(const StateEvent*) {
  if (m_web) m_web->submitScore();
  return kDone;
}

e_evResult enContext::sef_Web_EndGame(const StateEvent*) {
  if (m_web) m_web->endGame();
  return kDone;
}
