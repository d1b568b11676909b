// Receivers of the log: the abstract client and the file, HTML and
// standard-error clients that the application registers.
#pragma once

#include <cstdio>

#include "platform/log/logServer.h"

// A client gets each flushed line of the log as colour runs: _setLogType with
// the message type, _log once per run (and once per newline), _flush at the
// end. Both log mutexes are held during these calls, so a client must not log.
class logClient {
public:
  // Colour numbers of the escapes (^L ^R ^G ^Y ^B ^P ^M ^C ^T ^W); -1 (^D) is the
  // client's default colour; entry 10 is the HTML log's background.
  enum { COLOR_DEFAULT = -1, COLOR_COUNT = 11, COLOR_BACKGROUND = 10 };
  static const float s_colors[COLOR_COUNT][3];

  logClient();
  // Unregisters.
  virtual ~logClient();
  logClient(const logClient&) = delete;
  logClient& operator=(const logClient&) = delete;

  // Registers with the server unless already registered.
  virtual void _reg();
  // Unregisters when registered.
  virtual void _unreg();
  // Type of the message now being flushed (nothing in the base).
  virtual void _setLogType(logServer::e_LogTypes type);
  virtual void _flush() = 0;
  virtual void _log(int colour, const char* text) = 0;

  bool isRegistered() const { return m_registered; }
  int defaultColor() const { return m_defaultColor; }

protected:
  int m_defaultColor;

private:
  friend class logServer;
  logClient* m_next;
  bool m_registered;
};

// Writes the runs to a text file (colours ignored).
class logClient_File : public logClient {
public:
  // Opens path with mode "w+", else the fallback path; registers only when a
  // file is open and reg is true. Null paths are skipped.
  logClient_File(const char* path, const char* fallback, bool reg);
  // Unregisters and closes the stream.
  ~logClient_File() override;

  void _flush() override;
  void _log(int colour, const char* text) override;

  bool isOpen() const { return m_file != nullptr; }

protected:
  // For clients on a stream they do not open (standard error).
  explicit logClient_File(FILE* stream);
  FILE* m_file;
};

// Writes the runs as an HTML page with one font tag per coloured run.
class logClient_HTML : public logClient_File {
public:
  // A file client on path (fallback "logger.html"); registers even when no
  // file could be opened.
  explicit logClient_HTML(const char* path);
  ~logClient_HTML() override;

  void _log(int colour, const char* text) override;

private:
  void writeText(const char* text);
  unsigned char m_background[3];
};

// Writes the runs to the standard error stream, without colours.
class logClient_stderr : public logClient_File {
public:
  logClient_stderr();
  ~logClient_stderr() override;
};
