// The engine session: game data and its identifier, player limits and data,
// the SetPaused function, games created from a data file (whose objects step
// twice per 1/30 s frame) and games continued from a saved game.
// Thread-checked: a case here starts a thread (see tw_test in cmake/Tarnwick.cmake).
#include "GameTestSupport.h"

#include <unistd.h>

#include <cctype>
#include <cstring>
#include <chrono>
#include <thread>

#include "engine/profile/GameProfileData.h"
#include "engine/state/GameStateMachine.h"
#include "platform/gv/gvFileFactory.h"
#include "platform/object/objVariable.h"
#include "platform/profile/ProfileTestEnv.h"
#include "platform/session/Player.h"
#include "platform/state/State.h"

using namespace gametest;

// A game root that the data files and saved games name; "count" counts the
// calls of a state's function.
class TestGame : public enGame {
  HX_CLASS(TestGame)
public:
  TestGame() {}
  int counted = 0;
  // Data files reach this as TestGame::count, through the name registered in HX_CLASS_IMPL below.
  // The tests compare differences of counted, so calls made during start-up do not matter.
  e_evResult count(const StateEvent*) {
    ++counted;
    return EV_RESULT_HANDLED;
  }
};
HX_CLASS_IMPL(TestGame, enGame) { REG_EVENT_FUNC("count", StateEvent, &TestGame::count); }

namespace {

// Counts platform refreshes and the values written to the platform.
class CountingPlatform : public Session::PlatformData {
public:
  int refreshes = 0;
  std::vector<std::string> written;
  // Only counts and reports success, so a test can tell one combined refresh from one refresh per
  // changed value.
  bool _refresh(const objSerial*) override {
    ++refreshes;
    return true;
  }
  void _writeSessionValue(const objSerial*, const ClassValue* v) override { written.push_back(v->getName()); }
};
class CountingSession : public TestSession {
public:
  PlatformData* _allocatePlatformData() override { return new CountingPlatform; }
  // The cast holds because _allocatePlatformData above makes a CountingPlatform for this session.
  CountingPlatform* platform() { return static_cast<CountingPlatform*>(getPlatformData()); }
};

// A host session without a user, a game or files, for the tests that need only the session and its
// data objects.
class SessionData : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(Namespace::initialize());
    session = new CountingSession;
    session->setHost(true);
    ASSERT_TRUE(session->initialize(nullptr));
  }
  void TearDown() override { session->destroy(); }
  CountingSession* session = nullptr;
};

TEST(GameDataId, IsAVersion4Identifier) {
  ASSERT_TRUE(Namespace::initialize());
  GameData* d = new GameData;
  // The first round checks the identifier made by the constructor, the second the one made by
  // regenUniqueGameId.
  for (int round = 0; round < 2; ++round) {
    // Copied into a string, because regenUniqueGameId writes over the buffer that getUniqueGameId
    // points to.
    const std::string id = d->getUniqueGameId();
    SCOPED_TRACE(id);
    // 32 hex digits in groups of 8, 4, 4, 4 and 12, plus 4 hyphens, make 36 characters. The
    // hyphens therefore fall at indexes 8, 13, 18 and 23.
    ASSERT_EQ(id.size(), 36u);
    for (size_t i = 0; i < id.size(); ++i) {
      if (i == 8 || i == 13 || i == 18 || i == 23) {
        EXPECT_EQ(id[i], '-');
      } else {
        EXPECT_TRUE(isxdigit((unsigned char)id[i]) && !isupper((unsigned char)id[i])) << i;
      }
    }
    // Index 14 opens the third group and holds the version digit. Index 19 opens the fourth group,
    // where the two top bits are fixed to 10, so only 8, 9, a or b can stand there.
    EXPECT_EQ(id[14], '4');
    EXPECT_NE(std::string("89ab").find(id[19]), std::string::npos);
    const char* before = d->getUniqueGameId();
    d->regenUniqueGameId();
    // Compares the two addresses, not the text: a pointer a caller already holds stays usable and
    // shows the new identifier.
    EXPECT_EQ(d->getUniqueGameId(), before) << "replaced in place";
  }
  EXPECT_EQ(d->m_devMode, 0) << "constructed with 0";
  const ClassValue* devMode = GameData::s_typeInfo.getValue("DevMode");
  ASSERT_NE(devMode, nullptr);
  EXPECT_EQ(devMode->getDefaultData().i32, -1) << "while the registered default is -1";
  d->destroy();
}

