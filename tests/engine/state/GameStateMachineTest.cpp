// The game state machine leading a user-interface machine: the game waits in
// its synchronising phase until the interface has reached the state of the
// same name; intermediate interface states do not count.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/reflect/Value.h"
#include "engine/EngineTestText.h"
#include "engine/state/GameState.h"
#include "engine/state/GameStateMachine.h"
#include "engine/state/HighscoreTable.h"
#include "platform/gv/gvFile.h"
#include "platform/net/NetTransport.h"

namespace {
// An interface state that can hold the machine back (ready() false).
class SlowState : public State {
  HX_CLASS(SlowState)
public:
  // True lets the interface through at once, as the fixture needs. A test sets it to false to stop
  // the interface in "Main", one level above "Play".
  bool isReadyNow = true;
  bool ready() override { return isReadyNow; }
};
}  // namespace

HX_CLASS_IMPL(SlowState, State) {}

namespace {
// An owned text, as text members hold them.
using enginetest::dup;

// A failed _addChild is only recorded by EXPECT_TRUE, so the node is returned either way. Callers
// keep the pointer just to build below it or to change it later; TearDown destroys the two roots.
template <class T>
T* add(objNode* parent, const char* name) {
  T* s = new T;
  s->_setName(name);
  EXPECT_TRUE(parent->_addChild(s, nullptr));
  return s;
}

// Both trees use the same names, Boot, Main, Main.Play and Main.Pause, because the name is what
// pairs a game state with an interface state. Renaming a state in one tree alone would leave the
// game waiting.
class GameSM : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(Namespace::initialize());
    game = new GameStateMachine;
    game->_setName("Game");
    add<GameState>(game, "Boot");
    GameState* play = add<GameState>(game, "Main");
    add<GameState>(play, "Play");
    add<GameState>(play, "Pause");
    ui = new StateMachine;
    ui->_setName("UI");
    add<State>(ui, "Boot");
    State* main = add<State>(ui, "Main");
    uiPlay = add<SlowState>(main, "Play");
    add<State>(main, "Pause");
    game->m_initialState = dup("Boot");
    ui->m_initialState = dup("Boot");
    // The interface is brought to "Boot" before the game starts. The game's own "Boot" then finds
    // it already there, and the single game update below is enough to reach PHASE_RUN, where each
    // test begins.
    ASSERT_TRUE(ui->initialize());
    ASSERT_TRUE(ui->update());
    game->addVisualStateMachine(ui);
    game->addVisualStateMachine(ui);  // once
    ASSERT_TRUE(game->initialize());
    ASSERT_TRUE(game->update());
  }
  void TearDown() override {
    game->destroy();
    // Null when a test has destroyed the interface itself; such a test must clear the pointer or
    // the machine would be destroyed twice here.
    if (ui) ui->destroy();
  }
  // Gives the last part of the path only, "Play" for Main.Play, and "-" when no state is current.
  std::string uiState() { return ui->getCurrentState() ? ui->getCurrentState()->getName() : "-"; }
  std::string gameState() { return game->getCurrentState() ? game->getCurrentState()->getName() : "-"; }

  GameStateMachine* game = nullptr;
  StateMachine* ui = nullptr;
  SlowState* uiPlay = nullptr;
};

TEST_F(GameSM, AlreadyMatchingInterfaceIsInStep) {
  EXPECT_EQ(game->getVisualStateMachineCount(), 1);
  EXPECT_EQ(gameState(), "Boot");
  EXPECT_TRUE(game->areVisualMachinesInStep());
  EXPECT_EQ(game->getCurrentState()->getPhase(), State::PHASE_RUN);
}

