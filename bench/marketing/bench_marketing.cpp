// The marketing client's costs: a 100-event batch into the event database
// beside the sqlite3 program inserting the same rows in one transaction; a
// tick with an empty queue beside an empty loop; ticks while an event post is
// in flight against a local server (p99 reported); the longest tick while a
// 600 KB reply arrives and is read, beside parsing that reply on the caller's
// thread.
#include <benchmark/benchmark.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "App/MTX.h"
#include "App/MTXInternal.h"
#include "marketing/MTXTestServer.h"

namespace {

// The time the client sees, in seconds. The benchmarks move it by hand, so delays pass without
// waiting; it is shared and not set back between them.
double s_clock = 1700000000.0;
double benchClock(void*) { return s_clock; }
void quiet(void*, const char*) {}

// Makes an empty folder under the system's temporary directory, deleting what an earlier run left
// there. The result ends in a slash because callers append file names directly.
std::string folder(const char* name) {
  const std::string dir = std::filesystem::temp_directory_path().string() + "/tw_bench_marketing_" + name + "/";
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir;
}

// Writes the info text and closes the file before the platform is set, so the client finds it
// complete. Documents and temporary files share the one folder.
void startClient(const std::string& dir, const std::string& info) {
  FILE* f = std::fopen((dir + "info.json").c_str(), "w");
  std::fputs(info.c_str(), f);
  std::fclose(f);
  mtx::Platform p;
  p.now = benchClock;
  p.log = quiet;
  p.documentsDir = dir;
  p.temporaryDir = dir;
  p.bundleDir = std::string(TW_SOURCE_ROOT) + "/";
  p.infoPath = dir + "info.json";
  MTX_SetPlatform(p);
  MTX_SetLoggingConfig(180, 600, 10000);
}

// A hundred events alike except for step, which runs from 1 to 100. All values are strings,
// numbers included.
std::vector<mtx::Event> batch() {
  std::vector<mtx::Event> events;
  for (int i = 0; i < 100; ++i)
    events.push_back({{"eventType", "60001"},
                      {"step", std::to_string(i + 1)},
                      {"session", "202311142213204294967295"},
                      {"eventKeyType01", "15"},
                      {"eventValue01", "Riverside"},
                      {"eventKeyType02", "0"},
                      {"eventValue02", ""},
                      {"timestamp", "20231114_221320"}});
  return events;
}

void BM_InsertBatch_Ours(benchmark::State& state) {
  const std::string dir = folder("insert");
  startClient(dir, "{}");
  MTX_LogVantoServer(1, 7421, 9042, "1.0.0", 10000, 0, nullptr, 0, nullptr, s_clock);
  const auto events = batch();
  int n = 0;
  for (auto _ : state) {
    // At 100 rows a batch, a fresh database every 90 batches keeps the inserted rows at about
    // 9,000.
    if (++n % 90 == 0) {  // stay below the table's 10,000-row cap
      state.PauseTiming();
      std::filesystem::remove(dir + "9042_trackingdb.sqlite");
      // The flag is cleared along with the file, as it would otherwise still say that the database
      // exists.
      mtx::state().dbCreated = false;
      mtx::createDB();
      state.ResumeTiming();
    }
    benchmark::DoNotOptimize(mtx::insertEvents(events));
  }
  MTX_CleanUp();
}

void BM_InsertBatch_Anchor(benchmark::State& state) {
  const std::string dir = folder("anchor");
  // Puts all 100 inserts between one begin and commit, so sqlite3 commits once per batch instead
  // of once per row.
  std::string sql = "begin;\n";
  for (const auto& e : batch())
    sql += "insert into trackingdb (session, eventType, step, priority, eventKeyType01, eventValue01, eventKeyType02, "
           "eventValue02, timestamp) values ('" + e.at("session") + "', 60001, " + e.at("step") +
           ", 0, 15, 'Riverside', 0, '', '20231114_221320');\n";
  sql += "commit;\n";
  const std::string script = dir + "batch.sql";
  FILE* f = std::fopen(script.c_str(), "w");
  std::fputs(sql.c_str(), f);
  std::fclose(f);
  const std::string db = dir + "anchor.sqlite";
  const std::string make = "sqlite3 " + db + " < " + std::string(TW_SOURCE_ROOT) + "/data/marketing/trackingdb.sql";
  // This first run creates the database and also shows whether the program can be run: a non-zero
  // status skips the benchmark.
  if (std::system(make.c_str()) != 0) {
    state.SkipWithError("the sqlite3 program is missing");
    return;
  }
  // Each iteration starts a shell and a sqlite3 process, so their launch is part of the anchor's
  // time.
  const std::string run = "sqlite3 " + db + " < " + script;
  int n = 0;
  for (auto _ : state) {
    if (++n % 90 == 0) {
      // Same reset rhythm as the client's benchmark, with the rebuilding kept out of the timing.
      state.PauseTiming();
      std::filesystem::remove(db);
      std::system(make.c_str());
      state.ResumeTiming();
    }
    benchmark::DoNotOptimize(std::system(run.c_str()));
  }
}

void BM_TickEmptyQueue_Ours(benchmark::State& state) {
  const std::string dir = folder("tick");
  startClient(dir, "{}");
  MTX_LogVantoServer(1, 7421, 9042, "1.0.0", 10000, 0, nullptr, 0, nullptr, s_clock);
  mtx::state().controller->startDelay = -1;  // no post becomes due
  for (auto _ : state) {
    // Every tick moves the client's clock on by 0.04 s, so its time-based checks see time passing.
    s_clock += 0.04;
    MTX_Poll();
  }
  MTX_CleanUp();
}

void BM_TickEmptyQueue_Anchor(benchmark::State& state) {
  for (auto _ : state) {
    s_clock += 0.04;
    benchmark::DoNotOptimize(s_clock);
  }
}

void BM_TickPostInFlight_Ours(benchmark::State& state) {
  MTXTestServer server([](const MTXTestServer::Request&) { return MTXTestServer::Reply(); }, 1000000, 600);
  const std::string dir = folder("inflight");
  // Both service addresses point to the local test server, so the posts do not leave the machine.
  startClient(dir, "{\"Services\":{\"live\":{\"core\":\"" + server.address() + "\",\"tracking\":\"" +
                       server.address() + "\"}}}");
  std::vector<double> micros;
  for (auto _ : state) {
    state.PauseTiming();
    // A new post is made only when the last one has been answered. The paused section covers the
    // logging of 20 events and the post call, leaving the poll to be measured.
    if (!mtx::state().controller->requestPending) {
      for (int i = 0; i < 20; ++i)
        MTX_LogVantoServer(1, 7421, 9042, "1.0.0", 60001, 0, nullptr, 0, nullptr, s_clock);
      MTX_PostEventsData();
    }
    s_clock += 0.04;
    state.ResumeTiming();
    // Each poll is also timed by hand, because the benchmark itself reports an average and
    // percentiles need the single samples.
    const auto t0 = std::chrono::steady_clock::now();
    MTX_Poll();
    micros.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count());
  }
  std::sort(micros.begin(), micros.end());
  if (!micros.empty()) {
    state.counters["p50_us"] = micros[micros.size() / 2];
    // With 5000 sorted samples this is index 4950, so 49 samples lie beyond it.
    state.counters["p99_us"] = micros[micros.size() * 99 / 100];
  }
  // Shows that posts really reached the server while the ticks were measured.
  state.counters["requests"] = static_cast<double>(server.requestCount());
  MTX_CleanUp();
}

