// The game context: registration of its functions, pausing, window commands,
// outcomes passed on to the user-interface machine, the error text and the
// session and network functions. The game and saved-game functions are in
// GameContextGame.cpp, the option, profile and achievement functions in
// GameContextOptions.cpp.
#include "engine/game_context/GameContext.h"

#include <strings.h>

#include <cstring>

#include "engine/game/enGame.h"
#include "engine/game/enSession.h"
#include "engine/music/MusicMgr.h"
#include "engine/ui/uiHierarchy.h"
#include "engine/ui/uiList.h"
#include "engine/ui/uiListItem.h"
#include "engine/ui/uiObjectFrame.h"
#include "engine/ui/uiText.h"
#include "engine/ui/uiValueControl.h"
#include "engine/ui/uiWindow.h"
#include "engine/window/WindowState.h"
#include "platform/app/Application.h"
#include "platform/input/inpModule.h"
#include "platform/log/logServer.h"
#include "platform/object/objVariable.h"
#include "platform/profile/Profile.h"
#include "platform/session/Player.h"
#include "platform/state/StateMachine.h"
#include "platform/strings/StrTable.h"
#include "platform/user/User.h"

// Binds the state-step function names to methods that drive the session, the pause state and the
// user interface. A handler reads its parameters from the event, usually looks the session up in
// the object tree at that moment, and returns done or fail. Results that arrive later come back
// through listeners on the session and the profiles, which turn session and savegame outcomes into
// named commands for the interface's state machine. Session_Init has to run before session
// outcomes are relayed, and _stopListening undoes these links on shutdown. The nesting pause count
// and the pending error text are kept between calls.
HX_CLASS_IMPL(GameContext, enContext) {
  // Session and network functions.
  REG_EVENT_FUNC("Network_StartHost",             StateEvent, &GameContext::Network_StartHost);
  REG_EVENT_FUNC("Network_SetHostName",           StateEvent, &GameContext::Network_SetHostName);
  REG_EVENT_FUNC("Network_ConnectToHost",         StateEvent, &GameContext::Network_ConnectToHost);
  REG_EVENT_FUNC("Session_Init",                  StateEvent, &GameContext::Session_Init);
  REG_EVENT_FUNC("Session_Create",                StateEvent, &GameContext::Session_Create);
  REG_EVENT_FUNC("Session_Destroy",               StateEvent, &GameContext::Session_Destroy);
  REG_EVENT_FUNC("Session_Reset",                 StateEvent, &GameContext::Session_Reset);
  REG_EVENT_FUNC("Session_QuickGame",             StateEvent, &GameContext::Session_QuickGame);
  REG_EVENT_FUNC("Session_Search",                StateEvent, &GameContext::Session_Search);
  REG_EVENT_FUNC("Session_CancelSearch",          StateEvent, &GameContext::Session_CancelSearch);
  REG_EVENT_FUNC("Session_Join",                  StateEvent, &GameContext::Session_Join);
  REG_EVENT_FUNC("Session_Ready",                 StateEvent, &GameContext::Session_Ready);
  REG_EVENT_FUNC("Session_Leave",                 StateEvent, &GameContext::Session_Leave);
  REG_EVENT_FUNC("Session_Start",                 StateEvent, &GameContext::Session_Start);
  REG_EVENT_FUNC("Session_End",                   StateEvent, &GameContext::Session_End);
  REG_EVENT_FUNC("Session_DestroyGameData",       StateEvent, &GameContext::Session_DestroyGameData);
  REG_EVENT_FUNC("Session_CreateGameData",        StateEvent, &GameContext::Session_CreateGameData);
  REG_EVENT_FUNC("Session_SetGameValues",         StateEvent, &GameContext::Session_SetGameValues);
  REG_EVENT_FUNC("Session_SetPlayerValues",       StateEvent, &GameContext::Session_SetPlayerValues);
  REG_EVENT_FUNC("Session_CreateSearchData",      StateEvent, &GameContext::Session_CreateSearchData);
  REG_EVENT_FUNC("Session_SetSearchValues",       StateEvent, &GameContext::Session_SetSearchValues);
  REG_EVENT_FUNC("Session_DisplaySearchResults",  StateEvent, &GameContext::Session_DisplaySearchResults);
  REG_EVENT_FUNC("Session_UpdateSearchResults",   StateEvent, &GameContext::Session_UpdateSearchResults);
  REG_EVENT_FUNC("Session_SelectSearchResult",    StateEvent, &GameContext::Session_SelectSearchResult);
  REG_EVENT_FUNC("Session_IsOnline",              StateEvent, &GameContext::Session_IsOnline);
  REG_EVENT_FUNC("Session_IsMultiplayer",         StateEvent, &GameContext::Session_IsMultiplayer);
  REG_EVENT_FUNC("Session_UserIsPlayer",          StateEvent, &GameContext::Session_UserIsPlayer);
  REG_EVENT_FUNC("Session_UserIsOwner",           StateEvent, &GameContext::Session_UserIsOwner);
  REG_EVENT_FUNC("SetError",                      StateEvent, &GameContext::SetError);
  REG_EVENT_FUNC("InitErrorWindow",               StateEvent, &GameContext::InitErrorWindow);
  // Game and saved-game functions.
  REG_EVENT_FUNC("Game_Init",                     StateEvent, &GameContext::Game_Init);
  REG_EVENT_FUNC("Game_Exists",                   StateEvent, &GameContext::Game_Exists);
  REG_EVENT_FUNC("Game_CanSave",                  StateEvent, &GameContext::Game_CanSave);
  REG_EVENT_FUNC("Game_Destroy",                  StateEvent, &GameContext::Game_Destroy);
  REG_EVENT_FUNC("Game_TestLastSavegameExists",   StateEvent, &GameContext::Game_TestLastSavegameExists);
  REG_EVENT_FUNC("Game_TestAnySavegamesExist",    StateEvent, &GameContext::Game_TestAnySavegamesExist);
  REG_EVENT_FUNC("Game_SavegameWrite",            StateEvent, &GameContext::Game_SavegameWrite);
  REG_EVENT_FUNC("Game_SetLastSavegame",          StateEvent, &GameContext::Game_SetLastSavegame);
  REG_EVENT_FUNC("Game_TestStorageDeviceRemoved", StateEvent, &GameContext::Game_TestStorageDeviceRemoved);
  REG_EVENT_FUNC("Game_EverythingUnlocked_ShowCommand", StateEvent, &GameContext::Game_EverythingUnlocked_ShowCommand);
  REG_EVENT_FUNC("Game_TestUnlockedValue_FireCommand",  StateEvent, &GameContext::Game_TestUnlockedValue_FireCommand);
  // Pausing.
  REG_EVENT_FUNC("Game_Pause",                    Event,      &GameContext::Game_Pause);
  REG_EVENT_FUNC("Game_Unpause",                  Event,      &GameContext::Game_Unpause);
  // Option, profile and achievement functions.
  REG_EVENT_FUNC("Options_TestForDontShowHelp",   StateEvent, &GameContext::Options_TestForDontShowHelp);
  REG_EVENT_FUNC("Options_ToggleDontShowHelp",    StateEvent, &GameContext::Options_ToggleDontShowHelp);
  REG_EVENT_FUNC("Options_SetDontShowHelp",       StateEvent, &GameContext::Options_SetDontShowHelp);
  REG_EVENT_FUNC("Options_ToggleFullscreen",      StateEvent, &GameContext::Options_ToggleFullscreen);
  REG_EVENT_FUNC("Options_SetFullscreen",         StateEvent, &GameContext::Options_SetFullscreen);
  REG_EVENT_FUNC("Options_ToggleMute",            StateEvent, &GameContext::Options_ToggleMute);
  REG_EVENT_FUNC("Options_SetMusicVolume",        StateEvent, &GameContext::Options_SetMusicVolume);
  REG_EVENT_FUNC("Options_SetEffectsVolume",      StateEvent, &GameContext::Options_SetEffectsVolume);
  REG_EVENT_FUNC("Options_SetAmbientVolume",      StateEvent, &GameContext::Options_SetAmbientVolume);
  REG_EVENT_FUNC("Profile_SetValueFromValueControl", StateEvent, &GameContext::Profile_SetValueFromValueControl);
  REG_EVENT_FUNC("Profile_SetValueControlFromValue", StateEvent, &GameContext::Profile_SetValueControlFromValue);
  REG_EVENT_FUNC("Profile_Read",                  StateEvent, &GameContext::Profile_Read);
  REG_EVENT_FUNC("Profile_Write",                 StateEvent, &GameContext::Profile_Write);
  REG_EVENT_FUNC("Profile_ApplySettings",         StateEvent, &GameContext::Profile_ApplySettings);
  REG_EVENT_FUNC("Profile_IsLastSavegameAutosave", StateEvent, &GameContext::Profile_IsLastSavegameAutosave);
  REG_EVENT_FUNC("Ach_UpdateAchievement",         StateEvent, &GameContext::Ach_UpdateAchievement);
}

