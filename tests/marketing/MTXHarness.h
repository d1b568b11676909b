// The marketing tests' platform: a clock the test drives, the log, alerts
// and opened links kept for checking, a scratch documents folder per test
// and a property list written by the test.
#pragma once

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sqlite3.h>
#include <sys/resource.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "App/MTX.h"
#include "support/TestEnv.h"

namespace mtxtest {

struct Alert {
  std::string title, text, but1, but2;
};

struct World {
  double clock = 1700000000.0;  // 2023-11-14 22:13:20 UTC
  std::vector<std::string> logs;
  std::vector<std::string> warnings;
  std::vector<Alert> alerts;
  std::vector<std::string> opened;
  std::vector<std::pair<MTX_EventID, std::string>> events;
  const char* connection = "W";
  int alertAnswer = mtx::kAlertWaiting;
};

inline World& world() {
  static World w;
  return w;
}

inline double clockNow(void*) { return world().clock; }
inline void keepLog(void*, const char* text) { world().logs.push_back(text); }
inline void keepWarning(void*, const char* text) { world().warnings.push_back(text); }
inline int keepAlert(void*, const char* title, const char* text, const char* but1, const char* but2) {
  world().alerts.push_back({title, text, but1, but2 ? but2 : ""});
  return world().alertAnswer;
}
inline bool keepURL(void*, const char* url) {
  world().opened.push_back(url);
  return true;
}
inline const char* connection(void*) { return world().connection; }
inline void keepEvent(MTX_EventID id, void* payload) {
  world().events.push_back({id, payload && (id == 2 || id == 20 || id == 24 || id == 26)
                                    ? std::string(static_cast<const char*>(payload))
                                    : std::string()});
}

// Rows in an event database read by another connection; -1 when it cannot be read.
inline int dbRows(const std::string& path) {
  sqlite3* db = nullptr;
  int n = -1;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, "select count(*) from trackingdb", -1, &st, nullptr) == SQLITE_OK &&
        sqlite3_step(st) == SQLITE_ROW)
      n = sqlite3_column_int(st, 0);
    sqlite3_finalize(st);
  }
  sqlite3_close(db);
  return n;
}

// The sum of the counts "<n> events dropped" in the lines that hold `part`.
inline long long droppedIn(const std::vector<std::string>& lines, const std::string& part) {
  static const std::regex count("([0-9]+) events? dropped");
  long long n = 0;
  std::smatch m;
  for (const std::string& l : lines)
    if (l.find(part) != std::string::npos && std::regex_search(l, m, count)) n += std::stoll(m[1]);
  return n;
}

// While it lives, every file write of the process past `bytes` fails with
// EFBIG, as on a full disk; SIGXFSZ is ignored, as the game ignores it.
class FileSizeLimit {
public:
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &m_old);
    m_handler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = m_old;
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &m_old);
    std::signal(SIGXFSZ, m_handler);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
  rlimit m_old{};
  void (*m_handler)(int) = SIG_DFL;
};

// One client per test in its own folder; cleaned up at the end.
class MTXTest : public ::testing::Test {
protected:
  void SetUp() override {
    world() = World();
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    m_dir = twtest::tempDir() + "/mtx/" + info->test_suite_name() + "." + info->name() + "/";
    std::filesystem::remove_all(m_dir);
    std::filesystem::create_directories(m_dir + "docs");
    std::filesystem::create_directories(m_dir + "tmp");
    writeInfo(nlohmann::json{{"CFBundleVersion", "1.0.0"}, {"ServerEnvironment", "live"}});
  }
  void TearDown() override { MTX_CleanUp(); }

  // The property list the client reads at its start.
  void writeInfo(const nlohmann::json& info) {
    std::ofstream(m_dir + "info.json") << info.dump();
    start();
  }
  // Services of the live environment at a server's address.
  nlohmann::json liveAt(const std::string& address) {
    return nlohmann::json{{"ServerEnvironment", "live"},
                          {"Services", {{"live", {{"core", address}, {"tracking", address}}}}}};
  }
  void start() {
    mtx::Platform p;
    p.now = clockNow;
    p.log = keepLog;
    p.warn = keepWarning;
    p.showAlert = keepAlert;
    p.openURL = keepURL;
    p.connectionType = connection;
    p.documentsDir = m_dir + "docs/";
    p.temporaryDir = m_dir + "tmp/";
    p.bundleDir = std::string(std::getenv("TARNWICK_DATA")) + "/../";
    p.infoPath = m_dir + "info.json";
    MTX_SetPlatform(p);
  }
  // Advances the client's clock by `seconds` in 0.04 s ticks, polling the
  // client each tick (a little real time passes for the network).
  void pump(double seconds, int realMicros = 0) {
    for (double t = 0; t < seconds; t += 0.04) {
      world().clock += 0.04;
      MTX_Poll();
      if (realMicros) std::this_thread::sleep_for(std::chrono::microseconds(realMicros));
    }
  }
  // Polls (the clock still) until `done` holds or about five real seconds pass.
  template <typename F>
  bool pollUntil(F done) {
    for (int i = 0; i < 5000 && !done(); ++i) {
      world().clock += 0.04;
      MTX_Poll();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return done();
  }
  // Polls with the clock held, so that no timer of the client runs, until
  // `done` holds or about five real seconds pass: for what a busy machine
  // may still be delivering.
  template <typename F>
  bool settle(F done) {
    for (int i = 0; i < 5000 && !done(); ++i) {
      MTX_Poll();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return done();
  }
  int log(int type, const char* v1 = nullptr, double date = 0) {
    return MTX_LogVantoServer(1, 7421, 9042, "1.0.0", type, v1 ? 15 : 0, v1, 0, nullptr,
                              date ? date : world().clock);
  }
  std::vector<std::string> types() {
    std::vector<std::string> out;
    for (const auto& e : MTX_CopyRecordedEvents()) out.push_back(e.at("eventType"));
    return out;
  }
  bool hasLog(const std::string& part) {
    for (const std::string& l : world().logs)
      if (l.find(part) != std::string::npos) return true;
    return false;
  }

  std::string m_dir;
};

}  // namespace mtxtest
