// The client against a local HTTP server, its clock driven by the test:
// request order, the post schedule, batches, placeholders, failures that keep
// the events, the 40-second silence, messages with their alerts, the
// service's switches, and the portal handed to the browser.
// Thread-checked: a case here starts a thread (see tw_test in cmake/Tarnwick.cmake).
#include "marketing/MTXHarness.h"

#include <algorithm>
#include <atomic>
#include <iterator>
#include <map>
#include <mutex>

#include "App/MTXInternal.h"
#include "App/VantoMTX_Network.h"
#include "marketing/MTXTestServer.h"

namespace {

using mtxtest::MTXTest;
using mtxtest::world;
using Reply = MTXTestServer::Reply;
using Request = MTXTestServer::Request;

// The path of a request target, without its query.
std::string path(const Request& r) { return r.target.substr(0, r.target.find('?')); }

// Replies for each service path, the rest {"resultCode":0}.
MTXTestServer::Handler services(int uid = 555, int hwId = 808) {
  return [=](const Request& r) {
    Reply reply;
    const std::string p = path(r);
    if (p == "/product/api/iphone/getHwId") reply.body = "{\"resultCode\":0,\"hwId\":" + std::to_string(hwId) + "}";
    if (p == "/user/api/iphone/getUid") reply.body = "{\"resultCode\":0,\"uid\":" + std::to_string(uid) + "}";
    if (p == "/tracking/api/core/getSellIdStatus") reply.body = "{\"resultCode\":0,\"appDisabled\":0}";
    return reply;
  };
}

class MTXServiceTest : public MTXTest {
protected:
  // Waits until the server has `n` requests and the client has taken the last reply.
  // Waits until the server has received `n` requests and the client has
  // taken the last one's reply (on a busy machine it may still be on its way
  // when the server has it), then runs half a second of the client.
  void serve(MTXTestServer& server, size_t n) {
    ASSERT_TRUE(pollUntil([&] { return server.requestCount() >= n; })) << server.requestCount();
    settle([] { return !mtx::state().controller || !mtx::state().controller->requestPending; });
    pump(0.5, 2000);
  }
  // A client of the server with two events recorded and its ids asked for.
  void startWithTwoEvents(MTXTestServer& server) {
    writeInfo(liveAt(server.address()));
    MTX_SetLoggingConfig(180, 600, 10000);
    log(10000);
    log(10001);
    serve(server, 3);
    MTX_RegisterHandler(mtxtest::keepEvent);
  }
  size_t posts(MTXTestServer& server) {
    size_t n = 0;
    for (const Request& r : server.requests()) n += r.method == "POST";
    return n;
  }
};

TEST_F(MTXServiceTest, IdsFirstThenThePostAfterTheStartDelayThenEachInterval) {
  MTXTestServer server(services());
  writeInfo(liveAt(server.address()));
  MTX_SetLoggingConfig(180, 600, 10000);
  log(10000);
  serve(server, 3);
  const auto first = server.requests();
  ASSERT_GE(first.size(), 3u);
  // Unknown ids: the hardware id first, then the sell-id status, then the user id.
  EXPECT_EQ(path(first[0]), "/product/api/iphone/getHwId");
  EXPECT_EQ(path(first[1]), "/tracking/api/core/getSellIdStatus");
  EXPECT_EQ(path(first[2]), "/user/api/iphone/getUid");
  EXPECT_NE(first[1].target.find("hwId=1&apiVer=1.0.0&sellId=9042"), std::string::npos) << first[1].target;
  EXPECT_EQ(posts(server), 0u);
  for (int i = 0; i < 4; ++i) log(60001);
  pump(55, 100);
  EXPECT_EQ(posts(server), 0u);  // no post in the first 60 s
  pump(6);
  serve(server, 4);
  ASSERT_EQ(posts(server), 1u);
  const Request post = server.requests().back();
  EXPECT_EQ(path(post), "/tracking/api/core/logEvent");
  nlohmann::json body = nlohmann::json::parse(post.body);
  EXPECT_EQ(body["uid"], "555");
  EXPECT_EQ(body["hwId"], "808");
  EXPECT_EQ(body["networkAccess"], "W");
  EXPECT_EQ(body["buildId"], "1.0.0");
  ASSERT_EQ(body["events"].size(), 5u);
  EXPECT_EQ(body["events"][0]["eventType"], "10000");
  EXPECT_EQ(body["events"][0]["step"], "1");
  // Acknowledged: the posted events leave the database.
  EXPECT_TRUE(MTX_CopyRecordedEvents().empty());
  log(60002);
  pump(590, 10);
  EXPECT_EQ(posts(server), 1u);
  pump(12);
  serve(server, 5);
  EXPECT_EQ(posts(server), 2u);
}

TEST_F(MTXServiceTest, AForcedPostSendsBatchesOf200OnWiFiAnd100Otherwise) {
  for (const char* connection : {"W", "N"}) {
    SCOPED_TRACE(connection);
    MTX_CleanUp();
    std::filesystem::remove_all(m_dir + "docs");
    std::filesystem::create_directories(m_dir + "docs");
    world().connection = connection;
    MTXTestServer server(services());
    writeInfo(liveAt(server.address()));
    MTX_SetLoggingConfig(180, 600, 10000);
    for (int i = 0; i < 250; ++i) log(60001);
    serve(server, 3);
    MTX_RegisterHandler(mtxtest::keepEvent);
    MTX_PostEventsData();
    serve(server, 4);
    ASSERT_EQ(posts(server), 1u);
    const size_t batch = connection[0] == 'W' ? 200 : 100;
    EXPECT_EQ(nlohmann::json::parse(server.requests().back().body)["events"].size(), batch);
    ASSERT_FALSE(world().events.empty());
    EXPECT_EQ(world().events.back().first, MTX_EVENT_POSTING_DONE);
    // Exactly the posted rows left; the rest go next, oldest first.
    const auto left = MTX_CopyRecordedEvents();
    ASSERT_EQ(left.size(), 250 - batch);
    EXPECT_EQ(left.front().at("step"), std::to_string(batch + 1));
  }
}

TEST_F(MTXServiceTest, FailedPostsKeepTheirEvents) {
  // A 500 page, a body that is not JSON, and a negative result code.
  // And a reply larger than 1 MiB.
  struct Case {
    int status;
    std::string body;
    MTX_EventID raised;
  };
  const Case cases[] = {{500, "<html>Internal Server Error</html>", MTX_EVENT_NO_REPLY},
                        {200, "<html>proxy login</html>", MTX_EVENT_NO_REPLY},
                        {200, "{\"resultCode\":-3}", MTX_EVENT_POSTING_ERROR},
                        {200, "{\"resultCode\":0,\"pad\":\"" + std::string(1 << 20, 'x') + "\"}", MTX_EVENT_NO_REPLY}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body.substr(0, 40));
    MTX_CleanUp();
    std::filesystem::remove_all(m_dir + "docs");
    std::filesystem::create_directories(m_dir + "docs");
    world().events.clear();
    MTXTestServer server([&](const Request& r) {
      Reply reply = services()(r);
      if (r.method == "POST") {
        reply.status = c.status;
        reply.body = c.body;
      }
      return reply;
    });
    startWithTwoEvents(server);
    MTX_PostEventsData();
    serve(server, 4);
    // The reply (a megabyte in the last case) may still be arriving.
    ASSERT_TRUE(settle([] { return !world().events.empty(); }));
    EXPECT_EQ(MTX_CopyRecordedEvents().size(), 2u);
    EXPECT_EQ(world().events.back().first, c.raised);
    if (c.raised == MTX_EVENT_POSTING_ERROR) {
      EXPECT_EQ(world().events.back().second, "-3");
    }
  }
}