namespace {
using evListener::kDone;
using evListener::kFail;

using evListener::answer;
}  // namespace

GameContext::GameContext() : m_error(nullptr), m_pauseCount(0) {}

GameContext::~GameContext() {
  // When _terminate has already run, the three listened-to pointers are null and this call does
  // nothing more.
  _stopListening();
  MemoryManager::Free(MEM_MAIN, m_error);
  m_error = nullptr;
}

// ---------------------------------------------------------------------------
// Look-ups and helpers.

enSession* GameContext::_findEngineSession() const {
  // Looked up again on each call and not stored, so a caller must handle null whenever no session
  // exists.
  return static_cast<enSession*>(_find(&enSession::s_typeInfo, this, nullptr));
}

// Accepts any Session, which is enough for the game-data and search functions; callers that need
// enSession members use _findEngineSession.
Session* GameContext::_findAnySession() const {
  return static_cast<Session*>(_find(&Session::s_typeInfo, this, nullptr));
}

const User* GameContext::_appUser() { return g_platformApp ? g_platformApp->getUser(0) : nullptr; }

Profile* GameContext::_profileOf(const User* user) { return user ? user->getProfile() : nullptr; }

// Sends the named command to the machine that runs the step. A null name means the step did not
// supply that parameter, and the caller's absent value becomes the result. So a query such as
// Session_UserIsOwner works without commands as a plain test: done for the owner, fail for others.
e_evResult GameContext::_fireCommand(const StateEvent* ev, const char* name, const User* user, e_evResult absent) {
  if (!name) return absent;
  if (!ev || !ev->machine) return kFail;
  UserCommand command(name, user);
  return answer(ev->machine->processCommand(&command));
}

