// Shared fixture of the game-context tests: a context with an interface
// machine whose commands are recorded, a user with a profile in a scratch
// documents folder, a game data file, and events with step parameters.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "engine/context/StepVars.h"
#include "engine/game/GameData.h"
#include "engine/game/GameObject.h"
#include "engine/game/enGame.h"
#include "engine/game/enSession.h"
#include "engine/game_context/GameContext.h"
#include "engine/profile/GameProfileData.h"
#include "engine/ui/uiHierarchy.h"
#include "engine/window/WindowState.h"
#include "platform/gv/gvFileFactory.h"
#include "platform/object/objVariable.h"
#include "platform/profile/ProfileTestEnv.h"
#include "platform/state/StateMachine.h"

// Records the commands that reach the interface machine.
class CtxRecorder : public Object {
  HX_CLASS(CtxRecorder)
public:
  e_evResult rec(const StateEvent* ev) {
    const char* tag = ev->getString("tag");
    seen.push_back(tag ? tag : "?");
    return EV_RESULT_HANDLED;
  }
  bool saw(const std::string& s) const {
    for (const std::string& x : seen)
      if (x == s) return true;
    return false;
  }
  std::vector<std::string> seen;
};

// The game root of the saved games (the engine's own root is abstract).
class CtxGame : public enGame {
  HX_CLASS(CtxGame)
public:
};

// A game object with one saved value.
class CtxScoreObject : public GameObject {
  HX_CLASS(CtxScoreObject)
public:
  int m_score = 0;
};

// Profile data that remembers the last save (the engine's own keeps none).
class CtxProfileData : public GameProfileData {
  HX_CLASS(CtxProfileData)
public:
  const char* getLastSavegame(int) const override { return m_last; }
  void setLastSavegame(int mode, const char (&id)[37]) override {
    GameProfileData::setLastSavegame(mode, id);
    memcpy(m_last, id, sizeof(m_last));
  }
  ~CtxProfileData() override { MemoryManager::Free(MEM_MAIN, m_nickname); }
  char m_last[37] = "00000000-0000-0000-0000-000000000000";
  char* m_nickname = nullptr;  // "Nickname": a text value
};

// A saved-game header that is no game data.
class CtxOtherHeader : public objTree {
  HX_CLASS(CtxOtherHeader)
public:
  int m_level = 0;
};

// A session whose search results the tests fill in.
class CtxSession : public enSession {
public:
  Session::SearchResult* addResult() {
    Session::SearchResult* r = new Session::SearchResult;
    m_searchResults.append(r);
    return r;
  }
};

// Lets the tests hand the context a hierarchy without a graphics window.
class TestGameContext : public GameContext {
public:
  enSession* _allocSession(const char* name) override {
    CtxSession* s = new CtxSession;
    s->_setName(name);
    return s;
  }
  void attach(uiHierarchy* hierarchy) {
    ASSERT_TRUE(_addChild(hierarchy, nullptr));
    m_hierarchy = hierarchy;
    hierarchy->addStateListener(this);
  }
};