TEST_F(SessionData, LimitsComeFromTheGameData) {
  struct Case { bool withData; int maxPlayers, maxPrivate, minPlayers; bool joinInProgress; };
  // The first row holds the session's own answers while it has no game data, the second those of
  // freshly made game data. The order matters, because the data made for the second row stays for
  // the rest of the test.
  static const Case kCases[] = {{false, 4, 2, 1, false}, {true, 1, 1, 1, false}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.withData);
    if (c.withData) {
      ASSERT_TRUE(session->createGameData(&GameData::s_typeInfo));
    }
    EXPECT_EQ(session->getMaxPlayers(), c.maxPlayers);
    EXPECT_EQ(session->getMaxPrivatePlayers(), c.maxPrivate);
    EXPECT_EQ(session->getMinPlayers(), c.minPlayers);
    EXPECT_EQ(session->allowJoinInProgress(), c.joinInProgress);
    EXPECT_FALSE(session->isContinuing());
  }
  GameData* d = session->_getGameData();
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->getObjectId(), 1) << "the game data is entered in the object table";
  EXPECT_EQ(session->findNamedRoot("GameData"), nullptr) << "no context above keeps roots";
  // Setting a limit through the value table asks for a platform refresh.
  Value v;
  v.type = ValueType(VAL_INT32, 1);
  v.data.data.i32 = 3;
  // The same value 3 goes to both limits. Three public places and the one private place seen in
  // the second row give the 4 expected from getMaxPlayers.
  ASSERT_TRUE(session->setGameValueData("MaxPublicPlayers", &v));
  ASSERT_TRUE(session->setGameValueData("MinPlayers", &v));
  EXPECT_EQ(session->getMaxPlayers(), 4);
  EXPECT_EQ(session->getMinPlayers(), 3);
  // Setting a value only leaves the refresh pending; execute carries it out, which is how two
  // changes end in one refresh.
  EXPECT_EQ(session->platform()->refreshes, 0);
  ASSERT_TRUE(session->execute(0.1f));
  EXPECT_EQ(session->platform()->refreshes, 1) << "one refresh for both changes";
}

TEST_F(SessionData, ValuesReadIntoSessionDataReachThePlatformByOwner) {
  ASSERT_TRUE(session->createGameData(&GameData::s_typeInfo));
  GameData* d = session->_getGameData();
  const ClassValue* ping = PlayerData::s_typeInfo.getValue("Ping");
  // Session-level data forwards; a remote player's data does not.
  session->platform()->written.clear();
  // Called directly, as if the value had just been read from a stream, so no network or file is
  // needed.
  d->onValueRead(GameData::s_typeInfo.getValue("MinPlayers"));
  EXPECT_EQ(joined(session->platform()->written), "MinPlayers");
  PlayerRemote* remote = new PlayerRemote;
  // The id 4 ties the three parts together: the remote player, the owner argument of
  // CreateGameObject and the lookup by _getPlayerData.
  remote->setId(4);
  ASSERT_TRUE(session->_addChild(remote, nullptr));
  GameObject* data = session->CreateGameObject(&PlayerData::s_typeInfo, nullptr, nullptr, 4, 0);
  ASSERT_TRUE(d->addChild(data, nullptr));
  EXPECT_EQ(session->_getPlayerData(4), data);
  EXPECT_EQ(data->getOwner(), remote);
  // Cleared again so that anything written while the player and its data were attached cannot hide
  // or fake a result.
  session->platform()->written.clear();
  data->onValueRead(ping);
  EXPECT_TRUE(session->platform()->written.empty());
  // A detached session data forwards nothing either.
  PlayerData loose;
  // This object has no parent, so it has no way up to a session. The call must cope with that and
  // not follow a null pointer.
  loose.onValueRead(ping);
  EXPECT_TRUE(session->platform()->written.empty());
}