// For outcomes that arrive through listeners, where there is no state event to supply a machine:
// the command goes to the hierarchy's machine and carries no user.
e_evResult GameContext::_fireOnUI(const char* name) {
  StateMachine* machine = m_hierarchy ? m_hierarchy->getStateMachine() : nullptr;
  if (!machine || !name) return kFail;
  Command command(name);
  return answer(machine->processCommand(&command));
}

uiWindow* GameContext::_callingWindow(const StateEvent* ev) {
  // Only a step run by a window's state has a calling window. The type check must come before the
  // cast, and callers treat null as no window.
  if (!ev || !hxNodeIsA(ev->state, &WindowState::s_typeInfo)) return nullptr;
  return static_cast<WindowState*>(ev->state)->getWindow();
}

// Moves the two error listeners from the old profile to the new one, so that at most one profile
// reports errors here. Null just detaches.
void GameContext::_listenOnProfile(Profile* profile) {
  Profile* old = m_errorProfile.get();
  // _execute calls this every frame, so an unchanged profile, or null after null, must leave the
  // listeners alone.
  if (old == profile) return;
  if (old) {
    old->removeListener<&GameContext::_onProfileReadError>(this);
    old->removeListener<&GameContext::_onProfileWriteError>(this);
  }
  m_errorProfile = profile;
  if (profile) {
    profile->addUniqueListener<&GameContext::_onProfileReadError>(this);
    profile->addUniqueListener<&GameContext::_onProfileWriteError>(this);
  }
}

// Detaches from the error profile, the save profile and the session. Each pointer is cleared only
// after its listeners are removed, because it is the only way back to the object. A second call
// finds nulls and does nothing.
void GameContext::_stopListening() {
  _listenOnProfile(nullptr);
  if (Profile* p = m_saveProfile.get()) {
    p->removeListener<&GameContext::_onSavegameSuccess>(this);
    p->removeListener<&GameContext::_onSavegameError>(this);
  }
  m_saveProfile = nullptr;
  // These three removals match the three listeners added in Session_Init; a listener added there
  // needs its removal here and in the session swap there.
  if (Session* s = m_listenedSession.get()) {
    s->removeListener<&GameContext::_onSessionEvent>(this);
    s->removeListener<&GameContext::_onCreateGameSuccess>(this);
    s->removeListener<&GameContext::_onCreateGameFailure>(this);
  }
  m_listenedSession = nullptr;
}

// ---------------------------------------------------------------------------
// Life cycle.

bool GameContext::_initialize() {
  // When the base class fails, nothing has been registered yet, so there is nothing to undo.
  if (!enContext::_initialize()) return false;
  if (m_hierarchy) m_hierarchy->addStateListener(this);
  _listenOnProfile(_profileOf(_appUser()));
  return true;
}

bool GameContext::_execute(float seconds) {
  // The current profile changes when the player picks another one.
  _listenOnProfile(_profileOf(_appUser()));
  return enContext::_execute(seconds);
}

bool GameContext::_terminate() {
  // Detaches before the base class shuts down, so no session or profile event reaches a context
  // that is half torn down.
  _stopListening();
  return enContext::_terminate();
}

int GameContext::_getGameMode(const char*) const { return 0; }

// ---------------------------------------------------------------------------
// Pausing.

void GameContext::_pauseGame(bool pause, bool music) {
  // Pauses nest through m_pauseCount, and only the last unpause resumes. Two pauses make the count
  // 2; the first unpause lowers it to 1 and returns, the second reaches 0 and restarts the music,
  // the rumble and the game.
  if (pause) {
    // Only the outermost pause stops the game. Music and rumble are handled on every pause, since
    // an inner one may ask for silence where the outer one did not.
    if (m_pauseCount == 0) {
      enSession* session = _findEngineSession();
      enGame* game = session ? static_cast<enGame*>(session->_find(&enGame::s_typeInfo, session, nullptr)) : nullptr;
      // An online session keeps running under a pause. The count still goes up, so the matching
      // unpause stays balanced.
      if (session && game && !session->isOnline()) game->setPaused(true);
    }
    if (music) {
      if (m_musicMgr) m_musicMgr->pause();
      if (g_inp) g_inp->setRumbleEnabled(false);
    }
    ++m_pauseCount;
    return;
  }
  // An unpause without a pause takes the count from 0 to -1, passes the test below and is set back
  // to 0. It still runs the resume steps, which _clearPauses depends on.
  --m_pauseCount;
  if (m_pauseCount > 0) return;
  m_pauseCount = 0;
  // Only the music flag of the call that reaches zero matters here; the flags of inner unpauses
  // have no effect.
  if (music) {
    if (g_inp) g_inp->setRumbleEnabled(true);
    if (m_musicMgr) m_musicMgr->play();
  }
  enSession* session = _findEngineSession();
  enGame* game = session ? session->getGame() : nullptr;
  if (game && !session->isOnline()) game->setPaused(false);
}

