// Collects every flushed log line while it lives, with the standard-error
// level raised to warnings so the messages under test are produced.
#pragma once

#include <algorithm>
#include <string>

#include "platform/log/logClient.h"
#include "platform/log/logServer.h"

namespace twtest {

// Sets the run-time log level while it lives and puts the old one back.
class LogLevel {
public:
  explicit LogLevel(int level) : m_oldLevel(logServer::s_getLogLevel()) { logServer::s_setLogLevel(level); }
  ~LogLevel() { logServer::s_setLogLevel(m_oldLevel); }
  LogLevel(const LogLevel&) = delete;
  LogLevel& operator=(const LogLevel&) = delete;

private:
  int m_oldLevel;
};

// The log lines in captured text (the empty lines between them aside);
// with `naming`, only those that hold it.
inline int logLines(const std::string& text, const char* naming = nullptr) {
  int lines = 0;
  for (size_t at = 0; at < text.size();) {
    const size_t end = std::min(text.find('\n', at), text.size());
    if (end > at && (!naming || text.substr(at, end - at).find(naming) != std::string::npos)) ++lines;
    at = end + 1;
  }
  return lines;
}

class LogCapture : public logClient {
public:
  LogCapture() : m_oldLevel(logServer::s_getLogLevel()) {
    logServer::s_setLogLevel(logServer::LEVEL_WARNING);
    _reg();
  }
  ~LogCapture() override {
    _unreg();
    logServer::s_setLogLevel(m_oldLevel);
  }
  void _flush() override { m_text += "\n"; }
  void _log(int, const char* text) override { m_text += text; }
  const std::string& text() const { return m_text; }
  bool contains(const std::string& s) const { return m_text.find(s) != std::string::npos; }
  // How often the text was logged.
  int count(const std::string& s) const {
    int n = 0;
    for (size_t at = m_text.find(s); at != std::string::npos; at = m_text.find(s, at + 1)) ++n;
    return n;
  }
  void clear() { m_text.clear(); }

private:
  std::string m_text;
  int m_oldLevel;
};

}  // namespace twtest
