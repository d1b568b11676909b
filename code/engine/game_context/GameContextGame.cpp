// The game context's game and saved-game functions: new game and continue,
// whether a game exists or can be saved, saving, and the tests for saved games.
#include <cstdio>
#include <cstring>

#include "engine/game/GameData.h"
#include "engine/game/enGame.h"
#include "engine/game/enSession.h"
#include "engine/game_context/GameContext.h"
#include "platform/log/logServer.h"
#include "platform/object/objVariable.h"
#include "platform/profile/Profile.h"
#include "platform/state/StateMachine.h"
#include "platform/user/User.h"

namespace {
using evListener::kDone;
using evListener::kFail;

using evListener::answer;

// A FILE parameter of count 1.
bool getFileArg(const StateEvent* ev, const char* name, HX_FILE_REF& out) {
  // Parameters are read from the step that carries the call, so an event without a step has no
  // file argument. A variable of another type, or one holding several files, counts as absent as
  // well.
  objVariable* v = ev->step ? ev->step->getVariable(name) : nullptr;
  if (!v || v->value().getType() != VAL_FILE || v->value().getCount() != 1) return false;
  // The early return above leaves `out` untouched, so a caller's start value such as the -1 in
  // Game_Init survives a missing parameter.
  return v->getFile(out);
}

// At most 36 characters, the length of a UUID in text form, plus the terminator fill the 37 bytes
// exactly. A longer id is cut and a null one becomes empty text.
void copyId(char (&out)[37], const char* id) { std::snprintf(out, sizeof(out), "%.36s", id ? id : ""); }
}  // namespace

// The file parameter is looked up first but demanded late, because only a new game needs it.
// Pauses are dropped before the session is sought, so they are gone even when the function then
// fails.
e_evResult GameContext::Game_Init(const StateEvent* ev) {
  HX_FILE_REF file = -1;
  const bool haveFile = getFileArg(ev, "GameFile", file);
  _clearPauses();
  enSession* session = _findEngineSession();
  if (!session) return kFail;
  // A continuing session gets its game from continueGame, so a missing "GameFile" is no error on
  // this path. The session's user stands in when the event names none, but "ContinueError" is
  // still fired for the event's own user.
  if (session->isContinuing()) {
    const User* user = ev->user ? ev->user : session->getUser();
    if (!session->continueGame(user)) return _fireCommand(ev, "ContinueError", ev->user);
    return kDone;
  }
  if (!haveFile) return kFail;
  return answer(session->createGame(file));
}

e_evResult GameContext::Game_Exists(const StateEvent* ev) {
  enSession* session = _findEngineSession();
  const bool exists = session && session->getGame();
  // The outcome travels as a command, not as the answer: without a session or game the
  // "Command_NoGameExists" name is fired and the step still succeeds.
  _fireCommand(ev, ev->getString(exists ? "Command_GameExists" : "Command_NoGameExists"), ev->user);
  return kDone;
}

e_evResult GameContext::Game_CanSave(const StateEvent* ev) {
  const char* yes = ev->getString("Savegame");
  const char* no = ev->getString("NoSavegame");
  // Both names are required up front although only one is fired, so an incomplete step fails
  // whatever state the game is in.
  if (!yes || !no) return kFail;
  enSession* session = _findEngineSession();
  if (!session) return kFail;
  enGame* game = session->getGame();
  // Only a started game in a session for at most one player can be saved: with getMaxPlayers() at
  // 1 `yes` is fired, with 2 `no`.
  const bool canSave = game && session->getMaxPlayers() <= 1 && game->isStarted();
  return _fireCommand(ev, canSave ? yes : no, ev->user);
}

e_evResult GameContext::Game_Destroy(const StateEvent*) {
  enSession* session = _findEngineSession();
  if (!session) return kFail;
  session->destroyGame();
  // Pauses counted for the destroyed game must not stay in force for the next one.
  _clearPauses();
  return kDone;
}