// Leaves the count at 0 whatever it was. The body runs at least once, so music, rumble and an
// offline game are resumed even when no pause was counted.
void GameContext::_clearPauses() {
  do _pauseGame(false, true);
  while (m_pauseCount > 0);
}

e_evResult GameContext::Game_Pause(const Event* ev) {
  bool music = true;
  // This function is registered for plain events too, so the type is checked before the parameter
  // is read. A plain event pauses with music.
  if (hxIsA<StateEvent>(ev)) static_cast<const StateEvent*>(ev)->getBool("Music", music);
  _pauseGame(true, music);
  return kDone;
}

e_evResult GameContext::Game_Unpause(const Event* ev) {
  const StateEvent* se = hxIsA<StateEvent>(ev) ? static_cast<const StateEvent*>(ev) : nullptr;
  bool force = false;
  // Without a Force parameter that is true, this takes off one pause level and always asks for the
  // music back.
  if (!se || !se->getBool("Force", force) || !force) {
    _pauseGame(false, true);
    return kDone;
  }
  // A forced unpause with nothing paused ends here and leaves music and rumble untouched, unlike
  // the plain unpause above.
  if (m_pauseCount <= 0) return kDone;
  bool music = true;
  // The flag goes to every call of the loop, but only the last one uses it. With a count of 3, the
  // first two calls lower it to 2 and 1, and the third resumes.
  se->getBool("Music", music);
  while (m_pauseCount > 0) _pauseGame(false, music);
  return kDone;
}

// ---------------------------------------------------------------------------
// Window commands and outcomes for the UI machine.

e_evResult GameContext::windowCommand(const Command* command) {
  StateMachine* machine = m_hierarchy ? m_hierarchy->getStateMachine() : nullptr;
  // Checked before any pausing, so a command that cannot be passed on does not change the pause
  // count.
  if (!machine || !command) return kFail;
  const char* name = command->getName();
  const char* fire = nullptr;
  if (strcasecmp(name, "Close") == 0) {
    fire = "WindowCommand_Close";
  } else if (strcasecmp(name, "Deactivate") == 0) {
    // Deactivate adds one pause and Activate takes one off, so the pair nests with other pauses. A
    // game already paused by a menu goes from 1 to 2 and back to 1, and stays paused.
    _pauseGame(true, true);
    fire = "WindowCommand_Deactivate";
  } else if (strcasecmp(name, "Activate") == 0) {
    _pauseGame(false, true);
    fire = "WindowCommand_Activate";
  } else {
    // An unknown command fails without firing anything or touching the pause count.
    return kFail;
  }
  // The new command keeps the user of the original one, so the machine still knows who caused it.
  UserCommand out(fire, command->getUser());
  return answer(machine->processCommand(&out));
}

// Maps a session code to the command fired on the interface. Codes 0 to 2 give null, which the
// caller turns into a failure without firing anything.
const char* GameContext::s_sessionCodeCommand(int code) {
  static const char* const kNames[] = {
      "NE_OUT_OF_MEMORY",           "NE_SOCKET_ERROR",               "NE_UNKNOWN_HOST",
      "NE_CONNECTION_FAILED",       "NE_CONNECTION_CLOSED",          "NE_CONNECTION_ESTABLISHED",
      "NE_SESSION_GENERIC",         "NE_SESSION_CONTINUE",           "NE_SESSION_IS_FULL",
      "NE_SESSION_JOIN_PLAYER_LOCAL", "NE_SESSION_JOIN_PLAYER_REMOTE", "NE_SESSION_LEAVE_PLAYER",
      "NE_SESSION_LOST_PLAYER",     "NE_SESSION_READY",              "NE_SESSION_START",
      "NE_SESSION_START_CONTINUE",  "NE_SESSION_TERMINATED",         "NE_SESSION_HOST_TERMINATED",
      "NE_SESSION_IS_EMPTY",        "NE_SEARCH_COMPLETE",            "NE_SEARCH_FAILED",
      "NE_SEARCH_NO_MATCHES",       "NE_SEARCH_TOO_MANY_PROFILES"};
  // The table is indexed by code - 3, so its order must follow the codes. This check catches a
  // missing or extra entry but not two that are swapped.
  static_assert(sizeof(kNames) / sizeof(kNames[0]) == 23, "codes 3 to 25");
  if (code >= 0 && code <= 2) return nullptr;
  // Code 3 reads entry 0, NE_OUT_OF_MEMORY, and code 25 reads entry 22, the last one.
  if (code >= 3 && code <= 25) return kNames[code - 3];
  return "";
}