namespace ctxtest {
inline const char* const kOutcomes[] = {
    "SavegameSuccess", "SavegameError", "SavegameExists", "NoSavegameExists", "SavegameCorrupt",
    "CreateGameSuccess", "CreateGameFailure", "ContinueError", "SaveFailed", "NE_SESSION_START",
    "ProfileWriteError", "ProfileReadError", "WindowCommand_Deactivate", "WindowCommand_Activate",
    "WindowCommand_Close", "CanSave", "CannotSave", "SavegamesExist", "NoSavegamesExist",
    "HelpHidden", "HelpShown", "Unlocked", "Locked", "LastSavegameIsAutosave", "LastSavegameIsNotAutosave",
    "Online", "NotOnline", "NoSession", "Multi", "Single", "Owner", "NotOwner", "Player", "NotPlayer",
    "StorageRemoved", "StorageOtherError"};

using steptest::boolVar;
using steptest::stringVar;
inline objVariable* fileVar(const char* name, HX_FILE_REF file) {
  objVariable* v = new objVariable;
  v->_setName(name);
  ValueType t(VAL_FILE, 1);
  v->value().setup(&t, MEM_OBJECT);
  v->value().data.data.file[0] = file;
  return v;
}

class GameCtx : public proftest::ProfileTest {
protected:
  void SetUp() override {
    ProfileTest::SetUp();
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof(cwd)), nullptr);
    m_oldCwd = cwd;
    ASSERT_EQ(chdir(m_home.c_str()), 0);  // data files by relative name
    factory = new gvFileFactory;
    Profile_iPhone::setFindApplication([](const objNode* n) {
      while (n->getParent()) n = n->getParent();
      return const_cast<objNode*>(n);
    });
    Profile_iPhone::setAllocProfileData([](objNode*) -> Profile::Data* { return new CtxProfileData; });
    ASSERT_STREQ(m_list->setDefaultProfile(), "Player");
    profile = m_user->getProfile();
    ASSERT_NE(profile, nullptr);

    gameFile = writeGame("game.gvf", 7, 11);