// Looks up the last saved game of a mode and reports it by command. Unless "TestOnly" is set,
// success also installs the header as the session's game data, ready for continuing. The header is
// this function's to dispose of, so every path after the lookup either destroys it or hands it to
// the session.
e_evResult GameContext::Game_TestLastSavegameExists(const StateEvent* ev) {
  const char* modeName = ev->getString("GameMode");
  const int mode = modeName ? _getGameMode(modeName) : 0;
  bool testOnly = false;
  ev->getBool("TestOnly", testOnly);
  enSession* session = _findEngineSession();
  // A mere test can do without a session, but then the event must name the user, since the
  // fall-back user comes from the session.
  if (!testOnly && !session) return kFail;
  const User* user = ev->user;
  if (!user) {
    if (testOnly) return kFail;
    user = session->getUser();
  }
  Profile* profile = _profileOf(user);
  if (!profile) return kFail;

  objNode* header = nullptr;
  // A header can come back even when the answer is no, so it is released here too.
  if (!profile->savegameLastSavegameExists(mode, &header)) {
    if (header) header->destroy();
    return _fireCommand(ev, "NoSavegameExists", ev->user);
  }
  // A saved game that is said to exist but yields no header is reported as corrupt rather than as
  // missing.
  if (!header) return _fireCommand(ev, "SavegameCorrupt", ev->user);
  if (testOnly) {
    header->destroy();
    return _fireCommand(ev, "SavegameExists", ev->user);
  }
  // A header that is no game data cannot stand for the game: it is destroyed
  // here rather than handed over (and lost) as none.
  if (!hxNodeIsA(header, &GameData::s_typeInfo)) {
    TW_LOG_ERROR("the last saved game's header is a ^Y%s^^, not game data\f",
                          header->getClass()->getName());
    header->destroy();
    return _fireCommand(ev, "SavegameCorrupt", ev->user);
  }
  // From this call on the header is no longer this function's, whichever way it ends, so it must
  // not be touched or destroyed below.
  if (!session->setGameData(static_cast<GameData*>(header), true))  // destroys the header on failure
    return _fireCommand(ev, "SavegameCorrupt", ev->user);
  // Marks the installed data as a continued game by setting its "NewGame" value to false.
  Value newGame;
  ValueType type(VAL_BOOL, 1);
  newGame.setup(&type, MEM_TEMP);
  newGame.data.data.b = false;
  session->setGameValueData("NewGame", &newGame);
  newGame.reset(MEM_TEMP);
  return _fireCommand(ev, "SavegameExists", ev->user);
}

e_evResult GameContext::Game_TestAnySavegamesExist(const StateEvent* ev) {
  Profile* profile = _profileOf(ev->user);
  if (!profile) return kFail;
  const char* modeName = ev->getString("GameMode");
  const int mode = modeName ? _getGameMode(modeName) : 0;
  int count = 0;
  // No id list is passed because only the number matters; `count` starts at 0, so a lookup that
  // finds nothing reads as no saved games.
  profile->savegameEnumerateUniqueIds(mode, nullptr, count);
  return _fireCommand(ev, count > 0 ? "SavegamesExist" : "NoSavegamesExist", ev->user);
}

// Starts a save and leaves its outcome to the two listeners, so the answer kDone means only that
// the write was accepted. A missing game or game data fails the step, while a missing profile or a
// refused write fires the "Error" command.
e_evResult GameContext::Game_SavegameWrite(const StateEvent* ev) {
  const char* error = ev->getString("Error");
  if (!error) return kFail;
  bool autosave = false;
  ev->getBool("Autosave", autosave);
  enSession* session = _findEngineSession();
  enGame* game = session ? session->getGame() : nullptr;
  GameData* data = session ? session->_getGameData() : nullptr;
  if (!game || !data) return kFail;
  Profile* profile = _profileOf(session->getUser());
  if (!profile) return _fireCommand(ev, error, session->getUser());

  // When the session's user has changed profile, the listeners move along; otherwise saves of the
  // old profile would still be reported here.
  if (Profile* old = m_saveProfile.get(); old && old != profile) {
    old->removeListener<&GameContext::_onSavegameSuccess>(this);
    old->removeListener<&GameContext::_onSavegameError>(this);
  }
  // Listening starts before the write, so an outcome raised during the call is not missed. The
  // listeners stay on for a later save with the same profile, hence the unique form.
  profile->addUniqueListener<&GameContext::_onSavegameSuccess>(this);
  profile->addUniqueListener<&GameContext::_onSavegameError>(this);
  m_saveProfile = profile;

  char id[37];
  if (autosave) {
    // Autosaves share one fixed id whichever game they come from, while an ordinary save goes
    // under its game's own id.
    copyId(id, uuid_zero);
    _pauseGame(true, true);  // left in force: the machine unpauses on the outcome
  } else {
    copyId(id, data->getUniqueGameId());
  }
  if (!profile->savegameWrite(data->getGameMode(), data, game, id)) return _fireCommand(ev, error, session->getUser());
  return kDone;
}

