// The session on this device (a host without transport): its life cycle,
// membership events, readiness, start, end, leave, and its data and values.
#include "platform/session/SessionTestSupport.h"

using namespace proftest;
using namespace sesstest;
using namespace net;

// Game data with a few values of different kinds.
class TestGameData : public objTree {
  HX_CLASS(TestGameData)
public:
  int m_mode = 0;
  int m_type = Session::ST_NORMAL;
};
HX_CLASS_IMPL(TestGameData, objTree) {
  // The order of registration matters: GameDataAndValues expects the platform to hear Mode before
  // Type.
  REG_VALUE("Mode", m_mode, 0);
  REG_ENUM("Type", m_type, Session::cvt_e_SessionType_, Session::ST_NORMAL);
}

// Counts what the platform hooks hear.
class CountingPlatform : public Session::PlatformData {
public:
  std::vector<std::string> values;
  int starts = 0, ends = 0;
  void _writeSessionValue(const objSerial*, const ClassValue* v) override { values.push_back(v->getName()); }
  // Counts the call and reports success in one expression, as the count is above 0 after the
  // increment.
  bool _start() override { return ++starts > 0; }
  bool _end() override { return ++ends > 0; }
};
class CountingSession : public TestSession {
public:
  // Gives the session a counting platform object. Tests cast getPlatformData() back to
  // CountingPlatform, which holds only for sessions of this class.
  PlatformData* _allocatePlatformData() override { return new CountingPlatform; }
};

namespace {

class SessionFixture : public ProfileTest {
protected:
  // Runs after the base set-up, which provides the profile list. The default profile must be in
  // place before a join, as the player's display name is compared with the profile's name.
  void SetUp() override {
    ProfileTest::SetUp();
    ASSERT_STREQ(m_list->setDefaultProfile(), "Player");
  }
  template <class S = TestSession>
  S* makeSession() {
    // The session is added to the app before it is initialised, and the probe listens before that
    // too, so events sent by initialize would be recorded. The checks are EXPECT because ASSERT
    // can't be used in a function that returns a value.
    S* s = new S;
    EXPECT_TRUE(m_app->_addChild(s, nullptr));
    m_probe.listen(s);
    EXPECT_TRUE(s->initialize(m_user));
    return s;
  }
  PlayerLocal* localPlayer(Session* s) { return s->findChild<PlayerLocal>(); }
  SessionProbe m_probe;
};

// Follows one local player through the whole life of a session. The codes and events gathered by
// the probe are compared only at the end, so their order is checked over all steps together.
TEST_F(SessionFixture, LocalHostLifeCycle) {
  TestSession* s = makeSession();
  ASSERT_NE(s->getPlatformData(), nullptr);
  EXPECT_EQ(s->getState(), Session::STATE_CONSTRUCTED);
  ASSERT_TRUE(s->create());
  EXPECT_EQ(s->getState(), Session::STATE_CREATED);

  ASSERT_TRUE(s->join(m_user));
  PlayerLocal* p = localPlayer(s);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->getUser(), m_user);
  EXPECT_EQ(p->getId(), 0);
  unsigned short* name = nullptr;
  ASSERT_TRUE(m_user->getProfile()->getProfileName(&name));
  EXPECT_EQ(ValueData::compareText(p->getDisplayName(), name), 0);
  // The profile name is a copy that the caller has to free.
  MemoryManager::Free(MEM_MAIN, name);
  // Adds both kinds of slot, so it doesn't matter which kind the player was given.
  EXPECT_EQ(s->getPrivatePlayers() + s->getPublicPlayers(), 1);
  ASSERT_TRUE(s->join(m_user)) << "a user with a player joins once";
  EXPECT_EQ(s->getChildCount(&Player::s_typeInfo, false), 1);

  ASSERT_TRUE(s->ready(m_user, true));
  EXPECT_EQ(p->getState(), Player::STATE_READY);
  ASSERT_TRUE(s->start());
  // start only records the request; the next update checks it and moves the session and its player
  // into the game.
  EXPECT_EQ(s->getState(), Session::STATE_START_REQUESTED);
  ASSERT_TRUE(s->update(1.0f / 30.0f));
  EXPECT_EQ(s->getState(), Session::STATE_IN_GAME);
  EXPECT_EQ(p->getState(), Player::STATE_PLAYING);

