// The client over simulated days against a local server that answers at
// random with success, errors, garbage, slowness, deeply nested JSON and
// silence, with forced posts mixed in: every event logged is either taken by
// the server exactly once or still recorded at the end. The longest client
// tick (its poll and the events logged in it) is reported, not asserted.
// Thread-checked: a case here starts a thread (see tw_test in cmake/Tarnwick.cmake).
#include "marketing/MTXHarness.h"
#include "marketing/MTXTestServer.h"

#include <time.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <vector>

#include "App/MTXInternal.h"
#include "App/VantoMTX_Network.h"

namespace {

using mtxtest::MTXTest;
using mtxtest::world;
using Reply = MTXTestServer::Reply;
using Request = MTXTestServer::Request;

// The server's side: what it answered, and the event values of every post it
// acknowledged.
class SoakServer {
public:
  explicit SoakServer(unsigned seed) : m_random(seed) {}

  Reply answer(const Request& r) {
    std::lock_guard<std::mutex> l(m_lock);
    Reply reply;
    const std::string path = r.target.substr(0, r.target.find('?'));
    if (path == "/product/api/iphone/getHwId") reply.body = "{\"resultCode\":0,\"hwId\":808}";
    if (path == "/user/api/iphone/getUid") reply.body = "{\"resultCode\":0,\"uid\":555}";
    if (path == "/tracking/api/core/getSellIdStatus") reply.body = "{\"resultCode\":0,\"appDisabled\":0}";
    const int kind = std::uniform_int_distribution<int>(0, 9)(m_random);
    ++m_kinds[kind];
    switch (kind) {
      case 0:
        reply.body = "{\"resultCode\":-5}";
        break;
      case 1:
        reply.status = 500;
        reply.body = "<html>Internal Server Error</html>";
        break;
      case 2:
        reply.body = "<html>proxy login</html>";
        break;
      case 3:
        reply.body = "{\"resultCode\":0,\"x\":" + std::string(100000, '[') + std::string(100000, ']') + "}";
        break;
      case 4:
        reply.drop = true;  // silence: the connection closes unanswered
        break;
      case 5:
        std::this_thread::sleep_for(std::chrono::milliseconds(std::uniform_int_distribution<int>(10, 80)(m_random)));
        [[fallthrough]];
      default:
        if (r.method == "POST") acknowledge(r.body);
        break;
    }
    return reply;
  }

  std::map<std::string, int> taken() {
    std::lock_guard<std::mutex> l(m_lock);
    return m_taken;
  }
  std::string kinds() {
    std::lock_guard<std::mutex> l(m_lock);
    std::string out;
    for (const auto& [k, n] : m_kinds) out += std::to_string(k) + ":" + std::to_string(n) + " ";
    return out;
  }

private:
  void acknowledge(const std::string& body) {
    const nlohmann::json post = nlohmann::json::parse(body, nullptr, false);
    if (!post.is_object() || !post.contains("events")) return;
    for (const auto& e : post["events"]) ++m_taken[e.value("eventValue01", std::string())];
  }

