// The game context: pause counting, window commands, and outcomes passed on
// to the user-interface machine (session codes, profile errors, the error text).
#include "GameContextFixture.h"

using namespace ctxtest;

namespace {
// ---------------------------------------------------------------------------
// Pausing.

TEST_F(GameCtx, PausesNestAndOnlyTheLastUnpauseClearsPaused) {
  // The count and the game's flag are followed side by side: two pauses give 2, the first unpause
  // gives 1 with the game still paused, and the second gives 0 and clears the flag.
  enSession* s = startGame();
  enGame* game = s->getGame();
  Event plain;
  ctx->Game_Pause(&plain);
  ctx->Game_Pause(&plain);
  EXPECT_EQ(ctx->getPauseCount(), 2);
  EXPECT_TRUE(game->isPaused());
  ctx->Game_Unpause(&plain);
  EXPECT_EQ(ctx->getPauseCount(), 1);
  EXPECT_TRUE(game->isPaused());
  ctx->Game_Unpause(&plain);
  EXPECT_EQ(ctx->getPauseCount(), 0);
  EXPECT_FALSE(game->isPaused());

  // An unpause with none in force stays at 0 and still clears "Paused".
  game->setPaused(true);
  ctx->Game_Unpause(&plain);
  EXPECT_EQ(ctx->getPauseCount(), 0);
  EXPECT_FALSE(game->isPaused());
}

// Force chooses between one step and a full reset. With three pauses in force, false takes the
// count to 2, and true takes it from 2 straight to 0.
TEST_F(GameCtx, ForcedUnpauseClearsEveryPause) {
  enSession* s = startGame();
  Event plain;
  for (int i = 0; i < 3; ++i) ctx->Game_Pause(&plain);
  StateEvent notForced = event({boolVar("Force", false)});
  ctx->Game_Unpause(&notForced);
  EXPECT_EQ(ctx->getPauseCount(), 2);
  StateEvent forced = event({boolVar("Force", true)});
  EXPECT_EQ(ctx->Game_Unpause(&forced), EV_RESULT_HANDLED);
  EXPECT_EQ(ctx->getPauseCount(), 0);
  EXPECT_FALSE(s->getGame()->isPaused());
  EXPECT_EQ(ctx->Game_Unpause(&forced), EV_RESULT_HANDLED);  // nothing in force
  EXPECT_EQ(ctx->getPauseCount(), 0);
}

TEST_F(GameCtx, OnlineGameCountsPausesButKeepsRunning) {
  enSession* s = startGame();
  // The session goes online before the pause, so the count rises to 1 while the game's own flag
  // stays clear.
  s->setOnline(true);
  Event plain;
  ctx->Game_Pause(&plain);
  EXPECT_EQ(ctx->getPauseCount(), 1);
  EXPECT_FALSE(s->getGame()->isPaused());
}

// Window commands share the count that Game_Pause uses: deactivation raises it to 1 and activation
// brings it back to 0.
TEST_F(GameCtx, WindowDeactivationPausesAndActivationResumes) {
  enSession* s = startGame();
  // "Deactivate" and "activate" differ in the case of their first letter, and both are recognised.
  // The recorded commands keep one fixed spelling.
  Command deactivate("Deactivate"), activate("activate"), close("Close"), other("Resize");
  EXPECT_EQ(ctx->windowCommand(&deactivate), EV_RESULT_HANDLED);
  EXPECT_EQ(ctx->getPauseCount(), 1);
  EXPECT_TRUE(s->getGame()->isPaused());
  EXPECT_EQ(ctx->windowCommand(&activate), EV_RESULT_HANDLED);
  EXPECT_EQ(ctx->getPauseCount(), 0);
  EXPECT_FALSE(s->getGame()->isPaused());
  EXPECT_EQ(ctx->windowCommand(&close), EV_RESULT_HANDLED);
  // A command that is not recognised gives EV_RESULT_NONE and leaves no entry in the recorder.
  EXPECT_EQ(ctx->windowCommand(&other), EV_RESULT_NONE);
  EXPECT_EQ(recorder.seen, (std::vector<std::string>{"WindowCommand_Deactivate", "WindowCommand_Activate",
                                                     "WindowCommand_Close"}));
}

TEST_F(GameCtx, GameInitAndDestroyClearPauses) {
  startGame();
  Event plain;
  // Two pauses are put in force, so a destroy that undid just one would leave 1 and fail.
  ctx->Game_Pause(&plain);
  ctx->Game_Pause(&plain);
  StateEvent destroy = event();
  EXPECT_EQ(ctx->Game_Destroy(&destroy), EV_RESULT_HANDLED);
  EXPECT_EQ(ctx->getPauseCount(), 0);
}

// ---------------------------------------------------------------------------
// Outcomes for the interface machine.

TEST_F(GameCtx, SessionCodesBecomeCommands) {
  struct Case { int code; const char* name; };
  // The table covers the edges of the code range: 0 to 2 give null, 3 is the first code with a
  // command and 25 the last listed. 26 and -1 lie outside and still give a string, not null.
  static const Case kCases[] = {{0, nullptr}, {1, nullptr}, {2, nullptr}, {3, "NE_OUT_OF_MEMORY"},
                                {17, "NE_SESSION_START"}, {25, "NE_SEARCH_TOO_MANY_PROFILES"}, {26, ""}, {-1, ""}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.code);
    const char* name = GameContext::s_sessionCodeCommand(c.code);
    if (!c.name) {
      EXPECT_EQ(name, nullptr);
    } else {
      EXPECT_STREQ(name, c.name);
    }
  }
  StateEvent init = event();
  ASSERT_EQ(ctx->Session_Init(&init), EV_RESULT_HANDLED);
  enSession* s = ctx->_findEngineSession();
  ASSERT_NE(s, nullptr);
  // Code 1 has no command and 17 has one, so dispatching both must leave a single entry.
  Event_Session quiet(1), start(17);
  s->_dispatchEvent(&quiet);
  s->_dispatchEvent(&start);
  EXPECT_EQ(recorder.seen, std::vector<std::string>{"NE_SESSION_START"});
}

TEST_F(GameCtx, ProfileErrorsReachTheInterface) {
  ctx->_listenOnProfile(profile);
  Event_ProfileWriteError write;
  Event_ProfileReadError read;
  profile->_dispatchEvent(&write);
  profile->_dispatchEvent(&read);
  EXPECT_EQ(recorder.seen, (std::vector<std::string>{"ProfileWriteError", "ProfileReadError"}));
  // Passing null ends the listening, so the third event adds nothing and the count of commands
  // stays at 2.
  ctx->_listenOnProfile(nullptr);
  profile->_dispatchEvent(&write);
  EXPECT_EQ(recorder.seen.size(), 2u);
}

// An Error variable that is present is handled whether it stores or clears, and a cleared error
// reads back as null. An event without the variable is not handled.
TEST_F(GameCtx, SetErrorStoresAndClears) {
  StateEvent set = event({stringVar("Error", "ERR_DISK")});
  EXPECT_EQ(ctx->SetError(&set), EV_RESULT_HANDLED);
  EXPECT_STREQ(ctx->getError(), "ERR_DISK");
  StateEvent empty = event({stringVar("Error", "")});
  EXPECT_EQ(ctx->SetError(&empty), EV_RESULT_HANDLED);
  EXPECT_EQ(ctx->getError(), nullptr);
  StateEvent absent = event();
  EXPECT_EQ(ctx->SetError(&absent), EV_RESULT_NONE);
}

}  // namespace
