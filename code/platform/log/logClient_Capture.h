// A client that keeps every run it receives, for tests and tools that need
// to look at what was logged. Registers in its constructor.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "platform/log/logClient.h"

// Records colour runs, message types and the number of flushes under its own mutex, and hands out
// copies, so a test can read while other threads log. The callbacks arrive with the log mutexes
// held and then take m_lock; the readers take m_lock alone, which rules out a lock cycle.
class logClient_Capture : public logClient {
public:
  struct Run {
    int colour;
    std::string text;
    bool operator==(const Run& o) const { return colour == o.colour && text == o.text; }
  };

  explicit logClient_Capture(bool reg = true) {
    if (reg) _reg();
  }
  // The base destructor would unregister too late, after the vectors and the mutex are gone.
  ~logClient_Capture() override { logClient::_unreg(); }

  void _setLogType(logServer::e_LogTypes type) override {
    std::lock_guard<std::mutex> g(m_lock);
    m_types.push_back(type);
  }
  void _flush() override {
    std::lock_guard<std::mutex> g(m_lock);
    ++m_flushes;
  }
  void _log(int colour, const char* text) override {
    std::lock_guard<std::mutex> g(m_lock);
    // A null text is kept as an empty run, so the call still shows.
    m_runs.push_back(Run{colour, text ? text : ""});
  }

  std::vector<Run> runs() const {
    std::lock_guard<std::mutex> g(m_lock);
    return m_runs;
  }
  std::vector<logServer::e_LogTypes> types() const {
    std::lock_guard<std::mutex> g(m_lock);
    return m_types;
  }
  int flushes() const {
    std::lock_guard<std::mutex> g(m_lock);
    return m_flushes;
  }
  // Every run joined, colours dropped.
  std::string text() const {
    std::lock_guard<std::mutex> g(m_lock);
    std::string all;
    for (const Run& r : m_runs) all += r.text;
    return all;
  }
  void clear() {
    std::lock_guard<std::mutex> g(m_lock);
    m_runs.clear();
    m_types.clear();
    m_flushes = 0;
  }

private:
  mutable std::mutex m_lock;
  std::vector<Run> m_runs;
  std::vector<logServer::e_LogTypes> m_types;
  int m_flushes = 0;
};