// Supplies what SetPaused needs piece by piece: the step, then the variable, then the right type.
// Each incomplete form must answer EV_RESULT_NONE and leave the pause as it was; only the complete
// one is handled.
TEST_F(SessionData, SetPausedTakesOneBool) {
  State::Function::Step* step = new State::Function::Step;
  StateEvent ev;
  EXPECT_EQ(session->SetPaused(&ev), EV_RESULT_NONE) << "no step";
  ev.step = step;
  EXPECT_EQ(session->SetPaused(&ev), EV_RESULT_NONE) << "no variable";
  objVariable* paused = new objVariable;
  paused->_setName("Paused");
  paused->value().type = ValueType(VAL_INT32, 1);
  ASSERT_TRUE(step->_addChild(paused, nullptr));
  EXPECT_EQ(session->SetPaused(&ev), EV_RESULT_NONE) << "not a BOOL";
  EXPECT_FALSE(session->isPaused());
  paused->value().type = ValueType(VAL_BOOL, 1);
  paused->value().data.data.b = true;
  EXPECT_EQ(session->SetPaused(&ev), EV_RESULT_HANDLED);
  EXPECT_TRUE(session->isPaused());
  // The step owns the variable added to it, so this frees both.
  step->destroy();
}

// ---------------------------------------------------------------------------
// Games from data files and saved games: the file layer, a profile and a user.

const char* const kGameFile =
    "TestGame City\n"
    "{\n"
    "  StateMachineFile = ~game_sm.gvf;\n"
    "  Paused = true;\n"
    "  TickObject a { }\n"
    "  TickObject b { TickObject b1 { } }\n"
    "}\n";
// The smallest machine that can run: one state, which is also the initial one. The game file names
// it through StateMachineFile, so tests that load that game write both files first.
const char* const kMachineFile =
    "GameStateMachine Flow\n"
    "{\n"
    "  InitialState = \"Play\";\n"
    "  GameState Play { }\n"
    "}\n";
// 36 characters and the terminating zero. The text has the shape that the GameDataId test checks,
// with the 4 at index 14 and the 8 at index 19.
const char kSaveId[37] = "0123abcd-0000-4000-8000-00000000abcd";

// Hears the outcome of a continued game.
class Outcome : public Object {
public:
  // Outcomes in order of arrival. pump stops at the first entry, and the tests compare the whole
  // list, so an extra event shows up as well.
  std::vector<std::string> seen;
  e_evResult ok(const Event_CreateGameSuccess*) {
    seen.push_back("CreateGameSuccess");
    return EV_RESULT_NONE;
  }
  e_evResult failed(const Event_CreateGameFailure*) {
    seen.push_back("CreateGameFailure");
    return EV_RESULT_NONE;
  }
};

