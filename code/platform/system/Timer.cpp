// Microsecond stopwatch.
#include "platform/system/Timer.h"

#include <cstdio>
#include <cstring>

#include "platform/log/logServer.h"
#include "platform_linux/SystemClock.h"

// Measures spans of time by reading SystemClock and keeping start, end and elapsed microseconds as
// fields. begin sets the start, end replaces the elapsed time and add increases it; neither moves
// the start, so a span is added once only if begin or log comes before each add. log measures a
// timer still running, prints it through print and starts the next span.
void Timer::begin(const char* label) {
  if (label) m_label = label;
  m_start = SystemClock::Current();
}

void Timer::end() {
  m_end = SystemClock::Current();
  m_elapsed = static_cast<int64_t>(m_end - m_start);
}

void Timer::add() {
  m_end = SystemClock::Current();
  m_elapsed += static_cast<int64_t>(m_end - m_start);
}

void Timer::log(const char* label) {
  if (m_end < m_start) end();
  if (label) m_label = label;
  else if (!m_label) m_label = "";
  char text[64];
  print(text, sizeof text);
  TW_LOG_INFO("[^CTIMER^^] ^Y%s^^: ^W%s^^\f", m_label, text);
  m_start = SystemClock::Current();
}

// Splits the magnitude into groups of three digits and starts at the highest group that is not
// zero: 1234567 gives g 0, m 1, k 234, u 567 and prints "1,234,567" plus the unit.
char* Timer::print(char* buffer, unsigned long size) const {
  if (!buffer || size == 0) return buffer;
  const char* sign = m_elapsed < 0 ? "-" : "";
  // Negating in unsigned arithmetic keeps the lowest int64_t value from overflowing.
  const unsigned long long t =
      m_elapsed < 0 ? 0ull - static_cast<unsigned long long>(m_elapsed) : static_cast<unsigned long long>(m_elapsed);
  const unsigned long long g = t / 1000000000ull;
  const unsigned long long m = (t / 1000000ull) % 1000ull;
  const unsigned long long k = (t / 1000ull) % 1000ull;
  const unsigned long long u = t % 1000ull;
  if (g > 0) std::snprintf(buffer, size, "%s%llu,%03llu,%03llu,%03llu", sign, g, m, k, u);
  else if (m > 0) std::snprintf(buffer, size, "%s%llu,%03llu,%03llu", sign, m, k, u);
  else if (k > 0) std::snprintf(buffer, size, "%s%llu,%03llu", sign, k, u);
  else std::snprintf(buffer, size, "%s%llu", sign, u);
  size_t used = std::strlen(buffer);
  const char unit[] = " \xC2\xB5s";
  for (size_t i = 0; unit[i] && used + 1 < size; ++i) buffer[used++] = unit[i];
  buffer[used] = 0;
  return buffer;
}