e_evResult GameContext::_onSessionEvent(const Event_Session* event) {
  // A null event counts as code 0, which has no command, so the result is fail.
  const char* name = s_sessionCodeCommand(event ? event->code : 0);
  return name ? _fireOnUI(name) : kFail;
}
// The session sends this once a continued game has been created. It and the failure handler are
// attached in Session_Init.
e_evResult GameContext::_onCreateGameSuccess(const Event_CreateGameSuccess*) { return _fireOnUI("CreateGameSuccess"); }
e_evResult GameContext::_onCreateGameFailure(const Event_CreateGameFailure*) { return _fireOnUI("CreateGameFailure"); }
e_evResult GameContext::_onSavegameSuccess(const Event_SavegameSuccess*) { return _fireOnUI("SavegameSuccess"); }
e_evResult GameContext::_onSavegameError(const Event_SavegameError*) { return _fireOnUI("SavegameError"); }
e_evResult GameContext::_onProfileReadError(const Event_ProfileReadError* event) {
  return answer(_profileReadError(event));
}
e_evResult GameContext::_onProfileWriteError(const Event_ProfileWriteError* event) {
  return answer(_profileWriteError(event));
}

// ---------------------------------------------------------------------------
// The error text.

e_evResult GameContext::SetError(const StateEvent* ev) {
  const char* text = ev->getString("Error");
  // A missing parameter leaves the stored text as it was, while an empty text clears it.
  if (!text) return kFail;
  MemoryManager::Free(MEM_MAIN, m_error);
  m_error = nullptr;
  // The context owns this copy. It is allocated from MEM_MAIN and must be freed with the same
  // category, as here, in InitErrorWindow and in the destructor.
  if (*text) m_error = ValueData::dupString(text, MEM_MAIN);
  return kDone;
}

// Shows the stored error in the text element named by the step's Message parameter, then discards
// it so that it appears only once.
e_evResult GameContext::InitErrorWindow(const StateEvent* ev) {
  uiWindow* window = _callingWindow(ev);
  if (!window) return kFail;
  const char* message = ev->getString("Message");
  // With no stored error there is nothing to show, and that counts as success.
  if (!m_error || !message) return kDone;
  uiText* text = static_cast<uiText*>(window->_find(message, &uiText::s_typeInfo, window, nullptr, true));
  // The error is kept when the window has no such element, so a later window can still show it.
  if (!text) return kDone;
  uint16_t* translated = nullptr;
  if (g_strTable) {
    // The translation comes back through the second argument in MEM_TEMP memory, which this method
    // frees after use.
    g_strTable->translateVariable(m_error, translated, MEM_TEMP);
  } else {
    // No string table loaded: show the text itself.
    const size_t n = strlen(m_error);
    // One unit more than the length, for the terminator: a text of 3 characters takes 4 units,
    // which is 8 bytes.
    translated = static_cast<uint16_t*>(MemoryManager::Alloc(MEM_TEMP, (n + 1) * sizeof(uint16_t)));
    if (translated) {
      // The loop runs up to and including n so that the terminator is copied. The cast stops sign
      // extension: byte 0xE9 becomes 0x00E9, where a signed char would give 0xFFE9.
      for (size_t i = 0; i <= n; ++i) translated[i] = (unsigned char)m_error[i];
    }
  }
  if (translated) {
    text->setText(reinterpret_cast<const unsigned short*>(translated));
    MemoryManager::Free(MEM_TEMP, translated);
  }
  // The error is used up even when no translated text could be made.
  MemoryManager::Free(MEM_MAIN, m_error);
  m_error = nullptr;
  return kDone;
}

// ---------------------------------------------------------------------------
// Session and network functions.

e_evResult GameContext::Session_Init(const StateEvent* ev) {
  // Starting values for parameters the step leaves out: hosting, offline and not invited.
  bool hosting = true, online = false, invited = false;
  ev->getBool("Hosting", hosting);
  ev->getBool("Online", online);
  ev->getBool("Invited", invited);
  // The step's own user comes first; the application's first user is the fallback when the event
  // carries none.
  const User* user = ev->user ? ev->user : _appUser();
  if (!user) {
    TW_LOG_ERROR("^Rno user!^^\f");
    return kFail;
  }
  // The host, online and invited flags are set on the session right after it is made, before any
  // listener is attached to it.
  enSession* session = _createSession("Session", user);
  if (!session) return kFail;
  session->setHost(hosting);
  session->setOnline(online);
  session->setInvited(invited);
  // Only one session's outcomes are relayed, so the listeners leave an earlier session before they
  // move to the new one. When it is the same session, they stay in place.
  if (Session* old = m_listenedSession.get(); old && old != session) {
    old->removeListener<&GameContext::_onSessionEvent>(this);
    old->removeListener<&GameContext::_onCreateGameSuccess>(this);
    old->removeListener<&GameContext::_onCreateGameFailure>(this);
  }
  session->addUniqueListener<&GameContext::_onSessionEvent>(this);
  session->addUniqueListener<&GameContext::_onCreateGameSuccess>(this);
  session->addUniqueListener<&GameContext::_onCreateGameFailure>(this);
  m_listenedSession = session;
  // Session_Destroy removes this registration again.
  if (m_hierarchy) m_hierarchy->addStateListener(session);
  return kDone;
}