    ctx = new TestGameContext;
    ui = new StateMachine;
    ui->_setName("UI");
    State* main = new State;
    main->_setName("Main");
    ASSERT_TRUE(ui->_addChild(main, nullptr));
    const EventFunction* rec = Class::GetEventFunction("CtxRecorder::rec");
    ASSERT_NE(rec, nullptr);
    for (const char* name : kOutcomes) {
      State::Command* c = new State::Command;
      c->_setName(name);
      ASSERT_TRUE(main->_addChild(c, nullptr));
      State::Function::Step* s = new State::Function::Step;
      s->setFunction(rec);
      ASSERT_TRUE(c->_addChild(s, nullptr));
      ASSERT_TRUE(s->_addChild(stringVar("tag", name), nullptr));
    }
    ui->m_initialState = ValueData::dupString("Main", MEM_MAIN);
    ASSERT_TRUE(ui->initialize());
    hierarchy = new uiHierarchy;
    ASSERT_TRUE(hierarchy->_setStateMachine(ui));
    ui->addStateListener(&recorder);
    ctx->attach(hierarchy);
    ASSERT_TRUE(ui->update());
    ASSERT_NE(ui->getCurrentState(), nullptr);
  }
  void TearDown() override {
    for (State::Function::Step* s : steps) s->destroy();
    for (WindowState* w : windowStates) w->destroy();
    ctx->destroy();
    ProfileTest::TearDown();
    delete factory;
    ASSERT_EQ(chdir(m_oldCwd.c_str()), 0);
  }

  HX_FILE_REF writeGame(const char* name, int a, int b) {
    proftest::writeAll(m_home + "/" + name, "CtxGame Game\n{\n  CtxScoreObject A\n  {\n    Score = " + std::to_string(a) +
                                 ";\n    CtxScoreObject B\n    {\n      Score = " + std::to_string(b) +
                                 ";\n    }\n  }\n}\n");
    return File::registerFilename(name, true);
  }

  // An event of the interface machine for the user, with the variables as
  // the step's parameters.
  StateEvent event(std::initializer_list<objVariable*> vars, const User* user) {
    State::Function::Step* step = new State::Function::Step;
    for (objVariable* v : vars) EXPECT_TRUE(step->_addChild(v, nullptr));
    steps.push_back(step);
    StateEvent ev;
    ev.machine = ui;
    ev.state = ui->getCurrentState();
    ev.step = step;
    ev.user = user;
    return ev;
  }
  StateEvent event(std::initializer_list<objVariable*> vars = {}) { return event(vars, m_user); }

  // Frames of the profile list until the recorder hears `outcome` (5 s at most).
  bool pumpUntil(const std::string& outcome) {
    for (int i = 0; i < 1000; ++i) {
      if (recorder.saw(outcome)) return true;
      m_list->update(0.01f);
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return recorder.saw(outcome);
  }

  // A session with game data and a new game from the game file.
  enSession* startGame() {
    proftest::LogCapture log;
    StateEvent init = event();
    EXPECT_EQ(ctx->Session_Init(&init), EV_RESULT_HANDLED);
    StateEvent data = event({stringVar("DataClass", "GameData")});
    EXPECT_EQ(ctx->Session_CreateGameData(&data), EV_RESULT_HANDLED);
    StateEvent ev = event({fileVar("GameFile", gameFile)});
    EXPECT_EQ(ctx->Game_Init(&ev), EV_RESULT_HANDLED) << log.text();
    enSession* s = ctx->_findEngineSession();
    EXPECT_NE(s, nullptr);
    EXPECT_NE(s ? s->getGame() : nullptr, nullptr);
    return s;
  }

  // Class, name and score of every node, depth first.
  static std::string describe(const objNode* n) {
    std::string out = std::string(n->getClass()->getName()) + ":" + (n->getName() ? n->getName() : "");
    if (hxNodeIsA(n, &CtxScoreObject::s_typeInfo)) out += "=" + std::to_string(static_cast<const CtxScoreObject*>(n)->m_score);
    out += "(";
    for (const objNode* c = n->getChildren(); c; c = c->getNext())
      if (hxNodeIsA(c, &CtxScoreObject::s_typeInfo)) out += describe(c);
    return out + ")";
  }

  // Saves the running game and records it as the last save.
  void saveGame() {
    StateEvent save = event({stringVar("Error", "SaveFailed")});
    ASSERT_EQ(ctx->Game_SavegameWrite(&save), EV_RESULT_HANDLED);
    ASSERT_TRUE(pumpUntil("SavegameSuccess"));
    StateEvent last = event();
    ASSERT_EQ(ctx->Game_SetLastSavegame(&last), EV_RESULT_HANDLED);
  }

  // Throws the session away and starts a fresh one (no game, no game data).
  enSession* freshSession() {
    StateEvent destroy = event();
    EXPECT_EQ(ctx->Session_Destroy(&destroy), EV_RESULT_HANDLED);
    StateEvent init = event();
    EXPECT_EQ(ctx->Session_Init(&init), EV_RESULT_HANDLED);
    return ctx->_findEngineSession();
  }

  // A window state (outside the machine) whose window is loaded from the text.
  WindowState* windowState(const std::string& text) {
    static int count = 0;
    const std::string name = "win" + std::to_string(++count) + ".gvf";
    proftest::writeAll(m_home + "/" + name, text);
    WindowState* state = new WindowState;
    state->m_windowFile = File::registerFilename(name.c_str(), true);
    windowStates.push_back(state);
    for (int i = 0; i < 2000 && !state->ready(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_NE(state->getWindow(), nullptr);
    return state;
  }
  // An event called from that window state.
  StateEvent windowEvent(WindowState* state, std::initializer_list<objVariable*> vars) {
    StateEvent ev = event(vars);
    ev.state = state;
    return ev;
  }

  std::vector<std::string> saveFiles() const {
    std::vector<std::string> files;
    for (auto& e : std::filesystem::recursive_directory_iterator(m_docs))
      if (e.path().extension() == ".sav") files.push_back(e.path().string());
    return files;
  }

  std::string m_oldCwd;
  gvFileFactory* factory = nullptr;
  Profile* profile = nullptr;
  HX_FILE_REF gameFile = -1;
  TestGameContext* ctx = nullptr;
  StateMachine* ui = nullptr;
  uiHierarchy* hierarchy = nullptr;
  CtxRecorder recorder;
  std::vector<State::Function::Step*> steps;
  std::vector<WindowState*> windowStates;
};
}  // namespace ctxtest
