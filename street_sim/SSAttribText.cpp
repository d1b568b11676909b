// The attribute files' shared reader: line counting, numbers, one log line a fault.
#include "street_sim/SSAttribText.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>

#include "platform/log/logServer.h"
#include "street_sim/SSStrtSimLayer.h"

// Reads an attribute file line by line and turns leading numbers into ints. The line counter
// advances before the read, so a missing line is reported under the number it would have had, and
// only the first fault is logged.
bool SSAttribText::Next(const char* what) {
  ++m_line;
  if (SSStrtSimLayer::GetTextLine(m_file, m_text)) return true;
  return Fail(what);
}

int SSAttribText::Scan(int* values, int n) const {
  const char* p = m_text.c_str();
  int got = 0;
  while (got < n) {
    while (*p && std::isspace((unsigned char)*p)) ++p;
    const char* digits = p;
    if (*digits == '+' || *digits == '-') ++digits;
    // Stops at the first text that is not a number: "12 -7x 5" yields 12 and -7 and answers 2,
    // which NextInts rejects if three were wanted.
    if (!std::isdigit((unsigned char)*digits)) break;
    char* end = nullptr;
    errno = 0;
    const long long v = std::strtoll(p, &end, 10);
    values[got++] = v > INT_MAX ? INT_MAX : v < INT_MIN ? INT_MIN : int(v);
    p = end;
  }
  return got;
}

bool SSAttribText::NextInts(int* values, int n, const char* what) {
  if (!Next(what)) return false;
  if (Scan(values, n) < n) return Fail(what);
  return true;
}

bool SSAttribText::Fail(const char* why) {
  if (!m_failed) {
    m_failed = true;
    const char* name = File::valid(m_source) ? File::getFilename(m_source) : nullptr;
    TW_LOG_WARNING("%s: ^Y'%s' line %d^^: %s\f", m_reader, name ? name : "?", m_line, why);
  }
  return false;
}