  std::mutex m_lock;
  std::mt19937 m_random;
  std::map<std::string, int> m_taken;
  std::map<int, int> m_kinds;
};

class MTXSoakTest : public MTXTest {
protected:
  // Logs `events` events, two a tick at about `days` simulated days' pace,
  // forcing a post every 5 ticks and restarting the client at each day's
  // end; then checks every event's fate. While more than 4,000 events wait,
  // ticks pass without new ones (the table's size cap is not under test
  // here, and how fast posts drain depends on the machine). Bounded in real
  // time by `seconds`.
  void soak(int events, int days, int seconds) {
    SoakServer answers(20261216);
    MTXTestServer server([&](const Request& r) { return answers.answer(r); }, 10000000, seconds + 60);
    writeInfo(liveAt(server.address()));
    const int ticksPerDay = events / 2 / days;
    const double step = 86400.0 / ticksPerDay;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    std::vector<double> spentMs, cpuMs;
    int logged = 0;
    int waiting = 0;
    MTX_SetLoggingConfig(180, 600, 10000);
    for (int t = 0; logged < events && std::chrono::steady_clock::now() < deadline; ++t) {
      if (t > 0 && t % ticksPerDay == 0) {
        drain();
        MTX_CleanUp();
        start();
        MTX_SetLoggingConfig(180, 600, 10000);
      }
      if (t % 10 == 0 && mtx::state().user)
        waiting = mtx::getCount() + static_cast<int>(mtx::state().user->trackingData.size());
      world().clock += step;
      const auto t0 = std::chrono::steady_clock::now();
      const double c0 = threadCpuMs();
      for (int i = 0; i < 2 && waiting < 4000; ++i) {
        const std::string value = "e" + std::to_string(logged++);
        MTX_LogVantoServer(1, 7421, 9042, "1.0.0", 60001, 15, value.c_str(), 0, nullptr, world().clock);
      }
      if (t % 5 == 0) MTX_PostEventsData();
      MTX_Poll();
      spentMs.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
      cpuMs.push_back(threadCpuMs() - c0);
      std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    const double daysRun = world().clock / 86400.0 - 1700000000.0 / 86400.0;
    drain();
    ASSERT_EQ(logged, events) << "the soak ran out of time";
    // Each event is either acknowledged once or still recorded, never both.
    std::set<std::string> recorded;
    for (const auto& e : MTX_CopyRecordedEvents()) {
      EXPECT_TRUE(recorded.insert(e.at("eventValue01")).second) << "recorded twice: " << e.at("eventValue01");
    }
    const std::map<std::string, int> taken = answers.taken();
    int lost = 0, twice = 0;
    for (int i = 0; i < logged; ++i) {
      const std::string value = "e" + std::to_string(i);
      auto it = taken.find(value);
      const int n = (it == taken.end() ? 0 : it->second) + static_cast<int>(recorded.count(value));
      lost += n == 0;
      twice += n > 1;
    }
    EXPECT_EQ(lost, 0);
    EXPECT_EQ(twice, 0);
    std::printf("soak: %d events over %.1f simulated days, %zu taken, %zu still recorded, %zu requests (by answer "
                "kind %s)\n",
                logged, daysRun, taken.size(), recorded.size(), server.requestCount(), answers.kinds().c_str());
    report("ticks (wall)", spentMs);
    report("ticks (thread CPU)", cpuMs);
  }

  static double threadCpuMs() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
  }

  void report(const char* what, std::vector<double> ms) {
    if (ms.empty()) return;
    std::sort(ms.begin(), ms.end());
    const long over = std::count_if(ms.begin(), ms.end(), [](double v) { return v > 33; });
    std::printf("soak %s: longest %.2f ms, 99.9%% %.2f ms, median %.3f ms, %ld of %zu over 33 ms\n", what, ms.back(),
                ms[ms.size() * 999 / 1000], ms[ms.size() / 2], over, ms.size());
    RecordProperty(std::string(what) + " longest ms", std::to_string(ms.back()));
  }

  // Polls until no request is in flight or queued (about twenty real seconds at most).
  void drain() {
    mtx::State& s = mtx::state();
    for (int i = 0; i < 20000; ++i) {
      const bool busy = s.controller && (s.controller->requestPending || !s.controller->queue.empty());
      if (!busy) return;
      // The controller's ticks follow the platform clock: it goes on as
      // the real time does, or a request queued after its last tick waits.
      world().clock += 0.001;
      MTX_Poll();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ADD_FAILURE() << "the client did not settle: pending " << s.controller->requestPending << " queue "
                  << s.controller->queue.size() << " state " << s.controller->currState << " received "
                  << s.controller->receivedResponse;
  }
};

TEST_F(MTXSoakTest, TwoDaysOfFourThousandEvents) { soak(4000, 2, 120); }

// 100,000 events over four days: run with the "long" label.
TEST_F(MTXSoakTest, LongFourDaysOfAHundredThousandEvents) { soak(100000, 4, 1500); }

}  // namespace
