// The engine's log hub: messages of a type (error, warning, information) with
// colour escapes, gathered per thread, prefixed with the thread's name and
// handed run by run to the registered log clients at each form feed.
#pragma once

#include <cstdarg>

class logClient;

class logServer {
public:
  enum e_LogTypes { LOG_ERROR = 0, LOG_WARNING = 1, LOG_INFORMATION = 2 };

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
  static int s_unregThread();
};