  ASSERT_TRUE(s->leave(m_user));
  EXPECT_EQ(s->getChildCount(&Player::s_typeInfo, false), 0);
  // The last player leaving begins the end, and _postUpdate completes it, so the session still
  // exists in between.
  EXPECT_EQ(s->getState(), Session::STATE_ENDING);
  ASSERT_TRUE(s->_postUpdate());
  EXPECT_EQ(s->getState(), Session::STATE_TERMINATED);

  const std::vector<int> expected = {NE_SESSION_CONTINUE, NE_SESSION_JOIN_PLAYER_LOCAL, NE_SESSION_READY,
                                     NE_SESSION_START, NE_SESSION_LEAVE_PLAYER, NE_SESSION_TERMINATED};
  EXPECT_EQ(m_probe.codes, expected);
  EXPECT_EQ(m_probe.events, (std::vector<std::string>{"join", "leave"}));
}

TEST_F(SessionFixture, StartNeedsEveryPlayerReady) {
  TestSession* s = makeSession();
  s->create();
  s->join(m_user);
  // The return values are not looked at here; the state after update shows whether the start went
  // through.
  s->start();
  s->update(0.03f);
  EXPECT_EQ(s->getState(), Session::STATE_CREATED) << "an unready player makes the start fall back";
  s->readyToggle(m_user);
  EXPECT_EQ(localPlayer(s)->getState(), Player::STATE_READY);
  s->readyToggle(m_user);
  EXPECT_EQ(localPlayer(s)->getState(), Player::STATE_PRESENT);
  // The second toggle has taken the readiness back, so it has to be set again before this start
  // can succeed.
  s->readyAll(true);
  s->start();
  // Answered by isContinuing(), and has to be set before the update that carries out the start. It
  // changes the code sent, not the state reached.
  s->continuing = true;
  s->update(0.03f);
  EXPECT_EQ(s->getState(), Session::STATE_IN_GAME);
  EXPECT_EQ(m_probe.codes.back(), NE_SESSION_START_CONTINUE);
}

TEST_F(SessionFixture, MinimumPlayersGateTheStart) {
  struct Case { int minPlayers; bool join; int state; };
  // No player joins in either case. A minimum of 0 lets the empty session start, while 1 sends it
  // back to STATE_CREATED.
  const Case cases[] = {{0, false, Session::STATE_IN_GAME}, {1, false, Session::STATE_CREATED}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.minPlayers);
    TestSession* s = makeSession();
    s->minPlayers = c.minPlayers;
    s->create();
    s->start();
    s->update(0.03f);
    EXPECT_EQ(s->getState(), c.state);
    // Each round makes its own session under the same app, so this one is removed first.
    s->destroy();
  }
}

TEST_F(SessionFixture, WithoutTransport) {
  TestSession* s = makeSession();
  s->create();
  // Forgets the codes sent so far, since the comparison below covers the whole vector.
  m_probe.codes.clear();
  // The call returns true even though no transport results; the failure shows only in the code
  // sent and in the null transport.
  EXPECT_TRUE(s->setTransportAddress(nullptr));
  EXPECT_EQ(m_probe.codes, std::vector<int>{NE_OUT_OF_MEMORY});
  EXPECT_EQ(s->getTransport(), nullptr);
  // Messages without a destination are released (the sanitizer checks it).
  Msg_Heartbeat hb{1, 0.5f};
  s->sendMessage(nullptr, Protocol::msgHeartbeat(nullptr, &hb));
  s->join(m_user);
  s->sendMessage(localPlayer(s), Protocol::msgHeartbeat(nullptr, &hb));
  NetEvent_SessionStart ev;
  s->_sendEvent(nullptr, &ev);
  EXPECT_TRUE(s->getConnections().isEmpty());
}

