// The context a game runs in: besides what every context does it hosts the
// named state-event functions through which the screens' state machines
// drive sessions and games, saved games, options, profile values and
// achievements. It counts pauses, turns window activation into pauses and
// passes session, saved-game and profile outcomes on to the user-interface
// state machine as commands. A game derives its own context from it.
#pragma once

#include "engine/context/enContext.h"
#include "platform/object/ClassRef.h"

class Event;
class Event_CreateGameFailure;
class Event_CreateGameSuccess;
class Event_SavegameError;
class Event_SavegameSuccess;
class Event_Session;
class GameData;
class Profile;
class Session;
class StateMachine;
class WindowState;
class enGame;
class uiWindow;

class GameContext : public enContext {
  HX_CLASS(GameContext)
  HX_MEMORY_CATEGORY(MEM_OBJECT)
public:
  GameContext();
  // Releases the error text and stops listening on profiles.
  ~GameContext() override;

  // Initialises as a context, then lets the hierarchy's machine call this
  // context's functions. False when the context fails.
  bool _initialize() override;
  // Follows the current profile (for its read and write errors), then runs
  // the context's frame.
  bool _execute(float seconds) override;
  bool _terminate() override;
  // "Close", "Deactivate" (pauses) and "Activate" (unpauses) become
  // "WindowCommand_..." commands on the UI machine; other names answer 0.
  e_evResult windowCommand(const Command* command) override;
  // The web host's pause: with music.
  void _pauseGame(bool pause) override { _pauseGame(pause, true); }
  // Counts a pause (the first sets the game's "Paused") or an unpause (the
  // last clears it); music and rumble follow when `music` is set.
  virtual void _pauseGame(bool pause, bool music);
  // The game's mode number of a mode name; 0 here (games override it).
  virtual int _getGameMode(const char* name) const;

  // Unpauses with music until no pause is in force.
  void _clearPauses();
  int getPauseCount() const { return m_pauseCount; }
  const char* getError() const { return m_error; }

  // The first engine session below the context, its game and game data.
  enSession* _findEngineSession() const;
  // The first session of any kind below the context.
  Session* _findAnySession() const;
  // The application's first user (the fall-back user of some functions).
  static const User* _appUser();
  // The profile whose read and write errors this context passes on.
  Profile* getListenedProfile() const { return m_errorProfile.get(); }
  // Starts listening on `profile` for its read and write errors (stops
  // listening on the previous one); null stops listening.
  void _listenOnProfile(Profile* profile);

  // --- Forwarding to the UI machine -------------------------------------------------
  e_evResult _onSessionEvent(const Event_Session* event);
  e_evResult _onCreateGameSuccess(const Event_CreateGameSuccess* event);
  e_evResult _onCreateGameFailure(const Event_CreateGameFailure* event);
  e_evResult _onSavegameSuccess(const Event_SavegameSuccess* event);
  e_evResult _onSavegameError(const Event_SavegameError* event);
  e_evResult _onProfileReadError(const Event_ProfileReadError* event);
  e_evResult _onProfileWriteError(const Event_ProfileWriteError* event);
  // The command name of a session code: null for codes 0 to 2, "" for
  // unknown codes.
  static const char* s_sessionCodeCommand(int code);