// A message reply of about 600 KB: tickers of padding around the message.
std::string largeReply() {
  nlohmann::json reply = {{"resultCode", 0}, {"messageId", 17}, {"title", "News"}, {"message", "Hello"}};
  nlohmann::json tickers = nlohmann::json::array();
  // Each ticker takes about 160 bytes as text, 120 of them padding, so 4000 make up nearly the
  // whole reply.
  for (int i = 0; i < 4000; ++i)
    tickers.push_back({{"tickerId", i}, {"title", std::string(60, 't')}, {"message", std::string(60, 'm')}});
  reply["tickers"] = tickers;
  return reply.dump();
}

void BM_TickLargeReply_Ours(benchmark::State& state) {
  const std::string body = largeReply();
  // The handler holds body by reference. body is declared before the server and so outlives it.
  MTXTestServer server([&](const MTXTestServer::Request&) {
    MTXTestServer::Reply r;
    r.body = body;
    return r;
  }, 1000000, 600);
  const std::string dir = folder("large");
  startClient(dir, "{\"Services\":{\"live\":{\"core\":\"" + server.address() + "\",\"tracking\":\"" +
                       server.address() + "\"}}}");
  double longest = 0, longestCpu = 0;
  // CPU time of the calling thread alone. A tick that is long by the wall clock but short here was
  // waiting or preempted, not working.
  const auto cpuMs = [] {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
  };
  for (auto _ : state) {
    // An event post (and any id request before it): ticks until every
    // request made is answered and read.
    const size_t before = server.requestCount();
    MTX_LogVantoServer(1, 7421, 9042, "1.0.0", 10000, 0, nullptr, 0, nullptr, s_clock);
    MTX_PostEventsData();
    const mtx::Controller& c = *mtx::state().controller;
    // Polls at least once, then goes on while no new request has reached the server, one is still
    // pending, or events remain queued. The count taken before logging keeps the loop from ending
    // before the post has started.
    do {
      s_clock += 0.04;
      const auto t0 = std::chrono::steady_clock::now();
      const double c0 = cpuMs();
      MTX_Poll();
      const auto spent = std::chrono::steady_clock::now() - t0;
      // The maximum is kept over all ticks of all iterations, since a single slow tick is what a
      // player would notice as a stutter.
      longest = std::max(longest, std::chrono::duration<double, std::milli>(spent).count());
      longestCpu = std::max(longestCpu, cpuMs() - c0);
    } while (server.requestCount() == before || c.requestPending || !c.queue.empty());
  }
  state.counters["longest_tick_ms"] = longest;
  state.counters["longest_tick_cpu_ms"] = longestCpu;
  state.counters["reply_bytes"] = static_cast<double>(body.size());
  MTX_CleanUp();
}

void BM_ParseLargeReply_Anchor(benchmark::State& state) {
  const std::string body = largeReply();
  // The text is built before the loop, so only the parsing and the release of the parsed value are
  // timed.
  for (auto _ : state) benchmark::DoNotOptimize(nlohmann::json::parse(body));
  state.counters["reply_bytes"] = static_cast<double>(body.size());
}

BENCHMARK(BM_InsertBatch_Ours)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_InsertBatch_Anchor)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TickEmptyQueue_Ours);
BENCHMARK(BM_TickEmptyQueue_Anchor);
// The fixed count gives the percentiles the same number of samples in every run.
BENCHMARK(BM_TickPostInFlight_Ours)->Iterations(5000)->Unit(benchmark::kMicrosecond);
// Twenty full exchanges, each of many ticks; the longest-tick counters, not the time per
// iteration, describe the cost of one tick.
BENCHMARK(BM_TickLargeReply_Ours)->Iterations(20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseLargeReply_Anchor)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
