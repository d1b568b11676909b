// The game root: frame time into steps bounded by the two frame rates, the cap
// on one frame's time, pauses, the first initialisation, the current state's
// name, host-only commands and the named root "Game".
#include "GameTestSupport.h"

#include "engine/game/enNamedRoots.h"
#include "platform/state/StateMachine.h"

using namespace gametest;

namespace {

class GameRoot : public GameFixture {
protected:
  void SetUp() override {
    GameFixture::SetUp();
    game = makeGame();
    ASSERT_NE(game, nullptr);
    t = tick(game, "t");
  }
  enGame* game = nullptr;
  TickObject* t = nullptr;
};

TEST_F(GameRoot, FramesBecomeBoundedSteps) {
  struct Case {
    float minRate, maxRate;
    float frame;
    int frames;
    int steps;        // steps taken over all frames
    float lastStep;   // length of the last step
    float carried;    // time left for the next frame
  };
  static const Case kCases[] = {
      {60, 60, 1.0f / 30, 1, 2, 1.0f / 60, 0},         // two steps a 1/30 s frame
      {60, 60, 1.0f / 30, 3, 6, 1.0f / 60, 0},
      {60, 60, 1.0f / 120, 1, 0, -1, 1.0f / 120},     // too short: waits
      {60, 60, 1.0f / 120, 2, 1, 1.0f / 60, 0},
      {60, 0, 1.0f / 120, 1, 1, 1.0f / 120, 0},       // no lower bound
      {60, 0, 1.0f / 30, 1, 2, 1.0f / 60, 0},         // split by the longest step
      {0, 60, 0.1f, 1, 1, 0.1f, 0},                   // no upper bound: one step
      {0, 60, 10.0f, 1, 1, enGame::kMaxFrameTime, 0},  // a stall is cut to 0.25 s
      {60, 60, 10.0f, 1, 15, 1.0f / 60, 0},            // ... so it runs 15 steps, not 600
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.minRate << " " << c.maxRate << " " << c.frame << " x" << c.frames);
    // Drain what the previous case left: without bounds a frame takes it all.
    game->setMinFrameRate(0);
    game->setMaxFrameRate(0);
    ASSERT_TRUE(session->execute(0.0f));
    ASSERT_EQ(game->getAccumulator(), 0.0f);
    game->setMinFrameRate(c.minRate);
    game->setMaxFrameRate(c.maxRate);
    t->steps = 0;
    t->lastStep = -1;
    for (int i = 0; i < c.frames; ++i) ASSERT_TRUE(session->execute(c.frame));
    EXPECT_EQ(t->steps, c.steps);
    EXPECT_FLOAT_EQ(t->lastStep, c.lastStep);
    EXPECT_NEAR(game->getAccumulator(), c.carried, 1e-6f);
  }
}

TEST_F(GameRoot, PausesStepNothing) {
  game->setPaused(true);
  EXPECT_EQ(game->_getGameTimeScale(), 0.0f);
  ASSERT_TRUE(session->execute(1.0f / 30));
  EXPECT_EQ(t->steps, 0);
  EXPECT_EQ(game->getAccumulator(), 0.0f) << "the paused game still consumes its time";
  game->setPaused(false);
  game->setTimeScale(0.5f);
  ASSERT_TRUE(session->execute(1.0f / 30));
  EXPECT_EQ(t->steps, 2);
  EXPECT_FLOAT_EQ(t->lastStep, 0.5f / 60);

  // The session's own pause feeds no time at all.
  t->steps = 0;
  session->setPaused(true);
  ASSERT_TRUE(session->execute(1.0f / 30));
  EXPECT_EQ(t->steps, 0);
  EXPECT_EQ(game->getAccumulator(), 0.0f);
  session->setPaused(false);
  ASSERT_TRUE(session->execute(1.0f / 30));
  EXPECT_EQ(t->steps, 2);
}

TEST_F(GameRoot, AClientOrALaggingHostStepsOnlyAfterAnUpdate) {
  for (int mode = 0; mode < 2; ++mode) {
    SCOPED_TRACE(mode ? "lagging host" : "client");
    if (mode) session->setLagging(true);
    else session->setHost(false);
    t->steps = 0;
    ASSERT_TRUE(session->execute(1.0f / 30));
    EXPECT_EQ(t->steps, 0);
    session->markUpdateReceived();
    ASSERT_TRUE(session->execute(1.0f / 30));
    EXPECT_EQ(t->steps, 2);
    ASSERT_TRUE(session->execute(1.0f / 30));
    EXPECT_EQ(t->steps, 2) << "one update, one step";
    session->setHost(true);
    session->setLagging(false);
  }
}

TEST_F(GameRoot, AZeroFrameBeforeTheFirstInitialisationWaits) {
  enGame* fresh = new enGame;
  session->destroyGame();
  ASSERT_TRUE(session->_addChild(fresh, nullptr));
  ASSERT_EQ(session->getGame(), fresh);
  ASSERT_TRUE(session->execute(0.0f));
  EXPECT_FALSE(fresh->isInitialized());
  ASSERT_TRUE(session->execute(1.0f / 30));
  EXPECT_TRUE(fresh->isInitialized());
}

TEST_F(GameRoot, CurrentStateIgnoresLetterCase) {
  EXPECT_TRUE(game->_setCurrentState("Main.Play"));
  const char* stored = game->getCurrentState();
  EXPECT_TRUE(game->_setCurrentState("MAIN.PLAY"));
  EXPECT_EQ(game->getCurrentState(), stored) << "same name: nothing replaced";
  EXPECT_STREQ(game->getCurrentState(), "Main.Play");
  EXPECT_TRUE(game->_setCurrentState(""));
  EXPECT_STREQ(game->getCurrentState(), "");
}

TEST_F(GameRoot, CommandsOnlyOnTheHostWithAMachine) {
  EXPECT_FALSE(game->processCommand("Go", nullptr)) << "no state machine";
  EXPECT_FALSE(game->processCommand("", nullptr));
  session->setHost(false);
  EXPECT_FALSE(game->processCommand("Go", nullptr));
}

// A root that keeps named roots, standing in for the context.
class RootKeeper : public objTree {
public:
  RootKeeper() : roots(this) {}
  void addNamedRoot(const char* name, const objNode* root) override { roots.add(name, root); }
  void removeNamedRoot(const char* name, const objNode* root) override { roots.remove(name, root); }
  objNode* findNamedRoot(const char* name) const override { return roots.find(name); }
  enNamedRoots roots;
};

TEST_F(GameRoot, TheGameIsANamedRootAndListensToTheInterface) {
  RootKeeper* keeper = new RootKeeper;
  StateMachine* ui = new StateMachine;
  ASSERT_TRUE(keeper->_addChild(ui, nullptr));
  keeper->roots.add("Interface", ui);
  session->destroyGame();
  ASSERT_TRUE(keeper->_addChild(session, nullptr));
  enGame* g = makeGame();
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(keeper->findNamedRoot("Game"), g);
  EXPECT_EQ(session->findNamedRoot("game"), g);
  EXPECT_EQ(ui->_getStateListener(&enGame::s_typeInfo), g);
  session->destroyGame();
  EXPECT_EQ(keeper->findNamedRoot("Game"), nullptr);
  EXPECT_EQ(ui->_getStateListener(&enGame::s_typeInfo), nullptr);
  session = nullptr;  // goes with the keeper
  keeper->destroy();
}

}  // namespace