e_evResult GameContext::Session_Create(const StateEvent*) {
  Session* s = _findEngineSession();
  // Without a session the answer is fail; create is called only when one was found.
  return answer(s && s->create());
}

e_evResult GameContext::Session_Destroy(const StateEvent*) {
  enSession* s = _findEngineSession();
  // No session means there is nothing to destroy, so this counts as success.
  if (!s) return kDone;
  // Taken off the hierarchy first, so the hierarchy does not keep a listener that is being
  // destroyed.
  if (m_hierarchy) m_hierarchy->removeStateListener(s);
  s->destroy();
  return kDone;
}

e_evResult GameContext::Session_Reset(const StateEvent*) {
  Session* s = _findEngineSession();
  if (!s) return kFail;
  s->reset();
  return kDone;
}

e_evResult GameContext::Session_QuickGame(const StateEvent*) {
  Session* s = _findEngineSession();
  return answer(s && s->quickGame());
}

e_evResult GameContext::Session_Search(const StateEvent*) {
  Session* s = _findEngineSession();
  return answer(s && s->search());
}

e_evResult GameContext::Session_CancelSearch(const StateEvent*) {
  // Cancelling with no session is not an error, as there is no search to stop.
  if (Session* s = _findEngineSession()) s->cancelSearch();
  return kDone;
}

// Joins the event's user, or with All set to true, the application's users one after another until
// the session is full.
e_evResult GameContext::Session_Join(const StateEvent* ev) {
  Session* s = _findEngineSession();
  if (!s) return kFail;
  bool all = false;
  if (!ev->getBool("All", all) || !all) return answer(s->join(ev->user));
  if (g_platformApp) {
    for (User* u = g_platformApp->findChild<User>(); u; u = g_platformApp->findChild<User>(u)) {
      // The places are counted again before each user. With a maximum of 4, 3 public and 1 private
      // player make 4 and end the loop.
      if (s->getPublicPlayers() + s->getPrivatePlayers() >= s->getMaxPlayers()) break;
      // Users without a profile are passed over. The result of a single join is not looked at, so
      // the All form succeeds even if some users could not join.
      if (u->getProfile()) s->join(u);
    }
  }
  return kDone;
}

// The parameters choose between three forms: no ReadyFlag toggles the event's user, ReadyFlag
// alone sets that user, and ReadyFlag with All set to true sets everyone at once.
e_evResult GameContext::Session_Ready(const StateEvent* ev) {
  Session* s = _findEngineSession();
  if (!s) return kFail;
  bool flag = false, all = false;
  if (!ev->getBool("ReadyFlag", flag)) return answer(s->readyToggle(ev->user));
  if (!ev->getBool("All", all) || !all) return answer(s->ready(ev->user, flag));
  return answer(s->readyAll(flag));
}

e_evResult GameContext::Session_Leave(const StateEvent* ev) {
  Session* s = _findEngineSession();
  if (!s) return kDone;
  bool all = false;
  if (ev->getBool("AllPlayers", all) && all) {
    for (objNode* c = s->getChildren(); c;) {
      // Read before leave, because leaving may take the player out of the list being walked.
      objNode* next = c->getNext();
      // Only local players are made to leave; other children of the session, such as remote
      // players, are skipped.
      if (hxNodeIsA(c, &PlayerLocal::s_typeInfo)) s->leave(static_cast<PlayerLocal*>(c)->getUser());
      c = next;
    }
  } else {
    s->leave(ev->user);
  }
  return kDone;
}

e_evResult GameContext::Session_Start(const StateEvent*) {
  Session* s = _findEngineSession();
  return answer(s && s->start());
}

e_evResult GameContext::Session_End(const StateEvent*) {
  Session* s = _findEngineSession();
  return answer(s && s->end());
}

e_evResult GameContext::Session_DestroyGameData(const StateEvent*) {
  Session* s = _findAnySession();
  if (!s) return kFail;
  s->destroyGameData();
  return kDone;
}

// Creates the session's game data from a class given by name in the step's DataClass parameter. A
// missing name and an unknown class are handled alike: both are logged and fail.
e_evResult GameContext::Session_CreateGameData(const StateEvent* ev) {
  Session* s = _findAnySession();
  if (!s) return kFail;
  const char* name = ev->getString("DataClass");
  const Class* cls = name ? Class::getClass(name) : nullptr;
  if (!cls) {
    // The name may be null here, and a null must not reach the %s of the log text.
    TW_LOG_ERROR("Unknown Game Data Class '%s'\f", name ? name : "");
    return kFail;
  }
  if (!s->createGameData(cls)) {
    TW_LOG_ERROR("Failed to create Game Data '%s'\f", name);
    return kFail;
  }
  return kDone;
}

