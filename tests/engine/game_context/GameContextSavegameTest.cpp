// The game context's saved games: saving, continuing from the last save with
// the same tree, tests for saves, headers that are no game data and damaged saves.
// Thread-checked: a case here starts a thread (see tw_test in cmake/Tarnwick.cmake).
#include "GameContextFixture.h"

using namespace ctxtest;

namespace {
// ---------------------------------------------------------------------------
// Saved games.

TEST_F(GameCtx, CanSaveFollowsTheGameAndPlayerCount) {
  StateEvent noTexts = event();
  EXPECT_EQ(ctx->Game_CanSave(&noTexts), EV_RESULT_NONE);
  startGame();
  StateEvent ev = event({stringVar("Savegame", "CanSave"), stringVar("NoSavegame", "CannotSave")});
  ctx->Game_CanSave(&ev);
  // The base game root never reports itself started.
  EXPECT_EQ(recorder.seen, std::vector<std::string>{"CannotSave"});
}

TEST_F(GameCtx, SaveThenContinueRestoresTheSameTree) {
  enSession* s = startGame();
  const std::string saved = describe(s->getGame());
  // Guards the comparison at the end: if the game file had loaded as an empty tree, two empty
  // descriptions would match and prove nothing. A scores 7 and holds B with 11, as the fixture
  // wrote them.
  ASSERT_NE(saved.find("CtxScoreObject:A=7(CtxScoreObject:B=11())"), std::string::npos) << saved;
  saveGame();
  EXPECT_FALSE(recorder.saw("SaveFailed"));

  // The old session and its game are dropped, so the tree compared below can only have come from
  // the save.
  s = freshSession();
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->getGame(), nullptr);
  StateEvent test = event();
  {
    proftest::LogCapture log;
    // Besides firing the command, this call loads the save's game data into the session and marks
    // it as continuing. Game_Init below relies on that mark to do without a file.
    ctx->Game_TestLastSavegameExists(&test);
    ASSERT_TRUE(recorder.saw("SavegameExists")) << recorder.seen.back() << log.text();
  }
  EXPECT_TRUE(s->isContinuing());
  EXPECT_NE(s->_getGameData(), nullptr);

  StateEvent init = event();  // no "GameFile": a continue does not need one
  ASSERT_EQ(ctx->Game_Init(&init), EV_RESULT_HANDLED);
  // Game_Init only starts the load. The game arrives during later profile updates, so getGame must
  // wait for the command.
  ASSERT_TRUE(pumpUntil("CreateGameSuccess"));
  ASSERT_NE(s->getGame(), nullptr);
  EXPECT_EQ(describe(s->getGame()), saved);
}

TEST_F(GameCtx, TestOnlyLeavesTheSessionAlone) {
  startGame();
  saveGame();
  enSession* s = freshSession();
  // With this flag the save is still found and reported, but no game data is loaded and the
  // session is not marked as continuing.
  StateEvent test = event({boolVar("TestOnly", true)});
  ctx->Game_TestLastSavegameExists(&test);
  EXPECT_TRUE(recorder.saw("SavegameExists"));
  EXPECT_EQ(s->_getGameData(), nullptr);
  EXPECT_FALSE(s->isContinuing());

  StateEvent any = event();
  ctx->Game_TestAnySavegamesExist(&any);
  EXPECT_TRUE(recorder.saw("SavegamesExist"));
  StateEvent noUser = event({}, nullptr);
  EXPECT_EQ(ctx->Game_TestAnySavegamesExist(&noUser), EV_RESULT_NONE);
}

TEST_F(GameCtx, NoLastSaveIsReported) {
  freshSession();
  StateEvent test = event();
  ctx->Game_TestLastSavegameExists(&test);
  EXPECT_EQ(recorder.seen, std::vector<std::string>{"NoSavegameExists"});
  StateEvent any = event();
  ctx->Game_TestAnySavegamesExist(&any);
  // The list already holds NoSavegameExists from the first test, so this looks for one entry
  // instead of comparing the whole list.
  EXPECT_TRUE(recorder.saw("NoSavegamesExist"));
}