TEST_F(GameSM, GameWaitsForTheInterfaceToArrive) {
  ASSERT_TRUE(game->navigate("Main.Play", 0, nullptr));
  // Does not matter for the first step, which goes only to "Main"; it stops the interface later,
  // when the game sends it on to "Play".
  uiPlay->isReadyNow = false;
  ASSERT_TRUE(game->update());
  // Main synchronised: the interface was sent to "Main" and the game waits.
  EXPECT_EQ(gameState(), "Main");
  EXPECT_EQ(game->getCurrentState()->getPhase(), State::PHASE_SYNC);
  EXPECT_FALSE(game->isReady());
  // Updating the game alone cannot end the wait, since the interface has not yet been updated to
  // act on its request.
  game->update();
  EXPECT_EQ(gameState(), "Main");
  ui->update();
  EXPECT_EQ(uiState(), "Main");
  // isReady turns true before the game is updated again: it follows the interface as it stands
  // now, while the move to the next state still takes a game update.
  EXPECT_TRUE(game->isReady());
  game->update();  // Main runs, enters Play, which sends the interface on
  EXPECT_EQ(gameState(), "Play");
  EXPECT_FALSE(game->areVisualMachinesInStep());
  ui->update();  // the interface's Play is not ready yet
  EXPECT_EQ(uiState(), "Main");
  EXPECT_FALSE(game->isReady());
  uiPlay->isReadyNow = true;
  ui->update();
  EXPECT_EQ(uiState(), "Play");
  EXPECT_TRUE(game->isReady());
  game->update();
  EXPECT_EQ(game->getCurrentState()->getPhase(), State::PHASE_RUN);
}

TEST_F(GameSM, IntermediateInterfaceStatesDoNotCount) {
  uiPlay->isReadyNow = false;
  // Forced straight into Main.Play: the interface must pass through Main.
  ASSERT_TRUE(game->forceState("Main.Play"));
  // forceState puts the game in Play without waiting in Main, so the interface gets one request
  // for the whole path and, with Play held back, needs two updates: first Main, then Play.
  EXPECT_FALSE(game->areVisualMachinesInStep());
  ui->update();
  EXPECT_EQ(uiState(), "Main");  // intermediate: not in step
  EXPECT_FALSE(game->areVisualMachinesInStep());
  uiPlay->isReadyNow = true;
  ui->update();
  EXPECT_EQ(uiState(), "Play");
  EXPECT_TRUE(game->areVisualMachinesInStep());
}

TEST_F(GameSM, InstantSynchronisationOnlyOnce) {
  game->setInstantSync(true);
  ASSERT_TRUE(game->navigate("Main", 0, nullptr));
  game->update();
  // The request has to be read before ui->update() carries it out. The flag set on the game is
  // found on this queued node, and sending it has already cleared the game's own.
  const StateNavNode* n = ui->getBaseLayer()->getFirstNavNode();
  ASSERT_NE(n, nullptr);
  EXPECT_NE(n->flags & StateNavNode::FLAG_INSTANT, 0);
  EXPECT_FALSE(game->getInstantSync());
  // Both machines finish the move to "Main" first, so that the node read next belongs to
  // "Main.Pause".
  ui->update();
  game->update();
  ASSERT_TRUE(game->navigate("Main.Pause", 0, nullptr));
  game->update();
  n = ui->getBaseLayer()->getFirstNavNode();
  ASSERT_NE(n, nullptr);
  EXPECT_EQ(n->flags & StateNavNode::FLAG_INSTANT, 0);
}

TEST_F(GameSM, ClientNavigatesOnlyThroughSyncState) {
  game->setHost(false);
  // On a client these three report success yet queue nothing, as the empty navigation list shows,
  // whereas the two layer calls below report failure. Only syncState moves the machine.
  EXPECT_TRUE(game->navigate("Main", 0, nullptr));
  EXPECT_TRUE(game->pushState("Main", nullptr));
  EXPECT_TRUE(game->popState());
  EXPECT_EQ(game->getCurrentLayer()->getFirstNavNode(), nullptr);
  EXPECT_FALSE(game->pushStateLayer("Main", nullptr));
  EXPECT_FALSE(game->queueStateLayer("Main", nullptr));
  game->terminateObject();
  EXPECT_EQ(game->getLayerCount(), 1);
  ASSERT_TRUE(game->syncState("Main", nullptr));
  game->update();
  EXPECT_EQ(gameState(), "Main");
}