TEST_F(SessionFixture, FullSessionEnds) {
  TestSession* s = makeSession();
  // The first player fills the session, so the second join has to be refused.
  s->maxPlayers = 1;
  s->create();
  ASSERT_TRUE(s->join(m_user));
  User* second = new User(1);
  ASSERT_TRUE(m_app->_addChild(second, nullptr));
  EXPECT_FALSE(s->join(second));
  EXPECT_EQ(m_probe.codes.back(), NE_SESSION_IS_FULL);
  // A refused join does more than return false: it also brings the session to its end for the
  // player already in it.
  EXPECT_EQ(s->getState(), Session::STATE_ENDING);
}

TEST_F(SessionFixture, EndUnreadiesEveryPlayer) {
  CountingSession* s = makeSession<CountingSession>();
  s->create();
  s->join(m_user);
  s->ready(m_user, true);
  s->start();
  s->update(0.03f);
  ASSERT_EQ(s->getState(), Session::STATE_IN_GAME);
  ASSERT_TRUE(s->end());
  // end goes back to STATE_CREATED and doesn't terminate, so the session could be started again
  // once its players are ready.
  EXPECT_EQ(s->getState(), Session::STATE_CREATED);
  EXPECT_EQ(localPlayer(s)->getState(), Player::STATE_PRESENT);
  CountingPlatform* platform = static_cast<CountingPlatform*>(s->getPlatformData());
  EXPECT_EQ(platform->starts, 1);
  EXPECT_EQ(platform->ends, 1);

  // A client's end does nothing.
  s->setHost(false);
  s->ready(m_user, true);
  EXPECT_TRUE(s->end());
  EXPECT_EQ(s->getState(), Session::STATE_CREATED);
}

TEST_F(SessionFixture, ReadyForAnUnknownProfileIsNotHandled) {
  TestSession* s = makeSession();
  s->create();
  s->join(m_user);
  NetEvent_SessionPlayerReady ev;
  std::snprintf(ev.uid.text, sizeof(ev.uid.text), "nobody");
  ev.ready = true;
  // The event is passed on as not handled, and the local player keeps its state.
  EXPECT_EQ(s->_NetEvent_SessionPlayerReady(&ev), EV_RESULT_NONE);
  EXPECT_EQ(localPlayer(s)->getState(), Player::STATE_PRESENT);
}

TEST_F(SessionFixture, JoinRequestsAndPlayerIds) {
  TestSession* s = makeSession();
  // Above the 256 joins made below, so the limit can't stop them before the id wraps.
  s->maxPlayers = 300;
  s->create();
  // Remote joins take the next id; private slots go to invited requests only.
  NetEvent_SessionJoinRequest request;
  std::snprintf(request.uid.text, sizeof(request.uid.text), "remote");
  request.invited = true;
  // All three requests are invited, yet only two get private slots; the third falls back to a
  // public one. Repeating the same uid is not refused. The players get the ids 0, 1 and 2.
  for (int i = 0; i < 3; ++i) s->_NetEvent_SessionJoinRequest(&request);
  EXPECT_EQ(s->getPrivatePlayers(), 2);
  EXPECT_EQ(s->getPublicPlayers(), 1);
  EXPECT_NE(s->getPlayer(2), nullptr);
  EXPECT_TRUE(hxIsA<PlayerRemote>(s->getPlayer(2)));
  // Takes the ids 3 to 255, after which the counter goes from 255 to 0.
  for (int i = 3; i < 256; ++i) s->_NetEvent_SessionJoinRequest(&request);
  EXPECT_EQ(s->getNextPlayerId(), 0) << "the counter wraps as a byte";
  EXPECT_EQ(m_probe.codes.back(), NE_SESSION_JOIN_PLAYER_REMOTE);
}

