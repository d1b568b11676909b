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
//
// Code logs through the TW_LOG_ macros below: each message starts with the
// place the compiler names, "file:line: Class::function(): ", so no message
// can name another function than the one it is logged from.
#pragma once

#include <cstdarg>

class logClient;

// Where a message is logged from: the compiler's full name of the function
// (__PRETTY_FUNCTION__), its source file and line.
struct logPlace {
  const char* function;
  const char* file;
  int line;
};

#define TW_LOG_PLACE (logPlace{__PRETTY_FUNCTION__, __FILE__, __LINE__})
// One per type: the format and its arguments as printf takes them.
#define TW_LOG_ERROR(...) logServer::s_logError(TW_LOG_PLACE, __VA_ARGS__)
#define TW_LOG_WARNING(...) logServer::s_logWarning(TW_LOG_PLACE, __VA_ARGS__)
#define TW_LOG_INFO(...) logServer::s_logInformation(TW_LOG_PLACE, __VA_ARGS__)
// Information only while enabled is true (a module's or driver's own switch).
#define TW_LOG_INFO_IF(enabled, ...) logServer::s_f_logInformation((enabled), TW_LOG_PLACE, __VA_ARGS__)
// Past the run-time level, as s_logSpecial, with the place.
#define TW_LOG_SPECIAL(type, ...) logServer::s_logSpecial((type), TW_LOG_PLACE, __VA_ARGS__)

class logServer {
public:
  enum e_LogTypes { LOG_ERROR = 0, LOG_WARNING = 1, LOG_INFORMATION = 2 };
  // Messages of a higher type are dropped, whatever the entry.
  static const int s_maxLogLevel = 2;
  // Run-time levels: the highest type the ordinary entries let through.
  enum e_LogLevel { LEVEL_NONE = -1, LEVEL_ERROR = 0, LEVEL_WARNING = 1, LEVEL_INFORMATION = 2 };
  // Size of a thread's message buffer and of the formatting buffer.
  static const int s_bufferSize = 4096;

  // Always reaches the clients (timings, archive reports, a program's own
  // output); the text as given, without a place.
  static void s_logSpecial(e_LogTypes type, const char* format, ...) __attribute__((format(printf, 2, 3)));
  // The same with the place first (TW_LOG_SPECIAL).
  static void s_logSpecial(e_LogTypes type, const logPlace& place, const char* format, ...)
      __attribute__((format(printf, 3, 4)));

  // Ordinary entries, through the TW_LOG_ macros: filtered by the run-time
  // level (TARNWICK_LOG), the place written first.
  static void s_logInformation(const logPlace& place, const char* format, ...) __attribute__((format(printf, 2, 3)));
  static void s_logWarning(const logPlace& place, const char* format, ...) __attribute__((format(printf, 2, 3)));
  static void s_logError(const logPlace& place, const char* format, ...) __attribute__((format(printf, 2, 3)));
  static void s_f_logInformation(bool enabled, const logPlace& place, const char* format, ...)
      __attribute__((format(printf, 3, 4)));
  // The qualified name of a function in the compiler's full name of it
  // ("bool goCity::Init(int)" gives "goCity::Init"; a lambda gives the
  // function it is in): *length characters from the pointer answered.
  static const char* s_placeName(const char* function, int* length);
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
  static void s_processBuffer(int type, const logPlace* place, const char* format, va_list args);
  static void s_flushMsgStream(const char* text, int length);
};
