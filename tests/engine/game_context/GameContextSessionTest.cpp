// The game context's session functions: creating the session for a user,
// joining, and the tests that branch on online, multiplayer, owner and player.
// Thread-checked: a case here starts a thread (see tw_test in cmake/Tarnwick.cmake).
#include "GameContextFixture.h"

#include "engine/ui/uiList.h"
#include "engine/ui/uiListItem.h"

using namespace ctxtest;

namespace {
// Sends StateEvents built from named variables to the session handlers of a game context. Three
// kinds of outcome are checked: the result code, the session object the context then holds, and
// the commands gathered in the recorder. Session_Init comes before creating, joining, game data
// and search results, since those work on the session that _findEngineSession returns. Handlers
// take their event by address, so each event is a named local that outlives the call.
TEST_F(GameCtx, SessionInitNeedsAUser) {
  proftest::LogCapture log;
  StateEvent noUser = event({}, nullptr);  // and no application user to fall back on
  EXPECT_EQ(ctx->Session_Init(&noUser), EV_RESULT_NONE);
  EXPECT_TRUE(log.contains("GameContext::Session_Init(): "));
  EXPECT_EQ(ctx->_findEngineSession(), nullptr);

  // Hosting and Online get opposite values, so a handler that swapped the two would fail both
  // checks below. No user is passed, and the session still ends up with m_user, in contrast to the
  // explicit nullptr above.
  StateEvent init = event({boolVar("Hosting", false), boolVar("Online", true)});
  ASSERT_EQ(ctx->Session_Init(&init), EV_RESULT_HANDLED);
  enSession* s = ctx->_findEngineSession();
  ASSERT_NE(s, nullptr);
  EXPECT_FALSE(s->isHost());
  EXPECT_TRUE(s->isOnline());
  EXPECT_EQ(s->getUser(), m_user);
}

// Probes handlers that answer by firing a command named in their own parameters. An expectation
// then reads either the command (second) or the result code (first).
class GameCtxBranch : public GameCtx {
protected:
  // Calls the function with the parameters: its answer and the last command fired ("-": none).
  std::pair<e_evResult, std::string> branch(e_evResult (GameContext::*fn)(const StateEvent*),
                                            std::initializer_list<objVariable*> vars) {
    // Commands of earlier calls are dropped, so back() can only be one fired by this call.
    // Otherwise a handler that fired nothing would report the previous command instead of "-".
    recorder.seen.clear();
    StateEvent ev = event(vars);
    GameContext* context = ctx;
    const e_evResult r = (context->*fn)(&ev);
    return std::make_pair(r, recorder.seen.empty() ? std::string("-") : recorder.seen.back());
  }
};

// The questions are put before and after Session_Init. With the command names left out, the result
// code alone carries the answer: Session_UserIsOwner gives EV_RESULT_NONE without a session and
// EV_RESULT_HANDLED once the user owns one.
TEST_F(GameCtxBranch, BranchesOnTheSession) {
  // Without a session.
  EXPECT_EQ(branch(&GameContext::Session_IsOnline, {stringVar("Command_Online", "Online"), stringVar("Command_NotOnline", "NotOnline")}).second, "NotOnline");
  EXPECT_EQ(branch(&GameContext::Session_IsMultiplayer, {stringVar("Command_NoSession", "NoSession")}).second, "NoSession");
  EXPECT_EQ(branch(&GameContext::Session_IsMultiplayer, {}).first, EV_RESULT_NONE);
  EXPECT_EQ(branch(&GameContext::Session_UserIsOwner, {stringVar("Command_IsNotOwner", "NotOwner")}).second, "NotOwner");
  EXPECT_EQ(branch(&GameContext::Session_UserIsOwner, {}).first, EV_RESULT_NONE);

  StateEvent init = event();
  ASSERT_EQ(ctx->Session_Init(&init), EV_RESULT_HANDLED);
  EXPECT_EQ(branch(&GameContext::Session_UserIsOwner, {stringVar("Command_IsOwner", "Owner")}).second, "Owner");
  EXPECT_EQ(branch(&GameContext::Session_UserIsOwner, {}).first, EV_RESULT_HANDLED);
  // The expected branch is worked out from the session's own limit, so the check holds for
  // whatever maximum the session was given: 1 expects Single, 2 expects Multi.
  EXPECT_EQ(branch(&GameContext::Session_IsMultiplayer, {stringVar("Command_Multiplayer", "Multi"), stringVar("Command_SinglePlayer", "Single")}).second,
            ctx->_findEngineSession()->getMaxPlayers() > 1 ? "Multi" : "Single");
  ctx->_findEngineSession()->setOnline(true);
  EXPECT_EQ(branch(&GameContext::Session_IsOnline, {stringVar("Command_Online", "Online")}).second, "Online");
  EXPECT_EQ(branch(&GameContext::Session_IsOnline, {}).first, EV_RESULT_HANDLED);
}

// Takes one user through init, create, join and leave in that order. The player question is asked
// before the join, hence NotPlayer, and the exact match on the recorder shows that create and join
// add no command.
TEST_F(GameCtx, JoinAndLeaveTheSession) {
  StateEvent init = event();
  ASSERT_EQ(ctx->Session_Init(&init), EV_RESULT_HANDLED);
  StateEvent isPlayer = event({stringVar("Command_IsPlayer", "Player"), stringVar("Command_IsNotPlayer", "NotPlayer")});
  ctx->Session_UserIsPlayer(&isPlayer);
  StateEvent create = event();
  ASSERT_EQ(ctx->Session_Create(&create), EV_RESULT_HANDLED);
  StateEvent join = event();
  ASSERT_EQ(ctx->Session_Join(&join), EV_RESULT_HANDLED);
  EXPECT_EQ(recorder.seen, std::vector<std::string>{"NotPlayer"});
  StateEvent leave = event();
  EXPECT_EQ(ctx->Session_Leave(&leave), EV_RESULT_HANDLED);
}

TEST_F(GameCtx, UnknownDataClassIsLogged) {
  // The session has to exist, so that the failure below comes from the class name and not from a
  // missing session.
  StateEvent init = event();
  ASSERT_EQ(ctx->Session_Init(&init), EV_RESULT_HANDLED);
  proftest::LogCapture log;
  StateEvent bad = event({stringVar("DataClass", "NoSuchClass")});
  EXPECT_EQ(ctx->Session_CreateGameData(&bad), EV_RESULT_NONE);
  EXPECT_TRUE(log.contains("Unknown Game Data Class 'NoSuchClass'"));
  StateEvent good = event({stringVar("DataClass", "GameData")});
  EXPECT_EQ(ctx->Session_CreateGameData(&good), EV_RESULT_HANDLED);
  EXPECT_NE(ctx->_findEngineSession()->_getGameData(), nullptr);
  StateEvent destroy = event();
  EXPECT_EQ(ctx->Session_DestroyGameData(&destroy), EV_RESULT_HANDLED);
  EXPECT_EQ(ctx->_findEngineSession()->_getGameData(), nullptr);
}
}  // namespace