TEST_F(GameCtx, HeaderThatIsNoGameDataIsCorrupt) {
  // A save whose header is some other tree.
  proftest::Probe probe;
  // This save goes straight to the profile and not through the context, so the probe is what hears
  // its outcome.
  probe.listen(profile);
  CtxOtherHeader* header = new CtxOtherHeader;
  // The game tree is a proper one, which leaves the header as the only possible cause of the
  // failure.
  enGame* game = static_cast<enGame*>(objSerial::_load(gameFile, &enGame::s_typeInfo));
  ASSERT_NE(game, nullptr);
  ASSERT_TRUE(profile->savegameWrite(0, header, game, uuid_zero));
  header->destroy();
  game->destroy();
  // Gives the write about 5 seconds at most, 1000 rounds of 5 ms, and stops at the first outcome.
  for (int i = 0; i < 1000 && probe.seen.empty(); ++i) {
    m_list->update(0.01f);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_EQ(probe.joined(), "SaveOk");
  // The id must be the one the write was given, or the test below would not look at this save.
  profile->getData()->setLastSavegame(0, uuid_zero);

  enSession* s = freshSession();
  proftest::LogCapture log;
  StateEvent test = event();
  ctx->Game_TestLastSavegameExists(&test);
  EXPECT_TRUE(recorder.saw("SavegameCorrupt"));
  EXPECT_FALSE(recorder.saw("SavegameExists"));
  EXPECT_EQ(s->_getGameData(), nullptr);
  EXPECT_FALSE(s->isContinuing());
  EXPECT_TRUE(log.contains("not game data"));
}

TEST_F(GameCtx, DamagedGamePayloadFailsTheContinue) {
  startGame();
  saveGame();
  std::vector<std::string> files = saveFiles();
  // With exactly one save on disk, files[0] is sure to be the one just written.
  ASSERT_EQ(files.size(), 1u);
  std::string bytes = proftest::readAll(files[0]);
  ASSERT_GT(bytes.size(), 30u);
  // XOR with a nonzero number always changes the byte. Only the end of the file is hit, so the
  // header still reads well and the save is reported as existing; the damage shows up when the
  // game itself is loaded.
  bytes[bytes.size() - 1] = (char)(bytes[bytes.size() - 1] ^ 0x5a);  // inside the checksummed payload
  proftest::writeAll(files[0], bytes);

  enSession* s = freshSession();
  StateEvent test = event();
  ctx->Game_TestLastSavegameExists(&test);
  ASSERT_TRUE(recorder.saw("SavegameExists"));
  StateEvent init = event();
  // The start is still accepted. The failure comes later as a command, and the session is left
  // without a game.
  ASSERT_EQ(ctx->Game_Init(&init), EV_RESULT_HANDLED);
  ASSERT_TRUE(pumpUntil("CreateGameFailure"));
  EXPECT_FALSE(recorder.saw("CreateGameSuccess"));
  EXPECT_EQ(s->getGame(), nullptr);
}

TEST_F(GameCtx, SaveWithoutAGameAnswersFalse) {
  StateEvent noError = event();
  EXPECT_EQ(ctx->Game_SavegameWrite(&noError), EV_RESULT_NONE);
  StateEvent init = event();
  ctx->Session_Init(&init);
  // Now the error command is named and a session exists, so the missing game is what makes the
  // call refuse. The refusal shows only in the result: not even SaveFailed is fired.
  StateEvent save = event({stringVar("Error", "SaveFailed")});
  EXPECT_EQ(ctx->Game_SavegameWrite(&save), EV_RESULT_NONE);
  EXPECT_TRUE(recorder.seen.empty());
}

TEST_F(GameCtx, AutosavePausesAndUsesTheZeroId) {
  startGame();
  StateEvent save = event({stringVar("Error", "SaveFailed"), boolVar("Autosave", true)});
  ASSERT_EQ(ctx->Game_SavegameWrite(&save), EV_RESULT_HANDLED);
  // This has to be checked before pumpUntil, which runs the updates that bring the outcome.
  EXPECT_EQ(ctx->getPauseCount(), 1);  // left in force until the outcome
  ASSERT_TRUE(pumpUntil("SavegameSuccess"));
  std::vector<std::string> files = saveFiles();
  ASSERT_EQ(files.size(), 1u);
  // The id is part of the save's path, which is how the test sees which one was used.
  EXPECT_NE(files[0].find(uuid_zero), std::string::npos);
}
// The storage test asks the session user's profile whether its documents
// folder can still take files.
TEST_F(GameCtx, StorageDeviceRemovedFollowsTheDocumentsFolder) {
  auto test = [&] {
    StateEvent ev = event({stringVar("StorageDeviceRemoved", "StorageRemoved"),
                           stringVar("OtherError", "StorageOtherError")});
    return ctx->Game_TestStorageDeviceRemoved(&ev);
  };
  EXPECT_EQ(test(), EV_RESULT_NONE) << "no session";
  StateEvent init = event();
  ASSERT_EQ(ctx->Session_Init(&init), EV_RESULT_HANDLED);
  // Drops whatever was heard during set-up, so the exact lists below hold only the storage
  // answers.
  recorder.seen.clear();
  EXPECT_EQ(test(), EV_RESULT_HANDLED);
  EXPECT_EQ(recorder.seen, std::vector<std::string>{"StorageOtherError"});
  // Removing the folder is the only change between the two calls, so it alone turns the answer
  // from the other error to a removed device.
  std::filesystem::remove_all(m_docs);
  EXPECT_EQ(test(), EV_RESULT_HANDLED);
  EXPECT_EQ(recorder.seen, (std::vector<std::string>{"StorageOtherError", "StorageRemoved"}));
  // Puts the folder back before TearDown runs.
  std::filesystem::create_directories(m_docs);
}

}  // namespace
