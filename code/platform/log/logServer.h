// The engine's log hub: messages of a type (error, warning, information) with
// colour escapes, gathered per thread, prefixed with the thread's name and
// handed run by run to the registered log clients at each form feed.
//
// Message texts are printf formats with colour escapes ("^R" ... "^^", see
// logClient) ending with a form feed, which flushes the line. A text without
// a form feed is held until a later message of the same thread brings one.
// The ordinary entries are filtered by the run-time level read from the
// environment variable TARNWICK_LOG: "none" (0), "error" (1), "warning" (2,
// the default) or "info" (3). s_logSpecial always reaches the clients.
#pragma once

#include <cstdarg>

class logClient;

class logServer {
public:
  enum e_LogTypes { LOG_ERROR = 0, LOG_WARNING = 1, LOG_INFORMATION = 2 };
  // Messages of a higher type are dropped, whatever the entry.
  static const int s_maxLogLevel = 2;
  // Run-time levels: the highest type the ordinary entries let through.
  enum e_LogLevel { LEVEL_NONE = -1, LEVEL_ERROR = 0, LEVEL_WARNING = 1, LEVEL_INFORMATION = 2 };
  // Size of a thread's message buffer and of the formatting buffer.
  static const int s_bufferSize = 4096;

  // Always reaches the clients (timings, archive reports).
  static void s_logSpecial(e_LogTypes type, const char* format, ...) __attribute__((format(printf, 2, 3)));
  static void s_vlogSpecial(e_LogTypes type, const char* format, va_list args);

  // Ordinary entries: filtered by the run-time level (TARNWICK_LOG).
  static void s_logInformation(const char* format, ...) __attribute__((format(printf, 1, 2)));
  static void s_logWarning(const char* format, ...) __attribute__((format(printf, 1, 2)));
  static void s_logError(const char* format, ...) __attribute__((format(printf, 1, 2)));
  static void s_f_logInformation(bool enabled, const char* format, ...) __attribute__((format(printf, 2, 3)));
  static void s_logPush();
  static void s_logPop();
  static void s_f_logPush(bool enabled);
  static void s_f_logPop(bool enabled);
  static int s_logCount(e_LogTypes type);
  static void s_logResetCounts();

  static void s_regLogClient(logClient* client);
  static void s_unregLogClient(logClient* client);
  // Frees the calling thread's message buffer: -1 when the slot could not be
  // created, 0 when the thread had no buffer, 1 when one was freed.
  // Any text still held by the thread is flushed first (ended by a newline).
  static int s_unregThread();

  // Run-time level of the ordinary entries (e_LogLevel). The first ordinary
  // message reads TARNWICK_LOG unless a level was set before.
  static void s_setLogLevel(int level);
  static int s_getLogLevel();
  // Reads TARNWICK_LOG again and answers the level now in force.
  static int s_readLogLevel();
  // Level named by a text ("none", "error", "warning", "info", "0".."3", case
  // ignored); false (and *level untouched) for anything else.
  static bool s_parseLogLevel(const char* text, int* level);
  // Current indentation depth of the calling thread.
  static int s_logDepth();

private:
  static void s_processBuffer(int type, const char* format, va_list args);
  static void s_flushMsgStream(const char* text, int length);
};