  // --- Session and network functions -----------------------------------------------
  e_evResult Network_StartHost(const StateEvent* ev);
  e_evResult Network_SetHostName(const StateEvent* ev);
  e_evResult Network_ConnectToHost(const StateEvent* ev);
  e_evResult Session_Init(const StateEvent* ev);
  e_evResult Session_Create(const StateEvent* ev);
  e_evResult Session_Destroy(const StateEvent* ev);
  e_evResult Session_Reset(const StateEvent* ev);
  e_evResult Session_QuickGame(const StateEvent* ev);
  e_evResult Session_Search(const StateEvent* ev);
  e_evResult Session_CancelSearch(const StateEvent* ev);
  e_evResult Session_Join(const StateEvent* ev);
  e_evResult Session_Ready(const StateEvent* ev);
  e_evResult Session_Leave(const StateEvent* ev);
  e_evResult Session_Start(const StateEvent* ev);
  e_evResult Session_End(const StateEvent* ev);
  e_evResult Session_DestroyGameData(const StateEvent* ev);
  e_evResult Session_CreateGameData(const StateEvent* ev);
  e_evResult Session_SetGameValues(const StateEvent* ev);
  e_evResult Session_SetPlayerValues(const StateEvent* ev);
  e_evResult Session_CreateSearchData(const StateEvent* ev);
  e_evResult Session_SetSearchValues(const StateEvent* ev);
  e_evResult Session_DisplaySearchResults(const StateEvent* ev);
  e_evResult Session_UpdateSearchResults(const StateEvent* ev);
  e_evResult Session_SelectSearchResult(const StateEvent* ev);
  e_evResult Session_IsOnline(const StateEvent* ev);
  e_evResult Session_IsMultiplayer(const StateEvent* ev);
  e_evResult Session_UserIsPlayer(const StateEvent* ev);
  e_evResult Session_UserIsOwner(const StateEvent* ev);
  e_evResult SetError(const StateEvent* ev);
  e_evResult InitErrorWindow(const StateEvent* ev);

  // --- Game and saved-game functions (GameContextGame.cpp) --------------------------
  e_evResult Game_Init(const StateEvent* ev);
  e_evResult Game_Exists(const StateEvent* ev);
  e_evResult Game_CanSave(const StateEvent* ev);
  e_evResult Game_Destroy(const StateEvent* ev);
  e_evResult Game_TestLastSavegameExists(const StateEvent* ev);
  e_evResult Game_TestAnySavegamesExist(const StateEvent* ev);
  e_evResult Game_SavegameWrite(const StateEvent* ev);
  e_evResult Game_SetLastSavegame(const StateEvent* ev);
  e_evResult Game_TestStorageDeviceRemoved(const StateEvent* ev);
  e_evResult Game_EverythingUnlocked_ShowCommand(const StateEvent* ev);
  e_evResult Game_TestUnlockedValue_FireCommand(const StateEvent* ev);

  // --- Pausing (any event) -----------------------------------------------------------
  e_evResult Game_Pause(const Event* ev);
  e_evResult Game_Unpause(const Event* ev);

  // --- Option, profile and achievement functions (GameContextOptions.cpp) -----------
  e_evResult Options_TestForDontShowHelp(const StateEvent* ev);
  e_evResult Options_ToggleDontShowHelp(const StateEvent* ev);
  e_evResult Options_SetDontShowHelp(const StateEvent* ev);
  e_evResult Options_ToggleFullscreen(const StateEvent* ev);
  e_evResult Options_SetFullscreen(const StateEvent* ev);
  e_evResult Options_ToggleMute(const StateEvent* ev);
  e_evResult Options_SetMusicVolume(const StateEvent* ev);
  e_evResult Options_SetEffectsVolume(const StateEvent* ev);
  e_evResult Options_SetAmbientVolume(const StateEvent* ev);
  e_evResult Profile_SetValueFromValueControl(const StateEvent* ev);
  e_evResult Profile_SetValueControlFromValue(const StateEvent* ev);
  e_evResult Profile_Read(const StateEvent* ev);
  e_evResult Profile_Write(const StateEvent* ev);
  e_evResult Profile_ApplySettings(const StateEvent* ev);
  e_evResult Profile_IsLastSavegameAutosave(const StateEvent* ev);
  e_evResult Ach_UpdateAchievement(const StateEvent* ev);

  char* m_error;
  int m_pauseCount;

protected:
  // Passes a UserCommand of that name for the user to the calling machine:
  // its answer; an absent name fires nothing and answers `absent`.
  static e_evResult _fireCommand(const StateEvent* ev, const char* name, const User* user,
                                 e_evResult absent = EV_RESULT_NONE);
  // A plain command on the UI machine; 0 without one.
  e_evResult _fireOnUI(const char* name);
  // The calling window state's window, or null (window-bound functions).
  static uiWindow* _callingWindow(const StateEvent* ev);
  // The profile data of the user's profile, or null.
  static Profile* _profileOf(const User* user);

private:
  void _stopListening();

  ClassPtr<Profile> m_errorProfile;  // listened to for read and write errors
  ClassPtr<Profile> m_saveProfile;   // listened to for the running save's outcome
  ClassPtr<Session> m_listenedSession;
};