TEST_F(MTXServiceTest, AForcedPostWhileOneIsInFlightDeletesOnlyTheRowsThatPostCarried) {
  std::atomic<bool> answer{false};
  MTXTestServer server([&](const Request& r) {
    Reply reply = services()(r);
    if (r.method == "POST")
      for (int i = 0; i < 5000 && !answer; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return reply;
  });
  writeInfo(liveAt(server.address()));
  MTX_SetLoggingConfig(180, 600, 10000);
  for (int i = 0; i < 50; ++i) log(60001);
  serve(server, 3);
  MTX_RegisterHandler(mtxtest::keepEvent);
  MTX_PostEventsData();
  ASSERT_TRUE(pollUntil([&] { return server.requestCount() >= 4; }));
  // While the 50 are in flight, 101 more are logged (100 of them reach the
  // database) and a second post is asked for.
  for (int i = 0; i < 101; ++i) log(60002);
  MTX_PostEventsData();
  answer = true;
  ASSERT_TRUE(pollUntil([&] { return !world().events.empty(); }));
  EXPECT_EQ(world().events[0].first, MTX_EVENT_POSTING_DONE);
  const auto left = MTX_CopyRecordedEvents();
  ASSERT_EQ(left.size(), 101u);
  EXPECT_EQ(left.front().at("eventType"), "60002");
  EXPECT_EQ(nlohmann::json::parse(server.requests()[3].body)["events"].size(), 50u);
}

TEST_F(MTXServiceTest, EventsTheServiceTookArePostedOnceWhileTheDatabaseCannotBeWritten) {
  // The server counts each event value it acknowledged.
  std::mutex lock;
  std::map<std::string, int> taken;
  MTXTestServer server([&](const Request& r) {
    if (r.method == "POST") {
      const nlohmann::json post = nlohmann::json::parse(r.body, nullptr, false);
      std::lock_guard<std::mutex> l(lock);
      if (post.is_object() && post.contains("events"))
        for (const auto& e : post["events"]) ++taken[e.value("eventValue01", std::string())];
    }
    return services()(r);
  });
  writeInfo(liveAt(server.address()));
  MTX_SetLoggingConfig(180, 600, 10000);
  const int kEvents = 450;  // 400 reach the database, 50 stay in memory
  for (int i = 0; i < kEvents; ++i) log(60001, ("e" + std::to_string(i)).c_str());
  serve(server, 3);
  MTX_RegisterHandler(mtxtest::keepEvent);
  {
    // No write succeeds: the rows of an acknowledged post cannot be deleted.
    mtxtest::FileSizeLimit full(0);
    for (int i = 0; i < 3; ++i) {
      MTX_PostEventsData();
      // Sent (or found nothing to send), then answered.
      ASSERT_TRUE(pollUntil([] {
        const mtx::Controller& c = *mtx::state().controller;
        return !c.forcePost && c.queue.empty();
      }));
      ASSERT_TRUE(settle([] { return !mtx::state().controller->requestPending; }));
    }
  }
  EXPECT_EQ(posts(server), 2u);  // the third finds nothing the service has not taken
  EXPECT_EQ(MTX_CopyRecordedEvents().size(), 50u);
  EXPECT_EQ(mtxtest::dbRows(m_dir + "docs/9042_trackingdb.sqlite"), 400);
  EXPECT_TRUE(std::any_of(world().warnings.begin(), world().warnings.end(), [](const std::string& w) {
    return w.find("cannot remove 200 posted events") != std::string::npos;
  }));
  // Room again: the events kept in memory are posted, and every posted row leaves the database.
  MTX_PostEventsData();
  serve(server, 6);
  EXPECT_EQ(posts(server), 3u);
  EXPECT_TRUE(MTX_CopyRecordedEvents().empty());
  EXPECT_EQ(mtxtest::dbRows(m_dir + "docs/9042_trackingdb.sqlite"), 0);
  std::lock_guard<std::mutex> l(lock);
  EXPECT_EQ(taken.size(), static_cast<size_t>(kEvents));
  EXPECT_EQ(std::count_if(taken.begin(), taken.end(), [](const auto& v) { return v.second != 1; }), 0);
}

TEST_F(MTXServiceTest, RepliesTheClientCannotHoldAreRefusedAndLoseNothing) {
  std::string reproducer;
  {
    std::ifstream in(twtest::fixturesDir() + "/fuzz/telemetry-reply-number-outside-int-float-to-int-overflow.json");
    reproducer.assign(std::istreambuf_iterator<char>(in), {});
  }
  ASSERT_FALSE(reproducer.empty());
  const std::string deep = std::string(200000, '[') + std::string(200000, ']');
  // What every service answers; the post's events must stay, the ids stay
  // unknown, and no message is stored.
  // `ids`: the id services answer it too; `refused`: the whole reply is
  // refused, so the post keeps its events (else the post is answered).
  struct Case {
    const char* name;
    std::string body;
    bool ids, refused;
  };
  const Case cases[] = {
      {"numbers outside int", reproducer, true, true},
      {"deep id", "{\"resultCode\":0,\"messageId\":" + deep + "}", false, true},
      {"deep everywhere", "{\"resultCode\":0,\"uid\":1,\"hwId\":2,\"x\":" + deep + "}", true, true},
      {"huge ids", "{\"resultCode\":0,\"uid\":1e300,\"hwId\":\"99999999999\",\"messageId\":1e300,\"title\":\"x\"}",
       true, false},
      {"huge message id", "{\"resultCode\":0,\"messageId\":-1e300,\"title\":\"x\"}", false, false},
      {"object id", "{\"resultCode\":0,\"messageId\":{\"a\":1},\"title\":\"x\"}", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MTX_CleanUp();
    std::filesystem::remove_all(m_dir + "docs");
    std::filesystem::create_directories(m_dir + "docs");
    world().events.clear();
    world().alerts.clear();
    MTXTestServer server([&](const Request& r) {
      Reply reply = services()(r);
      if (c.ids || r.method == "POST" || path(r) == "/m2u/api/core/getMessage") reply.body = c.body;
      return reply;
    });
    startWithTwoEvents(server);
    MTX_GetMessage(1, 7421, 9042, "en", 4);
    MTX_PostEventsData();
    ASSERT_TRUE(pollUntil([&] {
      return posts(server) == 1 && !mtx::state().network->active() && mtx::state().controller->queue.empty();
    }));
    EXPECT_TRUE(world().alerts.empty());
    bool posted = false;
    for (const auto& [id, payload] : world().events) {
      EXPECT_NE(id, MTX_EVENT_MESSAGE);
      posted = posted || id == MTX_EVENT_POSTING_DONE;
    }
    EXPECT_EQ(posted, !c.refused);
    EXPECT_EQ(MTX_CopyRecordedEvents().size(), c.refused ? 2u : 0u);
    MTX_CleanUp();
    nlohmann::json saved = nlohmann::json::parse(std::ifstream(m_dir + "docs/defaults.json"));
    EXPECT_EQ(saved["mtxprods"][0]["vantouid"], c.ids ? "-1" : "555");
    EXPECT_EQ(saved["mtxprods"][0]["hwid"], c.ids ? "0" : "808");
    EXPECT_TRUE(saved["mtxprods"][0]["messages"].empty());
  }
}

TEST_F(MTXServiceTest, FortySecondsOfSilenceRaise34Once) {
  MTXTestServer server([](const Request&) {
    Reply r;
    r.hold = true;
    return r;
  });
  writeInfo(liveAt(server.address()));
  MTX_RegisterHandler(mtxtest::keepEvent);
  log(10000);
  ASSERT_TRUE(pollUntil([&] { return server.requestCount() >= 1; }));
  pump(38);
  EXPECT_TRUE(world().events.empty());
  pump(2);
  pump(30);
  ASSERT_EQ(world().events.size(), 1u);
  EXPECT_EQ(world().events[0].first, MTX_EVENT_NO_REPLY);
  server.release();
}

TEST_F(MTXServiceTest, PlaceholdersAreFilledWithIdsLearntMeanwhile) {
  MTXTestServer server(services(4321, 99));
  writeInfo(liveAt(server.address()));
  log(10000);  // queues the hardware-id, sell-id status and user-id requests
  // The message request is queued with "uid=-1" and "hwId=-1" behind them.
  MTX_GetMessage(-1, 7421, 9042, "en", 4);
  serve(server, 4);
  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 4u);
  EXPECT_EQ(path(requests[2]), "/user/api/iphone/getUid");
  EXPECT_EQ(path(requests[3]), "/m2u/api/core/getMessage");
  EXPECT_NE(requests[3].target.find("hwId=99&apiVer=1.0.1&uid=4321&"), std::string::npos) << requests[3].target;
}

TEST_F(MTXServiceTest, MessagesAreShownAnsweredExcludedAndShownAgainAfterAPause) {
  MTXTestServer server([](const Request& r) {
    Reply reply = services()(r);
    if (path(r) == "/m2u/api/core/getMessage") {
      if (r.target.find("excludeIds=&") != std::string::npos || r.target.back() == '=')
        reply.body = "{\"resultCode\":0,\"messageId\":17,\"title\":\"News\",\"message\":\"Hello\",\"url\":\"\"}";
      else
        reply.body = "{\"resultCode\":0,\"messageId\":18,\"title\":\"Sale\",\"message\":\"Go\","
                     "\"url\":\"https://example.org/sale\"}";
    }
    return reply;
  });
  writeInfo(liveAt(server.address()));
  log(10000);
  serve(server, 3);
  MTX_GetMessage(1, 7421, 9042, "ja", 4);
  serve(server, 4);
  ASSERT_EQ(world().alerts.size(), 1u);
  EXPECT_EQ(world().alerts[0].title, "News");
  EXPECT_EQ(world().alerts[0].but1, "\xE3\x82\xAD\xE3\x83\xA3\xE3\x83\xB3\xE3\x82\xBB\xE3\x83\xAB");  // one button
  EXPECT_EQ(world().alerts[0].but2, "");
  // A pause takes it down without an answer; a resume shows it again.
  MTX_Pause();
  EXPECT_FALSE(MTX_IsAlertShown());
  MTX_Resume();
  ASSERT_EQ(world().alerts.size(), 2u);
  MTX_AlertAnswered(0);  // declined
  auto shown = [] {
    int n = 0;
    for (const auto& e : MTX_CopyRecordedEvents()) n += e.at("eventType") == "30019";
    return n;
  };
  EXPECT_EQ(shown(), 2);
  // Declined: excluded from the next request, which brings a message with a link.
  MTX_GetMessage(1, 7421, 9042, "en", 4);
  serve(server, 5);
  EXPECT_NE(server.requests().back().target.find("excludeIds=17"), std::string::npos);
  ASSERT_EQ(world().alerts.size(), 3u);
  EXPECT_EQ(world().alerts[2].but1, "No, Thanks");
  EXPECT_EQ(world().alerts[2].but2, "YES");
  MTX_AlertAnswered(1);  // accepted: the link opens
  ASSERT_EQ(world().opened.size(), 1u);
  EXPECT_EQ(world().opened[0], "https://example.org/sale");
  std::vector<std::string> answers;
  for (const auto& e : MTX_CopyRecordedEvents())
    if (e.at("eventType") == "30020" || e.at("eventType") == "30021") answers.push_back(e.at("eventType"));
  EXPECT_EQ(answers, (std::vector<std::string>{"30020", "30021"}));
}

TEST_F(MTXServiceTest, TheServiceCanStopRecording) {
  bool disabled = true;
  MTXTestServer server([&](const Request& r) {
    Reply reply = services()(r);
    if (path(r) == "/tracking/api/core/getSellIdStatus")
      reply.body = disabled ? "{\"resultCode\":0,\"appDisabled\":1}" : "{\"resultCode\":0,\"appDisabled\":0,\"eventsDisabled\":[60001]}";
    return reply;
  });
  writeInfo(liveAt(server.address()));
  EXPECT_EQ(log(10000), 1);
  serve(server, 3);
  EXPECT_EQ(log(10001), 0);  // the application's logging is off
  MTX_CleanUp();
  disabled = false;
  start();
  EXPECT_EQ(log(10002), 0);  // still off until the service says otherwise
  serve(server, 4);
  EXPECT_EQ(log(60001), 0);  // this type is off
  EXPECT_EQ(log(60002), 1);
}

TEST_F(MTXServiceTest, ThePortalIsHandedToTheBrowserOrSaysThereIsNoNetwork) {
  MTXTestServer server(services());
  nlohmann::json info = liveAt(server.address());
  info["MGServerAddr"] = server.address();
  writeInfo(info);
  MTX_RegisterHandler(mtxtest::keepEvent);
  EXPECT_EQ(MTX_ShowMoreGames(9879, 7421, 9042, "en", "1.0.0", "menu"), 1);
  ASSERT_EQ(world().opened.size(), 1u);
  EXPECT_EQ(world().opened[0].rfind(server.address() + "/quintor-iphone-gameframe/moregames.jsp?gameid=0&gamelocale=en", 0),
            0u)
      << world().opened[0];
  EXPECT_NE(world().opened[0].find("&sellid=9042&width=320&height=480&deviceId=9879&cat=you"), std::string::npos);
  ASSERT_FALSE(world().events.empty());
  EXPECT_EQ(world().events.back().first, MTX_EVENT_PORTAL_CLOSED);
  // The login went out once, with an empty password.
  ASSERT_TRUE(pollUntil([&] {
    for (const Request& r : server.requests())
      if (path(r) == "/quintor-rest/auth/login") return true;
    return false;
  }));
  for (const Request& r : server.requests()) {
    if (path(r) == "/quintor-rest/auth/login") {
      EXPECT_NE(r.body.find("&password=&"), std::string::npos);
    }
  }
  // No network: the alert, nothing opened.
  world().connection = "N";
  world().opened.clear();
  MTX_ShowMoreGames(1, 7421, 9042, "en", "1.0.0", "menu");
  EXPECT_TRUE(world().opened.empty());
  ASSERT_FALSE(world().alerts.empty());
  EXPECT_EQ(world().alerts.back().title, "No Connection");
}

}  // namespace