// Builds a host session inside the application tree of the profile tests. Game files are loaded
// from the temporary home directory, and saved games pass through the real profile code, whose
// answers arrive only while the profile list is updated.
class GameFiles : public proftest::ProfileTest {
protected:
  void SetUp() override {
    ProfileTest::SetUp();
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof(cwd)), nullptr);
    m_oldCwd = cwd;
    // Tests register bare names such as "game.gvf". These resolve against the working directory,
    // so it has to be the directory that write() fills.
    ASSERT_EQ(chdir(m_home.c_str()), 0);
    factory = new gvFileFactory;
    // The application is taken to be the topmost node above the given one, here the root of the
    // test's own tree.
    Profile_iPhone::setFindApplication([](const objNode* n) {
      while (n->getParent()) n = n->getParent();
      return const_cast<objNode*>(n);
    });
    // Set before the default profile is chosen. The first-play test casts the profile's data to
    // GameProfileData and depends on this allocator.
    Profile_iPhone::setAllocProfileData([](objNode*) -> Profile::Data* { return new GameProfileData; });
    ASSERT_STREQ(m_list->setDefaultProfile(), "Player");
    session = new TestSession;
    session->setHost(true);
    // From here the session belongs to the tree below m_app, so this fixture has no destroy call
    // for it.
    ASSERT_TRUE(m_app->_addChild(session, nullptr));
    ASSERT_TRUE(session->initialize(m_user));
    // The method's parameter type selects the event that is heard. outcome is a member of the
    // fixture and so outlives TearDown, where the session goes away.
    session->addListener<&Outcome::ok>(&outcome);
    session->addListener<&Outcome::failed>(&outcome);
  }
  // The base goes first, while the file factory and the home directory are still in place for
  // whatever the tree does as it closes. Only then is the factory deleted and the old working
  // directory restored.
  void TearDown() override {
    ProfileTest::TearDown();
    delete factory;
    ASSERT_EQ(chdir(m_oldCwd.c_str()), 0);
  }
  void write(const char* name, const char* text) { proftest::writeAll(m_home + "/" + name, text); }
  // Runs the profile list until the session has an outcome (5 s at most).
  void pump() {
    // Each turn delivers finished work and then sleeps 5 ms to let the worker thread get on; 1000
    // turns give the 5 s. Running out of turns is not reported here: the list stays empty and the
    // caller's comparison fails.
    for (int i = 0; i < 1000 && outcome.seen.empty(); ++i) {
      ASSERT_TRUE(m_list->update(0.01f));
      if (outcome.seen.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  // Saves `game` as the profile's saved game and selects it for reading.
  void save(objNode* game) {
    Profile* p = m_user->getProfile();
    objTree* header = new objTree;
    ASSERT_TRUE(p->savegameWrite(0, header, game, kSaveId));
    // Header and game may go as soon as savegameWrite returns, although the write is still under
    // way: by then it no longer needs the two trees.
    header->destroy();
    game->destroy();
    proftest::Probe probe;
    probe.listen(p);
    // The write reports its end through the profile list, so the list has to be updated until the
    // probe has heard something.
    for (int i = 0; i < 1000 && probe.seen.empty(); ++i) {
      ASSERT_TRUE(m_list->update(0.01f));
      if (probe.seen.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_EQ(probe.joined(), "SaveOk");
    objNode* selected = nullptr;
    ASSERT_TRUE(p->savegameExists(0, kSaveId, &selected));
    // The node handed back through selected belongs to the caller.
    if (selected) selected->destroy();
  }
  // Answers -1 when the path leads to no TickObject, which keeps a missing object apart from one
  // that has taken 0 steps. A game must exist, since its pointer is used unchecked.
  int steps(const char* path) {
    TickObject* t = session->getGame()->find<TickObject>(path);
    return t ? t->steps : -1;
  }

  std::string m_oldCwd;
  gvFileFactory* factory = nullptr;
  TestSession* session = nullptr;
  Outcome outcome;
};

TEST_F(GameFiles, AGameFromItsDataFileStepsTwiceA30thOfASecond) {
  write("game.gvf", kGameFile);
  write("game_sm.gvf", kMachineFile);
  ASSERT_TRUE(session->createGame(File::registerFilename("game.gvf", true)));
  enGame* game = session->getGame();
  ASSERT_NE(game, nullptr);
  // The class comes from the first word of the file, so the root is a TestGame and not a plain
  // enGame.
  EXPECT_EQ(game->getClass(), &TestGame::s_typeInfo);
  EXPECT_TRUE(game->isInitialized());
  ASSERT_NE(game->getStateMachine(), nullptr);
  EXPECT_TRUE(game->isPaused()) << "a new game keeps the file's pause";
  game->setPaused(false);
  EXPECT_EQ(game->getObjectId(), 1);
  // Ids follow the order of the file, parents before children: City 1, a 2, b 3, b1 4.
  EXPECT_EQ(session->getObject(4), game->find<TickObject>("b.b1"));
  session->setState(Session::STATE_IN_GAME);
  for (int frame = 1; frame <= 3; ++frame) {
    ASSERT_TRUE(session->execute(1.0f / 30.0f));
    // A frame of 1/30 s splits into two steps of 1/60 s, so the count is 2, 4 and 6 after the
    // three frames. The nested b1 must step exactly as often as its parent.
    EXPECT_EQ(steps("a"), 2 * frame);
    EXPECT_EQ(steps("b"), 2 * frame);
    EXPECT_EQ(steps("b.b1"), 2 * frame);
  }
  EXPECT_STREQ(game->getCurrentState(), "Play") << "the host stores the game state's name";
}

TEST_F(GameFiles, TheHostCommandsTheMachineAndAClientFollowsTheState) {
  write("game.gvf", kGameFile);
  // Go is a command of Menu only. Its single step calls navigate, which takes the target from the
  // variable named state.
  write("game_sm.gvf",
        "GameStateMachine Flow\n"
        "{\n"
        "  InitialState = \"Menu\";\n"
        "  GameState Menu { State::Command Go { State::Function::Step { Function = StateMachine::navigate; "
        "objVariable state { Value = \"Play\"; } } } }\n"
        "  GameState Play { }\n"
        "}\n");
  ASSERT_TRUE(session->createGame(File::registerFilename("game.gvf", true)));
  enGame* game = session->getGame();
  ASSERT_NE(game, nullptr);
  ASSERT_NE(game->getStateMachine(), nullptr);
  session->setState(Session::STATE_IN_GAME);
  ASSERT_TRUE(session->execute(1.0f / 30.0f));
  EXPECT_STREQ(game->getCurrentState(), "Menu");
  // Accepting the command is not yet the change seen in the game: the stored state name is checked
  // only after the next frame.
  EXPECT_TRUE(game->processCommand("Go", m_user));
  ASSERT_TRUE(session->execute(1.0f / 30.0f));
  EXPECT_STREQ(game->getCurrentState(), "Play");
  // A client sends no commands and follows the state the host names; its
  // machine still runs once a frame while no update from the host arrives.
  session->setHost(false);
  // The machine keeps a host flag of its own, which the session's flag does not change.
  game->getStateMachine()->setHost(false);
  EXPECT_FALSE(game->processCommand("Go", m_user));
  // Plays the part of the value a host would send. The upper-case spelling must still lead the
  // machine to the state Menu.
  EXPECT_TRUE(game->_setCurrentState("MENU"));
  ASSERT_TRUE(session->execute(1.0f / 30.0f));
  // Checked first, because the next line reads the name through this pointer.
  ASSERT_NE(game->getStateMachine()->getCurrentState(), nullptr);
  EXPECT_STREQ(game->getStateMachine()->getCurrentState()->getName(), "Menu");
  session->destroyGame();
  EXPECT_EQ(session->getGame(), game) << "a client's game goes only when the host says so";
}

TEST_F(GameFiles, FirstPlayBranchesAndAPausedMachineRunsOncePerFrame) {
  GameProfileData* data = static_cast<GameProfileData*>(m_user->getProfile()->getData());
  ASSERT_NE(data, nullptr);
  // Must be set before the game starts, as the Init function of Menu reads it.
  data->setFirstPlay(true);
  write("game.gvf", kGameFile);
  // GameTestForFirstPlay sends the command named by one of its two variables. Menu knows First but
  // not Again, so the wrong branch would leave the game in Menu and the check for Play would fail.
  write("game_sm.gvf",
        "GameStateMachine Flow\n"
        "{\n"
        "  InitialState = \"Menu\";\n"
        "  GameState Menu\n"
        "  {\n"
        "    State::Function Init { State::Function::Step { Function = enGame::GameTestForFirstPlay;\n"
        "      objVariable Command_FirstPlay { Value = \"First\"; }\n"
        "      objVariable Command_NotFirstPlay { Value = \"Again\"; } } }\n"
        "    State::Command First { State::Function::Step { Function = StateMachine::navigate; "
        "objVariable state { Value = \"Play\"; } } }\n"
        "  }\n"
        "  GameState Play { State::Function Update { State::Function::Step { Function = TestGame::count; } } }\n"
        "}\n");
  ASSERT_TRUE(session->createGame(File::registerFilename("game.gvf", true)));
  // The cast relies on the game file naming TestGame as its root class.
  TestGame* game = static_cast<TestGame*>(session->getGame());
  ASSERT_NE(game, nullptr);
  session->setState(Session::STATE_IN_GAME);
  // Entering Menu, running its command and storing the new name may take more than one frame, so
  // up to three are allowed and the loop ends as soon as Play is reached.
  for (int i = 0; i < 3 && strcmp(game->getCurrentState(), "Play") != 0; ++i)
    ASSERT_TRUE(session->execute(1.0f / 30.0f));
  ASSERT_STREQ(game->getCurrentState(), "Play") << "the first play goes on to Play";
  ASSERT_TRUE(game->isPaused()) << "the file's pause";
  // Paused: the machine runs once a frame and no object steps.
  int before = game->counted;
  ASSERT_TRUE(session->execute(1.0f / 30.0f));
  EXPECT_EQ(game->counted - before, 1);
  // Counts from the start of the game, so the frames spent on reaching Play moved no object
  // either. That is why the running frame below can expect exactly 2.
  EXPECT_EQ(steps("a"), 0);
  // Running: the machine runs with every step.
  game->setPaused(false);
  before = game->counted;
  ASSERT_TRUE(session->execute(1.0f / 30.0f));
  // Two steps of 1/60 s in the 1/30 s frame give two calls, against one for the paused frame.
  EXPECT_EQ(game->counted - before, 2);
  EXPECT_EQ(steps("a"), 2);
}

TEST_F(GameFiles, JoiningPlayersGetTheirData) {
  // Comes before the join, because a player's data is attached below the game data.
  ASSERT_TRUE(session->createGameData(&GameData::s_typeInfo));
  ASSERT_TRUE(session->create());
  ASSERT_TRUE(session->join(m_user));
  PlayerLocal* p = session->findChild<PlayerLocal>();
  ASSERT_NE(p, nullptr);
  PlayerData* data = session->_getPlayerData(p->getId());
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(data->getParent(), session->_getGameData());
  EXPECT_EQ(data->m_ping, 0) << "a local player's ping starts at 0";
  EXPECT_NE(data->getObjectId(), 0);
  // Asking again returns the existing object instead of adding a second one.
  EXPECT_EQ(session->createPlayerData(p), data) << "one data object per player";
  // A value nobody confirms: the next frame must overwrite it with what the device reports, which
  // is false here.
  data->m_isTalking = true;
  ASSERT_TRUE(session->execute(0.03f));
  EXPECT_FALSE(data->m_isTalking) << "the session writes the device's answers each frame";
  ASSERT_TRUE(session->leave(m_user));
  EXPECT_EQ(session->_getPlayerData(0), nullptr) << "the host drops a leaving player's data";
}

TEST_F(GameFiles, AchievementsGoToTheLocalPlayerNamed) {
  write("game.gvf", kGameFile);
  write("game_sm.gvf", kMachineFile);
  ASSERT_TRUE(session->createGameData(&GameData::s_typeInfo));
  ASSERT_TRUE(session->create());
  ASSERT_TRUE(session->join(m_user));
  ASSERT_NE(session->findChild<PlayerLocal>(), nullptr);
  ASSERT_TRUE(session->createGame(File::registerFilename("game.gvf", true)));
  enGame* game = session->getGame();
  ASSERT_NE(game, nullptr);
  const signed char id = session->findChild<PlayerLocal>()->getId();
  Profile* profile = m_user->getProfile();
  struct Case { signed char player; int achievement; bool awarded; };
  // The wrong player comes first on purpose of the check: once the profile has achievement 3 it
  // would also show in the row that expects none. The cast is needed because id + 1 is an int,
  // which braces do not narrow.
  const Case kCases[] = {{static_cast<signed char>(id + 1), 3, false}, {id, 3, true}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(int(c.player));
    geAwardAchievement award;
    award.m_playerId = c.player;
    award.m_achievement = c.achievement;
    // Both rows answer HANDLED, so the result does not tell whether anything was awarded; only the
    // profile does.
    EXPECT_EQ(game->_dispatchGameEvent(&award), EV_RESULT_HANDLED);
    EXPECT_EQ(award.source, game);
    EXPECT_EQ(profile->hasAchievement(c.achievement), c.awarded);
  }
}

TEST_F(GameFiles, AMissingOrForeignGameFileFails) {
  // This file loads without trouble, but its root is no game. The absent file fails earlier, at
  // loading, and both must leave the session without a game.
  write("tree.gvf", "objTree T { }\n");
  proftest::LogCapture logs;
  EXPECT_FALSE(session->createGame(File::registerFilename("tree.gvf", true)));
  EXPECT_FALSE(session->createGame(File::registerFilename("absent.gvf", true)));
  EXPECT_TRUE(logs.contains("Failed to create game from file: absent.gvf")) << logs.text();
  EXPECT_EQ(session->getGame(), nullptr);
}

TEST_F(GameFiles, AContinuedGameIsRestoredAndUnpaused) {
  TestGame* original = new TestGame;
  // Paused before saving, so that the unpaused state after the restore is a visible change and not
  // just the default.
  original->setPaused(true);
  TickObject* a = new TickObject;
  // The names are saved with the objects and are the only way to find the restored copies, by "a"
  // and "a.b".
  a->_setName("a");
  ASSERT_TRUE(original->_addChild(a, nullptr));
  TickObject* b = new TickObject;
  b->_setName("b");
  ASSERT_TRUE(a->_addChild(b, nullptr));
  save(original);

  // True means only that the read has begun; the game is there once pump has seen the success
  // event.
  ASSERT_TRUE(session->continueGame(m_user));
  pump();
  EXPECT_EQ(joined(outcome.seen), "CreateGameSuccess");
  enGame* game = session->getGame();
  ASSERT_NE(game, nullptr);
  EXPECT_EQ(game->getClass(), &TestGame::s_typeInfo);
  EXPECT_FALSE(game->isPaused()) << "a restored game on the host is unpaused";
  TickObject* ra = game->find<TickObject>("a");
  TickObject* rb = game->find<TickObject>("a.b");
  ASSERT_NE(ra, nullptr);
  ASSERT_NE(rb, nullptr);
  // Exactly one restore call for the child and for the grandchild, so the walk over the tree
  // neither skips a level nor visits one twice.
  EXPECT_EQ(ra->restores, 1);
  EXPECT_EQ(rb->restores, 1);
  EXPECT_TRUE(rb->isInitialized());
  // The restored tree is entered in the object table, and each id must lead back to its own
  // object.
  EXPECT_EQ(session->getObject(rb->getObjectId()), rb);
}

TEST_F(GameFiles, ASavedGameThatIsNoGameFailsWithoutLeaking) {
  objTree* notAGame = new objTree;
  // Saving does not ask for a game, so the write succeeds and the fault appears only when the save
  // is read back.
  save(notAGame);
  proftest::LogCapture logs;
  // The call itself still succeeds, because the type of the saved root is unknown until the read
  // is done.
  ASSERT_TRUE(session->continueGame(m_user));
  pump();
  EXPECT_EQ(joined(outcome.seen), "CreateGameFailure");
  EXPECT_EQ(session->getGame(), nullptr);
  EXPECT_TRUE(logs.contains("not a game")) << logs.text();
}

TEST_F(GameFiles, ContinuingWithoutASaveFails) {
  proftest::LogCapture logs;
  // Without a user there is nothing to read from, so this fails at once and logs it.
  EXPECT_FALSE(session->continueGame(nullptr));
  EXPECT_TRUE(logs.contains("Failed to continue game."));
  // This call may fail at once or only while pump runs, and the test accepts either. Over both
  // calls exactly one failure event must have arrived.
  if (session->continueGame(m_user)) pump();  // the read fails on its thread
  EXPECT_EQ(joined(outcome.seen), "CreateGameFailure");
  EXPECT_EQ(session->getGame(), nullptr);
}

}  // namespace