namespace {
TEST_F(GameCtx, SearchResultsFillTheListAndOneIsSelected) {
  WindowState* state = windowState(
      "uiWindow Join\n{\n  uiList Games\n  {\n    uiListItem Old\n    {\n      uiElement Ping\n      {\n      }\n    }\n  }\n}\n");
  uiList* list = state->getWindow()->find<uiList>("Games");
  ASSERT_NE(list, nullptr);
  StateEvent noSession = windowEvent(state, {stringVar("List", "Games")});
  EXPECT_EQ(ctx->Session_DisplaySearchResults(&noSession), EV_RESULT_NONE);

  // The old item's ping stops drawing on an update.
  uiElement* ping = list->find<uiElement>("Old.Ping");
  ASSERT_NE(ping, nullptr);
  StateEvent update = windowEvent(state, {stringVar("List", "Games")});
  EXPECT_EQ(ctx->Session_UpdateSearchResults(&update), EV_RESULT_HANDLED);
  EXPECT_FALSE(ping->isRendered());

  StateEvent init = event();
  ASSERT_EQ(ctx->Session_Init(&init), EV_RESULT_HANDLED);
  CtxSession* s = static_cast<CtxSession*>(ctx->_findEngineSession());
  Session::SearchResult* first = s->addResult();
  Session::SearchResult* second = s->addResult();
  StateEvent display = windowEvent(state, {stringVar("List", "Games")});
  EXPECT_EQ(ctx->Session_DisplaySearchResults(&display), EV_RESULT_HANDLED);
  // Collects the object held by each child. Comparing the whole vector proves that the order is
  // that of addResult and that the Old item is gone, since it would add a third entry.
  std::vector<Base*> shown;
  for (objNode* c = list->getChildren(); c; c = c->getNext()) {
    // The node's class is tested before the cast because static_cast checks nothing at run time,
    // and the value's type is tested before its object is read.
    ASSERT_TRUE(hxNodeIsA(c, &uiListItem::s_typeInfo));
    const Value& v = static_cast<uiListItem*>(c)->getValue();
    ASSERT_EQ(v.getType(), VAL_OBJECT);
    shown.push_back(v.data.data.object);
  }
  EXPECT_EQ(shown, (std::vector<Base*>{first, second}));

  StateEvent select = windowEvent(state, {stringVar("List", "Games")});
  EXPECT_EQ(ctx->Session_SelectSearchResult(&select), EV_RESULT_NONE);  // nothing selected
  // The last child holds the second result. The same event is sent again, so the selection is the
  // only thing that changed between the two answers.
  static_cast<uiListItem*>(list->getLastChild())->_selectItem(nullptr);
  EXPECT_EQ(ctx->Session_SelectSearchResult(&select), EV_RESULT_HANDLED);
}
}  // namespace