// Works like Session_CreateGameData but fills the session's search data. Session_SetSearchValues
// then sets single values.
e_evResult GameContext::Session_CreateSearchData(const StateEvent* ev) {
  Session* s = _findAnySession();
  if (!s) return kFail;
  const char* name = ev->getString("DataClass");
  const Class* cls = name ? Class::getClass(name) : nullptr;
  if (!cls) {
    TW_LOG_ERROR("Unknown Search Data Class '%s'\f", name ? name : "");
    return kFail;
  }
  if (!s->createSearchData(cls)) {
    TW_LOG_ERROR("Failed to create Search Data '%s'\f", name);
    return kFail;
  }
  return kDone;
}

namespace {
// Each named objVariable child of the step, in order.
template <class Fn>
bool forEachStepVariable(const StateEvent* ev, Fn fn) {
  // An event without a step has no variables to set, and that counts as success.
  if (!ev->step) return true;
  for (objNode* c = ev->step->getChildren(); c; c = c->getNext()) {
    if (!hxNodeIsA(c, &objVariable::s_typeInfo)) continue;
    const char* name = c->getName();
    // Variables without a name are skipped, since the name selects the value to set.
    if (!name || !*name) continue;
    // Stops at the first value that is refused, and earlier ones stay set. If the second of three
    // is refused, the first is already stored and the third is never tried.
    if (!fn(name, &static_cast<objVariable*>(c)->value())) return false;
  }
  return true;
}
}  // namespace

e_evResult GameContext::Session_SetGameValues(const StateEvent* ev) {
  Session* s = _findAnySession();
  if (!s) return kFail;
  // The callback gets the address of the step's own value, so the session is handed the step's
  // data directly.
  return answer(forEachStepVariable(ev, [&](const char* n, const Value* v) { return s->setGameValueData(n, v); }));
}

e_evResult GameContext::Session_SetSearchValues(const StateEvent* ev) {
  Session* s = _findAnySession();
  if (!s) return kFail;
  return answer(forEachStepVariable(ev, [&](const char* n, const Value* v) { return s->setSearchValueData(n, v); }));
}

// Gives each local player of the session the full set of step variables. The first refusal ends
// the whole call, and players handled before it keep their new values. A session without local
// players succeeds.
e_evResult GameContext::Session_SetPlayerValues(const StateEvent* ev) {
  enSession* s = _findEngineSession();
  if (!s) return kFail;
  for (objNode* c = s->getChildren(); c; c = c->getNext()) {
    if (!hxNodeIsA(c, &PlayerLocal::s_typeInfo)) continue;
    const signed char id = static_cast<PlayerLocal*>(c)->getId();
    if (!forEachStepVariable(ev, [&](const char* n, const Value* v) { return s->setPlayerValueData(id, n, v); }))
      return kFail;
  }
  return kDone;
}

// Rebuilds the list from the session's current results. Each item carries a pointer to its result,
// which Session_SelectSearchResult later reads back from the chosen item.
e_evResult GameContext::Session_DisplaySearchResults(const StateEvent* ev) {
  uiWindow* window = _callingWindow(ev);
  const char* name = ev->getString("List");
  uiList* list = window && name ? static_cast<uiList*>(window->_find(name, &uiList::s_typeInfo, window, nullptr, true)) : nullptr;
  Session* s = _findAnySession();
  // Checked before the list is emptied, so a failed call leaves the old items on display.
  if (!list || !s) return kFail;
  list->removeAllItems();
  Session::SearchResultList results;
  s->getSearchResults(results);
  for (Session::SearchResult* result : results) {
    uiListItem* item = new uiListItem;
    if (!item) break;
    Value v;
    // One object reference. Session_SelectSearchResult tests for exactly this type and count
    // before it uses the pointer.
    ValueType type(VAL_OBJECT, 1);
    v.setup(&type, MEM_OBJECT);
    v.data.data.object = result;
    item->setValue(&v, (unsigned int)-1);
    // The local value is released once the item has been given it; setup and reset must use the
    // same memory category.
    v.reset(MEM_OBJECT);
    if (uiObjectFrame* frame = static_cast<uiObjectFrame*>(item->_find(&uiObjectFrame::s_typeInfo, item, nullptr)))
      frame->setObject(result);
    // An item the list refuses has no owner, so it is destroyed here.
    if (!list->addItem(item)) item->destroy();
  }
  // Also sets the ping elements of the new items, and its result becomes the result of this
  // function.
  return Session_UpdateSearchResults(ev);
}

e_evResult GameContext::Session_UpdateSearchResults(const StateEvent* ev) {
  uiWindow* window = _callingWindow(ev);
  const char* name = ev->getString("List");
  uiList* list = window && name ? static_cast<uiList*>(window->_find(name, &uiList::s_typeInfo, window, nullptr, true)) : nullptr;
  // Needs only the list and no session, so it can run on its own between two rebuilds.
  if (!list) return kFail;
  for (objNode* c = list->getChildren(); c; c = c->getNext()) {
    if (!hxNodeIsA(c, &uiListItem::s_typeInfo)) continue;
    // The ping sprite: any element of that name below the item.
    if (uiElement* ping = static_cast<uiElement*>(c->_find("...Ping", &uiElement::s_typeInfo, c, nullptr)))
      ping->setRender(false, true);
  }
  return kDone;
}