TEST_F(GameSM, DestroyedInterfaceNoLongerHoldsTheGameBack) {
  ASSERT_TRUE(game->navigate("Main", 0, nullptr));
  game->update();
  EXPECT_FALSE(game->isReady());
  ui->destroy();
  // Keeps TearDown from destroying the interface a second time.
  ui = nullptr;
  game->update();
  EXPECT_EQ(game->getVisualStateMachineCount(), 0);
  EXPECT_TRUE(game->isReady());
}

TEST_F(GameSM, UnnamedGameStateSynchronisesAsItsParent) {
  GameState* unnamed = new GameState;
  ASSERT_TRUE(game->findState("Main")->_addChild(unnamed, nullptr));
  ASSERT_TRUE(game->navigate("Main", 0, nullptr));
  // Game, interface, game: the request goes out, the interface arrives, and the game passes its
  // wait. "Main" is then the last synced state, against which the unnamed child is measured.
  game->update();
  ui->update();
  game->update();
  ASSERT_EQ(game->getLastSyncedState(), game->findState("Main"));
  EXPECT_TRUE(unnamed->_sync());
  EXPECT_EQ(game->getLastSyncedState(), game->findState("Main"));  // not moved
  StateMachine plain;
  GameState orphan;
  EXPECT_FALSE(orphan._sync());  // not on a game state machine
}

TEST_F(GameSM, HostWaitsForEveryClientToReportItsState) {
  net::Connection* client = new net::Connection;
  game->addRemoteStateMachine(client);
  game->addRemoteStateMachine(client);  // once
  EXPECT_EQ(game->getRemoteStateMachineCount(), 1);
  // A client that has reported nothing yet counts as not arrived, so adding one makes the host
  // wait at once.
  EXPECT_FALSE(game->isReady());
  game->setRemoteState(client, "boot");  // names without case
  EXPECT_TRUE(game->isReady());
  // A new report replaces the earlier one, so a client that had matched can hold the host back
  // again.
  game->setRemoteState(client, "Nope");
  EXPECT_FALSE(game->isReady());
  game->setHost(false);  // a client does not wait for others
  EXPECT_TRUE(game->isReady());
  // Host again before the connection goes: a client is ready whatever the others report, so the
  // last check would otherwise pass without the removal.
  game->setHost(true);
  client->destroy();
  game->update();
  EXPECT_EQ(game->getRemoteStateMachineCount(), 0);
  EXPECT_TRUE(game->isReady());
}

TEST(HighscoreTable, LoadsEntriesWithRankNameAndScore) {
  ASSERT_TRUE(Namespace::initialize());
  ASSERT_TRUE(gvFile::Initialize());
  // 5000000000 is above 4294967295, the largest unsigned 32-bit value, so the score survives only
  // if it is read and stored in 64 bits. The second entry leaves out Name to show what an unset
  // text becomes.
  std::string text =
      "HighscoreTable Scores\n{\n"
      "  HighscoreTable::Entry { Rank = 1; Name = \"Ada\"; Score = 5000000000i64; }\n"
      "  HighscoreTable::Entry { Rank = 2; Score = 7; }\n"
      "}\n";
  LinkedList<objSerial*, 0> list;
  // The size includes the terminating zero, which std::string guarantees after its last character.
  ASSERT_TRUE(objSerial::load(&list, reinterpret_cast<unsigned char*>(text.data()), text.size() + 1));
  ASSERT_EQ(list.getCount(), 1u);
  HighscoreTable* t = hxCast<HighscoreTable>(static_cast<Object*>(list.getHead()->value()));
  ASSERT_NE(t, nullptr);
  HighscoreTable::Entry* first = t->findChild<HighscoreTable::Entry>();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->m_rank, 1);
  EXPECT_STREQ(first->m_name, "Ada");
  EXPECT_EQ(first->m_score, 5000000000LL);
  // Passing the first entry continues the search after it.
  HighscoreTable::Entry* second = t->findChild<HighscoreTable::Entry>(first);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->m_rank, 2);
  EXPECT_EQ(second->m_name, nullptr);
  EXPECT_EQ(second->m_score, 7);
  t->destroy();
}
}  // namespace