TEST_F(SessionFixture, LastLocalPlayerLeavingTerminates) {
  TestSession* s = makeSession();
  s->create();
  s->join(m_user);
  NetEvent_SessionJoinRequest request;
  std::snprintf(request.uid.text, sizeof(request.uid.text), "remote");
  s->_NetEvent_SessionJoinRequest(&request);
  s->readyAll(true);
  // The local player joined first and has id 0, so the remote one has id 1.
  Player* remote = s->getPlayer(1);
  ASSERT_NE(remote, nullptr);
  // A start needs every player ready, so the remote one is set by hand.
  remote->setState(Player::STATE_READY);
  s->start();
  s->update(0.03f);
  ASSERT_EQ(s->getState(), Session::STATE_IN_GAME);
  // Raised only once the game runs. The two players just meet it, and one leaving drops the count
  // to 1, below the minimum.
  s->minPlayers = 2;
  // The remote player leaving below the minimum empties a running game.
  NetEvent_SessionPlayerLeave leave;
  leave.playerId = 1;
  leave.error = true;
  s->_NetEvent_SessionPlayerLeave(&leave);
  // The loss of the player is reported first and the empty session after it, so the order of the
  // last two codes matters.
  EXPECT_EQ(m_probe.codes[m_probe.codes.size() - 2], NE_SESSION_LOST_PLAYER);
  EXPECT_EQ(m_probe.codes.back(), NE_SESSION_IS_EMPTY);
  // No user is named here, and the session still goes to its end.
  s->leave(nullptr);
  EXPECT_EQ(s->getState(), Session::STATE_ENDING);
  // A client hearing the terminate reports the host's end.
  TestSession* client = makeSession();
  client->setHost(false);
  client->create();
  NetEvent_SessionTerminate terminate;
  client->_NetEvent_SessionTerminate(&terminate);
  EXPECT_EQ(m_probe.codes.back(), NE_SESSION_HOST_TERMINATED);
  EXPECT_EQ(client->getState(), Session::STATE_ENDING);
}

TEST_F(SessionFixture, GameDataAndValues) {
  CountingSession* s = makeSession<CountingSession>();
  CountingPlatform* platform = static_cast<CountingPlatform*>(s->getPlatformData());
  ASSERT_TRUE(s->createGameData(&TestGameData::s_typeInfo));
  objTree* data = s->getGameData();
  ASSERT_NE(data, nullptr);
  // Creating the data reports each registered value to the platform once, without any value having
  // been set.
  EXPECT_EQ(platform->values, (std::vector<std::string>{"Mode", "Type"}));
  EXPECT_FALSE(s->createGameData(&TestGameData::s_typeInfo)) << "data exists already";
  EXPECT_EQ(s->getGameData(), data);

  LogCapture log;
  const ValueType intType(VAL_INT32, 1);
  Value v;
  v.setup(&intType, MEM_TEMP);
  v.data.data.i32 = 3;
  // The lookup ignores case: mode finds the value registered as Mode.
  EXPECT_TRUE(s->setGameValueData("mode", &v));
  EXPECT_EQ(static_cast<TestGameData*>(data)->m_mode, 3);
  EXPECT_FALSE(s->setGameValueData("Nope", &v));
  EXPECT_TRUE(log.contains("Nope: Value not found."));
  v.reset(MEM_TEMP);

  // Text for a custom value goes through its converter; the same text for a
  // plain value is refused.
  Value text;
  // The cast of the null pointer picks the constructor for custom types. A value without a
  // converter of its own stands for plain text here.
  text.type = ValueType(static_cast<const CustomValueType*>(nullptr));
  // The string is a literal and not from MEM_TEMP, so this value is not reset as v was.
  text.data.data.str = const_cast<char*>("ST_RANKED");
  EXPECT_TRUE(s->setGameValueData("Type", &text));
  EXPECT_EQ(static_cast<TestGameData*>(data)->m_type, Session::ST_RANKED);
  // Mode is a plain integer without a converter, so nothing could turn the text into a number.
  EXPECT_FALSE(s->setGameValueData("Mode", &text));
  EXPECT_TRUE(log.contains("Mode: Value types are not compatable."));

  EXPECT_FALSE(s->setSearchValueData("DevMode", &text)) << "no search data yet";
  // Null is refused as game data; removing the data is the task of destroyGameData.
  EXPECT_FALSE(s->setGameData(nullptr, false));
  s->destroyGameData();
  EXPECT_EQ(s->getGameData(), nullptr);
}

}  // namespace