e_evResult GameContext::Game_SetLastSavegame(const StateEvent*) {
  enSession* session = _findEngineSession();
  // Game data counts only while the session has a game, so data without a running game is never
  // recorded as the last save.
  GameData* data = session && session->getGame() ? session->_getGameData() : nullptr;
  Profile* profile = session ? _profileOf(session->getUser()) : nullptr;
  if (!data || !profile || !profile->getData()) return kFail;
  char id[37];
  copyId(id, data->getUniqueGameId());
  profile->getData()->setLastSavegame(data->getGameMode(), id);
  return kDone;
}

e_evResult GameContext::Game_TestStorageDeviceRemoved(const StateEvent* ev) {
  enSession* session = _findEngineSession();
  Profile* profile = _profileOf(ev->user);
  // The event's user must have a profile even though the session's user's profile replaces it
  // below when there is one.
  if (!profile || !session) return kFail;
  // The storage asked about is that of the session's user's profile.
  if (Profile* own = _profileOf(session->getUser())) profile = own;
  const bool missing = profile->isStorageDeviceMissing();
  _fireCommand(ev, ev->getString(missing ? "StorageDeviceRemoved" : "OtherError"), session->getUser());
  return kDone;
}

e_evResult GameContext::Game_EverythingUnlocked_ShowCommand(const StateEvent* ev) {
  const User* user = ev->user ? ev->user : _appUser();
  Profile* profile = _profileOf(user);
  // A missing profile or missing profile data counts as locked, which hides the command.
  const bool unlocked = profile && profile->getData() && profile->getData()->m_everythingUnlocked;
  // The command's name is sought in three places: the "Command" parameter, then the command that
  // raised the event, then the function node itself when that is a command.
  const char* name = ev->getString("Command");
  if (!name && ev->command) name = ev->command->getName();
  if (!name && hxNodeIsA(ev->function, &State::Command::s_typeInfo)) name = ev->function->getName();
  State* current = ev->machine ? ev->machine->getCurrentState() : nullptr;
  if (name && current) current->_setCommandVisible(name, unlocked, false);
  return kDone;
}

e_evResult GameContext::Game_TestUnlockedValue_FireCommand(const StateEvent* ev) {
  const char* valueName = ev->getString("Value");
  const char* unlockedCmd = ev->getString("Command_Unlocked");
  const char* lockedCmd = ev->getString("Command_Locked");
  // One of the two names is enough; if the outcome is the one without a name, nothing is fired and
  // the step still succeeds.
  if (!valueName || (!unlockedCmd && !lockedCmd)) return kFail;
  const User* user = ev->user ? ev->user : _appUser();
  Profile* profile = _profileOf(user);
  bool unlocked = false;
  if (profile && profile->getData()) {
    Value v;
    if (profile->getData()->getProfileDataValue(valueName, nullptr, &v)) {
      // Only a single bool can unlock: an integer 1 or an array of bools leaves `unlocked` false.
      if (v.getType() == VAL_BOOL && v.getCount() == 1) unlocked = v.data.data.b;
      v.reset(MEM_TEMP);
    }
  }
  _fireCommand(ev, unlocked ? unlockedCmd : lockedCmd, ev->user);
  return kDone;
}