// Passes the result behind the first selected list item to the session. Further selected items are
// ignored, and an empty selection fails.
e_evResult GameContext::Session_SelectSearchResult(const StateEvent* ev) {
  uiWindow* window = _callingWindow(ev);
  const char* name = ev->getString("List");
  uiList* list = window && name ? static_cast<uiList*>(window->_find(name, &uiList::s_typeInfo, window, nullptr, true)) : nullptr;
  Session* s = _findAnySession();
  if (!list || !s) return kFail;
  LinkedList<uiSelectItem*, 0> selection;
  list->getSelection(&selection);
  uiSelectItem* first = nullptr;
  for (uiSelectItem* item : selection) {
    first = item;
    break;
  }
  if (!first) return kFail;
  const Value& v = first->getValue();
  // The stored data is read as an object only when type and count say that it holds exactly one.
  Base* object = v.getType() == VAL_OBJECT && v.getCount() == 1 ? v.data.data.object : nullptr;
  // An object value may refer to something else, so its class is checked before the cast.
  if (!hxNodeIsA(object, &Session::SearchResult::s_typeInfo)) return kFail;
  return answer(s->selectSearchResult(static_cast<Session::SearchResult*>(object)));
}

e_evResult GameContext::Session_IsOnline(const StateEvent* ev) {
  Session* s = _findAnySession();
  // Having no session counts as not online. When the step names no command for the case, the
  // result is done either way.
  const char* name = ev->getString(s && s->isOnline() ? "Command_Online" : "Command_NotOnline");
  return _fireCommand(ev, name, ev->user, kDone);
}

// Chooses among three commands: no session, more than one possible player, or one. It goes by the
// session's maximum, not by who has joined, so a four-player session with one player is
// multiplayer.
e_evResult GameContext::Session_IsMultiplayer(const StateEvent* ev) {
  Session* s = _findAnySession();
  if (!s) return _fireCommand(ev, ev->getString("Command_NoSession"), ev->user, kFail);
  const char* name = ev->getString(s->getMaxPlayers() > 1 ? "Command_Multiplayer" : "Command_SinglePlayer");
  return _fireCommand(ev, name, ev->user, kDone);
}

e_evResult GameContext::Session_UserIsOwner(const StateEvent* ev) {
  Session* s = _findEngineSession();
  // Without a session nobody is the owner, and the call below handles that case.
  if (s && s->getUser() == ev->user) return _fireCommand(ev, ev->getString("Command_IsOwner"), ev->user, kDone);
  return _fireCommand(ev, ev->getString("Command_IsNotOwner"), ev->user, kFail);
}

e_evResult GameContext::Session_UserIsPlayer(const StateEvent* ev) {
  Session* s = _findEngineSession();
  bool isPlayer = false;
  // The loop ends at the first local player that belongs to the event's user; without a session it
  // does not run at all.
  for (objNode* c = s ? s->getChildren() : nullptr; c && !isPlayer; c = c->getNext())
    isPlayer = hxNodeIsA(c, &PlayerLocal::s_typeInfo) && static_cast<PlayerLocal*>(c)->getUser() == ev->user;
  if (isPlayer) return _fireCommand(ev, ev->getString("Command_IsPlayer"), ev->user, kDone);
  // As with the owner test, a missing command makes this fail, so a step can use the function as a
  // bare condition.
  return _fireCommand(ev, ev->getString("Command_IsNotPlayer"), ev->user, kFail);
}

e_evResult GameContext::Network_StartHost(const StateEvent*) { return answer(_findEngineSession() != nullptr); }

e_evResult GameContext::Network_ConnectToHost(const StateEvent*) {
  enSession* s = _findEngineSession();
  // Evaluated from left to right: the address is handed over only when both a session and an
  // address exist, and otherwise the answer is fail.
  return answer(s && m_transportAddr && s->setTransportAddress(m_transportAddr));
}

e_evResult GameContext::Network_SetHostName(const StateEvent* ev) {
  uiWindow* window = _callingWindow(ev);
  const char* name = ev->getString("HostEntry");
  if (!window || !name) return kFail;
  uiValueControl* entry = static_cast<uiValueControl*>(window->_find(name, &uiValueControl::s_typeInfo, window, nullptr, true));
  if (!entry || !_findEngineSession()) return kFail;
  const Value& v = entry->getValue();
  bool filled = false;
  // Text counts as filled when the pointer is set and the first character is not the terminator.
  // The pointer is tested first so that null is never read; other value types leave the answer at
  // fail.
  if (v.getType() == VAL_STRING && v.getCount() == 0) filled = v.data.data.str && *v.data.data.str;
  else if (v.getType() == VAL_UTF16 && v.getCount() == 0) filled = v.data.data.utf16 && *v.data.data.utf16;
  return answer(filled);
}
